// The management stand-in's settings: every change publishes a new
// snapshot, which lists are made from without a lock. Lists made while the
// settings change come whole from one snapshot or the other, and snapshots
// that no call can still be reading are given back.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <gtest/gtest.h>

#include "outside/ketraapi.h"
#include "support/standins.h"

namespace {

using vellox::test::StandInTest;
using List = OVARN_ADAPTER_LIST_A;

class KetraSnapshots : public StandInTest {};

// Under the sanitizers the allocator keeps figures of its own.
constexpr bool kPlainAllocator =
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    false;
#else
    true;
#endif
#else
    true;
#endif

TEST_F(KetraSnapshots, ChangesOfTheSettingsDoNotPileUp) {
#if defined(__GLIBC__)
    if (!kPlainAllocator) GTEST_SKIP() << "the sanitizers' allocator keeps figures of its own";
    const std::vector<std::uint8_t> bytes(sizeof(List), 0x11);
    const auto inUse = [] {
        const struct mallinfo2 info = mallinfo2();
        return info.uordblks + info.hblkhd;
    };
    const std::size_t before = inUse();
    constexpr int kChanges = 2000;
    for (int i = 0; i < kChanges; ++i) KetraSim_SetListBytes(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    const std::size_t after = inUse();
    // Kept, each snapshot would hold its copy of the bytes: about 50 MB.
    EXPECT_LT(after - std::min(after, before), 16 * bytes.size());
#else
    GTEST_SKIP() << "the heap's figures are read from the GNU C library";
#endif
}

TEST_F(KetraSnapshots, ListsMadeWhileTheSettingsChangeComeWholeFromOneOfThem) {
    std::vector<std::uint8_t> first(sizeof(List), 0x11);
    std::vector<std::uint8_t> second(sizeof(List), 0x22);
    KetraSim_SetListBytes(first.data(), static_cast<std::uint32_t>(first.size()));
    std::atomic<bool> done{false};
    std::atomic<unsigned> wrong{0};  // lists refused, or not whole
    std::atomic<unsigned> made{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t) {
        readers.emplace_back([&] {
            OVARN_ADAPTER_LIST_REQUEST request{{OVARN_WIFI_HEADER_MAX_VERSION, sizeof(List)}, {}};
            while (!done.load()) {
                void* block = nullptr;
                if (WifiGetAdapterList(&request, &block) != 0 || block == nullptr) {
                    ++wrong;
                    continue;
                }
                const auto* bytes = static_cast<const std::uint8_t*>(block);
                const std::uint8_t pattern = bytes[0];
                bool whole = pattern == 0x11 || pattern == 0x22;
                for (std::size_t i = 1; whole && i < sizeof(List); ++i) whole = bytes[i] == pattern;
                if (!whole) ++wrong;
                ++made;
                static_cast<void>(WifiFreeAdapterList(block));
            }
        });
    }
    for (int i = 0; i < 3000; ++i) {
        const std::vector<std::uint8_t>& next = i % 2 == 0 ? second : first;
        KetraSim_SetListBytes(next.data(), static_cast<std::uint32_t>(next.size()));
        if (i % 100 == 0) std::this_thread::yield();
    }
    // Readers go on until each has made lists after the last change too.
    const unsigned madeByNow = made.load();
    while (made.load() < madeByNow + 30) std::this_thread::yield();
    done = true;
    for (std::thread& reader : readers) reader.join();
    EXPECT_EQ(wrong.load(), 0u);
    EXPECT_GT(made.load(), 30u);
    EXPECT_EQ(KetraSim_OutstandingLists(), 0u);
}

}  // namespace
