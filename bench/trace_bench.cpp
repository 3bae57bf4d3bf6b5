// Tracing: one WriteTrace with a '%' format, its tracing stand-in
// discarding, against what a record cannot do without (the clock read, the
// two id reads and the stand-in's call); and WifiPanGetAdaptiveStreamingInfo,
// which does nothing but write its entry and exit records, against two
// records that ask the system for the ids each time. The pieces are timed
// alone too, so that the report can tell the library's share from the
// stand-in's.
#include <benchmark/benchmark.h>

#include <cstdarg>
#include <cstdint>

#include <vellox/vellox.h>

#include "frame/trace.h"
#include "outside/nomix.h"
#include "platform/platform.h"
#include "trace_records.h"

namespace vellox::bench {
namespace {

constexpr char kFormat[] = "-->> %s()";
constexpr char kName[] = "WifiPanWfdIsDCMCapable";

void FormattedMessage(benchmark::State& state) {
    const TraceLocation location{kTraceFile, 120};
    for (auto _ : state) {
        WriteTrace(&location, kLevelInfo, kFormat, kName);
    }
}

void ClockAndIdReads(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(platform::UtcNowFileTime());
        benchmark::DoNotOptimize(platform::ProcessId());
        benchmark::DoNotOptimize(platform::ThreadId());
    }
}

// The tracing stand-in's entry point as WriteTrace calls it, with fixed
// values where WriteTrace passes its reads.
[[gnu::format(printf, 1, 2)]] void StandInCall(const char* format, ...) {
    va_list args;
    va_start(args, format);
    outside::Tracing::Format(0, kLevelInfo, format, args, kTraceFile, 120, 0, 1, 1);
    va_end(args);
}

void StandInFormatCall(benchmark::State& state) {
    for (auto _ : state) {
        StandInCall(kFormat, kName);
    }
}

void AdaptiveStreamingInfo(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(WifiPanGetAdaptiveStreamingInfo(nullptr, nullptr));
    }
}

void RecordAskingTheSystemOnce(benchmark::State& state) {
    for (auto _ : state) {
        RecordAskingTheSystem("WifiPanGetAdaptiveStreamingInfo");
    }
}

void TwoRecordsAskingTheSystem(benchmark::State& state) {
    for (auto _ : state) {
        RecordAskingTheSystem("WifiPanGetAdaptiveStreamingInfo");
        RecordAskingTheSystem("WifiPanGetAdaptiveStreamingInfo");
    }
}

BENCHMARK(FormattedMessage)->Name("Tracing/WriteTrace/Formatted");
BENCHMARK(ClockAndIdReads)->Name("Tracing/Floor/ClockAndIdReads");
BENCHMARK(StandInFormatCall)->Name("Tracing/Detail/StandInFormatCall");
BENCHMARK(AdaptiveStreamingInfo)->Name("Tracing/WifiPanGetAdaptiveStreamingInfo");
BENCHMARK(TwoRecordsAskingTheSystem)->Name("Tracing/Floor/TwoRecordsAskingTheSystem");
BENCHMARK(RecordAskingTheSystemOnce)->Name("Tracing/Detail/RecordAskingTheSystem");

}  // namespace
}  // namespace vellox::bench
