"""The WFD information-element decoder: the fields of the well-known
subelements, both containers, and every way the bytes can be cut short."""

import pytest

from vellox import decode_wfd_ies


def h(text):
    return bytes.fromhex(text)


@pytest.mark.parametrize("data, sub_id, name, field, value", [
    ("00 0006 0011 1c44 00c8", 0, "WFD Device Information", "device_type", "primary sink"),
    ("00 0006 0010 1c44 00c8", 0, "WFD Device Information", "device_type", "source"),
    ("00 0006 0002 1c44 00c8", 0, "WFD Device Information", "device_type", "secondary sink"),
    ("00 0006 0003 1c44 00c8", 0, "WFD Device Information", "device_type", "dual-role"),
    ("00 0006 0010 1c44 00c8", 0, "WFD Device Information", "session_availability", "available"),
    ("00 0006 0000 1c44 00c8", 0, "WFD Device Information", "session_availability", "not available"),
    ("00 0006 0080 1c44 00c8", 0, "WFD Device Information", "preferred_connectivity", "TDLS"),
    ("00 0006 0100 1c44 00c8", 0, "WFD Device Information", "content_protection", True),
    ("00 0006 0000 1c44 00c8", 0, "WFD Device Information", "content_protection", False),
    ("00 0006 2000 1c44 00c8", 0, "WFD Device Information", "tdls_persistent_group_reinvoke", True),
    ("00 0006 0010 1c44 00c8", 0, "WFD Device Information", "control_port", 7236),
    ("00 0006 0010 1c44 ffff", 0, "WFD Device Information", "max_throughput_mbps", 65535),
    ("00 0006 a5c3 1c44 00c8", 0, "WFD Device Information", "device_info", "0xa5c3"),
    ("01 0006 02 11 22 33 44 55", 1, "Associated BSSID", "bssid", "02:11:22:33:44:55"),
    ("06 0007 01 02 11 22 33 44 66", 6, "Coupled Sink Information", "coupled_sink_status", "coupled"),
    ("06 0007 fc 02 11 22 33 44 66", 6, "Coupled Sink Information", "coupled_sink_status", "not coupled"),
    ("06 0007 01 02 11 22 33 44 66", 6, "Coupled Sink Information", "coupled_peer_sink", "02:11:22:33:44:66"),
    ("07 0002 0001", 7, "WFD Extended Capability", "uibc", True),
    ("07 0002 0020", 7, "WFD Extended Capability", "tdls_persistent_bssid", True),
    ("07 0002 0020", 7, "WFD Extended Capability", "uibc", False),
    ("0a 0006 02 00 00 00 00 09", 10, "Alternative MAC Address", "address", "02:00:00:00:00:09"),
])
def test_fields_of_the_well_known_subelements(data, sub_id, name, field, value):
    ies = decode_wfd_ies(h(data))
    assert ies.container == "subelements"
    [sub] = ies.subelements
    assert (sub.id, sub.name, sub.problem) == (sub_id, name, "")
    assert sub.fields[field] == value


# Each flag is its own bit: a body with that bit alone sets that flag and no other.
DEVICE_INFORMATION_FLAGS = {
    "coupled_sink_at_source": 2, "coupled_sink_at_sink": 3, "service_discovery": 6, "content_protection": 8,
    "time_synchronization": 9, "audio_unsupported_at_primary_sink": 10, "audio_only_at_source": 11,
    "tdls_persistent_group": 12, "tdls_persistent_group_reinvoke": 13,
}
EXTENDED_CAPABILITY_FLAGS = {
    "uibc": 0, "i2c_read_write": 1, "preferred_display_mode": 2, "standby_resume_control": 3, "tdls_persistent": 4,
    "tdls_persistent_bssid": 5,
}


@pytest.mark.parametrize("prefix, suffix, flags", [
    ("00 0006", "1c44 00c8", DEVICE_INFORMATION_FLAGS),
    ("07 0002", "", EXTENDED_CAPABILITY_FLAGS),
], ids=["device-information", "extended-capability"])
def test_each_flag_is_read_from_its_own_bit(prefix, suffix, flags):
    for flag, bit in flags.items():
        [sub] = decode_wfd_ies(h(f"{prefix} {1 << bit:04x} {suffix}")).subelements
        assert [name for name, value in sub.fields.items() if value is True] == [flag], flag


@pytest.mark.parametrize("sub_id, name", [
    (0, "WFD Device Information"), (1, "Associated BSSID"), (2, "WFD Audio Formats"), (3, "WFD Video Formats"),
    (4, "WFD 3D Video Formats"), (5, "WFD Content Protection"), (6, "Coupled Sink Information"),
    (7, "WFD Extended Capability"), (8, "Local IP Address"), (9, "WFD Session Information"),
    (10, "Alternative MAC Address"), (11, "subelement 11"), (255, "subelement 255"),
])
def test_the_subelements_are_named_by_their_identifier(sub_id, name):
    [sub] = decode_wfd_ies(bytes((sub_id, 0, 0))).subelements
    assert sub.name == name


