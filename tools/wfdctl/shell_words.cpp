// ShellWords: CLI11's own splitting, so a shell line reads as the command
// line would, once the line's quotes are known to be ones it reads as typed.
#include "shell_words.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include "errors.h"

namespace wfdctl {

namespace {
constexpr std::string_view kQuotes = "\"'`";

bool Blank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Walks the words as CLI11's split_up does: a quote that begins a word
// groups up to the same quote not preceded by a backslash, and the word
// ends there; any other word ends at a blank. `column` counts from 1 in
// the line as typed.
void CheckQuotes(std::string_view line) {
    std::size_t i = 0;
    while (i < line.size()) {
        if (Blank(line[i])) {
            ++i;
            continue;
        }
        if (kQuotes.find(line[i]) == std::string_view::npos) {
            while (i < line.size() && !Blank(line[i])) ++i;
            continue;
        }
        const char quote = line[i];
        std::size_t end = line.find(quote, i + 1);
        while (end != std::string_view::npos && line[end - 1] == '\\') end = line.find(quote, end + 1);
        if (end == std::string_view::npos)
            throw UsageError(fmt::format("unbalanced quote: the {} at column {} is never closed", quote, i + 1));
        if (end + 1 < line.size() && !Blank(line[end + 1]))
            throw UsageError(fmt::format("the quote {} that closes at column {} must end its word: put a blank after it", quote,
                                         end + 1));
        i = end + 1;
    }
}
}  // namespace

std::vector<std::string> ShellWords(std::string line) {
    const std::size_t first = line.find_first_not_of(" \t\r\n\v\f");
    // A comment is not read for quotes ("# don't").
    if (first == std::string::npos || line[first] != '#') {
        // No word of a command line can hold a NUL: taken into one, it
        // would end the word wherever a C string is made of it (a file
        // name, a message), so the line is refused whole.
        if (const std::size_t nul = line.find('\0'); nul != std::string::npos)
            throw UsageError(fmt::format("a NUL byte at column {}, which no word can hold: \"{}\"", nul + 1, VisibleText(line)));
        CheckQuotes(line);
    }
    CLI::detail::trim(line);
    std::vector<std::string> words = line.empty() ? std::vector<std::string>() : CLI::detail::split_up(line);
    words.erase(std::remove(words.begin(), words.end(), std::string()), words.end());
    return words;
}

}  // namespace wfdctl
