// The trace writer and the two scoped guards, driven directly: format
// lengths, '%' routing, bad locations, the arguments handed to the tracing
// library, and what the guards leave behind when an exception unwinds them.
#include <atomic>
#include <chrono>
#include <climits>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "frame/lifetime.h"
#include "frame/locks.h"
#include "frame/trace.h"
#include "platform/platform.h"
#include "support/standins.h"

namespace {

using vellox::CCriticalSectionHost;
using vellox::TraceLocation;
using vellox::WriteTrace;
using vellox::WriteTraceText;
using vellox::test::TraceMessage;

// A format built at run time, with one unsigned long for its conversion.
void WriteBuiltFormat(const TraceLocation* location, std::uint32_t level, const std::string& format,
                      unsigned long value) {
    // Exactly one unsigned long is passed, so the format may hold at most one conversion and it
    // must be "%lu".
    VX_WITH_DATA_FORMAT(WriteTrace(location, level, format.c_str(), value));
}

// Adds up both entry points of the tracing library, so 0 means that neither route was taken, which
// an empty message list alone would not show.
std::uint32_t NomixMessageCalls() {
    return NomixSim_CallCount(NOMIX_SIM_CALL_FORMAT) + NomixSim_CallCount(NOMIX_SIM_CALL_LITERAL);
}

// Runs `work` on another thread and reports whether it finished within a
// generous bound. A lock left held makes it hang; the thread is then left
// behind (detached) so that the test can fail instead of hanging too.
bool FinishesOnAnotherThread(std::function<void()> work) {
    // Shared between this function and the thread, because after a timeout the detached thread may
    // still be running when this function has returned and its own reference is gone.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    std::thread([done, work = std::move(work)] {
        work();
        // Reached only once the work has returned, so a thread blocked on a lock leaves the future
        // unready.
        done->set_value();
    }).detach();
    // Returns as soon as the promise is set. The 30 seconds are spent only when the work hangs.
    return finished.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
}

class WriteTraceTest : public vellox::test::StandInTest {
protected:
    void SetUp() override {
        // The base class goes first, then the library is brought to its uninitialised state: the
        // provider handle is 0 and ApiLock() returns null, which several tests below take as their
        // starting point.
        StandInTest::SetUp();
        // A known provider state: none registered.
        WifiPanUninitializeVellox();
        // Drops whatever the set-up wrote, so each test counts only its own messages.
        Trace().Clear();
    }
};

// --- format lengths -------------------------------------------------------

struct LengthCase {
    const char* name;
    // Includes the three bytes of "%lu" when there is a conversion.
    std::size_t length;  // length of the whole format in bytes
    bool withConversion; // the format ends in "%lu" (formatted with 7)
    bool written;
};

class FormatLengthTest : public WriteTraceTest, public ::testing::WithParamInterface<LengthCase> {};

TEST_P(FormatLengthTest, LongestWrittenFormatIs511Bytes) {
    const LengthCase& c = GetParam();
    const std::string tail = c.withConversion ? "%lu" : "";
    // The tail is taken out of the filler so that the total is exact: Format511 becomes 508 times
    // 'x' followed by "%lu".
    const std::string format = std::string(c.length - tail.size(), 'x') + tail;
    ASSERT_EQ(format.size(), c.length);
    const TraceLocation location{"Vellox.cpp", 77};

    if (c.withConversion) {
        WriteBuiltFormat(&location, 55, format, 7UL);
    } else {
        WriteTraceText(&location, 55, format.c_str());
    }

    const std::vector<TraceMessage> messages = Trace().Messages();
    // A format of 512 bytes or more is refused whole, not cut down to 511, and the tracing library
    // is not called at all.
    if (!c.written) {
        EXPECT_TRUE(messages.empty());
        EXPECT_EQ(NomixMessageCalls(), 0u);
        return;
    }
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].formatted, c.withConversion);
    // The limit applies to the format and not to the formatted text: Format511 comes out as 508
    // times 'x' and "7", 509 characters in all.
    const std::string expected = c.withConversion ? std::string(c.length - tail.size(), 'x') + "7" : format;
    EXPECT_EQ(messages[0].text, expected);
    // Only finished text carries its length. A formatted message reports -1 instead, as a later
    // test checks.
    if (!c.withConversion) {
        EXPECT_EQ(messages[0].literalLength, static_cast<std::int32_t>(c.length));
    }
}

