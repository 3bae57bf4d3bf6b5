// The driver command channel.
#include "driver/channel.h"

#include <cstring>

#include "frame/locks.h"
#include "frame/trace.h"
#include "outside/q52mudll.h"
#include "driver/adapters.h"
#include "driver/status_map.h"

namespace vellox::driver {

alignas(16) std::uint8_t g_requestBuffer[kBufferSize];
alignas(16) std::uint8_t g_responseBuffer[kBufferSize];

std::int32_t CallZaro(std::uint32_t dwAdapterIndex, std::uint32_t dwCommand, std::uint32_t* pdwBytesReturned,
                      std::uint32_t* pdwStatus) {
    CCriticalSectionHost lock(&frame::g_channelLock);
    if (pdwBytesReturned == nullptr || pdwStatus == nullptr) {
        VX_TRACE(kLevelError, "CallZaro - invalid return values\r\n");
        return 0;
    }
    std::int32_t result = 0;
    try {
        *pdwStatus = 0;
        *pdwBytesReturned = 0;
        std::uint8_t mac[6] = {};
        if (dwAdapterIndex != kNoAdapterIndex) {
            if (dwAdapterIndex >= OVARN_MAX_ADAPTERS || dwAdapterIndex >= g_wfdAdapterList.dwCount) {
                VX_TRACE(kLevelError, "CallZaro - invalid parameter\r\n");
                *pdwStatus = static_cast<std::uint32_t>(TOVAL_E_INVALID_PARAMETER);
                return 0;
            }
            std::memcpy(mac, g_wfdAdapterList.aAdapters[dwAdapterIndex].abMacAddress, sizeof(mac));
        }
        std::memset(g_responseBuffer, 0, kBufferSize);
        result = outside::DriverExtension::Send(mac, dwCommand, g_requestBuffer, kBufferSize, g_responseBuffer,
                                                kBufferSize, pdwBytesReturned, pdwStatus);
        *pdwStatus = static_cast<std::uint32_t>(MapDriverStatus(*pdwStatus));
    } catch (...) {
        *pdwStatus = static_cast<std::uint32_t>(TOVAL_E_FAIL);
        result = 0;
    }
    std::memset(g_requestBuffer, 0, kBufferSize);
    return result;
}

CommandReply SendCommand(std::uint32_t adapterIndex, std::uint32_t command, const void* request, std::size_t size) {
    if (size != 0) std::memcpy(g_requestBuffer, request, size);
    std::uint32_t bytes = 0;
    std::uint32_t status = 0;
    CommandReply reply;
    reply.made = CallZaro(adapterIndex, command, &bytes, &status);
    reply.bytesReturned = bytes;
    reply.status = StatusResult(status);
    return reply;
}

}  // namespace vellox::driver
