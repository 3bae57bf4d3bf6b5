"""Result codes by name, and the exception every failing result raises.

Names and sentences are the header's: VelloxResultName and
VelloxResultDescription, as python/tables/header_tables.c wrote them down.
"""

from . import _header_tables

# unsigned 32-bit value -> (name, sentence)
_BY_VALUE = {value: (name, sentence) for value, name, sentence in _header_tables.RESULTS}
_BY_NAME = {name: value for value, name, _ in _header_tables.RESULTS}
# What the header says of a value that is none of its codes.
UNKNOWN_NAME, UNKNOWN_DESCRIPTION = _header_tables.UNKNOWN_RESULT


def _unsigned(code):
    return code & 0xFFFFFFFF


def _signed(code):
    code &= 0xFFFFFFFF
    return code - 0x1_0000_0000 if code & 0x8000_0000 else code


def _entry(code):
    # A result is 32 bits, signed or as its bits: a value beyond them is no
    # code, where cut to 32 bits 2**32 would read as TOVAL_S_OK.
    if not -0x8000_0000 <= code <= 0xFFFF_FFFF:
        return None
    return _BY_VALUE.get(_unsigned(code))


def result_name(code):
    """The header's name of a result code ("TOVAL_E_INVALID_PARAMETER"), or
    None for a value it does not name (a management-library result passed
    through, for one)."""
    entry = _entry(code)
    return entry[0] if entry else None


def result_description(code):
    """The header's sentence for a result code; for a value that is none of
    its codes, the header's sentence for such a value."""
    entry = _entry(code)
    return entry[1] if entry else UNKNOWN_DESCRIPTION


def result_code(name):
    """The value (signed, as the library returns it) of a named code."""
    return _signed(_BY_NAME[name])


class VelloxError(Exception):
    """An operation of the library answered a failing result.

    code: the result as the library returned it (a negative int);
    name: the header's name of the code, or None when it names none;
    operation: the export that answered ("WifiPanGetWfdIes");
    description: the header's sentence for the code (VelloxResultDescription).
    """

    def __init__(self, operation, code):
        self.operation = operation
        self.code = _signed(code)
        self.name = result_name(code)
        self.description = result_description(code)
        text = f"{operation} failed: {self.name or UNKNOWN_NAME} (0x{_unsigned(code):08X}): {self.description}"
        super().__init__(text)


def check(operation, code):
    """Raises VelloxError when `code` is a failure (negative)."""
    if code < 0:
        raise VelloxError(operation, code)
    return code
