// The trace line as docs/tracing.md describes it: the tracing stand-in's
// file sink writes each message as time, level, process, thread,
// Vellox.cpp:line and text, and the example lines of the document have the
// same shape.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sim/nomix_sim.h>
#include <vellox/vellox.h>

namespace {

// time level process thread file:line text
const std::regex kTraceLine(R"(^(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z) (53|54|55) (\d+) (\d+) Vellox\.cpp:(\d+) (.*)$)");

// The fields of one trace line, when it has the documented shape.
struct Fields {
    std::string level, pid, tid, line, text;
};

std::optional<Fields> Parse(const std::string& text) {
    std::smatch match;
    if (!std::regex_match(text, match, kTraceLine)) return std::nullopt;
    return Fields{match[2], match[3], match[4], match[5], match[6]};
}

std::vector<std::string> Lines(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(TraceFormatTest, EachMessageIsOneLineWithTheDocumentedFields) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("vellox_trace_format_" + std::to_string(getpid()) + ".txt");
    std::filesystem::remove(path);
    ASSERT_EQ(NomixSim_SetSink(NOMIX_SIM_SINK_FILE, path.c_str()), 1);
    OVARN_WIFI_HEADER header{0, 60};
    std::uint8_t data[60] = {};
    const VELLOX_RESULT discovery = WifiPanInitiateWfdDiscovery(&header, data);
    const VELLOX_RESULT noRecord = WifiPanGetWfdAdapterA(nullptr, nullptr, nullptr);
    NomixSim_SetSink(NOMIX_SIM_SINK_DISCARD, nullptr);
    const std::vector<std::string> lines = Lines(path);
    std::filesystem::remove(path);
    EXPECT_EQ(discovery, TOVAL_S_OK);
    EXPECT_EQ(noRecord, TOVAL_E_INVALID_PARAMETER);

    struct Expected {
        const char* level;
        const char* text;
    };
    const Expected expected[] = {
        {"53", "-->> WifiPanInitiateWfdDiscovery()"},
        {"55", "WifiPanInitiateWfdDiscovery - (42) CAN YOU SEE ME NOW?"},
        {"53", "<<-- WifiPanInitiateWfdDiscovery()"},
        {"55", "WifiPanGetWfdAdapterA - pPanAdapter is NULL"},
    };
    ASSERT_EQ(lines.size(), std::size(expected));
    std::vector<Fields> fields;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        const std::optional<Fields> parsed = Parse(lines[i]);
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(parsed->level, expected[i].level);
        EXPECT_EQ(parsed->pid, std::to_string(getpid()));
        EXPECT_EQ(parsed->tid, std::to_string(gettid()));
        EXPECT_EQ(parsed->text, expected[i].text);  // "\r\n" left out
        fields.push_back(*parsed);
    }
    // Entry and exit carry the line that opens the function trace; the
    // message between them its own.
    EXPECT_EQ(fields[0].line, fields[2].line);
    EXPECT_NE(fields[0].line, fields[1].line);
}

TEST(TraceFormatTest, TheDocumentsExampleLinesHaveTheSameShape) {
    std::ifstream in(std::string(VELLOX_SOURCE_DIR) + "/docs/tracing.md");
    ASSERT_TRUE(in.good());
    std::vector<std::string> examples;
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        if (line == "```text") {
            inside = true;
        } else if (line == "```") {
            inside = false;
        } else if (inside) {
            examples.push_back(line);
        }
    }
    ASSERT_FALSE(examples.empty());
    for (const std::string& line : examples) EXPECT_TRUE(Parse(line).has_value()) << line;
}

}  // namespace
