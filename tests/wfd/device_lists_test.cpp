// The discovered and connected device lists through the exports: the one
// chunked fetch run over both lists, the checks each list makes of its
// block and of the caller's arguments and header, the lists of the
// simulated adapter, and the release of handed-out blocks.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <sim/q52_sim_device_lists.h>

#include "outside/commands.h"
#include "support/standins.h"
#include "wfd/device_lists_cases.h"

namespace {

using vellox::test::DriverCall;
using vellox::test::DriverReply;
using vellox::test::TraceCapture;
using namespace vellox::test::lists;

// A negative option shows whether the sign survives the trip: ExpectRequests reads the same four
// bytes back as a signed number and compares them with -7.
constexpr std::int32_t kListOption = -7;
using vellox::kCommandBufferSize;

// Picks out the messages of level 55 and keeps their recorded order, so comparing the returned
// vector as a whole also catches a message too many or one out of turn.
std::vector<std::string> ErrorMessages(const TraceCapture& trace) {
    std::vector<std::string> texts;
    for (const auto& message : trace.Messages()) {
        if (message.level == 55) texts.push_back(message.text);
    }
    return texts;
}

// Each request of a fetch: the whole request buffer, the start flag 1 only
// in the first, the list option where the head has room for it, and
// nothing else.
void ExpectRequests(const ListRow& list, const std::vector<DriverCall>& calls, std::int32_t listOption) {
    // With no recorded calls the loop body is skipped and nothing is checked, so callers compare
    // the number of requests themselves.
    for (std::size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE("request " + std::to_string(i));
        const std::vector<std::uint8_t>& request = calls[i].request;
        // The size is asserted first because the reads below use fixed offsets. A failure here
        // leaves only this helper; the test that called it carries on.
        ASSERT_EQ(request.size(), kCommandBufferSize);
        // The first four bytes are the start flag. A 1 in a later request would ask for the list
        // from its beginning instead of continuing it.
        EXPECT_EQ(GetU32(request.data()), i == 0 ? 1u : 0u);
        // A head of 8 bytes is the start flag followed by the option at offset 4. With a shorter
        // head there is no option, and the zero check below covers those bytes instead.
        if (list.requestHeadSize == 8) {
            std::int32_t option = 0;
            std::memcpy(&option, request.data() + 4, sizeof(option));
            EXPECT_EQ(option, listOption);
        }
        // Covers the rest of the full-size buffer, not just the few bytes in use, so bytes left
        // behind by an earlier command would be noticed.
        EXPECT_TRUE(std::all_of(request.begin() + list.requestHeadSize, request.end(),
                                [](std::uint8_t b) { return b == 0; }));
    }
}

// Expects exactly one entry line and one exit line for each name. It is used for failing calls
// too, so a return path that skips the exit trace fails here, as does a function entered once per
// chunk.
void ExpectFunctionTraces(const TraceCapture& trace, const std::vector<const char*>& names) {
    for (const char* name : names) {
        EXPECT_EQ(trace.Count(53, std::string("-->> ") + name + "()"), 1u) << name;
        EXPECT_EQ(trace.Count(53, std::string("<<-- ") + name + "()"), 1u) << name;
    }
}

// --- The shared fetch, over both lists --------------------------------------

class ChunkedFetchTest : public vellox::test::StandInTest,
                         public ::testing::WithParamInterface<std::tuple<ListRow, FetchCase>> {};

// Runs each scripted sequence of chunks against both lists, so the shared fetch has to behave the
// same whichever export started it. The cases name the expected number of requests as well as the
// outcome, which shows where a bad sequence was given up.
TEST_P(ChunkedFetchTest, AssemblesOrRefusesTheChunks) {
    const auto& [list, fetch] = GetParam();
    const std::vector<std::uint8_t> block = list.makeBlock(fetch.blockSize);
    Driver().OnCommand(list.command, Replies(block, fetch.steps));
    // Version 0 with the exact record size passes the header check, so whatever goes wrong below
    // comes from the chunks.
    OVARN_WIFI_HEADER header{0, list.recordSize};

    const Outcome out = list.call(&header, kListOption);

    const std::vector<DriverCall> calls = Driver().CallsOf(list.command);
    EXPECT_EQ(calls.size(), fetch.requests);
    ExpectRequests(list, calls, kListOption);
    ExpectFunctionTraces(Trace(), {list.operationName, list.fetchName});
    if (fetch.failure == Failure::kNone) {
        ASSERT_EQ(out.result, TOVAL_S_OK);
        // Asserted before the comparison below, which reads through the block pointer.
        ASSERT_TRUE(out.Written());
        EXPECT_EQ(out.size, fetch.blockSize);
        EXPECT_TRUE(std::equal(block.begin(), block.end(), out.block));
        EXPECT_TRUE(ErrorMessages(Trace()).empty());
        EXPECT_EQ(WifiPanApiReleaseWfdMemory(out.block), TOVAL_S_OK);
    } else {
        EXPECT_EQ(out.result, ExpectedResult(fetch.failure));
        EXPECT_FALSE(out.Written());
        // After a failed fetch the export reports size 0, although the internal fetches leave the
        // size alone when chunks are missing. A call refused before fetching leaves kUnwritten
        // there instead.
        EXPECT_EQ(out.size, 0u);
        EXPECT_EQ(ErrorMessages(Trace()), std::vector<std::string>{FailureMessage(list, fetch.failure)});
    }
}

INSTANTIATE_TEST_SUITE_P(BothLists, ChunkedFetchTest,
                         ::testing::Combine(::testing::ValuesIn(kBothLists), ::testing::ValuesIn(kFetchCases)),
                         [](const auto& testInfo) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names and needs them to be unique, so the list's name is joined to
                             // the case's with an underscore.
                             return std::string(std::get<0>(testInfo.param).name) + "_" + std::get<1>(testInfo.param).name;
                         });

// A failed fetch leaves both its locks: the next fetch of the same list, in
// this process, goes through.
class ListTest : public vellox::test::StandInTest, public ::testing::WithParamInterface<ListRow> {};

