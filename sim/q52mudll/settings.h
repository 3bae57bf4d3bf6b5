// What the simulated adapter's settings half (settings.cpp: the settings the
// setting commands send, the QoS answer, DCM capability) gives the rest of
// the stand-in (q52mudll.cpp: the entry point and its command table).
#pragma once

#include <sim/q52_sim.h>

namespace q52sim {

// Keeps the request bytes of a setting command as that command's last
// setting; the default answer (result 1, status 0, no bytes) stands.
void KeepSetting(const Q52SIM_CALL& call, Q52SIM_REPLY& reply);

// Keeps the QoS request as above and answers it with 136 bytes derived from
// it (Q52SIM_QOS_ANSWER_SIZE).
void AnswerQos(const Q52SIM_CALL& call, Q52SIM_REPLY& reply);

// Answers the DCM capability query with the adapter's capability value as a
// u32 at response offset 0.
void AnswerDcmCapability(const Q52SIM_CALL& call, Q52SIM_REPLY& reply);

// Forgets every kept setting and returns the capability value to its
// initial 0.
void ResetSettings();

}  // namespace q52sim
