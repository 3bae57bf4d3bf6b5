// The simulated world through Vellox's exports: a scenario put in place by
// the scenario library, then discovery, the device lists, the events with
// their filter, the WFD answers and the injected failures as an application
// sees them.
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sim/ketra_sim.h>
#include <sim/q52_sim.h>
#include <sim/q52_sim_device_lists.h>
#include <sim/q52_sim_world.h>
#include <vellox/vellox.h>

#include "apply_scenario.h"
#include "standin_controls.h"
#include "scenario.h"

namespace {

using vellox::sim::ApplyScenario;
using vellox::sim::Controls;
using vellox::sim::ParseScenario;

// "Known" has no found_after_ms and is listed from the start. The other two are found in the
// reverse of their list order, 10 ms before 20 ms, so that list order and time order can be told
// apart. The timeline starts at 30 ms, after both, so "Sooner" has been found before it connects.
constexpr const char* kWorld = R"({
  "adapters": [
    {"index": 0, "mac": "02:aa:00:00:00:01", "name": "PAN"},
    {"index": 1, "mac": "02:aa:00:00:00:02", "name": "Other"}
  ],
  "peers": [
    {"mac": "02:bb:00:00:00:01", "name": "Known", "ies": "dd 05 50 6f 9a 0a 07"},
    {"mac": "02:bb:00:00:00:02", "name": "Later", "found_after_ms": 20, "ies": "0102"},
    {"mac": "02:bb:00:00:00:03", "name": "Sooner", "found_after_ms": 10}
  ],
  "connected": [{"mac": "02:bb:00:00:00:01", "name": "Known", "session_id": 1}],
  "timeline": [
    {"after_ms": 30, "connect": {"mac": "02:bb:00:00:00:03", "name": "Sooner", "session_id": 3}},
    {"after_ms": 31, "event": {"interface": "other", "code": "0x0401"}},
    {"after_ms": 32, "event": {"interface": "other", "code": 258}},
    {"after_ms": 33, "disconnect": "02:bb:00:00:00:01"}
  ]
})";

// One byte per address is enough: within kWorld the peers differ from each other only in their
// last byte, and so do the adapters.
struct Received {
    std::uint32_t code;
    std::uint8_t peerLast;  // last byte of the peer address in the data
    std::uint8_t interfaceLast;
};

class WorldTest : public ::testing::Test {
protected:
    void SetUp() override {
        controls_ = vellox::sim::FindControls();
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without
        // the controls that Load hands to ApplyScenario.
        ASSERT_TRUE(controls_.WorldPresent());
        static_cast<void>(WifiPanInitializeVellox());
    }

    void TearDown() override {
        // The callback has this fixture as its context, so it is taken out before the fixture is
        // destroyed, and only if Listen got as far as registering it.
        if (registered_) static_cast<void>(WifiPanDeregisterWfdCallback(&WorldTest::OnEvent));
        // A test may end with timeline items still to come. They are waited out before the resets,
        // so that none of them falls into the next test's world.
        WaitTimeline();
        static_cast<void>(WifiPanUninitializeVellox());
        Q52Sim_Reset();
        KetraSim_Reset();
    }

    // A mistake in the document throws ScenarioError out of here and fails the test. Load belongs
    // before Discover, since the times of the scenario count from the start of discovery.
    void Load(const std::string& json) { ApplyScenario(ParseScenario(json), controls_); }

    void Listen() {
        OVARN_CALLBACK callback{&WorldTest::OnEvent, this};
        ASSERT_EQ(WifiPanRegisterWfdCallback(&callback), 0);
        // ASSERT_EQ returns from Listen when registration fails, so the flag stays false and
        // TearDown does not deregister what was never registered.
        registered_ = true;
    }

    static void Discover() {
        OVARN_PAN_WFD_DISCOVERY_PARAMETERS parameters{};
        OVARN_WIFI_HEADER header{0, sizeof(parameters)};
        // A failed assertion leaves only this function, not the test that called it; the test then
        // goes on and shows further failures.
        ASSERT_EQ(WifiPanInitiateWfdDiscovery(&header, &parameters), 0);
    }

    // Until everything of the timeline has happened and been delivered.
    static void WaitTimeline() {
        // The bound turns a timeline that never finishes into a failure instead of a hang. A
        // steady clock keeps it right when the system time is changed.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (Q52Sim_TimelinePending() != 0) {
            ASSERT_LT(std::chrono::steady_clock::now(), limit) << "the timeline never ends";
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // No pending item means that all have happened, not that their events have been delivered.
        // The idle wait comes second for that reason: done first, it could return before the last
        // item had raised its event.
        KetraSim_WaitIdle();
    }

