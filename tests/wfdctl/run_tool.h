// Runs wfdctl as its own process (tests/support/run_program.h), the way a
// person or a script does.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <support/run_program.h>

namespace wfdctl::test {

using ToolRun = vellox::test::ProgramRun;

// `arguments` as typed after "wfdctl"; quote with double quotes. Safe to
// call from several threads at once, and beside other test programs that run
// the tool in the same folder.
ToolRun RunTool(const std::string& arguments);
// The same with `input` as its standard input (a file, as `wfdctl shell <
// script.txt` reads one).
ToolRun RunToolWithInput(const std::string& arguments, const std::string& input);
// The same with environment variables set for the run (which are this
// process's meanwhile: not beside runs on other threads).
ToolRun RunToolWithVariables(const std::string& arguments, std::vector<std::pair<std::string, std::string>> variables);

// The output's lines, without their line feeds.
std::vector<std::string> OutputLines(const std::string& text);

}  // namespace wfdctl::test
