// IsPanInterfaceEvent and the PAN adapter cache it fills on first use.
#include <cstring>

#include "frame/results.h"
#include "frame/trace.h"
#include "events/delivery.h"

namespace vellox::events {

std::atomic<bool> g_panAdapterSet{false};
OVARN_ADAPTER_RECORD_A g_panAdapter{};

namespace {

// Claimed by the one delivering thread that writes the record; others that
// found the adapter at the same time answer from their own lookup.
std::atomic_flag g_panAdapterClaimed;

constexpr std::uint32_t kAnyAdapterEvent = OVARN_EVENT_CODE_ANY_ADAPTER;
constexpr std::uint8_t kNoAddress[sizeof(OVARN_EVENT::abInterfaceAddress)] = {};

static_assert(sizeof(OVARN_EVENT::abInterfaceAddress) == sizeof(OVARN_ADAPTER_RECORD_A::abMacAddress));

void Remember(const OVARN_ADAPTER_RECORD_A& found) {
    if (g_panAdapterClaimed.test_and_set(std::memory_order_acq_rel)) return;
    g_panAdapter = found;
    g_panAdapterSet.store(true, std::memory_order_release);
}

}  // namespace

bool IsPanInterfaceEvent(const OVARN_EVENT* pEvent) {
    // Zeroed only on the way that fills it: once the adapter is cached, an
    // event must not pay for clearing 1256 bytes.
    OVARN_ADAPTER_RECORD_A found;
    const std::uint8_t* panAddress = nullptr;
    if (g_panAdapterSet.load(std::memory_order_acquire)) {
        panAddress = g_panAdapter.abMacAddress;
    } else {
        found = OVARN_ADAPTER_RECORD_A{};
        if (Failed(WifiPanGetWfdAdapterA(&found, nullptr, nullptr))) {
            VX_TRACE(kLevelInfo, "IsPanInterfaceEvent - g_panAdapterSet is false\r\n");
            return false;
        }
        Remember(found);
        panAddress = found.abMacAddress;
    }
    if (pEvent->dwEventCode == kAnyAdapterEvent) return true;
    if (std::memcmp(pEvent->abInterfaceAddress, panAddress, sizeof kNoAddress) == 0) return true;
    return std::memcmp(pEvent->abInterfaceAddress, kNoAddress, sizeof kNoAddress) == 0;
}

}  // namespace vellox::events
