// CallZaro driven directly: its null out-pointers, its index refusal, and
// what each way through leaves in the status word, the byte count and the
// two shared buffers.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/adapters.h"
#include "driver/channel.h"
#include "support/standins.h"
#include "support/unwritten.h"

namespace {

namespace driver = vellox::driver;

constexpr std::uint32_t kCommand = 1221;
using vellox::test::kUnwritten;
// The two fills differ from each other and from zero, so a cleared buffer, an untouched one and a
// mix-up of the two can be told apart.
constexpr std::uint8_t kRequestFill = 0x5A;
constexpr std::uint8_t kResponseFill = 0xEE;
const std::uint8_t kPanMac[6] = {0x02, 0x50, 0x41, 0x4e, 0x00, 0x01};

// Checks the half-open range from `from` up to but not including `to`. An empty range passes,
// which the cases with no response bytes rely on.
bool Filled(const std::uint8_t* bytes, std::size_t from, std::size_t to, std::uint8_t value) {
    return std::all_of(bytes + from, bytes + to, [value](std::uint8_t b) { return b == value; });
}

struct DriverFault : std::runtime_error {
    DriverFault() : std::runtime_error("driver fault") {}
};

// A driver that runs a test's function on every call, on the caller's
// thread, with the buffers as the driver sees them.
class DirectDriver {
public:
    using Behaviour = std::function<void(const Q52SIM_CALL&, Q52SIM_REPLY&)>;
    // Registers the object's own address as the context, so the object must stay where it is while
    // it is registered. Copying is deleted for that reason, which also rules out moves.
    explicit DirectDriver(Behaviour behaviour) : behaviour_(std::move(behaviour)) {
        Q52Sim_SetHandler(&DirectDriver::Handle, this);
    }
    // Removes whatever handler is set, not just its own. Where two drivers overlap, the end of the
    // inner one leaves no handler and does not bring the outer one back.
    ~DirectDriver() { Q52Sim_SetHandler(nullptr, nullptr); }
    DirectDriver(const DirectDriver&) = delete;
    DirectDriver& operator=(const DirectDriver&) = delete;
    int calls = 0;

private:
    static void Handle(void* context, const Q52SIM_CALL* call, Q52SIM_REPLY* reply) {
        auto& self = *static_cast<DirectDriver*>(context);
        // Counted before the behaviour runs, so a call that ends in an exception is counted too.
        ++self.calls;
        self.behaviour_(*call, *reply);
    }
    Behaviour behaviour_;
};

// The channel driven on one thread in place of an operation, without the
// API lock that an operation holds around it and the channel lock that the
// adapter table's readers take: the lock-rule analysis is told so here.
std::int32_t CallZaroAlone(std::uint32_t index, std::uint32_t command, std::uint32_t* bytes, std::uint32_t* status)
    VX_NO_THREAD_SAFETY_ANALYSIS {
    return driver::CallZaro(index, command, bytes, status);
}
driver::CommandReply SendCommandAlone(std::uint32_t index, std::uint32_t command, const void* request,
                                      std::size_t size) VX_NO_THREAD_SAFETY_ANALYSIS {
    return driver::SendCommand(index, command, request, size);
}
std::uint32_t NarrowTableCount() VX_NO_THREAD_SAFETY_ANALYSIS { return driver::g_wfdAdapterList.dwCount; }

class CallZaroTest : public vellox::test::StandInTest {
protected:
    void SetUp() override {
        StandInTest::SetUp();
        // The default world: two adapters, the PAN adapter first.
        ASSERT_EQ(BuildWfdAdapterListA(), TOVAL_S_OK);
        // The fills follow the build so that nothing done in setting up can disturb them. The
        // trace is cleared last, which lets tests compare the full list of messages.
        std::memset(driver::g_requestBuffer, kRequestFill, driver::kBufferSize);
        std::memset(driver::g_responseBuffer, kResponseFill, driver::kBufferSize);
        Trace().Clear();
    }
    void TearDown() override {
        // Tests that send no command leave the request fill in place, and SendCommand does not
        // clear what lies behind a short request, so the fill would leak into later commands. The
        // response needs no such reset, because it is cleared before each command.
        std::memset(driver::g_requestBuffer, 0, driver::kBufferSize);
        StandInTest::TearDown();
    }
    bool RequestUntouched() const { return Filled(driver::g_requestBuffer, 0, driver::kBufferSize, kRequestFill); }
    bool ResponseUntouched() const {
        return Filled(driver::g_responseBuffer, 0, driver::kBufferSize, kResponseFill);
    }
};

// True means that the pointer is passed, false that it is null.
struct NullCase {
    const char* name;
    bool bytes;
    bool status;
};

class CallZaroNullTest : public CallZaroTest, public ::testing::WithParamInterface<NullCase> {};

TEST_P(CallZaroNullTest, MissingOutPointerTouchesNothing) {
    std::uint32_t bytes = kUnwritten;
    std::uint32_t status = kUnwritten;
    // One missing pointer is enough for the refusal, and the one that was given stays unwritten.
    // The caller can tell this case just by the returned 0.
    EXPECT_EQ(CallZaroAlone(0, kCommand, GetParam().bytes ? &bytes : nullptr, GetParam().status ? &status : nullptr),
              0);
    EXPECT_EQ(bytes, kUnwritten);
    EXPECT_EQ(status, kUnwritten);
    EXPECT_EQ(Driver().CallCount(), 0u);
    EXPECT_TRUE(RequestUntouched());
    EXPECT_TRUE(ResponseUntouched());
    EXPECT_EQ(Trace().Texts(), std::vector<std::string>{"CallZaro - invalid return values\r\n"});
    // The comparison above covers the text and the absence of other messages; this one adds the
    // level.
    EXPECT_EQ(Trace().Count(55, "CallZaro - invalid return values\r\n"), 1u);
}

INSTANTIATE_TEST_SUITE_P(Pointers, CallZaroNullTest,
                         ::testing::Values(NullCase{"NoByteCount", false, true}, NullCase{"NoStatus", true, false},
                                           NullCase{"Neither", false, false}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(CallZaroTest, RefusedIndexSetsInvalidParameterAndLeavesBothBuffers) {
    // The loaded table has two records, so 2 is the first position without one. 20 is the first
    // position outside the table, and 0xFFFFFFFE lies far beyond it.
    for (const std::uint32_t index : {2u, 20u, 0xFFFFFFFEu}) {
        SCOPED_TRACE(::testing::Message() << "index " << index);
        Trace().Clear();
        std::uint32_t bytes = kUnwritten;
        std::uint32_t status = kUnwritten;
        EXPECT_EQ(CallZaroAlone(index, kCommand, &bytes, &status), 0);
        EXPECT_EQ(status, static_cast<std::uint32_t>(TOVAL_E_INVALID_PARAMETER));
        // Both outputs are written on this refusal, unlike in the null pointer case. The request
        // stays uncleared because no command was sent.
        EXPECT_EQ(bytes, 0u);
        EXPECT_EQ(Driver().CallCount(), 0u);
        EXPECT_TRUE(RequestUntouched());
        EXPECT_TRUE(ResponseUntouched());
        EXPECT_EQ(Trace().Texts(), std::vector<std::string>{"CallZaro - invalid parameter\r\n"});
        EXPECT_EQ(Trace().Count(55, "CallZaro - invalid parameter\r\n"), 1u);
    }
}

TEST_F(CallZaroTest, SentCommandSeesAClearedResponseAndLeavesAClearedRequest) {
    // The buffers must be looked at while the driver runs, since the request is cleared by the
    // time the call returns. The handler therefore notes what it sees in these flags.
    bool responseClearAtCall = false;
    bool requestIntactAtCall = false;
    DirectDriver direct([&](const Q52SIM_CALL& call, Q52SIM_REPLY& reply) {
        responseClearAtCall = Filled(call.response, 0, call.responseSize, 0);
        requestIntactAtCall = Filled(call.request, 0, call.requestSize, kRequestFill);
        EXPECT_TRUE(std::equal(kPanMac, kPanMac + 6, call.mac));
        std::memcpy(call.response, "abc", 3);
        // A value other than 1 shows that the driver's result is passed through and not reduced to
        // 0 or 1.
        reply.result = 7;
        reply.bytesReturned = 3;
        reply.status = 0x00041BA1;
    });
    std::uint32_t bytes = kUnwritten;
    std::uint32_t status = kUnwritten;

    // The driver's own boolean comes back unchanged, beside the mapped
    // status.
    EXPECT_EQ(CallZaroAlone(0, kCommand, &bytes, &status), 7);
    EXPECT_EQ(direct.calls, 1);
    EXPECT_TRUE(responseClearAtCall);
    EXPECT_TRUE(requestIntactAtCall);
    // The raw 0x00041BA1 is translated on the way out, so callers compare with the library's own
    // codes.
    EXPECT_EQ(status, static_cast<std::uint32_t>(TOVAL_E_DRIVER_120A));
    EXPECT_EQ(bytes, 3u);
    EXPECT_TRUE(Filled(driver::g_requestBuffer, 0, driver::kBufferSize, 0));
    EXPECT_EQ(std::memcmp(driver::g_responseBuffer, "abc", 3), 0);
    // The three bytes written are followed by zeros and not by the fixture's fill, so the clear
    // took in the whole buffer.
    EXPECT_TRUE(Filled(driver::g_responseBuffer, 3, driver::kBufferSize, 0));
    EXPECT_TRUE(Trace().Texts().empty());
}

TEST_F(CallZaroTest, StatusAndBooleanAreIndependent) {
    struct Case {
        std::int32_t result;
        std::uint32_t status;
        std::uint32_t mapped;
    };
    // Covers the four combinations. A caller has to look at both values, as WifiPanWfdIsDCMCapable
    // does when it tests `made` first and then returns the status.
    const Case cases[] = {
        {1, 0x80045361, 0x80045204},  // carried out, with a failing status
        {0, 0, 0},                    // not carried out, with status 0
        {0, 0x80045361, 0x80045204},
        {1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "result " << c.result << " status " << c.status);
        // Lives for one pass of the loop, so the handler of one case is gone before the next is
        // set.
        DirectDriver direct([&](const Q52SIM_CALL&, Q52SIM_REPLY& reply) {
            reply.result = c.result;
            reply.status = c.status;
        });
        std::uint32_t bytes = kUnwritten;
        std::uint32_t status = kUnwritten;
        EXPECT_EQ(CallZaroAlone(1, kCommand, &bytes, &status), c.result);
        EXPECT_EQ(status, c.mapped);
    }
}

TEST_F(CallZaroTest, ExceptionMakesFailAndStillClearsTheRequest) {
    DirectDriver direct([](const Q52SIM_CALL& call, Q52SIM_REPLY&) {
        // Writes before it throws, to show that an exception does not lead to a clear of the
        // response.
        std::memcpy(call.response, "partial", 7);
        throw DriverFault();
    });
    std::uint32_t bytes = kUnwritten;
    std::uint32_t status = kUnwritten;
    // The exception must not leave CallZaro. It turns into the values of a call that was not made:
    // 0 returned, a failing status and a byte count of 0.
    EXPECT_EQ(CallZaroAlone(0, kCommand, &bytes, &status), 0);
    EXPECT_EQ(status, static_cast<std::uint32_t>(TOVAL_E_FAIL));
    EXPECT_EQ(bytes, 0u);
    EXPECT_TRUE(Filled(driver::g_requestBuffer, 0, driver::kBufferSize, 0));
    // The response stays as the driver left it.
    EXPECT_EQ(std::memcmp(driver::g_responseBuffer, "partial", 7), 0);
    EXPECT_TRUE(Filled(driver::g_responseBuffer, 7, driver::kBufferSize, 0));
    EXPECT_TRUE(Trace().Texts().empty());
}

TEST_F(CallZaroTest, NoAdapterSendsTheAllZeroAddressWhateverTheTable) {
    KetraSim_SetAdapters(nullptr, 0);
    ASSERT_EQ(BuildWfdAdapterListA(), TOVAL_S_OK);
    ASSERT_EQ(NarrowTableCount(), 0u);
    // Starts with ones, so the zeros checked at the end must have come from the call.
    std::uint8_t mac[6] = {1, 1, 1, 1, 1, 1};
    DirectDriver direct([&](const Q52SIM_CALL& call, Q52SIM_REPLY&) { std::memcpy(mac, call.mac, 6); });
    std::uint32_t bytes = 0;
    std::uint32_t status = 0;
    EXPECT_EQ(CallZaroAlone(driver::kNoAdapterIndex, kCommand, &bytes, &status), 1);
    EXPECT_EQ(direct.calls, 1);
    const std::uint8_t zero[6] = {};
    EXPECT_EQ(std::memcmp(mac, zero, 6), 0);
}

TEST_F(CallZaroTest, SendCommandWritesTheRequestAtOffsetZeroAndReportsTheReply) {
    // A copy taken during the call, since the request buffer is zeroed afterwards.
    std::vector<std::uint8_t> seen;
    DirectDriver direct([&](const Q52SIM_CALL& call, Q52SIM_REPLY& reply) {
        seen.assign(call.request, call.request + call.requestSize);
        reply.result = 1;
        reply.bytesReturned = 12;
        reply.status = 0x8004538E;
    });
    const std::uint8_t request[5] = {9, 8, 7, 6, 5};
    const driver::CommandReply reply = SendCommandAlone(0, kCommand, request, sizeof request);
    EXPECT_EQ(reply.made, 1);
    EXPECT_EQ(reply.bytesReturned, 12u);
    EXPECT_EQ(reply.status, TOVAL_E_DRIVER_6224);
    // The driver is given the full buffer and not the five bytes of the request. What follows the
    // request is therefore visible to it, and the clear after each command is what keeps an
    // earlier request out of it.
    ASSERT_EQ(seen.size(), driver::kBufferSize);
    EXPECT_TRUE(std::equal(request, request + 5, seen.begin()));
    // Beyond the request, whatever the buffer held before.
    EXPECT_TRUE(Filled(seen.data(), 5, seen.size(), kRequestFill));
}

}  // namespace

// The clears must not trust the driver's byte count, nor assume that it
// leaves the request alone: wherever it writes, the request is all zero
// after the command and the next command's driver sees an all-zero
// response. The first case starts from the fixture's filled buffers.
TEST_F(CallZaroTest, ClearsHoldWhateverTheDriverWritesWherever) {
    // A single byte written outside the stated response, into either buffer. Response strays must
    // lie at or beyond responseBytes, or the check of the 0xA5 stretch would fail.
    struct Stray {
        bool intoRequest;
        std::uint32_t offset;
    };
    struct Case {
        const char* name;
        std::uint32_t requestSize;    // what the operation writes
        std::uint32_t responseBytes;  // what the driver writes from offset 0
        std::uint32_t reported;       // the count it reports
        std::vector<Stray> strays;    // single bytes it writes besides
    };
    constexpr std::uint32_t kLast = driver::kBufferSize - 1;
    // The counts include too small, too large and exact ones. With 10 reported and a stray at 11,
    // 64, 2000 or the last byte, a clear that trusted the count would leave the stray behind.
    // Request strays lie both inside and beyond the 8 bytes that the operation wrote, so clearing
    // just those 8 is not enough.
    const Case cases[] = {
        {"AsItSays", 8, 100, 100, {}},
        {"BeyondItsCountInTheSameLine", 8, 10, 10, {{false, 11}}},
        {"BeyondItsCountInALaterLine", 8, 10, 10, {{false, 64}, {false, 2000}, {false, kLast}}},
        {"ReportsNothingButWritesAll", 0, driver::kBufferSize, 0, {}},
        {"ReportsMoreThanTheBuffer", 4, 12, 0xFFFFFFFFu, {{false, kLast}}},
        {"ReportsAllWritesLittle", 4, 1, driver::kBufferSize, {}},
        {"IntoTheRequestBeyondItsHead", 8, 4, 4, {{true, 8}, {true, 64}, {true, kLast}}},
        {"IntoTheRequestWithinItsHead", 8, 4, 4, {{true, 0}, {true, 7}}},
        {"IntoBothWithoutARequest", 0, 0, 0, {{true, 0}, {true, 4095}, {false, 0}, {false, 4351}}},
        {"WholeRequest", driver::kBufferSize, 0, 0, {{true, kLast}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool responseClearAtCall = false;
        DirectDriver direct([&](const Q52SIM_CALL& call, Q52SIM_REPLY& reply) {
            responseClearAtCall = Filled(call.response, 0, call.responseSize, 0);
            std::memset(call.response, 0xA5, c.responseBytes);
            // The driver sees the request as const, but the buffer behind it is not, so the cast
            // allows a real write to it.
            for (const Stray& stray : c.strays) {
                (stray.intoRequest ? const_cast<std::uint8_t*>(call.request) : call.response)[stray.offset] = 0x3C;
            }
            reply.bytesReturned = c.reported;
        });
        // A size of 0 gives an empty vector, whose data pointer may be null, so SendCommand must
        // cope with no request.
        const std::vector<std::uint8_t> request(c.requestSize, 0x77);
        const driver::CommandReply first = SendCommandAlone(0, kCommand, request.data(), request.size());
        // Passed on as reported, even 0xFFFFFFFF, so users of the reply cannot take it as a length
        // that fits the buffer.
        EXPECT_EQ(first.bytesReturned, c.reported);
        EXPECT_TRUE(responseClearAtCall);
        EXPECT_TRUE(Filled(driver::g_requestBuffer, 0, driver::kBufferSize, 0));
        // The response stays as the driver left it until the next command.
        EXPECT_TRUE(Filled(driver::g_responseBuffer, 0, c.responseBytes, 0xA5));
        for (const Stray& stray : c.strays) {
            if (!stray.intoRequest) {
                EXPECT_TRUE(Filled(driver::g_responseBuffer, stray.offset, stray.offset + 1, 0x3C)) << stray.offset;
            }
        }

        // The next command, an ordinary one, through CallZaro itself.
        bool nextSawClearResponse = false;
        // Replaces the handler while `direct` still exists. It writes nothing, so any byte left in
        // the response afterwards would come from the first command.
        DirectDriver next([&](const Q52SIM_CALL& call, Q52SIM_REPLY&) {
            nextSawClearResponse = Filled(call.response, 0, call.responseSize, 0);
        });
        std::uint32_t bytes = kUnwritten;
        std::uint32_t status = kUnwritten;
        EXPECT_EQ(CallZaroAlone(0, kCommand, &bytes, &status), 1);
        EXPECT_TRUE(nextSawClearResponse);
        // The 0xA5 bytes and the strays of the first command are gone, wherever they were and
        // whatever count was reported.
        EXPECT_TRUE(Filled(driver::g_responseBuffer, 0, driver::kBufferSize, 0));
    }
}
