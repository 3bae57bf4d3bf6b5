// The value a test puts in an out-value before a call, to see whether the
// library wrote it: no operation answers with it.
#pragma once

#include <cstdint>

namespace vellox::test {

inline constexpr std::uint32_t kUnwritten = 0xA5A5A5A5u;

}  // namespace vellox::test
