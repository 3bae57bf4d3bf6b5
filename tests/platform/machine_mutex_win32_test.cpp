// The Win32 machine-wide mutex as other processes see it: its access list,
// a mutex made by another user, a holder that ended without releasing it, a
// wait that fails, a name it cannot take, the kept handle and its closing,
// and memory that runs out while the process opens a name.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/kept_mutex_win32.h"
#include "platform/platform.h"

namespace {
// While not negative: how many more allocations of this program succeed
// before one fails.
std::atomic<int> g_allocationsBeforeFailure{-1};

void* Allocate(std::size_t size) {
    int left = g_allocationsBeforeFailure.load();
    while (left >= 0 && !g_allocationsBeforeFailure.compare_exchange_weak(left, left - 1)) {
    }
    if (left == 0) throw std::bad_alloc();
    if (void* block = std::malloc(size != 0 ? size : 1)) return block;
    throw std::bad_alloc();
}
}  // namespace

// The program's own allocations, which the platform layer linked into it
// makes too, so that one of them can be made to fail.
void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }

namespace {

using vellox::platform::MachineMutex;

std::string UniqueName(const char* what) {
    return std::string("Global\\VELLOX_WIN32_TEST_") + what + "_" + std::to_string(GetCurrentProcessId());
}

std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

struct HandleCloser {
    void operator()(HANDLE h) const { CloseHandle(h); }
};
using OwnedHandle = std::unique_ptr<void, HandleCloser>;

struct LocalFreer {
    void operator()(void* p) const { LocalFree(p); }
};

// Waits for the mutex without blocking from a thread of its own, so that
// ownership by the test's main thread counts against it.
DWORD ProbeFromAnotherThread(const std::string& name) {
    DWORD outcome = WAIT_FAILED;
    std::thread([&] {
        OwnedHandle h(OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, Wide(name).c_str()));
        if (!h) return;
        outcome = WaitForSingleObject(h.get(), 0);
        if (outcome == WAIT_OBJECT_0 || outcome == WAIT_ABANDONED) ReleaseMutex(h.get());
    }).join();
    return outcome;
}

struct ExpectedAce {
    WELL_KNOWN_SID_TYPE sid;
    const char* who;
    ACCESS_MASK mask;
};

TEST(MachineMutexWin32, AccessListGrantsSystemAdministratorsAndAuthenticatedUsers) {
    const std::string name = UniqueName("ACL");
    MachineMutex mutex(name.c_str());
    ASSERT_TRUE(mutex.Held());
    ASSERT_FALSE(mutex.DefaultSecurity());

    // The holder asks only for wait and release; reading the access list
    // needs a handle of its own. The process made the mutex, and an owner
    // may always read its access list (on Windows and under Wine alike): a
    // refusal is a fault, not a reason to skip.
    OwnedHandle reader(OpenMutexW(READ_CONTROL, FALSE, Wide(name).c_str()));
    ASSERT_NE(reader, nullptr) << "OpenMutexW(READ_CONTROL) failed with error " << GetLastError();
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD status = GetSecurityInfo(reader.get(), SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                         &dacl, nullptr, &descriptor);
    ASSERT_EQ(status, static_cast<DWORD>(ERROR_SUCCESS)) << "GetSecurityInfo on the mutex failed with error " << status;
    const std::unique_ptr<void, LocalFreer> ownedDescriptor(descriptor);

    ASSERT_NE(dacl, nullptr) << "the mutex has no access list (everyone has full access)";
    ASSERT_EQ(dacl->AceCount, 3u);

    const ExpectedAce expected[] = {
        {WinLocalSystemSid, "local system", MUTEX_ALL_ACCESS},
        {WinBuiltinAdministratorsSid, "Administrators", MUTEX_ALL_ACCESS},
        {WinAuthenticatedUserSid, "authenticated users", SYNCHRONIZE | MUTEX_MODIFY_STATE},
    };
    for (const ExpectedAce& want : expected) {
        BYTE sid[SECURITY_MAX_SID_SIZE];
        DWORD sidSize = sizeof(sid);
        ASSERT_TRUE(CreateWellKnownSid(want.sid, nullptr, sid, &sidSize)) << want.who;
        int matches = 0;
        for (DWORD i = 0; i < dacl->AceCount; ++i) {
            void* raw = nullptr;
            ASSERT_TRUE(GetAce(dacl, i, &raw));
            const auto* header = static_cast<const ACE_HEADER*>(raw);
            ASSERT_EQ(header->AceType, ACCESS_ALLOWED_ACE_TYPE) << "entry " << i;
            auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(raw);
            if (!EqualSid(&allowed->SidStart, sid)) continue;
            ++matches;
            EXPECT_EQ(allowed->Mask, want.mask) << want.who;
        }
        EXPECT_EQ(matches, 1) << want.who;
    }
}

