// Harness: what a user types to wfdctl. The input is lines of text; the
// first byte chooses how they are read. Even: each line is a command line
// (split as the shell splits its lines) parsed as wfdctl parses its
// arguments and every line of the shell: command words, options, numbers,
// addresses, help. Odd: each line is the data arguments of a command that
// hands the driver a block (hex bytes, --u32, --size, --header-size),
// turned into the bytes and header it would send, for a fixed record of
// the size the second byte gives (0: none) -- "@file" arguments are left
// out, they read files.
//
// No input may crash or hang the parser, or make it allocate without
// bound; a parse ends in a selection, help, or a usage error (exit status
// 0 or 2) and nothing else; built data is never longer than the command
// sends nor shorter than its header says.
#include <cstdint>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <CLI/CLI.hpp>

#include "commands.h"
#include "errors.h"
#include "run.h"
#include "shell_words.h"
#include "support/tool_fuzz.h"

using namespace vellox::fuzz;

namespace {
constexpr std::size_t kLinesPerInput = 4;
constexpr std::size_t kLargestData = 1u << 20;

void ParseCommandLine(const std::vector<std::string>& words) {
    wfdctl::GlobalOptions options;
    wfdctl::Selection selection;
    std::optional<int> status;
    std::string escaped;
    {
        const QuietStandardError quiet;
        try {
            status = wfdctl::ParseArguments(words, options, selection, true);
        } catch (const std::exception& error) {
            escaped = error.what();
        }
    }
    if (!escaped.empty()) std::fprintf(stderr, "escaped the parse: %s\n", escaped.c_str());
    TOOL_FUZZ_REQUIRE(escaped.empty(), "nothing but a usage error escapes the parse");
    if (status) {
        TOOL_FUZZ_REQUIRE(*status == 0 || *status == wfdctl::kExitUsage, "help or a usage error");
    } else {
        TOOL_FUZZ_REQUIRE(!selection.name.empty(), "a parsed line selects a command");
    }
}

void BuildData(const std::vector<std::string>& words, std::uint32_t record) {
    CLI::App app{"", "data"};
    wfdctl::DataOptions options;
    wfdctl::AddDataOptions(app, options, false);
    try {
        std::vector<std::string> reversed(words.rbegin(), words.rend());
        app.parse(reversed);
    } catch (const CLI::ParseError&) {
        return;
    }
    if (options.data.starts_with("@")) return;
    const std::optional<std::uint32_t> fixedRecord = record == 0 ? std::nullopt : std::optional<std::uint32_t>(record);
    try {
        const wfdctl::CommandData built = wfdctl::BuildCommandData(options, fixedRecord, "data");
        TOOL_FUZZ_REQUIRE(built.header.dwSize <= kLargestData, "a header size within bounds");
        TOOL_FUZZ_REQUIRE(built.bytes.size() >= built.header.dwSize, "never shorter than the header says");
        if (fixedRecord) {
            TOOL_FUZZ_REQUIRE(built.bytes.size() == std::max<std::size_t>(record, built.header.dwSize), "the record, padded");
        } else {
            TOOL_FUZZ_REQUIRE(built.bytes.size() == built.header.dwSize, "what the header announces");
        }
        if (options.size) TOOL_FUZZ_REQUIRE(built.bytes.size() >= *options.size, "padded to --size");
    } catch (const wfdctl::UsageError& error) {
        TOOL_FUZZ_REQUIRE(std::string_view(error.what()).starts_with("data: "), "a refusal names the command");
    }
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    DiscardStandardOutput();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const bool dataLines = (data[0] & 1) != 0;
    const std::uint32_t record = data[1];
    const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);
    std::size_t start = 0;
    for (std::size_t line = 0; line < kLinesPerInput && start <= text.size(); ++line) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        std::vector<std::string> words;
        try {
            words = wfdctl::ShellWords(std::string(text.substr(start, end - start)));
        } catch (const wfdctl::UsageError& error) {
            // The shell refuses such a line before it parses anything.
            const std::string_view message(error.what());
            TOOL_FUZZ_REQUIRE(message.find("quote") != std::string_view::npos || message.starts_with("a NUL byte at column "),
                              "a refused line names its quote or its NUL byte");
            start = end + 1;
            continue;
        }
        start = end + 1;
        if (dataLines) {
            BuildData(words, record);
        } else if (!words.empty()) {
            ParseCommandLine(words);
        }
    }
    return 0;
}
