// InternalZAROEventCallback: the management library's events, filtered and
// handed to the callers' callbacks.
#include <cstdint>
#include <cstring>

#include "frame/trace.h"
#include "events/callback_array.h"
#include "events/delivery.h"
#include "events/walks.h"

namespace vellox::events {

static_assert(sizeof(OVARN_EVENT) == 32, "an event is copied as 32 bytes");

bool InsideDelivery() { return InsideWalk(); }

void InternalZAROEventCallback(OVARN_EVENT* pEvent, void*) {
    // The whole delivery is one walk: a deregistration outside it waits for
    // it, and a change made from inside it knows not to wait.
    const WalkScope walking;
    OVARN_EVENT copy;
    std::memcpy(&copy, pEvent, sizeof copy);
    if (!IsPanInterfaceEvent(&copy)) {
        VX_TRACE(kLevelInfo, "Vellox - InternalZAROEventCallback: not a pan interface event (%08x\r\n",
                 static_cast<unsigned int>(copy.dwEventCode));
        return;
    }
    // Callbacks registered or removed from here on, also by the callbacks
    // themselves, take effect from the next event.
    ForEachListed([&](OVARN_CALLBACK_FUNCTION callback, void* context) {
        std::memcpy(&copy, pEvent, sizeof copy);
        callback(&copy, context);
    });
}

}  // namespace vellox::events
