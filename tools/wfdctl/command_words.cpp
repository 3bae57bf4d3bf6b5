// Command words and the nearest name (Levenshtein distance, two rows).
#include "command_words.h"

#include <algorithm>
#include <numeric>

#include <fmt/format.h>

#include "errors.h"

namespace wfdctl {

namespace {
std::size_t EditDistance(std::string_view a, std::string_view b) {
    std::vector<std::size_t> previous(b.size() + 1);
    std::vector<std::size_t> current(b.size() + 1);
    std::iota(previous.begin(), previous.end(), std::size_t{0});
    for (std::size_t i = 1; i <= a.size(); ++i) {
        current[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t substitution = previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, substitution});
        }
        std::swap(previous, current);
    }
    return previous[b.size()];
}

std::vector<std::string> CommandNames(CLI::App& app) {
    std::vector<std::string> names;
    for (const CLI::App* command : app.get_subcommands([](CLI::App*) { return true; })) names.push_back(command->get_name());
    return names;
}

CLI::App* FindCommand(CLI::App& app, const std::string& name) {
    const std::vector<CLI::App*> found = app.get_subcommands([&](CLI::App* command) { return command->check_name(name); });
    return found.empty() ? nullptr : found.front();
}

// The option's value, when it takes one and it is not joined by '='.
bool TakesSeparateValue(const CLI::App& app, const std::string& token) {
    if (token.find('=') != std::string::npos) return false;
    const CLI::Option* option = app.get_option_no_throw(token);
    return option != nullptr && option->get_items_expected_min() > 0;
}
}  // namespace

std::string NearestName(std::string_view word, const std::vector<std::string>& names) {
    std::string best;
    std::size_t bestDistance = SIZE_MAX;
    for (const std::string& name : names) {
        // A prefix ("dis" for "discover") is as near as a name gets.
        const std::size_t distance = name.starts_with(word) && !word.empty() ? 0 : EditDistance(word, name);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = name;
        }
    }
    // Near enough: two letters wrong, or a third of a longer word, never
    // more than three.
    const std::size_t allowed = std::min<std::size_t>(3, std::max<std::size_t>(2, word.size() / 3));
    return bestDistance <= allowed ? best : std::string();
}

CommandPath FollowCommandWords(CLI::App& app, const std::vector<std::string>& args) {
    CommandPath path;
    CLI::App* current = &app;
    std::size_t i = 0;
    bool first = true;
    while (i < args.size()) {
        const std::string& token = args[i];
        if (token.starts_with("-")) {
            // Only the options before the first command word are skipped:
            // once a command without commands of its own is reached, the rest
            // is its arguments.
            if (TakesSeparateValue(*current, token)) ++i;
            ++i;
            continue;
        }
        const std::vector<std::string> names = CommandNames(*current);
        if (names.empty()) break;
        CLI::App* next = FindCommand(*current, token);
        if (next == nullptr) {
            const std::string where = current == &app ? std::string() : fmt::format(" of \"{}\"", current->get_name());
            std::string known;
            for (const CLI::App* command : path.commands) known += (known.empty() ? "" : " ") + command->get_name();
            const std::string nearest = NearestName(token, names);
            if (!nearest.empty())
                throw UnknownCommand(fmt::format("unknown command \"{}\"{}; did you mean \"{}\"? (see wfdctl help)", token, where, nearest),
                                     known);
            std::string list;
            for (const std::string& name : names) list += fmt::format("{}{}", list.empty() ? "" : ", ", name);
            throw UnknownCommand(fmt::format("unknown command \"{}\"{}; the commands are: {}", token, where, list), known);
        }
        if (first) path.firstWord = i;
        first = false;
        path.commands.push_back(next);
        current = next;
        ++i;
    }
    if (first) path.firstWord = args.size();
    return path;
}

}  // namespace wfdctl
