// Bytes on the command line and on the screen: hex strings, @file
// arguments, and hex text for output.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace wfdctl {

using Bytes = std::vector<std::uint8_t>;

// No command sends a block larger than this.
constexpr std::size_t kLargestData = std::size_t{1} << 20;

// Parses hex digits, two per byte. Blanks, ':', '-' and '.' between bytes
// and a leading "0x" are allowed. Throws UsageError naming `what` when the
// text is not hex, has an odd number of digits, or is "0x" with none.
Bytes ParseHex(std::string_view text, std::string_view what);

// A data argument: "@path" is the file's bytes as they are (refused beyond
// kLargestData), "-" is no bytes, anything else is hex text (ParseHex).
Bytes ReadDataArgument(std::string_view argument, std::string_view what);

// Parses a MAC address "aa:bb:cc:dd:ee:ff" (any of the separators above).
std::array<std::uint8_t, 6> ParseMac(std::string_view text, std::string_view what);

// "0a1b2c" (no separators).
std::string HexString(std::span<const std::uint8_t> bytes);
// "0a 1b 2c".
std::string HexSpaced(std::span<const std::uint8_t> bytes);
// "aa:bb:cc:dd:ee:ff".
std::string MacString(std::span<const std::uint8_t> mac);
// Hex dump lines of 16 bytes: offset, hex, printable characters.
std::vector<std::string> HexDumpLines(std::span<const std::uint8_t> bytes);
// "label: 01 02 03" for up to 16 bytes; "label:" then indented dump lines
// for more.
std::vector<std::string> LabelledBytes(const std::string& label, std::span<const std::uint8_t> bytes);

// Little-endian reads; the caller has checked the bounds.
std::uint16_t LoadLe16(const std::uint8_t* p);
std::uint32_t LoadLe32(const std::uint8_t* p);
std::uint16_t LoadBe16(const std::uint8_t* p);

// The length of bytes without its trailing zero bytes.
std::size_t TrimmedLength(std::span<const std::uint8_t> bytes);

}  // namespace wfdctl
