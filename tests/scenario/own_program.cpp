// An application of its own against Vellox: the public header and the
// library alone, no control of the stand-ins. It registers a callback,
// starts discovery, waits until as many events as its argument says have
// arrived (and a moment more, for any that should not come), then prints
// what it met, one line each:
//   event <code, 8 hex digits> <peer address from the event data>
//   discovered <name>
//   connected <name>
// Whatever world it meets is the one the stand-ins put in place when they
// loaded (VELLOX_SIM_SCENARIO, else the built-in scenario).
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <vellox/vellox.h>

namespace {

std::mutex g_mutex;
std::condition_variable g_arrived;
std::vector<OVARN_EVENT> g_events;

void OnEvent(OVARN_EVENT* event, void*) {
    const std::lock_guard lock(g_mutex);
    g_events.push_back(*event);
    g_arrived.notify_all();
}

// Waits for `count` events, however late a loaded machine delivers them;
// a world that never sends them ends the wait after a generous bound, with
// false. Once they are in, events that should not come are given a moment.
bool AwaitEvents(std::size_t count) {
    std::unique_lock lock(g_mutex);
    const bool arrived =
        g_arrived.wait_for(lock, std::chrono::seconds(60), [count] { return g_events.size() >= count; });
    lock.unlock();
    if (count != 0) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return arrived;
}

std::uint32_t LoadU32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 | static_cast<std::uint32_t>(p[2]) << 16 |
           static_cast<std::uint32_t>(p[3]) << 24;
}

// The name within an entry or record of `room` bytes, NUL-terminated or not.
std::string NameIn(const std::uint8_t* at, std::size_t room) {
    const auto* text = reinterpret_cast<const char*>(at);
    const void* end = std::memchr(text, '\0', room);
    return std::string(text, end != nullptr ? static_cast<std::size_t>(static_cast<const char*>(end) - text) : room);
}

bool PrintDiscovered() {
    OVARN_WIFI_HEADER header{OVARN_WIFI_HEADER_MAX_VERSION, sizeof(OVARN_PAN_DISC_WFD_DEVICE_DATA_LIST_V155)};
    OVARN_PAN_DISC_WFD_DEVICE_DATA_LIST_V155* list = nullptr;
    std::uint32_t size = 0;
    const VELLOX_RESULT result = WifiPanGetDiscoveredWfdDeviceList(&header, &list, &size, 0);
    if (result < 0) {
        std::printf("discovered list: %08x\n", static_cast<unsigned>(result));
        return false;
    }
    // The entries as the simulated driver lays them out: u32 length,
    // address, 2 bytes, name; the library checked that the lengths add up.
    const auto* block = reinterpret_cast<const std::uint8_t*>(list);
    std::size_t position = 8;
    for (std::uint32_t i = 0; i < list->dwDeviceCount; ++i) {
        const std::uint32_t length = LoadU32(block + position);
        std::printf("discovered %s\n", length > 12 ? NameIn(block + position + 12, length - 12).c_str() : "");
        position += length;
    }
    static_cast<void>(WifiPanApiReleaseWfdMemory(list));
    return true;
}

bool PrintConnected() {
    OVARN_WIFI_HEADER header{OVARN_WIFI_HEADER_MAX_VERSION, sizeof(OVARN_PAN_WFD_CONNECTED_DEVICE_DATA_LIST_V145)};
    OVARN_PAN_WFD_CONNECTED_DEVICE_DATA_LIST_V145* list = nullptr;
    std::uint32_t size = 0;
    const VELLOX_RESULT result = WifiPanGetConnectedWfdDeviceList(&header, &list, &size);
    if (result < 0) {
        std::printf("connected list: %08x\n", static_cast<unsigned>(result));
        return false;
    }
    // 44-byte records after the count: address, 2 bytes, 32-byte name, session.
    const auto* block = reinterpret_cast<const std::uint8_t*>(list);
    for (std::uint32_t j = 0; j < list->dwDeviceCount && 4 + 44 * (j + 1) <= size; ++j)
        std::printf("connected %s\n", NameIn(block + 4 + 44 * j + 8, 32).c_str());
    static_cast<void>(WifiPanApiReleaseWfdMemory(list));
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const int events = argc > 1 ? std::atoi(argv[1]) : 0;
    static_cast<void>(WifiPanInitializeVellox());
    OVARN_CALLBACK callback{&OnEvent, nullptr};
    bool ok = WifiPanRegisterWfdCallback(&callback) >= 0;
    OVARN_PAN_WFD_DISCOVERY_PARAMETERS parameters{};
    OVARN_WIFI_HEADER header{OVARN_WIFI_HEADER_MAX_VERSION, sizeof(parameters)};
    ok = WifiPanInitiateWfdDiscovery(&header, &parameters) >= 0 && ok;
    ok = AwaitEvents(events > 0 ? static_cast<std::size_t>(events) : 0) && ok;
    static_cast<void>(WifiPanDeregisterWfdCallback(&OnEvent));
    {
        const std::lock_guard lock(g_mutex);
        for (const OVARN_EVENT& event : g_events) {
            const std::uint8_t* d = event.abEventData;
            std::printf("event %08x %02x:%02x:%02x:%02x:%02x:%02x\n", static_cast<unsigned>(event.dwEventCode), d[0], d[1], d[2],
                        d[3], d[4], d[5]);
        }
    }
    ok = PrintDiscovered() && ok;
    ok = PrintConnected() && ok;
    static_cast<void>(WifiPanUninitializeVellox());
    return ok ? 0 : 1;
}
