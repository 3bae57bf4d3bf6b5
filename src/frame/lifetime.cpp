// The library's lifetime: the frame's globals, and the two exports that open
// and close its use. What loading and unloading do is in library_load.cpp,
// above every floor.
#include "frame/lifetime.h"

#include <cstring>

#include <vellox/vellox.h>

#include "frame/locks.h"
#include "frame/results.h"
#include "frame/trace.h"
#include "outside/ketraapi.h"
#include "outside/nomix.h"

namespace vellox::frame {

alignas(kLockAlignment) platform::CriticalSection g_apiLock;
// Read by every operation, and the handle by every trace record: together
// on a line that nothing writes in between.
alignas(kLockAlignment) std::atomic<platform::CriticalSection*> g_pApiLock{nullptr};
std::atomic<std::uint32_t> g_hProvider{0};
alignas(kLockAlignment) platform::CriticalSection g_channelLock;

}  // namespace vellox::frame

using namespace vellox;

extern "C" VELLOX_API VELLOX_RESULT WifiPanInitializeVellox(void) {
    unsigned char record[frame::kProviderRecordSize] = {};
    static constexpr char kName[] = "Vellox";
    static_assert(sizeof(kName) <= frame::kProviderNameSize);
    std::memcpy(record, kName, sizeof(kName));

    if (frame::g_pApiLock.load(std::memory_order_acquire) == nullptr) {
        frame::g_apiLock.Initialize();
        frame::g_pApiLock.store(&frame::g_apiLock, std::memory_order_release);
    }

    // The tracing library writes the new handle here; a handle it leaves
    // unwritten keeps the one held before the call.
    std::uint32_t provider = frame::g_hProvider.load(std::memory_order_relaxed);
    const Result result = outside::Tracing::Register(&provider, record);
    if (!Failed(result)) {
        frame::g_hProvider.store(provider, std::memory_order_relaxed);
        VX_TRACE(kLevelInfo, "WifiPanInitializeVellox successfully registered for logging (g_hProvider = %lu)\r\n",
                 static_cast<unsigned long>(provider));
        return result;
    }
    frame::g_hProvider.store(0, std::memory_order_relaxed);
    return result;
}

extern "C" VELLOX_API VELLOX_RESULT WifiPanUninitializeVellox(void) {
    Result result = 0;
    if (frame::g_pApiLock.load(std::memory_order_acquire) != nullptr) {
        frame::g_pApiLock.store(nullptr, std::memory_order_release);
        frame::g_apiLock.Delete();
    }
    const std::uint32_t provider = frame::g_hProvider.load(std::memory_order_relaxed);
    if (provider != 0) {
        result = outside::Tracing::Unregister(provider);
        if (Failed(result)) VX_TRACE(kLevelInfo, "WifiPanUninitializeVellox failed to unregister for logging\r\n");
        frame::g_hProvider.store(0, std::memory_order_relaxed);
    }
    outside::Management::Uninitialize();
    return result;
}
