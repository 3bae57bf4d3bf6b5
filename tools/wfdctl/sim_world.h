// The simulated world, when wfdctl runs against the stand-ins: their
// control interfaces are looked up at run time, so that against the real
// vendor libraries (which have none) wfdctl uses Vellox's exports alone.
#pragma once

#include <string>
#include <string_view>

namespace vellox::sim {
struct Controls;
}

namespace wfdctl {

class SimWorld {
public:
    // Looks the control interfaces up; nothing is changed yet.
    SimWorld();

    // True when the stand-ins' control interfaces were found.
    bool Present() const;

    // Puts a scenario in place (the stand-ins start again from it). Throws
    // UsageError when the scenario cannot be read or the stand-ins are
    // absent.
    // `what` names where the path came from in messages ("--scenario").
    void LoadScenarioFile(const std::string& path, std::string_view what);
    void LoadScenarioText(std::string_view json, std::string_view origin);
    void LoadDefaultScenario();

    // Sends the library's trace lines to standard error; false when the
    // tracing library has no such control.
    bool TraceToStandardError();
    // Drops the trace lines again, as the tracing stand-in does from its load.
    void TraceDiscard();

    // Discovery in the simulated world: true while peers of the scenario are
    // still to be found; WaitEventsDelivered returns once every event
    // announced so far has been delivered.
    bool DiscoveryPending() const;
    // True while anything of the scenario's timeline is still to happen.
    bool TimelinePending() const;
    void WaitEventsDelivered() const;

    // The embedded default scenario, as JSON text.
    static std::string_view DefaultScenario();

private:
    const vellox::sim::Controls* controls_;
};

}  // namespace wfdctl
