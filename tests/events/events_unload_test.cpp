// Unloading the shared library while a callback is still registered: the
// management library must not keep a registration that names code which is
// gone. The library is loaded and unloaded here at run time (Linux).
#include <dirent.h>
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <string>
#include <string_view>

#include "events/events_recorder.h"
#include "events/held_delivery.h"
#include "events/list_fetches.h"

namespace vellox::test {
namespace {

class EventsUnloadTest : public StandInTest {};

void Ignore(OVARN_EVENT*, void*) {}

std::string LibraryBesideThisProgram() {
    Dl_info info{};
    EXPECT_NE(dladdr(reinterpret_cast<void*>(&LibraryBesideThisProgram), &info), 0);
    std::string path = info.dli_fname != nullptr ? info.dli_fname : "";
    path.erase(path.find_last_of('/') + 1);
    return path + "libvellox.so";
}

// Loads the library at run time and registers `callback` through it; the
// handle for dlclose, or null (with the test failed) when that cannot be done.
void* LoadAndRegister(OVARN_CALLBACK_FUNCTION callback) {
    void* library = dlopen(LibraryBesideThisProgram().c_str(), RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(library, nullptr) << dlerror();
    if (library == nullptr) return nullptr;
    const auto registerCallback =
        reinterpret_cast<decltype(&WifiPanRegisterWfdCallback)>(dlsym(library, "WifiPanRegisterWfdCallback"));
    EXPECT_NE(registerCallback, nullptr);
    OVARN_CALLBACK record{callback, nullptr};
    if (registerCallback == nullptr || registerCallback(&record) != 0) {
        ADD_FAILURE() << "the callback could not be registered";
        dlclose(library);
        return nullptr;
    }
    return library;
}

TEST_F(EventsUnloadTest, UnloadingWithdrawsTheRegistration) {
    void* library = LoadAndRegister(&Ignore);
    ASSERT_NE(library, nullptr);
    ASSERT_EQ(KetraSim_IsRegistered(), 1);

    ASSERT_EQ(dlclose(library), 0);
    EXPECT_EQ(KetraSim_IsRegistered(), 0);
    EXPECT_EQ(KetraSim_CallCount(KETRA_SIM_CALL_DEREGISTER), 1u);

    // An event now finds nothing to call into.
    const OVARN_EVENT event = MakeEvent(kPanAddress, 1);
    EXPECT_EQ(KetraSim_DeliverNow(&event), 0);
}

// Unloading while an event is being delivered: the withdrawal waits until
// the delivery has left the library's code, so dlclose returns only after
// the callback has, and nothing calls into the unloaded code afterwards.
TEST_F(EventsUnloadTest, UnloadDuringADeliveryWaitsForIt) {
    void* library = LoadAndRegister(&HeldDelivery::Callback);
    ASSERT_NE(library, nullptr);
    const int callsBefore = HeldDelivery::calls;

    const OVARN_EVENT event = MakeEvent(kPanAddress, 1);
    const UnloadOutcome outcome = UnloadDuringAHeldDelivery(event, [library] { return dlclose(library) == 0; });

    EXPECT_FALSE(outcome.returnedDuringTheDelivery);
    EXPECT_TRUE(outcome.unloaded);
    EXPECT_EQ(HeldDelivery::calls - callsBefore, 1);
    EXPECT_EQ(KetraSim_IsRegistered(), 0);
    EXPECT_EQ(KetraSim_DeliverNow(&event), 0);
    EXPECT_EQ(HeldDelivery::calls - callsBefore, 1);
}

// Descriptors of this process open on a file whose name ends in `tail`.
int DescriptorsOn(std::string_view tail) {
    int count = 0;
    DIR* fds = opendir("/proc/self/fd");
    if (fds == nullptr) return -1;
    while (const dirent* entry = readdir(fds)) {
        const std::string link = std::string("/proc/self/fd/") + entry->d_name;
        char target[PATH_MAX];
        const ssize_t length = readlink(link.c_str(), target, sizeof target);
        if (length <= 0) continue;
        const std::string_view named(target, static_cast<std::size_t>(length));
        if (named.size() >= tail.size() && named.substr(named.size() - tail.size()) == tail) ++count;
    }
    closedir(fds);
    return count;
}

// A fetch of each list keeps its mutex's file open for the next one; the
// unload closes both. Each load and unload that left them open would leak
// two descriptors for good.
TEST_F(EventsUnloadTest, UnloadClosesTheListMutexFilesKeptOpen) {
    constexpr std::string_view kDiscoveryMutex = "/vellox-PANAPI_DISCOVERY_LIST_MUTEX.lock";
    constexpr std::string_view kConnectedMutex = "/vellox-PANAPI_CONNECTED_LIST_MUTEX.lock";
    void* library = dlopen(LibraryBesideThisProgram().c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    ASSERT_EQ(DescriptorsOn(kDiscoveryMutex), 0);
    ASSERT_EQ(DescriptorsOn(kConnectedMutex), 0);

    ASSERT_TRUE(FetchBothListsThrough([library](const char* name) { return dlsym(library, name); }));
    // Seen while loaded: the count can see a kept file.
    ASSERT_EQ(DescriptorsOn(kDiscoveryMutex), 1);
    ASSERT_EQ(DescriptorsOn(kConnectedMutex), 1);

    ASSERT_EQ(dlclose(library), 0);
    EXPECT_EQ(DescriptorsOn(kDiscoveryMutex), 0);
    EXPECT_EQ(DescriptorsOn(kConnectedMutex), 0);
}

}  // namespace
}  // namespace vellox::test
