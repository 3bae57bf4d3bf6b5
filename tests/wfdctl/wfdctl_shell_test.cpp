// wfdctl shell: a script on standard input runs in one world against one
// initialised library, one JSON document per line with --json, events
// printed between the commands, and refusals that do not end the session.
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "run_tool.h"

namespace {

using nlohmann::json;
using wfdctl::test::OutputLines;
using wfdctl::test::RunToolWithInput;
using wfdctl::test::ToolRun;

// Two peers found quickly, then, well after discovery has ended, a
// connection, a filtered event, a code-258 event and a disconnection.
constexpr const char* kWorld = R"({
  "adapters": [
    {"index": 0, "mac": "02:cc:00:00:00:01", "name": "Shell PAN"},
    {"index": 1, "mac": "02:cc:00:00:00:02", "name": "Shell WLAN"}
  ],
  "peers": [
    {"mac": "02:dd:00:00:00:01", "name": "Known"},
    {"mac": "02:dd:00:00:00:02", "name": "Found", "found_after_ms": 5}
  ],
  "connected": [],
  "timeline": [
    {"after_ms": 150, "connect": "02:dd:00:00:00:02"},
    {"after_ms": 155, "event": {"interface": "other", "code": "0x0401"}},
    {"after_ms": 160, "event": {"interface": "other", "code": "any-adapter", "data": "aa"}},
    {"after_ms": 165, "disconnect": "02:dd:00:00:00:02"}
  ]
})";

std::string World() {
    static const std::string path = [] {
        std::ofstream("wfdctl_test_shell_world.json", std::ios::binary) << kWorld;
        return std::string("wfdctl_test_shell_world.json");
    }();
    return path;
}

// Each line of the output as a JSON document.
std::vector<json> Documents(const ToolRun& run) {
    std::vector<json> docs;
    for (const std::string& line : OutputLines(run.out)) {
        docs.push_back(json::parse(line, nullptr, false));
        EXPECT_TRUE(docs.back().is_object()) << "not one document: " << line;
    }
    return docs;
}

// The documents and standard-error lines of refused lines, one per case in
// order: each a usage error with the case's message.
using Refusals = std::vector<std::pair<std::string, std::string>>;  // line, message
void ExpectUsageErrors(const std::vector<json>& docs, const ToolRun& run, const Refusals& cases) {
    ASSERT_GE(docs.size(), cases.size()) << run.out;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].second);
        EXPECT_EQ(docs[i]["ok"], false);
        EXPECT_EQ(docs[i]["error"]["kind"], "usage");
        EXPECT_EQ(docs[i]["error"]["message"], cases[i].second);
        EXPECT_NE(run.err.find("wfdctl: " + cases[i].second + "\n"), std::string::npos) << run.err;
    }
}

TEST(WfdctlShell, CommandsShareOneWorldAndOneLibrary) {
    const ToolRun run = RunToolWithInput("--scenario " + World() + " --json shell",
                                         "ies set \"0a 00 06 02 00 00 00 00 01\"\n"
                                         "ies get\n"
                                         "devices\n"
                                         "discover\n"
                                         "devices\n");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The timeline's first events come 150 ms after discovery starts: on a
    // loaded machine they can land between the last commands, as events
    // do. Only the commands' own documents are compared here.
    std::vector<json> docs;
    for (json& doc : Documents(run)) {
        if (doc.contains("command")) docs.push_back(std::move(doc));
    }
    ASSERT_EQ(docs.size(), 5u) << run.out;
    std::vector<std::string> commands;
    for (const json& doc : docs) commands.push_back(doc.value("command", ""));
    EXPECT_EQ(commands, (std::vector<std::string>{"ies set", "ies get", "devices", "discover", "devices"}));
    // What ies set handed the driver, ies get reads back.
    EXPECT_EQ(docs[1]["raw"], "0a0006020000000001");
    // Before discovery the known peer; after it, the found one too.
    EXPECT_EQ(docs[2]["list"]["count"], 1);
    EXPECT_EQ(docs[4]["list"]["count"], 2);
}

