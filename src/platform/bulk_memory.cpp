// Copies and clears of a few kilobytes. On x86-64 processors with wide
// vectors these run as plain vector loops: for buffers of this size the
// string instructions that the C library and the compiler choose (rep movs,
// rep stos) move half as many bytes per cycle on some processors. Which
// loop runs is chosen once, from what the processor and the system support.
#include "platform/bulk_memory.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>

#if (defined(__x86_64__) || defined(_M_X64)) && (defined(__GNUC__) || defined(__clang__))
#define VX_BULK_VECTORS 1
#include <immintrin.h>
#else
#define VX_BULK_VECTORS 0
#endif

namespace vellox::platform {
namespace {

constexpr std::size_t kBlock = kClearBlockSize;
// The scans test this many bytes at a time before they look at each block.
constexpr std::size_t kGroup = 4 * kBlock;

// Without vectors of our own: the C library's, and a scan a word at a time.
namespace plain {

void Copy(std::uint8_t* to, const std::uint8_t* from, std::size_t size) {
    if (size != 0) std::memcpy(to, from, size);
}

void Zero(std::uint8_t* at, std::size_t size) {
    if (size != 0) std::memset(at, 0, size);
}

bool IsZero(const std::uint8_t* at, std::size_t size) {
    std::uint64_t any = 0;
    std::size_t i = 0;
    for (; i + sizeof(any) <= size; i += sizeof(any)) {
        std::uint64_t word;
        std::memcpy(&word, at + i, sizeof(word));
        any |= word;
    }
    for (; i < size; ++i) any |= at[i];
    return any == 0;
}

void ZeroNonZero(std::uint8_t* at, std::size_t size) {
    for (std::size_t offset = 0; offset < size; offset += kBlock) {
        const std::size_t length = size - offset < kBlock ? size - offset : kBlock;
        if (!IsZero(at + offset, length)) std::memset(at + offset, 0, length);
    }
}

}  // namespace plain

#if VX_BULK_VECTORS

// Each loop moves whole 64-byte blocks; a size that is not a multiple ends
// with one block that overlaps the one before it. Below one block the
// plain forms do it.

namespace avx512 {

// Stores to whole lines of the destination: a store across two lines costs
// two. The first and the last block are stored unaligned, overlapping the
// aligned ones.
__attribute__((target("avx512f"))) void Copy(std::uint8_t* to, const std::uint8_t* from, std::size_t size) {
    if (size < kBlock) return plain::Copy(to, from, size);
    const __m512i first = _mm512_loadu_si512(from);
    const __m512i last = _mm512_loadu_si512(from + size - kBlock);
    std::size_t i = kBlock - (reinterpret_cast<std::uintptr_t>(to) & (kBlock - 1));
    for (; i + kBlock <= size; i += kBlock) _mm512_store_si512(to + i, _mm512_loadu_si512(from + i));
    _mm512_storeu_si512(to, first);
    _mm512_storeu_si512(to + size - kBlock, last);
}

__attribute__((target("avx512f"))) void Zero(std::uint8_t* at, std::size_t size) {
    if (size < kBlock) return plain::Zero(at, size);
    const __m512i zero = _mm512_setzero_si512();
    std::size_t i = 0;
    for (; i + kBlock <= size; i += kBlock) _mm512_storeu_si512(at + i, zero);
    if (i != size) _mm512_storeu_si512(at + size - kBlock, zero);
}

// Four blocks are tested at once: nearly always they are all zero.
__attribute__((target("avx512f"))) void ZeroNonZero(std::uint8_t* at, std::size_t size) {
    const __m512i zero = _mm512_setzero_si512();
    std::size_t i = 0;
    for (; i + kGroup <= size; i += kGroup) {
        const __m512i a = _mm512_loadu_si512(at + i);
        const __m512i b = _mm512_loadu_si512(at + i + kBlock);
        const __m512i c = _mm512_loadu_si512(at + i + 2 * kBlock);
        const __m512i d = _mm512_loadu_si512(at + i + 3 * kBlock);
        const __m512i any = _mm512_or_si512(_mm512_or_si512(a, b), _mm512_or_si512(c, d));
        if (_mm512_test_epi64_mask(any, any) == 0) continue;
        for (std::size_t j = i; j < i + kGroup; j += kBlock) {
            const __m512i block = _mm512_loadu_si512(at + j);
            if (_mm512_test_epi64_mask(block, block) != 0) _mm512_storeu_si512(at + j, zero);
        }
    }
    for (; i + kBlock <= size; i += kBlock) {
        const __m512i block = _mm512_loadu_si512(at + i);
        if (_mm512_test_epi64_mask(block, block) != 0) _mm512_storeu_si512(at + i, zero);
    }
    if (i != size) plain::ZeroNonZero(at + i, size - i);
}

}  // namespace avx512

namespace avx2 {

constexpr std::size_t kHalf = kBlock / 2;

__attribute__((target("avx2"))) __m256i Load(const std::uint8_t* at) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}
__attribute__((target("avx2"))) void Store(std::uint8_t* at, __m256i value) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), value);
}

