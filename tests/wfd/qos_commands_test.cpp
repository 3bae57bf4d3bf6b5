// The QoS and latency family through the exports, every behaviour run over
// the three members; what it shares with the parameter commands is in
// command_families_test.cpp.
#include <algorithm>
#include <cstdint>
#include <ostream>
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
using vellox::test::DriverReply;
using vellox::test::Pattern;

// Equal to the record size of WifiPanSetQosParameters, so the smallest record that call accepts
// has just enough room for the answer.
constexpr std::uint32_t kAnswerSize = 136;

using QosExport = VELLOX_RESULT (*)(OVARN_WIFI_HEADER*, void*);

// One member of the family. recordSize is both the smallest size the header may state and the
// number of bytes sent, however large the record. readsAnswer marks the member whose driver answer
// is checked for size and copied back over the caller's record.
struct QosRow {
    const char* name;
    QosExport call;
    std::uint32_t command;
    const char* commandName;
    std::uint32_t recordSize;
    bool readsAnswer;
};

// Only the first row reads an answer; the tests branch on that flag instead of on the name or
// command.
const QosRow kRows[] = {
    {"WifiPanSetQosParameters", WifiPanSetQosParameters, 1239, "Q52_SET_PAN_QOS_PARAMETERS", 136, true},
    {"WifiPanDeleteQosParameters", WifiPanDeleteQosParameters, 1240, "Q52_DEL_PAN_QOS_PARAMETERS", 4, false},
    {"WifiPanSetLowLatencySync", WifiPanSetLowLatencySync, 1241, "Q52_SET_LOW_LATENCY_SYNC", 16, false},
};

// Also the message for a record that is too short, not just for null arguments.
std::string BadArguments(const QosRow& row) { return std::string(row.name) + " - invalid parameter(s).\r\n"; }
// The space before "\r\n" belongs to the text. It names one export, so for the other rows the
// tests expect a count of zero.
const char kInvalidAnswer[] = "WifiPanSetQosParameters - Q52_SET_PAN_QOS_PARAMETERS Invalid Return value \r\n";

// What the driver answers when a member's command is carried out: the
// answer that setting QoS parameters expects, nothing for the others.
DriverReply CarriedOut(const QosRow& row, std::uint32_t status = 0) {
    // The setting row needs exactly kAnswerSize bytes to succeed, as any other count gives
    // TOVAL_E_INVALID_RETURN_VALUE. The others get an empty answer.
    return DriverReply::Done(row.readsAnswer ? Pattern(kAnswerSize, 0xC0) : std::vector<std::uint8_t>{}, status);
}

std::string RowName(const QosRow& row) { return row.name; }
// Lets GoogleTest print a row by name in failure messages instead of dumping its bytes.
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
    // For WifiPanDeleteQosParameters, with a record size of 4, these are 0, 3, 4, 5 and 1000. The
    // subtraction is unsigned, so a row with a record size of 0 would wrap around.
    const Case cases[] = {
        {0, false}, {row.recordSize - 1, false}, {row.recordSize, true}, {row.recordSize + 1, true}, {1000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        Driver().Reset();
        // Installed after the Reset on each pass, so that an accepted size meets an answer its row
        // can succeed with.
        Driver().SetDefault(CarriedOut(row));
        Trace().Clear();
        // At least one byte is allocated because an empty vector's data() may be null, and size 0
        // would then be refused for its pointer rather than its size.
        std::vector<std::uint8_t> record = Pattern(std::max<std::size_t>(c.size, 1), 0x20);
        OVARN_WIFI_HEADER header{0, c.size};

        if (!c.accepted) {
            EXPECT_EQ(row.call(&header, record.data()), TOVAL_E_INVALID_PARAMETER);
            EXPECT_EQ(Driver().CallCount(), 0u);
            EXPECT_EQ(Trace().Count(53, BadArguments(row)), 1u);
            continue;
        }
        // Copied before the call, since the setting row overwrites the record with the driver's
        // answer.
        const std::vector<std::uint8_t> sent(record.begin(), record.begin() + row.recordSize);
        EXPECT_EQ(row.call(&header, record.data()), TOVAL_S_OK);
        const auto calls = Driver().Calls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].command, row.command);
        EXPECT_TRUE(std::equal(sent.begin(), sent.end(), calls[0].request.begin()));
        // With size 1000 this shows that the bytes after the record size were left out of the
        // request.
        EXPECT_TRUE(vellox::test::AllZeroFrom(calls[0].request, row.recordSize));
        ExpectFunctionTrace(Trace(), row.name);
    }
}

