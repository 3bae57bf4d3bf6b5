// The entry-length check of the discovered list, walked while the block
// fills: each entry's length field is read just after its chunk was copied,
// while those bytes are still in the cache, instead of in a second pass
// over the finished block.
#pragma once

#include <cstdint>

namespace vellox::wfd {

// 144 bytes plus the entry lengths, walked from offset 8 as the device
// count at offset 0 says, must make the block's size. The walk never reads
// outside the bytes it was told are filled, nor outside the block; an entry
// shorter than its own 4-byte length field fails the check.
class EntryLengthWalk {
public:
    // Walks on over every entry whose length field lies wholly within the
    // first `filled` bytes of `block`, a block of `size` bytes in all. When
    // `fresh` is given, the block's bytes from `freshFrom` up to `filled`
    // are there instead (the chunk as it arrived, before or after it is
    // copied into the block) and are read only from there; the block's own
    // bytes from `freshFrom` on need not have been written yet.
    void Advance(const std::uint8_t* block, std::uint64_t filled, std::uint32_t size,
                 const std::uint8_t* fresh = nullptr, std::uint64_t freshFrom = 0);
    // Once all `size` bytes of `block` are in: whether the check passes.
    bool Passes(const std::uint8_t* block, std::uint32_t size);

private:
    bool counted_ = false;  // the device count has been read
    bool failed_ = false;
    std::uint32_t count_ = 0;
    std::uint32_t walked_ = 0;
    // Where the next entry begins. The sum of the lengths walked so far is
    // 144 plus (position_ - 8): both grow by each length.
    std::uint64_t position_ = 0;
};

}  // namespace vellox::wfd
