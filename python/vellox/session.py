"""One session with the library: vellox.open() and the operations.

A session initialises the library and uninitialises it when it ends. The
library is one per process, so one session is open at a time.
"""

import ctypes
import math
import numbers
import threading
import time
import warnings
from contextlib import contextmanager
from dataclasses import dataclass

from . import _library
from .blocks import copy, owned_block
from .byteslike import bytes_of, length_of
from .commands import COMMANDS, buffer_of, command_method, header, i32, u32
from .device_lists import read_connected, read_discovered
from .errors import VelloxError, check, result_code
from .events import EventQueue
from .ies import decode_wfd_ies, mac_text
from .records import (
    OVARN_ADAPTER_RECORD_A,
    OVARN_ADAPTER_RECORD_W,
    OVARN_CALLBACK,
    OVARN_PAN_DISC_WFD_DEVICE_DATA_LIST_V155,
    OVARN_PAN_WFD_CAPABILITIES_AND_STATUS,
    OVARN_PAN_WFD_CONNECTED_DEVICE_DATA_LIST_V145,
    OVARN_PAN_WFD_IES_MAX,
    OVARN_PAN_WFD_IES_V145,
    OVARN_MAX_ADAPTERS,
    OVARN_WIFI_HEADER,
    OVARN_WIFI_HEADER_MAX_VERSION,
)


class VelloxWarning(UserWarning):
    """The library's start or end reported a failure of the tracing library
    only; the library works without it."""


@dataclass(frozen=True)
class Adapter:
    position: int      # place in the management library's list
    index: int         # the record's dwAdapterIndex
    mac: str           # "02:50:41:4e:00:01"
    description: str   # text at the start of the management library's data, "" when there is none
    pan: bool          # the peer-to-peer adapter: always the first of the list
    raw: bytes         # the whole 1256-byte record


@dataclass(frozen=True)
class Capabilities:
    wfd_enabled: bool
    version: tuple       # (major, minor)
    status: bytes        # 36 bytes; status[0] is the enabled flag
    capabilities: bytes  # 1044 bytes, zero when WFD is not enabled
    decoded: object      # capabilities as vellox.ies.WfdIes
    raw: bytes           # the whole 1084-byte block

    @property
    def subelements(self):
        return self.decoded.subelements


# The mode of WifiPanSetWfdIes that sends the bytes; any other sends none.
_IES_SET_MODE = 1

_session_lock = threading.Lock()
_session_open = False


