// The platform layer: the one internal interface behind which Win32 and
// POSIX live (platform_win32.cpp, platform_posix.cpp). Nothing above this
// header knows which operating system it runs on.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/thread_safety.h"

namespace vellox::platform {

// A recursive lock with explicit Initialize/Delete, like a Win32 critical
// section: the library decides when each of its locks begins and ends.
// Storage is opaque so that no OS header leaks upwards.
class VX_CAPABILITY("critical section") CriticalSection {
public:
    CriticalSection() = default;
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void Initialize();
    void Delete();
    void Enter() VX_ACQUIRE();
    void Leave() VX_RELEASE();

private:
    alignas(16) unsigned char storage_[64]{};
};

// A mutex shared by every process of every user on the machine, named in the
// Windows manner ("Global\NAME"). Constructing one waits for the mutex
// without a time-out; a holder that dies releases it. One thread may hold
// the same name more than once (as a Win32 mutex allows); other threads of
// the process, and other processes, wait until it has let go as often. The
// first holder of a name in a process opens the mutex, and the process keeps
// it open until the library is unloaded. When the mutex cannot be had,
// Held() is false and nothing is waited for. Destruction releases what was
// obtained. The first use of a name allocates, and may throw
// std::bad_alloc. After fork the child holds nothing of the parent's.
class MachineMutex {
public:
    explicit MachineMutex(const char* name);
    ~MachineMutex();
    MachineMutex(const MachineMutex&) = delete;
    MachineMutex& operator=(const MachineMutex&) = delete;

    bool Held() const { return shared_ != nullptr; }
    // True when the access list wanted for the mutex could not be built and
    // the mutex was created with default security instead.
    bool DefaultSecurity() const { return defaultSecurity_; }

    // One per name and process, kept open; defined by each platform.
    struct Shared;

private:
    Shared* shared_ = nullptr;
    // The process generation the mutex was taken in: a fork child's
    // holder, inherited on its stack, releases nothing that is the parent's.
    std::uint32_t generation_ = 0;
    bool defaultSecurity_ = false;
};

// Closes the mutexes the process keeps open; unloading only. Where exit()
// runs it too (POSIX), records that a thread may still be using are kept,
// open, to the process's end instead.
void CloseMachineMutexes();

// Current time in UTC as a Windows FILETIME value: 100-nanosecond intervals
// since 1 January 1601, at full resolution.
std::uint64_t UtcNowFileTime();
// Cheap enough for every trace record, which asks for both: neither enters
// the kernel on every call (POSIX keeps what it read once per process, again
// after fork, and once per thread; Win32 reads the thread's own block).
std::uint32_t ProcessId();
std::uint32_t ThreadId();

// Caller blocks and temporary blocks: zero-filled arrays of bytes, allocated
// with array new and released with array delete. Returns null when the
// allocation fails (or the fault injector says it fails).
std::uint8_t* AllocateBlock(std::size_t size);
// As AllocateBlock, without the zero fill, for a block whose every byte the
// caller writes before anything reads it (a list assembled from chunks).
std::uint8_t* AllocateBlockForOverwrite(std::size_t size);
void ReleaseBlock(void* block);

// Fault injection for AllocateBlock, after SQLite's: the next `countdown`
// allocations succeed, then `repeat` allocations fail (repeat < 0: all
// following fail). Its cost when disarmed is one predictable branch.
struct AllocationFaults {
    static void Arm(int countdown, int repeat);
    static void Disarm();
    // Allocations made and failed since the last Reset; blocks outstanding.
    static std::size_t Allocations();
    static std::size_t Failures();
    static std::ptrdiff_t Outstanding();
    static void Reset();
};

// A process-wide memory barrier, for data that many threads read often and
// one thread rarely changes: the readers order their own accesses with a
// compiler barrier only, and the changing thread calls Run, which returns
// once every other thread of the process has passed a full memory barrier
// (or was not running) since Run began. Prepare is called before any
// reader starts; false means this system has no such barrier (or the build
// is one that cannot see it, as under ThreadSanitizer), and then readers and
// writers must order their accesses with sequentially consistent atomics.
struct ProcessFence {
    static bool Prepare();
    // Only after Prepare returned true.
    static void Run();
    // At a dynamic unload, when no thread is left in the library: gives back
    // what Prepare took.
    static void Release();
};

}  // namespace vellox::platform

// Provided by the library above every floor (library_load.cpp) and called by
// the platform's load and unload hooks (DllMain on Windows, constructor and
// destructor functions on Linux).
namespace vellox {
void OnLibraryLoad();
// processExiting: the process is ending (Windows: DllMain was told so); a
// dynamic unload passes false.
void OnLibraryUnload(bool processExiting);
}  // namespace vellox
