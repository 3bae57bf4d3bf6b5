// Linux shows each thread's system call and state under /proc.
#include "support/thread_sleep.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace vellox::test {
namespace {

// A short file of the kernel's, read whole; nothing when unreadable.
std::optional<std::string> Contents(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    char buffer[512];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    close(fd);
    if (got <= 0) return std::nullopt;
    return std::string(buffer, static_cast<std::size_t>(got));
}

}  // namespace

std::int64_t SystemThreadId() { return static_cast<std::int64_t>(syscall(SYS_gettid)); }
std::int64_t SystemProcessId() { return static_cast<std::int64_t>(getpid()); }

// The call is read twice around the thread's state, so that a thread caught
// between entering the call and sleeping in it does not count.
Asleep AsleepIn(std::int64_t process, std::int64_t thread, SleepKind kind) {
    const std::string task = "/proc/" + std::to_string(process) + "/task/" + std::to_string(thread);
    const auto calls = [kind](long number) {
        switch (kind) {
        case SleepKind::kLock:
            return number == SYS_futex;
        case SleepKind::kFileLock:
            return number == SYS_flock;
        case SleepKind::kPause:
            return number == SYS_nanosleep || number == SYS_clock_nanosleep;
        }
        return false;
    };
    // "<number> <arguments...>", or "running".
    const auto inCall = [&]() -> std::optional<bool> {
        const std::optional<std::string> call = Contents(task + "/syscall");
        if (!call) return std::nullopt;
        char* end = nullptr;
        const long number = std::strtol(call->c_str(), &end, 10);
        return end != call->c_str() && *end == ' ' && calls(number);
    };
    // "<id> (<name>) <state> ...": the name may hold spaces and brackets.
    const auto sleeping = [&] {
        const std::string stat = Contents(task + "/stat").value_or("");
        const std::size_t close = stat.rfind(')');
        return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'S';
    };
    const std::optional<bool> before = inCall();
    if (!before) return Asleep::kNotShown;
    if (!*before || !sleeping()) return Asleep::kNo;
    return inCall().value_or(false) ? Asleep::kYes : Asleep::kNo;
}

}  // namespace vellox::test
