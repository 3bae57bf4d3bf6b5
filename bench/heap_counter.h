// Counts of heap allocations made by the calling thread, kept by the global
// allocation functions that heap_counter.cpp puts into each benchmark
// program in place of the standard ones (operator new in every form, and
// malloc, calloc, realloc and the aligned forms).
#pragma once

#include <cstdint>

namespace vellox::bench {

struct HeapCounts {
    std::uint64_t allocations = 0;         // every allocation of this thread
    std::uint64_t outsideAllocations = 0;  // those made inside an OutsideCall
};

// This thread's counts since it started. Reading them allocates nothing.
HeapCounts ThreadHeapCounts();

// While one lives on a thread, that thread's allocations are also counted
// as made by an outside library (a stand-in), not by Vellox.
class OutsideCall {
public:
    OutsideCall();
    ~OutsideCall();
    OutsideCall(const OutsideCall&) = delete;
    OutsideCall& operator=(const OutsideCall&) = delete;
};

}  // namespace vellox::bench
