// The POSIX part of RunProgram: ./name, the exit status inside the wait
// status that std::system returns, setenv, getpid, and the executable's
// folder from /proc/self/exe (Linux; elsewhere none).
#include <limits.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include "run_program.h"

namespace vellox::test {

std::string ProgramCommand(const std::string& program) { return "./" + program; }

int ExitStatus(int systemResult) {
    if (systemResult == -1 || !WIFEXITED(systemResult)) return -1;
    return WEXITSTATUS(systemResult);
}

// Here a shell fails to start a program only when it is missing: no run is
// made again.
bool NotStarted(int) { return false; }

void SetVariable(const std::string& name, const std::string& value) {
    if (value.empty()) {
        unsetenv(name.c_str());
    } else {
        setenv(name.c_str(), value.c_str(), 1);
    }
}

unsigned long ProcessId() { return static_cast<unsigned long>(getpid()); }

std::string OwnFolder() {
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof path) return {};
    const std::string self(path, static_cast<std::size_t>(length));
    const std::size_t slash = self.rfind('/');
    return slash == std::string::npos ? std::string{} : self.substr(0, slash + 1);
}

}  // namespace vellox::test
