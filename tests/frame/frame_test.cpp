// The library frame as a caller and the outside libraries see it: which
// tracing entry point each kind of message takes, the provider handle in
// each library state, initialisation and uninitialisation with their
// failures, and what an exception inside an operation leaves behind.
#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/standins.h"
#include "support/thread_sleep.h"

namespace {

using vellox::test::DriverCall;
using vellox::test::DriverReply;
using vellox::test::TraceMessage;

constexpr std::uint32_t kDiscoveryCommand = 1221;
constexpr VELLOX_RESULT kTracingRefusal = VELLOX_CODE(0x80070005u);

const char kSeeMe[] = "WifiPanInitiateWfdDiscovery - (42) CAN YOU SEE ME NOW?\r\n";

VELLOX_RESULT Discover() {
    OVARN_WIFI_HEADER header{0, 60};
    std::uint8_t data[60] = {};
    return WifiPanInitiateWfdDiscovery(&header, data);
}

std::uint32_t ManagementCalls(int which) { return KetraSim_CallCount(which); }

// Runs an operation on another thread and hands back its result, or
// nothing when it did not finish within a generous bound: a lock left held
// makes it hang, and the thread is then left behind so that the test fails
// instead of hanging too.
std::optional<VELLOX_RESULT> ResultOnAnotherThread(VELLOX_RESULT (*operation)()) {
    auto outcome = std::make_shared<std::promise<VELLOX_RESULT>>();
    std::future<VELLOX_RESULT> finished = outcome->get_future();
    std::thread([outcome, operation] { outcome->set_value(operation()); }).detach();
    if (finished.wait_for(std::chrono::seconds(30)) != std::future_status::ready) return std::nullopt;
    return finished.get();
}

// What operations wrote before main ran, when nothing had initialised the
// library yet: the capture is read back at once, before any test runs.
struct BeforeInitialisation {
    std::vector<TraceMessage> messages;
    VELLOX_RESULT discovery = TOVAL_E_FAIL;
    VELLOX_RESULT nullRecord = TOVAL_S_OK;

    BeforeInitialisation() {
        vellox::test::TraceCapture capture;
        discovery = Discover();
        nullRecord = WifiPanGetWfdAdapterA(nullptr, nullptr, nullptr);
        messages = capture.Messages();
    }
};
const BeforeInitialisation g_beforeInitialisation;

class FrameTest : public vellox::test::StandInTest {
protected:
    void SetUp() override {
        // Every test starts uninitialised, whatever the one before left.
        WifiPanUninitializeVellox();
        StandInTest::SetUp();
    }
    void TearDown() override {
        WifiPanUninitializeVellox();
        StandInTest::TearDown();
    }
    // The last discovery's three messages (entry, the notice, exit), each
    // carrying `provider`: an empty trace would leave nothing to check.
    void ExpectADiscoveryTracedWith(std::uint32_t provider) {
        const std::vector<TraceMessage> messages = Trace().Messages();
        ASSERT_EQ(messages.size(), 3u);
        EXPECT_EQ(messages[1].text, kSeeMe);
        for (const TraceMessage& message : messages) EXPECT_EQ(message.provider, provider) << message.text;
    }
};

// --- before initialisation ------------------------------------------------

TEST(BeforeInitialisationTest, OperationsRunToTheirNormalResultAndTraceWithProviderZero) {
    EXPECT_EQ(g_beforeInitialisation.discovery, TOVAL_S_OK);
    EXPECT_EQ(g_beforeInitialisation.nullRecord, TOVAL_E_INVALID_PARAMETER);
    const std::vector<TraceMessage>& messages = g_beforeInitialisation.messages;
    ASSERT_GE(messages.size(), 4u);  // entry, the notice, exit, the null record
    EXPECT_EQ(messages.front().text, "-->> WifiPanInitiateWfdDiscovery()");
    EXPECT_EQ(messages.back().text, "WifiPanGetWfdAdapterA - pPanAdapter is NULL\r\n");
    for (const TraceMessage& message : messages) EXPECT_EQ(message.provider, 0u) << message.text;
}

// --- routing and records --------------------------------------------------

TEST_F(FrameTest, FinishedMessagesAreLiteralsWithTheirExactLength) {
    EXPECT_EQ(WifiPanGetWfdAdapterA(nullptr, nullptr, nullptr), TOVAL_E_INVALID_PARAMETER);
    const std::vector<TraceMessage> messages = Trace().Messages();
    ASSERT_EQ(messages.size(), 1u);
    const std::string text = "WifiPanGetWfdAdapterA - pPanAdapter is NULL\r\n";
    EXPECT_EQ(messages[0].text, text);
    EXPECT_FALSE(messages[0].formatted);
    EXPECT_EQ(messages[0].literalLength, static_cast<std::int32_t>(text.size()));
    EXPECT_EQ(messages[0].level, 55u);
}

TEST_F(FrameTest, MessagesWithConversionsAreFormattedByTheTracingLibrary) {
    EXPECT_EQ(Discover(), TOVAL_S_OK);
    const std::vector<TraceMessage> messages = Trace().Messages();
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[1].text, kSeeMe);
    EXPECT_TRUE(messages[1].formatted);
    EXPECT_EQ(messages[1].literalLength, -1);
    EXPECT_EQ(messages[1].level, 55u);
}

