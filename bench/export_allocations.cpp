// Heap allocations per call of every export of libvellox.so, told apart
// from the stand-ins' own (outside_calls.cpp marks their calls), with the
// blocks each call hands to its caller. Prints one JSON document:
//
//   {"calls_per_export": N, "exports": [{"name": ..., "result": ...,
//     "vellox_allocations_per_call": ..., "outside_allocations_per_call": ...,
//     "handed_out_per_call": ..., "temporaries_allowed": ...}, ...]}
//
// A row's calls run against the built-in simulated driver, with the trace
// sink discarding and the library initialised; `prepare` runs before each
// call and is not counted.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include <sim/ketra_sim.h>
#include <sim/nomix_sim.h>
#include <sim/q52_sim.h>
#include <vellox/vellox.h>

#include "heap_counter.h"

namespace {

// Every printed figure is a sum over these calls divided by this count, so one stray allocation in
// 64 calls still shows, as 0.016, while a steady one per call prints as 1.000.
constexpr int kCalls = 64;

// A call of one export: its result, and the blocks it handed out (given
// back at once through WifiPanApiReleaseWfdMemory).
struct Outcome {
    VELLOX_RESULT result = 0;
    unsigned handedOut = 0;
};

// Measure calls both pointers without arguments and without a null check, so a wrapper builds its
// own inputs or takes them from the globals below, and a row that needs no preparation names
// Nothing.
struct Row {
    const char* name;
    Outcome (*call)();
    void (*prepare)();
    // Temporary blocks the operation is meant to make per call.
    unsigned temporariesAllowed;
};

// Counts and releases the block by its pointer, not by the result, so a block that comes with a
// failing result is still given back. The release runs inside the counted window, so an allocation
// made by it would be charged to the row.
Outcome Handed(VELLOX_RESULT result, void* block) {
    Outcome outcome{result, 0};
    if (block != nullptr) {
        outcome.handedOut = 1;
        static_cast<void>(WifiPanApiReleaseWfdMemory(block));
    }
    return outcome;
}

OVARN_WIFI_HEADER Header(std::uint32_t size) { return OVARN_WIFI_HEADER{OVARN_WIFI_HEADER_MAX_VERSION, size}; }

// Input block shared by the discovery, IE check and parameter rows. It starts zero-filled and is
// not refilled between calls, so bytes an export writes here are seen by the rows after it. It
// must stay at least as large as the largest size a header announces for it.
std::uint8_t g_data[4352];

void Nothing() {}

// With nothing to prepare, the first warm-up call does the real initialisation, since the row
// before ends uninitialised. The 64 measured calls therefore repeat it on a library that is
// already initialised.
Outcome Initialize() { return {WifiPanInitializeVellox(), 0}; }
Outcome Uninitialize() { return {WifiPanUninitializeVellox(), 0}; }
// Each call of the uninitialise row undoes the state it needs, so this restores it before the next
// one; without it only the first call would find an initialised library.
void InitializeFirst() { static_cast<void>(WifiPanInitializeVellox()); }

Outcome InitiateDiscovery() {
    OVARN_WIFI_HEADER header = Header(60);
    return {WifiPanInitiateWfdDiscovery(&header, g_data), 0};
}

Outcome AdapterHandle() {
    std::uint32_t handle = 0;
    return {WifiPanGetWfdAdapterHandle(&handle, nullptr, nullptr), 0};
}

Outcome AdapterA() {
    OVARN_ADAPTER_RECORD_A record;
    return {WifiPanGetWfdAdapterA(&record, nullptr, nullptr), 0};
}

Outcome AdapterW() {
    OVARN_ADAPTER_RECORD_W record;
    return {WifiPanGetWfdAdapterW(&record, nullptr, nullptr), 0};
}

Outcome BuildListA() { return {BuildWfdAdapterListA(), 0}; }
Outcome BuildListW() { return {BuildWfdAdapterListW(), 0}; }

Outcome SetIes() {
    OVARN_WIFI_HEADER header = Header(sizeof(OVARN_PAN_WFD_IES_V145));
    OVARN_PAN_WFD_IES_V145 ies{};
    ies.abData[0] = 0xDD;
    return {WifiPanSetWfdIes(&header, &ies, 32, 1), 0};
}

Outcome GetIes() {
    OVARN_WIFI_HEADER header{};
    void* block = nullptr;
    std::uint32_t size = 0;
    // The result goes into a local first because the order in which function arguments are
    // evaluated is unspecified: with the call written inside Handed's argument list, block could
    // be read while still null.
    const VELLOX_RESULT result = WifiPanGetWfdIes(&header, &block, &size);
    return Handed(result, block);
}

// Sets the IEs before each WifiPanGetWfdIes call. As a prepare step it runs before the first
// counter reading, so the temporary that setting them may make is not charged to the get row.
void HaveIes() { static_cast<void>(SetIes()); }

Outcome CopyIeCheck() {
    OVARN_WIFI_HEADER header = Header(sizeof(OVARN_PAN_WFD_IES_V145));
    OVARN_PAN_WFD_IES_V145* checked = nullptr;
    return {CopyWFDIEFromClientStuct(&checked, &header, g_data), 0};
}

Outcome DiscoveredList() {
    OVARN_WIFI_HEADER header = Header(sizeof(OVARN_PAN_DISC_WFD_DEVICE_DATA_LIST_V155));
    OVARN_PAN_DISC_WFD_DEVICE_DATA_LIST_V155* list = nullptr;
    std::uint32_t size = 0;
    const VELLOX_RESULT result = WifiPanGetDiscoveredWfdDeviceList(&header, &list, &size, 0);
    return Handed(result, list);
}

Outcome DiscoveredListInternal() {
    OVARN_PAN_DISC_WFD_DEVICE_DATA_LIST_V155* list = nullptr;
    std::uint32_t size = 0;
    const VELLOX_RESULT result = GetWFDDiscDeviceDataListInternal(0, &list, size, 0);
    return Handed(result, list);
}

Outcome ConnectedList() {
    OVARN_WIFI_HEADER header = Header(sizeof(OVARN_PAN_WFD_CONNECTED_DEVICE_DATA_LIST_V145));
    OVARN_PAN_WFD_CONNECTED_DEVICE_DATA_LIST_V145* list = nullptr;
    std::uint32_t size = 0;
    const VELLOX_RESULT result = WifiPanGetConnectedWfdDeviceList(&header, &list, &size);
    return Handed(result, list);
}

Outcome ConnectedListInternal() {
    OVARN_PAN_WFD_CONNECTED_DEVICE_DATA_LIST_V145* list = nullptr;
    std::uint32_t size = 0;
    const VELLOX_RESULT result = GetWFDConnectedDevListInternal(0, &list, size);
    return Handed(result, list);
}

// Carries one block from FetchBlockToRelease to ReleaseMemory, so that the fetch's allocations
// stay out of the release row's count.
void* g_blockToRelease = nullptr;

void FetchBlockToRelease() {
    OVARN_WIFI_HEADER header{};
    std::uint32_t size = 0;
    static_cast<void>(WifiPanGetWfdCapabilitiesAndStatus(&header, &g_blockToRelease, &size));
}

Outcome ReleaseMemory() {
    void* block = g_blockToRelease;
    // Cleared before the release so that no stale pointer survives the call; the next fetch starts
    // from null again.
    g_blockToRelease = nullptr;
    return {WifiPanApiReleaseWfdMemory(block), 0};
}

Outcome CapabilitiesAndStatus() {
    OVARN_WIFI_HEADER header{};
    void* block = nullptr;
    std::uint32_t size = 0;
    const VELLOX_RESULT result = WifiPanGetWfdCapabilitiesAndStatus(&header, &block, &size);
    return Handed(result, block);
}

// Parameter and QoS commands: the header names the block's size.
template <VELLOX_RESULT (*Export)(OVARN_WIFI_HEADER*, void*), std::uint32_t Size>
Outcome Command() {
    // The size is a template argument so that each instantiation is a parameterless function that
    // fits Row::call. Command<WifiPanSetQosParameters, 136>, for example, announces 136 bytes, of
    // which g_data holds plenty.
    OVARN_WIFI_HEADER header{0, Size};
    return {Export(&header, g_data), 0};
}

Outcome DcmCapable() {
    std::uint32_t capable = 0;
    return {WifiPanWfdIsDCMCapable(&capable), 0};
}

// Only its address matters here: registering and deregistering name the same function, so each can
// undo the other.
void EventSink(OVARN_EVENT*, void*) {}

Outcome RegisterCallback() {
    OVARN_CALLBACK record{&EventSink, nullptr};
    return {WifiPanRegisterWfdCallback(&record), 0};
}

Outcome DeregisterCallback() { return {WifiPanDeregisterWfdCallback(&EventSink), 0}; }

// This and Registered put the callback list into the opposite state before each call, so that
// every measured registration adds an entry and every measured deregistration has one to remove.
// The result is ignored because there may be nothing to remove yet.
void Unregistered() { static_cast<void>(DeregisterCallback()); }
void Registered() { static_cast<void>(RegisterCallback()); }

const Row kRows[] = {
    // Uninitialise first: the initialisation row leaves the library
    // initialised for the rows after it.
    {"WifiPanUninitializeVellox", &Uninitialize, &InitializeFirst, 0},
    {"WifiPanInitializeVellox", &Initialize, &Nothing, 0},
    {"WifiPanInitiateWfdDiscovery", &InitiateDiscovery, &Nothing, 0},
    {"WifiPanGetWfdAdapterHandle", &AdapterHandle, &Nothing, 0},
    {"WifiPanGetWfdAdapterA", &AdapterA, &Nothing, 0},
    {"WifiPanGetWfdAdapterW", &AdapterW, &Nothing, 0},
    {"BuildWfdAdapterListA", &BuildListA, &Nothing, 0},
    {"BuildWfdAdapterListW", &BuildListW, &Nothing, 0},
    {"WifiPanSetWfdIes", &SetIes, &Nothing, 1},
    {"WifiPanGetWfdIes", &GetIes, &HaveIes, 0},
    {"CopyWFDIEFromClientStuct", &CopyIeCheck, &Nothing, 0},
    {"WifiPanGetDiscoveredWfdDeviceList", &DiscoveredList, &Nothing, 0},
    {"GetWFDDiscDeviceDataListInternal", &DiscoveredListInternal, &Nothing, 0},
    {"WifiPanGetConnectedWfdDeviceList", &ConnectedList, &Nothing, 0},
    {"GetWFDConnectedDevListInternal", &ConnectedListInternal, &Nothing, 0},
    {"WifiPanApiReleaseWfdMemory", &ReleaseMemory, &FetchBlockToRelease, 0},
    // Status, version and capabilities are each copied out of the response
    // buffer before the next command clears it.
    {"WifiPanGetWfdCapabilitiesAndStatus", &CapabilitiesAndStatus, &Nothing, 3},
    {"WifiPanSetProbeRequestIndicationState", &Command<WifiPanSetProbeRequestIndicationState, 8>, &Nothing, 0},
    {"WifiPanSetPreferredListenChannel", &Command<WifiPanSetPreferredListenChannel, 8>, &Nothing, 0},
    {"WifiPanSetPreferredOperatingChannel", &Command<WifiPanSetPreferredOperatingChannel, 8>, &Nothing, 0},
    {"WifiPanSetWfaSigmaStaSleep", &Command<WifiPanSetWfaSigmaStaSleep, 8>, &Nothing, 0},
    {"WifiPanSetWfaSigmaGoNoaParameters", &Command<WifiPanSetWfaSigmaGoNoaParameters, 8>, &Nothing, 0},
    {"WifiPanSetConfigGoOpppsParameters", &Command<WifiPanSetConfigGoOpppsParameters, 8>, &Nothing, 0},
    {"WifiPanSetWfaSigmaUapsdConfig", &Command<WifiPanSetWfaSigmaUapsdConfig, 8>, &Nothing, 0},
    {"WifiPanSetQosParameters", &Command<WifiPanSetQosParameters, 136>, &Nothing, 0},
    {"WifiPanDeleteQosParameters", &Command<WifiPanDeleteQosParameters, 4>, &Nothing, 0},
    {"WifiPanSetLowLatencySync", &Command<WifiPanSetLowLatencySync, 16>, &Nothing, 0},
    {"WifiPanWfdIsDCMCapable", &DcmCapable, &Nothing, 0},
    {"WifiPanGetAdaptiveStreamingInfo", &Command<WifiPanGetAdaptiveStreamingInfo, 8>, &Nothing, 0},
    // The callback list changes in place; only a registration that grows it
    // allocates: its larger array and the spare as large.
    {"WifiPanRegisterWfdCallback", &RegisterCallback, &Unregistered, 2},
    {"WifiPanDeregisterWfdCallback", &DeregisterCallback, &Registered, 0},
};

// The counts are totals over all measured calls, which main divides by kCalls; result is that of
// the last call only, so an earlier failure does not show.
struct Measured {
    VELLOX_RESULT result = 0;
    std::uint64_t vellox = 0;
    std::uint64_t outside = 0;
    std::uint64_t handedOut = 0;
};

Measured Measure(const Row& row) {
    // Warm-up: first-use work of the stand-ins and of the symbol lookups.
    for (int i = 0; i < 2; ++i) {
        // The warm-up prepares too, since rows such as the release consume what their prepare step
        // made.
        row.prepare();
        static_cast<void>(row.call());
    }
    Measured measured;
    for (int i = 0; i < kCalls; ++i) {
        row.prepare();
        // Read after prepare, so only the call is counted. The counters belong to this thread;
        // allocations made on another thread do not appear in the figures.
        const vellox::bench::HeapCounts before = vellox::bench::ThreadHeapCounts();
        const Outcome outcome = row.call();
        const vellox::bench::HeapCounts after = vellox::bench::ThreadHeapCounts();
        const std::uint64_t outside = after.outsideAllocations - before.outsideAllocations;
        measured.outside += outside;
        measured.vellox += after.allocations - before.allocations - outside;
        measured.handedOut += outcome.handedOut;
        measured.result = outcome.result;
    }
    return measured;
}

}  // namespace

