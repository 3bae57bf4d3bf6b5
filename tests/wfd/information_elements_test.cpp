// The WFD information elements through the exports: CopyWFDIEFromClientStuct,
// WifiPanSetWfdIes and WifiPanGetWfdIes against a scripted driver, and a
// round trip through the driver stand-in's simulated adapter.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "outside/commands.h"
#include "support/standins.h"
#include "support/wfd_test_util.h"
#include "support/unwritten.h"

namespace {

using vellox::kCommandBufferSize;

using vellox::test::DriverReply;
using vellox::test::Line;
using vellox::test::OperationLines;
using vellox::test::Pattern;

// Used both to script the driver's reply and to pick the matching calls out of those recorded.
constexpr std::uint32_t kSetIes = 1213;
constexpr std::uint32_t kGetIes = 1214;
constexpr std::uint32_t kDriverStatus120A = 0x00041BA1;  // maps to TOVAL_E_DRIVER_120A

// The next two texts carry the name of CopyWFDIEFromClientStuct, and the setter's tests expect
// this one as well, ahead of the setter's own line, when the header is refused.
const std::string kHeaderRefused = "CopyWFDIEFromClientStuct - TOVAL_E_INVALID_OVARN_WIFI_HEADER\r\n";
const std::string kDataMissing = "CopyWFDIEFromClientStuct - TOVAL_E_INVALID_DATA\r\n";
const std::string kSetCheckFailed = "WifiPanSetWfdIes - CopyWFDIEFromClientStuct failed.\r\n";
const std::string kSetTooBig = "WifiPanSetWfdIes - data is too big to send to the stack. Need some more logic.\r\n";
const std::string kSetInvalid = "WifiPanSetWfdIes - Invalid parameter.\r\n";
const std::string kSetNoIes = "WifiPanSetWfdIes - TOVAL_E_INVALID_PARAMETER\r\n";
const std::string kSetCallFailed = "WifiPanSetWfdIes - CallZaro Failed\r\n";

// A header that passes: 156 is the highest version accepted, as 157 is refused, and 100 is the
// only size accepted, as 99 and 101 are both refused.
OVARN_WIFI_HEADER IeHeader() { return OVARN_WIFI_HEADER{156, 100}; }

// ---------------------------------------------------------------------------
// CopyWFDIEFromClientStuct

struct HeaderCase {
    // withData chooses between a real pointer and null for the data argument; the header itself is
    // always given in these rows.
    const char* name;
    OVARN_WIFI_HEADER header;
    bool withData;
    VELLOX_RESULT expected;
    const char* message;  // null: none
};

// The rows keep bare pointers into the message strings. That holds because those strings are
// constants defined above, so they are built before this table and never change.
// BadHeaderBeforeNullData breaks both rules and expects the header's error, which fixes the order
// of the two checks.
const HeaderCase kHeaderCases[] = {
    {"Version0", {0, 100}, true, TOVAL_S_OK, nullptr},
    {"Version156", {156, 100}, true, TOVAL_S_OK, nullptr},
    {"Version157", {157, 100}, true, TOVAL_E_INVALID_OVARN_WIFI_HEADER, kHeaderRefused.c_str()},
    {"VersionMax", {0xFFFFFFFFu, 100}, true, TOVAL_E_INVALID_OVARN_WIFI_HEADER, kHeaderRefused.c_str()},
    {"Size99", {0, 99}, true, TOVAL_E_INVALID_OVARN_WIFI_HEADER, kHeaderRefused.c_str()},
    {"Size101", {0, 101}, true, TOVAL_E_INVALID_OVARN_WIFI_HEADER, kHeaderRefused.c_str()},
    {"BadHeaderBeforeNullData", {157, 100}, false, TOVAL_E_INVALID_OVARN_WIFI_HEADER, kHeaderRefused.c_str()},
    {"NullData", {156, 100}, false, TOVAL_E_INVALID_DATA, kDataMissing.c_str()},
};

class CopyWfdIeTest : public vellox::test::StandInTest, public ::testing::WithParamInterface<HeaderCase> {};

// The output pointer starts at a sentinel, so a refused call that wrote to it, even a null, would
// be noticed.
TEST_P(CopyWfdIeTest, ChecksTheHeaderThenTheData) {
    const HeaderCase& c = GetParam();
    OVARN_PAN_WFD_IES_V145 ies{};
    OVARN_PAN_WFD_IES_V145 sentinel{};
    OVARN_PAN_WFD_IES_V145* out = &sentinel;
    OVARN_WIFI_HEADER header = c.header;

    EXPECT_EQ(CopyWFDIEFromClientStuct(&out, &header, c.withData ? &ies : nullptr), c.expected);

    if (c.expected == TOVAL_S_OK) {
        EXPECT_EQ(out, &ies);  // the caller's own pointer, nothing copied
    } else {
        EXPECT_EQ(out, &sentinel);
    }
    std::vector<Line> expected;
    if (c.message != nullptr) expected.emplace_back(55, c.message);
    EXPECT_EQ(OperationLines(Trace()), expected);
    // No function trace, no adapter lookup, no command.
    EXPECT_TRUE(Trace().Messages().size() == expected.size());
    // The function only examines its arguments, so neither the adapter list nor the driver may be
    // touched.
    EXPECT_EQ(vellox::test::AdapterListCalls(), 0u);
    EXPECT_EQ(Driver().CallCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Headers, CopyWfdIeTest, ::testing::ValuesIn(kHeaderCases),
                         [](const auto& row) { return std::string(row.param.name); });

class CopyWfdIeNullTest : public vellox::test::StandInTest {};

// A null output pointer and a null header are each refused with the same code and the same
// message, one line per call.
TEST_F(CopyWfdIeNullTest, RefusesNullPointersWithoutWriting) {
    OVARN_PAN_WFD_IES_V145 ies{};
    OVARN_WIFI_HEADER header = IeHeader();
    OVARN_PAN_WFD_IES_V145* out = nullptr;
    const std::string message = "CopyWFDIEFromClientStuct - TOVAL_E_INVALID_PARAMETER\r\n";

    EXPECT_EQ(CopyWFDIEFromClientStuct(nullptr, &header, &ies), TOVAL_E_INVALID_PARAMETER);
    EXPECT_EQ(CopyWFDIEFromClientStuct(&out, nullptr, &ies), TOVAL_E_INVALID_PARAMETER);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(OperationLines(Trace()), (std::vector<Line>{{55, message}, {55, message}}));
}

// ---------------------------------------------------------------------------
// WifiPanSetWfdIes

class SetWfdIesTest : public vellox::test::StandInTest {};

// sent tells whether the size fits the request. It also decides how much data the test allocates.
struct SizeCase {
    const char* name;
    std::uint32_t size;
    bool sent;
};

// The limit is 4344 bytes because the request holds a length word before the bytes and a trailer
// after them. The get side, which has only the length word, takes up to 4348.
const SizeCase kSizeCases[] = {
    {"One", 1, true},
    {"Largest", 4344, true},
    {"OneTooMany", 4345, false},
    {"TopOfRange", 0xFFFFFFFFu, false},
};

class SetWfdIesSizeTest : public vellox::test::StandInTest, public ::testing::WithParamInterface<SizeCase> {};

// The request is laid out as a length word, the bytes, then zeros. For size 1 that is the length 1
// at offset 0, the byte at offset 4 and zeros from offset 5 to the end of the buffer.
TEST_P(SetWfdIesSizeTest, FramesTheBytesOrRefusesThem) {
    const SizeCase& c = GetParam();
    // Only as long as the largest size that may be read: a refused size
    // must not be read at all.
    std::vector<std::uint8_t> data = Pattern(c.sent ? c.size : 1, 0x40);
    OVARN_WIFI_HEADER header = IeHeader();

    const VELLOX_RESULT result =
        WifiPanSetWfdIes(&header, reinterpret_cast<OVARN_PAN_WFD_IES_V145*>(data.data()), c.size, 1);

    const auto calls = Driver().CallsOf(kSetIes);
    if (!c.sent) {
        EXPECT_EQ(result, TOVAL_E_FAIL);
        EXPECT_EQ(OperationLines(Trace()), (std::vector<Line>{{55, kSetTooBig}}));
        // Counts calls of every command, not just the set command, so a refused size must leave
        // the driver entirely alone.
        EXPECT_EQ(Driver().CallCount(), 0u);
        return;
    }
    EXPECT_EQ(result, TOVAL_S_OK);
    EXPECT_TRUE(OperationLines(Trace()).empty());
    // Has to stop the test on failure, because the next line takes the first call.
    ASSERT_EQ(calls.size(), 1u);
    const std::vector<std::uint8_t>& request = calls[0].request;
    ASSERT_EQ(request.size(), kCommandBufferSize);
    std::uint32_t length = 0;
    std::memcpy(&length, request.data(), 4);
    EXPECT_EQ(length, c.size);
    EXPECT_EQ(std::vector<std::uint8_t>(request.begin() + 4, request.begin() + 4 + c.size), data);
    // The trailer and whatever follows it in the request buffer are zero.
    EXPECT_TRUE(vellox::test::AllZero(request.data() + 4 + c.size, kCommandBufferSize - 4 - c.size));
}

INSTANTIATE_TEST_SUITE_P(Sizes, SetWfdIesSizeTest, ::testing::ValuesIn(kSizeCases),
                         [](const auto& row) { return std::string(row.param.name); });

struct EmptyModeCase {
    const char* name;
    std::uint32_t mode;
    std::uint32_t driverStatus;
    VELLOX_RESULT expected;
};

// Mode 1 is the one that sends elements. The modes here, 0, 2 and the largest value, all clear
// them instead, and the driver's status is still mapped into the result.
const EmptyModeCase kEmptyModeCases[] = {
    {"Mode0", 0, 0, TOVAL_S_OK},
    {"Mode2", 2, 0, TOVAL_S_OK},
    {"ModeMax", 0xFFFFFFFFu, 0, TOVAL_S_OK},
    {"Mode0DriverRefuses", 0, kDriverStatus120A, TOVAL_E_DRIVER_120A},
};

class SetWfdIesEmptyTest : public vellox::test::StandInTest, public ::testing::WithParamInterface<EmptyModeCase> {};

TEST_P(SetWfdIesEmptyTest, SendsEightZeroBytesAndReadsNothingElse) {
    const EmptyModeCase& c = GetParam();
    Driver().OnCommand(kSetIes, DriverReply::Done({}, c.driverStatus));
    // A header that no check would pass, and a size far beyond the one byte
    // behind pIes: neither may be read in these modes.
    OVARN_WIFI_HEADER header{0xFFFFFFFFu, 3};
    // Not zero, so if this byte were copied into the request the check for all zeros would fail.
    std::uint8_t oneByte = 0xAB;

    // 4344 is the largest size mode 1 accepts, so no size limit could hide a read here: code that
    // used the size would copy far past the single byte.
    EXPECT_EQ(WifiPanSetWfdIes(&header, reinterpret_cast<OVARN_PAN_WFD_IES_V145*>(&oneByte), 4344, c.mode),
              c.expected);

    const auto calls = Driver().CallsOf(kSetIes);
    ASSERT_EQ(calls.size(), 1u);
    // Covers the whole request buffer, so the length word is zero too and not only the space
    // behind it.
    EXPECT_TRUE(vellox::test::AllZero(calls[0].request.data(), calls[0].request.size()));
    EXPECT_TRUE(OperationLines(Trace()).empty());
    EXPECT_TRUE(vellox::test::HasFunctionTrace(Trace(), "WifiPanSetWfdIes"));
}

INSTANTIATE_TEST_SUITE_P(Modes, SetWfdIesEmptyTest, ::testing::ValuesIn(kEmptyModeCases),
                         [](const auto& row) { return std::string(row.param.name); });

struct RefusedHeaderCase {
    const char* name;
    OVARN_WIFI_HEADER header;
    std::uint32_t size;
};

// The last row has both a bad header and size 5000, above the limit of 4344. It expects the
// header's messages and not the one about data being too big, so the header is checked first.
const RefusedHeaderCase kRefusedHeaders[] = {
    {"Size99", {0, 99}, 10},
    {"Size101", {0, 101}, 10},
    {"Version157", {157, 100}, 10},
    {"TestedBeforeTheSize", {157, 100}, 5000},
};

class SetWfdIesHeaderTest : public vellox::test::StandInTest,
                            public ::testing::WithParamInterface<RefusedHeaderCase> {};

// The header check's own code does not reach the caller: the setter answers TOVAL_E_FAIL for every
// refused header. The cause is visible only in the first of the two messages.
TEST_P(SetWfdIesHeaderTest, RefusedHeaderAnswersFailWithBothMessages) {
    const RefusedHeaderCase& c = GetParam();
    std::vector<std::uint8_t> data = Pattern(10, 1);
    OVARN_WIFI_HEADER header = c.header;

    EXPECT_EQ(WifiPanSetWfdIes(&header, reinterpret_cast<OVARN_PAN_WFD_IES_V145*>(data.data()), c.size, 1),
              TOVAL_E_FAIL);
    EXPECT_EQ(OperationLines(Trace()), (std::vector<Line>{{55, kHeaderRefused}, {55, kSetCheckFailed}}));
    EXPECT_EQ(Driver().CallCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Headers, SetWfdIesHeaderTest, ::testing::ValuesIn(kRefusedHeaders),
                         [](const auto& row) { return std::string(row.param.name); });

// Null data and size 0 are separate faults with one answer. Both apply to mode 1 only, since the
// other modes send without looking at either.
TEST_F(SetWfdIesTest, ModeOneNeedsDataAndASize) {
    std::vector<std::uint8_t> data = Pattern(10, 1);
    OVARN_WIFI_HEADER header = IeHeader();
    auto* ies = reinterpret_cast<OVARN_PAN_WFD_IES_V145*>(data.data());

    EXPECT_EQ(WifiPanSetWfdIes(&header, nullptr, 10, 1), TOVAL_E_INVALID_PARAMETER);
    EXPECT_EQ(WifiPanSetWfdIes(&header, ies, 0, 1), TOVAL_E_INVALID_PARAMETER);
    EXPECT_EQ(OperationLines(Trace()), (std::vector<Line>{{55, kSetNoIes}, {55, kSetNoIes}}));
    EXPECT_EQ(Driver().CallCount(), 0u);
}

// Every argument here is unusable as well, yet the missing adapter decides the result. Moving the
// argument checks ahead of the lookup would change the code and the messages that callers see.
TEST_F(SetWfdIesTest, TheAdapterIsResolvedBeforeTheArguments) {
    vellox::test::SetNoAdapters();

    EXPECT_EQ(WifiPanSetWfdIes(nullptr, nullptr, 0, 1), TOVAL_E_DEVICE_UNAVAILABLE);

    std::vector<Line> expected = vellox::test::EmptyTableLines();
    // The setter's own line comes last, after those written by the lookup beneath it.
    expected.emplace_back(55, "WifiPanSetWfdIes - TOVAL_E_DEVICE_UNAVAILABLE\r\n");
    EXPECT_EQ(OperationLines(Trace()), expected);
    EXPECT_EQ(Driver().CallCount(), 0u);
}

// Both faults give kSetInvalid, whereas missing data or a zero size gives kSetNoIes, although the
// result code is the same.
TEST_F(SetWfdIesTest, NullHeaderOrUnusableIndexIsAnInvalidParameter) {
    std::vector<std::uint8_t> data = Pattern(10, 1);
    auto* ies = reinterpret_cast<OVARN_PAN_WFD_IES_V145*>(data.data());
    EXPECT_EQ(WifiPanSetWfdIes(nullptr, ies, 10, 1), TOVAL_E_INVALID_PARAMETER);

    // A table of one record has only position 0, so index 1 is the first value outside it.
    vellox::test::SetAdapterNamingIndex(1);  // index 1 in a table of one
    OVARN_WIFI_HEADER header = IeHeader();
    EXPECT_EQ(WifiPanSetWfdIes(&header, ies, 10, 1), TOVAL_E_INVALID_PARAMETER);

    EXPECT_EQ(OperationLines(Trace()), (std::vector<Line>{{55, kSetInvalid}, {55, kSetInvalid}}));
    EXPECT_EQ(Driver().CallCount(), 0u);
}

// callFailedMessage is separate from the expected result because a command that was carried out
// with a failing status returns an error but writes no message.
struct ChannelCase {
    const char* name;
    DriverReply reply;
    VELLOX_RESULT expected;
    bool callFailedMessage;
};

// The status counts here even when the driver reports the command as done, unlike in
// WifiPanInitiateWfdDiscovery, where done alone means success. The first two rows give the same
// result and differ only in the message.
const ChannelCase kSetChannelCases[] = {
    {"DoneWithFailedStatus", DriverReply::Done({}, kDriverStatus120A), TOVAL_E_DRIVER_120A, false},
    {"NotDone", DriverReply::NotDone(kDriverStatus120A), TOVAL_E_DRIVER_120A, true},
    // A call not made that reports no failure is still no success.
    {"NotDoneWithoutStatus", DriverReply::NotDone(0), TOVAL_E_FAIL, true},
    {"DriverThrows", DriverReply::Throws(), TOVAL_E_FAIL, true},
};

class SetWfdIesChannelTest : public vellox::test::StandInTest, public ::testing::WithParamInterface<ChannelCase> {};

TEST_P(SetWfdIesChannelTest, AnswersTheChannelsStatus) {
    const ChannelCase& c = GetParam();
    Driver().OnCommand(kSetIes, c.reply);
    std::vector<std::uint8_t> data = Pattern(10, 1);
    OVARN_WIFI_HEADER header = IeHeader();

    EXPECT_EQ(WifiPanSetWfdIes(&header, reinterpret_cast<OVARN_PAN_WFD_IES_V145*>(data.data()), 10, 1),
              c.expected);

    std::vector<Line> expected;
    if (c.callFailedMessage) expected.emplace_back(55, kSetCallFailed);
    EXPECT_EQ(OperationLines(Trace()), expected);
    // Exactly one call in every row: a command that fails or throws is not sent again.
    EXPECT_EQ(Driver().CallsOf(kSetIes).size(), 1u);
    EXPECT_TRUE(vellox::test::HasFunctionTrace(Trace(), "WifiPanSetWfdIes"));
}

INSTANTIATE_TEST_SUITE_P(Replies, SetWfdIesChannelTest, ::testing::ValuesIn(kSetChannelCases),
                         [](const auto& row) { return std::string(row.param.name); });

// ---------------------------------------------------------------------------
// WifiPanGetWfdIes

// The answer of the get command: a length word and what follows it.
std::vector<std::uint8_t> IeAnswer(std::uint32_t length, const std::vector<std::uint8_t>& bytes) {
    // The length word is given apart from the bytes and need not match them, so a case can claim
    // 4349 with only 4348 bytes behind it.
    return vellox::test::Concat(vellox::test::U32(length), bytes);
}

// The expected result and the expected block are independent: a failed status can still come with
// a block, and a success can come without one.
struct GetCase {
    const char* name;
    DriverReply reply;
    VELLOX_RESULT expected;
    std::uint32_t size;                   // *pdwIesSize afterwards
    std::vector<std::uint8_t> block;      // empty: *ppIes null
};

DriverReply WithBytesReturned(DriverReply reply, std::uint32_t bytes) {
    // Changes the count after the reply has been built, so the response keeps its full answer
    // while the driver claims to have returned nothing.
    reply.bytesReturned = bytes;
    return reply;
}

// Gives an undone command a well-formed answer. The getter has to ignore it and hand out nothing,
// however good the bytes look.
DriverReply NotDoneWithAnswer(std::uint32_t status, std::vector<std::uint8_t> response) {
    DriverReply reply = DriverReply::NotDone(status);
    reply.response = std::move(response);
    return reply;
}

std::vector<GetCase> GetCases() {
    const std::vector<std::uint8_t> five = Pattern(5, 0x10);
    // The largest block that fits: 4348 bytes behind the 4-byte length word. A length word of 4349
    // is one more than the response can hold and is refused instead of being cut short.
    const std::vector<std::uint8_t> whole = Pattern(4348, 0x20);
    return {
        {"NoIes", DriverReply::Done(IeAnswer(0, {})), TOVAL_S_OK, 0, {}},
        {"FiveBytes", DriverReply::Done(IeAnswer(5, five)), TOVAL_S_OK, 5, five},
        {"WholeResponse", DriverReply::Done(IeAnswer(4348, whole)), TOVAL_S_OK, 4348, whole},
        // Past the response buffer: refused whole, nothing handed out.
        {"OnePastTheBuffer", DriverReply::Done(IeAnswer(4349, Pattern(4348, 0x20))),
         TOVAL_E_INVALID_RETURN_VALUE, 0, {}},
        {"LengthMax", DriverReply::Done(IeAnswer(0xFFFFFFFFu, five)), TOVAL_E_INVALID_RETURN_VALUE, 0, {}},
        // A failed status can come with a block, which is handed out.
        {"FailedStatusWithBlock", DriverReply::Done(IeAnswer(5, five), kDriverStatus120A), TOVAL_E_DRIVER_120A, 5,
         five},
        // The byte count is not examined: the length word alone counts.
        {"ByteCountIgnored", WithBytesReturned(DriverReply::Done(IeAnswer(5, five)), 0), TOVAL_S_OK, 5, five},
        {"NotDone", NotDoneWithAnswer(kDriverStatus120A, IeAnswer(5, five)), TOVAL_E_DRIVER_120A, 0, {}},
        {"NotDoneWithoutStatus", NotDoneWithAnswer(0, IeAnswer(5, five)), TOVAL_E_FAIL, 0, {}},
        {"DriverThrows", DriverReply::Throws(), TOVAL_E_FAIL, 0, {}},
    };
}

class GetWfdIesTest : public vellox::test::StandInTest, public ::testing::WithParamInterface<GetCase> {};

// Runs each scripted answer through the getter and checks both outputs, the request, the messages
// and the release of the block. The length word alone decides how much is handed out.
TEST_P(GetWfdIesTest, HandsOutWhatTheLengthWordSays) {
    const GetCase& c = GetParam();
    Driver().OnCommand(kGetIes, c.reply);
    // The header is not read.
    OVARN_WIFI_HEADER header{0xFFFFFFFFu, 0};
    // Starts as a valid pointer, so the rows without a block prove that null was really written.
    void* ies = &header;  // overwritten before the command
    std::uint32_t size = vellox::test::kUnwritten;

    EXPECT_EQ(WifiPanGetWfdIes(&header, &ies, &size), c.expected);

    EXPECT_EQ(size, c.size);
    // No elements means a null pointer and not an empty allocation, even on success, so callers
    // have to test the pointer before using it.
    if (c.block.empty()) {
        EXPECT_EQ(ies, nullptr);
    } else {
        ASSERT_NE(ies, nullptr);
        const auto* bytes = static_cast<const std::uint8_t*>(ies);
        EXPECT_EQ(std::vector<std::uint8_t>(bytes, bytes + size), c.block);
        // The block belongs to the caller and goes back through WifiPanApiReleaseWfdMemory.
        EXPECT_EQ(WifiPanApiReleaseWfdMemory(ies), TOVAL_S_OK);
    }
    const auto calls = Driver().CallsOf(kGetIes);
    ASSERT_EQ(calls.size(), 1u);
    // No request bytes are written for this command.
    EXPECT_TRUE(vellox::test::AllZero(calls[0].request.data(), calls[0].request.size()));
    EXPECT_TRUE(vellox::test::HasFunctionTrace(Trace(), "WifiPanGetWfdIes"));
    std::vector<Line> expected;
    // Only a length that is too large writes a line. The length in it is read from the scripted
    // answer, so for OnePastTheBuffer the text contains "IE length 4349".
    if (c.expected == TOVAL_E_INVALID_RETURN_VALUE) {
        std::uint32_t length = 0;
        std::memcpy(&length, c.reply.response.data(), 4);
        expected.emplace_back(55, "WifiPanGetWfdIes - IE length " + std::to_string(length) +
                                      " is more than the response holds\r\n");
    }
    EXPECT_EQ(OperationLines(Trace()), expected);
}

INSTANTIATE_TEST_SUITE_P(Answers, GetWfdIesTest, ::testing::ValuesIn(GetCases()),
                         [](const auto& row) { return std::string(row.param.name); });

class GetWfdIesArgumentsTest : public vellox::test::StandInTest {};

// As with the setter, a missing adapter wins over null arguments, and the function's own line
// follows those of the lookup.
TEST_F(GetWfdIesArgumentsTest, TheAdapterIsResolvedBeforeTheArguments) {
    vellox::test::SetNoAdapters();

    EXPECT_EQ(WifiPanGetWfdIes(nullptr, nullptr, nullptr), TOVAL_E_DEVICE_UNAVAILABLE);

    std::vector<Line> expected = vellox::test::EmptyTableLines();
    expected.emplace_back(55, "WifiPanGetWfdIes - TOVAL_E_DEVICE_UNAVAILABLE\r\n");
    EXPECT_EQ(OperationLines(Trace()), expected);
    EXPECT_EQ(Driver().CallCount(), 0u);
}

// These refusals come before the outputs are cleared, so both keep the caller's values. Once the
// checks have passed, a failing command leaves null and 0 instead.
TEST_F(GetWfdIesArgumentsTest, NullArgumentOrUnusableIndexWritesNothing) {
    OVARN_WIFI_HEADER header{};
    void* sentinelBlock = &header;
    void* ies = sentinelBlock;
    std::uint32_t size = 77;

    EXPECT_EQ(WifiPanGetWfdIes(nullptr, &ies, &size), TOVAL_E_INVALID_PARAMETER);
    EXPECT_EQ(WifiPanGetWfdIes(&header, nullptr, &size), TOVAL_E_INVALID_PARAMETER);
    EXPECT_EQ(WifiPanGetWfdIes(&header, &ies, nullptr), TOVAL_E_INVALID_PARAMETER);
    // Gives the last call good arguments but an index outside the table of one record; that check
    // too comes before any write.
    vellox::test::SetAdapterNamingIndex(1);
    EXPECT_EQ(WifiPanGetWfdIes(&header, &ies, &size), TOVAL_E_INVALID_PARAMETER);

    EXPECT_EQ(ies, sentinelBlock);
    EXPECT_EQ(size, 77u);
    // Unlike the setter, which writes kSetInvalid for the same faults, the getter refuses them
    // without an operation message.
    EXPECT_TRUE(OperationLines(Trace()).empty());
    EXPECT_EQ(Driver().CallCount(), 0u);
}

// ---------------------------------------------------------------------------
// Through the driver stand-in's simulated adapter

class SimulatedIesTest : public vellox::test::StandInTest {
protected:
    // The scripted driver is taken out after the base class has done its set-up, so that the
    // commands of the test body reach the simulated adapter.
    void SetUp() override {
        StandInTest::SetUp();
        Driver().Uninstall();
    }

    // Reads the elements through the export, copies them and releases the block, so a test can
    // compare plain vectors. A null block comes back as an empty vector. The checks are EXPECT
    // because googletest's ASSERT cannot be used in a function that returns a value; that is why
    // null is tested before the copy.
    std::vector<std::uint8_t> Get() {
        OVARN_WIFI_HEADER header{};
        void* ies = nullptr;
        std::uint32_t size = 0;
        EXPECT_EQ(WifiPanGetWfdIes(&header, &ies, &size), TOVAL_S_OK);
        if (ies == nullptr) return {};
        const auto* bytes = static_cast<const std::uint8_t*>(ies);
        std::vector<std::uint8_t> copy(bytes, bytes + size);
        EXPECT_EQ(WifiPanApiReleaseWfdMemory(ies), TOVAL_S_OK);
        return copy;
    }
};

TEST_F(SimulatedIesTest, KeepsWhatIsSetUntilCleared) {
    EXPECT_TRUE(Get().empty());

    for (std::uint32_t size : {1u, 37u, 4344u}) {
        // The cast keeps the low byte of the size: 1, 37 and, for 4344, 248. Each round therefore
        // gives Pattern a different second argument as well as a different size.
        std::vector<std::uint8_t> data = Pattern(size, static_cast<std::uint8_t>(size));
        OVARN_WIFI_HEADER header = IeHeader();
        EXPECT_EQ(WifiPanSetWfdIes(&header, reinterpret_cast<OVARN_PAN_WFD_IES_V145*>(data.data()), size, 1),
                  TOVAL_S_OK);
        // Each set replaces what the round before stored, including a shorter block by a longer
        // one.
        EXPECT_EQ(Get(), data) << size;
    }

    OVARN_WIFI_HEADER header{};
    // Mode 0 clears the elements with a zeroed header, null data and size 0, none of which it
    // reads. In mode 1 the same arguments would be refused.
    EXPECT_EQ(WifiPanSetWfdIes(&header, nullptr, 0, 0), TOVAL_S_OK);
    EXPECT_TRUE(Get().empty());
}

TEST_F(SimulatedIesTest, AResetForgetsTheElements) {
    std::vector<std::uint8_t> data = Pattern(8, 3);
    OVARN_WIFI_HEADER header = IeHeader();
    ASSERT_EQ(WifiPanSetWfdIes(&header, reinterpret_cast<OVARN_PAN_WFD_IES_V145*>(data.data()), 8, 1), TOVAL_S_OK);
    // Proves that the elements were stored; without this the empty answer after the reset would
    // show nothing.
    ASSERT_EQ(Get(), data);

    Q52Sim_Reset();
    EXPECT_TRUE(Get().empty());
}

}  // namespace