TEST_P(ListTest, FetchAfterAFailedOneSucceeds) {
    const ListRow& list = GetParam();
    // Initialising creates the API lock, so the failed fetch below has that lock to give back as
    // well as the list's mutex.
    ASSERT_EQ(WifiPanInitializeVellox(), TOVAL_S_OK);
    const std::vector<std::uint8_t> block = list.makeBlock(5000);
    OVARN_WIFI_HEADER header{0, list.recordSize};
    // The first chunk brings 4340 of the 5000 bytes and promises more, then the second request
    // itself fails, so the fetch is abandoned halfway with its locks taken.
    Driver().OnCommand(list.command, Replies(block, {{4340, 1}, {0, 0, {}, {}, false}}));
    EXPECT_EQ(list.call(&header, 0).result, TOVAL_E_FAIL);

    // Installs fresh replies for the same command. The retry has to begin at offset 0 again and
    // gather 4340 + 660 = 5000 bytes, with nothing carried over from the abandoned block.
    Driver().OnCommand(list.command, Replies(block, {{4340, 1}, {660, 0}}));
    const Outcome out = list.call(&header, 0);
    EXPECT_EQ(out.result, TOVAL_S_OK);
    EXPECT_EQ(out.size, 5000u);
    if (out.Written()) WifiPanApiReleaseWfdMemory(out.block);

    // And so does any other operation that takes the API lock.
    OVARN_WIFI_HEADER discoveryHeader{0, 60};
    // Its 60 bytes match the size given in the header above.
    std::uint8_t parameters[60] = {};
    EXPECT_EQ(WifiPanInitiateWfdDiscovery(&discoveryHeader, parameters), TOVAL_S_OK);
    EXPECT_EQ(WifiPanUninitializeVellox(), TOVAL_S_OK);
}

// --- Arguments and the adapter ---------------------------------------------

enum class BadArgument { kNullHeader, kNullList, kNullSize };

struct ArgumentCase {
    const char* name;
    BadArgument argument;
};

const ArgumentCase kArgumentCases[] = {
    {"NullHeader", BadArgument::kNullHeader},
    {"NullListPointer", BadArgument::kNullList},
    {"NullSizePointer", BadArgument::kNullSize},
};

// Makes exactly one argument null and keeps the other ones valid, so a refusal can be put down to
// that argument. It also checks that the out-parameters that were passed keep their starting
// values.
VELLOX_RESULT CallWith(const ListRow& list, BadArgument bad) {
    OVARN_WIFI_HEADER header{0, list.recordSize};
    OVARN_WIFI_HEADER* pHeader = bad == BadArgument::kNullHeader ? nullptr : &header;
    std::uint32_t size = kUnwritten;
    std::uint32_t* pSize = bad == BadArgument::kNullSize ? nullptr : &size;
    VELLOX_RESULT result = 0;
    // The two exports take different record types, and only the discovered one takes an option, so
    // the call is written out once for each; the command number tells which list is meant.
    if (list.command == kDiscovered.command) {
        OVARN_PAN_DISC_WFD_DEVICE_DATA_LIST_V155* devices = nullptr;
        result = WifiPanGetDiscoveredWfdDeviceList(pHeader, bad == BadArgument::kNullList ? nullptr : &devices, pSize,
                                                   kListOption);
        EXPECT_EQ(devices, nullptr);
    } else {
        OVARN_PAN_WFD_CONNECTED_DEVICE_DATA_LIST_V145* devices = nullptr;
        result = WifiPanGetConnectedWfdDeviceList(pHeader, bad == BadArgument::kNullList ? nullptr : &devices, pSize);
        EXPECT_EQ(devices, nullptr);
    }
    // When the size pointer is the null argument this local was never handed over, and the check
    // holds trivially. In the other two cases it shows that a refusal leaves the caller's size
    // alone.
    EXPECT_EQ(size, kUnwritten);
    return result;
}

// The discovered list names a refused argument; the connected list does not.
std::vector<std::string> InvalidParameterMessages(const ListRow& list) {
    // The texts are compared exactly, including the carriage return and line feed at the end. For
    // the connected list the empty vector means that no message of level 55 may appear.
    if (list.command == kDiscovered.command) return {"WifiPanGetDiscoveredWfdDeviceList - Invalid parameter.\r\n"};
    return {};
}

class ArgumentTest : public vellox::test::StandInTest,
                     public ::testing::WithParamInterface<std::tuple<ListRow, ArgumentCase>> {};

TEST_P(ArgumentTest, RefusedBeforeAnythingIsSent) {
    const auto& [list, argument] = GetParam();
    EXPECT_EQ(CallWith(list, argument.argument), TOVAL_E_INVALID_PARAMETER);
    EXPECT_EQ(Driver().CallCount(), 0u);
    // Compares the complete set of level 55 messages, so the connected list has to stay silent
    // here while the discovered one writes its single line.
    EXPECT_EQ(ErrorMessages(Trace()), InvalidParameterMessages(list));
}

INSTANTIATE_TEST_SUITE_P(BothLists, ArgumentTest,
                         ::testing::Combine(::testing::ValuesIn(kBothLists), ::testing::ValuesIn(kArgumentCases)),
                         [](const auto& testInfo) {
                             return std::string(std::get<0>(testInfo.param).name) + "_" + std::get<1>(testInfo.param).name;
                         });

// The peer-to-peer adapter's index must name a record of the table.
struct IndexCase {
    const char* name;
    std::uint32_t recordIndex;    // dwAdapterIndex of the first record
    std::uint32_t reportedCount;  // 0: the number of adapters
};

// With two adapters the valid indexes are 0 and 1, so 2 is the first one past the end. In the
// second case 20 is below the reported count of 25, so a comparison with that count alone would
// let it through, yet the call must still be refused.
const IndexCase kIndexCases[] = {
    {"EqualToTheCount", 2, 0},
    {"Twenty", 20, 25},
};

class AdapterIndexTest : public vellox::test::StandInTest,
                         public ::testing::WithParamInterface<std::tuple<ListRow, IndexCase>> {};