TEST_F(FrameTest, EntryAndExitRecordsShareTheLineAndLevelOfTheFunctionTrace) {
    EXPECT_EQ(Discover(), TOVAL_S_OK);
    const std::vector<TraceMessage> messages = Trace().Messages();
    ASSERT_EQ(messages.size(), 3u);
    const TraceMessage& entry = messages.front();
    const TraceMessage& exit = messages.back();
    EXPECT_EQ(entry.text, "-->> WifiPanInitiateWfdDiscovery()");
    EXPECT_EQ(exit.text, "<<-- WifiPanInitiateWfdDiscovery()");
    for (const TraceMessage* record : {&entry, &exit}) {
        EXPECT_EQ(record->level, 53u);
        EXPECT_TRUE(record->formatted);
        EXPECT_EQ(record->file, "Vellox.cpp");
    }
    EXPECT_GT(entry.line, 0);
    EXPECT_EQ(entry.line, exit.line);
    // Other messages name the line that writes them.
    EXPECT_NE(messages[1].line, entry.line);
    EXPECT_EQ(messages[1].file, "Vellox.cpp");
}

// --- initialisation -------------------------------------------------------

TEST_F(FrameTest, InitialisationRegistersVelloxAndReportsTheHandle) {
    EXPECT_EQ(WifiPanInitializeVellox(), TOVAL_S_OK);
    const std::uint32_t handle = NomixSim_LastHandle();
    ASSERT_NE(handle, 0u);
    EXPECT_STREQ(NomixSim_LastProviderName(), "Vellox");
    EXPECT_EQ(NomixSim_IsRegistered(handle), 1);

    const std::vector<TraceMessage> messages = Trace().Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "WifiPanInitializeVellox successfully registered for logging (g_hProvider = " +
                                    std::to_string(handle) + ")\r\n");
    EXPECT_EQ(messages[0].level, 53u);
    EXPECT_EQ(messages[0].provider, handle);

    Trace().Clear();
    EXPECT_EQ(Discover(), TOVAL_S_OK);
    ExpectADiscoveryTracedWith(handle);
}

TEST_F(FrameTest, PositiveRegistrationResultIsReturnedAndCountsAsSuccess) {
    const VELLOX_RESULT positive = 5;
    NomixSim_ForceRegisterResult(1, positive);
    EXPECT_EQ(WifiPanInitializeVellox(), positive);
    const std::uint32_t handle = NomixSim_LastHandle();
    EXPECT_TRUE(Trace().Contains(53, "WifiPanInitializeVellox successfully registered for logging (g_hProvider = " +
                                         std::to_string(handle) + ")\r\n"));
}

TEST_F(FrameTest, SecondInitialisationRegistersAgainWithoutWithdrawingTheFirst) {
    ASSERT_EQ(WifiPanInitializeVellox(), TOVAL_S_OK);
    const std::uint32_t first = NomixSim_LastHandle();
    ASSERT_EQ(WifiPanInitializeVellox(), TOVAL_S_OK);
    const std::uint32_t second = NomixSim_LastHandle();
    EXPECT_NE(first, second);
    EXPECT_EQ(NomixSim_IsRegistered(first), 1);
    EXPECT_EQ(NomixSim_CallCount(NOMIX_SIM_CALL_UNREGISTER), 0u);

    Trace().Clear();
    EXPECT_EQ(Discover(), TOVAL_S_OK);
    ExpectADiscoveryTracedWith(second);
    // Uninitialisation withdraws only the handle held.
    EXPECT_EQ(WifiPanUninitializeVellox(), TOVAL_S_OK);
    EXPECT_EQ(NomixSim_IsRegistered(second), 0);
    EXPECT_EQ(NomixSim_IsRegistered(first), 1);
}

