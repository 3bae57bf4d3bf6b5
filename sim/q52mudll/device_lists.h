// What the simulated adapter's device lists (device_lists.cpp: the
// discovered and connected lists served in chunks) give the rest of the
// stand-in (q52mudll.cpp: the entry point and its command table).
#pragma once

#include <sim/q52_sim.h>

namespace q52sim {

// 1212: the next chunk of the discovered list. discoveryStarted says
// whether discovery has started since load or the last reset; before that
// the list is empty.
void ServeDiscoveredList(bool discoveryStarted, const Q52SIM_CALL& call, Q52SIM_REPLY& reply);

// 1215: the next chunk of the connected list.
void ServeConnectedList(const Q52SIM_CALL& call, Q52SIM_REPLY& reply);

// Back to the initial state: default device counts and chunk limit, no
// fetch in progress, request counts zero.
void ResetDeviceLists();

}  // namespace q52sim
