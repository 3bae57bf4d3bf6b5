// The command words of a command line ("ies set", "scenario check"),
// checked against the commands wfdctl has before CLI11 parses the line, so
// that an unknown command is named, with the nearest known one.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <CLI/CLI.hpp>

#include "errors.h"

namespace wfdctl {

// A word that names no command: the message, and the command words before
// it ("ies" for "ies sett"; empty at the top), which name the command in a
// JSON error document.
class UnknownCommand : public UsageError {
public:
    UnknownCommand(const std::string& message, std::string known) : UsageError(message), known_(std::move(known)) {}
    const std::string& Known() const { return known_; }

private:
    std::string known_;
};

// The commands that `words` names, from the top of `app` down, and where
// the first command word is in `args` (args.size() when there is none).
struct CommandPath {
    std::vector<CLI::App*> commands;
    std::size_t firstWord = 0;
};

// Walks `args` (in order, without the program name): global options (with
// their values) are skipped, then each word must name a command of the one
// before it for as long as that one has commands of its own. Throws
// UnknownCommand for a word that names none: "unknown command \"frobnicate\"",
// with the nearest command or the list of them.
CommandPath FollowCommandWords(CLI::App& app, const std::vector<std::string>& args);

// The name among `names` nearest to `word` by edit distance, when it is
// near enough to be a likely typing mistake; empty otherwise.
std::string NearestName(std::string_view word, const std::vector<std::string>& names);

}  // namespace wfdctl
