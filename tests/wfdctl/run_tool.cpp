// RunTool and its kin over RunProgram.
#include "run_tool.h"

namespace wfdctl::test {

namespace {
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

}  // namespace wfdctl::test
