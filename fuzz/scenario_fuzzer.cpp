// Harness: a scenario document, as `--scenario` and VELLOX_SIM_SCENARIO
// hand it to the stand-ins: read, and when it is accepted, put in place
// through the stand-ins' controls (the real ones, linked here).
//
// No document may crash or hang the reader, or make it or the stand-ins
// allocate without bound; a refusal is a scenario error with a message
// that names the place, never another exception. Each input's world starts
// from the reset that putting a scenario in place makes.
#include <cstdint>
#include <string_view>

#include "apply_scenario.h"
#include "scenario.h"
#include "support/tool_fuzz.h"

using namespace vellox::fuzz;

namespace {
vellox::sim::Controls StandInControls() {
    vellox::sim::Controls c;
    c.ketraReset = &KetraSim_Reset;
    c.ketraSetAdapters = &KetraSim_SetAdapters;
    c.ketraSetReportedCount = &KetraSim_SetReportedCount;
    c.ketraForceListResult = &KetraSim_ForceListResult;
    c.ketraForceRegisterResult = &KetraSim_ForceRegisterResult;
    c.ketraWaitIdle = &KetraSim_WaitIdle;
    c.q52Reset = &Q52Sim_Reset;
    c.q52SetHandler = &Q52Sim_SetHandler;
    c.q52SetDcmCapable = &Q52Sim_SetDcmCapable;
    c.q52SetWfdEnabled = &Q52Sim_SetWfdEnabled;
    c.q52SetWfdVersion = &Q52Sim_SetWfdVersion;
    c.q52SetWfdCapabilities = &Q52Sim_SetWfdCapabilities;
    c.q52SetWfdIes = &Q52Sim_SetWfdIes;
    c.q52SetPeers = &Q52Sim_SetPeers;
    c.q52SetDiscoveredDeviceCount = &Q52Sim_SetDiscoveredDeviceCount;
    c.q52SetConnectedPeers = &Q52Sim_SetConnectedPeers;
    c.q52AddTimelineItem = &Q52Sim_AddTimelineItem;
    c.q52DiscoveryPending = &Q52Sim_DiscoveryPending;
    c.q52TimelinePending = &Q52Sim_TimelinePending;
    c.q52ForceCommandReply = &Q52Sim_ForceCommandReply;
    return c;
}

const vellox::sim::Controls g_controls = StandInControls();
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    vellox::sim::Scenario scenario;
    try {
        scenario = vellox::sim::ParseScenario(text);
    } catch (const vellox::sim::ScenarioError& error) {
        TOOL_FUZZ_REQUIRE(error.what()[0] != '\0', "a refusal says why");
        return 0;
    }
    try {
        vellox::sim::ApplyScenario(scenario, g_controls);
    } catch (const vellox::sim::ScenarioError& error) {
        TOOL_FUZZ_REQUIRE(error.what()[0] != '\0', "a refusal says why");
    }
    return 0;
}
