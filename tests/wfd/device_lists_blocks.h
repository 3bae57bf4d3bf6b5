// Device-list blocks and chunk responses as a driver sends them, for the
// device-list tests and their cross-process peer: the chunk response head
// (total size, chunk size, more-follows flag) and list blocks of chosen
// sizes whose bytes differ from their neighbours.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace vellox::test::lists {

inline constexpr std::uint32_t kChunkHeadSize = 12;
inline constexpr std::uint32_t kMaxChunk = 4340;
inline constexpr std::uint32_t kDiscoveredFixedSize = 144;  // count, 4 bytes, 136 trailing bytes
inline constexpr std::uint32_t kEntriesOffset = 8;

// Byte by byte, little-endian as the driver sends it, through checked
// element access: GCC at -O2 cannot prove a vector's data() non-null and
// warns on a memcpy into it.
inline void PutU32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    for (std::size_t i = 0; i < sizeof(value); ++i) bytes.at(at + i) = static_cast<std::uint8_t>(value >> (8 * i));
}

inline std::uint32_t GetU32(const void* at) {
    std::uint32_t value = 0;
    std::memcpy(&value, at, sizeof(value));
    return value;
}

// A discovered-list block: count, 4 patterned bytes, entries of exactly
// these lengths (each starting with its length), 136 patterned bytes.
inline std::vector<std::uint8_t> DiscoveredBlock(const std::vector<std::uint32_t>& entryLengths) {
    std::uint32_t size = kDiscoveredFixedSize;
    for (const std::uint32_t length : entryLengths) size += length;
    std::vector<std::uint8_t> block(size);
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(0xA5 ^ (i * 7 + i / 251));
    PutU32(block, 0, static_cast<std::uint32_t>(entryLengths.size()));
    std::size_t at = kEntriesOffset;
    for (const std::uint32_t length : entryLengths) {
        PutU32(block, at, length);
        at += length;
    }
    return block;
}

// A discovered-list block of exactly `size` bytes, its entries of varying
// lengths up to 1000 bytes; below 144 bytes, which no entry walk accepts,
// just that many patterned bytes with a device count of 0.
inline std::vector<std::uint8_t> DiscoveredBlockOfSize(std::uint32_t size) {
    if (size < kDiscoveredFixedSize) {
        std::vector<std::uint8_t> block = DiscoveredBlock({});
        block.resize(size);
        return block;
    }
    std::vector<std::uint32_t> lengths;
    std::uint32_t remaining = size - kDiscoveredFixedSize;
    for (std::uint32_t n = 0; remaining != 0; ++n) {
        std::uint32_t length = std::min<std::uint32_t>(remaining, 600 + (n * 137) % 400);
        if (remaining - length < 4) length = remaining;
        lengths.push_back(length);
        remaining -= length;
    }
    return DiscoveredBlock(lengths);
}

// A connected-list block of `size` bytes: the device count (where there is
// room for it), then patterned device data.
inline std::vector<std::uint8_t> ConnectedBlock(std::uint32_t size, std::uint32_t count = 2) {
    std::vector<std::uint8_t> block(size);
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(0x5A ^ (i * 13 + i / 241));
    if (size >= 4) PutU32(block, 0, count);
    return block;
}

// One chunk response: the head, then `bytes` list bytes from `from`. The
// head's chunk size is `claimedChunk`, which a faulty driver can set apart
// from the bytes it really sends.
inline std::vector<std::uint8_t> ChunkResponse(std::uint32_t total, const std::uint8_t* from, std::uint32_t bytes,
                                               std::uint32_t claimedChunk, std::uint32_t more) {
    std::vector<std::uint8_t> response(kChunkHeadSize + bytes);
    PutU32(response, 0, total);
    PutU32(response, 4, claimedChunk);
    PutU32(response, 8, more);
    if (bytes != 0) std::memcpy(response.data() + kChunkHeadSize, from, bytes);
    return response;
}

}  // namespace vellox::test::lists
