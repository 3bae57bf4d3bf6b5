// The stand-ins on their own, through their entry points and control
// interfaces: the trace sink, the management library's adapter lists and
// event delivery, the driver extension's dispatch, and the test support
// that other tests build on.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "outside/commands.h"
#include "outside/ketraapi.h"
#include "outside/nomix.h"
#include "outside/q52mudll.h"
#include "support/standins.h"

#include <sim/q52_sim_device_lists.h>
#include <sim/q52_sim_world.h>

namespace {

using vellox::kCommandBufferSize;

using vellox::test::DriverCall;
using vellox::test::DriverFault;
using vellox::test::DriverRecorder;
using vellox::test::DriverReply;
using vellox::test::StandInTest;
using vellox::test::TraceMessage;

// The count of 100 ns ticks from the start of 1601, where file times begin, to the start of 1970,
// where Unix times begin.
constexpr std::uint64_t kFileTimeOf1970 = 116444736000000000ull;

// Turns a Unix time into a file time. One millisecond is 10000 ticks, so FileTime(0, 1) is the
// 1970 constant plus 10000, which the file sink prints as 1970-01-01T00:00:00.001Z.
std::uint64_t FileTime(std::int64_t unixSeconds, std::int64_t milliseconds) {
    return kFileTimeOf1970 + static_cast<std::uint64_t>((unixSeconds * 1000 + milliseconds) * 10000);
}

// Sends a format and its arguments as the library's trace writer does.
void Formatted(std::uint32_t provider, std::uint32_t level, const char* file, std::int32_t line,
               const char* format, ...) {
    // The format is not checked against the arguments, so callers must pass exactly what it asks
    // for: unsigned long for %lu and %08lx, a C string for %s. The timestamp, process id 4242 and
    // thread id 4243 are fixed so that tests can compare them with what the sink reports.
    va_list args;
    va_start(args, format);
    EvTraceFormatArgs(provider, level, 0, 0, nullptr, 0, format, args, file, line, FileTime(1714558830, 123), 4242,
                      4243);
    // The callee takes a va_list, so it cannot end it for us. It has to be ended here, in the
    // function that started it, and not read again after the call.
    va_end(args);
}

void Literal(std::uint32_t level, const char* text, std::int32_t length, std::uint64_t timestamp = 0) {
    EvTraceCustomLog(7, level, 0, "Vellox.cpp", 120, text, length, nullptr, nullptr, 0, timestamp, 4242, 4243);
}

// Binary mode keeps a carriage return that stands before the line feed; getline removes the line
// feed alone. The file sink test needs this to tell a removed "\r\n" from a kept "\r". A file that
// cannot be opened gives an empty vector.
std::vector<std::string> ReadLines(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// ---------------------------------------------------------------- Nomix ---

class NomixTest : public StandInTest {};

// The three numbers cover a plain value, zero padding to eight hex digits (0x102 becomes 00000102)
// and the largest 32-bit value, which must not come out negative. The last message has no line
// end, which shows that the sink adds none of its own.
TEST_F(NomixTest, FormatsWithPrintfRules) {
    struct Case {
        const char* format;
        unsigned long number;
        const char* expected;
    };
    const Case cases[] = {
        {"WifiPanInitializeVellox (g_hProvider = %lu)\r\n", 42ul, "WifiPanInitializeVellox (g_hProvider = 42)\r\n"},
        {"not a pan interface event (%08lx\r\n", 0x102ul, "not a pan interface event (00000102\r\n"},
        {"%lu%%", 4294967295ul, "4294967295%"},
    };
    for (const Case& c : cases) Formatted(9, 55, "Vellox.cpp", 77, c.format, c.number);
    Formatted(9, 53, "Vellox.cpp", 78, "-->> %s()", "WifiPanGetWfdIes");

    const std::vector<TraceMessage> messages = Trace().Messages();
    // This must stop the test when it fails, because the loop below indexes messages by position.
    // Three cases and the one message after them make four.
    ASSERT_EQ(messages.size(), std::size(cases) + 1);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].format);
        EXPECT_EQ(messages[i].text, cases[i].expected);
        EXPECT_TRUE(messages[i].formatted);
        // A formatted message has no length given by its sender, so the field keeps its -1. A
        // literal message has the length that was passed, as KeepsLiteralTextWithItsLength checks.
        EXPECT_EQ(messages[i].literalLength, -1);
        EXPECT_EQ(messages[i].provider, 9u);
        EXPECT_EQ(messages[i].level, 55u);
        EXPECT_EQ(messages[i].file, "Vellox.cpp");
        EXPECT_EQ(messages[i].line, 77);
        EXPECT_EQ(messages[i].timestamp, FileTime(1714558830, 123));
        EXPECT_EQ(messages[i].pid, 4242u);
        EXPECT_EQ(messages[i].tid, 4243u);
    }
    EXPECT_EQ(messages.back().text, "-->> WifiPanGetWfdIes()");
    EXPECT_TRUE(Trace().Contains(53, "-->> WifiPanGetWfdIes()"));
    // Contains compares level and text together: the message was sent at level 53, so the same
    // text at 55 must not be found.
    EXPECT_FALSE(Trace().Contains(55, "-->> WifiPanGetWfdIes()"));
}

// Two views of one long message are compared. The C record holds a fixed array, so its text is cut
// to one less than the array's size to leave room for the NUL, while textLength still tells the
// full length. Trace() must return the text whole.
TEST_F(NomixTest, FormatsMessagesLongerThanAnyBuffer) {
    const std::string word(5000, 'w');
    Formatted(1, 53, "Vellox.cpp", 1, "<%s>\r\n", word.c_str());

    NOMIX_SIM_MESSAGE raw{};
    ASSERT_EQ(NomixSim_CaptureGet(0, &raw), 1);
    // 5000 letters, the two angle brackets, and the carriage return and line feed make 5004.
    EXPECT_EQ(raw.textLength, 5004u);
    EXPECT_EQ(std::strlen(raw.text), NOMIX_SIM_TEXT_SIZE - 1u);
    EXPECT_EQ(Trace().Texts().at(0), "<" + word + ">\r\n");
}

TEST_F(NomixTest, KeepsLiteralTextWithItsLength) {
    // The percent sign is there on purpose: read as a format, "% li" is a valid conversion for a
    // long and would fetch an argument nobody passed. The text must therefore reach the sink
    // without going through printf rules.
    const char text[] = "CallZaro - 100% literal\r\n";
    const auto length = static_cast<std::int32_t>(std::strlen(text));
    Literal(55, text, length);
    // Eight characters are exactly "CallZaro", so the rest of the string must be left out although
    // no NUL stands there.
    Literal(55, text, 8);  // the length decides, not the NUL

    const std::vector<TraceMessage> messages = Trace().Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_FALSE(messages[0].formatted);
    EXPECT_EQ(messages[0].text, text);
    EXPECT_EQ(messages[0].literalLength, length);
    EXPECT_EQ(messages[0].provider, 7u);
    EXPECT_EQ(messages[1].text, "CallZaro");
    EXPECT_EQ(messages[1].literalLength, 8);
}

TEST_F(NomixTest, RecordsTheArgumentsItLeavesUninterpreted) {
    int marker = 0;
    // Each uninterpreted argument gets a value that tells it from its neighbours: 5 for the
    // number, the address of marker and then null for the two pointers, 1 for the flag. Two
    // arguments stored in each other's place would show.
    EvTraceCustomLog(1, 53, 5, "f", 1, "x", 1, &marker, nullptr, 1, 0, 0, 0);
    NOMIX_SIM_MESSAGE raw{};
    ASSERT_EQ(NomixSim_CaptureGet(0, &raw), 1);
    EXPECT_EQ(raw.via, NOMIX_SIM_VIA_LITERAL);
    EXPECT_EQ(raw.reserved32[0], 5u);
    EXPECT_EQ(raw.reservedPointer[0], &marker);
    EXPECT_EQ(raw.reservedPointer[1], nullptr);
    EXPECT_EQ(raw.reservedFlag, 1u);
}

TEST_F(NomixTest, RegistrationHandsOutDistinctNonzeroHandlesAndKeepsTheName) {
    unsigned char record[768] = {};
    // Seven bytes take the NUL along with the six letters, so this first name is terminated.
    std::memcpy(record, "Vellox", 7);
    // Counts are compared with this starting value rather than with zero, so the test holds even
    // if another provider is registered when it begins.
    const std::uint32_t before = NomixSim_RegisteredCount();

    std::uint32_t first = 0;
    std::uint32_t second = 0;
    ASSERT_EQ(RegisterEvTrace(&first, record), 0);
    // With 300 letters the first NUL stands at byte 300, beyond the part that is read as a name.
    // The kept name must then be the 255 bytes and no more.
    std::memset(record, 'n', 300);  // unterminated: only bytes 0..254 are a name
    ASSERT_EQ(RegisterEvTrace(&second, record), 0);

    EXPECT_NE(first, 0u);
    EXPECT_GT(second, first);
    EXPECT_EQ(NomixSim_LastHandle(), second);
    EXPECT_EQ(std::string(NomixSim_LastProviderName()), std::string(255, 'n'));
    EXPECT_EQ(NomixSim_RegisteredCount(), before + 2);

    EXPECT_EQ(UnRegisterEvTrace(first), 0);
    // A handle is good for one withdrawal. The second is refused, and the registered count is not
    // lowered twice for it, but it does count as a call: hence three unregister calls below for
    // two registrations.
    EXPECT_EQ(UnRegisterEvTrace(first), NOMIX_SIM_E_HANDLE);
    EXPECT_EQ(UnRegisterEvTrace(second), 0);
    EXPECT_EQ(NomixSim_RegisteredCount(), before);
    EXPECT_EQ(NomixSim_CallCount(NOMIX_SIM_CALL_REGISTER), 2u);
    EXPECT_EQ(NomixSim_CallCount(NOMIX_SIM_CALL_UNREGISTER), 3u);
}

