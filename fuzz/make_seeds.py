#!/usr/bin/env python3
"""Writes the seed corpora of the harnesses (fuzz/corpus/<harness>/).

Each seed is one scenario in the byte language that its harness reads (see
the harness's source): an operation byte, the operation's own bytes, then
what the driver or the management library answers. The seeds are small
and cover the ordinary answers and the edges worth starting from; the
fuzzer finds the rest. Run it again after changing a harness's language.
"""
import json
import pathlib
import struct

ROOT = pathlib.Path(__file__).resolve().parent / "corpus"


def u8(v):
    return bytes([v & 0xFF])


def u16(v):
    return struct.pack("<H", v & 0xFFFF)


def u32(v):
    return struct.pack("<I", v & 0xFFFFFFFF)


def write(harness, seeds):
    folder = ROOT / harness
    folder.mkdir(parents=True, exist_ok=True)
    for old in folder.iterdir():
        old.unlink()
    for name, data in seeds.items():
        (folder / name).write_bytes(data)


# --- driver_answers -------------------------------------------------------
# Operations (index into kOperations): 0 discovered list, 1 its fetch,
# 2 connected list, 3 its fetch, 4 get IEs, 5 set IEs, 6 capabilities,
# 7 QoS set, 8 QoS delete, 9 low latency, 10 DCM, 11 discovery,
# 12 parameter command. Driver answers: a selector byte (0 not made,
# 1 throws, 2 raw, 3 chunk head, 4 list chunk that adds up, 5 natural
# answer, 6 natural answer with a status).
def status(kind, value=0):
    # StatusValue: 0 -> 0; 1 -> table entry; 3 -> raw u32
    if kind == 0:
        return u8(0)
    if kind == 1:
        return u8(1) + u8(value)
    return u8(3) + u32(value)


def size_raw(value):
    return u8(3) + u32(value)  # SizeValue, raw u32


def discovered_entries(lengths):
    data = u8(len(lengths))
    for length in lengths:
        data += u16(length - 4) + bytes(range(1, 1 + min(length - 4, 16)))
    return data


def coherent_chunks(sizes):
    return b"".join((u8(4) if i else b"") + u16(n - 1) for i, n in enumerate(sizes))


driver = {
    # A list of two entries (104 and 200 bytes, 448 in all) in chunks of
    # 200 and 248 bytes.
    "discovered_two_chunks": u8(0) + u32(7) + u8(4) + discovered_entries([104, 200]) + coherent_chunks([200, 248]),
    # The same list through the internal fetch, in one chunk.
    "discovered_fetch_one_chunk": u8(1) + u32(0) + u8(4) + discovered_entries([104, 200]) + coherent_chunks([4340]),
    # An empty list (144 bytes) in one chunk.
    "discovered_empty": u8(0) + u32(0) + u8(4) + discovered_entries([]) + coherent_chunks([4340]),
    # A head announcing 64 bytes that sends 40 and more, then 40 again.
    "connected_overflow": u8(2) + u8(3) + size_raw(40) + size_raw(64) + u8(1) + bytes(40) + status(0)
    + u8(3) + size_raw(40) + size_raw(64) + u8(0) + bytes(40) + status(0),
    # A chunk larger than a response can carry.
    "connected_chunk_too_large": u8(3) + u8(3) + size_raw(4341) + size_raw(5000) + u8(0) + status(0),
    # Three connected devices in chunks of 60 and 76 bytes.
    "connected_three": u8(2) + u8(4) + u8(3) + bytes(range(132)) + u8(1) + u16(59) + u8(4) + u16(75),
    # Two records under a device count of 1000.
    "connected_count_1000": u8(2) + u8(4) + u8(2) + bytes(88) + u8(0) + size_raw(1000) + u16(4339),
    # 999 entries of four bytes: the most devices a list may hand out.
    "discovered_999": u8(0) + u32(0) + u8(4) + u8(15) + coherent_chunks([4140]),
    # More follows forever with empty chunks.
    "connected_no_progress": u8(3) + (u8(3) + size_raw(0) + size_raw(100) + u8(1) + status(0)) * 20,
    # IEs of 20 bytes, then an IE length beyond the response buffer.
    "ies": u8(4) + u8(5) + u16(20) + bytes(range(20)) + u8(4) + u8(2) + u8(1) + status(0) + u16(8)
    + u32(4349) + u32(0) + u8(1),
    "set_ies": u8(5) + u8(1) + u16(9) + bytes(range(10)) + u8(5),
    # Status (WFD enabled), version and capabilities answered naturally.
    "capabilities": u8(6) + u8(5) + u8(1) + bytes(35) + u8(5) + u32(0x00000002) + u8(5) + bytes(32),
    # A status answer of 0xFFFFFFFF bytes.
    "capabilities_huge_count": u8(6) + u8(2) + u8(1) + status(0) + u16(1) + b"\x01" + u8(0) + size_raw(0xFFFFFFFF)
    + u8(5) + u32(2) + u8(5),
    "qos_set": u8(7) + u8(0) + bytes(range(136)) + u32(0) + u8(5) + bytes(range(100, 236)),
    "qos_set_short_answer": u8(7) + u8(0) + bytes(136) + u32(0) + u8(2) + u8(1) + status(0) + u16(135) + bytes(135)
    + u8(1),
    "qos_delete_throws": u8(8) + u8(0) + bytes(4) + u32(0) + u8(1),
    "low_latency_not_made": u8(9) + u8(0) + bytes(16) + u32(0) + u8(0) + status(1, 40),
    "dcm": u8(10) + u8(5) + u32(2) + u8(10) + u8(0) + status(0),
    "discovery": u8(11) + bytes(range(60)) + u32(157) + u8(6) + status(3, 0x80045361),
    "parameters": u8(12) + u8(4) + u16(4352) + bytes(32) + u32(0) + u8(6) + status(3, 0x00041BAD),
}

