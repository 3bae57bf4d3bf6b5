// wfdctl scenario default / check: the built-in scenario as a starting
// point for one's own, and a check of a scenario file without running it.
#include <fmt/format.h>
#include <sim/q52_sim_device_lists.h>

#include "commands.h"
#include "errors.h"
#include "files.h"
#include "scenario.h"

namespace wfdctl {

namespace {
void RunScenarioDefault(Output& out) {
    const std::string_view text = SimWorld::DefaultScenario();
    if (out.JsonMode()) {
        // The scenario itself, not wrapped: a document that --scenario and
        // scenario check take as it is.
        out.Doc() = Json::parse(text);
    } else {
        // Drops the line breaks at the end of the text: for "{}" and one newline the last other
        // character is at 1, so 2 characters are kept. If there is no other character, npos + 1
        // wraps to 0 and the line is empty.
        out.Line(text.substr(0, text.find_last_not_of("\r\n") + 1));
    }
}

// Parses the file and counts what it found, without running anything. Output starts only after the
// parse has succeeded, so a refused file leaves no partial report.
void RunScenarioCheck(Output& out, const std::string& path) {
    // The limit is the simulator library's own constant, so the check does not apply a separate
    // size rule.
    const std::string text = ReadWholeFile(path, "scenario check", vellox::sim::kLargestScenarioFile);
    vellox::sim::Scenario scenario;
    try {
        scenario = vellox::sim::ParseScenario(text);
    } catch (const vellox::sim::ScenarioError& error) {
        // Turned into a usage error that carries the path, which the parser cannot know since it
        // sees only the text.
        throw UsageError(fmt::format("scenario {}: {}", path, error.what()));
    }
    // A written peer list wins, even an empty one, which counts as 0. Without it the number of
    // peers to generate is used, and without that the simulator's default, so the figure is never
    // simply missing.
    const std::size_t peers = scenario.peers ? scenario.peers->size() : scenario.generatePeers.value_or(Q52SIM_DEFAULT_DISCOVERED_DEVICES);
    out.Print("{}: a usable scenario ({} peer{}, {} timeline item{}, {} injected command failure{})", path, peers,
              peers == 1 ? "" : "s", scenario.timeline.size(), scenario.timeline.size() == 1 ? "" : "s",
              scenario.commandFailures.size(), scenario.commandFailures.size() == 1 ? "" : "s");
    out.Doc()["file"] = path;
    out.Doc()["peers"] = peers;
    out.Doc()["timeline"] = scenario.timeline.size();
    out.Doc()["command_failures"] = scenario.commandFailures.size();
}
}  // namespace

void AddScenarioCommands(CLI::App& app, Selection& selection) {
    CLI::App* group = app.add_subcommand("scenario", "Show the built-in scenario, or check a scenario file");
    group->require_subcommand(1);
    CLI::App* shown = group->add_subcommand("default", "Print the built-in scenario (JSON; with --json the scenario itself)");
    // The callback stores the body and does not print, so nothing is shown while the command line
    // is still being parsed.
    shown->callback([&selection] {
        selection.name = "scenario default";
        selection.body = [](Context&, Output& out) { RunScenarioDefault(out); };
    });
    // CLI11 stores the argument through this pointer during the parse. The callback and the body
    // share it, so it outlives this function.
    auto path = std::make_shared<std::string>();
    CLI::App* check = group->add_subcommand("check", "Read a scenario file and report whether it can be used");
    check->add_option("file", *path, "The scenario file")->required();
    check->callback([&selection, path] {
        selection.name = "scenario check";
        selection.body = [path](Context&, Output& out) { RunScenarioCheck(out, *path); };
    });
}

}  // namespace wfdctl
