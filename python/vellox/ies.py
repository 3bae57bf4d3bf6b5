"""Decodes Wi-Fi Display information elements into their subelements.

Accepts either whole vendor-specific elements (0xDD, OUI 50:6F:9A, type
0x0A; the bodies of several are joined) or a bare run of subelements
(identifier, big-endian u16 length, body). One table names the known
subelements, each with a table of the fields read from its body. Nothing is
read outside the bytes given: a truncated subelement is reported, not
followed.
"""

from dataclasses import dataclass, field

from .byteslike import bytes_of

_VENDOR_SPECIFIC = 0xDD
_WFD_OUI_AND_TYPE = bytes((0x50, 0x6F, 0x9A, 0x0A))

# How a field is read from a body. Multi-byte WFD fields are big-endian.
BITS16 = "bits16"  # (u16 & mask) >> shift, named through `values`; a whole-u16 mask gives "0x...."
FLAG16 = "flag16"  # a bit of the u16, as a bool
BITS8 = "bits8"    # (u8 & mask) >> shift, named through `values`
U16 = "u16"
MAC = "mac"        # 6 bytes


@dataclass(frozen=True)
class _Field:
    name: str
    kind: str
    offset: int
    mask: int = 0
    shift: int = 0
    values: tuple = ()


@dataclass(frozen=True)
class _Known:
    name: str
    length: int  # the body length the fields need; 0: fields not decoded
    fields: tuple = ()


_DEVICE_INFORMATION = (
    _Field("device_info", BITS16, 0, 0xFFFF),
    _Field("device_type", BITS16, 0, 0x0003, 0, ("source", "primary sink", "secondary sink", "dual-role")),
    _Field("coupled_sink_at_source", FLAG16, 0, 0x0004),
    _Field("coupled_sink_at_sink", FLAG16, 0, 0x0008),
    _Field("session_availability", BITS16, 0, 0x0030, 4, ("not available", "available", "reserved", "reserved")),
    _Field("service_discovery", FLAG16, 0, 0x0040),
    _Field("preferred_connectivity", BITS16, 0, 0x0080, 7, ("P2P", "TDLS")),
    _Field("content_protection", FLAG16, 0, 0x0100),
    _Field("time_synchronization", FLAG16, 0, 0x0200),
    _Field("audio_unsupported_at_primary_sink", FLAG16, 0, 0x0400),
    _Field("audio_only_at_source", FLAG16, 0, 0x0800),
    _Field("tdls_persistent_group", FLAG16, 0, 0x1000),
    _Field("tdls_persistent_group_reinvoke", FLAG16, 0, 0x2000),
    _Field("control_port", U16, 2),
    _Field("max_throughput_mbps", U16, 4),
)

_EXTENDED_CAPABILITY = (
    _Field("capability", BITS16, 0, 0xFFFF),
    _Field("uibc", FLAG16, 0, 0x0001),
    _Field("i2c_read_write", FLAG16, 0, 0x0002),
    _Field("preferred_display_mode", FLAG16, 0, 0x0004),
    _Field("standby_resume_control", FLAG16, 0, 0x0008),
    _Field("tdls_persistent", FLAG16, 0, 0x0010),
    _Field("tdls_persistent_bssid", FLAG16, 0, 0x0020),
)

SUBELEMENTS = {
    0: _Known("WFD Device Information", 6, _DEVICE_INFORMATION),
    1: _Known("Associated BSSID", 6, (_Field("bssid", MAC, 0),)),
    2: _Known("WFD Audio Formats", 0),
    3: _Known("WFD Video Formats", 0),
    4: _Known("WFD 3D Video Formats", 0),
    5: _Known("WFD Content Protection", 0),
    6: _Known("Coupled Sink Information", 7, (
        _Field("coupled_sink_status", BITS8, 0, 0x03, 0, ("not coupled", "coupled", "teardown coupling", "reserved")),
        _Field("coupled_peer_sink", MAC, 1),
    )),
    7: _Known("WFD Extended Capability", 2, _EXTENDED_CAPABILITY),
    8: _Known("Local IP Address", 0),
    9: _Known("WFD Session Information", 0),
    10: _Known("Alternative MAC Address", 6, (_Field("address", MAC, 0),)),
}


