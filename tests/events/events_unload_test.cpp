// Unloading the shared library while a callback is still registered: the
// management library must not keep a registration that names code which is
// gone. The library is loaded and unloaded here at run time (Linux).
#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "events/events_recorder.h"

namespace vellox::test {
namespace {

class EventsUnloadTest : public StandInTest {};

void Ignore(OVARN_EVENT*, void*) {}

// A callback that stays in its delivery until told to return.
std::atomic<bool> g_inDelivery{false};
std::atomic<bool> g_mayReturn{false};
std::atomic<int> g_calls{0};
void HeldCall(OVARN_EVENT*, void*) {
    g_inDelivery = true;
    while (!g_mayReturn) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ++g_calls;
}

std::string LibraryBesideThisProgram() {
    Dl_info info{};
    EXPECT_NE(dladdr(reinterpret_cast<void*>(&LibraryBesideThisProgram), &info), 0);
    std::string path = info.dli_fname != nullptr ? info.dli_fname : "";
    path.erase(path.find_last_of('/') + 1);
    return path + "libvellox.so";
}

TEST_F(EventsUnloadTest, UnloadingWithdrawsTheRegistration) {
    void* library = dlopen(LibraryBesideThisProgram().c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    const auto registerCallback =
        reinterpret_cast<decltype(&WifiPanRegisterWfdCallback)>(dlsym(library, "WifiPanRegisterWfdCallback"));
    ASSERT_NE(registerCallback, nullptr);
    OVARN_CALLBACK record{&Ignore, nullptr};
    ASSERT_EQ(registerCallback(&record), 0);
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
    void* library = dlopen(LibraryBesideThisProgram().c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    const auto registerCallback =
        reinterpret_cast<decltype(&WifiPanRegisterWfdCallback)>(dlsym(library, "WifiPanRegisterWfdCallback"));
    ASSERT_NE(registerCallback, nullptr);
    OVARN_CALLBACK record{&HeldCall, nullptr};
    ASSERT_EQ(registerCallback(&record), 0);

    const OVARN_EVENT event = MakeEvent(kPanAddress, 1);
    ASSERT_EQ(KetraSim_InjectEvent(&event), 1);
    while (!g_inDelivery) std::this_thread::sleep_for(std::chrono::milliseconds(1));

    std::atomic<bool> unloaded{false};
    int closed = -1;
    std::thread unloader([&] {
        closed = dlclose(library);
        unloaded = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const bool unloadedDuringTheDelivery = unloaded;
    g_mayReturn = true;
    unloader.join();
    KetraSim_WaitIdle();

    EXPECT_FALSE(unloadedDuringTheDelivery);
    EXPECT_EQ(closed, 0);
    EXPECT_EQ(g_calls.load(), 1);
    EXPECT_EQ(KetraSim_IsRegistered(), 0);
    EXPECT_EQ(KetraSim_DeliverNow(&event), 0);
    EXPECT_EQ(g_calls.load(), 1);
}

}  // namespace
}  // namespace vellox::test
