// discover (C++): registers an event callback, starts WFD discovery, waits
// while the driver announces devices (until nothing new has come for half a
// second, at most 5 s), then prints the discovered devices. Every block the
// library hands out goes back through WifiPanApiReleaseWfdMemory, and the
// callback is deregistered before the library is closed, by their owners'
// destructors.
//
// The entries' contents are the driver's; they are read here as the
// simulated driver lays them out (docs/device-lists.md), walked with the
// header's walker.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include <vellox/vellox.h>

namespace {

struct Library {
    Library() { WifiPanInitializeVellox(); }
    ~Library() { WifiPanUninitializeVellox(); }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
};

struct Release {
    void operator()(void* block) const { WifiPanApiReleaseWfdMemory(block); }
};

// Counts the events that reach the callback and wakes the waiting thread.
class Events {
public:
    Events() {
        OVARN_CALLBACK callback{&Events::OnEvent, this};
        registered_ = WifiPanRegisterWfdCallback(&callback) >= 0;
    }
    ~Events() {
        if (registered_) WifiPanDeregisterWfdCallback(&Events::OnEvent);
    }
    Events(const Events&) = delete;
    Events& operator=(const Events&) = delete;

    // Waits until `quiet` passes without an event, or `limit` in all.
    void WaitQuiet(std::chrono::milliseconds quiet, std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        std::unique_lock lock(mutex_);
        for (;;) {
            const unsigned long before = count_;
            const auto until = std::min(end, std::chrono::steady_clock::now() + quiet);
            arrived_.wait_until(lock, until, [&] { return count_ != before; });
            if (count_ == before || std::chrono::steady_clock::now() >= end) return;
        }
    }

    unsigned long Count() {
        const std::lock_guard lock(mutex_);
        return count_;
    }

private:
    static void OnEvent(OVARN_EVENT*, void* context) {
        auto* self = static_cast<Events*>(context);
        {
            const std::lock_guard lock(self->mutex_);
            ++self->count_;
        }
        self->arrived_.notify_one();
    }

    bool registered_ = false;
    std::mutex mutex_;
    std::condition_variable arrived_;
    unsigned long count_ = 0;
};

// Where the simulated driver's entry data puts the name: after the 6-byte
// address and 2 bytes of padding.
constexpr std::uint32_t kNameOffset = 8;

}  // namespace

int main() {
    const Library library;
    Events events;

    OVARN_PAN_WFD_DISCOVERY_PARAMETERS parameters{};
    OVARN_WIFI_HEADER header{OVARN_WIFI_HEADER_MAX_VERSION, sizeof(parameters)};
    if (const VELLOX_RESULT result = WifiPanInitiateWfdDiscovery(&header, &parameters); result < 0) {
        std::printf("WifiPanInitiateWfdDiscovery: %08lx\n", static_cast<unsigned long>(static_cast<std::uint32_t>(result)));
        return 1;
    }
    events.WaitQuiet(std::chrono::milliseconds(500), std::chrono::seconds(5));

    OVARN_WIFI_HEADER listHeader{OVARN_WIFI_HEADER_MAX_VERSION, sizeof(OVARN_PAN_DISC_WFD_DEVICE_DATA_LIST_V155)};
    OVARN_PAN_DISC_WFD_DEVICE_DATA_LIST_V155* list = nullptr;
    std::uint32_t size = 0;
    const VELLOX_RESULT result = WifiPanGetDiscoveredWfdDeviceList(&listHeader, &list, &size, 0);
    const std::unique_ptr<OVARN_PAN_DISC_WFD_DEVICE_DATA_LIST_V155, Release> owner(list);
    if (result < 0) {
        std::printf("WifiPanGetDiscoveredWfdDeviceList: %08lx\n", static_cast<unsigned long>(static_cast<std::uint32_t>(result)));
        return 1;
    }

    // The header's walker hands out whole entries within `size` only.
    VELLOX_LIST_WALK walk;
    VELLOX_LIST_ENTRY entry;
    VelloxDiscoveredListWalk(&walk, list, size);
    std::printf("%lu event(s), %lu device(s)\n", events.Count(), static_cast<unsigned long>(walk.dwCount));
    while (VelloxListNext(&walk, &entry) != 0) {
        // The simulated driver's layout: address, 2 bytes of padding, name.
        if (entry.dwDataSize < kNameOffset) continue;
        const std::uint8_t* data = entry.pbData;
        const char* name = reinterpret_cast<const char*>(data + kNameOffset);
        const std::size_t room = entry.dwDataSize - kNameOffset;
        const void* end = room != 0 ? std::memchr(name, '\0', room) : nullptr;
        const std::string text(name, end != nullptr ? static_cast<std::size_t>(static_cast<const char*>(end) - name) : room);
        std::printf("  %02x:%02x:%02x:%02x:%02x:%02x  %s\n", data[0], data[1], data[2], data[3], data[4], data[5],
                    text.c_str());
    }
    if (walk.dwState != VELLOX_WALK_DONE) {
        std::printf("malformed list: entry %lu does not fit the %lu-byte block\n",
                    static_cast<unsigned long>(walk.dwIndex), static_cast<unsigned long>(size));
        return 1;
    }
    return walk.dwCount > 0 ? 0 : 1;
}
