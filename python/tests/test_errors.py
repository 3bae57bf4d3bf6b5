"""Every failing result raises VelloxError with the code, its name, the
export that answered and the header's sentence; the package's own argument
checks raise before any call; blocks are released on every way out."""

import array
import contextlib
import tracemalloc

import pytest

import simworld
import vellox

E_FAIL = 0x80004005  # a management-library result the header does not name

# A driver status that the library maps to TOVAL_E_DRIVER_120A.
DRIVER_120A = {"status": "0x00041BA1"}


def command_fails(command, **reply):
    return {"failures": {"commands": [dict({"command": command}, **reply)]}}


# scenario failures, the call, the export named, the code's name (None: not one of the header's), the value
FAILURE_CASES = [
    pytest.param(command_fails(1214, **DRIVER_120A), lambda v: v.ies_get(),
                 "WifiPanGetWfdIes", "TOVAL_E_DRIVER_120A", 0x8004120A, id="ies_get-driver-status"),
    pytest.param(command_fails(1213, **DRIVER_120A), lambda v: v.ies_set(b"\x00\x00\x00"),
                 "WifiPanSetWfdIes", "TOVAL_E_DRIVER_120A", 0x8004120A, id="ies_set-driver-status"),
    pytest.param(command_fails(1221, **DRIVER_120A), lambda v: v.start_discovery(),
                 "WifiPanInitiateWfdDiscovery", "TOVAL_E_DRIVER_120A", 0x8004120A, id="discovery-driver-status"),
    pytest.param(command_fails(1212), lambda v: v.devices(),
                 "WifiPanGetDiscoveredWfdDeviceList", "TOVAL_E_FAIL", 0x80045202, id="devices-not-carried-out"),
    pytest.param(command_fails(1215), lambda v: v.connected(),
                 "WifiPanGetConnectedWfdDeviceList", "TOVAL_E_FAIL", 0x80045202, id="connected-not-carried-out"),
    pytest.param(command_fails(1218, **DRIVER_120A), lambda v: v.caps(),
                 "WifiPanGetWfdCapabilitiesAndStatus", "TOVAL_E_DRIVER_120A", 0x8004120A, id="caps-driver-status"),
    pytest.param(command_fails(1243, **DRIVER_120A), lambda v: v.dcm(),
                 "WifiPanWfdIsDCMCapable", "TOVAL_E_DRIVER_120A", 0x8004120A, id="dcm-driver-status"),
    pytest.param(command_fails(1228), lambda v: v.set_listen_channel(6),
                 "WifiPanSetPreferredListenChannel", "TOVAL_E_FAIL", 0x80045202, id="parameter-not-carried-out"),
    pytest.param(command_fails(1239, call_made=True), lambda v: v.qos_set(),
                 "WifiPanSetQosParameters", "TOVAL_E_INVALID_RETURN_VALUE", 0x80046220, id="qos-answer-missing"),
    pytest.param({"failures": {"adapter_list": {"result": "0x80004005"}}}, lambda v: v.ies_get(),
                 "WifiPanGetWfdIes", "TOVAL_E_DEVICE_UNAVAILABLE", 0x80045204, id="no-adapter-list"),
    pytest.param({"failures": {"adapter_list": {"result": "0x80004005"}}}, lambda v: v.adapters(),
                 "WifiPanGetWfdAdapterA", None, E_FAIL, id="adapters-management-result"),
    pytest.param({"adapters": []}, lambda v: v.adapter_handle(),
                 "WifiPanGetWfdAdapterHandle", "TOVAL_E_DEVICE_UNAVAILABLE", 0x80045204, id="no-adapters"),
    pytest.param({"failures": {"register": "0x80004005"}}, lambda v: v.listen(),
                 "WifiPanRegisterWfdCallback", None, E_FAIL, id="register-refused"),
    pytest.param({"failures": {"register": "0x80004005"}}, lambda v: v.events(0.1),
                 "WifiPanRegisterWfdCallback", None, E_FAIL, id="events-register-refused"),
]


