// The POSIX part of RunTool: ./wfdctl, and the exit status inside the wait
// status that std::system returns.
#include <sys/wait.h>

#include "run_tool.h"

namespace wfdctl::test {

std::string ToolCommand() { return "./wfdctl"; }

int ExitStatus(int systemResult) {
    if (systemResult == -1 || !WIFEXITED(systemResult)) return -1;
    return WEXITSTATUS(systemResult);
}

}  // namespace wfdctl::test
