// InternalZAROEventCallback: the management library's events, filtered and
// handed to the callers' callbacks.
#include <cstdint>
#include <cstring>

#include "frame/trace.h"
#include "events/callback_snapshot.h"
#include "events/delivery.h"

namespace vellox::events {

static_assert(sizeof(OVARN_EVENT) == 32, "an event is copied as 32 bytes");

namespace {

// Depth rather than a flag: a callback may cause a nested delivery on its
// own thread.
thread_local std::uint32_t t_deliveryDepth = 0;

class DeliveryScope {
public:
    DeliveryScope() { ++t_deliveryDepth; }
    ~DeliveryScope() { --t_deliveryDepth; }
    DeliveryScope(const DeliveryScope&) = delete;
    DeliveryScope& operator=(const DeliveryScope&) = delete;
};

}  // namespace

bool InsideDelivery() { return t_deliveryDepth != 0; }

void InternalZAROEventCallback(OVARN_EVENT* pEvent, void*) {
    const DeliveryScope delivering;
    OVARN_EVENT copy;
    std::memcpy(&copy, pEvent, sizeof copy);
    if (!IsPanInterfaceEvent(&copy)) {
        VX_TRACE(kLevelInfo, "Vellox - InternalZAROEventCallback: not a pan interface event (%08x\r\n",
                 static_cast<unsigned int>(copy.dwEventCode));
        return;
    }
    // Callbacks registered or removed from here on, also by the callbacks
    // themselves, take effect from the next event.
    const PinnedList list;
    for (const OVARN_CALLBACK& entry : list.Entries()) {
        std::memcpy(&copy, pEvent, sizeof copy);
        entry.pfnCallback(&copy, entry.pContext);
    }
}

}  // namespace vellox::events
