// The one allocation seam that every caller block and temporary block
// passes: blocks as asked for, the counts kept of them, and the faults a
// test arms, which fail exactly the allocations armed and no others.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "platform/platform.h"

namespace {

namespace platform = vellox::platform;
using platform::AllocationFaults;

class AllocationTest : public ::testing::Test {
protected:
    void TearDown() override { AllocationFaults::Disarm(); }
};

// Armed with (countdown, repeat), then `count` allocations of both kinds in
// turn: '+' for each that succeeded, '-' for each that failed.
std::string Outcomes(int countdown, int repeat, int count) {
    AllocationFaults::Arm(countdown, repeat);
    std::string outcomes;
    for (int i = 0; i < count; ++i) {
        std::uint8_t* block = i % 2 == 0 ? platform::AllocateBlock(16) : platform::AllocateBlockForOverwrite(16);
        outcomes += block != nullptr ? '+' : '-';
        platform::ReleaseBlock(block);
    }
    AllocationFaults::Disarm();
    return outcomes;
}

TEST_F(AllocationTest, ArmedFaultsFailExactlyTheAllocationsArmed) {
    const struct {
        int countdown;
        int repeat;
        const char* outcomes;
    } kCases[] = {
        {0, 1, "-+++++++"},  {0, 3, "---+++++"},  {2, 1, "++-+++++"}, {3, 2, "+++--+++"},
        {0, 0, "++++++++"},  {5, 0, "++++++++"},  {1, -1, "+-------"}, {0, -1, "--------"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(::testing::Message() << "countdown " << c.countdown << ", repeat " << c.repeat);
        const std::size_t failures = AllocationFaults::Failures();
        const std::string outcomes = Outcomes(c.countdown, c.repeat, 8);
        EXPECT_EQ(outcomes, c.outcomes);
        EXPECT_EQ(AllocationFaults::Failures() - failures,
                  static_cast<std::size_t>(std::count(outcomes.begin(), outcomes.end(), '-')));
    }
    // Disarmed, nothing fails, whatever was armed before.
    AllocationFaults::Arm(0, -1);
    AllocationFaults::Disarm();
    std::uint8_t* block = platform::AllocateBlock(16);
    EXPECT_NE(block, nullptr);
    platform::ReleaseBlock(block);
}

// Every allocation is counted, failed or not; a block is outstanding from
// its allocation to its release; releasing null changes nothing.
TEST_F(AllocationTest, CountsAllocationsFailuresAndOutstandingBlocks) {
    const std::size_t allocations = AllocationFaults::Allocations();
    const std::size_t failures = AllocationFaults::Failures();
    const std::ptrdiff_t outstanding = AllocationFaults::Outstanding();
    // A zero-byte request still gives a block of its own.
    std::uint8_t* first = platform::AllocateBlock(0);
    std::uint8_t* second = platform::AllocateBlockForOverwrite(0);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    AllocationFaults::Arm(0, 1);
    EXPECT_EQ(platform::AllocateBlock(8), nullptr);
    EXPECT_EQ(AllocationFaults::Allocations() - allocations, 3u);
    EXPECT_EQ(AllocationFaults::Failures() - failures, 1u);
    EXPECT_EQ(AllocationFaults::Outstanding() - outstanding, 2);
    platform::ReleaseBlock(first);
    platform::ReleaseBlock(nullptr);
    EXPECT_EQ(AllocationFaults::Outstanding() - outstanding, 1);
    platform::ReleaseBlock(second);
    EXPECT_EQ(AllocationFaults::Outstanding(), outstanding);
    AllocationFaults::Reset();
    EXPECT_EQ(AllocationFaults::Allocations(), 0u);
    EXPECT_EQ(AllocationFaults::Failures(), 0u);
    EXPECT_EQ(AllocationFaults::Outstanding(), 0);
}

// A caller block is all zero however its memory was used before: each size
// is first taken without the fill, written over and given back, so that the
// next block of that size most likely reuses it.
TEST_F(AllocationTest, CallerBlocksAreZeroFilled) {
    for (const std::size_t size : {std::size_t{1}, std::size_t{64}, std::size_t{1000}, std::size_t{70000}}) {
        SCOPED_TRACE(::testing::Message() << "size " << size);
        std::uint8_t* used = platform::AllocateBlockForOverwrite(size);
        ASSERT_NE(used, nullptr);
        std::memset(used, 0xA5, size);
        platform::ReleaseBlock(used);
        std::uint8_t* block = platform::AllocateBlock(size);
        ASSERT_NE(block, nullptr);
        EXPECT_TRUE(std::all_of(block, block + size, [](std::uint8_t b) { return b == 0; }));
        platform::ReleaseBlock(block);
    }
}

}  // namespace
