// The event side as the rest of the events code sees it: the internal
// callback registered with the management library, the PAN filter, and
// whether the calling thread is delivering an event right now.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <vellox/vellox.h>

namespace vellox::events {

// Registered with the management library while the callback list is not
// empty. Filters the event and hands a fresh copy of it to every callback of
// the list, front to back. Allocates nothing and holds no lock of the
// library while a callback runs. The context is not used.
void InternalZAROEventCallback(OVARN_EVENT* pEvent, void* pContext);

// True while the calling thread is inside InternalZAROEventCallback (also
// in a callback called from there).
bool InsideDelivery();

// The PAN adapter cache: set once the record holds the PAN adapter, never
// cleared. The record is written once, before the flag is set, and read only
// after the flag has been seen set.
extern std::atomic<bool> g_panAdapterSet;
extern OVARN_ADAPTER_RECORD_A g_panAdapter;

// Whether the event, given the PAN adapter's address, concerns it: code 258,
// that address, or an all-zero address.
inline bool MatchesPanAdapter(const OVARN_EVENT* pEvent, const std::uint8_t* panAddress) {
    constexpr std::size_t kAddress = sizeof(OVARN_EVENT::abInterfaceAddress);
    static_assert(kAddress == sizeof(OVARN_ADAPTER_RECORD_A::abMacAddress) && kAddress == 6);
    constexpr std::uint32_t kAnyAdapterEvent = OVARN_EVENT_CODE_ANY_ADAPTER;
    if (pEvent->dwEventCode == kAnyAdapterEvent) return true;
    if (std::memcmp(pEvent->abInterfaceAddress, panAddress, kAddress) == 0) return true;
    // All six bytes zero, read as two words rather than compared with a
    // zeroed copy.
    std::uint32_t low = 0;
    std::uint16_t high = 0;
    std::memcpy(&low, pEvent->abInterfaceAddress, sizeof low);
    std::memcpy(&high, pEvent->abInterfaceAddress + sizeof low, sizeof high);
    return (low | high) == 0;
}

// IsPanInterfaceEvent before the PAN adapter has been found: looks it up
// (through WifiPanGetWfdAdapterA), fills the cache and matches.
bool IsPanInterfaceEventLookingUp(const OVARN_EVENT* pEvent);

// True when the event concerns the PAN adapter: code 258, the PAN adapter's
// address, or an all-zero address. Until the PAN adapter has been found once
// it is looked up on each event (through WifiPanGetWfdAdapterA); an event
// that finds none is not for the PAN adapter. Inline: once the adapter is
// cached, every event pays only for the comparisons.
inline bool IsPanInterfaceEvent(const OVARN_EVENT* pEvent) {
    if (g_panAdapterSet.load(std::memory_order_acquire)) [[likely]] {
        return MatchesPanAdapter(pEvent, g_panAdapter.abMacAddress);
    }
    return IsPanInterfaceEventLookingUp(pEvent);
}

}  // namespace vellox::events
