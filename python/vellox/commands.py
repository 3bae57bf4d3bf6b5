"""The commands that hand the driver one block beside a header, one row
each, and the blocks and headers they send."""

import ctypes
import operator
from dataclasses import dataclass

from .errors import VelloxError, check, result_code
from .records import (
    OVARN_PAN_LOW_LATENCY_SYNC,
    OVARN_PAN_QOS_DELETE_PARAMETERS,
    OVARN_PAN_QOS_PARAMETERS,
    OVARN_PAN_WFD_DISCOVERY_PARAMETERS,
    OVARN_WIFI_HEADER,
    OVARN_WIFI_HEADER_MAX_VERSION,
)

_U32_LIMIT = 1 << 32
_I32_LIMIT = 1 << 31
# The most a command without a record of its own sends: the library's
# request buffer. It refuses a larger dwSize, which the package refuses the
# same way before it makes a block of that size.
PARAMETERS_MAX = 4352


# One row per command: method name, export, the record the export reads (None: any
# length; the header's dwSize is the length), whether the driver's answer
# replaces the record, what the command does, and whether the export reads
# the data at all (the two that are not implemented read nothing).
@dataclass(frozen=True)
class _CommandRow:
    method: str
    export: str
    record: object
    answered: bool
    doc: str
    reads_data: bool = True


COMMANDS = (
    _CommandRow("start_discovery", "WifiPanInitiateWfdDiscovery", OVARN_PAN_WFD_DISCOVERY_PARAMETERS, False,
                "Starts WFD discovery with the 60-byte parameter block."),
    _CommandRow("set_probe_indication", "WifiPanSetProbeRequestIndicationState", None, False,
                "Sets the probe-request indication state."),
    _CommandRow("set_listen_channel", "WifiPanSetPreferredListenChannel", None, False,
                "Sets the preferred listen channel."),
    _CommandRow("set_operating_channel", "WifiPanSetPreferredOperatingChannel", None, False,
                "Sets the preferred operating channel."),
    _CommandRow("set_sta_sleep", "WifiPanSetWfaSigmaStaSleep", None, False, "Sets station sleep."),
    _CommandRow("set_go_noa", "WifiPanSetWfaSigmaGoNoaParameters", None, False,
                "Sets the group owner's Notice of Absence parameters."),
    _CommandRow("set_go_oppps", "WifiPanSetConfigGoOpppsParameters", None, False,
                "Sets the group owner's opportunistic power save parameters."),
    _CommandRow("set_uapsd_config", "WifiPanSetWfaSigmaUapsdConfig", None, False,
                "Not implemented by the library: always raises TOVAL_E_NOT_IMPLEMENTED.", reads_data=False),
    _CommandRow("qos_set", "WifiPanSetQosParameters", OVARN_PAN_QOS_PARAMETERS, True,
                "Sets QoS parameters (a 136-byte record); returns the driver's 136-byte answer."),
    _CommandRow("qos_delete", "WifiPanDeleteQosParameters", OVARN_PAN_QOS_DELETE_PARAMETERS, False,
                "Deletes QoS parameters (a 4-byte record)."),
    _CommandRow("latency_sync", "WifiPanSetLowLatencySync", OVARN_PAN_LOW_LATENCY_SYNC, False,
                "Asks for low-latency synchronisation (a 16-byte record)."),
    _CommandRow("adaptive_streaming_info", "WifiPanGetAdaptiveStreamingInfo", None, False,
                "Not implemented by the library: always raises TOVAL_E_NOT_IMPLEMENTED.", reads_data=False),
)


