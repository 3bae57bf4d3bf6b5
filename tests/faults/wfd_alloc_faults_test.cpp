// Every allocation of the information-element and capabilities-and-status
// operations made to fail through the platform's fault injector: the result,
// the messages, the commands sent, what is handed out, and that no block is
// left behind; also the copies released when a query is not carried out.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/standins.h"
#include "support/wfd_test_util.h"
#include "support/outcome.h"
#include "support/unwritten.h"

namespace {

using vellox::platform::AllocationFaults;
using vellox::test::DriverRecorder;
using vellox::test::DriverReply;
using vellox::test::Line;
using vellox::test::Pattern;

constexpr std::uint32_t kGetIes = 1214;
// The capabilities operation is expected to send kStatus first, then kVersion, and kCapabilities
// last, and the last only when the status answer says WFD is enabled.
constexpr std::uint32_t kStatus = 1218;
constexpr std::uint32_t kVersion = 1223;
constexpr std::uint32_t kCapabilities = 1219;

const std::string kCaps = "WifiPanGetWfdCapabilitiesAndStatus";
// The expected texts are compared exactly, so the separators must stay as they are: this line has
// " - " before the command name, the next two only a space.
const Line kStatusReturned{53, kCaps + " - Q52_PAN_GET_WFD_STATUS returned 0\r\n"};
const Line kVersionReturned{53, kCaps + " Q52_PAN_GET_WFD_VERSION returned 0\r\n"};
const Line kCapsReturned{53, kCaps + " Q52_PAN_GET_WFD_CAPABILITIES returned 0\r\n"};
const Line kEnabled{53, kCaps + " - WFD is enabled, getting the WFD capabilities\r\n"};
const Line kNotEnabled{54, kCaps + " - WFD is not enabled, no WFD capabilities returned\r\n"};

// The byte count is part of the expected text, so each row also pins the size asked for: 36, 4 and
// 1044 for the three copies, and 1084 (36 + 4 + 1044) for the caller's block, even when the
// answers are empty or WFD is disabled.
Line NoMemory(std::uint32_t bytes, const char* copy) {
    return {53, kCaps + " - Unable to allocate " + std::to_string(bytes) + " bytes for " + copy + "\r\n"};
}

using vellox::test::HandedOut;
using vellox::test::kUnwritten;
using vellox::test::Outcome;

// The outcome of the call, with a block handed out given back at once.
Outcome Release(VELLOX_RESULT result, void* block, const void* sentinel, std::uint32_t size) {
    // The sentinel is the address the caller stored in its block pointer before the call.
    // Comparing against it tells a pointer that was never written from one set to null or to a
    // real block.
    Outcome out = vellox::test::Handed(result, block, sentinel, size);
    // Only a real block may go to the release function: the sentinel is the address of a local
    // variable. Releasing here, inside the run, lets the tests compare the outstanding count
    // directly before and after it.
    if (out.handedOut == HandedOut::Block) {
        EXPECT_EQ(WifiPanApiReleaseWfdMemory(out.block), TOVAL_S_OK);
        // The pointer is dropped because its block is gone, while handedOut still says Block,
        // which is what the tests compare.
        out.block = nullptr;
    }
    return out;
}

Outcome SetIes(std::uint32_t mode) {
    // The length must agree with the 10 passed to the call below.
    std::vector<std::uint8_t> data = Pattern(10, 1);
    OVARN_WIFI_HEADER header{156, 100};
    const VELLOX_RESULT result =
        WifiPanSetWfdIes(&header, reinterpret_cast<OVARN_PAN_WFD_IES_V145*>(data.data()), 10, mode);
    // Nothing is handed out, and there is no size argument to write.
    Outcome out;
    out.result = result;
    // This is 0 and not kUnwritten, and the two SetIes rows of FaultCases expect 0 for that
    // reason.
    out.size = 0;
    return out;
}

Outcome GetIes() {
    OVARN_WIFI_HEADER header{};
    int sentinel = 0;
    void* block = &sentinel;
    // A start value of kUnwritten lets a test tell a size that was never written from one that
    // was. When the block allocation fails, the size is still expected to be the 5 of the driver's
    // answer.
    std::uint32_t size = kUnwritten;
    const VELLOX_RESULT result = WifiPanGetWfdIes(&header, &block, &size);
    return Release(result, block, &sentinel, size);
}

Outcome CapsAndStatus() {
    OVARN_WIFI_HEADER header{};
    int sentinel = 0;
    // The operation is expected to leave this sentinel in place when a copy or a query fails, and
    // to replace it with null when the final block cannot be allocated.
    void* block = &sentinel;
    std::uint32_t size = kUnwritten;
    const VELLOX_RESULT result = WifiPanGetWfdCapabilitiesAndStatus(&header, &block, &size);
    return Release(result, block, &sentinel, size);
}

// One operation with the driver's answers it meets, and the allocations it
// makes when none fails.
struct Scenario {
    const char* name;
    // Runs before the counters are read or a fault is armed, so nothing it allocates is counted or
    // made to fail.
    std::function<void(DriverRecorder&)> script;
    std::function<Outcome()> run;
    // Also the bound of CoversEveryAllocation: raising it calls for a new row in FaultCases for
    // the added allocation.
    std::size_t allocations;
    // Stays Block for the queries although Release has already given the block back.
    HandedOut handedOutOnSuccess;
};

void CapsAnswers(DriverRecorder& driver, std::uint8_t enabled) {
    std::vector<std::uint8_t> status = Pattern(36, 1);
    // The first status byte decides the path: with 1 the capabilities are queried and copied, with
    // 0 the operation goes straight from the version to the caller's block.
    status[0] = enabled;
    driver.OnCommand(kStatus, DriverReply::Done(status));
    driver.OnCommand(kVersion, DriverReply::Done(Pattern(4, 2)));
    // Scripted even when WFD is disabled, so that a missing kCapabilities command is the
    // operation's own choice and not due to the driver having no answer.
    driver.OnCommand(kCapabilities, DriverReply::Done(Pattern(1044, 3)));
}

const Scenario kSetData{"SetIesData", [](DriverRecorder&) {}, [] { return SetIes(1); }, 1, HandedOut::Untouched};
// Mode 0 still needs its request block, hence one allocation as with data.
const Scenario kSetEmpty{"SetIesEmpty", [](DriverRecorder&) {}, [] { return SetIes(0); }, 1, HandedOut::Untouched};
// The answer is the length 5 followed by five bytes, and that 5 is the size the GetIesBlock row
// expects to be kept when the block cannot be allocated.
const Scenario kGet{"GetIes",
                    [](DriverRecorder& d) { d.OnCommand(kGetIes, DriverReply::Done(vellox::test::Concat(
                                                                     vellox::test::U32(5), Pattern(5, 9)))); },
                    GetIes, 1, HandedOut::Block};
// Four allocations: the copies of status, version and capabilities, then the block for the caller.
// With WFD disabled the capabilities copy falls away, which leaves three.
const Scenario kCapsEnabled{"CapsEnabled", [](DriverRecorder& d) { CapsAnswers(d, 1); }, CapsAndStatus, 4,
                            HandedOut::Block};
const Scenario kCapsDisabled{"CapsDisabled", [](DriverRecorder& d) { CapsAnswers(d, 0); }, CapsAndStatus, 3,
                             HandedOut::Block};
// Answers of no bytes leave their copies absent: only the block is allocated.
const Scenario kCapsEmpty{"CapsEmptyAnswers", [](DriverRecorder&) {}, CapsAndStatus, 1, HandedOut::Block};

// Both the count test and the coverage test walk this list, so a scenario missing here is checked
// by neither. Rows refer to scenarios by address, which is why it holds pointers and not copies.
const Scenario* const kScenarios[] = {&kSetData, &kSetEmpty, &kGet, &kCapsEnabled, &kCapsDisabled, &kCapsEmpty};

class WfdAllocFaultsTest : public vellox::test::StandInTest {
protected:
    void TearDown() override {
        // Disarmed before the base class tears down, so that a fault still armed when a test ends
        // early cannot hit the teardown or a later test.
        AllocationFaults::Disarm();
        StandInTest::TearDown();
    }
};

// ---------------------------------------------------------------------------
// With no failure: how many allocations, and nothing left but what the
// caller was given (and released).

class WfdAllocationCountTest : public WfdAllocFaultsTest, public ::testing::WithParamInterface<const Scenario*> {};

TEST_P(WfdAllocationCountTest, AllocatesAsManyBlocksAsItNeedsAndKeepsNone) {
    const Scenario& s = *GetParam();
    s.script(Driver());
    // The allocation counter is a running total, so only the difference across the run means
    // anything. The outstanding count is a balance and must return to its starting value.
    const std::size_t allocations = AllocationFaults::Allocations();
    const std::ptrdiff_t outstanding = AllocationFaults::Outstanding();

    const Outcome out = s.run();

    EXPECT_EQ(out.result, TOVAL_S_OK);
    EXPECT_EQ(out.handedOut, s.handedOutOnSuccess);
    // Counts blocks already freed as well, so the temporary copies show up here even though none
    // of them survives the call.
    EXPECT_EQ(AllocationFaults::Allocations() - allocations, s.allocations);
    EXPECT_EQ(AllocationFaults::Outstanding(), outstanding);
}

INSTANTIATE_TEST_SUITE_P(Scenarios, WfdAllocationCountTest, ::testing::ValuesIn(kScenarios),
                         [](const auto& row) { return std::string(row.param->name); });

// ---------------------------------------------------------------------------
// Each allocation failing in turn

struct FaultCase {
    const char* name;
    const Scenario* scenario;
    // With kCapsEnabled, a countdown of 1 lets the status copy succeed and fails the version copy,
    // and 3 lets all three copies succeed and fails the caller's block.
    int countdown;  // allocations that succeed before the one that fails
    VELLOX_RESULT expected;
    // The whole list is compared in order, so an extra or missing message fails the row too.
    std::vector<Line> lines;
    std::vector<std::uint32_t> commands;
    HandedOut handedOut;
    std::uint32_t size;  // the size argument afterwards (kUnwritten: not written)
};

// Each row is one allocation of one scenario. A copy is made after its query has returned, so the
// "returned 0" line comes before the "Unable to allocate" line and the command is already in the
// sent list. The out pointer is set to null only when the block itself fails, while a failed copy
// leaves it untouched.
std::vector<FaultCase> FaultCases() {
    return {
        // The temporary request block: no command is sent.
        {"SetIesDataRequest", &kSetData, 0, TOVAL_E_FAIL, {}, {}, HandedOut::Untouched, 0},
        {"SetIesEmptyRequest", &kSetEmpty, 0, TOVAL_E_FAIL, {}, {}, HandedOut::Untouched, 0},
        // The IE block: null handed out, the length kept.
        {"GetIesBlock", &kGet, 0, TOVAL_E_FAIL, {}, {kGetIes}, HandedOut::Null, 5},
        {"CapsStatusCopy",
         &kCapsEnabled,
         0,
         TOVAL_E_OUT_OF_MEMORY,
         {kStatusReturned, NoMemory(36, "pStatus")},
         {kStatus},
         HandedOut::Untouched,
         kUnwritten},
        {"CapsVersionCopy",
         &kCapsEnabled,
         1,
         TOVAL_E_OUT_OF_MEMORY,
         {kStatusReturned, kVersionReturned, NoMemory(4, "pVersion")},
         {kStatus, kVersion},
         HandedOut::Untouched,
         kUnwritten},
        {"CapsCapabilitiesCopy",
         &kCapsEnabled,
         2,
         TOVAL_E_OUT_OF_MEMORY,
         {kStatusReturned, kVersionReturned, kEnabled, kCapsReturned, NoMemory(1044, "pCapabilities")},
         {kStatus, kVersion, kCapabilities},
         HandedOut::Untouched,
         kUnwritten},
        // The caller's block: null handed out, the size not written.
        {"CapsBlockAfterThreeCopies",
         &kCapsEnabled,
         3,
         TOVAL_E_OUT_OF_MEMORY,
         {kStatusReturned, kVersionReturned, kEnabled, kCapsReturned, NoMemory(1084, "pRetData")},
         {kStatus, kVersion, kCapabilities},
         HandedOut::Null,
         kUnwritten},
        {"CapsStatusCopyWfdDisabled",
         &kCapsDisabled,
         0,
         TOVAL_E_OUT_OF_MEMORY,
         {kStatusReturned, NoMemory(36, "pStatus")},
         {kStatus},
         HandedOut::Untouched,
         kUnwritten},
        {"CapsVersionCopyWfdDisabled",
         &kCapsDisabled,
         1,
         TOVAL_E_OUT_OF_MEMORY,
         {kStatusReturned, kVersionReturned, NoMemory(4, "pVersion")},
         {kStatus, kVersion},
         HandedOut::Untouched,
         kUnwritten},
        {"CapsBlockWfdDisabled",
         &kCapsDisabled,
         2,
         TOVAL_E_OUT_OF_MEMORY,
         {kStatusReturned, kVersionReturned, kNotEnabled, NoMemory(1084, "pRetData")},
         {kStatus, kVersion},
         HandedOut::Null,
         kUnwritten},
        {"CapsBlockEmptyAnswers",
         &kCapsEmpty,
         0,
         TOVAL_E_OUT_OF_MEMORY,
         {kStatusReturned, kVersionReturned, kNotEnabled, NoMemory(1084, "pRetData")},
         {kStatus, kVersion},
         HandedOut::Null,
         kUnwritten},
    };
}

class WfdAllocFaultTest : public WfdAllocFaultsTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(WfdAllocFaultTest, FailsCleanly) {
    const FaultCase& c = GetParam();
    c.scenario->script(Driver());
    const std::size_t failures = AllocationFaults::Failures();
    const std::ptrdiff_t outstanding = AllocationFaults::Outstanding();
    // Armed last, right before the run, so that no other allocation uses up the countdown. The
    // second argument asks for a single failure.
    AllocationFaults::Arm(c.countdown, 1);

