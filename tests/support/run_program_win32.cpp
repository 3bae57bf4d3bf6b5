// The Windows part of RunProgram: .\name.exe; the C runtime's system()
// returns the exit status itself, and _putenv_s sets what the C runtime
// hands the program (an empty value removes the variable); _getpid; the
// executable's folder from GetModuleFileNameW.
#include <windows.h>
#include <process.h>
#include <stdlib.h>

#include <filesystem>

#include "run_program.h"

namespace vellox::test {

std::string ProgramCommand(const std::string& program) { return ".\\" + program + ".exe"; }

int ExitStatus(int systemResult) { return systemResult; }

// 9009: the command processor found no such program. -1: the C runtime
// could not start the command processor at all, as Wine on a loaded machine
// now and then cannot; no program of the tests ends with that status.
bool NotStarted(int exitCode) { return exitCode == 9009 || exitCode == -1; }

void SetVariable(const std::string& name, const std::string& value) { static_cast<void>(_putenv_s(name.c_str(), value.c_str())); }

unsigned long ProcessId() { return static_cast<unsigned long>(_getpid()); }

std::string OwnFolder() {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return {};
    return std::filesystem::path(path, path + length).parent_path().string();
}

}  // namespace vellox::test
