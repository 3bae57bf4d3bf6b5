"""The event callback is never left where the library can call it once
Python has let it go: not after a refused registration, not while the
interpreter ends. A fault here is a crash or a hang of the whole process, so
each case runs in a process of its own."""

import os
import subprocess
import sys
import textwrap

PRELUDE = """
import ctypes, gc, os, sys
import stand_ins, vellox
from vellox import _library, records
ketra = stand_ins.load("libketraapi.so")
lib = _library.load()
ANY_ADAPTER = records.OVARN_EVENT(dwEventCode=vellox.ANY_ADAPTER)
"""


def run(script):
    env = {k: v for k, v in os.environ.items() if k not in ("VELLOX_PY_SCENARIO_LIBRARY", "VELLOX_SIM_SCENARIO")}
    # The stand-ins' typed controls (stand_ins.py) beside this file.
    env["PYTHONPATH"] = os.pathsep.join(filter(None, (os.path.dirname(__file__), env.get("PYTHONPATH"))))
    return subprocess.run([sys.executable, "-c", PRELUDE + textwrap.dedent(script)], env=env, capture_output=True,
                          text=True, timeout=30)


REFUSED_WHILE_THE_LIST_CHANGES = """
seen = []
other = records.OVARN_CALLBACK_FUNCTION(lambda event, _context: seen.append(event.contents.dwEventCode))
other_record = records.OVARN_CALLBACK(other, None)

@ctypes.CFUNCTYPE(None, ctypes.c_void_p)
def register_other(_context):
    # Another registration while the management library holds the refused one:
    # the library then keeps the refused callback listed.
    ketra.KetraSim_SetRegisterHook(stand_ins.KETRA_SIM_HOOK(), None)
    print("other", lib.WifiPanRegisterWfdCallback(ctypes.byref(other_record)))

with vellox.open() as v:
    ketra.KetraSim_ForceRegisterResult(1, ctypes.c_int32(-2147467259))
    ketra.KetraSim_SetRegisterHook(register_other, None)
    try:
        v.listen()
    except vellox.VelloxError as error:
        print("refused", error.operation, error.name)
    ketra.KetraSim_ForceRegisterResult(0, 0)
    gc.collect()
    # Registering the other callback again registers with the management
    # library; the event then goes to every callback still listed.
    print("again", lib.WifiPanRegisterWfdCallback(ctypes.byref(other_record)))
    print("delivered", ketra.KetraSim_DeliverNow(ctypes.byref(ANY_ADAPTER)), seen)
    print("withdrawn", lib.WifiPanDeregisterWfdCallback(other))
"""


def test_a_refused_registration_leaves_no_callback_behind():
    done = run(REFUSED_WHILE_THE_LIST_CHANGES)
    assert (done.returncode, done.stderr) == (0, "")
    assert done.stdout.splitlines() == [
        "other 0",
        "refused WifiPanRegisterWfdCallback None",
        "again 0",
        f"delivered 1 [{0x102}]",
        "withdrawn 0",
    ]


# A session never closed, and events that keep coming while the interpreter
# finalizes (here sent from a finalizer, the last Python code that runs).
EVENTS_AT_THE_END = """
class AtTheEnd:
    # Everything it uses is its own: module globals may be gone by now.
    def __del__(self, write=os.write, ketra=ketra, event=ANY_ADAPTER, byref=ctypes.byref,
                finalizing=sys.is_finalizing):
        write(1, b"finalizing %d registered %d\\n" % (finalizing(), ketra.KetraSim_IsRegistered()))
        for i in range(2):
            ketra.KetraSim_InjectEvent(byref(event))
            ketra.KetraSim_WaitIdle()
            write(1, b"idle after event %d\\n" % i)

v = vellox.Vellox()
v.listen()
ketra.KetraSim_InjectEvent(ctypes.byref(ANY_ADAPTER))
ketra.KetraSim_WaitIdle()
print("queued", v._events.queue.qsize(), flush=True)
end = AtTheEnd()
"""


def test_the_interpreters_end_withdraws_a_callback_left_registered():
    done = run(EVENTS_AT_THE_END)
    assert (done.returncode, done.stderr) == (0, "")
    # Registered still, the second event would never be delivered: the first
    # one's call into the finalizing interpreter ended the delivering thread.
    assert done.stdout.splitlines() == [
        "queued 1", "finalizing 1 registered 0", "idle after event 0", "idle after event 1"]
