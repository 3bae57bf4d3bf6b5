// discover (C++): registers an event callback, starts WFD discovery, waits
// while the driver announces devices (until nothing new has come for half a
// second, at most 5 s), then prints the discovered devices. Every block the
// library hands out goes back through WifiPanApiReleaseWfdMemory, and the
// callback is deregistered before the library is closed, by their owners'
// destructors.
//
// The entries' contents are the driver's; they are read here as the
// simulated driver lays them out (see discover.c).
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

std::uint32_t LoadU32(const std::uint8_t* p) {
    std::uint32_t value = 0;
    std::memcpy(&value, p, sizeof(value));
    return value;
}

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

    std::printf("%lu event(s), %lu device(s)\n", events.Count(), static_cast<unsigned long>(list->dwDeviceCount));
    const auto* block = reinterpret_cast<const std::uint8_t*>(list);
    std::size_t position = 8;
    for (std::uint32_t i = 0; i < list->dwDeviceCount; ++i) {
        const std::uint8_t* entry = block + position;
        const std::uint32_t length = LoadU32(entry);
        const char* name = reinterpret_cast<const char*>(entry + 12);
        const std::size_t room = length > 12 ? length - 12 : 0;
        const void* end = room != 0 ? std::memchr(name, '\0', room) : nullptr;
        const std::string text(name, end != nullptr ? static_cast<std::size_t>(static_cast<const char*>(end) - name) : room);
        std::printf("  %02x:%02x:%02x:%02x:%02x:%02x  %s\n", entry[4], entry[5], entry[6], entry[7], entry[8], entry[9],
                    text.c_str());
        position += length;
    }
    return list->dwDeviceCount > 0 ? 0 : 1;
}
