// RunProgram through std::system, with standard output and standard error
// redirected to files of the working directory.
#include "run_program.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace vellox::test {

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

const char* Current(const std::string& name) { return std::getenv(name.c_str()); }

// Before any test runs: beside the programs, whatever folder the test was
// started in.
[[maybe_unused]] const bool g_besideThePrograms = [] {
    const std::string folder = OwnFolder();
    std::error_code failed;
    if (!folder.empty()) std::filesystem::current_path(folder, failed);
    return !failed;
}();
}  // namespace

ProgramRun RunProgram(const ProgramCall& call) {
    static std::atomic<unsigned> counter{0};
    const std::string stem = call.program + "_run_" + std::to_string(ProcessId()) + "_" + std::to_string(++counter);
    const std::string outPath = stem + ".out";
    const std::string errPath = stem + ".err";
    const std::string inPath = stem + ".in";
    std::string command = ProgramCommand(call.program) + " " + call.arguments + " >" + outPath + " 2>" + errPath;
    if (call.input) {
        std::ofstream(inPath, std::ios::binary) << *call.input;
        command += " <" + inPath;
    }
    // This process's variables for the run, put back afterwards.
    std::vector<std::pair<std::string, std::string>> before;
    for (const auto& [name, value] : call.variables) {
        const char* was = Current(name);
        before.emplace_back(name, was != nullptr ? was : "");
        SetVariable(name, value);
    }
    ProgramRun run;
    // A program that is there but was not started is tried again, a few
    // times; one that is missing still fails every try.
    for (int attempt = 0; attempt < 4; ++attempt) {
        run.exitCode = ExitStatus(std::system(command.c_str()));
        if (!NotStarted(run.exitCode)) break;
    }
    for (const auto& [name, value] : before) SetVariable(name, value);
    run.out = ReadAndRemove(outPath);
    run.err = ReadAndRemove(errPath);
    if (call.input) std::remove(inPath.c_str());
    return run;
}

}  // namespace vellox::test