TEST_F(NomixTest, ForcedResults) {
    unsigned char record[768] = {};
    const std::uint32_t before = NomixSim_RegisteredCount();

    NomixSim_ForceRegisterResult(1, TOVAL_E_FAIL);
    // A value that no step here would produce by chance, so the check after the call shows that a
    // refused registration does not write to the handle.
    std::uint32_t handle = 0xAAAAAAAA;
    EXPECT_EQ(RegisterEvTrace(&handle, record), TOVAL_E_FAIL);
    EXPECT_EQ(handle, 0xAAAAAAAAu);
    EXPECT_EQ(NomixSim_RegisteredCount(), before);

    NomixSim_ForceRegisterResult(1, 1);  // a positive result passes, and the registration is made
    EXPECT_EQ(RegisterEvTrace(&handle, record), 1);
    EXPECT_EQ(NomixSim_IsRegistered(handle), 1);

    // A forced refusal leaves the registration in place. It has to be lifted before the handle can
    // be withdrawn, which is why the forcing is switched off with a first argument of 0 two steps
    // later.
    NomixSim_ForceUnregisterResult(1, TOVAL_E_UNEXPECTED);
    EXPECT_EQ(UnRegisterEvTrace(handle), TOVAL_E_UNEXPECTED);
    EXPECT_EQ(NomixSim_IsRegistered(handle), 1);
    NomixSim_ForceUnregisterResult(0, 0);
    EXPECT_EQ(UnRegisterEvTrace(handle), 0);
    EXPECT_EQ(NomixSim_RegisteredCount(), before);
}

// Checks that the file sink appends to a file that exists and writes one line for each message,
// whatever line end the text had. A final "\r\n" or "\n" is replaced by the sink's own line end; a
// "\r" alone is treated as text and stays.
TEST_F(NomixTest, FileSinkAppendsOneLinePerMessage) {
    const auto path =
        std::filesystem::temp_directory_path() / ("nomix-sim-" + std::to_string(std::random_device{}()) + ".log");
    // The random name keeps test runs that share the temporary directory apart, and this removal
    // clears a file that may still bear it.
    std::filesystem::remove(path);
    {
        // The stream is a temporary and closes at the end of this statement, so the line is in the
        // file before the sink opens it.
        std::ofstream(path, std::ios::binary) << "earlier line\n";
    }
    ASSERT_EQ(NomixSim_SetSink(NOMIX_SIM_SINK_FILE, path.string().c_str()), 1);
    struct Case {
        const char* text;
        std::uint64_t timestamp;
        const char* line;
    };
    // The times test the calendar as well: an ordinary date, a leap day in a year divisible by 100
    // that has one because 400 divides it, the zero of file time, and one millisecond after the
    // zero of Unix time. After the time come level, process id, thread id, file and line, then the
    // text.
    const Case cases[] = {
        {"crlf ends\r\n", FileTime(1714558830, 123), "2024-05-01T10:20:30.123Z 55 4242 4243 Vellox.cpp:120 crlf ends"},
        {"lf ends\n", FileTime(951782400, 999), "2000-02-29T00:00:00.999Z 55 4242 4243 Vellox.cpp:120 lf ends"},
        {"no end", 0, "1601-01-01T00:00:00.000Z 55 4242 4243 Vellox.cpp:120 no end"},
        {"cr kept\r", FileTime(0, 1), "1970-01-01T00:00:00.001Z 55 4242 4243 Vellox.cpp:120 cr kept\r"},
    };
    for (const Case& c : cases) Literal(55, c.text, static_cast<std::int32_t>(std::strlen(c.text)), c.timestamp);
    // The sink leaves the file before it is read and removed, so nothing is still writing to it.
    // This also puts back the capture that Trace() reads at the end of the test.
    NomixSim_SetSink(NOMIX_SIM_SINK_CAPTURE, nullptr);

    const std::vector<std::string> lines = ReadLines(path);
    std::filesystem::remove(path);
    ASSERT_EQ(lines.size(), std::size(cases) + 1);
    EXPECT_EQ(lines[0], "earlier line");
    for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(lines[i + 1], cases[i].line);
    EXPECT_TRUE(Trace().Messages().empty());  // the file sink keeps nothing in memory
}

TEST_F(NomixTest, UnusableFileFallsBackToDiscard) {
    // Opening a file for writing creates the file but not its directory, so this path fails for
    // want of the directory.
    const auto missing = std::filesystem::temp_directory_path() / "no-such-dir-nomix" / "x.log";
    EXPECT_EQ(NomixSim_SetSink(NOMIX_SIM_SINK_FILE, missing.string().c_str()), 0);
    EXPECT_EQ(NomixSim_GetSink(), NOMIX_SIM_SINK_DISCARD);
    // A sink number that does not exist is refused with the same 0 as a file that cannot be
    // opened.
    EXPECT_EQ(NomixSim_SetSink(99, nullptr), 0);
}

TEST_F(NomixTest, CapturesEveryMessageFromManyThreads) {
    constexpr int kThreads = 8;
    constexpr int kEach = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kEach; ++i) {
                Formatted(1, 53, "Vellox.cpp", t + 1, "%lu\r\n", static_cast<unsigned long>(i));
            }
        });
    }
    for (std::thread& thread : threads) thread.join();

    const std::vector<TraceMessage> messages = Trace().Messages();
    // The order check below cannot see that the last messages of a thread are missing, because
    // nothing follows them. The total of 8 times 500, 4000, covers that case.
    ASSERT_EQ(messages.size(), static_cast<std::size_t>(kThreads * kEach));
    std::vector<int> next(kThreads, 0);  // each thread's messages arrive in its own order
    for (const TraceMessage& m : messages) {
        ASSERT_EQ(m.text, std::to_string(next[static_cast<std::size_t>(m.line - 1)]++) + "\r\n");
    }
}

// ------------------------------------------------------------- KetraApi ---

class KetraTest : public StandInTest {};

// Asks for a list in the form that List stands for: the request's size field alone selects narrow
// or wide. The block is copied out and given back before returning, so the caller owns nothing and
// the count of outstanding lists is unchanged. If no block comes, the expectation fails and the
// result is all zeros.
template <typename List>
List FetchList(VELLOX_RESULT expected = 0) {
    OVARN_ADAPTER_LIST_REQUEST request{{OVARN_WIFI_HEADER_MAX_VERSION, sizeof(List)}, {}};
    void* block = nullptr;
    EXPECT_EQ(WifiGetAdapterList(&request, &block), expected);
    List list{};
    if (block != nullptr) std::memcpy(&list, block, sizeof list);  // reads the whole requested size
    EXPECT_NE(block, nullptr);
    EXPECT_EQ(WifiFreeAdapterList(block), 0);
    return list;
}

// The name is read from the start of the management data up to its first NUL.
std::string NarrowName(const OVARN_ADAPTER_RECORD_A& record) {
    return reinterpret_cast<const char*>(record.abManagementData);
}

// Joins each pair of bytes, low byte first, into one UTF-16 unit: E9 00 becomes 00E9. Characters
// above FFFF stay two units, as in a u"" literal. The loop ends at a pair that is wholly zero, so
// the record must contain such a terminator; a single zero byte is an ordinary half of a unit.
std::u16string WideName(const OVARN_ADAPTER_RECORD_W& record) {
    std::u16string name;
    for (std::size_t i = 0; record.abManagementData[i] != 0 || record.abManagementData[i + 1] != 0; i += 2) {
        name.push_back(static_cast<char16_t>(record.abManagementData[i] | (record.abManagementData[i + 1] << 8)));
    }
    return name;
}

TEST_F(KetraTest, DefaultWorldInBothListForms) {
    const auto narrow = FetchList<OVARN_ADAPTER_LIST_A>();
    const auto wide = FetchList<OVARN_ADAPTER_LIST_W>();
    ASSERT_EQ(narrow.dwCount, 2u);
    ASSERT_EQ(wide.dwCount, 2u);

    const std::uint8_t pan[6] = {0x02, 0x50, 0x41, 0x4e, 0x00, 0x01};
    const std::uint8_t wlan[6] = {0x02, 0x57, 0x4c, 0x41, 0x4e, 0x02};
    EXPECT_EQ(narrow.aAdapters[0].dwAdapterIndex, 0u);
    EXPECT_EQ(std::memcmp(narrow.aAdapters[0].abMacAddress, pan, 6), 0);
    EXPECT_EQ(NarrowName(narrow.aAdapters[0]), "Vellox Sim PAN");
    EXPECT_EQ(narrow.aAdapters[1].dwAdapterIndex, 1u);
    EXPECT_EQ(std::memcmp(narrow.aAdapters[1].abMacAddress, wlan, 6), 0);
    EXPECT_EQ(NarrowName(narrow.aAdapters[1]), "Vellox Sim WLAN");
    EXPECT_EQ(std::memcmp(wide.aAdapters[1].abMacAddress, wlan, 6), 0);
    EXPECT_EQ(WideName(wide.aAdapters[0]), u"Vellox Sim PAN");
    EXPECT_EQ(WideName(wide.aAdapters[1]), u"Vellox Sim WLAN");

    // Only two slots are in use, so the last of the twenty must be all zeros: the unused part of a
    // block is cleared, not left with old memory.
    const OVARN_ADAPTER_RECORD_A empty{};
    EXPECT_EQ(std::memcmp(&narrow.aAdapters[19], &empty, sizeof empty), 0);
    EXPECT_EQ(KetraSim_OutstandingLists(), 0u);
    EXPECT_EQ(KetraSim_CallCount(KETRA_SIM_CALL_GET_ADAPTER_LIST), 2u);
    EXPECT_EQ(KetraSim_CallCount(KETRA_SIM_CALL_FREE_ADAPTER_LIST), 2u);
}

