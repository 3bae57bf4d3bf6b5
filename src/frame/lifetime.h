// Loading, unloading, initialisation and the trace provider handle.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace vellox::frame {

// Trace provider handle; 0 while no provider is registered. Read without a
// lock by every trace.
extern std::atomic<std::uint32_t> g_hProvider;

// Size of the provider registration record handed to the tracing library.
inline constexpr std::size_t kProviderRecordSize = 768;
inline constexpr std::size_t kProviderNameSize = 256;

}  // namespace vellox::frame
