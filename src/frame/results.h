// Result codes as the library uses them inside, and the two header rules
// that compare a caller's OVARN_WIFI_HEADER with a record size. The other
// two are a null test at each operation (presence) and the bound on dwSize
// of the parameter commands (length, parameter_commands.cpp).
#pragma once

#include <cstdint>

#include <vellox/vellox.h>

namespace vellox {

using Result = VELLOX_RESULT;

constexpr bool Failed(Result r) { return r < 0; }

// The bits of a result code, for tracing with "%08x".
constexpr unsigned int Bits(Result r) { return static_cast<unsigned int>(static_cast<std::uint32_t>(r)); }

namespace header {

// Exact size: version at most 156 (tested first), dwSize equal to the record.
constexpr bool ExactSizeOk(const OVARN_WIFI_HEADER& h, std::uint32_t recordSize) {
    return h.dwVersion <= OVARN_WIFI_HEADER_MAX_VERSION && h.dwSize == recordSize;
}

// Minimum size: dwSize at least what the command sends; version not read.
constexpr bool MinimumSizeOk(const OVARN_WIFI_HEADER& h, std::uint32_t needed) { return h.dwSize >= needed; }

}  // namespace header
}  // namespace vellox