TEST_F(FrameTest, FailedRegistrationReturnsItsCodeAndTracesWithProviderZero) {
    NomixSim_ForceRegisterResult(1, kTracingRefusal);
    EXPECT_EQ(WifiPanInitializeVellox(), kTracingRefusal);
    EXPECT_TRUE(Trace().Messages().empty());

    EXPECT_EQ(Discover(), TOVAL_S_OK);
    const std::vector<TraceMessage> messages = Trace().Messages();
    ASSERT_FALSE(messages.empty());
    for (const TraceMessage& message : messages) EXPECT_EQ(message.provider, 0u);

    // With no provider held, uninitialisation has nothing to withdraw.
    EXPECT_EQ(WifiPanUninitializeVellox(), TOVAL_S_OK);
    EXPECT_EQ(NomixSim_CallCount(NOMIX_SIM_CALL_UNREGISTER), 0u);
}

// A failed registration leaves no provider held, also after one that
// succeeded: messages then carry provider zero, not the earlier handle, and
// uninitialisation has nothing to withdraw.
TEST_F(FrameTest, FailedRegistrationAfterASuccessfulOneLeavesProviderZero) {
    ASSERT_EQ(WifiPanInitializeVellox(), TOVAL_S_OK);
    ASSERT_NE(NomixSim_LastHandle(), 0u);
    NomixSim_ForceRegisterResult(1, kTracingRefusal);
    EXPECT_EQ(WifiPanInitializeVellox(), kTracingRefusal);
    NomixSim_ForceRegisterResult(0, 0);

    Trace().Clear();
    EXPECT_EQ(Discover(), TOVAL_S_OK);
    ExpectADiscoveryTracedWith(0);
    EXPECT_EQ(WifiPanUninitializeVellox(), TOVAL_S_OK);
    EXPECT_EQ(NomixSim_CallCount(NOMIX_SIM_CALL_UNREGISTER), 0u);
}

