// wfdctl end to end: the tool runs as its own process against the simulated
// adapter with a scenario of the test's, and each command's output is
// checked, as text and as JSON parsed back, with the failure and usage exits.
#include <cstdint>
#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <vellox/vellox.h>

#include "run_tool.h"

namespace {

using nlohmann::json;
using wfdctl::test::OutputLines;
using wfdctl::test::RunTool;
using wfdctl::test::ToolRun;

// A small world whose every value differs from the built-in scenario's, with
// short times; the timeline comes well after the last peer is found, so
// that a discovery run ends before it.
constexpr const char* kWorld = R"({
  "adapters": [
    {"index": 0, "mac": "02:aa:00:00:00:01", "name": "Test PAN"},
    {"index": 1, "mac": "02:aa:00:00:00:02", "name": "Test WLAN"}
  ],
  "peers": [
    {"mac": "02:bb:00:00:00:01", "name": "Known Sink", "ies": "dd 0d 50 6f 9a 0a 00 00 06 00 11 1c 44 00 c8"},
    {"mac": "02:bb:00:00:00:02", "name": "First Found", "found_after_ms": 5, "ies": "00 00 06 00 10 1c 44 00 64"},
    {"mac": "02:bb:00:00:00:03", "name": "Second Found", "found_after_ms": 10}
  ],
  "connected": [{"mac": "02:bb:00:00:00:01", "name": "Known Sink", "session_id": 7}],
  "wfd": {"enabled": true, "version": {"major": 1, "minor": 2}, "capabilities": "07 00 02 00 01",
          "ies": "dd 0d 50 6f 9a 0a 00 00 06 00 12 1c 44 00 32"},
  "dcm_capable": true,
  "timeline": [
    {"after_ms": 200, "connect": {"mac": "02:bb:00:00:00:02", "name": "First Found", "session_id": 8}},
    {"after_ms": 205, "event": {"interface": "other", "code": "0x0401"}},
    {"after_ms": 210, "event": {"interface": "other", "code": "any-adapter", "data": "aa"}},
    {"after_ms": 215, "event": {"interface": "none", "code": "0x0777"}},
    {"after_ms": 220, "disconnect": "02:bb:00:00:00:02"}
  ]
})";

std::string WriteScenario(const std::string& name, const std::string& text) {
    std::ofstream(name, std::ios::binary) << text;
    return name;
}

std::string World() {
    static const std::string path = WriteScenario("wfdctl_test_world.json", kWorld);
    return path;
}

json RunJson(const std::string& arguments) {
    const ToolRun run = RunTool("--scenario " + World() + " --json " + arguments);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    json doc = json::parse(run.out, nullptr, false);
    EXPECT_FALSE(doc.is_discarded()) << run.out;
    return doc;
}

std::vector<std::string> Names(const json& devices) {
    std::vector<std::string> names;
    for (const json& device : devices) names.push_back(device.at("name").get<std::string>());
    return names;
}

// The 136-byte QoS answer of the simulated driver: the request, each byte
// complemented.
std::string ComplementedQos(std::uint8_t first) {
    char head[3];
    std::snprintf(head, sizeof(head), "%02x", static_cast<unsigned>(static_cast<std::uint8_t>(~first)));
    std::string answer = head;
    for (int i = 1; i < 136; ++i) answer += "ff";
    return answer;
}

struct JsonCase {
    std::string arguments;
    std::string command;  // the document's "command"
    std::function<void(const json&)> check;
};

