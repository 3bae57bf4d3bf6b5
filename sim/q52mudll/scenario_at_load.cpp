// The driver stand-in's part of the scenario, put in place when the
// stand-in loads (sim/scenario/at_load.h).
#include "at_load.h"

namespace {
vellox::sim::Controls OwnControls() {
    vellox::sim::Controls c;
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

// Initialised when the library loads; the stand-in's own state is made on
// first use, so it is there for this.
const bool g_scenarioInPlace =
    (vellox::sim::PutScenarioInPlaceAtLoad("Q52MUDLL", &vellox::sim::ApplyDriverPart, OwnControls()), true);
}  // namespace
