// Fixture base for tests that need the library initialised: a fresh
// simulated world, then WifiPanInitializeVellox; uninitialised again before
// the world is torn down.
#pragma once

#include "support/standins.h"

namespace vellox::test {

class InitialisedStandInTest : public StandInTest {
protected:
    void SetUp() override {
        StandInTest::SetUp();
        ASSERT_EQ(WifiPanInitializeVellox(), TOVAL_S_OK);
    }
    void TearDown() override {
        WifiPanUninitializeVellox();
        StandInTest::TearDown();
    }
};

}  // namespace vellox::test