TEST_P(AdapterIndexTest, IndexThatNamesNoAdapterIsRefused) {
    const auto& [list, index] = GetParam();
    // The first record carries the index under test, while the second keeps the ordinary index 1.
    // The bad index therefore belongs to the adapter the exports look up, not to a bystander.
    KETRA_SIM_ADAPTER adapters[2] = {{index.recordIndex, {2, 0x50, 0x41, 0x4E, 0, 1}, "PAN"},
                                     {1, {2, 0x57, 0x4C, 0x41, 0x4E, 2}, "WLAN"}};
    KetraSim_SetAdapters(adapters, 2);
    if (index.reportedCount != 0) KetraSim_SetReportedCount(index.reportedCount);
    OVARN_WIFI_HEADER header{0, list.recordSize};

    const Outcome out = list.call(&header, kListOption);

    EXPECT_EQ(out.result, TOVAL_E_INVALID_PARAMETER);
    EXPECT_FALSE(out.Written());
    // The index is refused before any fetch begins, so the size keeps its starting value; a fetch
    // that failed would have left 0.
    EXPECT_EQ(out.size, kUnwritten);
    EXPECT_EQ(Driver().CallCount(), 0u);
    EXPECT_EQ(ErrorMessages(Trace()), InvalidParameterMessages(list));
}

INSTANTIATE_TEST_SUITE_P(BothLists, AdapterIndexTest,
                         ::testing::Combine(::testing::ValuesIn(kBothLists), ::testing::ValuesIn(kIndexCases)),
                         [](const auto& testInfo) {
                             return std::string(std::get<0>(testInfo.param).name) + "_" + std::get<1>(testInfo.param).name;
                         });

// Two ways for the adapter lookup to come up empty. Both must end in the same result, so a caller
// cannot tell a failing management library from a machine without the adapter.
struct UnavailableCase {
    const char* name;
    bool forceFailure;  // the management library fails; else it has no adapters
};

const UnavailableCase kUnavailableCases[] = {{"NoAdapters", false}, {"ListRefused", true}};

class UnavailableTest : public vellox::test::StandInTest,
                        public ::testing::WithParamInterface<std::tuple<ListRow, UnavailableCase>> {};

TEST_P(UnavailableTest, AnyLookupFailureIsDeviceUnavailable) {
    const auto& [list, unavailable] = GetParam();
    if (unavailable.forceFailure) {
        KetraSim_ForceListResult(VELLOX_CODE(0x80004005u), 0);
    } else {
        KetraSim_SetAdapters(nullptr, 0);
    }
    OVARN_WIFI_HEADER header{0, list.recordSize};

    const Outcome out = list.call(&header, kListOption);

    // This differs from the result for an adapter that was found but has an unusable index, which
    // is an invalid parameter.
    EXPECT_EQ(out.result, TOVAL_E_DEVICE_UNAVAILABLE);
    EXPECT_FALSE(out.Written());
    EXPECT_EQ(out.size, kUnwritten);
    EXPECT_EQ(Driver().CallCount(), 0u);
    const std::vector<std::string> errors = ErrorMessages(Trace());
    // Asserted because back() on an empty vector is undefined.
    ASSERT_FALSE(errors.empty());
    // Only the last message is pinned to the export's own name. The lookup beneath it reports
    // first, and what it writes may differ between the two cases.
    EXPECT_EQ(errors.back(), std::string(list.operationName) + " - TOVAL_E_DEVICE_UNAVAILABLE\r\n");
    EXPECT_EQ(Trace().Count(55, "WifiPanGetWfdAdapterHandle - WifiPanGetWfdAdapter failed\r\n"), 1u);
}

INSTANTIATE_TEST_SUITE_P(BothLists, UnavailableTest,
                         ::testing::Combine(::testing::ValuesIn(kBothLists), ::testing::ValuesIn(kUnavailableCases)),
                         [](const auto& testInfo) {
                             return std::string(std::get<0>(testInfo.param).name) + "_" + std::get<1>(testInfo.param).name;
                         });

// --- The caller's header, checked only after a complete fetch --------------

struct HeaderCase {
    const char* name;
    std::uint32_t version;
    // Signed so that a case can go below the record size. With the discovered list's 144 bytes the
    // deltas -1 and 1 give 143 and 145; with the connected list's 56 they give 55 and 57.
    std::int32_t sizeDelta;  // from the list's record size
    bool accepted;
};

// Versions 156 and 157 lie on either side of the limit. The all-ones version would be -1 in a
// signed comparison and slip under that limit, so it must be treated as unsigned. The size has to
// match exactly: one byte too many is refused like one too few.
const HeaderCase kHeaderCases[] = {
    {"Version0", 0, 0, true},
    {"Version156", 156, 0, true},
    {"Version157", 157, 0, false},
    {"VersionAllOnes", 0xFFFFFFFFu, 0, false},
    {"OneByteShort", 0, -1, false},
    {"OneByteLong", 0, 1, false},
};

class HeaderTest : public vellox::test::StandInTest,
                   public ::testing::WithParamInterface<std::tuple<ListRow, HeaderCase>> {};

TEST_P(HeaderTest, CheckedAfterTheWholeFetch) {
    const auto& [list, headerCase] = GetParam();
    const std::vector<std::uint8_t> block = list.makeBlock(5000);
    Driver().OnCommand(list.command, Replies(block, {{4340, 1}, {660, 0}}));
    OVARN_WIFI_HEADER header{headerCase.version,
                             static_cast<std::uint32_t>(static_cast<std::int32_t>(list.recordSize) + headerCase.sizeDelta)};

    const Outcome out = list.call(&header, kListOption);

    // Both requests are made even for a header that will be refused, because the header is looked
    // at only once the block is complete.
    EXPECT_EQ(Driver().CallsOf(list.command).size(), 2u);
    ExpectFunctionTraces(Trace(), list.functionTraces);
    // Holds for refused headers too: the size is already stored when the header is checked, and
    // only the list pointer is held back. Callers must go by the result, not by a size other than
    // zero.
    EXPECT_EQ(out.size, 5000u);
    if (headerCase.accepted) {
        ASSERT_EQ(out.result, TOVAL_S_OK);
        ASSERT_TRUE(out.Written());
        EXPECT_TRUE(std::equal(block.begin(), block.end(), out.block));
        WifiPanApiReleaseWfdMemory(out.block);
        return;
    }
    EXPECT_EQ(out.result, TOVAL_E_INVALID_OVARN_WIFI_HEADER);
    EXPECT_FALSE(out.Written());
    std::vector<std::pair<std::uint32_t, std::string>> seen;
    // Leaves out level 53, the function traces checked above, and keeps the level beside each
    // text, so the comparison covers severity, wording and order together.
    for (const auto& message : Trace().Messages()) {
        if (message.level != 53) seen.emplace_back(message.level, message.text);
    }
    std::vector<std::pair<std::uint32_t, std::string>> expected;
    for (const TraceLine& line : list.headerMessages) expected.emplace_back(line.level, line.text);
    EXPECT_EQ(seen, expected);
}

