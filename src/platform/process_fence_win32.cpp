// The process-wide memory barrier on Windows: FlushProcessWriteBuffers (an
// interrupt to every processor that runs a thread of this process).
//
// Wine (8.0) has the call as a stub that does nothing. There the barrier
// is made as the Windows call makes it inside: a change of protection of a
// page that this process has written makes the host system flush that
// page's address translations on every processor running a thread of the
// process, by an interrupt, and an interrupt is a full barrier.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "platform/platform.h"

namespace vellox::platform {
namespace {

struct Fence {
    bool byPage = false;
    volatile LONG* page = nullptr;
    SRWLOCK lock = SRWLOCK_INIT;
};

Fence g_fence;

bool UnderWine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace

bool ProcessFence::Prepare() {
    AcquireSRWLockExclusive(&g_fence.lock);
    bool ready = true;
    if (UnderWine() && g_fence.page == nullptr) {
        SYSTEM_INFO system{};
        GetSystemInfo(&system);
        void* page = VirtualAlloc(nullptr, system.dwPageSize, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
        ready = page != nullptr;
        g_fence.page = static_cast<volatile LONG*>(page);
        g_fence.byPage = ready;
    }
    ReleaseSRWLockExclusive(&g_fence.lock);
    return ready;
}

void ProcessFence::Run() {
    // Either way a full barrier for the calling thread too (the interlocked
    // increment, or the call itself).
    if (!g_fence.byPage) {
        FlushProcessWriteBuffers();
        return;
    }
    AcquireSRWLockExclusive(&g_fence.lock);
    SYSTEM_INFO system{};
    GetSystemInfo(&system);
    DWORD old = 0;
    VirtualProtect(const_cast<LONG*>(g_fence.page), system.dwPageSize, PAGE_READWRITE, &old);
    // Written, so that the page is mapped and its translation must go.
    InterlockedIncrement(g_fence.page);
    VirtualProtect(const_cast<LONG*>(g_fence.page), system.dwPageSize, PAGE_NOACCESS, &old);
    ReleaseSRWLockExclusive(&g_fence.lock);
}

// Each load prepares a page of its own, so each unload must free it.
void ProcessFence::Release() {
    AcquireSRWLockExclusive(&g_fence.lock);
    if (g_fence.page != nullptr) VirtualFree(const_cast<LONG*>(g_fence.page), 0, MEM_RELEASE);
    g_fence.page = nullptr;
    g_fence.byPage = false;
    ReleaseSRWLockExclusive(&g_fence.lock);
}

}  // namespace vellox::platform
