"""The records' ctypes layouts against the public header, and the check
that stops the import when they differ."""

import ctypes
import pathlib
import re
import subprocess
import sys

import pytest

from vellox import _header_tables, records

HEADER = pathlib.Path(__file__).resolve().parents[2] / "include" / "vellox" / "vellox.h"


def header_assertions():
    """(record, field or None, number) for each size and offset the header's
    static asserts fix."""
    text = HEADER.read_text()
    found = []
    for record, number in re.findall(r"VELLOX_STATIC_ASSERT\(sizeof\((\w+)\) == (\d+)", text):
        found.append((record, None, int(number)))
    for record, field, number in re.findall(r"VELLOX_STATIC_ASSERT\(offsetof\((\w+), (\w+)\) == (\d+)", text):
        found.append((record, field, int(number)))
    return found


# Records of the management library's side, which no call of the package takes.
NOT_PASSED = {"OVARN_ADAPTER_LIST_A", "OVARN_ADAPTER_LIST_W", "OVARN_ADAPTER_LIST_REQUEST"}


def test_the_tables_hold_every_record_the_header_fixes_but_the_management_lists():
    asserted = {record for record, _, _ in header_assertions()}
    assert asserted - set(_header_tables.RECORDS) == NOT_PASSED


@pytest.mark.parametrize("record, field, number", [a for a in header_assertions() if a[0] not in NOT_PASSED])
def test_tables_agree_with_the_headers_static_asserts(record, field, number):
    size, layout = _header_tables.RECORDS[record]
    assert (size if field is None else layout[field][0]) == number


def test_the_package_records_match_the_header():
    assert records.layout_mismatches() == []
    assert {r.__name__ for r in records.RECORDS} == set(_header_tables.RECORDS)


class OVARN_EVENT(ctypes.Structure):  # the event record with its code one field early
    _fields_ = [("abInterfaceAddress", ctypes.c_uint8 * 6), ("dwEventCode", ctypes.c_uint32),
                ("abReserved", ctypes.c_uint8 * 2), ("abEventData", ctypes.c_uint8 * 20)]


class OVARN_WIFI_HEADER(ctypes.Structure):  # a field short
    _fields_ = [("dwVersion", ctypes.c_uint32)]


class OVARN_PAN_QOS_PARAMETERS(ctypes.Structure):  # a byte too many, and a field the header lacks
    _fields_ = [("abData", ctypes.c_uint8 * 136), ("bExtra", ctypes.c_uint8)]


# Narrower last fields that the tail padding hides: the size and every
# offset are still the header's.
NARROW_HEADER = type("OVARN_WIFI_HEADER", (ctypes.Structure,),
                     {"_fields_": [("dwVersion", ctypes.c_uint32), ("dwSize", ctypes.c_uint16)]})
NARROW_CALLBACK = type("OVARN_CALLBACK", (ctypes.Structure,),
                       {"_fields_": [("pfnCallback", ctypes.c_void_p), ("pContext", ctypes.c_uint32)]})
NARROW_EVENT = type("OVARN_EVENT", (ctypes.Structure,), {"_fields_": [
    ("abInterfaceAddress", ctypes.c_uint8 * 6), ("abReserved", ctypes.c_uint8 * 2), ("dwEventCode", ctypes.c_uint32),
    ("abEventData", ctypes.c_uint8 * 18)]})


class OVARN_UNKNOWN(ctypes.Structure):
    _fields_ = [("dwValue", ctypes.c_uint32)]


@pytest.mark.parametrize("record, problems", [
    (OVARN_EVENT, ["OVARN_EVENT: 36 bytes here, 32 in the header",
                   "OVARN_EVENT.abReserved: at offset 12 here, 6 in the header",
                   "OVARN_EVENT.abEventData: at offset 14 here, 12 in the header"]),
    (OVARN_WIFI_HEADER, ["OVARN_WIFI_HEADER: 4 bytes here, 8 in the header",
                         "OVARN_WIFI_HEADER.dwSize: missing here"]),
    (OVARN_PAN_QOS_PARAMETERS, ["OVARN_PAN_QOS_PARAMETERS: 137 bytes here, 136 in the header",
                                "OVARN_PAN_QOS_PARAMETERS.bExtra: not in the header"]),
    (NARROW_HEADER, ["OVARN_WIFI_HEADER.dwSize: 2 bytes here, 4 in the header"]),
    (NARROW_CALLBACK, ["OVARN_CALLBACK.pContext: 4 bytes here, 8 in the header"]),
    (NARROW_EVENT, ["OVARN_EVENT.abEventData: 18 bytes here, 20 in the header"]),
    (OVARN_UNKNOWN, ["OVARN_UNKNOWN: not in the header"]),
])
def test_the_check_fires_on_a_mismatch(record, problems):
    assert records.layout_mismatches([record]) == problems
    with pytest.raises(records.LayoutError, match=record.__name__):
        records.check_layouts([record])


def test_the_check_fires_when_the_header_changes():
    expected = dict(_header_tables.RECORDS)
    size, offsets = expected["OVARN_EVENT"]
    expected["OVARN_EVENT"] = (size + 4, offsets)
    with pytest.raises(records.LayoutError, match="OVARN_EVENT: 32 bytes here, 36 in the header"):
        records.check_layouts(expected=expected)


# The package imported against tables whose event record is 4 bytes longer,
# as after a header change the package has not followed.
IMPORT_AGAINST_A_CHANGED_HEADER = """
import importlib.util, pathlib, sys, types
package = pathlib.Path(importlib.util.find_spec("vellox").submodule_search_locations[0])
tables = types.ModuleType("vellox._header_tables")
exec((package / "_header_tables.py").read_text(), tables.__dict__)
size, layout = tables.RECORDS["OVARN_EVENT"]
tables.RECORDS["OVARN_EVENT"] = (size + 4, layout)
sys.modules["vellox._header_tables"] = tables
try:
    import vellox
except ImportError as error:
    print(type(error).__name__, error)
else:
    print("imported")
"""


def test_a_layout_error_stops_the_import():
    assert issubclass(records.LayoutError, ImportError)
    done = subprocess.run([sys.executable, "-c", IMPORT_AGAINST_A_CHANGED_HEADER], capture_output=True, text=True,
                          timeout=30)
    assert (done.returncode, done.stderr) == (0, "")
    assert done.stdout == ("LayoutError vellox records differ from the header: "
                           "OVARN_EVENT: 32 bytes here, 36 in the header\n")
