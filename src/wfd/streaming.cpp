// The streaming capability queries: whether the adapter is DCM-capable, and
// WifiPanGetAdaptiveStreamingInfo, which exists in the interface but does
// nothing.
#include <vellox/vellox.h>

#include "driver/adapters.h"
#include "driver/channel.h"
#include "outside/commands.h"
#include "frame/locks.h"
#include "frame/trace.h"
#include "wfd/call_outcome.h"

using namespace vellox;

// Sends no request bytes: the request buffer goes as the channel left it.
// The answer is the driver's u32 at response offset 0 folded to 0 or 1, and
// is written whenever the call was made, also when the status is a failure
// (the result is then that status).
extern "C" VELLOX_API VELLOX_RESULT WifiPanWfdIsDCMCapable(uint32_t* pIsDcmCapable) {
    VX_FUNCTION_TRACE("WifiPanWfdIsDCMCapable");
    CCriticalSectionHost apiLock(frame::ApiLock());

    std::uint32_t index = driver::kNoAdapterIndex;
    if (!driver::ResolvePanAdapter(index)) {
        VX_TRACE(kLevelInfo, "WifiPanWfdIsDCMCapable - TOVAL_E_DEVICE_UNAVAILABLE\r\n");
        return TOVAL_E_DEVICE_UNAVAILABLE;
    }
    if (!driver::AdapterIndexUsable(index) || pIsDcmCapable == nullptr) {
        VX_TRACE(kLevelInfo, "WifiPanWfdIsDCMCapable - invalid parameter(s).\r\n");
        return TOVAL_E_INVALID_PARAMETER;
    }

    const driver::CommandReply reply = driver::SendCommand(index, Q52_PAN_GET_WFD_DCM_CAPABILITY);
    if (reply.made == 0) return wfd::UnmadeCallResult(reply);
    *pIsDcmCapable = reply.U32At(0) != 0 ? 1u : 0u;
    return reply.status;
}

extern "C" VELLOX_API VELLOX_RESULT WifiPanGetAdaptiveStreamingInfo(OVARN_WIFI_HEADER* /*pHeader*/, void* /*pData*/) {
    VX_FUNCTION_TRACE("WifiPanGetAdaptiveStreamingInfo");
    return TOVAL_E_NOT_IMPLEMENTED;
}
