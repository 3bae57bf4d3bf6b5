// The switch to the stand-ins on Windows: a program's own folder comes
// first in the DLL search, so the stand-ins are used when they are beside
// wfdctl.exe (the SDK's stand-ins folder) and nothing needs to change.
#include <windows.h>

#include <string>

#include <fmt/format.h>

#include "errors.h"
#include "outside_libraries.h"

namespace wfdctl {

std::string StandInsDirectory() {
    std::string path(MAX_PATH, '\0');
    const DWORD length = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0 || length >= path.size()) throw UsageError("--stand-ins: cannot find wfdctl itself");
    path.resize(length);
    const std::string here = path.substr(0, path.find_last_of("\\/"));
    if (GetFileAttributesA((here + "\\Q52MUDLL.dll").c_str()) == INVALID_FILE_ATTRIBUTES)
        throw UsageError(fmt::format("--stand-ins: the stand-ins are not beside wfdctl.exe (no {}\\Q52MUDLL.dll)", here));
    return here;
}

std::string SwitchToStandIns(char**) { return StandInsDirectory(); }

}  // namespace wfdctl
