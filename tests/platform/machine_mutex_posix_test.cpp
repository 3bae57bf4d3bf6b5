// The Linux machine-wide mutex as other processes and other files see it:
// the process keeps its lock file open, and still waits for a holder in
// another process, gets it when that holder dies, refuses a planted file or
// link, follows the name when the file it holds open is replaced, and a
// fork child does not share its parent's lock.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "support/thread_sleep.h"

namespace {

using vellox::platform::MachineMutex;
using vellox::test::InBeforeAsleep;
using vellox::test::SleepKind;

// Long enough for a thread that is not held back to get in, where the
// kernel does not show that it sleeps.
constexpr std::chrono::milliseconds kMoment{300};

std::string UniqueName(const char* what) {
    return std::string("Global\\VELLOX_POSIX_TEST_") + what + "_" + std::to_string(getpid());
}

// Where the platform keeps the mutex of `name` (names here need no
// character replaced).
std::string LockPath(const std::string& name) {
    const std::string folder = access("/dev/shm", W_OK | X_OK) == 0 ? "/dev/shm" : "/tmp";
    return folder + "/vellox-" + name.substr(name.rfind('\\') + 1) + ".lock";
}

// Removes what a test left at the lock path, before and after it.
class LockFile {
public:
    explicit LockFile(std::string name) : name_(std::move(name)), path_(LockPath(name_)) { Remove(); }
    ~LockFile() { Remove(); }
    LockFile(const LockFile&) = delete;
    LockFile& operator=(const LockFile&) = delete;

    const char* Name() const { return name_.c_str(); }
    const std::string& Path() const { return path_; }
    void Remove() const {
        if (unlink(path_.c_str()) != 0) rmdir(path_.c_str());
    }

private:
    std::string name_;
    std::string path_;
};

// True when a byte arrives on fd within `ms`.
bool Readable(int fd, int ms) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, ms) == 1;
}

char ReadByte(int fd) {
    char c = '?';
    return read(fd, &c, 1) == 1 ? c : '?';
}

// A process of its own that takes the mutex, says whether it holds it
// ('h' or 'n'), and then lets go when told, or is killed holding it.
class OtherProcessHolding {
public:
    explicit OtherProcessHolding(const char* name) {
        int toParent[2];
        int toChild[2];
        if (pipe(toParent) != 0 || pipe(toChild) != 0) std::abort();
        pid_ = fork();
        if (pid_ == 0) {
            close(toParent[0]);
            close(toChild[1]);
            {
                MachineMutex m(name);
                const char said = m.Held() ? 'h' : 'n';
                if (write(toParent[1], &said, 1) != 1) _exit(2);
                static_cast<void>(ReadByte(toChild[0]));
            }
            _exit(0);
        }
        close(toParent[1]);
        close(toChild[0]);
        fromChild_ = toParent[0];
        toChild_ = toChild[1];
    }
    ~OtherProcessHolding() {
        if (pid_ > 0) Release();
        close(fromChild_);
    }
    OtherProcessHolding(const OtherProcessHolding&) = delete;
    OtherProcessHolding& operator=(const OtherProcessHolding&) = delete;

    char AwaitTaken() { return ReadByte(fromChild_); }
    // The process lets go and ends; it must end of its own accord, with 0
    // (a holder that failed to take the mutex, or crashed letting go, does
    // not).
    void Release() {
        const char order = 'r';
        static_cast<void>(write(toChild_, &order, 1));
        close(toChild_);
        int status = 0;
        EXPECT_EQ(waitpid(pid_, &status, 0), pid_);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "the holding process ended with status " << status;
        pid_ = -1;
    }
    void KillHolding() {
        kill(pid_, SIGKILL);
        int status = 0;
        EXPECT_EQ(waitpid(pid_, &status, 0), pid_);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the holding process ended with status " << status;
        close(toChild_);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int fromChild_ = -1;
    int toChild_ = -1;
};

// Takes the mutex on another thread and reports when it is in.
class ThreadWaiting {
public:
    explicit ThreadWaiting(const char* name)
        : thread_([this, name] {
              id_.store(vellox::test::SystemThreadId());
              MachineMutex m(name);
              held_.store(m.Held());
              in_.store(true);
          }) {}
    ~ThreadWaiting() {
        if (thread_.joinable()) thread_.join();
    }
    ThreadWaiting(const ThreadWaiting&) = delete;
    ThreadWaiting& operator=(const ThreadWaiting&) = delete;

