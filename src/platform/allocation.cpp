// The one place where caller blocks and temporary blocks are allocated, with
// its fault-injection seam.
#include <atomic>
#include <cstdint>
#include <new>

#include "platform/platform.h"
#include "platform/striped_counters.h"

namespace vellox::platform {
namespace {
// Read on every allocation, written only while a test arms it: a line of its
// own, so that the counting below never takes it away from the readers.
struct alignas(64) Seam {
    std::atomic<bool> armed{false};
    std::atomic<int> countdown{0};
    std::atomic<int> repeat{0};
};
Seam g_seam;

// Counted by every thread that allocates or releases: striped per thread.
enum : std::size_t { kAllocations, kFailures, kOutstanding, kCounts };
StripedCounters<kCounts, std::int64_t> g_counts;

bool InjectedFailure() {
    if (!g_seam.armed.load(std::memory_order_relaxed)) return false;
    if (g_seam.countdown.fetch_sub(1, std::memory_order_relaxed) > 0) return false;
    const int repeat = g_seam.repeat.load(std::memory_order_relaxed);
    if (repeat < 0) return true;
    if (g_seam.repeat.fetch_sub(1, std::memory_order_relaxed) > 0) return true;
    g_seam.armed.store(false, std::memory_order_relaxed);
    return false;
}

std::uint8_t* Allocate(std::size_t size, bool zeroFill) {
    g_counts.Add(kAllocations);
    if (InjectedFailure()) {
        g_counts.Add(kFailures);
        return nullptr;
    }
    // A zero-byte request still yields a distinct block that can be released.
    const std::size_t length = size == 0 ? 1 : size;
    auto* block = zeroFill ? new (std::nothrow) std::uint8_t[length]() : new (std::nothrow) std::uint8_t[length];
    if (block == nullptr) {
        g_counts.Add(kFailures);
        return nullptr;
    }
    g_counts.Add(kOutstanding);
    return block;
}
}  // namespace

std::uint8_t* AllocateBlock(std::size_t size) { return Allocate(size, true); }
std::uint8_t* AllocateBlockForOverwrite(std::size_t size) { return Allocate(size, false); }

void ReleaseBlock(void* block) {
    if (block == nullptr) return;
    g_counts.Add(kOutstanding, -1);
    delete[] static_cast<std::uint8_t*>(block);
}

void AllocationFaults::Arm(int countdown, int repeat) {
    g_seam.countdown.store(countdown, std::memory_order_relaxed);
    g_seam.repeat.store(repeat, std::memory_order_relaxed);
    g_seam.armed.store(true, std::memory_order_relaxed);
}
void AllocationFaults::Disarm() { g_seam.armed.store(false, std::memory_order_relaxed); }
std::size_t AllocationFaults::Allocations() { return static_cast<std::size_t>(g_counts.Total(kAllocations)); }
std::size_t AllocationFaults::Failures() { return static_cast<std::size_t>(g_counts.Total(kFailures)); }
std::ptrdiff_t AllocationFaults::Outstanding() { return static_cast<std::ptrdiff_t>(g_counts.Total(kOutstanding)); }
void AllocationFaults::Reset() { g_counts.Reset(); }

}  // namespace vellox::platform
