// Contention: aggregate throughput of a mix of operations run from 1, 2, 4
// and 8 threads at once. The API lock serialises the command-sending ones
// by design; what is measured is how much of the single-thread throughput
// survives the handing over of the locks.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

#include <vellox/vellox.h>

#include "stand_in_world.h"

namespace vellox::bench {
namespace {

bool IsDcmCapable() {
    std::uint32_t capable = 0;
    return WifiPanWfdIsDCMCapable(&capable) == 0;
}

bool SetListenChannel() {
    OVARN_WIFI_HEADER header{0, 8};
    std::uint8_t data[8] = {6};
    return WifiPanSetPreferredListenChannel(&header, data) == 0;
}

bool SetQos() {
    OVARN_WIFI_HEADER header{0, sizeof(OVARN_PAN_QOS_PARAMETERS)};
    OVARN_PAN_QOS_PARAMETERS qos{};
    return WifiPanSetQosParameters(&header, &qos) == 0;
}

bool SetIes() {
    OVARN_WIFI_HEADER header{OVARN_WIFI_HEADER_MAX_VERSION, sizeof(OVARN_PAN_WFD_IES_V145)};
    OVARN_PAN_WFD_IES_V145 ies{};
    ies.abData[0] = 0xDD;
    return WifiPanSetWfdIes(&header, &ies, 32, 1) == 0;
}

bool GetIes() {
    OVARN_WIFI_HEADER header{};
    void* block = nullptr;
    std::uint32_t size = 0;
    const VELLOX_RESULT result = WifiPanGetWfdIes(&header, &block, &size);
    if (block != nullptr) static_cast<void>(WifiPanApiReleaseWfdMemory(block));
    return result == 0;
}

bool CapabilitiesAndStatus() {
    OVARN_WIFI_HEADER header{};
    void* block = nullptr;
    std::uint32_t size = 0;
    const VELLOX_RESULT result = WifiPanGetWfdCapabilitiesAndStatus(&header, &block, &size);
    if (block != nullptr) static_cast<void>(WifiPanApiReleaseWfdMemory(block));
    return result == 0;
}

bool AdapterRecord() {
    OVARN_ADAPTER_RECORD_A record;
    return WifiPanGetWfdAdapterA(&record, nullptr, nullptr) == 0;
}

bool ConnectedList() {
    OVARN_WIFI_HEADER header{OVARN_WIFI_HEADER_MAX_VERSION, sizeof(OVARN_PAN_WFD_CONNECTED_DEVICE_DATA_LIST_V145)};
    OVARN_PAN_WFD_CONNECTED_DEVICE_DATA_LIST_V145* list = nullptr;
    std::uint32_t size = 0;
    const VELLOX_RESULT result = WifiPanGetConnectedWfdDeviceList(&header, &list, &size);
    if (list != nullptr) static_cast<void>(WifiPanApiReleaseWfdMemory(list));
    return result == 0;
}

// The mix: most command shapes, a lookup without the API lock, and a list
// fetch with its machine-wide mutex.
constexpr std::array<bool (*)(), 8> kMix{
    &IsDcmCapable, &SetListenChannel, &SetQos, &SetIes, &GetIes, &CapabilitiesAndStatus, &AdapterRecord,
    &ConnectedList,
};

void MixedOperations(benchmark::State& state) {
    // The built-in simulated adapter answers every command of the mix.
    if (state.thread_index() == 0) UseBuiltInDriver();
    auto next = static_cast<std::size_t>(state.thread_index());
    for (auto _ : state) {
        if (!kMix[next % kMix.size()]()) {
            state.SkipWithError("an operation of the mix failed");
            break;
        }
        ++next;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

BENCHMARK(MixedOperations)->Name("Contention/MixedOperations")->Threads(1)->Threads(2)->Threads(4)->Threads(8)->UseRealTime();

}  // namespace
}  // namespace vellox::bench
