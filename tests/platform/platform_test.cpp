// The platform layer through its one interface, on both platforms: the
// recursive lock, the machine-wide mutex, the clock and the ids; and the
// striped counters.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "platform/sanitizers.h"
#include "platform/striped_counters.h"
#include "support/thread_sleep.h"

namespace {

using vellox::platform::CriticalSection;
using vellox::platform::MachineMutex;

std::string UniqueMutexName(const char* what) {
    return std::string("Global\\VELLOX_PLATFORM_TEST_") + what + "_" +
           std::to_string(vellox::platform::ProcessId());
}

// Holds `hold` while another thread asks for the same thing through
// `acquire`; the other thread must not get in before the holder has written
// its mark and let go.
template <typename Hold, typename Acquire>
void ExpectExclusive(Hold hold, Acquire acquire) {
    // Atomics: a machine-wide mutex is a kernel object that ThreadSanitizer
    // cannot see as ordering memory, so the mark must not need it to.
    std::atomic<bool> arrived{false};
    std::atomic<std::int64_t> otherThread{0};
    std::atomic<int> mark{0};
    std::atomic<int> seen{-1};
    std::thread other;
    {
        auto held = hold();
        other = std::thread([&] {
            otherThread.store(vellox::test::SystemThreadId());
            arrived.store(true);
            auto got = acquire();
            seen.store(mark.load());
        });
        while (!arrived.load()) std::this_thread::yield();
        // Until it sleeps on the lock, or (wrongly) got in.
        static_cast<void>(vellox::test::InBeforeAsleep(otherThread, vellox::test::SleepKind::kLock,
                                                       std::chrono::milliseconds(20),
                                                       [&] { return seen.load() != -1; }));
        mark.store(1);
    }
    other.join();
    EXPECT_EQ(seen.load(), 1) << "the second holder got in while the first held it";
}

struct SectionGuard {
    explicit SectionGuard(CriticalSection& s) : section(s) { section.Enter(); }
    ~SectionGuard() { section.Leave(); }
    SectionGuard(const SectionGuard&) = delete;
    SectionGuard& operator=(const SectionGuard&) = delete;
    CriticalSection& section;
};

// A section under watch, for the tests that crowd it: an entry that finds
// another thread inside already is an overlap, and every entry is counted.
struct WatchedSection {
    WatchedSection() { section.Initialize(); }
    ~WatchedSection() { section.Delete(); }
    WatchedSection(const WatchedSection&) = delete;
    WatchedSection& operator=(const WatchedSection&) = delete;

    // Between the caller's entry and its leaving.
    void Arrived(std::atomic<int>& overlaps) {
        if (inside.fetch_add(1) != 0) overlaps.fetch_add(1);
        ++entries;
    }
    void Leaving() { inside.fetch_sub(1); }
    // Once the threads are done.
    std::uint64_t Entries() {
        const SectionGuard held(section);
        return entries;
    }

    CriticalSection section;
    std::atomic<int> inside{0};
    std::uint64_t entries = 0;  // guarded by section
};

// Recursive entry, which the lock-rule analysis does not model: to it a
// second Enter is a lock taken twice.
void EnterTwiceLeaveTwice(CriticalSection& section) VX_NO_THREAD_SAFETY_ANALYSIS {
    section.Enter();
    section.Enter();
    section.Leave();
    section.Leave();
}

// Runs body(t) on `count` threads at once, t from 0, and waits for them all.
template <typename Body>
void OnThreads(unsigned count, Body body) {
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < count; ++t) threads.emplace_back(body, t);
    for (std::thread& thread : threads) thread.join();
}

// `perProcessor` threads for each processor, at most `most`.
unsigned ManyThreads(unsigned perProcessor, unsigned most) {
    return std::min(most, perProcessor * std::max(1u, std::thread::hardware_concurrency()));
}