TEST_F(KetraTest, RefusesEverySizeButTheTwoForms) {
    // The list includes values one byte to either side of 25124 and 49444, so a comparison that is
    // off by one, or that accepts anything large enough, would fail. Zero and the top of the range
    // cover the ends.
    const std::uint32_t sizes[] = {0, 16, 1256, 25123, 25125, 49443, 49445, 0xFFFFFFFF};
    for (const std::uint32_t size : sizes) {
        SCOPED_TRACE(size);
        OVARN_ADAPTER_LIST_REQUEST request{{OVARN_WIFI_HEADER_MAX_VERSION, size}, {}};
        int sentinel = 0;
        // The pointer starts out non-null, so the null seen after the call shows that a refusal
        // clears the output rather than leaving it as it was.
        void* block = &sentinel;
        EXPECT_EQ(WifiGetAdapterList(&request, &block), KETRA_SIM_E_LIST_SIZE);
        EXPECT_EQ(block, nullptr);
    }
    EXPECT_EQ(KetraSim_OutstandingLists(), 0u);
    OVARN_ADAPTER_LIST_REQUEST last{};
    // The request is recorded even though it was refused, so a test can look at what the caller
    // asked for.
    ASSERT_EQ(KetraSim_LastListRequest(&last), 1);
    EXPECT_EQ(last.header.dwSize, 0xFFFFFFFFu);
}

