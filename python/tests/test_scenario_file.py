"""Every function of the package in a world read from a scenario file, put
in place in this process through the stand-ins' controls, so that the
tests can read what the driver received (test_scenario_environment.py
runs a script of its own in such a world through VELLOX_SIM_SCENARIO)."""

import json

import pytest

import simworld
import vellox

SCENARIO = {
    "description": "An office: three adapters, WFD switched off, two peers known and one found late.",
    "adapters": [
        {"mac": "02:00:00:00:01:01", "name": "Office PAN"},
        {"mac": "02:00:00:00:01:02", "name": "Office WLAN"},
        {"mac": "02:00:00:00:01:03", "index": 7, "name": "Office USB"},
    ],
    "peers": [
        {"mac": "02:00:00:00:02:01", "name": "Desk Monitor", "found_after_ms": None,
         "ies": "dd 0d 50 6f 9a 0a 00 00 06 00 01 1c 44 00 32"},
        {"mac": "02:00:00:00:02:02", "name": "Wall Screen", "found_after_ms": None,
         "ies": "00 00 06 00 13 1c 44 00 64  0a 00 06 02 00 00 00 02 99"},
        {"mac": "02:00:00:00:02:03", "name": "", "found_after_ms": 30, "ies": ""},
    ],
    "connected": [
        {"mac": "02:00:00:00:02:01", "name": "Desk Monitor", "session_id": 11},
        {"mac": "02:00:00:00:02:02", "name": "Wall Screen", "session_id": "0x22"},
    ],
    "wfd": {"enabled": False, "version": {"major": 1, "minor": 2}, "ies": "dd 04 50 6f 9a 0a"},
    "dcm_capable": False,
}


@pytest.fixture
def office(world, tmp_path):
    path = tmp_path / "office.json"
    path.write_text(json.dumps(SCENARIO, indent=2))
    simworld.apply(path.read_text())
    with vellox.open() as v:
        yield v


def test_adapters(office):
    assert [(a.position, a.index, a.mac, a.description, a.pan) for a in office.adapters()] == [
        (0, 0, "02:00:00:00:01:01", "Office PAN", True),
        (1, 1, "02:00:00:00:01:02", "Office WLAN", False),
        (2, 7, "02:00:00:00:01:03", "Office USB", False),
    ]
    assert office.adapter_handle(2) == 7
    assert office.adapter_record(2, wide=True)[10:30] == "Office USB".encode("utf-16-le")


def test_an_index_beyond_the_list_is_refused(office):
    with pytest.raises(vellox.VelloxError) as raised:
        office.adapter_record(3)
    assert raised.value.name == "TOVAL_E_INVALID_PARAMETER"


def test_caps_without_wfd(office):
    caps = office.caps()
    assert not caps.wfd_enabled
    assert caps.version == (1, 2)
    assert caps.capabilities == bytes(1044) and caps.subelements == []


def test_dcm_and_ies(office):
    assert office.dcm() is False
    assert office.ies_get() == bytes.fromhex("dd04506f9a0a")
    office.ies_set(b"\x00\x00\x06\x00\x10\x1c\x44\x00\x32")
    assert office.ies_get() == b"\x00\x00\x06\x00\x10\x1c\x44\x00\x32"


def test_devices_and_discovery(office):
    known = office.devices()
    assert [(d.mac, d.name) for d in known] == [("02:00:00:00:02:01", "Desk Monitor"), ("02:00:00:00:02:02", "Wall Screen")]
    assert known[0].decoded.container == "wfd-ie"
    assert known[1].decoded.container == "subelements"
    assert known[1].subelements[0].fields["device_type"] == "dual-role"
    assert known[1].decoded.find("Alternative MAC Address").fields["address"] == "02:00:00:00:02:99"
    found = office.discover(0.2)
    assert [d.mac for d in found] == ["02:00:00:00:02:01", "02:00:00:00:02:02", "02:00:00:00:02:03"]
    assert (found[2].name, found[2].ies, found[2].subelements) == ("", b"", [])
    assert found.count == 3 and found.size == 144 + sum(len(d.raw) for d in found)


def test_connected(office):
    assert [(d.mac, d.name, d.session_id) for d in office.connected()] == [
        ("02:00:00:00:02:01", "Desk Monitor", 11), ("02:00:00:00:02:02", "Wall Screen", 0x22)]


# method, values, command number, the bytes the driver receives
COMMAND_CASES = [
    ("set_probe_indication", (0,), 1224, bytes(4)),
    ("set_listen_channel", (1, 11), 1228, bytes.fromhex("01000000 0b000000")),
    ("set_operating_channel", (81, b"\x95"), 1229, bytes.fromhex("51000000 95")),
    ("set_sta_sleep", (b"\x00\x01",), 1230, bytes.fromhex("0001")),
    ("set_go_noa", (1, 100, 50), 1231, bytes.fromhex("01000000 64000000 32000000")),
    ("set_go_oppps", (b"\x80", 10), 1231, bytes.fromhex("80 0a000000")),
    ("qos_delete", (b"\x01\x02\x03\x04",), 1240, bytes.fromhex("01020304")),
    ("latency_sync", (7,), 1241, bytes.fromhex("07000000") + bytes(12)),
]


@pytest.mark.parametrize("method, values, command, sent", COMMAND_CASES)
def test_commands(office, method, values, command, sent):
    assert getattr(office, method)(*values) is None
    assert simworld.last_setting(command, len(sent)) == sent


def test_qos_set_and_the_commands_that_do_nothing(office):
    assert office.qos_set(b"\x0f" * 136) == b"\xf0" * 136
    for method in ("set_uapsd_config", "adaptive_streaming_info"):
        with pytest.raises(vellox.VelloxError) as raised:
            getattr(office, method)(b"\x01")
        assert raised.value.name == "TOVAL_E_NOT_IMPLEMENTED"


def test_ies_clear(office):
    office.ies_clear()
    assert office.ies_get() == b""
