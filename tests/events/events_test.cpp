// Event callbacks through the exports: registration and deregistration with
// their results, messages and management-library calls; the PAN filter;
// forwarding order and copies; changes made from inside a delivery and
// during the management library's own calls.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "events/events_recorder.h"
#include "support/thread_sleep.h"

namespace vellox::test {
namespace {

constexpr std::uint32_t kInfo = 53;
constexpr std::uint8_t kUnknownAddress[6] = {0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc};
constexpr VELLOX_RESULT kRefused = VELLOX_CODE(0x80004005u);

const std::string kRegEntry = "-->> WifiPanRegisterWfdCallback()";
const std::string kRegExit = "<<-- WifiPanRegisterWfdCallback()";
const std::string kRegEntering = "Vellox - WifiPanRegisterWfdCallback entering\r\n";
const std::string kRegInvalid = "Vellox - WifiPanRegisterWfdCallback: invalid parameter\r\n";
const std::string kRegValid = "Vellox - WifiPanRegisterWfdCallback: pOvarnCallback appears valid...\r\n";
const std::string kRegCalling = "Vellox - WifiPanRegisterWfdCallback: Calling RegisterOvarnCallback...\r\n";
const std::string kRegFailed = "Vellox - WifiPanRegisterWfdCallback: RegisterOvarnCallback failed\r\n";
const std::string kRegAlready = "Vellox - WifiPanRegisterWfdCallback: OvarnPanCallback already registered\r\n";
const std::string kRegCaught = "Vellox - WifiPanRegisterWfdCallback: caught exception\r\n";
const std::string kRegExiting = "Vellox - WifiPanRegisterWfdCallback: exiting\r\n";
const std::string kDeregEntry = "-->> WifiPanDeregisterWfdCallback()";
const std::string kDeregExit = "<<-- WifiPanDeregisterWfdCallback()";
const std::string kDeregEntering = "Vellox - WifiPanDeregisterWfdCallback: entering\r\n";
const std::string kDeregExiting = "Vellox - WifiPanDeregisterWfdCallback: exiting\r\n";

std::uint32_t ManagementCalls(int which) { return KetraSim_CallCount(which); }

class EventsTest : public EventsFixture {
protected:
    // Every message written since the last Clear must be at level 53, from
    // the library's one source file; returns their texts.
    std::vector<std::string> InfoTexts() {
        std::vector<std::string> texts;
        for (const TraceMessage& message : Trace().Messages()) {
            EXPECT_EQ(message.level, kInfo) << message.text;
            EXPECT_EQ(message.file, "Vellox.cpp");
            texts.push_back(message.text);
        }
        return texts;
    }
};

// --- Registration -----------------------------------------------------------

TEST_F(EventsTest, InvalidRecordsAreRefusedAndLeaveTheListAlone) {
    ASSERT_EQ(Register(&CallbackA, reinterpret_cast<void*>(0xA)), 0);
    OVARN_CALLBACK nullFunction{nullptr, reinterpret_cast<void*>(0xB)};
    for (OVARN_CALLBACK* record : {static_cast<OVARN_CALLBACK*>(nullptr), &nullFunction}) {
        Trace().Clear();
        EXPECT_EQ(WifiPanRegisterWfdCallback(record), TOVAL_E_INVALID_PARAMETER);
        EXPECT_EQ(InfoTexts(), (std::vector<std::string>{kRegEntry, kRegEntering, kRegInvalid, kRegExiting, kRegExit}));
    }
    EXPECT_EQ(ManagementCalls(KETRA_SIM_CALL_REGISTER), 1u);
    Deliver(MakeEvent(kPanAddress, 1));
    ASSERT_EQ(Order(), "A");
    EXPECT_EQ(Calls()[0].context, reinterpret_cast<void*>(0xA));
}

TEST_F(EventsTest, FirstRegistrationRegistersWithTheManagementLibraryAndReturnsItsResult) {
    struct Case {
        bool force;
        VELLOX_RESULT forced;
    };
    for (const Case& c : {Case{false, 0}, Case{true, 7}}) {
        SCOPED_TRACE(c.forced);
        KetraSim_Reset();
        KetraSim_ForceRegisterResult(c.force ? 1 : 0, c.forced);
        Trace().Clear();
        EXPECT_EQ(Register(&CallbackA), c.forced);
        EXPECT_EQ(InfoTexts(),
                  (std::vector<std::string>{kRegEntry, kRegEntering, kRegValid, kRegCalling, kRegExiting, kRegExit}));
        EXPECT_EQ(ManagementCalls(KETRA_SIM_CALL_REGISTER), 1u);
        EXPECT_EQ(KetraSim_IsRegistered(), 1);
        EXPECT_EQ(KetraSim_RegisteredContext(), nullptr);
        EXPECT_NE(KetraSim_RegisteredFunction(), reinterpret_cast<void*>(&CallbackA));
        ASSERT_EQ(WifiPanDeregisterWfdCallback(&CallbackA), 0);
        KetraSim_ForceRegisterResult(0, 0);
    }
}

TEST_F(EventsTest, LaterRegistrationsReturnZeroWithoutManagementCall) {
    ASSERT_EQ(Register(&CallbackA), 0);
    KetraSim_ForceRegisterResult(1, kRefused);  // would show if it were called
    for (OVARN_CALLBACK_FUNCTION callback : {&CallbackB, &CallbackC, &CallbackA}) {
        Trace().Clear();
        EXPECT_EQ(Register(callback), 0);
        EXPECT_EQ(InfoTexts(),
                  (std::vector<std::string>{kRegEntry, kRegEntering, kRegValid, kRegAlready, kRegExiting, kRegExit}));
    }
    EXPECT_EQ(ManagementCalls(KETRA_SIM_CALL_REGISTER), 1u);
}

TEST_F(EventsTest, RefusedFirstRegistrationTakesTheEntryOut) {
    KetraSim_ForceRegisterResult(1, kRefused);
    Trace().Clear();
    EXPECT_EQ(Register(&CallbackA), kRefused);
    EXPECT_EQ(InfoTexts(), (std::vector<std::string>{kRegEntry, kRegEntering, kRegValid, kRegCalling, kRegFailed,
                                                     kRegExiting, kRegExit}));
    EXPECT_EQ(KetraSim_IsRegistered(), 0);

    // The next registration, of another callback, tries again rather than
    // reporting success with nothing registered.
    KetraSim_ForceRegisterResult(0, 0);
    EXPECT_EQ(Register(&CallbackB), 0);
    EXPECT_EQ(ManagementCalls(KETRA_SIM_CALL_REGISTER), 2u);
    EXPECT_EQ(KetraSim_IsRegistered(), 1);
    Deliver(MakeEvent(kPanAddress, 1));
    EXPECT_EQ(Order(), "B");
}

TEST_F(EventsTest, ExceptionFromTheManagementLibraryIsCaughtAndTheEntryTakenOut) {
    KetraSim_SetRegisterHook([](void*) { throw std::runtime_error("management library fault"); }, nullptr);
    Trace().Clear();
    EXPECT_EQ(Register(&CallbackA), TOVAL_E_FAIL);
    EXPECT_EQ(InfoTexts(), (std::vector<std::string>{kRegEntry, kRegEntering, kRegValid, kRegCalling, kRegCaught,
                                                     kRegExiting, kRegExit}));

    KetraSim_SetRegisterHook(nullptr, nullptr);
    EXPECT_EQ(Register(&CallbackB), 0);
    EXPECT_EQ(ManagementCalls(KETRA_SIM_CALL_REGISTER), 2u);
    Deliver(MakeEvent(kPanAddress, 1));
    EXPECT_EQ(Order(), "B");
}

TEST_F(EventsTest, RegisteringAgainMovesTheEntryToTheEndWithTheNewContext) {
    void* const first = reinterpret_cast<void*>(0x1);
    void* const later = reinterpret_cast<void*>(0x2);
    ASSERT_EQ(Register(&CallbackA, first), 0);
    ASSERT_EQ(Register(&CallbackB), 0);
    ASSERT_EQ(Register(&CallbackC), 0);
    Deliver(MakeEvent(kPanAddress, 1, 1));
    EXPECT_EQ(Order(1), "ABC");

    ASSERT_EQ(Register(&CallbackA, later), 0);
    Deliver(MakeEvent(kPanAddress, 1, 2));
    EXPECT_EQ(Order(2), "BCA");
    const std::vector<RecordedCall> calls = Calls();
    EXPECT_EQ(calls.front().context, first);
    EXPECT_EQ(calls.back().context, later);
}

TEST_F(EventsTest, SameFunctionFromTwoCallersIsOneEntryRemovedByOneDeregistration) {
    ASSERT_EQ(Register(&CallbackA, reinterpret_cast<void*>(0x1)), 0);
    ASSERT_EQ(Register(&CallbackA, reinterpret_cast<void*>(0x2)), 0);
    Deliver(MakeEvent(kPanAddress, 1));
    ASSERT_EQ(Order(), "A");
    EXPECT_EQ(Calls()[0].context, reinterpret_cast<void*>(0x2));

    EXPECT_EQ(WifiPanDeregisterWfdCallback(&CallbackA), 0);
    EXPECT_EQ(ManagementCalls(KETRA_SIM_CALL_DEREGISTER), 1u);
    EXPECT_EQ(KetraSim_IsRegistered(), 0);
}

TEST_F(EventsTest, TheCallersRecordIsCopied) {
    OVARN_CALLBACK record{&CallbackA, reinterpret_cast<void*>(0x1)};
    ASSERT_EQ(WifiPanRegisterWfdCallback(&record), 0);
    record = OVARN_CALLBACK{&CallbackB, reinterpret_cast<void*>(0x2)};
    Deliver(MakeEvent(kPanAddress, 1));
    ASSERT_EQ(Order(), "A");
    EXPECT_EQ(Calls()[0].context, reinterpret_cast<void*>(0x1));
}

// --- Deregistration ---------------------------------------------------------

TEST_F(EventsTest, DeregisteringNullIsRefusedAndCallsNothing) {
    ASSERT_EQ(Register(&CallbackA), 0);
    Trace().Clear();
    EXPECT_EQ(WifiPanDeregisterWfdCallback(nullptr), TOVAL_E_INVALID_PARAMETER);
    EXPECT_EQ(InfoTexts(), (std::vector<std::string>{kDeregEntry, kDeregEntering, kDeregExiting, kDeregExit}));
    EXPECT_EQ(ManagementCalls(KETRA_SIM_CALL_DEREGISTER), 0u);
    Deliver(MakeEvent(kPanAddress, 1));
    EXPECT_EQ(Order(), "A");
}

TEST_F(EventsTest, DeregisteringWhileOthersStayReturnsZeroAndCallsNothing) {
    ASSERT_EQ(Register(&CallbackA), 0);
    ASSERT_EQ(Register(&CallbackB), 0);
    ASSERT_EQ(Register(&CallbackC), 0);
    struct Case {
        OVARN_CALLBACK_FUNCTION callback;
        const char* left;
    };
    // An unknown callback first (nothing changes), then B (A and C stay).
    std::uint32_t id = 0;
    for (const Case& c : {Case{[](OVARN_EVENT*, void*) {}, "ABC"}, Case{&CallbackB, "AC"}}) {
        Trace().Clear();
        EXPECT_EQ(WifiPanDeregisterWfdCallback(c.callback), 0);
        EXPECT_EQ(InfoTexts(), (std::vector<std::string>{kDeregEntry, kDeregEntering, kDeregExiting, kDeregExit}));
        Deliver(MakeEvent(kPanAddress, 1, ++id));
        EXPECT_EQ(Order(id), c.left);
    }
    EXPECT_EQ(ManagementCalls(KETRA_SIM_CALL_DEREGISTER), 0u);
}

TEST_F(EventsTest, DeregisteringTheLastWithdrawsAndReturnsTheManagementResult) {
    struct Case {
        bool force;
        VELLOX_RESULT forced;
        int stillRegistered;
    };
    for (const Case& c : {Case{false, 0, 0}, Case{true, 9, 0}, Case{true, kRefused, 1}}) {
        SCOPED_TRACE(c.forced);
        KetraSim_Reset();
        ASSERT_EQ(Register(&CallbackA), 0);
        KetraSim_ForceDeregisterResult(c.force ? 1 : 0, c.forced);
        EXPECT_EQ(WifiPanDeregisterWfdCallback(&CallbackA), c.forced);
        EXPECT_EQ(ManagementCalls(KETRA_SIM_CALL_DEREGISTER), 1u);
        EXPECT_EQ(KetraSim_IsRegistered(), c.stillRegistered);
        // The list is empty in every case: the same call again.
        EXPECT_EQ(WifiPanDeregisterWfdCallback(&CallbackA), c.forced);
        EXPECT_EQ(ManagementCalls(KETRA_SIM_CALL_DEREGISTER), 2u);
        KetraSim_ForceDeregisterResult(0, 0);
        ASSERT_EQ(WifiPanDeregisterWfdCallback(&CallbackA), 0);
    }
}

TEST_F(EventsTest, DeregisteringWithAnEmptyListStillWithdraws) {
    EXPECT_EQ(WifiPanDeregisterWfdCallback(&CallbackA), 0);
    EXPECT_EQ(ManagementCalls(KETRA_SIM_CALL_DEREGISTER), 1u);
    KetraSim_ForceDeregisterResult(1, kRefused);
    EXPECT_EQ(WifiPanDeregisterWfdCallback(&CallbackB), kRefused);
    EXPECT_EQ(ManagementCalls(KETRA_SIM_CALL_DEREGISTER), 2u);
}

TEST_F(EventsTest, WithdrawalNamesTheFunctionThatWasRegistered) {
    ASSERT_EQ(Register(&CallbackA), 0);
    ASSERT_NE(KetraSim_RegisteredFunction(), nullptr);
    // The stand-in clears its registration only for the function it holds.
    ASSERT_EQ(WifiPanDeregisterWfdCallback(&CallbackA), 0);
    EXPECT_EQ(KetraSim_IsRegistered(), 0);
    const OVARN_EVENT event = MakeEvent(kPanAddress, 1);
    EXPECT_EQ(KetraSim_InjectEvent(&event), 1);
    KetraSim_WaitIdle();
    EXPECT_EQ(KetraSim_DeliveredCount(), 0u);
}

// After a refused withdrawal the library cannot know whether the management
// library still holds its registration: the list is empty, and the next
// registration that leaves one entry registers again and returns that call's
// result. Events then reach the new callback, whether the management library
// forgot the old registration or kept it (keyed by the function, the second
// registration replaces the first, and each event arrives once).
TEST_F(EventsTest, AfterARefusedWithdrawalTheNextFirstRegistrationRegistersAgain) {
    // How the list came to be empty with the withdrawal refused.
    struct Refusal {
        const char* name;
        int refusedWithdrawals;  // the last one removed, then with the list empty
    };
    // The registration that follows: of which callback, and the management
    // library's answer to it (0: accepted; else forced).
    struct Next {
        const char* name;
        OVARN_CALLBACK_FUNCTION callback;
        const char* who;
        VELLOX_RESULT result;
    };
    const Refusal refusals[] = {{"last entry removed", 1}, {"refused again with the list empty", 2}};
    const Next nexts[] = {
        {"another callback", &CallbackB, "B", 0},
        {"the same callback again", &CallbackA, "A", 0},
        {"accepted with a positive code", &CallbackB, "B", 5},
        {"refused", &CallbackB, "B", kRefused},
    };
    std::uint32_t id = 0;
    for (const int forgets : {1, 0}) {
        for (const Refusal& refusal : refusals) {
            for (const Next& next : nexts) {
                SCOPED_TRACE(std::string(forgets != 0 ? "forgets" : "keeps") + ", " + refusal.name + ", " + next.name);
                KetraSim_Reset();
                CallRecord::Get().Clear();
                KetraSim_SetRefusedDeregistrationForgets(forgets);
                ASSERT_EQ(Register(&CallbackA), 0);
                KetraSim_ForceDeregisterResult(1, kRefused);
                for (int i = 0; i < refusal.refusedWithdrawals; ++i) {
                    EXPECT_EQ(WifiPanDeregisterWfdCallback(&CallbackA), kRefused);
                }
                KetraSim_ForceDeregisterResult(0, 0);
                EXPECT_EQ(ManagementCalls(KETRA_SIM_CALL_DEREGISTER),
                          static_cast<std::uint32_t>(refusal.refusedWithdrawals));
                EXPECT_EQ(KetraSim_IsRegistered(), forgets != 0 ? 0 : 1);

                // The list is empty: nothing is called, whatever the
                // management library kept.
                Deliver(MakeEvent(kPanAddress, 1, ++id));
                EXPECT_EQ(Order(id), "");

                KetraSim_ForceRegisterResult(next.result != 0 ? 1 : 0, next.result);
                Trace().Clear();
                EXPECT_EQ(Register(next.callback), next.result);
                KetraSim_ForceRegisterResult(0, 0);
                EXPECT_EQ(ManagementCalls(KETRA_SIM_CALL_REGISTER), 2u);
                const std::vector<std::string> texts = InfoTexts();
                EXPECT_NE(std::find(texts.begin(), texts.end(), kRegCalling), texts.end());
                EXPECT_EQ(std::find(texts.begin(), texts.end(), kRegAlready), texts.end());

                // A refused registration takes its entry out again.
                const bool accepted = next.result >= 0;
                Deliver(MakeEvent(kPanAddress, 1, ++id));
                EXPECT_EQ(Order(id), accepted ? next.who : "");

                // After a refused one, the registration after it tries once
                // more.
                if (!accepted) {
                    EXPECT_EQ(Register(&CallbackC), 0);
                    EXPECT_EQ(ManagementCalls(KETRA_SIM_CALL_REGISTER), 3u);
                    Deliver(MakeEvent(kPanAddress, 1, ++id));
                    EXPECT_EQ(Order(id), "C");
                }
                // Held for certain now: a second callback makes no call, and
                // the last deregistration withdraws.
                EXPECT_EQ(Register(&CallbackA == next.callback ? &CallbackB : &CallbackA), 0);
                EXPECT_EQ(ManagementCalls(KETRA_SIM_CALL_REGISTER), accepted ? 2u : 3u);
                for (OVARN_CALLBACK_FUNCTION callback : {&CallbackA, &CallbackB, &CallbackC}) {
                    EXPECT_GE(WifiPanDeregisterWfdCallback(callback), 0);
                }
                EXPECT_EQ(KetraSim_IsRegistered(), 0);
            }
        }
    }
}

// A management library that throws from its withdrawal: TOVAL_E_FAIL with no
// message of its own, and the list empty all the same. What the management
// library still holds is not known, so the next first registration
// registers again; it comes from another thread, which would wait for ever
// if the exception had left the lock or the managing role behind.
TEST_F(EventsTest, ExceptionFromTheWithdrawalIsAFailureAndTheListIsEmpty) {
    struct Case {
        const char* name;
        bool registerFirst;  // A is the last entry; otherwise the list is empty already
        bool refusedAndKept;  // the management library refused, kept its registration, then threw
    };
    const Case cases[] = {
        {"last entry removed", true, false},
        {"list already empty", false, false},
        {"refused and kept, then thrown", true, true},
    };
    std::uint32_t id = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KetraSim_Reset();
        CallRecord::Get().Clear();
        if (c.registerFirst) {
            ASSERT_EQ(Register(&CallbackA), 0);
        }
        const std::uint32_t registrations = ManagementCalls(KETRA_SIM_CALL_REGISTER);
        if (c.refusedAndKept) KetraSim_ForceDeregisterResult(1, kRefused);
        KetraSim_SetDeregisterHook([](void*) { throw std::runtime_error("management library fault"); }, nullptr);
        Trace().Clear();
        EXPECT_EQ(WifiPanDeregisterWfdCallback(&CallbackA), TOVAL_E_FAIL);
        EXPECT_EQ(InfoTexts(), (std::vector<std::string>{kDeregEntry, kDeregEntering, kDeregExiting, kDeregExit}));
        EXPECT_EQ(ManagementCalls(KETRA_SIM_CALL_DEREGISTER), 1u);
        KetraSim_SetDeregisterHook(nullptr, nullptr);
        KetraSim_ForceDeregisterResult(0, 0);
        EXPECT_EQ(KetraSim_IsRegistered(), c.refusedAndKept ? 1 : 0);

        Deliver(MakeEvent(kPanAddress, 1, ++id));
        EXPECT_EQ(Order(id), "");

        VELLOX_RESULT next = -1;
        std::thread([&] { next = Register(&CallbackB); }).join();
        EXPECT_EQ(next, 0);
        EXPECT_EQ(ManagementCalls(KETRA_SIM_CALL_REGISTER), registrations + 1);
        Deliver(MakeEvent(kPanAddress, 1, ++id));
        EXPECT_EQ(Order(id), "B");
        EXPECT_EQ(WifiPanDeregisterWfdCallback(&CallbackB), 0);
        EXPECT_EQ(KetraSim_IsRegistered(), 0);
    }
}

// A callback registered from inside the withdrawal of the last one is left
// to the withdrawing thread, which registers again once the withdrawal has
// returned. When that registration throws, the withdrawal reports
// TOVAL_E_FAIL and the list stays marked: the next change of the list, even
// one that changes nothing, registers, and events reach the callback.
TEST_F(EventsTest, ExceptionFromTheRegistrationLeftToTheWithdrawingThreadIsTriedAgain) {
    ASSERT_EQ(Register(&CallbackA), 0);
    VELLOX_RESULT inner = -1;
    KetraSim_SetDeregisterHook([](void* result) { *static_cast<VELLOX_RESULT*>(result) = Register(&CallbackB); },
                               &inner);
    KetraSim_SetRegisterHook([](void*) { throw std::runtime_error("management library fault"); }, nullptr);
    EXPECT_EQ(WifiPanDeregisterWfdCallback(&CallbackA), TOVAL_E_FAIL);
    KetraSim_SetDeregisterHook(nullptr, nullptr);
    KetraSim_SetRegisterHook(nullptr, nullptr);
    EXPECT_EQ(inner, 0);
    EXPECT_EQ(ManagementCalls(KETRA_SIM_CALL_REGISTER), 2u);

    VELLOX_RESULT next = -1;
    std::thread([&] { next = WifiPanDeregisterWfdCallback(&CallbackC); }).join();
    EXPECT_EQ(next, 0);
    EXPECT_EQ(ManagementCalls(KETRA_SIM_CALL_REGISTER), 3u);
    EXPECT_EQ(KetraSim_IsRegistered(), 1);
    Deliver(MakeEvent(kPanAddress, 1, 1));
    EXPECT_EQ(Order(1), "B");
}

// Registering the only callback again while the registration is known to be
// held makes no second management call.
TEST_F(EventsTest, RegisteringTheOnlyCallbackAgainWhileHeldMakesNoManagementCall) {
    ASSERT_EQ(Register(&CallbackA, reinterpret_cast<void*>(0x1)), 0);
    Trace().Clear();
    EXPECT_EQ(Register(&CallbackA, reinterpret_cast<void*>(0x2)), 0);
    EXPECT_EQ(InfoTexts(),
              (std::vector<std::string>{kRegEntry, kRegEntering, kRegValid, kRegAlready, kRegExiting, kRegExit}));
    EXPECT_EQ(ManagementCalls(KETRA_SIM_CALL_REGISTER), 1u);
    Deliver(MakeEvent(kPanAddress, 1));
    ASSERT_EQ(Order(), "A");
    EXPECT_EQ(Calls()[0].context, reinterpret_cast<void*>(0x2));
}

// --- Filter and forwarding --------------------------------------------------

TEST_F(EventsTest, OnlyEventsOfThePanAdapterAreForwarded) {
    struct Case {
        const char* name;
        const std::uint8_t (*address)[6];
        std::uint32_t code;
        bool forwarded;
        const char* dropMessage;
    };
    // Zero in only one part of the address: the four leading bytes, or the
    // two trailing ones.
    static constexpr std::uint8_t kZeroHead[6] = {0x00, 0x00, 0x00, 0x00, 0x4e, 0x02};
    static constexpr std::uint8_t kZeroTail[6] = {0x02, 0x57, 0x4c, 0x41, 0x00, 0x00};
    const Case cases[] = {
        {"pan address", &kPanAddress, 0x11, true, nullptr},
        {"zero address", &kZeroAddress, 0x12, true, nullptr},
        {"code 258, other adapter", &kOtherAddress, 258, true, nullptr},
        {"code 258, unknown address", &kUnknownAddress, 0x102, true, nullptr},
        {"other adapter", &kOtherAddress, 0x13,
         false, "Vellox - InternalZAROEventCallback: not a pan interface event (00000013\r\n"},
        {"other adapter, wide code", &kOtherAddress, 0xABCDEF01u, false,
         "Vellox - InternalZAROEventCallback: not a pan interface event (abcdef01\r\n"},
        {"code 257", &kOtherAddress, 257, false,
         "Vellox - InternalZAROEventCallback: not a pan interface event (00000101\r\n"},
        {"leading four bytes zero", &kZeroHead, 0x15, false,
         "Vellox - InternalZAROEventCallback: not a pan interface event (00000015\r\n"},
        {"trailing two bytes zero", &kZeroTail, 0x16, false,
         "Vellox - InternalZAROEventCallback: not a pan interface event (00000016\r\n"},
    };
    const std::uint8_t nearlyPan[6] = {0x02, 0x50, 0x41, 0x4e, 0x00, 0x02};
    ASSERT_EQ(Register(&CallbackA), 0);
    ASSERT_EQ(Register(&CallbackB), 0);
    std::uint32_t id = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Trace().Clear();
        Deliver(MakeEvent(*c.address, c.code, ++id));
        EXPECT_EQ(Order(id), c.forwarded ? "AB" : "");
        if (c.forwarded) {
            EXPECT_TRUE(InfoTexts().empty());
        } else {
            EXPECT_EQ(InfoTexts(), std::vector<std::string>{c.dropMessage});
        }
    }
    Deliver(MakeEvent(nearlyPan, 0x14, ++id));
    EXPECT_EQ(Order(id), "");
}

