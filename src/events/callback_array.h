// The callback list: one contiguous array, walked by the event side without
// a lock while the change side changes it in place.
//
// The change side never moves or overwrites an entry that a walk may read
// as listed, and a walk sees the list as it stood when the walk began:
// - a new entry is written behind the last one and then counted; a walk
//   reads the counts once, so it sees the entry from the next event;
// - a removed entry is marked with the array's next removal number, which
//   is then counted; a walk skips only entries removed before it began;
// - an entry listed again (moved to the end with a new context) is written
//   as a new entry behind the last one, and the old one is marked with the
//   index of the new one before the new one is counted. A walk that counts
//   the new one skips the old one; a walk that does not, calls the old one.
//   Either way each walk calls the callback once.
// Only when the array is full does a change write a fresh array (the listed
// entries, packed) and publish it; the old one is given back once no walk
// can still read it (walks.h). Deregistration and moving never need fresh
// storage: a spare array as large as the published one is kept ready
// (allocated when a registration grows the list, which may fail).
#pragma once

#include <atomic>
#include <cstdint>

#include <vellox/vellox.h>

#include "events/change_lock.h"

namespace vellox::events {

struct ListEntry {
    std::atomic<OVARN_CALLBACK_FUNCTION> callback;
    std::atomic<void*> context;
    std::atomic<std::uint32_t> movedTo;    // index of its later entry; 0: none
    std::atomic<std::uint64_t> removedAs;  // its removal's number; 0: listed
};

// The two counts of an array, in one word so that a walk reads both as one
// change left them: entries written (listed or not) in the low half,
// removals in the high half (at most one per entry written, so no wrap).
struct ArrayCounts {
    std::uint32_t used;
    std::uint32_t removals;

    static ArrayCounts From(std::uint64_t word) {
        return {static_cast<std::uint32_t>(word), static_cast<std::uint32_t>(word >> 32)};
    }
    std::uint64_t Word() const { return (std::uint64_t{removals} << 32) | used; }
};

struct CallbackArray {
    std::atomic<std::uint64_t> counts;  // ArrayCounts
    std::uint32_t capacity;
    // Change side only: epoch up to which walks may read it (0: none can),
    // and the next array given up.
    std::uint64_t walkedUntil;
    CallbackArray* nextGivenUp;
    std::uint8_t padding[64 - 2 * sizeof(std::uint64_t) - sizeof(std::uint32_t) - 4 - sizeof(CallbackArray*)];

    ListEntry* Entries() { return reinterpret_cast<ListEntry*>(this + 1); }
    const ListEntry* Entries() const { return reinterpret_cast<const ListEntry*>(this + 1); }
};

static_assert(sizeof(CallbackArray) == 64, "the header fills one cache line");

// The published array; null before the first registration.
extern std::atomic<CallbackArray*> g_publishedArray;

// Event side, inside a WalkScope: calls `call(callback, context)` for each
// listed entry, front to back, as the list stood when the walk read it.
template <typename Call>
inline void ForEachListed(Call call) {
    const CallbackArray* array = g_publishedArray.load();
    if (array == nullptr) return;
    const ArrayCounts counts = ArrayCounts::From(array->counts.load());
    const std::uint32_t used = counts.used;
    const std::uint64_t removals = counts.removals;
    const ListEntry* entries = array->Entries();
    for (std::uint32_t i = 0; i < used; ++i) {
        const ListEntry& entry = entries[i];
        const std::uint32_t movedTo = entry.movedTo.load();
        if (movedTo != 0 && movedTo < used) continue;
        const std::uint64_t removedAs = entry.removedAs.load();
        if (removedAs != 0 && removedAs <= removals) continue;
        call(entry.callback.load(std::memory_order_relaxed), entry.context.load(std::memory_order_relaxed));
    }
}

// Change side: everything below needs the change lock (callback_list.cpp).

// What ListAtEnd did.
enum class Listing {
    kAdded,          // a new entry at the end
    kMoved,          // the function's entry moved to the end, new context
    kContextOnly,    // inside a walk with no storage: new context, same place
    kMustWait,       // outside a walk with no storage: wait (SpareEpoch), retry
};

// Lists the record at the end of the list: moves the function's entry there
// with the new context, or adds one. Throws std::bad_alloc only when a new
// entry finds the array full and no memory for a larger one; the list is
// then unchanged. `insideWalk`: the caller must not wait.
Listing ListAtEnd(const OVARN_CALLBACK& record, bool insideWalk) VX_REQUIRES(g_changeLock);

// Removes the function's entry; false when it was not listed. Never fails.
bool Unlist(OVARN_CALLBACK_FUNCTION callback) VX_REQUIRES(g_changeLock);

// The listed entries, in order.
std::uint32_t ListedCount();
bool IsListed(OVARN_CALLBACK_FUNCTION callback);
template <typename Visit>
inline void ForEachListedEntry(Visit visit) {
    const CallbackArray* array = g_publishedArray.load(std::memory_order_relaxed);
    if (array == nullptr) return;
    const std::uint32_t used = ArrayCounts::From(array->counts.load(std::memory_order_relaxed)).used;
    for (std::uint32_t i = 0; i < used; ++i) {
        const ListEntry& entry = array->Entries()[i];
        if (entry.movedTo.load(std::memory_order_relaxed) != 0 ||
            entry.removedAs.load(std::memory_order_relaxed) != 0) {
            continue;
        }
        visit(OVARN_CALLBACK{entry.callback.load(std::memory_order_relaxed),
                             entry.context.load(std::memory_order_relaxed)});
    }
}

// Counts every change of the list, so that a change can tell whether
// another one came between.
std::uint64_t ListChanges();

// The epoch to wait for (WaitForWalks) after ListAtEnd said kMustWait, and
// the news that walks up to an epoch have ended.
std::uint64_t SpareEpoch();
void SpareWalkedUntil(std::uint64_t endedEpoch) VX_REQUIRES(g_changeLock);

// Unloading: unpublishes the list and gives back every array that no walk
// can still read (one that a walk still reads is left alone).
void ReleaseArrays() VX_REQUIRES(g_changeLock);

}  // namespace vellox::events
