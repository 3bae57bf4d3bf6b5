// No event is lost on the way from the simulated world's timeline through the
// management stand-in, the library and its callback to what `wfdctl events
// --discover` prints: many runs, several at once, while other threads keep
// the machine busy, each compared with the whole list its scenario must give
// (none missing, none doubled, in order).
//
// The runs end on their own, when the tool sees the timeline played. That
// decision is where events went missing: a timeline that ends while the
// tool waits has handed its last events over, but they may not have been
// delivered yet. Timelines that end at 100 and 200 ms fall where the tool's
// 100 ms waits end; events that are also the run's first take longest to
// deliver (the management stand-in starts its delivery thread, the library
// looks the adapter up).
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sim/q52_sim_world.h>

#include "run_tool.h"

namespace {

using nlohmann::json;
using wfdctl::test::RunTool;
using wfdctl::test::ToolRun;

// Runs at once, and rounds of runs per place (fewer where processes start
// slowly: under Wine and the sanitizers).
constexpr int kParallel = 4;
constexpr int kRounds = VELLOX_NO_LOSS_ROUNDS;

constexpr std::uint32_t kSequenced = 0x0777;  // an event of the tests' own
constexpr std::uint32_t kOtherAdapterOnly = 0x0401;
constexpr std::size_t kEventDataBytes = 20;

struct Expected {
    std::uint32_t code;
    std::string data;  // all 20 bytes, as wfdctl's JSON gives them
};

bool operator==(const Expected& a, const Expected& b) { return a.code == b.code && a.data == b.data; }

std::ostream& operator<<(std::ostream& os, const Expected& e) {
    return os << "{0x" << std::hex << e.code << std::dec << " " << e.data << "}";
}

std::string Data(const std::string& leadingHex) {
    return leadingHex + std::string(2 * kEventDataBytes - leadingHex.size(), '0');
}

// A scenario and, built beside it, every event it must print, in order.
struct Case {
    std::string name;
    json scenario;
    std::vector<Expected> expected;
};

std::string Byte(int value) {
    constexpr const char* kDigits = "0123456789abcdef";
    return {kDigits[(value >> 4) & 0xf], kDigits[value & 0xf]};
}

// Timeline items in the order of their times; an item due at the same time
// as another comes after it, as written.
class TimelineBuilder {
public:
    explicit TimelineBuilder(Case& c) : case_(c) { case_.scenario["timeline"] = json::array(); }

    // An event for the PAN adapter (or for none: all-zero address) carrying
    // its number.
    void Sequenced(std::uint32_t afterMs, const char* interface) {
        const std::string data = Byte(++sequence_);
        Add(afterMs, {{"event", {{"interface", interface}, {"code", kSequenced}, {"data", data}}}});
        case_.expected.push_back({kSequenced, Data(data)});
    }
    // Another adapter's event: filtered out, except with code 258.
    void OtherAdapter(std::uint32_t afterMs, bool anyAdapter) {
        const std::string data = Byte(++sequence_);
        const json code = anyAdapter ? json("any-adapter") : json(kOtherAdapterOnly);
        Add(afterMs, {{"event", {{"interface", "other"}, {"code", code}, {"data", data}}}});
        if (anyAdapter) case_.expected.push_back({OVARN_EVENT_CODE_ANY_ADAPTER, Data(data)});
    }
    void Connect(std::uint32_t afterMs, const std::string& mac, const std::string& macHex) {
        Add(afterMs, {{"connect", mac}});
        case_.expected.push_back({Q52SIM_EVENT_DEVICE_CONNECTED, Data(macHex)});
    }
    void Disconnect(std::uint32_t afterMs, const std::string& mac, const std::string& macHex) {
        Add(afterMs, {{"disconnect", mac}});
        case_.expected.push_back({Q52SIM_EVENT_DEVICE_DISCONNECTED, Data(macHex)});
    }

private:
    void Add(std::uint32_t afterMs, json item) {
        item["after_ms"] = afterMs;
        case_.scenario["timeline"].push_back(std::move(item));
    }

    Case& case_;
    int sequence_ = 0;
};

const json kAdapters = json::parse(R"([
  {"index": 0, "mac": "02:aa:00:00:00:01", "name": "Test PAN"},
  {"index": 1, "mac": "02:aa:00:00:00:02", "name": "Test WLAN"}
])");

