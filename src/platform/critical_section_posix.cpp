// The critical section on POSIX systems: a recursive lock that spins for a
// while before it sleeps, as a Win32 critical section with a spin count
// does. Operations hold the API lock for about a microsecond; a waiter that
// slept at once would have to be woken after every release, and under load
// the lock would pass from sleeper to sleeper with a wake-up between each (a
// convoy). On Linux the lock is one futex word that holds its owner;
// elsewhere a pthread mutex that is tried while spinning.
#include "platform/platform.h"
#include "platform/sanitizers.h"

#include <sched.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <new>

#if defined(__linux__)
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>
#else
#include <pthread.h>
#endif

#if VX_THREAD_SANITIZER
#include <sanitizer/tsan_interface.h>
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

// The wait before sleeping, by the clock rather than by a count of pauses
// (a pause takes from a few to some fifty nanoseconds, by processor and
// load): longer than an operation holds the lock and than a queue of a few
// waiters takes to pass, since a waiter that yields or sleeps sooner sees
// the release late. The last part of it gives the processor to another
// thread at each look: with more threads than processors the holder may be
// the one waiting to run.
using Clock = std::chrono::steady_clock;
constexpr auto kSpinning = std::chrono::microseconds(30);
constexpr auto kYielding = std::chrono::microseconds(40);
constexpr unsigned kLooksPerClockReading = 16;

#if defined(__linux__)
// The futex word holds the holder's thread id (0: free; thread ids stay
// below 2^22 on Linux), how many times the holder has entered again beyond
// its first entry, and a mark that a thread may be asleep on it. A release
// that finds the mark wakes one sleeper, which takes the lock with the mark
// set again before it sleeps once more: no wake-up is lost. With all of it
// in the word, a plain entry and its exit each write the word once and
// nothing else, so that the one cache line the waiters watch changes hands
// only at those two moments.
constexpr std::uint32_t kIdBits = 0x003F'FFFFu;
constexpr std::uint32_t kOneMore = 0x0040'0000u;  // one entry beyond the first
constexpr std::uint32_t kNestingBits = 0x7FC0'0000u;
constexpr std::uint32_t kSleptOn = 0x8000'0000u;

struct Lock {
    std::atomic<std::uint32_t> word;
    // Entries beyond the most the word can count; only the holder reads or
    // writes this.
    std::uint32_t deeper;
};

long Futex(std::atomic<std::uint32_t>& word, int operation, std::uint32_t value) {
    static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));
    return syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), operation, value, nullptr, nullptr, 0);
}

void Create(Lock& lock) {
    lock.word.store(0, std::memory_order_relaxed);
    lock.deeper = 0;
}
void Destroy(Lock&) {}

// Looks before trying, as a waiter does: a look shares the word's cache
// line with its holder, a failed try would take the line away from it. On
// failure `seen` holds the word as found.
bool TryTake(Lock& lock, std::uint32_t self, std::uint32_t& seen) {
    seen = lock.word.load(std::memory_order_relaxed);
    return seen == 0 &&
           lock.word.compare_exchange_strong(seen, self, std::memory_order_acquire, std::memory_order_relaxed);
}

bool LookAndTry(Lock& lock, std::uint32_t self) {
    std::uint32_t seen = 0;
    return TryTake(lock, self, seen);
}

void Sleep(Lock& lock, std::uint32_t self) {
    std::uint32_t word = lock.word.load(std::memory_order_relaxed);
    for (;;) {
        if (word == 0) {
            // Taken marked: another thread may be asleep.
            if (lock.word.compare_exchange_weak(word, self | kSleptOn, std::memory_order_acquire,
                                                std::memory_order_relaxed)) {
                return;
            }
            continue;
        }
        if ((word & kSleptOn) == 0 &&
            !lock.word.compare_exchange_weak(word, word | kSleptOn, std::memory_order_relaxed,
                                             std::memory_order_relaxed)) {
            continue;
        }
        // Returns at once if the word is no longer what was marked.
        Futex(lock.word, FUTEX_WAIT_PRIVATE, word | kSleptOn);
        word = lock.word.load(std::memory_order_relaxed);
    }
}

// Only the holder changes the count in the word, but a waiter may set the
// mark meanwhile: the count changes by atomic steps.
bool EnterAgain(Lock& lock, std::uint32_t self, std::uint32_t seen) {
    if ((seen & kIdBits) != self) return false;
    if ((seen & kNestingBits) == kNestingBits) {
        ++lock.deeper;
    } else {
        lock.word.fetch_add(kOneMore, std::memory_order_relaxed);
    }
    return true;
}

bool LeaveNested(Lock& lock) {
    const std::uint32_t word = lock.word.load(std::memory_order_relaxed);
    if ((word & kNestingBits) == 0) return false;
    if ((word & kNestingBits) == kNestingBits && lock.deeper != 0) {
        --lock.deeper;
    } else {
        lock.word.fetch_sub(kOneMore, std::memory_order_relaxed);
    }
    return true;
}

void Give(Lock& lock) {
    if ((lock.word.exchange(0, std::memory_order_release) & kSleptOn) != 0) {
        Futex(lock.word, FUTEX_WAKE_PRIVATE, 1);
    }
}

