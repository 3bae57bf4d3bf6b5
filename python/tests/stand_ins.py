"""The stand-in libraries' controls that the tests call, each with its
prototype as sim/include/sim declares it: a function called through ctypes
without one would take and give C ints, whatever the header says.
test_stand_in_prototypes.py holds this table to the headers."""

import ctypes
import os

VELLOX_RESULT = ctypes.c_int32  # int32_t on the platforms the stand-ins load on


class Q52SIM_CALL(ctypes.Structure):
    _fields_ = [("mac", ctypes.c_void_p), ("command", ctypes.c_uint32), ("window", ctypes.c_void_p),
                ("arg4", ctypes.c_uint32), ("arg5", ctypes.c_uint32), ("request", ctypes.c_void_p),
                ("requestSize", ctypes.c_uint32), ("response", ctypes.c_void_p), ("responseSize", ctypes.c_uint32)]


class Q52SIM_REPLY(ctypes.Structure):
    _fields_ = [("result", ctypes.c_int32), ("bytesReturned", ctypes.c_uint32), ("status", ctypes.c_uint32)]


Q52SIM_HANDLER = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.POINTER(Q52SIM_CALL), ctypes.POINTER(Q52SIM_REPLY))
KETRA_SIM_HOOK = ctypes.CFUNCTYPE(None, ctypes.c_void_p)

# The records the headers declare that the tests build themselves.
STRUCTS = {"Q52SIM_CALL": Q52SIM_CALL, "Q52SIM_REPLY": Q52SIM_REPLY}
CALLBACKS = {"Q52SIM_HANDLER": Q52SIM_HANDLER, "KETRA_SIM_HOOK": KETRA_SIM_HOOK}

# KetraSim_CallCount's entry points
KETRA_SIM_CALL_GET_ADAPTER_LIST = 0
KETRA_SIM_CALL_UNINITIALIZE = 4

# library: {function: (restype, argtypes)}
PROTOTYPES = {
    "libq52mudll.so": {
        "Q52Sim_SetHandler": (None, (Q52SIM_HANDLER, ctypes.c_void_p)),
        "Q52Sim_CallCount": (ctypes.c_uint32, ()),
        "Q52Sim_DiscoveryStarted": (ctypes.c_uint32, ()),
        "Q52Sim_GetLastSetting": (ctypes.c_uint32, (ctypes.c_uint32, ctypes.c_void_p, ctypes.c_uint32)),
        "Q52Sim_TimelinePending": (ctypes.c_int, ()),
        "Q52Sim_LastListOption": (ctypes.c_int32, ()),
    },
    "libketraapi.so": {
        "KetraSim_CallCount": (ctypes.c_uint32, (ctypes.c_int,)),
        "KetraSim_ForceRegisterResult": (None, (ctypes.c_int, VELLOX_RESULT)),
        "KetraSim_ForceDeregisterResult": (None, (ctypes.c_int, VELLOX_RESULT)),
        "KetraSim_SetRegisterHook": (None, (KETRA_SIM_HOOK, ctypes.c_void_p)),
        "KetraSim_IsRegistered": (ctypes.c_int, ()),
        "KetraSim_InjectEvent": (ctypes.c_int, (ctypes.c_void_p,)),
        "KetraSim_WaitIdle": (None, ()),
        "KetraSim_DeliverNow": (ctypes.c_int, (ctypes.c_void_p,)),
        "KetraSim_DeliveredCount": (ctypes.c_uint64, ()),
    },
    "libnomix.so": {
        "NomixSim_ForceRegisterResult": (None, (ctypes.c_int, VELLOX_RESULT)),
        "NomixSim_ForceUnregisterResult": (None, (ctypes.c_int, VELLOX_RESULT)),
    },
}


def load(name):
    """The stand-in `name` (beside the library under test; already loaded as
    its dependency, so the same object comes back), its controls typed."""
    library = ctypes.CDLL(os.path.join(os.path.dirname(os.environ["VELLOX_LIBRARY"]), name))
    for function, (restype, argtypes) in PROTOTYPES[name].items():
        entry = getattr(library, function)
        entry.restype = restype
        entry.argtypes = argtypes
    return library
