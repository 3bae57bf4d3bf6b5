// Scenario to stand-in controls: one control call per aspect the scenario
// gives.
#include "apply_scenario.h"

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

namespace vellox::sim {

namespace {
// Hands the pointer back so that a control can be checked and called in one expression; the checks
// below use only the throw. `what` completes the error sentence, so it is a noun phrase such as
// "the timeline".
template <typename Function>
Function Need(Function function, const char* what) {
    if (function == nullptr) throw ScenarioError(fmt::format("the stand-ins have no control for {}", what));
    return function;
}

// N is deduced from the array, so the limit follows the record's own field. A longer name is cut
// by bytes: a 10-byte name in an 8-byte field keeps 7 bytes, with the terminator at index 7.
template <std::size_t N>
void CopyName(char (&field)[N], const std::string& name) {
    const std::size_t length = std::min(name.size(), N - 1);
    std::memcpy(field, name.data(), length);
    field[length] = '\0';
}

// Serves both the connected list and the timeline items, so the two describe a device in the same
// way.
Q52SIM_CONNECTED_PEER ToConnected(const ScenarioConnected& peer) {
    Q52SIM_CONNECTED_PEER record{};
    std::copy(peer.mac.begin(), peer.mac.end(), record.abAddress);
    CopyName(record.szName, peer.name);
    record.dwSessionId = peer.sessionId;
    return record;
}

// Check, before anything is changed, that every control the scenario
// needs is there.
void CheckManagementControls(const Scenario& s, const Controls& c) {
    if (!c.ManagementPresent()) throw ScenarioError("the simulated world is not here (the stand-ins' controls were not found)");
    if (s.reportedAdapterCount) Need(c.ketraSetReportedCount, "the reported adapter count");
    if (s.registerResult) Need(c.ketraForceRegisterResult, "a refused registration");
    if (s.adapterListResult) Need(c.ketraForceListResult, "a failing adapter list");
}

// The tests ask whether an aspect is given, not what its value is: a WFD status given as false
// still needs its control. An empty peer list needs the crowd control because it is applied as a
// crowd of 0.
void CheckDriverControls(const Scenario& s, const Controls& c) {
    if (!c.DriverPresent()) throw ScenarioError("the simulated world is not here (the stand-ins' controls were not found)");
    if ((s.peers && s.peers->empty()) || s.generatePeers) Need(c.q52SetDiscoveredDeviceCount, "generated peers");
    if (s.connected) Need(c.q52SetConnectedPeers, "the connected devices");
    if (s.wfdEnabled) Need(c.q52SetWfdEnabled, "WFD status");
    if (s.wfdVersion) Need(c.q52SetWfdVersion, "the WFD version");
    if (s.wfdCapabilities) Need(c.q52SetWfdCapabilities, "WFD capabilities");
    if (s.wfdIes) Need(c.q52SetWfdIes, "WFD information elements");
    if (s.dcmCapable) Need(c.q52SetDcmCapable, "DCM capability");
    if (!s.timeline.empty()) Need(c.q52AddTimelineItem, "the timeline");
    if (!s.commandFailures.empty()) Need(c.q52ForceCommandReply, "command failures");
}
}  // namespace

// Both checks run before the first reset, so a missing control leaves the old world as it was. A
// refusal by a setter comes after the resets and leaves the new world partly applied.
void ApplyScenario(const Scenario& s, const Controls& c) {
    CheckManagementControls(s, c);
    CheckDriverControls(s, c);
    // The driver's world first: its reset stops the old timeline and waits
    // for an announcement in flight, which the management reset then
    // clears from its queue, so that no event of the old world reaches the
    // new one.
    c.q52Reset();
    ApplyManagementPart(s, c);
    ApplyDriverPart(s, c);
}

// Repeats its check so that it can also be called without ApplyScenario.
void ApplyManagementPart(const Scenario& s, const Controls& c) {
    CheckManagementControls(s, c);
    c.ketraReset();

    // A list that is given but empty still makes the call, with a count of 0; an absent list
    // leaves what the reset set up.
    if (s.adapters) {
        std::vector<KETRA_SIM_ADAPTER> adapters;
        for (const ScenarioAdapter& adapter : *s.adapters) {
            KETRA_SIM_ADAPTER record{};
            record.dwAdapterIndex = adapter.index;
            std::copy(adapter.mac.begin(), adapter.mac.end(), record.abMacAddress);
            CopyName(record.szName, adapter.name);
            adapters.push_back(record);
        }
        c.ketraSetAdapters(adapters.data(), static_cast<std::uint32_t>(adapters.size()));
    }
    if (s.reportedAdapterCount) c.ketraSetReportedCount(*s.reportedAdapterCount);
    if (s.registerResult) c.ketraForceRegisterResult(1, *s.registerResult);
    if (s.adapterListResult) c.ketraForceListResult(s.adapterListResult->result, s.adapterListResult->deliverBlock ? 1 : 0);
}

void ApplyDriverPart(const Scenario& s, const Controls& c) {
    CheckDriverControls(s, c);
    c.q52Reset();
    // CheckDriverControls does not require this control, so a null pointer is skipped here instead
    // of refused.
    if (c.q52SetHandler != nullptr) c.q52SetHandler(nullptr, nullptr);

    // No peers of the world: the stand-in's generated crowd serves, of the
    // size asked for, none for "peers": [].
    if (s.generatePeers) c.q52SetDiscoveredDeviceCount(*s.generatePeers);
    // Runs after the generated count, so an empty peer list wins when both are given.
    if (s.peers && s.peers->empty()) c.q52SetDiscoveredDeviceCount(0);
    if (s.peers && !s.peers->empty()) {
        std::vector<Q52SIM_PEER> peers(s.peers->size());
        for (std::size_t i = 0; i < peers.size(); ++i) {
            const ScenarioPeer& peer = (*s.peers)[i];
            std::copy(peer.mac.begin(), peer.mac.end(), peers[i].abAddress);
            CopyName(peers[i].szName, peer.name);
            // A peer without a time is listed from the start. A time of 0 is different: that peer
            // stays hidden until discovery starts, and is then announced as found.
            peers[i].dwFoundAfterMs = peer.foundAfterMs.value_or(Q52SIM_PEER_KNOWN);
            peers[i].dwIesSize = static_cast<std::uint32_t>(peer.ies.size());
            std::copy(peer.ies.begin(), peer.ies.end(), peers[i].abIes);
        }
        if (c.q52SetPeers(peers.data(), static_cast<std::uint32_t>(peers.size())) == 0)
            throw ScenarioError("the driver stand-in refused the peers");
    }
    // An empty list replaces the built-in connected devices with none; an absent one leaves the
    // built-in list serving.
    if (s.connected) {
        std::vector<Q52SIM_CONNECTED_PEER> connected;
        for (const ScenarioConnected& peer : *s.connected) connected.push_back(ToConnected(peer));
        c.q52SetConnectedPeers(connected.data(), static_cast<std::uint32_t>(connected.size()));
    }

    if (s.wfdEnabled) c.q52SetWfdEnabled(*s.wfdEnabled ? 1 : 0);
    if (s.wfdVersion) c.q52SetWfdVersion(s.wfdVersion->data());
    if (s.wfdCapabilities)
        c.q52SetWfdCapabilities(s.wfdCapabilities->data(), static_cast<std::uint32_t>(s.wfdCapabilities->size()));
    if (s.wfdIes && c.q52SetWfdIes(s.wfdIes->data(), static_cast<std::uint32_t>(s.wfdIes->size())) == 0)
        throw ScenarioError("the driver stand-in refused the WFD information elements");
    if (s.dcmCapable) c.q52SetDcmCapable(*s.dcmCapable);

    // Items due at the same time happen in the order added here: with times 500, 200, 500 the
    // second goes first, then the first, then the third. Nothing plays until discovery next
    // starts.
    for (const TimelineItem& item : s.timeline) {
        Q52SIM_TIMELINE_ITEM record{};
        record.dwAfterMs = item.afterMs;
        switch (item.kind) {
        case TimelineItem::Kind::kConnect: record.dwKind = Q52SIM_ITEM_CONNECT; break;
        case TimelineItem::Kind::kDisconnect: record.dwKind = Q52SIM_ITEM_DISCONNECT; break;
        case TimelineItem::Kind::kEvent: record.dwKind = Q52SIM_ITEM_EVENT; break;
        }
        record.peer = ToConnected(item.peer);
        record.event = item.event;
        if (c.q52AddTimelineItem(&record) == 0) throw ScenarioError("the driver stand-in refused a timeline item");
    }

    // Replies are kept per command, so a later entry for the same command replaces the earlier
    // one. With `times` 2 the third call is answered normally; 0 forces every call.
    for (const CommandFailure& failure : s.commandFailures)
        c.q52ForceCommandReply(failure.command, failure.callMade, failure.status, failure.times);
}

}  // namespace vellox::sim
