// The peer-to-peer parameter commands through the exports, every behaviour
// run over all six operations, and WifiPanSetWfaSigmaUapsdConfig.
#include <algorithm>
#include <array>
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

using vellox::kCommandBufferSize;

using vellox::test::BadArgumentCase;
using vellox::test::ExpectFunctionTrace;
using vellox::test::kBadArguments;
using vellox::test::MessageIndex;
using vellox::test::DriverReply;
using vellox::test::Pattern;


using ParameterExport = VELLOX_RESULT (*)(OVARN_WIFI_HEADER*, void*);

struct ParameterRow {
    const char* name;
    ParameterExport call;
    std::uint32_t command;
};

const ParameterRow kRows[] = {
    {"WifiPanSetProbeRequestIndicationState", WifiPanSetProbeRequestIndicationState, 1224},
    {"WifiPanSetPreferredListenChannel", WifiPanSetPreferredListenChannel, 1228},
    {"WifiPanSetPreferredOperatingChannel", WifiPanSetPreferredOperatingChannel, 1229},
    {"WifiPanSetWfaSigmaStaSleep", WifiPanSetWfaSigmaStaSleep, 1230},
    {"WifiPanSetWfaSigmaGoNoaParameters", WifiPanSetWfaSigmaGoNoaParameters, 1231},
    {"WifiPanSetConfigGoOpppsParameters", WifiPanSetConfigGoOpppsParameters, 1231},
};

std::string LookupFailed(const ParameterRow& row) {
    return std::string(row.name) + " - WifiPanGetWfdAdapterHandle failed.\r\n";
}
std::string BadArguments(const ParameterRow& row) { return std::string(row.name) + " - invalid parameter(s).\r\n"; }
std::string CallFailed(const ParameterRow& row) { return std::string(row.name) + " - CallZaro failed.\r\n"; }

std::string RowName(const ParameterRow& row) { return row.name; }
void PrintTo(const ParameterRow& row, std::ostream* os) { *os << row.name; }

class ParameterCommandTest : public vellox::test::StandInTest,
                             public ::testing::WithParamInterface<ParameterRow> {};

TEST_P(ParameterCommandTest, SendsTheCallersBytesWithItsCommand) {
    const ParameterRow& row = GetParam();
    std::vector<std::uint8_t> data = Pattern(12, 0x30);
    OVARN_WIFI_HEADER header{0, static_cast<std::uint32_t>(data.size())};

    EXPECT_EQ(row.call(&header, data.data()), TOVAL_S_OK);

    const auto calls = Driver().Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].command, row.command);
    ASSERT_EQ(calls[0].request.size(), kCommandBufferSize);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), calls[0].request.begin()));
    EXPECT_TRUE(vellox::test::AllZeroFrom(calls[0].request, data.size()));
    const std::array<std::uint8_t, 6> panAddress{0x02, 0x50, 0x41, 0x4e, 0x00, 0x01};
    EXPECT_EQ(calls[0].mac, panAddress);
    ExpectFunctionTrace(Trace(), row.name);
    EXPECT_EQ(Trace().Count(53, CallFailed(row)), 0u);
}

TEST_P(ParameterCommandTest, SendsForTheAdapterThatTheFirstRecordNames) {
    const ParameterRow& row = GetParam();
    const KETRA_SIM_ADAPTER adapters[] = {
        {1, {0x02, 0, 0, 0, 0, 0x0a}, "first"},
        {0, {0x02, 0, 0, 0, 0, 0x0b}, "second"},
    };
    KetraSim_SetAdapters(adapters, 2);
    std::uint8_t data[4] = {1, 2, 3, 4};
    OVARN_WIFI_HEADER header{0, sizeof(data)};

    EXPECT_EQ(row.call(&header, data), TOVAL_S_OK);

    const auto calls = Driver().CallsOf(row.command);
    ASSERT_EQ(calls.size(), 1u);
    const std::array<std::uint8_t, 6> secondAddress{0x02, 0, 0, 0, 0, 0x0b};
    EXPECT_EQ(calls[0].mac, secondAddress);
}

// With no usable adapter even null arguments answer "device unavailable":
// the adapter is looked up before any argument.
TEST_P(ParameterCommandTest, ResolvesTheAdapterBeforeLookingAtArguments) {
    const ParameterRow& row = GetParam();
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
    for (const World& world : worlds) {
        SCOPED_TRACE(world.what);
        KetraSim_Reset();
        Trace().Clear();
        world.make();

        EXPECT_EQ(row.call(nullptr, nullptr), TOVAL_E_DEVICE_UNAVAILABLE);

        EXPECT_EQ(Driver().CallCount(), 0u);
        const auto messages = Trace().Messages();
        const std::size_t own = MessageIndex(messages, 55, world.lookupMessage);
        const std::size_t handle =
            MessageIndex(messages, 55, "WifiPanGetWfdAdapterHandle - WifiPanGetWfdAdapter failed\r\n");
        const std::size_t operation = MessageIndex(messages, 53, LookupFailed(row));
        ASSERT_NE(own, std::string::npos);
        ASSERT_NE(handle, std::string::npos);
        ASSERT_NE(operation, std::string::npos);
        EXPECT_LT(own, handle);
        EXPECT_LT(handle, operation);
        EXPECT_EQ(Trace().Count(53, BadArguments(row)), 0u);
    }
}

