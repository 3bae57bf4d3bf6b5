// The simulated adapter's device lists: the discovered and the connected
// list, each built when a fetch starts (from the simulated world's devices
// when it has some, world.h) and served chunk by chunk, with their part of
// the control interface (sim/q52_sim_device_lists.h, which gives the
// layouts).
#include "device_lists.h"

#include <sim/q52_sim_device_lists.h>

#include "world.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace q52sim {
namespace {

// Three 32-bit words that Serve writes ahead of the data: the whole block's size, this chunk's
// size, and 1 while more chunks follow.
constexpr std::uint32_t kChunkHeadSize = 12;
// Zero bytes closing the discovered block, so an empty list still takes 8 + 136 = 144 bytes.
constexpr std::size_t kDiscoveredTrailerSize = 136;
constexpr std::size_t kConnectedNameSize = 32;
constexpr std::uint32_t kSessionIdBase = 0x5E550000u;

// One list's fetch: the block being served and how far it has gone.
struct ListFetch {
    std::vector<std::uint8_t> block;
    // Bytes of the block already served. It never passes block.size(), which keeps the subtraction
    // in Serve from wrapping.
    std::size_t position = 0;
    bool inProgress = false;
    // Counts refused requests too, and a new fetch does not clear it.
    std::uint32_t requests = 0;
};

struct Lists {
    std::mutex mutex;  // guards everything below
    std::uint32_t discoveredDevices = Q52SIM_DEFAULT_DISCOVERED_DEVICES;
    // Also read without the mutex (BuiltInConnectedDevices).
    std::atomic<std::uint32_t> connectedDevices{Q52SIM_DEFAULT_CONNECTED_DEVICES};
    std::uint32_t chunkLimit = Q52SIM_MAX_LIST_CHUNK;
    std::int32_t lastListOption = 0;
    ListFetch discovered;
    ListFetch connected;
};

// Created on first use and never destroyed, like the rest of the stand-in.
Lists& TheLists() {
    static Lists* lists = new Lists();
    return *lists;
}

// Appends the lowest byte first whatever the host's byte order: 0x01020304 goes out as 04 03 02
// 01.
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Overwrites in the same byte order as PutU32. The four bytes from `at` must already exist, as
// nothing here grows the vector.
void PatchU32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The index goes high byte first into the last two bytes, so 258 ends in 01 02. Only its low 16
// bits count: addresses repeat from index 65536.
std::array<std::uint8_t, 6> Address(std::uint8_t kind, std::uint32_t index) {
    return {0x02, 0x57, kind, 0x44, static_cast<std::uint8_t>((index >> 8) & 0xFF), static_cast<std::uint8_t>(index & 0xFF)};
}

// The two kinds differ so that a discovered and a connected device with the same index never share
// an address.
constexpr std::uint8_t kDiscoveredAddressKind = 0x46;
constexpr std::uint8_t kConnectedAddressKind = 0x43;

// Built-in device i: a source when i is even, a primary sink when odd.
DiscoveredDevice BuiltInDiscovered(std::uint32_t index) {
    DiscoveredDevice device;
    device.address = Address(kDiscoveredAddressKind, index);
    device.name = "Sim WFD Device " + std::to_string(index);
    const bool source = index % 2 == 0;
    const std::uint8_t ieHead[] = {0xDD, 0x00, 0x50, 0x6F, 0x9A, 0x0A};
    device.ies.assign(std::begin(ieHead), std::end(ieHead));
    // The second and third bytes hold the length of what follows, high byte first: 6 here. Adding
    // or dropping a byte means changing them as well.
    const std::uint8_t deviceInformation[] = {0x00, 0x00, 0x06, 0x00, static_cast<std::uint8_t>(source ? 0x10 : 0x11),
                                              0x1C, 0x44, 0x00, 0x32};
    device.ies.insert(device.ies.end(), std::begin(deviceInformation), std::end(deviceInformation));
    if (source) {
        const std::uint8_t bssidHead[] = {0x01, 0x00, 0x06};
        device.ies.insert(device.ies.end(), std::begin(bssidHead), std::end(bssidHead));
        device.ies.insert(device.ies.end(), device.address.begin(), device.address.end());
    }
    // The length byte covers all that follows it, so it can be set only once the optional part is
    // in: 24 - 2 = 22 for a source, 15 - 2 = 13 for a sink.
    device.ies[1] = static_cast<std::uint8_t>(device.ies.size() - 2);
    return device;
}

ConnectedDevice BuiltInConnected(std::uint32_t index) {
    return ConnectedDevice{Address(kConnectedAddressKind, index), "Sim WFD Peer " + std::to_string(index),
                           kSessionIdBase + index};
}

// Entries vary in size and follow each other without padding, so a reader steps by the length,
// which counts its own four bytes. Built-in device 0 takes 4 + 6 + 2 + 16 + 1 + 24 = 53 bytes,
// device 1 takes 44.
void AppendDiscoveredEntry(std::vector<std::uint8_t>& block, const DiscoveredDevice& device) {
    const std::size_t start = block.size();
    PutU32(block, 0);  // the entry length, patched below
    block.insert(block.end(), device.address.begin(), device.address.end());
    block.insert(block.end(), 2, 0);
    block.insert(block.end(), device.name.begin(), device.name.end());
    block.push_back(0);
    block.insert(block.end(), device.ies.begin(), device.ies.end());
    PatchU32(block, start, static_cast<std::uint32_t>(block.size() - start));
}

// The discovered list: the world's devices when it has peers, else
// `builtIn` built-in devices.
std::vector<std::uint8_t> BuildDiscoveredList(std::uint32_t builtIn) {
    std::vector<DiscoveredDevice> devices;
    // When the world supplies the devices, `builtIn` is ignored, even if it is 0.
    if (!WorldDiscoveredDevices(devices)) {
        for (std::uint32_t i = 0; i < builtIn; ++i) devices.push_back(BuiltInDiscovered(i));
    }
    std::vector<std::uint8_t> block;
    PutU32(block, static_cast<std::uint32_t>(devices.size()));
    PutU32(block, 0);
    for (const DiscoveredDevice& device : devices) AppendDiscoveredEntry(block, device);
    block.insert(block.end(), kDiscoveredTrailerSize, 0);
    return block;
}

std::vector<ConnectedDevice> BuiltInConnectedDevices(std::uint32_t count) {
    std::vector<ConnectedDevice> devices;
    for (std::uint32_t j = 0; j < count; ++j) devices.push_back(BuiltInConnected(j));
    return devices;
}

// The connected list: the world's devices when it has set them, else
// `builtIn` built-in devices.
std::vector<std::uint8_t> BuildConnectedList(std::uint32_t builtIn) {
    std::vector<ConnectedDevice> devices;
    if (!WorldConnectedDevices(devices)) devices = BuiltInConnectedDevices(builtIn);
    std::vector<std::uint8_t> block;
    PutU32(block, static_cast<std::uint32_t>(devices.size()));
    // Unlike discovered entries these have a fixed size, 6 + 2 + 32 + 4 = 44 bytes, and no trailer
    // follows: two devices make a block of 4 + 88 = 92 bytes.
    for (const ConnectedDevice& device : devices) {
        block.insert(block.end(), device.address.begin(), device.address.end());
        block.insert(block.end(), 2, 0);
        char name[kConnectedNameSize] = {};
        // Copying at most 31 bytes into the zeroed array keeps a terminating zero after the
        // longest name.
        std::memcpy(name, device.name.data(), std::min(device.name.size(), kConnectedNameSize - 1));
        block.insert(block.end(), std::begin(name), std::end(name));
        PutU32(block, device.sessionId);
    }
    return block;
}

// A missing or short request reads as 0, which asks to go on with the current fetch. The copy
// avoids relying on the request's alignment.
std::uint32_t StartFlag(const Q52SIM_CALL& call) {
    std::uint32_t flag = 0;
    if (call.request != nullptr && call.requestSize >= sizeof(flag)) std::memcpy(&flag, call.request, sizeof(flag));
    return flag;
}

// Answers one request of a list: a start flag begins a new fetch of the
// block `build` makes; otherwise the fetch in progress goes on.
template <typename Build>
void Serve(ListFetch& fetch, std::uint32_t chunkLimit, const Q52SIM_CALL& call, Q52SIM_REPLY& reply,
           const Build& build) {
    ++fetch.requests;
    if (StartFlag(call) != 0) {
        // The block is a snapshot: later changes to the devices show only in the next fetch. A
        // start flag during a fetch drops the old one and begins again at position 0.
        fetch.block = build();
        fetch.position = 0;
        fetch.inProgress = true;
    } else if (!fetch.inProgress) {
        reply.result = 0;
        reply.status = Q52SIM_STATUS_NO_LIST_FETCH;
        return;
    }
    // Must come before the capacity is worked out, as the unsigned subtraction would wrap for a
    // response under 12 bytes. Such a request also ends the fetch, so the caller has to start
    // anew.
    if (call.response == nullptr || call.responseSize < kChunkHeadSize) {
        fetch.inProgress = false;
        reply.result = 0;
        reply.status = Q52SIM_STATUS_NO_LIST_FETCH;
        return;
    }
    // A response of exactly 12 bytes leaves capacity 0: it gets the head alone, with the more flag
    // still set, and the position stays.
    const std::size_t capacity = std::min<std::size_t>(chunkLimit, call.responseSize - kChunkHeadSize);
    const std::size_t chunk = std::min(fetch.block.size() - fetch.position, capacity);
    const bool more = fetch.position + chunk < fetch.block.size();
    std::vector<std::uint8_t> head;
    PutU32(head, static_cast<std::uint32_t>(fetch.block.size()));
    PutU32(head, static_cast<std::uint32_t>(chunk));
    PutU32(head, more ? 1u : 0u);
    std::memcpy(call.response, head.data(), head.size());
    if (chunk != 0) std::memcpy(call.response + kChunkHeadSize, fetch.block.data() + fetch.position, chunk);
    fetch.position += chunk;
    // After the last chunk, a request without the start flag is answered with
    // Q52SIM_STATUS_NO_LIST_FETCH.
    fetch.inProgress = more;
    reply.bytesReturned = static_cast<std::uint32_t>(kChunkHeadSize + chunk);
}

}  // namespace

