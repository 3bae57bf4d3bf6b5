// The Windows part of RunTool: wfdctl.exe from the working directory; the
// C runtime's system() returns the exit status itself.
#include <process.h>

#include "run_tool.h"

namespace wfdctl::test {

std::string ToolCommand() { return ".\\wfdctl.exe"; }

int ExitStatus(int systemResult) { return systemResult; }

unsigned long ProcessId() { return static_cast<unsigned long>(_getpid()); }

}  // namespace wfdctl::test
