// The command words of a command line ("ies set", "scenario check"),
// checked against the commands wfdctl has before CLI11 parses the line, so
// that an unknown command is named, with the nearest known one.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <CLI/CLI.hpp>

namespace wfdctl {

// The commands that `words` names, from the top of `app` down, and where
// the first command word is in `args` (args.size() when there is none).
struct CommandPath {
    std::vector<CLI::App*> commands;
    std::size_t firstWord = 0;
};

// Walks `args` (in order, without the program name): global options (with
// their values) are skipped, then each word must name a command of the one
// before it for as long as that one has commands of its own. Throws
// UsageError for a word that names none: "unknown command \"frobnicate\"",
// with the nearest command or the list of them.
CommandPath FollowCommandWords(CLI::App& app, const std::vector<std::string>& args);

// The name among `names` nearest to `word` by edit distance, when it is
// near enough to be a likely typing mistake; empty otherwise.
std::string NearestName(std::string_view word, const std::vector<std::string>& names);

}  // namespace wfdctl
