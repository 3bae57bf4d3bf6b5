// Waiting for a condition that another thread brings about without telling
// anyone: a few yields first, then sleeps that grow to a millisecond. The
// waits it serves (for a management call or a delivery in progress) are
// rare and short. It keeps no static state: libstdc++'s atomic wait would
// add a process-unique symbol that makes the shared library impossible to
// unload.
#pragma once

#include <algorithm>
#include <chrono>
#include <thread>

namespace vellox::events {

template <typename Done>
void WaitUntil(Done done) {
    constexpr int kYields = 64;
    constexpr std::chrono::microseconds kLongestPause{1000};
    std::chrono::microseconds pause{10};
    for (int round = 0; !done(); ++round) {
        if (round < kYields) {
            std::this_thread::yield();
        } else {
            std::this_thread::sleep_for(pause);
            pause = std::min(pause * 2, kLongestPause);
        }
    }
}

}  // namespace vellox::events
