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

#include <climits>
#include <cstring>

namespace vellox::platform {

namespace {
pthread_mutex_t* AsMutex(unsigned char* storage) {
    static_assert(sizeof(pthread_mutex_t) <= 64);
    return reinterpret_cast<pthread_mutex_t*>(storage);
}
}  // namespace

void CriticalSection::Initialize() {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(AsMutex(storage_), &attr);
    pthread_mutexattr_destroy(&attr);
}

void CriticalSection::Delete() { pthread_mutex_destroy(AsMutex(storage_)); }
void CriticalSection::Enter() { pthread_mutex_lock(AsMutex(storage_)); }
void CriticalSection::Leave() { pthread_mutex_unlock(AsMutex(storage_)); }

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
