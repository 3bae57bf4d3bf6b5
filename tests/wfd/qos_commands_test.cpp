// The QoS and latency family through the exports, every behaviour run over
// the three members.
#include <algorithm>
#include <cstdint>
#include <ostream>
#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

#include "outside/commands.h"
#include "support/standins.h"
#include "support/wfd_test_util.h"
#include "wfd/command_test_util.h"

namespace {

using vellox::test::BadArgumentCase;
using vellox::test::ExpectFunctionTrace;
using vellox::test::kBadArguments;
using vellox::test::MessageIndex;
using vellox::test::DriverReply;
using vellox::test::Pattern;

constexpr std::uint32_t kAnswerSize = 136;

using QosExport = VELLOX_RESULT (*)(OVARN_WIFI_HEADER*, void*);

struct QosRow {
    const char* name;
    QosExport call;
    std::uint32_t command;
    const char* commandName;
    std::uint32_t recordSize;
    bool readsAnswer;
};

const QosRow kRows[] = {
    {"WifiPanSetQosParameters", WifiPanSetQosParameters, 1239, "Q52_SET_PAN_QOS_PARAMETERS", 136, true},
    {"WifiPanDeleteQosParameters", WifiPanDeleteQosParameters, 1240, "Q52_DEL_PAN_QOS_PARAMETERS", 4, false},
    {"WifiPanSetLowLatencySync", WifiPanSetLowLatencySync, 1241, "Q52_SET_LOW_LATENCY_SYNC", 16, false},
};

std::string DeviceUnavailable(const QosRow& row) {
    return std::string(row.name) + " - TOVAL_E_DEVICE_UNAVAILABLE\r\n";
}
std::string BadArguments(const QosRow& row) { return std::string(row.name) + " - invalid parameter(s).\r\n"; }
std::string CallFailed(const QosRow& row, VELLOX_RESULT status) {
    char numbers[40];
    const auto bits = static_cast<std::uint32_t>(status);
    std::snprintf(numbers, sizeof(numbers), "%lu (%08x)", static_cast<unsigned long>(bits), bits);
    return std::string(row.name) + " - " + row.commandName + " failed with error " + numbers + "\r\n";
}
const char kInvalidAnswer[] = "WifiPanSetQosParameters - Q52_SET_PAN_QOS_PARAMETERS Invalid Return value \r\n";

// What the driver answers when a member's command is carried out: the
// answer that setting QoS parameters expects, nothing for the others.
DriverReply CarriedOut(const QosRow& row, std::uint32_t status = 0) {
    return DriverReply::Done(row.readsAnswer ? Pattern(kAnswerSize, 0xC0) : std::vector<std::uint8_t>{}, status);
}

std::string RowName(const QosRow& row) { return row.name; }
void PrintTo(const QosRow& row, std::ostream* os) { *os << row.name; }

class QosCommandTest : public vellox::test::StandInTest, public ::testing::WithParamInterface<QosRow> {};

// One byte short is refused; exactly N is sent; a larger record sends its
// first N bytes and no more.
TEST_P(QosCommandTest, RecordSizeBoundaries) {
    const QosRow& row = GetParam();
    struct Case {
        std::uint32_t size;
        bool accepted;
    };
    const Case cases[] = {
        {0, false}, {row.recordSize - 1, false}, {row.recordSize, true}, {row.recordSize + 1, true}, {1000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        Driver().Reset();
        Driver().SetDefault(CarriedOut(row));
        Trace().Clear();
        std::vector<std::uint8_t> record = Pattern(std::max<std::size_t>(c.size, 1), 0x20);
        OVARN_WIFI_HEADER header{0, c.size};

        if (!c.accepted) {
            EXPECT_EQ(row.call(&header, record.data()), TOVAL_E_INVALID_PARAMETER);
            EXPECT_EQ(Driver().CallCount(), 0u);
            EXPECT_EQ(Trace().Count(53, BadArguments(row)), 1u);
            continue;
        }
        const std::vector<std::uint8_t> sent(record.begin(), record.begin() + row.recordSize);
        EXPECT_EQ(row.call(&header, record.data()), TOVAL_S_OK);
        const auto calls = Driver().Calls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].command, row.command);
        EXPECT_TRUE(std::equal(sent.begin(), sent.end(), calls[0].request.begin()));
        EXPECT_TRUE(vellox::test::AllZeroFrom(calls[0].request, row.recordSize));
        ExpectFunctionTrace(Trace(), row.name);
    }
}

