// Load and unload hooks of Vellox.dll.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "platform/platform.h"

#if defined(VELLOX_STATIC)
// Linked into a program (the static twin), no DllMain is ever called: the
// hooks run as the program's static objects are made and destroyed.
namespace {
struct ProgramLoadHooks {
    ProgramLoadHooks() { vellox::OnLibraryLoad(); }
    ~ProgramLoadHooks() { vellox::OnLibraryUnload(false); }
    ProgramLoadHooks(const ProgramLoadHooks&) = delete;
    ProgramLoadHooks& operator=(const ProgramLoadHooks&) = delete;
};
const ProgramLoadHooks g_programLoadHooks;
}  // namespace
#else
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    switch (reason) {
        case DLL_PROCESS_ATTACH:
            // Nothing of the library needs to hear of threads starting or
            // ending.
            DisableThreadLibraryCalls(instance);
            vellox::OnLibraryLoad();
            break;
        case DLL_PROCESS_DETACH:
            // A non-null reserved pointer: the process is ending, not a FreeLibrary.
            vellox::OnLibraryUnload(reserved != nullptr);
            break;
        default:
            break;
    }
    return TRUE;
}
#endif
