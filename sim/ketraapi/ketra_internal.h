// What the two halves of the KetraApi stand-in (adapters.cpp: the adapter
// lists and the counters; events.cpp: the registration and the delivery of
// events) need from each other.
#pragma once

namespace ketra_sim {

// Counts one call of an entry point (KETRA_SIM_CALL_...).
void CountCall(int which);

// Drops queued events, the registration, the hook and the forced results of
// the event half, and waits for deliveries in progress on other threads.
void ResetEvents();

}  // namespace ketra_sim
