// The stand-ins' controls taken from the stand-ins linked into this binary
// (a stand-in itself, or a harness that links both), where wfdctl looks
// them up at run time instead. Each function fills one stand-in's part.
#pragma once

#include "standin_controls.h"

namespace vellox::sim {

inline void AddLinkedManagementControls(Controls& c) {
    c.ketraReset = &KetraSim_Reset;
    c.ketraSetAdapters = &KetraSim_SetAdapters;
    c.ketraSetReportedCount = &KetraSim_SetReportedCount;
    c.ketraForceListResult = &KetraSim_ForceListResult;
    c.ketraForceRegisterResult = &KetraSim_ForceRegisterResult;
    c.ketraWaitIdle = &KetraSim_WaitIdle;
}

inline void AddLinkedDriverControls(Controls& c) {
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
}

}  // namespace vellox::sim
