// The peer-to-peer parameter commands through the exports, every behaviour
// run over all six operations, and WifiPanSetWfaSigmaUapsdConfig; what they
// share with the QoS commands is in command_families_test.cpp.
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
using vellox::test::DriverReply;
using vellox::test::Pattern;


using ParameterExport = VELLOX_RESULT (*)(OVARN_WIFI_HEADER*, void*);

// One export under test. The name builds both the expected trace text and the test's own name, so
// it must be spelled exactly as the export traces itself; command is the number the driver must
// receive.
struct ParameterRow {
    const char* name;
    ParameterExport call;
    std::uint32_t command;
};

// The last two rows share command 1231, so a command number alone does not tell which export sent
// it. The row tests call a single export per run, which keeps a lookup by row.command unambiguous.
const ParameterRow kRows[] = {
    {"WifiPanSetProbeRequestIndicationState", WifiPanSetProbeRequestIndicationState, 1224},
    {"WifiPanSetPreferredListenChannel", WifiPanSetPreferredListenChannel, 1228},
    {"WifiPanSetPreferredOperatingChannel", WifiPanSetPreferredOperatingChannel, 1229},
    {"WifiPanSetWfaSigmaStaSleep", WifiPanSetWfaSigmaStaSleep, 1230},
    {"WifiPanSetWfaSigmaGoNoaParameters", WifiPanSetWfaSigmaGoNoaParameters, 1231},
    {"WifiPanSetConfigGoOpppsParameters", WifiPanSetConfigGoOpppsParameters, 1231},
};

// The trailing "\r\n" is part of the message; the argument tests count this exact text.
std::string BadArguments(const ParameterRow& row) { return std::string(row.name) + " - invalid parameter(s).\r\n"; }
// Used only to show that a successful call does not trace a failure.
std::string CallFailed(const ParameterRow& row) { return std::string(row.name) + " - CallZaro failed.\r\n"; }

// GoogleTest accepts only letters, digits and underscores in these names and needs them unique, so
// two rows must not share a name.
std::string RowName(const ParameterRow& row) { return row.name; }
// GoogleTest finds this by argument-dependent lookup; without it a failing row would be printed as
// raw bytes, pointers included.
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
    // An assertion rather than an expectation, because the comparison below reads data.size()
    // bytes from the request.
    ASSERT_EQ(calls[0].request.size(), kCommandBufferSize);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), calls[0].request.begin()));
    EXPECT_TRUE(vellox::test::AllZeroFrom(calls[0].request, data.size()));
    // This test sets no adapters, so this is the address the fixture's default setup has to yield.
    const std::array<std::uint8_t, 6> panAddress{0x02, 0x50, 0x41, 0x4e, 0x00, 0x01};
    EXPECT_EQ(calls[0].mac, panAddress);
    ExpectFunctionTrace(Trace(), row.name);
    EXPECT_EQ(Trace().Count(53, CallFailed(row)), 0u);
}

