// The driver command channel as the exports reach it: which adapter
// addresses an index gives (the list fetches pass a caller's index on
// untested), which indexes it refuses, and what the shared request buffer
// holds for the next command after a command was sent, refused or thrown.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "outside/commands.h"

#include "support/standins.h"

namespace {

using vellox::kCommandBufferSize;

using vellox::test::DriverCall;
using vellox::test::DriverReply;

constexpr std::uint32_t kDiscoveryCommand = 1221;
constexpr std::uint32_t kDiscoveredListCommand = 1212;
constexpr std::uint32_t kConnectedListCommand = 1215;
constexpr std::uint32_t kNoAdapter = 0xFFFFFFFF;
const char kRefused[] = "CallZaro - invalid parameter\r\n";

std::array<std::uint8_t, 6> MacOf(std::uint32_t position) {
    return {0x02, 0xC0, 0x00, 0x00, 0x00, static_cast<std::uint8_t>(position + 1)};
}

// Twenty adapters (the table's room), each with its own address, and a
// count that says there are more.
void TwentyOfTwentyFive() {
    std::vector<KETRA_SIM_ADAPTER> adapters(20);
    for (std::uint32_t i = 0; i < 20; ++i) {
        adapters[i].dwAdapterIndex = i;
        const auto mac = MacOf(i);
        std::copy(mac.begin(), mac.end(), adapters[i].abMacAddress);
    }
    KetraSim_SetAdapters(adapters.data(), 20);
    KetraSim_SetReportedCount(25);
}

void TwoAdapters() {
    KETRA_SIM_ADAPTER adapters[2] = {};
    for (std::uint32_t i = 0; i < 2; ++i) {
        adapters[i].dwAdapterIndex = i;
        const auto mac = MacOf(i);
        std::copy(mac.begin(), mac.end(), adapters[i].abMacAddress);
    }
    KetraSim_SetAdapters(adapters, 2);
}

void NoAdapters() { KetraSim_SetAdapters(nullptr, 0); }

VELLOX_RESULT FetchConnected(std::uint32_t index) {
    OVARN_PAN_WFD_CONNECTED_DEVICE_DATA_LIST_V145* list = nullptr;
    std::uint32_t size = 0;
    const VELLOX_RESULT result = GetWFDConnectedDevListInternal(index, &list, size);
    if (list != nullptr) WifiPanApiReleaseWfdMemory(list);
    return result;
}

VELLOX_RESULT FetchDiscovered(std::uint32_t index, std::int32_t option) {
    OVARN_PAN_DISC_WFD_DEVICE_DATA_LIST_V155* list = nullptr;
    std::uint32_t size = 0;
    const VELLOX_RESULT result = GetWFDDiscDeviceDataListInternal(index, &list, size, option);
    if (list != nullptr) WifiPanApiReleaseWfdMemory(list);
    return result;
}

VELLOX_RESULT Discover(std::uint8_t fill) {
    OVARN_WIFI_HEADER header{0, 60};
    std::uint8_t data[60];
    std::memset(data, fill, sizeof data);
    return WifiPanInitiateWfdDiscovery(&header, data);
}

bool AllZero(const std::vector<std::uint8_t>& bytes, std::size_t from) {
    return std::all_of(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.end(),
                       [](std::uint8_t b) { return b == 0; });
}

class ChannelTest : public vellox::test::StandInTest {
protected:
    // Loads the library's narrow table from the management library's
    // current world, as every lookup does.
    void LoadTable(void (*world)()) {
        world();
        ASSERT_EQ(BuildWfdAdapterListA(), TOVAL_S_OK);
        Trace().Clear();
    }
};

// --- which address an index gives -----------------------------------------

struct IndexCase {
    const char* name;
    void (*world)();
    std::uint32_t index;
    bool sent;
    std::optional<std::uint32_t> position;  // whose address is sent; none: all zero
};

const IndexCase kIndexes[] = {
    {"First", TwoAdapters, 0, true, 0},
    {"LastOfTwo", TwoAdapters, 1, true, 1},
    {"EqualToCount", TwoAdapters, 2, false, {}},
    {"Position19OfCount25", TwentyOfTwentyFive, 19, true, 19},
    {"Position20OfCount25", TwentyOfTwentyFive, 20, false, {}},
    {"Large", TwentyOfTwentyFive, 0x7FFFFFFF, false, {}},
    {"NoAdapter", TwoAdapters, kNoAdapter, true, {}},
    // No adapter means no index test at all, even with an empty table.
    {"NoAdapterEmptyTable", NoAdapters, kNoAdapter, true, {}},
    {"EmptyTable", NoAdapters, 0, false, {}},
};

class ChannelIndexTest : public ChannelTest, public ::testing::WithParamInterface<IndexCase> {};

TEST_P(ChannelIndexTest, AddressOrRefusal) {
    const IndexCase& c = GetParam();
    LoadTable(c.world);

    const VELLOX_RESULT result = FetchConnected(c.index);

    const std::vector<DriverCall> calls = Driver().Calls();
    EXPECT_EQ(Trace().Count(55, kRefused), c.sent ? 0u : 1u);
    if (!c.sent) {
        EXPECT_TRUE(calls.empty());
        EXPECT_EQ(result, TOVAL_E_FAIL);  // the fetch's answer to a command not made
        return;
    }
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].command, kConnectedListCommand);
    ASSERT_TRUE(calls[0].macPresent);
    const std::array<std::uint8_t, 6> expected = c.position ? MacOf(*c.position) : std::array<std::uint8_t, 6>{};
    EXPECT_EQ(calls[0].mac, expected);
}

