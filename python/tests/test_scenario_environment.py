"""A script of its own, in the world of the scenario file that
VELLOX_SIM_SCENARIO names: the stand-ins read it when they load, so the
script needs nothing but the package. Each script runs in a fresh process,
whose library meets the file's adapters first."""

import json
import os
import subprocess
import sys
import textwrap

import pytest

PAN, WLAN = "02:00:00:00:01:01", "02:00:00:00:01:02"
MONITOR, SCREEN, LATE = "02:00:00:00:02:01", "02:00:00:00:02:02", "02:00:00:00:02:03"

OFFICE = {
    "description": "An office: two adapters, two peers known, one found late, and a timeline.",
    "adapters": [{"mac": PAN, "name": "Office PAN"}, {"mac": WLAN, "index": 5, "name": "Office WLAN"}],
    "peers": [
        {"mac": MONITOR, "name": "Desk Monitor", "found_after_ms": None,
         "ies": "dd 0d 50 6f 9a 0a 00 00 06 00 01 1c 44 00 32"},
        {"mac": SCREEN, "name": "Wall Screen", "found_after_ms": None, "ies": "00 00 06 00 13 1c 44 00 64"},
        {"mac": LATE, "name": "Late Peer", "found_after_ms": 40, "ies": ""},
    ],
    "connected": [{"mac": MONITOR, "name": "Desk Monitor", "session_id": 11}],
    "wfd": {"enabled": True, "version": {"major": 1, "minor": 2}, "capabilities": "00 00 06 00 90 1c 44 00 c8",
            "ies": "dd 0d 50 6f 9a 0a 00 00 06 00 90 1c 44 00 c8"},
    "dcm_capable": False,
    "timeline": [
        {"after_ms": 20, "event": {"interface": "pan", "code": "0x0777", "data": "01 02 03"}},
        {"after_ms": 30, "event": {"interface": "other", "code": 17, "data": "ee"}},
        {"after_ms": 80, "connect": LATE},
        {"after_ms": 100, "disconnect": LATE},
    ],
}

EVERY_FUNCTION = """
import json, time, stand_ins, vellox
q52 = stand_ins.load("libq52mudll.so")
ketra = stand_ins.load("libketraapi.so")
out = {}
with vellox.open() as v:
    out["adapters"] = [[a.position, a.index, a.mac, a.description, a.pan] for a in v.adapters()]
    out["handle"] = [v.adapter_handle(), v.adapter_handle(1)]
    out["wide"] = v.adapter_record(1, wide=True)[10:32].decode("utf-16-le")
    caps = v.caps()
    out["caps"] = [caps.wfd_enabled, list(caps.version), caps.decoded.find("WFD Device Information").fields["max_throughput_mbps"]]
    out["dcm"] = v.dcm()
    out["ies"] = v.ies_get().hex()
    v.ies_set(bytes.fromhex("000006001c1c440032"))
    out["ies_after_set"] = v.ies_get().hex()
    v.ies_clear()
    out["ies_after_clear"] = v.ies_get().hex()
    out["devices"] = [[d.mac, d.name] for d in v.devices()]
    out["connected"] = [[d.mac, d.name, d.session_id] for d in v.connected()]
    v.listen()
    found = v.discover(0.3)
    out["discovered"] = [[d.mac, d.name, [s.name for s in d.subelements]] for d in found]
    # The timeline played to its end and delivered, however late a loaded
    # machine plays it: then every event is queued, and the connection made
    # and ended.
    while q52.Q52Sim_TimelinePending():
        time.sleep(0.01)
    ketra.KetraSim_WaitIdle()
    out["events"] = [[e.interface, e.code, e.data[:6].hex()] for e in v.events(timeout=0.05)]
    out["connected_later"] = [d.mac for d in v.connected()]
    v.set_probe_indication(1)
    v.set_listen_channel(81, 6)
    v.set_operating_channel(81, 1)
    v.set_sta_sleep(b"\\x01")
    v.set_go_noa(1, 100, 50)
    v.set_go_oppps(b"\\x80", 10)
    out["qos"] = v.qos_set(b"\\x0f" * 136)[:4].hex()
    v.qos_delete(1)
    v.latency_sync(7)
    for name in ("set_uapsd_config", "adaptive_streaming_info"):
        try:
            getattr(v, name)(1)
        except vellox.VelloxError as error:
            out[name] = error.name
out["blocks"] = list(vellox.block_counts())
print(json.dumps(out))
"""


