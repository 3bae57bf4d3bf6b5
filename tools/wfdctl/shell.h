// wfdctl shell: commands from standard input, one per line, with the
// command line's syntax, all in one simulated world and against one
// initialised library. Events that arrive in between are printed between
// the commands.
#pragma once

#include <string>
#include <vector>

#include "commands.h"

namespace wfdctl {

// Runs lines until the end of input or "quit". Returns 0 when every
// command succeeded, else the exit status of the last one that failed.
int RunShell(Context& context);

// Runs `lines` as the shell runs standard input's; in text mode each line
// is first shown after the shell's prompt, a blank line before each but
// the first, so that the output reads as the session it is.
int RunShellLines(Context& context, const std::vector<std::string>& lines);

}  // namespace wfdctl
