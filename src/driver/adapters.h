// The adapter registry: the library's copies of the management library's
// adapter lists, and the resolution of the peer-to-peer adapter with which
// every command-sending operation starts.
#pragma once

#include <cstdint>

#include <vellox/vellox.h>

#include "driver/channel.h"
#include "frame/locks.h"
#include "frame/results.h"

namespace vellox::driver {

// Zero at load; changed only when a build delivers a list.
extern OVARN_ADAPTER_LIST_A g_wfdAdapterList VX_GUARDED_BY(frame::g_channelLock);
extern OVARN_ADAPTER_LIST_W g_wfdAdapterListW VX_GUARDED_BY(frame::g_channelLock);

// The lookup of WifiPanGetWfdAdapterHandle: on success the dwAdapterIndex of
// the chosen record goes to handle. Writes that export's messages.
Result GetAdapterHandle(std::uint32_t& handle, std::uint32_t* pdwCount, std::uint32_t* pdwIndex);

// Resolves the peer-to-peer adapter (record 0 of a freshly built table) as
// GetAdapterHandle does. False on any failure, with the lookup's messages
// written; the operation adds its own message and answers
// TOVAL_E_DEVICE_UNAVAILABLE.
bool ResolvePanAdapter(std::uint32_t& index);

// The index test most operations make after resolution: below 20 and below
// the table's count, read at that moment without the channel lock.
bool AdapterIndexUsable(std::uint32_t index);

}  // namespace vellox::driver
