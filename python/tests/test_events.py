"""Events from the scenario's timeline reach v.events() through the queue,
in order, with the library's filter applied; the callback outlives every
delivery and is withdrawn when the session ends."""

import ctypes
import gc
import threading
import time
import weakref

import pytest

import simworld
import vellox
from vellox import records

PAN, OTHER = "02:50:41:4e:00:01", "02:57:4c:41:4e:02"
TV, PROJECTOR, TABLET = "02:11:22:33:44:01", "02:11:22:33:44:02", "02:11:22:33:44:03"


def played(v):
    """Every event of one discovery's timeline, once it has played."""
    simworld.wait_timeline()
    return list(v.events(timeout=0.05))


def test_the_builtin_timeline_arrives_in_order_filtered(session):
    session.listen()
    gc.collect()  # the callback is held by the session, not by chance
    session.start_discovery()
    events = played(session)
    assert [(e.code_name, e.interface, e.peer if e.code != vellox.ANY_ADAPTER else e.data[0]) for e in events] == [
        ("device found", PAN, TV),
        ("device found", PAN, PROJECTOR),
        ("device found", PAN, TABLET),
        ("device connected", PAN, TV),
        # 900 ms: an event of the other adapter, code 0x0401: filtered out.
        ("any adapter", OTHER, 2),
        ("device connected", PAN, PROJECTOR),
        ("device disconnected", PAN, PROJECTOR),
    ]
    arrivals = [e.arrival for e in events]
    assert arrivals == sorted(arrivals)
    assert all(len(e.data) == 20 for e in events)


def test_events_of_a_scenarios_timeline(world):
    peer = "02:00:00:00:00:07"
    # The adapters stay the built-in ones: the library keeps the address of
    # the peer-to-peer adapter it first found for as long as it is loaded.
    # No device is connected before the timeline's connection (without
    # "connected" the stand-in's two built-in devices would be).
    world({
        "peers": [{"mac": peer, "name": "Late Peer", "found_after_ms": 60}],
        "connected": [],
        "timeline": [
            {"after_ms": 20, "event": {"interface": "pan", "code": "0x0777", "data": "01 02 03"}},
            {"after_ms": 40, "event": {"interface": "none", "code": 17, "data": "ff"}},
            {"after_ms": 50, "event": {"interface": "other", "code": 17, "data": "ee"}},
            {"after_ms": 80, "connect": peer},
        ],
    })
    with vellox.open() as v:
        v.listen()
        v.start_discovery()
        events = played(v)
        assert [(e.interface, e.code, e.data) for e in events] == [
            (PAN, 0x0777, bytes.fromhex("010203") + bytes(17)),
            ("00:00:00:00:00:00", 17, b"\xff" + bytes(19)),
            # 50 ms: the other adapter's code 17 is filtered out.
            (PAN, vellox.DEVICE_FOUND, bytes.fromhex("020000000007") + bytes(14)),
            (PAN, vellox.DEVICE_CONNECTED, bytes.fromhex("020000000007") + bytes(14)),
        ]
        assert events[0].code_name == ""
        assert [(d.mac, d.name) for d in v.connected()] == [(peer, "Late Peer")]


def test_events_start_listening_at_the_call_not_at_the_first_next(session):
    events = session.events(timeout=0.05)
    assert simworld.registered()
    session.start_discovery()
    simworld.wait_timeline()
    assert len(list(events)) == 7


# A timeout the queue cannot wait is refused at the call, as it starts
# listening at the call: not at the first next(), with the callback
# already registered.
@pytest.mark.parametrize("timeout, exception", [(-1, ValueError), (float("nan"), ValueError), ("1", TypeError)])
def test_a_timeout_that_cannot_be_waited_is_refused_at_the_call(session, timeout, exception):
    with pytest.raises(exception):
        session.events(timeout=timeout)
    assert not simworld.registered()


def test_no_event_after_stop_listening(session):
    session.listen()
    session.stop_listening()
    assert not simworld.registered()
    session.start_discovery()
    simworld.wait_timeline()
    session.listen()
    assert list(session.events(timeout=0.05)) == []


def test_an_iterator_ends_after_its_timeout_without_events(session):
    assert list(session.events(timeout=0.01)) == []
    session.stop_listening()
    session.stop_listening()  # twice is harmless


def test_a_refused_deregistration_keeps_the_callback_alive(world):
    world()
    simworld.ketra.KetraSim_ForceDeregisterResult(1, -2147467259)
    try:
        with vellox.open() as v:
            v.listen()
            function = v._events.function
            with pytest.raises(vellox.VelloxError) as raised:
                v.stop_listening()
            assert raised.value.operation == "WifiPanDeregisterWfdCallback"
    finally:
        simworld.ketra.KetraSim_ForceDeregisterResult(0, 0)
    from vellox import events
    assert function in events._kept_forever
    # The library still holds its registration; withdraw it, so that the
    # next test's world starts with none.
    with vellox.open() as v:
        v.listen()
        v.stop_listening()
    assert not simworld.registered()


def test_a_session_dropped_without_close_leaves_its_callback_alive(world):
    world()
    from vellox import events
    v = vellox.Vellox()
    try:
        v.listen()
        function = weakref.ref(v._events.function)
        library = v._lib
    except BaseException:
        v.close()
        raise
    del v
    gc.collect()
    # Still registered, so still referenced: an event now must find it.
    assert simworld.registered()
    assert function() is not None
    assert library.WifiPanDeregisterWfdCallback(function()) == 0
    events._registered.pop(id(function()))
    assert library.WifiPanUninitializeVellox() == 0


def test_a_withdrawn_callback_is_no_longer_held(session):
    session.listen()
    function = weakref.ref(session._events.function)
    session.stop_listening()
    gc.collect()
    assert function() is None


def inject(code, data=b""):
    event = records.OVARN_EVENT(dwEventCode=code)
    ctypes.memmove(event.abEventData, data, len(data))
    simworld.ketra.KetraSim_InjectEvent(ctypes.byref(event))


def test_an_event_is_stamped_when_the_callback_ran(session):
    session.listen()
    before = time.monotonic()
    inject(vellox.ANY_ADAPTER, b"\x01")
    simworld.ketra.KetraSim_WaitIdle()
    after = time.monotonic()
    [event] = session.events(timeout=0.05)
    assert before <= event.arrival <= after


def test_without_a_timeout_the_iterator_waits_for_the_next_event(session):
    events = session.events(timeout=None)
    later = threading.Timer(0.3, inject, (vellox.ANY_ADAPTER, b"\x2a"))
    later.start()
    try:
        event = next(events)
    finally:
        later.join()
    assert (event.code, event.data[0]) == (vellox.ANY_ADAPTER, 0x2A)


def test_a_refused_withdrawal_at_the_end_still_uninitialises(world):
    world()
    uninitialised = simworld.ketra.KetraSim_CallCount(simworld.KETRA_CALL_UNINITIALIZE)
    simworld.ketra.KetraSim_ForceDeregisterResult(1, -2147467259)
    try:
        with pytest.raises(vellox.VelloxError) as raised:
            with vellox.open() as v:
                v.listen()
    finally:
        simworld.ketra.KetraSim_ForceDeregisterResult(0, 0)
    assert raised.value.operation == "WifiPanDeregisterWfdCallback"
    assert simworld.ketra.KetraSim_CallCount(simworld.KETRA_CALL_UNINITIALIZE) == uninitialised + 1
    assert v.uninitialize_result == 0
    # No session is left open; withdraw the registration the library kept.
    with vellox.open() as again:
        again.listen()
        again.stop_listening()
    assert not simworld.registered()
