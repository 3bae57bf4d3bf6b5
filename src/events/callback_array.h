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
//   as a new entry behind the last one, and the old one is marked as a
//   removal; the new entry and the removal are counted in one store. A
//   walk that counts the new one skips the old one; a walk that does not,
//   calls the old one. Either way each walk calls the callback once.
// When the array is full, a change writes a fresh array (the listed
// entries, packed) and publishes it; the old one is given back once no walk
// can still read it (walks.h). Deregistration and moving never need fresh
// storage: a spare array as large as the published one is kept ready
// (allocated when a registration grows the list, which may fail). A
// removal repacks into the spare when no walk reads it, so that walks
// seldom pass over removed entries; otherwise it marks the entry.
#pragma once

#include <atomic>
#include <cstdint>

#include <vellox/vellox.h>

#include "events/change_lock.h"

namespace vellox::events {

struct ListEntry {
    std::atomic<OVARN_CALLBACK_FUNCTION> callback;
    std::atomic<void*> context;
    std::atomic<std::uint32_t> removedAs;  // its removal's (or move's) number; 0: listed
};

// The two counts of an array, in one word so that a walk reads both as one
// change left them: entries written (listed or not) in the low half,
// removals and moves in the high half (at most one per entry written, so
// no wrap).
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
// An array that has seen no removal since it was packed holds only listed
// entries, and is walked without looking at the marks.
template <typename Call>
inline void ForEachListed(Call call) {
    // Sequentially consistent, as the fallback's argument needs (walks.cpp);
    // on x86 these are plain loads.
    const CallbackArray* array = g_publishedArray.load();
    if (array == nullptr) return;
    const ArrayCounts counts = ArrayCounts::From(array->counts.load());
    const ListEntry* entries = array->Entries();
    const ListEntry* const end = entries + counts.used;
    if (counts.removals == 0) [[likely]] {
        for (; entries != end; ++entries) {
            call(entries->callback.load(std::memory_order_relaxed), entries->context.load(std::memory_order_relaxed));
        }
        return;
    }
    for (; entries != end; ++entries) {
        // Removals counted after this walk read the counts do not count.
        const std::uint32_t removedAs = entries->removedAs.load(std::memory_order_relaxed);
        if (removedAs - 1 < counts.removals) continue;
        call(entries->callback.load(std::memory_order_relaxed), entries->context.load(std::memory_order_relaxed));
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
template <typename Visit>
inline void ForEachListedEntry(Visit visit) {
    const CallbackArray* array = g_publishedArray.load(std::memory_order_relaxed);
    if (array == nullptr) return;
    const std::uint32_t used = ArrayCounts::From(array->counts.load(std::memory_order_relaxed)).used;
    for (std::uint32_t i = 0; i < used; ++i) {
        const ListEntry& entry = array->Entries()[i];
        if (entry.removedAs.load(std::memory_order_relaxed) != 0) continue;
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
