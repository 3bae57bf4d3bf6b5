// Event forwarding: one event of the PAN adapter handed by the internal
// event callback to 8 registered callbacks, against a plain loop that
// copies the 32-byte event and calls the same 8 functions; and the heap
// allocations made per event, which must be none. The runs with 0 and 1
// callbacks show the fixed cost of an event apart from the cost per
// callback.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <utility>

#include <vellox/vellox.h>

#include "events/delivery.h"
#include "events/walks.h"
#include "heap_counter.h"
#include "stand_in_world.h"

namespace vellox::bench {
namespace {

constexpr std::size_t kCallbacks = 8;

struct Tally {
    std::uint64_t calls = 0;
    std::uint64_t sum = 0;
};

// Eight distinct functions: the library keys its entries by address.
template <std::size_t N>
[[gnu::noinline]] void Callback(OVARN_EVENT* event, void* context) {
    auto* tally = static_cast<Tally*>(context);
    ++tally->calls;
    tally->sum += event->dwEventCode + event->abEventData[N];
}

template <std::size_t... N>
constexpr std::array<OVARN_CALLBACK_FUNCTION, kCallbacks> MakeFunctions(std::index_sequence<N...>) {
    return {&Callback<N>...};
}

constexpr auto kFunctions = MakeFunctions(std::make_index_sequence<kCallbacks>{});

// The PAN adapter of the default world.
OVARN_EVENT PanEvent() {
    OVARN_EVENT event{};
    const std::uint8_t pan[6] = {0x02, 0x50, 0x41, 0x4e, 0x00, 0x01};
    std::memcpy(event.abInterfaceAddress, pan, sizeof(pan));
    event.dwEventCode = 0x0301;
    for (std::size_t i = 0; i < sizeof(event.abEventData); ++i) event.abEventData[i] = static_cast<std::uint8_t>(i);
    return event;
}

void ReportAllocations(benchmark::State& state, const HeapCounts& before) {
    const std::uint64_t made = ThreadHeapCounts().allocations - before.allocations;
    state.counters["heap_allocations"] = static_cast<double>(made);
    state.counters["allocations_per_event"] =
        state.iterations() != 0 ? static_cast<double>(made) / static_cast<double>(state.iterations()) : 0.0;
}

// The first `count` callbacks registered, all of them deregistered again
// when it goes.
class Registered {
public:
    Registered(std::size_t count, Tally& tally) {
        for (std::size_t i = 0; i < count && ok_; ++i) {
            OVARN_CALLBACK record{kFunctions[i], &tally};
            ok_ = WifiPanRegisterWfdCallback(&record) == 0;
        }
    }
    ~Registered() {
        for (const OVARN_CALLBACK_FUNCTION function : kFunctions) static_cast<void>(WifiPanDeregisterWfdCallback(function));
    }
    Registered(const Registered&) = delete;
    Registered& operator=(const Registered&) = delete;

    bool Ok() const { return ok_; }

private:
    bool ok_ = true;
};

void Forwarding(benchmark::State& state) {
    const auto callbacks = static_cast<std::size_t>(state.range(0));
    Tally tally;
    const Registered registered(callbacks, tally);
    if (!registered.Ok()) {
        state.SkipWithError("WifiPanRegisterWfdCallback failed");
        return;
    }
    OVARN_EVENT event = PanEvent();
    // The first event finds the PAN adapter; every later one uses the cache.
    events::InternalZAROEventCallback(&event, nullptr);
    const std::uint64_t warmCalls = tally.calls;

    const HeapCounts before = ThreadHeapCounts();
    for (auto _ : state) {
        events::InternalZAROEventCallback(&event, nullptr);
    }
    ReportAllocations(state, before);
    // 1: walks with a compiler barrier only (the process-wide fence is
    // there); 0: the sequentially consistent fallback.
    state.counters["fast_walks"] = events::FastWalks() ? 1.0 : 0.0;
    if (tally.calls - warmCalls != static_cast<std::uint64_t>(state.iterations()) * callbacks) {
        state.SkipWithError("an event was not forwarded");
    }
    benchmark::DoNotOptimize(tally.sum);
    state.SetItemsProcessed(state.iterations());
}

// Written at run time, so that the calls stay indirect as the library's are.
std::array<OVARN_CALLBACK, kCallbacks> g_plainList;

void PlainLoop(benchmark::State& state) {
    const auto callbacks = static_cast<std::size_t>(state.range(0));
    Tally tally;
    for (std::size_t i = 0; i < kCallbacks; ++i) g_plainList[i] = OVARN_CALLBACK{kFunctions[i], &tally};
    OVARN_EVENT event = PanEvent();
    OVARN_EVENT* delivered = &event;
    benchmark::DoNotOptimize(delivered);

    const HeapCounts before = ThreadHeapCounts();
    for (auto _ : state) {
        const OVARN_CALLBACK* entries = g_plainList.data();
        benchmark::DoNotOptimize(entries);
        OVARN_EVENT copy;
        for (std::size_t i = 0; i < callbacks; ++i) {
            std::memcpy(&copy, delivered, sizeof copy);
            entries[i].pfnCallback(&copy, entries[i].pContext);
        }
    }
    ReportAllocations(state, before);
    benchmark::DoNotOptimize(tally.sum);
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(Forwarding)->Name("EventForwarding/InternalZAROEventCallback")->Arg(kCallbacks)->Arg(0)->Arg(1);
BENCHMARK(PlainLoop)->Name("EventForwarding/Floor/PlainLoop")->Arg(kCallbacks)->Arg(0)->Arg(1);

}  // namespace
}  // namespace vellox::bench
