// Counters that many threads change at once: each thread counts on a
// stripe (a cache line) of its own, so that counting does not pass one line
// from processor to processor on every call. A value is the sum of the
// stripes; a reset that races with counting may leave such a count in.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace vellox::platform {

template <std::size_t Kinds, typename Count = std::uint32_t>
class StripedCounters {
public:
    // Counting orders nothing else by default; a user whose counts guard
    // something (who reads them to learn that no thread is inside) asks for
    // stronger orders.
    void Add(std::size_t which, Count amount = 1, std::memory_order order = std::memory_order_relaxed) {
        stripes_[Mine()].counts[which].fetch_add(amount, order);
    }

    Count Total(std::size_t which, std::memory_order order = std::memory_order_relaxed) const {
        Count total = 0;
        for (const Stripe& stripe : stripes_) total += stripe.counts[which].load(order);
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
        std::atomic<Count> counts[Kinds] = {};
    };
    static_assert(sizeof(std::atomic<Count>) * Kinds <= 64, "one stripe, one cache line");

    // Threads take the stripes in turn as they first count.
    static std::size_t Mine() {
        static std::atomic<std::size_t> next{0};
        thread_local std::size_t mine = kStripes;  // kStripes: not chosen yet
        if (mine == kStripes) mine = next.fetch_add(1, std::memory_order_relaxed) % kStripes;
        return mine;
    }

    Stripe stripes_[kStripes];
};

// The threads inside something that must not be freed under them, counted
// on the same stripes. A thread counts itself in before it looks the thing
// up, and whoever would free it takes it out of reach first and then asks
// None(): the two sides sequentially consistent, so that either the
// freeing side sees the count or the thread finds the thing gone.
class Presence {
public:
    void Enter() { counts_.Add(0, 1, std::memory_order_seq_cst); }
    // Release: what the thread did inside comes before its leaving.
    void Leave() { counts_.Add(0, -1, std::memory_order_release); }
    // A thread leaves on the thread it entered on, so no stripe counts below
    // zero, and a total of zero means nobody inside.
    bool None() const { return counts_.Total(0, std::memory_order_seq_cst) == 0; }

private:
    StripedCounters<1, std::int64_t> counts_;
};

}  // namespace vellox::platform
