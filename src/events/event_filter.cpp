// The PAN adapter cache and the filter's way before the adapter is found.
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

void Remember(const OVARN_ADAPTER_RECORD_A& found) {
    if (g_panAdapterClaimed.test_and_set(std::memory_order_acq_rel)) return;
    g_panAdapter = found;
    g_panAdapterSet.store(true, std::memory_order_release);
}

}  // namespace

bool IsPanInterfaceEventLookingUp(const OVARN_EVENT* pEvent) {
    // Zeroed only on this way: once the adapter is cached, an event must
    // not pay for clearing 1256 bytes.
    OVARN_ADAPTER_RECORD_A found{};
    if (Failed(WifiPanGetWfdAdapterA(&found, nullptr, nullptr))) {
        VX_TRACE(kLevelInfo, "IsPanInterfaceEvent - g_panAdapterSet is false\r\n");
        return false;
    }
    Remember(found);
    return MatchesPanAdapter(pEvent, found.abMacAddress);
}

}  // namespace vellox::events
