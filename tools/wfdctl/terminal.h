// The terminal and the interrupt key: whether standard error is a terminal
// (for the live progress line), and a flag that Ctrl-C raises so that
// long-running commands stop cleanly, deregistering and uninitialising.
#pragma once

namespace wfdctl {

bool StderrIsTerminal();

// Installs the interrupt handler; Interrupted() is true once Ctrl-C came.
void CatchInterrupt();
bool Interrupted();
// Lowers the flag again: the shell runs its next command after a Ctrl-C
// that stopped the one before.
void ClearInterrupt();

}  // namespace wfdctl
