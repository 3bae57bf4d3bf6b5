// Terminals on POSIX systems: isatty.
#include <unistd.h>

#include "terminal.h"

namespace wfdctl {

bool StdinIsTerminal() { return isatty(STDIN_FILENO) != 0; }

bool StderrIsTerminal() { return isatty(STDERR_FILENO) != 0; }

}  // namespace wfdctl
