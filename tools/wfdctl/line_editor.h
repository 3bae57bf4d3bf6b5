// The line editor behind LineReader on a terminal. One implementation per
// build, chosen by CMake: libedit's where the build has it, none elsewhere
// (then OpenLineEditor gives null and the lines are read as they are).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "line_reader.h"

namespace wfdctl {

class LineEditor {
public:
    virtual ~LineEditor() = default;
    // As LineReader::Next, for a terminal.
    virtual std::optional<std::string> Next(const PendingLines& pending) = 0;
};

// A line editor on the terminal of standard input; null without one.
std::unique_ptr<LineEditor> OpenLineEditor(const std::string& prompt, const CompletionWords& words);

}  // namespace wfdctl