TEST(MachineMutexWin32, IsOwnedByItsHolderUntilDestroyedAndStaysOpen) {
    const std::string name = UniqueName("OWNED");
    {
        MachineMutex mutex(name.c_str());
        ASSERT_TRUE(mutex.Held());
        EXPECT_EQ(ProbeFromAnotherThread(name), static_cast<DWORD>(WAIT_TIMEOUT));
    }
    // Destroyed: released, and still open, as the process keeps it for its
    // next holder.
    EXPECT_EQ(ProbeFromAnotherThread(name), static_cast<DWORD>(WAIT_OBJECT_0));
}

TEST(MachineMutexWin32, MutexAbandonedByAnEndedHolderCountsAsAcquired) {
    const std::string name = UniqueName("ABANDONED");
    // Keeps the mutex in existence after the thread that owns it ends.
    OwnedHandle keeper(CreateMutexW(nullptr, FALSE, Wide(name).c_str()));
    ASSERT_TRUE(keeper);
    std::thread([&] {
        HANDLE h = OpenMutexW(SYNCHRONIZE, FALSE, Wide(name).c_str());
        ASSERT_NE(h, nullptr);
        ASSERT_EQ(WaitForSingleObject(h, 0), static_cast<DWORD>(WAIT_OBJECT_0));
        CloseHandle(h);  // ends while owning the mutex
    }).join();

    MachineMutex mutex(name.c_str());
    ASSERT_TRUE(mutex.Held());
    EXPECT_EQ(ProbeFromAnotherThread(name), static_cast<DWORD>(WAIT_TIMEOUT));
}

// A wait that fails (here: the kept handle may release the mutex but not
// wait on it) holds nothing, and letting go must then release nothing: this
// thread owns the mutex through a handle of its own, and a release through
// the kept handle would take that ownership away.
TEST(MachineMutexWin32, FailedWaitHoldsNothingAndReleasesNothing) {
    const std::string name = UniqueName("WAIT_FAILED");
    {
        MachineMutex first(name.c_str());
        ASSERT_TRUE(first.Held());
    }
    void** slot = vellox::platform::KeptMutexHandleSlot(name.c_str());
    ASSERT_NE(slot, nullptr);
    OwnedHandle own(OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, Wide(name).c_str()));
    ASSERT_TRUE(own);
    ASSERT_EQ(WaitForSingleObject(own.get(), 0), static_cast<DWORD>(WAIT_OBJECT_0));
    HANDLE releaseOnly = nullptr;
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), *slot, GetCurrentProcess(), &releaseOnly, MUTEX_MODIFY_STATE,
                                FALSE, 0));
    const OwnedHandle ownedReleaseOnly(releaseOnly);
    ASSERT_EQ(WaitForSingleObject(releaseOnly, 0), static_cast<DWORD>(WAIT_FAILED));
    void* const kept = *slot;
    *slot = releaseOnly;
    {
        MachineMutex failed(name.c_str());
        EXPECT_FALSE(failed.Held());
    }
    *slot = kept;
    EXPECT_EQ(ProbeFromAnotherThread(name), static_cast<DWORD>(WAIT_TIMEOUT)) << "the failed holder released the mutex";
    ASSERT_TRUE(ReleaseMutex(own.get()));
    EXPECT_EQ(ProbeFromAnotherThread(name), static_cast<DWORD>(WAIT_OBJECT_0));
}

// Nothing is kept of a name that could not be opened: once the other object
// is gone, the next holder opens the mutex and gets it.
TEST(MachineMutexWin32, NameHeldByAnotherKindOfObjectGivesNoMutexAndNoWait) {
    const std::string name = UniqueName("EVENT");
    OwnedHandle event(CreateEventW(nullptr, TRUE, FALSE, Wide(name).c_str()));
    ASSERT_TRUE(event);
    {
        MachineMutex mutex(name.c_str());
        EXPECT_FALSE(mutex.Held());
    }
    EXPECT_EQ(vellox::platform::KeptMutexHandleSlot(name.c_str()), nullptr);
    event.reset();
    MachineMutex mutex(name.c_str());
    EXPECT_TRUE(mutex.Held());
    EXPECT_EQ(ProbeFromAnotherThread(name), static_cast<DWORD>(WAIT_TIMEOUT));
}

// Made by a process of another user, the mutex grants this one only what
// its access list gives authenticated users: wait and release. Asking for
// more than that when opening it would be refused, and the fetch would run
// unguarded. The access list here also denies deletion outright: Wine,
// unlike Windows, lets this process's token have rights that no entry
// grants, but none that one denies.
TEST(MachineMutexWin32, MutexMadeElsewhereWithOnlyWaitAndReleaseGrantedIsHeld) {
    const std::string name = UniqueName("WAIT_RELEASE_ONLY");
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:(D;;0x00010000;;;WD)(A;;0x00100001;;;WD)",
                                                                     SDDL_REVISION_1, &descriptor, nullptr));
    const std::unique_ptr<void, LocalFreer> ownedDescriptor(descriptor);
    SECURITY_ATTRIBUTES attributes{};
    attributes.nLength = sizeof(attributes);
    attributes.lpSecurityDescriptor = descriptor;
    const OwnedHandle maker(CreateMutexW(&attributes, FALSE, Wide(name).c_str()));
    ASSERT_TRUE(maker);
    // The access list is in force: more than wait and release is refused.
    const OwnedHandle tooMuch(OpenMutexW(MUTEX_ALL_ACCESS, FALSE, Wide(name).c_str()));
    ASSERT_FALSE(tooMuch) << "the access list of the test's mutex is not enforced";

    MachineMutex mutex(name.c_str());
    ASSERT_TRUE(mutex.Held());
    EXPECT_EQ(ProbeFromAnotherThread(name), static_cast<DWORD>(WAIT_TIMEOUT));
}

