"""Finding the library: VELLOX_LIBRARY, else the platform's name from the
usual search path; and a start whose trace registration fails."""

import ctypes
import os
import subprocess
import sys
import warnings

import pytest

import simworld
import vellox
from vellox import _library

LIBRARY = os.environ["VELLOX_LIBRARY"]
SCRIPT = "import vellox\nwith vellox.open() as v:\n    print(v.adapters()[0].mac)\n"


def run(environment):
    env = {k: v for k, v in os.environ.items() if k not in ("VELLOX_LIBRARY", "LD_LIBRARY_PATH")}
    env.update(environment)
    return subprocess.run([sys.executable, "-c", SCRIPT], env=env, capture_output=True, text=True)


@pytest.mark.parametrize("environment", [
    pytest.param({"VELLOX_LIBRARY": LIBRARY}, id="VELLOX_LIBRARY"),
    pytest.param({"LD_LIBRARY_PATH": os.path.dirname(LIBRARY)}, id="search-path"),
])
def test_the_library_is_found(environment):
    done = run(environment)
    assert (done.returncode, done.stdout, done.stderr) == (0, "02:50:41:4e:00:01\n", "")


def test_without_either_the_load_fails_naming_the_library():
    done = run({})
    assert done.returncode != 0
    assert "OSError" in done.stderr and "libvellox.so" in done.stderr


@pytest.mark.parametrize("variable, expected", [
    ("/opt/vellox/libvellox.so", "/opt/vellox/libvellox.so"),
    ("", "Vellox.dll" if os.name == "nt" else "libvellox.so"),
    (None, "Vellox.dll" if os.name == "nt" else "libvellox.so"),
])
def test_the_name_looked_for(monkeypatch, variable, expected):
    if variable is None:
        monkeypatch.delenv("VELLOX_LIBRARY")
    else:
        monkeypatch.setenv("VELLOX_LIBRARY", variable)
    assert _library.default_name() == expected


def test_an_explicit_path_is_the_same_loaded_library(world):
    world()
    with vellox.open(LIBRARY) as v:
        assert v._library() is _library.load()


def test_a_failed_trace_registration_warns_and_the_library_works(world):
    world()
    nomix = simworld.nomix
    nomix.NomixSim_ForceRegisterResult(1, ctypes.c_int32(-2147024809))
    try:
        with pytest.warns(vellox.VelloxWarning, match="WifiPanInitializeVellox failed: unknown result"):
            with vellox.open() as v:
                assert v.initialize_result == -2147024809
                assert v.dcm() is True
    finally:
        nomix.NomixSim_ForceRegisterResult(0, 0)
    assert not simworld.registered()


def test_a_warning_made_an_error_still_uninitialises(world):
    world()
    nomix = simworld.nomix
    uninitialised = simworld.ketra.KetraSim_CallCount(simworld.KETRA_CALL_UNINITIALIZE)
    nomix.NomixSim_ForceRegisterResult(1, ctypes.c_int32(-2147024809))
    try:
        with warnings.catch_warnings():
            warnings.simplefilter("error", vellox.VelloxWarning)
            with pytest.raises(vellox.VelloxWarning):
                with vellox.open():
                    pass
    finally:
        nomix.NomixSim_ForceRegisterResult(0, 0)
    assert simworld.ketra.KetraSim_CallCount(simworld.KETRA_CALL_UNINITIALIZE) == uninitialised + 1
    with vellox.open() as v:
        assert v.dcm() is True


def test_a_failed_trace_withdrawal_at_the_end_warns_and_keeps_the_result(world):
    world()
    nomix = simworld.nomix
    try:
        with pytest.warns(vellox.VelloxWarning, match="WifiPanUninitializeVellox failed: unknown result"):
            with vellox.open() as v:
                nomix.NomixSim_ForceUnregisterResult(1, ctypes.c_int32(-2147024809))
    finally:
        nomix.NomixSim_ForceUnregisterResult(0, 0)
    assert v.uninitialize_result == -2147024809


def test_closing_twice_uninitialises_once(world):
    world()
    uninitialised = simworld.ketra.KetraSim_CallCount(simworld.KETRA_CALL_UNINITIALIZE)
    v = vellox.Vellox()
    v.listen()
    v.close()
    v.close()
    assert simworld.ketra.KetraSim_CallCount(simworld.KETRA_CALL_UNINITIALIZE) == uninitialised + 1
    assert v.uninitialize_result == 0 and not simworld.registered()
