// LineReader: the editor when there is one, else std::getline.
#include "line_reader.h"

#include <cstdio>
#include <iostream>

#include "line_editor.h"
#include "terminal.h"

namespace wfdctl {

namespace {
void Show(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
    }
    std::fflush(stdout);
}
}  // namespace

LineReader::LineReader(const std::string& prompt, CompletionWords words)
    : prompt_(prompt), terminal_(StdinIsTerminal()) {
    if (terminal_) editor_ = OpenLineEditor(prompt_, words);
}

// Defined here, where LineEditor is complete: the header only declares it, and unique_ptr needs
// the whole type to delete it.
LineReader::~LineReader() = default;

std::optional<std::string> LineReader::Next(const PendingLines& pending) {
    if (editor_) return editor_->Next(pending);
    Show(pending());
    // Reached on a terminal only when OpenLineEditor gave null; the flush is needed because the
    // prompt ends without a newline.
    if (terminal_) {
        std::fwrite(prompt_.data(), 1, prompt_.size(), stdout);
        std::fflush(stdout);
    }
    std::string line;
    if (!std::getline(std::cin, line)) return std::nullopt;
    // getline removes only the '\n', so "help\r\n" arrives as "help\r" and leaves as "help".
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

}  // namespace wfdctl