TEST(WfdctlShell, EventsThatArriveMeanwhileArePrintedBetweenCommands) {
    const ToolRun run = RunToolWithInput("--scenario " + World() + " --json shell", "discover\nsleep 600\nconnected\n");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::vector<json> docs = Documents(run);
    ASSERT_GE(docs.size(), 2u) << run.out;
    EXPECT_EQ(docs.front()["command"], "discover");
    EXPECT_EQ(docs.back()["command"], "connected");
    std::vector<std::uint32_t> codes;
    for (std::size_t i = 1; i + 1 < docs.size(); ++i) codes.push_back(docs[i]["event"]["code"].get<std::uint32_t>());
    // The other adapter's 0x0401 is filtered out; its code-258 event is not.
    EXPECT_EQ(codes, (std::vector<std::uint32_t>{0x302, 0x102, 0x303}));
    EXPECT_EQ(docs.back()["list"]["count"], 0);

    // As text, the same events on lines of their own.
    const ToolRun text = RunToolWithInput("--scenario " + World() + " shell", "discover\nsleep 600\n");
    EXPECT_EQ(text.exitCode, 0) << text.err;
    const std::vector<std::string> lines = OutputLines(text.out);
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "event: 02:cc:00:00:00:01  code 0x00000302 (device connected)  data 02 dd 00 00 00 02"),
              lines.end())
        << text.out;
}

// An event that arrives while discover runs, other than its own
// announcements, is printed after its output: here a connection 50 ms into
// discovery, which goes on until the last peer is found at 300 ms.
TEST(WfdctlShell, EventsThatArriveDuringDiscoveryArePrintedAfterIt) {
    std::ofstream("wfdctl_test_shell_during.json", std::ios::binary) << R"({
      "adapters": [{"index": 0, "mac": "02:cc:00:00:00:01", "name": "Shell PAN"}],
      "peers": [{"mac": "02:dd:00:00:00:03", "name": "Late", "found_after_ms": 300}],
      "connected": [],
      "timeline": [{"after_ms": 50, "connect": "02:dd:00:00:00:03"}]
    })";
    const ToolRun run = RunToolWithInput("--scenario wfdctl_test_shell_during.json --json shell",
                                         "discover\nconnected\ndiscover\n");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::vector<json> docs = Documents(run);
    ASSERT_EQ(docs.size(), 4u) << run.out;
    EXPECT_EQ(docs[0]["command"], "discover");
    EXPECT_EQ(docs[0]["found"].size(), 1u) << run.out;
    // Its own announcement and the connection.
    EXPECT_EQ(docs[0]["events"], 2) << run.out;
    EXPECT_EQ(docs[1]["event"]["code"], 0x302) << run.out;
    EXPECT_EQ(docs[2]["command"], "connected");
    EXPECT_EQ(docs[2]["list"]["count"], 1);
    // A second discovery counts the events of its own run only: the world
    // has none left to send.
    EXPECT_EQ(docs[3]["command"], "discover");
    EXPECT_EQ(docs[3]["found"].size(), 0u) << run.out;
    EXPECT_EQ(docs[3]["events"], 0) << run.out;
}

