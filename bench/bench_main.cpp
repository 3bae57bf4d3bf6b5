// The benchmark program: sets up the stand-ins' world once, then runs the
// benchmarks that Google Benchmark's command line selects.
#include <benchmark/benchmark.h>

#include <string>
#include <thread>

#include <vellox/vellox.h>

#include "stand_in_world.h"

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::AddCustomContext("hardware_threads", std::to_string(std::thread::hardware_concurrency()));
    vellox::bench::PrepareWorld();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    static_cast<void>(WifiPanUninitializeVellox());
    return 0;
}