# --- adapter_lists --------------------------------------------------------
# Operations: 0 and 9 a new list, 1 narrow getter, 2 wide getter, 3 handle,
# 4 build, 5 DCM query, 6 connected list, 7 fetch for an index, 8 event.
def count(value):
    return u8(2) + u32(value)  # CountValue, raw u32


def world(list_count, records, wide_layout=False, forced=None):
    data = u8(0) + count(list_count) + u8(0 if wide_layout else 1) + u8(len(records))
    for index, mac in records:
        data += count(index) + bytes(mac)
    if forced is None:
        data += u8(0)
    else:
        kind, result, deliver = forced
        data += u8(kind) + (u32(result) if kind in (1, 2) else b"") + u8(1 if deliver else 0)
    return data


def getter(op, record=True, count_pointer=True, index=None):
    data = u8(op) + u8(1 if record else 0) + u8(1 if count_pointer else 0)
    data += u8(0) if index is None else u8(1) + count(index)
    return data


MAC_A = [2, 0x11, 0x22, 0x33, 0x44, 0x55]
MAC_B = [2, 0x66, 0x77, 0x88, 0x99, 0xAA]
adapters = {
    "two_adapters": world(2, [(0, MAC_A), (1, MAC_B)]) + getter(1, index=1) + getter(2) + u8(5) + u8(6),
    "count_above_20": world(25, [(0, MAC_A)] * 20) + getter(1, index=20) + getter(3, index=19) + u8(7) + u8(0)
    + count(19),
    "index_names_no_entry": world(1, [(7, MAC_A)]) + u8(5) + u8(6) + getter(3),
    "index_field_20": world(21, [(20, MAC_A)] * 20) + u8(5) + u8(7) + u8(1),
    "wide_layout_in_narrow": world(3, [(1, MAC_A), (0, MAC_B), (2, MAC_A)], wide_layout=True) + getter(1, index=1)
    + getter(2, index=2) + u8(5),
    "empty_list": world(0, []) + getter(1) + getter(3) + u8(5) + u8(8) + bytes(32) + u8(0) + u8(0),
    "failure_without_block": world(2, [(0, MAC_A), (1, MAC_B)]) + world(1, [(1, MAC_B)], forced=(1, 0x80070057, False))
    + getter(1) + u8(4) + u8(0) + u8(5),
    "failure_with_block": world(1, [(0, MAC_B)], forced=(1, 0x80004005, True)) + getter(2) + u8(4) + u8(1),
    "success_without_block": world(2, [(0, MAC_A), (1, MAC_B)]) + u8(4) + u8(0) + world(0, [], forced=(3, 0, False))
    + getter(1, index=1) + u8(5),
    "positive_result": world(1, [(0, MAC_A)], forced=(2, 1, True)) + getter(1) + u8(3) + u8(1) + u8(0) + u8(0),
    "events": world(2, [(0, MAC_A), (1, MAC_B)]) + u8(8) + bytes([2, 0x50, 0x41, 0x4e, 0, 1]) + bytes(26) + u8(0)
    + u8(0) + u8(8) + bytes(32) + u8(0) + u8(1),
}

