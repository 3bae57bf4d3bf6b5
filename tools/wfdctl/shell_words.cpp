// ShellWords: CLI11's own splitting, so a shell line reads as the command
// line would.
#include "shell_words.h"

#include <algorithm>

#include <CLI/CLI.hpp>

namespace wfdctl {

std::vector<std::string> ShellWords(std::string line) {
    CLI::detail::trim(line);
    std::vector<std::string> words = line.empty() ? std::vector<std::string>() : CLI::detail::split_up(line);
    words.erase(std::remove(words.begin(), words.end(), std::string()), words.end());
    return words;
}

}  // namespace wfdctl