@dataclass
class Subelement:
    id: int
    length: int          # as the subelement announces it
    name: str            # "WFD Device Information", or "subelement 42"
    body: bytes          # what is present of the body
    fields: dict = field(default_factory=dict)  # decoded fields; empty when not decoded
    problem: str = ""    # e.g. "truncated: length 6 announced, 4 present"


@dataclass
class WfdIes:
    container: str       # "wfd-ie" or "subelements"
    subelements: list = field(default_factory=list)
    problems: list = field(default_factory=list)  # about the framing as a whole
    padding: int = 0     # zero bytes after the last subelement

    def find(self, name_or_id):
        """The first subelement of that name or identifier, or None."""
        # True == 1: find(True) would give subelement 1.
        if isinstance(name_or_id, bool):
            raise TypeError("find: a subelement name or identifier expected, not bool")
        for sub in self.subelements:
            if sub.id == name_or_id or sub.name == name_or_id:
                return sub
        return None


def mac_text(data):
    return ":".join(f"{b:02x}" for b in data)


def _read_field(row, body):
    if row.kind in (BITS16, FLAG16):
        value = (int.from_bytes(body[row.offset:row.offset + 2], "big") & row.mask) >> row.shift
        if row.kind == FLAG16:
            return value != 0
        if row.mask == 0xFFFF:
            return f"0x{value:04x}"
        return row.values[value] if value < len(row.values) else value
    if row.kind == BITS8:
        value = (body[row.offset] & row.mask) >> row.shift
        return row.values[value] if value < len(row.values) else value
    if row.kind == U16:
        return int.from_bytes(body[row.offset:row.offset + 2], "big")
    return mac_text(body[row.offset:row.offset + 6])


def _decode_subelements(data, zero_padding_ends, out):
    position = 0
    while position < len(data):
        if zero_padding_ends and not any(data[position:]):
            out.padding = len(data) - position
            return
        sub_id = data[position]
        known = SUBELEMENTS.get(sub_id)
        name = known.name if known else f"subelement {sub_id}"
        if len(data) - position < 3:
            out.subelements.append(Subelement(sub_id, 0, name, b"",
                                              problem=f"truncated header: {len(data) - position} of 3 bytes present"))
            return
        length = int.from_bytes(data[position + 1:position + 3], "big")
        body = bytes(data[position + 3:position + 3 + length])
        sub = Subelement(sub_id, length, name, body)
        if len(body) < length:
            sub.problem = f"truncated: length {length} announced, {len(body)} present"
        elif known and known.length:
            if length < known.length:
                sub.problem = f"too short to decode: {length} bytes, {known.length} expected"
            else:
                sub.fields = {row.name: _read_field(row, body) for row in known.fields}
                if length > known.length:
                    sub.problem = f"{length - known.length} bytes beyond the {known.length} decoded"
        out.subelements.append(sub)
        position += 3 + len(body)


def _join_wfd_elements(data, problems):
    """The joined bodies of the WFD vendor elements when `data` is a run of
    whole elements with at least one WFD element; else None."""
    if not data or data[0] != _VENDOR_SPECIFIC:
        return None
    joined = bytearray()
    notes = []
    saw_wfd = False
    position = 0
    while position < len(data):
        if len(data) - position < 2:
            return None
        element_id, length = data[position], data[position + 1]
        if len(data) - position - 2 < length:
            return None
        body = data[position + 2:position + 2 + length]
        if element_id == _VENDOR_SPECIFIC and body[:4] == _WFD_OUI_AND_TYPE:
            saw_wfd = True
            joined += body[4:]
        else:
            notes.append(f"element {element_id} ({length} bytes) is not a WFD element")
        position += 2 + length
    if not saw_wfd:
        return None
    problems.extend(notes)
    return bytes(joined)


def decode_wfd_ies(data, zero_padding_ends=False):
    """Decodes `data` (bytes-like). zero_padding_ends: a run of zero bytes
    that reaches the end closes the subelements (fixed-size driver blocks)."""
    data = bytes_of(data, "decode_wfd_ies")
    problems = []
    joined = _join_wfd_elements(data, problems)
    out = WfdIes("wfd-ie" if joined is not None else "subelements", problems=problems)
    _decode_subelements(joined if joined is not None else data, zero_padding_ends, out)
    return out