TEST_P(ParameterCommandTest, SendsForTheAdapterThatTheFirstRecordNames) {
    const ParameterRow& row = GetParam();
    // Each record's leading number differs from its position: the record at position 0 carries 1,
    // the one at position 1 carries 0. The call must use the address ending in 0x0b, so an
    // implementation that simply took the first record's own address, ending in 0x0a, fails here.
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

// The data pointer is valid and has 32 patterned bytes behind it, so a copy that ignored the
// header's size would show up in the request. A size of zero is still a successful call that sends
// its command.
TEST_P(ParameterCommandTest, SizeZeroSendsNothingFromTheBlock) {
    const ParameterRow& row = GetParam();
    std::vector<std::uint8_t> data = Pattern(32, 0x70);
    OVARN_WIFI_HEADER header{0, 0};

    EXPECT_EQ(row.call(&header, data.data()), TOVAL_S_OK);

    const auto calls = Driver().CallsOf(row.command);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(vellox::test::AllZeroFrom(calls[0].request, 0));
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
    // The two refused sizes probe different mistakes: one past the limit catches an off-by-one
    // comparison, and 0xFFFFFFFF catches a check that adds to the size first, since adding 1 to it
    // wraps to 0 in 32 bits.
    const Case cases[] = {{kCommandBufferSize, true}, {kCommandBufferSize + 1, false}, {0xFFFFFFFFu, false}};
    // One byte longer than the buffer, so the first two cases have real memory behind their stated
    // size. The last case does not, and depends on being refused before the data is read.
    std::vector<std::uint8_t> data = Pattern(kCommandBufferSize + 1, 0x11);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        // Driver calls and trace lines pile up across passes, so both are emptied before the
        // counts of this size are taken.
        Driver().Reset();
        Trace().Clear();
        OVARN_WIFI_HEADER header{0, c.size};

        if (c.accepted) {
            EXPECT_EQ(row.call(&header, data.data()), TOVAL_S_OK);
            const auto calls = Driver().CallsOf(row.command);
            ASSERT_EQ(calls.size(), 1u);
            // The range is the request's, which is exactly the buffer size, so the spare last byte
            // of data is not compared.
            EXPECT_TRUE(std::equal(calls[0].request.begin(), calls[0].request.end(), data.begin()));
            continue;
        }
        EXPECT_EQ(row.call(&header, data.data()), TOVAL_E_INVALID_PARAMETER);
        EXPECT_EQ(Driver().CallCount(), 0u);
        EXPECT_TRUE(Trace().Contains(53, BadArguments(row)));

        // The header alone changes; the same patterned data is passed again, so neither leftovers
        // from the refused call nor a stray copy in this one could pass as zeros.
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

// The longer block is sent first on purpose. If the second request kept anything of the first, its
// bytes 3 and 4 would be 0xA4 and 0xA5 instead of zero, and the last check would fail.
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

    // Filled with 0xEE so that the zeros expected after the first 20 bytes must have been written
    // by the read-back, not left over from the vector's own initialisation.
    std::vector<std::uint8_t> kept(kCommandBufferSize, 0xEE);
    // What is kept is the whole request buffer, not just the 20 bytes the caller passed.
    ASSERT_EQ(Q52Sim_GetLastSetting(row.command, kept.data(), kCommandBufferSize), kCommandBufferSize);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), kept.begin()));
    EXPECT_TRUE(vellox::test::AllZeroFrom(kept, data.size()));
}

// Runs each TEST_P of the fixture once per row. The lambda's argument is GoogleTest's info object,
// and its param member is the row.
INSTANTIATE_TEST_SUITE_P(AllSix, ParameterCommandTest, ::testing::ValuesIn(kRows),
                         [](const auto& param) { return RowName(param.param); });

// Arguments refused after the lookup: each with the operation's bad-argument
// message and no command.
class ParameterArgumentTest : public vellox::test::StandInTest,
                              public ::testing::WithParamInterface<std::tuple<ParameterRow, BadArgumentCase>> {};

// Header and data size are valid here, so the refusal has to come from what the case changes: a
// null pointer, or the adapters arranged before the call.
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

// Combine pairs each of the six rows with each bad-argument case, so a new row or case is covered
// without further edits.
INSTANTIATE_TEST_SUITE_P(AllSix, ParameterArgumentTest,
                         ::testing::Combine(::testing::ValuesIn(kRows), ::testing::ValuesIn(kBadArguments)),
                         [](const auto& param) {
                             // Gives names such as the export's, an underscore, then the case's
                             // what, which therefore has to be unique among the cases and limited
                             // to letters, digits and underscores.
                             return RowName(std::get<0>(param.param)) + "_" + std::get<1>(param.param).what;
                         });

// WifiPanSetWfaSigmaUapsdConfig does nothing, whatever it is given and
// whatever state the library is in.
class UapsdConfigTest : public vellox::test::StandInTest {};

// This export stays out of kRows because the row tests expect a command and TOVAL_S_OK from a good
// call.
TEST_F(UapsdConfigTest, NotImplementedBeforeAndAfterInitialisation) {
    // Per call: entry, the one message, exit; each at level 53.
    vellox::test::ExpectNotImplementedAtEveryStage(Driver(), Trace(), WifiPanSetWfaSigmaUapsdConfig,
                                                   {"-->> WifiPanSetWfaSigmaUapsdConfig()",
                                                    "WifiPanSetWfaSigmaUapsdConfig - Not implemented yet.\r\n",
                                                    "<<-- WifiPanSetWfaSigmaUapsdConfig()"});
}

}  // namespace
