// The Q52MUDLL stand-in: Q52DriverExtension, which hands each call to a
// test's handler or to the built-in simulated adapter, and the control
// interface of sim/q52_sim.h.
#include <sim/q52_sim.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <mutex>

#include "outside/commands.h"
#include "outside/q52mudll.h"
#include "platform/striped_counters.h"
#include "device_lists.h"
#include "settings.h"
#include "wfd_info.h"
#include "world.h"

namespace {

// The simulated adapter's state.
struct SimulatedAdapter {
    std::uint32_t discoveryStarted = 0;
};

using AdapterHandler = void (*)(SimulatedAdapter& adapter, const Q52SIM_CALL& call, Q52SIM_REPLY& reply);
using OwnStateHandler = void (*)(const Q52SIM_CALL& call, Q52SIM_REPLY& reply);

void StartDiscovery(SimulatedAdapter& adapter, const Q52SIM_CALL& call, Q52SIM_REPLY&) {
    ++adapter.discoveryStarted;
    q52sim::StartWorldClock(call);
}

// The discovered list is empty until discovery has started.
void ServeDiscoveredList(SimulatedAdapter& adapter, const Q52SIM_CALL& call, Q52SIM_REPLY& reply) {
    q52sim::ServeDiscoveredList(adapter.discoveryStarted != 0, call, reply);
}

// What the simulated adapter does beyond the default answer, per command:
// either with the adapter's state, under the driver's mutex, or with state
// kept in a file of its own behind a lock of its own, without that mutex.
struct CommandRow {
    std::uint32_t command;
    AdapterHandler withAdapter = nullptr;
    OwnStateHandler withOwnState = nullptr;
};

constexpr CommandRow kCommands[] = {
    {.command = Q52SIM_COMMAND_START_DISCOVERY, .withAdapter = StartDiscovery},
    {.command = vellox::Q52_SET_PAN_PROBE_REQUEST_INDICATION_STATE, .withOwnState = q52sim::KeepSetting},
    {.command = vellox::Q52_SET_PAN_PREFERRED_LISTEN_CHANNEL, .withOwnState = q52sim::KeepSetting},
    {.command = vellox::Q52_SET_PAN_PREFERRED_OPERATING_CHANNEL, .withOwnState = q52sim::KeepSetting},
    {.command = vellox::Q52_SET_PAN_WFA_SIGMA_STA_SLEEP, .withOwnState = q52sim::KeepSetting},
    {.command = vellox::Q52_SET_PAN_GO_POWER_SAVE_PARAMETERS, .withOwnState = q52sim::KeepSetting},
    {.command = vellox::Q52_SET_PAN_QOS_PARAMETERS, .withOwnState = q52sim::AnswerQos},
    {.command = vellox::Q52_DEL_PAN_QOS_PARAMETERS, .withOwnState = q52sim::KeepSetting},
    {.command = vellox::Q52_SET_LOW_LATENCY_SYNC, .withOwnState = q52sim::KeepSetting},
    {.command = vellox::Q52_PAN_GET_WFD_DCM_CAPABILITY, .withOwnState = q52sim::AnswerDcmCapability},
    {.command = vellox::Q52_PAN_SET_WFD_IES, .withOwnState = q52sim::SetWfdIes},
    {.command = vellox::Q52_PAN_GET_WFD_IES, .withOwnState = q52sim::GetWfdIes},
    {.command = vellox::Q52_PAN_GET_WFD_STATUS, .withOwnState = q52sim::GetWfdStatus},
    {.command = vellox::Q52_PAN_GET_WFD_VERSION, .withOwnState = q52sim::GetWfdVersion},
    {.command = vellox::Q52_PAN_GET_WFD_CAPABILITIES, .withOwnState = q52sim::GetWfdCapabilities},
    {.command = vellox::Q52_PAN_GET_WFD_DISCOVERED_DEVICE_LIST, .withAdapter = ServeDiscoveredList},
    {.command = vellox::Q52_PAN_GET_WFD_CONNECTED_DEVICE_LIST, .withOwnState = q52sim::ServeConnectedList},
};

// The installed handler and its context, read on every call without a
// lock: a sequence count, odd while a change is being written, tells the
// reader to read again (a call sees the old pair or the new one, never half
// of each). Changes are made under Driver::mutex.
class InstalledHandler {
public:
    // The pair's loads are acquire loads, so the second read of the count
    // cannot come before them; the writer's release stores of the pair
    // cannot come before its odd count. (No fences: ThreadSanitizer does
    // not follow them.)
    void Read(Q52SIM_HANDLER& handler, void*& context) const {
        for (;;) {
            const std::uint32_t before = sequence_.load(std::memory_order_acquire);
            handler = handler_.load(std::memory_order_acquire);
            context = context_.load(std::memory_order_acquire);
            if ((before & 1u) == 0 && sequence_.load(std::memory_order_relaxed) == before) return;
        }
    }
    void Write(Q52SIM_HANDLER handler, void* context) {
        const std::uint32_t before = sequence_.load(std::memory_order_relaxed);
        sequence_.store(before + 1, std::memory_order_relaxed);
        handler_.store(handler, std::memory_order_release);
        context_.store(context, std::memory_order_release);
        sequence_.store(before + 2, std::memory_order_release);
    }

private:
    std::atomic<std::uint32_t> sequence_{0};
    std::atomic<Q52SIM_HANDLER> handler_{nullptr};
    std::atomic<void*> context_{nullptr};
};

// Created on first use and never destroyed, so that calls during process
// exit still find it.
struct Driver {
    std::mutex mutex;  // guards the simulated adapter and changes of the handler
    InstalledHandler handler;
    SimulatedAdapter adapter;
    // Counted on a line per thread: every command counts, from any thread.
    vellox::platform::StripedCounters<1> calls;
};

Driver& TheDriver() {
    static Driver* driver = new Driver();
    return *driver;
}

void Simulate(Driver& driver, const Q52SIM_CALL& call, Q52SIM_REPLY& reply) {
    if (q52sim::TakeForcedReply(call, reply)) return;
    const auto row = std::find_if(std::begin(kCommands), std::end(kCommands),
                                  [&](const CommandRow& r) { return r.command == call.command; });
    if (row == std::end(kCommands)) return;
    if (row->withOwnState != nullptr) {
        row->withOwnState(call, reply);
        return;
    }
    const std::lock_guard lock(driver.mutex);
    row->withAdapter(driver.adapter, call, reply);
}

}  // namespace

