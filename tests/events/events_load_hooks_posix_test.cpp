// What the shared object's load hook does before the program's first line:
// the event walks take the fast path (ordered by the process-wide barrier)
// wherever the system has the barrier. Nothing here loads or reloads the
// list itself, so only the hook can have prepared it.
#include <gtest/gtest.h>

#include "events/walks.h"
#include "platform/platform.h"

namespace {

TEST(EventsLoadHooksPosix, LoadingPreparesTheFastWalks) {
    const bool fast = vellox::events::FastWalks();
    EXPECT_EQ(fast, vellox::platform::ProcessFence::Prepare());
}

}  // namespace
