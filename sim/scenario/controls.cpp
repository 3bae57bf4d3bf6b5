// Run-time lookup of the stand-ins' controls.
#include "standin_controls.h"

#include "library_symbol.h"

namespace vellox::sim {

namespace {
// Function is deduced from the field, so the cast takes whatever type the field declares. Nothing
// compares that type with the symbol's real signature: a field and the name passed with it must be
// kept in step by hand. A null lookup result leaves the field null.
template <typename Function>
void Find(Function& slot, const char* library, const char* symbol) {
    slot = reinterpret_cast<Function>(FindLibrarySymbol(library, symbol));
}
}  // namespace

// Tests two controls only, so true does not mean that the others, such as ketraForceListResult,
// were found; check those for null before a call.
bool Controls::ManagementPresent() const { return ketraReset != nullptr && ketraSetAdapters != nullptr; }

bool Controls::DriverPresent() const {
    return q52Reset != nullptr && q52SetPeers != nullptr && q52DiscoveryPending != nullptr && q52TimelinePending != nullptr;
}

bool Controls::WorldPresent() const { return ManagementPresent() && DriverPresent(); }

// Each control is looked up on its own, so one that is absent does not stop the rest, and the
// result may be partly filled.
Controls FindControls() {
    constexpr const char* nomix = VELLOX_SIM_NOMIX_LIBRARY;
    constexpr const char* ketra = VELLOX_SIM_KETRA_LIBRARY;
    constexpr const char* q52 = VELLOX_SIM_Q52_LIBRARY;
    Controls c;
    Find(c.nomixSetSink, nomix, "NomixSim_SetSink");
    Find(c.ketraReset, ketra, "KetraSim_Reset");
    Find(c.ketraSetAdapters, ketra, "KetraSim_SetAdapters");
    Find(c.ketraSetReportedCount, ketra, "KetraSim_SetReportedCount");
    Find(c.ketraForceListResult, ketra, "KetraSim_ForceListResult");
    Find(c.ketraForceRegisterResult, ketra, "KetraSim_ForceRegisterResult");
    Find(c.ketraWaitIdle, ketra, "KetraSim_WaitIdle");
    Find(c.q52Reset, q52, "Q52Sim_Reset");
    Find(c.q52SetHandler, q52, "Q52Sim_SetHandler");
    Find(c.q52SetDcmCapable, q52, "Q52Sim_SetDcmCapable");
    Find(c.q52SetWfdEnabled, q52, "Q52Sim_SetWfdEnabled");
    Find(c.q52SetWfdVersion, q52, "Q52Sim_SetWfdVersion");
    Find(c.q52SetWfdCapabilities, q52, "Q52Sim_SetWfdCapabilities");
    Find(c.q52SetWfdIes, q52, "Q52Sim_SetWfdIes");
    Find(c.q52SetPeers, q52, "Q52Sim_SetPeers");
    Find(c.q52SetDiscoveredDeviceCount, q52, "Q52Sim_SetDiscoveredDeviceCount");
    Find(c.q52SetConnectedPeers, q52, "Q52Sim_SetConnectedPeers");
    Find(c.q52AddTimelineItem, q52, "Q52Sim_AddTimelineItem");
    Find(c.q52DiscoveryPending, q52, "Q52Sim_DiscoveryPending");
    Find(c.q52TimelinePending, q52, "Q52Sim_TimelinePending");
    Find(c.q52ForceCommandReply, q52, "Q52Sim_ForceCommandReply");
    return c;
}

}  // namespace vellox::sim
