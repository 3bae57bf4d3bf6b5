// Hex text in and out: separators, prefixes, refusals.
#include <gtest/gtest.h>

#include "errors.h"
#include "hex.h"

namespace {

using wfdctl::ParseHex;

// Checks hex text in both directions: ParseHex and ParseMac turn text into bytes, and HexString,
// MacString and the dump helpers turn bytes back into text. Parsed bytes are compared in their
// rendered form, lowercase and without separators, so differing spellings of one value meet in one
// string. Refused input must throw UsageError, and FailureLine is tried with a named and an
// unnamed result code.
TEST(Hex, AcceptsTheUsualSpellings) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},           {"00", "00"},         {"0x0a1B", "0a1b"},    {"de:ad:be:ef", "deadbeef"},
        {"de-ad be.ef", "deadbeef"}, {"  01\t02\r\n", "0102"}, {"FFff", "ffff"}, {"0x 01", "01"},
    };
    for (const auto& [text, hex] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(wfdctl::HexString(ParseHex(text, "t")), hex);
    }
}

TEST(Hex, RefusesWhatIsNotHex) {
    // "0x" with no digits after it is refused as --u32 0x is, not read as
    // no bytes.
    for (const std::string text : {"0", "0g", "0 1", "x01", "01:2", "\xc3\xa9", "0x", "0X", "0x ", "0x::"}) {
        SCOPED_TRACE(text);
        // A separator may stand between bytes but not inside one: "0 1" has two digits and is
        // still refused, and "01:2" leaves its last digit without a partner.
        EXPECT_THROW(ParseHex(text, "t"), wfdctl::UsageError);
    }
}

TEST(Hex, MacAddressesHaveSixBytes) {
    EXPECT_EQ(wfdctl::MacString(wfdctl::ParseMac("02:50:41:4E:00:01", "t")), "02:50:41:4e:00:01");
    EXPECT_THROW(wfdctl::ParseMac("02:50:41:4e:00", "t"), wfdctl::UsageError);
    EXPECT_THROW(wfdctl::ParseMac("02:50:41:4e:00:01:02", "t"), wfdctl::UsageError);
}

TEST(Hex, DumpAndLabelledLines) {
    std::vector<std::uint8_t> bytes(17);
    // Seventeen bytes, 'A' (0x41) to 'Q' (0x51), are one more than a 16-byte row holds, so the
    // second row has to pad its single byte.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(0x41 + i);
    const auto dump = wfdctl::HexDumpLines(bytes);
    ASSERT_EQ(dump.size(), 2u);
    EXPECT_EQ(dump[0], "0000  41 42 43 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f 50  ABCDEFGHIJKLMNOP");
    EXPECT_EQ(dump[1], "0010  51                                               Q");
    EXPECT_EQ(wfdctl::LabelledBytes("x", std::span(bytes).first(2)), std::vector<std::string>{"x: 41 42"});
    EXPECT_EQ(wfdctl::LabelledBytes("x", {}), std::vector<std::string>{"x: -"});
    EXPECT_EQ(wfdctl::LabelledBytes("x", bytes).size(), 3u);
    // Only 0x20 to 0x7e are shown as themselves: a control byte, DEL or a
    // byte above 0x7f written raw would reach the terminal.
    const std::vector<std::uint8_t> edges{0x00, 0x1f, 0x20, 0x7e, 0x7f, 0x80, 0xff};
    // Seven bytes take 20 characters (7 * 2 digits and 6 spaces) and a full row takes 47, so 27
    // spaces keep the text column aligned.
    EXPECT_EQ(wfdctl::HexDumpLines(edges),
              std::vector<std::string>{"0000  00 1f 20 7e 7f 80 ff" + std::string(27, ' ') + "  .. ~..."});
}

TEST(Hex, FailureLinesNameTheResult) {
    EXPECT_EQ(wfdctl::FailureLine("WifiPanGetWfdIes", TOVAL_E_DEVICE_UNAVAILABLE),
              "WifiPanGetWfdIes failed: TOVAL_E_DEVICE_UNAVAILABLE (0x80045204): No peer-to-peer adapter can be "
              "used: the management library returned no adapter list or an empty one, or the driver reported "
              "status 0x80045361.");
    EXPECT_EQ(wfdctl::FailureLine("WifiGetAdapterList", VELLOX_CODE(0x80004005u)),
              std::string("WifiGetAdapterList failed: unknown result (0x80004005): ") +
                  VelloxResultDescription(VELLOX_CODE(0x80004005u)));
}

}  // namespace
