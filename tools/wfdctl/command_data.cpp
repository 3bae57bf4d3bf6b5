// Data arguments of the commands that hand the driver a block: the bytes,
// the --u32 words appended to them, the padding, and the header beside them.
#include <algorithm>
#include <charconv>

#include <fmt/format.h>

#include "commands.h"
#include "errors.h"

namespace wfdctl {

namespace {
// Accepts decimal or 0x hex and nothing around it: from_chars skips no spaces and takes no plus
// sign, and for an unsigned type no minus either. "0x1F" gives 31, while "4294967296" is out of
// range and refused.
std::uint32_t ParseU32(std::string_view text, std::string_view what) {
    int base = 10;
    std::string_view digits = text;
    // A bare "0x" has no digits after the prefix, so it stays decimal. The parse then stops at the
    // x and the text is refused.
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        base = 16;
        digits.remove_prefix(2);
    }
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    // The end is compared too, since from_chars reports success for "12ab" after reading 12.
    if (error != std::errc() || end != digits.data() + digits.size() || digits.empty())
        throw UsageError(fmt::format("{}: \"{}\" is not a 32-bit unsigned number", what, text));
    return value;
}
}  // namespace

// One rule for every command that hands the driver a block.
constexpr const char* kDataRule =
    "Data: the bytes of the data argument, then each --u32 value in order; --size N pads them with zero bytes to N "
    "bytes (more than N is refused). The command sends its record (or, without one, the header's dwSize bytes): "
    "data longer than that is refused with exit status 2, never cut; shorter data is zero-padded.";

// CLI11 keeps references to the fields of options, so the caller must keep the object alive until
// the parse is over.
void AddDataOptions(CLI::App& command, DataOptions& options, bool dataRequired) {
    command.footer(kDataRule);
    auto* data = command.add_option("data", options.data, "The bytes: hex (\"01 00 00 00\", \"0x0100\"), @file for a file's bytes, or - for none");
    if (dataRequired) data->required();
    command.add_option("--u32", options.words, "Append a little-endian 32-bit value (decimal or 0x hex); repeatable");
    command.add_option("--size", options.size, "Pad the data with zero bytes to this size (the data must fit it)");
    command.add_option("--header-size", options.headerSize,
                       "dwSize of the header sent beside the data (default: the data's size); the data is zero-padded to it");
    command.add_option("--header-version", options.headerVersion, "dwVersion of the header")->capture_default_str();
}

// The steps are in order: data, words, --size, fixed record, header. Each one sees the length the
// one before it left, so moving a step changes what is refused.
CommandData BuildCommandData(const DataOptions& options, std::optional<std::uint32_t> fixedRecord, std::string_view what) {
    CommandData result;
    if (!options.data.empty()) result.bytes = ReadDataArgument(options.data, what);
    for (const std::string& word : options.words) {
        const std::uint32_t value = ParseU32(word, what);
        // Lowest byte first, whatever the host's byte order: 0x01020304 is appended as 04 03 02
        // 01.
        for (int shift = 0; shift < 32; shift += 8) result.bytes.push_back(static_cast<std::uint8_t>(value >> shift));
    }
    const auto tooLarge = [&] { throw UsageError(fmt::format("{}: more than {} bytes of data", what, kLargestData)); };
    if (options.size) {
        if (result.bytes.size() > *options.size)
            throw UsageError(fmt::format("{}: {} bytes of data do not fit --size {}", what, result.bytes.size(), *options.size));
        // Refused before the padding is made: --size 4000000000 must not
        // allocate 4 GB first.
        if (*options.size > kLargestData) tooLarge();
        result.bytes.resize(*options.size, 0);
    }
    // Needed beside the check above, because data and words can pass the limit without any --size.
    if (result.bytes.size() > kLargestData) tooLarge();
    // One rule for hex, --u32 and --size alike: what the command would not
    // send is refused, never cut silently.
    const auto refuse = [&](std::uint32_t record, std::string_view which) {
        throw UsageError(fmt::format("{}: {} bytes of data, and the command sends {} ({})", what, result.bytes.size(), record, which));
    };
    if (fixedRecord) {
        // Padding from --size counts as data here: --size 20 for a 16-byte record is refused even
        // when no bytes were given.
        if (result.bytes.size() > *fixedRecord) refuse(*fixedRecord, "its record's size");
        result.bytes.resize(*fixedRecord, 0);
    }
    result.header.dwVersion = options.headerVersion;
    // The default is taken after the padding, so without --header-size dwSize equals the full
    // record or the padded data.
    result.header.dwSize = options.headerSize.value_or(static_cast<std::uint32_t>(result.bytes.size()));
    // Like --size, checked before the resize below so that a huge value allocates nothing.
    if (result.header.dwSize > kLargestData) throw UsageError(fmt::format("{}: --header-size above {}", what, kLargestData));
    // Only for commands without a record. With one, a smaller --header-size goes through, and a
    // 16-byte record can be sent beside a dwSize of 8.
    if (!fixedRecord && result.bytes.size() > result.header.dwSize) refuse(result.header.dwSize, "the header's dwSize");
    // Makes sure that every byte the header announces exists, also when dwSize is larger than the
    // fixed record.
    if (result.bytes.size() < result.header.dwSize) result.bytes.resize(result.header.dwSize, 0);
    return result;
}

}  // namespace wfdctl
