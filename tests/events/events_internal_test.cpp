// Event callbacks from inside the library: allocation failures while the
// list changes (registering a new callback may fail; moving or removing a
// listed one may not), the withdrawal of the registration at unloading, the
// lifetime of the list's arrays, and forwarding without allocation.
#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "events/callback_array.h"
#include "events/callback_list.h"
#include "events/delivery.h"
#include "events/events_recorder.h"
#include "events/walks.h"
#include "platform/platform.h"
#include "support/thread_sleep.h"

namespace vellox::test {
namespace {

using platform::AllocationFaults;

std::vector<OVARN_CALLBACK_FUNCTION> ListedFunctions() {
    std::vector<OVARN_CALLBACK_FUNCTION> functions;
    events::ForEachListedEntry([&](const OVARN_CALLBACK& entry) { functions.push_back(entry.pfnCallback); });
    return functions;
}

// Eight more callbacks, enough to fill the smallest array; each records its
// number and context.
constexpr std::size_t kNumbered = 8;

struct NumberedCall {
    std::size_t number;
    void* context;
};

std::mutex g_numberedMutex;
std::vector<NumberedCall> g_numberedCalls;
std::function<void(std::size_t)> g_numberedAction;

template <std::size_t N>
void Numbered(OVARN_EVENT*, void* context) {
    std::function<void(std::size_t)> action;
    {
        const std::lock_guard lock(g_numberedMutex);
        g_numberedCalls.push_back({N, context});
        action = g_numberedAction;
    }
    if (action) action(N);
}

template <std::size_t... N>
constexpr std::array<OVARN_CALLBACK_FUNCTION, kNumbered> MakeNumbered(std::index_sequence<N...>) {
    return {&Numbered<N>...};
}

constexpr auto kNumberedFunctions = MakeNumbered(std::make_index_sequence<kNumbered>{});

std::vector<NumberedCall> TakeNumberedCalls() {
    const std::lock_guard lock(g_numberedMutex);
    return std::exchange(g_numberedCalls, {});
}

void* Context(std::size_t value) { return reinterpret_cast<void*>(value); }

VELLOX_RESULT RegisterNumbered(std::size_t number, std::size_t context) {
    return Register(kNumberedFunctions[number], Context(context));
}

// The order and contexts one event reached, as "number:context" pairs.
std::vector<std::pair<std::size_t, std::size_t>> Reached(const std::vector<NumberedCall>& calls) {
    std::vector<std::pair<std::size_t, std::size_t>> reached;
    for (const NumberedCall& call : calls) reached.emplace_back(call.number, reinterpret_cast<std::size_t>(call.context));
    return reached;
}

class EventsInternalTest : public EventsFixture {
protected:
    void SetUp() override {
        EventsFixture::SetUp();
        Reload();
        TakeNumberedCalls();
        g_numberedAction = nullptr;
    }
    void TearDown() override {
        AllocationFaults::Disarm();
        KetraSim_WaitIdle();
        g_numberedAction = nullptr;
        for (OVARN_CALLBACK_FUNCTION function : kNumberedFunctions) WifiPanDeregisterWfdCallback(function);
        TakeNumberedCalls();
        EventsFixture::TearDown();
    }

    // As unloading and loading again leave it: no array yet. Nothing is
    // registered between tests, so this makes no management call.
    static void Reload() {
        events::ReleaseCallbackList(false);
        events::InitializeCallbackList();
    }

    // All eight numbered callbacks, context = number: the array is full.
    static void FillTheArray() {
        for (std::size_t i = 0; i < kNumbered; ++i) ASSERT_EQ(RegisterNumbered(i, i), 0);
    }

