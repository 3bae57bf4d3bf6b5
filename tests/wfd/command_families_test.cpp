// What the parameter commands and the QoS commands do alike, as one suite
// over the nine members of both families: the driver's boolean decides the
// result, the header's version is never looked at, and the adapter is
// resolved before any argument. Each family's rows say where the two differ:
// the size of the record, the answer that a member expects, the messages.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "support/standins.h"
#include "support/wfd_test_util.h"
#include "wfd/command_test_util.h"

namespace {

using vellox::test::DriverReply;
using vellox::test::ExpectFunctionTrace;
using vellox::test::MessageIndex;
using vellox::test::Pattern;

using CommandExport = VELLOX_RESULT (*)(OVARN_WIFI_HEADER*, void*);

enum class Family { kParameter, kQos };

struct CommandRow {
    const char* name;
    CommandExport call;
    std::uint32_t command;
    Family family;
    const char* commandName;   // in the QoS failure message; null for parameter commands
    std::uint32_t recordSize;  // a record the member accepts
    bool readsAnswer;          // carried out, it expects a 136-byte answer
};

constexpr std::uint32_t kAnswerSize = 136;
constexpr std::uint32_t kParameterBytes = 3;

const CommandRow kRows[] = {
    {.name = "WifiPanSetProbeRequestIndicationState", .call = WifiPanSetProbeRequestIndicationState,
     .command = 1224, .family = Family::kParameter, .commandName = nullptr, .recordSize = kParameterBytes,
     .readsAnswer = false},
    {.name = "WifiPanSetPreferredListenChannel", .call = WifiPanSetPreferredListenChannel, .command = 1228,
     .family = Family::kParameter, .commandName = nullptr, .recordSize = kParameterBytes, .readsAnswer = false},
    {.name = "WifiPanSetPreferredOperatingChannel", .call = WifiPanSetPreferredOperatingChannel, .command = 1229,
     .family = Family::kParameter, .commandName = nullptr, .recordSize = kParameterBytes, .readsAnswer = false},
    {.name = "WifiPanSetWfaSigmaStaSleep", .call = WifiPanSetWfaSigmaStaSleep, .command = 1230,
     .family = Family::kParameter, .commandName = nullptr, .recordSize = kParameterBytes, .readsAnswer = false},
    {.name = "WifiPanSetWfaSigmaGoNoaParameters", .call = WifiPanSetWfaSigmaGoNoaParameters, .command = 1231,
     .family = Family::kParameter, .commandName = nullptr, .recordSize = kParameterBytes, .readsAnswer = false},
    {.name = "WifiPanSetConfigGoOpppsParameters", .call = WifiPanSetConfigGoOpppsParameters, .command = 1231,
     .family = Family::kParameter, .commandName = nullptr, .recordSize = kParameterBytes, .readsAnswer = false},
    {.name = "WifiPanSetQosParameters", .call = WifiPanSetQosParameters, .command = 1239, .family = Family::kQos,
     .commandName = "Q52_SET_PAN_QOS_PARAMETERS", .recordSize = 136, .readsAnswer = true},
    {.name = "WifiPanDeleteQosParameters", .call = WifiPanDeleteQosParameters, .command = 1240,
     .family = Family::kQos, .commandName = "Q52_DEL_PAN_QOS_PARAMETERS", .recordSize = 4, .readsAnswer = false},
    {.name = "WifiPanSetLowLatencySync", .call = WifiPanSetLowLatencySync, .command = 1241, .family = Family::kQos,
     .commandName = "Q52_SET_LOW_LATENCY_SYNC", .recordSize = 16, .readsAnswer = false},
};

std::string BadArguments(const CommandRow& row) { return std::string(row.name) + " - invalid parameter(s).\r\n"; }

// The member's own message when no adapter is found: level and text.
struct Message {
    std::uint32_t level;
    std::string text;
};
Message LookupFailed(const CommandRow& row) {
    if (row.family == Family::kParameter) {
        return {53, std::string(row.name) + " - WifiPanGetWfdAdapterHandle failed.\r\n"};
    }
    return {55, std::string(row.name) + " - TOVAL_E_DEVICE_UNAVAILABLE\r\n"};
}

// The member's message for a command not carried out, with the status the
// channel reported (which only the QoS messages show, in two spellings).
std::string CallFailed(const CommandRow& row, VELLOX_RESULT channelStatus) {
    if (row.family == Family::kParameter) return std::string(row.name) + " - CallZaro failed.\r\n";
    char numbers[40];
    const auto bits = static_cast<std::uint32_t>(channelStatus);
    std::snprintf(numbers, sizeof(numbers), "%lu (%08x)", static_cast<unsigned long>(bits), bits);
    return std::string(row.name) + " - " + row.commandName + " failed with error " + numbers + "\r\n";
}
// The start of that message, whatever the status.
std::string CallFailedPrefix(const CommandRow& row) {
    if (row.family == Family::kParameter) return CallFailed(row, 0);
    return std::string(row.name) + " - " + row.commandName + " failed with error ";
}

// What the driver answers when the member's command is carried out.
DriverReply CarriedOut(const CommandRow& row, std::uint32_t status = 0) {
    return DriverReply::Done(row.readsAnswer ? Pattern(kAnswerSize, 0xC0) : std::vector<std::uint8_t>{}, status);
}

std::string RowName(const CommandRow& row) { return row.name; }
void PrintTo(const CommandRow& row, std::ostream* os) { *os << row.name; }

class CommandFamilyTest : public vellox::test::StandInTest, public ::testing::WithParamInterface<CommandRow> {};

TEST_P(CommandFamilyTest, AcceptsAnyVersion) {
    const CommandRow& row = GetParam();
    for (const std::uint32_t version : {0u, 156u, 157u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(version);
        Driver().Reset();
        Driver().SetDefault(CarriedOut(row));
        std::vector<std::uint8_t> record = Pattern(row.recordSize, 0x40);
        const std::vector<std::uint8_t> sent = record;
        OVARN_WIFI_HEADER header{version, row.recordSize};

        EXPECT_EQ(row.call(&header, record.data()), TOVAL_S_OK);

        const auto calls = Driver().CallsOf(row.command);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_TRUE(std::equal(sent.begin(), sent.end(), calls[0].request.begin()));
    }
}

// With no usable adapter even null arguments answer "device unavailable":
// the adapter is looked up before any argument, and the lookup's own
// messages come before the member's.
TEST_P(CommandFamilyTest, ResolvesTheAdapterBeforeLookingAtArguments) {
    const CommandRow& row = GetParam();
    struct World {
        const char* what;
        void (*make)();
        const char* lookupMessage;  // the first of the lookup's own messages
    };
    const World worlds[] = {
        {"empty list", [] { KetraSim_SetAdapters(nullptr, 0); },
         "WifiPanGetWfdAdapterA - TOVAL_E_DEVICE_UNAVAILABLE\r\n"},
        {"list refused", [] { KetraSim_ForceListResult(VELLOX_CODE(0x80070005u), 0); },
         "BuildWfdAdapterListA - WifiGetAdapterList failed\r\n"},
    };
    const Message own = LookupFailed(row);
    for (const World& world : worlds) {
        SCOPED_TRACE(world.what);
        KetraSim_Reset();
        Trace().Clear();
        world.make();

        EXPECT_EQ(row.call(nullptr, nullptr), TOVAL_E_DEVICE_UNAVAILABLE);

        EXPECT_EQ(Driver().CallCount(), 0u);
        const auto messages = Trace().Messages();
        const std::size_t lookup = MessageIndex(messages, 55, world.lookupMessage);
        const std::size_t handle =
            MessageIndex(messages, 55, "WifiPanGetWfdAdapterHandle - WifiPanGetWfdAdapter failed\r\n");
        const std::size_t operation = MessageIndex(messages, own.level, own.text);
        ASSERT_NE(lookup, std::string::npos);
        ASSERT_NE(handle, std::string::npos);
        ASSERT_NE(operation, std::string::npos);
        EXPECT_LT(lookup, handle);
        EXPECT_LT(handle, operation);
        EXPECT_EQ(Trace().Count(53, BadArguments(row)), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(BothFamilies, CommandFamilyTest, ::testing::ValuesIn(kRows),
                         [](const auto& param) { return RowName(param.param); });

// The driver's boolean decides. Carried out: success whatever the status.
// Not carried out: the channel's status (a refusal that comes with status 0
// is still a failure), and the member's failure message once; the caller's
// record is left as it was.
struct DriverCase {
    const char* what;
    bool made;
    std::uint32_t driverStatus;
    bool raise;
    VELLOX_RESULT expected;
};

const DriverCase kDriverCases[] = {
    {"DoneStatus0", true, 0, false, TOVAL_S_OK},
    {"DoneFailingStatus", true, 0x00041BA1u, false, TOVAL_S_OK},
    {"DoneDeviceUnavailableStatus", true, 0x80045361u, false, TOVAL_S_OK},
    {"NotDoneMappedStatus", false, 0x00041BA1u, false, TOVAL_E_DRIVER_120A},
    {"NotDoneInvalidParameterStatus", false, 0x8004535Fu, false, TOVAL_E_INVALID_PARAMETER},
    {"NotDoneUnknownStatus", false, 0x12345678u, false, TOVAL_E_UNEXPECTED},
    {"NotDoneStatus0", false, 0, false, TOVAL_E_FAIL},
    {"DriverThrows", false, 0, true, TOVAL_E_FAIL},
};

void PrintTo(const DriverCase& c, std::ostream* os) { *os << c.what; }

class CommandFamilyDriverTest : public vellox::test::StandInTest,
                                public ::testing::WithParamInterface<std::tuple<CommandRow, DriverCase>> {};

TEST_P(CommandFamilyDriverTest, TheBooleanDecidesTheResult) {
    const auto& [row, c] = GetParam();
    DriverReply reply = c.raise  ? DriverReply::Throws()
                        : c.made ? CarriedOut(row, c.driverStatus)
                                 : DriverReply::NotDone(c.driverStatus);
    if (!c.made && !c.raise) reply.response = Pattern(kAnswerSize, 0xD0);  // never read
    Driver().SetDefault(reply);
    std::vector<std::uint8_t> record = Pattern(row.recordSize, 0x02);
    const std::vector<std::uint8_t> before = record;
    OVARN_WIFI_HEADER header{0, row.recordSize};

    EXPECT_EQ(row.call(&header, record.data()), c.expected);

    EXPECT_EQ(Driver().CallsOf(row.command).size(), 1u);
    ExpectFunctionTrace(Trace(), row.name);
    const std::string prefix = CallFailedPrefix(row);
    const auto texts = Trace().Texts();
    const auto failures = std::count_if(texts.begin(), texts.end(),
                                        [&](const std::string& text) { return text.rfind(prefix, 0) == 0; });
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

INSTANTIATE_TEST_SUITE_P(BothFamilies, CommandFamilyDriverTest,
                         ::testing::Combine(::testing::ValuesIn(kRows), ::testing::ValuesIn(kDriverCases)),
                         [](const auto& param) {
                             return RowName(std::get<0>(param.param)) + "_" + std::get<1>(param.param).what;
                         });

}  // namespace
