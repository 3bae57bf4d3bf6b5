"""The package's tables of result codes and layouts are the header's: the
program compiled against the header writes exactly the committed file."""

import os
import pathlib
import re
import subprocess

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
