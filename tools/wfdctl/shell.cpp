// The shell's loop: read a line, print the events that came meanwhile,
// parse the line as a command line, run it in the shell's world. Besides the
// commands a line may be "sleep MS", "quit" (or "exit"), a "#" comment or
// empty.
#include "shell.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <functional>

#include <fmt/format.h>

#include "cli.h"
#include "errors.h"
#include "line_reader.h"
#include "run.h"
#include "session.h"
#include "shell_words.h"
#include "terminal.h"

namespace wfdctl {

namespace {
constexpr const char* kPrompt = "wfdctl> ";

// Builds the whole command line on throwaway options and a throwaway selection, never parses it,
// and reads the names off it, so completion follows what BuildCommandLine defines.
CompletionWords CommandWords() {
    CLI::App app;
    GlobalOptions options;
    Selection selection;
    BuildCommandLine(app, options, selection);
    CompletionWords words;
    // Without a filter, get_subcommands gives only the commands a parse has selected, here none; a
    // filter that accepts everything gives all that are defined.
    for (CLI::App* command : app.get_subcommands([](CLI::App*) { return true; })) {
        words.first.push_back(command->get_name());
        std::vector<std::string> names;
        for (const CLI::App* sub : command->get_subcommands([](CLI::App*) { return true; })) names.push_back(sub->get_name());
        if (!names.empty()) words.after.emplace_back(command->get_name(), std::move(names));
    }
    // Run and RunLine handle these two words themselves, ahead of the parser, so the walk above
    // cannot find them.
    words.first.insert(words.first.end(), {"sleep", "quit"});
    std::sort(words.first.begin(), words.first.end());
    return words;
}

std::string EventLine(const OVARN_EVENT& event, bool json) {
    if (!json) return "event: " + EventText(event);
    return Json{{"event", EventToJson(event)}}.dump();
}

// --trace on one line traces that line's command, as --json on a line
// formats only its output; the later lines are not traced.
class LineTrace {
public:
    // A null sim_ stands for "off": neither the constructor nor the destructor then touches the
    // trace sink.
    LineTrace(SimWorld& sim, bool on) : sim_(on ? &sim : nullptr) {
        if (sim_ != nullptr) static_cast<void>(sim_->TraceToStandardError());
    }
    ~LineTrace() {
        if (sim_ != nullptr) sim_->TraceDiscard();
    }
    LineTrace(const LineTrace&) = delete;
    LineTrace& operator=(const LineTrace&) = delete;

private:
    SimWorld* sim_;
};

class Shell {
public:
    explicit Shell(Context& context) : context_(context) {
        // Without a registration (the management library refused it) the
        // shell still runs; the commands that need events report why.
        try {
            // When this throws, events_ stays empty: RunLine then passes a null subscription,
            // Sleep only waits, and PendingEvents gives no lines.
            events_.emplace();
        } catch (const OperationFailed&) {
        }
    }

    // The next line, after showing what `pending` gives; nothing at the end.
    using LineSource = std::function<std::optional<std::string>(const PendingLines& pending)>;

    // The source gets `pending` so that it can show events while it waits for a line. The result
    // is the last nonzero status: a later success does not reset it, so statuses 0, 2, 0 give 2.
    int Run(const LineSource& next) {
        const PendingLines pending = [this] { return PendingEvents(); };
        while (const std::optional<std::string> line = next(pending)) {
            // The flag stays up until it is lowered here; a Ctrl-C from the line before would
            // otherwise end the next sleep before it waits.
            ClearInterrupt();
            std::vector<std::string> words;
            try {
                words = ShellWords(*line);
            } catch (const UsageError& error) {
                // The line never reached the parser, so a --json on it is unknown and the shell's
                // own setting decides the format.
                PrintLines(PendingEvents());
                lastFailure_ = ReportUsageError(error.what(), context_.options.json, "", true);
                continue;
            }
            // These lines skip the drain below and leave the status alone; queued events wait for
            // the next drain.
            if (words.empty() || words.front().starts_with("#")) continue;
            if (words.front() == "quit" || words.front() == "exit") break;
            // What arrived while the line was typed comes before its output.
            PrintLines(PendingEvents());
            const int status = RunLine(words);
            if (status != 0) lastFailure_ = status;
        }
        // Last chance to show what is still queued: the queue goes when the Shell is destroyed.
        PrintLines(PendingEvents());
        return lastFailure_;
    }

private:
    int RunLine(const std::vector<std::string>& words) {
        const bool json = context_.options.json;
        if (words.front() == "sleep") return Sleep(words);
        // Each line works on its own copy, so an option given on one line does not carry over to
        // the next.
        GlobalOptions options = context_.options;
        // The world and the libraries are the shell's from its start: a
        // line that names either is refused, not quietly run without it.
        options.scenario.clear();
        options.standIns = false;
        Selection selection;
        if (const std::optional<int> status = ParseArguments(words, options, selection, true)) return *status;
        // Cleared before the parse, so a value here can only have come from this line.
        if (!options.scenario.empty())
            return ReportUsageError("--scenario: the shell's world is chosen when it starts (wfdctl --scenario FILE shell)", json,
                                    selection.name, true);
        if (options.standIns)
            return ReportUsageError("--stand-ins: the shell's libraries are chosen when it starts (wfdctl --stand-ins shell)", json,
                                    selection.name, true);
        // It was false only to detect the flag on this line; the command gets the shell's real
        // setting back.
        options.standIns = context_.options.standIns;
        if (selection.shell) {
            const std::string message = selection.name == "shell"
                                            ? std::string("shell: this is the shell already")
                                            : fmt::format("{}: runs as a shell session of its own, not inside one (wfdctl {})",
                                                          selection.name, selection.name);
            return ReportUsageError(message, json, selection.name, true);
        }
        // Lives until RunSelected has returned. It stays off when the shell itself traces, because
        // its destructor discards the trace and would silence the shell's for all later lines.
        const LineTrace trace(context_.sim, options.trace && !context_.options.trace);
        Context context{options, context_.sim, events_ ? &*events_ : nullptr};
        return RunSelected(selection, context, true);
    }

