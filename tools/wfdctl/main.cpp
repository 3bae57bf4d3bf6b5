// wfdctl: parses the command line, puts the simulated world in place when
// there is one, frames the run with WifiPanInitializeVellox and
// WifiPanUninitializeVellox, runs the command and turns its outcome into
// output and an exit status (0 done, 1 an operation failed, 2 bad usage).
#include <cstdio>
#include <exception>

#include <fmt/format.h>

#include "cli.h"
#include "errors.h"
#include "session.h"
#include "terminal.h"

namespace {
using namespace wfdctl;

void PrintError(const std::string& line) { fmt::print(stderr, "{}\n", line); }

int Run(const GlobalOptions& options, const Selection& selection) {
    Output out(options.json);
    out.Doc()["command"] = selection.name;
    out.Doc()["ok"] = true;
    try {
        CatchInterrupt();
        SimWorld sim;
        if (sim.Present()) {
            if (options.scenario.empty()) {
                sim.LoadDefaultScenario();
            } else {
                sim.LoadScenarioFile(options.scenario);
            }
        } else if (!options.scenario.empty()) {
            throw UsageError("--scenario: the simulated adapter is not here (the stand-in libraries' controls were not found)");
        }
        if (selection.needsSimulation && !sim.Present())
            throw UsageError(fmt::format("{} runs on the simulated adapter only, and the stand-in libraries are not here", selection.name));
        if (options.trace && !sim.TraceToStandardError())
            PrintError("wfdctl: --trace: the tracing library has no control interface here; its lines go where it sends them");

        if (!selection.body) throw UsageError("no command given (see --help)");
        const LibrarySession session;
        Context context{options, sim};
        selection.body(context, out);
        out.Emit();
        return 0;
    } catch (const OperationFailed& failure) {
        out.EndProgress();
        PrintError(failure.what());
        if (options.json) {
            out.Doc() = Json::object();
            out.Doc()["command"] = selection.name;
            out.Doc()["ok"] = false;
            out.Doc()["error"] = {{"operation", failure.Operation()},
                                  {"result", ResultName(failure.Result())},
                                  {"value", fmt::format("0x{:08X}", ResultBits(failure.Result()))}};
            out.Emit();
        }
        return kExitFailure;
    } catch (const UsageError& error) {
        out.EndProgress();
        PrintError(fmt::format("wfdctl: {}", error.what()));
        return kExitUsage;
    }
}
}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"", "wfdctl"};
    GlobalOptions options;
    Selection selection;
    try {
        BuildCommandLine(app, options, selection);
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        const int code = app.exit(error);
        return code == 0 ? 0 : kExitUsage;
    } catch (const UsageError& error) {
        PrintError(fmt::format("wfdctl: {}", error.what()));
        return kExitUsage;
    }
    try {
        return Run(options, selection);
    } catch (const std::exception& error) {
        PrintError(fmt::format("wfdctl: {}", error.what()));
        return kExitFailure;
    }
}
