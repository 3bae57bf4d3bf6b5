// The process that events_process_exit_win32_test ends: it imports
// Vellox.dll, puts one of its threads where the situation says, and then
// ends the way asked, so that the library's unloading runs at process exit
// with that thread ended where it stood (Windows).
//
//   events_exit_child <situation> <exit-process|return-from-main> <code>
//
// Situations:
//   idle           a callback registered, nothing in flight
//   registering    a thread held inside RegisterOvarnCallback
//   deregistering  a thread held inside DeregisterOvarnCallback
//   delivering     a thread held inside a delivery to a registered callback
//   fetching       a thread held inside the driver's answer to a
//                  discovered-list fetch, the list's machine-wide mutex held
//   churning       threads registering and withdrawing without pause, so
//                  that the end often finds one holding the events lock
//                  or inside the allocator
//
// Exits with <code> once the situation is in place. Exit status 2: the
// arguments were wrong; 3: the situation could not be brought about (the
// reason on standard error).
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include <sim/ketra_sim.h>
#include <sim/q52_sim.h>
#include <sim/q52_sim_device_lists.h>
#include <vellox/vellox.h>

#include "events/events_recorder.h"
#include "events/held_delivery.h"

namespace {

using vellox::test::HeldDelivery;

constexpr int kUsage = 2;
constexpr int kNotInPlace = 3;

std::atomic<bool> g_held{false};
std::atomic<std::uint64_t> g_churns{0};

void CountCall(OVARN_EVENT*, void*) {}

// Where a hook or handler keeps its thread until the process ends.
[[noreturn]] void HoldForever() {
    g_held = true;
    for (;;) Sleep(INFINITE);
}

void HoldInHook(void*) { HoldForever(); }

void HoldInListFetch(void*, const Q52SIM_CALL* call, Q52SIM_REPLY*) {
    if (call->command == Q52SIM_COMMAND_GET_DISCOVERED_LIST) HoldForever();
    // Anything else keeps the stand-in's preset reply: carried out, no bytes.
}

bool WaitFor(const std::atomic<bool>& flag) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!flag) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Threads that the end of the process ends; never joined.
void Start(void (*body)()) { std::thread(body).detach(); }

bool Fail(const char* why) {
    std::fprintf(stderr, "events_exit_child: %s\n", why);
    return false;
}

bool Register(OVARN_CALLBACK_FUNCTION function) {
    OVARN_CALLBACK record{function, nullptr};
    return WifiPanRegisterWfdCallback(&record) == 0;
}

// Another thread of this process tries the list's mutex: while the held
// fetch owns it, the try times out.
bool DiscoveredListMutexHeld() {
    HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, L"Global\\PANAPI_DISCOVERY_LIST_MUTEX");
    if (mutex == nullptr) return false;
    const DWORD waited = WaitForSingleObject(mutex, 0);
    if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) ReleaseMutex(mutex);
    CloseHandle(mutex);
    return waited == WAIT_TIMEOUT;
}

template <int N>
void Churn() {
    const auto callback = [](OVARN_EVENT*, void*) {};
    for (;;) {
        static_cast<void>(Register(callback));
        static_cast<void>(WifiPanDeregisterWfdCallback(callback));
        ++g_churns;
    }
}

bool BringAbout(const std::string& situation) {
    if (situation == "idle") {
        if (!Register(&CountCall)) return Fail("the registration was refused");
        return KetraSim_IsRegistered() == 1 || Fail("the management library holds no registration");
    }
    if (situation == "registering") {
        KetraSim_SetRegisterHook(&HoldInHook, nullptr);
        Start([] { static_cast<void>(Register(&CountCall)); });
        return WaitFor(g_held) || Fail("RegisterOvarnCallback was not reached");
    }
    if (situation == "deregistering") {
        if (!Register(&CountCall)) return Fail("the registration was refused");
        KetraSim_SetDeregisterHook(&HoldInHook, nullptr);
        Start([] { static_cast<void>(WifiPanDeregisterWfdCallback(&CountCall)); });
        return WaitFor(g_held) || Fail("DeregisterOvarnCallback was not reached");
    }
    if (situation == "delivering") {
        if (!Register(&HeldDelivery::Callback)) return Fail("the registration was refused");
        const OVARN_EVENT event = vellox::test::MakeEvent(vellox::test::kPanAddress, 1);
        if (KetraSim_InjectEvent(&event) != 1) return Fail("the event was not queued");
        return WaitFor(HeldDelivery::inside) || Fail("the callback was not reached");
    }
    if (situation == "fetching") {
        Q52Sim_SetHandler(&HoldInListFetch, nullptr);
        Start([] {
            OVARN_WIFI_HEADER header{0, sizeof(OVARN_PAN_DISC_WFD_DEVICE_DATA_LIST_V155)};
            OVARN_PAN_DISC_WFD_DEVICE_DATA_LIST_V155* devices = nullptr;
            std::uint32_t size = 0;
            static_cast<void>(WifiPanGetDiscoveredWfdDeviceList(&header, &devices, &size, 0));
        });
        if (!WaitFor(g_held)) return Fail("the driver was not asked for the list");
        return DiscoveredListMutexHeld() || Fail("the list's machine-wide mutex is not held");
    }
    if (situation == "churning") {
        for (void (*body)() : std::array{&Churn<0>, &Churn<1>, &Churn<2>, &Churn<3>}) Start(body);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (g_churns < 400) {
            if (std::chrono::steady_clock::now() > deadline) return Fail("the threads made no progress");
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    return Fail("unknown situation");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) return kUsage;
    const std::string way = argv[2];
    if (way != "exit-process" && way != "return-from-main") return kUsage;
    const int code = std::atoi(argv[3]);

    if (WifiPanInitializeVellox() < 0) return kNotInPlace;
    if (!BringAbout(argv[1])) return kNotInPlace;
    if (way == "exit-process") ExitProcess(static_cast<UINT>(code));
    return code;
}