TEST(WfdctlJson, EveryCommandPrintsOneDocumentWithTheWorldsValues) {
    const std::vector<JsonCase> cases = {
        {"adapters", "adapters",
         [](const json& d) {
             EXPECT_EQ(d["count"], 2);
             EXPECT_EQ(d["pan_handle"], 0);
             ASSERT_EQ(d["adapters"].size(), 2u);
             EXPECT_EQ(d["adapters"][0]["mac"], "02:aa:00:00:00:01");
             EXPECT_EQ(d["adapters"][0]["name"], "Test PAN");
             EXPECT_EQ(d["adapters"][0]["pan"], true);
             EXPECT_EQ(d["adapters"][1]["name"], "Test WLAN");
             EXPECT_EQ(d["adapters"][1]["pan"], false);
         }},
        {"devices", "devices",
         [](const json& d) {
             // Before discovery only the peer known from the start.
             EXPECT_EQ(Names(d["list"]["devices"]), std::vector<std::string>{"Known Sink"});
             const json& info = d["list"]["devices"][0]["decoded"]["subelements"][0];
             EXPECT_EQ(info["name"], "WFD Device Information");
             EXPECT_EQ(info["fields"]["device_type"], "primary sink");
             EXPECT_EQ(info["fields"]["control_port"], 7236);
             EXPECT_EQ(info["fields"]["max_throughput_mbps"], 200);
         }},
        {"discover", "discover",
         [](const json& d) {
             EXPECT_EQ(Names(d["found"]), (std::vector<std::string>{"First Found", "Second Found"}));
             EXPECT_EQ(Names(d["list"]["devices"]), (std::vector<std::string>{"Known Sink", "First Found", "Second Found"}));
             EXPECT_EQ(d["list"]["count"], 3);
             EXPECT_EQ(d["list"]["devices"][1]["mac"], "02:bb:00:00:00:02");
             EXPECT_EQ(d["list"]["devices"][1]["decoded"]["container"], "subelements");
             EXPECT_EQ(d["list"]["devices"][1]["decoded"]["subelements"][0]["fields"]["device_type"], "source");
             EXPECT_EQ(d["list"]["devices"][2]["ies"], "");
         }},
        {"connected", "connected",
         [](const json& d) {
             EXPECT_EQ(Names(d["list"]["devices"]), std::vector<std::string>{"Known Sink"});
             EXPECT_EQ(d["list"]["devices"][0]["session_id"], 7);
             EXPECT_EQ(d["list"]["size"], 4 + 44);
         }},
        {"caps", "caps",
         [](const json& d) {
             EXPECT_EQ(d["size"], 1084);
             EXPECT_EQ(d["wfd_enabled"], true);
             EXPECT_EQ(d["version"], "1.2");
             const json& sub = d["capabilities"]["subelements"][0];
             EXPECT_EQ(sub["id"], 7);
             EXPECT_EQ(sub["fields"]["uibc"], true);
             EXPECT_EQ(sub["fields"]["i2c_read_write"], false);
         }},
        // The whole block, up to the version's last byte, a zero.
        {"caps --raw", "caps",
         [](const json& d) {
             ASSERT_TRUE(d.contains("raw") && d["raw"].is_string()) << d.dump();
             const std::string raw = d["raw"].get<std::string>();
             EXPECT_EQ(raw.size(), 2u * 1084);
             EXPECT_TRUE(raw.ends_with("01000200")) << raw.substr(raw.size() - 16);
         }},
        {"dcm", "dcm", [](const json& d) { EXPECT_EQ(d["dcm_capable"], true); }},
        {"ies get", "ies get",
         [](const json& d) {
             EXPECT_EQ(d["size"], 15);
             EXPECT_EQ(d["raw"], "dd0d506f9a0a00000600121c440032");
             EXPECT_EQ(d["decoded"]["container"], "wfd-ie");
             EXPECT_EQ(d["decoded"]["subelements"][0]["fields"]["device_type"], "secondary sink");
         }},
        {"ies set \"0a 00 06 02 00 00 00 00 01\"", "ies set",
         [](const json& d) {
             EXPECT_EQ(d["size"], 9);
             EXPECT_EQ(d["mode"], 1);
             EXPECT_EQ(d["decoded"]["subelements"][0]["name"], "Alternative MAC Address");
             EXPECT_EQ(d["decoded"]["subelements"][0]["fields"]["address"], "02:00:00:00:00:01");
         }},
        {"ies clear", "ies clear", [](const json& d) { EXPECT_EQ(d["mode"], 0); }},
        {"qos set --u32 5", "qos set",
         [](const json& d) {
             EXPECT_EQ(d["operation"], "WifiPanSetQosParameters");
             EXPECT_EQ(d["size"], 136);
             EXPECT_EQ(d["answer"], ComplementedQos(5));
         }},
        {"qos delete 07", "qos delete", [](const json& d) { EXPECT_EQ(d["data"], "07000000"); }},
        {"latency-sync --u32 1 --u32 0x20", "latency-sync",
         [](const json& d) { EXPECT_EQ(d["data"], "01000000200000000000000000000000"); }},
        {"set probe-indication --u32 1", "set probe-indication",
         [](const json& d) {
             EXPECT_EQ(d["operation"], "WifiPanSetProbeRequestIndicationState");
             EXPECT_EQ(d["data"], "01000000");
         }},
        {"set listen-channel 5106", "set listen-channel",
         [](const json& d) {
             EXPECT_EQ(d["operation"], "WifiPanSetPreferredListenChannel");
             EXPECT_EQ(d["data"], "5106");
         }},
        {"set operating-channel --u32 149 --size 8", "set operating-channel",
         [](const json& d) { EXPECT_EQ(d["data"], "9500000000000000"); }},
        {"set sta-sleep --header-size 0", "set sta-sleep", [](const json& d) { EXPECT_EQ(d["size"], 0); }},
        {"set go-noa --u32 1 --u32 100", "set go-noa",
         [](const json& d) { EXPECT_EQ(d["operation"], "WifiPanSetWfaSigmaGoNoaParameters"); }},
        {"set go-oppps 01", "set go-oppps",
         [](const json& d) { EXPECT_EQ(d["operation"], "WifiPanSetConfigGoOpppsParameters"); }},
        {"events --discover", "events",
         [](const json& d) {
             std::vector<std::uint32_t> codes;
             for (const json& event : d["events"]) codes.push_back(event["code"].get<std::uint32_t>());
             // The other adapter's 0x0401 is filtered out; its code-258 event is not.
             EXPECT_EQ(codes, (std::vector<std::uint32_t>{0x301, 0x301, 0x302, 0x102, 0x777, 0x303}));
             ASSERT_EQ(d["events"].size(), 6u);
             EXPECT_EQ(d["events"][0]["interface"], "02:aa:00:00:00:01");
             EXPECT_EQ(d["events"][0]["data"].get<std::string>().substr(0, 12), "02bb00000002");
             EXPECT_EQ(d["events"][3]["interface"], "02:aa:00:00:00:02");
             EXPECT_EQ(d["events"][3]["code_name"], "any adapter");
             EXPECT_EQ(d["events"][4]["interface"], "00:00:00:00:00:00");
         }},
    };
    for (const JsonCase& c : cases) {
        SCOPED_TRACE(c.arguments);
        const json doc = RunJson(c.arguments);
        if (!doc.is_object()) continue;
        EXPECT_EQ(doc["command"], c.command);
        EXPECT_EQ(doc["ok"], true);
        c.check(doc);
    }
}