# --- caller_inputs ----------------------------------------------------------
# Operations: 0 discovery, 1 set IEs, 2 get IEs, 3 discovered list,
# 4 connected list, 5 internal fetch, 6 capabilities, 7 parameter command,
# 8 QoS family, 9 DCM, 10 not implemented, 11 CopyWFDIEFromClientStuct,
# 12 release null, 13 adapter getters, 14 callbacks, 15 and 16 lifetime
# and the simulated adapter's settings.
def header(version, size):
    # MakeHeader: a presence byte (not a multiple of 8), VersionValue
    # (raw), SizeValue (raw)
    return u8(1) + u8(0) + u32(version) + size_raw(size)


NO_HEADER = u8(0)
caller = {
    "discovery": u8(0) + header(157, 60) + u8(1) + bytes(range(24)) + u8(0) + header(0, 59) + u8(1),
    "set_and_get_ies": u8(1) + header(156, 100) + u8(1) + size_raw(12) + u8(0) + bytes(range(12))
    + u8(2) + u8(1) + u8(1) + u8(1) + u8(1) + header(156, 101) + u8(1) + size_raw(12) + u8(0) + bytes(12),
    "ies_limits": u8(1) + header(156, 100) + u8(1) + size_raw(4344) + u8(0) + bytes(24) + u8(1) + header(156, 100)
    + u8(1) + size_raw(4345) + u8(0) + bytes(24) + u8(1) + header(156, 100) + u8(1) + size_raw(0xFFFFFFFF) + u8(0),
    "ies_empty_block": u8(1) + header(999, 3) + u8(0) + u32(2) + size_raw(0) + u8(1) + u8(2) + u8(1) + u8(1) + u8(1)
    + u8(1) + NO_HEADER + u8(1),
    "lists": u8(15) + u8(4) + u8(7) + u8(3) + u8(0) + header(0, 60) + u8(1) + bytes(24) + u8(3) + header(156, 144)
    + u8(1) + u8(1) + u32(5) + u8(4) + header(156, 56) + u8(1) + u8(1) + u32(0) + u8(4) + header(157, 56) + u8(1)
    + u8(1) + u32(0),
    "list_chunks": u8(15) + u8(5) + u16(100) + u8(15) + u8(4) + u8(11) + u8(11) + u8(0) + header(0, 60) + u8(1)
    + bytes(24) + u8(3) + header(156, 144) + u8(1) + u8(1) + u32(0),
    "fetch_indexes": u8(5) + u8(1) + u8(2) + u8(1) + u32(0) + u8(5) + u8(1) + u8(5) + u8(0) + u8(5) + u8(1) + u8(4)
    + u8(1) + u32(9),
    "capabilities": u8(6) + u8(1) + u8(1) + u8(1) + u8(15) + u8(2) + u8(0) + u8(6) + u8(1) + u8(1) + u8(1),
    "parameters": u8(7) + u8(0) + header(0, 0) + u8(1) + u8(7) + u8(4) + header(0, 4352) + u8(1) + bytes(24) + u8(7)
    + u8(5) + header(0, 4353) + u8(1),
    "qos": u8(8) + u8(0) + header(0, 136) + u8(1) + bytes(range(24)) + u8(8) + u8(0) + header(0, 135) + u8(1)
    + u8(8) + u8(2) + header(0, 1000) + u8(1) + bytes(24),
    "dcm": u8(15) + u8(3) + u32(7) + u8(9) + u8(1) + u8(9) + u8(0),
    "pointers": u8(10) + u8(0) + u8(0) + u8(1) + u8(11) + u8(1) + header(156, 100) + u8(1) + u8(12)
    + u8(13) + u8(0) + u8(1) + u8(1) + u8(1) + u8(1) + u8(1) + u8(14) + u8(1),
    "lifetime": u8(15) + u8(0) + u8(2) + u8(1) + u8(1) + u8(1) + u8(15) + u8(1) + u8(9) + u8(1),
}

# --- events -----------------------------------------------------------------
# Steps: 0 and 1 register (callback, action, target), 2 deregister,
# 3 deliver here, 4 queue for the management library's thread, 5 null
# arguments, 6 forced results, 7 failed allocation, 8 hook (action, target,
# event, once or on every call), 9 wait.
PAN = u8(1)  # an event's address mode: the PAN adapter's


def event(code=0x301, mode=b"\x02", any_adapter=False):
    return bytes(8) + u32(code) + bytes(20) + mode + u8(0 if any_adapter else 1)