    // Names in list order of the discovered list.
    static std::vector<std::string> DiscoveredNames() {
        OVARN_WIFI_HEADER header{156, 144};
        OVARN_PAN_DISC_WFD_DEVICE_DATA_LIST_V155* list = nullptr;
        std::uint32_t size = 0;
        EXPECT_EQ(WifiPanGetDiscoveredWfdDeviceList(&header, &list, &size, 0), 0);
        std::vector<std::string> names;
        // The expectation above does not stop the function, so a failed call arrives here with the
        // list still null.
        if (list == nullptr) return names;
        const auto* block = reinterpret_cast<const std::uint8_t*>(list);
        std::size_t position = 8;
        // Entries vary in length and follow each other from offset 8. Each starts with its own
        // total length, which leads to the next; the name lies 12 bytes in, after the length, a
        // 6-byte address and 2 more bytes.
        for (std::uint32_t i = 0; i < list->dwDeviceCount; ++i) {
            std::uint32_t length = 0;
            // Copied rather than read through a pointer, since an entry need not start at an
            // address aligned for 32 bits.
            std::memcpy(&length, block + position, 4);
            names.emplace_back(reinterpret_cast<const char*>(block + position + 12));
            position += length;
        }
        // Checks that the lengths add up to the reported size. With no entries the position stays
        // 8, and the size must be 144.
        EXPECT_EQ(position + 136, size);
        static_cast<void>(WifiPanApiReleaseWfdMemory(list));
        return names;
    }

    static std::vector<std::pair<std::string, std::uint32_t>> Connected() {
        OVARN_WIFI_HEADER header{156, 56};
        OVARN_PAN_WFD_CONNECTED_DEVICE_DATA_LIST_V145* list = nullptr;
        std::uint32_t size = 0;
        EXPECT_EQ(WifiPanGetConnectedWfdDeviceList(&header, &list, &size), 0);
        std::vector<std::pair<std::string, std::uint32_t>> devices;
        if (list == nullptr) return devices;
        // A 4-byte count and then 44 bytes for each device: two devices make 92.
        EXPECT_EQ(size, 4 + 44 * list->dwDeviceCount);
        const auto* block = reinterpret_cast<const std::uint8_t*>(list);
        for (std::uint32_t j = 0; j < list->dwDeviceCount; ++j) {
            // Within a record the name starts at byte 8 and has 32 bytes, so the session id
            // follows at byte 40 and ends the record at 44.
            const std::uint8_t* record = block + 4 + 44 * j;
            std::uint32_t session = 0;
            std::memcpy(&session, record + 40, 4);
            devices.emplace_back(std::string(reinterpret_cast<const char*>(record + 8)), session);
        }
        static_cast<void>(WifiPanApiReleaseWfdMemory(list));
        return devices;
    }

    std::vector<Received> Events() {
        // Returns a copy made under the lock, so a test can go through it while further events are
        // still being added.
        const std::lock_guard lock(mutex_);
        return events_;
    }

private:
    static void OnEvent(OVARN_EVENT* event, void* context) {
        // The context is the pointer that Listen registered, which is how a static function
        // reaches the fixture.
        auto* self = static_cast<WorldTest*>(context);
        const std::lock_guard lock(self->mutex_);
        self->events_.push_back({event->dwEventCode, event->abEventData[5], event->abInterfaceAddress[5]});
    }

    Controls controls_;
    bool registered_ = false;
    std::mutex mutex_;
    std::vector<Received> events_;
};

