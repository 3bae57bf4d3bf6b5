// Call counters that many threads bump at once: each thread counts on a
// stripe (a cache line) of its own, so that counting does not pass one line
// from processor to processor on every call. A total is the sum of the
// stripes; a reset that races with counting may keep a call counted then.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace sim {

template <std::size_t Kinds>
class StripedCounters {
public:
    void Add(std::size_t which) { stripes_[Mine()].counts[which].fetch_add(1, std::memory_order_relaxed); }

    std::uint32_t Total(std::size_t which) const {
        std::uint32_t total = 0;
        for (const Stripe& stripe : stripes_) total += stripe.counts[which].load(std::memory_order_relaxed);
        return total;
    }

    void Reset() {
        for (Stripe& stripe : stripes_) {
            for (auto& count : stripe.counts) count.store(0, std::memory_order_relaxed);
        }
    }

private:
    static constexpr std::size_t kStripes = 16;
    struct alignas(64) Stripe {
        std::atomic<std::uint32_t> counts[Kinds] = {};
    };
    static_assert(sizeof(Stripe) == 64, "one stripe, one cache line");

    // Threads take the stripes in turn as they first count.
    static std::size_t Mine() {
        static std::atomic<std::size_t> next{0};
        thread_local const std::size_t mine = next.fetch_add(1, std::memory_order_relaxed) % kStripes;
        return mine;
    }

    Stripe stripes_[kStripes];
};

}  // namespace sim
