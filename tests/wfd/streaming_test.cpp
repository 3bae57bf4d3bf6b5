// The streaming capability queries through the exports: DCM capability and
// the not-implemented adaptive streaming information.
#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "wfd/command_test_util.h"
#include "support/standins.h"
#include "support/unwritten.h"

namespace {

using vellox::test::ExpectFunctionTrace;
using vellox::test::DriverReply;

constexpr std::uint32_t kDcmCommand = 1243;
using vellox::test::kUnwritten;
const char kDeviceUnavailable[] = "WifiPanWfdIsDCMCapable - TOVAL_E_DEVICE_UNAVAILABLE\r\n";
const char kBadArguments[] = "WifiPanWfdIsDCMCapable - invalid parameter(s).\r\n";

// Lowest byte first, so 0x01000000 becomes 00 00 00 01. The HighByteOnly row thus fails a query
// that looks only at the first byte of the response.
std::vector<std::uint8_t> Le32(std::uint32_t value) {
    return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
            static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

// What the driver answers, and what the caller sees.
struct DcmCase {
    // Also becomes the last part of the test's name, so it must be unique among the rows and hold
    // only letters, digits and underscores.
    const char* what;
    DriverReply reply;
    VELLOX_RESULT expected;
    std::uint32_t answer;  // kUnwritten: the caller's value stays
};

// Any value other than zero must come back as exactly 1. A call that was made but brought no bytes
// still writes an answer, 0, which differs from the rows whose answer stays kUnwritten.
const DcmCase kDcmCases[] = {
    {"Zero", DriverReply::Done(Le32(0)), TOVAL_S_OK, 0},
    {"One", DriverReply::Done(Le32(1)), TOVAL_S_OK, 1},
    {"Two", DriverReply::Done(Le32(2)), TOVAL_S_OK, 1},
    {"AllOnes", DriverReply::Done(Le32(0xFFFFFFFFu)), TOVAL_S_OK, 1},
    {"HighByteOnly", DriverReply::Done(Le32(0x01000000u)), TOVAL_S_OK, 1},
    // Made with a failing status: the status is the result, the answer is
    // still written from what the response holds.
    {"DoneFailingStatus", DriverReply::Done(Le32(7), 0x00041BA1u), TOVAL_E_DRIVER_120A, 1},
    {"DoneFailingStatusNoBytes", DriverReply::Done({}, 0x80045361u), TOVAL_E_DEVICE_UNAVAILABLE, 0},
    // Not made: no answer.
    {"NotDoneMappedStatus", DriverReply::NotDone(0x00041BA1u), TOVAL_E_DRIVER_120A, kUnwritten},
    {"NotDoneStatus0", DriverReply::NotDone(0), TOVAL_E_FAIL, kUnwritten},
    {"DriverThrows", DriverReply::Throws(), TOVAL_E_FAIL, kUnwritten},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// DcmCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const DcmCase& c, std::ostream* os) { *os << c.what; }

class DcmCapabilityTest : public vellox::test::StandInTest, public ::testing::WithParamInterface<DcmCase> {};

// Installs the row's reply for whatever command arrives, makes one query, then checks the result,
// the answer, the single recorded driver call and the trace.
TEST_P(DcmCapabilityTest, AnswersFromTheResponse) {
    const DcmCase& c = GetParam();
    DriverReply reply = c.reply;
    // The bytes would read as "capable", so a library that used them despite the refusal would
    // write 1 and fail the kUnwritten check below.
    if (reply.result == 0 && !reply.raise) reply.response = Le32(1);  // a refused call's bytes are not read
    Driver().SetDefault(reply);
    std::uint32_t answer = kUnwritten;

    EXPECT_EQ(WifiPanWfdIsDCMCapable(&answer), c.expected);

    EXPECT_EQ(answer, c.answer);
    const auto calls = Driver().Calls();
    // Stops the test here if no call was recorded, since the lines below index calls[0].
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].command, kDcmCommand);
    // No request bytes are written for this query.
    EXPECT_TRUE(std::all_of(calls[0].request.begin(), calls[0].request.end(), [](std::uint8_t b) { return b == 0; }));
    ExpectFunctionTrace(Trace(), "WifiPanWfdIsDCMCapable");
    EXPECT_EQ(Trace().Count(53, kBadArguments), 0u);
    // Holds for DoneFailingStatusNoBytes too: there TOVAL_E_DEVICE_UNAVAILABLE comes from the
    // driver's status, and the text belongs only to a failed adapter lookup.
    EXPECT_EQ(Trace().Count(53, kDeviceUnavailable), 0u);
}

// Makes one test per row, named after it, such as
// Replies/DcmCapabilityTest.AnswersFromTheResponse/Zero.
INSTANTIATE_TEST_SUITE_P(Replies, DcmCapabilityTest, ::testing::ValuesIn(kDcmCases),
                         [](const auto& param) { return std::string(param.param.what); });

class DcmRefusalTest : public vellox::test::StandInTest {};

// The adapter is looked up first: with none, even a null pointer answers
// "device unavailable".
TEST_F(DcmRefusalTest, NoAdapter) {
    KetraSim_SetAdapters(nullptr, 0);
    for (const bool nullAnswer : {false, true}) {
        SCOPED_TRACE(nullAnswer);
        // The counts below are per call; without clearing, the second pass would find the text
        // twice.
        Trace().Clear();
        std::uint32_t answer = kUnwritten;

        EXPECT_EQ(WifiPanWfdIsDCMCapable(nullAnswer ? nullptr : &answer), TOVAL_E_DEVICE_UNAVAILABLE);

        EXPECT_EQ(answer, kUnwritten);
        EXPECT_EQ(Driver().CallCount(), 0u);
        const auto texts = Trace().Texts();
        const auto lookup =
            std::find(texts.begin(), texts.end(), "WifiPanGetWfdAdapterHandle - WifiPanGetWfdAdapter failed\r\n");
        const auto own = std::find(texts.begin(), texts.end(), kDeviceUnavailable);
        ASSERT_NE(lookup, texts.end());
        // If this text were missing, own would equal end() and the order check below would pass
        // for any lookup text found.
        ASSERT_NE(own, texts.end());
        EXPECT_LT(lookup, own);
        EXPECT_EQ(Trace().Count(53, kDeviceUnavailable), 1u);
        EXPECT_EQ(Trace().Count(53, kBadArguments), 0u);
    }
}

// Each row spoils one condition and must be refused before the driver is called, with the caller's
// value untouched.
TEST_F(DcmRefusalTest, BadArguments) {
    struct Case {
        const char* what;
        bool nullAnswer;
        std::uint32_t firstAdapterIndex;
        std::uint32_t reportedCount;  // 0: the number of adapters
    };
    // Index 20 comes with a reported count of 21, so it is below the count and must be refused for
    // its own value. Index 2 with the real count of 2 fails the other way: it is small enough, but
    // not below the count.
    const Case cases[] = {
        {"null answer", true, 0, 0},
        {"index 20", false, 20, 21},
        {"index not below the count", false, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The reported count of 21 must not carry over from the second row to the third, where
        // index 2 would then be below the count.
        KetraSim_Reset();
        Trace().Clear();
        const KETRA_SIM_ADAPTER adapters[] = {
            {c.firstAdapterIndex, {0x02, 0x50, 0x41, 0x4e, 0x00, 0x01}, "pan"},
            {1, {0x02, 0x57, 0x4c, 0x41, 0x4e, 0x02}, "wlan"},
        };
        KetraSim_SetAdapters(adapters, 2);
        if (c.reportedCount != 0) KetraSim_SetReportedCount(c.reportedCount);
        std::uint32_t answer = kUnwritten;

        EXPECT_EQ(WifiPanWfdIsDCMCapable(c.nullAnswer ? nullptr : &answer), TOVAL_E_INVALID_PARAMETER);

        EXPECT_EQ(answer, kUnwritten);
        EXPECT_EQ(Driver().CallCount(), 0u);
        EXPECT_EQ(Trace().Count(53, kBadArguments), 1u);
    }
}

TEST_F(DcmRefusalTest, AnsweredByTheSimulatedAdapter) {
    Driver().Uninstall();
    for (const std::uint32_t value : {0u, 2u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(value);
        Q52Sim_SetDcmCapable(value);
        std::uint32_t answer = kUnwritten;

        EXPECT_EQ(WifiPanWfdIsDCMCapable(&answer), TOVAL_S_OK);

        EXPECT_EQ(answer, value != 0 ? 1u : 0u);
    }
}

// WifiPanGetAdaptiveStreamingInfo does nothing, whatever it is given and
// whatever state the library is in.
class AdaptiveStreamingInfoTest : public vellox::test::StandInTest {};

TEST_F(AdaptiveStreamingInfoTest, NotImplementedBeforeAndAfterInitialisation) {
    // Per call: the function trace at level 53 and nothing else.
    vellox::test::ExpectNotImplementedAtEveryStage(
        Driver(), Trace(), WifiPanGetAdaptiveStreamingInfo,
        {"-->> WifiPanGetAdaptiveStreamingInfo()", "<<-- WifiPanGetAdaptiveStreamingInfo()"});
}

}  // namespace
