// The process and thread ids of a trace record, which the platform reads
// from the system once and keeps: they must still be the system's own, in
// every thread, and in a fork child (forked from any thread) the child's.
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <thread>

#include <gtest/gtest.h>

#include "platform/platform.h"

namespace {

using vellox::platform::ProcessId;
using vellox::platform::ThreadId;

std::uint32_t SystemThreadId() { return static_cast<std::uint32_t>(syscall(SYS_gettid)); }

// True when ids read twice in this thread are the system's.
bool IdsAreTheSystems() {
    for (int read = 0; read < 2; ++read) {
        if (ProcessId() != static_cast<std::uint32_t>(getpid())) return false;
        if (ThreadId() != SystemThreadId()) return false;
    }
    return true;
}

TEST(IdsPosix, AreTheSystemsInEveryThread) {
    EXPECT_TRUE(IdsAreTheSystems());
    bool other = false;
    std::thread([&] { other = IdsAreTheSystems(); }).join();
    EXPECT_TRUE(other);
    EXPECT_TRUE(IdsAreTheSystems());
}

// Forks from the calling thread after its ids were read; the child exits 0
// when its ids are its own (and, if `childThread`, those of a thread it
// starts), and the parent's stay the parent's. A child of a process with
// several threads starts none: ThreadSanitizer does not support that.
void ExpectChildHasItsOwnIds(bool childThread) {
    ASSERT_TRUE(IdsAreTheSystems());
    const std::uint32_t parentProcess = ProcessId();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const bool own = IdsAreTheSystems() && ProcessId() != parentProcess;
        bool threadOwn = true;
        if (childThread) std::thread([&] { threadOwn = IdsAreTheSystems(); }).join();
        _exit(own && threadOwn ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the fork child reported its parent's ids";
    EXPECT_TRUE(IdsAreTheSystems());
}

TEST(IdsPosix, ForkChildReadsItsOwn) { ExpectChildHasItsOwnIds(true); }

TEST(IdsPosix, ForkChildOfAnotherThreadReadsItsOwn) {
    std::thread([] { ExpectChildHasItsOwnIds(false); }).join();
}

}  // namespace
