// The discovered list's entry-length walk, fed chunk by chunk.
#include "wfd/entry_length_walk.h"

#include <cstring>

namespace vellox::wfd {

namespace {
constexpr std::uint32_t kListRecordSize = 144;
constexpr std::uint64_t kEntriesOffset = 8;
constexpr std::uint32_t kLengthSize = 4;

std::uint32_t ReadU32(const std::uint8_t* at) {
    std::uint32_t value = 0;
    std::memcpy(&value, at, sizeof(value));
    return value;
}
}  // namespace

void EntryLengthWalk::Advance(const std::uint8_t* block, std::uint64_t filled, std::uint32_t size,
                              const std::uint8_t* fresh, std::uint64_t freshFrom) {
    if (filled > size) filled = size;
    if (fresh == nullptr || freshFrom > filled) freshFrom = filled;
    // A length field that begins in the fresh bytes lies wholly in them.
    const auto lengthAt = [&](std::uint64_t at) {
        return at >= freshFrom ? ReadU32(fresh + (at - freshFrom)) : ReadU32(block + at);
    };
    if (failed_) return;
    if (!counted_) {
        if (filled < kLengthSize) return;
        count_ = lengthAt(0);
        sum_ = kListRecordSize;
        position_ = kEntriesOffset;
        counted_ = true;
    }
    while (walked_ < count_ && position_ + kLengthSize <= filled) {
        const std::uint32_t length = lengthAt(position_);
        // An entry's length includes its own length field; a shorter one
        // would never move the walk on.
        if (length < kLengthSize) {
            failed_ = true;
            return;
        }
        sum_ += length;
        // The sum only grows: once past the size it can never match it.
        if (sum_ > size) {
            failed_ = true;
            return;
        }
        position_ += length;
        ++walked_;
    }
}

bool EntryLengthWalk::Passes(const std::uint8_t* block, std::uint32_t size) {
    if (size < kListRecordSize) return false;
    Advance(block, size, size);
    // Entries still to walk have a length field beyond the block.
    return !failed_ && walked_ == count_ && sum_ == size;
}

}  // namespace vellox::wfd
