// The fault-survival scenarios that need nothing but the exports: the driver
// throws, answers that it did nothing, or stalls inside a command while
// another thread calls; the management library fails, answers success
// without a list, or delivers events from inside a registration. Each runs
// over the table of fault_survival_ops.h and checks that every operation
// returns a code of its table, hands out nothing when it fails, gives back
// every adapter list, and that the next call, from another thread, works.
//
// A typed suite: the suite through the exports instantiates it with traits
// that cannot count the library's blocks; the internal suite with traits
// that can, so that there it also checks that no block is left behind.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "faults/fault_survival_ops.h"
#include "support/standins.h"
#include "support/thread_sleep.h"

namespace vellox::test::survival {

template <typename Traits>
class FaultSurvival : public StandInTest {
protected:
    void SetUp() override {
        StandInTest::SetUp();
        // The API lock exists: a lock left held shows as another thread
        // waiting.
        ASSERT_GE(WifiPanInitializeVellox(), 0);
        // The adapter tables hold the default adapters.
        ASSERT_EQ(BuildWfdAdapterListA(), 0);
        ASSERT_EQ(BuildWfdAdapterListW(), 0);
        // The callback list keeps a block of its own once it has changed.
        Register();
        Deregister();
    }
    void TearDown() override {
        KetraSim_SetRegisterHook(nullptr, nullptr);
        KetraSim_ForceRegisterResult(0, 0);
        KetraSim_ClearForcedListResult();
        WifiPanDeregisterWfdCallback(&OnEvent);
        StandInTest::TearDown();
        WifiPanUninitializeVellox();
    }

    // Runs one row under the fault in place and checks what must hold.
    Verdict Survive(const Operation& op, VELLOX_RESULT management = 0) {
        SCOPED_TRACE(op.name);
        const std::ptrdiff_t before = Traits::Outstanding();
        if (op.prepare != nullptr) op.prepare();
        const Verdict outcome = op.run();
        if (op.cleanup != nullptr) op.cleanup();
        EXPECT_TRUE(AllowedResult(op, outcome.result, management)) << std::hex << outcome.result;
        EXPECT_FALSE(outcome.wroteOnFailure) << "a failing call handed out or wrote something";
        EXPECT_EQ(KetraSim_OutstandingLists(), 0u) << "every adapter list is given back";
        EXPECT_EQ(Traits::Outstanding(), before) << "every block of the library is given back";
        return outcome;
    }

    // With the faults gone and the simulated adapter answering, the row
    // works from another thread.
    void NextCallWorks(const Operation& op) {
        SCOPED_TRACE(op.name);
        Driver().Uninstall();
        const std::ptrdiff_t before = Traits::Outstanding();
        EXPECT_EQ(OnAnotherThread(op).result, TOVAL_S_OK);
        EXPECT_EQ(Traits::Outstanding(), before);
        Driver().Install();
    }
};

TYPED_TEST_SUITE_P(FaultSurvival);

// The driver throws, answers that it did nothing (with and without a
// status), on every command.
TYPED_TEST_P(FaultSurvival, DriverFaults) {
    struct Fault {
        const char* name;
        DriverReply reply;
    };
    // A command that was not carried out fails every operation, also when
    // the driver gave no status for it.
    const Fault faults[] = {
        {"throws", DriverReply::Throws()},
        {"nothing done, no status", DriverReply::NotDone(0)},
        {"nothing done, a status", DriverReply::NotDone(0x00041BA1)},
    };
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.name);
        for (const Operation& op : Operations()) {
            if (op.uses != Uses::kDriver) continue;
            this->Driver().Reset();
            this->Driver().SetDefault(fault.reply);
            const Verdict outcome = this->Survive(op);
            EXPECT_GT(this->Driver().CallCount(), 0u) << op.name;
            EXPECT_LT(outcome.result, 0) << op.name;
            this->Driver().Reset();
            this->NextCallWorks(op);
        }
    }
}

