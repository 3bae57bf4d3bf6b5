// Immutable copies of the callback list. A change builds a new copy and
// publishes it with one atomic store; the event side pins whatever copy is
// published and walks it without taking a lock. A copy is freed when no walk
// can see it any more, and copies are freed in the order they were
// published, so "every copy before number n is gone" is one number to wait
// on.
#pragma once

#include <cstdint>
#include <span>

#include <vellox/vellox.h>

#include "events/change_lock.h"

namespace vellox::events {

struct Snapshot;

// Event side: holds the copy published at construction until destruction.
// Takes no lock, allocates nothing and never waits for a change.
class PinnedList {
public:
    PinnedList();
    ~PinnedList();
    PinnedList(const PinnedList&) = delete;
    PinnedList& operator=(const PinnedList&) = delete;

    std::span<const OVARN_CALLBACK> Entries() const;

private:
    Snapshot* snapshot_;
};

// Change side. Everything here needs the change lock (callback_list.cpp),
// except WaitForWalksBefore, which must be called without it.

// A copy being built; owns its block until it is published.
class ListBuilder {
public:
    // Room for `capacity` entries, from the platform's allocation seam.
    // Throws std::bad_alloc when the block cannot be had.
    explicit ListBuilder(std::uint32_t capacity);
    ~ListBuilder();
    ListBuilder(ListBuilder&& other) noexcept;
    ListBuilder(const ListBuilder&) = delete;
    ListBuilder& operator=(const ListBuilder&) = delete;
    ListBuilder& operator=(ListBuilder&&) = delete;

    // Appends; the caller stays within the capacity given at construction.
    void Append(const OVARN_CALLBACK& entry);
    void Append(std::span<const OVARN_CALLBACK> entries);

    // Makes this copy the published list (the builder is empty afterwards)
    // and returns its number. Cannot fail.
    std::uint64_t Publish() VX_REQUIRES(g_changeLock);

private:
    Snapshot* snapshot_;
};

// The entries of the published list; empty before the first publication.
std::span<const OVARN_CALLBACK> PublishedEntries();
// The number of the published list; 0 before the first publication.
std::uint64_t PublishedSequence();

// Returns once every walk of a list numbered below `sequence` has finished.
// Walks that begin later see a newer list, so the wait ends.
void WaitForWalksBefore(std::uint64_t sequence);

// Unloading: drops the published list, which is freed once no walk holds it.
void ReleasePublished() VX_REQUIRES(g_changeLock);

}  // namespace vellox::events
