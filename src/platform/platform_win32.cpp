// Win32 implementation of the platform layer (Vellox.dll).
#include "platform/platform.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <sddl.h>

#include <memory>
#include <string>
#include <utility>

#include "platform/kept_mutex_win32.h"
#include "platform/named_registry.h"

namespace vellox::platform {

namespace {
CRITICAL_SECTION* AsCriticalSection(unsigned char* storage) {
    static_assert(sizeof(CRITICAL_SECTION) <= 64);
    static_assert(alignof(CRITICAL_SECTION) <= 16);
    return reinterpret_cast<CRITICAL_SECTION*>(storage);
}
}  // namespace

// Win32 critical sections are recursive already. A short spin before
// sleeping keeps the API lock from convoying under contention, as the POSIX
// side does.
void CriticalSection::Initialize() {
    constexpr DWORD kSpinCount = 1000;
    InitializeCriticalSectionAndSpinCount(AsCriticalSection(storage_), kSpinCount);
}
void CriticalSection::Delete() { DeleteCriticalSection(AsCriticalSection(storage_)); }
void CriticalSection::Enter() { EnterCriticalSection(AsCriticalSection(storage_)); }
void CriticalSection::Leave() { LeaveCriticalSection(AsCriticalSection(storage_)); }

namespace {

// Full access for the local system account and the Administrators group;
// wait and release (SYNCHRONIZE | MUTEX_MODIFY_STATE) for authenticated
// users, so that processes of every user on the machine share the mutex.
constexpr wchar_t kMutexAccessList[] = L"D:(A;;0x001F0001;;;SY)(A;;0x001F0001;;;BA)(A;;0x00100001;;;AU)";
static_assert(MUTEX_ALL_ACCESS == 0x001F0001);
static_assert((SYNCHRONIZE | MUTEX_MODIFY_STATE) == 0x00100001);

struct LocalFreeDeleter {
    void operator()(void* p) const { LocalFree(p); }
};
using OwnedDescriptor = std::unique_ptr<void, LocalFreeDeleter>;

OwnedDescriptor BuildAccessDescriptor() {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(kMutexAccessList, SDDL_REVISION_1, &descriptor,
                                                              nullptr)) {
        return nullptr;
    }
    return OwnedDescriptor(descriptor);
}

std::wstring Widen(const char* name) {
    std::wstring wide;
    const int length = MultiByteToWideChar(CP_UTF8, 0, name, -1, nullptr, 0);
    if (length <= 1) return wide;
    wide.resize(static_cast<std::size_t>(length));
    MultiByteToWideChar(CP_UTF8, 0, name, -1, wide.data(), length);
    wide.resize(static_cast<std::size_t>(length - 1));
    return wide;
}

}  // namespace

// A Win32 mutex is owned by a thread and counts its holder's nesting, so
// one handle serves every thread of the process.
struct MachineMutex::Shared {
    Shared() = default;
    ~Shared() {
        if (handle != nullptr) CloseHandle(handle);
    }
    Shared(const Shared&) = delete;
    Shared& operator=(const Shared&) = delete;

    Shared* next = nullptr;
    std::unique_ptr<char[]> name;
    HANDLE handle = nullptr;
    bool defaultSecurity = false;
};

namespace {
NamedRegistry<MachineMutex::Shared>& OpenMutexes() {
    static NamedRegistry<MachineMutex::Shared> registry;
    return registry;
}

// Creates the named mutex, or opens it if it exists; null when neither can
// be done, and then nothing is kept, so that a later holder tries again.
std::unique_ptr<MachineMutex::Shared> OpenMutex(const char* name) {
    const std::wstring wideName = Widen(name);
    const OwnedDescriptor descriptor = BuildAccessDescriptor();

    // Without the access list, default security (a null descriptor) still
    // gives a guarded fetch.
    SECURITY_ATTRIBUTES attributes{};
    attributes.nLength = sizeof(attributes);
    attributes.lpSecurityDescriptor = descriptor.get();
    attributes.bInheritHandle = TRUE;

    // Not initially owned; only the rights to wait and release are asked for,
    // which a mutex created by another user grants us.
    HANDLE handle = CreateMutexExW(&attributes, wideName.c_str(), 0, SYNCHRONIZE | MUTEX_MODIFY_STATE);
    if (handle == nullptr) return nullptr;
    std::unique_ptr<MachineMutex::Shared> made;
    try {
        made = std::make_unique<MachineMutex::Shared>();
    } catch (...) {
        CloseHandle(handle);
        throw;
    }
    made->handle = handle;
    made->name = CopyOfName(name);
    made->defaultSecurity = descriptor == nullptr;
    return made;
}
}  // namespace

MachineMutex::MachineMutex(const char* name) {
    Shared* shared = OpenMutexes().Find(name);
    if (shared == nullptr) {
        std::unique_ptr<Shared> opened = OpenMutex(name);
        if (opened == nullptr) return;
        // A node that loses the race to be published closes its handle.
        shared = OpenMutexes().FindOrAdd(name, [&opened] { return std::move(opened); });
    }
    defaultSecurity_ = shared->defaultSecurity;
    // WAIT_ABANDONED: a holder ended without releasing; the mutex is ours
    // now. WAIT_FAILED: we do not hold it, and must not release it.
    const DWORD waited = WaitForSingleObject(shared->handle, INFINITE);
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) return;
    shared_ = shared;
}

MachineMutex::~MachineMutex() {
    if (shared_ == nullptr) return;
    static_cast<void>(ReleaseMutex(shared_->handle));
    shared_ = nullptr;
}

void CloseMachineMutexes() { OpenMutexes().Clear(); }

void** KeptMutexHandleSlot(const char* name) {
    MachineMutex::Shared* shared = OpenMutexes().Find(name);
    return shared != nullptr ? &shared->handle : nullptr;
}

std::uint64_t UtcNowFileTime() {
    FILETIME now{};
    GetSystemTimePreciseAsFileTime(&now);
    return (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
}

// Both are read from the thread's own environment block, without entering
// the kernel: nothing to keep.
std::uint32_t ProcessId() { return GetCurrentProcessId(); }
std::uint32_t ThreadId() { return GetCurrentThreadId(); }

}  // namespace vellox::platform
