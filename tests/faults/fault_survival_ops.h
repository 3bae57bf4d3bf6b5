// The operations that the fault-survival suites put through faults, as one
// table: how each is called with arguments that work, what it hands out,
// and the codes its contract allows. Both suites use it: the one through the
// exports (which also runs under Wine) and the one with allocation faults.
//
// Each row calls its export with valid arguments and sentinels in its out-
// values, reads every byte of a block handed out at the size reported, and
// gives the block back. A row answers with the result and with whether a
// failing result came with something written to the caller anyway.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "support/channel_codes.h"
#include "support/standins.h"
#include "support/unwritten.h"

namespace vellox::test::survival {

// A call's result and whether, failing, it left anything behind: a summary
// over every kind of operation (records, adapter records, blocks), where
// support/outcome.h describes one block-handing call in full.
struct Verdict {
    VELLOX_RESULT result = 0;
    bool wroteOnFailure = false;  // a failing call handed out or wrote something
};

enum class Uses {
    kDriver,      // sends driver commands under the API lock
    kManagement,  // reads the adapter list (takes the channel lock)
    kCallbacks,   // the callback list only: no lock of the library
};

struct Operation {
    const char* name;
    Uses uses;
    // Codes of its table besides the channel's (when `channel` is set) and,
    // for the adapter and callback exports, the management library's own
    // result, which they pass on.
    std::vector<VELLOX_RESULT> codes;
    bool channel;
    bool passesManagementResult;
    void (*prepare)();  // before the operation, not counted among its faults; may be null
    Verdict (*run)();
    void (*cleanup)();  // after it, likewise; may be null
    // Looks the adapter up before its commands; the internal fetches take
    // an adapter index from their caller instead.
    bool resolvesAdapter = true;
};

// Every code a driver status can be mapped to, the channel's own failures
// (a refused index, a caught exception) and success.
inline const std::vector<VELLOX_RESULT>& ChannelCodes() {
    static const std::vector<VELLOX_RESULT> channel(codes::kChannelCodes.begin(), codes::kChannelCodes.end());
    return channel;
}

// The result is one its table allows; `management` is what the management
// stand-in was told to answer, for the rows that pass it on.
inline bool AllowedResult(const Operation& op, VELLOX_RESULT result, VELLOX_RESULT management = 0) {
    const auto& own = op.codes;
    if (std::find(own.begin(), own.end(), result) != own.end()) return true;
    if (op.channel) {
        const auto& channel = ChannelCodes();
        if (std::find(channel.begin(), channel.end(), result) != channel.end()) return true;
    }
    return op.passesManagementResult && result == management;
}

// Reads every byte of a block handed out, then gives it back.
inline bool ReadAndRelease(const void* block, std::size_t size) {
    const auto* bytes = static_cast<const volatile std::uint8_t*>(block);
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < size; ++i) sum = static_cast<std::uint8_t>(sum ^ bytes[i]);
    static_cast<void>(sum);
    return WifiPanApiReleaseWfdMemory(const_cast<void*>(block)) == TOVAL_S_OK;
}

// Storage that a call must leave alone when it fails.
template <typename T>
T* Sentinel() {
    alignas(16) static std::uint8_t storage[16];
    return reinterpret_cast<T*>(storage);
}
using vellox::test::kUnwritten;

// A block handed out through `pointer` (not the sentinel, not null) with
// `size` bytes; true when a failing call left one.
template <typename T>
bool TakeBlock(VELLOX_RESULT result, T* pointer, std::uint32_t size) {
    if (pointer == Sentinel<T>() || pointer == nullptr) return false;
    EXPECT_TRUE(ReadAndRelease(pointer, size));
    return result < 0;
}

inline void OnEvent(OVARN_EVENT*, void*) {}

// --- the rows ---------------------------------------------------------------

inline Verdict RunDiscovery() {
    OVARN_WIFI_HEADER header{156, 60};
    std::uint8_t data[60] = {1, 2, 3};
    return {WifiPanInitiateWfdDiscovery(&header, data), false};
}

