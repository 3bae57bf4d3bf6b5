// The simulated adapter's WFD information: the information elements that
// were set, the WFD status, version and capabilities. The commands' answers
// for the stand-in's command table; the state lives here, behind a lock of
// its own, so that the control interface reaches it directly.
#pragma once

#include <sim/q52_sim.h>

namespace q52sim {

// 1213: keeps the IE bytes of the request (length word, bytes, trailer);
// a length of 0 clears them.
void SetWfdIes(const Q52SIM_CALL& call, Q52SIM_REPLY& reply);
// 1214: the IE bytes kept, after their length word.
void GetWfdIes(const Q52SIM_CALL& call, Q52SIM_REPLY& reply);
// 1218, 1223, 1219: status (36 bytes), version (4), capabilities (1044).
void GetWfdStatus(const Q52SIM_CALL& call, Q52SIM_REPLY& reply);
void GetWfdVersion(const Q52SIM_CALL& call, Q52SIM_REPLY& reply);
void GetWfdCapabilities(const Q52SIM_CALL& call, Q52SIM_REPLY& reply);

// Back to the initial state: no IEs, WFD enabled.
void ResetWfdInfo();

}  // namespace q52sim
