// Harness: events of any content interleaved with registrations. The
// fuzzer's bytes choose a sequence of: registering one of four callbacks
// with a new context (or a null record or function), deregistering one (or
// null), delivering an event of any content on this thread or queueing one
// for the management library's thread, forced results of the management
// library's registration calls, a failed allocation for the next change, and
// a hook that acts from inside RegisterOvarnCallback (delivering, queueing,
// registering or deregistering), once or on every call. Callbacks delivered on this thread act too:
// they overwrite their copy of the event, register or deregister.
//
// A model of the callback list must hold after every step: the library's
// list is the model's, in order, with each callback's latest context; an
// event delivered on this thread reaches exactly the callbacks listed when
// its delivery began, in order, each with the bytes delivered and its
// context (less a new entry whose refused registration took it out again
// meanwhile), when the filter keeps it (code 258, the PAN adapter's address,
// or none); every result is the one the model gives; the management
// library holds a registration exactly while the list is not empty (when no
// result is forced); a callback deregistered on a thread that is not
// delivering is not called again until it is registered again; no block
// beyond the list's own stays outstanding.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <sim/ketra_sim.h>
#include <vellox/vellox.h>

#include "events/callback_array.h"
#include "events/delivery.h"
#include "platform/platform.h"
#include "support/fuzz_support.h"

using namespace vellox::fuzz;

VELLOX_FUZZ_BOUNDED_ALLOCATIONS()
using vellox::platform::AllocationFaults;

namespace {

constexpr unsigned kCallbacks = 4;
constexpr unsigned kOperationsPerInput = 16;
constexpr std::uint8_t kPanMac[6] = {0x02, 0x50, 0x41, 0x4e, 0x00, 0x01};
constexpr unsigned kForever = ~0u;

// What a callback does when it is called on this thread.
enum Action : unsigned { kNothing, kOverwrite, kRegister, kDeregister, kActions };

// A context names the callback's action and target, and a serial number
// that makes every registration's context distinct.
std::uintptr_t g_serial = 0;
void* NewContext(unsigned action, unsigned target) {
    return reinterpret_cast<void*>((++g_serial << 8) | (target << 4) | action);
}
unsigned ActionOf(void* context) { return static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(context) & 0xF); }
unsigned TargetOf(void* context) {
    return static_cast<unsigned>((reinterpret_cast<std::uintptr_t>(context) >> 4) & 0xF) % kCallbacks;
}

struct Entry {
    unsigned callback;
    void* context;
    bool operator==(const Entry&) const = default;
};

struct Delivered {
    unsigned callback;
    void* context;
    OVARN_EVENT event;
};

struct State {
    std::vector<Entry> model;
    std::thread::id self;
    std::mutex mutex;  // guards the two below: the other thread records too
    std::vector<Delivered> here;
    std::array<std::set<void*>, kCallbacks> contexts;  // every context each callback was given in this input
    std::array<std::atomic<bool>, kCallbacks> forbidden{};
    bool forced = false;        // a registration result is forced
    // The new entry of a registration whose management call is forced to be
    // refused, while that registration runs: the library takes it out again
    // as soon as the refusal comes, before the calls that follow it, so an
    // event delivered from inside those calls does not reach it.
    int refusedEntry = -1;
    bool registerRefused = false;
    VELLOX_RESULT registerResult = 0;
    VELLOX_RESULT deregisterResult = 0;
    bool deregisterForced = false;
    // Withdrawals may have been refused in this input (from then on the
    // library may not know what the management library holds).
    bool withdrawalRefused = false;
    unsigned publishes = 0;     // list changes made by nested calls
    unsigned inHook = 0;
    unsigned inDelivery = 0;
    bool failNextAllocation = false;
    // A forced refusal can leave the list and the registration apart until a
    // later call brings them together.
    bool unsettled = false;
    // The hook's action, for its next `hookUses` calls (kForever: all).
    unsigned hookAction = 0;
    unsigned hookTarget = 0;
    OVARN_EVENT hookEvent{};
    unsigned hookUses = 0;
};

State g_state;

OVARN_CALLBACK_FUNCTION Function(unsigned callback);

void Check(bool condition, const char* what) { FUZZ_REQUIRE(condition, what); }

void RequireModel() {
    std::vector<OVARN_CALLBACK> entries;
    vellox::events::ForEachListedEntry([&](const OVARN_CALLBACK& entry) { entries.push_back(entry); });
    Check(entries.size() == g_state.model.size(), "the list's length");
    for (std::size_t i = 0; i < entries.size(); ++i) {
        Check(entries[i].pfnCallback == Function(g_state.model[i].callback) &&
                  entries[i].pContext == g_state.model[i].context,
              "the list's entries, in order, with their latest contexts");
    }
}