// A plain exit: the word holds just the holder's id, and one
// compare-and-swap frees it; when the word holds more (entries to leave, a
// sleeper's mark) it fails, and the slower exits below handle it.
bool LeaveAtOnce(Lock& lock, std::uint32_t self) {
    std::uint32_t expected = self;
    return lock.word.compare_exchange_strong(expected, 0, std::memory_order_release, std::memory_order_relaxed);
}
#else
// The holder's id and nesting beside the mutex.
struct Lock {
    pthread_mutex_t mutex;
    std::atomic<std::uint32_t> owner;  // 0: free
    std::uint32_t depth;
};

void Create(Lock& lock) {
    pthread_mutex_init(&lock.mutex, nullptr);
    lock.owner.store(0, std::memory_order_relaxed);
    lock.depth = 0;
}
void Destroy(Lock& lock) { pthread_mutex_destroy(&lock.mutex); }

bool Own(Lock& lock, std::uint32_t self) {
    lock.owner.store(self, std::memory_order_relaxed);
    lock.depth = 1;
    return true;
}

bool TryTake(Lock& lock, std::uint32_t self, std::uint32_t& seen) {
    // Only this thread ever stores its own id: seeing it means holding.
    seen = lock.owner.load(std::memory_order_relaxed);
    return seen != self && pthread_mutex_trylock(&lock.mutex) == 0 && Own(lock, self);
}

bool LookAndTry(Lock& lock, std::uint32_t self) {
    return lock.owner.load(std::memory_order_relaxed) == 0 && pthread_mutex_trylock(&lock.mutex) == 0 &&
           Own(lock, self);
}

void Sleep(Lock& lock, std::uint32_t self) {
    pthread_mutex_lock(&lock.mutex);
    Own(lock, self);
}

bool EnterAgain(Lock& lock, std::uint32_t self, std::uint32_t seen) {
    if (seen != self) return false;
    ++lock.depth;
    return true;
}

bool LeaveNested(Lock& lock) { return --lock.depth != 0; }

bool LeaveAtOnce(Lock&, std::uint32_t) { return false; }

void Give(Lock& lock) {
    lock.owner.store(0, std::memory_order_relaxed);
    pthread_mutex_unlock(&lock.mutex);
}
#endif

// ThreadSanitizer is told where the lock is taken and left, so that it
// checks the order in which locks are taken (a cycle is a deadlock waiting
// to happen) and names the locks held in its reports. It then leaves the
// lock's own atomics out of its model.
namespace annotate {
#if VX_THREAD_SANITIZER
constexpr unsigned kKind = __tsan_mutex_write_reentrant | __tsan_mutex_not_static;
void Created(void* lock) { __tsan_mutex_create(lock, kKind); }
void Destroyed(void* lock) { __tsan_mutex_destroy(lock, kKind); }
void Entering(void* lock) { __tsan_mutex_pre_lock(lock, 0); }
void Entered(void* lock) { __tsan_mutex_post_lock(lock, 0, 0); }
void Leaving(void* lock) { static_cast<void>(__tsan_mutex_pre_unlock(lock, 0)); }
void Left(void* lock) { __tsan_mutex_post_unlock(lock, 0); }
#else
void Created(void*) {}
void Destroyed(void*) {}
void Entering(void*) {}
void Entered(void*) {}
void Leaving(void*) {}
void Left(void*) {}
#endif
}  // namespace annotate

Lock* AsLock(unsigned char* storage) {
    static_assert(sizeof(Lock) <= 64 && alignof(Lock) <= 16);
    return std::launder(reinterpret_cast<Lock*>(storage));
}

void Wait(Lock& lock, std::uint32_t self) {
    const Clock::time_point start = Clock::now();
    bool yielding = false;
    for (;;) {
        for (unsigned look = 0; look < kLooksPerClockReading; ++look) {
            CpuRelax();
            if (yielding) sched_yield();
            if (LookAndTry(lock, self)) return;
        }
        const Clock::duration waited = Clock::now() - start;
        if (waited >= kSpinning + kYielding) break;
        yielding = waited >= kSpinning;
    }
    Sleep(lock, self);
}
}  // namespace

void CriticalSection::Initialize() {
    Create(*new (storage_) Lock);
    annotate::Created(storage_);
}

void CriticalSection::Delete() {
    annotate::Destroyed(storage_);
    Lock* lock = AsLock(storage_);
    Destroy(*lock);
    lock->~Lock();
}

void CriticalSection::Enter() {
    annotate::Entering(storage_);
    Lock* lock = AsLock(storage_);
    const std::uint32_t self = ThreadId();
    std::uint32_t seen = 0;
    if (!TryTake(*lock, self, seen) && !EnterAgain(*lock, self, seen)) Wait(*lock, self);
    annotate::Entered(storage_);
}

void CriticalSection::Leave() {
    annotate::Leaving(storage_);
    Lock* lock = AsLock(storage_);
    if (!LeaveAtOnce(*lock, ThreadId()) && !LeaveNested(*lock)) Give(*lock);
    annotate::Left(storage_);
}

}  // namespace vellox::platform
