// GoogleTest support for tests that run Vellox against the three stand-ins
// (sim/): a fixture that gives each test a fresh simulated world, a reader
// of the trace capture, and a recorder that scripts the driver's answers.
//
// How to use it
//
//   #include "support/standins.h"
//
//   using vellox::test::DriverReply;
//
//   class DiscoveryTest : public vellox::test::StandInTest {};
//
//   TEST_F(DiscoveryTest, DriverRefusal) {
//       Driver().OnCommand(1221, DriverReply::NotDone(0x00041BA1));
//       OVARN_WIFI_HEADER header{0, 60};
//       std::uint8_t data[60] = {};
//       EXPECT_EQ(WifiPanInitiateWfdDiscovery(&header, data), TOVAL_E_DRIVER_120A);
//       ASSERT_EQ(Driver().CallsOf(1221).size(), 1u);
//       EXPECT_TRUE(Trace().Contains(55, "WifiPanInitiateWfdDiscovery - (42) CAN YOU SEE ME NOW?\r\n"));
//   }
//
// and in tests/CMakeLists.txt:
//   vellox_add_test(NAME discovery_test SOURCES discovery_test.cpp LIBS vellox vellox_test_support)
//
// StandInTest::SetUp resets all three stand-ins: the default adapters of
// KetraSim_Reset (the PAN adapter 02:50:41:4e:00:01 first), the trace
// capture on and empty, and the driver recorder installed with the default
// reply {result 1, no bytes, status 0}. TearDown waits until the management
// stand-in has delivered every queued event, then gives the driver back to
// the built-in simulated adapter. Anything else (forced results, adapters,
// event injection, the registration hook) is reached through the C control
// headers, which this header includes: sim/ketra_sim.h, sim/nomix_sim.h,
// sim/q52_sim.h.
//
// Scripting the driver: a reply is chosen for each call in this order: the
// reply for that call's index (OnCall, counting every call since the last
// Reset from 0), else the reply for its command (OnCommand: one reply for
// every call, or a sequence whose last reply repeats), else the default
// (SetDefault). A script (SetScript), when set, then sees the call and the
// chosen reply and may change the reply or throw. A reply writes its bytes
// at the start of the response buffer (cut to the buffer's size), reports
// bytesReturned (the number of bytes unless set otherwise), the status and
// the result, or throws DriverFault instead. Every call is recorded before
// it is answered.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <sim/ketra_sim.h>
#include <sim/nomix_sim.h>
#include <sim/q52_sim.h>
#include <vellox/vellox.h>

namespace vellox::test {

// One message that reached the tracing stand-in.
struct TraceMessage {
    std::uint32_t provider = 0;
    std::uint32_t level = 0;
    std::string text;        // as formatted, "\r\n" kept
    std::string file;
    std::int32_t line = 0;
    bool formatted = false;  // through EvTraceFormatArgs; else EvTraceCustomLog
    std::int32_t literalLength = -1;  // the length passed to EvTraceCustomLog
    std::uint64_t timestamp = 0;
    std::uint32_t pid = 0;
    std::uint32_t tid = 0;
};

// The tracing stand-in's capture sink. Construction switches the sink to
// capture and empties it; destruction switches it back to discard.
class TraceCapture {
public:
    TraceCapture();
    ~TraceCapture();
    TraceCapture(const TraceCapture&) = delete;
    TraceCapture& operator=(const TraceCapture&) = delete;

    void Clear() const;
    std::vector<TraceMessage> Messages() const;
    std::vector<std::string> Texts() const;
    // Messages whose level and whole text are exactly these.
    std::size_t Count(std::uint32_t level, std::string_view text) const;
    bool Contains(std::uint32_t level, std::string_view text) const { return Count(level, text) != 0; }
};

// One call of Q52DriverExtension, copied.
struct DriverCall {
    std::array<std::uint8_t, 6> mac{};  // zero when the address pointer was null
    bool macPresent = false;
    std::uint32_t command = 0;
    void* window = nullptr;
    std::uint32_t arg4 = 0;
    std::uint32_t arg5 = 0;
    std::vector<std::uint8_t> request;  // the whole request buffer, requestSize bytes
    std::uint32_t requestSize = 0;
    std::uint32_t responseSize = 0;
};

// What the driver answers to one call.
struct DriverReply {
    std::int32_t result = 1;  // the boolean: nonzero when the command was carried out
    std::uint32_t status = 0;
    std::vector<std::uint8_t> response;
    std::optional<std::uint32_t> bytesReturned;  // unset: response.size()
    bool raise = false;                          // throw DriverFault instead of answering

    static DriverReply Done(std::vector<std::uint8_t> response = {}, std::uint32_t status = 0);
    static DriverReply NotDone(std::uint32_t status);
    static DriverReply Throws();
};

// What a scripted reply throws.
class DriverFault : public std::runtime_error {
public:
    DriverFault() : std::runtime_error("scripted driver fault") {}
};

using DriverScript = std::function<void(const DriverCall& call, DriverReply& reply)>;

// Installs itself as the driver stand-in's handler on construction, records
// every call and answers as scripted (see the top of this file).
class DriverRecorder {
public:
    DriverRecorder();
    ~DriverRecorder();  // gives the driver back to the built-in adapter if still installed
    DriverRecorder(const DriverRecorder&) = delete;
    DriverRecorder& operator=(const DriverRecorder&) = delete;

    void Install();
    void Uninstall();

    void SetDefault(DriverReply reply);
    void OnCommand(std::uint32_t command, DriverReply reply);
    void OnCommand(std::uint32_t command, std::vector<DriverReply> replies);
    void OnCall(std::size_t index, DriverReply reply);
    void SetScript(DriverScript script);

    std::vector<DriverCall> Calls() const;
    std::vector<DriverCall> CallsOf(std::uint32_t command) const;
    std::size_t CallCount() const;

    // Forgets the calls and every scripted reply; the default reply is
    // {1, no bytes, status 0} again.
    void Reset();

private:
    static void Handle(void* context, const Q52SIM_CALL* call, Q52SIM_REPLY* reply);
    DriverReply Choose(const DriverCall& call);

    mutable std::mutex mutex_;
    std::vector<DriverCall> calls_;
    DriverReply default_;
    std::map<std::uint32_t, std::vector<DriverReply>> byCommand_;
    std::map<std::uint32_t, std::size_t> commandCalls_;
    std::map<std::size_t, DriverReply> byIndex_;
    DriverScript script_;
};

// Fixture base: a fresh simulated world for every test (see the top).
class StandInTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    TraceCapture& Trace() { return trace_; }
    DriverRecorder& Driver() { return driver_; }

private:
    TraceCapture trace_;
    DriverRecorder driver_;
};

}  // namespace vellox::test
