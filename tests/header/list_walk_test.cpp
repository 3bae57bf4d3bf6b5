// The public header's list walkers against hostile blocks: every case runs
// through the walker as C++ compiles it and as C99 compiles it (see
// list_walk_c99.c), on a heap copy of exactly the size given, so that a
// read past the size is a fault under the sanitizers, not a quiet pass.
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <vellox/vellox.h>

#include "header/list_walk_c99.h"

namespace {

struct Entry {
    std::uint32_t offset;
    std::uint32_t length;
};

// The walk as C++ compiles the header.
void WalkInCxx(const void* block, std::uint32_t size, bool connected, std::uint32_t recordSize, WALK_RECORD& record) {
    record = WALK_RECORD{};
    VELLOX_LIST_WALK walk;
    VELLOX_LIST_ENTRY entry;
    if (connected) {
        VelloxConnectedListWalk(&walk, block, size, recordSize);
    } else {
        VelloxDiscoveredListWalk(&walk, block, size);
    }
    const auto* base = static_cast<const std::uint8_t*>(block);
    while (VelloxListNext(&walk, &entry) != 0) {
        if (record.dwEntries < 64) {
            record.adwOffset[record.dwEntries] = static_cast<std::uint32_t>(entry.pbEntry - base);
            record.adwLength[record.dwEntries] = entry.dwLength;
            record.adwDataOffset[record.dwEntries] = static_cast<std::uint32_t>(entry.pbData - base);
            record.adwDataSize[record.dwEntries] = entry.dwDataSize;
        }
        ++record.dwEntries;
    }
    record.dwState = walk.dwState;
    for (int i = 0; i < 3; ++i) record.dwCallsAfterStop += static_cast<std::uint32_t>(VelloxListNext(&walk, &entry));
}

void PutLe32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    if (bytes.size() < at + 4) bytes.resize(at + 4);
    for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

// A discovered list: the count, 4 reserved bytes, entries of the given
// lengths (each filled after its length field; one that claims more than
// 1024 bytes gets 4 bytes, so that it claims more than the block holds),
// then the 136 trailing bytes.
std::vector<std::uint8_t> Discovered(std::uint32_t count, const std::vector<std::uint32_t>& lengths) {
    std::vector<std::uint8_t> bytes(8, 0);
    PutLe32(bytes, 0, count);
    for (const std::uint32_t length : lengths) {
        const std::size_t at = bytes.size();
        PutLe32(bytes, at, length);
        bytes.resize(at + (length > 1024 ? 4 : std::max<std::uint32_t>(length, 4)), 0xEE);
    }
    bytes.resize(bytes.size() + 136, 0);
    return bytes;
}

// A connected list: the count, then `records` bytes of device data.
std::vector<std::uint8_t> Connected(std::uint32_t count, std::size_t dataBytes) {
    std::vector<std::uint8_t> bytes(4 + dataBytes, 0xCC);
    PutLe32(bytes, 0, count);
    return bytes;
}

struct WalkCase {
    std::string name;
    std::vector<std::uint8_t> block;
    std::uint32_t size;  // the size the walk is given; the copy holds that many bytes
    bool connected;
    std::uint32_t recordSize;
    std::uint32_t state;
    std::vector<Entry> entries;
    bool nullBlock = false;
};

std::uint32_t SizeOf(const std::vector<std::uint8_t>& bytes) { return static_cast<std::uint32_t>(bytes.size()); }

std::vector<WalkCase> Cases() {
    const auto twoEntries = Discovered(2, {150, 200});
    const auto oddEntries = Discovered(3, {5, 7, 4});
    const auto lengthZero = Discovered(1, {0});
    const auto lengthThree = Discovered(2, {12, 3});
    const auto lengthHuge = Discovered(1, {0xFFFFFFFFu});
    // One 20-byte entry, but the block ends 10 bytes into it (the trailing
    // 136 bytes still there): the entry runs into the tail.
    auto intoTail = Discovered(1, {});
    PutLe32(intoTail, 8, 20);
    intoTail.resize(8 + 10 + 136, 0);
    // Count 3, room for two entries and 2 bytes: the third length field is
    // cut off by the tail.
    auto cutField = Discovered(3, {16, 16});
    cutField.insert(cutField.begin() + 8 + 32, {0x10, 0x00});
    // A count far beyond what fits: the walk ends where the room does.
    auto hugeCount = Discovered(0xFFFFFFFFu, {4, 4, 4});
    const auto connectedTwo = Connected(2, 88);
    const auto connectedShort = Connected(3, 88 + 43);

    return {
        {"null block", {}, 144, false, 0, VELLOX_WALK_BAD_BLOCK, {}, true},
        {"size 0", twoEntries, 0, false, 0, VELLOX_WALK_BAD_BLOCK, {}},
        {"size below the head", twoEntries, 7, false, 0, VELLOX_WALK_BAD_BLOCK, {}},
        {"size below head and tail", Discovered(0, {}), 143, false, 0, VELLOX_WALK_BAD_BLOCK, {}},
        {"no devices", Discovered(0, {}), 144, false, 0, VELLOX_WALK_DONE, {}},
        {"two entries", twoEntries, 494, false, 0, VELLOX_WALK_DONE, {{8, 150}, {158, 200}}},
        {"entries at odd offsets", oddEntries, SizeOf(oddEntries), false, 0, VELLOX_WALK_DONE,
         {{8, 5}, {13, 7}, {20, 4}}},
        {"entry length 0", lengthZero, SizeOf(lengthZero), false, 0, VELLOX_WALK_BAD_ENTRY, {}},
        {"entry shorter than its length field", lengthThree, SizeOf(lengthThree), false, 0, VELLOX_WALK_BAD_ENTRY,
         {{8, 12}}},
        {"entry length past the end", lengthHuge, SizeOf(lengthHuge), false, 0, VELLOX_WALK_BAD_ENTRY, {}},
        {"entry runs into the tail", intoTail, SizeOf(intoTail), false, 0, VELLOX_WALK_BAD_ENTRY, {}},
        {"length field cut off", cutField, SizeOf(cutField), false, 0, VELLOX_WALK_BAD_ENTRY, {{8, 16}, {24, 16}}},
        {"size cuts the second entry", twoEntries, 8 + 150 + 199 + 136, false, 0, VELLOX_WALK_BAD_ENTRY,
         {{8, 150}}},
        {"size cuts the first entry's length field", twoEntries, 8 + 3 + 136, false, 0, VELLOX_WALK_BAD_ENTRY, {}},
        {"count beyond the entries", hugeCount, SizeOf(hugeCount), false, 0, VELLOX_WALK_BAD_ENTRY,
         {{8, 4}, {12, 4}, {16, 4}}},
        {"connected: null block", {}, 4, true, 44, VELLOX_WALK_BAD_BLOCK, {}, true},
        {"connected: size below the count", connectedTwo, 3, true, 44, VELLOX_WALK_BAD_BLOCK, {}},
        {"connected: no devices", Connected(0, 0), 4, true, 44, VELLOX_WALK_DONE, {}},
        {"connected: two records", connectedTwo, SizeOf(connectedTwo), true, 44, VELLOX_WALK_DONE,
         {{4, 44}, {48, 44}}},
        {"connected: record size 0", connectedTwo, SizeOf(connectedTwo), true, 0, VELLOX_WALK_BAD_ENTRY, {}},
        {"connected: record past the size", connectedShort, SizeOf(connectedShort), true, 44, VELLOX_WALK_BAD_ENTRY,
         {{4, 44}, {48, 44}}},
        {"connected: record size past the end", connectedTwo, SizeOf(connectedTwo), true, 0xFFFFFFFFu,
         VELLOX_WALK_BAD_ENTRY, {}},
        {"connected: count 0 with data", Connected(0, 44), 48, true, 44, VELLOX_WALK_DONE, {}},
    };
}

TEST(ListWalk, HandsOutOnlyWholeEntriesWithinTheSizeInCxxAndC99) {
    for (const WalkCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        // Exactly `size` bytes on the heap: one byte more read is a fault.
        std::unique_ptr<std::uint8_t[]> copy;
        if (!c.nullBlock) {
            copy = std::make_unique<std::uint8_t[]>(c.size);
            std::memcpy(copy.get(), c.block.data(), std::min<std::size_t>(c.size, c.block.size()));
        }
        WALK_RECORD cxx{};
        WALK_RECORD c99{};
        WalkInCxx(copy.get(), c.size, c.connected, c.recordSize, cxx);
        WalkInC99(copy.get(), c.size, c.connected ? 1 : 0, c.recordSize, &c99);

        for (const WALK_RECORD* record : {&cxx, &c99}) {
            SCOPED_TRACE(record == &cxx ? "C++" : "C99");
            EXPECT_EQ(record->dwState, c.state);
            ASSERT_EQ(record->dwEntries, c.entries.size());
            for (std::size_t i = 0; i < c.entries.size(); ++i) {
                EXPECT_EQ(record->adwOffset[i], c.entries[i].offset) << "entry " << i;
                EXPECT_EQ(record->adwLength[i], c.entries[i].length) << "entry " << i;
                EXPECT_LE(record->adwOffset[i] + record->adwLength[i], c.size) << "entry " << i;
                // A discovered entry's data is what follows its length
                // field; a connected record is all data.
                const std::uint32_t skip = c.connected ? 0 : 4;
                EXPECT_EQ(record->adwDataOffset[i], c.entries[i].offset + skip) << "entry " << i;
                EXPECT_EQ(record->adwDataSize[i], c.entries[i].length - skip) << "entry " << i;
            }
            EXPECT_EQ(record->dwCallsAfterStop, 0u) << "a stopped walk hands out nothing more";
        }
    }
}

TEST(ListWalk, ReadsTheCountAndTheBytesOfEachEntry) {
    // Two entries with distinct bytes, as a caller reads them.
    std::vector<std::uint8_t> block = Discovered(2, {6, 9});
    block[8 + 4] = 0xA1;
    block[8 + 5] = 0xA2;
    block[14 + 4] = 0xB1;
    block[14 + 8] = 0xB5;
    VELLOX_LIST_WALK walk;
    VELLOX_LIST_ENTRY entry;
    VelloxDiscoveredListWalk(&walk, block.data(), SizeOf(block));
    EXPECT_EQ(walk.dwCount, 2u);
    ASSERT_EQ(VelloxListNext(&walk, &entry), 1);
    EXPECT_EQ(entry.dwIndex, 0u);
    ASSERT_EQ(entry.dwDataSize, 2u);
    EXPECT_EQ(entry.pbData[0], 0xA1);
    EXPECT_EQ(entry.pbData[1], 0xA2);
    ASSERT_EQ(VelloxListNext(&walk, &entry), 1);
    EXPECT_EQ(entry.dwIndex, 1u);
    ASSERT_EQ(entry.dwDataSize, 5u);
    EXPECT_EQ(entry.pbData[0], 0xB1);
    EXPECT_EQ(entry.pbData[4], 0xB5);
    EXPECT_EQ(VelloxReadLe32(entry.pbEntry), 9u);
    EXPECT_EQ(VelloxListNext(&walk, &entry), 0);
    EXPECT_EQ(walk.dwState, VELLOX_WALK_DONE);
}

}  // namespace
