// Chunked fetch: a discovered list of 999 devices (about 400 KB, 93 chunks)
// read through WifiPanGetDiscoveredWfdDeviceList and given back, against
// one memcpy of the same number of bytes, the two timed in turn in every
// iteration (Paired/...) and each on its own; and a list of no devices,
// whose fetch is all fixed cost. The pieces the fetch
// cannot do without are timed too (Detail/...), so that the report can say
// what bounds it: the driver's serving of every chunk, the clears of the
// shared buffers per chunk, and the walk over the entry lengths.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include <sim/q52_sim_device_lists.h>
#include <vellox/vellox.h>

#include "driver/channel.h"
#include "outside/q52mudll.h"
#include "platform/bulk_memory.h"
#include "stand_in_world.h"
#include "wfd/list_fetch.h"

namespace vellox::bench {
namespace {

constexpr std::uint32_t kDevices = 999;

PreparedDiscoveredList& List() {
    static PreparedDiscoveredList list(kDevices);
    return list;
}

// A list of no devices: 144 bytes in one chunk, so that what is timed is
// the fetch's fixed part.
PreparedDiscoveredList& EmptyList() {
    static PreparedDiscoveredList list(0);
    return list;
}

void Fetch(benchmark::State& state, PreparedDiscoveredList& list, std::uint32_t devices) {
    list.Install();
    OVARN_WIFI_HEADER header{OVARN_WIFI_HEADER_MAX_VERSION, sizeof(OVARN_PAN_DISC_WFD_DEVICE_DATA_LIST_V155)};
    for (auto _ : state) {
        OVARN_PAN_DISC_WFD_DEVICE_DATA_LIST_V155* block = nullptr;
        std::uint32_t size = 0;
        const VELLOX_RESULT result = WifiPanGetDiscoveredWfdDeviceList(&header, &block, &size, 0);
        if (result != 0 || size != list.Size() || block->dwDeviceCount != devices) {
            state.SkipWithError("WifiPanGetDiscoveredWfdDeviceList failed");
            break;
        }
        static_cast<void>(WifiPanApiReleaseWfdMemory(block));
    }
    UseBuiltInDriver();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * list.Size());
    state.counters["bytes"] = list.Size();
    state.counters["chunks"] = list.Chunks();
}

void DiscoveredList(benchmark::State& state) { Fetch(state, List(), kDevices); }
void EmptyDiscoveredList(benchmark::State& state) { Fetch(state, EmptyList(), 0); }

void Memcpy(benchmark::State& state) {
    const PreparedDiscoveredList& list = List();
    std::vector<std::uint8_t> destination(list.Size());
    for (auto _ : state) {
        std::memcpy(destination.data(), list.Data(), list.Size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * list.Size());
}

// The fetch and its floor in turn, on the same bytes: every iteration
// fetches the list, copies the driver's prepared bytes with one memcpy into
// the block the fetch handed out, and gives the block back. The two halves
// run microseconds apart on the same memory, so that a busy spell of the
// machine falls on both alike; the figure is the median of the iterations'
// ratios, which a preempted iteration does not move. Wall time: a
// processor-time clock is a system call, longer than a tenth of the memcpy.
void FetchAgainstMemcpy(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    PreparedDiscoveredList& list = List();
    list.Install();
    OVARN_WIFI_HEADER header{OVARN_WIFI_HEADER_MAX_VERSION, sizeof(OVARN_PAN_DISC_WFD_DEVICE_DATA_LIST_V155)};
    std::vector<double> ratios;
    std::vector<double> fetches;
    std::vector<double> copies;
    ratios.reserve(static_cast<std::size_t>(state.max_iterations));
    fetches.reserve(ratios.capacity());
    copies.reserve(ratios.capacity());
    for (auto _ : state) {
        OVARN_PAN_DISC_WFD_DEVICE_DATA_LIST_V155* block = nullptr;
        std::uint32_t size = 0;
        const Clock::time_point start = Clock::now();
        const VELLOX_RESULT result = WifiPanGetDiscoveredWfdDeviceList(&header, &block, &size, 0);
        const Clock::time_point fetched = Clock::now();
        if (result != 0 || size != list.Size() || block->dwDeviceCount != kDevices) {
            state.SkipWithError("WifiPanGetDiscoveredWfdDeviceList failed");
            break;
        }
        std::memcpy(block, list.Data(), list.Size());
        benchmark::ClobberMemory();
        const Clock::time_point copied = Clock::now();
        static_cast<void>(WifiPanApiReleaseWfdMemory(block));
        const double fetchNs = std::chrono::duration<double, std::nano>(fetched - start).count();
        const double copyNs = std::chrono::duration<double, std::nano>(copied - fetched).count();
        fetches.push_back(fetchNs);
        copies.push_back(copyNs);
        ratios.push_back(fetchNs / copyNs);
    }
    UseBuiltInDriver();
    const auto median = [](std::vector<double>& values) {
        if (values.empty()) return 0.0;
        const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
        std::nth_element(values.begin(), middle, values.end());
        return *middle;
    };
    state.counters["ratio"] = median(ratios);
    state.counters["fetch_ns"] = median(fetches);
    state.counters["memcpy_ns"] = median(copies);
}

// The driver stand-in serving every chunk of one fetch, as the library asks.
void DriverServing(benchmark::State& state) {
    PreparedDiscoveredList& list = List();
    list.Install();
    alignas(16) static std::uint8_t request[driver::kBufferSize];
    alignas(16) static std::uint8_t response[driver::kBufferSize];
    const std::uint8_t mac[6] = {};
    for (auto _ : state) {
        std::uint32_t startFlag = 1;
        for (std::uint32_t chunk = 0; chunk < list.Chunks(); ++chunk, startFlag = 0) {
            std::memcpy(request, &startFlag, sizeof(startFlag));
            std::uint32_t bytes = 0;
            std::uint32_t status = 0;
            static_cast<void>(outside::DriverExtension::Send(mac, Q52SIM_COMMAND_GET_DISCOVERED_LIST, request,
                                                             driver::kBufferSize, response, driver::kBufferSize,
                                                             &bytes, &status));
        }
        benchmark::ClobberMemory();
    }
    UseBuiltInDriver();
}

// The clears the channel cannot do without for every command of the fetch:
// the whole response, which the driver filled, and the request's first line,
// which held the 8-byte head; the rest of the request is read, since a
// driver may have written there.
void ChannelClears(benchmark::State& state) {
    const PreparedDiscoveredList& list = List();
    alignas(64) static std::uint8_t request[driver::kBufferSize];
    alignas(64) static std::uint8_t response[driver::kBufferSize];
    for (auto _ : state) {
        for (std::uint32_t chunk = 0; chunk < list.Chunks(); ++chunk) {
            platform::ZeroBytes(response, sizeof(response));
            platform::ZeroBytes(request, platform::kClearBlockSize);
            platform::ZeroNonZeroBlocks(request + platform::kClearBlockSize,
                                        sizeof(request) - platform::kClearBlockSize);
            benchmark::ClobberMemory();
        }
    }
}

// The memory work of every chunk, as one loop with no call, lock or check
// between: the response clear, the driver's copy of the chunk into the
// response, the library's copy out of it into the block, and the read of
// the request for bytes a driver may have left. Three passes of stores
// over the list's bytes where the memcpy makes one: what bounds the fetch
// before any per-command cost.
void MemoryPasses(benchmark::State& state) {
    const PreparedDiscoveredList& list = List();
    alignas(64) static std::uint8_t request[driver::kBufferSize];
    alignas(64) static std::uint8_t response[driver::kBufferSize];
    std::vector<std::uint8_t> block(list.Size());
    constexpr std::uint32_t kChunkHead = driver::kBufferSize - Q52SIM_MAX_LIST_CHUNK;
    constexpr std::uint32_t kMaxChunk = Q52SIM_MAX_LIST_CHUNK;
    for (auto _ : state) {
        for (std::uint32_t at = 0; at < list.Size(); at += kMaxChunk) {
            const std::uint32_t chunk = std::min(kMaxChunk, list.Size() - at);
            platform::ZeroBytes(response, sizeof(response));
            platform::CopyBytes(response + kChunkHead, list.Data() + at, chunk);
            platform::ZeroNonZeroBlocks(request + platform::kClearBlockSize,
                                        sizeof(request) - platform::kClearBlockSize);
            platform::CopyBytes(block.data() + at, response + kChunkHead, chunk);
        }
        benchmark::ClobberMemory();
    }
}

// The check of the finished block: one dependent read per entry.
void EntryWalk(benchmark::State& state) {
    const PreparedDiscoveredList& list = List();
    for (auto _ : state) {
        benchmark::DoNotOptimize(wfd::DiscoveredEntryLengthsAddUp(list.Data(), list.Size()));
    }
}

BENCHMARK(DiscoveredList)->Name("ChunkedFetch/WifiPanGetDiscoveredWfdDeviceList");
BENCHMARK(EmptyDiscoveredList)->Name("ChunkedFetch/WifiPanGetDiscoveredWfdDeviceList/Empty");
BENCHMARK(Memcpy)->Name("ChunkedFetch/Floor/Memcpy");
BENCHMARK(FetchAgainstMemcpy)->Name("ChunkedFetch/Paired/FetchAgainstMemcpy");
BENCHMARK(DriverServing)->Name("ChunkedFetch/Detail/DriverServing");
BENCHMARK(ChannelClears)->Name("ChunkedFetch/Detail/ChannelClears");
BENCHMARK(MemoryPasses)->Name("ChunkedFetch/Detail/MemoryPasses");
BENCHMARK(EntryWalk)->Name("ChunkedFetch/Detail/EntryWalk");

}  // namespace
}  // namespace vellox::bench