    const Outcome out = c.scenario->run();

    AllocationFaults::Disarm();
    // Exactly one failure shows that the countdown was reached. A countdown beyond the scenario's
    // last allocation would inject none and be caught here.
    EXPECT_EQ(AllocationFaults::Failures() - failures, 1u);
    EXPECT_EQ(out.result, c.expected);
    EXPECT_EQ(out.handedOut, c.handedOut);
    EXPECT_EQ(out.size, c.size);
    EXPECT_EQ(vellox::test::OperationLines(Trace()), c.lines);
    std::vector<std::uint32_t> commands;
    // Collected in the order sent, so the comparison also shows that the operation stops querying
    // after the failure.
    for (const auto& call : Driver().Calls()) commands.push_back(call.command);
    EXPECT_EQ(commands, c.commands);
    // Nothing was handed out, so nothing may be left.
    EXPECT_EQ(AllocationFaults::Outstanding(), outstanding);
}

INSTANTIATE_TEST_SUITE_P(Allocations, WfdAllocFaultTest, ::testing::ValuesIn(FaultCases()),
                         [](const auto& row) { return std::string(row.param.name); });

// ---------------------------------------------------------------------------
// A query the driver does not carry out releases the copies made before it

struct FailedQueryCase {
    const char* name;
    std::uint32_t command;
    // Equals the number of allocations of the whole call: a failing query is not copied, and the
    // caller's block is never reached.
    std::size_t copiesMade;  // answers copied before the failing query
};

const FailedQueryCase kFailedQueries[] = {
    {"Status", kStatus, 0},
    {"VersionAfterStatus", kVersion, 1},
    {"CapabilitiesAfterStatusAndVersion", kCapabilities, 2},
};

class WfdCopiesReleasedTest : public WfdAllocFaultsTest, public ::testing::WithParamInterface<FailedQueryCase> {};

TEST_P(WfdCopiesReleasedTest, NothingIsLeftAndNothingHandedOut) {
    const FailedQueryCase& c = GetParam();
    // Enabled must be 1, or the capabilities query of the last row would not be sent.
    CapsAnswers(Driver(), 1);
    // Has to come after CapsAnswers, since it replaces the good answer scripted there for this one
    // command.
    Driver().OnCommand(c.command, DriverReply::NotDone(0x00041BA1));
    const std::size_t allocations = AllocationFaults::Allocations();
    const std::ptrdiff_t outstanding = AllocationFaults::Outstanding();

    const Outcome out = CapsAndStatus();

    EXPECT_EQ(out.result, TOVAL_E_DRIVER_120A);
    // The copies already made are internal, so the caller's pointer and size must look as if the
    // call had not run.
    EXPECT_EQ(out.handedOut, HandedOut::Untouched);
    EXPECT_EQ(out.size, kUnwritten);
    EXPECT_EQ(AllocationFaults::Allocations() - allocations, c.copiesMade);
    EXPECT_EQ(AllocationFaults::Outstanding(), outstanding);
}

INSTANTIATE_TEST_SUITE_P(Queries, WfdCopiesReleasedTest, ::testing::ValuesIn(kFailedQueries),
                         [](const auto& row) { return std::string(row.param.name); });

// Every allocation point of every scenario is in the table above.
TEST(WfdAllocFaultTable, CoversEveryAllocation) {
    // For kCapsEnabled this asks for rows with countdowns 0 to 3. It trusts the scenario's
    // allocation count, which WfdAllocationCountTest checks against the real number.
    const std::vector<FaultCase> cases = FaultCases();
    for (const Scenario* s : kScenarios) {
        for (std::size_t k = 0; k < s->allocations; ++k) {
            const bool listed = std::any_of(cases.begin(), cases.end(), [&](const FaultCase& c) {
                // Scenarios are matched by address, so a row must point at the same object as
                // kScenarios.
                return c.scenario == s && c.countdown == static_cast<int>(k);
            });
            EXPECT_TRUE(listed) << s->name << " allocation " << k;
        }
    }
}

}  // namespace
