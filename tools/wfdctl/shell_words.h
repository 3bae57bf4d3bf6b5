// A line of the shell as the words of a command line.
#pragma once

#include <string>
#include <vector>

namespace wfdctl {

// The words of `line`, split as a command line is (double quotes group);
// empty words are dropped, so a blank line has none.
std::vector<std::string> ShellWords(std::string line);

}  // namespace wfdctl
