// The driver command channel.
#include "driver/channel.h"

#include <cstring>

#include "frame/locks.h"
#include "frame/trace.h"
#include "outside/q52mudll.h"
#include "driver/adapters.h"
#include "driver/status_map.h"
#include "platform/bulk_memory.h"

namespace vellox::driver {

// Line-aligned, so that the clears below read and write whole lines.
alignas(platform::kClearBlockSize) std::uint8_t g_requestBuffer[kBufferSize];
alignas(platform::kClearBlockSize) std::uint8_t g_responseBuffer[kBufferSize];

namespace {

static_assert(kBufferSize % platform::kClearBlockSize == 0);

// The response bytes the driver said it wrote in the last command. Only a
// hint of where the clear must write: a driver may write beyond its count.
// Written at every command: on a line of its own, away from what the event
// path reads at every event.
struct alignas(platform::kClearBlockSize) ResponseReported {
    std::uint32_t bytes VX_GUARDED_BY(frame::g_channelLock) = 0;
};
ResponseReported g_responseReported;

// Leaves the whole buffer zero. The first `written` bytes are cleared
// outright (they are known to hold data); the rest is read and only its
// non-zero lines are cleared, as something other than the data (a driver
// writing where it should not, a test) may have left bytes there.
void ClearBuffer(std::uint8_t* buffer, std::size_t written) {
    const std::size_t known = written >= kBufferSize
                                  ? kBufferSize
                                  : (written + platform::kClearBlockSize - 1) / platform::kClearBlockSize *
                                        platform::kClearBlockSize;
    platform::ZeroBytes(buffer, known);
    platform::ZeroNonZeroBlocks(buffer + known, kBufferSize - known);
}

// The driver call proper, under the channel lock: the driver's boolean, its
// response length and its status, mapped here and nowhere else. The caller
// has made sure that the out-pointer is not null. `requestWritten`: how
// many bytes at the start of the request buffer the operation wrote.
std::int32_t Exchange(std::uint32_t adapterIndex, std::uint32_t command, std::size_t requestWritten,
                      std::uint32_t& bytesReturned, Result& status) VX_REQUIRES(frame::g_apiLock)
    VX_EXCLUDES(frame::g_channelLock) {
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
        ClearBuffer(g_responseBuffer, g_responseReported.bytes);
        std::uint32_t driverStatus = 0;
        result = outside::DriverExtension::Send(mac, command, g_requestBuffer, kBufferSize, g_responseBuffer,
                                                kBufferSize, &bytesReturned, &driverStatus);
        g_responseReported.bytes = bytesReturned;
        status = MapDriverStatus(driverStatus);
    } catch (...) {
        status = TOVAL_E_FAIL;
        result = 0;
    }
    ClearBuffer(g_requestBuffer, requestWritten);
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
    // What the operation wrote into the request is not known here.
    const std::int32_t made = Exchange(dwAdapterIndex, dwCommand, 0, *pdwBytesReturned, status);
    *pdwStatus = static_cast<std::uint32_t>(status);
    return made;
}

CommandReply SendCommand(std::uint32_t adapterIndex, std::uint32_t command, const void* request, std::size_t size) {
    if (size != 0) platform::CopyBytes(g_requestBuffer, request, size);
    CommandReply reply;
    reply.made = Exchange(adapterIndex, command, size, reply.bytesReturned, reply.status);
    reply.response = std::span<const std::uint8_t>(g_responseBuffer, kBufferSize);
    return reply;
}

}  // namespace vellox::driver
