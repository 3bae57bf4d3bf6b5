// The stand-ins' control interfaces, found at run time by name in the
// loaded (or loadable) stand-in libraries, so that a program using them
// needs no link to the stand-ins and runs against the vendor's libraries
// too, where none of them exists. Each pointer is null when its function
// is not there.
#pragma once

#include <sim/ketra_sim.h>
#include <sim/nomix_sim.h>
#include <sim/q52_sim.h>
#include <sim/q52_sim_device_lists.h>
#include <sim/q52_sim_world.h>

namespace vellox::sim {

struct Controls {
    // Tracing stand-in.
    decltype(&NomixSim_SetSink) nomixSetSink = nullptr;
    // Management stand-in.
    decltype(&KetraSim_Reset) ketraReset = nullptr;
    decltype(&KetraSim_SetAdapters) ketraSetAdapters = nullptr;
    decltype(&KetraSim_SetReportedCount) ketraSetReportedCount = nullptr;
    decltype(&KetraSim_ForceListResult) ketraForceListResult = nullptr;
    decltype(&KetraSim_ForceRegisterResult) ketraForceRegisterResult = nullptr;
    decltype(&KetraSim_WaitIdle) ketraWaitIdle = nullptr;
    // Driver stand-in.
    decltype(&Q52Sim_Reset) q52Reset = nullptr;
    decltype(&Q52Sim_SetHandler) q52SetHandler = nullptr;
    decltype(&Q52Sim_SetDcmCapable) q52SetDcmCapable = nullptr;
    decltype(&Q52Sim_SetWfdEnabled) q52SetWfdEnabled = nullptr;
    decltype(&Q52Sim_SetWfdVersion) q52SetWfdVersion = nullptr;
    decltype(&Q52Sim_SetWfdCapabilities) q52SetWfdCapabilities = nullptr;
    decltype(&Q52Sim_SetWfdIes) q52SetWfdIes = nullptr;
    decltype(&Q52Sim_SetPeers) q52SetPeers = nullptr;
    decltype(&Q52Sim_SetDiscoveredDeviceCount) q52SetDiscoveredDeviceCount = nullptr;
    decltype(&Q52Sim_SetConnectedPeers) q52SetConnectedPeers = nullptr;
    decltype(&Q52Sim_AddTimelineItem) q52AddTimelineItem = nullptr;
    decltype(&Q52Sim_DiscoveryPending) q52DiscoveryPending = nullptr;
    decltype(&Q52Sim_TimelinePending) q52TimelinePending = nullptr;
    decltype(&Q52Sim_ForceCommandReply) q52ForceCommandReply = nullptr;

    // The simulated world is there: both the management and the driver
    // stand-in can be reset and given a scenario.
    bool WorldPresent() const;
    // Each stand-in's part of it.
    bool ManagementPresent() const;
    bool DriverPresent() const;
};

// Looks every control up (the libraries under their platform names:
// libq52mudll.so, Q52MUDLL.dll, ...). Never fails: what is missing is null.
Controls FindControls();

}  // namespace vellox::sim
