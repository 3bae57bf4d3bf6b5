// The global allocation functions of a benchmark program, replaced so that
// every allocation of the process is counted on the thread that makes it:
// operator new and delete in every form, and (on glibc) malloc, calloc,
// realloc and the aligned forms, which forward to glibc's own allocator.
// Counters are per thread, so that counting adds no shared cache line to
// the contention benchmarks.
#include "heap_counter.h"

#include <errno.h>

#include <cstddef>
#include <cstdlib>
#include <new>

#if defined(__GLIBC__) && !defined(VELLOX_BENCH_NO_MALLOC_HOOKS)
#define VELLOX_BENCH_MALLOC_HOOKS 1
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* block);
}
#endif

namespace vellox::bench {
namespace {

// Plain thread-local integers: nothing to construct, so that the very first
// allocation of a thread can count itself.
thread_local std::uint64_t t_allocations = 0;
thread_local std::uint64_t t_outsideAllocations = 0;
thread_local unsigned t_outsideDepth = 0;

inline void Count() {
    ++t_allocations;
    if (t_outsideDepth != 0) ++t_outsideAllocations;
}

#if defined(VELLOX_BENCH_MALLOC_HOOKS)
void* RawAllocate(std::size_t size) { return __libc_malloc(size); }
void* RawAllocateAligned(std::size_t alignment, std::size_t size) { return __libc_memalign(alignment, size); }
void RawRelease(void* block) { __libc_free(block); }
#else
void* RawAllocate(std::size_t size) { return std::malloc(size); }
void* RawAllocateAligned(std::size_t alignment, std::size_t size) {
    // aligned_alloc wants a size that is a multiple of the alignment.
    return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
}
void RawRelease(void* block) { std::free(block); }
#endif

// operator new's contract: retry through the new handler, else throw.
void* NewOrThrow(std::size_t size, std::size_t alignment) {
    if (size == 0) size = 1;
    for (;;) {
        void* block = alignment <= alignof(std::max_align_t) ? RawAllocate(size) : RawAllocateAligned(alignment, size);
        if (block != nullptr) {
            Count();
            return block;
        }
        const std::new_handler handler = std::get_new_handler();
        if (handler == nullptr) throw std::bad_alloc();
        handler();
    }
}

void* NewOrNull(std::size_t size, std::size_t alignment) noexcept {
    try {
        return NewOrThrow(size, alignment);
    } catch (...) {
        return nullptr;
    }
}

constexpr std::size_t kDefault = alignof(std::max_align_t);

}  // namespace

HeapCounts ThreadHeapCounts() { return HeapCounts{t_allocations, t_outsideAllocations}; }

OutsideCall::OutsideCall() { ++t_outsideDepth; }
OutsideCall::~OutsideCall() { --t_outsideDepth; }

}  // namespace vellox::bench

using vellox::bench::NewOrNull;
using vellox::bench::NewOrThrow;
using vellox::bench::RawRelease;

void* operator new(std::size_t size) { return NewOrThrow(size, vellox::bench::kDefault); }
void* operator new[](std::size_t size) { return NewOrThrow(size, vellox::bench::kDefault); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return NewOrNull(size, vellox::bench::kDefault); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return NewOrNull(size, vellox::bench::kDefault);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    return NewOrThrow(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return NewOrThrow(size, static_cast<std::size_t>(alignment));
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return NewOrNull(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return NewOrNull(size, static_cast<std::size_t>(alignment));
}

void operator delete(void* block) noexcept { RawRelease(block); }
void operator delete[](void* block) noexcept { RawRelease(block); }
void operator delete(void* block, std::size_t) noexcept { RawRelease(block); }
void operator delete[](void* block, std::size_t) noexcept { RawRelease(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { RawRelease(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { RawRelease(block); }
void operator delete(void* block, std::align_val_t) noexcept { RawRelease(block); }
void operator delete[](void* block, std::align_val_t) noexcept { RawRelease(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { RawRelease(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { RawRelease(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept { RawRelease(block); }
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept { RawRelease(block); }

#if defined(VELLOX_BENCH_MALLOC_HOOKS)
// glibc lets a program supply malloc, free, calloc and realloc (and the
// aligned forms); these count and hand the work to glibc's allocator, so
// that blocks from either side may be freed by the other.
extern "C" {

void* malloc(std::size_t size) noexcept {
    void* block = __libc_malloc(size);
    if (block != nullptr) vellox::bench::Count();
    return block;
}

void* calloc(std::size_t count, std::size_t size) noexcept {
    void* block = __libc_calloc(count, size);
    if (block != nullptr) vellox::bench::Count();
    return block;
}

void* realloc(void* block, std::size_t size) noexcept {
    void* moved = __libc_realloc(block, size);
    if (moved != nullptr) vellox::bench::Count();
    return moved;
}

void free(void* block) noexcept { __libc_free(block); }

void* memalign(std::size_t alignment, std::size_t size) noexcept {
    void* block = __libc_memalign(alignment, size);
    if (block != nullptr) vellox::bench::Count();
    return block;
}

void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept { return memalign(alignment, size); }

int posix_memalign(void** out, std::size_t alignment, std::size_t size) noexcept {
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
    void* block = memalign(alignment, size);
    if (block == nullptr) return ENOMEM;
    *out = block;
    return 0;
}

}  // extern "C"
#endif