    // "sleep MS": waits, printing the events as they arrive.
    int Sleep(const std::vector<std::string>& words) {
        std::uint32_t ms = 0;
        const bool valid = words.size() == 2 &&
                           std::from_chars(words[1].data(), words[1].data() + words[1].size(), ms).ptr ==
                               words[1].data() + words[1].size() &&
                           !words[1].empty();
        if (!valid) return ReportUsageError("sleep: give the time to wait in milliseconds (sleep 500)", context_.options.json, "sleep", true);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!Interrupted()) {
            const auto now = std::chrono::steady_clock::now();
            if (now >= deadline) break;
            // Slices of at most 100 ms let the loop notice Ctrl-C soon. The cast rounds down, so 1
            // ms is added: with 0.4 ms left it gives 0, and the loop would spin without waiting
            // until the deadline. With 250 ms left the wait is 100 ms.
            const auto wait = std::min<std::chrono::milliseconds>(std::chrono::milliseconds(100),
                                                                  std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now) +
                                                                      std::chrono::milliseconds(1));
            if (!events_) {
                std::this_thread::sleep_for(wait);
                continue;
            }
            // An event ends the wait early; the loop then works out the rest from the fixed
            // deadline, so events do not lengthen the sleep.
            if (const std::optional<ReceivedEvent> received = events_->Next(wait))
                PrintLines({EventLine(received->event, context_.options.json)});
        }
        // A sleep cut short by Ctrl-C also ends here and does not count as a failure.
        return 0;
    }

    std::vector<std::string> PendingEvents() {
        std::vector<std::string> lines;
        if (!events_) return lines;
        // A zero timeout takes only what is already queued, so this does not wait for events to
        // come.
        while (const std::optional<ReceivedEvent> received = events_->Next(std::chrono::milliseconds(0)))
            lines.push_back(EventLine(received->event, context_.options.json));
        return lines;
    }

public:
    static void PrintLines(const std::vector<std::string>& lines) {
        for (const std::string& line : lines) {
            std::fwrite(line.data(), 1, line.size(), stdout);
            std::fputc('\n', stdout);
        }
        // Redirected output is usually buffered in full; flushing shows events and echoed lines at
        // once and keeps them in order with standard error.
        std::fflush(stdout);
    }

private:
    Context& context_;
    std::optional<EventSubscription> events_;
    int lastFailure_ = 0;
};
}  // namespace

int RunShell(Context& context) {
    LineReader reader(kPrompt, CommandWords());
    // The reader is declared first and outlives the temporary Shell, whose loop calls it by
    // reference.
    return Shell(context).Run([&reader](const PendingLines& pending) { return reader.Next(pending); });
}

int RunShellLines(Context& context, const std::vector<std::string>& lines) {
    const bool json = context.options.json;
    std::size_t next = 0;
    return Shell(context).Run([&](const PendingLines& pending) -> std::optional<std::string> {
        // Comes before the end check, so events that arrived during the last command are shown
        // too, and ahead of the next prompt.
        Shell::PrintLines(pending());
        if (next == lines.size()) return std::nullopt;
        const std::string& line = lines[next++];
        // `next` has already moved on, so 1 means the first line, which gets no blank line before
        // it. With --json nothing is echoed, which keeps prompts out of the documents.
        if (!json) Shell::PrintLines(next > 1 ? std::vector<std::string>{"", kPrompt + line} : std::vector<std::string>{kPrompt + line});
        return line;
    });
}

void AddSessionCommands(CLI::App& app, Selection& selection) {
    CLI::App* help = app.add_subcommand("help", "Show the help of wfdctl, or of a command (help ies set)");
    help->allow_extras();
    // Shown in the help's own usage; the words are read before any parse.
    help->add_option("command", "The words of a command, as after wfdctl (ies set)")->expected(0, -1);
    CLI::App* shell = app.add_subcommand(
        "shell",
        "Read commands from standard input, one per line, with the same syntax, all in one world; events that arrive "
        "meanwhile are printed between them. A line may also be 'sleep MS' (wait, printing events), 'quit', or a '#' "
        "comment. Exit status: 0, or that of the last command that failed");
    // Runs during a parse that selects "shell", so `selection` must still exist then. RunLine
    // checks the flag to refuse a shell inside a shell.
    shell->callback([&selection] {
        selection.name = "shell";
        selection.shell = true;
    });
}

}  // namespace wfdctl
