// The simulated world through the scenario library: its controls are found
// once, at start, and used only when the stand-ins are present.
#include "sim_world.h"

#include <fmt/format.h>

#include "apply_scenario.h"
#include "errors.h"
#include "files.h"
#include "scenario.h"
#include "standin_controls.h"

namespace wfdctl {

struct SimWorld::Controls {
    vellox::sim::Controls found = vellox::sim::FindControls();
};

SimWorld::SimWorld() {
    static const Controls controls;
    controls_ = &controls;
}

bool SimWorld::Present() const { return controls_->found.WorldPresent(); }

void SimWorld::LoadScenarioText(std::string_view json, std::string_view origin) {
    try {
        vellox::sim::ApplyScenario(vellox::sim::ParseScenario(json), controls_->found);
    } catch (const vellox::sim::ScenarioError& error) {
        throw UsageError(fmt::format("scenario {}: {}", origin, error.what()));
    }
}

void SimWorld::LoadScenarioFile(const std::string& path) {
    LoadScenarioText(ReadWholeFile(path, "--scenario"), path);
}

void SimWorld::LoadDefaultScenario() { LoadScenarioText(DefaultScenario(), "(built-in)"); }

bool SimWorld::TraceToStandardError() {
    if (controls_->found.nomixSetSink == nullptr) return false;
    return controls_->found.nomixSetSink(NOMIX_SIM_SINK_STDERR, nullptr) != 0;
}

bool SimWorld::DiscoveryPending() const {
    return Present() && controls_->found.q52DiscoveryPending() != 0;
}

bool SimWorld::TimelinePending() const {
    return Present() && controls_->found.q52TimelinePending() != 0;
}

void SimWorld::WaitEventsDelivered() const {
    if (controls_->found.ketraWaitIdle != nullptr) controls_->found.ketraWaitIdle();
}

std::string_view SimWorld::DefaultScenario() { return vellox::sim::DefaultScenarioJson(); }

}  // namespace wfdctl