// Only setting QoS parameters reads the answer: its size decides there, and
// is no concern of the others.
TEST_P(QosCommandTest, AnswerOfTheWrongSize) {
    const QosRow& row = GetParam();
    // No answer at all, then one byte either side of the expected 136.
    for (const std::uint32_t bytes : {0u, 135u, 137u}) {
        SCOPED_TRACE(bytes);
        Trace().Clear();
        DriverReply reply = DriverReply::Done(Pattern(bytes, 0x90));
        Driver().SetDefault(reply);
        std::vector<std::uint8_t> record = Pattern(row.recordSize, 0x10);
        const std::vector<std::uint8_t> before = record;
        OVARN_WIFI_HEADER header{0, row.recordSize};

        // The command itself is carried out for each row; only the row that reads the answer turns
        // a wrong size into an error.
        EXPECT_EQ(row.call(&header, record.data()), row.readsAnswer ? TOVAL_E_INVALID_RETURN_VALUE : TOVAL_S_OK);
        // Holds for the failing row too: a rejected answer must not be copied even in part, not
        // even the 135 bytes that would fit.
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
    // Larger than any row's record size, so the three members all accept it, and 64 bytes (136 to
    // 199) lie past the answer to show that they stay as they were.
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
    // Done is given 300 bytes, then the reported count is lowered to 136, so the two disagree. An
    // implementation that went by the bytes written would refuse the answer or copy too much.
    DriverReply reply = DriverReply::Done(Pattern(300, 0x33));
    reply.bytesReturned = kAnswerSize;
    Driver().SetDefault(reply);
    // As long as the full response, so an overlong copy would land inside the vector and be seen
    // as changed bytes instead of overrunning it.
    std::vector<std::uint8_t> record(300, 0x77);
    OVARN_WIFI_HEADER header{0, static_cast<std::uint32_t>(record.size())};

    EXPECT_EQ(row.call(&header, record.data()), TOVAL_S_OK);

    // For rows that read no answer this is 0: the first comparison is then over an empty range,
    // and the second covers the whole record.
    const std::size_t replaced = row.readsAnswer ? kAnswerSize : 0;
    EXPECT_TRUE(std::equal(reply.response.begin(), reply.response.begin() + static_cast<std::ptrdiff_t>(replaced),
                           record.begin()));
    EXPECT_TRUE(std::all_of(record.begin() + static_cast<std::ptrdiff_t>(replaced), record.end(),
                            [](std::uint8_t b) { return b == 0x77; }));
}

TEST_P(QosCommandTest, KeptAndAnsweredByTheSimulatedAdapter) {
    const QosRow& row = GetParam();
    Driver().Uninstall();
    // Eight bytes more than needed, to check further down that the surplus is not kept by the
    // adapter.
    std::vector<std::uint8_t> record = Pattern(row.recordSize + 8, 0x61);
    const std::vector<std::uint8_t> sent(record.begin(), record.begin() + row.recordSize);
    OVARN_WIFI_HEADER header{0, static_cast<std::uint32_t>(record.size())};

    EXPECT_EQ(row.call(&header, record.data()), TOVAL_S_OK);

    std::vector<std::uint8_t> kept(vellox::kCommandBufferSize);
    // Asserted because the comparisons below are only meaningful once the whole buffer has been
    // filled.
    ASSERT_EQ(Q52Sim_GetLastSetting(row.command, kept.data(), static_cast<std::uint32_t>(kept.size())), vellox::kCommandBufferSize);
    EXPECT_TRUE(std::equal(sent.begin(), sent.end(), kept.begin()));
    EXPECT_TRUE(vellox::test::AllZeroFrom(kept, row.recordSize));
    if (row.readsAnswer) {
        // The simulated adapter answers with each request byte complemented.
        for (std::size_t i = 0; i < kAnswerSize; ++i) {
            // A sent 0x61 must come back as 0x9E. The cast is needed because ~ works on int:
            // without it the right side would be -98, not 158, and would not match.
            EXPECT_EQ(record[i], static_cast<std::uint8_t>(~sent[i])) << i;
        }
    } else {
        // Without an answer to read, the caller's record keeps the bytes it was sent with.
        EXPECT_TRUE(std::equal(sent.begin(), sent.end(), record.begin()));
    }
}

INSTANTIATE_TEST_SUITE_P(AllThree, QosCommandTest, ::testing::ValuesIn(kRows),
                         [](const auto& param) { return RowName(param.param); });

// Arguments refused after the lookup: each with the member's bad-argument
// message, no command and the record untouched.
class QosArgumentTest : public vellox::test::StandInTest,
                        public ::testing::WithParamInterface<std::tuple<QosRow, BadArgumentCase>> {};

// The record has exactly the accepted size, so its length cannot be the cause of the refusal.
TEST_P(QosArgumentTest, RefusedWithTheInvalidParameterMessage) {
    const auto& [row, c] = GetParam();
    vellox::test::SetBadArgumentAdapters(c);
    std::vector<std::uint8_t> record = Pattern(row.recordSize, 0x01);
    const std::vector<std::uint8_t> before = record;
    OVARN_WIFI_HEADER header{0, row.recordSize};

    EXPECT_EQ(row.call(c.nullHeader ? nullptr : &header, c.nullData ? nullptr : record.data()),
              TOVAL_E_INVALID_PARAMETER);

    EXPECT_EQ(Driver().CallCount(), 0u);
    // In the null-data case the record is not passed at all, so this check matters for the cases
    // that do hand it over.
    EXPECT_EQ(record, before);
    EXPECT_EQ(Trace().Count(53, BadArguments(row)), 1u);
    ExpectFunctionTrace(Trace(), row.name);
}

INSTANTIATE_TEST_SUITE_P(AllThree, QosArgumentTest,
                         ::testing::Combine(::testing::ValuesIn(kRows), ::testing::ValuesIn(kBadArguments)),
                         [](const auto& param) {
                             // The row and the case are joined by an underscore, so each pair has
                             // its own test name as long as names and case texts are unique.
                             return RowName(std::get<0>(param.param)) + "_" + std::get<1>(param.param).what;
                         });

}  // namespace
