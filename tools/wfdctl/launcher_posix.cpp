// bin/wfdctl of a Linux install: starts the real wfdctl, which lies in the
// library directory, with the stand-ins' directory first on the library
// search when the command line has --stand-ins. It links no part of Vellox:
// the real program needs its outside libraries before its main runs, and on
// a machine with only the stand-ins installed there are no others to start
// it with.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "outside_libraries.h"

namespace {

std::string ThisDirectory() {
    std::string path(4096, '\0');
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) return ".";
    path.resize(static_cast<std::size_t>(length));
    return path.substr(0, path.find_last_of('/'));
}

bool Exists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string here = ThisDirectory();
    const std::string program = here + "/" + WFDCTL_LAUNCHER_PROGRAM;
    if (wfdctl::AskedForStandIns(argc, argv)) {
        const std::string standIns = here + "/" + WFDCTL_LAUNCHER_STAND_INS_DIR;
        if (!Exists(standIns + "/libq52mudll.so")) {
            std::fprintf(stderr, "wfdctl: --stand-ins: the stand-ins are not installed (no %s/libq52mudll.so)\n",
                         standIns.c_str());
            return 2;
        }
        const char* search = std::getenv("LD_LIBRARY_PATH");
        const std::string first = search != nullptr && *search != '\0' ? standIns + ":" + search : standIns;
        if (setenv("LD_LIBRARY_PATH", first.c_str(), 1) != 0 ||
            setenv(wfdctl::kStandInsMarker, standIns.c_str(), 1) != 0) {
            std::fprintf(stderr, "wfdctl: --stand-ins: cannot set the library search path\n");
            return 1;
        }
    }
    execv(program.c_str(), argv);
    std::fprintf(stderr, "wfdctl: cannot start %s: %s\n", program.c_str(), std::strerror(errno));
    return 1;
}