TEST_F(WorldTest, PeersAreFoundOneByOneAfterDiscoveryStartsEachAnnounced) {
    Load(kWorld);
    Listen();
    EXPECT_EQ(DiscoveredNames(), std::vector<std::string>{"Known"});
    EXPECT_EQ(Q52Sim_DiscoveryPending(), 0);  // nothing happens before discovery
    Discover();
    WaitTimeline();
    // List order is the scenario's; announcements come in time order.
    EXPECT_EQ(DiscoveredNames(), (std::vector<std::string>{"Known", "Later", "Sooner"}));
    const std::vector<Received> events = Events();
    // Two peers found and four timeline items make six, less the one event that is filtered out.
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[0].code, Q52SIM_EVENT_DEVICE_FOUND);
    EXPECT_EQ(events[0].peerLast, 3);  // Sooner, at 10 ms
    EXPECT_EQ(events[0].interfaceLast, 1);  // on the adapter discovery ran on
    EXPECT_EQ(events[1].code, Q52SIM_EVENT_DEVICE_FOUND);
    EXPECT_EQ(events[1].peerLast, 2);
    EXPECT_EQ(events[2].code, Q52SIM_EVENT_DEVICE_CONNECTED);
    EXPECT_EQ(events[2].peerLast, 3);
    // The other adapter's 0x0401 is filtered out by Vellox; its 258 is not.
    EXPECT_EQ(events[3].code, 258u);
    EXPECT_EQ(events[3].interfaceLast, 2);
    EXPECT_EQ(events[4].code, Q52SIM_EVENT_DEVICE_DISCONNECTED);
    EXPECT_EQ(events[4].peerLast, 1);
    // "Known" was connected from the start and left at 33 ms; "Sooner" joined at 30 ms with the
    // session id its timeline item gives.
    EXPECT_EQ(Connected(), (std::vector<std::pair<std::string, std::uint32_t>>{{"Sooner", 3}}));
}

// A timeline that changes the connected list while the built-in one serves
// keeps the built-in devices it does not take out.
TEST_F(WorldTest, TheTimelineChangesTheBuiltInConnectedListWithoutDroppingIt) {
    // No "connected" key, so the built-in connected devices serve. The connect names the second of
    // the two generated peers, as it must name a known one; the disconnect names the first
    // built-in connected device, whose address has a different third byte.
    Load(R"({"generate_peers": 2,
             "timeline": [
               {"after_ms": 1, "connect": {"mac": "02:57:46:44:00:01", "name": "Joined", "session_id": 9}},
               {"after_ms": 2, "disconnect": "02:57:43:44:00:00"}
             ]})");
    using Devices = std::vector<std::pair<std::string, std::uint32_t>>;
    constexpr std::uint32_t kSession = 0x5E550000u;  // the built-in devices' first session id
    EXPECT_EQ(Connected(), (Devices{{"Sim WFD Peer 0", kSession}, {"Sim WFD Peer 1", kSession + 1}}));
    Discover();
    WaitTimeline();
    // The device that joined goes to the end, and the one that stays keeps its session id: nothing
    // is renumbered when the first is taken out.
    EXPECT_EQ(Connected(), (Devices{{"Sim WFD Peer 1", kSession + 1}, {"Joined", 9}}));
}

TEST_F(WorldTest, ANewDiscoveryReplaysTheTimelineButAnnouncesNoPeerTwice) {
    Load(kWorld);
    Listen();
    Discover();
    WaitTimeline();
    // The first run's count, 5 with this world, marks where the second run's events begin; the
    // total after it must be 8.
    const std::size_t first = Events().size();
    Discover();
    WaitTimeline();
    const std::vector<Received> events = Events();
    // Connect, 258, disconnect again; no second "found".
    ASSERT_EQ(events.size(), first + 3);
    for (std::size_t i = first; i < events.size(); ++i) EXPECT_NE(events[i].code, Q52SIM_EVENT_DEVICE_FOUND);
    EXPECT_EQ(DiscoveredNames().size(), 3u);
}

TEST_F(WorldTest, ResetReturnsToTheBuiltInWorld) {
    Load(kWorld);
    Discover();
    WaitTimeline();
    Q52Sim_Reset();
    KetraSim_Reset();
    EXPECT_EQ(Q52Sim_TimelinePending(), 0);
    EXPECT_TRUE(DiscoveredNames().empty());  // the built-in list: empty until discovery
    Discover();
    // Read without waiting: the built-in devices are all listed as soon as discovery has started.
    EXPECT_EQ(DiscoveredNames().size(), Q52SIM_DEFAULT_DISCOVERED_DEVICES);
}