// A thread that enters the section once, as soon as it can, and says when
// it is about to try and when it got in.
struct Waiter {
    explicit Waiter(CriticalSection& section)
        : thread([this, &section]() VX_NO_THREAD_SAFETY_ANALYSIS {
              id.store(vellox::test::SystemThreadId());
              waiting.store(true);
              section.Enter();
              entered.store(true);
              section.Leave();
          }) {
        while (!waiting.load()) std::this_thread::yield();
    }
    // Whether it gets in before it sleeps on the lock, past all spinning,
    // where it stays until a release wakes it (where the system does not
    // show that, after a moment long past any spinning).
    bool InBeforeAsleep() {
        return vellox::test::InBeforeAsleep(id, vellox::test::SleepKind::kLock, std::chrono::milliseconds(20),
                                            [this] { return entered.load(); });
    }
    std::atomic<std::int64_t> id{0};
    std::atomic<bool> waiting{false};
    std::atomic<bool> entered{false};
    std::thread thread;
};

TEST(CriticalSection, IsRecursiveOnOneThread) {
    CriticalSection section;
    section.Initialize();
    EnterTwiceLeaveTwice(section);
    // Fully left: another thread can take it.
    std::atomic<bool> entered{false};
    std::thread([&] {
        section.Enter();
        entered.store(true);
        section.Leave();
    }).join();
    EXPECT_TRUE(entered.load());
    section.Delete();
}

TEST(CriticalSection, ExcludesOtherThreadsUntilLeftAsOftenAsEntered) {
    CriticalSection section;
    section.Initialize();
    // The holder enters twice; the other thread gets in only after both Leaves.
    struct EnteredTwice {
        explicit EnteredTwice(CriticalSection& s) : outer(s), inner(s) {}
        SectionGuard outer;
        SectionGuard inner;
    };
    ExpectExclusive([&] { return std::make_unique<EnteredTwice>(section); },
                    [&] { return std::make_unique<SectionGuard>(section); });
    section.Delete();
}

// Under ThreadSanitizer a section is known to it as a lock, so that it
// checks the order in which locks are taken: two sections taken in one
// order and then in the other are reported as a potential deadlock, and the
// program fails.
TEST(CriticalSectionDeathTest, TakenInBothOrdersIsReportedUnderThreadSanitizer) {
#if VX_THREAD_SANITIZER
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            CriticalSection first;
            CriticalSection second;
            first.Initialize();
            second.Initialize();
            {
                const SectionGuard outer(first);
                const SectionGuard inner(second);
            }
            {
                const SectionGuard outer(second);
                const SectionGuard inner(first);
            }
            std::exit(0);
        },
        testing::ExitedWithCode(66), "lock-order-inversion");
#else
    GTEST_SKIP() << "the lock order is checked by ThreadSanitizer builds only";
#endif
}

// Many more threads than processors take one section at once, each a few
// thousand times, some of them nested, and now and then a holder stays
// long enough for the others to stop spinning and sleep. Counted, not
// timed: nobody is ever inside with another (exclusion), every entry is
// made (no lost wake-up leaves a thread asleep for good), and every thread
// finishes (no thread waits forever while the others keep taking it).
TEST(CriticalSection, ManyMoreThreadsThanProcessorsAllGetInOneAtATime) {
    WatchedSection watched;
    CriticalSection& section = watched.section;
    const unsigned threadCount = ManyThreads(4, 64);
    constexpr int kRounds = 3000;
    std::atomic<int> overlaps{0};
    std::atomic<unsigned> finished{0};
    OnThreads(threadCount, [&](unsigned t) VX_NO_THREAD_SAFETY_ANALYSIS {
        for (int round = 0; round < kRounds; ++round) {
            const int depth = 1 + (round + static_cast<int>(t)) % 3;
            for (int d = 0; d < depth; ++d) section.Enter();
            watched.Arrived(overlaps);
            if (round % 500 == 0) std::this_thread::sleep_for(std::chrono::microseconds(300));
            watched.Leaving();
            for (int d = 0; d < depth; ++d) section.Leave();
        }
        finished.fetch_add(1);
    });
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_EQ(finished.load(), threadCount);
    EXPECT_EQ(watched.Entries(), std::uint64_t{threadCount} * kRounds);
}