@pytest.mark.parametrize("failures, call, operation, name, value", FAILURE_CASES)
def test_failing_results_raise(world, failures, call, operation, name, value):
    world(failures)
    with vellox.open() as v:
        with pytest.raises(vellox.VelloxError) as raised:
            call(v)
    error = raised.value
    assert (error.operation, error.name, error.code & 0xFFFFFFFF) == (operation, name, value)
    assert error.code < 0
    assert error.description == vellox.result_description(value)
    assert str(error).startswith(f"{operation} failed: {name or 'unknown result'} (0x{value:08X})")


# Each command's failure names its own export, also where two send the
# driver the same command (opportunistic power save and NoA: 1231).
@pytest.mark.parametrize("method, command, operation", [
    ("set_probe_indication", 1224, "WifiPanSetProbeRequestIndicationState"),
    ("set_listen_channel", 1228, "WifiPanSetPreferredListenChannel"),
    ("set_operating_channel", 1229, "WifiPanSetPreferredOperatingChannel"),
    ("set_sta_sleep", 1230, "WifiPanSetWfaSigmaStaSleep"),
    ("set_go_noa", 1231, "WifiPanSetWfaSigmaGoNoaParameters"),
    ("set_go_oppps", 1231, "WifiPanSetConfigGoOpppsParameters"),
    ("qos_set", 1239, "WifiPanSetQosParameters"),
    ("qos_delete", 1240, "WifiPanDeleteQosParameters"),
    ("latency_sync", 1241, "WifiPanSetLowLatencySync"),
    ("start_discovery", 1221, "WifiPanInitiateWfdDiscovery"),
])
def test_a_failing_command_names_its_export(world, method, command, operation):
    world(command_fails(command, **DRIVER_120A))
    with vellox.open() as v:
        with pytest.raises(vellox.VelloxError) as raised:
            getattr(v, method)(1)
    assert (raised.value.operation, raised.value.name) == (operation, "TOVAL_E_DRIVER_120A")


# A code given as the header writes it (unsigned) or as the library returns
# it (signed) is the same error.
@pytest.mark.parametrize("value", [0x8004621E, -2147196386], ids=["unsigned", "signed"])
def test_an_error_holds_the_signed_code_however_it_was_given(value):
    error = vellox.VelloxError("WifiPanSetWfdIes", value)
    assert (error.code, error.name) == (-2147196386, "TOVAL_E_INVALID_PARAMETER")
    assert str(error).startswith("WifiPanSetWfdIes failed: TOVAL_E_INVALID_PARAMETER (0x8004621E): ")


# The call with a header or record the library refuses, and the code's name.
HEADER_CASES = [
    pytest.param(lambda v: v.devices(header_size=143), "TOVAL_E_INVALID_OVARN_WIFI_HEADER", id="list-size"),
    pytest.param(lambda v: v.devices(header_version=157), "TOVAL_E_INVALID_OVARN_WIFI_HEADER", id="list-version"),
    pytest.param(lambda v: v.connected(header_size=57), "TOVAL_E_INVALID_OVARN_WIFI_HEADER", id="connected-size"),
    pytest.param(lambda v: v.start_discovery(header_size=59), "TOVAL_E_RECORD_TOO_SMALL", id="discovery-size"),
    pytest.param(lambda v: v.qos_set(header_size=135), "TOVAL_E_INVALID_PARAMETER", id="qos-size"),
    pytest.param(lambda v: v.qos_delete(header_size=3), "TOVAL_E_INVALID_PARAMETER", id="qos-delete-size"),
    pytest.param(lambda v: v.latency_sync(header_size=15), "TOVAL_E_INVALID_PARAMETER", id="latency-size"),
    pytest.param(lambda v: v.set_go_noa(size=4353), "TOVAL_E_INVALID_PARAMETER", id="parameter-too-long"),
    pytest.param(lambda v: v.ies_set(b""), "TOVAL_E_INVALID_PARAMETER", id="ies-empty"),
    pytest.param(lambda v: v.ies_set(b"\x01", header_size=99), "TOVAL_E_FAIL", id="ies-header"),
    pytest.param(lambda v: v.ies_set(b"\x01", header_version=157), "TOVAL_E_FAIL", id="ies-version"),
    pytest.param(lambda v: v.ies_set(bytes(4345)), "TOVAL_E_FAIL", id="ies-too-long"),
]


