// wfdctl's refusals: unknown commands with the nearest one, help, usage
// errors as JSON documents, data that the command would not send, files
// that cannot be read, and what ies set --mode 2 and an unbounded events
// say they did.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <vellox/vellox.h>

#include "run_tool.h"

namespace {

using nlohmann::json;
using wfdctl::test::RunTool;
using wfdctl::test::RunToolWithInput;
using wfdctl::test::ToolRun;

struct RefusalCase {
    std::string arguments;
    std::string message;  // a part of the one line on standard error
};

TEST(WfdctlUnknownCommand, IsNamedWithTheNearestCommand) {
    const std::vector<RefusalCase> cases = {
        {"frobnicate", "unknown command \"frobnicate\"; the commands are: adapters, discover"},
        {"dicover", "unknown command \"dicover\"; did you mean \"discover\"?"},
        {"--json ies gte", "unknown command \"gte\" of \"ies\"; did you mean \"get\"?"},
        {"set lisen-channel 01", "unknown command \"lisen-channel\" of \"set\"; did you mean \"listen-channel\"?"},
        {"--scenario x.json scenario chek x.json", "did you mean \"check\"?"},
        {"help frobnicate", "unknown command \"frobnicate\""},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.arguments);
        const ToolRun run = RunTool(c.arguments);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("A subcommand is required"), std::string::npos) << run.err;
    }
}

TEST(WfdctlUnexpectedArguments, AreNamedInTheOrderTyped) {
    const std::vector<RefusalCase> cases = {
        {"ies set 01 02 03", "wfdctl: The following arguments were not expected: 02 03\n"},
        {"adapters x", "wfdctl: The following argument was not expected: x\n"},
        {"--json dcm a b c", "wfdctl: The following arguments were not expected: a b c\n"},
        // After help only command words: the help of "ies set" is not that of "ies set extra".
        {"help ies set extra", "wfdctl: The following argument was not expected: extra\n"},
        {"help adapters x y", "wfdctl: The following arguments were not expected: x y\n"},
        {"help ies --json set", "wfdctl: The following argument was not expected: --json\n"},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.arguments);
        const ToolRun run = RunTool(c.arguments);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.err, c.message);
    }
}

TEST(WfdctlHelpCommand, ShowsTheProgramsOrTheNamedCommandsHelp) {
    const ToolRun all = RunTool("help");
    EXPECT_EQ(all.exitCode, 0) << all.err;
    EXPECT_NE(all.out.find("Usage: wfdctl"), std::string::npos) << all.out;
    EXPECT_NE(all.out.find("shell"), std::string::npos) << all.out;

    const ToolRun one = RunTool("help ies set");
    EXPECT_EQ(one.exitCode, 0) << one.err;
    EXPECT_NE(one.out.find("Usage: wfdctl ies set"), std::string::npos) << one.out;
    EXPECT_NE(one.out.find("--mode"), std::string::npos) << one.out;

    // Its own help says that it takes a command's words.
    const ToolRun itself = RunTool("help help");
    EXPECT_EQ(itself.exitCode, 0) << itself.err;
    EXPECT_NE(itself.out.find("Usage: wfdctl help [OPTIONS] [command...]\n"), std::string::npos) << itself.out;

    // --help after help asks for what help shows anyway; alone, for help's own.
    const std::vector<std::pair<std::string, const ToolRun*>> sameAs = {
        {"help --help", &itself}, {"help -h", &itself}, {"help ies set --help", &one}, {"help --help ies set", &one}};
    for (const auto& [arguments, expected] : sameAs) {
        SCOPED_TRACE(arguments);
        const ToolRun run = RunTool(arguments);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out, expected->out);
    }
}

