// Whether a thread that must be kept out of something got in, asked at the
// moment that decides it: once the thread sleeps in the system's wait for a
// lock it stays out until woken, however slowly a loaded machine got it
// there. A look after a fixed moment instead would pass a fault whenever
// the machine was slower than the guess.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

namespace vellox::test {

// The system's ids of the calling thread and process.
std::int64_t SystemThreadId();
std::int64_t SystemProcessId();

// The wait a thread is expected to sleep in: a lock of its own process
// (a futex on Linux), a file lock (flock), or a timed pause of its own, as
// a wait that looks again and again at a condition takes between looks.
enum class SleepKind { kLock, kFileLock, kPause };

enum class Asleep { kYes, kNo, kNotShown };

// Whether thread `thread` of process `process` sleeps in such a wait now.
// kNotShown where the system does not tell (Windows here).
Asleep AsleepIn(std::int64_t process, std::int64_t thread, SleepKind kind);

// Whether `gotIn()` comes true before the thread (its id stored in
// `thread` by the thread itself; 0 until then) falls asleep in the wait of
// `kind`. A generous bound ends a wait that reaches neither; where the
// system does not show threads' waits, `moment` is all there is.
template <typename GotIn>
bool InBeforeAsleep(std::int64_t process, const std::atomic<std::int64_t>& thread, SleepKind kind,
                    std::chrono::milliseconds moment, GotIn gotIn) {
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!gotIn() && std::chrono::steady_clock::now() < bound) {
        const std::int64_t id = thread.load();
        if (id != 0) {
            const Asleep asleep = AsleepIn(process, id, kind);
            if (asleep == Asleep::kYes) break;
            if (asleep == Asleep::kNotShown) {
                const auto until = std::chrono::steady_clock::now() + moment;
                while (!gotIn() && std::chrono::steady_clock::now() < until) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                break;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return gotIn();
}

// The same for a thread of this process.
template <typename GotIn>
bool InBeforeAsleep(const std::atomic<std::int64_t>& thread, SleepKind kind, std::chrono::milliseconds moment,
                    GotIn gotIn) {
    return InBeforeAsleep(SystemProcessId(), thread, kind, moment, gotIn);
}

}  // namespace vellox::test
