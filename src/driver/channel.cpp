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

namespace {

// The driver call proper, under the channel lock: the driver's boolean, its
// response length and its status, mapped here and nowhere else. The caller
// has made sure that the out-pointer is not null.
std::int32_t Exchange(std::uint32_t adapterIndex, std::uint32_t command, std::uint32_t& bytesReturned,
                      Result& status) VX_REQUIRES(frame::g_apiLock) VX_EXCLUDES(frame::g_channelLock) {
    CCriticalSectionHost lock(&frame::g_channelLock);
    std::int32_t result = 0;
    try {
        status = 0;
        bytesReturned = 0;
        std::uint8_t mac[6] = {};
        if (adapterIndex != kNoAdapterIndex) {
            if (adapterIndex >= OVARN_MAX_ADAPTERS || adapterIndex >= g_wfdAdapterList.dwCount) {
                VX_TRACE(kLevelError, "CallZaro - invalid parameter\r\n");
                status = TOVAL_E_INVALID_PARAMETER;
                return 0;
            }
            std::memcpy(mac, g_wfdAdapterList.aAdapters[adapterIndex].abMacAddress, sizeof(mac));
        }
        std::memset(g_responseBuffer, 0, kBufferSize);
        std::uint32_t driverStatus = 0;
        result = outside::DriverExtension::Send(mac, command, g_requestBuffer, kBufferSize, g_responseBuffer,
                                                kBufferSize, &bytesReturned, &driverStatus);
        status = MapDriverStatus(driverStatus);
    } catch (...) {
        status = TOVAL_E_FAIL;
        result = 0;
    }
    std::memset(g_requestBuffer, 0, kBufferSize);
    return result;
}

}  // namespace

std::int32_t CallZaro(std::uint32_t dwAdapterIndex, std::uint32_t dwCommand, std::uint32_t* pdwBytesReturned,
                      std::uint32_t* pdwStatus) {
    if (pdwBytesReturned == nullptr || pdwStatus == nullptr) {
        CCriticalSectionHost lock(&frame::g_channelLock);
        VX_TRACE(kLevelError, "CallZaro - invalid return values\r\n");
        return 0;
    }
    Result status = 0;
    const std::int32_t made = Exchange(dwAdapterIndex, dwCommand, *pdwBytesReturned, status);
    *pdwStatus = static_cast<std::uint32_t>(status);
    return made;
}

CommandReply SendCommand(std::uint32_t adapterIndex, std::uint32_t command, const void* request, std::size_t size) {
    if (size != 0) std::memcpy(g_requestBuffer, request, size);
    CommandReply reply;
    reply.made = Exchange(adapterIndex, command, reply.bytesReturned, reply.status);
    reply.response = std::span<const std::uint8_t>(g_responseBuffer, kBufferSize);
    return reply;
}

}  // namespace vellox::driver
