// wfdctl demo: a tour of every command on the simulated adapter, run as one
// shell session in one world, each step shown as the line typed at the
// shell's prompt. Later steps see what earlier ones did (ies get reads back
// what ies set handed the driver; devices after discovery lists what it
// found), so a step's output is that of its line in this session, which
// `wfdctl demo --lines | wfdctl shell` gives as well.
#include <memory>

#include <fmt/format.h>

#include "commands.h"
#include "errors.h"

namespace wfdctl {

namespace {
// A WFD IE: device information (primary sink, session available, control
// port 7236, 200 Mbit/s) and extended capability (UIBC).
constexpr const char* kDemoIes = "dd 12 50 6f 9a 0a  00 00 06 00 11 1c 44 00 c8  07 00 02 00 01";

// The tour. `sleep` after discover outlasts the built-in scenario's
// timeline (its last item comes 1.3 s after discovery starts), so that its
// events are printed there and nowhere later.
std::vector<std::string> DemoLines() {
    return {
        "# One shell session in one world; each step sees what the steps before it did.",
        "adapters",
        "caps",
        "dcm",
        "devices",
        "connected",
        "ies get",
        fmt::format("ies set \"{}\"", kDemoIes),
        "ies get",
        "discover",
        "sleep 1500",
        "devices",
        "connected",
        "events --discover",
        "set probe-indication --u32 1",
        "set listen-channel --u32 81 --u32 6",
        "set operating-channel --u32 124 --u32 149",
        "set sta-sleep --u32 0",
        "set go-noa --u32 1 --u32 100 --u32 50",
        "set go-oppps --u32 1 --u32 10",
        "qos set --u32 5 --u32 6000",
        "qos delete --u32 5",
        "latency-sync --u32 1 --u32 20",
        "ies clear",
        "ies get",
        "scenario default",
    };
}
}  // namespace

void AddDemoCommand(CLI::App& app, Selection& selection) {
    auto lines = std::make_shared<bool>(false);
    CLI::App* command = app.add_subcommand(
        "demo",
        "A tour of every command on the simulated adapter, as one shell session in one world: each step is the line "
        "typed at the shell's prompt, and later steps see what earlier ones did");
    command->add_flag("--lines", *lines, "Print the tour's lines instead, a script for wfdctl shell");
    command->callback([&selection, lines] {
        selection.name = "demo";
        if (*lines) {
            selection.body = [](Context&, Output& out) {
                const std::vector<std::string> tour = DemoLines();
                for (const std::string& line : tour) out.Line(line);
                out.Doc()["lines"] = tour;
            };
            return;
        }
        selection.needsSimulation = true;
        selection.shell = true;
        selection.script = DemoLines();
    });
}

}  // namespace wfdctl