@pytest.mark.parametrize("call, name", HEADER_CASES)
def test_refused_records_raise(session, call, name):
    with pytest.raises(vellox.VelloxError) as raised:
        call(session)
    assert raised.value.name == name


def test_the_largest_blocks_the_library_takes_go_through(session):
    session.ies_set(bytes(range(256)) * 16 + bytes(248))
    assert len(session.ies_get()) == 4344
    session.set_go_noa(size=4352)


# Arguments the package refuses before calling: the library would cut or misread them.
@pytest.mark.parametrize("call, exception", [
    pytest.param(lambda v: v.qos_set(bytes(137)), ValueError, id="qos-record-overflow"),
    pytest.param(lambda v: v.latency_sync(1, 2, 3, 4, 5), ValueError, id="latency-record-overflow"),
    pytest.param(lambda v: v.start_discovery(bytes(61)), ValueError, id="discovery-record-overflow"),
    pytest.param(lambda v: v.set_sta_sleep(b"\x01\x02", size=1), ValueError, id="beyond-size"),
    pytest.param(lambda v: v.set_sta_sleep(1 << 32), ValueError, id="int-too-large"),
    pytest.param(lambda v: v.set_sta_sleep(-1), ValueError, id="int-negative"),
    pytest.param(lambda v: v.set_sta_sleep("01"), TypeError, id="text"),
    pytest.param(lambda v: v.set_sta_sleep(True), TypeError, id="bool"),
    pytest.param(lambda v: v.devices(header_size=-1), ValueError, id="header-negative"),
    # ctypes would cut a header's fields too: 2**32 would be a dwSize of 0, 2**32 + 156 version 156.
    pytest.param(lambda v: v.devices(header_size=1 << 32), ValueError, id="header-size-too-large"),
    pytest.param(lambda v: v.connected(header_version=(1 << 32) + 156), ValueError, id="header-version-too-large"),
    # ctypes would cut these to 32 bits: 2**32 would name adapter 0, mode 2**32 + 1 would be mode 1.
    pytest.param(lambda v: v.adapter_record(1 << 32), ValueError, id="position-too-large"),
    pytest.param(lambda v: v.adapter_record(-1, wide=True), ValueError, id="position-negative"),
    pytest.param(lambda v: v.adapter_handle((1 << 32) + 1), ValueError, id="handle-position-too-large"),
    pytest.param(lambda v: v.ies_set(b"\x00\x00\x00", mode=(1 << 32) + 1), ValueError, id="mode-too-large"),
    pytest.param(lambda v: v.devices(list_option=1 << 31), ValueError, id="list-option-too-large"),
    pytest.param(lambda v: v.discover(0, list_option=-(1 << 31) - 1), ValueError, id="discover-list-option"),
    # A wait that cannot be waited: refused before discovery starts, not by the sleep after it.
    pytest.param(lambda v: v.discover(-1), ValueError, id="discover-negative-wait"),
    pytest.param(lambda v: v.discover(float("nan")), ValueError, id="discover-nan-wait"),
    pytest.param(lambda v: v.discover("1"), TypeError, id="discover-text-wait"),
    pytest.param(lambda v: v.adapter_record(1.0), TypeError, id="position-float"),
    # True is 1 to Python: refused wherever an int is meant, as command values refuse it.
    pytest.param(lambda v: v.adapter_record(True), TypeError, id="position-bool"),
    pytest.param(lambda v: v.adapter_record(False, wide=True), TypeError, id="wide-position-bool"),
    pytest.param(lambda v: v.adapter_handle(True), TypeError, id="handle-position-bool"),
    pytest.param(lambda v: v.ies_set(b"\x00\x00\x00", mode=True), TypeError, id="mode-bool"),
    pytest.param(lambda v: v.devices(list_option=True), TypeError, id="list-option-bool"),
    pytest.param(lambda v: v.discover(0, list_option=False), TypeError, id="discover-list-option-bool"),
    pytest.param(lambda v: v.devices(header_size=True), TypeError, id="header-size-bool"),
    pytest.param(lambda v: v.connected(header_version=False), TypeError, id="header-version-bool"),
    pytest.param(lambda v: v.set_sta_sleep(1, header_size=True), TypeError, id="command-header-size-bool"),
    pytest.param(lambda v: v.set_sta_sleep(size=True), TypeError, id="command-size-bool"),
    pytest.param(lambda v: v.qos_delete(header_version=True), TypeError, id="command-header-version-bool"),
    # bytes(5) would be five zero bytes, bytes([1]) one byte: neither is bytes.
    pytest.param(lambda v: v.ies_set(5), TypeError, id="ies-int"),
    pytest.param(lambda v: v.ies_set([1, 2, 3]), TypeError, id="ies-list"),
    pytest.param(lambda v: v.ies_set("000006"), TypeError, id="ies-text"),
    pytest.param(lambda v: v.ies_set(None), TypeError, id="ies-none"),
    # A size the record cannot hold is refused before its padding is made.
    pytest.param(lambda v: v.qos_set(size=0xFFFFFFFF), ValueError, id="qos-size-huge"),
])
def test_bad_arguments_are_refused_before_any_call(session, call, exception):
    calls = simworld.q52.Q52Sim_CallCount(), simworld.ketra.KetraSim_CallCount(simworld.KETRA_CALL_GET_ADAPTER_LIST)
    with pytest.raises(exception):
        call(session)
    assert (simworld.q52.Q52Sim_CallCount(),
            simworld.ketra.KetraSim_CallCount(simworld.KETRA_CALL_GET_ADAPTER_LIST)) == calls