// A command stalls inside the driver while another thread calls: the
// second call waits for the first to leave the driver, and both return
// codes of their tables.
TYPED_TEST_P(FaultSurvival, DriverStalls) {
    const Operation& dcm = Find("WifiPanWfdIsDCMCapable");
    std::vector<std::pair<const Operation*, const Operation*>> pairs;  // (stalls, waits)
    for (const Operation& op : Operations()) {
        if (op.uses == Uses::kDriver) pairs.emplace_back(&op, &dcm);
        if (op.uses != Uses::kCallbacks) pairs.emplace_back(&dcm, &op);
    }
    // Named copies, not a structured binding: clang 14 cannot capture a
    // binding in the lambdas below.
    for (const auto& pair : pairs) {
        const auto stalling = pair.first;
        const auto waiting = pair.second;
        SCOPED_TRACE(std::string(stalling->name) + " stalls, " + waiting->name + " waits");
        std::atomic<int> stalls{1};
        std::atomic<bool> inside{false};
        std::atomic<bool> left{false};
        std::atomic<std::int64_t> secondThread{0};
        std::atomic<bool> secondReturned{false};
        this->Driver().Reset();
        // The first call stays until the second has got as far as it can:
        // asleep on a lock the first holds, or (wrongly) back.
        this->Driver().SetScript([&](const DriverCall&, DriverReply&) {
            if (stalls.fetch_sub(1) != 1) return;
            inside = true;
            static_cast<void>(InBeforeAsleep(secondThread, SleepKind::kLock, std::chrono::milliseconds(50),
                                             [&] { return secondReturned.load(); }));
            left = true;
        });
        auto first = std::async(std::launch::async, [&] {
            if (stalling->prepare != nullptr) stalling->prepare();
            const Verdict outcome = stalling->run();
            if (stalling->cleanup != nullptr) stalling->cleanup();
            return outcome;
        });
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!inside && std::chrono::steady_clock::now() < giveUp) std::this_thread::yield();
        ASSERT_TRUE(inside) << "the first call never reached the driver";
        secondThread = SystemThreadId();
        if (waiting->prepare != nullptr) waiting->prepare();
        const Verdict second = waiting->run();
        secondReturned = true;
        EXPECT_TRUE(left) << "the second call ran while the first was inside the driver";
        if (waiting->cleanup != nullptr) waiting->cleanup();
        const Verdict outcome = first.get();
        EXPECT_TRUE(AllowedResult(*stalling, outcome.result)) << std::hex << outcome.result;
        EXPECT_TRUE(AllowedResult(*waiting, second.result)) << std::hex << second.result;
        this->Driver().SetScript(nullptr);
    }
}

// The management library fails (with or without a list), or answers
// success without one, over a table that holds adapters or none.
TYPED_TEST_P(FaultSurvival, ManagementFaults) {
    constexpr VELLOX_RESULT kRefused = VELLOX_CODE(0x80070057u);
    struct Fault {
        const char* name;
        bool emptyTable;
        VELLOX_RESULT result;
        bool deliverBlock;
        VELLOX_RESULT commands;  // what every command operation returns
    };
    const Fault faults[] = {
        {"fails without a list", false, kRefused, false, TOVAL_E_DEVICE_UNAVAILABLE},
        {"fails with a list", false, kRefused, true, TOVAL_E_DEVICE_UNAVAILABLE},
        {"success without a list, adapters held", false, 0, false, TOVAL_S_OK},
        {"success without a list, no adapters held", true, 0, false, TOVAL_E_DEVICE_UNAVAILABLE},
    };
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.name);
        for (const Operation& op : Operations()) {
            if (fault.emptyTable) {
                KetraSim_SetAdapters(nullptr, 0);
                ASSERT_EQ(BuildWfdAdapterListA(), 0);
                ASSERT_EQ(BuildWfdAdapterListW(), 0);
            }
            KetraSim_ForceListResult(fault.result, fault.deliverBlock ? 1 : 0);
            // The simulated adapter answers what reaches it.
            this->Driver().Uninstall();
            const std::uint32_t commands = Q52Sim_CallCount();
            const Verdict outcome = this->Survive(op, fault.result);
            if (op.uses == Uses::kDriver && op.resolvesAdapter) {
                EXPECT_EQ(outcome.result, fault.commands) << op.name;
                if (fault.commands != TOVAL_S_OK) {
                    EXPECT_EQ(Q52Sim_CallCount(), commands) << "no command sent";
                }
            } else if (op.uses == Uses::kDriver) {
                // Sent for the adapter at index 0 of the table as it stands;
                // the channel refuses it when the table is empty.
                EXPECT_EQ(outcome.result, fault.emptyTable ? TOVAL_E_FAIL : TOVAL_S_OK) << op.name;
            }
            this->Driver().Install();
            KetraSim_ClearForcedListResult();
            KetraSim_Reset();
            ASSERT_EQ(BuildWfdAdapterListA(), 0);
            ASSERT_EQ(BuildWfdAdapterListW(), 0);
            this->NextCallWorks(op);
        }
    }
}

