// Helpers shared by the tests of the single-command exports (the parameter,
// QoS and streaming families): finding a message in the capture, checking
// an operation's function trace, the arguments every command refuses after
// its adapter lookup, and the run of an export that is not implemented.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "support/standins.h"
#include "support/wfd_test_util.h"

namespace vellox::test {

// Every byte from `from` on is zero.
inline bool AllZeroFrom(const std::vector<std::uint8_t>& bytes, std::size_t from) {
    return std::all_of(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.end(),
                       [](std::uint8_t b) { return b == 0; });
}

// Position of the first message with this level and text; npos when absent.
inline std::size_t MessageIndex(const std::vector<vellox::test::TraceMessage>& messages, std::uint32_t level,
                                const std::string& text) {
    for (std::size_t i = 0; i < messages.size(); ++i) {
        if (messages[i].level == level && messages[i].text == text) return i;
    }
    return std::string::npos;
}

// The function trace of `name` was opened and closed (each checked on its
// own, so that a failure says which record is missing).
inline void ExpectFunctionTrace(const vellox::test::TraceCapture& trace, const std::string& name) {
    EXPECT_TRUE(trace.Contains(53, "-->> " + name + "()"));
    EXPECT_TRUE(trace.Contains(53, "<<-- " + name + "()"));
}

// Arguments refused after the lookup: a null header or data, or a first
// record naming an adapter index the table cannot hold.
struct BadArgumentCase {
    const char* what;
    bool nullHeader;
    bool nullData;
    std::uint32_t firstAdapterIndex;
    std::uint32_t reportedCount;  // 0: the number of adapters
};

inline const BadArgumentCase kBadArguments[] = {
    {"NullHeader", true, false, 0, 0},
    {"NullData", false, true, 0, 0},
    {"IndexTwenty", false, false, 20, 21},
    {"IndexNotBelowCount", false, false, 2, 0},
};

inline void PrintTo(const BadArgumentCase& c, std::ostream* os) { *os << c.what; }

// The adapter list a bad-argument case runs against: the PAN adapter first
// (under the case's index), a WLAN adapter second.
inline void SetBadArgumentAdapters(const BadArgumentCase& c) {
    const KETRA_SIM_ADAPTER adapters[] = {
        {c.firstAdapterIndex, {0x02, 0x50, 0x41, 0x4e, 0x00, 0x01}, "pan"},
        {1, {0x02, 0x57, 0x4c, 0x41, 0x4e, 0x02}, "wlan"},
    };
    KetraSim_SetAdapters(adapters, 2);
    if (c.reportedCount != 0) KetraSim_SetReportedCount(c.reportedCount);
}

using HeaderDataExport = VELLOX_RESULT (*)(OVARN_WIFI_HEADER*, void*);

// Before initialisation, initialised and uninitialised, `call` (once with
// null arguments, once with a header and data) answers not implemented,
// sends no command, asks for no adapter list and traces exactly `once`
// per call, every message at level 53.
inline void ExpectNotImplementedAtEveryStage(vellox::test::DriverRecorder& driver,
                                             const vellox::test::TraceCapture& trace, HeaderDataExport call,
                                             const std::vector<std::string>& once) {
    std::uint8_t data[8] = {};
    OVARN_WIFI_HEADER header{0, sizeof(data)};
    struct Stage {
        const char* what;
        VELLOX_RESULT (*enter)();
    };
    const Stage stages[] = {
        {"before initialisation", nullptr},
        {"initialised", WifiPanInitializeVellox},
        {"uninitialised", WifiPanUninitializeVellox},
    };
    for (const Stage& stage : stages) {
        SCOPED_TRACE(stage.what);
        if (stage.enter != nullptr) stage.enter();
        trace.Clear();
        const std::uint32_t listCalls = vellox::test::AdapterListCalls();

        EXPECT_EQ(call(nullptr, nullptr), TOVAL_E_NOT_IMPLEMENTED);
        EXPECT_EQ(call(&header, data), TOVAL_E_NOT_IMPLEMENTED);

        EXPECT_EQ(driver.CallCount(), 0u);
        EXPECT_EQ(vellox::test::AdapterListCalls(), listCalls);
        const auto messages = trace.Messages();
        std::vector<std::string> texts;
        for (const auto& message : messages) {
            EXPECT_EQ(message.level, 53u) << message.text;
            texts.push_back(message.text);
        }
        std::vector<std::string> expected(once);
        expected.insert(expected.end(), once.begin(), once.end());
        EXPECT_EQ(texts, expected);
    }
}

}  // namespace vellox::test
