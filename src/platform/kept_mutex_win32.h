// Reaches the handle that the process keeps open for a machine-wide mutex,
// for tests that must make a wait on it fail. Win32 only.
#pragma once

namespace vellox::platform {

// The slot of the handle kept for `name`; null while the process has not
// opened the name. Whoever swaps the handle puts the old one back.
void** KeptMutexHandleSlot(const char* name);

}  // namespace vellox::platform