TEST(WfdctlText, CommandsPrintTheirLines) {
    struct TextCase {
        std::string arguments;
        std::vector<std::string> lines;  // each must be a whole line of the output
    };
    const std::vector<TextCase> cases = {
        {"adapters",
         {"2 adapters; the peer-to-peer adapter is the first (handle 0)",
          "  #0  index 0   02:aa:00:00:00:01  Test PAN  [peer-to-peer]", "  #1  index 1   02:aa:00:00:00:02  Test WLAN"}},
        {"dcm", {"DCM capable: yes"}},
        {"caps", {"WFD enabled:  yes", "WFD version:  1.2 (01 00 02 00)", "  [ 7] WFD Extended Capability (length 2)"}},
        // The raw block's last row ends with the version, its zero included.
        {"caps --raw", {"raw block:", "  0430  00 00 00 00 00 00 00 00 01 00 02 00              ............"}},
        {"connected", {"1 device:", "  02:bb:00:00:00:01  Known Sink  session 0x00000007"}},
        {"devices", {"1 device:", "  02:bb:00:00:00:01  Known Sink", "      [ 0] WFD Device Information (length 6)"}},
        {"discover", {"discovery: 2 new, 3 in the list", "  02:bb:00:00:00:03  Second Found"}},
        {"set listen-channel --u32 6", {"WifiPanSetPreferredListenChannel: sent 4 bytes: 06 00 00 00"}},
        {"ies get --raw", {"15 bytes of WFD information elements", "  raw bytes:"}},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.arguments);
        const ToolRun run = RunTool("--scenario " + World() + " " + c.arguments);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        std::vector<std::string> lines;
        std::size_t start = 0;
        while (start < run.out.size()) {
            const std::size_t end = run.out.find('\n', start);
            lines.push_back(run.out.substr(start, end == std::string::npos ? std::string::npos : end - start));
            if (end == std::string::npos) break;
            start = end + 1;
        }
        for (const std::string& line : c.lines) {
            EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << "missing line: " << line << "\n" << run.out;
        }
    }
}


// The first line of discover and events says what bounds the wait, as it
// was given: a short time is not rounded to nothing, and each of the ways
// events can end is named, --count too.
TEST(WfdctlText, TheOpeningLineStatesTheBoundsAsGiven) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"discover --duration 16", "discovering for up to 0.016 s (1 device already known)"},
        {"discover --duration 1550", "discovering for up to 1.55 s (1 device already known)"},
        {"discover", "discovering for up to 5.0 s (1 device already known)"},
        {"events --duration 16", "listening for 0.016 s"},
        {"events --duration 200", "listening for 0.2 s"},
        {"events --discover --count 1", "listening for 1 event"},
        {"events --discover --count 2", "listening for 2 events"},
        {"events --discover --count 1 --duration 3000", "listening for 3.0 s or 1 event"},
        {"events --discover", "listening until the scenario's timeline has played"},
    };
    for (const auto& [arguments, opening] : cases) {
        SCOPED_TRACE(arguments);
        const ToolRun run = RunTool("--scenario " + World() + " " + arguments);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        const std::vector<std::string> lines = OutputLines(run.out);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front(), opening);
    }
}
TEST(WfdctlFailures, EachNamesTheOperationAndTheResultAndExitsNonZero) {
    struct FailureCase {
        std::string scenario;
        std::string arguments;
        std::string line;  // the one line on standard error, up to the result's sentence
    };
    // Status 0x00041BA1 maps to TOVAL_E_DRIVER_120A.
    const auto failing = [](int command) {
        return "{\"failures\": {\"commands\": [{\"command\": " + std::to_string(command) + ", \"status\": \"0x00041BA1\"}]}}";
    };
    const std::vector<FailureCase> cases = {
        {failing(1214), "ies get", "WifiPanGetWfdIes failed: TOVAL_E_DRIVER_120A (0x8004120A)"},
        {failing(1213), "ies set 0011", "WifiPanSetWfdIes failed: TOVAL_E_DRIVER_120A (0x8004120A)"},
        {failing(1218), "caps", "WifiPanGetWfdCapabilitiesAndStatus failed: TOVAL_E_DRIVER_120A (0x8004120A)"},
        {failing(1243), "dcm", "WifiPanWfdIsDCMCapable failed: TOVAL_E_DRIVER_120A (0x8004120A)"},
        {failing(1221), "discover", "WifiPanInitiateWfdDiscovery failed: TOVAL_E_DRIVER_120A (0x8004120A)"},
        {failing(1212), "devices", "WifiPanGetDiscoveredWfdDeviceList failed: TOVAL_E_FAIL (0x80045202)"},
        {failing(1215), "connected", "WifiPanGetConnectedWfdDeviceList failed: TOVAL_E_FAIL (0x80045202)"},
        {failing(1224), "set probe-indication 01", "WifiPanSetProbeRequestIndicationState failed: TOVAL_E_DRIVER_120A (0x8004120A)"},
        {failing(1228), "set listen-channel 01", "WifiPanSetPreferredListenChannel failed: TOVAL_E_DRIVER_120A (0x8004120A)"},
        {failing(1229), "set operating-channel 01", "WifiPanSetPreferredOperatingChannel failed: TOVAL_E_DRIVER_120A (0x8004120A)"},
        {failing(1230), "set sta-sleep 01", "WifiPanSetWfaSigmaStaSleep failed: TOVAL_E_DRIVER_120A (0x8004120A)"},
        {failing(1231), "set go-noa 01", "WifiPanSetWfaSigmaGoNoaParameters failed: TOVAL_E_DRIVER_120A (0x8004120A)"},
        {failing(1231), "set go-oppps 01", "WifiPanSetConfigGoOpppsParameters failed: TOVAL_E_DRIVER_120A (0x8004120A)"},
        {failing(1239), "qos set", "WifiPanSetQosParameters failed: TOVAL_E_DRIVER_120A (0x8004120A)"},
        {failing(1240), "qos delete", "WifiPanDeleteQosParameters failed: TOVAL_E_DRIVER_120A (0x8004120A)"},
        {failing(1241), "latency-sync", "WifiPanSetLowLatencySync failed: TOVAL_E_DRIVER_120A (0x8004120A)"},
        {R"({"failures": {"register": "0x80004005"}})", "events --count 1",
         "WifiPanRegisterWfdCallback failed: unknown result (0x80004005)"},
        {R"({"failures": {"adapter_list": {"result": "0x80004005"}}})", "adapters",
         "WifiPanGetWfdAdapterA failed: unknown result (0x80004005)"},
        {R"({"failures": {"adapter_list": {"result": "0x80004005"}}})", "ies get",
         "WifiPanGetWfdIes failed: TOVAL_E_DEVICE_UNAVAILABLE (0x80045204)"},
        {R"({"adapters": []})", "dcm", "WifiPanWfdIsDCMCapable failed: TOVAL_E_DEVICE_UNAVAILABLE (0x80045204)"},
        {R"({"wfd": {"ies": ""}})", "ies set --header-size 99 0011", "WifiPanSetWfdIes failed: TOVAL_E_FAIL (0x80045202)"},
        {R"({"wfd": {"ies": ""}})", "qos set --header-size 135",
         "WifiPanSetQosParameters failed: TOVAL_E_INVALID_PARAMETER (0x8004621E)"},
    };
    int n = 0;
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.arguments + " with " + c.scenario);
        const std::string scenario = WriteScenario("wfdctl_test_failure_" + std::to_string(++n) + ".json", c.scenario);
        const ToolRun run = RunTool("--scenario " + scenario + " " + c.arguments);
        const std::size_t valueAt = c.line.rfind("(0x") + 1;
        const auto value = static_cast<std::uint32_t>(std::stoul(c.line.substr(valueAt, 10), nullptr, 16));
        const std::string description = VelloxResultDescription(VELLOX_CODE(value));
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, c.line + ": " + description + "\n");
        EXPECT_EQ(run.out, "");

        // The same failure as a JSON document, for scripts.
        const ToolRun jsonRun = RunTool("--scenario " + scenario + " --json " + c.arguments);
        EXPECT_EQ(jsonRun.exitCode, 1);
        const json doc = json::parse(jsonRun.out, nullptr, false);
        ASSERT_TRUE(doc.is_object()) << jsonRun.out;
        EXPECT_EQ(doc["ok"], false);
        const std::string line = c.line;
        EXPECT_EQ(doc["error"]["operation"], line.substr(0, line.find(' ')));
        EXPECT_EQ(doc["error"]["value"], line.substr(valueAt, 10));
        EXPECT_EQ(doc["error"]["description"], description);
    }
}