// The holder enters again while another thread has given up spinning and
// sleeps on the lock (so the lock is marked as slept on): the holder is
// still known as the holder, the sleeper stays out until both entries are
// left, and is then woken.
TEST(CriticalSection, HolderEntersAgainWhileAWaiterSleeps) {
    CriticalSection section;
    section.Initialize();
    section.Enter();
    Waiter waiter(section);
    EXPECT_FALSE(waiter.InBeforeAsleep()) << "got in while the section was held";
    EnterTwiceLeaveTwice(section);
    // Not woken into a free section: still asleep, or back asleep.
    EXPECT_FALSE(waiter.InBeforeAsleep());
    section.Leave();
    waiter.thread.join();
    EXPECT_TRUE(waiter.entered.load());
    section.Delete();
}

// A waiter that cannot get in stops spinning and sleeps in the system's
// wait, where the system shows it: a holder may keep the section for as
// long as a driver command takes, and a waiter that spun all that while
// would keep a processor from other work. The first entries leave no mark
// and the second waiter marks it again, so both are also woken in turn.
TEST(CriticalSection, WaitersThatCannotGetInSleep) {
    CriticalSection section;
    section.Initialize();
    section.Enter();
    Waiter first(section);
    Waiter second(section);
    for (Waiter* waiter : {&first, &second}) {
        EXPECT_FALSE(waiter->InBeforeAsleep()) << "got in while the section was held";
        const vellox::test::Asleep asleep =
            vellox::test::AsleepIn(vellox::test::SystemProcessId(), waiter->id.load(), vellox::test::SleepKind::kLock);
        EXPECT_NE(asleep, vellox::test::Asleep::kNo) << "still awake, spinning, long after any spin would end";
    }
    section.Leave();
    first.thread.join();
    second.thread.join();
    EXPECT_TRUE(first.entered.load());
    EXPECT_TRUE(second.entered.load());
    section.Delete();
}

// Entered far more often than a holder usually nests: every entry is
// counted, so the section is still held after all but one of the exits,
// and free after the last.
TEST(CriticalSection, DeepNestingIsLeftOnlyByAsManyExits) {
    CriticalSection section;
    section.Initialize();
    constexpr int kDepth = 1500;
    [&]() VX_NO_THREAD_SAFETY_ANALYSIS {
        for (int i = 0; i < kDepth; ++i) section.Enter();
    }();
    Waiter waiter(section);
    [&]() VX_NO_THREAD_SAFETY_ANALYSIS {
        for (int i = 1; i < kDepth; ++i) section.Leave();
    }();
    EXPECT_FALSE(waiter.InBeforeAsleep()) << "free before the last exit";
    [&]() VX_NO_THREAD_SAFETY_ANALYSIS { section.Leave(); }();
    waiter.thread.join();
    EXPECT_TRUE(waiter.entered.load());
    section.Delete();
}

// Each thread holds two sections at once, nested inside each other, the
// inner one sometimes entered twice, while many more threads than
// processors do the same: each section excludes on its own, and every
// entry of both is made.
TEST(CriticalSection, TwoSectionsHeldTogetherEachExclude) {
    WatchedSection outer;
    WatchedSection inner;
    const unsigned threadCount = ManyThreads(3, 32);
    constexpr int kRounds = 2000;
    std::atomic<int> overlaps{0};
    OnThreads(threadCount, [&](unsigned t) VX_NO_THREAD_SAFETY_ANALYSIS {
        for (int round = 0; round < kRounds; ++round) {
            // Odd threads take the inner one alone now and then.
            const bool both = (t % 2 == 0) || round % 4 != 0;
            if (both) {
                outer.section.Enter();
                outer.Arrived(overlaps);
            }
            inner.section.Enter();
            if (round % 3 == 0) inner.section.Enter();
            inner.Arrived(overlaps);
            inner.Leaving();
            if (round % 3 == 0) inner.section.Leave();
            inner.section.Leave();
            if (both) {
                outer.Leaving();
                outer.section.Leave();
            }
        }
    });
    EXPECT_EQ(overlaps.load(), 0);
    std::uint64_t expectedOuter = 0;
    for (unsigned t = 0; t < threadCount; ++t) {
        expectedOuter += static_cast<std::uint64_t>(t % 2 == 0 ? kRounds : kRounds - kRounds / 4);
    }
    EXPECT_EQ(outer.Entries(), expectedOuter);
    EXPECT_EQ(inner.Entries(), std::uint64_t{threadCount} * kRounds);
}

