// Unloading Vellox.dll with FreeLibrary: a registration that the management
// library still holds names code that is about to go, so it is withdrawn
// first; with none held, unloading makes no management call. The list
// mutexes that the library kept open are closed. This program does not
// import Vellox.dll: it loads and unloads it at run time (Windows).
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <winternl.h>

#include <atomic>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "events/events_recorder.h"
#include "events/held_delivery.h"
#include "events/list_fetches.h"

namespace vellox::test {
namespace {

std::atomic<int> g_calls{0};

void CountCall(OVARN_EVENT*, void*) { ++g_calls; }

std::wstring LibraryBesideThisProgram() {
    std::wstring path(32768, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    EXPECT_GT(length, 0u);
    path.resize(length);
    path.erase(path.find_last_of(L"\\/") + 1);
    return path + L"Vellox.dll";
}

// Vellox.dll loaded for one test; unloaded by Unload, or at the end of the
// test if it stopped early.
class LoadedLibrary {
public:
    LoadedLibrary() : module_(LoadLibraryW(LibraryBesideThisProgram().c_str())) {}
    ~LoadedLibrary() { static_cast<void>(Unload()); }
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;

    bool Loaded() const { return module_ != nullptr; }

    template <typename Function>
    Function* Find(const char* name) const {
        return reinterpret_cast<Function*>(reinterpret_cast<void*>(GetProcAddress(module_, name)));
    }

    bool Unload() {
        if (module_ == nullptr) return false;
        const BOOL freed = FreeLibrary(module_);
        module_ = nullptr;
        return freed != FALSE;
    }

private:
    HMODULE module_;
};

using RegisterFunction = VELLOX_RESULT(OVARN_CALLBACK*);
using DeregisterFunction = VELLOX_RESULT(OVARN_CALLBACK_FUNCTION);

// What the caller did before unloading, and what the management library
// holds then.
struct UnloadCase {
    const char* what;
    bool registers;        // WifiPanRegisterWfdCallback(CountCall)
    bool refuseRegister;   // RegisterOvarnCallback refuses it
    bool deregisters;      // WifiPanDeregisterWfdCallback(CountCall) afterwards
    bool heldAtUnload;     // the library's registration is still held
};

constexpr UnloadCase kUnloadCases[] = {
    {"StillRegistered", true, false, false, true},
    {"NothingRegistered", false, false, false, false},
    {"DeregisteredBeforeUnload", true, false, true, false},
    {"RegistrationRefused", true, true, false, false},
};

class EventsUnloadWin32Test : public StandInTest, public ::testing::WithParamInterface<UnloadCase> {
protected:
    void SetUp() override {
        StandInTest::SetUp();
        g_calls = 0;
    }

    void TearDown() override {
        KetraSim_ForceRegisterResult(0, 0);
        StandInTest::TearDown();
    }

    // Through the management library's own delivery thread.
    static void Deliver(const OVARN_EVENT& event) {
        ASSERT_EQ(KetraSim_InjectEvent(&event), 1);
        KetraSim_WaitIdle();
    }
};

TEST_P(EventsUnloadWin32Test, UnloadWithdrawsOnlyARegistrationStillHeld) {
    const UnloadCase& row = GetParam();
    LoadedLibrary library;
    ASSERT_TRUE(library.Loaded()) << "LoadLibraryW failed: " << GetLastError();
    const auto registerCallback = library.Find<RegisterFunction>("WifiPanRegisterWfdCallback");
    const auto deregisterCallback = library.Find<DeregisterFunction>("WifiPanDeregisterWfdCallback");
    ASSERT_NE(registerCallback, nullptr);
    ASSERT_NE(deregisterCallback, nullptr);

    if (row.refuseRegister) KetraSim_ForceRegisterResult(1, KETRA_SIM_E_OUTOFMEMORY);
    if (row.registers) {
        OVARN_CALLBACK record{&CountCall, nullptr};
        const VELLOX_RESULT result = registerCallback(&record);
        if (row.refuseRegister) {
            EXPECT_EQ(result, KETRA_SIM_E_OUTOFMEMORY);
        } else {
            EXPECT_EQ(result, 0);
        }
    }
    if (row.deregisters) {
        EXPECT_EQ(deregisterCallback(&CountCall), 0);
    }
    ASSERT_EQ(KetraSim_IsRegistered(), row.heldAtUnload ? 1 : 0);

    // While loaded, an event for the PAN adapter reaches the callback when
    // the registration is held: the event after the unload shows something.
    const OVARN_EVENT event = MakeEvent(kPanAddress, 1);
    Deliver(event);
    ASSERT_EQ(g_calls.load(), row.heldAtUnload ? 1 : 0);
    const std::uint64_t deliveredBefore = KetraSim_DeliveredCount();
    const std::uint32_t deregistrationsBefore = KetraSim_CallCount(KETRA_SIM_CALL_DEREGISTER);

    ASSERT_TRUE(library.Unload()) << "FreeLibrary failed: " << GetLastError();
    EXPECT_EQ(KetraSim_IsRegistered(), 0);
    EXPECT_EQ(KetraSim_CallCount(KETRA_SIM_CALL_DEREGISTER) - deregistrationsBefore, row.heldAtUnload ? 1u : 0u);

    // An event now finds nothing to call into; a registration left behind
    // would call into the unloaded code and end this process.
    Deliver(event);
    EXPECT_EQ(KetraSim_DeliveredCount(), deliveredBefore);
    EXPECT_EQ(g_calls.load(), row.heldAtUnload ? 1 : 0);
}

// Unloading while an event is being delivered: the withdrawal waits until
// the delivery has left the library's code, so FreeLibrary returns only after
// the callback has, and nothing calls into the unloaded code afterwards.
TEST_F(EventsUnloadWin32Test, UnloadDuringADeliveryWaitsForIt) {
    LoadedLibrary library;
    ASSERT_TRUE(library.Loaded()) << "LoadLibraryW failed: " << GetLastError();
    const auto registerCallback = library.Find<RegisterFunction>("WifiPanRegisterWfdCallback");
    ASSERT_NE(registerCallback, nullptr);
    OVARN_CALLBACK record{&HeldDelivery::Callback, nullptr};
    ASSERT_EQ(registerCallback(&record), 0);
    const int callsBefore = HeldDelivery::calls;

    const OVARN_EVENT event = MakeEvent(kPanAddress, 1);
    const UnloadOutcome outcome = UnloadDuringAHeldDelivery(event, [&library] { return library.Unload(); });

    EXPECT_FALSE(outcome.returnedDuringTheDelivery);
    EXPECT_TRUE(outcome.unloaded);
    EXPECT_EQ(HeldDelivery::calls - callsBefore, 1);
    EXPECT_EQ(KetraSim_IsRegistered(), 0);
    const std::uint64_t deliveredBefore = KetraSim_DeliveredCount();
    ASSERT_EQ(KetraSim_InjectEvent(&event), 1);
    KetraSim_WaitIdle();
    EXPECT_EQ(KetraSim_DeliveredCount(), deliveredBefore);
    EXPECT_EQ(HeldDelivery::calls - callsBefore, 1);
}

// How many handles of this process lead to a mutex whose name ends in
// `tail`. Only this process's handles count: other processes that hold the
// same machine-wide mutex change nothing here.
int MutexHandlesNamed(std::wstring_view tail) {
    int count = 0;
    // Handle values are multiples of four; the process has far fewer.
    for (std::uintptr_t value = 4; value < 0x10000; value += 4) {
        const HANDLE handle = reinterpret_cast<HANDLE>(value);
        DWORD flags = 0;
        if (!GetHandleInformation(handle, &flags)) continue;
        // The type first: asking some other kinds (pipes) for their name
        // can block.
        alignas(8) unsigned char buffer[2048];
        ULONG length = 0;
        if (!NT_SUCCESS(NtQueryObject(handle, ObjectTypeInformation, buffer, sizeof(buffer), &length))) continue;
        const UNICODE_STRING& type = reinterpret_cast<const PUBLIC_OBJECT_TYPE_INFORMATION*>(buffer)->TypeName;
        if (std::wstring_view(type.Buffer, type.Length / sizeof(wchar_t)) != L"Mutant") continue;
        if (!NT_SUCCESS(NtQueryObject(handle, static_cast<OBJECT_INFORMATION_CLASS>(1) /* name */, buffer,
                                      sizeof(buffer), &length))) {
            continue;
        }
        const UNICODE_STRING& name = reinterpret_cast<const OBJECT_NAME_INFORMATION*>(buffer)->Name;
        const std::wstring_view named(name.Buffer, name.Length / sizeof(wchar_t));
        if (named.size() >= tail.size() && named.substr(named.size() - tail.size()) == tail) ++count;
    }
    return count;
}

// A fetch of each list keeps its mutex open for the next one, whatever the
// fetch's outcome; FreeLibrary closes both. A handle left open would keep
// the mutex object alive, and its name taken, after the code that used it
// is gone.
TEST_F(EventsUnloadWin32Test, UnloadClosesTheListMutexesKeptOpen) {
    constexpr std::wstring_view kDiscoveryMutex = L"\\PANAPI_DISCOVERY_LIST_MUTEX";
    constexpr std::wstring_view kConnectedMutex = L"\\PANAPI_CONNECTED_LIST_MUTEX";
    LoadedLibrary library;
    ASSERT_TRUE(library.Loaded()) << "LoadLibraryW failed: " << GetLastError();
    ASSERT_EQ(MutexHandlesNamed(kDiscoveryMutex), 0);
    ASSERT_EQ(MutexHandlesNamed(kConnectedMutex), 0);

    ASSERT_TRUE(FetchBothListsThrough([&library](const char* name) { return library.Find<void>(name); }));
    // Seen while loaded: the count can see a kept handle.
    ASSERT_EQ(MutexHandlesNamed(kDiscoveryMutex), 1);
    ASSERT_EQ(MutexHandlesNamed(kConnectedMutex), 1);

    ASSERT_TRUE(library.Unload()) << "FreeLibrary failed: " << GetLastError();
    EXPECT_EQ(MutexHandlesNamed(kDiscoveryMutex), 0);
    EXPECT_EQ(MutexHandlesNamed(kConnectedMutex), 0);
}

// The allocations of address space that hold a single committed page and
// nothing else, as a VirtualAlloc of one page makes them.
std::set<const void*> LonePageAllocations() {
    SYSTEM_INFO system{};
    GetSystemInfo(&system);
    std::set<const void*> found;
    MEMORY_BASIC_INFORMATION region{};
    for (auto* at = static_cast<const char*>(system.lpMinimumApplicationAddress);
         at < system.lpMaximumApplicationAddress && VirtualQuery(at, &region, sizeof(region)) == sizeof(region);
         at = static_cast<const char*>(region.BaseAddress) + region.RegionSize) {
        if (region.Type != MEM_PRIVATE || region.State != MEM_COMMIT || region.BaseAddress != region.AllocationBase ||
            region.RegionSize != system.dwPageSize) {
            continue;
        }
        MEMORY_BASIC_INFORMATION next{};
        const char* after = static_cast<const char*>(region.BaseAddress) + region.RegionSize;
        const bool alone = VirtualQuery(after, &next, sizeof(next)) != sizeof(next) ||
                           next.AllocationBase != region.AllocationBase || next.State != MEM_COMMIT;
        if (alone) found.insert(region.BaseAddress);
    }
    return found;
}

// Where the system's barrier is a stub (Wine), each load makes one of its own
// from a page; each unload must give it back, or a program that loads the
// library for each use loses a page and 64 KiB of address space each time.
TEST_F(EventsUnloadWin32Test, UnloadGivesBackThePagesItsLoadTook) {
    constexpr int kLoads = 16;
    const std::set<const void*> before = LonePageAllocations();
    for (int load = 0; load < kLoads; ++load) {
        LoadedLibrary library;
        ASSERT_TRUE(library.Loaded()) << "LoadLibraryW failed: " << GetLastError();
        ASSERT_TRUE(library.Unload()) << "FreeLibrary failed: " << GetLastError();
    }
    int left = 0;
    for (const void* page : LonePageAllocations()) left += before.count(page) == 0 ? 1 : 0;
    EXPECT_EQ(left, 0) << "single pages left behind by " << kLoads << " loads and unloads";
}

INSTANTIATE_TEST_SUITE_P(BeforeUnload, EventsUnloadWin32Test, ::testing::ValuesIn(kUnloadCases),
                         [](const auto& param) { return std::string(param.param.what); });

}  // namespace
}  // namespace vellox::test
