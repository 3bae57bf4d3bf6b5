// Walks of the callback list and the waits for them: who may still be
// reading what the change side changed or took away.
//
// A walk (the event side) costs no atomic read-modify-write and no fence:
// each thread that delivers events owns a reader slot and marks in it, with
// plain stores, that it walks and since which epoch. The change side, which
// is rare, pays instead: it moves the epoch on and runs the process-wide
// fence before it reads the slots (walks.cpp says why that is enough).
#pragma once

#include <cstdint>

namespace vellox::events {

// Event side: the calling thread walks from construction to destruction
// and may read the published list (callback_array.h) in between. Nests on
// one thread. Takes no lock, allocates nothing, never waits.
class WalkScope {
public:
    WalkScope();
    ~WalkScope();
    WalkScope(const WalkScope&) = delete;
    WalkScope& operator=(const WalkScope&) = delete;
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
