// The KetraApi stand-in's events: the one callback registration, the queue
// and its delivery thread, and synchronous delivery for tests.
//
// No lock is held while a callback runs: a callback calls back into the
// stand-in (WifiGetAdapterList, DeregisterOvarnCallback) from inside its
// delivery. Each delivery in progress is listed with its thread and
// callback, so that a deregistration can wait for the deliveries it must
// outlast without waiting for its own.
#include <sim/ketra_sim.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "outside/ketraapi.h"
#include "ketra_internal.h"

namespace {

struct Forced {
    bool enabled = false;
    VELLOX_RESULT result = 0;
};

struct Running {
    std::uint64_t id;  // deliveries are numbered in the order they begin
    std::thread::id thread;
    OVARN_CALLBACK_FUNCTION function;
};

// Created on first use and never destroyed: the delivery thread is detached
// and may outlive every static destructor of the process.
struct Events {
    std::mutex mutex;
    std::condition_variable queued;   // the delivery thread waits for events
    std::condition_variable settled;  // a delivery ended or the queue changed
    OVARN_CALLBACK registration{};    // pfnCallback null: none
    Forced registerResult;
    Forced deregisterResult;
    // A refused DeregisterOvarnCallback drops the registration all the same,
    // as a management library does that no longer holds it.
    bool refusalForgets = false;
    KETRA_SIM_HOOK hook = nullptr;
    void* hookContext = nullptr;
    KETRA_SIM_HOOK deregisterHook = nullptr;
    void* deregisterHookContext = nullptr;
    std::deque<OVARN_EVENT> queue;
    std::vector<Running> running;
    std::uint64_t nextDelivery = 1;
    std::uint64_t delivered = 0;
    // DeregisterOvarnCallback calls asleep until a delivery ends: a test
    // that holds a delivery knows from it that a withdrawal has come as far
    // as it can.
    std::uint32_t waitingDeregistrations = 0;
    bool threadStarted = false;
};

Events& TheEvents() {
    static Events* events = new Events();
    return *events;
}

bool InsideDelivery(const Events& events) {
    const auto self = std::this_thread::get_id();
    return std::any_of(events.running.begin(), events.running.end(),
                       [&](const Running& r) { return r.thread == self; });
}

// Waits, unless this thread is itself delivering, until every delivery that
// began before now and matches `matches` has ended.
template <typename Match>
void WaitForDeliveries(Events& events, std::unique_lock<std::mutex>& lock, Match matches) {
    if (InsideDelivery(events)) return;
    const std::uint64_t before = events.nextDelivery;
    events.settled.wait(lock, [&] {
        return std::none_of(events.running.begin(), events.running.end(),
                            [&](const Running& r) { return r.id < before && matches(r); });
    });
}

// Calls the registered callback with a copy of `event` on this thread.
// `lock` is held on entry and on return, and released during the call.
bool Deliver(Events& events, std::unique_lock<std::mutex>& lock, const OVARN_EVENT& event) {
    const OVARN_CALLBACK registration = events.registration;
    if (registration.pfnCallback == nullptr) return false;
    const std::uint64_t id = events.nextDelivery++;
    events.running.push_back(Running{id, std::this_thread::get_id(), registration.pfnCallback});
    ++events.delivered;

    class Ended {
    public:
        Ended(Events& e, std::unique_lock<std::mutex>& l, std::uint64_t i) : events_(e), lock_(l), id_(i) {
            lock_.unlock();
        }
        ~Ended() {
            lock_.lock();
            std::erase_if(events_.running, [this](const Running& r) { return r.id == id_; });
            events_.settled.notify_all();
        }
        Ended(const Ended&) = delete;
        Ended& operator=(const Ended&) = delete;

    private:
        Events& events_;
        std::unique_lock<std::mutex>& lock_;
        std::uint64_t id_;
    } ended(events, lock, id);

    OVARN_EVENT copy = event;
    registration.pfnCallback(&copy, registration.pContext);
    return true;
}

void DeliveryLoop() {
    Events& events = TheEvents();
    std::unique_lock lock(events.mutex);
    for (;;) {
        events.queued.wait(lock, [&] { return !events.queue.empty(); });
        const OVARN_EVENT event = events.queue.front();
        events.queue.pop_front();
        Deliver(events, lock, event);
        events.settled.notify_all();
    }
}

VELLOX_RESULT Outcome(const Forced& forced) { return forced.enabled ? forced.result : 0; }

bool Refuses(const Forced& forced) { return forced.enabled && forced.result < 0; }

// A deregistration's wait for the deliveries of `function`, counted while
// it sleeps (the count is read under the lock, which the wait alone lets go).
void WaitForDeliveriesOf(Events& events, std::unique_lock<std::mutex>& lock, OVARN_CALLBACK_FUNCTION function) {
    ++events.waitingDeregistrations;
    WaitForDeliveries(events, lock, [&](const Running& r) { return r.function == function; });
    --events.waitingDeregistrations;
}

// DeregisterOvarnCallback's effect and answer, with the lock held.
VELLOX_RESULT Deregister(Events& events, std::unique_lock<std::mutex>& lock, void* callback) {
    const auto function = reinterpret_cast<OVARN_CALLBACK_FUNCTION>(callback);
    if (Refuses(events.deregisterResult)) {
        // Forgotten, it is withdrawn as by an accepted call, deliveries in
        // progress included; only the answer differs.
        if (events.refusalForgets && function != nullptr && events.registration.pfnCallback == function) {
            events.registration = {};
            WaitForDeliveriesOf(events, lock, function);
        }
        return events.deregisterResult.result;
    }
    if (callback == nullptr) return KETRA_SIM_E_INVALIDARG;
    if (events.registration.pfnCallback == function) events.registration = {};
    WaitForDeliveriesOf(events, lock, function);
    return Outcome(events.deregisterResult);
}

}  // namespace

