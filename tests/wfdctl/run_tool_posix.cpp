// The POSIX part of RunTool: ./wfdctl, the exit status inside the wait
// status that std::system returns, and getpid.
#include <sys/wait.h>
#include <unistd.h>

#include "run_tool.h"

namespace wfdctl::test {

std::string ToolCommand() { return "./wfdctl"; }

int ExitStatus(int systemResult) {
    if (systemResult == -1 || !WIFEXITED(systemResult)) return -1;
    return WEXITSTATUS(systemResult);
}

unsigned long ProcessId() { return static_cast<unsigned long>(getpid()); }

}  // namespace wfdctl::test