// More threads than stripes count at once, each kind by its own amount,
// and a count taken on one thread is given back on others: the totals are
// exact, and a reset brings every kind back to zero.
TEST(StripedCounters, TotalsAreExactAcrossThreadsAndStripes) {
    vellox::platform::StripedCounters<3, std::int64_t> counts;
    constexpr int kThreads = 24;
    constexpr int kRounds = 2000;
    OnThreads(kThreads, [&counts](unsigned t) {
        for (int i = 0; i < kRounds; ++i) {
            counts.Add(0);
            counts.Add(1, 3);
            // Taken by even threads, given back by odd ones.
            counts.Add(2, t % 2 == 0 ? 1 : -1);
        }
    });
    EXPECT_EQ(counts.Total(0), kThreads * kRounds);
    EXPECT_EQ(counts.Total(1), 3 * kThreads * kRounds);
    EXPECT_EQ(counts.Total(2), 0);
    counts.Add(2, 5);
    EXPECT_EQ(counts.Total(2), 5);
    counts.Reset();
    for (std::size_t kind = 0; kind < 3; ++kind) EXPECT_EQ(counts.Total(kind), 0) << kind;
}

TEST(MachineMutex, IsHeldAndExcludesAnotherHolderOfTheSameName) {
    const std::string name = UniqueMutexName("EXCLUSIVE");
    ExpectExclusive(
        [&] {
            auto m = std::make_unique<MachineMutex>(name.c_str());
            EXPECT_TRUE(m->Held());
            EXPECT_FALSE(m->DefaultSecurity());
            return m;
        },
        [&] {
            auto m = std::make_unique<MachineMutex>(name.c_str());
            EXPECT_TRUE(m->Held());
            return m;
        });
}

TEST(MachineMutex, IsReleasedByDestructionAndCanBeHadAgain) {
    const std::string name = UniqueMutexName("AGAIN");
    for (int round = 0; round < 3; ++round) {
        std::atomic<bool> held{false};
        // Another thread each time: a holder that was not released would block it.
        std::thread([&] {
            MachineMutex m(name.c_str());
            held.store(m.Held());
        }).join();
        EXPECT_TRUE(held.load()) << "round " << round;
    }
}

TEST(MachineMutex, DifferentNamesDoNotExcludeEachOther) {
    const std::string first = UniqueMutexName("FIRST");
    const std::string second = UniqueMutexName("SECOND");
    MachineMutex a(first.c_str());
    std::atomic<bool> held{false};
    std::thread([&] {
        MachineMutex b(second.c_str());
        held.store(b.Held());
    }).join();
    EXPECT_TRUE(a.Held());
    EXPECT_TRUE(held.load());
}