TEST_F(WorldTest, WfdAnswersComeFromTheScenario) {
    Load(R"({"wfd": {"enabled": true, "version": {"major": 1, "minor": 2}, "capabilities": "07000200 01",
                     "ies": "dd 05 50 6f 9a 0a 07"},
             "dcm_capable": true})");
    OVARN_WIFI_HEADER header{0, 0};
    void* block = nullptr;
    std::uint32_t size = 0;
    ASSERT_EQ(WifiPanGetWfdCapabilitiesAndStatus(&header, &block, &size), 0);
    const auto* caps = static_cast<const OVARN_PAN_WFD_CAPABILITIES_AND_STATUS*>(block);
    EXPECT_EQ(caps->abStatus[0], 1);
    // Major and minor are each two bytes, low byte first: 1 and 2 read 01 00 02 00.
    EXPECT_EQ(std::vector<std::uint8_t>(caps->abVersion, caps->abVersion + 4), (std::vector<std::uint8_t>{1, 0, 2, 0}));
    // The scenario gives five bytes, the space between them ignored, and the sixth is checked to
    // be 0: what the scenario leaves out reads as zero.
    EXPECT_EQ(std::vector<std::uint8_t>(caps->abCapabilities, caps->abCapabilities + 6),
              (std::vector<std::uint8_t>{7, 0, 2, 0, 1, 0}));
    static_cast<void>(WifiPanApiReleaseWfdMemory(block));

    void* ies = nullptr;
    ASSERT_EQ(WifiPanGetWfdIes(&header, &ies, &size), 0);
    // Exactly the seven bytes given, without padding, so index 6 below is the last of them.
    EXPECT_EQ(size, 7u);
    ASSERT_NE(ies, nullptr);
    EXPECT_EQ(static_cast<const std::uint8_t*>(ies)[6], 0x07);
    static_cast<void>(WifiPanApiReleaseWfdMemory(ies));

    std::uint32_t dcm = 0;
    EXPECT_EQ(WifiPanWfdIsDCMCapable(&dcm), 0);
    // The scenario says true, and the caller gets the number 1.
    EXPECT_EQ(dcm, 1u);
}

TEST_F(WorldTest, InjectedFailuresReachTheCaller) {
    Load(R"({"failures": {"commands": [{"command": 1243, "status": "0x00041BA1", "times": 2},
                                       {"command": 1228, "status": "0x00041BA2", "call_made": true}],
                          "register": "0x80004005"}})");
    std::uint32_t dcm = 7;
    // The status that the scenario gives command 1243 does not reach the caller as it is; Vellox
    // turns it into an error code of its own.
    EXPECT_EQ(WifiPanWfdIsDCMCapable(&dcm), TOVAL_E_DRIVER_120A);
    EXPECT_EQ(WifiPanWfdIsDCMCapable(&dcm), TOVAL_E_DRIVER_120A);
    EXPECT_EQ(WifiPanWfdIsDCMCapable(&dcm), 0);  // the two times are used up
    // A parameter command whose call was made answers 0 whatever the status.
    std::uint8_t data[4] = {};
    OVARN_WIFI_HEADER header{0, sizeof(data)};
    EXPECT_EQ(WifiPanSetPreferredListenChannel(&header, data), 0);
    EXPECT_EQ(WifiPanSetPreferredListenChannel(&header, data), 0);

    OVARN_CALLBACK callback{[](OVARN_EVENT*, void*) {}, nullptr};
    // Unlike the driver's status, the result injected for registration comes back unchanged.
    EXPECT_EQ(WifiPanRegisterWfdCallback(&callback), VELLOX_CODE(0x80004005u));
    // This callback was registered without Listen, so TearDown does not know of it and the test
    // takes it out itself.
    static_cast<void>(WifiPanDeregisterWfdCallback(callback.pfnCallback));
}

TEST_F(WorldTest, AFailingAdapterListMakesEveryOperationUnavailable) {
    Load(R"({"failures": {"adapter_list": {"result": "0x80004005"}}})");
    OVARN_ADAPTER_RECORD_A record{};
    // The adapter query hands on the injected result itself, while the operation below reports
    // only that the device is unavailable. The scenario was loaded after SetUp had initialised
    // Vellox, so the failure shows that the adapter list is asked for later than that.
    EXPECT_EQ(WifiPanGetWfdAdapterA(&record, nullptr, nullptr), VELLOX_CODE(0x80004005u));
    std::uint32_t dcm = 0;
    EXPECT_EQ(WifiPanWfdIsDCMCapable(&dcm), TOVAL_E_DEVICE_UNAVAILABLE);
}

TEST_F(WorldTest, TheBuiltInScenarioPlaysAsDocumented) {
    Load(std::string(vellox::sim::DefaultScenarioJson()));
    EXPECT_EQ(DiscoveredNames(), std::vector<std::string>{"Soundbar"});
    Discover();
    WaitTimeline();
    EXPECT_EQ(DiscoveredNames(),
              (std::vector<std::string>{"Soundbar", "Living Room TV", "Meeting Room Projector", "Kitchen Tablet"}));
    // The projector is missing although it was found: its connection ends again within the
    // timeline.
    EXPECT_EQ(Connected(), (std::vector<std::pair<std::string, std::uint32_t>>{{"Soundbar", 4097}, {"Living Room TV", 4098}}));
}

}  // namespace