inline Verdict RunSetIes() {
    OVARN_WIFI_HEADER header{156, 100};
    OVARN_PAN_WFD_IES_V145 ies{};
    for (std::uint8_t i = 0; i < 16; ++i) ies.abData[i] = static_cast<std::uint8_t>(0xDD + i);
    return {WifiPanSetWfdIes(&header, &ies, 16, 1), false};
}

inline void PrepareIes() { static_cast<void>(RunSetIes()); }

inline Verdict RunGetIes() {
    OVARN_WIFI_HEADER header{156, 100};
    void* ies = Sentinel<void>();
    std::uint32_t size = kUnwritten;
    const VELLOX_RESULT r = WifiPanGetWfdIes(&header, &ies, &size);
    return {r, TakeBlock(r, ies, size)};
}

inline Verdict RunDiscoveredList() {
    OVARN_WIFI_HEADER header{156, 144};
    auto* list = Sentinel<OVARN_PAN_DISC_WFD_DEVICE_DATA_LIST_V155>();
    std::uint32_t size = kUnwritten;
    const VELLOX_RESULT r = WifiPanGetDiscoveredWfdDeviceList(&header, &list, &size, 0);
    return {r, TakeBlock(r, list, size)};
}

inline Verdict RunConnectedList() {
    OVARN_WIFI_HEADER header{156, 56};
    auto* list = Sentinel<OVARN_PAN_WFD_CONNECTED_DEVICE_DATA_LIST_V145>();
    std::uint32_t size = kUnwritten;
    const VELLOX_RESULT r = WifiPanGetConnectedWfdDeviceList(&header, &list, &size);
    return {r, TakeBlock(r, list, size)};
}

inline Verdict RunDiscoveredFetch() {
    auto* list = Sentinel<OVARN_PAN_DISC_WFD_DEVICE_DATA_LIST_V155>();
    std::uint32_t size = kUnwritten;
    const VELLOX_RESULT r = GetWFDDiscDeviceDataListInternal(0, &list, size, 0);
    // A refused entry-length check writes null: nothing handed out.
    return {r, TakeBlock(r, list, size) || (r < 0 && size != kUnwritten)};
}

inline Verdict RunConnectedFetch() {
    auto* list = Sentinel<OVARN_PAN_WFD_CONNECTED_DEVICE_DATA_LIST_V145>();
    std::uint32_t size = kUnwritten;
    const VELLOX_RESULT r = GetWFDConnectedDevListInternal(0, &list, size);
    return {r, TakeBlock(r, list, size) || (r < 0 && size != kUnwritten)};
}

inline Verdict RunCapabilities() {
    OVARN_WIFI_HEADER header{156, 0};
    void* block = Sentinel<void>();
    std::uint32_t size = kUnwritten;
    const VELLOX_RESULT r = WifiPanGetWfdCapabilitiesAndStatus(&header, &block, &size);
    return {r, TakeBlock(r, block, r < 0 ? 1084 : size) || (r < 0 && size != kUnwritten)};
}

template <VELLOX_RESULT (*Export)(OVARN_WIFI_HEADER*, void*), std::uint32_t Size>
Verdict RunRecord() {
    std::uint8_t data[Size + 8] = {};
    for (std::uint32_t i = 0; i < sizeof data; ++i) data[i] = static_cast<std::uint8_t>(i + 1);
    std::uint8_t before[sizeof data];
    std::memcpy(before, data, sizeof data);
    OVARN_WIFI_HEADER header{156, Size};
    const VELLOX_RESULT r = Export(&header, data);
    return {r, r < 0 && std::memcmp(before, data, sizeof data) != 0};
}

inline Verdict RunDcm() {
    std::uint32_t capable = kUnwritten;
    const VELLOX_RESULT r = WifiPanWfdIsDCMCapable(&capable);
    // A call that was made writes the answer even with a failing status;
    // the faults here make no call, so a failure writes nothing.
    return {r, r < 0 && capable != kUnwritten};
}

template <VELLOX_RESULT (*Export)(OVARN_ADAPTER_RECORD_A*, std::uint32_t*, std::uint32_t*)>
Verdict RunAdapterA() {
    std::vector<std::uint8_t> record(sizeof(OVARN_ADAPTER_RECORD_A), 0x5A);
    std::uint32_t count = kUnwritten;
    const VELLOX_RESULT r = Export(reinterpret_cast<OVARN_ADAPTER_RECORD_A*>(record.data()), &count, nullptr);
    return {r, r < 0 && std::any_of(record.begin(), record.end(), [](std::uint8_t b) { return b != 0x5A; })};
}

