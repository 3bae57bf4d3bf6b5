// ParseArguments, RunSelected and the two ways a command fails.
#include "run.h"

#include <algorithm>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "cli.h"
#include "command_words.h"
#include "errors.h"
#include "terminal.h"

namespace wfdctl {

namespace {
void PrintError(const std::string& line) { fmt::print(stderr, "{}\n", line); }

std::string NotExpected(const std::vector<std::string>& extras) {
    return fmt::format("The following argument{} not expected: {}", extras.size() > 1 ? "s were" : " was", fmt::join(extras, " "));
}

// The help of `help [command...]`, or of the program. Only command words
// follow `help`, and --help, which asks for what `help` shows anyway (or,
// alone, for the help of `help`): any other word is refused as an extra
// one, as it would be after the command itself.
void PrintHelp(CLI::App& app, const std::vector<std::string>& allWords) {
    std::vector<std::string> words;
    bool askedForHelp = false;
    for (const std::string& word : allWords) {
        if (word == "--help" || word == "-h") {
            askedForHelp = true;
        } else {
            words.push_back(word);
        }
    }
    CommandPath path = FollowCommandWords(app, words);
    std::vector<std::string> extras;
    std::size_t named = 0;
    for (const std::string& word : words) {
        if (named < path.commands.size() && !word.starts_with("-") && path.commands[named]->check_name(word)) {
            ++named;
        } else {
            extras.push_back(word);
        }
    }
    if (!extras.empty()) throw UsageError(NotExpected(extras));
    if (path.commands.empty() && askedForHelp) path.commands.push_back(app.get_subcommand("help"));
    std::string text;
    if (path.commands.empty()) {
        text = app.help();
    } else {
        // The usage line names the whole command: "wfdctl ies set".
        std::string parents = app.get_name();
        for (std::size_t i = 0; i + 1 < path.commands.size(); ++i) parents += " " + path.commands[i]->get_name();
        text = path.commands.back()->help(parents);
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

// CLI11 joins the unexpected arguments in reverse order ("03 02" for
// "ies set 01 02 03"); they are named here in the order they were typed.
std::string ExtrasMessage(const CLI::App& app, const CommandPath& path, const CLI::ExtrasError& error) {
    std::vector<const CLI::App*> commands{&app};
    commands.insert(commands.end(), path.commands.begin(), path.commands.end());
    for (const CLI::App* command : commands) {
        const std::vector<std::string> extras = command->remaining();
        if (extras.empty()) continue;
        return NotExpected(extras);
    }
    return error.what();
}
}  // namespace

int ReportUsageError(const std::string& message, bool json, const std::string& command, bool shellLine) {
    // The document's string escapes what it holds itself.
    PrintError(fmt::format("wfdctl: {}", VisibleText(message)));
    if (json) {
        Output out(true, shellLine);
        out.Doc()["command"] = command.empty() ? Json() : Json(command);
        out.Doc()["ok"] = false;
        out.Doc()["error"] = {{"kind", "usage"}, {"message", message}};
        out.Emit();
    }
    return kExitUsage;
}

std::optional<int> ParseArguments(const std::vector<std::string>& args, GlobalOptions& options, Selection& selection,
                                  bool shellLine) {
    CLI::App app{"", "wfdctl"};
    BuildCommandLine(app, options, selection);
    // --json before the first command word holds for the errors of the
    // words, too.
    bool json = options.json;
    for (std::size_t i = 0; i < args.size() && args[i].starts_with("-"); ++i) {
        if (args[i] == "--json") json = true;
        if (args[i] == "--scenario") ++i;  // its value
    }
    std::string command;
    CommandPath path;
    try {
        path = FollowCommandWords(app, args);
        for (const CLI::App* word : path.commands) command += (command.empty() ? "" : " ") + word->get_name();
        if (!path.commands.empty() && path.commands.front()->get_name() == "help") {
            PrintHelp(app, std::vector<std::string>(args.begin() + static_cast<std::ptrdiff_t>(path.firstWord) + 1, args.end()));
            return 0;
        }
        std::vector<std::string> reversed(args.rbegin(), args.rend());
        app.parse(reversed);
        return std::nullopt;
    } catch (const CLI::ExtrasError& error) {
        return ReportUsageError(ExtrasMessage(app, path, error), json, command, shellLine);
    } catch (const CLI::ParseError& error) {
        // --help on any command: CLI11 prints that command's help.
        if (error.get_exit_code() == 0) return app.exit(error);
        return ReportUsageError(error.what(), json, command, shellLine);
    } catch (const UnknownCommand& error) {
        return ReportUsageError(error.what(), json, error.Known(), shellLine);
    } catch (const UsageError& error) {
        return ReportUsageError(error.what(), json, command, shellLine);
    }
}

int RunSelected(const Selection& selection, Context& context, bool shellLine) {
    const bool json = context.options.json;
    Output out(json, shellLine);
    out.Doc()["command"] = selection.name;
    out.Doc()["ok"] = true;
    try {
        if (!selection.body) throw UsageError("no command given (see wfdctl help)");
        if (selection.needsSimulation && !context.sim.Present())
            throw UsageError(fmt::format("{} runs on the simulated adapter only, and the stand-in libraries are not here", selection.name));
        selection.body(context, out);
        out.Emit();
        return 0;
    } catch (const OperationFailed& failure) {
        out.EndProgress();
        PrintError(failure.what());
        if (json) {
            out.Doc() = Json::object();
            out.Doc()["command"] = selection.name;
            out.Doc()["ok"] = false;
            out.Doc()["error"] = {{"kind", "operation"},
                                  {"operation", failure.Operation()},
                                  {"result", ResultName(failure.Result())},
                                  {"value", fmt::format("0x{:08X}", ResultBits(failure.Result()))},
                                  {"description", VelloxResultDescription(failure.Result())}};
            out.Emit();
        }
        return kExitFailure;
    } catch (const UsageError& error) {
        out.EndProgress();
        return ReportUsageError(error.what(), json, selection.name, shellLine);
    }
}

}  // namespace wfdctl