// The management library delivers events, or changes registrations, from
// inside RegisterOvarnCallback.
namespace hook {

inline std::atomic<int> g_delivered{0};
inline void Counting(OVARN_EVENT*, void*) { ++g_delivered; }
inline OVARN_EVENT PanEvent() {
    OVARN_EVENT event{};
    const std::uint8_t pan[6] = {0x02, 0x50, 0x41, 0x4e, 0x00, 0x01};
    std::memcpy(event.abInterfaceAddress, pan, sizeof pan);
    event.dwEventCode = 0x301;
    return event;
}

}  // namespace hook

TYPED_TEST_P(FaultSurvival, EventsDuringRegistration) {
    struct Case {
        const char* name;
        std::function<void()> hook;
        VELLOX_RESULT forced;  // RegisterOvarnCallback's result; 0: not forced
        int delivered;         // events that reach the callback
        bool everyCall = false;  // the hook acts inside every RegisterOvarnCallback, not only the first
    };
    const OVARN_EVENT event = hook::PanEvent();
    const Case cases[] = {
        {"delivers on the registering thread", [&] { KetraSim_DeliverNow(&event); }, 0, 1},
        {"queues for its own thread", [&] { KetraSim_InjectEvent(&event); }, 0, 1},
        {"delivers twice, once on each thread",
         [&] {
             KetraSim_InjectEvent(&event);
             KetraSim_DeliverNow(&event);
         },
         0, 2},
        {"registers another callback",
         [] {
             OVARN_CALLBACK other{&OnEvent, nullptr};
             WifiPanRegisterWfdCallback(&other);
         },
         0, 0},
        {"deregisters the callback being registered", [] { WifiPanDeregisterWfdCallback(&hook::Counting); }, 0, 0},
        {"refuses the registration and delivers", [&] { KetraSim_DeliverNow(&event); },
         VELLOX_CODE(0x80004005u), 0},
        // Found by the events harness (a hang): the library retried the
        // refused registration for as long as each attempt changed the list.
        {"refuses every registration and registers another callback inside each",
         [] {
             OVARN_CALLBACK other{&OnEvent, nullptr};
             WifiPanRegisterWfdCallback(&other);
         },
         VELLOX_CODE(0x80004005u), 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::ptrdiff_t before = TypeParam::Outstanding();
        hook::g_delivered = 0;
        std::atomic<int> calls{0};
        const std::function<void()> action = c.hook;
        struct Context {
            std::function<void()> action;
            std::atomic<int>* calls;
            bool everyCall;
        } context{action, &calls, c.everyCall};
        KetraSim_SetRegisterHook(
            [](void* p) {
                auto* ctx = static_cast<Context*>(p);
                if ((*ctx->calls)++ == 0 || ctx->everyCall) ctx->action();
            },
            &context);
        if (c.forced != 0) KetraSim_ForceRegisterResult(1, c.forced);

        OVARN_CALLBACK record{&hook::Counting, nullptr};
        EXPECT_EQ(WifiPanRegisterWfdCallback(&record), c.forced);
        KetraSim_WaitIdle();
        EXPECT_EQ(hook::g_delivered.load(), c.delivered);

        KetraSim_SetRegisterHook(nullptr, nullptr);
        KetraSim_ForceRegisterResult(0, 0);
        WifiPanDeregisterWfdCallback(&hook::Counting);
        WifiPanDeregisterWfdCallback(&OnEvent);
        EXPECT_EQ(KetraSim_IsRegistered(), 0) << "nothing left registered";
        EXPECT_EQ(TypeParam::Outstanding(), before);
        // A registration from another thread works, and events reach it.
        const Verdict next = OnAnotherThread(Find("WifiPanRegisterWfdCallback"));
        EXPECT_EQ(next.result, TOVAL_S_OK);
        ASSERT_EQ(WifiPanRegisterWfdCallback(&record), TOVAL_S_OK);
        hook::g_delivered = 0;
        EXPECT_EQ(KetraSim_DeliverNow(&event), 1);
        EXPECT_EQ(hook::g_delivered.load(), 1);
        WifiPanDeregisterWfdCallback(&hook::Counting);
    }
}

REGISTER_TYPED_TEST_SUITE_P(FaultSurvival, DriverFaults, DriverStalls, ManagementFaults, EventsDuringRegistration);

}  // namespace vellox::test::survival