TEST(WfdctlJsonUsage, EveryUsageErrorIsADocumentOnStandardOutput) {
    std::filesystem::create_directory("wfdctl_test_a_directory");
    const std::vector<std::string> cases = {
        "--json frobnicate",
        "--json set listen-channel",
        "--json latency-sync --size 20",
        "--json ies set @wfdctl_test_a_directory",
        "--json --scenario wfdctl_test_missing.json adapters",
        "--json scenario check wfdctl_test_missing.json",
        "--json discover --duration soon",
        // --json after another global option and its value.
        "--scenario wfdctl_test_missing.json --json frobnicate",
    };
    for (const std::string& arguments : cases) {
        SCOPED_TRACE(arguments);
        const ToolRun run = RunTool(arguments);
        EXPECT_EQ(run.exitCode, 2);
        const json doc = json::parse(run.out, nullptr, false);
        ASSERT_TRUE(doc.is_object()) << run.out;
        EXPECT_EQ(doc["ok"], false);
        EXPECT_EQ(doc["error"]["kind"], "usage");
        const std::string message = doc["error"]["message"].get<std::string>();
        EXPECT_FALSE(message.empty());
        // The same words as the line for people.
        EXPECT_EQ(run.err, "wfdctl: " + message + "\n");
    }
    // An unknown word under a known command: the document names the command
    // as far as it is known.
    const json top = json::parse(RunTool("--json frobnicate").out, nullptr, false);
    EXPECT_TRUE(top["command"].is_null()) << top.dump();
    const json under = json::parse(RunTool("--json ies sett").out, nullptr, false);
    EXPECT_EQ(under["command"], "ies") << under.dump();
    EXPECT_EQ(under["error"]["message"], "unknown command \"sett\" of \"ies\"; did you mean \"set\"? (see wfdctl help)");
}

TEST(WfdctlJsonUsage, BytesThatAreNotUtf8StillGiveOneDocument) {
    // An argument's bytes are echoed in the message; 0xff is no UTF-8.
    for (const std::string arguments : {"--json frobnicate\xff", "--json scenario check wfdctl_test_missing\xff.json",
                                        "--json ies set \xff"}) {
        SCOPED_TRACE(arguments);
        const ToolRun run = RunTool(arguments);
        EXPECT_EQ(run.exitCode, 2) << run.err;
        const json doc = json::parse(run.out, nullptr, false);
        ASSERT_TRUE(doc.is_object()) << run.out;
        EXPECT_EQ(doc["error"]["kind"], "usage");
    }
    EXPECT_NE(RunTool("ies set 01\xff").err.find("ies set: byte 0xff is not a hex digit"), std::string::npos);

    // In the shell the session goes on after such a line.
    const ToolRun shell = RunToolWithInput("--json shell", "ies set \xff\nadapters\n");
    EXPECT_EQ(shell.exitCode, 2) << shell.err;
    const std::vector<std::string> lines = wfdctl::test::OutputLines(shell.out);
    ASSERT_EQ(lines.size(), 2u) << shell.out;
    EXPECT_EQ(json::parse(lines[0], nullptr, false)["ok"], false) << lines[0];
    EXPECT_EQ(json::parse(lines[1], nullptr, false)["command"], "adapters") << lines[1];
}

TEST(WfdctlData, DataLongerThanWhatTheCommandSendsIsRefused) {
    const std::vector<RefusalCase> refused = {
        {"latency-sync --size 20", "20 bytes of data, and the command sends 16 (its record's size)"},
        {"latency-sync --u32 1 --u32 2 --u32 3 --u32 4 --u32 5", "20 bytes of data, and the command sends 16"},
        {"qos set --size 200", "200 bytes of data, and the command sends 136"},
        {"qos delete 0102030405", "5 bytes of data, and the command sends 4"},
        {"set go-noa --header-size 1 --u32 1 --u32 2", "8 bytes of data, and the command sends 1 (the header's dwSize)"},
        // One byte over is as refused as many: sent, it would be cut to the header's size.
        {"set sta-sleep 0102 --header-size 1", "2 bytes of data, and the command sends 1 (the header's dwSize)"},
        {"set listen-channel 010203 --size 2", "3 bytes of data do not fit --size 2"},
        // The parameter block is 60 bytes and the library sends exactly 60:
        // a 61st byte would be dropped without a word.
        {"discover --duration 0 --params " + std::string(61 * 2, '1'), "61 bytes of data, and the command sends 60 (its record's size)"},
    };
    for (const RefusalCase& c : refused) {
        SCOPED_TRACE(c.arguments);
        const ToolRun run = RunTool(c.arguments);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }

    struct SentCase {
        std::string arguments;
        std::string data;  // what the document says was sent
    };
    const std::vector<SentCase> sent = {
        {"latency-sync --size 16", std::string(32, '0')},
        {"qos delete 01020304", "01020304"},
        {"qos delete", "00000000"},  // no data: a record of zeros, as the help says
        {"set go-noa --header-size 12 --u32 1", "010000000000000000000000"},
        {"set sta-sleep 01 --size 3", "010000"},
        // At the edges of the rules: data exactly --size long, a one-digit
        // hex word.
        {"set sta-sleep 0102 --size 2", "0102"},
        {"set sta-sleep --u32 0x5", "05000000"},
    };
    for (const SentCase& c : sent) {
        SCOPED_TRACE(c.arguments);
        const ToolRun run = RunTool("--json " + c.arguments);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        const json doc = json::parse(run.out, nullptr, false);
        ASSERT_TRUE(doc.is_object()) << run.out;
        EXPECT_EQ(doc["data"], c.data);
    }
    const ToolRun qos = RunTool("--json qos set");
    EXPECT_EQ(qos.exitCode, 0) << qos.err;
    EXPECT_EQ(json::parse(qos.out, nullptr, false)["data"], std::string(272, '0'));
    EXPECT_NE(RunTool("qos set --help").out.find("no data at all sends a record of zeros"), std::string::npos);
}

