// The callers' callback list, the library's one registration with the
// management library, and the two exports that change them.
//
// Changes of the list are serialised by g_changeLock, which is held only for
// work inside the library: never across a call into the management library,
// never while waiting. The management library's DeregisterOvarnCallback may
// wait for its deliveries in progress, and a callback in such a delivery may
// itself register or deregister; so a thread that needs a management call
// takes the "managing" role instead of holding a lock across the call. While
// one thread has that role, others outside a delivery wait for their turn;
// a change made inside a delivery (or from inside the managing thread's own
// call) never waits: it changes the list, marks it for a recheck and leaves
// the registration to the managing thread, which brings the registration in
// line with the list before it gives the role up.
#include "events/callback_list.h"

#include <atomic>

#include <vellox/vellox.h>

#include "frame/results.h"
#include "frame/trace.h"
#include "outside/ketraapi.h"
#include "events/callback_array.h"
#include "events/change_lock.h"
#include "events/delivery.h"
#include "events/wait.h"
#include "events/walks.h"

namespace vellox::events {

ChangeMutex g_changeLock;

namespace {

// What the management library holds for us, as far as its answers tell.
enum class Registration { kNotHeld, kHeld, kUnknown };

struct ChangeState {
    Registration registration VX_GUARDED_BY(g_changeLock) = Registration::kNotHeld;
    // A thread has the managing role. Changed under the lock; read without
    // it only by threads waiting for their turn.
    std::atomic<bool> managing{false};
    // The list changed while another thread had it.
    bool recheck VX_GUARDED_BY(g_changeLock) = false;
};

ChangeState g_state;
thread_local bool t_managing = false;

constexpr const char kCallingRegister[] = "Vellox - WifiPanRegisterWfdCallback: Calling RegisterOvarnCallback...\r\n";
constexpr const char kRegisterFailed[] = "Vellox - WifiPanRegisterWfdCallback: RegisterOvarnCallback failed\r\n";
constexpr const char kAlreadyRegistered[] =
    "Vellox - WifiPanRegisterWfdCallback: OvarnPanCallback already registered\r\n";

Result CallRegister() {
    OVARN_CALLBACK record{&InternalZAROEventCallback, nullptr};
    return outside::Management::RegisterCallback(&record);
}

Result CallDeregister() {
    return outside::Management::DeregisterCallback(reinterpret_cast<void*>(&InternalZAROEventCallback));
}

// The two management calls differ only in these rows.
struct ManagementCall {
    Result (*call)();
    Registration onSuccess;
    // A refused registration leaves things as they were. A refused
    // withdrawal does not: the commonest reason is that the management
    // library no longer holds it, so the next registration must register.
    bool refusalKeepsState;
    const char* calling;  // written before the call; null for none
    const char* failed;   // written on a negative result; null for none
};

constexpr ManagementCall kRegister{.call = &CallRegister,
                                   .onSuccess = Registration::kHeld,
                                   .refusalKeepsState = true,
                                   .calling = kCallingRegister,
                                   .failed = kRegisterFailed};
constexpr ManagementCall kDeregister{.call = &CallDeregister,
                                     .onSuccess = Registration::kNotHeld,
                                     .refusalKeepsState = false,
                                     .calling = nullptr,
                                     .failed = nullptr};

// The managing role, from construction to destruction (both with the lock
// held), also when an exception leaves the call.
class ManagingRole {
public:
    ManagingRole() VX_REQUIRES(g_changeLock) {
        g_state.managing = true;
        t_managing = true;
    }
    ~ManagingRole() VX_REQUIRES(g_changeLock) {
        g_state.managing = false;
        t_managing = false;
    }
    ManagingRole(const ManagingRole&) = delete;
    ManagingRole& operator=(const ManagingRole&) = delete;
};

// Outside a delivery, waits until no other thread has the managing role.
// Inside a delivery, or inside this thread's own management call, does not
// wait: the role's holder may be waiting for this very delivery.
void WaitForTurn() VX_REQUIRES(g_changeLock) {
    while (g_state.managing && !t_managing && !InsideDelivery()) {
        g_changeLock.Unlock();
        WaitUntil([] { return !g_state.managing.load(); });
        g_changeLock.Lock();
    }
}

// Makes one management call with the lock released. Until the answer comes
// the registration is unknown; an exception, and a refused withdrawal, leave
// it so. The row's messages carry the caller's location, which tells apart
// the paths that make the call.
// The lock is held again on every way out, an exception's too.
Result Perform(const TraceLocation& where, const ManagementCall& row) VX_REQUIRES(g_changeLock) {
    const Registration before = g_state.registration;
    g_state.registration = Registration::kUnknown;
    g_changeLock.Unlock();
    Result result = 0;
    try {
        WriteTraceText(&where, kLevelInfo, row.calling);
        result = row.call();
        if (Failed(result)) WriteTraceText(&where, kLevelInfo, row.failed);
    } catch (...) {
        g_changeLock.Lock();
        throw;
    }
    g_changeLock.Lock();
    if (!Failed(result)) {
        g_state.registration = row.onSuccess;
    } else if (row.refusalKeepsState) {
        g_state.registration = before;
    }
    return result;
}

// The managing thread, before it gives the role up: brings the registration
// in line with changes that others left to it. Results of these calls have
// no caller to go to; failures are traced by the rows.
void Reconcile() VX_REQUIRES(g_changeLock) {
    while (g_state.recheck) {
        g_state.recheck = false;
        const bool wanted = ListedCount() != 0;
        Result result = 0;
        try {
            if (wanted && g_state.registration != Registration::kHeld) {
                result = Perform(VX_HERE, kRegister);
            } else if (!wanted && g_state.registration != Registration::kNotHeld) {
                result = Perform(VX_HERE, kDeregister);
            }
        } catch (...) {
            // As a refusal: the changes that were left to this call have
            // had their 0, so the next change must bring them in line.
            g_state.recheck = true;
            throw;
        }
        // A management library that refuses the call and changes the list
        // again from inside it would keep this turn going for ever. A refused
        // call is not retried in the same turn: the list stays marked, and
        // the next change of the list tries again.
        if (Failed(result)) {
            g_state.recheck = true;
            return;
        }
    }
}

// A change that makes no management call of its own: while another thread
// has the managing role, it leaves the registration to that thread;
// otherwise it brings in line what earlier such changes left behind.
void SettleWithoutOwnCall() VX_REQUIRES(g_changeLock) {
    if (g_state.managing) {
        g_state.recheck = true;
    } else if (g_state.recheck) {
        const ManagingRole role;
        Reconcile();
    }
}

// Moves or adds the caller's entry to the end of the list. The library
// registers with the management library whenever it holds no registration
// (not only when the list had been empty); a refused registration takes a
// new entry out again (if nothing changed the list meanwhile), so that the
// next registration tries again; a moved entry stays moved. `result` is
// written as soon as the management library has answered.
void RegisterEntry(const OVARN_CALLBACK& record, Result& result) {
    {
        const ChangeLock lock;
        WaitForTurn();

        // Inside a delivery, or inside this thread's own management call, a
        // change must not wait (WaitForTurn).
        const bool mayWait = !InsideDelivery() && !t_managing;
        Listing listing = ListAtEnd(record, !mayWait);
        // Only a move into a full list while memory is short: the spare is
        // free once the walks that may read it have ended.
        while (listing == Listing::kMustWait) {
            const std::uint64_t epoch = SpareEpoch();
            g_changeLock.Unlock();
            WaitForWalks(epoch);
            g_changeLock.Lock();
            WaitForTurn();
            SpareWalkedUntil(epoch);
            listing = ListAtEnd(record, !mayWait);
        }
        const std::uint64_t changes = ListChanges();
        const bool mustRegister = !g_state.managing && g_state.registration != Registration::kHeld;

        if (mustRegister) {
            const ManagingRole role;
            const auto takeBackIfRefused = [&]() VX_REQUIRES(g_changeLock) {
                if (listing == Listing::kAdded && ListChanges() == changes) Unlist(record.pfnCallback);
            };
            try {
                result = Perform(VX_HERE, kRegister);
            } catch (...) {
                takeBackIfRefused();
                throw;
            }
            if (Failed(result)) takeBackIfRefused();
            Reconcile();
            return;
        }
        SettleWithoutOwnCall();
    }
    // The notice is written with the lock left.
    VX_TRACE_TEXT(kLevelInfo, kAlreadyRegistered);
    result = 0;
}

// Removes the callback's entry (in place: it needs no storage and cannot
// fail); an emptied list withdraws the registration. `epoch` receives the
// epoch up to which walks may still call the callback.
void DeregisterEntry(OVARN_CALLBACK_FUNCTION callback, Result& result, std::uint64_t& epoch) {
    const ChangeLock lock;
    WaitForTurn();

    Unlist(callback);
    epoch = EndEpoch();

    if (ListedCount() != 0 || g_state.managing) {
        SettleWithoutOwnCall();
        result = 0;
        return;
    }

    const ManagingRole role;
    try {
        result = Perform(VX_HERE, kDeregister);
    } catch (...) {
        result = TOVAL_E_FAIL;
    }
    Reconcile();
}

}  // namespace

void InitializeCallbackList() {
    PrepareWalks();
    const ChangeLock lock;
    g_state.registration = Registration::kNotHeld;
    g_state.recheck = false;
}

void ReleaseCallbackList(bool processExiting) {
    // At process exit on Windows every other thread has been ended where it
    // stood: perhaps inside a change with the events lock held, perhaps
    // inside the allocator with its lock held, which nobody will let go.
    // Taking the one or freeing into the other would hang the exit; the
    // process's end takes the list, and the registration, with it.
    if (processExiting) return;
    const ChangeLock lock;
    // The management library must not keep a registration that names code
    // about to go.
    if (g_state.registration != Registration::kNotHeld) {
        g_changeLock.Unlock();
        try {
            static_cast<void>(CallDeregister());
        } catch (...) {
        }
        g_changeLock.Lock();
    }
    g_state.registration = Registration::kNotHeld;
    g_state.recheck = false;
    ReleaseArrays();
}

}  // namespace vellox::events

