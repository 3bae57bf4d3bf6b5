// The WFD information-element decoder: each well-known subelement's fields,
// both containers, and every way the bytes can be cut short.
#include <gtest/gtest.h>

#include "hex.h"
#include "ie_decoder.h"

namespace {

using wfdctl::DecodeWfdIes;
using wfdctl::DecodedIes;
using wfdctl::ParseHex;

// Feeds hand-written hex through ParseHex into DecodeWfdIes and checks the container, subelements,
// fields and problems that come back. A subelement is an id byte, a two-byte big-endian length and
// a body. FieldCase rows check one field at a time, so the same bytes recur with different field
// names. Damaged input is expected to return problem text beside the bytes that were present, not
// to throw. The last test carries one decoded result on through IesToJson and IesToText.
struct FieldCase {
    std::string bytes;
    std::uint8_t id;
    std::string name;
    std::string field;
    nlohmann::ordered_json value;
};

TEST(IeDecoder, DecodesTheFieldsOfTheWellKnownSubelements) {
    // The first two body bytes of subelement 0 are a bit field: bits 0-1 give the device type,
    // bits 4-5 the availability, bit 7 the connectivity, and bits 8, 9 and 13 the flags tested
    // here. 0x0011 is thus an available primary sink. The port and throughput follow, big-endian:
    // 0x1c44 is 7236 and 0x00c8 is 200. For subelement 6, status 0xfc reads as "not coupled"
    // because its low two bits are zero and the upper six are ignored.
    const std::vector<FieldCase> cases = {
        {"00 0006 0011 1c44 00c8", 0, "WFD Device Information", "device_type", "primary sink"},
        {"00 0006 0010 1c44 00c8", 0, "WFD Device Information", "device_type", "source"},
        {"00 0006 0002 1c44 00c8", 0, "WFD Device Information", "device_type", "secondary sink"},
        {"00 0006 0003 1c44 00c8", 0, "WFD Device Information", "device_type", "dual-role"},
        {"00 0006 0010 1c44 00c8", 0, "WFD Device Information", "session_availability", "available"},
        {"00 0006 0000 1c44 00c8", 0, "WFD Device Information", "session_availability", "not available"},
        {"00 0006 0080 1c44 00c8", 0, "WFD Device Information", "preferred_connectivity", "TDLS"},
        {"00 0006 0100 1c44 00c8", 0, "WFD Device Information", "content_protection", true},
        {"00 0006 0000 1c44 00c8", 0, "WFD Device Information", "content_protection", false},
        {"00 0006 0200 1c44 00c8", 0, "WFD Device Information", "time_synchronization", true},
        {"00 0006 2000 1c44 00c8", 0, "WFD Device Information", "tdls_persistent_group_reinvoke", true},
        {"00 0006 0010 1c44 00c8", 0, "WFD Device Information", "control_port", 7236},
        {"00 0006 0010 1c44 ffff", 0, "WFD Device Information", "max_throughput_mbps", 65535},
        {"00 0006 a5c3 1c44 00c8", 0, "WFD Device Information", "device_info", "0xa5c3"},
        {"01 0006 02 11 22 33 44 55", 1, "Associated BSSID", "bssid", "02:11:22:33:44:55"},
        {"06 0007 01 02 11 22 33 44 66", 6, "Coupled Sink Information", "coupled_sink_status", "coupled"},
        {"06 0007 02 02 11 22 33 44 66", 6, "Coupled Sink Information", "coupled_sink_status", "teardown coupling"},
        {"06 0007 fc 02 11 22 33 44 66", 6, "Coupled Sink Information", "coupled_sink_status", "not coupled"},
        {"06 0007 01 02 11 22 33 44 66", 6, "Coupled Sink Information", "coupled_peer_sink", "02:11:22:33:44:66"},
        {"07 0002 0001", 7, "WFD Extended Capability", "uibc", true},
        {"07 0002 0002", 7, "WFD Extended Capability", "i2c_read_write", true},
        {"07 0002 0020", 7, "WFD Extended Capability", "tdls_persistent_bssid", true},
        {"07 0002 0020", 7, "WFD Extended Capability", "uibc", false},
        {"0a 0006 02 00 00 00 00 09", 10, "Alternative MAC Address", "address", "02:00:00:00:00:09"},
    };
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(c.bytes + " " + c.field);
        const DecodedIes ies = DecodeWfdIes(ParseHex(c.bytes, "test"));
        EXPECT_EQ(ies.container, "subelements");
        // This has to be an ASSERT: the lines below index element 0, which would be out of range
        // if nothing was decoded.
        ASSERT_EQ(ies.subelements.size(), 1u);
        EXPECT_EQ(ies.subelements[0].id, c.id);
        EXPECT_EQ(ies.subelements[0].name, c.name);
        EXPECT_EQ(ies.subelements[0].problem, "");
        EXPECT_EQ(ies.subelements[0].fields.at(c.field), c.value);
    }
}