// The process keeps one open mutex per name for all its threads: on Linux
// one descriptor, whose flock() lock every thread would share. Many
// threads taking it over and over must still find nobody else inside.
TEST(MachineMutex, ThreadsOfOneProcessNeverHoldItAtOnce) {
    const std::string name = UniqueMutexName("THREADS");
    constexpr int kThreads = 4;
    constexpr int kRounds = 200;
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    std::atomic<int> held{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int round = 0; round < kRounds; ++round) {
                MachineMutex m(name.c_str());
                if (m.Held()) held.fetch_add(1);
                if (inside.fetch_add(1) != 0) overlaps.fetch_add(1);
                std::this_thread::yield();
                inside.fetch_sub(1);
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(held.load(), kThreads * kRounds);
    EXPECT_EQ(overlaps.load(), 0);
}

// As a Win32 mutex: its holder may take it again, and other threads wait
// until it has let go as often as it took it.
TEST(MachineMutex, IsRecursiveOnOneThreadAndExcludesOthersUntilFullyReleased) {
    const std::string name = UniqueMutexName("NESTED");
    struct TakenTwice {
        explicit TakenTwice(const std::string& n) : outer(n.c_str()), inner(n.c_str()) {}
        MachineMutex outer;
        MachineMutex inner;
    };
    ExpectExclusive(
        [&] {
            auto m = std::make_unique<TakenTwice>(name);
            EXPECT_TRUE(m->outer.Held());
            EXPECT_TRUE(m->inner.Held());
            return m;
        },
        [&] {
            auto m = std::make_unique<MachineMutex>(name.c_str());
            EXPECT_TRUE(m->Held());
            return m;
        });
    // Let go of the inner one only: still held.
    std::atomic<bool> gotIn{false};
    std::atomic<std::int64_t> otherThread{0};
    std::thread other;
    {
        MachineMutex outer(name.c_str());
        { MachineMutex inner(name.c_str()); }
        other = std::thread([&] {
            otherThread.store(vellox::test::SystemThreadId());
            MachineMutex m(name.c_str());
            gotIn.store(true);
        });
        EXPECT_FALSE(vellox::test::InBeforeAsleep(otherThread, vellox::test::SleepKind::kLock,
                                                  std::chrono::milliseconds(20), [&] { return gotIn.load(); }))
            << "another thread got in while the outer holder still held it";
    }
    other.join();
    EXPECT_TRUE(gotIn.load());
}

// FILETIME: 100 ns ticks since 1601-01-01 UTC.
std::uint64_t SystemClockAsFileTime() {
    constexpr std::uint64_t kTicksFrom1601To1970 = 116444736000000000ULL;
    const auto since1970 = std::chrono::system_clock::now().time_since_epoch();
    return kTicksFrom1601To1970 +
           static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(since1970).count()) * 10u;
}

TEST(Clock, IsUtcAsFileTime) {
    // Two clocks of different resolution: a second of slack, far below the
    // 369 years between the two epochs.
    constexpr std::uint64_t kSlack = 10000000ULL;
    const std::uint64_t before = SystemClockAsFileTime();
    const std::uint64_t now = vellox::platform::UtcNowFileTime();
    const std::uint64_t after = SystemClockAsFileTime();
    EXPECT_GE(now + kSlack, before);
    EXPECT_LE(now, after + kSlack);
}

// A trace record's time is a FILETIME at its full resolution, 100 ns: a
// clock that ticked in microseconds or milliseconds would give only
// multiples of 10 or 10000 ticks.
TEST(Clock, HasTheFileTimesFullResolution) {
    bool finerThanAMicrosecond = false;
    for (int read = 0; read < 10000 && !finerThanAMicrosecond; ++read) {
        finerThanAMicrosecond = vellox::platform::UtcNowFileTime() % 10 != 0;
    }
    EXPECT_TRUE(finerThanAMicrosecond);
}

TEST(Ids, ProcessIdIsSharedAndThreadIdIsPerThread) {
    const std::uint32_t process = vellox::platform::ProcessId();
    const std::uint32_t thread = vellox::platform::ThreadId();
    EXPECT_NE(process, 0u);
    EXPECT_NE(thread, 0u);
    EXPECT_EQ(vellox::platform::ThreadId(), thread);
    std::uint32_t otherProcess = 0;
    std::uint32_t otherThread = 0;
    std::thread([&] {
        otherProcess = vellox::platform::ProcessId();
        otherThread = vellox::platform::ThreadId();
    }).join();
    EXPECT_EQ(otherProcess, process);
    EXPECT_NE(otherThread, 0u);
    EXPECT_NE(otherThread, thread);
}

}  // namespace