// Locking lists.mutex here could deadlock: a thread building a list may hold it while waiting for
// the world's lock, which this caller holds.
std::vector<ConnectedDevice> BuiltInConnectedDevices() {
    return BuiltInConnectedDevices(TheLists().connectedDevices.load());
}

void ServeDiscoveredList(bool discoveryStarted, const Q52SIM_CALL& call, Q52SIM_REPLY& reply) {
    Lists& lists = TheLists();
    const std::lock_guard lock(lists.mutex);
    // Taken from bytes 4 to 7 of any request long enough, continuing ones included. A shorter
    // request leaves the earlier value.
    if (call.request != nullptr && call.requestSize >= 8) std::memcpy(&lists.lastListOption, call.request + 4, 4);
    // Matters only if this request starts a fetch, since Serve calls the builder only then.
    const std::uint32_t devices = discoveryStarted ? lists.discoveredDevices : 0;
    Serve(lists.discovered, lists.chunkLimit, call, reply, [devices] { return BuildDiscoveredList(devices); });
}

void ServeConnectedList(const Q52SIM_CALL& call, Q52SIM_REPLY& reply) {
    Lists& lists = TheLists();
    const std::lock_guard lock(lists.mutex);
    const std::uint32_t devices = lists.connectedDevices;
    Serve(lists.connected, lists.chunkLimit, call, reply, [devices] { return BuildConnectedList(devices); });
}

