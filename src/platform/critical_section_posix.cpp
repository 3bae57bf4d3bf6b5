// The critical section on POSIX systems: a recursive lock that spins for a
// while before it sleeps, as a Win32 critical section with a spin count
// does. Operations hold the API lock for about a microsecond; a waiter that
// slept at once would have to be woken after every release, and under load
// the lock would pass from sleeper to sleeper with a wake-up between each (a
// convoy). On Linux the lock is one futex word; elsewhere a pthread mutex
// that is tried while spinning. The holder's nesting is counted here.
#include "platform/platform.h"

#include <sched.h>

#include <atomic>
#include <cstdint>
#include <new>

#if defined(__linux__)
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>
#else
#include <pthread.h>
#endif

namespace vellox::platform {
namespace {

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// The wait before sleeping, in looks at the lock: a pause between two looks
// (tens of nanoseconds on current processors), some 30 to 60 microseconds
// of spinning, longer than an operation holds the lock and than a queue of
// a few waiters takes to pass (a waiter that yields or sleeps sooner sees
// the release late). The last looks also give the processor to another
// thread each: with more threads than processors the holder may be the one
// waiting to run.
constexpr unsigned kLooksBeforeYielding = 1000;
constexpr unsigned kLooksBeforeSleeping = 1100;

#if defined(__linux__)
// The futex word: free, held, or held with a thread perhaps asleep on it
// (then every release wakes one sleeper, which takes the lock or marks it
// slept on again before it sleeps: no wake-up is lost).
enum : std::uint32_t { kFree = 0, kHeld = 1, kSleptOn = 2 };

struct Lock {
    std::atomic<std::uint32_t> word;
    std::atomic<std::uint32_t> owner;  // thread id of the holder; 0: free
    std::uint32_t depth;               // the holder's nesting
};

long Futex(std::atomic<std::uint32_t>& word, int operation, std::uint32_t value) {
    static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));
    return syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), operation, value, nullptr, nullptr, 0);
}

void Create(Lock& lock) { lock.word.store(kFree, std::memory_order_relaxed); }
void Destroy(Lock&) {}

bool TryTake(Lock& lock) {
    std::uint32_t free = kFree;
    return lock.word.compare_exchange_strong(free, kHeld, std::memory_order_acquire, std::memory_order_relaxed);
}

// Look before trying: a look shares the word's cache line with its holder, a
// failed try would take the line away from it.
bool LookAndTry(Lock& lock) { return lock.word.load(std::memory_order_relaxed) == kFree && TryTake(lock); }

void Sleep(Lock& lock) {
    // Whoever finds the word free here holds the lock, marked slept on,
    // since another thread may be asleep.
    while (lock.word.exchange(kSleptOn, std::memory_order_acquire) != kFree) {
        Futex(lock.word, FUTEX_WAIT_PRIVATE, kSleptOn);
    }
}

void Give(Lock& lock) {
    if (lock.word.exchange(kFree, std::memory_order_release) == kSleptOn) Futex(lock.word, FUTEX_WAKE_PRIVATE, 1);
}
#else
struct Lock {
    pthread_mutex_t mutex;
    std::atomic<std::uint32_t> owner;
    std::uint32_t depth;
};

void Create(Lock& lock) { pthread_mutex_init(&lock.mutex, nullptr); }
void Destroy(Lock& lock) { pthread_mutex_destroy(&lock.mutex); }
bool TryTake(Lock& lock) { return pthread_mutex_trylock(&lock.mutex) == 0; }
bool LookAndTry(Lock& lock) { return lock.owner.load(std::memory_order_relaxed) == 0 && TryTake(lock); }
void Sleep(Lock& lock) { pthread_mutex_lock(&lock.mutex); }
void Give(Lock& lock) { pthread_mutex_unlock(&lock.mutex); }
#endif

Lock* AsLock(unsigned char* storage) {
    static_assert(sizeof(Lock) <= 64 && alignof(Lock) <= 16);
    return std::launder(reinterpret_cast<Lock*>(storage));
}

void Wait(Lock& lock) {
    for (unsigned look = 0; look < kLooksBeforeSleeping; ++look) {
        CpuRelax();
        if (look >= kLooksBeforeYielding) sched_yield();
        if (LookAndTry(lock)) return;
    }
    Sleep(lock);
}
}  // namespace

void CriticalSection::Initialize() {
    Lock* lock = new (storage_) Lock;
    Create(*lock);
    lock->owner.store(0, std::memory_order_relaxed);
    lock->depth = 0;
}

void CriticalSection::Delete() {
    Lock* lock = AsLock(storage_);
    Destroy(*lock);
    lock->~Lock();
}

void CriticalSection::Enter() {
    Lock* lock = AsLock(storage_);
    const std::uint32_t self = ThreadId();
    // Only this thread ever stores its own id: seeing it means holding.
    if (lock->owner.load(std::memory_order_relaxed) == self) {
        ++lock->depth;
        return;
    }
    if (!TryTake(*lock)) Wait(*lock);
    lock->owner.store(self, std::memory_order_relaxed);
    lock->depth = 1;
}

void CriticalSection::Leave() {
    Lock* lock = AsLock(storage_);
    if (--lock->depth != 0) return;
    lock->owner.store(0, std::memory_order_relaxed);
    Give(*lock);
}

}  // namespace vellox::platform
