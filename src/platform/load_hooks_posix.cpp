// Load and unload hooks of the Linux shared library.
#include "platform/platform.h"

namespace {
__attribute__((constructor)) void VelloxLoad() { vellox::OnLibraryLoad(); }
__attribute__((destructor)) void VelloxUnload() { vellox::OnLibraryUnload(false); }
}  // namespace
