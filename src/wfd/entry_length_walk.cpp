// The discovered list's entry-length walk, fed chunk by chunk.
#include "wfd/entry_length_walk.h"

#include <vellox/vellox.h>

#include "driver/channel.h"

namespace vellox::wfd {

namespace {
using driver::ReadU32;

constexpr std::uint32_t kListRecordSize = sizeof(OVARN_PAN_DISC_WFD_DEVICE_DATA_LIST_V155);  // 144
constexpr std::uint64_t kEntriesOffset = 8;
constexpr std::uint32_t kLengthSize = 4;

// The entries' lengths walked from `position` while their length fields lie
// within the first `filled` bytes and below `end`, each read through `at`,
// which takes the offset from `origin` (0 for the block, the first fresh
// byte for the chunk; `position` is not below it). One dependent read and
// one add per entry: the walk counts from the origin, and keeps its state in
// locals, as the bytes read could alias the members for all the compiler
// knows. False when an entry fails the check. Offsets are signed: none
// reaches 2^34.
template <typename ReadAt>
bool Walk(std::uint64_t& position, std::uint32_t& walked, std::uint32_t count, std::uint64_t origin,
          std::uint64_t filled, std::uint64_t end, std::uint32_t size, ReadAt at) {
    const auto from = [origin](std::uint64_t offset) {
        return static_cast<std::int64_t>(offset) - static_cast<std::int64_t>(origin);
    };
    std::int64_t p = from(position);
    std::uint32_t w = walked;
    bool good = true;
    const std::int64_t fieldEnd = from(filled) - kLengthSize;
    const std::int64_t stop = from(end);
    // The walked sum, 144 + (position - 8), may not pass the size: once past
    // it, it can never match it.
    const std::int64_t last = from(std::uint64_t{size} + kEntriesOffset - kListRecordSize);
    while (w < count && p <= fieldEnd && p < stop) {
        const std::uint32_t length = at(p);
        // An entry's length includes its own length field; a shorter one
        // would never move the walk on.
        p += length;
        if (length < kLengthSize || p > last) {
            good = false;
            break;
        }
        ++w;
    }
    position = static_cast<std::uint64_t>(p + static_cast<std::int64_t>(origin));
    walked = w;
    return good;
}

}  // namespace

void EntryLengthWalk::Advance(const std::uint8_t* block, std::uint64_t filled, std::uint32_t size,
                              const std::uint8_t* fresh, std::uint64_t freshFrom) {
    if (filled > size) filled = size;
    if (fresh == nullptr || freshFrom > filled) freshFrom = filled;
    if (failed_) return;
    // Length fields that begin before the fresh bytes come from the block,
    // but for the bytes of one that runs into them; one that begins in the
    // fresh bytes lies wholly in them.
    const auto fromBlock = [block, fresh, freshFrom](std::int64_t offset) {
        const auto at = static_cast<std::uint64_t>(offset);
        if (at + kLengthSize <= freshFrom) return ReadU32(block + at);
        std::uint8_t field[kLengthSize];
        for (std::uint64_t i = 0; i < kLengthSize; ++i) {
            field[i] = at + i < freshFrom ? block[at + i] : fresh[at + i - freshFrom];
        }
        return ReadU32(field);
    };
    if (!counted_) {
        if (filled < kLengthSize) return;
        count_ = fromBlock(0);
        position_ = kEntriesOffset;
        counted_ = true;
        if (size < kListRecordSize) {
            failed_ = true;
            return;
        }
    }
    if (!Walk(position_, walked_, count_, 0, filled, freshFrom, size, fromBlock)) {
        failed_ = true;
        return;
    }
    // Below the fresh bytes still: the next length field is not all there.
    if (position_ < freshFrom) return;
    const auto fromFresh = [fresh](std::int64_t offset) {
        return ReadU32(fresh + static_cast<std::uint64_t>(offset));
    };
    if (!Walk(position_, walked_, count_, freshFrom, filled, filled, size, fromFresh)) failed_ = true;
}

bool EntryLengthWalk::Passes(const std::uint8_t* block, std::uint32_t size) {
    if (size < kListRecordSize) return false;
    Advance(block, size, size);
    // Entries still to walk have a length field beyond the block.
    return !failed_ && walked_ == count_ && position_ + kListRecordSize - kEntriesOffset == size;
}

}  // namespace vellox::wfd
