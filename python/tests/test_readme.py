"""The README's example runs as shown: its output is the output shown; the
error it shows is the package's text for that error; and the project
README's example runs."""

import os
import pathlib
import re
import subprocess
import sys

import vellox

README = pathlib.Path(__file__).resolve().parents[1] / "README.md"
# The project's README, whose Python section has an example of its own.
TOP_README = pathlib.Path(__file__).resolve().parents[2] / "README.md"


def run_example(code, script):
    """Runs a README's example in a process of its own, as a user runs it:
    the stand-ins' built-in world."""
    script.write_text(code)
    env = dict(os.environ, PYTHONPATH=str(README.parent))
    env.pop("VELLOX_SIM_SCENARIO", None)
    return subprocess.run([sys.executable, str(script)], env=env, capture_output=True, text=True)


def test_the_example_prints_what_the_readme_shows(tmp_path):
    text = README.read_text()
    code = re.search(r"```python\n(.*?)```", text, re.S).group(1)
    shown = re.search(r"```console\n\$ [^\n]*example\.py\n(.*?)```", text, re.S).group(1)
    assert len(code.strip().splitlines()) <= 12
    done = run_example(code, tmp_path / "example.py")
    assert (done.returncode, done.stderr) == (0, "")
    assert done.stdout == shown


def test_the_error_shown_is_the_packages_text_for_it():
    shown = re.search(r"```\n(WifiPanGetWfdIes failed: [^\n]*)\n```", README.read_text()).group(1)
    error = vellox.VelloxError("WifiPanGetWfdIes", vellox.result_code("TOVAL_E_DEVICE_UNAVAILABLE"))
    assert str(error) == shown


def test_the_top_readmes_example_runs(tmp_path):
    section = TOP_README.read_text().split("\n## Python\n", 1)[1].split("\n## ", 1)[0]
    code = re.search(r"```python\n(.*?)```", section, re.S).group(1)
    done = run_example(code, tmp_path / "top_example.py")
    assert (done.returncode, done.stderr) == (0, "")
    lines = done.stdout.splitlines()
    # The built-in world after a second of discovery: every peer is found by
    # then, and the three announcements are queued before events() reads.
    assert lines[:7] == [
        "02:11:22:33:44:04 Soundbar ['WFD Device Information', 'Coupled Sink Information']",
        "02:11:22:33:44:01 Living Room TV ['WFD Device Information', 'WFD Extended Capability']",
        "02:11:22:33:44:02 Meeting Room Projector ['WFD Device Information']",
        "02:11:22:33:44:03 Kitchen Tablet ['WFD Device Information', 'Associated BSSID']",
        "device found 02:11:22:33:44:01",
        "device found 02:11:22:33:44:02",
        "device found 02:11:22:33:44:03",
    ]
