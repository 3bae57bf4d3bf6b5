// Deliveries on more threads than the library has reader slots (64): the
// threads left without one walk the list through the shared counters. Their
// events still reach every callback, nested deliveries on them end cleanly,
// and a deregistration still waits for such a delivery that may call the
// callback, and is never followed by a call of it. A process of its own:
// the slots, once taken, stay taken for its life.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "events/events_recorder.h"
#include "support/thread_sleep.h"

namespace vellox::test {
namespace {

// More than the slots, so that at least the threads started after these
// have none, whichever threads of the process took slots before.
constexpr int kKeepers = 80;

// Threads that each delivered one event, and so took a slot if one was
// left, and stay alive (a thread id, and with it its slot, is not reused
// while the thread lives) until the test lets them go.
class SlotKeepers {
public:
    SlotKeepers() {
        const OVARN_EVENT event = MakeEvent(kPanAddress, 1, kKeeperEvent);
        for (int i = 0; i < kKeepers; ++i) {
            threads_.emplace_back([this, event] {
                OVARN_EVENT copy = event;
                const int delivered = KetraSim_DeliverNow(&copy);
                std::unique_lock lock(mutex_);
                if (delivered == 1) ++delivered_;
                changed_.notify_all();
                changed_.wait(lock, [this] { return released_; });
            });
        }
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return delivered_ == kKeepers; });
    }
    ~SlotKeepers() {
        {
            const std::lock_guard lock(mutex_);
            released_ = true;
        }
        changed_.notify_all();
        for (std::thread& thread : threads_) thread.join();
    }
    SlotKeepers(const SlotKeepers&) = delete;
    SlotKeepers& operator=(const SlotKeepers&) = delete;

    static constexpr std::uint32_t kKeeperEvent = 0xFFFF;

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int delivered_ = 0;
    bool released_ = false;
    std::vector<std::thread> threads_;
};

class OverflowWalksTest : public EventsFixture {
protected:
    void SetUp() override {
        EventsFixture::SetUp();
        ASSERT_EQ(Register(&CallbackA), 0);
        keepers_ = std::make_unique<SlotKeepers>();
        CallRecord::Get().Clear();
    }
    void TearDown() override {
        keepers_.reset();
        EventsFixture::TearDown();
    }

    // On a fresh thread, which finds no slot.
    static void DeliverOnANewThread(const OVARN_EVENT& event) {
        std::thread([event] {
            OVARN_EVENT copy = event;
            EXPECT_EQ(KetraSim_DeliverNow(&copy), 1);
        }).join();
    }

private:
    std::unique_ptr<SlotKeepers> keepers_;
};

TEST_F(OverflowWalksTest, EventsReachEveryCallbackInOrder) {
    ASSERT_EQ(Register(&CallbackB), 0);
    ASSERT_EQ(Register(&CallbackC), 0);
    DeliverOnANewThread(MakeEvent(kPanAddress, 1, 1));
    EXPECT_EQ(Order(1), "ABC");
    ASSERT_EQ(Register(&CallbackA), 0);
    DeliverOnANewThread(MakeEvent(kPanAddress, 1, 2));
    EXPECT_EQ(Order(2), "BCA");
}

// A callback that delivers another event from inside its own delivery: the
// inner walk ends without ending the outer one, so that a deregistration
// begun after the inner delivery, while the outer one still runs, waits for
// the outer one; once both are done it has returned.
TEST_F(OverflowWalksTest, NestedDeliveryEndsNotTheOuterOne) {
    ASSERT_EQ(Register(&CallbackB), 0);
    std::thread deregistering;
    std::atomic<bool> returned{false};
    std::atomic<std::int64_t> deregisterer{0};
    bool returnedInside = true;
    std::size_t callsWhenReturned = 0;
    CallRecord::Get().SetAction('A', [&](OVARN_EVENT* event) {
        if (EventId(*event) != 1) return;
        OVARN_EVENT inner = MakeEvent(kPanAddress, 1, 2);
        EXPECT_EQ(KetraSim_DeliverNow(&inner), 1);
        deregistering = std::thread([&] {
            deregisterer = vellox::test::SystemThreadId();
            EXPECT_EQ(WifiPanDeregisterWfdCallback(&CallbackB), 0);
            callsWhenReturned = Calls().size();
            returned = true;
        });
        // Asleep between its looks at this delivery, or (wrongly) back.
        returnedInside = vellox::test::InBeforeAsleep(deregisterer, vellox::test::SleepKind::kPause,
                                                      std::chrono::milliseconds(100), [&] { return returned.load(); });
    });
    DeliverOnANewThread(MakeEvent(kPanAddress, 1, 1));
    deregistering.join();
    CallRecord::Get().SetAction('A', nullptr);
    EXPECT_FALSE(returnedInside) << "returned while the outer delivery, which may call the callback, was running";
    EXPECT_EQ(Order(2), "AB");
    EXPECT_EQ(Calls().size(), callsWhenReturned);
    DeliverOnANewThread(MakeEvent(kPanAddress, 1, 3));
    EXPECT_EQ(Order(3), "A");
}