namespace ketra_sim {

void ResetEvents() {
    Events& events = TheEvents();
    std::unique_lock lock(events.mutex);
    events.queue.clear();
    events.registration = {};
    events.registerResult = {};
    events.deregisterResult = {};
    events.refusalForgets = false;
    events.hook = nullptr;
    events.hookContext = nullptr;
    events.deregisterHook = nullptr;
    events.deregisterHookContext = nullptr;
    WaitForDeliveries(events, lock, [](const Running&) { return true; });
    events.delivered = 0;
    events.settled.notify_all();
}

}  // namespace ketra_sim

extern "C" {

SIM_API VELLOX_RESULT RegisterOvarnCallback(OVARN_CALLBACK* callback) {
    ketra_sim::CountCall(KETRA_SIM_CALL_REGISTER);
    Events& events = TheEvents();
    VELLOX_RESULT result = 0;
    KETRA_SIM_HOOK hook = nullptr;
    void* hookContext = nullptr;
    {
        const std::lock_guard lock(events.mutex);
        if (Refuses(events.registerResult)) {
            result = events.registerResult.result;
        } else if (callback == nullptr || callback->pfnCallback == nullptr) {
            result = KETRA_SIM_E_INVALIDARG;
        } else {
            events.registration = *callback;
            result = Outcome(events.registerResult);
        }
        hook = events.hook;
        hookContext = events.hookContext;
    }
    if (hook != nullptr) hook(hookContext);
    return result;
}

SIM_API VELLOX_RESULT DeregisterOvarnCallback(void* callback) {
    ketra_sim::CountCall(KETRA_SIM_CALL_DEREGISTER);
    Events& events = TheEvents();
    std::unique_lock lock(events.mutex);
    const VELLOX_RESULT result = Deregister(events, lock, callback);
    const KETRA_SIM_HOOK hook = events.deregisterHook;
    void* const hookContext = events.deregisterHookContext;
    lock.unlock();
    if (hook != nullptr) hook(hookContext);
    return result;
}

SIM_API void KetraSim_ForceRegisterResult(int enable, VELLOX_RESULT result) {
    Events& events = TheEvents();
    const std::lock_guard lock(events.mutex);
    events.registerResult = Forced{enable != 0, result};
}

SIM_API void KetraSim_ForceDeregisterResult(int enable, VELLOX_RESULT result) {
    Events& events = TheEvents();
    const std::lock_guard lock(events.mutex);
    events.deregisterResult = Forced{enable != 0, result};
}

SIM_API void KetraSim_SetRefusedDeregistrationForgets(int forgets) {
    Events& events = TheEvents();
    const std::lock_guard lock(events.mutex);
    events.refusalForgets = forgets != 0;
}

SIM_API void KetraSim_SetRegisterHook(KETRA_SIM_HOOK hook, void* context) {
    Events& events = TheEvents();
    const std::lock_guard lock(events.mutex);
    events.hook = hook;
    events.hookContext = context;
}

SIM_API void KetraSim_SetDeregisterHook(KETRA_SIM_HOOK hook, void* context) {
    Events& events = TheEvents();
    const std::lock_guard lock(events.mutex);
    events.deregisterHook = hook;
    events.deregisterHookContext = context;
}

SIM_API int KetraSim_IsRegistered(void) {
    Events& events = TheEvents();
    const std::lock_guard lock(events.mutex);
    return events.registration.pfnCallback != nullptr ? 1 : 0;
}

SIM_API void* KetraSim_RegisteredFunction(void) {
    Events& events = TheEvents();
    const std::lock_guard lock(events.mutex);
    return reinterpret_cast<void*>(events.registration.pfnCallback);
}

SIM_API void* KetraSim_RegisteredContext(void) {
    Events& events = TheEvents();
    const std::lock_guard lock(events.mutex);
    return events.registration.pContext;
}

SIM_API int KetraSim_InjectEvent(const OVARN_EVENT* event) {
    if (event == nullptr) return 0;
    Events& events = TheEvents();
    const std::lock_guard lock(events.mutex);
    if (!events.threadStarted) {
        try {
            std::thread(DeliveryLoop).detach();
        } catch (const std::system_error&) {
            return 0;
        }
        events.threadStarted = true;
    }
    events.queue.push_back(*event);
    events.queued.notify_one();
    return 1;
}

SIM_API void KetraSim_WaitIdle(void) {
    Events& events = TheEvents();
    std::unique_lock lock(events.mutex);
    if (InsideDelivery(events)) return;
    events.settled.wait(lock, [&] { return events.queue.empty() && events.running.empty(); });
}

SIM_API int KetraSim_DeliverNow(const OVARN_EVENT* event) {
    if (event == nullptr) return 0;
    Events& events = TheEvents();
    std::unique_lock lock(events.mutex);
    return Deliver(events, lock, *event) ? 1 : 0;
}

SIM_API uint64_t KetraSim_DeliveredCount(void) {
    Events& events = TheEvents();
    const std::lock_guard lock(events.mutex);
    return events.delivered;
}

SIM_API uint32_t KetraSim_WaitingDeregistrations(void) {
    Events& events = TheEvents();
    const std::lock_guard lock(events.mutex);
    return events.waitingDeregistrations;
}

}  // extern "C"
