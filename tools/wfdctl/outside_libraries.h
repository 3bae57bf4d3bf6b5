// Which outside libraries wfdctl runs against: by default the vendor's,
// wherever the system's library search finds them; with --stand-ins the
// stand-ins, installed in a directory of their own that nothing points at.
#pragma once

#include <string>

namespace wfdctl {

// Set in the environment of a run whose library search already starts with
// the stand-ins' directory (its value).
inline constexpr const char* kStandInsMarker = "WFDCTL_STAND_INS";

// True when the command line has --stand-ins (before a "--").
bool AskedForStandIns(int argc, char** argv);

// For --stand-ins, before anything calls into the library. When the
// stand-ins' directory does not yet come first in the library search, starts
// wfdctl again (same arguments) with it first, and does not return;
// otherwise returns that directory. Throws UsageError when the stand-ins are
// not installed.
std::string SwitchToStandIns(char** argv);

// The directory the stand-ins are installed in, relative to wfdctl, or
// beside it (the build tree, the Windows SDK's stand-ins folder).
std::string StandInsDirectory();

}  // namespace wfdctl