class Vellox:
    """An open session; see vellox.open()."""

    def __init__(self, path=None):
        self._lib = _library.load(path)
        self._events = None
        self.initialize_result = self._lib.WifiPanInitializeVellox()
        self.uninitialize_result = None
        if self.initialize_result < 0:
            try:
                warnings.warn(str(VelloxError("WifiPanInitializeVellox", self.initialize_result)), VelloxWarning,
                              stacklevel=3)
            except BaseException:
                # Warnings made errors: no session is handed out to close it.
                self._lib.WifiPanUninitializeVellox()
                self._lib = None
                raise

    def _library(self):
        if self._lib is None:
            raise RuntimeError("the vellox session is closed")
        return self._lib

    def close(self):
        """Withdraws the event callback, then uninitialises the library."""
        if self._lib is None:
            return
        try:
            if self._events is not None:
                self.stop_listening()
        finally:
            self.uninitialize_result = self._lib.WifiPanUninitializeVellox()
            self._lib = None
            if self.uninitialize_result < 0:
                warnings.warn(str(VelloxError("WifiPanUninitializeVellox", self.uninitialize_result)),
                              VelloxWarning, stacklevel=3)

    # Adapters

    def adapters(self):
        """The management library's adapters as the library sees them; the
        first is the peer-to-peer adapter."""
        lib = self._library()
        record = OVARN_ADAPTER_RECORD_A()
        count = ctypes.c_uint32()
        check("WifiPanGetWfdAdapterA", lib.WifiPanGetWfdAdapterA(ctypes.byref(record), ctypes.byref(count), None))
        adapters = []
        for position in range(min(count.value, OVARN_MAX_ADAPTERS)):
            index = ctypes.c_uint32(position)
            check("WifiPanGetWfdAdapterA", lib.WifiPanGetWfdAdapterA(ctypes.byref(record), None, ctypes.byref(index)))
            adapters.append(Adapter(position, record.dwAdapterIndex, mac_text(record.abMacAddress),
                                    _description(bytes(record.abManagementData)), position == 0, bytes(record)))
        return adapters

    def adapter_handle(self, position=None):
        """The dwAdapterIndex of the adapter at `position` (None: the
        peer-to-peer adapter)."""
        handle = ctypes.c_uint32()
        index = None if position is None else ctypes.byref(ctypes.c_uint32(u32(position, "position")))
        check("WifiPanGetWfdAdapterHandle",
              self._library().WifiPanGetWfdAdapterHandle(ctypes.byref(handle), None, index))
        return handle.value

    def adapter_record(self, position=0, wide=False):
        """The raw record of the adapter at `position`: 1256 bytes, or the
        2472-byte wide form."""
        record = OVARN_ADAPTER_RECORD_W() if wide else OVARN_ADAPTER_RECORD_A()
        export = "WifiPanGetWfdAdapterW" if wide else "WifiPanGetWfdAdapterA"
        index = ctypes.c_uint32(u32(position, "position"))
        check(export, getattr(self._library(), export)(ctypes.byref(record), None, ctypes.byref(index)))
        return bytes(record)

    # Discovery and the device lists

    def discover(self, seconds, *parameters, list_option=0):
        """Starts discovery, waits `seconds`, and returns the discovered
        devices (vellox.DeviceList)."""
        # Refused before discovery starts, not after the wait.
        seconds = _wait(seconds, "discover", "seconds")
        i32(list_option, "list_option")
        self.start_discovery(*parameters)
        time.sleep(seconds)
        return self.devices(list_option)

    def devices(self, list_option=0, header_size=None, header_version=OVARN_WIFI_HEADER_MAX_VERSION):
        """The discovered devices (vellox.DeviceList of DiscoveredDevice)."""
        size = ctypes.sizeof(OVARN_PAN_DISC_WFD_DEVICE_DATA_LIST_V155) if header_size is None else header_size
        return read_discovered(self._fetch_list("WifiPanGetDiscoveredWfdDeviceList", size, header_version,
                                                ctypes.c_int32(i32(list_option, "list_option"))))

    def connected(self, header_size=None, header_version=OVARN_WIFI_HEADER_MAX_VERSION):
        """The connected devices (vellox.DeviceList of ConnectedDevice)."""
        size = ctypes.sizeof(OVARN_PAN_WFD_CONNECTED_DEVICE_DATA_LIST_V145) if header_size is None else header_size
        return read_connected(self._fetch_list("WifiPanGetConnectedWfdDeviceList", size, header_version))

    def _fetch_list(self, export, header_size, header_version, *option):
        lib = self._library()
        header_record = header(header_size, header_version)
        size = ctypes.c_uint32()
        with owned_block(lib) as block:
            result = getattr(lib, export)(ctypes.byref(header_record), ctypes.byref(block), ctypes.byref(size), *option)
            check(export, result)
            return copy(block, size.value)

    # Information elements

    def ies_get(self):
        """The WFD information elements the driver holds (bytes)."""
        lib = self._library()
        header = OVARN_WIFI_HEADER(OVARN_WIFI_HEADER_MAX_VERSION, ctypes.sizeof(OVARN_PAN_WFD_IES_V145))
        size = ctypes.c_uint32()
        with owned_block(lib) as block:
            check("WifiPanGetWfdIes", lib.WifiPanGetWfdIes(ctypes.byref(header), ctypes.byref(block), ctypes.byref(size)))
            return copy(block, size.value)

    def ies_set(self, data, mode=1, header_size=None, header_version=OVARN_WIFI_HEADER_MAX_VERSION):
        """Hands the driver new WFD information elements. Mode 1 sends the
        bytes; any other mode sends an empty block. data: bytes-like."""
        length = length_of(data, "ies_set")
        mode = u32(mode, "mode")
        # Refused as the library refuses it, before the data is copied
        # twice: mode 1 sends at most OVARN_PAN_WFD_IES_MAX bytes.
        if mode == _IES_SET_MODE and length > OVARN_PAN_WFD_IES_MAX:
            raise VelloxError("WifiPanSetWfdIes", result_code("TOVAL_E_FAIL"))
        data = bytes_of(data, "ies_set")
        record_size = ctypes.sizeof(OVARN_PAN_WFD_IES_V145)
        record = header(record_size if header_size is None else header_size, header_version)
        buffer = buffer_of(data, record_size)
        check("WifiPanSetWfdIes", self._library().WifiPanSetWfdIes(ctypes.byref(record), buffer, len(data), mode))

    def ies_clear(self):
        """Hands the driver an empty block of information elements."""
        self.ies_set(b"", mode=0)

    # Status

    def caps(self):
        """WFD status, version and (when enabled) capabilities."""
        lib = self._library()
        header = OVARN_WIFI_HEADER(OVARN_WIFI_HEADER_MAX_VERSION, ctypes.sizeof(OVARN_PAN_WFD_CAPABILITIES_AND_STATUS))
        size = ctypes.c_uint32()
        with owned_block(lib) as block:
            check("WifiPanGetWfdCapabilitiesAndStatus",
                  lib.WifiPanGetWfdCapabilitiesAndStatus(ctypes.byref(header), ctypes.byref(block), ctypes.byref(size)))
            if not block.value:
                raise VelloxError("WifiPanGetWfdCapabilitiesAndStatus", result_code("TOVAL_E_UNEXPECTED"))
            raw = copy(block, ctypes.sizeof(OVARN_PAN_WFD_CAPABILITIES_AND_STATUS))
        caps = OVARN_PAN_WFD_CAPABILITIES_AND_STATUS.from_buffer_copy(raw)
        capabilities, status, version = bytes(caps.abCapabilities), bytes(caps.abStatus), bytes(caps.abVersion)
        return Capabilities(status[0] != 0, (int.from_bytes(version[0:2], "little"), int.from_bytes(version[2:4], "little")),
                            status, capabilities, decode_wfd_ies(capabilities, zero_padding_ends=True), raw)

    def dcm(self):
        """Whether the adapter is DCM-capable."""
        capable = ctypes.c_uint32()
        check("WifiPanWfdIsDCMCapable", self._library().WifiPanWfdIsDCMCapable(ctypes.byref(capable)))
        return capable.value != 0

    # Events

    def listen(self):
        """Registers the session's event callback (once); events then queue
        up for events(). Listen before starting discovery to miss none."""
        lib = self._library()
        if self._events is not None:
            return
        events = EventQueue()
        registration = OVARN_CALLBACK(events.function, None)
        result = lib.WifiPanRegisterWfdCallback(ctypes.byref(registration))
        if result < 0:
            # A refused registration can leave the callback listed (when the
            # list changed meanwhile): withdraw it before letting it go.
            if lib.WifiPanDeregisterWfdCallback(events.function) < 0:
                events.keep_forever()
            raise VelloxError("WifiPanRegisterWfdCallback", result)
        events.registered(lib)
        self._events = events

    def stop_listening(self):
        """Withdraws the callback; once this returns no event reaches it.
        Events still queued are dropped."""
        events, self._events = self._events, None
        if events is None:
            return
        result = self._library().WifiPanDeregisterWfdCallback(events.function)
        if result < 0:
            # The library may still hold the function: it must outlive us.
            events.keep_forever()
        else:
            events.withdrawn()
        check("WifiPanDeregisterWfdCallback", result)

    def events(self, timeout=1.0):
        """Iterates over the events as they arrive, until none has come for
        `timeout` seconds (None: without end). Starts listening at once, not
        at the first next()."""
        if timeout is not None:
            timeout = _wait(timeout, "events", "timeout")
        self.listen()
        return _arrivals(self._events, timeout)


