// The terminal and the interrupt key: whether standard input is a terminal
// (for the shell's prompt) and standard error one (for the live progress
// line), and a flag that Ctrl-C raises so that long-running commands stop
// cleanly, deregistering and uninitialising. The two terminal checks are the
// platform's (terminal_posix.cpp, terminal_windows.cpp, chosen by CMake).
#pragma once

namespace wfdctl {

bool StdinIsTerminal();
bool StderrIsTerminal();

// Installs the interrupt handler; Interrupted() is true once Ctrl-C came.
void CatchInterrupt();
bool Interrupted();
// Lowers the flag again: the shell runs its next command after a Ctrl-C
// that stopped the one before.
void ClearInterrupt();

}  // namespace wfdctl
