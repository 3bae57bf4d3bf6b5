// Publication and reclamation of the callback list's immutable copies.
//
// Why a walk never sees freed storage:
// - A copy is never written after it is published; a change publishes a new
//   one.
// - Each copy carries a reference count: one for being published, one held
//   by its predecessor while that lives, one per walk that pinned it. It is
//   freed by whoever drops the last reference.
// - Between reading the published pointer and counting itself, a walk is
//   "in the gate" (g_gate). A change swaps the pointer, then closes the gate
//   behind it (a new generation) and waits for the walks still inside the
//   old generation's gate to come out, before it drops the published
//   reference of the old copy. Every walk that read the old pointer has
//   therefore counted itself by then. The wait is a few instructions long:
//   nothing inside the gate blocks or calls out.
// - A copy holds a reference on its successor, so copies are freed strictly
//   in publication order and g_oldestLive ("every copy numbered below this
//   is gone") only grows. A deregistration waits on that number.
#include "events/callback_snapshot.h"

#include <atomic>
#include <cstddef>
#include <cstring>
#include <new>
#include <thread>

#include "platform/platform.h"
#include "events/wait.h"

namespace vellox::events {

constexpr std::size_t kCacheLine = 64;

struct Snapshot {
    std::atomic<std::uint32_t> references{0};
    std::uint32_t count = 0;
    std::uint64_t sequence = 0;
    // Written once, under the change lock, while this copy is still
    // published; read by whoever frees it.
    Snapshot* successor = nullptr;
    // Every walk changes `references` and then reads the entries: a header
    // of a whole cache line keeps them on other lines, whatever the block's
    // alignment (3 to 8 ns less per event with 8 callbacks).
    unsigned char padding[kCacheLine - sizeof(references) - sizeof(count) - sizeof(sequence) - sizeof(successor)] = {};

    OVARN_CALLBACK* Entries() {
        return reinterpret_cast<OVARN_CALLBACK*>(reinterpret_cast<std::uint8_t*>(this) + sizeof(Snapshot));
    }
};

static_assert(sizeof(Snapshot) % alignof(OVARN_CALLBACK) == 0, "entries follow the header in one block");
static_assert(sizeof(Snapshot) == kCacheLine, "the header fills one cache line");

namespace {

std::atomic<Snapshot*> g_published{nullptr};
std::uint64_t g_lastSequence VX_GUARDED_BY(g_changeLock) = 0;
std::atomic<std::uint64_t> g_oldestLive{1};

// The gate: two counters, the one in use chosen by the generation's parity.
std::atomic<std::uint64_t> g_gateGeneration{0};
std::atomic<std::uint32_t> g_gate[2]{};

Snapshot* NewSnapshot(std::uint32_t capacity) {
    const std::size_t size = sizeof(Snapshot) + std::size_t{capacity} * sizeof(OVARN_CALLBACK);
    std::uint8_t* block = platform::AllocateBlock(size);
    if (block == nullptr) throw std::bad_alloc();
    return new (block) Snapshot;
}

void FreeSnapshot(Snapshot* snapshot) {
    snapshot->~Snapshot();
    platform::ReleaseBlock(snapshot);
}

// Drops one reference; the last one frees the copy and, through the
// reference it held, possibly its successors.
void Release(Snapshot* snapshot) {
    while (snapshot != nullptr) {
        if (snapshot->references.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
        Snapshot* const successor = snapshot->successor;
        const std::uint64_t sequence = snapshot->sequence;
        FreeSnapshot(snapshot);
        g_oldestLive.store(sequence + 1, std::memory_order_release);
        snapshot = successor;
    }
}

// A walk's way in: count itself in the gate of the current generation (and
// retry if the generation moved on meanwhile), read the pointer, take a
// reference, leave the gate.
Snapshot* Pin() {
    for (;;) {
        const std::uint64_t generation = g_gateGeneration.load();
        std::atomic<std::uint32_t>& gate = g_gate[generation & 1];
        gate.fetch_add(1);
        if (g_gateGeneration.load() == generation) {
            Snapshot* const snapshot = g_published.load();
            if (snapshot != nullptr) snapshot->references.fetch_add(1, std::memory_order_relaxed);
            gate.fetch_sub(1);
            return snapshot;
        }
        gate.fetch_sub(1);
    }
}

// After the pointer swap: no walk may still be between reading the old
// pointer and counting itself on it.
void CloseGate() {
    const std::uint64_t generation = g_gateGeneration.fetch_add(1);
    const std::atomic<std::uint32_t>& gate = g_gate[generation & 1];
    while (gate.load() != 0) std::this_thread::yield();
}

}  // namespace

PinnedList::PinnedList() : snapshot_(Pin()) {}

PinnedList::~PinnedList() { Release(snapshot_); }

std::span<const OVARN_CALLBACK> PinnedList::Entries() const {
    if (snapshot_ == nullptr) return {};
    return {snapshot_->Entries(), snapshot_->count};
}

ListBuilder::ListBuilder(std::uint32_t capacity) : snapshot_(NewSnapshot(capacity)) {}

ListBuilder::~ListBuilder() {
    if (snapshot_ != nullptr) FreeSnapshot(snapshot_);
}

ListBuilder::ListBuilder(ListBuilder&& other) noexcept : snapshot_(other.snapshot_) {
    other.snapshot_ = nullptr;
}

void ListBuilder::Append(const OVARN_CALLBACK& entry) { Append(std::span<const OVARN_CALLBACK>(&entry, 1)); }

void ListBuilder::Append(std::span<const OVARN_CALLBACK> entries) {
    if (entries.empty()) return;
    std::memcpy(snapshot_->Entries() + snapshot_->count, entries.data(), entries.size_bytes());
    snapshot_->count += static_cast<std::uint32_t>(entries.size());
}

std::uint64_t ListBuilder::Publish() {
    Snapshot* const next = snapshot_;
    snapshot_ = nullptr;
    next->sequence = ++g_lastSequence;
    Snapshot* const previous = g_published.load(std::memory_order_relaxed);
    next->references.store(previous != nullptr ? 2 : 1, std::memory_order_relaxed);
    if (previous != nullptr) previous->successor = next;
    g_published.store(next);
    CloseGate();
    Release(previous);
    return next->sequence;
}

std::span<const OVARN_CALLBACK> PublishedEntries() {
    Snapshot* const snapshot = g_published.load(std::memory_order_relaxed);
    if (snapshot == nullptr) return {};
    return {snapshot->Entries(), snapshot->count};
}

std::uint64_t PublishedSequence() {
    const Snapshot* const snapshot = g_published.load(std::memory_order_relaxed);
    return snapshot != nullptr ? snapshot->sequence : 0;
}

void WaitForWalksBefore(std::uint64_t sequence) {
    WaitUntil([sequence] { return g_oldestLive.load(std::memory_order_acquire) >= sequence; });
}

void ReleasePublished() {
    Snapshot* const previous = g_published.exchange(nullptr);
    CloseGate();
    Release(previous);
}

}  // namespace vellox::events