def run(script, scenario, tmp_path):
    path = tmp_path / "world.json"
    path.write_text(json.dumps(scenario, indent=2))
    env = {k: v for k, v in os.environ.items() if k != "VELLOX_PY_SCENARIO_LIBRARY"}
    env["VELLOX_SIM_SCENARIO"] = str(path)
    # The stand-ins' typed controls (stand_ins.py) beside this file.
    env["PYTHONPATH"] = os.pathsep.join(filter(None, (os.path.dirname(__file__), env.get("PYTHONPATH"))))
    return subprocess.run([sys.executable, "-c", textwrap.dedent(script)], env=env, capture_output=True, text=True,
                          timeout=120)


def test_every_function_in_the_world_of_the_file(tmp_path):
    done = run(EVERY_FUNCTION, OFFICE, tmp_path)
    assert (done.returncode, done.stderr) == (0, "")
    out = json.loads(done.stdout)
    assert out["adapters"] == [[0, 0, PAN, "Office PAN", True], [1, 5, WLAN, "Office WLAN", False]]
    assert out["handle"] == [0, 5]
    assert out["wide"] == "Office WLAN"
    assert out["caps"] == [True, [1, 2], 200]
    assert out["dcm"] is False
    assert out["ies"] == "dd0d506f9a0a00000600901c4400c8"
    assert out["ies_after_set"] == "000006001c1c440032"
    assert out["ies_after_clear"] == ""
    assert out["devices"] == [[MONITOR, "Desk Monitor"], [SCREEN, "Wall Screen"]]
    assert out["connected"] == [[MONITOR, "Desk Monitor", 11]]
    assert out["discovered"] == [
        [MONITOR, "Desk Monitor", ["WFD Device Information"]],
        [SCREEN, "Wall Screen", ["WFD Device Information"]],
        [LATE, "Late Peer", []],
    ]
    # The file's own peer-to-peer adapter is the one the library found
    # first, so its events pass the filter; the other adapter's do not.
    assert out["events"] == [
        [PAN, 0x0777, "010203000000"],
        [PAN, 0x0301, LATE.replace(":", "")],
        [PAN, 0x0302, LATE.replace(":", "")],
        [PAN, 0x0303, LATE.replace(":", "")],
    ]
    assert out["connected_later"] == [MONITOR]
    assert out["qos"] == "f0f0f0f0"
    assert (out["set_uapsd_config"], out["adaptive_streaming_info"]) == ("TOVAL_E_NOT_IMPLEMENTED",) * 2
    received, released = out["blocks"]
    assert received == released > 0


def test_failures_named_in_the_file_raise(tmp_path):
    scenario = {"failures": {"commands": [{"command": 1214, "status": "0x00041BA1"}]}}
    script = """
        import vellox
        with vellox.open() as v:
            try:
                v.ies_get()
            except vellox.VelloxError as error:
                print(error.operation, error.name, hex(error.code & 0xFFFFFFFF))
        print(vellox.block_counts())
    """
    done = run(script, scenario, tmp_path)
    assert (done.returncode, done.stderr) == (0, "")
    assert done.stdout.splitlines()[0] == "WifiPanGetWfdIes TOVAL_E_DRIVER_120A 0x8004120a"


def test_a_file_the_stand_ins_cannot_use_is_reported_and_the_package_works_on(tmp_path):
    script = """
        import vellox
        with vellox.open() as v:
            print(len(v.adapters()), len(v.connected()))
    """
    done = run(script, {"peers": [{"mac": "02:00:00"}]}, tmp_path)
    assert done.returncode == 0
    assert "VELLOX_SIM_SCENARIO: peers[0].mac" in done.stderr
    # The stand-ins' own bare world: two adapters, two connected devices.
    assert done.stdout == "2 2\n"
