// A line of the shell as the words of a command line.
#pragma once

#include <string>
#include <vector>

namespace wfdctl {

// The words of `line`, split as a command line is (double quotes group);
// empty words are dropped, so a blank line has none. Unless the line is a
// "#" comment, throws UsageError for
// a quote that opens a word and is never closed ("unbalanced quote: the \"
// at column 9 is never closed"), or a closing quote with more of the word
// after it: CLI11's splitting would take the first as closed at the end of
// the line and drop a character after the second, running another command
// than the one typed.
std::vector<std::string> ShellWords(std::string line);

}  // namespace wfdctl
