// Copies and clears of the driver buffers and the blocks assembled from
// them: a few kilobytes at a time, many times per operation.
#pragma once

#include <cstddef>

namespace vellox::platform {

// The unit in which ZeroNonZeroBlocks reads and clears: one cache line.
inline constexpr std::size_t kClearBlockSize = 64;

// `size` bytes from `from` to `to`; the two do not overlap.
void CopyBytes(void* to, const void* from, std::size_t size) noexcept;

// `size` zero bytes at `at`.
void ZeroBytes(void* at, std::size_t size) noexcept;

// Leaves `size` bytes at `at` all zero, writing only the kClearBlockSize
// blocks (counted from `at`; the last one may be shorter) that hold a
// non-zero byte. For a buffer that is mostly zero already: the others are
// only read, so their cache lines stay shared with other processors.
void ZeroNonZeroBlocks(void* at, std::size_t size) noexcept;

// The loops behind the three, chosen at first use from what the processor
// supports: the widest. Tests run each in turn; UseBulkLoops is false (and
// changes nothing) when the processor lacks it. Not to be called while
// another thread copies or clears.
enum class BulkLoops { kPlain, kAvx2, kAvx512 };
bool UseBulkLoops(BulkLoops loops) noexcept;
BulkLoops BulkLoopsInUse() noexcept;

}  // namespace vellox::platform