// "0x" alone is a number with its digits left out, refused as --u32 0x is;
// it sent an empty block and exited 0. "-" stays the way to give no bytes.
TEST(WfdctlData, ZeroXWithoutDigitsIsRefusedAndADashIsNoBytes) {
    const std::string message = ": no hex digits after \"0x\" (- gives no bytes)";
    for (const std::string command : {"set sta-sleep", "qos delete", "ies set", "discover --duration 0 --params"}) {
        for (const std::string data : {"0x", "\"0X \""}) {
            SCOPED_TRACE(command + " " + data);
            const ToolRun run = RunTool(command + " " + data);
            EXPECT_EQ(run.exitCode, 2);
            const std::string what = command.starts_with("discover") ? "discover --params" : command;
            EXPECT_EQ(run.err, "wfdctl: " + what + message + "\n");
            EXPECT_EQ(run.out, "");
        }
    }
    EXPECT_NE(RunTool("set sta-sleep --u32 0x").err.find("\"0x\" is not a 32-bit unsigned number"), std::string::npos);

    const std::vector<std::pair<std::string, std::string>> sent = {
        {"set sta-sleep -", ""},
        {"qos delete -", "00000000"},
        {"set sta-sleep \"0x 01\"", "01"},
    };
    for (const auto& [arguments, data] : sent) {
        SCOPED_TRACE(arguments);
        const ToolRun run = RunTool("--json " + arguments);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        const json doc = json::parse(run.out, nullptr, false);
        ASSERT_TRUE(doc.is_object()) << run.out;
        EXPECT_EQ(doc["data"], data);
    }
}

