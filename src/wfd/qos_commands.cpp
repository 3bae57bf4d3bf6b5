// The QoS and latency family: three exports that each send the first N
// bytes of a fixed-size caller record with one command. They differ only in
// their row of the table below; setting QoS parameters alone reads the
// driver's 136-byte answer back into the caller's record.
#include <cstring>

#include <vellox/vellox.h>

#include "driver/adapters.h"
#include "driver/channel.h"
#include "outside/commands.h"
#include "frame/locks.h"
#include "frame/trace.h"
#include "wfd/call_outcome.h"

using namespace vellox;

namespace {

constexpr std::uint32_t kAnswerSize = 136;

struct QosCommand {
    const char* name;  // names the function trace
    Q52Command command;
    std::uint32_t recordSize;  // N: dwSize must be at least this; exactly this many bytes are sent
    bool readsAnswer;          // the 136-byte answer replaces the start of the caller's record
    const char* deviceUnavailable;
    const char* badArguments;
    // Takes the channel's status twice: "%lu", then "%08x".
    const char* callFailedFormat;
    const char* invalidAnswer;  // only where the answer is read
};

constexpr QosCommand kSetQosParameters{
    .name = "WifiPanSetQosParameters",
    .command = Q52_SET_PAN_QOS_PARAMETERS,
    .recordSize = 136,
    .readsAnswer = true,
    .deviceUnavailable = "WifiPanSetQosParameters - TOVAL_E_DEVICE_UNAVAILABLE\r\n",
    .badArguments = "WifiPanSetQosParameters - invalid parameter(s).\r\n",
    .callFailedFormat = "WifiPanSetQosParameters - Q52_SET_PAN_QOS_PARAMETERS failed with error %lu (%08x)\r\n",
    .invalidAnswer = "WifiPanSetQosParameters - Q52_SET_PAN_QOS_PARAMETERS Invalid Return value \r\n",
};

constexpr QosCommand kDeleteQosParameters{
    .name = "WifiPanDeleteQosParameters",
    .command = Q52_DEL_PAN_QOS_PARAMETERS,
    .recordSize = 4,
    .readsAnswer = false,
    .deviceUnavailable = "WifiPanDeleteQosParameters - TOVAL_E_DEVICE_UNAVAILABLE\r\n",
    .badArguments = "WifiPanDeleteQosParameters - invalid parameter(s).\r\n",
    .callFailedFormat = "WifiPanDeleteQosParameters - Q52_DEL_PAN_QOS_PARAMETERS failed with error %lu (%08x)\r\n",
    .invalidAnswer = nullptr,
};

constexpr QosCommand kSetLowLatencySync{
    .name = "WifiPanSetLowLatencySync",
    .command = Q52_SET_LOW_LATENCY_SYNC,
    .recordSize = 16,
    .readsAnswer = false,
    .deviceUnavailable = "WifiPanSetLowLatencySync - TOVAL_E_DEVICE_UNAVAILABLE\r\n",
    .badArguments = "WifiPanSetLowLatencySync - invalid parameter(s).\r\n",
    .callFailedFormat = "WifiPanSetLowLatencySync - Q52_SET_LOW_LATENCY_SYNC failed with error %lu (%08x)\r\n",
    .invalidAnswer = nullptr,
};

// The answer is copied over the start of the caller's record, which is only
// known to hold N bytes.
static_assert(kSetQosParameters.recordSize >= kAnswerSize);

// The row's failure format is data, so the compiler cannot check it against
// its arguments; every row's format takes exactly these two.
void TraceCallFailed(const TraceLocation& where, const QosCommand& row, Result status) {
    VX_WITH_DATA_FORMAT(
        WriteTrace(&where, kLevelInfo, row.callFailedFormat, static_cast<unsigned long>(Bits(status)), Bits(status)));
}

// Sends the first N bytes of pData with the row's command and, where the
// row says so, copies the 136-byte answer back over them. The adapter is
// resolved before any argument is looked at; the record is written only
// when an answer of exactly 136 bytes came back.
Result SendRecord(const QosCommand& row, const OVARN_WIFI_HEADER* pHeader, void* pData) {
    VX_FUNCTION_TRACE(row.name);
    CCriticalSectionHost apiLock(frame::ApiLock());

    std::uint32_t index = driver::kNoAdapterIndex;
    if (!driver::ResolvePanAdapter(index)) {
        VX_TRACE_TEXT(kLevelError, row.deviceUnavailable);
        return TOVAL_E_DEVICE_UNAVAILABLE;
    }
    if (!driver::AdapterIndexUsable(index) || pHeader == nullptr || pData == nullptr ||
        !header::MinimumSizeOk(*pHeader, row.recordSize)) {
        VX_TRACE_TEXT(kLevelInfo, row.badArguments);
        return TOVAL_E_INVALID_PARAMETER;
    }

    const driver::CommandReply reply = driver::SendCommand(index, row.command, pData, row.recordSize);
    if (reply.made == 0) {
        TraceCallFailed(VX_HERE, row, reply.status);
        return wfd::UnmadeCallResult(reply);
    }
    if (!row.readsAnswer) return TOVAL_S_OK;
    if (reply.bytesReturned != kAnswerSize) {
        VX_TRACE_TEXT(kLevelInfo, row.invalidAnswer);
        return TOVAL_E_INVALID_RETURN_VALUE;
    }
    std::memcpy(pData, reply.BytesAt(0, kAnswerSize), kAnswerSize);
    return TOVAL_S_OK;
}

}  // namespace

extern "C" VELLOX_API VELLOX_RESULT WifiPanSetQosParameters(OVARN_WIFI_HEADER* pHeader, void* pData) {
    return SendRecord(kSetQosParameters, pHeader, pData);
}

extern "C" VELLOX_API VELLOX_RESULT WifiPanDeleteQosParameters(OVARN_WIFI_HEADER* pHeader, void* pData) {
    return SendRecord(kDeleteQosParameters, pHeader, pData);
}

extern "C" VELLOX_API VELLOX_RESULT WifiPanSetLowLatencySync(OVARN_WIFI_HEADER* pHeader, void* pData) {
    return SendRecord(kSetLowLatencySync, pHeader, pData);
}
