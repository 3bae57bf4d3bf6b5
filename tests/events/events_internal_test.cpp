// Event callbacks from inside the library: allocation failures while the
// list changes, the withdrawal of the registration at unloading, the
// lifetime of the list's published copies, and forwarding without
// allocation.
#include <optional>
#include <string>
#include <vector>

#include "events/callback_list.h"
#include "events/callback_snapshot.h"
#include "events/delivery.h"
#include "events/events_recorder.h"
#include "platform/platform.h"

namespace vellox::test {
namespace {

using platform::AllocationFaults;

std::vector<OVARN_CALLBACK_FUNCTION> ListedFunctions() {
    std::vector<OVARN_CALLBACK_FUNCTION> functions;
    for (const OVARN_CALLBACK& entry : events::PublishedEntries()) functions.push_back(entry.pfnCallback);
    return functions;
}

class EventsInternalTest : public EventsFixture {
protected:
    void TearDown() override {
        AllocationFaults::Disarm();
        EventsFixture::TearDown();
    }
};

TEST_F(EventsInternalTest, AllocationFailureInRegistrationChangesNothing) {
    struct Case {
        const char* name;
        std::vector<OVARN_CALLBACK_FUNCTION> before;
        OVARN_CALLBACK_FUNCTION registering;
        int countdown;  // allocations that succeed before the one that fails
    };
    const Case cases[] = {
        {"first registration, the new list", {}, &CallbackA, 0},
        {"first registration, the copy kept to put back", {}, &CallbackA, 1},
        {"later registration", {&CallbackA, &CallbackB}, &CallbackC, 0},
        {"registering again", {&CallbackA, &CallbackB}, &CallbackA, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (OVARN_CALLBACK_FUNCTION callback : c.before) ASSERT_EQ(Register(callback), 0);
        const std::uint32_t registerCalls = KetraSim_CallCount(KETRA_SIM_CALL_REGISTER);
        const std::ptrdiff_t outstanding = AllocationFaults::Outstanding();
        Trace().Clear();

        AllocationFaults::Arm(c.countdown, 1);
        EXPECT_EQ(Register(c.registering), TOVAL_E_FAIL);
        AllocationFaults::Disarm();

        EXPECT_EQ(ListedFunctions(), c.before);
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
        for (OVARN_CALLBACK_FUNCTION callback : {&CallbackA, &CallbackB, &CallbackC}) {
            WifiPanDeregisterWfdCallback(callback);
        }
    }
}

TEST_F(EventsInternalTest, AllocationFailureInDeregistrationChangesNothing) {
    ASSERT_EQ(Register(&CallbackA), 0);
    ASSERT_EQ(Register(&CallbackB), 0);
    Trace().Clear();
    AllocationFaults::Arm(0, 1);
    EXPECT_EQ(WifiPanDeregisterWfdCallback(&CallbackA), TOVAL_E_FAIL);
    AllocationFaults::Disarm();
    EXPECT_EQ(ListedFunctions(), (std::vector<OVARN_CALLBACK_FUNCTION>{&CallbackA, &CallbackB}));
    EXPECT_EQ(KetraSim_CallCount(KETRA_SIM_CALL_DEREGISTER), 0u);
    EXPECT_EQ(Trace().Texts(), (std::vector<std::string>{
                                   "-->> WifiPanDeregisterWfdCallback()",
                                   "Vellox - WifiPanDeregisterWfdCallback: entering\r\n",
                                   "Vellox - WifiPanDeregisterWfdCallback: exiting\r\n",
                                   "<<-- WifiPanDeregisterWfdCallback()",
                               }));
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
    };
    const Case cases[] = {
        {"dynamic unload", {&CallbackA, &CallbackB}, false, 1},
        {"process exit", {&CallbackA, &CallbackB}, true, 0},
        {"nothing registered", {}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KetraSim_Reset();
        const std::ptrdiff_t outstanding = AllocationFaults::Outstanding();
        for (OVARN_CALLBACK_FUNCTION callback : c.registered) ASSERT_EQ(Register(callback), 0);

        events::ReleaseCallbackList(c.processExiting);
        EXPECT_EQ(KetraSim_CallCount(KETRA_SIM_CALL_DEREGISTER), c.withdrawals);
        EXPECT_EQ(KetraSim_IsRegistered(), c.processExiting ? 1 : 0);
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

TEST_F(EventsInternalTest, ReplacedCopiesLiveWhilePinnedAndGoInPublicationOrder) {
    ASSERT_EQ(Register(&CallbackA), 0);  // copy 1 published, earlier ones gone
    const std::ptrdiff_t outstanding = AllocationFaults::Outstanding();
    std::optional<events::PinnedList> first(std::in_place);
    ASSERT_EQ(Register(&CallbackB), 0);  // copy 2 published, copy 1 pinned
    std::optional<events::PinnedList> second(std::in_place);
    ASSERT_EQ(Register(&CallbackC), 0);  // copy 3 published, copy 2 pinned
    EXPECT_EQ(AllocationFaults::Outstanding(), outstanding + 2);
    EXPECT_EQ(first->Entries().size(), 1u);
    EXPECT_EQ(second->Entries().size(), 2u);

    // Copy 2 is unpinned first but must outlive copy 1.
    second.reset();
    EXPECT_EQ(AllocationFaults::Outstanding(), outstanding + 2);
    first.reset();
    EXPECT_EQ(AllocationFaults::Outstanding(), outstanding);
    events::WaitForWalksBefore(events::PublishedSequence());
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
