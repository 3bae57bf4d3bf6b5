// Where the shell's lines come from: standard input, one command a line.
// With a terminal (and a build with line editing) the lines are edited with
// a prompt, a history and completion of command names, and lines waiting to
// be shown (events) appear while the prompt waits; otherwise the lines are
// read as they are, and waiting lines are shown before each read.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace wfdctl {

// What may follow a word when completing: the command names at the start
// of a line, and the names of each group's commands after its word.
struct CompletionWords {
    std::vector<std::string> first;
    std::vector<std::pair<std::string, std::vector<std::string>>> after;
};

// Lines to show now (may be none); asked for while waiting for input.
using PendingLines = std::function<std::vector<std::string>()>;

class LineEditor;

class LineReader {
public:
    LineReader(const std::string& prompt, CompletionWords words);
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // The next line without its end; nothing at the end of input (or when
    // Ctrl-C is pressed at the prompt).
    std::optional<std::string> Next(const PendingLines& pending);

private:
    std::string prompt_;
    bool terminal_;
    std::unique_ptr<LineEditor> editor_;  // null: lines as they are
};

}  // namespace wfdctl