INSTANTIATE_TEST_SUITE_P(Lengths, FormatLengthTest,
                         ::testing::Values(LengthCase{"Literal0", 0, false, true},
                                           LengthCase{"Literal510", 510, false, true},
                                           LengthCase{"Literal511", 511, false, true},
                                           LengthCase{"Literal512", 512, false, false},
                                           LengthCase{"Literal513", 513, false, false},
                                           LengthCase{"Literal4096", 4096, false, false},
                                           LengthCase{"Format511", 511, true, true},
                                           LengthCase{"Format512", 512, true, false}),
                         [](const auto& param) { return std::string(param.param.name); });

// --- routing on '%' -------------------------------------------------------

TEST_F(WriteTraceTest, TextWithoutPercentGoesOutAsFinishedTextWithItsExactLength) {
    const TraceLocation location{"Vellox.cpp", 12};
    const char text[] = "Operation - a literal message\r\n";
    WriteTrace(&location, 55, text);

    const std::vector<TraceMessage> messages = Trace().Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_FALSE(messages[0].formatted);
    // The terminating null is counted by sizeof but is not part of the length handed over.
    EXPECT_EQ(messages[0].literalLength, static_cast<std::int32_t>(sizeof(text) - 1));
    EXPECT_EQ(messages[0].text, text);
    EXPECT_EQ(NomixSim_CallCount(NOMIX_SIM_CALL_LITERAL), 1u);
    EXPECT_EQ(NomixSim_CallCount(NOMIX_SIM_CALL_FORMAT), 0u);
}

TEST_F(WriteTraceTest, TextWithPercentGoesOutWithItsArgumentsForTheTracingLibraryToFormat) {
    const TraceLocation location{"Vellox.cpp", 13};
    // The largest 32-bit unsigned value, which would come out as -1 if it were formatted as
    // signed.
    WriteTrace(&location, 53, "Operation - (%lu) items\r\n", 4294967295UL);

    const std::vector<TraceMessage> messages = Trace().Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].formatted);
    EXPECT_EQ(messages[0].literalLength, -1);
    EXPECT_EQ(messages[0].text, "Operation - (4294967295) items\r\n");
    EXPECT_EQ(NomixSim_CallCount(NOMIX_SIM_CALL_FORMAT), 1u);
    EXPECT_EQ(NomixSim_CallCount(NOMIX_SIM_CALL_LITERAL), 0u);
}

TEST_F(WriteTraceTest, AnyPercentRoutesToTheFormatterEvenWithoutArguments) {
    // The writer never formats: "%%" reaches the tracing library as a
    // format and comes out as one '%'.
    const TraceLocation location{"Vellox.cpp", 14};
    WriteTrace(&location, 53, "100%% done\r\n");

    const std::vector<TraceMessage> messages = Trace().Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].formatted);
    EXPECT_EQ(messages[0].text, "100% done\r\n");
}

