// The device-list readers: entries as the simulated driver lays them out,
// and blocks that lie about their contents, which are reported and never
// read past.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "device_list.h"
#include "common/result_names.h"

namespace {

using wfdctl::Bytes;

// Appends the value lowest byte first, the order in which the readers under test take their
// numbers.
void PutU32(Bytes& out, std::uint32_t v) {
    for (int s = 0; s < 32; s += 8) out.push_back(static_cast<std::uint8_t>(v >> s));
}

// Builds one discovered entry: a 4-byte length, a 6-byte address, two zero bytes, the name with
// its terminator, then the information elements. The length counts itself: "TV" with five element
// bytes gives 12 + 2 + 1 + 5 = 20.
Bytes Entry(std::uint8_t last, const std::string& name, const Bytes& ies) {
    Bytes entry;
    PutU32(entry, static_cast<std::uint32_t>(12 + name.size() + 1 + ies.size()));
    for (int b : {0x02, 0x11, 0x22, 0x33, 0x44}) entry.push_back(static_cast<std::uint8_t>(b));
    entry.push_back(last);
    entry.push_back(0);
    entry.push_back(0);
    entry.insert(entry.end(), name.begin(), name.end());
    entry.push_back(0);
    entry.insert(entry.end(), ies.begin(), ies.end());
    return entry;
}

// Wraps entries in an 8-byte head and 136 trailing zero bytes. The count is passed apart from the
// entries so that a test can announce more than it packs.
Bytes Discovered(std::uint32_t count, const std::vector<Bytes>& entries) {
    Bytes block;
    PutU32(block, count);
    PutU32(block, 0);
    for (const Bytes& e : entries) block.insert(block.end(), e.begin(), e.end());
    block.insert(block.end(), 136, 0);
    return block;
}

// The second entry is the smallest that Entry builds, 13 bytes with an empty name and no elements;
// it must be read as a device, not reported as a problem.
TEST(DeviceList, ReadsDiscoveredEntries) {
    const auto list = wfdctl::ReadDiscoveredList(Discovered(2, {Entry(1, "TV", {0x07, 0, 2, 0, 1}), Entry(2, "", {})}));
    EXPECT_EQ(list.count, 2u);
    EXPECT_EQ(list.problem, "");
    ASSERT_EQ(list.devices.size(), 2u);
    EXPECT_EQ(list.devices[0].mac, "02:11:22:33:44:01");
    EXPECT_EQ(list.devices[0].name, "TV");
    EXPECT_EQ(wfdctl::HexString(list.devices[0].ies), "0700020001");
    EXPECT_EQ(list.devices[1].name, "");
    EXPECT_TRUE(list.devices[1].ies.empty());
}

// In each case the entries read before the fault stay in the list, and the problem text names the
// first entry that could not be read.
TEST(DeviceList, LyingBlocksAreReportedNotFollowed) {
    struct Case {
        Bytes block;
        std::size_t devices;
        std::string problem;
    };
    // The true length is 15, which fits in the lowest byte, so overwriting byte 0 alone turns it
    // into 255 here and into 3 for the tiny entry.
    Bytes longEntry = Entry(1, "TV", {});
    longEntry[0] = 0xFF;  // an entry length past the block
    Bytes tiny = Entry(1, "TV", {});
    tiny[0] = 3;  // shorter than its own length field
    // Length 14 covers itself, eight bytes of address and padding, and two name bytes with no zero
    // among them. The trailing zeros of the block follow directly, so a reader that ran past the
    // entry would find a terminator there and miss the fault.
    Bytes unterminated;
    PutU32(unterminated, 14);
    for (int i = 0; i < 10; ++i) unterminated.push_back(0x41);
    const std::vector<Case> cases = {
        {Bytes(7, 0), 0, "block of 7 bytes holds no list head"},
        // The entries end where the 136 trailing bytes begin.
        {Discovered(3, {Entry(1, "A", {})}), 1, "entry 1 lies outside the block"},
        {Discovered(1, {longEntry}), 0, "entry 0 has length 255, which does not fit the block"},
        {Discovered(1, {tiny}), 0, "entry 0 has length 3, which does not fit the block"},
        {Bytes{1, 0, 0, 0, 0, 0, 0, 0, 1, 0}, 0, "block of 10 bytes has no room for the list's 136 trailing bytes"},
        {Discovered(2, {Entry(1, "A", {}), Bytes{0x10, 0, 0}}), 1, "entry 1 lies outside the block"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.problem);
        const auto list = wfdctl::ReadDiscoveredList(c.block);
        EXPECT_EQ(list.devices.size(), c.devices);
        EXPECT_EQ(list.problem, c.problem);
    }
    // Kept apart from the table because this problem belongs to the device, which is still listed,
    // and not to the list.
    Bytes block = Discovered(1, {unterminated});
    const auto list = wfdctl::ReadDiscoveredList(block);
    ASSERT_EQ(list.devices.size(), 1u);
    EXPECT_EQ(list.devices[0].problem, "name is not terminated");
}

// A connected record has a fixed size: 6 address bytes, 2 zero bytes, 32 name bytes and a 4-byte
// session id, 44 in all. Two records after the 4-byte count make a block of 92 bytes.
TEST(DeviceList, ReadsConnectedRecordsAndRefusesWhatDoesNotFit) {
    Bytes block;
    PutU32(block, 2);
    for (std::uint8_t j = 0; j < 2; ++j) {
        for (int b : {0x02, 0x57, 0x43, 0x44, 0x00}) block.push_back(static_cast<std::uint8_t>(b));
        block.push_back(j);
        block.push_back(0);
        block.push_back(0);
        std::string name = "Peer " + std::to_string(j);
        // Pads the name with zeros to its full field; a shorter one would shift the session id and
        // the next record.
        name.resize(32, '\0');
        block.insert(block.end(), name.begin(), name.end());
        PutU32(block, 0x100u + j);
    }
    auto list = wfdctl::ReadConnectedList(block);
    ASSERT_EQ(list.devices.size(), 2u);
    EXPECT_EQ(list.devices[1].mac, "02:57:43:44:00:01");
    EXPECT_EQ(list.devices[1].name, "Peer 1");
    EXPECT_EQ(list.devices[1].sessionId, 0x101u);

    // The two records that fit must still be returned alongside the problem.
    block[0] = 3;  // one more than the block holds
    list = wfdctl::ReadConnectedList(block);
    EXPECT_EQ(list.devices.size(), 2u);
    EXPECT_EQ(list.problem, "3 devices announced, 2 records fit the block");
    EXPECT_EQ(wfdctl::ReadConnectedList(Bytes(3, 0)).problem, "block of 3 bytes holds no device count");
}

// Looking up both ways also catches clashes: if two rows shared a value or a name but differed in
// the other, one of them would get the wrong answer.
TEST(ResultNames, EveryNameOfTheHeaderOnceAndBothWays) {
    for (const auto& row : vellox::codes::kResultNames) {
        SCOPED_TRACE(std::string(row.name));
        std::uint32_t value = 0;
        ASSERT_TRUE(vellox::codes::ResultValueOf(row.name, value));
        EXPECT_EQ(value, row.value);
        EXPECT_EQ(vellox::codes::ResultNameOf(row.value), row.name);
    }
    // A value outside the table gives an empty name.
    EXPECT_EQ(vellox::codes::ResultNameOf(0x80004005u), "");
    // Pins the table's size, so adding or removing a name means changing this number too.
    EXPECT_EQ(vellox::codes::kResultNames.size(), 40u);
}

}  // namespace