@contextlib.contextmanager
def allocates_little():
    """The block runs making less than 1 MiB at its peak, whether it returns
    or raises: a block of the size asked for would be gigabytes."""
    tracemalloc.start()
    try:
        yield
    finally:
        # Checked on the way out of a raise too, which the caller expects.
        peak = tracemalloc.get_traced_memory()[1]
        tracemalloc.stop()
        assert peak < 1 << 20


# A block larger than the library's request buffer, which it refuses: the
# package refuses it with the same error before it makes a block of that
# size (2**32 - 1 bytes would be 4 GiB) or calls anything.
@pytest.mark.parametrize("call", [
    pytest.param(lambda v: v.set_go_noa(header_size=0xFFFFFFFF), id="header-size-huge"),
    pytest.param(lambda v: v.set_sta_sleep(1, header_size=4353), id="header-size-just-over"),
    pytest.param(lambda v: v.set_listen_channel(size=0xFFFFFFFF), id="size-huge"),
    pytest.param(lambda v: v.set_operating_channel(size=0xFFFFFFFF, header_size=8), id="size-huge-header-small"),
])
def test_a_block_larger_than_the_library_sends_is_refused_before_it_is_made(session, call):
    calls = simworld.q52.Q52Sim_CallCount(), simworld.ketra.KetraSim_CallCount(simworld.KETRA_CALL_GET_ADAPTER_LIST)
    with pytest.raises(vellox.VelloxError) as raised:
        with allocates_little():
            call(session)
    assert raised.value.name == "TOVAL_E_INVALID_PARAMETER"
    assert (simworld.q52.Q52Sim_CallCount(),
            simworld.ketra.KetraSim_CallCount(simworld.KETRA_CALL_GET_ADAPTER_LIST)) == calls


