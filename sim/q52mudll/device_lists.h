// What the simulated adapter's device lists (device_lists.cpp: the
// discovered and connected lists served in chunks) give the rest of the
// stand-in (q52mudll.cpp: the entry point and its command table).
#pragma once

#include <sim/q52_sim.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace q52sim {

// One device as the lists carry it (layouts in sim/q52_sim_device_lists.h).
struct DiscoveredDevice {
    std::array<std::uint8_t, 6> address{};
    std::string name;
    std::vector<std::uint8_t> ies;
};

struct ConnectedDevice {
    std::array<std::uint8_t, 6> address{};
    std::string name;  // at most 31 bytes are kept
    std::uint32_t sessionId = 0;
};

// 1212: the next chunk of the discovered list. discoveryStarted says
// whether discovery has started since load or the last reset; before that
// the list is empty.
void ServeDiscoveredList(bool discoveryStarted, const Q52SIM_CALL& call, Q52SIM_REPLY& reply);

// 1215: the next chunk of the connected list.
void ServeConnectedList(const Q52SIM_CALL& call, Q52SIM_REPLY& reply);

// The built-in connected devices as they stand, for the world to take over
// when its timeline first changes the connected list. The count is read
// without the lists' lock: the world asks with its own lock held, which the
// lists' builders take after theirs.
std::vector<ConnectedDevice> BuiltInConnectedDevices();

// Back to the initial state: default device counts and chunk limit, no
// fetch in progress, request counts zero.
void ResetDeviceLists();

}  // namespace q52sim