TEST(WfdctlShell, RefusedLinesDoNotEndTheSession) {
    const ToolRun run = RunToolWithInput("--scenario " + World() + " --json shell",
                                         "# a comment, then an empty line\n"
                                         "\n"
                                         "frobnicate\n"
                                         "shell\n"
                                         "demo\n"
                                         "--scenario other.json adapters\n"
                                         "sleep soon\n"
                                         "dcm\n"
                                         "quit\n"
                                         "adapters\n");
    // The last command that failed was a usage error.
    EXPECT_EQ(run.exitCode, 2);
    const std::vector<json> docs = Documents(run);
    ASSERT_EQ(docs.size(), 6u) << run.out;
    for (std::size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(docs[i]["ok"], false);
        EXPECT_EQ(docs[i]["error"]["kind"], "usage");
    }
    EXPECT_NE(docs[0]["error"]["message"].get<std::string>().find("unknown command \"frobnicate\""), std::string::npos);
    EXPECT_EQ(docs[1]["error"]["message"], "shell: this is the shell already");
    // The demo is a session of its own, not the shell it was typed in.
    EXPECT_EQ(docs[2]["error"]["message"], "demo: runs as a shell session of its own, not inside one (wfdctl demo)");
    // dcm ran; after quit nothing did.
    EXPECT_EQ(docs[5]["command"], "dcm");
    EXPECT_EQ(docs[5]["ok"], true);
}

// The shell's world and libraries are chosen when it starts: a line that
// names either, before its command or after it, is refused with the way to
// choose them, and the session goes on. --stand-ins on a line was ignored,
// and the line ran on the libraries already loaded.
TEST(WfdctlShell, ALineCannotChooseTheWorldOrTheLibraries) {
    const std::string scenario = "--scenario: the shell's world is chosen when it starts (wfdctl --scenario FILE shell)";
    const std::string standIns = "--stand-ins: the shell's libraries are chosen when it starts (wfdctl --stand-ins shell)";
    const Refusals cases = {
        {"--scenario other.json dcm", scenario},
        {"dcm --scenario other.json", scenario},
        {"--stand-ins dcm", standIns},
        {"dcm --stand-ins", standIns},
        {"--json --stand-ins adapters", standIns},
    };
    std::string script;
    for (const auto& [line, message] : cases) script += line + "\n";
    script += "dcm\n";
    const ToolRun run = RunToolWithInput("--scenario " + World() + " --json shell", script);
    // The last line that failed was a usage error.
    EXPECT_EQ(run.exitCode, 2) << run.err;
    const std::vector<json> docs = Documents(run);
    ASSERT_EQ(docs.size(), cases.size() + 1) << run.out;
    ExpectUsageErrors(docs, run, cases);
    EXPECT_EQ(docs.back()["command"], "dcm");
    EXPECT_EQ(docs.back()["ok"], true);
}

TEST(WfdctlShell, AQuoteThatIsNotClosedWhereItShouldBeIsAUsageErrorNotAnotherCommand) {
    // Split as they stood, the first ran "ies set abc" and the last
    // "ies set 00 2" (the character after the closing quote was dropped).
    const Refusals cases = {
        {"ies set \"abc", "unbalanced quote: the \" at column 9 is never closed"},
        {"  ies set 'abc", "unbalanced quote: the ' at column 11 is never closed"},
        {"ies set `0a 00", "unbalanced quote: the ` at column 9 is never closed"},
        {"ies set \"0a\\\"", "unbalanced quote: the \" at column 9 is never closed"},
        {"ies set \"00\"12", "the quote \" that closes at column 12 must end its word: put a blank after it"},
        {"ies set \"00\"1", "the quote \" that closes at column 12 must end its word: put a blank after it"},
    };
    std::string script = "# a comment's quote isn't one\n";
    for (const auto& [line, message] : cases) script += line + "\n";
    // Quotes closed where they should be still group.
    script += "ies set '00 00 06 00 10 1c 44 00 32'\nies get\n";
    const ToolRun run = RunToolWithInput("--scenario " + World() + " --json shell", script);
    EXPECT_EQ(run.exitCode, 2) << run.err;
    const std::vector<json> docs = Documents(run);
    ASSERT_EQ(docs.size(), cases.size() + 2) << run.out;
    ExpectUsageErrors(docs, run, cases);
    EXPECT_EQ(docs[cases.size()]["ok"], true) << docs[cases.size()].dump();
    EXPECT_EQ(docs[cases.size() + 1]["raw"], "00000600101c440032");
}