TEST(WfdctlUsage, BadArgumentsAreUsageErrorsNotCrashes) {
    struct UsageCase {
        std::string arguments;
        std::string message;  // a part of what standard error says
    };
    const std::vector<UsageCase> cases = {
        {"", "A subcommand is required"},
        {"bogus", ""},
        {"set", "A subcommand is required"},
        {"set listen-channel", "give the block as hex or @file"},
        {"set listen-channel 0g", "'g' is not a hex digit"},
        {"set listen-channel 123", "odd number of hex digits"},
        {"set go-noa --u32 4294967296", "is not a 32-bit unsigned number"},
        {"set go-noa --u32 -1", "is not a 32-bit unsigned number"},
        {"set sta-sleep 0102 --size 1", "do not fit --size 1"},
        {"ies set", "data is required"},
        {"ies set @wfdctl_test_no_such_file", "cannot read file"},
        {"ies set -", "no bytes given"},
        {"discover --duration soon", "duration"},
        {"events --count", "count"},
        {"--scenario wfdctl_test_no_such_file.json adapters", "wfdctl_test_no_such_file.json"},
        {"--scenario \"\" adapters", "--scenario: a file name is needed, not an empty one"},
        {"scenario check wfdctl_test_bad_scenario.json", "peers[0].mac: a MAC address has 6 bytes"},
        {"--scenario wfdctl_test_bad_scenario.json adapters", "peers[0].mac"},
        {"--scenario wfdctl_test_typo_scenario.json adapters", "unknown key \"peer\""},
        {"scenario check wfdctl_test_stranger_scenario.json", "timeline[0].connect: 02:99:00:00:00:01 is no peer of the scenario"},
        {"scenario check wfdctl_test_code_scenario.json",
         "\"found\" is no event code: give a number or one of \"any-adapter\", \"device-found\""},
    };
    WriteScenario("wfdctl_test_bad_scenario.json", R"({"peers": [{"mac": "02:11:22:33:44"}]})");
    WriteScenario("wfdctl_test_stranger_scenario.json", R"({"peers": [], "timeline": [{"after_ms": 1, "connect": "02:99:00:00:00:01"}]})");
    WriteScenario("wfdctl_test_code_scenario.json", R"({"timeline": [{"after_ms": 1, "event": {"code": "found"}}]})");
    WriteScenario("wfdctl_test_typo_scenario.json", R"({"peer": []})");
    for (const UsageCase& c : cases) {
        SCOPED_TRACE(c.arguments);
        const ToolRun run = RunTool(c.arguments);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_FALSE(run.err.empty());
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
}

TEST(WfdctlScenario, TheBuiltInScenarioAsJsonIsADocumentThatCheckAccepts) {
    const ToolRun shown = RunTool("--json scenario default");
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    const json doc = json::parse(shown.out, nullptr, false);
    ASSERT_TRUE(doc.is_object()) << shown.out;
    // The scenario itself, not wrapped in the command's envelope.
    EXPECT_FALSE(doc.contains("command"));
    EXPECT_EQ(doc["peers"].size(), 4u);
    const std::string file = WriteScenario("wfdctl_test_shown_default.json", shown.out);
    const ToolRun checked = RunTool("scenario check " + file);
    EXPECT_EQ(checked.exitCode, 0) << checked.err;
    EXPECT_EQ(checked.out, file + ": a usable scenario (4 peers, 5 timeline items, 0 injected command failures)\n");
    // As text it is the same scenario.
    EXPECT_EQ(json::parse(RunTool("scenario default").out, nullptr, false), doc);
}

TEST(WfdctlScenario, TheVariableNamesTheWorldAndScenarioOverridesIt) {
    const std::string other = WriteScenario("wfdctl_test_other_world.json", R"({"adapters": [{"mac": "02:ee:00:00:00:01", "name": "Other PAN"}]})");
    const auto firstAdapter = [](const ToolRun& run) {
        const json doc = json::parse(run.out, nullptr, false);
        return doc.is_object() ? doc["adapters"][0]["name"].get<std::string>() : run.out + run.err;
    };
    EXPECT_EQ(firstAdapter(wfdctl::test::RunToolWithVariables("--json adapters", {{"VELLOX_SIM_SCENARIO", World()}})), "Test PAN");
    EXPECT_EQ(firstAdapter(wfdctl::test::RunToolWithVariables("--scenario " + other + " --json adapters",
                                                              {{"VELLOX_SIM_SCENARIO", World()}})),
              "Other PAN");
    // No variable: the built-in scenario.
    EXPECT_EQ(firstAdapter(wfdctl::test::RunToolWithVariables("--json adapters", {{"VELLOX_SIM_SCENARIO", ""}})), "Vellox Sim PAN");

    // A file that cannot be used is refused, once: the stand-ins, which
    // met it as they loaded, leave the report to wfdctl.
    const ToolRun missing =
        wfdctl::test::RunToolWithVariables("adapters", {{"VELLOX_SIM_SCENARIO", "wfdctl_test_missing_world.json"}});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_EQ(missing.err.rfind("wfdctl: VELLOX_SIM_SCENARIO: cannot read file \"wfdctl_test_missing_world.json\": ", 0), 0u)
        << missing.err;
    EXPECT_EQ(missing.err.find('\n'), missing.err.size() - 1) << missing.err;
    const std::string unusableFile = WriteScenario("wfdctl_test_unusable_world.json", R"({"peers": [{"mac": "02:00"}]})");
    const ToolRun unusable = wfdctl::test::RunToolWithVariables("adapters", {{"VELLOX_SIM_SCENARIO", unusableFile}});
    EXPECT_EQ(unusable.exitCode, 2);
    EXPECT_EQ(unusable.err, "wfdctl: scenario wfdctl_test_unusable_world.json: peers[0].mac: a MAC address has 6 bytes, this one 2\n");
    // With --scenario the variable's file is not this run's world: nothing is said of it.
    const ToolRun overridden = wfdctl::test::RunToolWithVariables("--scenario " + other + " --json adapters",
                                                                  {{"VELLOX_SIM_SCENARIO", unusableFile}});
    EXPECT_EQ(overridden.exitCode, 0) << overridden.err;
    EXPECT_EQ(overridden.err, "");
    EXPECT_EQ(firstAdapter(overridden), "Other PAN");
}

TEST(WfdctlHelp, EveryCommandHasHelp) {
    const std::vector<std::string> commands = {
        "",          "adapters",          "discover",       "devices",       "connected",        "ies",
        "ies get",   "ies set",           "ies clear",      "caps",          "dcm",              "set",
        "set probe-indication", "set listen-channel", "set operating-channel", "set sta-sleep", "set go-noa",
        "set go-oppps", "qos",            "qos set",        "qos delete",    "latency-sync",     "events",
        "demo",      "scenario",          "scenario default", "scenario check"};
    for (const std::string& command : commands) {
        SCOPED_TRACE(command);
        const ToolRun run = RunTool(command + " --help");
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_NE(run.out.find("Usage:"), std::string::npos) << run.out;
    }
}

// Times measured while a command waits ("(+0.15 s)", "+  0.800 s") as "T".
// A file of the source tree, read whole; empty, with a failure, when it
// cannot be read.
std::string SourceFile(const std::string& relative) {
    std::ifstream file(VELLOX_SOURCE_DIR "/" + relative, std::ios::binary);
    if (!file) {
        ADD_FAILURE() << "cannot read " << VELLOX_SOURCE_DIR "/" << relative;
        return {};
    }
    std::ostringstream read;
    read << file.rdbuf();
    return read.str();
}

std::string WithoutTimes(const std::string& text) {
    static const std::regex found(R"(\(\+[0-9]+\.[0-9]+ s\))");
    static const std::regex event(R"((^|\n)\+ *[0-9]+\.[0-9]+ s)");
    return std::regex_replace(std::regex_replace(text, found, "(+T s)"), event, "$1+T s");
}

TEST(WfdctlDemo, TheTourIsOneShellSessionInOneWorld) {
    const ToolRun run = RunTool("--json demo");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::vector<json> docs;
    for (const std::string& line : OutputLines(run.out)) docs.push_back(json::parse(line, nullptr, false));
    // The step documents by command, in order; the events printed between
    // steps apart.
    std::vector<std::string> commands;
    std::vector<json> steps;
    std::vector<std::uint32_t> between;
    for (const json& doc : docs) {
        ASSERT_TRUE(doc.is_object()) << run.out;
        if (doc.contains("event")) {
            between.push_back(doc["event"]["code"].get<std::uint32_t>());
            continue;
        }
        // scenario default prints the scenario itself, with no envelope.
        if (!doc.contains("command")) {
            EXPECT_EQ(doc["peers"].size(), 4u) << doc.dump();
            commands.push_back("scenario default");
            steps.push_back(doc);
            continue;
        }
        EXPECT_EQ(doc["ok"], true) << doc.dump();
        commands.push_back(doc["command"].get<std::string>());
        steps.push_back(doc);
    }
    const auto step = [&](const std::string& command, int occurrence) {
        for (std::size_t i = 0; i < commands.size(); ++i) {
            if (commands[i] == command && occurrence-- == 0) return steps[i];
        }
        ADD_FAILURE() << "no step " << command;
        return json::object();
    };
    // Every command of the tool is in it, devices and scenario too.
    for (const char* command : {"scenario default", "adapters", "caps", "dcm", "devices", "connected", "ies get", "ies set", "ies clear",
                                "discover", "events", "set probe-indication", "set go-oppps", "qos set", "qos delete", "latency-sync"}) {
        EXPECT_NE(std::find(commands.begin(), commands.end(), command), commands.end()) << command;
    }
    // Each step sees what the ones before it did.
    EXPECT_EQ(step("ies get", 1)["raw"], step("ies set", 0)["raw"]);
    EXPECT_NE(step("ies get", 1)["raw"], step("ies get", 0)["raw"]);
    EXPECT_EQ(step("ies get", 2)["size"], 0);
    EXPECT_EQ(step("devices", 0)["list"]["count"], 1);
    EXPECT_EQ(step("devices", 1)["list"]["count"], 4);
    EXPECT_EQ(step("connected", 0)["list"]["count"], 1);
    EXPECT_EQ(step("connected", 1)["list"]["count"], 2);
    // The timeline's rest after discovery, while the session sleeps: the
    // other adapter's 0x0401 is filtered out, its code-258 event is not.
    // On a loaded machine discovery may still run when the first of them
    // comes: it is printed after discovery's output all the same.
    const std::vector<std::uint32_t> rest{0x302, 0x102, 0x302, 0x303};
    EXPECT_EQ(between, rest);
    // A second discovery plays the timeline again, but finds no peer twice.
    std::vector<std::uint32_t> again;
    const json second = step("events", 0);
    for (const json& event : second["events"]) again.push_back(event["code"].get<std::uint32_t>());
    EXPECT_EQ(again, (std::vector<std::uint32_t>{0x302, 0x102, 0x302, 0x303}));

    // As text, each step is shown after the prompt, and its output is what
    // the same line gives in a shell session of its own.
    const ToolRun lines = RunTool("demo --lines");
    ASSERT_EQ(lines.exitCode, 0) << lines.err;
    const ToolRun session = wfdctl::test::RunToolWithInput("shell", lines.out);
    ASSERT_EQ(session.exitCode, 0) << session.err;
    const ToolRun text = RunTool("demo");
    ASSERT_EQ(text.exitCode, 0) << text.err;
    // The events printed between steps come in the same order, but on a
    // loaded machine one may land a step earlier or later: they are
    // compared apart from the steps' own outputs, each run's with the whole
    // timeline that its own `events --discover` step printed.
    struct Parts {
        std::string outputs;
        std::vector<std::string> events;    // printed between steps
        std::vector<std::string> timeline;  // printed by events --discover
    };
    const auto split = [](const std::string& out, bool prompted) {
        static const std::regex listened(R"(^\+ *[0-9]+\.[0-9]+ s  )");
        Parts parts;
        for (const std::string& line : OutputLines(out)) {
            if (prompted && (line.empty() || line.starts_with("wfdctl> "))) continue;
            if (line.starts_with("event: ")) {
                parts.events.push_back(line.substr(std::string("event: ").size()));
                continue;
            }
            std::smatch time;
            if (std::regex_search(line, time, listened)) parts.timeline.push_back(time.suffix());
            parts.outputs += line + "\n";
        }
        return parts;
    };
    const Parts demo = split(text.out, true);
    const Parts shell = split(session.out, false);
    EXPECT_EQ(WithoutTimes(demo.outputs), WithoutTimes(shell.outputs));
    for (const Parts* parts : {&demo, &shell}) {
        SCOPED_TRACE(parts == &demo ? "demo" : "shell session");
        ASSERT_EQ(parts->timeline.size(), rest.size()) << text.out;
        EXPECT_EQ(parts->events, parts->timeline) << text.out;
    }
    EXPECT_NE(text.out.find("\n\nwfdctl> events --discover\nlistening until the scenario's timeline has played\n"), std::string::npos)
        << text.out;
}

// Every block of the README's wfdctl section that shows one wfdctl command
// is that command's output, run alone in the built-in scenario's world (a
// block that ends in "..." shows the output's beginning).
TEST(WfdctlReadme, EachBlockIsTheOutputOfItsCommandRunAlone) {
    const std::string readme = SourceFile("README.md");
    ASSERT_FALSE(readme.empty());
    const std::size_t section = readme.find("\n## wfdctl\n");
    ASSERT_NE(section, std::string::npos);
    const std::size_t sectionEnd = readme.find("\n## ", section + 1);
    // The files the blocks read, made as the README makes them:
    // "cat > FILE <<'EOF'" ... "EOF".
    for (std::size_t made = readme.find("\ncat > ", section); made < sectionEnd; made = readme.find("\ncat > ", made + 1)) {
        const std::size_t nameStart = made + std::string("\ncat > ").size();
        const std::size_t nameEnd = readme.find(" <<'EOF'\n", nameStart);
        const std::size_t bodyStart = nameEnd + std::string(" <<'EOF'\n").size();
        const std::size_t bodyEnd = readme.find("\nEOF\n", bodyStart);
        ASSERT_TRUE(nameEnd != std::string::npos && bodyEnd != std::string::npos);
        WriteScenario(readme.substr(nameStart, nameEnd - nameStart), readme.substr(bodyStart, bodyEnd + 1 - bodyStart));
    }
    std::size_t at = section;
    int checked = 0;
    for (;;) {
        at = readme.find("```console\n$ wfdctl ", at);
        if (at == std::string::npos || at > sectionEnd) break;
        const std::size_t commandStart = at + std::string("```console\n$ wfdctl ").size();
        const std::size_t commandEnd = readme.find('\n', commandStart);
        const std::size_t close = readme.find("```", commandEnd);
        at = close;
        const std::string arguments = readme.substr(commandStart, commandEnd - commandStart);
        std::string shown = readme.substr(commandEnd + 1, close - commandEnd - 1);
        // Blocks of several command lines are sessions: the next test runs them.
        if (shown.find("\n$ ") != std::string::npos || shown.starts_with("$ ")) continue;
        SCOPED_TRACE(arguments);
        const bool beginning = shown.ends_with("...\n");
        if (beginning) shown.resize(shown.size() - 4);
        const auto outputOfOneRun = [&] {
            const ToolRun run = wfdctl::test::RunToolWithVariables(arguments, {{"VELLOX_SIM_SCENARIO", ""}});
            std::string output = run.out + run.err;
            if (beginning) output = output.substr(0, shown.size());
            return WithoutTimes(output);
        };
        // A block that shows the timeline's events depends on the time a
        // session's steps take: on a loaded machine a step can run late
        // enough for one more event to land in it. Such a block is run again
        // (up to three runs in all) before it counts as not matching; every
        // other block must match at once.
        const bool timed = shown.find("event") != std::string::npos;
        std::string output = outputOfOneRun();
        for (int run = 1; timed && run < 3 && output != WithoutTimes(shown); ++run) output = outputOfOneRun();
        EXPECT_EQ(output, WithoutTimes(shown));
        ++checked;
    }
    EXPECT_GE(checked, 15);
}

// The README's wfdctl blocks of several command lines are sessions at a
// shell prompt: `echo 'TEXT' > FILE` writes the file, a `wfdctl ...` line is
// followed by that run's output, and `echo $?` by the exit status of the
// run before it. A step of another kind fails the test, so that a new
// session block is either checked or refused.
TEST(WfdctlReadme, EachSessionBlockRunsAsShown) {
    const std::string readme = SourceFile("README.md");
    ASSERT_FALSE(readme.empty());
    const std::size_t section = readme.find("\n## wfdctl\n");
    ASSERT_NE(section, std::string::npos);
    const std::size_t sectionEnd = readme.find("\n## ", section + 1);
    static const std::regex writeFile(R"(^echo '([^']*)' > (\S+)$)");
    const std::string fence = "```console\n";
    int sessions = 0;
    for (std::size_t at = readme.find(fence + "$ ", section); at < sectionEnd; at = readme.find(fence + "$ ", at)) {
        const std::size_t bodyStart = at + fence.size();
        const std::size_t close = readme.find("\n```", bodyStart);
        ASSERT_NE(close, std::string::npos);
        at = close;
        const std::vector<std::string> lines = OutputLines(readme.substr(bodyStart, close + 1 - bodyStart));
        if (std::count_if(lines.begin(), lines.end(), [](const std::string& line) { return line.starts_with("$ "); }) < 2) {
            continue;
        }
        ++sessions;
        bool ran = false;
        ToolRun last{};
        for (std::size_t i = 0; i < lines.size();) {
            const std::string command = lines[i].substr(2);
            std::string shown;
            for (++i; i < lines.size() && !lines[i].starts_with("$ "); ++i) shown += lines[i] + "\n";
            SCOPED_TRACE(command);
            std::smatch match;
            if (std::regex_match(command, match, writeFile)) {
                EXPECT_EQ(shown, "");
                WriteScenario(match[2].str(), match[1].str() + "\n");
            } else if (command.starts_with("wfdctl ")) {
                last = wfdctl::test::RunToolWithVariables(command.substr(std::string("wfdctl ").size()), {{"VELLOX_SIM_SCENARIO", ""}});
                ran = true;
                EXPECT_EQ(last.out + last.err, shown);
            } else if (command == "echo $?") {
                ASSERT_TRUE(ran) << "no run before it";
                EXPECT_EQ(std::to_string(last.exitCode) + "\n", shown);
            } else {
                ADD_FAILURE() << "a step that this test cannot run";
            }
        }
    }
    // The Failures section's session at least.
    EXPECT_GE(sessions, 1);
}

// docs/scenario.md's failures to inject: its scenario, and that scenario
// without its adapter_list entry, make the tool print the lines the page
// shows.
TEST(WfdctlDocs, TheScenarioPagesFailuresAreWhatTheToolPrints) {
    const std::string page = SourceFile("docs/scenario.md");
    ASSERT_FALSE(page.empty());
    const std::size_t section = page.find("\n## Failures to inject\n");
    ASSERT_NE(section, std::string::npos);
    const std::string text = page.substr(section, page.find("\n## ", section + 1) - section);
    std::smatch scenario;
    std::smatch shown;
    std::smatch withoutAdapterList;
    std::smatch events;
    ASSERT_TRUE(std::regex_search(text, scenario, std::regex("```json\n([^`]*)```")));
    ASSERT_TRUE(std::regex_search(text, shown, std::regex("\n```\n([^`\n]*)\n```\n")));
    ASSERT_TRUE(std::regex_search(text, withoutAdapterList, std::regex(R"(without\s+the\s+`adapter_list`\s+entry\s+it\s+fails\s+with\s+`([^`]*)`)")));
    ASSERT_TRUE(std::regex_search(text, events, std::regex(R"(`wfdctl events`\s+with\s+`([^`]*)\.\.\.`)")));

    json document = json::parse(scenario[1].str());
    ASSERT_TRUE(document["failures"].contains("adapter_list"));
    const ToolRun asShown = RunTool("--scenario " + WriteScenario("scenario_page_failures.json", document.dump()) + " ies get");
    EXPECT_EQ(asShown.exitCode, 1);
    EXPECT_EQ(asShown.out + asShown.err, shown[1].str() + "\n");

    document["failures"].erase("adapter_list");
    const std::string without = WriteScenario("scenario_page_failures_lists.json", document.dump());
    const ToolRun ies = RunTool("--scenario " + without + " ies get");
    EXPECT_EQ(ies.exitCode, 1);
    EXPECT_EQ(ies.out + ies.err, withoutAdapterList[1].str() + "\n");
    const ToolRun registration = RunTool("--scenario " + without + " events");
    EXPECT_EQ(registration.exitCode, 1);
    EXPECT_TRUE((registration.out + registration.err).starts_with(events[1].str())) << registration.out << registration.err;
}

// A world whose values go the other way from the first one's: an adapter
// index that is not its list position, WFD off, no DCM, and a peer
// found long after the first, so that a run which ignored --count or
// --duration would show what came later, or not end.
constexpr const char* kOtherWorld = R"({
  "adapters": [
    {"index": 0, "mac": "02:cc:00:00:00:01", "name": "Other PAN"},
    {"index": 9, "mac": "02:cc:00:00:00:02", "name": "Ninth WLAN"}
  ],
  "peers": [
    {"mac": "02:dd:00:00:00:01", "name": "Soon", "found_after_ms": 5},
    {"mac": "02:dd:00:00:00:02", "name": "Much Later", "found_after_ms": 4000}
  ],
  "wfd": {"enabled": false},
  "dcm_capable": false
})";

