// wfdctl whose standard output cannot take what it writes (a full device,
// a closed descriptor): the run fails and says why on standard error, so
// that a script does not take a missing document for a success.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct Finished {
    int exitCode = -1;
    std::string err;
};

enum class Stdout { kFull, kClosed };

// Runs ./wfdctl with `arguments`, standard input from /dev/null and
// standard output as `out` says.
Finished RunWithStdout(const std::vector<std::string>& arguments, Stdout out) {
    int errPipe[2];
    if (pipe(errPipe) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        const int in = open("/dev/null", O_RDONLY);
        dup2(in, STDIN_FILENO);
        if (out == Stdout::kFull) {
            const int full = open("/dev/full", O_WRONLY);
            dup2(full, STDOUT_FILENO);
        } else {
            close(STDOUT_FILENO);
        }
        dup2(errPipe[1], STDERR_FILENO);
        close(errPipe[0]);
        std::vector<char*> argv{const_cast<char*>("wfdctl")};
        for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        unsetenv("VELLOX_SIM_SCENARIO");
        execv("./wfdctl", argv.data());
        _exit(127);
    }
    close(errPipe[1]);
    Finished finished;
    char buffer[512];
    for (ssize_t got; (got = read(errPipe[0], buffer, sizeof buffer)) > 0;) finished.err.append(buffer, static_cast<std::size_t>(got));
    close(errPipe[0]);
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) finished.exitCode = WEXITSTATUS(status);
    return finished;
}

TEST(WfdctlOutput, AnOutputThatCannotBeWrittenFailsTheRun) {
    ASSERT_EQ(access("/dev/full", W_OK), 0);
    const std::vector<std::vector<std::string>> cases = {
        {"adapters"},
        {"--json", "dcm"},
        {"--help"},
        {"scenario", "default"},
    };
    for (const Stdout out : {Stdout::kFull, Stdout::kClosed}) {
        for (const std::vector<std::string>& arguments : cases) {
            SCOPED_TRACE(arguments.front() + (out == Stdout::kFull ? " > /dev/full" : " >&-"));
            const Finished run = RunWithStdout(arguments, out);
            EXPECT_EQ(run.exitCode, 1) << run.err;
            EXPECT_NE(run.err.find("wfdctl: cannot write standard output"), std::string::npos) << run.err;
        }
    }
    // A usage error keeps its own status.
    const Finished usage = RunWithStdout({"--json", "frobnicate"}, Stdout::kFull);
    EXPECT_EQ(usage.exitCode, 2) << usage.err;
}

}  // namespace