inline Verdict RunAdapterW() {
    std::vector<std::uint8_t> record(sizeof(OVARN_ADAPTER_RECORD_W), 0x5A);
    std::uint32_t count = kUnwritten;
    const VELLOX_RESULT r =
        WifiPanGetWfdAdapterW(reinterpret_cast<OVARN_ADAPTER_RECORD_W*>(record.data()), &count, nullptr);
    return {r, r < 0 && std::any_of(record.begin(), record.end(), [](std::uint8_t b) { return b != 0x5A; })};
}

inline Verdict RunAdapterHandle() {
    std::uint32_t handle = kUnwritten;
    const VELLOX_RESULT r = WifiPanGetWfdAdapterHandle(&handle, nullptr, nullptr);
    return {r, r < 0 && handle != kUnwritten};
}

inline Verdict RunBuildA() { return {BuildWfdAdapterListA(), false}; }
inline Verdict RunBuildW() { return {BuildWfdAdapterListW(), false}; }

inline Verdict RunRegister() {
    OVARN_CALLBACK record{&OnEvent, nullptr};
    return {WifiPanRegisterWfdCallback(&record), false};
}
inline void Deregister() { static_cast<void>(WifiPanDeregisterWfdCallback(&OnEvent)); }
inline void Register() { static_cast<void>(RunRegister()); }
inline Verdict RunDeregister() { return {WifiPanDeregisterWfdCallback(&OnEvent), false}; }

