// The two device lists as the tests see them (a row per list: command,
// request head, header record, the caller-facing call and the messages of
// its fetch), and the table of chunk sequences that the shared fetch must
// accept or refuse. Used by the tests through the exports and by the
// internal tests, which run the same tables with the allocation seam in
// view.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "wfd/device_lists_blocks.h"
#include "support/standins.h"
#include "support/outcome.h"
#include "support/unwritten.h"

namespace vellox::test::lists {

// How a fetch ends.
enum class Failure { kNone, kNotMade, kOverflow, kMismatch, kChunkTooLarge, kNoProgress };

inline VELLOX_RESULT ExpectedResult(Failure failure) {
    switch (failure) {
    case Failure::kNone: return TOVAL_S_OK;
    case Failure::kOverflow: return TOVAL_E_OUT_OF_MEMORY;
    default: return TOVAL_E_FAIL;
    }
}

// What one caller-facing call left in its out-arguments. The list pointer
// starts at a sentinel and the size at kUnwritten, so that a write of
// either shows.
using vellox::test::HandedOut;
using vellox::test::kUnwritten;
using vellox::test::Outcome;

inline Outcome CallDiscovered(OVARN_WIFI_HEADER* header, std::int32_t listOption) {
    static OVARN_PAN_DISC_WFD_DEVICE_DATA_LIST_V155 sentinel{};
    OVARN_PAN_DISC_WFD_DEVICE_DATA_LIST_V155* list = &sentinel;
    std::uint32_t size = kUnwritten;
    const VELLOX_RESULT result = WifiPanGetDiscoveredWfdDeviceList(header, &list, &size, listOption);
    return vellox::test::Handed(result, list, &sentinel, size);
}

inline Outcome CallConnected(OVARN_WIFI_HEADER* header, std::int32_t) {
    static OVARN_PAN_WFD_CONNECTED_DEVICE_DATA_LIST_V145 sentinel{};
    OVARN_PAN_WFD_CONNECTED_DEVICE_DATA_LIST_V145* list = &sentinel;
    std::uint32_t size = kUnwritten;
    const VELLOX_RESULT result = WifiPanGetConnectedWfdDeviceList(header, &list, &size);
    return vellox::test::Handed(result, list, &sentinel, size);
}

struct TraceLine {
    std::uint32_t level;
    const char* text;
};

// One list.
struct ListRow {
    const char* name;
    std::uint32_t command;
    std::uint32_t requestHeadSize;  // 8: start flag and list option; 4: start flag
    std::uint32_t recordSize;       // what the caller's header must name
    std::vector<std::uint8_t> (*makeBlock)(std::uint32_t size);
    Outcome (*call)(OVARN_WIFI_HEADER* header, std::int32_t listOption);
    const char* operationName;
    const char* fetchName;
    // The one level-55 message of each failure of the fetch, by Failure.
    const char* failureMessages[6];
    // What a refused header writes, in order.
    std::vector<TraceLine> headerMessages;
    // The function traces opened by a call that reaches the header check.
    std::vector<const char*> functionTraces;
};

inline std::vector<std::uint8_t> MakeConnectedBlock(std::uint32_t size) { return ConnectedBlock(size); }

inline const char* kDiscoveredFailed = "WifiPanGetDiscoveredWfdDeviceList - GetWFDDiscDeviceDataListInternal failed\r\n";

inline const ListRow kDiscovered{
    "Discovered",
    1212,
    8,
    144,
    DiscoveredBlockOfSize,
    CallDiscovered,
    "WifiPanGetDiscoveredWfdDeviceList",
    "GetWFDDiscDeviceDataListInternal",
    {nullptr, kDiscoveredFailed, kDiscoveredFailed, kDiscoveredFailed, kDiscoveredFailed, kDiscoveredFailed},
    {{55, "CopyDiscWFDDeviceDataListToClientStruct- TOVAL_E_INVALID_OVARN_WIFI_HEADER\r\n"},
     {54, "WifiPanGetDiscoveredWfdDeviceList - CopyDiscWFDDeviceDataListToClientStruct failed\r\n"}},
    {"WifiPanGetDiscoveredWfdDeviceList", "GetWFDDiscDeviceDataListInternal"},
};

inline const ListRow kConnected{
    "Connected",
    1215,
    4,
    56,
    MakeConnectedBlock,
    CallConnected,
    "WifiPanGetConnectedWfdDeviceList",
    "GetWFDConnectedDevListInternal",
    {nullptr, "GetWFDConnectedDevListInternal - Q52_PAN_GET_WFD_CONNECTED_DEVICE_LIST failed\r\n",
     "GetWFDConnectedDevListInternal- Buffer over flow-received more data than expected\r\n",
     "GetWFDConnectedDevListInternal- bytes received not equal to total size\r\n",
     "GetWFDConnectedDevListInternal- chunk larger than a response can carry\r\n",
     "GetWFDConnectedDevListInternal- no list bytes in 16 responses in a row\r\n"},
    {{55, "CopyWFDConnectedDeviceDataListToClientStruct- TOVAL_E_INVALID_OVARN_WIFI_HEADER\r\n"}},
    {"WifiPanGetConnectedWfdDeviceList", "GetWFDConnectedDevListInternal",
     "CopyWFDConnectedDeviceDataListToClientStruct"},
};

inline const ListRow kBothLists[] = {kDiscovered, kConnected};

inline const char* FailureMessage(const ListRow& list, Failure failure) {
    return list.failureMessages[static_cast<int>(failure)];
}

// One response of a scripted fetch: the next `bytes` bytes of the block
// (bytes past its end are filler), announced with the block's size unless
// `total` says otherwise, and a chunk size of `bytes` unless `claimed` says
// otherwise. `made` false: the driver reports the call as not carried out.
struct Step {
    std::uint32_t bytes = 0;
    std::uint32_t more = 0;
    std::optional<std::uint32_t> total{};
    std::optional<std::uint32_t> claimed{};
    bool made = true;
};

inline std::vector<Step> Repeat(std::size_t times, const Step& step, std::vector<Step> after = {}) {
    std::vector<Step> steps(times, step);
    steps.insert(steps.end(), after.begin(), after.end());
    return steps;
}

struct FetchCase {
    const char* name;
    std::uint32_t blockSize;
    std::vector<Step> steps;  // the last one repeats, as the recorder replays it
    Failure failure;
    std::size_t requests;     // how many the fetch must make
};

inline std::vector<DriverReply> Replies(const std::vector<std::uint8_t>& block, const std::vector<Step>& steps) {
    std::vector<std::uint8_t> source = block;
    source.resize(block.size() + 2 * kMaxChunk, 0xEE);
    std::vector<DriverReply> replies;
    std::size_t at = 0;
    for (const Step& step : steps) {
        if (!step.made) {
            replies.push_back(DriverReply::NotDone(0));
            continue;
        }
        const auto total = step.total.value_or(static_cast<std::uint32_t>(block.size()));
        replies.push_back(DriverReply::Done(
            ChunkResponse(total, source.data() + at, step.bytes, step.claimed.value_or(step.bytes), step.more)));
        at += step.bytes;
    }
    return replies;
}

inline const Step kEmptyMore{0, 1};

inline const FetchCase kFetchCases[] = {
    {"OneChunk", 300, {{300, 0}}, Failure::kNone, 1},
    {"TwoChunksOf4340And660", 5000, {{4340, 1}, {660, 0}}, Failure::kNone, 2},
    {"ThreeFullChunksAndARest", 13100, {{4340, 1}, {4340, 1}, {4340, 1}, {80, 0}}, Failure::kNone, 4},
    {"LastChunkEmpty", 300, {{300, 1}, {0, 0}}, Failure::kNone, 2},
    {"LaterResponsesAnnounceALargerTotal", 5000, {{4340, 1}, {660, 0, 6000}}, Failure::kNone, 2},
    {"LaterResponsesAnnounceASmallerTotal", 5000, {{4340, 1}, {660, 0, 200}}, Failure::kNone, 2},
    {"SecondChunkPastTheTotal", 5000, {{4340, 1}, {661, 0}}, Failure::kOverflow, 2},
    {"Announces64AndSends40Twice", 64, {{40, 1}, {40, 0}}, Failure::kOverflow, 2},
    {"FirstChunkPastTheTotal", 300, {{301, 0}}, Failure::kOverflow, 1},
    {"MoreFollowsClearedEarly", 5000, {{4340, 0}}, Failure::kMismatch, 1},
    {"MoreFollowsClearedAfter150Of200", 200, {{150, 0}}, Failure::kMismatch, 1},
    {"FirstRequestNotMade", 300, {{0, 0, {}, {}, false}}, Failure::kNotMade, 1},
    {"SecondRequestNotMade", 5000, {{4340, 1}, {0, 0, {}, {}, false}}, Failure::kNotMade, 2},
    {"ChunkSizeOneAboveWhatAResponseCarries", 5000, {{4340, 1, {}, 4341}}, Failure::kChunkTooLarge, 1},
    {"ChunkSizeFarAboveWithinTheTotal", 100000, {{4340, 1}, {4340, 1, {}, 50000}}, Failure::kChunkTooLarge, 2},
    // Past the total as well: the overflow, as for any chunk past it.
    {"ChunkAboveWhatAResponseCarriesAndPastTheTotal", 300, {{300, 1, {}, 5000}}, Failure::kOverflow, 1},
    // A count kept in 32 bits would wrap round below the total here.
    {"ChunkThatWouldWrapTheReceivedCount", 100000, {{4340, 1}, {4340, 1, {}, 0xFFFFFFF0u}}, Failure::kOverflow, 2},
    {"SixteenEmptyChunksInARow", 300, Repeat(16, kEmptyMore), Failure::kNoProgress, 16},
    {"FifteenEmptyChunksThenTheList", 300, Repeat(15, kEmptyMore, {{300, 0}}), Failure::kNone, 16},
    {"EmptyChunksCountOnlyInARow", 300, Repeat(15, kEmptyMore, Repeat(1, {100, 1}, Repeat(15, kEmptyMore, {{200, 0}}))),
     Failure::kNone, 32},
    {"DataThenSixteenEmptyChunks", 300, Repeat(1, {100, 1}, Repeat(16, kEmptyMore)), Failure::kNoProgress, 17},
};

inline void PrintTo(const ListRow& list, std::ostream* os) { *os << list.name; }
inline void PrintTo(const FetchCase& fetch, std::ostream* os) { *os << fetch.name; }

// The whole of a `size`-byte block in chunks of the most a response carries.
inline std::vector<Step> WholeBlock(std::uint32_t size) {
    std::vector<Step> steps;
    std::uint32_t at = 0;
    do {
        const std::uint32_t bytes = std::min(kMaxChunk, size - at);
        at += bytes;
        steps.push_back({bytes, at < size ? 1u : 0u});
    } while (at < size);
    return steps;
}

// The number of requests a list of `size` bytes needs in chunks of `chunk`.
inline std::size_t RequestsFor(std::size_t size, std::size_t chunk) {
    return size == 0 ? 1 : (size + chunk - 1) / chunk;
}

}  // namespace vellox::test::lists