INSTANTIATE_TEST_SUITE_P(Indexes, ChannelIndexTest, ::testing::ValuesIn(kIndexes),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(ChannelTest, BothListFetchesSendTheAllZeroAddressForNoAdapter) {
    LoadTable(TwoAdapters);
    static_cast<void>(FetchDiscovered(kNoAdapter, 0));
    static_cast<void>(FetchConnected(kNoAdapter));
    const std::vector<DriverCall> calls = Driver().Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].command, kDiscoveredListCommand);
    EXPECT_EQ(calls[1].command, kConnectedListCommand);
    for (const DriverCall& call : calls) EXPECT_EQ(call.mac, (std::array<std::uint8_t, 6>{}));
}

// --- the request buffer between commands ----------------------------------

TEST_F(ChannelTest, RequestBufferIsZeroForTheNextCommandAfterOneWasSent) {
    LoadTable(TwoAdapters);
    ASSERT_EQ(Discover(0xAB), TOVAL_S_OK);
    ASSERT_EQ(FetchConnected(kNoAdapter), TOVAL_S_OK);

    const std::vector<DriverCall> calls = Driver().Calls();
    ASSERT_EQ(calls.size(), 2u);
    ASSERT_EQ(calls[1].request.size(), kCommandBufferSize);
    // The connected fetch writes only its 4-byte start flag.
    const std::uint8_t startFlag[4] = {1, 0, 0, 0};
    EXPECT_TRUE(std::equal(startFlag, startFlag + 4, calls[1].request.begin()));
    EXPECT_TRUE(AllZero(calls[1].request, 4));
}

TEST_F(ChannelTest, RequestBufferKeepsARefusedCommandsBytesForTheNextCommand) {
    LoadTable(TwoAdapters);
    // A discovered-list fetch writes its start flag and the list option,
    // then the channel refuses the index and leaves both in place.
    ASSERT_EQ(FetchDiscovered(2, 0x11223344), TOVAL_E_FAIL);
    EXPECT_EQ(Trace().Count(55, kRefused), 1u);
    ASSERT_EQ(Driver().CallCount(), 0u);

    // The next command writes only its own 4 bytes over them.
    ASSERT_EQ(FetchConnected(kNoAdapter), TOVAL_S_OK);
    const std::vector<DriverCall> calls = Driver().Calls();
    ASSERT_EQ(calls.size(), 1u);
    const std::uint8_t expected[8] = {1, 0, 0, 0, 0x44, 0x33, 0x22, 0x11};
    EXPECT_TRUE(std::equal(expected, expected + 8, calls[0].request.begin()));
    EXPECT_TRUE(AllZero(calls[0].request, 8));

    // Once that command was sent, nothing is left over.
    ASSERT_EQ(FetchConnected(kNoAdapter), TOVAL_S_OK);
    EXPECT_TRUE(AllZero(Driver().Calls().back().request, 4));
}

TEST_F(ChannelTest, RequestBufferIsZeroForTheNextCommandAfterOneThrew) {
    LoadTable(TwoAdapters);
    Driver().OnCommand(kDiscoveryCommand, DriverReply::Throws());
    EXPECT_EQ(Discover(0xAB), TOVAL_E_FAIL);
    ASSERT_EQ(FetchConnected(kNoAdapter), TOVAL_S_OK);

    const std::vector<DriverCall> calls = Driver().Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_TRUE(AllZero(calls[1].request, 4));
}

TEST_F(ChannelTest, ExceptionBecomesFailWithoutAMessageOfTheChannel) {
    LoadTable(TwoAdapters);
    Driver().OnCommand(kDiscoveryCommand, DriverReply::Throws());
    EXPECT_EQ(Discover(0), TOVAL_E_FAIL);
    const std::vector<std::string> texts = Trace().Texts();
    EXPECT_EQ(std::count_if(texts.begin(), texts.end(),
                            [](const std::string& t) { return t.rfind("CallZaro", 0) == 0; }),
              0);
}

}  // namespace
