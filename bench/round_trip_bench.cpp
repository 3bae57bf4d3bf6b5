// Command round trip: WifiPanWfdIsDCMCapable against the pieces of work it
// is bound to do, each timed alone: one adapter list fetched from and given
// back to the management stand-in, one copy of that list into the table,
// the clears of the two shared buffers, one driver call through the driver
// stand-in, and the entry and exit records (the clock and id reads and the
// tracing stand-in's call of each).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include <vellox/vellox.h>

#include "driver/channel.h"
#include "outside/commands.h"
#include "outside/ketraapi.h"
#include "outside/q52mudll.h"
#include "platform/platform.h"
#include "stand_in_world.h"
#include "trace_records.h"

namespace vellox::bench {
namespace {

void IsDcmCapable(benchmark::State& state) {
    UseImmediateDriver(1);
    std::uint32_t capable = 0;
    for (auto _ : state) {
        const VELLOX_RESULT result = WifiPanWfdIsDCMCapable(&capable);
        if (result != 0 || capable != 1) {
            state.SkipWithError("WifiPanWfdIsDCMCapable failed");
            break;
        }
        benchmark::DoNotOptimize(capable);
    }
    UseBuiltInDriver();
}

void AdapterListPair(benchmark::State& state) {
    OVARN_ADAPTER_LIST_REQUEST request{};
    request.header.dwVersion = OVARN_WIFI_HEADER_MAX_VERSION;
    request.header.dwSize = sizeof(OVARN_ADAPTER_LIST_A);
    for (auto _ : state) {
        void* list = nullptr;
        const VELLOX_RESULT result = WifiGetAdapterList(&request, &list);
        benchmark::DoNotOptimize(list);
        static_cast<void>(WifiFreeAdapterList(list));
        if (result != 0) {
            state.SkipWithError("WifiGetAdapterList failed");
            break;
        }
    }
}

OVARN_ADAPTER_LIST_A g_table;

void CopyAdapterList(benchmark::State& state) {
    // A block like the one the stand-in hands out: freshly written.
    std::vector<std::uint8_t> delivered(sizeof(OVARN_ADAPTER_LIST_A), 0x5A);
    for (auto _ : state) {
        std::memcpy(&g_table, delivered.data(), sizeof(g_table));
        benchmark::ClobberMemory();
    }
}

alignas(16) std::uint8_t g_request[driver::kBufferSize];
alignas(16) std::uint8_t g_response[driver::kBufferSize];

void ClearBuffers(benchmark::State& state) {
    for (auto _ : state) {
        std::memset(g_response, 0, sizeof(g_response));
        std::memset(g_request, 0, sizeof(g_request));
        benchmark::ClobberMemory();
    }
}

void DriverCall(benchmark::State& state) {
    UseImmediateDriver(1);
    const std::uint8_t mac[6] = {0x02, 0x50, 0x41, 0x4e, 0x00, 0x01};
    for (auto _ : state) {
        std::uint32_t bytes = 0;
        std::uint32_t status = 0;
        const std::int32_t made = outside::DriverExtension::Send(mac, Q52_PAN_GET_WFD_DCM_CAPABILITY, g_request,
                                                                 driver::kBufferSize, g_response,
                                                                 driver::kBufferSize, &bytes, &status);
        benchmark::DoNotOptimize(made);
        benchmark::DoNotOptimize(bytes);
    }
    UseBuiltInDriver();
}

// Entry and exit record: each reads the clock and the two ids once and is
// handed to the tracing stand-in.
void TwoTraceRecords(benchmark::State& state) {
    for (auto _ : state) {
        RecordThroughThePlatform("WifiPanWfdIsDCMCapable");
        RecordThroughThePlatform("WifiPanWfdIsDCMCapable");
    }
}

BENCHMARK(IsDcmCapable)->Name("RoundTrip/WifiPanWfdIsDCMCapable");
BENCHMARK(AdapterListPair)->Name("RoundTrip/Floor/AdapterListPair");
BENCHMARK(CopyAdapterList)->Name("RoundTrip/Floor/CopyAdapterList");
BENCHMARK(ClearBuffers)->Name("RoundTrip/Floor/ClearTwoBuffers");
BENCHMARK(DriverCall)->Name("RoundTrip/Floor/DriverCall");
BENCHMARK(TwoTraceRecords)->Name("RoundTrip/Floor/TwoTraceRecords");

}  // namespace
}  // namespace vellox::bench
