"""The simulated world, for the tests: scenarios put in place through the
scenario shim, and the few stand-in controls the tests read, all through
ctypes in the test's own process."""

import ctypes
import os
import time

import stand_ins
from stand_ins import Q52SIM_HANDLER

_shim = ctypes.CDLL(os.environ["VELLOX_PY_SCENARIO_LIBRARY"])
_shim.VelloxPyApplyScenario.argtypes = (ctypes.c_char_p, ctypes.c_size_t, ctypes.c_char_p, ctypes.c_size_t)
_shim.VelloxPyApplyScenario.restype = ctypes.c_int
_shim.VelloxPyDefaultScenario.argtypes = (ctypes.c_char_p, ctypes.c_size_t)
_shim.VelloxPyDefaultScenario.restype = ctypes.c_size_t

ketra = stand_ins.load("libketraapi.so")
q52 = stand_ins.load("libq52mudll.so")
nomix = stand_ins.load("libnomix.so")
KETRA_CALL_GET_ADAPTER_LIST = stand_ins.KETRA_SIM_CALL_GET_ADAPTER_LIST
KETRA_CALL_UNINITIALIZE = stand_ins.KETRA_SIM_CALL_UNINITIALIZE


def default_scenario():
    """The built-in scenario's JSON text."""
    size = _shim.VelloxPyDefaultScenario(None, 0)
    buffer = ctypes.create_string_buffer(size + 1)
    _shim.VelloxPyDefaultScenario(buffer, size + 1)
    return buffer.value.decode()


def apply(text):
    """Puts a scenario (JSON text) in place; the stand-ins start again from it."""
    data = text.encode()
    error = ctypes.create_string_buffer(1024)
    if not _shim.VelloxPyApplyScenario(data, len(data), error, len(error)):
        raise ValueError(error.value.decode())


def last_setting(command, size):
    """The first `size` bytes of the latest request of a setting command."""
    buffer = ctypes.create_string_buffer(size)
    kept = q52.Q52Sim_GetLastSetting(command, buffer, size)
    return buffer.raw[:min(kept, size)]


def wait_timeline():
    """Returns once the timeline has played and its events are delivered."""
    while q52.Q52Sim_TimelinePending():
        time.sleep(0.01)
    ketra.KetraSim_WaitIdle()


def registered():
    return bool(ketra.KetraSim_IsRegistered())


class driver:
    """A driver of the test's own for the `with` block: answer(command)
    gives (returned boolean, status, response bytes) for each call."""

    def __init__(self, answer):
        def handle(_context, call, reply):
            result, status, response = answer(call.contents.command)
            ctypes.memmove(call.contents.response, response, min(len(response), call.contents.responseSize))
            reply.contents.result, reply.contents.status = result, status
            reply.contents.bytesReturned = len(response)
        self.handler = Q52SIM_HANDLER(handle)

    def __enter__(self):
        q52.Q52Sim_SetHandler(self.handler, None)
        return self

    def __exit__(self, *_):
        q52.Q52Sim_SetHandler(Q52SIM_HANDLER(), None)
