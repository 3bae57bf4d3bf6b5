// The copies and clears, through each of the loops this processor can run:
// every size around the block and group edges, at every alignment, must
// give what memcpy and memset give and touch nothing beyond.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/bulk_memory.h"

namespace {

namespace platform = vellox::platform;
using platform::BulkLoops;

constexpr std::size_t kSizes[] = {0, 1, 7, 8, 31, 32, 63, 64, 65, 100, 127, 128, 129, 255, 256, 257, 319,
                                  320, 511, 512, 513, 1000, 4340, 4352};
constexpr std::size_t kOffsets[] = {0, 1, 12, 31, 32, 63};
constexpr std::size_t kGuard = 80;  // bytes either side that must stay
constexpr std::uint8_t kOutside = 0xC3;

std::uint8_t Pattern(std::size_t i) { return static_cast<std::uint8_t>(i * 131 + 7) | 1u; }

// A line-aligned arena, with the area under test at `offset` from a line.
struct Arena {
    explicit Arena(std::size_t size, std::size_t offset)
        : bytes(size + 2 * kGuard + 128, kOutside), start(kGuard + offset) {
        while ((reinterpret_cast<std::uintptr_t>(bytes.data() + start) & 63) != offset) ++start;
    }
    std::uint8_t* At() { return bytes.data() + start; }
    bool OutsideIntact(std::size_t size) const {
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            if ((i < start || i >= start + size) && bytes[i] != kOutside) return false;
        }
        return true;
    }
    std::vector<std::uint8_t> bytes;
    std::size_t start;
};

class BulkMemoryTest : public ::testing::TestWithParam<BulkLoops> {
protected:
    void SetUp() override {
        before_ = platform::BulkLoopsInUse();
        if (!platform::UseBulkLoops(GetParam())) GTEST_SKIP() << "this processor cannot run these loops";
        ASSERT_EQ(platform::BulkLoopsInUse(), GetParam());
    }
    void TearDown() override { ASSERT_TRUE(platform::UseBulkLoops(before_)); }

private:
    BulkLoops before_ = BulkLoops::kPlain;
};

TEST_P(BulkMemoryTest, CopyGivesTheSourceAndNothingElse) {
    for (const std::size_t size : kSizes) {
        for (const std::size_t toOffset : kOffsets) {
            for (const std::size_t fromOffset : {std::size_t{0}, std::size_t{12}, std::size_t{33}}) {
                SCOPED_TRACE(::testing::Message() << "size " << size << " to +" << toOffset << " from +" << fromOffset);
                Arena from(size, fromOffset);
                for (std::size_t i = 0; i < size; ++i) from.At()[i] = Pattern(i);
                Arena to(size, toOffset);
                platform::CopyBytes(to.At(), from.At(), size);
                EXPECT_EQ(std::memcmp(to.At(), from.At(), size), 0);
                EXPECT_TRUE(to.OutsideIntact(size));
            }
        }
    }
}

TEST_P(BulkMemoryTest, ZeroClearsExactlyTheBytes) {
    for (const std::size_t size : kSizes) {
        for (const std::size_t offset : kOffsets) {
            SCOPED_TRACE(::testing::Message() << "size " << size << " at +" << offset);
            Arena arena(size, offset);
            std::fill(arena.At(), arena.At() + size, std::uint8_t{0x5A});
            platform::ZeroBytes(arena.At(), size);
            EXPECT_EQ(std::vector<std::uint8_t>(arena.At(), arena.At() + size), std::vector<std::uint8_t>(size, 0));
            EXPECT_TRUE(arena.OutsideIntact(size));
        }
    }
}

// One non-zero byte anywhere (every place in the first blocks and groups,
// then a sample), and a buffer full of them: all zero after, nothing
// outside touched.
TEST_P(BulkMemoryTest, ZeroNonZeroBlocksLeavesAllZero) {
    for (const std::size_t size : kSizes) {
        for (const std::size_t offset : {std::size_t{0}, std::size_t{12}}) {
            SCOPED_TRACE(::testing::Message() << "size " << size << " at +" << offset);
            std::vector<std::size_t> places;
            for (std::size_t at = 0; at < size; at += at < 300 ? 1 : 61) places.push_back(at);
            for (const std::size_t at : places) {
                Arena arena(size, offset);
                std::fill(arena.At(), arena.At() + size, std::uint8_t{0});
                arena.At()[at] = 0x80;
                platform::ZeroNonZeroBlocks(arena.At(), size);
                ASSERT_EQ(arena.At()[at], 0) << "byte " << at;
                ASSERT_TRUE(arena.OutsideIntact(size)) << "byte " << at;
            }
            Arena full(size, offset);
            for (std::size_t i = 0; i < size; ++i) full.At()[i] = Pattern(i);
            platform::ZeroNonZeroBlocks(full.At(), size);
            EXPECT_EQ(std::vector<std::uint8_t>(full.At(), full.At() + size), std::vector<std::uint8_t>(size, 0));
            EXPECT_TRUE(full.OutsideIntact(size));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Loops, BulkMemoryTest,
                         ::testing::Values(BulkLoops::kPlain, BulkLoops::kAvx2, BulkLoops::kAvx512),
                         [](const auto& loops) {
                             switch (loops.param) {
                             case BulkLoops::kPlain: return std::string("Plain");
                             case BulkLoops::kAvx2: return std::string("Avx2");
                             case BulkLoops::kAvx512: return std::string("Avx512");
                             }
                             return std::string("Unknown");
                         });

TEST(BulkMemory, TheWidestLoopsAreChosen) {
    // Whatever was chosen first, nothing wider is supported.
    const BulkLoops chosen = platform::BulkLoopsInUse();
    if (chosen != BulkLoops::kAvx512) {
        EXPECT_FALSE(platform::UseBulkLoops(BulkLoops::kAvx512));
        if (chosen == BulkLoops::kPlain) {
            EXPECT_FALSE(platform::UseBulkLoops(BulkLoops::kAvx2));
        }
    }
    ASSERT_TRUE(platform::UseBulkLoops(chosen));
}

}  // namespace
