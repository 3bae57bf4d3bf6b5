"""Fixtures: a world from a scenario, and a session opened in it."""

import json

import pytest

import simworld
import vellox


@pytest.fixture
def builtin():
    """The built-in scenario, as a dict."""
    return json.loads(simworld.default_scenario())


@pytest.fixture
def world():
    """Puts the scenario given (a dict, or None for the built-in one) in
    place; the stand-ins return to the built-in one afterwards."""
    def apply(scenario=None):
        simworld.apply(simworld.default_scenario() if scenario is None else json.dumps(scenario))
    yield apply
    simworld.apply(simworld.default_scenario())


@pytest.fixture
def session(world):
    """A session in the built-in scenario."""
    world()
    with vellox.open() as v:
        yield v


@pytest.fixture(autouse=True)
def every_block_released():
    """No test leaves a block it received unreleased."""
    yield
    counts = vellox.block_counts()
    assert counts.received == counts.released
