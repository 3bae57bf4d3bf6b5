// The trace provider handle, and the record with which initialisation
// registers the library as a provider. Loading and unloading are in
// library_load.cpp.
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
