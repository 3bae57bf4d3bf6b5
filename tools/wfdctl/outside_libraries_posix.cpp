// The switch to the stand-ins on Linux: the loader resolves the outside
// libraries before main runs, so wfdctl starts itself again with the
// stand-ins' directory first on LD_LIBRARY_PATH. A marker in the
// environment says that this run already has it.
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include <fmt/format.h>

#include "errors.h"
#include "outside_libraries.h"

namespace wfdctl {

namespace {

std::string ThisProgram() {
    std::string path(4096, '\0');
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) throw UsageError("--stand-ins: cannot find wfdctl itself");
    path.resize(static_cast<std::size_t>(length));
    return path;
}

bool Exists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

// The same directory, however its path is spelled.
bool SameDirectory(const std::string& a, const char* b) {
    struct stat first {};
    struct stat second {};
    return stat(a.c_str(), &first) == 0 && stat(b, &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}
}  // namespace

std::string StandInsDirectory() {
    const std::string program = ThisProgram();
    const std::string here = program.substr(0, program.find_last_of('/'));
    const std::string installed = here + "/" + WFDCTL_STAND_INS_DIR;
    if (Exists(installed + "/libq52mudll.so")) return installed;
    if (Exists(here + "/libq52mudll.so")) return here;
    throw UsageError(fmt::format("--stand-ins: the stand-ins are not installed (no {}/libq52mudll.so)", installed));
}

std::string SwitchToStandIns(char** argv) {
    const std::string directory = StandInsDirectory();
    const char* marker = std::getenv(kStandInsMarker);
    if (marker != nullptr && SameDirectory(directory, marker)) return directory;

    const char* search = std::getenv("LD_LIBRARY_PATH");
    const std::string first = search != nullptr && *search != '\0' ? directory + ":" + search : directory;
    if (setenv("LD_LIBRARY_PATH", first.c_str(), 1) != 0 || setenv(kStandInsMarker, directory.c_str(), 1) != 0)
        throw UsageError("--stand-ins: cannot set the library search path");
    const std::string program = ThisProgram();
    execv(program.c_str(), argv);
    throw UsageError(fmt::format("--stand-ins: cannot start {} again: {}", program, std::strerror(errno)));
}

}  // namespace wfdctl