TEST_F(WriteTraceTest, HandsTheLocationLevelClockIdsAndFixedArgumentsToTheTracingLibrary) {
    const TraceLocation location{"Vellox.cpp", 4242};
    // The clock is read before and after both writes, so each timestamp must fall between the two
    // readings, ends included.
    const std::uint64_t before = vellox::platform::UtcNowFileTime();
    WriteTrace(&location, 54, "literal\r\n");
    WriteTrace(&location, 53, "value %lu\r\n", 1UL);
    const std::uint64_t after = vellox::platform::UtcNowFileTime();

    // The raw captures are read here because the test needs fields such as the process id, the
    // thread id and the reserved arguments.
    ASSERT_EQ(NomixSim_CaptureCount(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        NOMIX_SIM_MESSAGE raw{};
        ASSERT_EQ(NomixSim_CaptureGet(i, &raw), 1);
        // Captures come back in writing order: the literal at level 54 first, the formatted
        // message at 53 second. All other fields must be the same for both routes.
        EXPECT_EQ(raw.level, i == 0 ? 54u : 53u);
        EXPECT_STREQ(raw.file, "Vellox.cpp");
        EXPECT_EQ(raw.line, 4242);
        // No provider is registered after SetUp, and messages still go out, with handle 0.
        EXPECT_EQ(raw.provider, 0u);
        EXPECT_GE(raw.timestamp, before);
        EXPECT_LE(raw.timestamp, after);
        EXPECT_EQ(raw.pid, vellox::platform::ProcessId());
        EXPECT_EQ(raw.tid, vellox::platform::ThreadId());
        EXPECT_EQ(raw.reserved32[0], 0u);
        EXPECT_EQ(raw.reserved32[1], 0u);
        EXPECT_EQ(raw.reservedPointer[0], nullptr);
        EXPECT_EQ(raw.reservedPointer[1], nullptr);
        EXPECT_EQ(raw.reservedFlag, 0u);
    }
}

// --- bad locations --------------------------------------------------------

struct LocationCase {
    const char* name;
    // When false, a null location is passed and the file and line of the row play no part.
    bool present;
    const char* file;
    std::int32_t line;
    bool written;
};

class LocationTest : public WriteTraceTest, public ::testing::WithParamInterface<LocationCase> {};

TEST_P(LocationTest, OnlyAFileAndAPositiveLineAreWritten) {
    const LocationCase& c = GetParam();
    const TraceLocation location{c.file, c.line};
    const TraceLocation* where = c.present ? &location : nullptr;
    // One message for each route, so a bad location must stop both and a good one gives a count of
    // 2.
    WriteTrace(where, 55, "literal\r\n");
    WriteTrace(where, 55, "with %lu\r\n", 1UL);

    EXPECT_EQ(Trace().Messages().size(), c.written ? 2u : 0u);
    EXPECT_EQ(NomixMessageCalls(), c.written ? 2u : 0u);
}

// The line boundary lies between 0 and 1. The two extreme values show that the whole positive
// range is accepted and the whole negative range refused.
INSTANTIATE_TEST_SUITE_P(Locations, LocationTest,
                         ::testing::Values(LocationCase{"NoLocation", false, "Vellox.cpp", 1, false},
                                           LocationCase{"NullFile", true, nullptr, 10, false},
                                           LocationCase{"LineZero", true, "Vellox.cpp", 0, false},
                                           LocationCase{"LineMinusOne", true, "Vellox.cpp", -1, false},
                                           LocationCase{"LineMinimum", true, "Vellox.cpp", INT_MIN, false},
                                           LocationCase{"LineOne", true, "Vellox.cpp", 1, true},
                                           LocationCase{"LineMaximum", true, "Vellox.cpp", INT_MAX, true}),
                         [](const auto& param) { return std::string(param.param.name); });

// --- provider handle ------------------------------------------------------

TEST_F(WriteTraceTest, ProviderHandleFollowsTheLibraryState) {
    const TraceLocation location{"Vellox.cpp", 5};
    WriteTrace(&location, 53, "uninitialised\r\n");
    ASSERT_EQ(WifiPanInitializeVellox(), 0);
    const std::uint32_t handle = NomixSim_LastHandle();
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(vellox::frame::g_hProvider.load(), handle);
    // Clears the first message and anything initialisation wrote, so the two messages counted
    // below are the one written while registered and the one written after.
    Trace().Clear();
    WriteTrace(&location, 53, "initialised\r\n");
    ASSERT_EQ(WifiPanUninitializeVellox(), 0);
    WriteTrace(&location, 53, "uninitialised again\r\n");

    const std::vector<TraceMessage> messages = Trace().Messages();
    // Exactly two also means that uninitialising writes no message of its own here.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].provider, handle);
    EXPECT_EQ(messages[1].provider, 0u);
    EXPECT_EQ(vellox::frame::g_hProvider.load(), 0u);
}

// --- initialisation and the API lock --------------------------------------

TEST_F(WriteTraceTest, FailedRegistrationStillCreatesTheApiLock) {
    ASSERT_EQ(vellox::frame::ApiLock(), nullptr);
    const VELLOX_RESULT refusal = VELLOX_CODE(0x80070005u);
    // Makes the registration itself fail, and initialisation is expected to pass this very code on
    // to its caller.
    NomixSim_ForceRegisterResult(1, refusal);
    EXPECT_EQ(WifiPanInitializeVellox(), refusal);
    EXPECT_EQ(vellox::frame::g_hProvider.load(), 0u);
    // The lock exists even though initialisation reported a failure, so operations can still be
    // serialised, and an uninitialise call is needed to take it away again.
    EXPECT_EQ(vellox::frame::ApiLock(), &vellox::frame::g_apiLock);

    // The forced result is switched off again so that later registrations succeed.
    NomixSim_ForceRegisterResult(0, 0);
    EXPECT_EQ(WifiPanUninitializeVellox(), 0);
    EXPECT_EQ(vellox::frame::ApiLock(), nullptr);
}

TEST_F(WriteTraceTest, SecondInitialisationKeepsTheLockAndOverwritesTheHandle) {
    ASSERT_EQ(WifiPanInitializeVellox(), 0);
    // Kept to show that the second call does not build a new lock, which would leave a thread
    // holding the first one without protection against the others.
    vellox::platform::CriticalSection* const first = vellox::frame::ApiLock();
    const std::uint32_t firstHandle = vellox::frame::g_hProvider.load();
    ASSERT_EQ(WifiPanInitializeVellox(), 0);
    EXPECT_EQ(vellox::frame::ApiLock(), first);
    // Each registration gets its own handle, and the global one follows the latest, so messages
    // written from here on carry the second.
    EXPECT_NE(vellox::frame::g_hProvider.load(), firstHandle);
    EXPECT_EQ(vellox::frame::g_hProvider.load(), NomixSim_LastHandle());
    // The earlier registration is not withdrawn.
    EXPECT_EQ(NomixSim_IsRegistered(firstHandle), 1);
    EXPECT_EQ(WifiPanUninitializeVellox(), 0);
}

// --- guards and exceptions ------------------------------------------------

struct Unwind : std::runtime_error {
    // A type of its own, so that EXPECT_THROW cannot be satisfied by some other runtime error
    // raised inside the block.
    Unwind() : std::runtime_error("unwind") {}
};

TEST(CriticalSectionHostTest, LeavesTheSectionWhenAnExceptionUnwindsIt) {
    vellox::platform::CriticalSection section;
    section.Initialize();
    EXPECT_THROW(
        {
            CCriticalSectionHost guard(&section);
            throw Unwind();
        },
        Unwind);
    // The section is recursive, so only another thread can tell whether it
    // was left.
    EXPECT_TRUE(FinishesOnAnotherThread([&section] {
        // Blocks here if the first guard did not leave the section, and the helper then returns
        // false after its time limit.
        CCriticalSectionHost guard(&section);
    }));
    // The section is set up and deleted by hand, as the guard only enters and leaves it. Deleting
    // has to wait until the other thread is done with it.
    section.Delete();
}

// ApiLock() returns null while the library is uninitialised, so the guard has to accept null both
// when it is built and when it is destroyed. The throw makes the destructor run during unwinding.
TEST(CriticalSectionHostTest, NullSectionDoesNothing) {
    EXPECT_THROW(
        {
            CCriticalSectionHost guard(nullptr);
            throw Unwind();
        },
        Unwind);
}

TEST_F(WriteTraceTest, ApiLockIsLeftWhenAnExceptionUnwindsAnOperationHoldingIt) {
    // Without this ApiLock() would be null, the guard would hold nothing, and the test would pass
    // without checking any lock.
    ASSERT_EQ(WifiPanInitializeVellox(), 0);
    EXPECT_THROW(
        {
            CCriticalSectionHost apiLock(vellox::frame::ApiLock());
            throw Unwind();
        },
        Unwind);
    // Starts as a failure, so the TOVAL_S_OK expected below can only come from the call on the
    // other thread.
    VELLOX_RESULT result = TOVAL_E_FAIL;
    // The size must match the 60 given in the header of the call.
    std::uint8_t data[60] = {};
    EXPECT_TRUE(FinishesOnAnotherThread([&result, &data] {
        OVARN_WIFI_HEADER header{0, 60};
        result = WifiPanInitiateWfdDiscovery(&header, data);
    }));
    EXPECT_EQ(result, TOVAL_S_OK);
    EXPECT_EQ(WifiPanUninitializeVellox(), 0);
}

TEST_F(WriteTraceTest, FunctionTraceWritesItsExitRecordWhenAnExceptionUnwindsIt) {
    // Declared outside the try block so that it is still in scope when the exit record is
    // compared.
    int openedAt = 0;
    bool caught = false;
    try {
        // The trace macro records its own line, so it must stay on the line directly after this
        // one. Anything put between the two, even a comment, makes the line check fail.
        openedAt = __LINE__ + 1;
        VX_FUNCTION_TRACE("UnwoundOperation");
        Trace().Clear();  // only the exit record is left to come
        throw Unwind();
    } catch (const Unwind&) {
        caught = true;
    }
    ASSERT_TRUE(caught);

    const std::vector<TraceMessage> messages = Trace().Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "<<-- UnwoundOperation()");
    EXPECT_EQ(messages[0].level, 53u);
    // The exit record carries the line where the trace was opened, not the line of the throw.
    EXPECT_EQ(messages[0].line, openedAt);
    // The trace names this file whatever source file the macro is used in, here a test file.
    EXPECT_EQ(messages[0].file, "Vellox.cpp");
}

