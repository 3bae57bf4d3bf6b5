// Reader slots, epochs and the waits for walks.
//
// Why the fast walk is correct although it makes no atomic read-modify-write
// and no fence:
// - A walk stores the epoch it began in into its thread's slot (`since`),
//   then, after a compiler barrier only, reads the list. The change side
//   changes the list, moves the epoch on (EndEpoch: the old value E is
//   returned), runs the process-wide fence, and only then reads the slots.
// - The process-wide fence puts a full barrier into every running thread at
//   some point during the call. For a walk, that point falls either before
//   its store of `since` (then its later reads of the list come after the
//   barrier, and so see the change, made before the fence) or after it
//   (then the store is visible to the slot reads that follow the fence).
//   So each walk either sees the change or is seen by the change side, as
//   with a fence on both sides, but only the rare side pays.
// - A walk that read an epoch above E read it after EndEpoch (acquire) and
//   so sees the change; a walk seen with `since` at most E may see the old
//   state and is waited for, until it stores 0 (release, after its reads).
// Where the process-wide fence is missing, or the build cannot see it
// (ThreadSanitizer), the walk stores `since` sequentially consistently and
// the change side relies on that instead: the same argument, with the
// total order of sequentially consistent operations in place of the fence.
//
// A walk is nested when its thread's slot holds an epoch already: the outer
// walk's mark covers it, so it writes nothing.
//
// Slots belong to threads: a thread takes a free one on its first walk, or
// the one marked with its own id (a thread gone before it had that id), and
// keeps it. A thread that finds none walks through two shared counters with
// read-modify-writes instead (overflow walks), flipped as in classic
// user-space RCU.
#include "events/walks.h"

#include <atomic>
#include <cstddef>
#include <mutex>

#include "platform/platform.h"
#include "events/wait.h"

namespace vellox::events {

namespace walk_detail {

constinit thread_local ThreadWalks t_walks{};
EpochWord g_epoch;

}  // namespace walk_detail

using walk_detail::ReaderSlot;
using walk_detail::ThreadWalks;
using walk_detail::g_epoch;
using walk_detail::t_walks;

namespace {

constexpr std::size_t kSlots = 64;

ReaderSlot g_slots[kSlots];
ReaderSlot g_noSlot;  // marks a thread that walks through the counters

std::atomic<bool> g_fast{false};

alignas(walk_detail::kCacheLine) std::atomic<std::uint32_t> g_phase{0};
std::atomic<std::uint32_t> g_overflow[2]{};

// Serialises the blocking waits (the counters' flips need it).
std::mutex g_waitLock;

ReaderSlot* TakeSlot() {
    const std::uint32_t self = platform::ThreadId();
    for (ReaderSlot& slot : g_slots) {
        if (slot.owner.load(std::memory_order_relaxed) == self) return &slot;
    }
    for (ReaderSlot& slot : g_slots) {
        std::uint32_t expected = 0;
        if (slot.owner.compare_exchange_strong(expected, self)) return &slot;
    }
    return &g_noSlot;
}

void EnterOverflow(ThreadWalks& walks) {
    for (;;) {
        const std::uint32_t phase = g_phase.load();
        g_overflow[phase].fetch_add(1);
        if (g_phase.load() == phase) {
            walks.phase = phase;
            return;
        }
        g_overflow[phase].fetch_sub(1);
    }
}

// Sequentially consistent: on the fallback this load is the change side's
// half of the argument at the top (on the fast path the fence is).
bool SlotMayHold(const ReaderSlot& slot, std::uint64_t epoch) {
    const std::uint64_t since = slot.since.load();
    return since != 0 && since <= epoch;
}

bool OverflowWalks() { return g_overflow[0].load() != 0 || g_overflow[1].load() != 0; }

// Makes the walks' stores of `since` visible to the slot reads that follow.
void FenceAgainstWalks() {
    if (g_fast.load(std::memory_order_relaxed)) platform::ProcessFence::Run();
}

}  // namespace

namespace walk_detail {

bool BeginSlow() {
    ThreadWalks& walks = t_walks;
    if (walks.slot == nullptr) {
        // The thread's first walk. A slot taken over from a thread gone
        // inside a walk still holds that walk's mark: it is overwritten.
        walks.slot = TakeSlot();
        if (walks.slot != &g_noSlot && g_fast.load(std::memory_order_relaxed)) {
            walks.fastSlot = walks.slot;
            walks.fastSlot->since.store(g_epoch.value.load(std::memory_order_acquire), std::memory_order_relaxed);
            std::atomic_signal_fence(std::memory_order_seq_cst);
            return true;
        }
    }
    // A walk nested in one of the fast way: the outer walk's mark covers it.
    if (walks.fastSlot != nullptr) return false;
    if (walks.depth++ != 0) return true;
    if (walks.slot == &g_noSlot) {
        EnterOverflow(walks);
        return true;
    }
    walks.slot->since.store(g_epoch.value.load(std::memory_order_acquire), std::memory_order_seq_cst);
    return true;
}

void EndSlow() {
    ThreadWalks& walks = t_walks;
    if (walks.fastSlot != nullptr) {
        std::atomic_signal_fence(std::memory_order_seq_cst);
        walks.fastSlot->since.store(0, std::memory_order_release);
        return;
    }
    if (--walks.depth != 0) return;
    if (walks.slot == &g_noSlot) {
        g_overflow[walks.phase].fetch_sub(1, std::memory_order_release);
        return;
    }
    walks.slot->since.store(0, std::memory_order_release);
}

}  // namespace walk_detail

bool InsideWalk() {
    const ThreadWalks& walks = t_walks;
    if (walks.fastSlot != nullptr) return walks.fastSlot->since.load(std::memory_order_relaxed) != 0;
    return walks.depth != 0;
}

void PrepareWalks() {
    // Once fast, never back: a walk may be running. A thread that took its
    // slot before keeps walking sequentially consistently, which is sound
    // with the fence too.
    if (platform::ProcessFence::Prepare()) g_fast.store(true);
}

bool FastWalks() { return g_fast.load(std::memory_order_relaxed); }

std::uint64_t EndEpoch() { return g_epoch.value.fetch_add(1); }

bool WalksEnded(std::uint64_t epoch) {
    FenceAgainstWalks();
    for (const ReaderSlot& slot : g_slots) {
        if (SlotMayHold(slot, epoch)) return false;
    }
    return !OverflowWalks();
}

void WaitForWalks(std::uint64_t epoch) {
    const std::lock_guard lock(g_waitLock);
    FenceAgainstWalks();
    for (const ReaderSlot& slot : g_slots) {
        WaitUntil([&] { return !SlotMayHold(slot, epoch); });
    }
    // Counters that are both zero now: every later overflow walk sees the
    // change. Otherwise flip twice, waiting each time for the counter that
    // new walks no longer use to drain.
    if (!OverflowWalks()) return;
    for (int flip = 0; flip < 2; ++flip) {
        const std::uint32_t phase = g_phase.load();
        g_phase.store(phase ^ 1U);
        WaitUntil([phase] { return g_overflow[phase].load() == 0; });
    }
}

}  // namespace vellox::events