std::vector<Case> Cases() {
    std::vector<Case> cases;

    // The scenario as a user first tried it: one connection, the run's only
    // and first event.
    cases.push_back({"one connection at 100 ms",
                     json::parse(R"({"peers":[{"mac":"02:11:22:33:44:55"}],
                                     "timeline":[{"after_ms":100,"connect":"02:11:22:33:44:55"}]})"),
                     {{Q52SIM_EVENT_DEVICE_CONNECTED, Data("021122334455")}}});

    // Eight events due together, the first ones of the run.
    Case together{"eight events at 100 ms", {{"adapters", kAdapters}}, {}};
    {
        TimelineBuilder timeline(together);
        for (int i = 0; i < 8; ++i) timeline.Sequenced(100, i % 4 == 3 ? "none" : "pan");
    }
    cases.push_back(std::move(together));

    // Many events, several due at once, filtered ones among them, the last
    // four all at 100 ms.
    Case burst{"a burst ending at 100 ms", {{"adapters", kAdapters}, {"peers", json::parse(R"([{"mac": "02:bb:00:00:00:01"}])")}}, {}};
    {
        TimelineBuilder timeline(burst);
        timeline.Sequenced(0, "pan");
        timeline.Sequenced(0, "none");
        for (std::uint32_t at = 10; at < 100; at += 10) {
            timeline.Sequenced(at, "pan");
            if (at == 30) timeline.OtherAdapter(at, false);
            if (at == 50) timeline.Connect(at, "02:bb:00:00:00:01", "02bb00000001");
            if (at == 60) timeline.OtherAdapter(at, true);
            if (at == 70) timeline.Disconnect(at, "02:bb:00:00:00:01", "02bb00000001");
        }
        for (int i = 0; i < 4; ++i) timeline.Sequenced(100, i % 2 == 0 ? "pan" : "none");
    }
    cases.push_back(std::move(burst));

    // Peers found during discovery announce themselves before the timeline
    // items due at the same time; the timeline ends with one event at 200 ms.
    Case found{"peers found, then a timeline ending at 200 ms",
               {{"adapters", kAdapters},
                {"peers", json::parse(R"([
                   {"mac": "02:bb:00:00:00:01", "found_after_ms": 0},
                   {"mac": "02:bb:00:00:00:02", "found_after_ms": 100},
                   {"mac": "02:bb:00:00:00:03", "found_after_ms": 150}
                 ])")}},
               {{Q52SIM_EVENT_DEVICE_FOUND, Data("02bb00000001")}}};
    {
        TimelineBuilder timeline(found);
        timeline.Sequenced(50, "pan");
        found.expected.push_back({Q52SIM_EVENT_DEVICE_FOUND, Data("02bb00000002")});
        timeline.Sequenced(100, "pan");
        timeline.Connect(120, "02:bb:00:00:00:02", "02bb00000002");
        found.expected.push_back({Q52SIM_EVENT_DEVICE_FOUND, Data("02bb00000003")});
        timeline.Sequenced(150, "none");
        timeline.Sequenced(200, "pan");
    }
    cases.push_back(std::move(found));
    return cases;
}

// Keeps half the cores busy until destroyed; the runs at once and their
// threads contend for the rest, as on a machine with other work. (Busying
// every core makes every thread uniformly slow and shows the fault less
// often, not more.)
class Load {
public:
    Load() {
        const unsigned threads = std::max(1u, std::thread::hardware_concurrency() / 2);
        for (unsigned i = 0; i < threads; ++i) {
            spinners_.emplace_back([this] {
                while (!stop_.load(std::memory_order_relaxed)) {
                }
            });
        }
    }
    ~Load() {
        stop_ = true;
        for (std::thread& spinner : spinners_) spinner.join();
    }
    Load(const Load&) = delete;
    Load& operator=(const Load&) = delete;

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> spinners_;
};

struct FinishedRun {
    std::size_t caseIndex;
    ToolRun tool;
};

std::vector<Expected> Printed(const json& doc) {
    std::vector<Expected> printed;
    for (const json& event : doc.at("events")) {
        printed.push_back({event.at("code").get<std::uint32_t>(), event.at("data").get<std::string>()});
    }
    return printed;
}

TEST(EventsNoLossTest, EveryTimelineEventIsPrintedOnceInOrderInParallelRunsUnderLoad) {
    const std::vector<Case> cases = Cases();
    std::vector<std::string> files;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        files.push_back("wfdctl_no_loss_" + std::to_string(vellox::test::ProcessId()) + "_" + std::to_string(i) + ".json");
        std::ofstream(files.back(), std::ios::binary) << cases[i].scenario.dump();
    }

    std::vector<std::vector<FinishedRun>> runs(kParallel);
    {
        const Load load;
        std::vector<std::thread> places;
        for (int place = 0; place < kParallel; ++place) {
            places.emplace_back([&, place] {
                for (int round = 0; round < kRounds; ++round) {
                    const std::size_t which = static_cast<std::size_t>(place + round) % cases.size();
                    runs[static_cast<std::size_t>(place)].push_back(
                        {which, RunTool("--json --scenario " + files[which] + " events --discover")});
                }
            });
        }
        for (std::thread& place : places) place.join();
    }
    for (const std::string& file : files) std::remove(file.c_str());

    int run = 0;
    for (const std::vector<FinishedRun>& place : runs) {
        for (const FinishedRun& finished : place) {
            const Case& c = cases[finished.caseIndex];
            SCOPED_TRACE(c.name);
            ASSERT_EQ(finished.tool.exitCode, 0) << finished.tool.err;
            const json doc = json::parse(finished.tool.out, nullptr, false);
            ASSERT_TRUE(doc.is_object()) << finished.tool.out;
            const std::vector<Expected> printed = Printed(doc);
            EXPECT_EQ(printed, c.expected) << "run " << run << " printed " << printed.size() << " of "
                                           << c.expected.size() << " events";
            EXPECT_EQ(doc.at("count").get<std::size_t>(), printed.size());
            ++run;
        }
    }
}

}  // namespace