// A NUL byte in a line: the message quotes the whole line, the NUL shown
// as \x00, where it was cut at the NUL (the message is a C string); and
// nothing of the line runs, where a file name "@FILE\0more" read FILE. A
// control byte in a word is shown the same way on standard error, never
// sent to the terminal as it is; the document holds the word itself.
TEST(WfdctlShell, ANulByteRefusesTheLineAndMessagesShowControlBytes) {
    using namespace std::string_literals;
    std::ofstream("wfdctl_test_shell_two_bytes.bin", std::ios::binary) << "ab";
    const Refusals cases = {
        {"foo\0bar"s, "a NUL byte at column 4, which no word can hold: \"foo\\x00bar\""},
        {"set sta-sleep @wfdctl_test_shell_two_bytes.bin\0more"s,
         "a NUL byte at column 47, which no word can hold: \"set sta-sleep @wfdctl_test_shell_two_bytes.bin\\x00more\""},
        {"dcm\0"s, "a NUL byte at column 4, which no word can hold: \"dcm\\x00\""},
    };
    std::string script = "# a comment may hold \0 anything\n"s;
    for (const auto& [line, message] : cases) script += line + "\n";
    script += "frob\x1b[2J\ndcm\n";
    const ToolRun run = RunToolWithInput("--scenario " + World() + " --json shell", script);
    EXPECT_EQ(run.exitCode, 2) << run.err;
    const std::vector<json> docs = Documents(run);
    ASSERT_EQ(docs.size(), cases.size() + 2) << run.out;
    ExpectUsageErrors(docs, run, cases);
    EXPECT_NE(docs[cases.size()]["error"]["message"].get<std::string>().find("unknown command \"frob\x1b[2J\""), std::string::npos);
    EXPECT_NE(run.err.find("wfdctl: unknown command \"frob\\x1b[2J\""), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find('\x1b'), std::string::npos) << run.err;
    EXPECT_EQ(docs.back()["command"], "dcm");
    EXPECT_EQ(docs.back()["ok"], true);
}

TEST(WfdctlShell, AFailedOperationIsReportedAndTheNextCommandRuns) {
    std::ofstream("wfdctl_test_shell_failing.json", std::ios::binary)
        << R"({"dcm_capable": true, "failures": {"commands": [{"command": 1243, "status": "0x00041BA1", "times": 1}]}})";
    const ToolRun run = RunToolWithInput("--scenario wfdctl_test_shell_failing.json shell", "dcm\ndcm\n");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("WifiPanWfdIsDCMCapable failed: TOVAL_E_DRIVER_120A (0x8004120A)"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "DCM capable: yes\n");
}

// --trace on a line traces that line's command, as --json on a line formats
// that line's output; a shell started with --trace traces every line.
TEST(WfdctlShell, TraceOnALineTracesThatLineOnly) {
    const auto traced = [](const std::string& text) {
        std::size_t count = 0;
        for (std::size_t at = text.find("-->> WifiPanWfdIsDCMCapable()"); at != std::string::npos;
             at = text.find("-->> WifiPanWfdIsDCMCapable()", at + 1))
            ++count;
        return count;
    };
    const ToolRun line = RunToolWithInput("--scenario " + World() + " shell", "--trace dcm\ndcm\ndcm\n");
    EXPECT_EQ(line.exitCode, 0) << line.err;
    EXPECT_EQ(line.out, "DCM capable: no\nDCM capable: no\nDCM capable: no\n");
    EXPECT_EQ(traced(line.err), 1u) << line.err;
    // Nor is the session's end traced, which the later lines' trace showed.
    EXPECT_EQ(line.err.find("WifiPanDeregisterWfdCallback"), std::string::npos) << line.err;

    const ToolRun session = RunToolWithInput("--scenario " + World() + " --trace shell", "--trace dcm\ndcm\n");
    EXPECT_EQ(session.exitCode, 0) << session.err;
    EXPECT_EQ(traced(session.err), 2u) << session.err;
}

}  // namespace