// A delivery held inside A may still call B behind it: the deregistration of
// B waits for it, and B is not called after the deregistration returned.
TEST_F(OverflowWalksTest, DeregistrationWaitsForADeliveryWithoutASlot) {
    ASSERT_EQ(Register(&CallbackB), 0);
    std::mutex mutex;
    std::condition_variable changed;
    bool inside = false;
    bool release = false;
    CallRecord::Get().SetAction('A', [&](OVARN_EVENT* event) {
        if (EventId(*event) != 1) return;
        std::unique_lock lock(mutex);
        inside = true;
        changed.notify_all();
        changed.wait(lock, [&] { return release; });
    });
    std::thread delivering([] {
        OVARN_EVENT event = MakeEvent(kPanAddress, 1, 1);
        EXPECT_EQ(KetraSim_DeliverNow(&event), 1);
    });
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return inside; });
    }

    std::atomic<bool> returned{false};
    std::atomic<std::size_t> callsWhenReturned{0};
    std::atomic<std::int64_t> deregisterer{0};
    std::thread deregistering([&] {
        deregisterer = vellox::test::SystemThreadId();
        EXPECT_EQ(WifiPanDeregisterWfdCallback(&CallbackB), 0);
        callsWhenReturned = Calls().size();
        returned = true;
    });
    // Asleep between its looks at the delivery, or (wrongly) back.
    EXPECT_FALSE(vellox::test::InBeforeAsleep(deregisterer, vellox::test::SleepKind::kPause,
                                              std::chrono::milliseconds(100), [&] { return returned.load(); }))
        << "returned while a delivery that may call the callback was running";
    {
        const std::lock_guard lock(mutex);
        release = true;
    }
    changed.notify_all();
    delivering.join();
    deregistering.join();
    EXPECT_EQ(Calls().size(), callsWhenReturned.load());
}

// Deliveries without a slot run all the time, on two threads, while another
// callback is registered and deregistered over and over: every
// deregistration returns although new walks keep beginning, and none is
// followed by a call of the callback.
TEST_F(OverflowWalksTest, ChurnUnderContinuousDeliveries) {
    static std::atomic<bool> s_deregistered{true};
    static std::atomic<std::uint32_t> s_lateCalls{0};
    s_deregistered = true;
    s_lateCalls = 0;
    const OVARN_CALLBACK_FUNCTION churned = [](OVARN_EVENT*, void*) {
        if (s_deregistered.load()) ++s_lateCalls;
    };
    std::atomic<bool> stop{false};
    std::vector<std::thread> deliverers;
    for (int i = 0; i < 2; ++i) {
        deliverers.emplace_back([&stop] {
            while (!stop.load()) {
                OVARN_EVENT event = MakeEvent(kPanAddress, 1, 7);
                KetraSim_DeliverNow(&event);
            }
        });
    }
    for (int cycle = 0; cycle < 200; ++cycle) {
        s_deregistered = false;
        ASSERT_EQ(Register(churned), 0);
        ASSERT_EQ(WifiPanDeregisterWfdCallback(churned), 0);
        s_deregistered = true;
    }
    stop = true;
    for (std::thread& thread : deliverers) thread.join();
    EXPECT_EQ(s_lateCalls.load(), 0u);
}

}  // namespace
}  // namespace vellox::test