TEST_P(QosCommandTest, AcceptsAnyVersion) {
    const QosRow& row = GetParam();
    Driver().SetDefault(CarriedOut(row));
    for (const std::uint32_t version : {0u, 156u, 157u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(version);
        std::vector<std::uint8_t> record = Pattern(row.recordSize, 0x40);
        OVARN_WIFI_HEADER header{version, row.recordSize};
        EXPECT_EQ(row.call(&header, record.data()), TOVAL_S_OK);
    }
    EXPECT_EQ(Driver().CallsOf(row.command).size(), 4u);
}

TEST_P(QosCommandTest, ResolvesTheAdapterBeforeLookingAtArguments) {
    const QosRow& row = GetParam();
    KetraSim_SetAdapters(nullptr, 0);
    OVARN_WIFI_HEADER header{0, row.recordSize};

    EXPECT_EQ(row.call(&header, nullptr), TOVAL_E_DEVICE_UNAVAILABLE);

    EXPECT_EQ(Driver().CallCount(), 0u);
    const auto messages = Trace().Messages();
    const std::size_t lookup =
        MessageIndex(messages, 55, "WifiPanGetWfdAdapterHandle - WifiPanGetWfdAdapter failed\r\n");
    const std::size_t own = MessageIndex(messages, 55, DeviceUnavailable(row));
    ASSERT_NE(lookup, std::string::npos);
    ASSERT_NE(own, std::string::npos);
    EXPECT_LT(lookup, own);
    EXPECT_EQ(Trace().Count(53, BadArguments(row)), 0u);
}

// Only setting QoS parameters reads the answer: its size decides there, and
// is no concern of the others.
TEST_P(QosCommandTest, AnswerOfTheWrongSize) {
    const QosRow& row = GetParam();
    for (const std::uint32_t bytes : {0u, 135u, 137u}) {
        SCOPED_TRACE(bytes);
        Trace().Clear();
        DriverReply reply = DriverReply::Done(Pattern(bytes, 0x90));
        Driver().SetDefault(reply);
        std::vector<std::uint8_t> record = Pattern(row.recordSize, 0x10);
        const std::vector<std::uint8_t> before = record;
        OVARN_WIFI_HEADER header{0, row.recordSize};

        EXPECT_EQ(row.call(&header, record.data()), row.readsAnswer ? TOVAL_E_INVALID_RETURN_VALUE : TOVAL_S_OK);
        EXPECT_EQ(record, before);
        EXPECT_EQ(Trace().Count(53, kInvalidAnswer), row.readsAnswer ? 1u : 0u);
    }
}

// An answer of 136 bytes replaces the first 136 bytes of the record that
// reads it; the bytes beyond, and every other member's record, stay.
TEST_P(QosCommandTest, AnswerOf136Bytes) {
    const QosRow& row = GetParam();
    const std::vector<std::uint8_t> answer = Pattern(kAnswerSize, 0xA0);
    Driver().SetDefault(DriverReply::Done(answer));
    std::vector<std::uint8_t> record = Pattern(200, 0x05);
    const std::vector<std::uint8_t> before = record;
    OVARN_WIFI_HEADER header{0, static_cast<std::uint32_t>(record.size())};

    EXPECT_EQ(row.call(&header, record.data()), TOVAL_S_OK);

    if (!row.readsAnswer) {
        EXPECT_EQ(record, before);
        return;
    }
    EXPECT_TRUE(std::equal(answer.begin(), answer.end(), record.begin()));
    EXPECT_TRUE(std::equal(before.begin() + kAnswerSize, before.end(), record.begin() + kAnswerSize));
}

// The driver may write more than it reports: only the reported 136 bytes
// count, and only 136 are copied.
TEST_P(QosCommandTest, ReportedCountDecidesNotTheBytesWritten) {
    const QosRow& row = GetParam();
    DriverReply reply = DriverReply::Done(Pattern(300, 0x33));
    reply.bytesReturned = kAnswerSize;
    Driver().SetDefault(reply);
    std::vector<std::uint8_t> record(300, 0x77);
    OVARN_WIFI_HEADER header{0, static_cast<std::uint32_t>(record.size())};

    EXPECT_EQ(row.call(&header, record.data()), TOVAL_S_OK);

    const std::size_t replaced = row.readsAnswer ? kAnswerSize : 0;
    EXPECT_TRUE(std::equal(reply.response.begin(), reply.response.begin() + static_cast<std::ptrdiff_t>(replaced),
                           record.begin()));
    EXPECT_TRUE(std::all_of(record.begin() + static_cast<std::ptrdiff_t>(replaced), record.end(),
                            [](std::uint8_t b) { return b == 0x77; }));
}

TEST_P(QosCommandTest, KeptAndAnsweredByTheSimulatedAdapter) {
    const QosRow& row = GetParam();
    Driver().Uninstall();
    std::vector<std::uint8_t> record = Pattern(row.recordSize + 8, 0x61);
    const std::vector<std::uint8_t> sent(record.begin(), record.begin() + row.recordSize);
    OVARN_WIFI_HEADER header{0, static_cast<std::uint32_t>(record.size())};

    EXPECT_EQ(row.call(&header, record.data()), TOVAL_S_OK);

    std::vector<std::uint8_t> kept(vellox::kCommandBufferSize);
    ASSERT_EQ(Q52Sim_GetLastSetting(row.command, kept.data(), static_cast<std::uint32_t>(kept.size())), vellox::kCommandBufferSize);
    EXPECT_TRUE(std::equal(sent.begin(), sent.end(), kept.begin()));
    EXPECT_TRUE(vellox::test::AllZeroFrom(kept, row.recordSize));
    if (row.readsAnswer) {
        // The simulated adapter answers with each request byte complemented.
        for (std::size_t i = 0; i < kAnswerSize; ++i) {
            EXPECT_EQ(record[i], static_cast<std::uint8_t>(~sent[i])) << i;
        }
    } else {
        EXPECT_TRUE(std::equal(sent.begin(), sent.end(), record.begin()));
    }
}

INSTANTIATE_TEST_SUITE_P(AllThree, QosCommandTest, ::testing::ValuesIn(kRows),
                         [](const auto& param) { return RowName(param.param); });

// Arguments refused after the lookup: each with the member's bad-argument
// message, no command and the record untouched.
class QosArgumentTest : public vellox::test::StandInTest,
                        public ::testing::WithParamInterface<std::tuple<QosRow, BadArgumentCase>> {};

TEST_P(QosArgumentTest, RefusedWithTheInvalidParameterMessage) {
    const auto& [row, c] = GetParam();
    vellox::test::SetBadArgumentAdapters(c);
    std::vector<std::uint8_t> record = Pattern(row.recordSize, 0x01);
    const std::vector<std::uint8_t> before = record;
    OVARN_WIFI_HEADER header{0, row.recordSize};

    EXPECT_EQ(row.call(c.nullHeader ? nullptr : &header, c.nullData ? nullptr : record.data()),
              TOVAL_E_INVALID_PARAMETER);

    EXPECT_EQ(Driver().CallCount(), 0u);
    EXPECT_EQ(record, before);
    EXPECT_EQ(Trace().Count(53, BadArguments(row)), 1u);
    ExpectFunctionTrace(Trace(), row.name);
}

INSTANTIATE_TEST_SUITE_P(AllThree, QosArgumentTest,
                         ::testing::Combine(::testing::ValuesIn(kRows), ::testing::ValuesIn(kBadArguments)),
                         [](const auto& param) {
                             return RowName(std::get<0>(param.param)) + "_" + std::get<1>(param.param).what;
                         });

// The driver's boolean decides. Carried out: success whatever the status.
// Not carried out: the channel's status, traced twice in the member's
// failure message; a refusal that comes with status 0 is still a failure.
struct DriverCase {
    const char* what;
    bool made;
    std::uint32_t driverStatus;
    bool raise;
    VELLOX_RESULT expected;  // for a call not made: also the status in the message
};

const DriverCase kDriverCases[] = {
    {"DoneFailingStatus", true, 0x00041BA1u, false, TOVAL_S_OK},
    {"DoneDeviceUnavailableStatus", true, 0x80045361u, false, TOVAL_S_OK},
    {"NotDoneMappedStatus", false, 0x00041BA1u, false, TOVAL_E_DRIVER_120A},
    {"NotDoneInvalidParameterStatus", false, 0x8004535Fu, false, TOVAL_E_INVALID_PARAMETER},
    {"NotDoneStatus0", false, 0, false, TOVAL_E_FAIL},
    {"DriverThrows", false, 0, true, TOVAL_E_FAIL},
};

void PrintTo(const DriverCase& c, std::ostream* os) { *os << c.what; }

class QosDriverTest : public vellox::test::StandInTest,
                      public ::testing::WithParamInterface<std::tuple<QosRow, DriverCase>> {};

TEST_P(QosDriverTest, TheBooleanDecidesTheResult) {
    const auto& [row, c] = GetParam();
    DriverReply reply = c.raise ? DriverReply::Throws()
                        : c.made ? CarriedOut(row, c.driverStatus)
                                 : DriverReply::NotDone(c.driverStatus);
    if (!c.made && !c.raise) reply.response = Pattern(kAnswerSize, 0xD0);  // never read
    Driver().SetDefault(reply);
    std::vector<std::uint8_t> record = Pattern(row.recordSize, 0x02);
    const std::vector<std::uint8_t> before = record;
    OVARN_WIFI_HEADER header{0, row.recordSize};

    EXPECT_EQ(row.call(&header, record.data()), c.expected);

    EXPECT_EQ(Driver().CallsOf(row.command).size(), 1u);
    const std::string failurePrefix = std::string(row.name) + " - " + row.commandName + " failed with error ";
    const auto texts = Trace().Texts();
    const auto failures = std::count_if(texts.begin(), texts.end(), [&](const std::string& text) {
        return text.rfind(failurePrefix, 0) == 0;
    });
    if (c.made) {
        EXPECT_EQ(failures, 0);
        return;
    }
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(record, before);
    // The message reports what the channel said: status 0 for a refusal
    // that came without one.
    const VELLOX_RESULT channelStatus = c.raise || c.driverStatus != 0 ? c.expected : TOVAL_S_OK;
    EXPECT_EQ(Trace().Count(53, CallFailed(row, channelStatus)), 1u);
}

INSTANTIATE_TEST_SUITE_P(AllThree, QosDriverTest,
                         ::testing::Combine(::testing::ValuesIn(kRows), ::testing::ValuesIn(kDriverCases)),
                         [](const auto& param) {
                             return RowName(std::get<0>(param.param)) + "_" + std::get<1>(param.param).what;
                         });

}  // namespace
