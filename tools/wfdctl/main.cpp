// wfdctl: parses the command line, puts the simulated world in place when
// there is one, frames the run with WifiPanInitializeVellox and
// WifiPanUninitializeVellox, runs the command (or the shell's commands) and
// turns the outcome into output and an exit status (0 done, 1 an operation
// failed, 2 bad usage).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include <fmt/format.h>

#include "errors.h"
#include "outside_libraries.h"
#include "program_reports.h"
#include "run.h"
#include "scenario.h"
#include "session.h"
#include "shell.h"
#include "terminal.h"

// wfdctl refuses a scenario it cannot use itself, with a usage error: the
// stand-ins, which meet VELLOX_SIM_SCENARIO's file before main runs, leave
// the report to it, so that it is read once.
extern "C" VELLOX_SIM_PROGRAM_EXPORT const int vellox_sim_program_reports_scenario = 1;

namespace {
using namespace wfdctl;

// Puts the world in place: --scenario's, else the one that
// VELLOX_SIM_SCENARIO names (as for every program on the stand-ins), else
// the built-in one; a usage error when it cannot be.
void PrepareWorld(const GlobalOptions& options, SimWorld& sim) {
    const char* variable = std::getenv(vellox::sim::kScenarioVariable);
    if (sim.Present()) {
        if (!options.scenario.empty()) {
            sim.LoadScenarioFile(options.scenario, "--scenario");
        } else if (variable != nullptr && *variable != '\0') {
            sim.LoadScenarioFile(variable, vellox::sim::kScenarioVariable);
        } else {
            sim.LoadDefaultScenario();
        }
    } else if (!options.scenario.empty()) {
        throw UsageError("--scenario: the simulated adapter is not here (the stand-in libraries' controls were not found)");
    }
    if (options.trace && !sim.TraceToStandardError())
        fmt::print(stderr, "wfdctl: --trace: the tracing library has no control interface here; its lines go where it sends them\n");
}

// Output that could not be written (a full disk, a closed standard output)
// fails the run: a script must not take a missing document for a success.
int Finish(int status) {
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    if (flushed && !std::ferror(stdout)) return status;
    fmt::print(stderr, "wfdctl: cannot write standard output{}{}\n", errno != 0 ? ": " : "", errno != 0 ? std::strerror(errno) : "");
    return status == 0 ? kExitFailure : status;
}

int Run(const GlobalOptions& options, const Selection& selection, const std::string& standIns) {
    CatchInterrupt();
    SimWorld sim;
    try {
        if (options.standIns) {
            if (!sim.Present()) throw UsageError(fmt::format("--stand-ins: the stand-ins in {} were not loaded", standIns));
            fmt::print(stderr, "wfdctl: using the stand-ins in {}\n", standIns);
        }
        PrepareWorld(options, sim);
    } catch (const UsageError& error) {
        return ReportUsageError(error.what(), options.json, selection.name, false);
    }
    const LibrarySession session;
    Context context{options, sim};
    if (selection.shell && selection.needsSimulation && !sim.Present())
        return ReportUsageError(fmt::format("{} runs on the simulated adapter only, and the stand-in libraries are not here", selection.name),
                                options.json, selection.name, false);
    if (selection.shell) return selection.script.empty() ? RunShell(context) : RunShellLines(context, selection.script);
    return RunSelected(selection, context, false);
}
}  // namespace

int main(int argc, char** argv) {
    // Before the command line is read: --version already says which
    // libraries this run uses.
    std::string standIns;
    try {
        if (AskedForStandIns(argc, argv)) standIns = SwitchToStandIns(argv);
    } catch (const UsageError& error) {
        fmt::print(stderr, "wfdctl: {}\n", VisibleText(error.what()));
        return kExitUsage;
    }
    GlobalOptions options;
    Selection selection;
    try {
        const std::vector<std::string> args(argv + 1, argv + argc);
        if (const std::optional<int> status = ParseArguments(args, options, selection, false)) return Finish(*status);
        return Finish(Run(options, selection, standIns));
    } catch (const std::exception& error) {
        fmt::print(stderr, "wfdctl: {}\n", VisibleText(error.what()));
        return kExitFailure;
    }
}
