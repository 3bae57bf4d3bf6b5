// Runs a program of the build as its own process, the way a person or a
// script does, and hands back its exit status and what it wrote. The
// program is looked for in the working directory. A test program that
// links this moves its working directory, as it starts, to the folder it
// lies in, where the build puts the programs too: so it runs as ctest runs
// it, and leaves its files there, wherever it was started from.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vellox::test {

struct ProgramRun {
    int exitCode = -1;
    std::string out;  // standard output, lines ending in LF
    std::string err;  // standard error, the same
};

struct ProgramCall {
    std::string program;    // its name without a suffix: "wfdctl"
    std::string arguments;  // as typed after the name; quote with double quotes
    std::optional<std::string> input;  // standard input (a file), or none
    // Environment variables for this run (an empty value: unset).
    std::vector<std::pair<std::string, std::string>> variables;
};

// Safe to call from several threads at once, and beside other test
// programs that run programs in the same folder, except with `variables`
// (which are this process's during the run).
ProgramRun RunProgram(const ProgramCall& call);

// The platform's part: how a program of the working directory is named on
// a command line, the exit status within what std::system returns,
// setting or unsetting an environment variable of this process (which the
// program inherits), and this process's id (which keeps the output files of
// test programs running side by side apart).
std::string ProgramCommand(const std::string& program);
int ExitStatus(int systemResult);
// Whether an exit status says the shell could not start the program at
// all. Under Wine, cmd.exe now and then answers 9009 ("not recognized")
// for a program that is there when many processes start at once; such a
// run is made again rather than reported as the program's failure.
bool NotStarted(int exitCode);
void SetVariable(const std::string& name, const std::string& value);
unsigned long ProcessId();
// The folder of this process's own executable; empty when the system does
// not say.
std::string OwnFolder();

}  // namespace vellox::test
