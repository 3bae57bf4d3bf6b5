// Load and unload hooks of the Linux shared library.
#include "platform.h"

namespace {
__attribute__((constructor)) void VelloxLoad() { vellox::frame::OnLibraryLoad(); }
__attribute__((destructor)) void VelloxUnload() { vellox::frame::OnLibraryUnload(false); }
}  // namespace
