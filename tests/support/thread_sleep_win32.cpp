// Windows shows no thread's wait in a form a test can read cheaply: the
// tests fall back to their fixed moment.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "support/thread_sleep.h"

namespace vellox::test {

std::int64_t SystemThreadId() { return static_cast<std::int64_t>(GetCurrentThreadId()); }
std::int64_t SystemProcessId() { return static_cast<std::int64_t>(GetCurrentProcessId()); }

Asleep AsleepIn(std::int64_t, std::int64_t, SleepKind) { return Asleep::kNotShown; }

}  // namespace vellox::test
