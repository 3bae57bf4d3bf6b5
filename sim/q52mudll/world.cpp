// The simulated world of the driver stand-in (sim/q52_sim_world.h): the
// world's peers and connected devices, the clock that starts with
// discovery, the timeline played after each start, and the replies forced
// for commands.
//
// One worker thread plays the timeline. It sleeps until the next item is
// due, changes the world under the world's lock, then, with no lock held,
// hands the item's announcements to the management stand-in, whose own
// thread delivers them. The worker is started on the first start of
// discovery and lives as long as the process, like the rest of the
// stand-in's state, which is never destroyed: a call during process exit
// still finds it.
#include "world.h"

#include <sim/ketra_sim.h>
#include <sim/q52_sim_world.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "library_symbol.h"

namespace q52sim {
namespace {

using Clock = std::chrono::steady_clock;

struct Peer {
    DiscoveredDevice device;
    std::optional<std::uint32_t> foundAfterMs;  // none: in the list from the start
    bool found = false;
};

struct ForcedReply {
    std::int32_t result = 0;
    std::uint32_t status = 0;
    std::uint32_t remaining = 0;  // 0: every call
};

struct World {
    std::mutex mutex;  // guards everything below
    std::condition_variable changed;
    std::vector<Peer> peers;
    std::optional<std::vector<ConnectedDevice>> connected;
    std::vector<Q52SIM_TIMELINE_ITEM> timeline;
    std::vector<bool> itemDone;  // per timeline item, since the latest start
    bool running = false;        // started and something still to happen
    Clock::time_point start;
    std::uint8_t interfaceAddress[6] = {};
    std::uint32_t announcing = 0;  // announcements taken from the world, not yet handed over
    bool workerStarted = false;
    std::map<std::uint32_t, ForcedReply> forced;
    // How many commands have a forced reply, read without the mutex: most
    // calls find none and need not take it.
    std::atomic<std::size_t> forcedCommands{0};
};

World& TheWorld() {
    static World* world = new World();
    return *world;
}

// The management stand-in's event injection, found at run time so that this
// stand-in also runs beside another management library (then nothing is
// announced).
using InjectEvent = decltype(&KetraSim_InjectEvent);
InjectEvent Injector() {
    static const InjectEvent inject = reinterpret_cast<InjectEvent>(
        vellox::sim::FindLibrarySymbol(VELLOX_SIM_KETRA_LIBRARY, "KetraSim_InjectEvent"));
    return inject;
}

ConnectedDevice FromRecord(const Q52SIM_CONNECTED_PEER& record) {
    ConnectedDevice device;
    std::copy(std::begin(record.abAddress), std::end(record.abAddress), device.address.begin());
    device.name.assign(record.szName, strnlen(record.szName, sizeof(record.szName)));
    device.sessionId = record.dwSessionId;
    return device;
}

OVARN_EVENT Announcement(const World& world, std::uint32_t code, const std::array<std::uint8_t, 6>& peer) {
    OVARN_EVENT event{};
    std::memcpy(event.abInterfaceAddress, world.interfaceAddress, sizeof(event.abInterfaceAddress));
    event.dwEventCode = code;
    std::copy(peer.begin(), peer.end(), event.abEventData);
    return event;
}

bool PeersPending(const World& world) {
    if (!world.running) return false;
    return std::any_of(world.peers.begin(), world.peers.end(), [](const Peer& p) { return p.foundAfterMs && !p.found; });
}

bool ItemsPending(const World& world) {
    return world.running && std::find(world.itemDone.begin(), world.itemDone.end(), false) != world.itemDone.end();
}

// The earliest time something is due; none when nothing is left.
std::optional<Clock::time_point> NextDue(const World& world) {
    std::optional<Clock::time_point> due;
    const auto consider = [&](std::uint32_t afterMs) {
        const Clock::time_point at = world.start + std::chrono::milliseconds(afterMs);
        if (!due || at < *due) due = at;
    };
    for (const Peer& peer : world.peers) {
        if (peer.foundAfterMs && !peer.found) consider(*peer.foundAfterMs);
    }
    for (std::size_t i = 0; i < world.timeline.size(); ++i) {
        if (!world.itemDone[i]) consider(world.timeline[i].dwAfterMs);
    }
    return due;
}

// Carries out everything due by `now` in the order of its times (peers
// before timeline items at the same time, each in scenario order), however
// late the worker woke, and collects what is to be announced.
void Happen(World& world, Clock::time_point now, std::vector<OVARN_EVENT>& announcements) {
    struct Due {
        std::uint32_t afterMs;
        bool peer;
        std::size_t index;
    };
    std::vector<Due> due;
    const auto dueBy = [&](std::uint32_t afterMs) { return world.start + std::chrono::milliseconds(afterMs) <= now; };
    for (std::size_t i = 0; i < world.peers.size(); ++i) {
        const Peer& peer = world.peers[i];
        if (peer.foundAfterMs && !peer.found && dueBy(*peer.foundAfterMs)) due.push_back({*peer.foundAfterMs, true, i});
    }
    for (std::size_t i = 0; i < world.timeline.size(); ++i) {
        if (!world.itemDone[i] && dueBy(world.timeline[i].dwAfterMs)) due.push_back({world.timeline[i].dwAfterMs, false, i});
    }
    std::stable_sort(due.begin(), due.end(), [](const Due& a, const Due& b) { return a.afterMs < b.afterMs; });

    for (const Due& d : due) {
        if (d.peer) {
            Peer& peer = world.peers[d.index];
            peer.found = true;
            announcements.push_back(Announcement(world, Q52SIM_EVENT_DEVICE_FOUND, peer.device.address));
            continue;
        }
        world.itemDone[d.index] = true;
        const Q52SIM_TIMELINE_ITEM& item = world.timeline[d.index];
        if (item.dwKind == Q52SIM_ITEM_EVENT) {
            announcements.push_back(item.event);
            continue;
        }
        // The built-in list serves until the timeline first changes it; the
        // world then takes it over, built-in devices included.
        if (!world.connected) world.connected = BuiltInConnectedDevices();
        auto& connected = *world.connected;
        const ConnectedDevice device = FromRecord(item.peer);
        const auto same = [&](const ConnectedDevice& c) { return c.address == device.address; };
        if (item.dwKind == Q52SIM_ITEM_CONNECT) {
            const auto it = std::find_if(connected.begin(), connected.end(), same);
            if (it == connected.end()) {
                connected.push_back(device);
            } else {
                *it = device;
            }
            announcements.push_back(Announcement(world, Q52SIM_EVENT_DEVICE_CONNECTED, device.address));
        } else if (item.dwKind == Q52SIM_ITEM_DISCONNECT) {
            connected.erase(std::remove_if(connected.begin(), connected.end(), same), connected.end());
            announcements.push_back(Announcement(world, Q52SIM_EVENT_DEVICE_DISCONNECTED, device.address));
        }
    }
}

void PlayTimeline() {
    World& world = TheWorld();
    std::unique_lock lock(world.mutex);
    for (;;) {
        if (!world.running) {
            world.changed.wait(lock);
            continue;
        }
        const std::optional<Clock::time_point> due = NextDue(world);
        if (!due) {
            world.running = false;
            world.changed.notify_all();
            continue;
        }
        if (Clock::now() < *due) {
            world.changed.wait_until(lock, *due);
            continue;
        }
        std::vector<OVARN_EVENT> announcements;
        Happen(world, Clock::now(), announcements);
        world.announcing += static_cast<std::uint32_t>(announcements.size());
        lock.unlock();
        if (const InjectEvent inject = Injector()) {
            for (const OVARN_EVENT& event : announcements) static_cast<void>(inject(&event));
        }
        lock.lock();
        world.announcing -= static_cast<std::uint32_t>(announcements.size());
        world.changed.notify_all();
    }
}

}  // namespace

void StartWorldClock(const Q52SIM_CALL& call) {
    World& world = TheWorld();
    const std::lock_guard lock(world.mutex);
    world.start = Clock::now();
    if (call.mac != nullptr) std::memcpy(world.interfaceAddress, call.mac, sizeof(world.interfaceAddress));
    std::fill(world.itemDone.begin(), world.itemDone.end(), false);
    world.running = true;
    if (!world.workerStarted) {
        std::thread(PlayTimeline).detach();
        world.workerStarted = true;
    }
    world.changed.notify_all();
}

bool WorldDiscoveredDevices(std::vector<DiscoveredDevice>& devices) {
    World& world = TheWorld();
    const std::lock_guard lock(world.mutex);
    if (world.peers.empty()) return false;
    devices.clear();
    for (const Peer& peer : world.peers) {
        if (!peer.foundAfterMs || peer.found) devices.push_back(peer.device);
    }
    return true;
}

bool WorldConnectedDevices(std::vector<ConnectedDevice>& devices) {
    World& world = TheWorld();
    const std::lock_guard lock(world.mutex);
    if (!world.connected) return false;
    devices = *world.connected;
    return true;
}

bool TakeForcedReply(const Q52SIM_CALL& call, Q52SIM_REPLY& reply) {
    World& world = TheWorld();
    if (world.forcedCommands.load(std::memory_order_acquire) == 0) return false;
    const std::lock_guard lock(world.mutex);
    const auto forced = world.forced.find(call.command);
    if (forced == world.forced.end()) return false;
    reply.result = forced->second.result;
    reply.status = forced->second.status;
    reply.bytesReturned = 0;
    if (forced->second.remaining != 0 && --forced->second.remaining == 0) {
        world.forced.erase(forced);
        world.forcedCommands.store(world.forced.size(), std::memory_order_release);
    }
    return true;
}

void ResetWorld() {
    World& world = TheWorld();
    std::unique_lock lock(world.mutex);
    // An announcement of the old world still on its way to the management
    // stand-in reaches it before this returns, so that clearing that
    // stand-in's queue afterwards leaves nothing of the old world behind.
    // The hand-over only queues: it never calls back into this stand-in.
    world.changed.wait(lock, [&] { return world.announcing == 0; });
    world.peers.clear();
    world.connected.reset();
    world.timeline.clear();
    world.itemDone.clear();
    world.forced.clear();
    world.forcedCommands.store(0, std::memory_order_release);
    world.running = false;
    world.changed.notify_all();
}

}  // namespace q52sim