TEST(WfdctlOtherWorld, EachValueIsTheWorldsNotTheFirstWorldsNorAPosition) {
    const std::string world = WriteScenario("wfdctl_test_other_values.json", kOtherWorld);
    const auto runJson = [&](const std::string& arguments) {
        const ToolRun run = RunTool("--scenario " + world + " --json " + arguments);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return json::parse(run.out, nullptr, false);
    };
    const std::vector<JsonCase> cases = {
        {"adapters", "adapters",
         [](const json& d) {
             ASSERT_EQ(d["adapters"].size(), 2u);
             EXPECT_EQ(d["adapters"][0]["index"], 0);
             EXPECT_EQ(d["adapters"][1]["index"], 9);
             EXPECT_EQ(d["adapters"][1]["position"], 1);
         }},
        {"caps", "caps",
         [](const json& d) {
             EXPECT_EQ(d["wfd_enabled"], false);
             EXPECT_TRUE(d["capabilities"].is_null()) << d.dump();
         }},
        {"dcm", "dcm", [](const json& d) { EXPECT_EQ(d["dcm_capable"], false); }},
        // The list holds one device once the first is found: discovery ends
        // there, not when the later one comes.
        {"discover --count 1", "discover",
         [](const json& d) {
             EXPECT_EQ(Names(d["found"]), std::vector<std::string>{"Soon"});
             EXPECT_EQ(d["list"]["count"], 1);
         }},
        // Discovery not started: nothing comes, and the run ends on time.
        {"events --duration 200", "events", [](const json& d) { EXPECT_EQ(d["count"], 0); }},
    };
    for (const JsonCase& c : cases) {
        SCOPED_TRACE(c.arguments);
        const json doc = runJson(c.arguments);
        ASSERT_TRUE(doc.is_object());
        EXPECT_EQ(doc["command"], c.command);
        c.check(doc);
    }

    const std::vector<std::pair<std::string, std::string>> lines = {
        {"adapters", "  #0  index 0   02:cc:00:00:00:01  Other PAN  [peer-to-peer]"},
        {"adapters", "  #1  index 9   02:cc:00:00:00:02  Ninth WLAN"},
        {"caps", "WFD enabled:  no"},
        {"caps", "capabilities: not asked for (WFD is not enabled)"},
        {"dcm", "DCM capable: no"},
        {"events --duration 200", "listening for 0.2 s"},
    };
    for (const auto& [arguments, line] : lines) {
        SCOPED_TRACE(arguments);
        const ToolRun run = RunTool("--scenario " + world + " " + arguments);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        const std::vector<std::string> printed = OutputLines(run.out);
        EXPECT_NE(std::find(printed.begin(), printed.end(), line), printed.end()) << "missing line: " << line << "\n" << run.out;
    }
}