// A process that the library's user starts with inheritance may hand the
// mutex on: the kept handle is inheritable.
TEST(MachineMutexWin32, KeptHandleIsInheritable) {
    const std::string name = UniqueName("INHERIT");
    { const MachineMutex mutex(name.c_str()); }
    void** slot = vellox::platform::KeptMutexHandleSlot(name.c_str());
    ASSERT_NE(slot, nullptr);
    DWORD flags = 0;
    ASSERT_TRUE(GetHandleInformation(*slot, &flags));
    EXPECT_NE(flags & HANDLE_FLAG_INHERIT, 0u);
}

// Unloading closes every kept handle: the mutex, which no other process
// has open, is gone, and a later holder opens it anew.
TEST(MachineMutexWin32, ClosingTheKeptMutexesClosesTheirHandles) {
    const std::string first = UniqueName("CLOSED_FIRST");
    const std::string second = UniqueName("CLOSED_SECOND");
    { const MachineMutex a(first.c_str()); }
    { const MachineMutex b(second.c_str()); }
    ASSERT_NE(vellox::platform::KeptMutexHandleSlot(first.c_str()), nullptr);
    vellox::platform::CloseMachineMutexes();
    for (const std::string& name : {first, second}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(vellox::platform::KeptMutexHandleSlot(name.c_str()), nullptr);
        const OwnedHandle left(OpenMutexW(SYNCHRONIZE, FALSE, Wide(name).c_str()));
        EXPECT_FALSE(left) << "a kept handle is still open";
    }
    const MachineMutex again(first.c_str());
    EXPECT_TRUE(again.Held());
    EXPECT_EQ(ProbeFromAnotherThread(first), static_cast<DWORD>(WAIT_TIMEOUT));
}

struct HoldOutcome {
    bool threw = false;
    bool held = false;
};

// Holds `name` once while only `allocations` more allocations succeed.
HoldOutcome HoldWithAllocationBudget(const std::string& name, int allocations) {
    HoldOutcome outcome;
    g_allocationsBeforeFailure = allocations;
    try {
        const MachineMutex mutex(name.c_str());
        outcome.held = mutex.Held();
    } catch (const std::bad_alloc&) {
        outcome.threw = true;
    }
    g_allocationsBeforeFailure = -1;
    return outcome;
}

// The first holder of a name opens the mutex and then allocates the record
// that keeps its handle. When one of those allocations fails, the exception
// leaves the holder and no handle stays open: the mutex object is gone with
// its last handle. The next holder of the name opens it anew.
TEST(MachineMutexWin32, FailedAllocationWhileOpeningANameLeavesNoHandleOpen) {
    int failures = 0;
    for (int before = 0;; ++before) {
        SCOPED_TRACE(before);
        const std::string name = UniqueName("ALLOCATION") + "_" + std::to_string(before);
        const HoldOutcome hold = HoldWithAllocationBudget(name, before);
        if (!hold.threw) {
            EXPECT_TRUE(hold.held);
            break;
        }
        ++failures;
        const OwnedHandle left(OpenMutexW(SYNCHRONIZE, FALSE, Wide(name).c_str()));
        EXPECT_FALSE(left) << "a handle of the failed holder is still open";
        EXPECT_EQ(vellox::platform::KeptMutexHandleSlot(name.c_str()), nullptr);

        const MachineMutex again(name.c_str());
        EXPECT_TRUE(again.Held());
        EXPECT_EQ(ProbeFromAnotherThread(name), static_cast<DWORD>(WAIT_TIMEOUT));
    }
    // The record and the copy of its name at least.
    EXPECT_GE(failures, 2);
}

// Once the process has opened a name, a holder only waits and releases:
// it allocates nothing, so that a fetch under the mutex cannot fail for
// want of memory after the first.
TEST(MachineMutexWin32, LaterHoldersOfANameAllocateNothing) {
    const std::string name = UniqueName("LATER");
    { const MachineMutex first(name.c_str()); }
    const HoldOutcome later = HoldWithAllocationBudget(name, 0);
    EXPECT_FALSE(later.threw) << "a later holder allocated";
    EXPECT_TRUE(later.held);
}

}  // namespace