// A scenario file is read only so far: one without an end (/dev/zero) was
// read until memory ran out.
TEST(WfdctlScenarioFile, AFileWithoutAnEndIsRefusedNotReadWhole) {
    if (!std::filesystem::exists("/dev/zero")) GTEST_SKIP() << "no /dev/zero here";
    for (const std::string arguments : {"--scenario /dev/zero adapters", "scenario check /dev/zero"}) {
        SCOPED_TRACE(arguments);
        const ToolRun run = RunTool(arguments);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.err.find("file \"/dev/zero\" holds more than 67108864 bytes"), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
}

TEST(WfdctlData, AFileLargerThanAnyBlockIsRefusedWithoutReadingItWhole) {
    constexpr std::size_t kLargest = std::size_t{1} << 20;  // no command sends more
    const std::string large = "wfdctl_test_large.bin";
    std::ofstream(large, std::ios::binary) << std::string(kLargest + 1, '\x01');
    std::vector<std::string> files = {large};
    // A file without an end: read whole, it took every byte of memory.
    if (std::filesystem::exists("/dev/zero")) files.push_back("/dev/zero");
    for (const std::string& file : files) {
        for (const std::string command : {"ies set", "qos set", "set go-noa", "discover --params"}) {
            const std::string arguments = command + " @" + file;
            SCOPED_TRACE(arguments);
            const ToolRun run = RunTool(arguments);
            EXPECT_EQ(run.exitCode, 2);
            EXPECT_NE(run.err.find("file \"" + file + "\" holds more than 1048576 bytes"), std::string::npos) << run.err;
            EXPECT_EQ(run.out, "");
        }
    }
    std::filesystem::remove(large);
}

TEST(WfdctlFiles, EachWayAFileCannotBeReadIsNamedWithTheSystemsReason) {
    std::filesystem::create_directory("wfdctl_test_a_directory");
    struct FileCase {
        std::string file;
        std::string reason;
    };
    std::vector<FileCase> files = {
        {"wfdctl_test_a_directory", "it is a directory"},
        {"wfdctl_test_missing.json", std::strerror(ENOENT)},
    };
    // Without permission to read: only where permissions hold for this user
    // (not for root, and not where the file system has none).
    const std::string locked = "wfdctl_test_locked.json";
    std::ofstream(locked) << "{}";
    std::filesystem::permissions(locked, std::filesystem::perms::none);
    if (!std::ifstream(locked)) files.push_back({locked, std::strerror(EACCES)});

    for (const FileCase& f : files) {
        for (const std::string& arguments : {"ies set @" + f.file, "--scenario " + f.file + " adapters", "scenario check " + f.file}) {
            SCOPED_TRACE(arguments);
            const ToolRun run = RunTool(arguments);
            EXPECT_EQ(run.exitCode, 2);
            EXPECT_NE(run.err.find("cannot read file \"" + f.file + "\": " + f.reason + "\n"), std::string::npos) << run.err;
        }
    }
    std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
}

TEST(WfdctlIes, ModeTwoSaysItSentAnEmptyBlockInTextAndJson) {
    const ToolRun text = RunTool("ies set --mode 2 0011");
    EXPECT_EQ(text.exitCode, 0) << text.err;
    EXPECT_EQ(text.out, "sent an empty block of WFD information elements (mode 2; 2 bytes given, not sent)\n");
    const ToolRun run = RunTool("--json ies set --mode 2 0011");
    const json doc = json::parse(run.out, nullptr, false);
    ASSERT_TRUE(doc.is_object()) << run.out;
    EXPECT_EQ(doc["size"], 0);
    EXPECT_EQ(doc["raw"], "");
    EXPECT_EQ(doc["not_sent"], 2);
    EXPECT_FALSE(doc.contains("decoded"));
    // No bytes at all are fine where none are sent.
    const ToolRun none = RunTool("--json ies set --mode 2 -");
    EXPECT_EQ(none.exitCode, 0) << none.err;
    EXPECT_EQ(json::parse(none.out, nullptr, false)["not_sent"], 0) << none.out;
}

TEST(WfdctlIes, TheLargestBlockIsSentAndOneByteMoreIsRefused) {
    // Bare bytes, as a file: the block's size is what counts, not its form.
    const auto file = [](const std::string& name, std::size_t size) {
        std::ofstream(name, std::ios::binary) << std::string(size, '\x01');
        return name;
    };
    const ToolRun largest = RunTool("--json ies set @" + file("wfdctl_test_ies_4344.bin", OVARN_PAN_WFD_IES_MAX));
    EXPECT_EQ(largest.exitCode, 0) << largest.err;
    const json doc = json::parse(largest.out, nullptr, false);
    ASSERT_TRUE(doc.is_object()) << largest.out;
    EXPECT_EQ(doc["size"], OVARN_PAN_WFD_IES_MAX);
    const ToolRun over = RunTool("ies set @" + file("wfdctl_test_ies_4345.bin", OVARN_PAN_WFD_IES_MAX + 1));
    EXPECT_EQ(over.exitCode, 2);
    EXPECT_EQ(over.err, "wfdctl: ies set: 4345 bytes given, at most 4344 fit one command\n");
    EXPECT_EQ(over.out, "");
}

TEST(WfdctlEvents, WithoutABoundTheHelpSaysWhatEndsIt) {
    EXPECT_NE(RunTool("events --help").out.find("once the scenario's timeline has played"), std::string::npos);
    // Before discovery nothing of the timeline is to play: the command says
    // so and ends, as its help says.
    const ToolRun run = RunTool("events");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("nothing of the scenario's timeline is left to play"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("0 events\n"), std::string::npos) << run.out;
}

TEST(WfdctlData, EveryCommandThatSendsABlockStatesTheOneRuleInItsHelp) {
    for (const char* command : {"set probe-indication", "set listen-channel", "set operating-channel", "set sta-sleep",
                                "set go-noa", "set go-oppps", "qos set", "qos delete", "latency-sync"}) {
        SCOPED_TRACE(command);
        const ToolRun run = RunTool(std::string("help ") + command);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(run.out.find("data longer than that is refused with exit status 2, never cut; shorter data is zero-padded"),
                  std::string::npos)
            << run.out;
    }
}

}  // namespace
