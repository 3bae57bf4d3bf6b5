// wfdctl demo: a scripted tour of every command on the simulated adapter,
// each step shown as the command line that would run it on its own.
#include <fmt/format.h>

#include "commands.h"
#include "errors.h"

namespace wfdctl {

namespace {
// A WFD IE: device information (primary sink, session available, control
// port 7236, 200 Mbit/s) and extended capability (UIBC).
constexpr const char* kDemoIes = "dd 12 50 6f 9a 0a  00 00 06 00 11 1c 44 00 c8  07 00 02 00 01";

DataOptions Words(std::initializer_list<const char*> words) {
    DataOptions options;
    for (const char* word : words) options.words.emplace_back(word);
    return options;
}

struct DemoStep {
    std::string commandLine;  // as typed after "wfdctl"
    std::function<void(Context&, Output&)> run;
};

std::vector<DemoStep> DemoSteps() {
    std::vector<DemoStep> steps;
    steps.push_back({"adapters", [](Context& c, Output& o) { RunAdapters(c, o, {}); }});
    steps.push_back({"caps", [](Context& c, Output& o) { RunCaps(c, o, {}); }});
    steps.push_back({"dcm", [](Context& c, Output& o) { RunDcm(c, o); }});
    steps.push_back({fmt::format("ies set \"{}\"", kDemoIes), [](Context& c, Output& o) {
                         IesOptions options;
                         options.data = kDemoIes;
                         RunIesSet(c, o, options);
                     }});
    steps.push_back({"ies get", [](Context& c, Output& o) { RunIesGet(c, o, {}); }});
    steps.push_back({"discover", [](Context& c, Output& o) { RunDiscover(c, o, {}); }});
    steps.push_back({"connected", [](Context& c, Output& o) { RunConnected(c, o, {}); }});
    steps.push_back({"set probe-indication --u32 1", [](Context& c, Output& o) { RunSet(c, o, "probe-indication", Words({"1"})); }});
    steps.push_back({"set listen-channel --u32 81 --u32 6",
                     [](Context& c, Output& o) { RunSet(c, o, "listen-channel", Words({"81", "6"})); }});
    steps.push_back({"set operating-channel --u32 124 --u32 149",
                     [](Context& c, Output& o) { RunSet(c, o, "operating-channel", Words({"124", "149"})); }});
    steps.push_back({"set sta-sleep --u32 0", [](Context& c, Output& o) { RunSet(c, o, "sta-sleep", Words({"0"})); }});
    steps.push_back({"set go-noa --u32 1 --u32 100 --u32 50",
                     [](Context& c, Output& o) { RunSet(c, o, "go-noa", Words({"1", "100", "50"})); }});
    steps.push_back({"set go-oppps --u32 1 --u32 10", [](Context& c, Output& o) { RunSet(c, o, "go-oppps", Words({"1", "10"})); }});
    steps.push_back({"qos set --u32 5 --u32 6000", [](Context& c, Output& o) { RunQos(c, o, "qos set", Words({"5", "6000"})); }});
    steps.push_back({"qos delete --u32 5", [](Context& c, Output& o) { RunQos(c, o, "qos delete", Words({"5"})); }});
    steps.push_back({"latency-sync --u32 1 --u32 20", [](Context& c, Output& o) { RunQos(c, o, "latency-sync", Words({"1", "20"})); }});
    steps.push_back({"events --discover", [](Context& c, Output& o) {
                         EventsOptions options;
                         options.discover = true;
                         RunEvents(c, o, options);
                     }});
    steps.push_back({"ies clear", [](Context& c, Output& o) { RunIesClear(c, o, {}); }});
    return steps;
}

void RunDemo(Context& context, Output& out) {
    Json steps = Json::array();
    bool first = true;
    for (const DemoStep& step : DemoSteps()) {
        if (!first) out.Line("");
        first = false;
        out.Print("$ wfdctl {}", step.commandLine);
        Output stepOut(out.JsonMode());
        step.run(context, out.JsonMode() ? stepOut : out);
        Json item;
        item["command"] = step.commandLine;
        item["result"] = std::move(stepOut.Doc());
        steps.push_back(std::move(item));
    }
    out.Doc()["steps"] = std::move(steps);
}
}  // namespace

void AddDemoCommand(CLI::App& app, Selection& selection) {
    CLI::App* command = app.add_subcommand("demo", "A scripted tour of every command on the simulated adapter");
    command->callback([&selection] {
        selection.name = "demo";
        selection.needsSimulation = true;
        selection.body = [](Context& context, Output& out) { RunDemo(context, out); };
    });
}

}  // namespace wfdctl