TEST_F(KetraTest, ForcedListResults) {
    struct Case {
        VELLOX_RESULT result;
        int deliverBlock;
    };
    // The result and the block are set independently, so callers can be tested against the awkward
    // pairs too: a success without a list, and a failure that still hands one over. A block that
    // is delivered counts as outstanding whatever the result was, and has to be given back.
    const Case cases[] = {{TOVAL_E_FAIL, 0}, {0, 0}, {1, 0}, {TOVAL_E_UNEXPECTED, 1}, {1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        KetraSim_ForceListResult(c.result, c.deliverBlock);
        OVARN_ADAPTER_LIST_REQUEST request{{156, sizeof(OVARN_ADAPTER_LIST_A)}, {}};
        void* block = nullptr;
        EXPECT_EQ(WifiGetAdapterList(&request, &block), c.result);
        EXPECT_EQ(block != nullptr, c.deliverBlock != 0);
        EXPECT_EQ(KetraSim_OutstandingLists(), c.deliverBlock != 0 ? 1u : 0u);
        if (block != nullptr) {
            std::uint32_t count = 0;
            std::memcpy(&count, block, sizeof count);
            EXPECT_EQ(count, 2u);
        }
        // Runs for null blocks as well, which are accepted with 0. Each round therefore starts
        // with no outstanding lists, as the count above needs.
        EXPECT_EQ(WifiFreeAdapterList(block), 0);
    }
    KetraSim_ClearForcedListResult();
    EXPECT_EQ(FetchList<OVARN_ADAPTER_LIST_A>().dwCount, 2u);
    EXPECT_EQ(KetraSim_OutstandingLists(), 0u);
}

TEST_F(KetraTest, AdaptersAndReportedCount) {
    // Two more than a list has room for, so the last two must be dropped. The indexes start at 100
    // so that an adapter's own index cannot be confused with its slot: slot 19 must hold 119.
    std::vector<KETRA_SIM_ADAPTER> adapters(22);
    for (std::size_t i = 0; i < adapters.size(); ++i) {
        adapters[i].dwAdapterIndex = static_cast<std::uint32_t>(100 + i);
        adapters[i].abMacAddress[5] = static_cast<std::uint8_t>(i);
        // The name holds a two-byte and a four-byte UTF-8 sequence. The narrow list must return
        // these bytes unchanged, while the wide list must turn them into one unit and a surrogate
        // pair.
        std::snprintf(adapters[i].szName, sizeof adapters[i].szName, "caf\xC3\xA9 \xF0\x9F\x93\xB6 %zu", i);
    }
    KetraSim_SetAdapters(adapters.data(), static_cast<std::uint32_t>(adapters.size()));
    EXPECT_EQ(KetraSim_AdapterCount(), 20u);

    auto wide = FetchList<OVARN_ADAPTER_LIST_W>();
    EXPECT_EQ(wide.dwCount, 20u);
    EXPECT_EQ(wide.aAdapters[19].dwAdapterIndex, 119u);
    EXPECT_EQ(wide.aAdapters[19].abMacAddress[5], 19u);
    EXPECT_EQ(WideName(wide.aAdapters[3]), u"caf\u00E9 \U0001F4F6 3");
    EXPECT_EQ(NarrowName(FetchList<OVARN_ADAPTER_LIST_A>().aAdapters[3]), adapters[3].szName);

    // Overrides the number written at the head of the list and nothing else, so a test can present
    // a list that claims more records than it has. It outlasts a change of adapters: with none
    // left the list still says 37, and 0 only after the override is cleared.
    KetraSim_SetReportedCount(37);
    EXPECT_EQ(FetchList<OVARN_ADAPTER_LIST_A>().dwCount, 37u);
    KetraSim_SetAdapters(nullptr, 0);
    const auto empty = FetchList<OVARN_ADAPTER_LIST_A>();
    EXPECT_EQ(empty.dwCount, 37u);
    EXPECT_EQ(empty.aAdapters[0].dwAdapterIndex, 0u);
    KetraSim_ClearReportedCount();
    EXPECT_EQ(FetchList<OVARN_ADAPTER_LIST_A>().dwCount, 0u);
}

TEST_F(KetraTest, FreeAcceptsNullAndRefusesForeignBlocks) {
    EXPECT_EQ(WifiFreeAdapterList(nullptr), 0);
    OVARN_ADAPTER_LIST_REQUEST request{{156, sizeof(OVARN_ADAPTER_LIST_A)}, {}};
    void* block = nullptr;
    ASSERT_EQ(WifiGetAdapterList(&request, &block), 0);
    int foreign = 0;
    EXPECT_EQ(WifiFreeAdapterList(&foreign), KETRA_SIM_E_UNKNOWN_LIST);
    EXPECT_EQ(WifiFreeAdapterList(block), 0);
    // The block was given back just before, so the same address is now as unknown as a foreign
    // one. A second release is reported rather than carried out.
    EXPECT_EQ(WifiFreeAdapterList(block), KETRA_SIM_E_UNKNOWN_LIST);
    EXPECT_EQ(WifiGetAdapterList(nullptr, &block), KETRA_SIM_E_INVALIDARG);
    EXPECT_EQ(WifiGetAdapterList(&request, nullptr), KETRA_SIM_E_INVALIDARG);
    EXPECT_EQ(KetraSim_OutstandingLists(), 0u);
}

// Lists got on many threads are given back on other threads (and some on
// their own): each is known wherever it was got, once, and none is left.
TEST_F(KetraTest, ListsAreGivenBackOnAnyThread) {
    constexpr int kThreads = 20;  // more than the registry's shards
    constexpr int kLists = 50;
    std::vector<std::vector<void*>> got(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&got, t] {
            OVARN_ADAPTER_LIST_REQUEST request{{OVARN_WIFI_HEADER_MAX_VERSION, sizeof(OVARN_ADAPTER_LIST_A)}, {}};
            for (int i = 0; i < kLists; ++i) {
                void* block = nullptr;
                EXPECT_EQ(WifiGetAdapterList(&request, &block), 0);
                // The outer vector has its full size before the threads start and each thread
                // appends only to its own inner one, so this needs no lock.
                got[static_cast<std::size_t>(t)].push_back(block);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    // The joined threads must go before the vector is used again, since the second loop of joins
    // would otherwise meet threads that can no longer be joined, which throws.
    threads.clear();
    EXPECT_EQ(KetraSim_OutstandingLists(), std::uint32_t{kThreads * kLists});
    std::atomic<int> refused{0};
    // With 20 threads, thread 0 releases the lists of 1, thread 17 those of 18, thread 18 those of
    // 0, and thread 19 its own. Each owner comes up once, so every list is released by one thread.
    for (int t = 0; t < kThreads; ++t) {
        // The first threads give back each other's lists in a ring; the
        // last gives back its own.
        const int owner = t == kThreads - 1 ? t : (t + 1) % (kThreads - 1);
        threads.emplace_back([&got, &refused, owner] {
            // Each block is released twice: the first call must succeed and the second must find
            // it unknown. The counter goes up for either wrong answer. No thread gets lists during
            // this phase, so a released address cannot return as a new list between the two calls.
            for (void* block : got[static_cast<std::size_t>(owner)]) {
                if (WifiFreeAdapterList(block) != 0) refused.fetch_add(1);
                if (WifiFreeAdapterList(block) != KETRA_SIM_E_UNKNOWN_LIST) refused.fetch_add(1);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(refused.load(), 0);
    EXPECT_EQ(KetraSim_OutstandingLists(), 0u);
}

// Builds an event with marks in three places: the first address byte, the code and a byte inside
// the data. Comparing whole events then shows that all parts were carried over, and the first byte
// tells two events apart.
OVARN_EVENT Event(std::uint32_t code, std::uint8_t first = 0) {
    OVARN_EVENT event{};
    event.abInterfaceAddress[0] = first;
    event.dwEventCode = code;
    event.abEventData[19] = 0x5A;
    return event;
}

// A callback that records where and what it was called with.
struct Seen {
    std::mutex mutex;
    std::vector<std::thread::id> threads;
    std::vector<OVARN_EVENT> events;
    std::vector<void*> contexts;
    std::vector<VELLOX_RESULT> listResults;  // WifiGetAdapterList from inside the delivery
};

// The callback finds its records through this pointer, which leaves the context argument free to
// be checked as a value. It points to a local of the running test, so it is set before registering
// and cleared once no more deliveries can come.
Seen* g_seen = nullptr;

void Record(OVARN_EVENT* event, void* context) {
    OVARN_ADAPTER_LIST_REQUEST request{{156, sizeof(OVARN_ADAPTER_LIST_A)}, {}};
    void* block = nullptr;
    const VELLOX_RESULT result = WifiGetAdapterList(&request, &block);
    WifiFreeAdapterList(block);
    const std::lock_guard lock(g_seen->mutex);
    g_seen->threads.push_back(std::this_thread::get_id());
    g_seen->events.push_back(*event);
    g_seen->contexts.push_back(context);
    g_seen->listResults.push_back(result);
    // Comes after the event has been copied. Were the buffer shared with the sender or with the
    // next delivery, the comparisons in the test would find 0xEE bytes.
    std::memset(event, 0xEE, sizeof *event);  // only this call's copy
}

TEST_F(KetraTest, EventsArriveOnTheStandInsOwnThreadInOrder) {
    Seen seen;
    g_seen = &seen;
    int context = 0;
    OVARN_CALLBACK callback{&Record, &context};
    ASSERT_EQ(RegisterOvarnCallback(&callback), 0);
    callback = {};  // the record is only valid during the call
    EXPECT_EQ(KetraSim_RegisteredFunction(), reinterpret_cast<void*>(&Record));

    const OVARN_EVENT first = Event(258, 1);
    const OVARN_EVENT second = Event(7, 2);
    ASSERT_EQ(KetraSim_InjectEvent(&first), 1);
    ASSERT_EQ(KetraSim_InjectEvent(&second), 1);
    // The events are delivered on another thread, so the vectors in seen may be read without their
    // lock only after this wait.
    KetraSim_WaitIdle();

    ASSERT_EQ(seen.events.size(), 2u);
    EXPECT_EQ(std::memcmp(&seen.events[0], &first, sizeof first), 0);
    EXPECT_EQ(std::memcmp(&seen.events[1], &second, sizeof second), 0);
    EXPECT_NE(seen.threads[0], std::this_thread::get_id());
    EXPECT_EQ(seen.threads[0], seen.threads[1]);
    EXPECT_EQ(seen.contexts[0], &context);
    EXPECT_EQ(seen.listResults[0], 0);
    EXPECT_EQ(KetraSim_DeliveredCount(), 2u);
    EXPECT_EQ(KetraSim_OutstandingLists(), 0u);

    EXPECT_EQ(DeregisterOvarnCallback(reinterpret_cast<void*>(&Record)), 0);
    EXPECT_EQ(KetraSim_IsRegistered(), 0);
    // Injecting returns 1 although nothing is registered: whether anyone receives the event is
    // settled when it is delivered, not when it is queued.
    ASSERT_EQ(KetraSim_InjectEvent(&first), 1);
    KetraSim_WaitIdle();
    EXPECT_EQ(seen.events.size(), 2u);  // nothing registered: dropped
    g_seen = nullptr;
}

// A delivery that stays inside its callback until the test lets it go.
struct Gate {
    // Each promise can be fulfilled once, and its future taken once, so a gate serves a single
    // delivery.
    std::promise<void> entered;
    std::promise<void> release;
    std::atomic<bool> deregistered{false};
    // Starts as true, the failing value, so the test also fails if the callback never gets as far
    // as writing it.
    bool deregisteredWhileInside = true;
};

Gate* g_gate = nullptr;

// Reports that the delivery has begun, blocks until the test releases it, and then notes whether
// the deregistration had already returned. That note is taken while still inside the callback,
// which is the moment the guarantee is about.
void Held(OVARN_EVENT*, void*) {
    g_gate->entered.set_value();
    g_gate->release.get_future().wait();
    g_gate->deregisteredWhileInside = g_gate->deregistered.load();
}

// The order is fixed by handshakes, not by sleeping: the delivery is inside its callback before
// the second thread deregisters, and the release comes only once that thread is seen waiting or
// has already returned.
TEST_F(KetraTest, DeregistrationWaitsForTheDeliveryInProgress) {
    Gate gate;
    g_gate = &gate;
    OVARN_CALLBACK callback{&Held, nullptr};
    ASSERT_EQ(RegisterOvarnCallback(&callback), 0);
    const OVARN_EVENT event = Event(1);
    ASSERT_EQ(KetraSim_InjectEvent(&event), 1);
    gate.entered.get_future().wait();

    VELLOX_RESULT result = -1;
    std::thread deregistering([&] {
        // The result is a plain variable, written here before the flag is set and read by the test
        // after the join, so it needs no atomic.
        result = DeregisterOvarnCallback(reinterpret_cast<void*>(&Held));
        gate.deregistered = true;
    });
    // Asleep in its wait, or (wrongly) back already.
    while (KetraSim_WaitingDeregistrations() == 0 && !gate.deregistered) std::this_thread::yield();
    // Noted here and checked at the end. A fatal check at this point would leave the test with the
    // callback still blocked and a thread not joined, and destroying such a thread ends the
    // program.
    const bool backBeforeTheRelease = gate.deregistered;
    // The registration is gone once DeregisterOvarnCallback has reached its wait.
    EXPECT_EQ(KetraSim_IsRegistered(), 0);
    gate.release.set_value();
    deregistering.join();
    KetraSim_WaitIdle();

    EXPECT_EQ(result, 0);
    EXPECT_FALSE(backBeforeTheRelease);
    EXPECT_FALSE(gate.deregisteredWhileInside);
    EXPECT_EQ(KetraSim_WaitingDeregistrations(), 0u);
    EXPECT_TRUE(gate.deregistered);
    EXPECT_EQ(KetraSim_DeliveredCount(), 1u);
    g_gate = nullptr;
}

std::atomic<int> g_selfRemovals{0};
std::atomic<VELLOX_RESULT> g_selfRemovalResult{-1};

// Withdraws its own registration from inside the delivery. Waiting for deliveries to end would
// here mean waiting for itself, so both calls must see that they are inside one and return. The
// counter goes up last, so a count of 1 means that both came back.
void RemovesItself(OVARN_EVENT*, void*) {
    g_selfRemovalResult = DeregisterOvarnCallback(reinterpret_cast<void*>(&RemovesItself));
    KetraSim_WaitIdle();  // inside a delivery: returns at once
    ++g_selfRemovals;
}

TEST_F(KetraTest, DeregistrationInsideADeliveryDoesNotWaitForItself) {
    g_selfRemovals = 0;
    OVARN_CALLBACK callback{&RemovesItself, nullptr};
    ASSERT_EQ(RegisterOvarnCallback(&callback), 0);
    const OVARN_EVENT event = Event(1);
    ASSERT_EQ(KetraSim_InjectEvent(&event), 1);
    // The second event finds no registration, because the first delivery removed it. That leaves
    // one removal for two events.
    ASSERT_EQ(KetraSim_InjectEvent(&event), 1);
    KetraSim_WaitIdle();
    EXPECT_EQ(g_selfRemovals.load(), 1);
    EXPECT_EQ(g_selfRemovalResult.load(), 0);
    EXPECT_EQ(KetraSim_IsRegistered(), 0);

    ASSERT_EQ(RegisterOvarnCallback(&callback), 0);
    // Delivers on the calling thread and returns how many callbacks ran: 1 here, and 0 for the
    // next call, because this delivery has removed the registration again.
    EXPECT_EQ(KetraSim_DeliverNow(&event), 1);  // the same on the caller's thread
    EXPECT_EQ(g_selfRemovals.load(), 2);
    EXPECT_EQ(KetraSim_DeliverNow(&event), 0);
}

std::atomic<int> g_counted{0};

void Counts(OVARN_EVENT*, void*) { ++g_counted; }

TEST_F(KetraTest, DeliversFromSeveralThreadsAtOnce) {
    g_counted = 0;
    OVARN_CALLBACK callback{&Counts, nullptr};
    ASSERT_EQ(RegisterOvarnCallback(&callback), 0);
    constexpr int kThreads = 6;
    constexpr int kEach = 2000;
    const OVARN_EVENT event = Event(3);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kEach; ++i) {
                KetraSim_DeliverNow(&event);
                if (i % 10 == 0) KetraSim_InjectEvent(&event);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    // The joins cover only the direct deliveries. Injected events may still be queued, and the
    // counts are final after this wait.
    KetraSim_WaitIdle();
    // Six threads deliver 2000 events directly, 12000 in all. Each also injects one at i = 0, 10,
    // up to 1990, which is 200 per thread and 1200 together, so the total is 13200.
    EXPECT_EQ(g_counted.load(), kThreads * kEach + kThreads * (kEach / 10));
    EXPECT_EQ(KetraSim_DeliveredCount(), static_cast<std::uint64_t>(g_counted.load()));
}

struct HookRun {
    int calls = 0;
    // -1 means that the hook has not run. 0 and 1 are results that KetraSim_DeliverNow can return.
    int delivered = -1;
};

// Runs inside RegisterOvarnCallback and delivers an event at that moment, which lets a test
// produce an event that arrives before the registering caller has its result.
void DeliverDuringRegistration(void* context) {
    auto& run = *static_cast<HookRun*>(context);
    ++run.calls;
    const OVARN_EVENT event = Event(258);
    run.delivered = KetraSim_DeliverNow(&event);
}

TEST_F(KetraTest, RegistrationHookAndForcedRegistrationResults) {
    g_counted = 0;
    HookRun run;
    KetraSim_SetRegisterHook(&DeliverDuringRegistration, &run);
    OVARN_CALLBACK callback{&Counts, nullptr};

    KetraSim_ForceRegisterResult(1, TOVAL_E_FAIL);
    EXPECT_EQ(RegisterOvarnCallback(&callback), TOVAL_E_FAIL);
    EXPECT_EQ(KetraSim_IsRegistered(), 0);
    EXPECT_EQ(run.calls, 1);
    // The hook runs for a refused registration too, but finds nothing registered, so its event
    // reaches nobody. With the positive result forced below, the registration is already in place
    // when the hook runs.
    EXPECT_EQ(run.delivered, 0);

    KetraSim_ForceRegisterResult(1, 1);
    EXPECT_EQ(RegisterOvarnCallback(&callback), 1);
    EXPECT_EQ(run.calls, 2);
    EXPECT_EQ(run.delivered, 1);  // delivered before RegisterOvarnCallback returned
    EXPECT_EQ(g_counted.load(), 1);

    KetraSim_ForceDeregisterResult(1, TOVAL_E_UNEXPECTED);
    EXPECT_EQ(DeregisterOvarnCallback(reinterpret_cast<void*>(&Counts)), TOVAL_E_UNEXPECTED);
    EXPECT_EQ(KetraSim_IsRegistered(), 1);
    KetraSim_ForceDeregisterResult(0, 0);
    EXPECT_EQ(DeregisterOvarnCallback(reinterpret_cast<void*>(&Counts)), 0);
    EXPECT_EQ(KetraSim_IsRegistered(), 0);
    // Refused calls count like the others: one refusal and one success on each side.
    EXPECT_EQ(KetraSim_CallCount(KETRA_SIM_CALL_REGISTER), 2u);
    EXPECT_EQ(KetraSim_CallCount(KETRA_SIM_CALL_DEREGISTER), 2u);

    KetraSim_Reset();
    EXPECT_EQ(RegisterOvarnCallback(&callback), 0);  // reset: no hook, no forced result
    EXPECT_EQ(run.calls, 2);
    EXPECT_EQ(KetraSim_CallCount(KETRA_SIM_CALL_REGISTER), 1u);
    EXPECT_EQ(WifiUninitialize(), 0);
    EXPECT_EQ(KetraSim_CallCount(KETRA_SIM_CALL_UNINITIALIZE), 1u);
}

// A refused withdrawal drops the registration (a management library that no
// longer holds it) or keeps it; either way the registration is keyed by its
// function, so a second registration of the same function is the same one
// and each event arrives once.
TEST_F(KetraTest, RefusedWithdrawalForgetsOrKeepsTheRegistration) {
    for (const int forgets : {1, 0}) {
        SCOPED_TRACE(forgets);
        KetraSim_Reset();
        g_counted = 0;
        KetraSim_SetRefusedDeregistrationForgets(forgets);
        OVARN_CALLBACK callback{&Counts, nullptr};
        ASSERT_EQ(RegisterOvarnCallback(&callback), 0);
        // Registering the same function again succeeds without adding a second entry, so the
        // delivery below reports one callback and the counter moves by one.
        ASSERT_EQ(RegisterOvarnCallback(&callback), 0);
        const OVARN_EVENT event = Event(3);
        EXPECT_EQ(KetraSim_DeliverNow(&event), 1);
        EXPECT_EQ(g_counted.load(), 1);

        KetraSim_ForceDeregisterResult(1, TOVAL_E_UNEXPECTED);
        // The forced refusal applies to any function, but forgetting applies only to the one that
        // was named. Record is not registered here, so naming it must leave Counts in place even
        // when refusals forget.
        EXPECT_EQ(DeregisterOvarnCallback(reinterpret_cast<void*>(&Record)), TOVAL_E_UNEXPECTED);
        EXPECT_EQ(KetraSim_IsRegistered(), 1);  // another function: never dropped
        EXPECT_EQ(DeregisterOvarnCallback(reinterpret_cast<void*>(&Counts)), TOVAL_E_UNEXPECTED);
        KetraSim_ForceDeregisterResult(0, 0);
        // When refusals forget, the next event is dropped and the counter stays at 1, then reaches
        // 2 after registering again. When they keep, the same event is delivered and the counter
        // goes to 2, then to 3.
        EXPECT_EQ(KetraSim_IsRegistered(), forgets != 0 ? 0 : 1);
        EXPECT_EQ(KetraSim_DeliverNow(&event), forgets != 0 ? 0 : 1);
        EXPECT_EQ(g_counted.load(), forgets != 0 ? 1 : 2);

        ASSERT_EQ(RegisterOvarnCallback(&callback), 0);
        EXPECT_EQ(KetraSim_DeliverNow(&event), 1);
        EXPECT_EQ(g_counted.load(), forgets != 0 ? 2 : 3);
    }
    // Reset: kept again.
    KetraSim_Reset();
    OVARN_CALLBACK callback{&Counts, nullptr};
    ASSERT_EQ(RegisterOvarnCallback(&callback), 0);
    KetraSim_ForceDeregisterResult(1, TOVAL_E_UNEXPECTED);
    EXPECT_EQ(DeregisterOvarnCallback(reinterpret_cast<void*>(&Counts)), TOVAL_E_UNEXPECTED);
    EXPECT_EQ(KetraSim_IsRegistered(), 1);
}

// ------------------------------------------------------------- Q52MUDLL ---

struct Observed {
    Q52SIM_CALL call{};
    Q52SIM_REPLY preset{};
    std::vector<std::uint8_t> request;
};

// Copies the call, the request bytes and the reply as it stood on entry, then answers. The entry
// values matter because a handler that leaves the reply alone answers with them. It writes five
// bytes without looking at the response size, so the caller must offer at least that many.
void Answer(void* context, const Q52SIM_CALL* call, Q52SIM_REPLY* reply) {
    auto& observed = *static_cast<Observed*>(context);
    observed.call = *call;
    observed.preset = *reply;
    observed.request.assign(call->request, call->request + call->requestSize);
    const std::uint8_t answer[] = {9, 8, 7, 6, 5};
    std::memcpy(call->response, answer, sizeof answer);
    *reply = Q52SIM_REPLY{0, 5, 0x00041BA1};
}

class DriverExtensionTest : public StandInTest {
protected:
    // Command 1221 to the built-in adapter, which starts the world's clock.
    static bool StartDiscovery() {
        // The command goes to whichever handler is installed. StandInTest installs the recorder,
        // so a test must call Q52Sim_SetHandler with nulls first, or the built-in adapter never
        // sees the command and its clock does not start.
        std::uint8_t mac[6] = {};
        std::vector<std::uint8_t> request(kCommandBufferSize), response(kCommandBufferSize);
        std::uint32_t bytes = 0;
        std::uint32_t status = 0;
        return Q52DriverExtension(mac, Q52SIM_COMMAND_START_DISCOVERY, nullptr, 0, 3, request.data(), kCommandBufferSize,
                                  response.data(), kCommandBufferSize, &bytes, &status) == 1;
    }
};

TEST_F(DriverExtensionTest, HandlerSeesEveryArgumentAndItsReplyIsWrittenBack) {
    Observed observed;
    Q52Sim_SetHandler(&Answer, &observed);
    const std::uint8_t mac[6] = {0x02, 0x50, 0x41, 0x4e, 0x00, 0x01};
    std::vector<std::uint8_t> request(kCommandBufferSize);
    // Multiples of 7 modulo 256 run through all byte values before they repeat, so neighbouring
    // bytes differ and a shifted or cut request would not compare equal.
    for (std::size_t i = 0; i < request.size(); ++i) request[i] = static_cast<std::uint8_t>(i * 7);
    std::vector<std::uint8_t> response(kCommandBufferSize, 0xCC);
    int window = 0;
    std::uint32_t bytes = 0xDEAD;
    std::uint32_t status = 0xBEEF;

    const std::int32_t result = Q52DriverExtension(mac, 1234, &window, 11, 3, request.data(), kCommandBufferSize, response.data(),
                                                   4000, &bytes, &status);

    // Result 0 means the command was not carried out, yet the byte count and the status are still
    // passed on. Callers need the status most in that case.
    EXPECT_EQ(result, 0);
    EXPECT_EQ(bytes, 5u);
    EXPECT_EQ(status, 0x00041BA1u);
    // Compares addresses, not contents: the handler gets the caller's own pointer. The cast turns
    // the array into a pointer of the type the field has.
    EXPECT_EQ(observed.call.mac, static_cast<const std::uint8_t*>(mac));
    EXPECT_EQ(observed.call.command, 1234u);
    EXPECT_EQ(observed.call.window, &window);
    EXPECT_EQ(observed.call.arg4, 11u);
    EXPECT_EQ(observed.call.arg5, 3u);
    EXPECT_EQ(observed.call.request, request.data());
    EXPECT_EQ(observed.call.requestSize, kCommandBufferSize);
    EXPECT_EQ(observed.call.response, response.data());
    EXPECT_EQ(observed.call.responseSize, 4000u);
    EXPECT_EQ(observed.request, request);
    EXPECT_EQ(observed.preset.result, 1);
    EXPECT_EQ(observed.preset.bytesReturned, 0u);
    EXPECT_EQ(observed.preset.status, 0u);
    EXPECT_EQ(response[4], 5);
    EXPECT_EQ(response[5], 0xCC);
    EXPECT_EQ(Q52Sim_CallCount(), 1u);
}

void Throws(void*, const Q52SIM_CALL*, Q52SIM_REPLY*) { throw std::range_error("driver handler"); }

TEST_F(DriverExtensionTest, HandlerExceptionReachesTheCaller) {
    Q52Sim_SetHandler(&Throws, nullptr);
    std::uint8_t buffer[16] = {};
    std::uint32_t bytes = 0;
    std::uint32_t status = 0;
    // The 16 bytes serve as address, request and response at once, which is enough because the
    // handler throws without touching any of them. The exception has to pass through both the
    // library's wrapper and the entry point.
    EXPECT_THROW(vellox::outside::DriverExtension::Send(buffer, 1, buffer, 16, buffer, 16, &bytes, &status),
                 std::range_error);

    // The handler set above has displaced the recorder, so it must be installed again before its
    // scripted reply can take effect.
    Driver().Install();
    Driver().OnCommand(1, DriverReply::Throws());
    EXPECT_THROW(Q52DriverExtension(buffer, 1, nullptr, 0, 3, buffer, 16, buffer, 16, &bytes, &status), DriverFault);
}

TEST_F(DriverExtensionTest, BuiltInAdapterAnswersAndCountsDiscoveryStarts) {
    Q52Sim_SetHandler(nullptr, nullptr);
    std::uint8_t mac[6] = {};
    std::vector<std::uint8_t> request(kCommandBufferSize), response(kCommandBufferSize);
    // 1221 starts a discovery and appears twice, so the number of starts can be told from the
    // number of calls. 9999 shows that a command the adapter does not know is also answered with 1
    // and no bytes.
    const std::uint32_t commands[] = {1221, 1216, 1221, 9999};
    for (const std::uint32_t command : commands) {
        // The outputs start at 77, so the zeros below show that they were written.
        std::uint32_t bytes = 77;
        std::uint32_t status = 77;
        EXPECT_EQ(vellox::outside::DriverExtension::Send(mac, command, request.data(), kCommandBufferSize, response.data(), kCommandBufferSize,
                                                         &bytes, &status),
                  1);
        EXPECT_EQ(bytes, 0u);
        EXPECT_EQ(status, 0u);
    }
    // The byte count and the status are optional outputs; with null for both the command is still
    // carried out. This is the third start and the fifth call.
    EXPECT_EQ(Q52DriverExtension(mac, 1221, nullptr, 0, 3, request.data(), kCommandBufferSize, response.data(), kCommandBufferSize, nullptr,
                                 nullptr),
              1);
    EXPECT_EQ(Q52Sim_DiscoveryStarted(), 3u);
    EXPECT_EQ(Q52Sim_CallCount(), 5u);
    Q52Sim_Reset();
    EXPECT_EQ(Q52Sim_DiscoveryStarted(), 0u);
    EXPECT_EQ(Q52Sim_CallCount(), 0u);
}

// Commands from many threads at once are each counted once, with or
// without the adapter's own state, and a reset starts the count again.
TEST_F(DriverExtensionTest, BuiltInAdapterCountsEveryCallFromManyThreads) {
    Q52Sim_SetHandler(nullptr, nullptr);
    constexpr int kThreads = 12;
    constexpr std::uint32_t kRounds = 500;
    // A setting (own state), discovery (the adapter's state), an unknown command.
    const std::uint32_t commands[] = {1224, 1221, 9999};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&commands] {
            std::uint8_t mac[6] = {};
            std::vector<std::uint8_t> request(kCommandBufferSize), response(kCommandBufferSize);
            for (std::uint32_t round = 0; round < kRounds; ++round) {
                for (const std::uint32_t command : commands) {
                    std::uint32_t bytes = 0;
                    std::uint32_t status = 0;
                    static_cast<void>(Q52DriverExtension(mac, command, nullptr, 0, 3, request.data(), kCommandBufferSize,
                                                         response.data(), kCommandBufferSize, &bytes, &status));
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    // Twelve threads, 500 rounds and three commands make 18000 calls, of which one in three, 6000,
    // is a discovery start.
    EXPECT_EQ(Q52Sim_CallCount(), kThreads * kRounds * std::size(commands));
    EXPECT_EQ(Q52Sim_DiscoveryStarted(), kThreads * kRounds);
    Q52Sim_Reset();
    EXPECT_EQ(Q52Sim_CallCount(), 0u);
}

// The last setting follows every request that differs from the one kept,
// in its bytes or in its length, and stays when the same one comes again.
TEST_F(DriverExtensionTest, BuiltInAdapterKeepsTheLastSettingAsSent) {
    Q52Sim_SetHandler(nullptr, nullptr);
    constexpr std::uint32_t kListenChannel = 1224;
    std::uint8_t mac[6] = {};
    const auto send = [&](const std::vector<std::uint8_t>& request) {
        std::vector<std::uint8_t> response(kCommandBufferSize);
        std::uint32_t bytes = 0;
        std::uint32_t status = 0;
        // The entry point takes a pointer to non-const bytes, hence the cast. The size sent is the
        // vector's own, so a test can send a short request by shrinking it.
        EXPECT_EQ(Q52DriverExtension(mac, kListenChannel, nullptr, 0, 3, const_cast<std::uint8_t*>(request.data()),
                                     static_cast<std::uint32_t>(request.size()), response.data(), kCommandBufferSize,
                                     &bytes, &status),
                  1);
    };
    const auto kept = [&] {
        // Sixteen spare bytes filled with 0xEE, so a setting that came back longer than it was
        // sent would show in the comparison. The returned length then cuts the vector to what was
        // kept.
        std::vector<std::uint8_t> bytes(kCommandBufferSize + 16, 0xEE);
        bytes.resize(Q52Sim_GetLastSetting(kListenChannel, bytes.data(), static_cast<std::uint32_t>(bytes.size())));
        return bytes;
    };
    std::vector<std::uint8_t> request(kCommandBufferSize, 0);
    request[0] = 6;
    send(request);
    EXPECT_EQ(kept(), request);
    send(request);
    EXPECT_EQ(kept(), request) << "the same setting again";
    request[kCommandBufferSize - 1] = 1;
    send(request);
    EXPECT_EQ(kept(), request) << "a change in the last byte";
    request[0] = 11;
    send(request);
    EXPECT_EQ(kept(), request) << "a change in the first byte";
    // What remains is 11 and seven zeros, the same bytes the kept setting begins with. Only the
    // length tells the two apart, so a comparison over the shorter length would wrongly find
    // nothing new.
    request.resize(8);
    send(request);
    EXPECT_EQ(kept(), request) << "a shorter request with the same first bytes";
    request.assign(kCommandBufferSize, 0);
    request[0] = 11;
    send(request);
    EXPECT_EQ(kept(), request) << "a longer one again";
}

// A forced reply answers its command for as many calls as it was given,
// and then the built-in answer comes back; other commands are not touched,
// and a reset drops a reply forced for good.
TEST_F(DriverExtensionTest, ForcedRepliesLastTheirCountAndEndAtAReset) {
    Q52Sim_SetHandler(nullptr, nullptr);
    std::uint8_t mac[6] = {};
    std::vector<std::uint8_t> request(kCommandBufferSize), response(kCommandBufferSize);
    const auto send = [&](std::uint32_t command) {
        std::uint32_t bytes = 0;
        std::uint32_t status = 0;
        const std::int32_t made = Q52DriverExtension(mac, command, nullptr, 0, 3, request.data(), kCommandBufferSize,
                                                     response.data(), kCommandBufferSize, &bytes, &status);
        return std::pair{made, status};
    };
    const std::pair builtIn{1, 0u};
    const std::pair forced{0, 0x8004535Fu};
    // The last argument is how many calls the reply is good for: 2 here, and without limit when it
    // is 0, as for 1228 below.
    Q52Sim_ForceCommandReply(1224, forced.first, forced.second, 2);
    Q52Sim_ForceCommandReply(1228, forced.first, forced.second, 0);
    EXPECT_EQ(send(1229), builtIn);
    EXPECT_EQ(send(1224), forced);
    EXPECT_EQ(send(1224), forced);
    EXPECT_EQ(send(1224), builtIn) << "the count is used up";
    EXPECT_EQ(send(1228), forced);
    EXPECT_EQ(send(1228), forced) << "forced for every call";
    Q52Sim_Reset();
    EXPECT_EQ(send(1228), builtIn);
    Q52Sim_ForceCommandReply(1228, forced.first, forced.second, 1);
    // An installed handler answers instead, and uses none of the times up.
    Driver().Install();
    // The recorder's default, result 1 and status 0, equals the built-in answer, so this alone
    // does not show who answered. The recorder's call count below does.
    EXPECT_EQ(send(1228), builtIn) << "the handler's default reply";
    EXPECT_EQ(Driver().CallCount(), 1u);
    Q52Sim_SetHandler(nullptr, nullptr);
    // The one forced reply is still unspent after the handler's call. It answers now, and the call
    // after it gets the built-in answer.
    EXPECT_EQ(send(1228), forced) << "forced again after the reset";
    EXPECT_EQ(send(1228), builtIn);
}

// The elements kept follow every set that differs from them, in a byte or
// in length, and stay when the same ones are set again.
TEST_F(DriverExtensionTest, BuiltInAdapterKeepsTheLastElementsSet) {
    Q52Sim_SetHandler(nullptr, nullptr);
    std::uint8_t mac[6] = {};
    const auto set = [&](const std::vector<std::uint8_t>& ies) {
        std::vector<std::uint8_t> request(kCommandBufferSize, 0);
        const auto length = static_cast<std::uint32_t>(ies.size());
        // The request starts with the length in four bytes, and the elements follow at offset 4.
        // They must fit in what the buffer has left after that. An empty set is simply a length of
        // zero.
        std::memcpy(request.data(), &length, sizeof length);
        std::copy(ies.begin(), ies.end(), request.begin() + 4);
        std::vector<std::uint8_t> response(kCommandBufferSize);
        std::uint32_t bytes = 0;
        std::uint32_t status = 0;
        EXPECT_EQ(Q52DriverExtension(mac, vellox::Q52_PAN_SET_WFD_IES, nullptr, 0, 3, request.data(), kCommandBufferSize,
                                     response.data(), kCommandBufferSize, &bytes, &status),
                  1);
        EXPECT_EQ(status, 0u);
    };
    const auto get = [&] {
        std::vector<std::uint8_t> request(kCommandBufferSize), response(kCommandBufferSize);
        std::uint32_t bytes = 0;
        std::uint32_t status = 0;
        EXPECT_EQ(Q52DriverExtension(mac, vellox::Q52_PAN_GET_WFD_IES, nullptr, 0, 3, request.data(), kCommandBufferSize,
                                     response.data(), kCommandBufferSize, &bytes, &status),
                  1);
        std::uint32_t length = 0;
        std::memcpy(&length, response.data(), sizeof length);
        // The answer has the same shape as the request. It may report more bytes than the length
        // and the elements need, but not fewer, or part of what is read next would not have been
        // returned.
        EXPECT_GE(bytes, 4 + length);
        return std::vector<std::uint8_t>(response.begin() + 4, response.begin() + 4 + length);
    };
    std::vector<std::uint8_t> ies{0xDD, 6, 0x50, 0x6F, 0x9A, 0x0A, 0, 1};
    set(ies);
    EXPECT_EQ(get(), ies);
    set(ies);
    EXPECT_EQ(get(), ies) << "the same elements again";
    ies.back() = 2;
    set(ies);
    EXPECT_EQ(get(), ies) << "a change in the last byte";
    // Another first byte, and then a missing last one, are accepted as well: the adapter keeps the
    // bytes as they were sent.
    ies.front() = 0xDE;
    set(ies);
    EXPECT_EQ(get(), ies) << "a change in the first byte";
    ies.pop_back();
    set(ies);
    EXPECT_EQ(get(), ies) << "shorter, the same first bytes";
    ies.clear();
    set(ies);
    EXPECT_EQ(get(), ies) << "none";
}

// The version answer is the one set, until a null version or a reset gives
// the built-in one back.
TEST_F(DriverExtensionTest, BuiltInAdapterAnswersTheVersionSetOrItsOwn) {
    Q52Sim_SetHandler(nullptr, nullptr);
    std::uint8_t mac[6] = {};
    const auto version = [&] {
        // The response is filled with 0xEE, so a version byte that was not written cannot pass for
        // one of the zeros in the built-in answer.
        std::vector<std::uint8_t> request(kCommandBufferSize), response(kCommandBufferSize, 0xEE);
        std::uint32_t bytes = 0;
        std::uint32_t status = 0;
        EXPECT_EQ(Q52DriverExtension(mac, vellox::Q52_PAN_GET_WFD_VERSION, nullptr, 0, 3, request.data(),
                                     kCommandBufferSize, response.data(), kCommandBufferSize, &bytes, &status),
                  1);
        EXPECT_EQ(bytes, Q52SIM_WFD_VERSION_SIZE);
        EXPECT_EQ(status, 0u);
        return std::vector<std::uint8_t>(response.begin(), response.begin() + Q52SIM_WFD_VERSION_SIZE);
    };
    const std::vector<std::uint8_t> builtIn{Q52SIM_WFD_VERSION_MAJOR, 0, Q52SIM_WFD_VERSION_MINOR, 0};
    EXPECT_EQ(version(), builtIn);
    const std::uint8_t set[4] = {1, 2, 3, 4};
    Q52Sim_SetWfdVersion(set);
    EXPECT_EQ(version(), (std::vector<std::uint8_t>{1, 2, 3, 4}));
    Q52Sim_SetWfdVersion(nullptr);
    EXPECT_EQ(version(), builtIn) << "a null version";
    // Set once more so that the reset has a version to drop; after the null above the built-in one
    // would have been answered anyway.
    Q52Sim_SetWfdVersion(set);
    Q52Sim_Reset();
    EXPECT_EQ(version(), builtIn) << "after a reset";
}

// A timeline item of no known kind, or none at all, is refused and leaves
// the world as it was; an event item is kept and played, and neither
// touches the built-in connected list.
TEST_F(DriverExtensionTest, TimelineRefusesAnItemOfNoKnownKind) {
    Q52Sim_SetHandler(nullptr, nullptr);
    EXPECT_EQ(Q52Sim_AddTimelineItem(nullptr), 0);
    Q52SIM_TIMELINE_ITEM item{};
    // Gives the item's peer an address, so an item wrongly taken for a device would bring one with
    // it.
    item.peer.abAddress[5] = 1;
    item.dwKind = 7;
    EXPECT_EQ(Q52Sim_AddTimelineItem(&item), 0);
    item.dwKind = Q52SIM_ITEM_EVENT;
    item.event.dwEventCode = 0x0401;
    EXPECT_EQ(Q52Sim_AddTimelineItem(&item), 1);
    const std::uint32_t builtInList = 4 + Q52SIM_CONNECTED_RECORD_SIZE * Q52SIM_DEFAULT_CONNECTED_DEVICES;
    // With no buffer the call only returns the size the list needs: four bytes for the count and
    // one fixed-size record for each device.
    ASSERT_EQ(Q52Sim_CopyDeviceList(Q52SIM_COMMAND_GET_CONNECTED_LIST, nullptr, 0), builtInList);

    // The timeline runs on the clock that a discovery start sets going, so without this the item
    // would stay pending and the loop below would run into its limit.
    ASSERT_TRUE(StartDiscovery());
    // The wait polls, so it has a limit. Half a minute is far more than the item needs, and it
    // turns a timeline that hangs into a failed test rather than a stuck one.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (Q52Sim_TimelinePending() != 0) {
        ASSERT_LT(std::chrono::steady_clock::now(), limit) << "the timeline never ends";
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    EXPECT_EQ(Q52Sim_CopyDeviceList(Q52SIM_COMMAND_GET_CONNECTED_LIST, nullptr, 0), builtInList);
}

// The built-in lists hold at most Q52SIM_MAX_LIST_DEVICES devices, the
// most whose addresses differ; a larger count, up to the top of its range,
// is cut to that rather than asking for a list beyond memory.
TEST_F(DriverExtensionTest, BuiltInListsHoldAtMostTheDevicesTheirAddressesTell) {
    Q52Sim_SetHandler(nullptr, nullptr);
    ASSERT_TRUE(StartDiscovery());
    const auto block = [](std::uint32_t command) {
        // The first call asks for the size and the second fills a buffer of that size. Both must
        // return the same number, so nothing may change the list in between.
        std::vector<std::uint8_t> list(Q52Sim_CopyDeviceList(command, nullptr, 0));
        EXPECT_EQ(Q52Sim_CopyDeviceList(command, list.data(), static_cast<std::uint32_t>(list.size())), list.size());
        return list;
    };
    const auto count = [](const std::vector<std::uint8_t>& list) {
        std::uint32_t devices = 0;
        std::memcpy(&devices, list.data(), sizeof devices);
        return devices;
    };

    Q52Sim_SetDiscoveredDeviceCount(Q52SIM_MAX_LIST_DEVICES);
    // Kept as the reference for the larger counts: cutting them must give this same block byte for
    // byte, not merely the same number of devices.
    const std::vector<std::uint8_t> most = block(Q52SIM_COMMAND_GET_DISCOVERED_LIST);
    EXPECT_EQ(count(most), Q52SIM_MAX_LIST_DEVICES);
    // One above the limit catches a comparison that is off by one. The top of the range catches
    // size arithmetic done before the cut, where the count times the record size could overflow.
    for (const std::uint32_t asked : {Q52SIM_MAX_LIST_DEVICES + 1, 0xFFFFFFFFu}) {
        SCOPED_TRACE(asked);
        Q52Sim_SetDiscoveredDeviceCount(asked);
        EXPECT_EQ(block(Q52SIM_COMMAND_GET_DISCOVERED_LIST), most);
        Q52Sim_SetConnectedDeviceCount(asked);
        const std::vector<std::uint8_t> connected = block(Q52SIM_COMMAND_GET_CONNECTED_LIST);
        ASSERT_EQ(connected.size(), 4 + Q52SIM_CONNECTED_RECORD_SIZE * Q52SIM_MAX_LIST_DEVICES);
        EXPECT_EQ(count(connected), Q52SIM_MAX_LIST_DEVICES);
        // The last device's address ends in the highest index, ff:ff.
        const std::size_t last = 4 + Q52SIM_CONNECTED_RECORD_SIZE * (Q52SIM_MAX_LIST_DEVICES - 1);
        EXPECT_EQ(std::vector<std::uint8_t>(connected.begin() + last, connected.begin() + last + 6),
                  (std::vector<std::uint8_t>{0x02, 0x57, 0x43, 0x44, 0xFF, 0xFF}));
    }
}

// ---------------------------------------------------------- test support ---

// The handler is read on every call without a lock: while another thread
// keeps replacing it, each call must run a handler with its own context and
// count once. Each handler answers with its own mark.
struct Mark {
    std::uint32_t value;
};
void AnswersWithItsMark(void* context, const Q52SIM_CALL*, Q52SIM_REPLY* reply) {
    reply->status = static_cast<const Mark*>(context)->value;
}
void AnswersWithItsMarkPlusOne(void* context, const Q52SIM_CALL*, Q52SIM_REPLY* reply) {
    reply->status = static_cast<const Mark*>(context)->value + 1;
}

TEST_F(DriverExtensionTest, ACallSeesAHandlerWithItsOwnContextWhileItIsReplaced) {
    static const Mark kFirst{10};
    static const Mark kSecond{20};
    // Installed before the other thread starts, so that even the first call meets one of the two
    // pairs. The recorder left from SetUp would answer with status 0 and be counted as a stray.
    Q52Sim_SetHandler(&AnswersWithItsMark, const_cast<Mark*>(&kFirst));
    constexpr std::uint32_t kCalls = 100000;
    std::atomic<bool> done{false};
    std::thread replacing([&] {
        for (std::uint32_t i = 0; !done.load(); ++i) {
            if (i % 2 == 0) {
                Q52Sim_SetHandler(&AnswersWithItsMarkPlusOne, const_cast<Mark*>(&kSecond));
            } else {
                Q52Sim_SetHandler(&AnswersWithItsMark, const_cast<Mark*>(&kFirst));
            }
        }
    });
    std::uint32_t strays = 0;
    std::uint8_t buffer[16] = {};
    for (std::uint32_t i = 0; i < kCalls; ++i) {
        std::uint32_t bytes = 0;
        std::uint32_t status = 0;
        static_cast<void>(Q52DriverExtension(buffer, 1, nullptr, 0, 3, buffer, 16, buffer, 16, &bytes, &status));
        // 10: the first pair; 21: the second. 11 or 20 would be half of each.
        if (status != 10 && status != 21) ++strays;
    }
    // The replacing thread loops until it sees this flag, so it has to be set before the join.
    done = true;
    replacing.join();
    EXPECT_EQ(strays, 0u);
    // Replacing the handler does not restart the call count, and no call is counted twice for
    // meeting a replacement.
    EXPECT_EQ(Q52Sim_CallCount(), kCalls);
    Q52Sim_SetHandler(nullptr, nullptr);
    // Both start out non-null, so the nulls below come from Q52Sim_GetHandler.
    Q52SIM_HANDLER handler = &AnswersWithItsMark;
    void* context = &buffer;
    Q52Sim_GetHandler(&handler, &context);
    EXPECT_EQ(handler, nullptr);
    EXPECT_EQ(context, nullptr);
}

class DriverRecorderTest : public StandInTest {
protected:
    // One command as the library's channel sends it; the reply as seen.
    DriverReply Send(std::uint32_t command, std::uint8_t fill = 0, std::uint32_t responseSize = kCommandBufferSize) {
        // The reply comes back in parts: result, status and byte count in the returned value, the
        // bytes in the member response. The returned value's own response stays empty.
        std::vector<std::uint8_t> request(kCommandBufferSize, fill);
        // Cleared for each call so that bytes of an earlier answer cannot satisfy a check. It
        // keeps its full size when a smaller responseSize is passed, which lets a test look at the
        // bytes beyond the limit.
        response.assign(kCommandBufferSize, 0);
        DriverReply seen;
        seen.result = vellox::outside::DriverExtension::Send(mac, command, request.data(), kCommandBufferSize, response.data(),
                                                             responseSize, &bytes, &seen.status);
        seen.bytesReturned = bytes;
        return seen;
    }

    const std::uint8_t mac[6] = {1, 2, 3, 4, 5, 6};
    std::vector<std::uint8_t> response;
    std::uint32_t bytes = 0;
};

TEST_F(DriverRecorderTest, DefaultReplyAndRecordedCalls) {
    const DriverReply seen = Send(1221, 0xAB);
    EXPECT_EQ(seen.result, 1);
    EXPECT_EQ(seen.status, 0u);
    EXPECT_EQ(bytes, 0u);

    const std::vector<DriverCall> calls = Driver().Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(calls[0].macPresent);
    EXPECT_EQ(calls[0].mac, (std::array<std::uint8_t, 6>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(calls[0].command, 1221u);
    EXPECT_EQ(calls[0].window, nullptr);
    // These two values and the null window are not chosen by the test: they are what
    // DriverExtension::Send passes for arguments its own callers do not give.
    EXPECT_EQ(calls[0].arg4, 0u);
    EXPECT_EQ(calls[0].arg5, 3u);
    EXPECT_EQ(calls[0].request, std::vector<std::uint8_t>(kCommandBufferSize, 0xAB));
    EXPECT_EQ(calls[0].responseSize, kCommandBufferSize);
    EXPECT_EQ(Q52Sim_DiscoveryStarted(), 0u);  // the recorder answered, not the built-in adapter
}

TEST_F(DriverRecorderTest, RepliesByCallIndexThenCommandThenDefault) {
    Driver().SetDefault(DriverReply::NotDone(0x41));
    Driver().OnCommand(1212, {DriverReply::Done({1, 2, 3}), DriverReply::Done({4}, 0x00041BA2)});
    // Indexes count every command from 0, so 3 is the fourth call of the test, not the fourth call
    // of 1212.
    Driver().OnCall(3, DriverReply::Done({0xF0, 0xF1}));

    struct Step {
        std::uint32_t command;
        std::int32_t result;
        std::uint32_t status;
        std::vector<std::uint8_t> bytes;
    };
    const Step steps[] = {
        {1212, 1, 0, {1, 2, 3}},           // first of the sequence
        {1221, 0, 0x41, {}},               // default
        {1212, 1, 0x00041BA2, {4}},        // second of the sequence
        {1212, 1, 0, {0xF0, 0xF1}},        // call index 3 wins over the command
        {1212, 1, 0x00041BA2, {4}},        // the last of the sequence repeats
    };
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        const DriverReply seen = Send(steps[i].command);
        EXPECT_EQ(seen.result, steps[i].result);
        EXPECT_EQ(seen.status, steps[i].status);
        EXPECT_EQ(bytes, steps[i].bytes.size());
        EXPECT_TRUE(std::equal(steps[i].bytes.begin(), steps[i].bytes.end(), response.begin()));
        // The byte after the scripted ones is still zero, so no more than the reply's own bytes
        // were written.
        EXPECT_EQ(response[steps[i].bytes.size()], 0);
    }
    EXPECT_EQ(Driver().CallsOf(1212).size(), 4u);
    EXPECT_EQ(Driver().CallCount(), 5u);
}

TEST_F(DriverRecorderTest, BytesAreCutToTheBufferButTheCountIsAsScripted) {
    DriverReply reply = DriverReply::Done(std::vector<std::uint8_t>(100, 0x77));
    Driver().OnCommand(1215, reply);
    // Only ten of the hundred bytes fit, so bytes 0 to 9 are written and byte 10 is not. The
    // reported count stays 100, which lets a test see how a caller handles a count larger than its
    // buffer.
    Send(1215, 0, 10);
    EXPECT_EQ(bytes, 100u);
    EXPECT_EQ(response[9], 0x77);
    EXPECT_EQ(response[10], 0);

    reply.bytesReturned = 9000;  // a driver that overstates its answer
    // Setting a reply for a command again replaces the earlier one. The explicit count now takes
    // the place of the number of bytes.
    Driver().OnCommand(1215, reply);
    Send(1215);
    EXPECT_EQ(bytes, 9000u);
}

TEST_F(DriverRecorderTest, ScriptSeesTheCallAndHasTheLastWord) {
    Driver().OnCommand(1243, DriverReply::Done({1}));
    std::size_t recordedBefore = 0;
    Driver().SetScript([&](const DriverCall& call, DriverReply& reply) {
        // Asks the recorder from inside the script. Its mutex is not recursive, so this works only
        // because the recorder does not hold it while it runs a script; keep it that way when
        // changing Handle or Choose.
        recordedBefore = Driver().CallCount();
        reply.status = call.request.at(0);
    });
    EXPECT_EQ(Send(1243, 0x21).status, 0x21u);
    EXPECT_EQ(response[0], 1);
    EXPECT_EQ(recordedBefore, 1u);  // recorded before it is answered
    // Drops the script and the reply for 1243 as well as the calls, but leaves the recorder
    // installed, so the next script takes effect at once.
    Driver().Reset();
    Driver().SetScript([](const DriverCall&, DriverReply& reply) { reply.raise = true; });
    EXPECT_THROW(Send(1243), DriverFault);
    // One call since the reset: a call that ends in an exception is recorded too.
    EXPECT_EQ(Driver().CallCount(), 1u);
}

TEST_F(DriverRecorderTest, UninstallGivesTheDriverBackToTheBuiltInAdapter) {
    {
        // Takes the driver over from the fixture's recorder. When it is destroyed it hands the
        // driver to the built-in adapter, not back to the recorder that was installed before it.
        DriverRecorder inner;
        Send(1221);
        EXPECT_EQ(inner.CallCount(), 1u);
    }
    Send(1221);
    // Only the second command counts as a start, since the inner recorder answered the first. The
    // fixture's recorder saw neither; a test that needs it again after such a block must call
    // Install.
    EXPECT_EQ(Q52Sim_DiscoveryStarted(), 1u);
    EXPECT_EQ(Driver().CallCount(), 0u);
}

}  // namespace
