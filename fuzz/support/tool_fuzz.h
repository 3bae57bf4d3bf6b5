// What the harnesses of the tools' parsers share (they link the tools'
// code, not the library's): a check that aborts with what failed, and
// quiet standard streams, because the tools print what they read.
#pragma once

#include <fcntl.h>
#include <sanitizer/common_interface_defs.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace vellox::fuzz {

[[noreturn]] inline void ToolFail(const char* what, const char* file, int line) {
    std::fprintf(stderr, "\n*** invariant broken: %s (%s:%d)\n", what, file, line);
    std::abort();
}

#define TOOL_FUZZ_REQUIRE(condition, what)                                      \
    do {                                                                        \
        if (!(condition)) ::vellox::fuzz::ToolFail((what), __FILE__, __LINE__); \
    } while (0)

// Standard output goes nowhere from now on (libFuzzer writes to standard
// error only).
inline void DiscardStandardOutput() {
    std::fflush(stdout);
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
        dup2(null, 1);
        close(null);
    }
}

// Standard error goes nowhere while one lives, for code that reports its
// refusals there; the sanitizers' reports still reach the real one.
class QuietStandardError {
public:
    QuietStandardError() {
        static const int real = [] {
            const int fd = dup(2);
            __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<std::intptr_t>(fd)));
            return fd;
        }();
        real_ = real;
        std::fflush(stderr);
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, 2);
            close(null);
        }
    }
    ~QuietStandardError() {
        std::fflush(stderr);
        if (real_ >= 0) dup2(real_, 2);
    }
    QuietStandardError(const QuietStandardError&) = delete;
    QuietStandardError& operator=(const QuietStandardError&) = delete;

private:
    int real_ = -1;
};

}  // namespace vellox::fuzz