TEST(IeDecoder, WholeElementsAreUnwrappedAndFragmentsJoined) {
    // A WFD element whose subelement continues in a second WFD element, and
    // a foreign vendor element between them.
    const DecodedIes ies = DecodeWfdIes(ParseHex(
        "dd 0a 50 6f 9a 0a 00 0006 0011 1c   dd 03 00 50 f2   dd 07 50 6f 9a 0a 44 00 c8", "test"));
    // The first element's 10 bytes are the 4-byte WFD prefix and 6 bytes of subelement, ending in
    // 0x1c; the last element's 7 are the prefix and 44 00 c8. Joined, they complete the announced
    // 6-byte body. The cut falls inside the port, so 7236 (0x1c44) comes out only if the fragments
    // are joined before decoding.
    EXPECT_EQ(ies.container, "wfd-ie");
    ASSERT_EQ(ies.subelements.size(), 1u);
    EXPECT_EQ(ies.subelements[0].fields.at("control_port"), 7236);
    EXPECT_EQ(ies.subelements[0].fields.at("max_throughput_mbps"), 200);
    ASSERT_EQ(ies.problems.size(), 1u);
    EXPECT_EQ(ies.problems[0], "element 221 (3 bytes) is not a WFD element");
}

TEST(IeDecoder, CutShortBytesAreReportedNeverFollowed) {
    struct ShortCase {
        std::string bytes;
        std::size_t subelements;
        std::string problem;  // of the last subelement
        std::size_t bodyPresent;
    };
    // Lengths count the body without its 3-byte header: "00 0006 0011 1c" announces 6 and has 3
    // left. A body can also match its announced length and still be wrong for its id, either too
    // short (4 of 6 bytes) or too long (8 where 6 are decoded); its bytes are kept in full. In the
    // last row a whole subelement comes first, and the stray 00 after it counts as a second one.
    const std::vector<ShortCase> cases = {
        {"00", 1, "truncated header: 1 of 3 bytes present", 0},
        {"00 00", 1, "truncated header: 2 of 3 bytes present", 0},
        {"00 0006 0011 1c", 1, "truncated: length 6 announced, 3 present", 3},
        {"00 ffff 00", 1, "truncated: length 65535 announced, 1 present", 1},
        {"00 0004 0011 1c44", 1, "too short to decode: 4 bytes, 6 expected", 4},
        {"01 0008 02 11 22 33 44 55 66 77", 1, "2 bytes beyond the 6 decoded", 8},
        {"2a 0002 beef 00", 2, "truncated header: 1 of 3 bytes present", 0},
    };
    for (const ShortCase& c : cases) {
        SCOPED_TRACE(c.bytes);
        const DecodedIes ies = DecodeWfdIes(ParseHex(c.bytes, "test"));
        ASSERT_EQ(ies.subelements.size(), c.subelements);
        EXPECT_EQ(ies.subelements.back().problem, c.problem);
        EXPECT_EQ(ies.subelements.back().body.size(), c.bodyPresent);
    }
}

TEST(IeDecoder, AnUnknownSubelementKeepsItsBodyAndAWrongElementIsReadAsSubelements) {
    DecodedIes ies = DecodeWfdIes(ParseHex("2a 0002 beef", "test"));
    ASSERT_EQ(ies.subelements.size(), 1u);
    EXPECT_EQ(ies.subelements[0].name, "subelement 42");
    EXPECT_EQ(wfdctl::HexString(ies.subelements[0].body), "beef");
    EXPECT_TRUE(ies.subelements[0].fields.empty());

    // 0xDD whose length runs past the end is no whole element.
    ies = DecodeWfdIes(ParseHex("dd 20 50 6f 9a 0a", "test"));
    // The length 0x20 announces 32 bytes and 4 follow, so the input falls back to being read as
    // bare subelements, with 0xdd as an id.
    EXPECT_EQ(ies.container, "subelements");
}

TEST(IeDecoder, ZeroPaddingEndsAFixedBlockOnlyWhenAskedTo) {
    const auto bytes = ParseHex("07 0002 0001 00 00 00 00 00 00", "test");
    const DecodedIes padded = DecodeWfdIes(bytes, true);
    EXPECT_EQ(padded.subelements.size(), 1u);
    EXPECT_EQ(padded.padding, 6u);
    const DecodedIes plain = DecodeWfdIes(bytes, false);
    // Without the padding flag, the six zeros read as two more subelements with id 0 and length 0,
    // three bytes each, which makes three in total. With the flag they are counted as padding
    // instead.
    EXPECT_EQ(plain.subelements.size(), 3u);
    EXPECT_EQ(plain.padding, 0u);
}

TEST(IeDecoder, JsonAndTextCarryWhatWasDecoded) {
    const DecodedIes ies = DecodeWfdIes(ParseHex("dd 0d 50 6f 9a 0a 00 0006 0111 1c44 00c8", "test"));
    const nlohmann::ordered_json json = wfdctl::IesToJson(ies);
    EXPECT_EQ(json["container"], "wfd-ie");
    EXPECT_EQ(json["subelements"][0]["body"], "01111c4400c8");
    EXPECT_EQ(json["subelements"][0]["length"], 6);
    const std::vector<std::string> lines = wfdctl::IesToText(ies, "");
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "[ 0] WFD Device Information (length 6)");
    EXPECT_EQ(lines[1], "     device_type: primary sink, session_availability: available");
    EXPECT_EQ(lines[2], "     preferred_connectivity: P2P, control_port: 7236, max_throughput_mbps: 200");
    // The device bits 0x0111 set bit 8 but not bits 9 or 13, so content_protection stands alone:
    // flags that are false are left out of the text.
    EXPECT_EQ(lines[3], "     flags: content_protection");
}

}  // namespace
