// A program of its own (own_program.cpp: Vellox's header and library, no
// control of the stand-ins) meets the world that VELLOX_SIM_SCENARIO names,
// or the built-in scenario's, as the stand-ins put it in place when they
// load; on Linux and, in the Windows build, under Wine.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <support/run_program.h>

namespace {

using vellox::test::ProgramRun;
using vellox::test::RunProgram;

// `events`: how many the program waits for before it reads the lists.
ProgramRun RunOwnProgram(const std::string& scenario, int events) {
    return RunProgram({.program = "own_program",
                       .arguments = std::to_string(events),
                       .input = std::nullopt,
                       .variables = {{"VELLOX_SIM_SCENARIO", scenario}}});
}

std::string Write(const std::string& name, const std::string& text) {
    std::ofstream(name, std::ios::binary) << text;
    return name;
}

TEST(OwnProgram, WithoutAScenarioTheBuiltInWorldPlaysItsTimelineToTheCallback) {
    const ProgramRun run = RunOwnProgram("", 7);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // Found, connected, the other adapter's 0x0401 filtered out and its
    // code-258 event not, then the projector comes and goes.
    EXPECT_EQ(run.out,
              "event 00000301 02:11:22:33:44:01\n"
              "event 00000301 02:11:22:33:44:02\n"
              "event 00000301 02:11:22:33:44:03\n"
              "event 00000302 02:11:22:33:44:01\n"
              "event 00000102 02:00:00:00:00:00\n"
              "event 00000302 02:11:22:33:44:02\n"
              "event 00000303 02:11:22:33:44:02\n"
              "discovered Soundbar\n"
              "discovered Living Room TV\n"
              "discovered Meeting Room Projector\n"
              "discovered Kitchen Tablet\n"
              "connected Soundbar\n"
              "connected Living Room TV\n");
}

TEST(OwnProgram, TheVariableNamesTheWorld) {
    struct Case {
        std::string name;
        std::string scenario;
        std::string out;
        int events;
    };
    const Case cases[] = {
        {"peers and a timeline",
         R"({"peers": [{"mac": "02:dd:00:00:00:01", "name": "Known"},
                       {"mac": "02:dd:00:00:00:02", "name": "Found", "found_after_ms": 10}],
             "connected": [],
             "timeline": [{"after_ms": 20, "connect": {"mac": "02:dd:00:00:00:02", "name": "Found"}}]})",
         "event 00000301 02:dd:00:00:00:02\n"
         "event 00000302 02:dd:00:00:00:02\n"
         "discovered Known\n"
         "discovered Found\n"
         "connected Found\n",
         2},
        {"no peers", R"({"peers": [], "connected": []})", "", 0},
        {"a generated crowd", R"({"generate_peers": 2, "connected": []})",
         "discovered Sim WFD Device 0\n"
         "discovered Sim WFD Device 1\n",
         0},
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = Write("own_program_world_" + std::to_string(++i) + ".json", c.scenario);
        const ProgramRun run = RunOwnProgram(file, c.events);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out, c.out);
    }
}

TEST(OwnProgram, AScenarioThatCannotBeUsedIsReportedAndTheStandInsKeepTheirBareWorld) {
    const std::string bad = Write("own_program_bad.json", R"({"peers": [{"mac": "02:00"}]})");
    struct Case {
        std::string file;
        std::string message;
    };
    std::vector<Case> cases = {
        {"own_program_missing.json", "VELLOX_SIM_SCENARIO: cannot read file \"own_program_missing.json\": "},
        {bad, "VELLOX_SIM_SCENARIO: peers[0].mac: a MAC address has 6 bytes"},
    };
    // A file without an end: read whole, it took every byte of memory.
    if (std::filesystem::exists("/dev/zero"))
        cases.push_back({"/dev/zero", "VELLOX_SIM_SCENARIO: file \"/dev/zero\" holds more than 67108864 bytes"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const ProgramRun run = RunOwnProgram(c.file, 0);
        EXPECT_EQ(run.exitCode, 0);
        // Reported once, by the driver stand-in: the management stand-in read
        // the same file and would say the same.
        EXPECT_EQ(run.err.rfind("Q52MUDLL stand-in: " + c.message, 0), 0u) << run.err;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
        EXPECT_EQ(run.err.find("KetraApi"), std::string::npos) << run.err;
        // The stand-ins' own devices: five generated peers, two connected.
        EXPECT_NE(run.out.find("discovered Sim WFD Device 4\n"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("connected Sim WFD Peer 1\n"), std::string::npos) << run.out;
    }
}

}  // namespace
