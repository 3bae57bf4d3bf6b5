"""The simulated world, for the tests: scenarios put in place through the
scenario shim, and the few stand-in controls the tests read, all through
ctypes in the test's own process."""

import ctypes
import os
import time

_LIBRARY_DIR = os.path.dirname(os.environ["VELLOX_LIBRARY"])


def _stand_in(name):
    # Already loaded as the library's dependency: the same object comes back.
    return ctypes.CDLL(os.path.join(_LIBRARY_DIR, name))


_shim = ctypes.CDLL(os.environ["VELLOX_PY_SCENARIO_LIBRARY"])
_shim.VelloxPyApplyScenario.argtypes = (ctypes.c_char_p, ctypes.c_size_t, ctypes.c_char_p, ctypes.c_size_t)
_shim.VelloxPyApplyScenario.restype = ctypes.c_int
_shim.VelloxPyDefaultScenario.argtypes = (ctypes.c_char_p, ctypes.c_size_t)
_shim.VelloxPyDefaultScenario.restype = ctypes.c_size_t

ketra = _stand_in("libketraapi.so")
q52 = _stand_in("libq52mudll.so")
ketra.KetraSim_IsRegistered.restype = ctypes.c_int
ketra.KetraSim_WaitIdle.restype = None
ketra.KetraSim_DeliveredCount.restype = ctypes.c_uint64
ketra.KetraSim_CallCount.restype = ctypes.c_uint32
# KetraSim_CallCount's entry points
KETRA_CALL_GET_ADAPTER_LIST = 0
KETRA_CALL_UNINITIALIZE = 4
q52.Q52Sim_TimelinePending.restype = ctypes.c_int
q52.Q52Sim_GetLastSetting.argtypes = (ctypes.c_uint32, ctypes.c_void_p, ctypes.c_uint32)
q52.Q52Sim_GetLastSetting.restype = ctypes.c_uint32
q52.Q52Sim_LastListOption.restype = ctypes.c_int32
q52.Q52Sim_DiscoveryStarted.restype = ctypes.c_uint32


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


class Q52SIM_CALL(ctypes.Structure):
    _fields_ = [("mac", ctypes.c_void_p), ("command", ctypes.c_uint32), ("window", ctypes.c_void_p),
                ("arg4", ctypes.c_uint32), ("arg5", ctypes.c_uint32), ("request", ctypes.c_void_p),
                ("requestSize", ctypes.c_uint32), ("response", ctypes.c_void_p), ("responseSize", ctypes.c_uint32)]


class Q52SIM_REPLY(ctypes.Structure):
    _fields_ = [("result", ctypes.c_int32), ("bytesReturned", ctypes.c_uint32), ("status", ctypes.c_uint32)]


Q52SIM_HANDLER = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.POINTER(Q52SIM_CALL), ctypes.POINTER(Q52SIM_REPLY))
q52.Q52Sim_SetHandler.argtypes = (Q52SIM_HANDLER, ctypes.c_void_p)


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
