// The POSIX part of RunProgram: ./name, the exit status inside the wait
// status that std::system returns, setenv and getpid.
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

}  // namespace vellox::test
