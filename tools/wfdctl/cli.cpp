// Global options, then the command groups, each of which adds its own
// commands.
#include "cli.h"

#include "version.h"

namespace wfdctl {

// Parsing fills `options` and `selection` in place and runs no command. A command's callback, as
// in the adapters group, only stores a name and a body in `selection` for later. Both objects are
// held by reference, so they must outlive every parse of `app`.
void BuildCommandLine(CLI::App& app, GlobalOptions& options, Selection& selection) {
    app.description(
        "wfdctl: the Wi-Fi Display features of the adapter's driver, through Vellox.\n"
        "Against the simulated adapter (the stand-in libraries) a scenario describes the world;\n"
        "against the vendor's libraries wfdctl uses Vellox's exports alone.");
    app.add_option("--scenario", options.scenario,
                   "Simulated world to run against (JSON; see docs/scenario.md). Default: the file VELLOX_SIM_SCENARIO names, else "
                   "the built-in scenario")
        // An empty name (an unset variable in a script) would quietly give
        // the built-in world instead of the one meant.
        ->check(CLI::Validator(
            [](const std::string& value) {
                // A validator accepts by returning an empty string; text returned is the error
                // shown to the user.
                return value.empty() ? std::string("a file name is needed, not an empty one") : std::string();
            },
            ""))
        ->type_name("FILE");
    app.add_flag("--json", options.json, "Print one JSON document per command");
    app.add_flag("--trace", options.trace, "Send the library's trace lines to standard error");
    app.add_flag("--stand-ins", options.standIns,
                 "Run against the installed stand-ins (the simulated adapter), not the vendor's libraries");
    app.set_version_flag("--version", [] { return VersionText(); });
    // Exactly one command per parse: none or two is a parse error, so `selection` is not filled
    // twice.
    app.require_subcommand(1);
    // Lets a global option follow the command, as in `adapters --json`. Subcommands inherit this
    // setting when they are created, so it must come before the groups are added.
    app.fallthrough();

    AddAdapterCommands(app, selection);
    AddDeviceCommands(app, selection);
    AddIeCommands(app, selection);
    AddStatusCommands(app, selection);
    AddParameterCommands(app, selection);
    AddQosCommands(app, selection);
    AddEventCommands(app, selection);
    AddDemoCommand(app, selection);
    AddScenarioCommands(app, selection);
    AddSessionCommands(app, selection);
}

}  // namespace wfdctl
