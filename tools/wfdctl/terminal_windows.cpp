// Terminals on Windows: a console, which answers GetConsoleMode. The C
// runtime's isatty says yes for any character device (NUL too) and, under
// Wine, for a file redirected by a parent C runtime, where a prompt would
// end up in the output.
#include <windows.h>

#include "terminal.h"

namespace wfdctl {

namespace {
bool IsConsole(DWORD which) {
    DWORD mode = 0;
    const HANDLE handle = GetStdHandle(which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}
}  // namespace

bool StdinIsTerminal() { return IsConsole(STD_INPUT_HANDLE); }

bool StderrIsTerminal() { return IsConsole(STD_ERROR_HANDLE); }

}  // namespace wfdctl