def register(callback, action=0, target=0):
    return u8(0) + u8(callback) + u8(action) + u8(target)


events = {
    "three_and_reregister": register(0) + register(1) + register(2) + u8(3) + event(mode=PAN) + register(0)
    + u8(3) + event(any_adapter=True) + u8(2) + u8(1) + u8(3) + event(mode=u8(0)),
    "other_adapter": register(0) + u8(3) + bytes([2, 9, 9, 9, 9, 9]) + bytes(2) + u32(7) + bytes(20) + u8(2) + u8(1),
    "actions_inside_delivery": register(0, 1) + register(1, 2, 3) + register(2, 3, 0) + u8(3) + event(mode=PAN)
    + u8(3) + event(mode=PAN),
    "queued": register(0) + register(1) + u8(4) + event(mode=PAN) + u8(0) + u8(2) + u8(0) + u8(9),
    "refused_registration": u8(6) + u8(1) + u8(1) + u32(0x80004005) + u8(1) + register(0) + u8(6) + u8(0) + u8(0)
    + u8(0) + u8(1) + register(1),
    "refused_deregistration": register(0) + u8(6) + u8(1) + u8(1) + u32(0x80004005) + u8(0) + u8(2) + u8(0)
    + register(1),
    "allocation_failure": register(0) + u8(7) + register(1) + u8(7) + u8(2) + u8(0),
    "hook_delivers": u8(8) + u8(0) + u8(0) + event(mode=PAN) + u8(0) + register(0) + register(1),
    "hook_registers": u8(8) + u8(2) + u8(3) + event() + u8(0) + register(0) + u8(8) + u8(3) + u8(0) + event() + u8(0)
    + register(1),
    "hook_queues": u8(8) + u8(1) + u8(0) + event(any_adapter=True) + u8(0) + register(2) + u8(9),
    # Every registration call refused, and each registers another callback
    # from inside.
    "hook_registers_on_every_refused_call": u8(6) + u8(1) + u8(1) + u32(0x80004005) + u8(1) + u8(8) + u8(2) + u8(3)
    + event() + u8(3) + register(0),
    "nulls": u8(5) + u8(0) + u8(5) + u8(1) + u8(5) + u8(2),
}

# --- the tools' readers ---------------------------------------------------
# Their inputs are the bytes and texts as they come; the first byte of the
# byte harnesses chooses the form (see each harness).
SOURCE = pathlib.Path(__file__).resolve().parent.parent
DEFAULT_SCENARIO = (SOURCE / "sim" / "scenario" / "default_scenario.json").read_text()


def hexbytes(text):
    return bytes.fromhex(text.replace(":", " "))


scenario_ies = {}
default = json.loads(DEFAULT_SCENARIO)
for i, peer in enumerate(default["peers"]):
    scenario_ies[f"peer{i}"] = hexbytes(peer["ies"])
scenario_ies["driver_ies"] = hexbytes(default["wfd"]["ies"])

# wfd_ies: flag byte (1: zero padding ends, 2: in a capabilities block),
# then the bytes.
wfd_ies = {name: u8(0) + ies for name, ies in scenario_ies.items()}
wfd_ies.update({
    # The README's `ies set` example, whole and as bare subelements.
    "readme_ies_set": u8(0) + hexbytes("dd 12 50 6f 9a 0a 00 00 06 00 11 1c 44 01 2c 07 00 02 00 01"),
    "bare_subelements": u8(0) + hexbytes("00 00 06 00 11 1c 44 01 2c 07 00 02 00 01"),
    "capabilities_block": u8(3) + scenario_ies["driver_ies"][6:],
    "padded": u8(1) + scenario_ies["peer0"] + bytes(32),
    "two_elements_and_another": u8(0) + scenario_ies["peer2"] + hexbytes("dd 04 00 50 f2 04") + scenario_ies["peer1"],
    "truncated_length": u8(0) + hexbytes("0a 00 ff 01 02"),
    "truncated_header": u8(0) + hexbytes("00 00 06 00 11 1c 44 01 2c 06 00"),
    "too_short_to_decode": u8(0) + hexbytes("06 00 03 01 02 03"),
})

# device_lists: flag byte (1: connected, 2: with the elements, 4: raw,
# 8: compact JSON), then the block as the simulated driver lays it out.
def discovered_entry(mac, name, ies):
    body = hexbytes(mac) + bytes(2) + name.encode() + b"\0" + ies
    return u32(4 + len(body)) + body