def _wait(value, operation, what):
    """`value` as a time to wait, in seconds: a number, not negative, not
    NaN or infinite (which sleep and the queue refuse or cannot wait)."""
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise TypeError(f"{operation}: {what} is a number of seconds, not {type(value).__name__}")
    if not (value >= 0 and math.isfinite(value)):
        raise ValueError(f"{operation}: {what} {value} is not a time to wait")
    return value


def _arrivals(events, timeout):
    while True:
        event = events.next(timeout)
        if event is None:
            return
        yield event


for _row in COMMANDS:
    setattr(Vellox, _row.method, command_method(_row))
del _row


def _description(data):
    """The text at the start of the management library's bytes, when they
    begin with printable text (as the stand-in's records do)."""
    text = data.split(b"\0", 1)[0]
    if any(b < 0x20 or b == 0x7F for b in text):
        return ""
    return text.decode("utf-8", errors="replace")


@contextmanager
def open(path=None):
    """Initialises the library (path: the library file; default:
    VELLOX_LIBRARY, else Vellox.dll or libvellox.so from the search path)
    and yields a Vellox session; uninitialises it on the way out, also on an
    exception."""
    global _session_open
    with _session_lock:
        if _session_open:
            raise RuntimeError("a vellox session is already open in this process")
        _session_open = True
    try:
        session = Vellox(path)
    except BaseException:
        with _session_lock:
            _session_open = False
        raise
    try:
        yield session
    finally:
        try:
            session.close()
        finally:
            with _session_lock:
                _session_open = False
