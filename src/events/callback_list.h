// The callers' callback list and the library's one registration with the
// management library.
#pragma once

namespace vellox::events {

// Loading: the list starts empty.
void InitializeCallbackList();
// Unloading: withdraws the library's registration with the management
// library if it is still held, then releases the list. At process exit on
// Windows it does nothing: the other threads were ended where they stood,
// perhaps holding the events lock or the allocator's, and the process's
// end takes the list with it.
void ReleaseCallbackList(bool processExiting);

}  // namespace vellox::events