using namespace vellox;

extern "C" VELLOX_API VELLOX_RESULT WifiPanRegisterWfdCallback(OVARN_CALLBACK* pOvarnCallback) {
    VX_FUNCTION_TRACE("WifiPanRegisterWfdCallback");
    VX_TRACE(kLevelInfo, "Vellox - WifiPanRegisterWfdCallback entering\r\n");
    Result result = TOVAL_E_FAIL;
    if (pOvarnCallback == nullptr || pOvarnCallback->pfnCallback == nullptr) {
        VX_TRACE(kLevelInfo, "Vellox - WifiPanRegisterWfdCallback: invalid parameter\r\n");
        result = TOVAL_E_INVALID_PARAMETER;
    } else {
        VX_TRACE(kLevelInfo, "Vellox - WifiPanRegisterWfdCallback: pOvarnCallback appears valid...\r\n");
        try {
            events::RegisterEntry(*pOvarnCallback, result);
        } catch (...) {
            VX_TRACE(kLevelInfo, "Vellox - WifiPanRegisterWfdCallback: caught exception\r\n");
        }
    }
    VX_TRACE(kLevelInfo, "Vellox - WifiPanRegisterWfdCallback: exiting\r\n");
    return result;
}

extern "C" VELLOX_API VELLOX_RESULT WifiPanDeregisterWfdCallback(OVARN_CALLBACK_FUNCTION pfnCallback) {
    VX_FUNCTION_TRACE("WifiPanDeregisterWfdCallback");
    VX_TRACE(kLevelInfo, "Vellox - WifiPanDeregisterWfdCallback: entering\r\n");
    Result result = TOVAL_E_INVALID_PARAMETER;
    if (pfnCallback != nullptr) {
        std::uint64_t epoch = 0;
        try {
            events::DeregisterEntry(pfnCallback, result, epoch);
        } catch (...) {
            result = TOVAL_E_FAIL;
        }
        // Deliveries that might still call the callback finish first; one
        // on this very thread cannot be waited for.
        if (epoch != 0 && !events::InsideDelivery()) events::WaitForWalks(epoch);
    }
    VX_TRACE(kLevelInfo, "Vellox - WifiPanDeregisterWfdCallback: exiting\r\n");
    return result;
}
