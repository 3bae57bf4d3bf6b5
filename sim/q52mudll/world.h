// What the simulated world (world.cpp: the peers found over time, the
// connected devices, the timeline, forced replies; sim/q52_sim_world.h)
// gives the rest of the stand-in: the device lists ask it for the world's
// devices, the command table tells it when discovery starts and asks it for
// forced replies.
#pragma once

#include <sim/q52_sim.h>

#include <vector>

#include "device_lists.h"

namespace q52sim {

// Discovery started (command 1221): the world's clock starts again; the
// world's events are announced on the interface `call.mac`.
void StartWorldClock(const Q52SIM_CALL& call);

// The discovered devices the world has in its list, in order; false when
// the world has no peers (the built-in list serves).
bool WorldDiscoveredDevices(std::vector<DiscoveredDevice>& devices);
// The connected devices; false when the world has set none (the built-in
// list serves).
bool WorldConnectedDevices(std::vector<ConnectedDevice>& devices);

// A reply forced for this call's command: fills `reply` (no response
// bytes) and returns true, counting the call against the times given.
bool TakeForcedReply(const Q52SIM_CALL& call, Q52SIM_REPLY& reply);

// Back to no world: no peers, no connected devices of its own, no timeline,
// no forced replies, the clock stopped.
void ResetWorld();

}  // namespace q52sim
