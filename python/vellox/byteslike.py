"""Bytes-like arguments: what the functions that take bytes accept.

bytes(5) makes five zero bytes and bytes([1, 2]) two bytes from a list:
taken as they come, an int or a list where bytes were meant would be sent
or decoded as some other data. Only an object with the buffer protocol
(bytes, bytearray, memoryview, array, ...) is taken.
"""


def _view(data, what):
    try:
        return memoryview(data)
    except TypeError:
        raise TypeError(f"{what}: a bytes-like object expected, not {type(data).__name__}") from None


def bytes_of(data, what):
    """The bytes of a bytes-like `data`; TypeError for anything else."""
    with _view(data, what) as view:
        return view.tobytes()


def length_of(data, what):
    """How many bytes a bytes-like `data` holds, without copying them;
    TypeError for anything else."""
    with _view(data, what) as view:
        return view.nbytes
