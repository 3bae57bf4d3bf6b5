// Puts a scenario in place in the stand-ins, through their controls.
#pragma once

#include "standin_controls.h"
#include "scenario.h"

namespace vellox::sim {

// Returns the management and driver stand-ins to their built-in world, then
// sets what the scenario gives. Throws ScenarioError when the world is not
// there or lacks a control the scenario needs (nothing is set then beyond
// the reset). The tracing stand-in's sink is left as it is.
void ApplyScenario(const Scenario& scenario, const Controls& controls);

// One stand-in's part alone (the management stand-in's: adapters and its
// forced results; the driver stand-in's: everything else), through that
// stand-in's controls only, so that each stand-in can put its part in place
// itself when it loads. Resets that stand-in first; throws as above.
void ApplyManagementPart(const Scenario& scenario, const Controls& controls);
void ApplyDriverPart(const Scenario& scenario, const Controls& controls);

}  // namespace vellox::sim