int main() {
    NomixSim_SetSink(NOMIX_SIM_SINK_DISCARD, nullptr);
    KetraSim_Reset();
    Q52Sim_SetHandler(nullptr, nullptr);
    Q52Sim_Reset();
    static_cast<void>(WifiPanInitializeVellox());

    std::printf("{\"calls_per_export\": %d, \"exports\": [", kCalls);
    bool first = true;
    for (const Row& row : kRows) {
        const Measured m = Measure(row);
        // The comma goes before every row but the first, which keeps the array valid JSON without
        // a trailing comma. Names are printed unescaped, so a row's name must contain no quote or
        // backslash.
        std::printf("%s\n  {\"name\": \"%s\", \"result\": \"0x%08x\", \"vellox_allocations_per_call\": %.3f, "
                    "\"outside_allocations_per_call\": %.3f, \"handed_out_per_call\": %.3f, "
                    "\"temporaries_allowed\": %u}",
                    first ? "" : ",", row.name, static_cast<unsigned>(m.result),
                    static_cast<double>(m.vellox) / kCalls, static_cast<double>(m.outside) / kCalls,
                    static_cast<double>(m.handedOut) / kCalls, row.temporariesAllowed);
        first = false;
    }
    std::printf("\n]}\n");
    static_cast<void>(WifiPanUninitializeVellox());
    // The exit code is 0 whatever was measured: failed calls show only in the result field, and
    // comparing the counts with temporaries_allowed is left to whoever reads the output.
    return 0;
}