    static std::vector<std::pair<std::size_t, std::size_t>> DeliverAndTake(std::uint32_t id) {
        TakeNumberedCalls();
        const OVARN_EVENT event = MakeEvent(kPanAddress, 1, id);
        EXPECT_EQ(KetraSim_InjectEvent(&event), 1);
        KetraSim_WaitIdle();
        return Reached(TakeNumberedCalls());
    }
};

using Reach = std::vector<std::pair<std::size_t, std::size_t>>;

// Only a registration that adds an entry to a full array (or to none)
// allocates: the larger array and its spare, both or neither.
TEST_F(EventsInternalTest, AllocationFailureInANewRegistrationChangesNothing) {
    struct Case {
        const char* name;
        std::size_t before;  // numbered callbacks registered first
        int countdown;       // allocations that succeed before the one that fails
    };
    const Case cases[] = {
        {"first registration, the array", 0, 0},
        {"first registration, its spare", 0, 1},
        {"ninth registration, the larger array", kNumbered, 0},
        {"ninth registration, its spare", kNumbered, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reload();
        for (std::size_t i = 0; i < c.before; ++i) ASSERT_EQ(RegisterNumbered(i, i), 0);
        const std::vector<OVARN_CALLBACK_FUNCTION> before = ListedFunctions();
        const std::uint32_t registerCalls = KetraSim_CallCount(KETRA_SIM_CALL_REGISTER);
        const std::ptrdiff_t outstanding = AllocationFaults::Outstanding();
        Trace().Clear();

        AllocationFaults::Arm(c.countdown, 1);
        EXPECT_EQ(Register(&CallbackA), TOVAL_E_FAIL);
        AllocationFaults::Disarm();

        EXPECT_EQ(ListedFunctions(), before);
        EXPECT_EQ(KetraSim_CallCount(KETRA_SIM_CALL_REGISTER), registerCalls);
        EXPECT_EQ(AllocationFaults::Outstanding(), outstanding);
        EXPECT_EQ(Trace().Texts(), (std::vector<std::string>{
                                       "-->> WifiPanRegisterWfdCallback()",
                                       "Vellox - WifiPanRegisterWfdCallback entering\r\n",
                                       "Vellox - WifiPanRegisterWfdCallback: pOvarnCallback appears valid...\r\n",
                                       "Vellox - WifiPanRegisterWfdCallback: caught exception\r\n",
                                       "Vellox - WifiPanRegisterWfdCallback: exiting\r\n",
                                       "<<-- WifiPanRegisterWfdCallback()",
                                   }));
        // Once memory is back, the same registration succeeds.
        EXPECT_EQ(Register(&CallbackA), 0);
        for (OVARN_CALLBACK_FUNCTION function : kNumberedFunctions) WifiPanDeregisterWfdCallback(function);
        WifiPanDeregisterWfdCallback(&CallbackA);
    }
}

// Moving a listed callback to the end and removing one need no memory while
// no walk reads the spare: with every allocation failing, a run that moves
// entries through a full array (repacked into its spare each time) and
// removes them all succeeds and tries no allocation at all.
TEST_F(EventsInternalTest, MovingAndRemovingNeedNoMemory) {
    FillTheArray();
    Reach expected;
    for (std::size_t i = 0; i < kNumbered; ++i) expected.emplace_back(i, i);
    const std::size_t allocations = AllocationFaults::Allocations();
    AllocationFaults::Arm(0, -1);
    for (std::size_t move = 0; move < 20; ++move) {
        const std::size_t number = (move * 3) % kNumbered;
        const std::size_t context = 100 + move;
        ASSERT_EQ(RegisterNumbered(number, context), 0);
        std::erase_if(expected, [&](const auto& e) { return e.first == number; });
        expected.emplace_back(number, context);
    }
    for (std::size_t number = 0; number < kNumbered; number += 2) {
        ASSERT_EQ(WifiPanDeregisterWfdCallback(kNumberedFunctions[number]), 0);
        std::erase_if(expected, [&](const auto& e) { return e.first == number; });
    }
    EXPECT_EQ(AllocationFaults::Allocations(), allocations);
    AllocationFaults::Disarm();
    EXPECT_EQ(DeliverAndTake(1), expected);

    AllocationFaults::Arm(0, -1);
    for (std::size_t number = 1; number < kNumbered; number += 2) {
        ASSERT_EQ(WifiPanDeregisterWfdCallback(kNumberedFunctions[number]), 0);
    }
    EXPECT_EQ(AllocationFaults::Allocations(), allocations);
    AllocationFaults::Disarm();
    EXPECT_EQ(KetraSim_IsRegistered(), 0);
    EXPECT_TRUE(DeliverAndTake(2).empty());
}

// A move into a full array whose spare a walk still reads needs a fresh
// array. Without memory, outside a delivery it waits for that walk and then
// uses the spare; inside a delivery, which must not wait, it gives the entry
// its new context where it stands.
TEST_F(EventsInternalTest, AMoveWithoutMemoryWaitsOrKeepsThePlace) {
    FillTheArray();
    // A delivery held inside callback 7 (on the stand-in's thread) reads
    // the array that the first move below replaces.
    std::promise<void> entered;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> holding{true};
    g_numberedAction = [&](std::size_t number) {
        if (number == 7 && holding.exchange(false)) {
            entered.set_value();
            released.wait();
        }
    };
    const OVARN_EVENT held = MakeEvent(kPanAddress, 1, 1);
    ASSERT_EQ(KetraSim_InjectEvent(&held), 1);
    entered.get_future().wait();

    ASSERT_EQ(RegisterNumbered(0, 100), 0);  // into the spare; the old array is walked
    AllocationFaults::Arm(0, -1);
    std::atomic<bool> moved{false};
    std::atomic<std::int64_t> moverThread{0};
    VELLOX_RESULT result = -1;
    std::thread mover([&] {
        moverThread = vellox::test::SystemThreadId();
        result = RegisterNumbered(1, 101);
        moved = true;
    });
    // Waits for the held delivery, asleep between its looks at it.
    EXPECT_FALSE(vellox::test::InBeforeAsleep(moverThread, vellox::test::SleepKind::kPause,
                                              std::chrono::milliseconds(50), [&] { return moved.load(); }));
    release.set_value();
    mover.join();
    AllocationFaults::Disarm();
    EXPECT_EQ(result, 0);
    KetraSim_WaitIdle();
    g_numberedAction = nullptr;
    EXPECT_EQ(DeliverAndTake(2), (Reach{{2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {0, 100}, {1, 101}}));

    // Inside a delivery: callback 2 moves 3 (into the spare, which the
    // delivery's own walk then reads) and then 4, with no memory.
    std::vector<VELLOX_RESULT> inside;
    g_numberedAction = [&](std::size_t number) {
        if (number != 2 || !inside.empty()) return;
        AllocationFaults::Arm(0, -1);
        inside.push_back(RegisterNumbered(3, 103));
        inside.push_back(RegisterNumbered(4, 104));
        AllocationFaults::Disarm();
    };
    DeliverAndTake(3);
    EXPECT_EQ(inside, (std::vector<VELLOX_RESULT>{0, 0}));
    g_numberedAction = nullptr;
    EXPECT_EQ(DeliverAndTake(4), (Reach{{2, 2}, {4, 104}, {5, 5}, {6, 6}, {7, 7}, {0, 100}, {1, 101}, {3, 103}}));
}

TEST_F(EventsInternalTest, TheLibraryRegistersItsInternalCallbackWithNoContext) {
    ASSERT_EQ(Register(&CallbackA, reinterpret_cast<void*>(0xA)), 0);
    EXPECT_EQ(KetraSim_RegisteredFunction(), reinterpret_cast<void*>(&events::InternalZAROEventCallback));
    EXPECT_EQ(KetraSim_RegisteredContext(), nullptr);
}

TEST_F(EventsInternalTest, UnloadingWithdrawsARegistrationStillHeld) {
    struct Case {
        const char* name;
        std::vector<OVARN_CALLBACK_FUNCTION> registered;
        bool processExiting;
        std::uint32_t withdrawals;
        bool withdrawalThrows = false;  // the management library throws after withdrawing
    };
    const Case cases[] = {
        {"dynamic unload", {&CallbackA, &CallbackB}, false, 1},
        {"process exit", {&CallbackA, &CallbackB}, true, 0},
        {"nothing registered", {}, false, 0},
        {"dynamic unload, the withdrawal throws", {&CallbackA, &CallbackB}, false, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KetraSim_Reset();
        const std::ptrdiff_t outstanding = AllocationFaults::Outstanding();
        for (OVARN_CALLBACK_FUNCTION callback : c.registered) ASSERT_EQ(Register(callback), 0);
        const std::ptrdiff_t registeredBlocks = AllocationFaults::Outstanding();
        if (c.withdrawalThrows) {
            KetraSim_SetDeregisterHook([](void*) { throw std::runtime_error("management library fault"); }, nullptr);
        }

        events::ReleaseCallbackList(c.processExiting);
        KetraSim_SetDeregisterHook(nullptr, nullptr);
        EXPECT_EQ(KetraSim_CallCount(KETRA_SIM_CALL_DEREGISTER), c.withdrawals);
        EXPECT_EQ(KetraSim_IsRegistered(), c.processExiting ? 1 : 0);
        if (c.processExiting) {
            // Left to the process's end as it stood: nothing freed, which
            // could hang in an allocator whose lock an ended thread holds.
            EXPECT_EQ(ListedFunctions(), c.registered);
            EXPECT_EQ(AllocationFaults::Outstanding(), registeredBlocks);
            // This process goes on: released for the cases after it.
            events::ReleaseCallbackList(false);
        }
        EXPECT_TRUE(ListedFunctions().empty());
        EXPECT_LE(AllocationFaults::Outstanding(), outstanding);

        // Loaded again: the first registration registers anew.
        events::InitializeCallbackList();
        KetraSim_Reset();
        ASSERT_EQ(Register(&CallbackC), 0);
        EXPECT_EQ(KetraSim_CallCount(KETRA_SIM_CALL_REGISTER), 1u);
        ASSERT_EQ(WifiPanDeregisterWfdCallback(&CallbackC), 0);
    }
}

// At process exit on Windows the other threads have been ended where they
// stood, one perhaps inside a change of the list with the events lock held
// for good. Unloading then must not wait for the lock (the exit would hang):
// it leaves the list, and the registration, to the process's end. Here a
// thread holds the lock until the unloading has returned or given up.
TEST_F(EventsInternalTest, ProcessExitDoesNotWaitForTheEventsLock) {
    ASSERT_EQ(Register(&CallbackA), 0);
    std::promise<void> held;
    std::promise<void> letGo;
    std::thread holder([&] {
        events::g_changeLock.Lock();
        held.set_value();
        letGo.get_future().wait();
        events::g_changeLock.Unlock();
    });
    held.get_future().wait();

    auto unloading = std::async(std::launch::async, [] { events::ReleaseCallbackList(true); });
    const bool returnedWhileHeld = unloading.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    letGo.set_value();
    unloading.get();
    holder.join();

    EXPECT_TRUE(returnedWhileHeld);
    EXPECT_EQ(ListedFunctions(), std::vector<OVARN_CALLBACK_FUNCTION>{&CallbackA});
    EXPECT_EQ(KetraSim_IsRegistered(), 1);
    EXPECT_EQ(KetraSim_CallCount(KETRA_SIM_CALL_DEREGISTER), 0u);
}

// An array replaced while a walk may read it stays until that walk has
// ended, and goes at the next change after it.
TEST_F(EventsInternalTest, ReplacedArraysLiveUntilTheirWalksEnd) {
    FillTheArray();
    const std::ptrdiff_t outstanding = AllocationFaults::Outstanding();  // the array and its spare
    std::optional<events::WalkScope> walk(std::in_place);
    ASSERT_EQ(RegisterNumbered(0, 100), 0);  // into the spare
    EXPECT_EQ(AllocationFaults::Outstanding(), outstanding);
    ASSERT_EQ(RegisterNumbered(1, 101), 0);  // the spare is walked: a fresh array
    EXPECT_EQ(AllocationFaults::Outstanding(), outstanding + 1);
    ASSERT_EQ(RegisterNumbered(2, 102), 0);  // again
    EXPECT_EQ(AllocationFaults::Outstanding(), outstanding + 2);
    walk.reset();
    ASSERT_EQ(RegisterNumbered(3, 103), 0);  // the walk has ended: given back
    EXPECT_EQ(AllocationFaults::Outstanding(), outstanding);
}

// The same when the list outgrows its array: the array and the spare that
// a ninth entry replaces stay while a walk may read them, beside the larger
// pair, and go at the next change after it.
TEST_F(EventsInternalTest, ArraysReplacedByALargerPairLiveUntilTheirWalksEnd) {
    FillTheArray();
    const std::ptrdiff_t outstanding = AllocationFaults::Outstanding();  // the array and its spare
    {
        const events::WalkScope walk;
        ASSERT_EQ(Register(&CallbackA), 0);  // a ninth entry: the larger array and its spare
        EXPECT_EQ(AllocationFaults::Outstanding(), outstanding + 2);
    }
    ASSERT_EQ(RegisterNumbered(0, 100), 0);  // the walk has ended: the old pair given back
    EXPECT_EQ(AllocationFaults::Outstanding(), outstanding);
    EXPECT_EQ(DeliverAndTake(1), (Reach{{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {0, 100}}));
    EXPECT_EQ(Order(1), "A");
    ASSERT_EQ(WifiPanDeregisterWfdCallback(&CallbackA), 0);
}

// A walk nested in another on the same thread (a delivery inside a
// callback) is covered by the outer one: its end must not end the outer
// walk's mark, on the fast way and on the fallback alike.
TEST_F(EventsInternalTest, ANestedWalkEndsNotTheOuterOne) {
    struct Case {
        const char* name;
        int depth;  // walks open at once, outermost first
    };
    const Case cases[] = {{"one", 1}, {"two", 2}, {"three", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(events::InsideWalk());
        std::vector<std::optional<events::WalkScope>> walks(static_cast<std::size_t>(c.depth));
        for (auto& walk : walks) walk.emplace();
        EXPECT_TRUE(events::InsideWalk());
        const std::uint64_t epoch = events::EndEpoch();
        // Ended innermost first: until the outermost has gone, a change
        // before them must still wait.
        for (std::size_t i = walks.size(); i-- > 0;) {
            EXPECT_FALSE(events::WalksEnded(epoch)) << "with " << i + 1 << " open";
            EXPECT_TRUE(events::InsideWalk());
            walks[i].reset();
        }
        EXPECT_FALSE(events::InsideWalk());
        EXPECT_TRUE(events::WalksEnded(epoch));
        // A walk begun after the change sees it: nothing waits for it.
        const events::WalkScope later;
        EXPECT_TRUE(events::WalksEnded(epoch));
    }
}

// A removal while no walk reads the spare repacks the list, so that events
// do not pass over removed entries; while a walk reads the spare it marks
// the entry in place, and the held walk still calls what it began with.
TEST_F(EventsInternalTest, ARemovalRepacksWhenTheSpareIsFree) {
    const auto written = [] {
        const events::CallbackArray* array = events::g_publishedArray.load();
        return array == nullptr ? 0u : events::ArrayCounts::From(array->counts.load()).used;
    };
    FillTheArray();
    for (std::size_t number = 0; number < kNumbered; number += 2) {
        ASSERT_EQ(WifiPanDeregisterWfdCallback(kNumberedFunctions[number]), 0);
    }
    EXPECT_EQ(written(), 4u);
    EXPECT_EQ(DeliverAndTake(1), (Reach{{1, 1}, {3, 3}, {5, 5}, {7, 7}}));

    // A walk that reads the array while the first removal repacks it, and
    // so keeps the spare busy for the second.
    std::optional<std::vector<OVARN_CALLBACK_FUNCTION>> seen;
    {
        const events::WalkScope walk;
        ASSERT_EQ(WifiPanDeregisterWfdCallback(kNumberedFunctions[1]), 0);  // the walk is this thread's
        EXPECT_EQ(written(), 3u);
        ASSERT_EQ(WifiPanDeregisterWfdCallback(kNumberedFunctions[3]), 0);
        EXPECT_EQ(written(), 3u);  // marked, not repacked
        std::vector<OVARN_CALLBACK_FUNCTION> called;
        events::ForEachListed([&](OVARN_CALLBACK_FUNCTION callback, void*) { called.push_back(callback); });
        seen = called;
    }
    EXPECT_EQ(*seen, (std::vector<OVARN_CALLBACK_FUNCTION>{kNumberedFunctions[5], kNumberedFunctions[7]}));
    EXPECT_EQ(DeliverAndTake(2), (Reach{{5, 5}, {7, 7}}));
    ASSERT_EQ(WifiPanDeregisterWfdCallback(kNumberedFunctions[5]), 0);  // the walk has ended: repacked
    EXPECT_EQ(written(), 1u);
    EXPECT_EQ(DeliverAndTake(3), (Reach{{7, 7}}));
}

TEST_F(EventsInternalTest, ForwardingAllocatesNothing) {
    for (OVARN_CALLBACK_FUNCTION callback : {&CallbackA, &CallbackB, &CallbackC}) ASSERT_EQ(Register(callback), 0);
    const std::size_t allocations = AllocationFaults::Allocations();
    for (std::uint32_t id = 1; id <= 10; ++id) {
        const OVARN_EVENT event = MakeEvent(id % 2 == 0 ? kPanAddress : kOtherAddress, 1, id);
        ASSERT_EQ(KetraSim_DeliverNow(&event), 1);
    }
    EXPECT_EQ(AllocationFaults::Allocations(), allocations);
    EXPECT_EQ(Calls().size(), 15u);
}

}  // namespace
}  // namespace vellox::test
