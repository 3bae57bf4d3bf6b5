// isatty and SIGINT; both available through the C runtime on Linux and on
// Windows (mingw-w64's unistd.h maps isatty onto the CRT's).
#include "terminal.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>

namespace wfdctl {

namespace {
volatile std::sig_atomic_t g_interrupted = 0;

extern "C" void OnInterrupt(int) { g_interrupted = 1; }
}  // namespace

bool StderrIsTerminal() { return isatty(fileno(stderr)) != 0; }

void CatchInterrupt() { std::signal(SIGINT, OnInterrupt); }

bool Interrupted() { return g_interrupted != 0; }

void ClearInterrupt() { g_interrupted = 0; }

}  // namespace wfdctl
