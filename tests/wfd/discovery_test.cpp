// WifiPanInitiateWfdDiscovery end to end: the order of its checks, the exact
// messages on every path, the 60 bytes it sends whatever the size beyond
// 60, and the result it makes of the driver's boolean and status.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "outside/commands.h"
#include "support/standins.h"

namespace {

using vellox::test::DriverCall;
using vellox::test::DriverReply;
using Messages = std::vector<std::pair<std::uint32_t, std::string>>;

// Serves twice: the path cases script the driver's reply under this number, and a later test
// expects it in the recorded call.
constexpr std::uint32_t kDiscoveryCommand = 1221;
using vellox::kCommandBufferSize;
// Forced on the adapter list call by ListRefused. The expected result there is still
// TOVAL_E_DEVICE_UNAVAILABLE, so this code must not come through to the caller.
constexpr VELLOX_RESULT kListRefusal = VELLOX_CODE(0x80070015u);
const std::uint8_t kPanMac[6] = {0x02, 0x50, 0x41, 0x4e, 0x00, 0x01};

// Each expected message is a level and its exact text. The entry and exit lines are level 53 and
// have no line ending; the level 55 lines end in \r\n, which is part of the comparison.
const std::pair<std::uint32_t, std::string> kEntry{53, "-->> WifiPanInitiateWfdDiscovery()"};
const std::pair<std::uint32_t, std::string> kExit{53, "<<-- WifiPanInitiateWfdDiscovery()"};
const std::pair<std::uint32_t, std::string> kSeeMe{55, "WifiPanInitiateWfdDiscovery - (42) CAN YOU SEE ME NOW?\r\n"};
const std::pair<std::uint32_t, std::string> kUnavailable{55, "WifiPanInitiateWfdDiscovery - TOVAL_E_DEVICE_UNAVAILABLE\r\n"};
const std::pair<std::uint32_t, std::string> kBuildFailed{55, "BuildWfdAdapterListA - WifiGetAdapterList failed\r\n"};
const std::pair<std::uint32_t, std::string> kGetterFailed{55, "WifiPanGetWfdAdapterA - BuildWfdAdapterList failed\r\n"};
// An empty table and a refused list differ only in their innermost lines: this one alone for the
// empty table, kBuildFailed then kGetterFailed for the refusal. Both go on with kHandleFailed and
// kUnavailable, from the inner call outwards.
const std::pair<std::uint32_t, std::string> kEmpty{55, "WifiPanGetWfdAdapterA - TOVAL_E_DEVICE_UNAVAILABLE\r\n"};
const std::pair<std::uint32_t, std::string> kHandleFailed{
    55, "WifiPanGetWfdAdapterHandle - WifiPanGetWfdAdapter failed\r\n"};

// Leaves the fixture's state as it is. The row still needs a function here, because the test calls
// world without testing it for null.
void DefaultWorld() {}
void NoAdapters() { KetraSim_SetAdapters(nullptr, 0); }
void ListRefused() { KetraSim_ForceListResult(kListRefusal, 0); }
// The first record names a position that the table does not have.
void FirstNamesIndex(std::uint32_t index) {
    // Two records, so positions 0 and 1 exist. The index in the first record picks the position: 2
    // is the first one outside, 5 lies well beyond.
    const KETRA_SIM_ADAPTER adapters[] = {{index, {2, 0, 0, 0, 0, 1}, "pan"}, {0, {2, 0, 0, 0, 0, 2}, "other"}};
    KetraSim_SetAdapters(adapters, 2);
}
void FirstNamesFive() { FirstNamesIndex(5); }
void FirstNamesCount() { FirstNamesIndex(2); }
// The table holds two records but reports 25. Index 20 is below the reported count, so a
// comparison with that count alone would let it through; the row expects a refusal.
void FirstNamesTwentyOfTwentyFive() {
    FirstNamesIndex(20);
    KetraSim_SetReportedCount(25);
}

// One row holds the world to set up, the arguments, the driver's reply and everything expected of
// the call. The header value is version first, then size.
struct PathCase {
    const char* name;
    void (*world)();
    bool header;  // pHeader given
    bool data;    // pData given
    OVARN_WIFI_HEADER value;
    DriverReply reply;
    VELLOX_RESULT result;
    Messages messages;
    bool sent;  // the command reached the driver
};

// The messages of every call that finds an adapter, whether it then succeeds or is refused for its
// index or size. Only result and sent tell those rows apart. It must stay below the strings it
// copies and above kPaths, since objects in one source file are initialised in the order they are
// defined.
const Messages kQuiet{kEntry, kSeeMe, kExit};

// Rows that break two rules at once fix the order of the checks: null arguments, adapter, index,
// size, command. IndexBeforeSize, for example, has index 5 and size 59 and expects
// TOVAL_E_INVALID_PARAMETER, not TOVAL_E_RECORD_TOO_SMALL.
const PathCase kPaths[] = {
    {"NullHeader", DefaultWorld, false, true, {0, 60}, {}, TOVAL_E_INVALID_PARAMETER, {kEntry, kExit}, false},
    {"NullData", DefaultWorld, true, false, {0, 60}, {}, TOVAL_E_INVALID_PARAMETER, {kEntry, kExit}, false},
    {"BothNull", DefaultWorld, false, false, {0, 60}, {}, TOVAL_E_INVALID_PARAMETER, {kEntry, kExit}, false},
    // Null arguments are refused before the adapter is looked for.
    {"NullHeaderNoAdapter", NoAdapters, false, true, {0, 60}, {}, TOVAL_E_INVALID_PARAMETER, {kEntry, kExit}, false},
    {"NoAdapter", NoAdapters, true, true, {0, 60}, {}, TOVAL_E_DEVICE_UNAVAILABLE,
     {kEntry, kSeeMe, kEmpty, kHandleFailed, kUnavailable, kExit}, false},
    {"ListRefused", ListRefused, true, true, {0, 60}, {}, TOVAL_E_DEVICE_UNAVAILABLE,
     {kEntry, kSeeMe, kBuildFailed, kGetterFailed, kHandleFailed, kUnavailable, kExit}, false},
    // The adapter comes before the size test.
    {"NoAdapterAndTooSmall", NoAdapters, true, true, {0, 59}, {}, TOVAL_E_DEVICE_UNAVAILABLE,
     {kEntry, kSeeMe, kEmpty, kHandleFailed, kUnavailable, kExit}, false},
    {"IndexOutsideTable", FirstNamesFive, true, true, {0, 60}, {}, TOVAL_E_INVALID_PARAMETER, kQuiet, false},
    {"IndexEqualToCount", FirstNamesCount, true, true, {0, 60}, {}, TOVAL_E_INVALID_PARAMETER, kQuiet, false},
    {"Index20WithLargerCount", FirstNamesTwentyOfTwentyFive, true, true, {0, 60}, {}, TOVAL_E_INVALID_PARAMETER,
     kQuiet, false},
    {"IndexBeforeSize", FirstNamesFive, true, true, {0, 59}, {}, TOVAL_E_INVALID_PARAMETER, kQuiet, false},
    {"Size59", DefaultWorld, true, true, {0, 59}, {}, TOVAL_E_RECORD_TOO_SMALL, kQuiet, false},
    {"Size0", DefaultWorld, true, true, {0, 0}, {}, TOVAL_E_RECORD_TOO_SMALL, kQuiet, false},
    {"Size60", DefaultWorld, true, true, {0, 60}, {}, TOVAL_S_OK, kQuiet, true},
    {"Size100", DefaultWorld, true, true, {0, 100}, {}, TOVAL_S_OK, kQuiet, true},
    {"SizeAllOnes", DefaultWorld, true, true, {0, 0xFFFFFFFF}, {}, TOVAL_S_OK, kQuiet, true},
    // The version is not examined.
    {"Version157", DefaultWorld, true, true, {157, 60}, {}, TOVAL_S_OK, kQuiet, true},
    {"VersionAllOnes", DefaultWorld, true, true, {0xFFFFFFFF, 60}, {}, TOVAL_S_OK, kQuiet, true},
    // The boolean decides; the status is the result only when it is zero.
    {"DoneWithFailingStatus", DefaultWorld, true, true, {0, 60}, DriverReply::Done({}, 0x80045361), TOVAL_S_OK,
     kQuiet, true},
    {"DoneWithUnknownStatus", DefaultWorld, true, true, {0, 60}, DriverReply::Done({}, 0x12345678), TOVAL_S_OK,
     kQuiet, true},
    // A command the driver did not carry out is no success, even without a status.
    {"NotDoneWithStatusZero", DefaultWorld, true, true, {0, 60}, DriverReply::NotDone(0), TOVAL_E_FAIL, kQuiet, true},
    {"NotDoneWithFailingStatus", DefaultWorld, true, true, {0, 60}, DriverReply::NotDone(0x80045361),
     TOVAL_E_DEVICE_UNAVAILABLE, kQuiet, true},
    {"NotDoneWithDriverCode", DefaultWorld, true, true, {0, 60}, DriverReply::NotDone(0x00041BA1), TOVAL_E_DRIVER_120A,
     kQuiet, true},
    {"DriverThrows", DefaultWorld, true, true, {0, 60}, DriverReply::Throws(), TOVAL_E_FAIL, kQuiet, true},
};

// Takes WithParamInterface rather than TestWithParam, because StandInTest already brings the
// googletest base class and a second one would be ambiguous.
class DiscoveryPathTest : public vellox::test::StandInTest, public ::testing::WithParamInterface<PathCase> {};

TEST_P(DiscoveryPathTest, ResultMessagesAndCommand) {
    const PathCase& c = GetParam();
    // The world has to be in place before the call, and before the lookup counter is read, so that
    // only lookups made by the call itself are counted.
    c.world();
    Driver().OnCommand(kDiscoveryCommand, c.reply);
    OVARN_WIFI_HEADER header = c.value;
    // SizeAllOnes claims 0xFFFFFFFF bytes with only these 100 behind the pointer, which works
    // because 60 are read whatever the size says.
    std::uint8_t data[100] = {};
    const std::uint32_t lookupsBefore = KetraSim_CallCount(KETRA_SIM_CALL_GET_ADAPTER_LIST);

    const VELLOX_RESULT result = WifiPanInitiateWfdDiscovery(c.header ? &header : nullptr, c.data ? data : nullptr);

    EXPECT_EQ(result, c.result);
    Messages written;
    for (const auto& message : Trace().Messages()) written.emplace_back(message.level, message.text);
    EXPECT_EQ(written, c.messages);
    EXPECT_EQ(Driver().CallCount(), c.sent ? 1u : 0u);
    // Any call with both pointers looks the adapter up exactly once, even if it is refused later;
    // a null argument must end the call before the lookup.
    const bool lookedUp = c.header && c.data;
    EXPECT_EQ(KetraSim_CallCount(KETRA_SIM_CALL_GET_ADAPTER_LIST), lookupsBefore + (lookedUp ? 1u : 0u));
}

// The row's name becomes part of the test name, so it must be unique in the table and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Paths, DiscoveryPathTest, ::testing::ValuesIn(kPaths),
                         [](const auto& param) { return std::string(param.param.name); });