TEST_F(WriteTraceTest, FunctionTraceWritesEntryAndExitWithTheSameLocation) {
    int openedAt = 0;
    {
        // As in the test above, the macro has to follow on the very next line.
        openedAt = __LINE__ + 1;
        VX_FUNCTION_TRACE("ScopedOperation");
    }
    const std::vector<TraceMessage> messages = Trace().Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].text, "-->> ScopedOperation()");
    EXPECT_EQ(messages[1].text, "<<-- ScopedOperation()");
    for (const TraceMessage& message : messages) {
        // Entry and exit records both take the formatter route, unlike a plain literal.
        EXPECT_TRUE(message.formatted);
        EXPECT_EQ(message.level, 53u);
        EXPECT_EQ(message.line, openedAt);
        EXPECT_EQ(message.file, "Vellox.cpp");
    }
}

TEST_F(WriteTraceTest, FunctionTraceKeepsItsOwnCopyOfTheName) {
    std::string name = "TransientName";
    {
        vellox::CScopedKetraFuncTrace trace(name.c_str(), 9);
        // The new text has the same 13 characters as "TransientName", so it fits the string's
        // existing storage. A trace that kept only the pointer would most likely print
        // "Overwritten!!" on exit.
        name.assign("Overwritten!!");
    }
    const std::vector<std::string> texts = Trace().Texts();
    ASSERT_EQ(texts.size(), 2u);
    // The exit record is written when the scope closes, after the string has changed, so the old
    // name can only come from the trace's own copy.
    EXPECT_EQ(texts[1], "<<-- TransientName()");
}

}  // namespace