extern "C" {

SIM_API int Q52Sim_SetPeers(const Q52SIM_PEER* peers, uint32_t count) {
    std::vector<q52sim::Peer> world;
    for (uint32_t i = 0; peers != nullptr && i < count; ++i) {
        const Q52SIM_PEER& record = peers[i];
        if (record.dwIesSize > Q52SIM_PEER_IES_MAX) return 0;
        q52sim::Peer peer;
        std::copy(std::begin(record.abAddress), std::end(record.abAddress), peer.device.address.begin());
        peer.device.name.assign(record.szName, strnlen(record.szName, sizeof(record.szName)));
        peer.device.ies.assign(record.abIes, record.abIes + record.dwIesSize);
        if (record.dwFoundAfterMs != Q52SIM_PEER_KNOWN) peer.foundAfterMs = record.dwFoundAfterMs;
        world.push_back(std::move(peer));
    }
    q52sim::World& state = q52sim::TheWorld();
    const std::lock_guard lock(state.mutex);
    state.peers = std::move(world);
    state.changed.notify_all();
    return 1;
}

SIM_API void Q52Sim_SetConnectedPeers(const Q52SIM_CONNECTED_PEER* peers, uint32_t count) {
    std::vector<q52sim::ConnectedDevice> devices;
    for (uint32_t i = 0; peers != nullptr && i < count; ++i) devices.push_back(q52sim::FromRecord(peers[i]));
    q52sim::World& state = q52sim::TheWorld();
    const std::lock_guard lock(state.mutex);
    state.connected = std::move(devices);
}

SIM_API int Q52Sim_AddTimelineItem(const Q52SIM_TIMELINE_ITEM* item) {
    if (item == nullptr) return 0;
    if (item->dwKind != Q52SIM_ITEM_CONNECT && item->dwKind != Q52SIM_ITEM_DISCONNECT &&
        item->dwKind != Q52SIM_ITEM_EVENT) {
        return 0;
    }
    q52sim::World& state = q52sim::TheWorld();
    const std::lock_guard lock(state.mutex);
    state.timeline.push_back(*item);
    // Not due before the next start of discovery.
    state.itemDone.push_back(true);
    return 1;
}

SIM_API int Q52Sim_DiscoveryPending(void) {
    q52sim::World& state = q52sim::TheWorld();
    const std::lock_guard lock(state.mutex);
    return q52sim::PeersPending(state) || state.announcing != 0 ? 1 : 0;
}

SIM_API int Q52Sim_TimelinePending(void) {
    q52sim::World& state = q52sim::TheWorld();
    const std::lock_guard lock(state.mutex);
    return q52sim::PeersPending(state) || q52sim::ItemsPending(state) || state.announcing != 0 ? 1 : 0;
}

SIM_API void Q52Sim_ForceCommandReply(uint32_t command, int32_t result, uint32_t status, uint32_t times) {
    q52sim::World& state = q52sim::TheWorld();
    const std::lock_guard lock(state.mutex);
    state.forced[command] = q52sim::ForcedReply{result, status, times};
    state.forcedCommands.store(state.forced.size(), std::memory_order_release);
}

}  // extern "C"
