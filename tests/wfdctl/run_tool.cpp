// RunTool and its kin over RunProgram.
#include "run_tool.h"

namespace wfdctl::test {

namespace {
// Runs the tool through RunProgram and splits what it printed into lines. The three public runners
// differ only in what they hand to Run: nullopt means no input was given, whereas an empty string
// still counts as input.
ToolRun Run(const std::string& arguments, std::optional<std::string> input, std::vector<std::pair<std::string, std::string>> variables) {
    return vellox::test::RunProgram(
        {.program = "wfdctl", .arguments = arguments, .input = std::move(input), .variables = std::move(variables)});
}
}  // namespace

ToolRun RunTool(const std::string& arguments) { return Run(arguments, std::nullopt, {}); }

ToolRun RunToolWithInput(const std::string& arguments, const std::string& input) { return Run(arguments, input, {}); }

ToolRun RunToolWithVariables(const std::string& arguments, std::vector<std::pair<std::string, std::string>> variables) {
    return Run(arguments, std::nullopt, std::move(variables));
}

std::vector<std::string> OutputLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        // A last line without a line feed is kept, and a final line feed adds no empty line:
        // "a\n\nb\n" gives "a", "" and "b".
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

}  // namespace wfdctl::test
