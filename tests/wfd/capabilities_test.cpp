// WifiPanGetWfdCapabilitiesAndStatus through the export: the three queries
// against a scripted driver (order, the bWfdEnabled decision, the copies at
// the reported byte count, failures of each query) and the block the driver
// stand-in's simulated adapter fills.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "support/standins.h"
#include "support/wfd_test_util.h"
#include "support/outcome.h"
#include "support/unwritten.h"

namespace {

using vellox::test::HandedOut;
using vellox::test::Outcome;

using vellox::test::DriverReply;
using vellox::test::Line;
using vellox::test::OperationLines;
using vellox::test::Pattern;

// The numbers don't follow the order of sending: the tests expect status (1218), then version
// (1223), then capabilities (1219).
constexpr std::uint32_t kStatus = 1218;
constexpr std::uint32_t kVersion = 1223;
constexpr std::uint32_t kCapabilities = 1219;
// The block is three parts laid end to end: capabilities in bytes 0 to 1043, status in 1044 to
// 1079, version in 1080 to 1083, so 1044 + 36 + 4 = 1084. A change to one width moves the offsets
// after it and this total.
constexpr std::uint32_t kBlockSize = 1084;
constexpr std::uint32_t kCapsOffset = 0, kCapsWidth = 1044;
constexpr std::uint32_t kStatusOffset = 1044, kStatusWidth = 36;
constexpr std::uint32_t kVersionOffset = 1080, kVersionWidth = 4;
constexpr std::uint32_t kDriverStatus120A = 0x00041BA1;  // maps to TOVAL_E_DRIVER_120A (0x8004120A)

const std::string kName = "WifiPanGetWfdCapabilitiesAndStatus";
// Expected trace texts are compared whole, line end included. This one is logged at level 53, the
// next at level 54.
const std::string kEnabled = kName + " - WFD is enabled, getting the WFD capabilities\r\n";
const std::string kNotEnabled = kName + " - WFD is not enabled, no WFD capabilities returned\r\n";

// The dash after the name is in this message but not in the version and capabilities ones below.
// The comparisons are exact, so the three spellings must stay different. The code is shown as an
// unsigned decimal: 0x8004120A appears as 2147750410.
std::string StatusReturned(std::uint32_t code) {
    return kName + " - Q52_PAN_GET_WFD_STATUS returned " + std::to_string(code) + "\r\n";
}
std::string VersionReturned(std::uint32_t code) {
    return kName + " Q52_PAN_GET_WFD_VERSION returned " + std::to_string(code) + "\r\n";
}
std::string CapabilitiesReturned(std::uint32_t code) {
    return kName + " Q52_PAN_GET_WFD_CAPABILITIES returned " + std::to_string(code) + "\r\n";
}
// Shows the code twice, in decimal and as eight zero-padded hex digits: 0x80045202 gives
// "2147766786 (80045202)" and 0 gives "0 (00000000)". Eight digits and the terminator fit well
// within the 16 characters.
std::string Failed(const char* query, std::uint32_t code) {
    char hex[16];
    std::snprintf(hex, sizeof(hex), "%08x", code);
    return kName + " - " + query + " failed with error " + std::to_string(code) + " (" + hex + ")\r\n";
}

// What one call of the operation gave; a block handed out is copied to
// `bytes` and given back at once.
Outcome RunOperation() {
    OVARN_WIFI_HEADER header{0xFFFFFFFFu, 0};  // not read
    // The address of this local is the starting value of `block`. Unlike null, it can't be
    // mistaken for something the operation might have stored there, so a pointer left alone can be
    // told from one set to null.
    std::uint8_t sentinel = 0;
    void* block = &sentinel;
    std::uint32_t size = vellox::test::kUnwritten;
    const VELLOX_RESULT result = WifiPanGetWfdCapabilitiesAndStatus(&header, &block, &size);
    Outcome outcome = vellox::test::Handed(result, block, &sentinel, size);
    if (outcome.handedOut == HandedOut::Block) {
        // The copy takes kBlockSize bytes, not the reported count, which stays in `outcome.size`
        // for a test to compare. When no block is handed out `bytes` stays empty, so tests assert
        // its size before they take parts of it.
        outcome.bytes.assign(outcome.block, outcome.block + kBlockSize);
        EXPECT_EQ(WifiPanApiReleaseWfdMemory(outcome.block), TOVAL_S_OK);
        // The memory has just been given back, so the pointer must not travel on with the outcome;
        // callers work from `bytes`.
        outcome.block = nullptr;
    }
    return outcome;
}

// The part of the block at offset, width bytes.
std::vector<std::uint8_t> Part(const std::vector<std::uint8_t>& block, std::uint32_t offset, std::uint32_t width) {
    // There is no range check: offset + width must not exceed block.size(). Callers first assert
    // that the block has kBlockSize bytes.
    return std::vector<std::uint8_t>(block.begin() + offset, block.begin() + offset + width);
}

// The first `width` bytes of an answer, zero-filled to `width` when it is
// shorter.
std::vector<std::uint8_t> Expected(const std::vector<std::uint8_t>& answer, std::size_t kept, std::uint32_t width) {
    std::vector<std::uint8_t> part(width, 0);
    // `kept` is the count the driver reported and may be larger than the answer itself. With 1044
    // bytes written, 2 reported and a width of 36, n is 2 and 34 zeros follow; with 4352 written,
    // 4353 reported and a width of 1044, n is 1044.
    const std::size_t n = std::min<std::size_t>({kept, answer.size(), width});
    // An empty vector's data() may be null, and memcpy must not be given a null pointer even for
    // zero bytes.
    if (n != 0) std::memcpy(part.data(), answer.data(), n);
    return part;
}

// Keeps the recorder's order and any repeats, so comparing the result with a list checks the
// sequence and also that nothing extra was sent.
std::vector<std::uint32_t> Commands(const vellox::test::DriverRecorder& driver) {
    std::vector<std::uint32_t> commands;
    for (const auto& call : driver.Calls()) commands.push_back(call.command);
    return commands;
}

std::vector<std::uint8_t> StatusAnswer(std::size_t size, std::uint8_t enabled) {
    std::vector<std::uint8_t> answer = Pattern(size, 0x50);
    // The first byte is the bWfdEnabled flag; the others keep the pattern so that a misplaced copy
    // shows. An empty answer has no flag to set, and `enabled` is then ignored.
    if (!answer.empty()) answer[0] = enabled;
    return answer;
}

class CapabilitiesTest : public vellox::test::StandInTest {};

// ---------------------------------------------------------------------------
// The bWfdEnabled decision

struct EnabledCase {
    // Becomes part of the test's name, so it must be unique in the table and made of letters and
    // digits.
    const char* name;
    std::size_t statusBytes;
    // Also the value expected in the first status byte of the block, so a row with an empty answer
    // must have 0 here to match the zero fill.
    std::uint8_t enabled;
    bool capabilitiesSent;
};

// The flag is tested for nonzero, not for 1, hence the 0xFF row. An empty answer leaves the flag's
// byte at zero and so counts as not enabled.
const EnabledCase kEnabledCases[] = {
    {"Disabled", 36, 0, false},
    {"Enabled", 36, 1, true},
    {"EnabledAnyNonzero", 36, 0xFF, true},
    {"EmptyStatusAnswer", 0, 0, false},
};

class CapabilitiesEnabledTest : public CapabilitiesTest, public ::testing::WithParamInterface<EnabledCase> {};

TEST_P(CapabilitiesEnabledTest, AsksForCapabilitiesOnlyWhenWfdIsEnabled) {
    const EnabledCase& c = GetParam();
    const std::vector<std::uint8_t> status = StatusAnswer(c.statusBytes, c.enabled);
    const std::vector<std::uint8_t> version = Pattern(4, 0x70);
    const std::vector<std::uint8_t> caps = Pattern(1044, 0x90);
    Driver().OnCommand(kStatus, DriverReply::Done(status));
    Driver().OnCommand(kVersion, DriverReply::Done(version));
    // Scripted even for the rows that expect no such query: if one were sent, it would succeed and
    // then show up in the list of commands.
    Driver().OnCommand(kCapabilities, DriverReply::Done(caps));

    const Outcome out = RunOperation();

    EXPECT_EQ(out.result, TOVAL_S_OK);
    EXPECT_EQ(out.size, kBlockSize);
    ASSERT_EQ(out.bytes.size(), kBlockSize);
    // The version query is sent whatever the flag says. The decision rests on the status answer,
    // yet its message comes after the version's, so the lines are built in that order.
    std::vector<std::uint32_t> commands{kStatus, kVersion};
    std::vector<Line> lines{{53, StatusReturned(0)}, {53, VersionReturned(0)}};
    if (c.capabilitiesSent) {
        commands.push_back(kCapabilities);
        lines.emplace_back(53, kEnabled);
        lines.emplace_back(53, CapabilitiesReturned(0));
        EXPECT_EQ(Part(out.bytes, kCapsOffset, kCapsWidth), caps);
    } else {
        lines.emplace_back(54, kNotEnabled);
        // Without the query this part of the block must be zeros, not leftover memory.
        EXPECT_TRUE(vellox::test::AllZero(out.bytes.data() + kCapsOffset, kCapsWidth));
    }
    EXPECT_EQ(Commands(Driver()), commands);
    EXPECT_EQ(OperationLines(Trace()), lines);
    // For the empty answer this expects 36 zero bytes.
    EXPECT_EQ(Part(out.bytes, kStatusOffset, kStatusWidth), Expected(status, status.size(), kStatusWidth));
    EXPECT_EQ(out.bytes[kStatusOffset], c.enabled);
    EXPECT_EQ(Part(out.bytes, kVersionOffset, kVersionWidth), version);
    EXPECT_TRUE(vellox::test::HasFunctionTrace(Trace(), kName));
    // None of the three commands carries request bytes.
    for (const auto& call : Driver().Calls()) {
        EXPECT_TRUE(vellox::test::AllZero(call.request.data(), call.request.size())) << call.command;
    }
}

INSTANTIATE_TEST_SUITE_P(Status, CapabilitiesEnabledTest, ::testing::ValuesIn(kEnabledCases),
                         [](const auto& row) { return std::string(row.param.name); });

// ---------------------------------------------------------------------------
// How much of each answer is copied

struct LengthCase {
    const char* name;
    std::size_t written;                  // bytes the driver writes
    std::optional<std::uint32_t> counted;  // bytes it reports; unset: written
};

// Applied to all three answers at once.
const LengthCase kLengthCases[] = {
    {"Exact", 1044, std::nullopt},
    {"Longer", 4352, std::nullopt},
    {"Short", 3, std::nullopt},
    // The reported count, not what the driver wrote, says what the answer is.
    {"CountBelowWritten", 1044, 2},
    // Counts beyond the response buffer are trusted no further than it.
    {"CountPastTheBuffer", 4352, 4353},
    {"CountMax", 4352, 0xFFFFFFFFu},
};

class CapabilitiesLengthTest : public CapabilitiesTest, public ::testing::WithParamInterface<LengthCase> {};

TEST_P(CapabilitiesLengthTest, CopiesWhatTheChannelReportsWithinTheBuffer) {
    const LengthCase& c = GetParam();
    auto reply = [&](std::vector<std::uint8_t> bytes) {
        DriverReply r = DriverReply::Done(std::move(bytes));
        // Replaces the reported count without touching the bytes written, so the two can disagree;
        // an unset `counted` leaves the count to follow the bytes.
        r.bytesReturned = c.counted;
        return r;
    };
    // The flag is 1 and lies within the reported count in all rows (the smallest is 2), so the
    // capabilities query is sent each time.
    const std::vector<std::uint8_t> status = StatusAnswer(c.written, 1);
    const std::vector<std::uint8_t> version = Pattern(c.written, 0x70);
    const std::vector<std::uint8_t> caps = Pattern(c.written, 0x90);
    Driver().OnCommand(kStatus, reply(status));
    Driver().OnCommand(kVersion, reply(version));
    Driver().OnCommand(kCapabilities, reply(caps));
    // May exceed the number of bytes written, as with 4353 or 0xFFFFFFFF; Expected limits it to
    // the answer and the part's width. In the "Short" row it is 3, so the version part is three
    // answer bytes and one zero.
    const std::size_t kept = c.counted.value_or(static_cast<std::uint32_t>(c.written));

    const Outcome out = RunOperation();

    ASSERT_EQ(out.result, TOVAL_S_OK);
    ASSERT_EQ(out.bytes.size(), kBlockSize);
    EXPECT_EQ(Commands(Driver()), (std::vector<std::uint32_t>{kStatus, kVersion, kCapabilities}));
    EXPECT_EQ(Part(out.bytes, kCapsOffset, kCapsWidth), Expected(caps, kept, kCapsWidth));
    EXPECT_EQ(Part(out.bytes, kStatusOffset, kStatusWidth), Expected(status, kept, kStatusWidth));
    EXPECT_EQ(Part(out.bytes, kVersionOffset, kVersionWidth), Expected(version, kept, kVersionWidth));
}

INSTANTIATE_TEST_SUITE_P(Answers, CapabilitiesLengthTest, ::testing::ValuesIn(kLengthCases),
                         [](const auto& row) { return std::string(row.param.name); });

// Here the driver carries out each command but gives a failing status with it. That status reaches
// the trace and nothing else: the result is success, the answers are copied, and the flag in the
// status answer still leads to the capabilities query.
TEST_F(CapabilitiesTest, AFailedStatusFromACallMadeStillFillsTheBlock) {
    const std::vector<std::uint8_t> status = StatusAnswer(36, 1);
    const std::vector<std::uint8_t> caps = Pattern(1044, 0x90);
    Driver().OnCommand(kStatus, DriverReply::Done(status, kDriverStatus120A));
    Driver().OnCommand(kVersion, DriverReply::Done(Pattern(4, 1), kDriverStatus120A));
    Driver().OnCommand(kCapabilities, DriverReply::Done(caps, kDriverStatus120A));

    const Outcome out = RunOperation();

    EXPECT_EQ(out.result, TOVAL_S_OK);
    ASSERT_EQ(out.bytes.size(), kBlockSize);
    EXPECT_EQ(Part(out.bytes, kCapsOffset, kCapsWidth), caps);
    EXPECT_EQ(Part(out.bytes, kStatusOffset, kStatusWidth), status);
    // The messages show the mapped code, not the raw 0x00041BA1 that the driver gave.
    const std::uint32_t code = 0x8004120Au;
    EXPECT_EQ(OperationLines(Trace()), (std::vector<Line>{{53, StatusReturned(code)},
                                                          {53, VersionReturned(code)},
                                                          {53, kEnabled},
                                                          {53, CapabilitiesReturned(code)}}));
}

// ---------------------------------------------------------------------------
// A query whose call is not made ends the operation

struct FailingQueryCase {
    const char* name;
    // The query that gets `reply`; the other two succeed.
    std::uint32_t command;
    const char* query;
    DriverReply reply;
    VELLOX_RESULT expected;
    // Kept apart from `expected` because the two can disagree: a call not made with status 0
    // returns TOVAL_E_FAIL, while its message reports 0.
    std::uint32_t reportedCode;  // the status in the message
};

const FailingQueryCase kFailingQueries[] = {
    {"Status", kStatus, "Q52_PAN_GET_WFD_STATUS", DriverReply::NotDone(kDriverStatus120A), TOVAL_E_DRIVER_120A,
     0x8004120Au},
    {"Version", kVersion, "Q52_PAN_GET_WFD_VERSION", DriverReply::NotDone(kDriverStatus120A),
     TOVAL_E_DRIVER_120A, 0x8004120Au},
    {"Capabilities", kCapabilities, "Q52_PAN_GET_WFD_CAPABILITIES", DriverReply::NotDone(kDriverStatus120A),
     TOVAL_E_DRIVER_120A, 0x8004120Au},
    {"VersionThrows", kVersion, "Q52_PAN_GET_WFD_VERSION", DriverReply::Throws(), TOVAL_E_FAIL, 0x80045202u},
    // A call not made that reports no failure is still no success.
    {"VersionNotDoneWithoutStatus", kVersion, "Q52_PAN_GET_WFD_VERSION", DriverReply::NotDone(0), TOVAL_E_FAIL,
     0},
};

class CapabilitiesFailingQueryTest : public CapabilitiesTest,
                                     public ::testing::WithParamInterface<FailingQueryCase> {};

TEST_P(CapabilitiesFailingQueryTest, EndsWithItsStatusAndHandsOutNothing) {
    const FailingQueryCase& c = GetParam();
    Driver().OnCommand(kStatus, DriverReply::Done(StatusAnswer(36, 1)));
    Driver().OnCommand(kVersion, DriverReply::Done(Pattern(4, 0x70)));
    Driver().OnCommand(kCapabilities, DriverReply::Done(Pattern(1044, 0x90)));
    // Scripted last, so that it takes the place of the successful reply given above for the same
    // command.
    Driver().OnCommand(c.command, c.reply);

    const Outcome out = RunOperation();

    EXPECT_EQ(out.result, c.expected);
    EXPECT_FALSE(out.Written());
    // The size must be left alone as well as the block pointer.
    EXPECT_EQ(out.size, vellox::test::kUnwritten);
    std::vector<std::uint32_t> commands;
    std::vector<Line> lines;
    // Replays the operation up to the failing query. The "enabled" line is logged before the
    // capabilities command goes out, so it is added before the break; the "returned" line belongs
    // to a query that was made, so it comes after. A failing version query gives commands 1218 and
    // 1223 and the lines StatusReturned(0) and Failed.
    for (std::uint32_t command : {kStatus, kVersion, kCapabilities}) {
        commands.push_back(command);
        if (command == kCapabilities) lines.emplace_back(53, kEnabled);
        if (command == c.command) break;
        // Two texts are enough: if the loop gets as far as the capabilities command, that is the
        // failing one and the break has been taken.
        lines.emplace_back(53, command == kStatus ? StatusReturned(0) : VersionReturned(0));
    }
    lines.emplace_back(53, Failed(c.query, c.reportedCode));
    EXPECT_EQ(Commands(Driver()), commands);
    EXPECT_EQ(OperationLines(Trace()), lines);
}

INSTANTIATE_TEST_SUITE_P(Queries, CapabilitiesFailingQueryTest, ::testing::ValuesIn(kFailingQueries),
                         [](const auto& row) { return std::string(row.param.name); });

// ---------------------------------------------------------------------------
// Arguments and the adapter

TEST_F(CapabilitiesTest, NullArgumentsAreRefusedBeforeTheAdapterIsLookedUp) {
    OVARN_WIFI_HEADER header{};
    std::uint8_t sentinel = 0;
    void* block = &sentinel;
    std::uint32_t size = 5;

    EXPECT_EQ(WifiPanGetWfdCapabilitiesAndStatus(nullptr, &block, &size), TOVAL_E_INVALID_PARAMETER);
    EXPECT_EQ(WifiPanGetWfdCapabilitiesAndStatus(&header, nullptr, &size), TOVAL_E_INVALID_PARAMETER);
    EXPECT_EQ(WifiPanGetWfdCapabilitiesAndStatus(&header, &block, nullptr), TOVAL_E_INVALID_PARAMETER);

    // Two of the three calls had a valid `block` and two a valid `size`, so this shows that a
    // refusal leaves the remaining out-values untouched.
    EXPECT_EQ(block, &sentinel);
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(vellox::test::AdapterListCalls(), 0u);
    EXPECT_EQ(Driver().CallCount(), 0u);
    EXPECT_TRUE(OperationLines(Trace()).empty());
    // OperationLines drops entry records, so they are counted here: a refused call logs no message
    // of its own but still opens its function trace.
    EXPECT_EQ(Trace().Count(53, "-->> " + kName + "()"), 3u);
}

TEST_F(CapabilitiesTest, NoAdapterIsDeviceUnavailable) {
    vellox::test::SetNoAdapters();

    const Outcome out = RunOperation();

    EXPECT_EQ(out.result, TOVAL_E_DEVICE_UNAVAILABLE);
    EXPECT_FALSE(out.Written());
    // The lookup's two messages at level 55 come first, then the operation's own at level 53.
    std::vector<Line> expected = vellox::test::EmptyTableLines();
    expected.emplace_back(53, kName + " - WifiPanGetWfdAdapterHandle failed\r\n");
    EXPECT_EQ(OperationLines(Trace()), expected);
    EXPECT_EQ(Driver().CallCount(), 0u);
}

TEST_F(CapabilitiesTest, AnIndexThatNamesNoAdapterIsRefusedByTheChannel) {
    // In a table of one: the count, the first position the channel never
    // takes, and the all-ones value that the channel reads as "no adapter"
    // (which must not send the queries to the all-zero address).
    for (const std::uint32_t index : {1u, 20u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(::testing::Message() << "index " << index);
        vellox::test::SetAdapterNamingIndex(index);
        // All three indexes run in one test, so calls and messages of the previous round must go
        // before the next is checked.
        Driver().Reset();
        Trace().Clear();

        const Outcome out = RunOperation();

        EXPECT_EQ(out.result, TOVAL_E_INVALID_PARAMETER);
        EXPECT_FALSE(out.Written());
        // The adapter lookup succeeds here; it is the first query that the channel refuses. That
        // ends the operation, so there is one failure line, for the status query, and none for the
        // other two.
        EXPECT_EQ(OperationLines(Trace()),
                  (std::vector<Line>{{55, "CallZaro - invalid parameter\r\n"},
                                     {53, Failed("Q52_PAN_GET_WFD_STATUS", 0x8004621Eu)}}));
        EXPECT_EQ(Driver().CallCount(), 0u);
    }
}

// ---------------------------------------------------------------------------
// The driver stand-in's simulated adapter

class SimulatedCapabilitiesTest : public CapabilitiesTest {
protected:
    void SetUp() override {
        // The base set-up must run first; the scripted driver is then taken out so that the
        // queries reach the simulated adapter.
        CapabilitiesTest::SetUp();
        Driver().Uninstall();
    }
};

TEST_F(SimulatedCapabilitiesTest, EnabledByDefaultAndSwitchable) {
    const Outcome enabled = RunOperation();
    ASSERT_EQ(enabled.result, TOVAL_S_OK);
    ASSERT_EQ(enabled.bytes.size(), kBlockSize);
    EXPECT_EQ(enabled.bytes[kStatusOffset], 1);
    // The PAN adapter's address follows bWfdEnabled.
    const std::vector<std::uint8_t> pan{0x02, 0x50, 0x41, 0x4e, 0x00, 0x01};
    EXPECT_EQ(Part(enabled.bytes, kStatusOffset + 1, 6), pan);
    // Major and minor number each take two bytes, low byte first, with the high byte zero.
    EXPECT_EQ(Part(enabled.bytes, kVersionOffset, kVersionWidth),
              (std::vector<std::uint8_t>{Q52SIM_WFD_VERSION_MAJOR, 0, Q52SIM_WFD_VERSION_MINOR, 0}));
    // WFD Device Information subelement: identifier 0, length 6.
    EXPECT_EQ(Part(enabled.bytes, 0, 3), (std::vector<std::uint8_t>{0, 0, 6}));
    // The port is stored high byte first: bytes 0x12 and 0x34 would give 0x1234. Both bytes are
    // promoted to int before the shift, so no bits are lost.
    EXPECT_EQ(enabled.bytes[5] << 8 | enabled.bytes[6], static_cast<int>(Q52SIM_WFD_CONTROL_PORT));

    Q52Sim_SetWfdEnabled(0);
    Trace().Clear();
    const Outcome disabled = RunOperation();
    ASSERT_EQ(disabled.result, TOVAL_S_OK);
    EXPECT_EQ(disabled.bytes[kStatusOffset], 0);
    // The capabilities part starts at offset 0, so the check can begin at the block's first byte.
    // The simulated adapter still answers the status query, but with the flag at 0 the
    // capabilities are not fetched.
    EXPECT_TRUE(vellox::test::AllZero(disabled.bytes.data(), kCapsWidth));
    EXPECT_TRUE(Trace().Contains(54, kNotEnabled));

    // The switch stays off from call to call until it is changed; the reset must bring back the
    // enabled default.
    Q52Sim_Reset();
    EXPECT_EQ(RunOperation().bytes[kStatusOffset], 1);
}

}  // namespace
