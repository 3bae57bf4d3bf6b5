"""The device-list readers: entries in the simulated driver's layout, and
blocks that lie about their contents, which are reported and not followed."""

import struct

import pytest

from vellox import read_connected, read_discovered


def entry(mac, name, ies=b""):
    body = bytes.fromhex(mac.replace(":", "")) + b"\0\0" + name + b"\0" + ies
    return struct.pack("<I", 4 + len(body)) + body


def discovered(*entries, count=None, tail=136, reserved=0):
    return struct.pack("<II", len(entries) if count is None else count, reserved) + b"".join(entries) + bytes(tail)


def test_reads_discovered_entries():
    block = discovered(entry("02:11:22:33:44:01", b"TV", bytes.fromhex("00 0006 0011 1c44 00c8")),
                       entry("02:11:22:33:44:02", "Écran".encode()))
    devices = read_discovered(block)
    assert (devices.count, devices.size, devices.problem) == (2, len(block), "")
    assert [(d.mac, d.name, d.problem) for d in devices] == [
        ("02:11:22:33:44:01", "TV", ""), ("02:11:22:33:44:02", "Écran", "")]
    assert devices[0].subelements[0].fields["device_type"] == "primary sink"
    assert devices[1].ies == b"" and devices[1].raw == block[8 + len(devices[0].raw):][:len(devices[1].raw)]


@pytest.mark.parametrize("block, problem, read", [
    (b"\x01\x00\x00", "block of 3 bytes holds no list head and tail", 0),
    (discovered(tail=135), "block of 143 bytes holds no list head and tail", 0),
    (discovered(count=1), "entry 0 lies outside the entries", 0),
    (discovered(b"\x10\x00", count=1), "entry 0 lies outside the entries", 0),
    (discovered(b"\x10\x00\x00", count=1), "entry 0 lies outside the entries", 0),
    (discovered(struct.pack("<I", 0)), "entry 0 has length 0, which does not fit the entries", 0),
    (discovered(struct.pack("<I", 3)), "entry 0 has length 3, which does not fit the entries", 0),
    # The walk ends at the first entry that does not fit, whatever the count says.
    (discovered(struct.pack("<I", 0), count=3), "entry 0 has length 0, which does not fit the entries", 0),
    (discovered(struct.pack("<I", 4096) + bytes(20)), "entry 0 has length 4096, which does not fit the entries", 0),
    # The entry fits the block only by running into the 136 trailing bytes.
    (discovered(struct.pack("<I", 24) + bytes(8)), "entry 0 has length 24, which does not fit the entries", 0),
    (discovered(entry("02:00:00:00:00:01", b"A"), count=2), "entry 1 lies outside the entries", 1),
    (discovered(entry("02:00:00:00:00:01", b"A"), count=0xFFFFFFFF), "entry 1 lies outside the entries", 1),
    # The four bytes after the count are passed through: they count nothing.
    (discovered(entry("02:00:00:00:00:01", b"A"), reserved=5), "", 1),
], ids=["no-head", "no-tail", "no-entry", "entry-head-cut", "entry-head-3-bytes", "length-0", "length-3",
        "length-0-of-3", "length-past-end",
        "length-into-tail", "count-too-high", "count-huge", "reserved-not-a-count"])
def test_lying_discovered_blocks_are_reported_not_followed(block, problem, read):
    devices = read_discovered(block)
    assert devices.problem == problem
    assert len(devices) == read


@pytest.mark.parametrize("raw, problem", [
    (struct.pack("<I", 8) + b"\x02\x00\x00\x00", "entry of 8 bytes is too short for an address"),
    (struct.pack("<I", 16) + bytes.fromhex("020000000001") + b"\0\0" + b"ABCD", "name is not terminated"),
    # Address and padding, nothing after: long enough for the address.
    (struct.pack("<I", 12) + bytes.fromhex("020000000001") + b"\0\0", "name is not terminated"),
], ids=["short", "unterminated", "address-only"])
def test_short_or_unterminated_entries_are_reported(raw, problem):
    [device] = read_discovered(discovered(raw))
    assert device.problem == problem and device.raw == raw


def connected_record(mac, name, session):
    return bytes.fromhex(mac.replace(":", "")) + b"\0\0" + name.ljust(32, b"\0") + struct.pack("<I", session)


def test_reads_connected_records_and_refuses_what_does_not_fit():
    record = connected_record("02:57:43:44:00:00", b"Peer", 0x5E550000)
    devices = read_connected(struct.pack("<I", 1) + record)
    assert [(d.mac, d.name, d.session_id) for d in devices] == [("02:57:43:44:00:00", "Peer", 0x5E550000)]
    assert devices.problem == ""
    empty = read_connected(struct.pack("<I", 0))
    assert (list(empty), empty.count, empty.problem) == ([], 0, "")
    lying = read_connected(struct.pack("<I", 3) + record + bytes(43))
    assert (len(lying), lying.problem) == (1, "3 devices announced, 1 records fit the block")
    assert read_connected(b"\x01").problem == "block of 1 bytes holds no device count"
    # A name that fills its field has no terminator, and ends at the field.
    [full] = read_connected(struct.pack("<I", 1) + connected_record("02:00:00:00:00:01", b"N" * 32, 1))
    assert full.name == "N" * 32 and full.session_id == 1


# bytes(144) is an empty list's block of zeros: an int would read as one.
@pytest.mark.parametrize("read", [read_discovered, read_connected])
@pytest.mark.parametrize("block", [144, [0] * 144, "00" * 144, None], ids=["int", "list", "text", "none"])
def test_only_bytes_like_blocks_are_read(read, block):
    with pytest.raises(TypeError, match="bytes-like"):
        read(block)


def test_every_bytes_like_block_is_read_alike():
    block = discovered(entry("02:11:22:33:44:01", b"TV"))
    for kind in (bytes, bytearray, memoryview):
        assert [d.name for d in read_discovered(kind(block))] == ["TV"]