def test_whole_elements_are_unwrapped_and_fragments_joined():
    ies = decode_wfd_ies(h("dd 0a 50 6f 9a 0a 00 0006 0011 1c   dd 03 00 50 f2   dd 07 50 6f 9a 0a 44 00 c8"))
    assert ies.container == "wfd-ie"
    [sub] = ies.subelements
    assert (sub.fields["control_port"], sub.fields["max_throughput_mbps"]) == (7236, 200)
    assert ies.problems == ["element 221 (3 bytes) is not a WFD element"]


# Only the Wi-Fi Alliance's type 0x0A is WFD: a P2P element (type 0x09, the
# same OUI) is another element, and bytes that are no run of whole elements
# are subelements.
@pytest.mark.parametrize("data, container, ids, problems", [
    ("dd 06 50 6f 9a 09 02 00   dd 07 50 6f 9a 0a 07 0000", "wfd-ie", [7],
     ["element 221 (6 bytes) is not a WFD element"]),
    ("dd 06 50 6f 9a 09 02 00", "subelements", [221], []),
    ("dd 07 50 6f 9a 0a 07 0000 dd", "subelements", [221], []),
    # One byte short of the length it announces: not a whole element.
    ("dd 08 50 6f 9a 0a 07 0000", "subelements", [221], []),
], ids=["p2p-beside-wfd", "p2p-alone", "stray-byte-after-the-elements", "element-one-byte-short"])
def test_only_whole_wfd_elements_are_unwrapped(data, container, ids, problems):
    ies = decode_wfd_ies(h(data))
    assert (ies.container, [sub.id for sub in ies.subelements], ies.problems) == (container, ids, problems)


@pytest.mark.parametrize("data, count, problem, present", [
    ("00", 1, "truncated header: 1 of 3 bytes present", 0),
    ("00 00", 1, "truncated header: 2 of 3 bytes present", 0),
    ("00 0006 0011 1c", 1, "truncated: length 6 announced, 3 present", 3),
    ("00 ffff 00", 1, "truncated: length 65535 announced, 1 present", 1),
    ("00 0004 0011 1c44", 1, "too short to decode: 4 bytes, 6 expected", 4),
    ("01 0008 02 11 22 33 44 55 66 77", 1, "2 bytes beyond the 6 decoded", 8),
    ("2a 0002 beef 00", 2, "truncated header: 1 of 3 bytes present", 0),
])
def test_cut_short_bytes_are_reported_never_followed(data, count, problem, present):
    ies = decode_wfd_ies(h(data))
    assert len(ies.subelements) == count
    assert ies.subelements[-1].problem == problem
    assert len(ies.subelements[-1].body) == present


def test_an_unknown_subelement_keeps_its_body_and_a_broken_element_is_read_as_subelements():
    [sub] = decode_wfd_ies(h("2a 0002 beef")).subelements
    assert (sub.name, sub.body, sub.fields) == ("subelement 42", h("beef"), {})
    assert decode_wfd_ies(h("dd 20 50 6f 9a 0a")).container == "subelements"


def test_zero_padding_ends_a_fixed_block_only_when_asked_to():
    data = h("07 0002 0001 00 00 00 00 00 00")
    padded, plain = decode_wfd_ies(data, zero_padding_ends=True), decode_wfd_ies(data)
    assert (len(padded.subelements), padded.padding) == (1, 6)
    assert (len(plain.subelements), plain.padding) == (3, 0)


def test_a_zero_length_subelement_before_the_padding_is_a_subelement():
    ies = decode_wfd_ies(h("07 0002 0001 0a 0000 00 00 00"), zero_padding_ends=True)
    assert [(sub.id, sub.length) for sub in ies.subelements] == [(7, 2), (10, 0)]
    assert ies.padding == 3


def test_find_by_name_or_identifier():
    ies = decode_wfd_ies(h("00 0006 0011 1c44 00c8  07 0002 0001"))
    assert ies.find(7) is ies.find("WFD Extended Capability") is ies.subelements[1]
    assert ies.find(1) is None
    twice = decode_wfd_ies(h("07 0002 0001  07 0002 0002"))
    assert twice.find(7) is twice.subelements[0]


# True == 1 and False == 0: find(False) gave the Device Information.
@pytest.mark.parametrize("flag", [True, False])
def test_find_refuses_a_bool(flag):
    ies = decode_wfd_ies(h("00 0006 0011 1c44 00c8  01 0006 0211 2233 4455"))
    with pytest.raises(TypeError, match="not bool"):
        ies.find(flag)


# decode_wfd_ies(3) would decode three zero bytes, an empty Device Information.
@pytest.mark.parametrize("data", [3, [0, 0, 0], "000000", None], ids=["int", "list", "text", "none"])
def test_only_bytes_like_data_is_decoded(data):
    with pytest.raises(TypeError, match="bytes-like"):
        decode_wfd_ies(data)
    assert decode_wfd_ies(bytearray(h("07 0002 0001"))).find(7).fields["uibc"] is True
