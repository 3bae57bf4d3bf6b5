"""Blocks the library hands out: copied into bytes and given back.

Every block an operation receives is copied while it is held and given back
through WifiPanApiReleaseWfdMemory in a finally, so that no Python object
ever points into one. The process-wide counts prove it.
"""

import ctypes
import sys
import threading
from contextlib import contextmanager
from typing import NamedTuple

from .errors import VelloxError


class BlockCounts(NamedTuple):
    received: int
    released: int


_lock = threading.Lock()
_received = 0
_released = 0


def block_counts():
    """Blocks received from the library and released to it, in this process."""
    with _lock:
        return BlockCounts(_received, _released)


@contextmanager
def owned_block(library):
    """A c_void_p for an operation to store a block in; whatever it holds on
    the way out is released, also when the operation failed. A refused
    release raises, unless another exception is already on its way."""
    global _received, _released
    pointer = ctypes.c_void_p()
    try:
        yield pointer
    finally:
        if pointer.value:
            with _lock:
                _received += 1
            result = library.WifiPanApiReleaseWfdMemory(pointer)
            pointer.value = None
            if result == 0:
                with _lock:
                    _released += 1
            elif sys.exc_info()[0] is None:
                raise VelloxError("WifiPanApiReleaseWfdMemory", result)


def copy(pointer, size):
    """The block's bytes (empty for no block)."""
    return ctypes.string_at(pointer, size) if pointer.value and size else b""