class DiscoveryTest : public vellox::test::StandInTest {};

TEST_F(DiscoveryTest, SendsExactlyTheFirst60BytesAndLeavesTheCallersBlockAlone) {
    for (const std::uint32_t size : {60u, 61u, 100u}) {
        SCOPED_TRACE(::testing::Message() << "dwSize " << size);
        // Clears the previous size's call; the check for exactly one recorded call below depends
        // on it.
        Driver().Reset();
        std::uint8_t data[100];
        // Fills the block with 1 to 100. No byte is zero, so if byte 61 were sent too, it would
        // show up in the part of the request that must be zero.
        std::iota(std::begin(data), std::end(data), std::uint8_t{1});
        std::uint8_t before[100];
        std::memcpy(before, data, sizeof data);
        OVARN_WIFI_HEADER header{3, size};

        ASSERT_EQ(WifiPanInitiateWfdDiscovery(&header, data), TOVAL_S_OK);

        const std::vector<DriverCall> calls = Driver().Calls();
        ASSERT_EQ(calls.size(), 1u);
        const DriverCall& call = calls[0];
        ASSERT_EQ(call.request.size(), kCommandBufferSize);
        EXPECT_TRUE(std::equal(data, data + 60, call.request.begin()));
        EXPECT_TRUE(std::all_of(call.request.begin() + 60, call.request.end(), [](std::uint8_t b) { return b == 0; }));
        EXPECT_EQ(std::memcmp(data, before, sizeof data), 0);
        EXPECT_EQ(header.dwVersion, 3u);
        EXPECT_EQ(header.dwSize, size);
    }
}

