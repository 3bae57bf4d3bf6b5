// The discovered list's entry-length check, walked while the block fills:
// whatever the chunks are, it must come to the answer of the whole block,
// and never read a byte that has not arrived yet. The bytes not yet
// arrived are 0xFF here, so that a walk reading ahead would see entry
// lengths of 0xFFFFFFFF and refuse a good block.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "wfd/entry_length_walk.h"
#include "wfd/list_fetch.h"

namespace {

using vellox::wfd::EntryLengthWalk;

struct Case {
    const char* name;
    std::uint32_t count;
    std::vector<std::uint32_t> lengths;  // entry lengths written from offset 8
    std::uint32_t size;
    bool passes;
};

std::vector<std::uint8_t> Block(const Case& c) {
    std::vector<std::uint8_t> block(c.size, 0);
    if (c.size >= 4) std::memcpy(block.data(), &c.count, 4);
    std::size_t at = 8;
    for (std::uint32_t length : c.lengths) {
        if (at + 4 > block.size()) break;
        std::memcpy(block.data() + at, &length, 4);
        at += length;
    }
    return block;
}

const Case kCases[] = {
    {"NoEntries", 0, {}, 144, true},
    {"TwoEntriesAddingUp", 2, {150, 200}, 494, true},
    {"TwoEntriesWithoutTheTrailer", 2, {150, 200}, 358, false},
    {"BelowTheRecordSize", 0, {}, 143, false},
    {"NoEntriesButMoreBytes", 0, {}, 200, false},
    {"FewerEntriesCountedThanSent", 1, {150, 200}, 494, false},
    {"MoreEntriesCountedThanSent", 3, {150, 200}, 494, false},
    {"EntryOfLengthZero", 1, {0}, 148, false},
    {"EntryShorterThanItsLengthField", 1, {3}, 147, false},
    // Walked on from the short entry, the bytes after it would read as an
    // entry that makes the total: refused all the same, however the chunks
    // fall.
    {"ShortEntryFollowedByOneThatWouldAddUp", 1, {3, 256}, 144 + 3 + 256, false},
    {"LengthBeyondAnyBlock", 1, {0xFFFFFFFFu}, 200, false},
    {"ManySmallEntries", 40, std::vector<std::uint32_t>(40, 4), 144 + 160, true},
};

class EntryLengthWalkTest : public ::testing::TestWithParam<Case> {};

TEST_P(EntryLengthWalkTest, AnyChunkingGivesTheWholeBlocksAnswer) {
    const Case& c = GetParam();
    const std::vector<std::uint8_t> block = Block(c);
    EXPECT_EQ(vellox::wfd::DiscoveredEntryLengthsAddUp(block.data(), c.size), c.passes);
    // Fed the whole block so far; or the chunk apart from it, after it was
    // copied in or before (then the block's bytes from the chunk on are
    // still 0xFF while the walk runs).
    enum class Feed { kBlock, kChunkCopied, kChunkBeforeCopy };
    for (const Feed feed : {Feed::kBlock, Feed::kChunkCopied, Feed::kChunkBeforeCopy}) {
        for (std::uint32_t chunk : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 149u, 4340u}) {
            std::vector<std::uint8_t> filling(c.size, 0xFF);
            EntryLengthWalk walk;
            for (std::uint32_t filled = 0; filled < c.size;) {
                const std::uint32_t step = std::min(chunk, c.size - filled);
                // The chunk as it came, apart from the block.
                const std::vector<std::uint8_t> fresh(block.begin() + filled, block.begin() + filled + step);
                if (feed != Feed::kChunkBeforeCopy) std::memcpy(filling.data() + filled, fresh.data(), step);
                if (feed == Feed::kBlock) {
                    walk.Advance(filling.data(), filled + step, c.size);
                } else {
                    walk.Advance(filling.data(), filled + step, c.size, fresh.data(), filled);
                }
                if (feed == Feed::kChunkBeforeCopy) std::memcpy(filling.data() + filled, fresh.data(), step);
                filled += step;
            }
            EXPECT_EQ(walk.Passes(filling.data(), c.size), c.passes)
                << "chunks of " << chunk << ", fed " << static_cast<int>(feed);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Blocks, EntryLengthWalkTest, ::testing::ValuesIn(kCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

}  // namespace