def command_bytes(values, record_size=None, size=None, what="data"):
    """The block that `values` describe: bytes-like values as they are,
    ints as little-endian u32, zero-padded to `size` and to the record's
    size. Refuses more bytes than the record holds, which the library would
    cut silently."""
    data = bytearray()
    for value in values:
        if isinstance(value, bool):
            raise TypeError(f"{what}: bytes or int expected, not bool")
        if isinstance(value, int):
            if not 0 <= value < _U32_LIMIT:
                raise ValueError(f"{what}: {value} is not a 32-bit unsigned value")
            data += value.to_bytes(4, "little")
            continue
        # Any object with the buffer protocol: an array, a ctypes record.
        try:
            view = memoryview(value)
        except TypeError:
            raise TypeError(f"{what}: bytes or int expected, not {type(value).__name__}") from None
        with view:
            data += view.tobytes()
    if size is not None:
        if len(data) > size:
            raise ValueError(f"{what}: {len(data)} bytes do not fit size {size}")
        # Checked before the padding is made: size 2**32 - 1 would be 4 GiB.
        if record_size is not None and size > record_size:
            raise ValueError(f"{what}: size {size} does not fit the {record_size}-byte record")
        data += bytes(size - len(data))
    if record_size is not None:
        if len(data) > record_size:
            raise ValueError(f"{what}: {len(data)} bytes do not fit the {record_size}-byte record")
        data += bytes(record_size - len(data))
    return bytes(data)


def integer(value, what):
    """`value` as an int: True would be taken as 1 (adapter 1, mode 1), as a
    command's values refuse it, so a bool is refused here too."""
    if isinstance(value, bool):
        raise TypeError(f"{what}: an int expected, not bool")
    return operator.index(value)


def u32(value, what):
    """`value` for a u32 argument of the library; refuses what ctypes would
    silently cut to 32 bits (2**32 would name adapter 0)."""
    value = integer(value, what)
    if not 0 <= value < _U32_LIMIT:
        raise ValueError(f"{what}: {value} is not a 32-bit unsigned value")
    return value


def i32(value, what):
    """`value` for an int32 argument of the library, likewise."""
    value = integer(value, what)
    if not -_I32_LIMIT <= value < _I32_LIMIT:
        raise ValueError(f"{what}: {value} is not a 32-bit signed value")
    return value


def header(size, version):
    return OVARN_WIFI_HEADER(u32(version, "header: dwVersion"), u32(size, "header: dwSize"))


def buffer_of(data, at_least):
    """A writable buffer of `data`, zero-padded to at_least (never empty:
    the library refuses a null data pointer before it looks at a size)."""
    return ctypes.create_string_buffer(data, max(len(data), at_least, 1))


def command_method(row):
    record_size = ctypes.sizeof(row.record) if row.record is not None else None

    def refuse_larger_than_the_library_sends(length):
        if record_size is None and row.reads_data and length > PARAMETERS_MAX:
            raise VelloxError(row.export, result_code("TOVAL_E_INVALID_PARAMETER"))

    def method(self, *values, size=None, header_size=None, header_version=OVARN_WIFI_HEADER_MAX_VERSION):
        self._library()
        if size is not None:
            size = integer(size, f"{row.method}: size")
            refuse_larger_than_the_library_sends(size)
        data = command_bytes(values, record_size, size, row.method)
        record = header(len(data) if header_size is None else header_size, header_version)
        refuse_larger_than_the_library_sends(record.dwSize)
        # A record's command reads the record's size whatever dwSize says
        # above it; any other reads dwSize bytes, or none.
        read = record_size if record_size is not None else record.dwSize if row.reads_data else 0
        buffer = buffer_of(data, read)
        check(row.export, getattr(self._library(), row.export)(ctypes.byref(record), buffer))
        return buffer.raw[:record_size] if row.answered else None

    method.__name__ = row.method
    method.__qualname__ = f"Vellox.{row.method}"
    method.__doc__ = (f"{row.doc}\n\n{row.export}. values: bytes-like (sent as they are) and ints (little-endian "
                      "u32), joined; size pads them with zeros; header_size and header_version set the header "
                      f"beside them (default: the data's size and version {OVARN_WIFI_HEADER_MAX_VERSION}).")
    return method
