// The peer-to-peer parameter commands: six exports that hand the caller's
// parameter block, unread, to the driver with one command each. They differ
// only in their row of the table below. Also WifiPanSetWfaSigmaUapsdConfig,
// which exists in the interface but does nothing.
#include <cstdint>

#include <vellox/vellox.h>

#include "driver/adapters.h"
#include "driver/channel.h"
#include "outside/commands.h"
#include "frame/locks.h"
#include "frame/trace.h"
#include "wfd/call_outcome.h"

using namespace vellox;

namespace {

struct ParameterCommand {
    const char* name;  // names the function trace
    Q52Command command;
    const char* lookupFailed;
    const char* badArguments;
    const char* callFailed;
};

constexpr ParameterCommand kProbeRequestIndicationState{
    .name = "WifiPanSetProbeRequestIndicationState",
    .command = Q52_SET_PAN_PROBE_REQUEST_INDICATION_STATE,
    .lookupFailed = "WifiPanSetProbeRequestIndicationState - WifiPanGetWfdAdapterHandle failed.\r\n",
    .badArguments = "WifiPanSetProbeRequestIndicationState - invalid parameter(s).\r\n",
    .callFailed = "WifiPanSetProbeRequestIndicationState - CallZaro failed.\r\n",
};

constexpr ParameterCommand kPreferredListenChannel{
    .name = "WifiPanSetPreferredListenChannel",
    .command = Q52_SET_PAN_PREFERRED_LISTEN_CHANNEL,
    .lookupFailed = "WifiPanSetPreferredListenChannel - WifiPanGetWfdAdapterHandle failed.\r\n",
    .badArguments = "WifiPanSetPreferredListenChannel - invalid parameter(s).\r\n",
    .callFailed = "WifiPanSetPreferredListenChannel - CallZaro failed.\r\n",
};

constexpr ParameterCommand kPreferredOperatingChannel{
    .name = "WifiPanSetPreferredOperatingChannel",
    .command = Q52_SET_PAN_PREFERRED_OPERATING_CHANNEL,
    .lookupFailed = "WifiPanSetPreferredOperatingChannel - WifiPanGetWfdAdapterHandle failed.\r\n",
    .badArguments = "WifiPanSetPreferredOperatingChannel - invalid parameter(s).\r\n",
    .callFailed = "WifiPanSetPreferredOperatingChannel - CallZaro failed.\r\n",
};

constexpr ParameterCommand kWfaSigmaStaSleep{
    .name = "WifiPanSetWfaSigmaStaSleep",
    .command = Q52_SET_PAN_WFA_SIGMA_STA_SLEEP,
    .lookupFailed = "WifiPanSetWfaSigmaStaSleep - WifiPanGetWfdAdapterHandle failed.\r\n",
    .badArguments = "WifiPanSetWfaSigmaStaSleep - invalid parameter(s).\r\n",
    .callFailed = "WifiPanSetWfaSigmaStaSleep - CallZaro failed.\r\n",
};

// Notice of Absence and opportunistic power save are both group-owner
// power-save parameters: the driver takes them through the same command.
constexpr ParameterCommand kWfaSigmaGoNoaParameters{
    .name = "WifiPanSetWfaSigmaGoNoaParameters",
    .command = Q52_SET_PAN_GO_POWER_SAVE_PARAMETERS,
    .lookupFailed = "WifiPanSetWfaSigmaGoNoaParameters - WifiPanGetWfdAdapterHandle failed.\r\n",
    .badArguments = "WifiPanSetWfaSigmaGoNoaParameters - invalid parameter(s).\r\n",
    .callFailed = "WifiPanSetWfaSigmaGoNoaParameters - CallZaro failed.\r\n",
};

constexpr ParameterCommand kConfigGoOpppsParameters{
    .name = "WifiPanSetConfigGoOpppsParameters",
    .command = Q52_SET_PAN_GO_POWER_SAVE_PARAMETERS,
    .lookupFailed = "WifiPanSetConfigGoOpppsParameters - WifiPanGetWfdAdapterHandle failed.\r\n",
    .badArguments = "WifiPanSetConfigGoOpppsParameters - invalid parameter(s).\r\n",
    .callFailed = "WifiPanSetConfigGoOpppsParameters - CallZaro failed.\r\n",
};

// Sends dwSize bytes of pData with the row's command. The adapter is
// resolved before any argument is looked at; a block larger than the
// request buffer is refused before anything is copied.
Result SendParameters(const ParameterCommand& row, const OVARN_WIFI_HEADER* pHeader, const void* pData) {
    VX_FUNCTION_TRACE(row.name);
    CCriticalSectionHost apiLock(frame::ApiLock());

    std::uint32_t index = driver::kNoAdapterIndex;
    if (!driver::ResolvePanAdapter(index)) {
        VX_TRACE_TEXT(kLevelInfo, row.lookupFailed);
        return TOVAL_E_DEVICE_UNAVAILABLE;
    }
    // Read once: the size checked is the size copied, even if the caller's
    // header changes meanwhile.
    const std::uint32_t size = pHeader != nullptr ? pHeader->dwSize : 0;
    if (!driver::AdapterIndexUsable(index) || pHeader == nullptr || pData == nullptr || size > driver::kBufferSize) {
        VX_TRACE_TEXT(kLevelInfo, row.badArguments);
        return TOVAL_E_INVALID_PARAMETER;
    }

    const driver::CommandReply reply = driver::SendCommand(index, row.command, pData, size);
    if (reply.made != 0) return TOVAL_S_OK;
    VX_TRACE_TEXT(kLevelInfo, row.callFailed);
    return wfd::UnmadeCallResult(reply);
}

}  // namespace

extern "C" VELLOX_API VELLOX_RESULT WifiPanSetProbeRequestIndicationState(OVARN_WIFI_HEADER* pHeader, void* pData) {
    return SendParameters(kProbeRequestIndicationState, pHeader, pData);
}

extern "C" VELLOX_API VELLOX_RESULT WifiPanSetPreferredListenChannel(OVARN_WIFI_HEADER* pHeader, void* pData) {
    return SendParameters(kPreferredListenChannel, pHeader, pData);
}

extern "C" VELLOX_API VELLOX_RESULT WifiPanSetPreferredOperatingChannel(OVARN_WIFI_HEADER* pHeader, void* pData) {
    return SendParameters(kPreferredOperatingChannel, pHeader, pData);
}

extern "C" VELLOX_API VELLOX_RESULT WifiPanSetWfaSigmaStaSleep(OVARN_WIFI_HEADER* pHeader, void* pData) {
    return SendParameters(kWfaSigmaStaSleep, pHeader, pData);
}

extern "C" VELLOX_API VELLOX_RESULT WifiPanSetWfaSigmaGoNoaParameters(OVARN_WIFI_HEADER* pHeader, void* pData) {
    return SendParameters(kWfaSigmaGoNoaParameters, pHeader, pData);
}

extern "C" VELLOX_API VELLOX_RESULT WifiPanSetConfigGoOpppsParameters(OVARN_WIFI_HEADER* pHeader, void* pData) {
    return SendParameters(kConfigGoOpppsParameters, pHeader, pData);
}

extern "C" VELLOX_API VELLOX_RESULT WifiPanSetWfaSigmaUapsdConfig(OVARN_WIFI_HEADER* /*pHeader*/, void* /*pData*/) {
    VX_FUNCTION_TRACE("WifiPanSetWfaSigmaUapsdConfig");
    VX_TRACE(kLevelInfo, "WifiPanSetWfaSigmaUapsdConfig - Not implemented yet.\r\n");
    return TOVAL_E_NOT_IMPLEMENTED;
}
