"""The package's tables of result codes, constants and layouts are the
header's: the program compiled against the header writes exactly the
committed file, and what the file says agrees with the header's text."""

import os
import pathlib
import re
import subprocess

import pytest

import vellox
from vellox import _header_tables

PACKAGE = pathlib.Path(vellox.__file__).resolve().parent
HEADER = PACKAGE.parents[1] / "include" / "vellox" / "vellox.h"


def test_the_committed_tables_are_up_to_date(tmp_path):
    written = tmp_path / "tables.py"
    subprocess.run([os.environ["VELLOX_HEADER_TABLES"], str(written)], check=True)
    assert written.read_text() == (PACKAGE / "_header_tables.py").read_text(), \
        "python/vellox/_header_tables.py is stale: build the target vellox_python_tables"


def test_every_code_the_header_defines_is_in_the_table():
    defined = {name: int(value, 16) for name, value in
               re.findall(r"#define (TOVAL_\w+)\s+VELLOX_CODE\(0x([0-9A-Fa-f]+)u\)", HEADER.read_text())}
    assert len(defined) > 30
    assert {row[1]: row[0] for row in _header_tables.RESULTS} == defined


def test_codes_by_name_and_value():
    assert vellox.result_name(-2147196386) == "TOVAL_E_INVALID_PARAMETER"
    assert vellox.result_name(0x8004621E) == "TOVAL_E_INVALID_PARAMETER"
    assert vellox.result_code("TOVAL_E_INVALID_PARAMETER") == -2147196386
    assert vellox.result_name(0) == "TOVAL_S_OK"
    assert vellox.result_name(0x80004005) is None


# A result is 32 bits: a value beyond them names no code, where cut to 32
# bits 2**32 read as TOVAL_S_OK and 2**32 + 0x8004621E as a parameter error.
@pytest.mark.parametrize("value", [1 << 32, (1 << 32) + 0x8004621E, -(1 << 32), -(1 << 32) - 2147196386])
def test_a_value_beyond_32_bits_names_no_code(value):
    assert vellox.result_name(value) is None
    assert vellox.result_description(value) == _header_tables.UNKNOWN_RESULT[1]


def c_string(literal):
    return re.sub(r'\\(.)', r"\1", literal)


def test_every_sentence_is_the_headers():
    text = HEADER.read_text()
    listed = {name: c_string(sentence) for name, sentence in
              re.findall(r'X\((TOVAL_\w+), "((?:[^"\\]|\\.)*)"\)', text)}
    assert len(listed) == len(_header_tables.RESULTS)
    for value, name, sentence in _header_tables.RESULTS:
        assert sentence == listed[name], name
        assert vellox.result_description(value) == sentence
        assert vellox.result_description(value - (1 << 32) if value & 0x80000000 else value) == sentence


def test_a_value_that_is_no_code_has_the_headers_words_for_it():
    function = re.search(r"VelloxResultDescription\(.*?default:\s*return \"((?:[^\"\\]|\\.)*)\";", HEADER.read_text(),
                         re.S)
    assert function is not None
    assert vellox.result_description(0x80004005) == c_string(function[1])
    assert _header_tables.UNKNOWN_RESULT[0] == "unknown result"
    error = vellox.VelloxError("WifiPanRegisterWfdCallback", 0x80004005)
    assert (error.name, error.description) == (None, c_string(function[1]))
    assert str(error) == f"WifiPanRegisterWfdCallback failed: unknown result (0x80004005): {c_string(function[1])}"


def test_the_constants_are_the_headers():
    defined = {name: int(value, 0) for name, value in
               re.findall(r"#define (OVARN_\w+)\s+(0x[0-9A-Fa-f]+|\d+)u\b", HEADER.read_text())}
    for name, value in _header_tables.CONSTANTS.items():
        assert defined[name] == value, name
