// What one call of an operation that may hand out a block left in its
// out-arguments: the result, what became of the block pointer (which the
// test set to a sentinel of its own), and the size argument (set to
// kUnwritten). A block handed out stays the test's to give back; a helper
// that gives it back at once keeps a copy in `bytes`.
#pragma once

#include <cstdint>
#include <vector>

#include <vellox/vellox.h>

#include "support/unwritten.h"

namespace vellox::test {

enum class HandedOut {
    Untouched,  // the pointer still holds the sentinel
    Null,       // null was written
    Block,      // a block was handed out
};

struct Outcome {
    VELLOX_RESULT result = 0;
    HandedOut handedOut = HandedOut::Untouched;
    std::uint8_t* block = nullptr;  // when handedOut is Block and nobody gave it back yet
    std::vector<std::uint8_t> bytes;
    std::uint32_t size = kUnwritten;

    bool Written() const { return handedOut != HandedOut::Untouched; }
};

// The outcome of a call whose block pointer started as `sentinel` and ended
// as `pointer`.
inline Outcome Handed(VELLOX_RESULT result, void* pointer, const void* sentinel, std::uint32_t size) {
    Outcome out;
    out.result = result;
    out.size = size;
    if (pointer == sentinel) return out;
    out.handedOut = pointer == nullptr ? HandedOut::Null : HandedOut::Block;
    out.block = static_cast<std::uint8_t*>(pointer);
    return out;
}

}  // namespace vellox::test
