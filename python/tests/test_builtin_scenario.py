"""Every function of the package in the built-in scenario (the living room):
what each one gives back is what the scenario describes."""

import array
import ctypes

import pytest

import simworld
import vellox
from vellox import records

TV, PROJECTOR, TABLET, SOUNDBAR = "02:11:22:33:44:01", "02:11:22:33:44:02", "02:11:22:33:44:03", "02:11:22:33:44:04"


def test_adapters_are_the_scenarios_with_the_first_the_peer_to_peer_one(session, builtin):
    adapters = session.adapters()
    assert [(a.position, a.index, a.mac, a.description) for a in adapters] == [
        (i, a["index"], a["mac"], a["name"]) for i, a in enumerate(builtin["adapters"])]
    assert [a.pan for a in adapters] == [True, False]
    assert adapters[0].raw[4:10] == bytes.fromhex("025041 4e0001")


# Data that does not begin with printable text is no description.
@pytest.mark.parametrize("name, description", [
    ("Vellox Sim WLAN", "Vellox Sim WLAN"),
    ("Vellox\x7fWLAN", ""),
    ("\x01WLAN", ""),
], ids=["text", "delete", "control"])
def test_an_adapters_description_is_its_text_or_nothing(world, builtin, name, description):
    builtin["adapters"][1]["name"] = name
    world(builtin)
    with vellox.open() as v:
        assert v.adapters()[1].description == description


def test_adapter_handle_and_records(session):
    assert session.adapter_handle() == 0
    assert session.adapter_handle(1) == 1
    narrow, wide = session.adapter_record(1), session.adapter_record(1, wide=True)
    assert (len(narrow), len(wide)) == (1256, 2472)
    assert narrow[10:25] == b"Vellox Sim WLAN"
    assert wide[10:40] == "Vellox Sim WLAN".encode("utf-16-le")


def test_capabilities_status_and_version(session):
    caps = session.caps()
    assert caps.wfd_enabled and caps.status[0] == 1
    assert caps.version == (2, 0)
    assert len(caps.raw) == 1084 and len(caps.capabilities) == 1044
    info = caps.decoded.find("WFD Device Information")
    assert info.fields["control_port"] == 7236 and info.fields["max_throughput_mbps"] == 300
    assert caps.decoded.padding == 1044 - 9


def test_dcm(session):
    assert session.dcm() is True


# Any nonzero answer of the driver is capable.
@pytest.mark.parametrize("value, capable", [(0, False), (1, True), (2, True), (0x80000000, True)])
def test_dcm_answers(world, builtin, value, capable):
    world(dict(builtin, dcm_capable=value))
    with vellox.open() as v:
        assert v.dcm() is capable


# Any mode but 1 sends an empty block, also one that a narrower type would cut to 1.
@pytest.mark.parametrize("mode", [0, 2, 257, 0xFFFFFFFF])
def test_ies_set_in_any_other_mode_clears(session, mode):
    session.ies_set(b"\x00\x00\x01")
    session.ies_set(b"\x07\x00\x02\x00\x01", mode=mode)
    assert session.ies_get() == b""


def test_ies_get_set_and_clear(session, builtin):
    assert session.ies_get() == bytes.fromhex(builtin["wfd"]["ies"])
    new = bytes.fromhex("dd 12 50 6f 9a 0a 00 00 06 00 11 1c 44 00 c8 07 00 02 00 01")
    session.ies_set(new)
    assert session.ies_get() == new
    session.ies_clear()
    assert session.ies_get() == b""


def test_devices_before_discovery_hold_the_peer_seen_before(session):
    devices = session.devices()
    assert [(d.mac, d.name) for d in devices] == [(SOUNDBAR, "Soundbar")]
    assert devices.count == 1 and devices.problem == ""
    coupled = devices[0].decoded.find("Coupled Sink Information")
    assert coupled.fields == {"coupled_sink_status": "coupled", "coupled_peer_sink": TV}


def test_discover_finds_every_peer_with_its_subelements_decoded(session):
    devices = session.discover(0.8, list_option=3)
    assert [d.mac for d in devices] == [SOUNDBAR, TV, PROJECTOR, TABLET]
    assert [d.name for d in devices] == ["Soundbar", "Living Room TV", "Meeting Room Projector", "Kitchen Tablet"]
    assert simworld.q52.Q52Sim_LastListOption() == 3
    tv = devices[1]
    assert [s.name for s in tv.subelements] == ["WFD Device Information", "WFD Extended Capability"]
    assert tv.subelements[0].fields["device_type"] == "primary sink"
    assert tv.subelements[1].fields["uibc"] is True
    assert devices[3].decoded.find("Associated BSSID").fields["bssid"] == "02:aa:bb:cc:dd:01"