INSTANTIATE_TEST_SUITE_P(BothLists, HeaderTest,
                         ::testing::Combine(::testing::ValuesIn(kBothLists), ::testing::ValuesIn(kHeaderCases)),
                         [](const auto& testInfo) {
                             return std::string(std::get<0>(testInfo.param).name) + "_" + std::get<1>(testInfo.param).name;
                         });

INSTANTIATE_TEST_SUITE_P(BothLists, ListTest, ::testing::ValuesIn(kBothLists),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// --- The discovered list's own checks --------------------------------------

using DiscoveredListTest = vellox::test::StandInTest;

// An empty list still has its fixed parts: 8 bytes before the entries and 136 after them make 144,
// the same number as the record size the header must give.
TEST_F(DiscoveredListTest, EmptyListIsOne144ByteChunk) {
    const std::vector<std::uint8_t> block = DiscoveredBlock({});
    Driver().OnCommand(1212, DriverReply::Done(ChunkResponse(144, block.data(), 144, 144, 0)));
    OVARN_WIFI_HEADER header{0, 144};

    const Outcome out = CallDiscovered(&header, 0);

    ASSERT_EQ(out.result, TOVAL_S_OK);
    EXPECT_EQ(out.size, 144u);
    EXPECT_EQ(GetU32(out.block), 0u);
    EXPECT_EQ(Driver().CallsOf(1212).size(), 1u);
    EXPECT_EQ(WifiPanApiReleaseWfdMemory(out.block), TOVAL_S_OK);
}

// Blocks whose entry lengths must add up to the total size.
std::vector<std::uint8_t> WithCount(std::vector<std::uint8_t> block, std::uint32_t count) {
    // The device count is the first field of the block. The block was passed by value, so changing
    // it leaves the caller's copy as it was.
    PutU32(block, 0, count);
    return block;
}
// The offset is that of an entry's length field, counted from the start of the block. After a
// first entry of 150 bytes the second begins at 8 + 150 = 158.
std::vector<std::uint8_t> WithEntryLength(std::vector<std::uint8_t> block, std::size_t at, std::uint32_t length) {
    PutU32(block, at, length);
    return block;
}
std::vector<std::uint8_t> CutTo(std::vector<std::uint8_t> block, std::size_t size) {
    // Meant for shortening: a size above the present one would pad the block with zero bytes
    // instead.
    block.resize(size);
    return block;
}

struct EntryCase {
    const char* name;
    std::vector<std::uint8_t> block;
    bool accepted;
};

// The cases turn on one sum: 8 bytes of head, the entry lengths and 136 bytes of tail must equal
// the block's size. For entries of 150 and 200 that is 8 + 350 + 136 = 494, while 358 lacks the
// tail. An entry at 158 with length 337 would end at 495, one byte past the block. Length 4 is the
// smallest accepted, as an entry must at least hold its own length field.
const std::vector<EntryCase>& EntryCases() {
    static const std::vector<EntryCase> cases = {
        {"TwoEntriesOf150And200In494Bytes", DiscoveredBlock({150, 200}), true},
        {"TwoEntriesOf150And200In358Bytes", CutTo(DiscoveredBlock({150, 200}), 358), false},
        {"FiftyEntriesOfVaryingLength", DiscoveredBlockOfSize(30000), true},
        {"SmallestEntries", DiscoveredBlock(std::vector<std::uint32_t>(40, 4)), true},
        {"CountOneShortOfTheEntries", WithCount(DiscoveredBlock({150, 200}), 1), false},
        {"CountOneBeyondTheEntries", WithCount(DiscoveredBlock({150, 200}), 3), false},
        {"EntryRunningPastTheBlock", WithEntryLength(DiscoveredBlock({150, 200}), 8 + 150, 337), false},
        {"EntryOfLengthZero", WithEntryLength(DiscoveredBlock({150, 200}), 8 + 150, 0), false},
        {"EntryShorterThanItsLengthField", WithEntryLength(DiscoveredBlock({150, 200}), 8 + 150, 3), false},
        // Read on from the short entry, the next bytes make an entry that
        // would bring the lengths to the total.
        {"ShortEntryFollowedByOneThatWouldAddUp", WithCount(DiscoveredBlock({3, 256}), 1), false},
        // A walk that followed zero-length entries would stand still at
        // offset 8 for four thousand million rounds and then accept.
        {"HugeCountOfZeroLengthEntries", WithEntryLength(WithCount(DiscoveredBlock({}), 0xFFFFFFFFu), 8, 0), false},
        {"HugeCountInASmallBlock", WithCount(DiscoveredBlock({150}), 0xFFFFFFFFu), false},
        {"BlockSmallerThan144Bytes", CutTo(DiscoveredBlock({}), 143), false},
        {"EmptyBlock", {}, false},
    };
    return cases;
}

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name in place
// of a dump of the structure's bytes.
void PrintTo(const EntryCase& entry, std::ostream* os) { *os << entry.name; }

class EntryLengthTest : public vellox::test::StandInTest, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(EntryLengthTest, AcceptedOnlyWhenTheLengthsMakeTheTotal) {
    const EntryCase& entry = GetParam();
    const auto size = static_cast<std::uint32_t>(entry.block.size());
    // The chunks deliver the block in full, so a refusal comes from the check of its contents and
    // not from missing bytes.
    Driver().OnCommand(1212, Replies(entry.block, WholeBlock(size)));
    OVARN_WIFI_HEADER header{0, 144};

    const Outcome out = CallDiscovered(&header, 0);

    if (entry.accepted) {
        ASSERT_EQ(out.result, TOVAL_S_OK);
        EXPECT_EQ(out.size, size);
        WifiPanApiReleaseWfdMemory(out.block);
        return;
    }
    EXPECT_EQ(out.result, TOVAL_E_FAIL);
    EXPECT_FALSE(out.Written());
    // A block whose entries do not add up reports size 0, unlike a refused header, which leaves
    // the fetched size in place.
    EXPECT_EQ(out.size, 0u);
    EXPECT_EQ(ErrorMessages(Trace()), std::vector<std::string>{kDiscoveredFailed});
}

INSTANTIATE_TEST_SUITE_P(Blocks, EntryLengthTest, ::testing::ValuesIn(EntryCases()),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// The fetch of the discovered list clears the caller's list pointer when
// the entry lengths do not add up, and writes neither out-parameter on its
// other failures.
TEST_F(DiscoveredListTest, InternalFetchClearsTheListPointerOnlyWhenTheEntriesDoNotAddUp) {
    // The address of a real local is neither null nor a freshly allocated block, so the checks can
    // tell a cleared pointer, an untouched one and a newly written one apart.
    OVARN_PAN_DISC_WFD_DEVICE_DATA_LIST_V155 sentinel{};
    const std::vector<std::uint8_t> refused = CutTo(DiscoveredBlock({150, 200}), 358);

    // All 358 bytes arrive in one final chunk, so the fetch itself succeeds and the failure comes
    // from the entry check.
    Driver().OnCommand(1212, Replies(refused, {{358, 0}}));
    OVARN_PAN_DISC_WFD_DEVICE_DATA_LIST_V155* list = &sentinel;
    std::uint32_t size = kUnwritten;
    EXPECT_EQ(GetWFDDiscDeviceDataListInternal(0, &list, size, 5), TOVAL_E_FAIL);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(size, kUnwritten);

    // Here the block is well formed but only 300 of its 494 bytes come before the reply says there
    // is no more. The fetch fails before the entries are looked at, and the pointer keeps its
    // value.
    Driver().OnCommand(1212, Replies(DiscoveredBlock({150, 200}), {{300, 0}}));
    list = &sentinel;
    EXPECT_EQ(GetWFDDiscDeviceDataListInternal(0, &list, size, 5), TOVAL_E_FAIL);
    EXPECT_EQ(list, &sentinel);
    EXPECT_EQ(size, kUnwritten);
    // The internal function reports through its result alone. The level 55 message seen in the
    // tests of the export is written by the export.
    EXPECT_TRUE(ErrorMessages(Trace()).empty());
}

// The size handed back is the size of the block that was allocated and
// checked, whatever total the last response announces.
TEST_F(DiscoveredListTest, InternalFetchHandsBackTheBlocksSize) {
    const std::vector<std::uint8_t> block = DiscoveredBlockOfSize(5000);
    // The third number of a step replaces the total its response announces. The first response
    // said 5000 and the block was allocated for that, so the huge total in the last one must not
    // reach the caller.
    Driver().OnCommand(1212, Replies(block, {{4340, 1}, {660, 0, 0xFFFFFFFFu}}));
    OVARN_PAN_DISC_WFD_DEVICE_DATA_LIST_V155* list = nullptr;
    std::uint32_t size = 0;

    ASSERT_EQ(GetWFDDiscDeviceDataListInternal(0, &list, size, 5), TOVAL_S_OK);

    EXPECT_EQ(size, 5000u);
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(std::equal(block.begin(), block.end(), reinterpret_cast<const std::uint8_t*>(list)));
    WifiPanApiReleaseWfdMemory(list);
}

// The internal fetch takes the index from its caller and passes it on
// untested; the command channel refuses one that names no adapter.
TEST_F(DiscoveredListTest, InternalFetchLeavesTheIndexToTheChannel) {
    OVARN_PAN_DISC_WFD_DEVICE_DATA_LIST_V155* list = nullptr;
    std::uint32_t size = kUnwritten;
    // The channel's refusal comes back as the general failure, not as an invalid parameter, and
    // the driver never sees the request.
    EXPECT_EQ(GetWFDDiscDeviceDataListInternal(7, &list, size, 0), TOVAL_E_FAIL);
    EXPECT_EQ(Driver().CallCount(), 0u);
    EXPECT_EQ(Trace().Count(55, "CallZaro - invalid parameter\r\n"), 1u);

    Driver().OnCommand(1212, Replies(DiscoveredBlock({}), {{144, 0}}));
    // The index with all bits set is an exception to that refusal: the command goes out, and its
    // address is marked present but holds six zero bytes.
    ASSERT_EQ(GetWFDDiscDeviceDataListInternal(0xFFFFFFFFu, &list, size, 0), TOVAL_S_OK);
    const std::vector<DriverCall> calls = Driver().CallsOf(1212);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(calls[0].macPresent);
    EXPECT_EQ(calls[0].mac, (std::array<std::uint8_t, 6>{}));
    WifiPanApiReleaseWfdMemory(list);
}

// --- The connected list's own checks ----------------------------------------

using ConnectedListTest = vellox::test::StandInTest;

TEST_F(ConnectedListTest, OneChunkOf100BytesWithTwoDevices) {
    const std::vector<std::uint8_t> block = ConnectedBlock(100, 2);
    Driver().OnCommand(1215, DriverReply::Done(ChunkResponse(100, block.data(), 100, 100, 0)));
    OVARN_WIFI_HEADER header{0, 56};

    const Outcome out = CallConnected(&header, 0);

    ASSERT_EQ(out.result, TOVAL_S_OK);
    EXPECT_EQ(out.size, 100u);
    EXPECT_TRUE(std::equal(block.begin(), block.end(), out.block));
    EXPECT_EQ(WifiPanApiReleaseWfdMemory(out.block), TOVAL_S_OK);
}

// A block too short to hold the device count is refused, not read past
// its end; the size of the block fetched stays behind pListSize.
struct ShortBlockCase {
    const char* name;
    std::uint32_t size;
    bool accepted;
};

// The device count takes four bytes, so 3 is the largest size without a whole count and 4 is a
// complete list of no devices.
const ShortBlockCase kShortBlockCases[] = {
    {"Empty", 0, false},
    {"OneByte", 1, false},
    {"ThreeBytes", 3, false},
    {"JustTheCount", 4, true},
};

class ShortConnectedBlockTest : public vellox::test::StandInTest,
                                public ::testing::WithParamInterface<ShortBlockCase> {};

TEST_P(ShortConnectedBlockTest, RefusedWhenThereIsNoDeviceCount) {
    const ShortBlockCase& shortBlock = GetParam();
    // The block arrives whole in a single final chunk, even at size 0, so the fetch counts as
    // complete and the refusal can only come from the length check after it.
    Driver().OnCommand(1215, Replies(ConnectedBlock(shortBlock.size, 0), {{shortBlock.size, 0}}));
    OVARN_WIFI_HEADER header{0, 56};

    const Outcome out = CallConnected(&header, 0);

    // Checked before the branch because it holds for both outcomes: the size is stored before the
    // block is judged.
    EXPECT_EQ(out.size, shortBlock.size);
    // The connected list refuses a short block without a level 55 message, while the discovered
    // list reports its bad blocks.
    EXPECT_TRUE(ErrorMessages(Trace()).empty());
    if (shortBlock.accepted) {
        ASSERT_EQ(out.result, TOVAL_S_OK);
        WifiPanApiReleaseWfdMemory(out.block);
        return;
    }
    EXPECT_EQ(out.result, TOVAL_E_FAIL);
    EXPECT_FALSE(out.Written());
}

INSTANTIATE_TEST_SUITE_P(Blocks, ShortConnectedBlockTest, ::testing::ValuesIn(kShortBlockCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// The connected fetch hands back the first response's total, and writes
// neither out-parameter when it fails.
TEST_F(ConnectedListTest, InternalFetchWritesOnlyOnSuccess) {
    const std::vector<std::uint8_t> block = ConnectedBlock(200);
    OVARN_PAN_WFD_CONNECTED_DEVICE_DATA_LIST_V145 sentinel{};
    OVARN_PAN_WFD_CONNECTED_DEVICE_DATA_LIST_V145* list = &sentinel;
    std::uint32_t size = kUnwritten;

    // The chunks add up to 100 + 50 + 50 = 200, the total of the first response. The later
    // responses announce 300 and 50, and neither may change the size handed back nor make the
    // fetch fail.
    Driver().OnCommand(1215, Replies(block, {{100, 1}, {50, 1, 300}, {50, 0, 50}}));
    ASSERT_EQ(GetWFDConnectedDevListInternal(0, &list, size), TOVAL_S_OK);
    EXPECT_EQ(size, 200u);
    ASSERT_NE(list, &sentinel);
    EXPECT_TRUE(std::equal(block.begin(), block.end(), reinterpret_cast<const std::uint8_t*>(list)));
    WifiPanApiReleaseWfdMemory(list);

    // Says there is no more after 150 of the 200 bytes, which makes the fetch fail as incomplete.
    Driver().OnCommand(1215, Replies(block, {{150, 0}}));
    list = &sentinel;
    size = kUnwritten;
    EXPECT_EQ(GetWFDConnectedDevListInternal(0, &list, size), TOVAL_E_FAIL);
    EXPECT_EQ(list, &sentinel);
    EXPECT_EQ(size, kUnwritten);
}

// --- The simulated adapter's lists ------------------------------------------

class SimulatedListsTest : public vellox::test::StandInTest {
protected:
    void SetUp() override {
        StandInTest::SetUp();
        // The base class puts the scripted driver in place, so it has to run first. Taking that
        // driver out again lets the simulated adapter answer the commands in these tests.
        Driver().Uninstall();
    }

    // The simulated adapter serves an empty discovered list until discovery has been started, so
    // tests that expect devices call this first. The assertion leaves only this helper; the
    // calling test goes on.
    static void StartDiscovery() {
        OVARN_WIFI_HEADER header{0, 60};
        std::uint8_t parameters[60] = {};
        ASSERT_EQ(WifiPanInitiateWfdDiscovery(&header, parameters), TOVAL_S_OK);
    }

    // Copies the block straight from the simulated adapter, as the reference to compare with. The
    // first call, without a buffer, only asks for the size; the second fills the vector. These
    // copies do not add to the request counts the tests compare.
    static std::vector<std::uint8_t> Served(std::uint32_t command) {
        std::vector<std::uint8_t> block(Q52Sim_CopyDeviceList(command, nullptr, 0));
        Q52Sim_CopyDeviceList(command, block.data(), static_cast<std::uint32_t>(block.size()));
        return block;
    }
};

TEST_F(SimulatedListsTest, DiscoveredListIsEmptyBeforeDiscovery) {
    OVARN_WIFI_HEADER header{0, 144};
    const Outcome out = CallDiscovered(&header, 3);
    ASSERT_EQ(out.result, TOVAL_S_OK);
    EXPECT_EQ(out.size, 144u);
    EXPECT_EQ(GetU32(out.block), 0u);
    // Shows that the option reached the simulated adapter unchanged, even though the list was
    // empty.
    EXPECT_EQ(Q52Sim_LastListOption(), 3);
    WifiPanApiReleaseWfdMemory(out.block);
}

// The walk a caller makes over the entries: each name and peer address as
// the simulated adapter lays them out, and lengths that vary.
void ExpectSimulatedEntries(const std::uint8_t* block, std::uint32_t size, std::uint32_t devices) {
    ASSERT_EQ(GetU32(block), devices);
    std::set<std::uint32_t> lengths;
    std::size_t at = kEntriesOffset;
    for (std::uint32_t i = 0; i < devices; ++i) {
        // Each entry starts with its length at offset 0, the address at 4 and the name at 12. This
        // keeps the walk inside the block before those fields are read, and stops it when an
        // earlier length was wrong.
        ASSERT_LE(at + 12, size);
        const std::uint32_t length = GetU32(block + at);
        lengths.insert(length);
        // The last two bytes are the device number, high byte first: device 999, which is 0x03E7,
        // ends in 0x03 and 0xE7.
        const std::uint8_t address[6] = {0x02, 0x57, 0x46, 0x44, static_cast<std::uint8_t>(i >> 8),
                                         static_cast<std::uint8_t>(i & 0xFF)};
        EXPECT_EQ(std::memcmp(block + at + 4, address, 6), 0) << "device " << i;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(block + at + 12)), "Sim WFD Device " + std::to_string(i));
        // Moves on by the entry's own length. Lengths differ between entries, so a fixed step
        // would land in the middle of one.
        at += length;
    }
    // The walk must end exactly where the 136 bytes of tail begin. With no devices it stays at
    // offset 8, and 8 + 136 gives the 144 bytes of an empty list.
    EXPECT_EQ(at + 136, size);
    // A single entry cannot show lengths that vary.
    if (devices > 1) {
        EXPECT_GT(lengths.size(), 1u);
    }
}

struct DeviceCountCase {
    const char* name;
    std::uint32_t devices;
    bool accepted;
};

// 999 is the highest count accepted and 1000 the first refused. Both lists are run over the same
// three cases.
const DeviceCountCase kDeviceCountCases[] = {
    {"Five", 5, true},
    {"NineHundredNinetyNine", 999, true},
    {"OneThousand", 1000, false},
};

class SimulatedDiscoveredListTest : public SimulatedListsTest,
                                    public ::testing::WithParamInterface<DeviceCountCase> {};

TEST_P(SimulatedDiscoveredListTest, FetchedWholeInChunksAndCountChecked) {
    const DeviceCountCase& count = GetParam();
    StartDiscovery();
    // Drops the messages of the discovery call, so the checks below see those of the fetch alone.
    Trace().Clear();
    Q52Sim_SetDiscoveredDeviceCount(count.devices);
    const std::vector<std::uint8_t> served = Served(1212);
    OVARN_WIFI_HEADER header{156, 144};

    const Outcome out = CallDiscovered(&header, kListOption);

    // Checked for the refused count too: the whole list is fetched before its device count is
    // judged.
    EXPECT_EQ(Q52Sim_ListRequestCount(1212), RequestsFor(served.size(), kMaxChunk));
    EXPECT_EQ(Q52Sim_LastListOption(), kListOption);
    // As the count is judged after the fetch, the size is handed back even when the list itself is
    // withheld.
    EXPECT_EQ(out.size, served.size());
    if (!count.accepted) {
        EXPECT_EQ(out.result, TOVAL_E_FAIL);
        EXPECT_FALSE(out.Written());
        EXPECT_EQ(ErrorMessages(Trace()),
                  std::vector<std::string>{"WifiPanGetDiscoveredWfdDeviceList - "
                                           "GetWFDDiscDeviceDataListInternal returned invalid data\r\n"});
        return;
    }
    ASSERT_EQ(out.result, TOVAL_S_OK);
    EXPECT_TRUE(std::equal(served.begin(), served.end(), out.block));
    ExpectSimulatedEntries(out.block, out.size, count.devices);
    EXPECT_EQ(WifiPanApiReleaseWfdMemory(out.block), TOVAL_S_OK);
}

INSTANTIATE_TEST_SUITE_P(Counts, SimulatedDiscoveredListTest, ::testing::ValuesIn(kDeviceCountCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

class SimulatedConnectedListTest : public SimulatedListsTest,
                                   public ::testing::WithParamInterface<DeviceCountCase> {};

TEST_P(SimulatedConnectedListTest, FetchedWholeInChunksAndCountChecked) {
    const DeviceCountCase& count = GetParam();
    // No discovery is started here, as the simulated connected list does not depend on one.
    Q52Sim_SetConnectedDeviceCount(count.devices);
    const std::vector<std::uint8_t> served = Served(1215);
    // The connected list is a four-byte count followed by records of one fixed size, with no tail,
    // so its size follows directly from the number of devices.
    ASSERT_EQ(served.size(), 4 + Q52SIM_CONNECTED_RECORD_SIZE * count.devices);
    OVARN_WIFI_HEADER header{156, 56};

    const Outcome out = CallConnected(&header, 0);

    EXPECT_EQ(Q52Sim_ListRequestCount(1215), RequestsFor(served.size(), kMaxChunk));
    EXPECT_EQ(out.size, served.size());
    // Holds for the refused count as well: the connected list gives no level 55 message where the
    // discovered list names the invalid data.
    EXPECT_TRUE(ErrorMessages(Trace()).empty());
    if (!count.accepted) {
        EXPECT_EQ(out.result, TOVAL_E_FAIL);
        EXPECT_FALSE(out.Written());
        return;
    }
    ASSERT_EQ(out.result, TOVAL_S_OK);
    EXPECT_TRUE(std::equal(served.begin(), served.end(), out.block));
    EXPECT_EQ(GetU32(out.block), count.devices);
    // The counts that get this far are 5 and 999, so the subtraction cannot wrap below zero.
    const std::uint32_t last = count.devices - 1;
    // The last record is the most telling one, because a chunk lost or repeated anywhere before it
    // would shift it. Its name starts 8 bytes into the record.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.block + 4 + Q52SIM_CONNECTED_RECORD_SIZE * last + 8)),
              "Sim WFD Peer " + std::to_string(last));
    EXPECT_EQ(WifiPanApiReleaseWfdMemory(out.block), TOVAL_S_OK);
}

INSTANTIATE_TEST_SUITE_P(Counts, SimulatedConnectedListTest, ::testing::ValuesIn(kDeviceCountCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// Small chunks: the simulated adapter's chunk limit makes a short list
// span many requests, each continued from where the last one stopped.
TEST_F(SimulatedListsTest, SmallChunksAssembleTheSameBlock) {
    StartDiscovery();
    Q52Sim_SetListChunkLimit(7);
    const std::vector<std::uint8_t> served = Served(1212);
    OVARN_WIFI_HEADER header{0, 144};

    const Outcome out = CallDiscovered(&header, 0);

    ASSERT_EQ(out.result, TOVAL_S_OK);
    // The exact number of requests shows that the limit of 7 bytes took effect; a matching block
    // alone would not.
    EXPECT_EQ(Q52Sim_ListRequestCount(1212), RequestsFor(served.size(), 7));
    EXPECT_TRUE(std::equal(served.begin(), served.end(), out.block));
    ExpectSimulatedEntries(out.block, out.size, Q52SIM_DEFAULT_DISCOVERED_DEVICES);
    WifiPanApiReleaseWfdMemory(out.block);
}

// Threads of one process that fetch the same list at once. The simulated
// adapter begins its block again at every start flag and refuses a
// continuation when no fetch is under way, so two fetches whose requests
// interleaved would hand each other chunks out of place, or be refused.
// Before initialisation no API lock exists and the list's machine-wide
// mutex alone keeps the fetches apart (one list at a time then: the two
// lists share the command buffers, which only the API lock guards); after
// it, both lists are fetched at once beside other commands.
struct ConcurrentFetchCase {
    const char* name;
    bool initialised;
    std::vector<ListRow> lists;  // each fetched by two threads at once
    bool commandsBeside;         // a thread sending discovery commands meanwhile
};

const ConcurrentFetchCase kConcurrentFetchCases[] = {
    {"DiscoveredBeforeInitialisation", false, {kDiscovered}, false},
    {"ConnectedBeforeInitialisation", false, {kConnected}, false},
    {"BothListsAndOtherCommands", true, {kDiscovered, kConnected}, true},
};

inline void PrintTo(const ConcurrentFetchCase& c, std::ostream* os) { *os << c.name; }

class ConcurrentFetchTest : public SimulatedListsTest, public ::testing::WithParamInterface<ConcurrentFetchCase> {
protected:
    // Runs for each case, including those that never initialised, and also after a failed
    // assertion, so that an initialised state does not carry over into the next test.
    void TearDown() override {
        WifiPanUninitializeVellox();
        SimulatedListsTest::TearDown();
    }
};

TEST_P(ConcurrentFetchTest, EveryFetchGetsTheWholeBlock) {
    const ConcurrentFetchCase& c = GetParam();
    if (c.initialised) {
        ASSERT_EQ(WifiPanInitializeVellox(), TOVAL_S_OK);
    }
    // Needed in each case, including the one for the connected list, because the request total for
    // the discovered list below relies on a list that is not empty. It also works before
    // initialisation.
    StartDiscovery();
    constexpr std::uint32_t kChunk = 13;  // the default lists then span several requests each
    Q52Sim_SetListChunkLimit(kChunk);
    constexpr int kFetchesPerThread = 200;
    constexpr int kThreadsPerList = 2;

    // What one thread needs: the list it fetches, its own copy of the expected bytes, which it
    // only reads, and a counter the main thread reads after the join.
    struct Fetcher {
        const ListRow* list;
        std::vector<std::uint8_t> served;
        std::atomic<int> wrong{0};
    };
    // Held through pointers because an atomic member makes the structure impossible to move, and
    // because the threads keep addresses that must stay valid.
    std::vector<std::unique_ptr<Fetcher>> fetchers;
    for (const ListRow& list : c.lists) {
        for (int i = 0; i < kThreadsPerList; ++i) {
            auto fetcher = std::make_unique<Fetcher>();
            fetcher->list = &list;
            // The reference copy is taken before the threads exist, so it cannot be disturbed by
            // the fetches it will be compared with.
            fetcher->served = Served(list.command);
            // With more than two requests to a fetch there are gaps in which the other thread
            // could cut in. A list that fitted in one chunk would prove nothing about the locks.
            ASSERT_GT(RequestsFor(fetcher->served.size(), kChunk), 2u) << list.name;
            fetchers.push_back(std::move(fetcher));
        }
    }

    // Holds the threads back until all have been created, so that the early ones do not finish
    // their fetches alone.
    std::atomic<bool> go{false};
    std::atomic<bool> fetching{true};
    std::atomic<int> commandFailures{0};
    std::vector<std::thread> threads;
    for (const auto& fetcher : fetchers) {
        // The raw pointer is captured by value, since the loop variable no longer names the same
        // element once the loop moves on.
        threads.emplace_back([&go, f = fetcher.get()] {
            while (!go.load()) std::this_thread::yield();
            for (int n = 0; n < kFetchesPerThread; ++n) {
                OVARN_WIFI_HEADER header{0, f->list->recordSize};
                const Outcome out = f->list->call(&header, 0);
                // The result, the pointer and the size are tested before the bytes, so the
                // comparison never reads through a null pointer or past a shorter block.
                // Mismatches are counted here and reported by the main thread.
                if (out.result != TOVAL_S_OK || !out.Written() || out.size != f->served.size() ||
                    !std::equal(f->served.begin(), f->served.end(), out.block)) {
                    f->wrong.fetch_add(1);
                }
                // Released whenever a block was handed out, even one counted as wrong, so that the
                // hundreds of fetches do not pile up memory.
                if (out.Written()) WifiPanApiReleaseWfdMemory(out.block);
            }
        });
    }
    // Stays without a thread when the case wants no other commands, which is why it is tested with
    // joinable() before the join.
    std::thread commands;
    if (c.commandsBeside) {
        // Bounded: the API lock is not fair (a critical section is not),
        // so on a crowded machine an endless stream of commands could keep
        // the fetches out for as long as it ran.
        commands = std::thread([&] {
            constexpr int kCommandsAtMost = 20000;
            while (!go.load()) std::this_thread::yield();
            // Ends at the limit or when the fetches are done, whichever comes first.
            for (int n = 0; n < kCommandsAtMost && fetching.load(); ++n) {
                OVARN_WIFI_HEADER header{0, 60};
                std::uint8_t parameters[60] = {};
                if (WifiPanInitiateWfdDiscovery(&header, parameters) != TOVAL_S_OK) commandFailures.fetch_add(1);
            }
        });
    }
    go.store(true);
    // The order matters: the fetching threads are joined first and the flag is cleared only then,
    // so that the commands are not told to stop while fetches are still running.
    for (std::thread& thread : threads) thread.join();
    fetching.store(false);
    if (commands.joinable()) commands.join();

    for (const auto& fetcher : fetchers) {
        // The threads have been joined by now, so the counter is final.
        EXPECT_EQ(fetcher->wrong.load(), 0) << fetcher->list->name << ": fetches that did not get the whole block";
    }
    EXPECT_EQ(commandFailures.load(), 0);
    // Each fetch made exactly the requests of its own block.
    for (const ListRow& list : c.lists) {
        const std::size_t perFetch = RequestsFor(Served(list.command).size(), kChunk);
        // Two threads with 200 fetches each make 400 fetches of a list, so the total must be 400
        // times the requests of one. A fetch that was restarted, or cut short by another, would
        // change it even if the bytes came out right.
        EXPECT_EQ(Q52Sim_ListRequestCount(list.command), perFetch * kThreadsPerList * kFetchesPerThread) << list.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Threads, ConcurrentFetchTest, ::testing::ValuesIn(kConcurrentFetchCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// --- Giving blocks back ------------------------------------------------------

using ReleaseTest = vellox::test::StandInTest;

TEST_F(ReleaseTest, NullIsRefusedWithItsMessage) {
    EXPECT_EQ(WifiPanApiReleaseWfdMemory(nullptr), TOVAL_E_INVALID_PARAMETER);
    EXPECT_EQ(ErrorMessages(Trace()), std::vector<std::string>{"WifiPanApiReleaseWfdMemory- invalid parameter\r\n"});
    // No entry trace is written for a null pointer, so the refusal comes before the function
    // announces itself.
    EXPECT_EQ(Trace().Count(53, "-->> WifiPanApiReleaseWfdMemory()"), 0u);
}

}  // namespace