bool Listed(unsigned callback) {
    return std::any_of(g_state.model.begin(), g_state.model.end(),
                       [&](const Entry& e) { return e.callback == callback; });
}

void Remove(unsigned callback) {
    std::erase_if(g_state.model, [&](const Entry& e) { return e.callback == callback; });
}

bool Nested() { return g_state.inHook != 0 || g_state.inDelivery != 0; }

// Registers `callback`, checking the result against the model and keeping
// the model in step. Inside the hook the registration is the managing
// call's own business: no management call, result 0.
void DoRegister(unsigned callback, void* context) {
    const bool managing = g_state.inHook != 0;
    const bool held = KetraSim_IsRegistered() != 0;
    const std::vector<Entry> before = g_state.model;
    const bool wasListed = Listed(callback);
    const unsigned publishesBefore = g_state.publishes;
    Remove(callback);
    g_state.model.push_back({callback, context});
    {
        const std::lock_guard lock(g_state.mutex);
        g_state.contexts[callback].insert(context);
    }
    g_state.forbidden[callback] = false;
    const bool failAllocation = g_state.failNextAllocation && !Nested();
    if (failAllocation) AllocationFaults::Arm(0, 1);
    const std::size_t failures = AllocationFaults::Failures();
    const std::uint32_t calls = KetraSim_CallCount(KETRA_SIM_CALL_REGISTER);

    OVARN_CALLBACK record{Function(callback), context};
    const int refusedBefore = g_state.refusedEntry;
    if (!Nested() && !wasListed && g_state.forced && g_state.registerResult < 0) {
        g_state.refusedEntry = static_cast<int>(callback);
    }
    const VELLOX_RESULT r = WifiPanRegisterWfdCallback(&record);
    g_state.refusedEntry = refusedBefore;

    if (failAllocation) {
        AllocationFaults::Disarm();
        g_state.failNextAllocation = false;
        // Moving a listed entry never fails for lack of memory.
        if (AllocationFaults::Failures() != failures && !wasListed) {
            Check(r == TOVAL_E_FAIL, "a registration without memory fails");
            Check(KetraSim_CallCount(KETRA_SIM_CALL_REGISTER) == calls, "and asks nothing");
            g_state.model = before;
            return;
        }
    }
    if (Nested()) ++g_state.publishes;
    // Held by the management library, and known to be: no call. After a
    // refused withdrawal the library cannot know that the management
    // library kept it, and registers again (the result is then that call's).
    const bool calledAgain = held && !managing && KetraSim_CallCount(KETRA_SIM_CALL_REGISTER) != calls;
    if (managing || (held && !calledAgain)) {
        Check(r == TOVAL_S_OK, "a registration while one is held succeeds");
        return;
    }
    if (calledAgain) Check(g_state.withdrawalRefused, "registering again only after a refused withdrawal");
    const VELLOX_RESULT expected = g_state.forced ? g_state.registerResult : 0;
    Check(r == expected, "the management library's registration result");
    // A refused registration takes a new entry out again, unless something
    // nested changed the list meanwhile; a moved one stays moved.
    if (r < 0 && !wasListed && g_state.publishes == publishesBefore + (Nested() ? 1u : 0u)) g_state.model = before;
}

void DoDeregister(unsigned callback) {
    const bool listed = Listed(callback);
    // Taken out before the call: a management call made meanwhile (to
    // settle what earlier changes left) may change the list again.
    Remove(callback);
    const bool leavesEntries = !g_state.model.empty();
    if (listed && Nested()) ++g_state.publishes;
    const bool failAllocation = g_state.failNextAllocation && !Nested() && listed;
    if (failAllocation) AllocationFaults::Arm(0, 1);
    const std::size_t failures = AllocationFaults::Failures();

    const VELLOX_RESULT r = WifiPanDeregisterWfdCallback(Function(callback));

    // A deregistration needs no memory: with an allocation failure armed it
    // does what it does without.
    if (failAllocation) {
        AllocationFaults::Disarm();
        g_state.failNextAllocation = false;
        Check(AllocationFaults::Failures() == failures, "a deregistration allocates nothing");
    }
    if (leavesEntries || g_state.inHook != 0) {
        Check(r == TOVAL_S_OK, "a deregistration that leaves entries succeeds");
    } else {
        Check(r == (g_state.deregisterForced ? g_state.deregisterResult : 0),
              "the management library's deregistration result");
    }
    // Once this returns on a thread that is not delivering, the callback is
    // not called again, unless a call made meanwhile (the hook, inside a
    // management call that the deregistration made) registered it again.
    if (g_state.inDelivery == 0 && !Listed(callback)) g_state.forbidden[callback] = true;
}

