// Ownership of blocks from the platform allocation seam: a temporary block
// is released when its owner goes out of scope, on every way out; a block
// meant for a caller is let go of only when it is handed over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/platform.h"

namespace vellox::wfd {

struct BlockReleaser {
    void operator()(std::uint8_t* block) const { platform::ReleaseBlock(block); }
};

// Owns one zero-filled block of platform::AllocateBlock; null when the
// allocation failed.
using BlockOwner = std::unique_ptr<std::uint8_t[], BlockReleaser>;

inline BlockOwner AllocateOwnedBlock(std::size_t size) { return BlockOwner(platform::AllocateBlock(size)); }

// The same, not zero-filled: for a block that is written in full before it
// is read.
inline BlockOwner AllocateOwnedBlockForOverwrite(std::size_t size) {
    return BlockOwner(platform::AllocateBlockForOverwrite(size));
}

}  // namespace vellox::wfd