// A driver's name bytes are the driver's: bytes that are not UTF-8 must
// not keep the JSON document from printing; UTF-8 names stay as they are.
TEST(DeviceList, NamesThatAreNotUtf8StillPrintAsJson) {
    struct NameCase {
        std::string given;
        std::string shown;
    };
    // The literals are split after \xe5 because d, b and a are hex digits and would be taken into
    // the escape. Each invalid byte is shown as one U+FFFD, the bytes ef bf bd.
    const std::vector<NameCase> cases = {
        {"Soun\xe5" "dbar", "Soun\xef\xbf\xbd" "dbar"},  // a lone lead byte
        {"\xff\xfe", "\xef\xbf\xbd\xef\xbf\xbd"},
        {"Caf\xc3\xa9", "Caf\xc3\xa9"},  // UTF-8 as given
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.shown);
        Bytes block;
        PutU32(block, 1);
        for (int b : {0x02, 0x57, 0x43, 0x44, 0x00, 0x01, 0x00, 0x00}) block.push_back(static_cast<std::uint8_t>(b));
        std::string name = c.given;
        name.resize(32, '\0');
        block.insert(block.end(), name.begin(), name.end());
        PutU32(block, 7);
        const auto connected = wfdctl::ReadConnectedList(block);
        const auto discovered = wfdctl::ReadDiscoveredList(Discovered(1, {Entry(1, c.given, {})}));
        // Both list layouts and both print styles must show the same name.
        for (const auto* list : {&connected, &discovered}) {
            ASSERT_EQ(list->devices.size(), 1u);
            for (const bool compact : {true, false}) {
                std::string text;
                // The JSON library throws by default when it prints a string that is not UTF-8.
                ASSERT_NO_THROW(text = wfdctl::DocumentText(wfdctl::DeviceListToJson(*list, true, false), compact));
                // With exceptions off, a parse failure gives a discarded value, so the next check
                // can show the text.
                const auto doc = nlohmann::json::parse(text, nullptr, false);
                ASSERT_FALSE(doc.is_discarded()) << text;
                EXPECT_EQ(doc["devices"][0]["name"], c.shown);
            }
        }
    }
}