// scenario check counts the peers of the world the file makes: the file's
// own, the crowd it asks for, or without either the stand-in's crowd, as
// discovery in that world finds them.
TEST(WfdctlScenario, CheckCountsThePeersThatDiscoveryFinds) {
    struct CheckCase {
        std::string file;
        std::string text;
        int timeline;          // the file's timeline items
        int commandFailures;   // and its injected command failures
    };
    const std::vector<CheckCase> cases = {
        {"wfdctl_test_no_peers_key.json", "{}", 0, 0},
        {"wfdctl_test_crowd.json", R"({"generate_peers": 7, "timeline": [{"after_ms": 1, "event": {"code": 1}}]})", 1, 0},
        {"wfdctl_test_two_peers.json",
         R"({"peers": [{"mac": "02:00:00:00:00:01"}, {"mac": "02:00:00:00:00:02", "found_after_ms": 1}],
             "timeline": [{"after_ms": 1, "event": {"code": 1}}, {"after_ms": 2, "event": {"code": 2}}],
             "failures": {"commands": [{"command": 1243, "status": "0x00041BA1"}]}})",
         2, 1},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string file = WriteScenario(c.file, c.text);
        const ToolRun checked = RunTool("--json scenario check " + file);
        ASSERT_EQ(checked.exitCode, 0) << checked.err;
        const json report = json::parse(checked.out, nullptr, false);
        ASSERT_TRUE(report.is_object()) << checked.out;
        const ToolRun found = RunTool("--scenario " + file + " --json discover");
        ASSERT_EQ(found.exitCode, 0) << found.err;
        const json discovery = json::parse(found.out, nullptr, false);
        ASSERT_TRUE(discovery.is_object()) << found.out;
        EXPECT_EQ(report["peers"], discovery["list"]["count"]);
        EXPECT_EQ(report["peers"], discovery["list"]["devices"].size());
        EXPECT_EQ(report["timeline"], c.timeline);
        EXPECT_EQ(report["command_failures"], c.commandFailures);
    }
}

}  // namespace
