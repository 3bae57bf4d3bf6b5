// wfdctl shell: commands from standard input, one per line, with the
// command line's syntax, all in one simulated world and against one
// initialised library. Events that arrive in between are printed between
// the commands.
#pragma once

#include "commands.h"

namespace wfdctl {

// Runs lines until the end of input or "quit". Returns 0 when every
// command succeeded, else the exit status of the last one that failed.
int RunShell(Context& context);

}  // namespace wfdctl