// Not noexcept, and nothing is caught: a handler's exception belongs to the
// caller.
extern "C" SIM_API std::int32_t Q52DriverExtension(const std::uint8_t* mac, std::uint32_t command, void* window,
                                                   std::uint32_t arg4, std::uint32_t arg5, void* request,
                                                   std::uint32_t requestSize, void* response,
                                                   std::uint32_t responseSize, std::uint32_t* bytesReturned,
                                                   std::uint32_t* status) {
    Driver& driver = TheDriver();
    driver.calls.Add(0);
    const Q52SIM_CALL call{mac,
                           command,
                           window,
                           arg4,
                           arg5,
                           static_cast<const std::uint8_t*>(request),
                           requestSize,
                           static_cast<std::uint8_t*>(response),
                           responseSize};
    Q52SIM_REPLY reply{1, 0, 0};

    Q52SIM_HANDLER handler = nullptr;
    void* context = nullptr;
    driver.handler.Read(handler, context);
    if (handler != nullptr) {
        handler(context, &call, &reply);
    } else {
        Simulate(driver, call, reply);
    }

    if (bytesReturned != nullptr) *bytesReturned = reply.bytesReturned;
    if (status != nullptr) *status = reply.status;
    return reply.result;
}

extern "C" {

SIM_API void Q52Sim_SetHandler(Q52SIM_HANDLER handler, void* context) {
    Driver& driver = TheDriver();
    const std::lock_guard lock(driver.mutex);
    driver.handler.Write(handler, handler != nullptr ? context : nullptr);
}

SIM_API void Q52Sim_GetHandler(Q52SIM_HANDLER* handler, void** context) {
    Driver& driver = TheDriver();
    Q52SIM_HANDLER installed = nullptr;
    void* installedContext = nullptr;
    driver.handler.Read(installed, installedContext);
    if (handler != nullptr) *handler = installed;
    if (context != nullptr) *context = installedContext;
}

SIM_API uint32_t Q52Sim_CallCount(void) { return TheDriver().calls.Total(0); }

SIM_API uint32_t Q52Sim_DiscoveryStarted(void) {
    Driver& driver = TheDriver();
    const std::lock_guard lock(driver.mutex);
    return driver.adapter.discoveryStarted;
}

SIM_API void Q52Sim_Reset(void) {
    Driver& driver = TheDriver();
    const std::lock_guard lock(driver.mutex);
    driver.adapter = SimulatedAdapter{};
    driver.calls.Reset();
    q52sim::ResetSettings();
    q52sim::ResetWfdInfo();
    q52sim::ResetDeviceLists();
    q52sim::ResetWorld();
}

}  // extern "C"
