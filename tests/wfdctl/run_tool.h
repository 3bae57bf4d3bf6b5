// Runs wfdctl as its own process, the way a person or a script does, and
// hands back its exit status and what it wrote. The tool is looked for in
// the working directory (the test runs in the folder the build puts it in).
#pragma once

#include <string>

namespace wfdctl::test {

struct ToolRun {
    int exitCode = -1;
    std::string out;  // standard output
    std::string err;  // standard error
};

// `arguments` as typed after "wfdctl"; quote with double quotes. Safe to
// call from several threads at once, and beside other test programs that run
// the tool in the same folder.
ToolRun RunTool(const std::string& arguments);
// The same with `input` as its standard input (a file, as `wfdctl shell <
// script.txt` reads one).
ToolRun RunToolWithInput(const std::string& arguments, const std::string& input);

// The platform's part: how the tool is named on a command line, the exit
// status within what std::system returns, and this process's id (which
// keeps the output files of test programs running side by side apart).
std::string ToolCommand();
int ExitStatus(int systemResult);
unsigned long ProcessId();

}  // namespace wfdctl::test
