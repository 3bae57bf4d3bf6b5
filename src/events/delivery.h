// The event side as the rest of the events code sees it: the internal
// callback registered with the management library, the PAN filter, and
// whether the calling thread is delivering an event right now.
#pragma once

#include <atomic>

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

// True when the event concerns the PAN adapter: code 258, the PAN adapter's
// address, or an all-zero address. Until the PAN adapter has been found once
// it is looked up on each event (through WifiPanGetWfdAdapterA); an event
// that finds none is not for the PAN adapter.
bool IsPanInterfaceEvent(const OVARN_EVENT* pEvent);

// The PAN adapter cache: set once the record holds the PAN adapter, never
// cleared. The record is written once, before the flag is set, and read only
// after the flag has been seen set.
extern std::atomic<bool> g_panAdapterSet;
extern OVARN_ADAPTER_RECORD_A g_panAdapter;

}  // namespace vellox::events
