"""Events from the management library's thread, handed over through a queue.

The ctypes callback only copies the event record into a queue.Queue; no
other Python code runs on the management library's thread. The callback
object is referenced from this module while it is registered, so that a
session dropped without close() cannot free a callback the library still
calls, and for the life of the process when the library refused to
withdraw it. Callbacks still registered when the interpreter ends (a
session never closed) are withdrawn before it finalizes.
"""

import atexit
import ctypes
import queue
import threading
import time
from dataclasses import dataclass

from .ies import mac_text
from .records import (
    OVARN_CALLBACK_FUNCTION,
    OVARN_EVENT,
    OVARN_EVENT_CODE_ANY_ADAPTER,
    OVARN_EVENT_CODE_DEVICE_CONNECTED,
    OVARN_EVENT_CODE_DEVICE_DISCONNECTED,
    OVARN_EVENT_CODE_DEVICE_FOUND,
)

# The header's event codes: the device events, and the one the library
# delivers for any adapter.
DEVICE_FOUND = OVARN_EVENT_CODE_DEVICE_FOUND
DEVICE_CONNECTED = OVARN_EVENT_CODE_DEVICE_CONNECTED
DEVICE_DISCONNECTED = OVARN_EVENT_CODE_DEVICE_DISCONNECTED
ANY_ADAPTER = OVARN_EVENT_CODE_ANY_ADAPTER

CODE_NAMES = {
    ANY_ADAPTER: "any adapter",
    DEVICE_FOUND: "device found",
    DEVICE_CONNECTED: "device connected",
    DEVICE_DISCONNECTED: "device disconnected",
}

_EVENT_SIZE = ctypes.sizeof(OVARN_EVENT)

# Callbacks registered and not yet withdrawn, with the library that holds
# them, by id (ctypes functions are not hashable).
_registered = {}
_registered_lock = threading.Lock()

# Callbacks the library may still call: never collected.
_kept_forever = []


@dataclass(frozen=True)
class Event:
    interface: str   # the adapter's address, "00:00:00:00:00:00" when it names none
    code: int
    data: bytes      # the 20 bytes of event data
    arrival: float   # time.monotonic() when the callback ran

    @property
    def code_name(self):
        """"device found" and the like, or "" for a code without a name."""
        return CODE_NAMES.get(self.code, "")

    @property
    def peer(self):
        """The peer's address in the first six data bytes, as the simulated
        adapter's device events carry it."""
        return mac_text(self.data[:6])

    @classmethod
    def from_record(cls, record, arrival):
        event = OVARN_EVENT.from_buffer_copy(record)
        return cls(mac_text(event.abInterfaceAddress), event.dwEventCode, bytes(event.abEventData), arrival)


class EventQueue:
    """The callback and the queue it fills."""

    def __init__(self):
        self.queue = queue.Queue()
        received = self.queue.put

        def on_event(event, _context):
            if event:
                received((ctypes.string_at(event, _EVENT_SIZE), time.monotonic()))

        self.function = OVARN_CALLBACK_FUNCTION(on_event)

    def registered(self, library):
        """`library` holds the callback: keep it alive until withdrawn()."""
        with _registered_lock:
            _registered[id(self.function)] = (library, self.function)

    def withdrawn(self):
        """The library will not call the callback again."""
        with _registered_lock:
            _registered.pop(id(self.function), None)

    def keep_forever(self):
        _kept_forever.append(self.function)

    def next(self, timeout):
        """The next Event, or None when none came within `timeout` seconds
        (None: wait as long as it takes)."""
        try:
            record, arrival = self.queue.get(timeout=timeout)
        except queue.Empty:
            return None
        return Event.from_record(record, arrival)


@atexit.register
def _withdraw_at_exit():
    """Withdraws every callback still registered. Once the interpreter
    finalizes, a ctypes callback that an event reaches ends the calling
    thread inside the management library's delivery; the library's later
    deliveries and withdrawals then wait for it for ever."""
    with _registered_lock:
        left = list(_registered.values())
        _registered.clear()
    for library, function in left:
        if library.WifiPanDeregisterWfdCallback(function) < 0:
            _kept_forever.append(function)