TEST_P(ParameterCommandTest, SizeZeroSendsNothingFromTheBlock) {
    const ParameterRow& row = GetParam();
    std::vector<std::uint8_t> data = Pattern(32, 0x70);
    OVARN_WIFI_HEADER header{0, 0};

    EXPECT_EQ(row.call(&header, data.data()), TOVAL_S_OK);

    const auto calls = Driver().CallsOf(row.command);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(vellox::test::AllZeroFrom(calls[0].request, 0));
}

TEST_P(ParameterCommandTest, AcceptsAnyVersion) {
    const ParameterRow& row = GetParam();
    for (const std::uint32_t version : {0u, 156u, 157u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(version);
        Driver().Reset();
        std::uint8_t data[3] = {9, 8, 7};
        OVARN_WIFI_HEADER header{version, sizeof(data)};

        EXPECT_EQ(row.call(&header, data), TOVAL_S_OK);

        const auto calls = Driver().CallsOf(row.command);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_TRUE(std::equal(std::begin(data), std::end(data), calls[0].request.begin()));
    }
}

// The largest block that fits the request buffer goes whole; anything
// larger is refused before a byte of it is copied: a following call with
// nothing to send finds the buffer clean.
TEST_P(ParameterCommandTest, RefusesABlockLargerThanTheRequestBuffer) {
    const ParameterRow& row = GetParam();
    struct Case {
        std::uint32_t size;
        bool accepted;
    };
    const Case cases[] = {{kCommandBufferSize, true}, {kCommandBufferSize + 1, false}, {0xFFFFFFFFu, false}};
    std::vector<std::uint8_t> data = Pattern(kCommandBufferSize + 1, 0x11);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        Driver().Reset();
        Trace().Clear();
        OVARN_WIFI_HEADER header{0, c.size};

        if (c.accepted) {
            EXPECT_EQ(row.call(&header, data.data()), TOVAL_S_OK);
            const auto calls = Driver().CallsOf(row.command);
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_TRUE(std::equal(calls[0].request.begin(), calls[0].request.end(), data.begin()));
            continue;
        }
        EXPECT_EQ(row.call(&header, data.data()), TOVAL_E_INVALID_PARAMETER);
        EXPECT_EQ(Driver().CallCount(), 0u);
        EXPECT_TRUE(Trace().Contains(53, BadArguments(row)));

        OVARN_WIFI_HEADER empty{0, 0};
        EXPECT_EQ(row.call(&empty, data.data()), TOVAL_S_OK);
        const auto calls = Driver().CallsOf(row.command);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_TRUE(vellox::test::AllZeroFrom(calls[0].request, 0));
    }
}

// Notice of Absence and opportunistic power save are one driver command;
// each export's bytes reach the driver as its own.
class PowerSaveTest : public vellox::test::StandInTest {};

TEST_F(PowerSaveTest, BothGroupOwnerExportsSendCommand1231) {
    std::uint8_t noa[5] = {0xA1, 0xA2, 0xA3, 0xA4, 0xA5};
    std::uint8_t oppps[3] = {0xB1, 0xB2, 0xB3};
    OVARN_WIFI_HEADER noaHeader{0, sizeof(noa)};
    OVARN_WIFI_HEADER opppsHeader{0, sizeof(oppps)};

    EXPECT_EQ(WifiPanSetWfaSigmaGoNoaParameters(&noaHeader, noa), TOVAL_S_OK);
    EXPECT_EQ(WifiPanSetConfigGoOpppsParameters(&opppsHeader, oppps), TOVAL_S_OK);

    const auto calls = Driver().Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].command, 1231u);
    EXPECT_EQ(calls[1].command, 1231u);
    EXPECT_TRUE(std::equal(std::begin(noa), std::end(noa), calls[0].request.begin()));
    EXPECT_TRUE(vellox::test::AllZeroFrom(calls[0].request, sizeof(noa)));
    EXPECT_TRUE(std::equal(std::begin(oppps), std::end(oppps), calls[1].request.begin()));
    EXPECT_TRUE(vellox::test::AllZeroFrom(calls[1].request, sizeof(oppps)));
}

TEST_P(ParameterCommandTest, KeptByTheSimulatedAdapter) {
    const ParameterRow& row = GetParam();
    Driver().Uninstall();
    std::vector<std::uint8_t> data = Pattern(20, 0x52);
    OVARN_WIFI_HEADER header{0, static_cast<std::uint32_t>(data.size())};

    EXPECT_EQ(row.call(&header, data.data()), TOVAL_S_OK);

    std::vector<std::uint8_t> kept(kCommandBufferSize, 0xEE);
    ASSERT_EQ(Q52Sim_GetLastSetting(row.command, kept.data(), kCommandBufferSize), kCommandBufferSize);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), kept.begin()));
    EXPECT_TRUE(vellox::test::AllZeroFrom(kept, data.size()));
}