# Information elements beyond what mode 1 sends (4344 bytes) are refused
# with the library's answer before they are copied: a large block was
# copied twice, then refused. Other modes send no bytes and still succeed.
@pytest.mark.parametrize("data", [
    pytest.param(bytes(1 << 24), id="bytes"),
    pytest.param(memoryview(bytearray(1 << 24)), id="memoryview"),
    pytest.param(bytes(4345), id="one-byte-over"),
])
def test_ies_beyond_what_the_library_sends_are_refused_before_they_are_copied(session, data):
    calls = simworld.q52.Q52Sim_CallCount(), simworld.ketra.KetraSim_CallCount(simworld.KETRA_CALL_GET_ADAPTER_LIST)
    with pytest.raises(vellox.VelloxError) as raised:
        with allocates_little():
            session.ies_set(data)
    assert raised.value.name == "TOVAL_E_FAIL"
    assert (simworld.q52.Q52Sim_CallCount(),
            simworld.ketra.KetraSim_CallCount(simworld.KETRA_CALL_GET_ADAPTER_LIST)) == calls
    session.ies_set(data, mode=0)
    assert session.ies_get() == b""


# A dwSize above the record is the caller's to give: the record's commands
# send the record's bytes, so no block of dwSize is made; the commands that
# are not implemented read nothing.
@pytest.mark.parametrize("call, answer", [
    pytest.param(lambda v: v.qos_set(7, header_size=0xFFFFFFFF), 136, id="qos"),
    pytest.param(lambda v: v.start_discovery(header_size=0xFFFFFFFF), None, id="discovery"),
    pytest.param(lambda v: v.latency_sync(header_size=0xFFFFFFFF), None, id="latency"),
])
def test_a_huge_dw_size_over_a_record_sends_the_record(session, call, answer):
    with allocates_little():
        result = call(session)
    assert (None if result is None else len(result)) == answer


@pytest.mark.parametrize("call", [
    pytest.param(lambda v: v.set_uapsd_config(header_size=0xFFFFFFFF), id="uapsd"),
    pytest.param(lambda v: v.adaptive_streaming_info(header_size=0xFFFFFFFF), id="streaming"),
])
def test_the_commands_that_do_nothing_say_so_whatever_the_size(session, call):
    with pytest.raises(vellox.VelloxError) as raised:
        with allocates_little():
            call(session)
    assert raised.value.name == "TOVAL_E_NOT_IMPLEMENTED"


def test_bytes_like_values_of_every_kind_are_taken(session):
    session.ies_set(memoryview(bytearray(b"\x00\x00\x06\x00\x10\x1c\x44\x00\x32")))
    assert session.ies_get() == b"\x00\x00\x06\x00\x10\x1c\x44\x00\x32"
    session.ies_set(array.array("B", [0, 0, 1]))
    assert session.ies_get() == b"\x00\x00\x01"


def test_a_closed_session_refuses_every_operation(world):
    world()
    with vellox.open() as v:
        pass
    with pytest.raises(RuntimeError, match="closed"):
        v.adapters()


def test_one_session_at_a_time(session):
    with pytest.raises(RuntimeError, match="already open"):
        with vellox.open():
            pass
    assert session.dcm() is True


def test_an_exception_in_the_session_withdraws_the_callback_and_closes(world):
    world()
    with pytest.raises(KeyError):
        with vellox.open() as v:
            v.listen()
            assert simworld.registered()
            raise KeyError("the script's own failure")
    assert not simworld.registered()
    assert v.uninitialize_result == 0
    with vellox.open() as again:
        assert again.dcm() is True


def test_a_library_that_cannot_be_loaded_raises_oserror(tmp_path):
    with pytest.raises(OSError):
        with vellox.open(tmp_path / "libnothing.so"):
            pass
    with vellox.open() as v:  # and the failed attempt left no session open
        assert v.adapters()


def test_a_block_that_comes_with_a_failure_is_released(session):
    start = vellox.block_counts()
    # The driver carries the query out, reports a failing status and still
    # answers three bytes of elements: the library hands out a block.
    with simworld.driver(lambda command: (1, 0x00041BA1, b"\x03\x00\x00\x00abc")):
        with pytest.raises(vellox.VelloxError) as raised:
            session.ies_get()
    assert raised.value.name == "TOVAL_E_DRIVER_120A"
    end = vellox.block_counts()
    assert (end.received - start.received, end.released - start.released) == (1, 1)
