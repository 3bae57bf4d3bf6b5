// The interrupt key through SIGINT, which the C runtime has on Linux and on
// Windows alike.
#include "terminal.h"

#include <csignal>

namespace wfdctl {

namespace {
volatile std::sig_atomic_t g_interrupted = 0;

extern "C" void OnInterrupt(int) { g_interrupted = 1; }
}  // namespace

void CatchInterrupt() { std::signal(SIGINT, OnInterrupt); }

bool Interrupted() { return g_interrupted != 0; }

void ClearInterrupt() { g_interrupted = 0; }

}  // namespace wfdctl