INSTANTIATE_TEST_SUITE_P(AllSix, ParameterCommandTest, ::testing::ValuesIn(kRows),
                         [](const auto& param) { return RowName(param.param); });

// Arguments refused after the lookup: each with the operation's bad-argument
// message and no command.
class ParameterArgumentTest : public vellox::test::StandInTest,
                              public ::testing::WithParamInterface<std::tuple<ParameterRow, BadArgumentCase>> {};

TEST_P(ParameterArgumentTest, RefusedWithTheBadArgumentMessage) {
    const auto& [row, c] = GetParam();
    vellox::test::SetBadArgumentAdapters(c);
    std::uint8_t data[4] = {1, 2, 3, 4};
    OVARN_WIFI_HEADER header{0, sizeof(data)};

    EXPECT_EQ(row.call(c.nullHeader ? nullptr : &header, c.nullData ? nullptr : data), TOVAL_E_INVALID_PARAMETER);

    EXPECT_EQ(Driver().CallCount(), 0u);
    EXPECT_EQ(Trace().Count(53, BadArguments(row)), 1u);
    ExpectFunctionTrace(Trace(), row.name);
}

INSTANTIATE_TEST_SUITE_P(AllSix, ParameterArgumentTest,
                         ::testing::Combine(::testing::ValuesIn(kRows), ::testing::ValuesIn(kBadArguments)),
                         [](const auto& param) {
                             return RowName(std::get<0>(param.param)) + "_" + std::get<1>(param.param).what;
                         });

// The driver's boolean decides: a command carried out is a success whatever
// status came with it; one not carried out answers its mapped status, and a
// refusal without a failure status still answers a failure.
struct DriverCase {
    const char* what;
    DriverReply reply;
    VELLOX_RESULT expected;
};

const DriverCase kDriverCases[] = {
    {"DoneStatus0", DriverReply::Done({}, 0), TOVAL_S_OK},
    {"DoneFailingStatus", DriverReply::Done({}, 0x00041BA1u), TOVAL_S_OK},
    {"DoneDeviceUnavailableStatus", DriverReply::Done({}, 0x80045361u), TOVAL_S_OK},
    {"NotDoneMappedStatus", DriverReply::NotDone(0x00041BA1u), TOVAL_E_DRIVER_120A},
    {"NotDoneUnknownStatus", DriverReply::NotDone(0x12345678u), TOVAL_E_UNEXPECTED},
    {"NotDoneStatus0", DriverReply::NotDone(0), TOVAL_E_FAIL},
    {"DriverThrows", DriverReply::Throws(), TOVAL_E_FAIL},
};

void PrintTo(const DriverCase& c, std::ostream* os) { *os << c.what; }

class ParameterDriverTest : public vellox::test::StandInTest,
                            public ::testing::WithParamInterface<std::tuple<ParameterRow, DriverCase>> {};

TEST_P(ParameterDriverTest, TheBooleanDecidesTheResult) {
    const auto& [row, c] = GetParam();
    Driver().SetDefault(c.reply);
    std::uint8_t data[2] = {5, 6};
    OVARN_WIFI_HEADER header{0, sizeof(data)};

    EXPECT_EQ(row.call(&header, data), c.expected);

    EXPECT_EQ(Driver().CallsOf(row.command).size(), 1u);
    EXPECT_EQ(Trace().Count(53, CallFailed(row)), c.expected == TOVAL_S_OK ? 0u : 1u);
    ExpectFunctionTrace(Trace(), row.name);
}

INSTANTIATE_TEST_SUITE_P(AllSix, ParameterDriverTest,
                         ::testing::Combine(::testing::ValuesIn(kRows), ::testing::ValuesIn(kDriverCases)),
                         [](const auto& param) {
                             return RowName(std::get<0>(param.param)) + "_" + std::get<1>(param.param).what;
                         });

// WifiPanSetWfaSigmaUapsdConfig does nothing, whatever it is given and
// whatever state the library is in.
class UapsdConfigTest : public vellox::test::StandInTest {};

TEST_F(UapsdConfigTest, NotImplementedBeforeAndAfterInitialisation) {
    // Per call: entry, the one message, exit; each at level 53.
    vellox::test::ExpectNotImplementedAtEveryStage(Driver(), Trace(), WifiPanSetWfaSigmaUapsdConfig,
                                                   {"-->> WifiPanSetWfaSigmaUapsdConfig()",
                                                    "WifiPanSetWfaSigmaUapsdConfig - Not implemented yet.\r\n",
                                                    "<<-- WifiPanSetWfaSigmaUapsdConfig()"});
}

}  // namespace
