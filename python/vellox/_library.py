"""Finding and loading the library, and the prototypes of its exports.

The library is the file named by VELLOX_LIBRARY, else Vellox.dll (Windows)
or libvellox.so (elsewhere) from the system's usual search path. It is
loaded once per path for the life of the process: a library that delivers
events must not be unloaded under a registered callback.
"""

import ctypes
import os
import threading

from .records import (
    OVARN_ADAPTER_RECORD_A,
    OVARN_ADAPTER_RECORD_W,
    OVARN_CALLBACK,
    OVARN_CALLBACK_FUNCTION,
    OVARN_WIFI_HEADER,
)

ENVIRONMENT_VARIABLE = "VELLOX_LIBRARY"

_RESULT = ctypes.c_int32  # VELLOX_RESULT: long on Windows, int32_t elsewhere; 32 bits on both
_HEADER = ctypes.POINTER(OVARN_WIFI_HEADER)
_U32P = ctypes.POINTER(ctypes.c_uint32)
_VOIDPP = ctypes.POINTER(ctypes.c_void_p)
_VOIDP = ctypes.c_void_p

# Every C export the package calls: name -> argument types. All return a
# VELLOX_RESULT.
PROTOTYPES = {
    "WifiPanInitializeVellox": (),
    "WifiPanUninitializeVellox": (),
    "WifiPanGetWfdAdapterA": (ctypes.POINTER(OVARN_ADAPTER_RECORD_A), _U32P, _U32P),
    "WifiPanGetWfdAdapterW": (ctypes.POINTER(OVARN_ADAPTER_RECORD_W), _U32P, _U32P),
    "WifiPanGetWfdAdapterHandle": (_U32P, _U32P, _U32P),
    "WifiPanInitiateWfdDiscovery": (_HEADER, _VOIDP),
    "WifiPanGetWfdIes": (_HEADER, _VOIDPP, _U32P),
    "WifiPanSetWfdIes": (_HEADER, _VOIDP, ctypes.c_uint32, ctypes.c_uint32),
    "WifiPanGetDiscoveredWfdDeviceList": (_HEADER, _VOIDPP, _U32P, ctypes.c_int32),
    "WifiPanGetConnectedWfdDeviceList": (_HEADER, _VOIDPP, _U32P),
    "WifiPanApiReleaseWfdMemory": (_VOIDP,),
    "WifiPanGetWfdCapabilitiesAndStatus": (_HEADER, _VOIDPP, _U32P),
    "WifiPanSetProbeRequestIndicationState": (_HEADER, _VOIDP),
    "WifiPanSetPreferredListenChannel": (_HEADER, _VOIDP),
    "WifiPanSetPreferredOperatingChannel": (_HEADER, _VOIDP),
    "WifiPanSetWfaSigmaStaSleep": (_HEADER, _VOIDP),
    "WifiPanSetWfaSigmaGoNoaParameters": (_HEADER, _VOIDP),
    "WifiPanSetConfigGoOpppsParameters": (_HEADER, _VOIDP),
    "WifiPanSetWfaSigmaUapsdConfig": (_HEADER, _VOIDP),
    "WifiPanSetQosParameters": (_HEADER, _VOIDP),
    "WifiPanDeleteQosParameters": (_HEADER, _VOIDP),
    "WifiPanSetLowLatencySync": (_HEADER, _VOIDP),
    "WifiPanWfdIsDCMCapable": (_U32P,),
    "WifiPanGetAdaptiveStreamingInfo": (_HEADER, _VOIDP),
    "WifiPanRegisterWfdCallback": (ctypes.POINTER(OVARN_CALLBACK),),
    "WifiPanDeregisterWfdCallback": (OVARN_CALLBACK_FUNCTION,),
}

_loaded = {}
_lock = threading.Lock()


def default_name():
    """The library's name as the environment or the platform gives it."""
    return os.environ.get(ENVIRONMENT_VARIABLE) or ("Vellox.dll" if os.name == "nt" else "libvellox.so")


def load(path=None):
    """The loaded library (a ctypes.CDLL with every prototype set); `path`
    overrides the environment. Raises OSError when it cannot be loaded and
    AttributeError when an export is missing."""
    name = os.fspath(path) if path is not None else default_name()
    with _lock:
        library = _loaded.get(name)
        if library is None:
            library = ctypes.CDLL(name)
            for export, arguments in PROTOTYPES.items():
                function = getattr(library, export)
                function.argtypes = arguments
                function.restype = _RESULT
            _loaded[name] = library
        return library
