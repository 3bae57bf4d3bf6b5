// The world the benchmarks run in: the stand-ins set up as the figures ask
// (default adapters, trace sink discarding, library initialised) and the
// drivers the benchmarks install: one that answers every command at once,
// and one that serves a prepared discovered list in chunks.
#pragma once

#include <cstdint>
#include <vector>

#include <sim/q52_sim.h>

namespace vellox::bench {

// The default adapters, the trace sink discarding, the built-in simulated
// driver, the library initialised. Safe to call again.
void PrepareWorld();

// The driver stand-in's built-in simulated adapter answers from here on.
void UseBuiltInDriver();

// A driver that answers every command at once: result 1, status 0, and
// the u32 `value` at response offset 0 with 4 bytes returned.
void UseImmediateDriver(std::uint32_t value = 1);

// A discovered-device list of `devices` entries of about 400 bytes each,
// prepared once, and a driver that serves it in chunks of at most 4340
// bytes (start flag 1: from the beginning) and answers every other command
// at once as UseImmediateDriver does. Only one may be in use at a time.
class PreparedDiscoveredList {
public:
    explicit PreparedDiscoveredList(std::uint32_t devices);
    ~PreparedDiscoveredList();
    PreparedDiscoveredList(const PreparedDiscoveredList&) = delete;
    PreparedDiscoveredList& operator=(const PreparedDiscoveredList&) = delete;

    void Install();

    const std::uint8_t* Data() const { return block_.data(); }
    std::uint32_t Size() const { return static_cast<std::uint32_t>(block_.size()); }
    std::uint32_t Chunks() const;

private:
    static void Serve(void* context, const Q52SIM_CALL* call, Q52SIM_REPLY* reply);

    std::vector<std::uint8_t> block_;
    std::uint32_t position_ = 0;
};

}  // namespace vellox::bench
