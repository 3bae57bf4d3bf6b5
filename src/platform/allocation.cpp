// The one place where caller blocks and temporary blocks are allocated, with
// its fault-injection seam.
#include <atomic>
#include <new>

#include "platform/platform.h"

namespace vellox::platform {
namespace {
std::atomic<bool> g_armed{false};
std::atomic<int> g_countdown{0};
std::atomic<int> g_repeat{0};
std::atomic<std::size_t> g_allocations{0};
std::atomic<std::size_t> g_failures{0};
std::atomic<std::ptrdiff_t> g_outstanding{0};

bool InjectedFailure() {
    if (!g_armed.load(std::memory_order_relaxed)) return false;
    if (g_countdown.fetch_sub(1, std::memory_order_relaxed) > 0) return false;
    const int repeat = g_repeat.load(std::memory_order_relaxed);
    if (repeat < 0) return true;
    if (g_repeat.fetch_sub(1, std::memory_order_relaxed) > 0) return true;
    g_armed.store(false, std::memory_order_relaxed);
    return false;
}

std::uint8_t* Allocate(std::size_t size, bool zeroFill) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (InjectedFailure()) {
        g_failures.fetch_add(1, std::memory_order_relaxed);
        return nullptr;
    }
    // A zero-byte request still yields a distinct block that can be released.
    const std::size_t length = size == 0 ? 1 : size;
    auto* block = zeroFill ? new (std::nothrow) std::uint8_t[length]() : new (std::nothrow) std::uint8_t[length];
    if (block == nullptr) {
        g_failures.fetch_add(1, std::memory_order_relaxed);
        return nullptr;
    }
    g_outstanding.fetch_add(1, std::memory_order_relaxed);
    return block;
}
}  // namespace

std::uint8_t* AllocateBlock(std::size_t size) { return Allocate(size, true); }
std::uint8_t* AllocateBlockForOverwrite(std::size_t size) { return Allocate(size, false); }

void ReleaseBlock(void* block) {
    if (block == nullptr) return;
    g_outstanding.fetch_sub(1, std::memory_order_relaxed);
    delete[] static_cast<std::uint8_t*>(block);
}

void AllocationFaults::Arm(int countdown, int repeat) {
    g_countdown.store(countdown, std::memory_order_relaxed);
    g_repeat.store(repeat, std::memory_order_relaxed);
    g_armed.store(true, std::memory_order_relaxed);
}
void AllocationFaults::Disarm() { g_armed.store(false, std::memory_order_relaxed); }
std::size_t AllocationFaults::Allocations() { return g_allocations.load(); }
std::size_t AllocationFaults::Failures() { return g_failures.load(); }
std::ptrdiff_t AllocationFaults::Outstanding() { return g_outstanding.load(); }
void AllocationFaults::Reset() {
    g_allocations.store(0);
    g_failures.store(0);
    g_outstanding.store(0);
}

}  // namespace vellox::platform
