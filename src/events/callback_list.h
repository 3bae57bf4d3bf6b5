// The callers' callback list and the library's one registration with the
// management library.
#pragma once

namespace vellox::events {

// Loading: the list starts empty.
void InitializeCallbackList();
// Unloading: withdraws the library's registration with the management
// library if it is still held (not at process exit on Windows, where the
// management library may be gone already), then releases the list. At
// process exit it does not wait for the events lock: a thread ended while
// holding it leaves the list to the process's end.
void ReleaseCallbackList(bool processExiting);

}  // namespace vellox::events
