// The callback list's arrays: changes in place, fresh arrays when full, and
// the spare that keeps moving and removal free of allocation.
#include "events/callback_array.h"

#include <algorithm>
#include <new>
#include <utility>

#include "platform/platform.h"
#include "events/walks.h"

namespace vellox::events {

std::atomic<CallbackArray*> g_publishedArray{nullptr};

namespace {

constexpr std::uint32_t kSmallestCapacity = 8;

// Change lock.
struct Arrays {
    // As large as the published one, for a move into a full array;
    // walkedUntil says whether walks may still read it.
    CallbackArray* spare = nullptr;
    CallbackArray* givenUp = nullptr;  // waiting for their walks to end
    std::uint64_t changes = 0;
};

Arrays g_arrays;

CallbackArray* NewArray(std::uint32_t capacity) {
    const std::size_t size = sizeof(CallbackArray) + std::size_t{capacity} * sizeof(ListEntry);
    std::uint8_t* block = platform::AllocateBlock(size);
    if (block == nullptr) throw std::bad_alloc();
    auto* array = new (block) CallbackArray{};
    array->capacity = capacity;
    for (std::uint32_t i = 0; i < capacity; ++i) new (array->Entries() + i) ListEntry{};
    return array;
}

void FreeArray(CallbackArray* array) {
    if (array != nullptr) platform::ReleaseBlock(array);
}

// Owns a fresh array until it is used.
class FreshArray {
public:
    explicit FreshArray(std::uint32_t capacity) : array_(NewArray(capacity)) {}
    ~FreshArray() { FreeArray(array_); }
    FreshArray(const FreshArray&) = delete;
    FreshArray& operator=(const FreshArray&) = delete;
    CallbackArray* Take() { return std::exchange(array_, nullptr); }

private:
    CallbackArray* array_;
};

void GiveUp(CallbackArray* array, std::uint64_t walkedUntil) {
    if (array == nullptr) return;
    array->walkedUntil = walkedUntil;
    array->nextGivenUp = g_arrays.givenUp;
    g_arrays.givenUp = array;
}

// Frees the given-up arrays that no walk reads any more, and marks the spare
// free once its walks have ended. One process-wide fence for all.
void Tidy() {
    const bool spareWalked = g_arrays.spare != nullptr && g_arrays.spare->walkedUntil != 0;
    if (g_arrays.givenUp == nullptr && !spareWalked) return;
    std::uint64_t latest = spareWalked ? g_arrays.spare->walkedUntil : 0;
    for (const CallbackArray* a = g_arrays.givenUp; a != nullptr; a = a->nextGivenUp) {
        latest = std::max(latest, a->walkedUntil);
    }
    // Arrays are given up in epoch order; one check answers for the newest.
    if (!WalksEnded(latest)) return;
    if (spareWalked) g_arrays.spare->walkedUntil = 0;
    while (g_arrays.givenUp != nullptr) {
        CallbackArray* const next = g_arrays.givenUp->nextGivenUp;
        FreeArray(g_arrays.givenUp);
        g_arrays.givenUp = next;
    }
}

void WriteEntry(CallbackArray& array, std::uint32_t index, const OVARN_CALLBACK& record) {
    ListEntry& entry = array.Entries()[index];
    entry.removedAs.store(0, std::memory_order_relaxed);
    entry.context.store(record.pContext, std::memory_order_relaxed);
    entry.callback.store(record.pfnCallback, std::memory_order_relaxed);
}

// Index of the function's listed entry in the published array, or -1.
std::int64_t FindListed(OVARN_CALLBACK_FUNCTION callback) {
    const CallbackArray* array = g_publishedArray.load(std::memory_order_relaxed);
    if (array == nullptr) return -1;
    const std::uint32_t used = ArrayCounts::From(array->counts.load(std::memory_order_relaxed)).used;
    for (std::uint32_t i = 0; i < used; ++i) {
        const ListEntry& entry = array->Entries()[i];
        if (entry.callback.load(std::memory_order_relaxed) == callback &&
            entry.removedAs.load(std::memory_order_relaxed) == 0) {
            return i;
        }
    }
    return -1;
}

// Writes the listed entries of the published array, except `left` (the
// function's), packed into `target`, and `appended` behind them if given,
// then publishes `target`. Returns the array it replaced, which walks may
// still read.
CallbackArray* PublishPacked(CallbackArray* target, OVARN_CALLBACK_FUNCTION left, const OVARN_CALLBACK* appended) {
    std::uint32_t count = 0;
    ForEachListedEntry([&](const OVARN_CALLBACK& entry) {
        if (entry.pfnCallback != left) WriteEntry(*target, count++, entry);
    });
    if (appended != nullptr) WriteEntry(*target, count++, *appended);
    for (std::uint32_t i = count; i < target->capacity; ++i) WriteEntry(*target, i, OVARN_CALLBACK{});
    target->counts.store(ArrayCounts{count, 0}.Word(), std::memory_order_relaxed);
    target->walkedUntil = 0;
    target->nextGivenUp = nullptr;
    return g_publishedArray.exchange(target);
}

// The spare, when no walk reads it.
bool SpareFree() { return g_arrays.spare != nullptr && g_arrays.spare->walkedUntil == 0; }

// Publishes the list packed into the free spare (without `left`, with
// `appended` behind); the replaced array becomes the spare, walked up to
// the change's epoch.
void RepackIntoSpare(OVARN_CALLBACK_FUNCTION left, const OVARN_CALLBACK* appended) {
    CallbackArray* const replaced = PublishPacked(std::exchange(g_arrays.spare, nullptr), left, appended);
    replaced->walkedUntil = EndEpoch();
    g_arrays.spare = replaced;
}

}  // namespace

Listing ListAtEnd(const OVARN_CALLBACK& record, bool insideWalk) {
    Tidy();
    CallbackArray* const array = g_publishedArray.load(std::memory_order_relaxed);
    const std::int64_t found = FindListed(record.pfnCallback);

    // Room behind the last entry: all in place.
    const ArrayCounts counts =
        array != nullptr ? ArrayCounts::From(array->counts.load(std::memory_order_relaxed)) : ArrayCounts{};
    if (array != nullptr && counts.used < array->capacity) {
        const std::uint32_t index = counts.used;
        WriteEntry(*array, index, record);
        // A move: the old entry is marked before the one store that counts
        // both, so no walk calls the callback twice or not at all.
        const std::uint32_t removals = found >= 0 ? counts.removals + 1 : counts.removals;
        if (found >= 0) array->Entries()[found].removedAs.store(removals);
        array->counts.store(ArrayCounts{index + 1, removals}.Word());
        ++g_arrays.changes;
        return found >= 0 ? Listing::kMoved : Listing::kAdded;
    }

    const std::uint32_t needed = ListedCount() + (found < 0 ? 1 : 0);
    if (array == nullptr || needed > array->capacity) {
        // A new entry that the array cannot hold even packed (or no array):
        // a larger array and a spare as large, both or neither.
        const std::uint32_t capacity = std::max(kSmallestCapacity, 2 * needed);
        FreshArray next(capacity);
        FreshArray spare(capacity);
        CallbackArray* const replaced = PublishPacked(next.Take(), record.pfnCallback, &record);
        const std::uint64_t epoch = EndEpoch();
        GiveUp(replaced, epoch);
        GiveUp(std::exchange(g_arrays.spare, spare.Take()), epoch);
        ++g_arrays.changes;
        return Listing::kAdded;
    }

    // A full array that holds the list packed: repacked into the spare when
    // no walk reads it, else into a fresh one of the same size. Without
    // memory a new entry fails (the list unchanged); a move waits for the
    // spare or, inside a walk, which cannot wait, changes the context in
    // place.
    if (SpareFree()) {
        RepackIntoSpare(record.pfnCallback, &record);
        ++g_arrays.changes;
        return found >= 0 ? Listing::kMoved : Listing::kAdded;
    }
    CallbackArray* target = nullptr;
    try {
        target = NewArray(array->capacity);
    } catch (const std::bad_alloc&) {
        if (found < 0) throw;
        if (!insideWalk) return Listing::kMustWait;
        array->Entries()[found].context.store(record.pContext);
        ++g_arrays.changes;
        return Listing::kContextOnly;
    }
    CallbackArray* const replaced = PublishPacked(target, record.pfnCallback, &record);
    const std::uint64_t epoch = EndEpoch();
    if (g_arrays.spare == nullptr) {
        replaced->walkedUntil = epoch;
        g_arrays.spare = replaced;
    } else {
        GiveUp(replaced, epoch);
    }
    ++g_arrays.changes;
    return found >= 0 ? Listing::kMoved : Listing::kAdded;
}

bool Unlist(OVARN_CALLBACK_FUNCTION callback) {
    Tidy();
    const std::int64_t found = FindListed(callback);
    if (found < 0) return false;
    // With the spare free, the list is repacked into it, so that walks do
    // not pass over removed entries.
    if (SpareFree()) {
        RepackIntoSpare(callback, nullptr);
        ++g_arrays.changes;
        return true;
    }
    // Marked before counted: a walk that counts the removal sees the mark.
    CallbackArray* const array = g_publishedArray.load(std::memory_order_relaxed);
    ArrayCounts counts = ArrayCounts::From(array->counts.load(std::memory_order_relaxed));
    ++counts.removals;
    array->Entries()[found].removedAs.store(counts.removals);
    array->counts.store(counts.Word());
    ++g_arrays.changes;
    return true;
}

std::uint32_t ListedCount() {
    std::uint32_t count = 0;
    ForEachListedEntry([&](const OVARN_CALLBACK&) { ++count; });
    return count;
}

std::uint64_t ListChanges() { return g_arrays.changes; }

std::uint64_t SpareEpoch() { return g_arrays.spare != nullptr ? g_arrays.spare->walkedUntil : 0; }

void SpareWalkedUntil(std::uint64_t endedEpoch) {
    if (g_arrays.spare != nullptr && g_arrays.spare->walkedUntil <= endedEpoch) g_arrays.spare->walkedUntil = 0;
}

void ReleaseArrays() {
    CallbackArray* const published = g_publishedArray.exchange(nullptr);
    GiveUp(published, EndEpoch());
    if (g_arrays.spare != nullptr) {
        GiveUp(g_arrays.spare, std::max<std::uint64_t>(g_arrays.spare->walkedUntil, 1));
        g_arrays.spare = nullptr;
    }
    Tidy();
    ++g_arrays.changes;
}

}  // namespace vellox::events
