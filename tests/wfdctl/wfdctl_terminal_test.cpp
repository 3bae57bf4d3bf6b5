// wfdctl shell on a terminal (a pseudo-terminal of the test's): it prompts,
// completes command names with Tab and recalls earlier lines from its
// history. Linux builds with line editing only.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

namespace {

class Terminal {
public:
    Terminal() {
        pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
        if (pid_ == 0) {
            setenv("TERM", "dumb", 1);
            unsetenv("VELLOX_SIM_SCENARIO");
            execl("./wfdctl", "wfdctl", "shell", static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~Terminal() {
        if (master_ >= 0) close(master_);
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    bool Started() const { return pid_ > 0 && master_ >= 0; }

    void Type(const std::string& keys) { ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size())); }

    // Reads until `text` has appeared (since the last call) or 60 s passed:
    // ends as soon as it appears, however generous the bound for a loaded
    // machine running a sanitizer build.
    bool WaitFor(const std::string& text) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (seen_.find(text, from_) == std::string::npos) {
            if (std::chrono::steady_clock::now() > limit) return false;
            pollfd input{master_, POLLIN, 0};
            if (poll(&input, 1, 100) <= 0) continue;
            char buffer[4096];
            const ssize_t got = read(master_, buffer, sizeof(buffer));
            if (got <= 0) return false;
            seen_.append(buffer, static_cast<std::size_t>(got));
        }
        from_ = seen_.find(text, from_) + text.size();
        return true;
    }

    const std::string& Seen() const { return seen_; }

    int Wait() {
        int status = 0;
        if (waitpid(pid_, &status, 0) != pid_) return -1;
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
    int master_ = -1;
    std::string seen_;
    std::size_t from_ = 0;
};

TEST(WfdctlTerminal, PromptsCompletesCommandNamesAndRecallsTheHistory) {
    Terminal terminal;
    ASSERT_TRUE(terminal.Started());
    ASSERT_TRUE(terminal.WaitFor("wfdctl> ")) << terminal.Seen();
    // "ad" and Tab: the one command that begins so.
    terminal.Type("ad\t\r");
    ASSERT_TRUE(terminal.WaitFor("2 adapters; the peer-to-peer adapter is the first")) << terminal.Seen();
    ASSERT_TRUE(terminal.WaitFor("wfdctl> ")) << terminal.Seen();
    // A later word completes from its group: "ies g" and Tab is "ies get".
    terminal.Type("ies g\t\r");
    ASSERT_TRUE(terminal.WaitFor("15 bytes of WFD information elements")) << terminal.Seen();
    ASSERT_TRUE(terminal.WaitFor("wfdctl> ")) << terminal.Seen();
    // Up twice: the line before the last, adapters again.
    terminal.Type("\x1b[A\x1b[A\r");
    ASSERT_TRUE(terminal.WaitFor("2 adapters; the peer-to-peer adapter is the first")) << terminal.Seen();
    ASSERT_TRUE(terminal.WaitFor("wfdctl> ")) << terminal.Seen();
    terminal.Type("quit\r");
    EXPECT_EQ(terminal.Wait(), 0) << terminal.Seen();
}

}  // namespace
