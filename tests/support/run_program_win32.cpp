// The Windows part of RunProgram: .\name.exe; the C runtime's system()
// returns the exit status itself, and _putenv_s sets what the C runtime
// hands the program (an empty value removes the variable); _getpid.
#include <process.h>
#include <stdlib.h>

#include "run_program.h"

namespace vellox::test {

std::string ProgramCommand(const std::string& program) { return ".\\" + program + ".exe"; }

int ExitStatus(int systemResult) { return systemResult; }

bool NotStarted(int exitCode) { return exitCode == 9009; }

void SetVariable(const std::string& name, const std::string& value) { static_cast<void>(_putenv_s(name.c_str(), value.c_str())); }

unsigned long ProcessId() { return static_cast<unsigned long>(_getpid()); }

}  // namespace vellox::test