bool Wanted(const OVARN_EVENT& event) {
    const std::uint8_t none[6] = {};
    return event.dwEventCode == OVARN_EVENT_CODE_ANY_ADAPTER || std::memcmp(event.abInterfaceAddress, kPanMac, 6) == 0 ||
           std::memcmp(event.abInterfaceAddress, none, 6) == 0;
}

// Delivers on this thread and checks who received what.
void DeliverHere(const OVARN_EVENT& event) {
    const bool registered = KetraSim_IsRegistered() != 0;
    const std::vector<Entry> listed = g_state.model;
    std::vector<Delivered> outer;
    {
        const std::lock_guard lock(g_state.mutex);
        outer.swap(g_state.here);
    }
    ++g_state.inDelivery;
    const int delivered = KetraSim_DeliverNow(&event);
    --g_state.inDelivery;
    std::vector<Delivered> got;
    {
        const std::lock_guard lock(g_state.mutex);
        got.swap(g_state.here);
        g_state.here = std::move(outer);
    }
    Check(delivered == (registered ? 1 : 0), "the management library delivers while registered");
    if (!registered || !Wanted(event)) {
        Check(got.empty(), "an event the filter drops reaches no callback");
        return;
    }
    std::vector<Entry> takenBack = listed;
    if (g_state.refusedEntry >= 0) {
        std::erase_if(takenBack, [](const Entry& e) { return e.callback == static_cast<unsigned>(g_state.refusedEntry); });
    }
    const auto reachedInOrder = [&](const std::vector<Entry>& entries) {
        return std::equal(got.begin(), got.end(), entries.begin(), entries.end(), [](const Delivered& d, const Entry& e) {
            return d.callback == e.callback && d.context == e.context;
        });
    };
    Check(got.size() == listed.size() || (g_state.refusedEntry >= 0 && got.size() == takenBack.size()),
          "an event reaches every callback listed when its delivery began");
    Check(reachedInOrder(listed) || (g_state.refusedEntry >= 0 && reachedInOrder(takenBack)),
          "in the list's order, with the contexts of their registrations");
    for (const Delivered& d : got) {
        Check(std::memcmp(&d.event, &event, sizeof event) == 0, "each with the event as delivered");
    }
}

template <unsigned N>
void Callback(OVARN_EVENT* event, void* context) {
    Check(!g_state.forbidden[N], "a callback deregistered is not called again");
    Delivered d{N, context, *event};
    const bool here = std::this_thread::get_id() == g_state.self;
    {
        const std::lock_guard lock(g_state.mutex);
        Check(g_state.contexts[N].count(context) == 1, "a context its registration gave");
        if (here) g_state.here.push_back(d);
    }
    if (!here || g_state.inDelivery == 0) return;
    switch (ActionOf(context)) {
        case kOverwrite: std::memset(event, 0xEE, sizeof *event); break;
        case kRegister: DoRegister(TargetOf(context), NewContext(kNothing, 0)); break;
        case kDeregister: DoDeregister(TargetOf(context)); break;
        default: break;
    }
}

OVARN_CALLBACK_FUNCTION Function(unsigned callback) {
    constexpr std::array<OVARN_CALLBACK_FUNCTION, kCallbacks> kFunctions{Callback<0>, Callback<1>, Callback<2>,
                                                                          Callback<3>};
    return kFunctions[callback % kCallbacks];
}

void Hook(void*) {
    if (g_state.hookUses == 0) return;
    if (g_state.hookUses != kForever) --g_state.hookUses;
    ++g_state.inHook;
    switch (g_state.hookAction % 4) {
        case 0: DeliverHere(g_state.hookEvent); break;
        case 1: KetraSim_InjectEvent(&g_state.hookEvent); break;
        case 2: DoRegister(g_state.hookTarget, NewContext(kNothing, 0)); break;
        default: DoDeregister(g_state.hookTarget); break;
    }
    --g_state.inHook;
}

OVARN_EVENT EventFrom(Input& in) {
    OVARN_EVENT event{};
    in.Into(&event, sizeof event);
    switch (in.Byte() % 4) {
        case 0: std::memset(event.abInterfaceAddress, 0, 6); break;
        case 1: std::memcpy(event.abInterfaceAddress, kPanMac, 6); break;
        default: break;
    }
    if (in.Byte() % 4 == 0) event.dwEventCode = OVARN_EVENT_CODE_ANY_ADAPTER;
    return event;
}

