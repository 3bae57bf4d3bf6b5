// The WFD information elements: WifiPanSetWfdIes hands the driver a block of
// IE bytes (or an empty one), WifiPanGetWfdIes reads back the bytes that the
// driver holds, and CopyWFDIEFromClientStuct is the exported check of the
// caller's header for an IE record. The IE bytes are never looked into.
#include <cstdint>
#include <cstring>

#include <vellox/vellox.h>

#include "driver/adapters.h"
#include "driver/channel.h"
#include "outside/commands.h"
#include "frame/locks.h"
#include "frame/trace.h"
#include "wfd/block_owner.h"
#include "wfd/call_outcome.h"

using namespace vellox;

namespace {

constexpr std::uint32_t kIeRecordSize = sizeof(OVARN_PAN_WFD_IES_V145);
constexpr std::uint32_t kSetMode = 1;

// Request of the set command: the IE length word, the IE bytes, a zero
// trailer word. The whole request must fit the request buffer.
constexpr std::size_t kLengthWordSize = sizeof(std::uint32_t);
constexpr std::size_t kRequestFraming = kLengthWordSize + sizeof(std::uint32_t);
static_assert(OVARN_PAN_WFD_IES_MAX + kRequestFraming == driver::kBufferSize);

// The answer of the get command: the IE length word, then the IE bytes,
// which can be no more than the rest of the response buffer.
constexpr std::uint32_t kLargestAnswerIes = driver::kBufferSize - kLengthWordSize;

}  // namespace

VELLOX_RESULT CopyWFDIEFromClientStuct(OVARN_PAN_WFD_IES_V145** ppIes, OVARN_WIFI_HEADER* pHeader, void* pData) {
    // Nowhere to read the header from or to put the answer: refused like the
    // library's other null arguments.
    if (ppIes == nullptr || pHeader == nullptr) {
        VX_TRACE(kLevelError, "CopyWFDIEFromClientStuct - TOVAL_E_INVALID_PARAMETER\r\n");
        return TOVAL_E_INVALID_PARAMETER;
    }
    if (!header::ExactSizeOk(*pHeader, kIeRecordSize)) {
        VX_TRACE(kLevelError, "CopyWFDIEFromClientStuct - TOVAL_E_INVALID_OVARN_WIFI_HEADER\r\n");
        return TOVAL_E_INVALID_OVARN_WIFI_HEADER;
    }
    if (pData == nullptr) {
        VX_TRACE(kLevelError, "CopyWFDIEFromClientStuct - TOVAL_E_INVALID_DATA\r\n");
        return TOVAL_E_INVALID_DATA;
    }
    *ppIes = static_cast<OVARN_PAN_WFD_IES_V145*>(pData);
    return TOVAL_S_OK;
}

