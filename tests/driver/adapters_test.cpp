// The adapter registry through its five exports: the builders' requests and
// results, each getter's paths with their exact messages and what they
// write, the records copied from the narrow and the wide tables, and the
// tables kept when a build delivers nothing.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/adapter_records.h"
#include "support/standins.h"
#include "support/unwritten.h"

namespace {

using vellox::test::NarrowRecord;
using vellox::test::WideRecord;

using Messages = std::vector<std::pair<std::uint32_t, std::string>>;

// Has the top bit set, so as a signed result it is negative and counts as a failure, unlike the 5
// that other cases force, which is not zero but still a success.
constexpr VELLOX_RESULT kListRefusal = VELLOX_CODE(0x80070015u);
using vellox::test::kUnwritten;
// Differs from zero on purpose: slots past the delivered adapters hold all-zero records, so a zero
// fill could not tell a copied empty record from a buffer that was left alone.
constexpr std::uint8_t kFill = 0xCC;

// The index of each of these two equals its position in the list {kPan, kWlan}. Tests that must
// tell index from position use adapters of their own or swap the order.
const KETRA_SIM_ADAPTER kPan{0, {0x02, 0x50, 0x41, 0x4e, 0x00, 0x01}, "Vellox Sim PAN"};
const KETRA_SIM_ADAPTER kWlan{1, {0x02, 0x57, 0x4c, 0x41, 0x4e, 0x02}, "Vellox Sim WLAN"};

// Compares the whole object, padding included, so a copy that stops short or a stray write between
// fields shows up too.
template <typename Record>
bool SameBytes(const Record& a, const Record& b) {
    return std::memcmp(&a, &b, sizeof(Record)) == 0;
}

// memset also sets padding bytes, which a member-wise initializer need not do. SameBytes depends
// on that when it checks that a failed call left the record alone.
template <typename Record>
Record Filled() {
    Record record;
    std::memset(&record, kFill, sizeof record);
    return record;
}

// The array behind an initializer_list written in a call lasts just until that statement ends, so
// the pointer passed here is good for the duration of the call.
void SetAdapters(std::initializer_list<KETRA_SIM_ADAPTER> adapters) {
    KetraSim_SetAdapters(adapters.begin(), static_cast<std::uint32_t>(adapters.size()));
}

class AdapterTest : public vellox::test::StandInTest {
protected:
    // Reduces the trace to level and text in the order written. Comparing the whole vector catches
    // extra, missing and reordered messages as well as wrong ones.
    Messages Written() {
        Messages out;
        for (const auto& message : Trace().Messages()) {
            out.emplace_back(message.level, message.text);
        }
        return out;
    }
    // Loads the library's tables with `adapters`, then forgets what that
    // wrote.
    void Load(std::initializer_list<KETRA_SIM_ADAPTER> adapters) {
        // Both builders run because each form has its own table. A failed ASSERT here leaves Load
        // and not the calling test, which would then go on with tables that were not loaded.
        SetAdapters(adapters);
        ASSERT_EQ(BuildWfdAdapterListA(), TOVAL_S_OK);
        ASSERT_EQ(BuildWfdAdapterListW(), TOVAL_S_OK);
        Trace().Clear();
    }
};

// The wide getter traces its entry and exit, also when it fails, so each expected list for it
// starts and ends with this pair. The narrow and handle getters write neither.
const std::pair<std::uint32_t, std::string> kWEntry{53, "-->> WifiPanGetWfdAdapterW()"};
const std::pair<std::uint32_t, std::string> kWExit{53, "<<-- WifiPanGetWfdAdapterW()"};

// --- builders -------------------------------------------------------------

struct BuildCase {
    const char* name;
    VELLOX_RESULT (*build)();
    // The size of a whole list: a 4-byte count and 20 records. Narrow is 4 + 20 * 1256 = 25124,
    // wide is 4 + 20 * 2472 = 49444.
    std::uint32_t listSize;
    const char* failed;
};

const BuildCase kBuilds[] = {
    {"Narrow", &BuildWfdAdapterListA, 25124, "BuildWfdAdapterListA - WifiGetAdapterList failed\r\n"},
    {"Wide", &BuildWfdAdapterListW, 49444, "BuildWfdAdapterListW - WifiGetAdapterList failed\r\n"},
};

class BuildTest : public AdapterTest, public ::testing::WithParamInterface<BuildCase> {};

// The version is the same for both forms, so dwSize is what tells the management library which
// record layout to deliver. A build that succeeds writes no message.
TEST_P(BuildTest, AsksForTheListFormByItsSize) {
    EXPECT_EQ(GetParam().build(), TOVAL_S_OK);
    OVARN_ADAPTER_LIST_REQUEST request{};
    ASSERT_EQ(KetraSim_LastListRequest(&request), 1);
    EXPECT_EQ(request.header.dwVersion, 156u);
    EXPECT_EQ(request.header.dwSize, GetParam().listSize);
    const std::array<std::uint8_t, 8> zero{};
    EXPECT_EQ(std::memcmp(request.abReserved, zero.data(), zero.size()), 0);
    EXPECT_TRUE(Written().empty());
}

TEST_P(BuildTest, ReturnsTheManagementResultAndFreesWhatItGot) {
    // One forced answer: the result to return, whether a block comes with it, and whether the
    // builder must then write its failure message.
    struct ListAnswer {
        VELLOX_RESULT forced;
        int deliverBlock;
        bool failedMessage;
    };
    // Two successes, 0 and 5, and one failure, each with and without a block. The message is
    // absent just when the result is not negative and a block came; success alone is not enough.
    const ListAnswer answers[] = {
        {0, 1, false},           {5, 1, false},          // success, positive success
        {0, 0, true},            {5, 0, true},           // success without a block
        {kListRefusal, 0, true}, {kListRefusal, 1, true}, // failure, with or without a block
    };
    for (const ListAnswer& answer : answers) {
        SCOPED_TRACE(::testing::Message() << "forced " << answer.forced << " block " << answer.deliverBlock);
        KetraSim_ForceListResult(answer.forced, answer.deliverBlock);
        Trace().Clear();
        // The counters run on through the loop, so each answer is checked by the difference from
        // the value taken just before the build.
        const std::uint32_t gets = KetraSim_CallCount(KETRA_SIM_CALL_GET_ADAPTER_LIST);
        const std::uint32_t frees = KetraSim_CallCount(KETRA_SIM_CALL_FREE_ADAPTER_LIST);
        // The forced result comes back unchanged even where the failure message is written: a 5
        // without a block returns 5 and still traces a failure.
        EXPECT_EQ(GetParam().build(), answer.forced);
        EXPECT_EQ(KetraSim_CallCount(KETRA_SIM_CALL_GET_ADAPTER_LIST), gets + 1);
        // The free call is expected after each get, also when no block was delivered or the get
        // failed, so a builder must not return before it.
        EXPECT_EQ(KetraSim_CallCount(KETRA_SIM_CALL_FREE_ADAPTER_LIST), frees + 1);
        EXPECT_EQ(KetraSim_OutstandingLists(), 0u);
        EXPECT_EQ(Written(), (answer.failedMessage ? Messages{{55, GetParam().failed}} : Messages{}));
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, BuildTest, ::testing::ValuesIn(kBuilds),
                         [](const auto& param) { return std::string(param.param.name); });

// Each table is loaded from a different list, PAN for the narrow one and Other for the wide one.
// With shared storage, the second build would replace what the first getter should return.
TEST_F(AdapterTest, NarrowAndWideTablesAreSeparate) {
    const KETRA_SIM_ADAPTER other{9, {0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F}, "Other"};
    SetAdapters({kPan});
    ASSERT_EQ(BuildWfdAdapterListA(), TOVAL_S_OK);
    SetAdapters({other});
    ASSERT_EQ(BuildWfdAdapterListW(), TOVAL_S_OK);
    // From now on the builds deliver nothing, and the getters answer from
    // the tables as they stand.
    KetraSim_ForceListResult(0, 0);
    OVARN_ADAPTER_RECORD_A narrow = Filled<OVARN_ADAPTER_RECORD_A>();
    OVARN_ADAPTER_RECORD_W wide = Filled<OVARN_ADAPTER_RECORD_W>();
    // The count and index pointers are optional. Without an index the getter takes position 0,
    // which is where both expected records sit.
    EXPECT_EQ(WifiPanGetWfdAdapterA(&narrow, nullptr, nullptr), TOVAL_S_OK);
    EXPECT_EQ(WifiPanGetWfdAdapterW(&wide, nullptr, nullptr), TOVAL_S_OK);
    EXPECT_TRUE(SameBytes(narrow, NarrowRecord(kPan)));
    EXPECT_TRUE(SameBytes(wide, WideRecord(other)));
}

// --- getter paths, with their messages ------------------------------------

enum class Getter { kNarrow, kWide, kHandle };

// One call of one getter: the state it meets, its arguments, and what it must return, trace and
// write. The world function runs after the tables are loaded, so it affects the getter's own build
// and not the loading.
struct PathCase {
    const char* name;
    Getter getter;
    void (*world)();               // the management library's state for the call
    bool nullRecord;               // pPanAdapter null (A and W)
    std::optional<std::uint32_t> index;  // *pdwIndex; none: pdwIndex null
    VELLOX_RESULT result;
    // The exact sequence, compared as a whole. An empty list means that the call must be silent.
    Messages messages;
    std::optional<std::uint32_t> count;  // what *pdwCount holds after; none: not written
};

// Nothing to do: the test body has already set PAN and WLAN as the list to deliver.
void DefaultWorld() {}
void ListRefused() { KetraSim_ForceListResult(kListRefusal, 0); }
// A positive result that is not zero, to tell a check for `result < 0` from one for `result != 0`.
// The getters must pass the 5 on and still copy the record.
void PositiveList() { KetraSim_ForceListResult(5, 1); }
void NoAdapters() { KetraSim_SetAdapters(nullptr, 0); }
// Reports more records than the 20 a table has room for, so that the limit set by the count and
// the limit set by the table can be tested apart.
void CountOf25() { KetraSim_SetReportedCount(25); }

const std::pair<std::uint32_t, std::string> kBuildAFailed{55, "BuildWfdAdapterListA - WifiGetAdapterList failed\r\n"};
const std::pair<std::uint32_t, std::string> kBuildWFailed{55, "BuildWfdAdapterListW - WifiGetAdapterList failed\r\n"};
const std::pair<std::uint32_t, std::string> kAFailed{55, "WifiPanGetWfdAdapterA - BuildWfdAdapterList failed\r\n"};
const std::pair<std::uint32_t, std::string> kANull{55, "WifiPanGetWfdAdapterA - pPanAdapter is NULL\r\n"};
const std::pair<std::uint32_t, std::string> kAEmpty{55, "WifiPanGetWfdAdapterA - TOVAL_E_DEVICE_UNAVAILABLE\r\n"};
const std::pair<std::uint32_t, std::string> kWEmpty{55, "WifiPanGetWfdAdapterW - TOVAL_E_DEVICE_UNAVAILABLE\r\n"};
const std::pair<std::uint32_t, std::string> kAIndex{55, "WifiPanGetWfdAdapterA - pdwIndex is too large\r\n"};
const std::pair<std::uint32_t, std::string> kHandleFailed{
    55, "WifiPanGetWfdAdapterHandle - WifiPanGetWfdAdapter failed\r\n"};

// The rows fix the order of the checks. The build comes first, so its failure wins over a null
// record. The null record comes next and leaves the count unwritten. An empty list and a too large
// index come after the count is written, so those rows expect 0, 2 or 25 in it. With a reported
// count of 25, index 19 is served and 20 is refused, while the count is passed on uncapped. The
// all-ones index would wrap to 0 if a check added 1 to it.
const PathCase kPaths[] = {
    // WifiPanGetWfdAdapterA
    {"ABuildFails", Getter::kNarrow, ListRefused, false, 1, kListRefusal, {kBuildAFailed, kAFailed}, {}},
    {"ANullRecord", Getter::kNarrow, DefaultWorld, true, 0, TOVAL_E_INVALID_PARAMETER, {kANull}, {}},
    {"ABuildFailsBeforeNullRecord", Getter::kNarrow, ListRefused, true, 0, kListRefusal, {kBuildAFailed, kAFailed}, {}},
    {"AEmpty", Getter::kNarrow, NoAdapters, false, 0, TOVAL_E_DEVICE_UNAVAILABLE, {kAEmpty}, 0},
    {"AEmptyWithoutIndex", Getter::kNarrow, NoAdapters, false, {}, TOVAL_E_DEVICE_UNAVAILABLE, {kAEmpty}, 0},
    {"AIndexEqualToCount", Getter::kNarrow, DefaultWorld, false, 2, TOVAL_E_INVALID_PARAMETER, {kAIndex}, 2},
    {"AIndex20WithLargerCount", Getter::kNarrow, CountOf25, false, 20, TOVAL_E_INVALID_PARAMETER, {kAIndex}, 25},
    {"AIndexAllOnes", Getter::kNarrow, DefaultWorld, false, 0xFFFFFFFF, TOVAL_E_INVALID_PARAMETER, {kAIndex}, 2},
    {"AIndex19WithLargerCount", Getter::kNarrow, CountOf25, false, 19, TOVAL_S_OK, {}, 25},
    {"ALastIndex", Getter::kNarrow, DefaultWorld, false, 1, TOVAL_S_OK, {}, 2},
    {"APositiveResult", Getter::kNarrow, PositiveList, false, 0, 5, {}, 2},
    // WifiPanGetWfdAdapterW: the same paths, with fewer messages of its own
    {"WBuildFails", Getter::kWide, ListRefused, false, 1, kListRefusal, {kWEntry, kBuildWFailed, kWExit}, {}},
    {"WNullRecord", Getter::kWide, DefaultWorld, true, 0, TOVAL_E_INVALID_PARAMETER, {kWEntry, kWExit}, {}},
    {"WEmpty", Getter::kWide, NoAdapters, false, 0, TOVAL_E_DEVICE_UNAVAILABLE, {kWEntry, kWEmpty, kWExit}, 0},
    {"WIndexEqualToCount", Getter::kWide, DefaultWorld, false, 2, TOVAL_E_INVALID_PARAMETER, {kWEntry, kWExit}, 2},
    {"WIndex20WithLargerCount", Getter::kWide, CountOf25, false, 20, TOVAL_E_INVALID_PARAMETER, {kWEntry, kWExit}, 25},
    {"WIndex19WithLargerCount", Getter::kWide, CountOf25, false, 19, TOVAL_S_OK, {kWEntry, kWExit}, 25},
    {"WPositiveResult", Getter::kWide, PositiveList, false, 1, 5, {kWEntry, kWExit}, 2},
    // WifiPanGetWfdAdapterHandle: the narrow getter's paths, and its own message on failure
    {"HandleBuildFails", Getter::kHandle, ListRefused, false, 0, kListRefusal, {kBuildAFailed, kAFailed, kHandleFailed}, {}},
    {"HandleEmpty", Getter::kHandle, NoAdapters, false, 0, TOVAL_E_DEVICE_UNAVAILABLE, {kAEmpty, kHandleFailed}, 0},
    {"HandleIndexEqualToCount", Getter::kHandle, DefaultWorld, false, 2, TOVAL_E_INVALID_PARAMETER, {kAIndex, kHandleFailed}, 2},
    {"HandleIndex20WithLargerCount", Getter::kHandle, CountOf25, false, 20, TOVAL_E_INVALID_PARAMETER, {kAIndex, kHandleFailed}, 25},
    {"HandleSuccess", Getter::kHandle, DefaultWorld, false, 1, TOVAL_S_OK, {}, 2},
    {"HandlePositiveResult", Getter::kHandle, PositiveList, false, 1, 5, {}, 2},
};

class GetterPathTest : public AdapterTest, public ::testing::WithParamInterface<PathCase> {};

// Runs one row. Outputs start with values that the library would not write by itself, so each
// check covers both what must be written and what must stay as it was.
TEST_P(GetterPathTest, ResultMessagesAndWhatIsWritten) {
    const PathCase& c = GetParam();
    // Earlier contents that a failing call must leave alone.
    Load({kWlan, kPan});
    // The order is the reverse of the loaded tables, so a getter that answered from the old table
    // would return WLAN at position 0 instead of PAN.
    SetAdapters({kPan, kWlan});
    // Must come after Load: a forced refusal set earlier would make the builds in Load fail.
    c.world();

    std::uint32_t count = kUnwritten;
    std::uint32_t index = c.index.value_or(0);
    // A row without an index passes a null pointer, and the variable then holds 0, the position
    // the getter is expected to use.
    std::uint32_t* const pdwIndex = c.index ? &index : nullptr;
    OVARN_ADAPTER_RECORD_A narrow = Filled<OVARN_ADAPTER_RECORD_A>();
    OVARN_ADAPTER_RECORD_W wide = Filled<OVARN_ADAPTER_RECORD_W>();
    std::uint32_t handle = kUnwritten;
    // No row expects this value, so a row whose getter matched no case of the switch would fail.
    VELLOX_RESULT result = TOVAL_E_FAIL;
    switch (c.getter) {
        case Getter::kNarrow:
            result = WifiPanGetWfdAdapterA(c.nullRecord ? nullptr : &narrow, &count, pdwIndex);
            break;
        case Getter::kWide:
            result = WifiPanGetWfdAdapterW(c.nullRecord ? nullptr : &wide, &count, pdwIndex);
            break;
        case Getter::kHandle:
            result = WifiPanGetWfdAdapterHandle(&handle, &count, pdwIndex);
            break;
    }

    EXPECT_EQ(result, c.result);
    EXPECT_EQ(Written(), c.messages);
    // A row without a count expects the marker value to survive, which shows that the getter left
    // before it wrote the count.
    EXPECT_EQ(count, c.count.value_or(kUnwritten));
    EXPECT_EQ(index, c.index.value_or(0));  // the index is only read

    // The record (or handle) is written exactly when the call succeeds, from
    // the position asked for: the list just delivered holds PAN, WLAN, then
    // empty records up to 20.
    const bool copied = !(result < 0);
    // With a missing index this is 0, so the expected record is the first one. Index 19 in the
    // count of 25 lands on an empty record, which must be copied like a real one.
    const std::uint32_t at = c.index.value_or(0);
    const KETRA_SIM_ADAPTER empty{};
    // Refused positions such as 20 or 0xFFFFFFFF also select the empty record here, but `copied`
    // is false for them and the fill is expected instead.
    const KETRA_SIM_ADAPTER& expected = at == 0 ? kPan : at == 1 ? kWlan : empty;
    switch (c.getter) {
        case Getter::kNarrow:
            EXPECT_TRUE(SameBytes(narrow, copied ? NarrowRecord(expected) : Filled<OVARN_ADAPTER_RECORD_A>()));
            break;
        case Getter::kWide:
            EXPECT_TRUE(SameBytes(wide, copied ? WideRecord(expected) : Filled<OVARN_ADAPTER_RECORD_W>()));
            break;
        case Getter::kHandle:
            // The handle is the index stored in the record. PAN holds 0 and WLAN 1, so in these
            // rows it equals the position; a later test uses records where the two differ.
            EXPECT_EQ(handle, copied ? expected.dwAdapterIndex : kUnwritten);
            break;
    }
    // Holds on the failing paths as well: whatever the getter's build obtained must have been
    // given back by the time it returns.
    EXPECT_EQ(KetraSim_OutstandingLists(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Paths, GetterPathTest, ::testing::ValuesIn(kPaths),
                         [](const auto& param) { return std::string(param.param.name); });

// --- records --------------------------------------------------------------

TEST_F(AdapterTest, WideRecordOneIsTheSecond2472BytesAfterTheCount) {
    SetAdapters({kPan, kWlan});
    std::uint32_t index = 1;
    OVARN_ADAPTER_RECORD_W record = Filled<OVARN_ADAPTER_RECORD_W>();
    ASSERT_EQ(WifiPanGetWfdAdapterW(&record, nullptr, &index), TOVAL_S_OK);

    // Bytes 4 + 2472 to 4 + 2 * 2472 - 1 of the wide list as delivered.
    OVARN_ADAPTER_LIST_W list{};
    // The expected list is put together through its fields and then read by raw offset, which ties
    // the record size and the 4-byte count to the layout the getter copies from.
    list.dwCount = 2;
    list.aAdapters[0] = WideRecord(kPan);
    list.aAdapters[1] = WideRecord(kWlan);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&list);
    EXPECT_EQ(std::memcmp(&record, bytes + 4 + 2472, 2472), 0);
    // Comes from WLAN's own index, which happens to be the position asked for as well.
    EXPECT_EQ(record.dwAdapterIndex, 1u);
}

TEST_F(AdapterTest, HandleIsTheRecordsOwnIndexNotThePositionAskedFor) {
    // Indexes 7 and 3 sit at positions 0 and 1, so returning the position instead of the record's
    // index cannot pass.
    const KETRA_SIM_ADAPTER seven{7, {1, 2, 3, 4, 5, 6}, "seven"};
    const KETRA_SIM_ADAPTER three{3, {6, 5, 4, 3, 2, 1}, "three"};
    SetAdapters({seven, three});
    std::uint32_t handle = kUnwritten;
    EXPECT_EQ(WifiPanGetWfdAdapterHandle(&handle, nullptr, nullptr), TOVAL_S_OK);
    EXPECT_EQ(handle, 7u);
    // Position 1 selects the second record, whose own index is 3.
    std::uint32_t position = 1;
    EXPECT_EQ(WifiPanGetWfdAdapterHandle(&handle, nullptr, &position), TOVAL_S_OK);
    EXPECT_EQ(handle, 3u);
    EXPECT_TRUE(Written().empty());
}

// The order differs from the narrow getter, which builds before it looks at its record pointer.
// Here no list is requested, no count is written and no message is traced.
TEST_F(AdapterTest, NullHandlePointerIsRefusedBeforeAnythingIsAsked) {
    std::uint32_t count = kUnwritten;
    std::uint32_t index = 0;
    EXPECT_EQ(WifiPanGetWfdAdapterHandle(nullptr, &count, &index), TOVAL_E_INVALID_PARAMETER);
    EXPECT_EQ(count, kUnwritten);
    EXPECT_EQ(KetraSim_CallCount(KETRA_SIM_CALL_GET_ADAPTER_LIST), 0u);
    EXPECT_TRUE(Written().empty());
}

// --- builds that deliver nothing ------------------------------------------

TEST_F(AdapterTest, SuccessWithoutABlockKeepsTheEarlierTables) {
    // Loaded with WLAN first, while the list set next has PAN alone. Position 0 and the count
    // therefore both tell the old table from the new list.
    Load({kWlan, kPan});
    SetAdapters({kPan});
    // Success with no block: the builder traces its failure but returns 0. The getter goes by the
    // result and so carries on with the table it has.
    KetraSim_ForceListResult(0, 0);

    OVARN_ADAPTER_RECORD_A narrow = Filled<OVARN_ADAPTER_RECORD_A>();
    std::uint32_t count = kUnwritten;
    EXPECT_EQ(WifiPanGetWfdAdapterA(&narrow, &count, nullptr), TOVAL_S_OK);
    EXPECT_TRUE(SameBytes(narrow, NarrowRecord(kWlan)));
    // The count comes from the kept table. The list that was not delivered has one adapter.
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(Written(), (Messages{kBuildAFailed}));

    Trace().Clear();
    OVARN_ADAPTER_RECORD_W wide = Filled<OVARN_ADAPTER_RECORD_W>();
    // Position 1 exists just in the kept table, where PAN is second. A table rebuilt from the
    // one-adapter list would refuse it.
    std::uint32_t second = 1;
    EXPECT_EQ(WifiPanGetWfdAdapterW(&wide, &count, &second), TOVAL_S_OK);
    EXPECT_TRUE(SameBytes(wide, WideRecord(kPan)));
    EXPECT_EQ(Written(), (Messages{kWEntry, kBuildWFailed, kWExit}));

    Trace().Clear();
    std::uint32_t handle = kUnwritten;
    EXPECT_EQ(WifiPanGetWfdAdapterHandle(&handle, nullptr, nullptr), TOVAL_S_OK);
    // WLAN's index is 1. Had the table been replaced, PAN's index 0 would come back.
    EXPECT_EQ(handle, kWlan.dwAdapterIndex);
    EXPECT_EQ(Written(), (Messages{kBuildAFailed}));
}

TEST_F(AdapterTest, FailureWithABlockKeepsTheEarlierTables) {
    Load({kWlan, kPan});
    SetAdapters({kPan});
    // A block comes along with the refusal. The builders must go by the result and leave the
    // block's contents out of the tables.
    KetraSim_ForceListResult(kListRefusal, 1);
    EXPECT_EQ(BuildWfdAdapterListA(), kListRefusal);
    EXPECT_EQ(BuildWfdAdapterListW(), kListRefusal);

    // The getters make their own build, so the refusal has to be lifted or they would return it.
    // Success without a block lets them answer from the tables as they stand.
    KetraSim_ForceListResult(0, 0);
    OVARN_ADAPTER_RECORD_A narrow = Filled<OVARN_ADAPTER_RECORD_A>();
    OVARN_ADAPTER_RECORD_W wide = Filled<OVARN_ADAPTER_RECORD_W>();
    EXPECT_EQ(WifiPanGetWfdAdapterA(&narrow, nullptr, nullptr), TOVAL_S_OK);
    EXPECT_EQ(WifiPanGetWfdAdapterW(&wide, nullptr, nullptr), TOVAL_S_OK);
    EXPECT_TRUE(SameBytes(narrow, NarrowRecord(kWlan)));
    EXPECT_TRUE(SameBytes(wide, WideRecord(kWlan)));
    EXPECT_EQ(KetraSim_OutstandingLists(), 0u);
}

// A build brings the table to the list just delivered wherever the lists
// differ: single bytes at the start, on either side of a 256-byte boundary,
// in the middle, in the last (short) stretch and at the very end, a list
// that differs everywhere, one that does not differ at all, and counts that
// shrink and grow again. After each build every record below the count is
// read back, and the record at the count is refused.
// `get` is the getter of the form, which makes its own build.
template <typename List, typename Record, typename Get>
void ExpectTableFollowsEachList(Get get) {
    // Kept from step to step, so that a step differs from the list before it just where its entry
    // says. That is what exposes an update that misses a changed stretch.
    std::vector<std::uint8_t> list(sizeof(List));
    std::uint32_t count = OVARN_MAX_ADAPTERS;
    // Neighbouring bytes differ by 7 and a value returns after 256 bytes: seed 1 gives 1, 8, 15
    // and so on. Records therefore differ in content, and one copied from the wrong offset is
    // noticed.
    const auto pattern = [&](std::uint8_t seed) {
        for (std::size_t i = 0; i < list.size(); ++i) list[i] = static_cast<std::uint8_t>(i * 7 + seed);
    };
    struct Step {
        const char* what;
        std::size_t changed;  // a byte flipped; kNew: a new pattern; 0: no change
        std::uint32_t count;
    };
    // Cannot be an offset into the list. The value 0 is free to mean no change, since offset 0
    // belongs to the count, which is set separately in each step.
    constexpr std::size_t kNew = SIZE_MAX;
    constexpr std::uint32_t kAll = OVARN_MAX_ADAPTERS;
    const std::size_t last = sizeof(List) - 1;
    // The order matters, as each entry builds on the list before it. Cut into 256-byte stretches,
    // the narrow list of 25124 bytes ends with 36 bytes from offset 25088, and last - 20 is 25103,
    // inside them. The wide list of 49444 bytes ends with 36 from 49408, and there the offset is
    // 49423.
    const Step steps[] = {
        {"first list", kNew, kAll},
        {"record 0's first byte", 4, kAll},
        {"before a boundary", 255, kAll},
        {"after a boundary", 256, kAll},
        {"in the middle", sizeof(List) / 2, kAll},
        {"in the short last stretch", last - 20, kAll},
        {"the last byte", last, kAll},
        {"every byte", kNew, kAll},
        {"nothing", 0, kAll},
        {"a count of 1, and every byte", kNew, 1},
        {"a count of 0", 0, 0},
        {"a count above 20", 0, 25},
        {"a count of 3, and every byte", kNew, 3},
        {"every record again, and every byte", kNew, kAll},
    };
    std::uint8_t seed = 1;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.changed == kNew) {
            pattern(seed);
            // The next pattern is 3 higher in each byte, so no byte of one pattern equals the byte
            // at the same place in the next.
            seed = static_cast<std::uint8_t>(seed + 3);
        } else if (step.changed != 0) {
            // Flipping with a value other than zero changes the byte whatever it held.
            list[step.changed] ^= 0xA5;
        }
        count = step.count;
        // Written after the pattern, which covers these four bytes too and would otherwise leave
        // an arbitrary count there.
        std::memcpy(list.data(), &count, sizeof count);
        KetraSim_SetListBytes(list.data(), static_cast<std::uint32_t>(list.size()));
        // A count of 25 gives 20 readable records, a count of 3 gives 3, and a count of 0 skips
        // the loop below.
        const std::uint32_t reachable = std::min<std::uint32_t>(count, OVARN_MAX_ADAPTERS);
        for (std::uint32_t index = 0; index < reachable; ++index) {
            Record record = Filled<Record>();
            // The getter takes a pointer to a non-const index, so it gets a copy and the loop
            // variable stays out of its reach.
            std::uint32_t at = index;
            std::uint32_t seenCount = 0;
            ASSERT_EQ(get(&record, &seenCount, &at), TOVAL_S_OK);
            // The getter reports the count as delivered, so the step with 25 expects 25 although
            // 20 records can be read.
            EXPECT_EQ(seenCount, count);
            // In the narrow list, record 3 starts at 4 + 3 * 1256 = 3772. ASSERT ends this helper
            // at the first mismatch, so one bad copy does not produce a failure for each later
            // record.
            ASSERT_EQ(std::memcmp(&record, list.data() + 4 + index * sizeof(Record), sizeof(Record)), 0)
                << "record " << index;
        }
        Record record = Filled<Record>();
        std::uint32_t at = reachable;
        // The refusal has more than one form: a count of 0 makes the adapter unavailable,
        // otherwise the index is too large. After the shrink to 1, it also shows that older
        // records beyond the count are out of reach.
        EXPECT_NE(get(&record, nullptr, &at), TOVAL_S_OK) << "the record at the count";
    }
}

TEST_F(AdapterTest, TablesFollowEachDeliveredListWhereverItDiffers) {
    ExpectTableFollowsEachList<OVARN_ADAPTER_LIST_A, OVARN_ADAPTER_RECORD_A>(
        [](OVARN_ADAPTER_RECORD_A* record, std::uint32_t* count, std::uint32_t* index) {
            return WifiPanGetWfdAdapterA(record, count, index);
        });
    // Needs no reset after the narrow run, since each step sets the delivered bytes before it
    // calls a getter.
    ExpectTableFollowsEachList<OVARN_ADAPTER_LIST_W, OVARN_ADAPTER_RECORD_W>(
        [](OVARN_ADAPTER_RECORD_W* record, std::uint32_t* count, std::uint32_t* index) {
            return WifiPanGetWfdAdapterW(record, count, index);
        });
}

// Every operation that sends driver commands resolves the adapter first.
struct CommandOperation {
    const char* name;
    // Takes no arguments, so that operations with different signatures fit one table. Each wrapper
    // supplies arguments that let its operation get as far as sending a command.
    VELLOX_RESULT (*call)();
};

// Size is both the size stated in the header and the length of the zeroed block, so the two cannot
// disagree. The operation is a template argument, which gives each pairing a plain function
// address for the table.
template <std::uint32_t Size, VELLOX_RESULT (*Operation)(OVARN_WIFI_HEADER*, void*)>
VELLOX_RESULT WithBlock() {
    OVARN_WIFI_HEADER header{0, Size};
    std::uint8_t data[Size] = {};
    return Operation(&header, data);
}

VELLOX_RESULT SetIes() {
    // The 100 appears in the header and again as the size argument.
    OVARN_WIFI_HEADER header{0, 100};
    OVARN_PAN_WFD_IES_V145 ies{};
    return WifiPanSetWfdIes(&header, &ies, 100, 1);
}

VELLOX_RESULT GetIes() {
    OVARN_WIFI_HEADER header{0, 0};
    void* ies = nullptr;
    std::uint32_t size = 0;
    const VELLOX_RESULT result = WifiPanGetWfdIes(&header, &ies, &size);
    // The block belongs to the caller and goes back through the library's own release function. It
    // stays null when the operation ends early, as with an empty adapter list.
    if (ies != nullptr) WifiPanApiReleaseWfdMemory(ies);
    return result;
}

VELLOX_RESULT CapabilitiesAndStatus() {
    OVARN_WIFI_HEADER header{0, 0};
    void* block = nullptr;
    std::uint32_t size = 0;
    const VELLOX_RESULT result = WifiPanGetWfdCapabilitiesAndStatus(&header, &block, &size);
    // Released before the result is returned, so that both tests using this wrapper leave no block
    // behind.
    if (block != nullptr) WifiPanApiReleaseWfdMemory(block);
    return result;
}

VELLOX_RESULT DiscoveredList() {
    // The stated size differs between the two list queries, 144 here and 56 for connected devices,
    // so the headers are not interchangeable.
    OVARN_WIFI_HEADER header{0, 144};
    OVARN_PAN_DISC_WFD_DEVICE_DATA_LIST_V155* list = nullptr;
    std::uint32_t size = 0;
    const VELLOX_RESULT result = WifiPanGetDiscoveredWfdDeviceList(&header, &list, &size, 0);
    if (list != nullptr) WifiPanApiReleaseWfdMemory(list);
    return result;
}

VELLOX_RESULT ConnectedList() {
    OVARN_WIFI_HEADER header{0, 56};
    OVARN_PAN_WFD_CONNECTED_DEVICE_DATA_LIST_V145* list = nullptr;
    std::uint32_t size = 0;
    const VELLOX_RESULT result = WifiPanGetConnectedWfdDeviceList(&header, &list, &size);
    if (list != nullptr) WifiPanApiReleaseWfdMemory(list);
    return result;
}

VELLOX_RESULT DcmCapable() {
    // A real variable is needed: with a null pointer the operation would refuse the call before
    // sending its command, and the address test would find no calls.
    std::uint32_t capable = 0;
    return WifiPanWfdIsDCMCapable(&capable);
}

const CommandOperation kCommandOperations[] = {
    {"InitiateWfdDiscovery", &WithBlock<60, WifiPanInitiateWfdDiscovery>},
    {"SetWfdIes", &SetIes},
    {"GetWfdIes", &GetIes},
    {"GetDiscoveredWfdDeviceList", &DiscoveredList},
    {"GetConnectedWfdDeviceList", &ConnectedList},
    {"GetWfdCapabilitiesAndStatus", &CapabilitiesAndStatus},
    {"SetProbeRequestIndicationState", &WithBlock<4, WifiPanSetProbeRequestIndicationState>},
    {"SetPreferredListenChannel", &WithBlock<4, WifiPanSetPreferredListenChannel>},
    {"SetPreferredOperatingChannel", &WithBlock<4, WifiPanSetPreferredOperatingChannel>},
    {"SetWfaSigmaStaSleep", &WithBlock<4, WifiPanSetWfaSigmaStaSleep>},
    {"SetWfaSigmaGoNoaParameters", &WithBlock<4, WifiPanSetWfaSigmaGoNoaParameters>},
    {"SetConfigGoOpppsParameters", &WithBlock<4, WifiPanSetConfigGoOpppsParameters>},
    {"SetQosParameters", &WithBlock<136, WifiPanSetQosParameters>},
    {"DeleteQosParameters", &WithBlock<4, WifiPanDeleteQosParameters>},
    {"SetLowLatencySync", &WithBlock<16, WifiPanSetLowLatencySync>},
    {"WfdIsDCMCapable", &DcmCapable},
};

class CommandOperationTest : public AdapterTest, public ::testing::WithParamInterface<CommandOperation> {};

// One message from the narrow getter and one from the handle getter show the way the adapter is
// resolved, and that it is tried once per operation.
TEST_P(CommandOperationTest, EmptyAdapterListMakesItUnavailableWithoutACommand) {
    KetraSim_SetAdapters(nullptr, 0);
    EXPECT_EQ(GetParam().call(), TOVAL_E_DEVICE_UNAVAILABLE);
    EXPECT_EQ(Driver().CallCount(), 0u);
    EXPECT_EQ(Trace().Count(55, "WifiPanGetWfdAdapterA - TOVAL_E_DEVICE_UNAVAILABLE\r\n"), 1u);
    EXPECT_EQ(Trace().Count(55, "WifiPanGetWfdAdapterHandle - WifiPanGetWfdAdapter failed\r\n"), 1u);
}

TEST_P(CommandOperationTest, CommandsGoToTheAddressOfThePositionTheFirstRecordNames) {
    // The first record names index 1: the commands carry the address of the
    // table's second record.
    const KETRA_SIM_ADAPTER first{1, {0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x01}, "first"};
    // Its own index is 0, so the two records name each other's positions. Using position 0, or
    // searching for the record whose index is 1, would give the first record's address and fail.
    const KETRA_SIM_ADAPTER second{0, {0x0B, 0x0B, 0x0B, 0x0B, 0x0B, 0x02}, "second"};
    SetAdapters({first, second});
    // The result does not matter here, since the test looks at where the commands went and not at
    // how they ended.
    static_cast<void>(GetParam().call());
    const std::vector<vellox::test::DriverCall> calls = Driver().Calls();
    // Without this the loop below would pass for an operation that sent nothing.
    ASSERT_FALSE(calls.empty());
    // An operation may send several commands, and each has to carry the same address.
    for (const vellox::test::DriverCall& call : calls) {
        EXPECT_TRUE(std::equal(call.mac.begin(), call.mac.end(), second.abMacAddress)) << call.command;
    }
}

INSTANTIATE_TEST_SUITE_P(Operations, CommandOperationTest, ::testing::ValuesIn(kCommandOperations),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