void Step(Input& in) {
    switch (in.Byte() % 10) {
        case 0:
        case 1: {
            const unsigned callback = in.Byte() % kCallbacks;
            const unsigned action = in.Byte() % kActions;
            DoRegister(callback, NewContext(action, in.Byte() % kCallbacks));
            break;
        }
        case 2: DoDeregister(in.Byte() % kCallbacks); break;
        case 3: DeliverHere(EventFrom(in)); break;
        case 4: {
            const OVARN_EVENT event = EventFrom(in);
            Check(KetraSim_InjectEvent(&event) == 1, "an event queued");
            if (in.Bit()) KetraSim_WaitIdle();
            break;
        }
        case 5: {
            const unsigned which = in.Byte() % 4;
            if (which == 0) {
                Check(WifiPanRegisterWfdCallback(nullptr) == TOVAL_E_INVALID_PARAMETER, "a null record");
            } else if (which == 1) {
                OVARN_CALLBACK record{nullptr, nullptr};
                Check(WifiPanRegisterWfdCallback(&record) == TOVAL_E_INVALID_PARAMETER, "a null function");
            } else {
                Check(WifiPanDeregisterWfdCallback(nullptr) == TOVAL_E_INVALID_PARAMETER, "a null function");
            }
            break;
        }
        case 6: {
            // Forced results: negative refuses the call, non-negative lets it
            // take effect and is returned.
            const bool enable = in.Bit();
            const VELLOX_RESULT result = static_cast<VELLOX_RESULT>(in.Bit() ? in.U32() | 0x80000000u : in.Byte());
            if (in.Bit()) {
                g_state.forced = enable;
                g_state.registerResult = result;
                KetraSim_ForceRegisterResult(enable ? 1 : 0, result);
            } else {
                g_state.deregisterForced = enable;
                g_state.deregisterResult = result;
                if (enable && result < 0) g_state.withdrawalRefused = true;
                KetraSim_ForceDeregisterResult(enable ? 1 : 0, result);
            }
            break;
        }
        case 7: g_state.failNextAllocation = true; break;
        case 8:
            g_state.hookAction = in.Byte();
            g_state.hookTarget = in.Byte() % kCallbacks;
            g_state.hookEvent = EventFrom(in);
            // A management library may act so inside every one of its
            // registration calls, not only once.
            g_state.hookUses = in.Byte() % 4 == 3 ? kForever : 1;
            break;
        default: KetraSim_WaitIdle(); break;
    }
}

bool Forced() { return g_state.forced || g_state.deregisterForced; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    WifiPanInitializeVellox();
    g_state.self = std::this_thread::get_id();
    // The filter looks the PAN adapter up once per process: here, with the
    // default adapters, so that every input meets the same filter.
    ResetWorld();
    DoRegister(0, NewContext(kNothing, 0));
    const OVARN_EVENT event{};
    DeliverHere(event);
    DoDeregister(0);
    FUZZ_REQUIRE(vellox::events::g_panAdapterSet.load(), "the PAN adapter is found");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    ResetWorld();  // nothing is registered between inputs
    KetraSim_SetRegisterHook(&Hook, nullptr);
    const std::ptrdiff_t outstanding = AllocationFaults::Outstanding();
    g_state.forced = g_state.deregisterForced = false;
    g_state.withdrawalRefused = false;
    g_state.failNextAllocation = false;
    g_state.hookUses = 0;
    g_state.unsettled = false;
    for (auto& f : g_state.forbidden) f = false;
    {
        // Every event of the last input was delivered before it ended, and
        // nothing is registered now: its contexts can no longer come back,
        // and kept for ever they would grow without end.
        const std::lock_guard lock(g_state.mutex);
        for (auto& given : g_state.contexts) given.clear();
    }

    for (unsigned i = 0; i < kOperationsPerInput && !in.Empty(); ++i) {
        Step(in);
        RequireModel();
        const bool together = (KetraSim_IsRegistered() != 0) == !g_state.model.empty();
        if (!Forced() && !g_state.unsettled) {
            Check(together, "registered with the management library exactly while the list is not empty");
        }
        g_state.unsettled = !together;
    }

    // Back to an empty list with nothing registered.
    KetraSim_SetRegisterHook(nullptr, nullptr);
    KetraSim_ForceRegisterResult(0, 0);
    KetraSim_ForceDeregisterResult(0, 0);
    g_state.forced = g_state.deregisterForced = false;
    g_state.failNextAllocation = false;
    KetraSim_WaitIdle();
    for (unsigned c = 0; c < kCallbacks; ++c) DoDeregister(c);
    RequireModel();
    Check(KetraSim_IsRegistered() == 0, "nothing registered once the list is empty");
    RequireBlocksOutstanding(outstanding, "after the input");
    RequireLocksFree("after the input");
    return 0;
}
