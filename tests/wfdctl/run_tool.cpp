// RunTool through std::system, with standard output and standard error
// redirected to files of the working directory.
#include "run_tool.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace wfdctl::test {

namespace {
std::string ReadAndRemove(const std::string& path) {
    std::string text;
    {
        // One insertion of the stream buffer: the character iterators'
        // inlined null checks trip GCC 12's -Wnull-dereference at -O2.
        std::ifstream file(path, std::ios::binary);
        std::ostringstream read;
        if (file && file.peek() != std::ifstream::traits_type::eof()) read << file.rdbuf();
        text = std::move(read).str();
    }
    std::remove(path.c_str());
    // Text written on Windows ends its lines with CR LF.
    std::string lines;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        lines += text[i];
    }
    return lines;
}
}  // namespace

namespace {
ToolRun Run(const std::string& arguments, const std::string* input) {
    static std::atomic<unsigned> counter{0};
    const std::string stem = "wfdctl_test_run_" + std::to_string(ProcessId()) + "_" + std::to_string(++counter);
    const std::string outPath = stem + ".out";
    const std::string errPath = stem + ".err";
    const std::string inPath = stem + ".in";
    std::string command = ToolCommand() + " " + arguments + " >" + outPath + " 2>" + errPath;
    if (input != nullptr) {
        std::ofstream(inPath, std::ios::binary) << *input;
        command += " <" + inPath;
    }
    ToolRun run;
    run.exitCode = ExitStatus(std::system(command.c_str()));
    run.out = ReadAndRemove(outPath);
    run.err = ReadAndRemove(errPath);
    if (input != nullptr) std::remove(inPath.c_str());
    return run;
}
}  // namespace

ToolRun RunTool(const std::string& arguments) { return Run(arguments, nullptr); }

ToolRun RunToolWithInput(const std::string& arguments, const std::string& input) { return Run(arguments, &input); }

}  // namespace wfdctl::test