// A fetch cut off here cannot be continued: the next request needs the start flag.
void ResetDeviceLists() {
    Lists& lists = TheLists();
    const std::lock_guard lock(lists.mutex);
    lists.discoveredDevices = Q52SIM_DEFAULT_DISCOVERED_DEVICES;
    lists.connectedDevices = Q52SIM_DEFAULT_CONNECTED_DEVICES;
    lists.chunkLimit = Q52SIM_MAX_LIST_CHUNK;
    lists.lastListOption = 0;
    lists.discovered = ListFetch{};
    lists.connected = ListFetch{};
}

}  // namespace q52sim

extern "C" {

SIM_API void Q52Sim_SetDiscoveredDeviceCount(uint32_t count) {
    q52sim::Lists& lists = q52sim::TheLists();
    const std::lock_guard lock(lists.mutex);
    // Cut, so that a count near the top of the range asks for no list
    // beyond memory: each device costs some hundred bytes.
    lists.discoveredDevices = std::min(count, Q52SIM_MAX_LIST_DEVICES);
}

SIM_API void Q52Sim_SetConnectedDeviceCount(uint32_t count) {
    q52sim::Lists& lists = q52sim::TheLists();
    const std::lock_guard lock(lists.mutex);
    lists.connectedDevices = std::min(count, Q52SIM_MAX_LIST_DEVICES);
}

// Bounds the data after the head, not the head itself, and 0 restores the maximum. Serve reads it
// on every request, so a change also affects a fetch under way.
SIM_API void Q52Sim_SetListChunkLimit(uint32_t bytes) {
    q52sim::Lists& lists = q52sim::TheLists();
    const std::lock_guard lock(lists.mutex);
    lists.chunkLimit = bytes == 0 ? Q52SIM_MAX_LIST_CHUNK : std::min(bytes, Q52SIM_MAX_LIST_CHUNK);
}

// Builds the list afresh, leaving fetches, request counts and the last option alone.
// ServeDiscoveredList is entered with the adapter's lock held and then takes the lists' lock, so
// the opposite order here could deadlock.
SIM_API uint32_t Q52Sim_CopyDeviceList(uint32_t command, void* buffer, uint32_t size) {
    // Read before taking the lists' lock: the adapter's own lock is never
    // taken while it is held.
    const bool discoveryStarted = Q52Sim_DiscoveryStarted() != 0;
    q52sim::Lists& lists = q52sim::TheLists();
    std::vector<std::uint8_t> block;
    {
        const std::lock_guard lock(lists.mutex);
        if (command == Q52SIM_COMMAND_GET_DISCOVERED_LIST) {
            block = q52sim::BuildDiscoveredList(discoveryStarted ? lists.discoveredDevices : 0);
        } else if (command == Q52SIM_COMMAND_GET_CONNECTED_LIST) {
            block = q52sim::BuildConnectedList(lists.connectedDevices);
        } else {
            return 0;
        }
    }
    // Copies what fits but returns the full size, so a null buffer asks for the size. A known list
    // never gives 0: an empty connected one is 4 bytes.
    if (buffer != nullptr) std::memcpy(buffer, block.data(), std::min<std::size_t>(size, block.size()));
    return static_cast<uint32_t>(block.size());
}

SIM_API uint32_t Q52Sim_ListRequestCount(uint32_t command) {
    q52sim::Lists& lists = q52sim::TheLists();
    const std::lock_guard lock(lists.mutex);
    if (command == Q52SIM_COMMAND_GET_DISCOVERED_LIST) return lists.discovered.requests;
    if (command == Q52SIM_COMMAND_GET_CONNECTED_LIST) return lists.connected.requests;
    return 0;
}

SIM_API int32_t Q52Sim_LastListOption(void) {
    q52sim::Lists& lists = q52sim::TheLists();
    const std::lock_guard lock(lists.mutex);
    return lists.lastListOption;
}

}  // extern "C"
