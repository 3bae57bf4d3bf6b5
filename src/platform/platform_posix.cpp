// POSIX implementation of the platform layer (Linux host build).
#include "platform/platform.h"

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
#include <memory>
#include <new>

#include "platform/named_registry.h"
#include "platform/striped_counters.h"

namespace vellox::platform {

// The machine-wide mutex is an flock() on a file in a shared tmpfs folder:
// every process of every user can open it read-only, the kernel releases the
// lock when its holder dies, and the lock never writes anything. The file is
// opened without following links and must be a plain file with one link, so
// that a planted link or device cannot redirect it. Each process opens it
// once per name and keeps it open.
namespace {
// The lock file's path, built without the heap: the folder, "vellox-", the name after its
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

// Bumped in a fork child: holders taken before the fork belong to the
// parent.
std::atomic<std::uint32_t> g_generation{0};
std::atomic<std::uint32_t> g_processId{0};
// Initial-exec: read at every lock entry and exit, and as a plain load off
// the thread pointer it costs no call into the dynamic linker. Four bytes
// of the static TLS that the loader keeps for libraries loaded later.
[[gnu::tls_model("initial-exec")]] thread_local std::uint32_t t_threadId = 0;
}  // namespace

// An flock() lock belongs to the open file description, which every thread
// of the process shares through the one descriptor kept open: the lock
// alone would let two threads in at once. The gate keeps the process's
// threads out while one of them holds the file; the file keeps the other
// processes out.
struct MachineMutex::Shared {
    Shared() { gate.Initialize(); }
    ~Shared() {
        if (fd >= 0) close(fd);
        gate.Delete();
    }
    Shared(const Shared&) = delete;
    Shared& operator=(const Shared&) = delete;

    Shared* next = nullptr;
    std::unique_ptr<char[]> name;
    CriticalSection gate;
    int fd = -1;              // guarded by gate; -1 while not open
    std::uint32_t depth = 0;  // guarded by gate: the holder's nesting
};

namespace {
NamedRegistry<MachineMutex::Shared>& OpenMutexes() {
    static NamedRegistry<MachineMutex::Shared> registry;
    return registry;
}

// Threads inside a holder, from the start of its construction to the end of
// its destruction. The library's destructor runs at exit() too, while such a
// thread may still be inside a list fetch: its record must outlive it.
Presence& Holders() {
    static Presence holders;
    return holders;
}

void CloseFile(MachineMutex::Shared& shared) {
    if (shared.fd >= 0) close(shared.fd);
    shared.fd = -1;
}

// Locks the name's file, opening it first when needed. With the gate held.
bool LockFile(MachineMutex::Shared& shared) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        if (shared.fd < 0) shared.fd = OpenShared(MutexPath(shared.name.get()));
        if (shared.fd < 0) return false;
        int rc;
        do {
            rc = flock(shared.fd, LOCK_EX);
        } while (rc != 0 && errno == EINTR);
        if (rc != 0) {
            CloseFile(shared);
            continue;
        }
        // The file stays open for the process's life: if it was removed or
        // replaced meanwhile, a process that opens the name now gets
        // another file, and this lock would exclude nobody. Follow the name.
        struct stat st{};
        if (fstat(shared.fd, &st) == 0 && st.st_nlink == 1) return true;
        flock(shared.fd, LOCK_UN);
        CloseFile(shared);
    }
    return false;
}

// A fork child inherits the parent's descriptors, and with them the
// parent's open file descriptions and their locks: it must open its own.
// Its one thread holds no gate, whatever the parent's threads did.
void AfterForkInChild() {
    g_generation.fetch_add(1, std::memory_order_relaxed);
    g_processId.store(0, std::memory_order_relaxed);
    t_threadId = 0;
    OpenMutexes().ForEach([](MachineMutex::Shared& shared) {
        CloseFile(shared);
        shared.depth = 0;
        shared.gate.Initialize();
    });
}

[[maybe_unused]] const int g_forkHook = pthread_atfork(nullptr, nullptr, &AfterForkInChild);

// The calling thread counted in while a holder is made: left again when none
// is (the name's node could not be made, the file not locked), kept by one
// that is, which leaves in its destructor.
class HolderCount {
public:
    HolderCount() { Holders().Enter(); }
    ~HolderCount() {
        if (!kept_) Holders().Leave();
    }
    void Keep() { kept_ = true; }
    HolderCount(const HolderCount&) = delete;
    HolderCount& operator=(const HolderCount&) = delete;

private:
    bool kept_ = false;
};
}  // namespace

MachineMutex::MachineMutex(const char* name) {
    HolderCount count;
    Shared* shared = OpenMutexes().FindOrAdd(name, [name] {
        auto made = std::make_unique<Shared>();
        made->name = CopyOfName(name);
        return made;
    });
    shared->gate.Enter();
    if (shared->depth == 0 && !LockFile(*shared)) {
        shared->gate.Leave();
        return;
    }
    ++shared->depth;
    shared_ = shared;
    generation_ = g_generation.load(std::memory_order_relaxed);
    count.Keep();
}

MachineMutex::~MachineMutex() {
    if (shared_ == nullptr) return;
    if (generation_ == g_generation.load(std::memory_order_relaxed)) {
        if (--shared_->depth == 0) flock(shared_->fd, LOCK_UN);
        shared_->gate.Leave();
    }
    shared_ = nullptr;
    // After a fork too: the child's stripes hold the count the parent made.
    Holders().Leave();
}

void CloseMachineMutexes() {
    OpenMutexes().Clear([] { return !Holders().None(); });
}

// The vDSO reads this clock without entering the kernel, at nanosecond
// resolution; the coarse clock would be cheaper but ticks in milliseconds.
std::uint64_t UtcNowFileTime() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    constexpr std::uint64_t kEpochDelta = 116444736000000000ULL;  // 1601 to 1970 in 100 ns
    return kEpochDelta + static_cast<std::uint64_t>(ts.tv_sec) * 10000000ULL +
           static_cast<std::uint64_t>(ts.tv_nsec) / 100ULL;
}

// getpid() and gettid() enter the kernel every time.
std::uint32_t ProcessId() {
    std::uint32_t pid = g_processId.load(std::memory_order_relaxed);
    if (pid == 0) {
        pid = static_cast<std::uint32_t>(getpid());
        g_processId.store(pid, std::memory_order_relaxed);
    }
    return pid;
}

std::uint32_t ThreadId() {
    if (t_threadId == 0) t_threadId = static_cast<std::uint32_t>(syscall(SYS_gettid));
    return t_threadId;
}

}  // namespace vellox::platform