__attribute__((target("avx2"))) void Copy(std::uint8_t* to, const std::uint8_t* from, std::size_t size) {
    if (size < kBlock) return plain::Copy(to, from, size);
    const __m256i first0 = Load(from);
    const __m256i first1 = Load(from + kHalf);
    const __m256i last0 = Load(from + size - kBlock);
    const __m256i last1 = Load(from + size - kHalf);
    std::size_t i = kBlock - (reinterpret_cast<std::uintptr_t>(to) & (kBlock - 1));
    for (; i + kBlock <= size; i += kBlock) {
        const __m256i low = Load(from + i);
        const __m256i high = Load(from + i + kHalf);
        Store(to + i, low);
        Store(to + i + kHalf, high);
    }
    Store(to, first0);
    Store(to + kHalf, first1);
    Store(to + size - kBlock, last0);
    Store(to + size - kHalf, last1);
}

__attribute__((target("avx2"))) void Zero(std::uint8_t* at, std::size_t size) {
    if (size < kBlock) return plain::Zero(at, size);
    const __m256i zero = _mm256_setzero_si256();
    std::size_t i = 0;
    for (; i + kBlock <= size; i += kBlock) {
        Store(at + i, zero);
        Store(at + i + kHalf, zero);
    }
    if (i != size) {
        Store(at + size - kBlock, zero);
        Store(at + size - kHalf, zero);
    }
}

__attribute__((target("avx2"))) void ZeroNonZero(std::uint8_t* at, std::size_t size) {
    const __m256i zero = _mm256_setzero_si256();
    std::size_t i = 0;
    for (; i + kGroup <= size; i += kGroup) {
        __m256i any = Load(at + i);
        for (std::size_t j = kHalf; j < kGroup; j += kHalf) any = _mm256_or_si256(any, Load(at + i + j));
        if (_mm256_testz_si256(any, any) != 0) continue;
        for (std::size_t j = i; j < i + kGroup; j += kBlock) {
            const __m256i block = _mm256_or_si256(Load(at + j), Load(at + j + kHalf));
            if (_mm256_testz_si256(block, block) == 0) {
                Store(at + j, zero);
                Store(at + j + kHalf, zero);
            }
        }
    }
    for (; i + kBlock <= size; i += kBlock) {
        const __m256i any = _mm256_or_si256(Load(at + i), Load(at + i + kHalf));
        if (_mm256_testz_si256(any, any) == 0) {
            Store(at + i, zero);
            Store(at + i + kHalf, zero);
        }
    }
    if (i != size) plain::ZeroNonZero(at + i, size - i);
}

}  // namespace avx2

#endif  // VX_BULK_VECTORS

struct Loops {
    BulkLoops name;
    void (*copy)(std::uint8_t*, const std::uint8_t*, std::size_t);
    void (*zero)(std::uint8_t*, std::size_t);
    void (*zeroNonZero)(std::uint8_t*, std::size_t);
};

constexpr Loops kPlain{
    .name = BulkLoops::kPlain, .copy = plain::Copy, .zero = plain::Zero, .zeroNonZero = plain::ZeroNonZero};
#if VX_BULK_VECTORS
constexpr Loops kAvx512{
    .name = BulkLoops::kAvx512, .copy = avx512::Copy, .zero = avx512::Zero, .zeroNonZero = avx512::ZeroNonZero};
constexpr Loops kAvx2{
    .name = BulkLoops::kAvx2, .copy = avx2::Copy, .zero = avx2::Zero, .zeroNonZero = avx2::ZeroNonZero};
#endif

// The processor's support includes the system's: the compiler's check asks
// whether the system saves the vector registers too.
bool Supported(BulkLoops loops) {
#if VX_BULK_VECTORS
    __builtin_cpu_init();
    switch (loops) {
    case BulkLoops::kAvx512: return __builtin_cpu_supports("avx512f") != 0;
    case BulkLoops::kAvx2: return __builtin_cpu_supports("avx2") != 0;
    case BulkLoops::kPlain: return true;
    }
    return false;
#else
    return loops == BulkLoops::kPlain;
#endif
}

const Loops* Find(BulkLoops loops) {
#if VX_BULK_VECTORS
    if (loops == BulkLoops::kAvx512) return &kAvx512;
    if (loops == BulkLoops::kAvx2) return &kAvx2;
#endif
    return loops == BulkLoops::kPlain ? &kPlain : nullptr;
}

const Loops* Choose() {
    for (const BulkLoops loops : {BulkLoops::kAvx512, BulkLoops::kAvx2}) {
        if (Find(loops) != nullptr && Supported(loops)) return Find(loops);
    }
    return &kPlain;
}

const Loops*& InUse() {
    static const Loops* loops = Choose();
    return loops;
}

const Loops& TheLoops() { return *InUse(); }

}  // namespace

void CopyBytes(void* to, const void* from, std::size_t size) noexcept {
    TheLoops().copy(static_cast<std::uint8_t*>(to), static_cast<const std::uint8_t*>(from), size);
}

void ZeroBytes(void* at, std::size_t size) noexcept { TheLoops().zero(static_cast<std::uint8_t*>(at), size); }

void ZeroNonZeroBlocks(void* at, std::size_t size) noexcept {
    TheLoops().zeroNonZero(static_cast<std::uint8_t*>(at), size);
}

bool UseBulkLoops(BulkLoops loops) noexcept {
    const Loops* found = Find(loops);
    if (found == nullptr || !Supported(loops)) return false;
    InUse() = found;
    return true;
}

BulkLoops BulkLoopsInUse() noexcept { return TheLoops().name; }

}  // namespace vellox::platform
