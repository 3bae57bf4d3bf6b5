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
#include "support/read_only_pages.h"

namespace {

namespace platform = vellox::platform;
using platform::BulkLoops;

constexpr std::size_t kSizes[] = {0, 1, 7, 8, 31, 32, 63, 64, 65, 100, 127, 128, 129, 255, 256, 257, 319,
                                  320, 511, 512, 513, 1000, 4340, 4352};
constexpr std::size_t kOffsets[] = {0, 1, 12, 31, 32, 63};
constexpr std::size_t kGuard = 80;  // bytes either side that must stay
constexpr std::uint8_t kOutside = 0xC3;
// Around a copy's source: a copy that reads past its source and writes
// what it read past its destination leaves these there.
constexpr std::uint8_t kOutsideSource = 0x3C;

std::uint8_t Pattern(std::size_t i) { return static_cast<std::uint8_t>(i * 131 + 7) | 1u; }

// A line-aligned arena, with the area under test at `offset` from a line.
struct Arena {
    explicit Arena(std::size_t size, std::size_t offset, std::uint8_t fill = kOutside)
        : bytes(size + 2 * kGuard + 128, fill), start(kGuard + offset), outside(fill) {
        while ((reinterpret_cast<std::uintptr_t>(bytes.data() + start) & 63) != offset) ++start;
    }
    std::uint8_t* At() { return bytes.data() + start; }
    bool OutsideIntact(std::size_t size) const {
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            if ((i < start || i >= start + size) && bytes[i] != outside) return false;
        }
        return true;
    }
    std::vector<std::uint8_t> bytes;
    std::size_t start;
    std::uint8_t outside;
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
                Arena from(size, fromOffset, kOutsideSource);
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

// Blocks that are all zero are only read: here they lie on a read-only
// page, which a write would end the process on. The buffer starts some
// blocks before that page (its last block in a group with blocks on the
// page, or not) and ends on the page (its last block short or whole) or
// past it; its blocks beside the page, and its last, hold a non-zero byte.
TEST_P(BulkMemoryTest, ZeroNonZeroBlocksWritesNoBlockThatIsZero) {
    const std::size_t page = vellox::test::Pages::PageSize();
    ASSERT_EQ(page % platform::kClearBlockSize, 0u);
    constexpr std::size_t kBlock = platform::kClearBlockSize;
    for (std::size_t lead = 1; lead <= 9; ++lead) {
        for (const std::size_t onward : {std::size_t{1}, std::size_t{63}, std::size_t{64}, std::size_t{65},
                                         std::size_t{200}, page - 1, page, page + 1, page + 63, page + kBlock,
                                         page + 5 * kBlock + 17}) {
            SCOPED_TRACE(::testing::Message() << lead << " blocks before the page, " << onward << " bytes from it");
            vellox::test::Pages pages(3);
            std::uint8_t* const first = pages.At(0);
            ASSERT_NE(first, nullptr);
            std::uint8_t* const readOnly = first + page;
            std::uint8_t* const after = first + 2 * page;
            std::fill(first, readOnly, kOutside);
            std::fill(after, after + page, kOutside);
            std::uint8_t* const at = readOnly - lead * kBlock;
            const std::size_t size = lead * kBlock + onward;
            std::fill(at, readOnly, std::uint8_t{0});
            at[lead * kBlock - 1] = 0x01;
            at[0] = 0x80;
            if (onward > page) {
                std::fill(after, at + size, std::uint8_t{0});
                after[0] = 0x02;
                at[size - 1] = 0x04;
            }
            ASSERT_TRUE(pages.MakeReadOnly(1));
            platform::ZeroNonZeroBlocks(at, size);
            EXPECT_TRUE(std::all_of(at, at + size, [](std::uint8_t b) { return b == 0; }));
            EXPECT_TRUE(std::all_of(first, at, [](std::uint8_t b) { return b == kOutside; }));
            if (onward > page) {
                EXPECT_TRUE(std::all_of(at + size, after + page, [](std::uint8_t b) { return b == kOutside; }));
            }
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

// Every loop the processor runs can be used, and no other: a loop that
// was wrongly thought unsupported would leave its tests above skipped and
// the library on narrower loops. The processor is asked here directly.
TEST(BulkMemory, EveryLoopTheProcessorRunsCanBeUsedAndTheWidestIsChosen) {
#if (defined(__x86_64__) || defined(_M_X64)) && (defined(__GNUC__) || defined(__clang__))
    __builtin_cpu_init();
    const bool avx2 = __builtin_cpu_supports("avx2") != 0;
    const bool avx512 = __builtin_cpu_supports("avx512f") != 0;
#else
    const bool avx2 = false;
    const bool avx512 = false;
#endif
    const BulkLoops widest = avx512 ? BulkLoops::kAvx512 : avx2 ? BulkLoops::kAvx2 : BulkLoops::kPlain;
    EXPECT_EQ(platform::BulkLoopsInUse(), widest);
    const struct {
        BulkLoops loops;
        bool runs;
    } kRows[] = {{BulkLoops::kPlain, true}, {BulkLoops::kAvx2, avx2}, {BulkLoops::kAvx512, avx512}};
    for (const auto& row : kRows) {
        SCOPED_TRACE(::testing::Message() << "loops " << static_cast<int>(row.loops));
        EXPECT_EQ(platform::UseBulkLoops(row.loops), row.runs);
        EXPECT_EQ(platform::BulkLoopsInUse(), row.runs ? row.loops : BulkLoops::kPlain);
        ASSERT_TRUE(platform::UseBulkLoops(BulkLoops::kPlain));
    }
    ASSERT_TRUE(platform::UseBulkLoops(widest));
}

}  // namespace