TEST_F(FrameTest, FailedRegistrationStillCreatesTheApiLock) {
    NomixSim_ForceRegisterResult(1, kTracingRefusal);
    ASSERT_EQ(WifiPanInitializeVellox(), kTracingRefusal);

    // One discovery stops inside the driver, holding the API lock. A second
    // one must then wait at the API lock, before its adapter lookup; without
    // the lock it would reach the management library.
    std::promise<void> inDriver;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> firstCall{true};
    Driver().SetScript([&](const DriverCall& call, DriverReply&) {
        if (call.command == kDiscoveryCommand && firstCall.exchange(false)) {
            inDriver.set_value();
            released.wait();
        }
    });
    VELLOX_RESULT holder = TOVAL_E_FAIL;
    VELLOX_RESULT waiter = TOVAL_E_FAIL;
    std::thread holding([&] { holder = Discover(); });
    ASSERT_EQ(inDriver.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
    const std::uint32_t lookups = ManagementCalls(KETRA_SIM_CALL_GET_ADAPTER_LIST);
    std::atomic<std::int64_t> waiterThread{0};
    std::thread waiting([&] {
        waiterThread = vellox::test::SystemThreadId();
        waiter = Discover();
    });
    // The second call gets as far as it can: asleep on the API lock, or
    // (without it) on to the management library.
    EXPECT_FALSE(vellox::test::InBeforeAsleep(waiterThread, vellox::test::SleepKind::kLock,
                                              std::chrono::milliseconds(100), [&] {
                                                  return ManagementCalls(KETRA_SIM_CALL_GET_ADAPTER_LIST) != lookups;
                                              }));
    EXPECT_EQ(ManagementCalls(KETRA_SIM_CALL_GET_ADAPTER_LIST), lookups);
    release.set_value();
    holding.join();
    waiting.join();
    EXPECT_EQ(holder, TOVAL_S_OK);
    EXPECT_EQ(waiter, TOVAL_S_OK);
    EXPECT_EQ(Driver().CallsOf(kDiscoveryCommand).size(), 2u);
}

// --- uninitialisation -----------------------------------------------------

TEST_F(FrameTest, UninitialisationWithdrawsTheProviderAndCallsTheManagementLibrary) {
    ASSERT_EQ(WifiPanInitializeVellox(), TOVAL_S_OK);
    const std::uint32_t handle = NomixSim_LastHandle();
    Trace().Clear();

    EXPECT_EQ(WifiPanUninitializeVellox(), TOVAL_S_OK);
    EXPECT_EQ(NomixSim_IsRegistered(handle), 0);
    EXPECT_EQ(ManagementCalls(KETRA_SIM_CALL_UNINITIALIZE), 1u);
    EXPECT_TRUE(Trace().Messages().empty());

    EXPECT_EQ(Discover(), TOVAL_S_OK);
    ExpectADiscoveryTracedWith(0);
}

TEST_F(FrameTest, SecondUninitialisationReturnsZeroAndCallsTheManagementLibraryAgain) {
    ASSERT_EQ(WifiPanInitializeVellox(), TOVAL_S_OK);
    EXPECT_EQ(WifiPanUninitializeVellox(), TOVAL_S_OK);
    EXPECT_EQ(WifiPanUninitializeVellox(), TOVAL_S_OK);
    EXPECT_EQ(ManagementCalls(KETRA_SIM_CALL_UNINITIALIZE), 2u);
    EXPECT_EQ(NomixSim_CallCount(NOMIX_SIM_CALL_UNREGISTER), 1u);
}

TEST_F(FrameTest, FailedUnregistrationIsReportedWithTheOldHandleThenForgotten) {
    ASSERT_EQ(WifiPanInitializeVellox(), TOVAL_S_OK);
    const std::uint32_t handle = NomixSim_LastHandle();
    Trace().Clear();
    NomixSim_ForceUnregisterResult(1, kTracingRefusal);

    EXPECT_EQ(WifiPanUninitializeVellox(), kTracingRefusal);
    const std::vector<TraceMessage> messages = Trace().Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "WifiPanUninitializeVellox failed to unregister for logging\r\n");
    EXPECT_EQ(messages[0].level, 53u);
    EXPECT_EQ(messages[0].provider, handle);
    EXPECT_EQ(ManagementCalls(KETRA_SIM_CALL_UNINITIALIZE), 1u);

    // The handle is forgotten: the next call has nothing to withdraw.
    NomixSim_ForceUnregisterResult(0, 0);
    EXPECT_EQ(WifiPanUninitializeVellox(), TOVAL_S_OK);
    EXPECT_EQ(NomixSim_CallCount(NOMIX_SIM_CALL_UNREGISTER), 1u);
    Trace().Clear();
    EXPECT_EQ(Discover(), TOVAL_S_OK);
    ExpectADiscoveryTracedWith(0);
}

TEST_F(FrameTest, PositiveUnregistrationResultIsReturnedWithoutAMessage) {
    ASSERT_EQ(WifiPanInitializeVellox(), TOVAL_S_OK);
    Trace().Clear();
    NomixSim_ForceUnregisterResult(1, 7);
    EXPECT_EQ(WifiPanUninitializeVellox(), 7);
    EXPECT_TRUE(Trace().Messages().empty());
}

// --- exceptions -----------------------------------------------------------

TEST_F(FrameTest, ExceptionInTheDriverStillClosesTheTraceAndLeavesTheApiLock) {
    ASSERT_EQ(WifiPanInitializeVellox(), TOVAL_S_OK);
    Trace().Clear();
    Driver().OnCommand(kDiscoveryCommand, DriverReply::Throws());

    EXPECT_EQ(Discover(), TOVAL_E_FAIL);
    const std::vector<std::string> texts = Trace().Texts();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts.back(), "<<-- WifiPanInitiateWfdDiscovery()");

    // The API lock is recursive: only another thread can tell that it was
    // left.
    Driver().OnCommand(kDiscoveryCommand, DriverReply::Done());
    EXPECT_EQ(ResultOnAnotherThread(&Discover), std::optional<VELLOX_RESULT>(TOVAL_S_OK));
}

}  // namespace
