"""Reads the two device-list blocks that the library hands out.

The library fixes only each list's device count and, for the discovered
list, each entry's leading u32 length (that field included) and the 136
bytes after the last entry. The entries are walked by the rule of the
header's VelloxListNext: an entry whose length does not cover its own field
or runs into the tail ends the walk. What follows each length is the
driver's; it is read here as the simulated driver lays it out, and only
here:

  discovered entry: u32 length, 6-byte peer address, 2 bytes padding,
                    NUL-terminated name, then the peer's WFD IE bytes;
  connected record: 44 bytes: 6-byte peer address, 2 bytes padding,
                    32-byte NUL-padded name, u32 session id.

Nothing is read outside the block: an entry that does not fit is reported
(`problem`), not followed.
"""

from dataclasses import dataclass

from .byteslike import bytes_of
from .ies import WfdIes, decode_wfd_ies, mac_text
from .records import OVARN_PAN_DISC_WFD_LIST_HEAD, OVARN_PAN_DISC_WFD_LIST_TAIL, OVARN_PAN_WFD_CONNECTED_LIST_HEAD

_LIST_HEAD = OVARN_PAN_DISC_WFD_LIST_HEAD             # count, 4 bytes passed through
_LIST_TAIL = OVARN_PAN_DISC_WFD_LIST_TAIL             # passed through after the entries
_ENTRY_FIXED = 12                                     # length, address, padding
_CONNECTED_HEAD = OVARN_PAN_WFD_CONNECTED_LIST_HEAD   # count
_CONNECTED_RECORD = 44
_CONNECTED_NAME = slice(8, 40)
_CONNECTED_SESSION = slice(40, 44)


@dataclass
class DiscoveredDevice:
    mac: str
    name: str
    ies: bytes                  # the peer's WFD information elements, as the entry carries them
    subelements: list           # ies decoded (vellox.ies.Subelement)
    decoded: WfdIes             # the whole decoding, framing problems included
    raw: bytes                  # the entry as handed out
    problem: str = ""


@dataclass
class ConnectedDevice:
    mac: str
    name: str
    session_id: int
    raw: bytes


class DeviceList(list):
    """The devices of one list, with the block's own count and size, and
    what could not be read (`problem`, empty when all was)."""

    def __init__(self, devices=(), count=0, size=0, problem=""):
        super().__init__(devices)
        self.count = count
        self.size = size
        self.problem = problem


def _u32(data, offset):
    return int.from_bytes(data[offset:offset + 4], "little")


def _name(field_bytes):
    text = bytes(field_bytes).split(b"\0", 1)[0]
    return text.decode("utf-8", errors="replace")


def read_discovered(block):
    """The devices of a discovered-list block (bytes-like)."""
    block = bytes_of(block, "read_discovered")
    if len(block) < _LIST_HEAD + _LIST_TAIL:
        return DeviceList(size=len(block), problem=f"block of {len(block)} bytes holds no list head and tail")
    out = DeviceList(count=_u32(block, 0), size=len(block))
    end = len(block) - _LIST_TAIL
    position = _LIST_HEAD
    for i in range(out.count):
        if end - position < 4:
            out.problem = f"entry {i} lies outside the entries"
            break
        length = _u32(block, position)
        if length < 4 or length > end - position:
            out.problem = f"entry {i} has length {length}, which does not fit the entries"
            break
        entry = block[position:position + length]
        position += length
        if length < _ENTRY_FIXED:
            out.append(DiscoveredDevice("", "", b"", [], decode_wfd_ies(b""), entry,
                                        f"entry of {length} bytes is too short for an address"))
            continue
        rest = entry[_ENTRY_FIXED:]
        nul = rest.find(b"\0")
        ies = b"" if nul < 0 else rest[nul + 1:]
        decoded = decode_wfd_ies(ies)
        out.append(DiscoveredDevice(mac_text(entry[4:10]), _name(rest), ies, decoded.subelements, decoded, entry,
                                    "name is not terminated" if nul < 0 else ""))
    return out


def read_connected(block):
    """The devices of a connected-list block (bytes-like)."""
    block = bytes_of(block, "read_connected")
    if len(block) < _CONNECTED_HEAD:
        return DeviceList(size=len(block), problem=f"block of {len(block)} bytes holds no device count")
    out = DeviceList(count=_u32(block, 0), size=len(block))
    fit = (len(block) - _CONNECTED_HEAD) // _CONNECTED_RECORD
    if out.count > fit:
        out.problem = f"{out.count} devices announced, {fit} records fit the block"
    for i in range(min(out.count, fit)):
        start = _CONNECTED_HEAD + i * _CONNECTED_RECORD
        record = block[start:start + _CONNECTED_RECORD]
        out.append(ConnectedDevice(mac_text(record[0:6]), _name(record[_CONNECTED_NAME]),
                                   int.from_bytes(record[_CONNECTED_SESSION], "little"), record))
    return out