TEST_F(EventsTest, EachCallbackGetsTheEventAsDeliveredWhateverTheOthersDid) {
    const OVARN_EVENT event = MakeEvent(kZeroAddress, 0x21, 5);
    CallRecord::Get().SetAction('A', [](OVARN_EVENT* copy) { std::memset(copy, 0xEE, sizeof *copy); });
    CallRecord::Get().SetAction('B', [](OVARN_EVENT* copy) { copy->dwEventCode = 0; });
    ASSERT_EQ(Register(&CallbackA, reinterpret_cast<void*>(0xA)), 0);
    ASSERT_EQ(Register(&CallbackB, reinterpret_cast<void*>(0xB)), 0);
    ASSERT_EQ(Register(&CallbackC, reinterpret_cast<void*>(0xC)), 0);
    for (int i = 0; i < 2; ++i) Deliver(event);
    const std::vector<RecordedCall> calls = Calls();
    ASSERT_EQ(calls.size(), 6u);
    for (std::size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(std::memcmp(&calls[i].event, &event, sizeof event), 0) << i;
        EXPECT_EQ(calls[i].context, reinterpret_cast<void*>(static_cast<std::uintptr_t>(0xA + i % 3)));
    }
}

TEST_F(EventsTest, EventsFromSeveralThreadsReachEveryCallbackOnce) {
    ASSERT_EQ(Register(&CallbackA), 0);
    ASSERT_EQ(Register(&CallbackB), 0);
    constexpr std::uint32_t kPerThread = 50;
    std::vector<std::thread> threads;
    for (std::uint32_t t = 0; t < 3; ++t) {
        threads.emplace_back([t] {
            for (std::uint32_t i = 0; i < kPerThread; ++i) {
                const OVARN_EVENT event = MakeEvent(kPanAddress, 1, 1 + t * kPerThread + i);
                EXPECT_EQ(KetraSim_DeliverNow(&event), 1);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (std::uint32_t id = 1; id <= 3 * kPerThread; ++id) {
        const std::string order = Order(id);
        EXPECT_TRUE(order == "AB") << id << ": " << order;
    }
}

TEST_F(EventsTest, EventsWriteNoEntryOrExitRecords) {
    ASSERT_EQ(Register(&CallbackA), 0);
    Trace().Clear();
    Deliver(MakeEvent(kPanAddress, 1));
    Deliver(MakeEvent(kOtherAddress, 2));
    EXPECT_EQ(InfoTexts(),
              std::vector<std::string>{"Vellox - InternalZAROEventCallback: not a pan interface event (00000002\r\n"});
}

// --- Changes from inside a delivery and during management calls ------------

TEST_F(EventsTest, ChangesFromInsideADeliveryTakeEffectFromTheNextEvent) {
    std::atomic<int> resultDeregister{-1};
    std::atomic<int> resultRegister{-1};
    CallRecord::Get().SetAction('A', [&](OVARN_EVENT* event) {
        if (EventId(*event) != 1) return;
        resultDeregister = WifiPanDeregisterWfdCallback(&CallbackB);
        resultRegister = Register(&CallbackC);
    });
    ASSERT_EQ(Register(&CallbackA), 0);
    ASSERT_EQ(Register(&CallbackB), 0);
    Deliver(MakeEvent(kPanAddress, 1, 1));
    EXPECT_EQ(resultDeregister.load(), 0);
    EXPECT_EQ(resultRegister.load(), 0);
    EXPECT_EQ(Order(1), "AB");
    Deliver(MakeEvent(kPanAddress, 1, 2));
    EXPECT_EQ(Order(2), "AC");
}

// A delivery that begins while the list still carries an earlier move reads
// the removal marks: a move made during it still takes effect only from the
// next event, and the moved callback is called once, at its old place.
TEST_F(EventsTest, AMoveInsideADeliveryAfterAnEarlierMoveTakesEffectFromTheNextEvent) {
    CallRecord::Get().SetAction('A', [&](OVARN_EVENT* event) {
        if (EventId(*event) == 1) {
            EXPECT_EQ(Register(&CallbackB), 0);
        } else if (EventId(*event) == 2) {
            EXPECT_EQ(Register(&CallbackC), 0);
        }
    });
    for (const OVARN_CALLBACK_FUNCTION callback : {&CallbackA, &CallbackB, &CallbackC}) {
        ASSERT_EQ(Register(callback), 0);
    }
    for (std::uint32_t id = 1; id <= 3; ++id) Deliver(MakeEvent(kPanAddress, 1, id));
    EXPECT_EQ(Order(1), "ABC");
    EXPECT_EQ(Order(2), "ACB");
    EXPECT_EQ(Order(3), "ABC");
}

TEST_F(EventsTest, TheLastCallbackCanDeregisterItselfFromInsideItsDelivery) {
    std::atomic<int> result{-1};
    CallRecord::Get().SetAction('A', [&](OVARN_EVENT*) { result = WifiPanDeregisterWfdCallback(&CallbackA); });
    ASSERT_EQ(Register(&CallbackA), 0);
    Deliver(MakeEvent(kPanAddress, 1));
    EXPECT_EQ(result.load(), 0);
    EXPECT_EQ(KetraSim_IsRegistered(), 0);
    EXPECT_EQ(ManagementCalls(KETRA_SIM_CALL_DEREGISTER), 1u);
}

TEST_F(EventsTest, DeregistrationWaitsForTheDeliveryThatMayStillCallIt) {
    std::atomic<bool> inside{false};
    std::atomic<bool> release{false};
    CallRecord::Get().SetAction('A', [&](OVARN_EVENT* event) {
        if (EventId(*event) != 1) return;
        inside = true;
        while (!release) std::this_thread::yield();
    });
    ASSERT_EQ(Register(&CallbackA), 0);
    ASSERT_EQ(Register(&CallbackB), 0);
    const OVARN_EVENT first = MakeEvent(kPanAddress, 1, 1);
    ASSERT_EQ(KetraSim_InjectEvent(&first), 1);
    while (!inside) std::this_thread::yield();

    std::atomic<bool> returned{false};
    std::thread deregistering([&] {
        EXPECT_EQ(WifiPanDeregisterWfdCallback(&CallbackA), 0);
        returned = true;
    });
    // Once the removal shows in new deliveries, the deregistration is still
    // waiting for the one in progress.
    std::uint32_t probe = 100;
    for (;; ++probe) {
        const OVARN_EVENT event = MakeEvent(kPanAddress, 1, probe);
        ASSERT_EQ(KetraSim_DeliverNow(&event), 1);
        if (Order(probe) == "B") break;
    }
    EXPECT_FALSE(returned.load());
    release = true;
    deregistering.join();
    EXPECT_TRUE(returned.load());
    KetraSim_WaitIdle();
    EXPECT_EQ(Order(1), "AB");
}

// The withdrawal of the last callback fails, refused or thrown, and the
// management library answers at once, without waiting for its delivery in
// progress: the deregistration still waits for that delivery, which may yet
// call the callback, before it returns its failure.
TEST_F(EventsTest, FailedWithdrawalOfTheLastStillWaitsForTheDeliveryThatMayCallIt) {
    struct Case {
        const char* name;
        bool thrown;  // refused, then thrown from the management library
    };
    for (const Case& c : {Case{"refused", false}, Case{"refused then thrown", true}}) {
        SCOPED_TRACE(c.name);
        KetraSim_Reset();
        CallRecord::Get().Clear();
        std::atomic<bool> inside{false};
        std::atomic<bool> release{false};
        std::atomic<bool> finished{false};
        CallRecord::Get().SetAction('A', [&](OVARN_EVENT* event) {
            if (EventId(*event) != 1) return;
            inside = true;
            while (!release) std::this_thread::yield();
            finished = true;
        });
        ASSERT_EQ(Register(&CallbackA), 0);
        const OVARN_EVENT held = MakeEvent(kPanAddress, 1, 1);
        ASSERT_EQ(KetraSim_InjectEvent(&held), 1);
        while (!inside) std::this_thread::yield();

        KetraSim_ForceDeregisterResult(1, kRefused);
        if (c.thrown) {
            KetraSim_SetDeregisterHook([](void*) { throw std::runtime_error("management library fault"); }, nullptr);
        }
        std::atomic<bool> returned{false};
        std::atomic<bool> returnedBeforeTheDeliveryEnded{false};
        VELLOX_RESULT result = 0;
        std::atomic<std::int64_t> deregisterer{0};
        std::thread deregistering([&] {
            deregisterer = vellox::test::SystemThreadId();
            result = WifiPanDeregisterWfdCallback(&CallbackA);
            returnedBeforeTheDeliveryEnded = !finished.load();
            returned = true;
        });
        // The management library has answered; from there the deregistration
        // waits for the delivery, asleep between its looks at it, or
        // (wrongly) returns.
        while (ManagementCalls(KETRA_SIM_CALL_DEREGISTER) == 0) std::this_thread::yield();
        static_cast<void>(vellox::test::InBeforeAsleep(deregisterer, vellox::test::SleepKind::kPause,
                                                       std::chrono::milliseconds(200),
                                                       [&] { return returned.load(); }));
        release = true;
        deregistering.join();
        KetraSim_WaitIdle();
        KetraSim_SetDeregisterHook(nullptr, nullptr);
        KetraSim_ForceDeregisterResult(0, 0);
        CallRecord::Get().SetAction('A', nullptr);

        EXPECT_EQ(result, c.thrown ? TOVAL_E_FAIL : kRefused);
        EXPECT_TRUE(finished.load());
        EXPECT_FALSE(returnedBeforeTheDeliveryEnded.load())
            << "returned while a delivery that may call the callback ran";
        EXPECT_EQ(Order(1), "A");
    }
}

TEST_F(EventsTest, RegistrationFromInsideTheManagementLibrarysRegistrationCall) {
    static std::atomic<int> inner{-1};
    inner = -1;
    KetraSim_SetRegisterHook([](void*) { inner = Register(&CallbackB); }, nullptr);
    EXPECT_EQ(Register(&CallbackA), 0);
    KetraSim_SetRegisterHook(nullptr, nullptr);
    EXPECT_EQ(inner.load(), 0);
    EXPECT_EQ(ManagementCalls(KETRA_SIM_CALL_REGISTER), 1u);
    Deliver(MakeEvent(kPanAddress, 1));
    EXPECT_EQ(Order(), "AB");
}

// Another thread that registers while the first registration's management
// call is in progress waits for its turn. When that call throws, the first
// registration fails with its entry taken out, and the waiting one goes on:
// the registration is unknown, so it registers itself.
TEST_F(EventsTest, RegistrationWaitingForItsTurnGoesOnWhenTheManagementCallThrows) {
    struct Held {
        std::atomic<int> calls{0};
        std::atomic<bool> inside{false};
        std::atomic<std::int64_t> waiter{0};
        std::atomic<bool> waiterReturned{false};
        std::atomic<bool> waiterReturnedInside{true};
    };
    static Held s_held;
    s_held.calls = 0;
    s_held.inside = false;
    s_held.waiter = vellox::test::SystemThreadId();
    s_held.waiterReturned = false;
    s_held.waiterReturnedInside = true;
    KetraSim_SetRegisterHook(
        [](void*) {
            if (s_held.calls++ != 0) return;
            s_held.inside = true;
            // The waiting registration is asleep between its looks at the
            // call in progress, or (wrongly) back.
            static_cast<void>(vellox::test::InBeforeAsleep(s_held.waiter, vellox::test::SleepKind::kPause,
                                                           std::chrono::milliseconds(100),
                                                           [] { return s_held.waiterReturned.load(); }));
            s_held.waiterReturnedInside = s_held.waiterReturned.load();
            throw std::runtime_error("management library fault");
        },
        nullptr);
    VELLOX_RESULT first = -1;
    std::thread managing([&] { first = Register(&CallbackA); });
    while (!s_held.inside) std::this_thread::yield();
    const VELLOX_RESULT waiter = Register(&CallbackB);
    s_held.waiterReturned = true;
    managing.join();
    KetraSim_SetRegisterHook(nullptr, nullptr);

    EXPECT_EQ(first, TOVAL_E_FAIL);
    EXPECT_FALSE(s_held.waiterReturnedInside.load()) << "did not wait for the management call in progress";
    EXPECT_EQ(waiter, 0);
    EXPECT_EQ(ManagementCalls(KETRA_SIM_CALL_REGISTER), 2u);
    Deliver(MakeEvent(kPanAddress, 1));
    EXPECT_EQ(Order(), "B");
}

// The management library's withdrawal waits for its delivery in progress;
// that delivery's callback registers again meanwhile. Neither waits for the
// other, and the registration is back when both are done.
TEST_F(EventsTest, RegistrationDuringTheWithdrawalOfTheLastCallback) {
    std::atomic<bool> inside{false};
    std::atomic<int> inner{-1};
    CallRecord::Get().SetAction('A', [&](OVARN_EVENT* event) {
        if (EventId(*event) != 1) return;
        inside = true;
        while (KetraSim_IsRegistered() != 0) std::this_thread::yield();
        inner = Register(&CallbackB);
    });
    ASSERT_EQ(Register(&CallbackA), 0);
    const OVARN_EVENT first = MakeEvent(kPanAddress, 1, 1);
    ASSERT_EQ(KetraSim_InjectEvent(&first), 1);
    while (!inside) std::this_thread::yield();
    EXPECT_EQ(WifiPanDeregisterWfdCallback(&CallbackA), 0);
    KetraSim_WaitIdle();
    EXPECT_EQ(inner.load(), 0);
    EXPECT_EQ(KetraSim_IsRegistered(), 1);
    EXPECT_EQ(ManagementCalls(KETRA_SIM_CALL_REGISTER), 2u);
    Deliver(MakeEvent(kPanAddress, 1, 2));
    EXPECT_EQ(Order(2), "B");
}

}  // namespace
}  // namespace vellox::test
