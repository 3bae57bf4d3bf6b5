// The second process of the cross-process device-list tests: fetches one
// list through the exports against a driver of its own, and tells the
// first process, through marker files in a folder they share, how far it
// has got.
//
//   device_lists_peer follow <discovered|connected> <folder>
//       writes "follower-started" (holding its process and thread ids,
//       "<process> <thread>"), fetches the list (its first request
//       writes "follower-first-request"), then writes "follower-done"
//       holding the result and the size.
//   device_lists_peer die-holding <discovered|connected> <folder>
//       fetches the list; its first request, made while the process holds
//       the list's machine-wide mutex, writes "holder-inside" and ends the
//       process on the spot.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sim/ketra_sim.h>
#include <sim/q52_sim.h>
#include <vellox/vellox.h>

#include "support/thread_sleep.h"
#include "wfd/device_lists_blocks.h"

namespace {

namespace lists = vellox::test::lists;

constexpr std::uint32_t kBlockSize = 600;
constexpr std::uint32_t kChunk = 200;
constexpr int kDiedHolding = 3;

struct Peer {
    std::filesystem::path folder;
    bool dieHolding = false;
    std::vector<std::uint8_t> block;
    std::uint32_t sent = 0;
    unsigned requests = 0;
};

void Mark(const std::filesystem::path& folder, const char* name, const std::string& text = {}) {
    const std::filesystem::path partial = folder / (std::string(name) + ".partial");
    {
        std::ofstream out(partial);
        out << text;
    }
    // Renamed into place, so that a reader never sees half a marker.
    std::filesystem::rename(partial, folder / name);
}

// Serves the block in chunks of kChunk bytes, whatever the request says.
void Serve(void* context, const Q52SIM_CALL* call, Q52SIM_REPLY* reply) {
    Peer& peer = *static_cast<Peer*>(context);
    if (++peer.requests == 1) {
        if (peer.dieHolding) {
            Mark(peer.folder, "holder-inside");
            std::_Exit(kDiedHolding);
        }
        Mark(peer.folder, "follower-first-request");
    }
    const std::uint32_t bytes = std::min(kChunk, kBlockSize - peer.sent);
    const std::uint32_t more = peer.sent + bytes < kBlockSize ? 1u : 0u;
    const std::vector<std::uint8_t> response =
        lists::ChunkResponse(kBlockSize, peer.block.data() + peer.sent, bytes, bytes, more);
    std::memcpy(call->response, response.data(), response.size());
    peer.sent += bytes;
    reply->result = 1;
    reply->bytesReturned = static_cast<std::uint32_t>(response.size());
    reply->status = 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    const std::string role = argv[1];
    const bool discovered = std::string(argv[2]) == "discovered";
    Peer peer;
    peer.folder = argv[3];
    peer.dieHolding = role == "die-holding";
    if (!peer.dieHolding && role != "follow") return 2;
    peer.block = discovered ? lists::DiscoveredBlockOfSize(kBlockSize) : lists::ConnectedBlock(kBlockSize);

    KetraSim_Reset();
    Q52Sim_SetHandler(Serve, &peer);
    WifiPanInitializeVellox();
    if (!peer.dieHolding) {
        Mark(peer.folder, "follower-started",
             std::to_string(vellox::test::SystemProcessId()) + " " + std::to_string(vellox::test::SystemThreadId()));
    }

    VELLOX_RESULT result = 0;
    std::uint32_t size = 0;
    void* list = nullptr;
    if (discovered) {
        OVARN_WIFI_HEADER header{0, sizeof(OVARN_PAN_DISC_WFD_DEVICE_DATA_LIST_V155)};
        OVARN_PAN_DISC_WFD_DEVICE_DATA_LIST_V155* devices = nullptr;
        result = WifiPanGetDiscoveredWfdDeviceList(&header, &devices, &size, 0);
        list = devices;
    } else {
        OVARN_WIFI_HEADER header{0, sizeof(OVARN_PAN_WFD_CONNECTED_DEVICE_DATA_LIST_V145)};
        OVARN_PAN_WFD_CONNECTED_DEVICE_DATA_LIST_V145* devices = nullptr;
        result = WifiPanGetConnectedWfdDeviceList(&header, &devices, &size);
        list = devices;
    }
    const bool sameBytes = list != nullptr && std::memcmp(list, peer.block.data(), kBlockSize) == 0;
    if (list != nullptr) WifiPanApiReleaseWfdMemory(list);
    WifiPanUninitializeVellox();
    Mark(peer.folder, "follower-done",
         std::to_string(result) + " " + std::to_string(size) + " " + (sameBytes ? "same" : "different"));
    Q52Sim_SetHandler(nullptr, nullptr);
    return result == 0 ? 0 : 1;
}