// Checks the arguments around the request. The sizes passed are those of the whole command buffer,
// not the caller's 60 bytes.
TEST_F(DiscoveryTest, CommandCarriesThePanAdapterAndTheChannelsFixedArguments) {
    OVARN_WIFI_HEADER header{0, 60};
    std::uint8_t data[60] = {};
    ASSERT_EQ(WifiPanInitiateWfdDiscovery(&header, data), TOVAL_S_OK);
    const std::vector<DriverCall> calls = Driver().Calls();
    ASSERT_EQ(calls.size(), 1u);
    const DriverCall& call = calls[0];
    EXPECT_EQ(call.command, kDiscoveryCommand);
    EXPECT_TRUE(call.macPresent);
    EXPECT_TRUE(std::equal(call.mac.begin(), call.mac.end(), kPanMac));
    EXPECT_EQ(call.window, nullptr);
    EXPECT_EQ(call.arg4, 0u);
    EXPECT_EQ(call.arg5, 3u);
    EXPECT_EQ(call.requestSize, kCommandBufferSize);
    EXPECT_EQ(call.responseSize, kCommandBufferSize);
}

TEST_F(DiscoveryTest, FirstRecordNamingIndexOneSendsToTheSecondRecordsAddress) {
    // The first record says index 1 and the second says index 0, so position and index field
    // disagree. The command must go to adapters[1], whose address starts with 0x0B; searching for
    // the record whose field is 1 would end at 0x0A instead.
    const KETRA_SIM_ADAPTER adapters[] = {{1, {0x0A, 0, 0, 0, 0, 1}, "names one"}, {0, {0x0B, 0, 0, 0, 0, 2}, "second"}};
    KetraSim_SetAdapters(adapters, 2);
    OVARN_WIFI_HEADER header{0, 60};
    std::uint8_t data[60] = {};
    ASSERT_EQ(WifiPanInitiateWfdDiscovery(&header, data), TOVAL_S_OK);
    const std::vector<DriverCall> calls = Driver().Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(std::equal(calls[0].mac.begin(), calls[0].mac.end(), adapters[1].abMacAddress));
}

TEST_F(DiscoveryTest, SimulatedAdapterStartsADiscovery) {
    // Without the scripted driver the command reaches the simulated adapter, which counts the
    // discoveries started.
    Driver().Uninstall();
    OVARN_WIFI_HEADER header{0, 60};
    std::uint8_t data[60] = {};
    EXPECT_EQ(WifiPanInitiateWfdDiscovery(&header, data), TOVAL_S_OK);
    EXPECT_EQ(Q52Sim_DiscoveryStarted(), 1u);
    header.dwSize = 59;
    EXPECT_EQ(WifiPanInitiateWfdDiscovery(&header, data), TOVAL_E_RECORD_TOO_SMALL);
    // Still 1: the call with size 59 was refused before any command went out.
    EXPECT_EQ(Q52Sim_DiscoveryStarted(), 1u);
}

}  // namespace
