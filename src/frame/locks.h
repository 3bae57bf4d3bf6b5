// The library's two in-process locks and the scoped guard through which
// operations take them. Order: the API lock before the channel lock, never
// while the channel lock is held; the channel lock is never held across a
// call into the management library.
#pragma once

#include <atomic>
#include <cstddef>

#include "platform/platform.h"

namespace vellox {

// Scoped guard on a possibly null critical section: a null pointer makes it
// do nothing at all.
// The analysis takes a null section for the lock it would be: an operation
// run before initialisation runs unserialised by contract, not by mistake.
class VX_SCOPED_CAPABILITY CCriticalSectionHost {
public:
    explicit CCriticalSectionHost(platform::CriticalSection* section) VX_ACQUIRE(section) VX_NO_THREAD_SAFETY_ANALYSIS
        : section_(section) {
        if (section_ != nullptr) section_->Enter();
    }
    virtual ~CCriticalSectionHost() VX_RELEASE() VX_NO_THREAD_SAFETY_ANALYSIS {
        if (section_ != nullptr) section_->Leave();
    }
    CCriticalSectionHost(const CCriticalSectionHost&) = delete;
    CCriticalSectionHost& operator=(const CCriticalSectionHost&) = delete;

private:
    platform::CriticalSection* section_;
};

namespace frame {

// Each lock on a cache line of its own: its holder writes it on every
// entry and exit, and nothing that other threads read all the time (the
// lock pointer, the trace provider handle) may share that line.
inline constexpr std::size_t kLockAlignment = 64;

// Storage of the API lock; g_pApiLock points at it between
// WifiPanInitializeVellox and WifiPanUninitializeVellox and is null otherwise.
alignas(kLockAlignment) extern platform::CriticalSection g_apiLock;
alignas(kLockAlignment) extern std::atomic<platform::CriticalSection*> g_pApiLock;

// Guards the command channel and the adapter tables; lives from load to
// unload.
alignas(kLockAlignment) extern platform::CriticalSection g_channelLock;

// The API lock as an operation reads it: once, so that it leaves exactly the
// lock it entered.
inline platform::CriticalSection* ApiLock() VX_RETURN_CAPABILITY(g_apiLock) {
    return g_pApiLock.load(std::memory_order_acquire);
}

}  // namespace frame
}  // namespace vellox