inline const std::vector<Operation>& Operations() {
    using C = std::initializer_list<VELLOX_RESULT>;
    static const C kLists{TOVAL_S_OK,        TOVAL_E_DEVICE_UNAVAILABLE, TOVAL_E_INVALID_PARAMETER,
                          TOVAL_E_FAIL,      TOVAL_E_OUT_OF_MEMORY,      TOVAL_E_UNEXPECTED,
                          TOVAL_E_INVALID_OVARN_WIFI_HEADER};
    static const C kFetches{TOVAL_S_OK, TOVAL_E_FAIL, TOVAL_E_OUT_OF_MEMORY, TOVAL_E_UNEXPECTED};
    static const C kCommand{TOVAL_S_OK, TOVAL_E_DEVICE_UNAVAILABLE, TOVAL_E_INVALID_PARAMETER};
    static const C kAdapter{TOVAL_S_OK, TOVAL_E_DEVICE_UNAVAILABLE, TOVAL_E_INVALID_PARAMETER};
    static const std::vector<Operation> operations{
        {"WifiPanInitiateWfdDiscovery", Uses::kDriver, {TOVAL_E_RECORD_TOO_SMALL}, true, false, nullptr,
         RunDiscovery, nullptr},
        {"WifiPanSetWfdIes", Uses::kDriver, {TOVAL_E_FAIL, TOVAL_E_UNEXPECTED}, true, false, nullptr, RunSetIes,
         nullptr},
        {"WifiPanGetWfdIes", Uses::kDriver, {TOVAL_E_FAIL, TOVAL_E_UNEXPECTED, TOVAL_E_INVALID_RETURN_VALUE}, true,
         false, PrepareIes, RunGetIes, nullptr},
        {"WifiPanGetDiscoveredWfdDeviceList", Uses::kDriver, kLists, false, false, nullptr, RunDiscoveredList,
         nullptr},
        {"WifiPanGetConnectedWfdDeviceList", Uses::kDriver, kLists, false, false, nullptr, RunConnectedList, nullptr},
        {"GetWFDDiscDeviceDataListInternal", Uses::kDriver, kFetches, false, false, nullptr, RunDiscoveredFetch,
         nullptr, false},
        {"GetWFDConnectedDevListInternal", Uses::kDriver, kFetches, false, false, nullptr, RunConnectedFetch,
         nullptr, false},
        {"WifiPanGetWfdCapabilitiesAndStatus", Uses::kDriver, {TOVAL_E_OUT_OF_MEMORY}, true, false, nullptr,
         RunCapabilities, nullptr},
        {"WifiPanSetProbeRequestIndicationState", Uses::kDriver, kCommand, true, false, nullptr,
         RunRecord<WifiPanSetProbeRequestIndicationState, 4>, nullptr},
        {"WifiPanSetPreferredListenChannel", Uses::kDriver, kCommand, true, false, nullptr,
         RunRecord<WifiPanSetPreferredListenChannel, 4>, nullptr},
        {"WifiPanSetPreferredOperatingChannel", Uses::kDriver, kCommand, true, false, nullptr,
         RunRecord<WifiPanSetPreferredOperatingChannel, 4>, nullptr},
        {"WifiPanSetWfaSigmaStaSleep", Uses::kDriver, kCommand, true, false, nullptr,
         RunRecord<WifiPanSetWfaSigmaStaSleep, 4>, nullptr},
        {"WifiPanSetWfaSigmaGoNoaParameters", Uses::kDriver, kCommand, true, false, nullptr,
         RunRecord<WifiPanSetWfaSigmaGoNoaParameters, 12>, nullptr},
        {"WifiPanSetConfigGoOpppsParameters", Uses::kDriver, kCommand, true, false, nullptr,
         RunRecord<WifiPanSetConfigGoOpppsParameters, 8>, nullptr},
        {"WifiPanSetQosParameters", Uses::kDriver, {TOVAL_E_INVALID_RETURN_VALUE}, true, false, nullptr,
         RunRecord<WifiPanSetQosParameters, 136>, nullptr},
        {"WifiPanDeleteQosParameters", Uses::kDriver, kCommand, true, false, nullptr,
         RunRecord<WifiPanDeleteQosParameters, 4>, nullptr},
        {"WifiPanSetLowLatencySync", Uses::kDriver, kCommand, true, false, nullptr,
         RunRecord<WifiPanSetLowLatencySync, 16>, nullptr},
        {"WifiPanWfdIsDCMCapable", Uses::kDriver, {}, true, false, nullptr, RunDcm, nullptr},
        {"WifiPanGetWfdAdapterA", Uses::kManagement, kAdapter, false, true, nullptr,
         RunAdapterA<WifiPanGetWfdAdapterA>, nullptr},
        {"WifiPanGetWfdAdapterW", Uses::kManagement, kAdapter, false, true, nullptr, RunAdapterW, nullptr},
        {"WifiPanGetWfdAdapterHandle", Uses::kManagement, kAdapter, false, true, nullptr, RunAdapterHandle, nullptr},
        {"BuildWfdAdapterListA", Uses::kManagement, {TOVAL_S_OK}, false, true, nullptr, RunBuildA, nullptr},
        {"BuildWfdAdapterListW", Uses::kManagement, {TOVAL_S_OK}, false, true, nullptr, RunBuildW, nullptr},
        {"WifiPanRegisterWfdCallback", Uses::kCallbacks, {TOVAL_S_OK, TOVAL_E_FAIL}, false, true, nullptr,
         RunRegister, Deregister},
        {"WifiPanDeregisterWfdCallback", Uses::kCallbacks, {TOVAL_S_OK, TOVAL_E_FAIL}, false, true, Register,
         RunDeregister, Deregister},
    };
    return operations;
}

inline const Operation& Find(const char* name) {
    for (const Operation& op : Operations()) {
        if (std::strcmp(op.name, name) == 0) return op;
    }
    std::fprintf(stderr, "no operation %s in the table\n", name);
    std::abort();
}

// Runs the row (prepare, run, cleanup) on another thread and gives its
// outcome. A lock left held by this thread would keep it waiting: after a
// generous wait the process ends with a message instead of hanging.
inline Verdict OnAnotherThread(const Operation& op) {
    auto future = std::async(std::launch::async, [&op] {
        if (op.prepare != nullptr) op.prepare();
        const Verdict outcome = op.run();
        if (op.cleanup != nullptr) op.cleanup();
        return outcome;
    });
    if (future.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        std::fprintf(stderr, "%s on another thread did not return: a lock was left held\n", op.name);
        std::fflush(stderr);
        std::_Exit(1);
    }
    return future.get();
}

}  // namespace vellox::test::survival
