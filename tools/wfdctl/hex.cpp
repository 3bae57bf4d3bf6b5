// Hex text in and out, and the @file convention for data arguments.
#include "hex.h"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "errors.h"
#include "files.h"

namespace wfdctl {

namespace {
// Converts between bytes and hex text, and reads little- and big-endian integers from raw bytes.
// Data arguments go through ReadDataArgument, which takes a file's bytes unchanged or hands the
// text to ParseHex; ParseMac adds a length check to the same parser. Input that cannot be used
// ends in UsageError, with `what` naming the argument at fault.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ':' || c == '-' || c == '.'; }
}  // namespace

Bytes ParseHex(std::string_view text, std::string_view what) {
    const bool prefixed = text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    if (prefixed) text.remove_prefix(2);
    Bytes bytes;
    // Holds the first digit of a pair, or -1 between bytes. For "1f", 1 waits here until f
    // completes 1 * 16 + 15 = 31.
    int high = -1;
    for (char c : text) {
        if (IsSeparator(c)) {
            // "1:2" is refused rather than read as 0x12 or as two one-digit bytes.
            if (high >= 0) throw UsageError(fmt::format("{}: a byte is split by a separator in \"{}\"", what, text));
            continue;
        }
        const int digit = HexDigit(c);
        if (digit < 0) {
            const auto byte = static_cast<unsigned char>(c);
            // A control or non-ASCII byte is reported by value, so the message never carries it
            // raw.
            if (byte >= 0x20 && byte < 0x7f) throw UsageError(fmt::format("{}: '{}' is not a hex digit", what, c));
            throw UsageError(fmt::format("{}: byte 0x{:02x} is not a hex digit", what, byte));
        }
        if (high < 0) {
            high = digit;
        } else {
            bytes.push_back(static_cast<std::uint8_t>(high * 16 + digit));
            high = -1;
        }
    }
    if (high >= 0) throw UsageError(fmt::format("{}: odd number of hex digits", what));
    // "0x" announces a number, as --u32 reads it: without digits it is a
    // slip, not a way to say no bytes.
    if (prefixed && bytes.empty()) throw UsageError(fmt::format("{}: no hex digits after \"0x\" (- gives no bytes)", what));
    return bytes;
}

Bytes ReadDataArgument(std::string_view argument, std::string_view what) {
    if (argument == "-") return {};
    if (!argument.empty() && argument.front() == '@') {
        const std::string bytes = ReadWholeFile(std::string(argument.substr(1)), what, kLargestData);
        return Bytes(bytes.begin(), bytes.end());
    }
    return ParseHex(argument, what);
}

std::array<std::uint8_t, 6> ParseMac(std::string_view text, std::string_view what) {
    const Bytes bytes = ParseHex(text, what);
    // The array holds exactly six bytes, so the count must be checked before the copy.
    if (bytes.size() != 6) throw UsageError(fmt::format("{}: a MAC address has 6 bytes, \"{}\" has {}", what, text, bytes.size()));
    std::array<std::uint8_t, 6> mac{};
    std::copy(bytes.begin(), bytes.end(), mac.begin());
    return mac;
}

std::string HexString(std::span<const std::uint8_t> bytes) {
    std::string text;
    text.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes) text += fmt::format("{:02x}", b);
    return text;
}

std::string HexSpaced(std::span<const std::uint8_t> bytes) {
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i != 0) text += ' ';
        text += fmt::format("{:02x}", bytes[i]);
    }
    return text;
}

std::string MacString(std::span<const std::uint8_t> mac) {
    std::string text;
    for (std::size_t i = 0; i < mac.size(); ++i) {
        if (i != 0) text += ':';
        text += fmt::format("{:02x}", mac[i]);
    }
    return text;
}

// Splits the bytes into rows of 16, the last one possibly shorter; empty input gives no lines.
std::vector<std::string> HexDumpLines(std::span<const std::uint8_t> bytes) {
    std::vector<std::string> lines;
    for (std::size_t offset = 0; offset < bytes.size(); offset += 16) {
        const std::span<const std::uint8_t> row = bytes.subspan(offset, std::min<std::size_t>(16, bytes.size() - offset));
        std::string printable;
        for (std::uint8_t b : row) printable += (b >= 0x20 && b < 0x7f) ? static_cast<char>(b) : '.';
        // A full row takes 16 * 2 digits and 15 blanks, 47 characters; padding short rows to that
        // width keeps the printable column aligned.
        lines.push_back(fmt::format("{:04x}  {:<47}  {}", offset, HexSpaced(row), printable));
    }
    return lines;
}

std::vector<std::string> LabelledBytes(const std::string& label, std::span<const std::uint8_t> bytes) {
    // No bytes are shown as "-", the same sign ReadDataArgument accepts for them.
    if (bytes.size() <= 16) return {fmt::format("{}: {}", label, bytes.empty() ? std::string("-") : HexSpaced(bytes))};
    std::vector<std::string> lines{label + ":"};
    for (const std::string& line : HexDumpLines(bytes)) lines.push_back("  " + line);
    return lines;
}

std::uint16_t LoadLe16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

std::uint32_t LoadLe32(const std::uint8_t* p) {
    // Each byte is widened to unsigned first: as a promoted int, a top byte of 0x80 or more would
    // be shifted into the sign bit.
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::uint16_t LoadBe16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }

// Returns 0 when every byte is zero or there are none, which is how the subelement decoder
// recognises padding.
std::size_t TrimmedLength(std::span<const std::uint8_t> bytes) {
    std::size_t length = bytes.size();
    while (length > 0 && bytes[length - 1] == 0) --length;
    return length;
}

}  // namespace wfdctl