    // Whether the thread gets in before it falls asleep in the wait of
    // `kind` (a file lock for another process's hold, a lock for another
    // thread's), where it stays out until woken.
    bool InBeforeAsleepIn(SleepKind kind) {
        return InBeforeAsleep(id_, kind, kMoment, [this] { return in_.load(); });
    }
    bool JoinAndHeld() {
        thread_.join();
        return in_.load() && held_.load();
    }

private:
    std::atomic<std::int64_t> id_{0};
    std::atomic<bool> in_{false};
    std::atomic<bool> held_{false};
    std::thread thread_;
};

// The process has the name open already, as after its first fetch.
void TakeOnce(const char* name) {
    MachineMutex m(name);
    ASSERT_TRUE(m.Held());
}

// Another process takes the mutex; a thread here waits for it until that
// process lets go, and `meanwhile` runs while it waits.
void ExpectAThreadToWaitForAnotherProcess(const char* name, const std::function<void()>& meanwhile = [] {}) {
    OtherProcessHolding other(name);
    ASSERT_EQ(other.AwaitTaken(), 'h');
    ThreadWaiting waiting(name);
    EXPECT_FALSE(waiting.InBeforeAsleepIn(SleepKind::kFileLock)) << "got in while another process held the mutex";
    meanwhile();
    other.Release();
    EXPECT_TRUE(waiting.JoinAndHeld());
}

TEST(MachineMutexPosix, HolderInAnotherProcessKeepsThisOneWaiting) {
    const LockFile file(UniqueName("ACROSS"));
    TakeOnce(file.Name());
    ExpectAThreadToWaitForAnotherProcess(file.Name());
}

// The library's destructor closes the kept mutexes, and it runs at exit()
// too, while another thread may still be inside a list fetch: here one waits
// for a mutex that another process holds. Its record outlives the closing
// (under AddressSanitizer, a freed one is a use after free as soon as the
// wait ends), and the name works as before for whoever takes it next.
TEST(MachineMutexPosix, ClosingWhileAThreadWaitsLeavesItsRecordToIt) {
    const LockFile file(UniqueName("CLOSED"));
    TakeOnce(file.Name());
    ExpectAThreadToWaitForAnotherProcess(file.Name(), [] { vellox::platform::CloseMachineMutexes(); });
    ExpectAThreadToWaitForAnotherProcess(file.Name());
}

// The same while a thread of the process holds the mutex (a fetch under
// way at exit()): the holder lets go through its record, and the name works
// as before. Also run as a process of its own (see CMakeLists.txt), where
// this holder is the only one the process has made: a count of holders
// that lost this one would read none, and the record would be freed under
// it (AddressSanitizer: a use after free as it lets go).
TEST(MachineMutexPosix, ClosingWhileAThreadHoldsLeavesItsRecordToIt) {
    const LockFile file(UniqueName("HELD_CLOSED"));
    {
        const MachineMutex held(file.Name());
        ASSERT_TRUE(held.Held());
        vellox::platform::CloseMachineMutexes();
    }
    ExpectAThreadToWaitForAnotherProcess(file.Name());
}

TEST(MachineMutexPosix, HolderThatDiesReleasesIt) {
    const LockFile file(UniqueName("DEAD"));
    TakeOnce(file.Name());
    OtherProcessHolding other(file.Name());
    ASSERT_EQ(other.AwaitTaken(), 'h');
    other.KillHolding();

    ThreadWaiting waiting(file.Name());
    EXPECT_TRUE(waiting.JoinAndHeld());
}

TEST(MachineMutexPosix, ForkChildDoesNotShareTheParentsLock) {
    const LockFile file(UniqueName("FORK"));
    auto held = std::make_unique<MachineMutex>(file.Name());
    ASSERT_TRUE(held->Held());
    int toParent[2];
    ASSERT_EQ(pipe(toParent), 0);
    const pid_t child = fork();
    if (child == 0) {
        close(toParent[0]);
        // The holder inherited on the stack lets go in the child: that must
        // not let go of the parent's lock. Then the child's own holder must
        // wait for the parent.
        held.reset();
        char said = 'n';
        {
            MachineMutex own(file.Name());
            if (own.Held()) said = 'h';
        }
        _exit(write(toParent[1], &said, 1) == 1 ? 0 : 2);
    }
    close(toParent[1]);
    const std::atomic<std::int64_t> childThread{child};  // its one thread
    EXPECT_FALSE(InBeforeAsleep(child, childThread, SleepKind::kFileLock, kMoment,
                                [&] { return Readable(toParent[0], 0); }))
        << "the fork child got in while its parent held the mutex";
    // The parent's lock is still whole: another thread of it waits too.
    {
        ThreadWaiting waiting(file.Name());
        EXPECT_FALSE(waiting.InBeforeAsleepIn(SleepKind::kLock));
        held.reset();
        EXPECT_TRUE(waiting.JoinAndHeld());
    }
    EXPECT_EQ(ReadByte(toParent[0]), 'h');
    close(toParent[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(MachineMutexPosix, NameThatNowLeadsToAnotherFileIsFollowed) {
    const LockFile file(UniqueName("REPLACED"));
    TakeOnce(file.Name());
    // The file this process keeps open is removed, and another process
    // makes a new one under the name and holds it.
    file.Remove();
    OtherProcessHolding other(file.Name());
    ASSERT_EQ(other.AwaitTaken(), 'h');

    ThreadWaiting waiting(file.Name());
    EXPECT_FALSE(waiting.InBeforeAsleepIn(SleepKind::kFileLock)) << "held the removed file while another process held the name";
    other.Release();
    EXPECT_TRUE(waiting.JoinAndHeld());
}

struct Planted {
    const char* name;
    // Puts something other than a lock file of its own at `path`.
    bool (*plant)(const std::string& path);
};

bool PlantLink(const std::string& path) {
    const std::string target = path + ".target";
    const int fd = open(target.c_str(), O_CREAT | O_WRONLY, 0644);
    if (fd < 0) return false;
    close(fd);
    return symlink(target.c_str(), path.c_str()) == 0;
}

bool PlantDanglingLink(const std::string& path) { return symlink((path + ".absent").c_str(), path.c_str()) == 0; }

bool PlantSecondLink(const std::string& path) {
    const std::string other = path + ".target";
    const int fd = open(other.c_str(), O_CREAT | O_WRONLY, 0644);
    if (fd < 0) return false;
    close(fd);
    return link(other.c_str(), path.c_str()) == 0;
}

bool PlantFifo(const std::string& path) { return mkfifo(path.c_str(), 0666) == 0; }
bool PlantFolder(const std::string& path) { return mkdir(path.c_str(), 0777) == 0; }

class PlantedTest : public ::testing::TestWithParam<Planted> {};

TEST_P(PlantedTest, IsRefusedWithoutWaiting) {
    const LockFile file(UniqueName(GetParam().name));
    const std::string target = file.Path() + ".target";
    ASSERT_TRUE(GetParam().plant(file.Path()));

    {
        const MachineMutex m(file.Name());
        EXPECT_FALSE(m.Held());
    }
    // Refused again, the next time too; and nothing was made at the far
    // end of a link.
    const MachineMutex again(file.Name());
    EXPECT_FALSE(again.Held());
    struct stat st{};
    EXPECT_NE(stat((file.Path() + ".absent").c_str(), &st), 0);
    unlink(target.c_str());
}

INSTANTIATE_TEST_SUITE_P(Plants, PlantedTest,
                         ::testing::Values(Planted{.name = "LINK", .plant = &PlantLink},
                                           Planted{.name = "DANGLING_LINK", .plant = &PlantDanglingLink},
                                           Planted{.name = "SECOND_LINK", .plant = &PlantSecondLink},
                                           Planted{.name = "FIFO", .plant = &PlantFifo},
                                           Planted{.name = "FOLDER", .plant = &PlantFolder}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

}  // namespace