@pytest.mark.parametrize("option", [-(1 << 31), -1, (1 << 31) - 1])
def test_every_32_bit_list_option_reaches_the_driver(session, option):
    session.devices(list_option=option)
    assert simworld.q52.Q52Sim_LastListOption() == option


def test_connected(session):
    assert [(d.mac, d.name, d.session_id) for d in session.connected()] == [(SOUNDBAR, "Soundbar", 4097)]


# name, command number, values given, keywords, bytes the driver receives
PARAMETER_CASES = [
    ("set_probe_indication", 1224, (1,), {}, bytes.fromhex("01000000")),
    ("set_listen_channel", 1228, (81, 6), {}, bytes.fromhex("51000000 06000000")),
    ("set_operating_channel", 1229, (b"\x51\x00\x00\x00", 36), {}, bytes.fromhex("51000000 24000000")),
    ("set_sta_sleep", 1230, (b"\x01\x02\x03",), {}, bytes.fromhex("010203")),
    ("set_go_noa", 1231, (0x11223344, b"\xaa"), {}, bytes.fromhex("44332211 aa")),
    # Opportunistic power save goes to the driver as the same command as NoA.
    ("set_go_oppps", 1231, (b"\x07",), {"size": 6}, bytes.fromhex("07 00 00 00 00 00")),
    # Data that fills its size exactly is taken.
    ("set_sta_sleep", 1230, (b"\x01\x02",), {"size": 2}, bytes.fromhex("01 02")),
]


@pytest.mark.parametrize("method, command, values, keywords, sent", PARAMETER_CASES)
def test_parameter_commands_send_bytes_and_integers(session, method, command, values, keywords, sent):
    assert getattr(session, method)(*values, **keywords) is None
    assert simworld.last_setting(command, len(sent)) == sent


# Every bytes-like value is sent as it is, a ctypes record among them.
@pytest.mark.parametrize("value", [
    b"\x01\x02\x03\x04",
    bytearray(b"\x01\x02\x03\x04"),
    memoryview(b"\x01\x02\x03\x04"),
    array.array("B", [1, 2, 3, 4]),
    (ctypes.c_uint8 * 4)(1, 2, 3, 4),
    records.OVARN_PAN_QOS_DELETE_PARAMETERS((ctypes.c_uint8 * 4)(1, 2, 3, 4)),
], ids=["bytes", "bytearray", "memoryview", "array", "ctypes-array", "ctypes-record"])
def test_every_bytes_like_value_is_sent_as_it_is(session, value):
    session.qos_delete(value)
    session.set_sta_sleep(value, 5)
    assert simworld.last_setting(1240, 4) == bytes.fromhex("01020304")
    assert simworld.last_setting(1230, 8) == bytes.fromhex("01020304 05000000")


@pytest.mark.parametrize("method, command, record, keywords", [
    ("qos_delete", 1240, 4, {}),
    ("latency_sync", 1241, 16, {}),
    # size= as large as the record is taken.
    ("qos_delete", 1240, 4, {"size": 4}),
    ("latency_sync", 1241, 16, {"size": 16}),
])
def test_qos_records_are_padded_to_their_size(session, method, command, record, keywords):
    getattr(session, method)(0x01020304, **keywords)
    assert simworld.last_setting(command, record) == bytes.fromhex("04030201") + bytes(record - 4)


def test_a_header_larger_than_the_data_sends_zeros_after_it(session):
    # The library reads dwSize bytes: past the data they are the package's
    # zeros, not whatever memory follows the data.
    session.set_sta_sleep(b"\xff" * 100, header_size=300)
    assert simworld.last_setting(1230, 300) == b"\xff" * 100 + bytes(200)


def test_qos_set_returns_the_drivers_answer(session):
    sent = bytes(range(136))
    answer = session.qos_set(sent)
    assert simworld.last_setting(1239, 136) == sent
    assert answer == bytes(b ^ 0xFF for b in sent)


@pytest.mark.parametrize("method", ["set_uapsd_config", "adaptive_streaming_info"])
def test_exports_that_do_nothing_raise_not_implemented(session, method):
    with pytest.raises(vellox.VelloxError) as failure:
        getattr(session, method)(1)
    assert failure.value.name == "TOVAL_E_NOT_IMPLEMENTED"
    assert failure.value.operation in ("WifiPanSetWfaSigmaUapsdConfig", "WifiPanGetAdaptiveStreamingInfo")
