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

SimWorld::SimWorld() {
    // Looked up by the first SimWorld and shared by all later ones; being static, it outlives
    // every controls_ pointer to it.
    static const vellox::sim::Controls controls = vellox::sim::FindControls();
    controls_ = &controls;
}

bool SimWorld::Present() const { return controls_->WorldPresent(); }

void SimWorld::LoadScenarioText(std::string_view json, std::string_view origin) {
    try {
        vellox::sim::ApplyScenario(vellox::sim::ParseScenario(json), *controls_);
    } catch (const vellox::sim::ScenarioError& error) {
        throw UsageError(fmt::format("scenario {}: {}", origin, error.what()));
    }
}

void SimWorld::LoadScenarioFile(const std::string& path, std::string_view what) {
    // The path also serves as the origin, so a scenario error names the file; `what` goes only to
    // the reading step.
    LoadScenarioText(ReadWholeFile(path, what, vellox::sim::kLargestScenarioFile), path);
}

void SimWorld::LoadDefaultScenario() { LoadScenarioText(DefaultScenario(), "(built-in)"); }

bool SimWorld::TraceToStandardError() {
    // Each control may be missing by itself, so this tests the pointer it calls, not Present().
    if (controls_->nomixSetSink == nullptr) return false;
    return controls_->nomixSetSink(NOMIX_SIM_SINK_STDERR, nullptr) != 0;
}

void SimWorld::TraceDiscard() {
    if (controls_->nomixSetSink != nullptr) static_cast<void>(controls_->nomixSetSink(NOMIX_SIM_SINK_DISCARD, nullptr));
}

bool SimWorld::DiscoveryPending() const {
    // Present() comes first, so without the simulated world the control is not called and the
    // answer is false.
    return Present() && controls_->q52DiscoveryPending() != 0;
}

bool SimWorld::TimelinePending() const {
    return Present() && controls_->q52TimelinePending() != 0;
}

void SimWorld::WaitEventsDelivered() const {
    // Without this control it returns at once, having waited for nothing.
    if (controls_->ketraWaitIdle != nullptr) controls_->ketraWaitIdle();
}

std::string_view SimWorld::DefaultScenario() { return vellox::sim::DefaultScenarioJson(); }

}  // namespace wfdctl
