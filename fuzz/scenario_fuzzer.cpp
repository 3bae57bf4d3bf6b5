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
#include "linked_controls.h"
#include "scenario.h"
#include "support/tool_fuzz.h"

using namespace vellox::fuzz;

namespace {
vellox::sim::Controls StandInControls() {
    vellox::sim::Controls c;
    vellox::sim::AddLinkedManagementControls(c);
    vellox::sim::AddLinkedDriverControls(c);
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