extern "C" VELLOX_API VELLOX_RESULT WifiPanSetWfdIes(OVARN_WIFI_HEADER* pHeader, OVARN_PAN_WFD_IES_V145* pIes,
                                                     uint32_t dwIesSize, uint32_t dwMode) {
    VX_FUNCTION_TRACE("WifiPanSetWfdIes");
    CCriticalSectionHost apiLock(frame::ApiLock());
    Result result = TOVAL_E_FAIL;

    std::uint32_t index = driver::kNoAdapterIndex;
    if (!driver::ResolvePanAdapter(index)) {
        VX_TRACE(kLevelError, "WifiPanSetWfdIes - TOVAL_E_DEVICE_UNAVAILABLE\r\n");
        return TOVAL_E_DEVICE_UNAVAILABLE;
    }
    if (!driver::AdapterIndexUsable(index) || pHeader == nullptr) {
        VX_TRACE(kLevelError, "WifiPanSetWfdIes - Invalid parameter.\r\n");
        return TOVAL_E_INVALID_PARAMETER;
    }

    try {
        std::uint32_t ieLength = 0;
        if (dwMode == kSetMode) {
            if (pIes == nullptr || dwIesSize == 0) {
                VX_TRACE(kLevelError, "WifiPanSetWfdIes - TOVAL_E_INVALID_PARAMETER\r\n");
                return TOVAL_E_INVALID_PARAMETER;
            }
            OVARN_PAN_WFD_IES_V145* checked = nullptr;
            if (CopyWFDIEFromClientStuct(&checked, pHeader, pIes) != TOVAL_S_OK) {
                VX_TRACE(kLevelError, "WifiPanSetWfdIes - CopyWFDIEFromClientStuct failed.\r\n");
                return result;
            }
            // Compared before anything is added to it, so that a size near
            // the top of the u32 range cannot wrap into an accepted one.
            if (dwIesSize > OVARN_PAN_WFD_IES_MAX) {
                VX_TRACE(kLevelError,
                         "WifiPanSetWfdIes - data is too big to send to the stack. Need some more logic.\r\n");
                return result;
            }
            ieLength = dwIesSize;
        }

        const std::size_t requestSize = ieLength + kRequestFraming;
        const wfd::BlockOwner request = wfd::AllocateOwnedBlock(requestSize);
        if (!request) return result;
        std::memcpy(request.get(), &ieLength, kLengthWordSize);
        if (ieLength != 0) std::memcpy(request.get() + kLengthWordSize, pIes, ieLength);

        const driver::CommandReply reply =
            driver::SendCommand(index, Q52_PAN_SET_WFD_IES, request.get(), requestSize);
        if (reply.made == 0) {
            VX_TRACE(kLevelError, "WifiPanSetWfdIes - CallZaro Failed\r\n");
            result = wfd::UnmadeCallResult(reply);
        } else {
            result = reply.status;
        }
    } catch (...) {
        VX_TRACE(kLevelError, "WifiPanSetWfdIes - caught exception\r\n");
        result = TOVAL_E_UNEXPECTED;
    }
    return result;
}

extern "C" VELLOX_API VELLOX_RESULT WifiPanGetWfdIes(OVARN_WIFI_HEADER* pHeader, void** ppIes,
                                                     uint32_t* pdwIesSize) {
    VX_FUNCTION_TRACE("WifiPanGetWfdIes");
    CCriticalSectionHost apiLock(frame::ApiLock());

    std::uint32_t index = driver::kNoAdapterIndex;
    if (!driver::ResolvePanAdapter(index)) {
        VX_TRACE(kLevelError, "WifiPanGetWfdIes - TOVAL_E_DEVICE_UNAVAILABLE\r\n");
        return TOVAL_E_DEVICE_UNAVAILABLE;
    }
    if (!driver::AdapterIndexUsable(index) || pHeader == nullptr || ppIes == nullptr || pdwIesSize == nullptr) {
        return TOVAL_E_INVALID_PARAMETER;
    }

    Result result = TOVAL_E_FAIL;
    try {
        *ppIes = nullptr;
        *pdwIesSize = 0;

        const driver::CommandReply reply = driver::SendCommand(index, Q52_PAN_GET_WFD_IES);
        if (reply.made == 0) return wfd::UnmadeCallResult(reply);
        // The length and the data are taken whatever status came with them:
        // a failed status can carry an IE block, which the caller then owns.
        result = reply.status;

        const std::uint32_t ieLength = reply.U32At(0);
        // A length that runs past the response buffer cannot be copied from
        // it; the answer is refused whole.
        if (ieLength > kLargestAnswerIes) {
            VX_TRACE(kLevelError, "WifiPanGetWfdIes - IE length %lu is more than the response holds\r\n",
                     static_cast<unsigned long>(ieLength));
            return TOVAL_E_INVALID_RETURN_VALUE;
        }
        *pdwIesSize = ieLength;
        if (ieLength == 0) return result;

        wfd::BlockOwner block = wfd::AllocateOwnedBlock(ieLength);
        if (!block) return TOVAL_E_FAIL;
        std::memcpy(block.get(), reply.BytesAt(kLengthWordSize, ieLength), ieLength);
        *ppIes = block.release();
    } catch (...) {
        result = TOVAL_E_UNEXPECTED;
    }
    return result;
}
