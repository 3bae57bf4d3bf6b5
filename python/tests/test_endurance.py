"""Many sessions and many list fetches: every block received is released,
and the process's resident size does not grow."""

import os
import sys

import pytest

import simworld
import vellox


def resident_bytes():
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


# Growth allowed over a run that would leak far more if each block, list or
# session kept anything: 500 of the big world's discovered lists alone are
# over 4 MiB.
SLACK = 1024 * 1024

# Eight peers of 1000-byte information elements: a discovered list of about
# 8 KiB, two chunks.
BIG_WORLD = {"peers": [{"mac": f"02:00:00:00:03:{i:02x}", "name": f"Peer {i}", "ies": "00 03 e5" + " 5a" * 997}
                       for i in range(8)]}

linux_only = pytest.mark.skipif(not sys.platform.startswith("linux"), reason="resident size read from /proc")


@linux_only
def test_a_hundred_open_close_cycles(world):
    world()

    def cycle():
        with vellox.open() as v:
            v.listen()
            v.ies_get()
            v.caps()

    for _ in range(10):
        cycle()  # first allocations of the interpreter and the library
    before, start = resident_bytes(), vellox.block_counts()
    for _ in range(100):
        cycle()
    end = vellox.block_counts()
    assert end.received - start.received == 200
    assert end.released - start.released == 200
    assert not simworld.registered()
    assert resident_bytes() - before < SLACK


@linux_only
def test_a_thousand_list_fetches(world):
    world(BIG_WORLD)
    with vellox.open() as v:
        thousand_fetches(v)


def thousand_fetches(session):
    def fetch():
        assert session.devices().size > 8000
        assert len(session.connected()) == 2

    for _ in range(50):
        fetch()
    before, start = resident_bytes(), vellox.block_counts()
    for _ in range(500):
        fetch()
    end = vellox.block_counts()
    assert end.received - start.received == 1000
    assert end.released - start.released == 1000
    assert resident_bytes() - before < SLACK
