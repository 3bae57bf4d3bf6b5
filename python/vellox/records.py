"""The records that cross the library's interface, as ctypes structures.

Their layouts are checked against the public header's when the package is
imported (check_layouts), so that a header change the package has not
followed stops the import instead of corrupting memory.
"""

import ctypes

from . import _header_tables

u8 = ctypes.c_uint8
u32 = ctypes.c_uint32


class OVARN_WIFI_HEADER(ctypes.Structure):
    _fields_ = [("dwVersion", u32), ("dwSize", u32)]


class OVARN_ADAPTER_RECORD_A(ctypes.Structure):
    _fields_ = [("dwAdapterIndex", u32), ("abMacAddress", u8 * 6), ("abManagementData", u8 * 1246)]


class OVARN_ADAPTER_RECORD_W(ctypes.Structure):
    _fields_ = [("dwAdapterIndex", u32), ("abMacAddress", u8 * 6), ("abManagementData", u8 * 2462)]


class OVARN_PAN_WFD_DISCOVERY_PARAMETERS(ctypes.Structure):
    _fields_ = [("abData", u8 * 60)]


class OVARN_PAN_WFD_IES_V145(ctypes.Structure):
    _fields_ = [("abData", u8 * 100)]


class OVARN_PAN_DISC_WFD_DEVICE_DATA_LIST_V155(ctypes.Structure):
    _fields_ = [("dwDeviceCount", u32), ("dwReserved", u32), ("abEntries", u8 * 136)]


class OVARN_PAN_WFD_CONNECTED_DEVICE_DATA_LIST_V145(ctypes.Structure):
    _fields_ = [("dwDeviceCount", u32), ("abDeviceData", u8 * 52)]


class OVARN_PAN_DISC_WFD_DEVICE_ENTRY(ctypes.Structure):
    _fields_ = [("dwLength", u32)]


class OVARN_PAN_WFD_CAPABILITIES_AND_STATUS(ctypes.Structure):
    _fields_ = [("abCapabilities", u8 * 1044), ("abStatus", u8 * 36), ("abVersion", u8 * 4)]


class OVARN_PAN_QOS_PARAMETERS(ctypes.Structure):
    _fields_ = [("abData", u8 * 136)]


class OVARN_PAN_QOS_DELETE_PARAMETERS(ctypes.Structure):
    _fields_ = [("abData", u8 * 4)]


class OVARN_PAN_LOW_LATENCY_SYNC(ctypes.Structure):
    _fields_ = [("abData", u8 * 16)]


class OVARN_EVENT(ctypes.Structure):
    _fields_ = [
        ("abInterfaceAddress", u8 * 6),
        ("abReserved", u8 * 2),
        ("dwEventCode", u32),
        ("abEventData", u8 * 20),
    ]


# void (*)(OVARN_EVENT* pEvent, void* pContext)
OVARN_CALLBACK_FUNCTION = ctypes.CFUNCTYPE(None, ctypes.POINTER(OVARN_EVENT), ctypes.c_void_p)


class OVARN_CALLBACK(ctypes.Structure):
    _fields_ = [("pfnCallback", OVARN_CALLBACK_FUNCTION), ("pContext", ctypes.c_void_p)]


RECORDS = (
    OVARN_WIFI_HEADER,
    OVARN_ADAPTER_RECORD_A,
    OVARN_ADAPTER_RECORD_W,
    OVARN_PAN_WFD_DISCOVERY_PARAMETERS,
    OVARN_PAN_WFD_IES_V145,
    OVARN_PAN_DISC_WFD_DEVICE_DATA_LIST_V155,
    OVARN_PAN_WFD_CONNECTED_DEVICE_DATA_LIST_V145,
    OVARN_PAN_DISC_WFD_DEVICE_ENTRY,
    OVARN_PAN_WFD_CAPABILITIES_AND_STATUS,
    OVARN_PAN_QOS_PARAMETERS,
    OVARN_PAN_QOS_DELETE_PARAMETERS,
    OVARN_PAN_LOW_LATENCY_SYNC,
    OVARN_EVENT,
    OVARN_CALLBACK,
)

# The header's constants.
_CONSTANTS = _header_tables.CONSTANTS
OVARN_WIFI_HEADER_MAX_VERSION = _CONSTANTS["OVARN_WIFI_HEADER_MAX_VERSION"]
OVARN_MAX_ADAPTERS = _CONSTANTS["OVARN_MAX_ADAPTERS"]
# The most bytes of information elements one WifiPanSetWfdIes sends.
OVARN_PAN_WFD_IES_MAX = _CONSTANTS["OVARN_PAN_WFD_IES_MAX"]
OVARN_PAN_DISC_WFD_LIST_HEAD = _CONSTANTS["OVARN_PAN_DISC_WFD_LIST_HEAD"]
OVARN_PAN_DISC_WFD_LIST_TAIL = _CONSTANTS["OVARN_PAN_DISC_WFD_LIST_TAIL"]
OVARN_PAN_WFD_CONNECTED_LIST_HEAD = _CONSTANTS["OVARN_PAN_WFD_CONNECTED_LIST_HEAD"]
OVARN_EVENT_CODE_ANY_ADAPTER = _CONSTANTS["OVARN_EVENT_CODE_ANY_ADAPTER"]
OVARN_EVENT_CODE_DEVICE_FOUND = _CONSTANTS["OVARN_EVENT_CODE_DEVICE_FOUND"]
OVARN_EVENT_CODE_DEVICE_CONNECTED = _CONSTANTS["OVARN_EVENT_CODE_DEVICE_CONNECTED"]
OVARN_EVENT_CODE_DEVICE_DISCONNECTED = _CONSTANTS["OVARN_EVENT_CODE_DEVICE_DISCONNECTED"]


class LayoutError(ImportError):
    """A record's ctypes layout differs from the public header's."""


def layout_mismatches(records=RECORDS, expected=None):
    """Every difference between the structures and the header's layouts,
    as sentences; empty when they agree."""
    if expected is None:
        expected = _header_tables.RECORDS
    problems = []
    for record in records:
        name = record.__name__
        if name not in expected:
            problems.append(f"{name}: not in the header")
            continue
        size, layout = expected[name]
        if ctypes.sizeof(record) != size:
            problems.append(f"{name}: {ctypes.sizeof(record)} bytes here, {size} in the header")
        fields = {field[0] for field in record._fields_}
        for field, (offset, width) in layout.items():
            if field not in fields:
                problems.append(f"{name}.{field}: missing here")
                continue
            # A narrower last field can hide in the record's tail padding,
            # with the size and every offset still the header's.
            here = getattr(record, field)
            if here.offset != offset:
                problems.append(f"{name}.{field}: at offset {here.offset} here, {offset} in the header")
            if here.size != width:
                problems.append(f"{name}.{field}: {here.size} bytes here, {width} in the header")
        for field in sorted(fields - layout.keys()):
            problems.append(f"{name}.{field}: not in the header")
    return problems


def check_layouts(records=RECORDS, expected=None):
    """Raises LayoutError naming every difference."""
    problems = layout_mismatches(records, expected)
    if problems:
        raise LayoutError("vellox records differ from the header: " + "; ".join(problems))


check_layouts()
