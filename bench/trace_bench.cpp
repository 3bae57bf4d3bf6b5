// Tracing: one WriteTrace with a '%' format, its tracing stand-in
// discarding, against the clock read and the two id reads that every
// message must make. The stand-in's own call is timed too, so that the
// report can tell the library's share from the stand-in's.
#include <benchmark/benchmark.h>

#include <cstdarg>
#include <cstdint>

#include "frame/trace.h"
#include "outside/nomix.h"
#include "platform/platform.h"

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

BENCHMARK(FormattedMessage)->Name("Tracing/WriteTrace/Formatted");
BENCHMARK(ClockAndIdReads)->Name("Tracing/Floor/ClockAndIdReads");
BENCHMARK(StandInFormatCall)->Name("Tracing/Detail/StandInFormatCall");

}  // namespace
}  // namespace vellox::bench
