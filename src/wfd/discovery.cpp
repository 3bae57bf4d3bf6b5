// WifiPanInitiateWfdDiscovery: asks the driver to start WFD device
// discovery with the caller's 60-byte parameter block, passed on unread.
#include <vellox/vellox.h>

#include "driver/adapters.h"
#include "driver/channel.h"
#include "outside/commands.h"
#include "frame/locks.h"
#include "frame/trace.h"
#include "wfd/call_outcome.h"

using namespace vellox;

namespace {
constexpr std::uint32_t kDiscoveryParametersSize = sizeof(OVARN_PAN_WFD_DISCOVERY_PARAMETERS);
}

extern "C" VELLOX_API VELLOX_RESULT WifiPanInitiateWfdDiscovery(OVARN_WIFI_HEADER* pHeader, void* pData) {
    VX_FUNCTION_TRACE("WifiPanInitiateWfdDiscovery");
    if (pHeader == nullptr || pData == nullptr) return TOVAL_E_INVALID_PARAMETER;
    // Not a leftover: every call that gets past the pointer test writes this
    // line, with 42, before any lock, and the operation's trace is read for it.
    VX_TRACE(kLevelError, "WifiPanInitiateWfdDiscovery - (%lu) CAN YOU SEE ME NOW?\r\n", 42UL);

    CCriticalSectionHost apiLock(frame::ApiLock());
    std::uint32_t index = driver::kNoAdapterIndex;
    if (!driver::ResolvePanAdapter(index)) {
        VX_TRACE(kLevelError, "WifiPanInitiateWfdDiscovery - TOVAL_E_DEVICE_UNAVAILABLE\r\n");
        return TOVAL_E_DEVICE_UNAVAILABLE;
    }
    if (!driver::AdapterIndexUsable(index)) return TOVAL_E_INVALID_PARAMETER;
    if (!header::MinimumSizeOk(*pHeader, kDiscoveryParametersSize)) return TOVAL_E_RECORD_TOO_SMALL;

    const driver::CommandReply reply =
        driver::SendCommand(index, Q52_PAN_INITIATE_WFD_DISCOVERY, pData, kDiscoveryParametersSize);
    return reply.made != 0 ? TOVAL_S_OK : wfd::UnmadeCallResult(reply);
}
