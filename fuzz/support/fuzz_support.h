// What the four libFuzzer harnesses share: a reader of the fuzzer's bytes,
// the checks that must hold after every operation (result codes of the
// header's table, blocks of the size reported, nothing left outstanding,
// every lock free again), values on the library's boundaries, and the reset
// of the stand-ins between inputs.
//
// A failed check prints what failed and aborts, so that libFuzzer keeps the
// input as a crash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

#include <vellox/vellox.h>

namespace vellox::fuzz {

// The fuzzer's bytes, read front to back. Past the end every read gives
// zeros, so that a short input is still a whole scenario.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool Empty() const { return at_ >= size_; }
    std::size_t Remaining() const { return Empty() ? 0 : size_ - at_; }

    std::uint8_t Byte();
    std::uint16_t U16();
    std::uint32_t U32();
    bool Bit() { return (Byte() & 1) != 0; }
    // Copies up to `size` bytes to `out` and returns how many were there.
    std::size_t Into(void* out, std::size_t size);
    std::vector<std::uint8_t> Bytes(std::size_t size);

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

[[noreturn]] void Fail(const char* what, const char* file, int line);

#define FUZZ_REQUIRE(condition, what)                                   \
    do {                                                                \
        if (!(condition)) ::vellox::fuzz::Fail((what), __FILE__, __LINE__); \
    } while (0)

// Every code of the header's result table, success included.
bool IsTableCode(VELLOX_RESULT result);

// Every code a driver status can be mapped to (the command channel's own
// failures included): what an operation that returns the channel's status
// can return.
std::span<const VELLOX_RESULT> ChannelCodes();

// The result is one of `own`, or, when `channel` is set, one of the
// channel's codes; and in either case a code of the header's table.
void RequireCode(VELLOX_RESULT result, std::initializer_list<VELLOX_RESULT> own, bool channel, const char* operation);

// Reads every byte of a block handed out (AddressSanitizer checks that the
// whole of it is the library's live storage) and returns a copy of it.
std::vector<std::uint8_t> TouchBlock(const void* block, std::size_t size);

// Values on the boundaries that the library tests: sizes and counts, and
// driver statuses (one from every row group of the status mapping and from
// its gaps), chosen by the input, sometimes raw.
std::uint32_t SizeValue(Input& in);
std::uint32_t StatusValue(Input& in);

// The three stand-ins back to their defaults with messages discarded, the
// driver to its built-in adapter, and the allocation counters to zero.
void ResetWorld();

// No block of the allocation seam is outstanding beyond `expected`.
void RequireBlocksOutstanding(std::ptrdiff_t expected, const char* where);

// No adapter list that the management stand-in handed out is still held.
void RequireNoAdapterListsHeld(const char* where);

// Takes and releases, on another thread, the API lock and the channel lock,
// and looks for a machine-wide list mutex that this process still holds;
// aborts when a lock cannot be had within a few seconds or a mutex is held:
// an operation left it so.
void RequireLocksFree(const char* where);

}  // namespace vellox::fuzz

// For the harnesses whose driver or management library may announce any
// size up to 4 GiB, which the library then asks to allocate: allocations
// above 64 MiB fail as if memory had run out, so that such answers exercise
// the library's handling of a failed allocation instead of exhausting the
// machine. A harness without such answers leaves allocations unbounded, so
// that libFuzzer's malloc limit reports any allocation of absurd size.
#define VELLOX_FUZZ_BOUNDED_ALLOCATIONS()                                      \
    extern "C" const char* __asan_default_options() {                          \
        return "max_allocation_size_mb=64:allocator_may_return_null=1";        \
    }
