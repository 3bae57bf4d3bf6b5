// Unloading while an event is being delivered, the part that both systems'
// unload tests share: a callback that stays inside its delivery until let
// go, and an unload made on another thread meanwhile. The tests differ only
// in how they load, register and unload.
#pragma once

#include <atomic>
#include <chrono>
#include <thread>

#include <sim/ketra_sim.h>
#include <vellox/vellox.h>

namespace vellox::test {

// The held callback: one delivery at a time.
struct HeldDelivery {
    static inline std::atomic<bool> inside{false};
    static inline std::atomic<bool> mayReturn{false};
    static inline std::atomic<int> calls{0};

    static void Callback(OVARN_EVENT*, void*) {
        inside = true;
        while (!mayReturn) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ++calls;
    }
};

struct UnloadOutcome {
    bool returnedDuringTheDelivery;  // the unload came back while the callback was still held
    bool unloaded;                   // what `unload` returned
};

// Injects `event` for the registered held callback, waits until it is
// inside, runs `unload` on another thread, and lets the callback go once
// the unload has returned or sleeps in the management library's withdrawal
// until this delivery ends: from then on it cannot return before the
// callback does, so the look comes after the decisive moment rather than
// after a guessed time. An unload that waits some other way is given a
// generous bound instead. Then waits until the unload and the delivery are
// over.
template <typename Unload>
UnloadOutcome UnloadDuringAHeldDelivery(const OVARN_EVENT& event, Unload unload) {
    HeldDelivery::inside = false;
    HeldDelivery::mayReturn = false;
    UnloadOutcome outcome{false, false};
    if (KetraSim_InjectEvent(&event) != 1) return outcome;
    while (!HeldDelivery::inside) std::this_thread::sleep_for(std::chrono::milliseconds(1));

    std::atomic<bool> returned{false};
    std::thread unloader([&] {
        outcome.unloaded = unload();
        returned = true;
    });
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!returned && KetraSim_WaitingDeregistrations() == 0 && std::chrono::steady_clock::now() < bound) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    outcome.returnedDuringTheDelivery = returned;
    HeldDelivery::mayReturn = true;
    unloader.join();
    KetraSim_WaitIdle();
    return outcome;
}

}  // namespace vellox::test
