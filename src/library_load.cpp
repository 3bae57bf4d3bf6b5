// Loading and unloading of the library as a whole, called by the load hooks:
// each floor's step in order, and their undoing in the reverse order. It
// stands above the frame and the events, so that neither reaches up into
// the other.
#include "events/callback_list.h"
#include "frame/locks.h"
#include "platform/platform.h"

namespace vellox {

void OnLibraryLoad() {
    frame::g_channelLock.Initialize();
    events::InitializeCallbackList();
}

void OnLibraryUnload(bool processExiting) {
    events::ReleaseCallbackList(processExiting);
    // A process that ends frees its memory and closes its handles itself.
    // Doing it here could hang: a thread ended inside the allocator leaves
    // its lock held, and deleting the lock frees its record.
    if (processExiting) return;
    platform::ProcessFence::Release();
    frame::g_channelLock.Delete();
    platform::CloseMachineMutexes();
}

}  // namespace vellox
