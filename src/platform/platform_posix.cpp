// POSIX implementation of the platform layer (Linux host build).
#include "platform.h"

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <new>

namespace vellox::platform {

namespace {
// A recursive lock that spins for a while before it sleeps, as a Win32
// critical section with a spin count does. Operations hold the API lock
// for a few microseconds; a waiter that slept at once would have to be
// woken after every release, and under load the lock would pass from
// sleeper to sleeper with a wake-up between each (a convoy). The pthread
// mutex underneath is never taken recursively: the holder's nesting is
// counted here.
struct SpinningLock {
    pthread_mutex_t mutex;
    std::atomic<std::uint32_t> owner;  // thread id of the holder; 0: free
    std::uint32_t depth;               // the holder's nesting
};

// About 30 to 60 microseconds of waiting, depending on the processor's
// pause: longer than an operation holds the lock.
constexpr unsigned kSpinsBeforeSleeping = 1000;

SpinningLock* AsLock(unsigned char* storage) {
    static_assert(sizeof(SpinningLock) <= 64 && alignof(SpinningLock) <= 16);
    return std::launder(reinterpret_cast<SpinningLock*>(storage));
}

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}
}  // namespace

void CriticalSection::Initialize() {
    SpinningLock* lock = new (storage_) SpinningLock;
    pthread_mutex_init(&lock->mutex, nullptr);
    lock->owner.store(0, std::memory_order_relaxed);
    lock->depth = 0;
}

void CriticalSection::Delete() {
    SpinningLock* lock = AsLock(storage_);
    pthread_mutex_destroy(&lock->mutex);
    lock->~SpinningLock();
}

void CriticalSection::Enter() {
    SpinningLock* lock = AsLock(storage_);
    const std::uint32_t self = ThreadId();
    // Only this thread ever stores its own id: seeing it means holding.
    if (lock->owner.load(std::memory_order_relaxed) == self) {
        ++lock->depth;
        return;
    }
    bool held = false;
    for (unsigned spin = 0; spin < kSpinsBeforeSleeping && !held; ++spin) {
        // Look before trying: a look shares the lock's cache line with its
        // holder, a failed try would take the line away from it.
        held = lock->owner.load(std::memory_order_relaxed) == 0 && pthread_mutex_trylock(&lock->mutex) == 0;
        if (!held) CpuRelax();
    }
    if (!held) pthread_mutex_lock(&lock->mutex);
    lock->owner.store(self, std::memory_order_relaxed);
    lock->depth = 1;
}

void CriticalSection::Leave() {
    SpinningLock* lock = AsLock(storage_);
    if (--lock->depth != 0) return;
    lock->owner.store(0, std::memory_order_relaxed);
    pthread_mutex_unlock(&lock->mutex);
}

// The machine-wide mutex is an flock() on a file in a shared tmpfs folder:
// every process of every user can open it read-only, the kernel releases the
// lock when its holder dies, and the lock never writes anything. The file is
// opened without following links and must be a plain file with one link, so
// that a planted link or device cannot redirect it.
namespace {
// The lock file's path, built without the heap, so that a list fetch makes
// no allocation besides its list: the folder, "vellox-", the name after its
// last backslash with every character outside [A-Za-z0-9_-] made '_', and
// ".lock". Empty when it does not fit, as no open() could take it anyway.
struct LockFilePath {
    char text[PATH_MAX];
};

LockFilePath MutexPath(const char* name) {
    LockFilePath path;
    std::size_t at = 0;
    bool fits = true;
    const auto put = [&](char c) {
        if (at + 1 < sizeof path.text) {
            path.text[at++] = c;
        } else {
            fits = false;
        }
    };
    const auto putAll = [&](const char* text) {
        for (; *text != '\0'; ++text) put(*text);
    };
    const char* base = std::strrchr(name, '\\');
    base = base != nullptr ? base + 1 : name;
    putAll(access("/dev/shm", W_OK | X_OK) == 0 ? "/dev/shm" : "/tmp");
    putAll("/vellox-");
    for (; *base != '\0'; ++base) {
        const char c = *base;
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        put(ok ? c : '_');
    }
    putAll(".lock");
    path.text[fits ? at : 0] = '\0';
    return path;
}

int OpenShared(const LockFilePath& lockFile) {
    const char* path = lockFile.text;
    if (path[0] == '\0') return -1;
    for (int attempt = 0; attempt < 8; ++attempt) {
        int fd = open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0 && errno == ENOENT) {
            // O_EXCL: never take over a file that someone else slipped in.
            fd = open(path, O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0444);
            if (fd >= 0) fchmod(fd, 0444);
            else if (errno == EEXIST) continue;
        }
        if (fd < 0) return -1;
        struct stat st{};
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) {
            close(fd);
            return -1;
        }
        return fd;
    }
    return -1;
}
}  // namespace

MachineMutex::MachineMutex(const char* name) {
    const int fd = OpenShared(MutexPath(name));
    if (fd < 0) return;
    int rc;
    do {
        rc = flock(fd, LOCK_EX);
    } while (rc != 0 && errno == EINTR);
    handle_ = fd;
}

MachineMutex::~MachineMutex() {
    if (handle_ == kNoHandle) return;
    const int fd = static_cast<int>(handle_);
    flock(fd, LOCK_UN);
    close(fd);
    handle_ = kNoHandle;
}

std::uint64_t UtcNowFileTime() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    constexpr std::uint64_t kEpochDelta = 116444736000000000ULL;  // 1601 to 1970 in 100 ns
    return kEpochDelta + static_cast<std::uint64_t>(ts.tv_sec) * 10000000ULL +
           static_cast<std::uint64_t>(ts.tv_nsec) / 100ULL;
}

std::uint32_t ProcessId() { return static_cast<std::uint32_t>(getpid()); }

std::uint32_t ThreadId() {
    thread_local const auto tid = static_cast<std::uint32_t>(syscall(SYS_gettid));
    return tid;
}

void* FindLibrarySymbol(const char* library, const char* symbol) {
    void* handle = dlopen(library, RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) handle = dlopen(library, RTLD_NOW);
    if (handle == nullptr) return nullptr;
    return dlsym(handle, symbol);
}

}  // namespace vellox::platform
