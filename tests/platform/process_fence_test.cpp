// The process-wide memory barrier, on both platforms: a thread that orders
// its own store and load with a compiler barrier only, against a thread that
// runs the barrier between its store and its load. Without a real barrier
// both loads may miss the other's store (each store still in its
// processor's store buffer); with it, at least one of them sees it.
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "platform/platform.h"

namespace {

using vellox::platform::ProcessFence;

// Written while a thread waits, so that the wait is not optimised away.
volatile int g_paused = 0;

// Each on its own cache line, so that the two stores do not meet in one.
struct alignas(64) Cell {
    std::atomic<int> value{0};
};

TEST(ProcessFence, NoThreadMissesTheOthersStoreAcrossTheBarrier) {
    if (!ProcessFence::Prepare()) {
#if VELLOX_TEST_FENCE_ALWAYS
        FAIL() << "this system always has the process-wide barrier";
#else
        GTEST_SKIP() << "no process-wide barrier on this system or build";
#endif
    }
    // Enough rounds that a missing barrier shows many times over: without
    // one, about one round in a hundred ends with both loads missing.
    constexpr int kRounds = 20000;
    Cell x;
    Cell y;
    // Both threads wait for the round to start, so that their stores and
    // loads meet; each reports its load and counts itself done.
    Cell start;
    Cell done;
    int readerSaw = 0;
    int writerSaw = 0;
    // Spins, and lets others run only when the wait is long, as it is
    // where there are fewer processors than spinning threads.
    const auto waitFor = [](const Cell& cell, int value) {
        for (int spins = 0; cell.value.load(std::memory_order_acquire) != value; ++spins) {
            if (spins > 1000) std::this_thread::yield();
        }
    };
    const auto waitForRound = [&](int round) { waitFor(start, round); };
    // The two threads never see the start at quite the same moment: each
    // waits a little after it, by amounts that together sweep over the
    // offsets, so that in some rounds their stores and loads coincide.
    const auto pause = [](int turns) {
        for (int i = 0; i < turns; ++i) g_paused = i;
    };
    std::thread reader([&] {
        for (int round = 1; round <= kRounds; ++round) {
            waitForRound(round);
            pause(round % 32);
            x.value.store(1, std::memory_order_relaxed);
            std::atomic_signal_fence(std::memory_order_seq_cst);
            readerSaw = y.value.load(std::memory_order_relaxed);
            done.value.fetch_add(1, std::memory_order_acq_rel);
        }
    });
    std::thread writer([&] {
        for (int round = 1; round <= kRounds; ++round) {
            waitForRound(round);
            pause(round / 32 % 32);
            y.value.store(1, std::memory_order_relaxed);
            ProcessFence::Run();
            writerSaw = x.value.load(std::memory_order_relaxed);
            done.value.fetch_add(1, std::memory_order_acq_rel);
        }
    });
    int missedByBoth = 0;
    for (int round = 1; round <= kRounds; ++round) {
        x.value.store(0, std::memory_order_relaxed);
        y.value.store(0, std::memory_order_relaxed);
        start.value.store(round, std::memory_order_release);
        waitFor(done, 2 * round);
        if (readerSaw == 0 && writerSaw == 0) ++missedByBoth;
    }
    reader.join();
    writer.join();
    EXPECT_EQ(missedByBoth, 0) << "of " << kRounds << " rounds";
}

}  // namespace
