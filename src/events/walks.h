// Walks of the callback list and the waits for them: who may still be
// reading what the change side changed or took away.
//
// A walk (the event side) costs no atomic read-modify-write and no fence:
// each thread that delivers events owns a reader slot and marks in it, with
// plain stores, that it walks and since which epoch. The change side, which
// is rare, pays instead: it moves the epoch on and runs the process-wide
// fence before it reads the slots (walks.cpp says why that is enough).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace vellox::events {

namespace walk_detail {

constexpr std::size_t kCacheLine = 64;

// Each on a line of its own: a walk writes only its own slot.
struct alignas(kCacheLine) ReaderSlot {
    std::atomic<std::uint64_t> since{0};  // epoch of the outermost walk; 0: none
    std::atomic<std::uint32_t> owner{0};  // thread id; 0: free
};

// Trivial, so that it needs no destructor at thread exit.
struct ThreadWalks {
    // The thread's own slot, once taken, where walks are fenced by the
    // change side; null otherwise (not taken yet, the fallback, or no slot
    // left), and then every walk of the thread takes the slow way.
    ReaderSlot* fastSlot;
    ReaderSlot* slot;     // the slot taken; null: none yet
    std::uint32_t depth;  // slow walks in progress
    std::uint32_t phase;  // overflow walks: the counter counted in
};

// The epoch, on a line of its own: read by every walk, written only by
// changes.
struct alignas(kCacheLine) EpochWord {
    std::atomic<std::uint64_t> value{1};
};

extern constinit thread_local ThreadWalks t_walks;
extern EpochWord g_epoch;

// The slow way in and out: the first walk of a thread, nested walks, the
// fallback and walks without a slot. BeginSlow returns whether EndSlow is
// owed.
bool BeginSlow();
void EndSlow();

}  // namespace walk_detail

// Event side: the calling thread walks from construction to destruction
// and may read the published list (callback_array.h) in between. Nests on
// one thread. Takes no lock, allocates nothing, never waits. Inline: it is
// the fixed cost of every event.
class WalkScope {
public:
    WalkScope() {
        using namespace walk_detail;
        ReaderSlot* const slot = t_walks.fastSlot;
        // An outer walk on a fenced slot: a plain store of the epoch, then
        // a compiler barrier only (walks.cpp says why that is enough). A
        // slot that holds an epoch already is walked by an outer walk of
        // this thread.
        if (slot != nullptr && slot->since.load(std::memory_order_relaxed) == 0) [[likely]] {
            slot->since.store(g_epoch.value.load(std::memory_order_acquire), std::memory_order_relaxed);
            std::atomic_signal_fence(std::memory_order_seq_cst);
            fast_ = slot;
        } else {
            slow_ = BeginSlow();
        }
    }
    ~WalkScope() {
        if (fast_ != nullptr) [[likely]] {
            std::atomic_signal_fence(std::memory_order_seq_cst);
            fast_->since.store(0, std::memory_order_release);
        } else if (slow_) {
            walk_detail::EndSlow();
        }
    }
    WalkScope(const WalkScope&) = delete;
    WalkScope& operator=(const WalkScope&) = delete;

private:
    walk_detail::ReaderSlot* fast_ = nullptr;  // the slot this walk marked on the fast way
    bool slow_ = false;                        // EndSlow is owed
};

// True while the calling thread is inside a WalkScope, that is inside
// InternalZAROEventCallback (also in a callback called from there).
bool InsideWalk();

// Loading: chooses between the fenced fast walk and the sequentially
// consistent one, for the life of the library.
void PrepareWalks();

// Change side, after a change is in place: moves the epoch on and returns
// the epoch up to which walks may still see the state before the change.
std::uint64_t EndEpoch();

// Whether every walk that may see the state before the change of epoch
// `epoch` has ended. Never waits.
bool WalksEnded(std::uint64_t epoch);

// Returns once every walk that may see the state before the change of epoch
// `epoch` has ended. Not from inside a walk of this thread (it would wait
// for itself).
void WaitForWalks(std::uint64_t epoch);

// Whether the fast walk was chosen (for tests and the benchmarks' report).
bool FastWalks();

}  // namespace vellox::events
