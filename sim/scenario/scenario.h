// The simulated world's scenario: what a scenario file (JSON, see
// docs/scenario.md) says about the adapters, the peers and their timing, the
// connected devices, the WFD state, the events to play and the failures to
// inject, read into plain data. Anything a scenario leaves out keeps the
// stand-ins' built-in value.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <vellox/vellox.h>

namespace vellox::sim {

using Mac = std::array<std::uint8_t, 6>;
using Bytes = std::vector<std::uint8_t>;

struct ScenarioAdapter {
    std::uint32_t index = 0;
    Mac mac{};
    std::string name;
};

struct ScenarioPeer {
    Mac mac{};
    std::string name;
    // Time after discovery starts when the peer is found; none: in the
    // discovered list from the start (found by an earlier discovery).
    std::optional<std::uint32_t> foundAfterMs;
    Bytes ies;  // the peer's WFD information elements, as carried in its entry
};

struct ScenarioConnected {
    Mac mac{};
    std::string name;
    std::uint32_t sessionId = 0;
};

// One thing that happens on the timeline, `afterMs` after discovery starts:
// a peer connects or disconnects (the connected list changes and the change
// is announced), or an event is delivered as it stands.
struct TimelineItem {
    enum class Kind { kConnect, kDisconnect, kEvent };
    std::uint32_t afterMs = 0;
    Kind kind = Kind::kEvent;
    ScenarioConnected peer;  // kConnect, kDisconnect (only the address counts)
    OVARN_EVENT event{};     // kEvent
};

// A command the driver answers with a failure: its boolean and status,
// for the next `times` calls (0: every call).
struct CommandFailure {
    std::uint32_t command = 0;
    std::int32_t callMade = 0;
    std::uint32_t status = 0;
    std::uint32_t times = 0;
};

struct ForcedListResult {
    VELLOX_RESULT result = 0;
    bool deliverBlock = false;
};

struct Scenario {
    std::string description;
    std::optional<std::vector<ScenarioAdapter>> adapters;
    std::optional<std::uint32_t> reportedAdapterCount;
    // The peers as given ("peers": [] is none), or a crowd of generated
    // peers ("generate_peers": N, the stand-in's own devices); neither: the
    // stand-in's built-in crowd of 5.
    std::optional<std::vector<ScenarioPeer>> peers;
    std::optional<std::uint32_t> generatePeers;
    std::optional<std::vector<ScenarioConnected>> connected;
    std::optional<bool> wfdEnabled;
    std::optional<std::array<std::uint8_t, 4>> wfdVersion;
    std::optional<Bytes> wfdCapabilities;
    std::optional<Bytes> wfdIes;
    std::optional<std::uint32_t> dcmCapable;
    std::vector<TimelineItem> timeline;
    std::vector<CommandFailure> commandFailures;
    std::optional<VELLOX_RESULT> registerResult;
    std::optional<ForcedListResult> adapterListResult;
};

// A scenario that cannot be used; the message names the place in the
// document ("peers[1].mac: ...").
class ScenarioError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

Scenario ParseScenario(std::string_view json);

// The built-in scenario: the world of every program that names none.
std::string_view DefaultScenarioJson();

// The most bytes of a scenario file that are read: far beyond any world a
// scenario describes, and an end for a file that has none (/dev/zero, a
// pipe that is never closed), which would otherwise be read until memory
// runs out.
inline constexpr std::size_t kLargestScenarioFile = std::size_t{64} << 20;

// The most entries of any one list (or keys of any one object) of a
// scenario: peers, connected devices, timeline items, injected failures.
// The library refuses a device list of 1000 devices or more, so no list
// that a world of more peers makes could be read anyway; the bound leaves
// room to show that refusal, as generate_peers does. Checked while the
// document is read, so that a file of a million minimal peers (about 1.4 GB
// once put in place) is refused before it takes memory.
inline constexpr std::size_t kLongestScenarioList = 65536;

// The deepest nesting of lists and objects, the document itself counted: a
// scenario's own is four deep (the document, "timeline", an item, its
// "connect"). Checked in the same first reading, which keeps the place of
// every open list and object: a file of nothing but opening brackets would
// otherwise cost memory with the square of its length (30000 of them took
// 1.3 GB) before any message.
inline constexpr std::size_t kDeepestScenarioNesting = 64;

// The environment variable naming the scenario file that the stand-ins put
// in place when they load.
inline constexpr const char* kScenarioVariable = "VELLOX_SIM_SCENARIO";

}  // namespace vellox::sim