def discovered_block(entries):
    return u32(len(entries)) + bytes(4) + b"".join(entries) + bytes(136)


def connected_record(mac, name, session):
    return hexbytes(mac) + bytes(2) + name.encode().ljust(32, b"\0") + u32(session)


peers = [discovered_entry(p["mac"], p["name"], hexbytes(p["ies"])) for p in default["peers"]]
device_lists = {
    "discovered": u8(2) + discovered_block(peers),
    "discovered_raw": u8(6) + discovered_block(peers[:1]),
    "discovered_empty": u8(0) + discovered_block([]),
    "discovered_count_above_entries": u8(2) + u32(9) + discovered_block(peers[:2])[4:],
    "discovered_entry_past_block": u8(2) + u32(1) + bytes(4) + u32(4000) + bytes(140),
    "discovered_unterminated_name": u8(2) + discovered_block([u32(16) + bytes(8) + b"abcd"]),
    "discovered_high_bytes_in_name": u8(2) + discovered_block([discovered_entry("02:11:22:33:44:05", "Caf\u00e9", b"")]),
    "connected": u8(1) + u32(1) + connected_record("02:11:22:33:44:04", "Soundbar", 4097),
    "connected_two_raw": u8(13) + u32(2) + connected_record("02:11:22:33:44:04", "Soundbar", 4097)
    + connected_record("02:11:22:33:44:01", "Living Room TV", 4098),
    "connected_count_above_records": u8(1) + u32(5) + connected_record("02:11:22:33:44:04", "Soundbar", 4097),
    "connected_no_count": u8(1) + bytes(3),
}

# wfdctl_arguments: mode byte (even: command lines, odd: data arguments),
# fixed record size byte, then lines.
def lines(mode, record, *text):
    return u8(mode) + u8(record) + "\n".join(text).encode()


wfdctl_arguments = {
    "readme_commands": lines(0, 0, "adapters", "discover", "devices", "connected", "ies get --raw",
                             'ies set "dd 12 50 6f 9a 0a 00 00 06 00 11 1c 44 01 2c 07 00 02 00 01"', "ies clear",
                             "caps"),
    "readme_commands_more": lines(0, 0, "dcm", "--json dcm", "set listen-channel --u32 81 --u32 6",
                                  "set go-noa --u32 1 --u32 100 --u32 50", "qos delete --u32 5",
                                  "latency-sync --u32 1 --u32 20", "events --discover", "--scenario ies-fail.json ies get"),
    "help_and_typos": lines(0, 0, "help ies set", "ies sett", "frobnicate", "--json ies", "discover --help",
                            "--version", "scenario check", "sleep 10"),
    "data_hex": lines(1, 0, "01:02:03:04", "0x0a0b --u32 0x10 --size 12", "- --header-size 8", "0x1 --u32 99999999999"),
    "data_record": lines(1, 12, "01 02 03", "--u32 1 --u32 2 --u32 3 --u32 4", "0102 --size 8 --header-size 16",
                         "zz", "012"),
}

write("wfd_ies", wfd_ies)
write("device_lists", device_lists)
write("wfdctl_arguments", wfdctl_arguments)

# scenario: documents as they are written, the built-in one first.
scenario = {
    "default": DEFAULT_SCENARIO.encode(),
    "generated_peers": b'{"generate_peers": 40, "connected": [], "timeline": [{"after_ms": 5, "connect": "02:57:46:44:00:07"}]}',
    "failures": b'{"failures": {"commands": [{"command": 1212, "status": "0xC0000001", "call_made": true, "times": 2}],'
    b' "register": "0x80004005", "adapter_list": {"result": -2147467259, "block": true}}}',
    "wfd": b'{"wfd": {"enabled": false, "version": {"major": 1, "minor": 2}, "capabilities": "00 00 06 00 10 1c 44 01 2c",'
    b' "ies": ""}, "dcm_capable": 7, "reported_adapter_count": 3}',
    "events": b'{"adapters": [{"mac": "02:00:00:00:00:01"}], "timeline": [{"after_ms": 0, "event": {"interface": "pan",'
    b' "code": "device-found", "data": "0102"}}, {"after_ms": 1, "event": {"interface": "none", "code": 1025}}]}',
    "out_of_range": b'{"generate_peers": 65537, "adapters": [{"index": 4294967296, "mac": "02:00:00:00:00:01"}]}',
}
write("scenario", scenario)

write("driver_answers", driver)
write("adapter_lists", adapters)
write("caller_inputs", caller)
write("events", events)
