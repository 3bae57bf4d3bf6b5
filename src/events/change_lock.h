// The events lock: it serialises changes of the callback list and of the
// library's registration with the management library, and it is never held
// across a call into that library or while waiting.
#pragma once

#include <mutex>

#include "platform/thread_safety.h"

namespace vellox::events {

class VX_CAPABILITY("mutex") ChangeMutex {
public:
    void Lock() VX_ACQUIRE() { mutex_.lock(); }
    void Unlock() VX_RELEASE() { mutex_.unlock(); }

private:
    std::mutex mutex_;
};

extern ChangeMutex g_changeLock;

// Holds the events lock for its scope. A function that lets go of the lock
// for a while (a management call, a wait) does so on g_changeLock itself
// and takes it again on every way out, exceptions included.
class VX_SCOPED_CAPABILITY ChangeLock {
public:
    ChangeLock() VX_ACQUIRE(g_changeLock) { g_changeLock.Lock(); }
    ~ChangeLock() VX_RELEASE() { g_changeLock.Unlock(); }
    ChangeLock(const ChangeLock&) = delete;
    ChangeLock& operator=(const ChangeLock&) = delete;
};

}  // namespace vellox::events
