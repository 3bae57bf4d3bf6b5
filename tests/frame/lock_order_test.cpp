// The library's locks under several threads: adapter lookups, commands and
// adapter-table rebuilds run at once against a changing adapter list, and
// the driver checks, from inside each command, that commands never overlap
// and that each sees exactly its own operation's request. Built with
// ThreadSanitizer it also catches data races on the shared tables and
// buffers and lock-order inversions. A second test proves that the adapter
// exports ask the management library while a command holds the channel
// lock, i.e. that lock is never held across such a call.
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/adapter_records.h"
#include "support/standins.h"

namespace {

using vellox::test::NarrowRecord;
using vellox::test::WideRecord;

constexpr std::uint32_t kDiscoveryCommand = 1221;
constexpr std::uint32_t kConnectedListCommand = 1215;
constexpr int kIterations = 400;

// Two worlds that the list alternates between: the same shape, different
// addresses and names, so that a torn copy shows.
const KETRA_SIM_ADAPTER kWorldX[2] = {{0, {0x02, 0x0A, 0x0A, 0x0A, 0x0A, 0x01}, "X pan"},
                                      {1, {0x02, 0x0A, 0x0A, 0x0A, 0x0A, 0x02}, "X wlan"}};
const KETRA_SIM_ADAPTER kWorldY[2] = {{0, {0x02, 0x0B, 0x0B, 0x0B, 0x0B, 0x01}, "Y pan with a longer name"},
                                      {1, {0x02, 0x0B, 0x0B, 0x0B, 0x0B, 0x02}, "Y wlan with a longer name"}};

template <typename Record>
bool OneOf(const Record& got, const Record& a, const Record& b) {
    return std::memcmp(&got, &a, sizeof got) == 0 || std::memcmp(&got, &b, sizeof got) == 0;
}

// What the calling thread's operation is about to put in the request buffer
// (its first `size` bytes; every other byte must be zero), and what the
// driver is to answer a capability query with. Set by the thread before
// each operation; read by the driver on the same thread.
struct Expectation {
    bool checkRequest = false;
    std::array<std::uint8_t, 60> request{};
    std::size_t size = 0;
    std::uint32_t answer = 0;
};
thread_local Expectation tl_expect;

// Counts what the driver saw that it must never see.
struct DriverChecks {
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    std::atomic<int> foreignRequests{0};
    std::atomic<int> unknownAddresses{0};
    std::atomic<int> calls{0};
};

void CheckingDriver(void* context, const Q52SIM_CALL* call, Q52SIM_REPLY* reply) {
    auto& checks = *static_cast<DriverChecks*>(context);
    checks.calls.fetch_add(1);
    if (checks.inside.fetch_add(1) != 0) checks.overlaps.fetch_add(1);

    const Expectation& expect = tl_expect;
    if (expect.checkRequest) {
        const bool own = std::equal(expect.request.begin(), expect.request.begin() + static_cast<std::ptrdiff_t>(expect.size),
                                    call->request) &&
                         std::all_of(call->request + expect.size, call->request + call->requestSize,
                                     [](std::uint8_t b) { return b == 0; });
        if (!own) checks.foreignRequests.fetch_add(1);
    }
    const bool known = std::equal(call->mac, call->mac + 6, kWorldX[0].abMacAddress) ||
                       std::equal(call->mac, call->mac + 6, kWorldY[0].abMacAddress);
    if (!known) checks.unknownAddresses.fetch_add(1);

    std::memcpy(call->response, &expect.answer, sizeof expect.answer);
    reply->result = 1;
    reply->bytesReturned = sizeof expect.answer;
    reply->status = 0;
    checks.inside.fetch_sub(1);
}

class LockOrderTest : public vellox::test::StandInTest {
protected:
    void SetUp() override {
        WifiPanUninitializeVellox();
        StandInTest::SetUp();
        // Nothing is traced: the stress would only fill the capture.
        NomixSim_SetSink(NOMIX_SIM_SINK_DISCARD, nullptr);
        KetraSim_SetAdapters(kWorldX, 2);
    }
    void TearDown() override {
        WifiPanUninitializeVellox();
        StandInTest::TearDown();
    }
};

// --- many threads at once -------------------------------------------------

TEST_F(LockOrderTest, LookupsCommandsAndRebuildsFromSeveralThreads) {
    ASSERT_EQ(WifiPanInitializeVellox(), TOVAL_S_OK);
    DriverChecks checks;
    Q52Sim_SetHandler(&CheckingDriver, &checks);

    std::atomic<int> wrongResults{0};
    std::atomic<int> wrongRecords{0};
    std::atomic<int> wrongAnswers{0};
    const auto expectOk = [&](VELLOX_RESULT result) {
        if (result != TOVAL_S_OK) wrongResults.fetch_add(1);
    };

    std::vector<std::function<void(int)>> workers;
    // Commands, each with a request of its own thread's bytes.
    for (std::uint8_t id = 1; id <= 2; ++id) {
        workers.emplace_back([&, id](int i) {
            tl_expect.checkRequest = true;
            tl_expect.request.fill(static_cast<std::uint8_t>(id * 16 + (i & 15)));
            tl_expect.size = 60;
            OVARN_WIFI_HEADER header{0, 60};
            expectOk(WifiPanInitiateWfdDiscovery(&header, tl_expect.request.data()));
        });
    }
    workers.emplace_back([&](int i) {
        tl_expect.checkRequest = true;
        tl_expect.request.fill(0);
        const std::uint8_t state[4] = {0x70, static_cast<std::uint8_t>(i), 0x71, 0x72};
        std::copy(state, state + 4, tl_expect.request.begin());
        tl_expect.size = 4;
        OVARN_WIFI_HEADER header{0, 4};
        std::uint8_t data[4];
        std::copy(state, state + 4, data);
        expectOk(WifiPanSetProbeRequestIndicationState(&header, data));
    });
    // A query whose answer is read from the shared response buffer.
    workers.emplace_back([&](int i) {
        tl_expect.checkRequest = true;
        tl_expect.size = 0;
        tl_expect.answer = static_cast<std::uint32_t>(i & 1);
        std::uint32_t capable = 0xFF;
        expectOk(WifiPanWfdIsDCMCapable(&capable));
        if (capable != tl_expect.answer) wrongAnswers.fetch_add(1);
    });
    // Lookups.
    workers.emplace_back([&](int i) {
        std::uint32_t index = static_cast<std::uint32_t>(i & 1);
        std::uint32_t count = 0;
        OVARN_ADAPTER_RECORD_A record{};
        expectOk(WifiPanGetWfdAdapterA(&record, &count, &index));
        if (count != 2 || !OneOf(record, NarrowRecord(kWorldX[index]), NarrowRecord(kWorldY[index]))) {
            wrongRecords.fetch_add(1);
        }
    });
    workers.emplace_back([&](int i) {
        std::uint32_t index = static_cast<std::uint32_t>(i & 1);
        OVARN_ADAPTER_RECORD_W record{};
        expectOk(WifiPanGetWfdAdapterW(&record, nullptr, &index));
        if (!OneOf(record, WideRecord(kWorldX[index]), WideRecord(kWorldY[index]))) wrongRecords.fetch_add(1);
    });
    workers.emplace_back([&](int i) {
        std::uint32_t index = static_cast<std::uint32_t>(i & 1);
        std::uint32_t handle = 0xFFFF;
        expectOk(WifiPanGetWfdAdapterHandle(&handle, nullptr, &index));
        if (handle != index) wrongRecords.fetch_add(1);
    });
    // Rebuilds, and the world changing under them.
    workers.emplace_back([&](int) { expectOk(BuildWfdAdapterListA()); });
    workers.emplace_back([&](int) { expectOk(BuildWfdAdapterListW()); });
    workers.emplace_back([&](int i) { KetraSim_SetAdapters((i & 1) != 0 ? kWorldY : kWorldX, 2); });

    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (const auto& work : workers) {
        threads.emplace_back([&go, &work] {
            while (!go.load()) std::this_thread::yield();
            for (int i = 0; i < kIterations; ++i) work(i);
        });
    }
    go.store(true);
    // Threads that never finish are a deadlock: fail at once rather than
    // wait for the test runner's time-out.
    std::promise<void> allDone;
    std::future<void> finished = allDone.get_future();
    std::thread joiner([&] {
        for (std::thread& thread : threads) thread.join();
        allDone.set_value();
    });
    if (finished.wait_for(std::chrono::seconds(120)) != std::future_status::ready) {
        ADD_FAILURE() << "the threads did not finish: two locks are taken in opposite orders";
        std::fflush(nullptr);
        std::_Exit(1);
    }
    joiner.join();
    Q52Sim_SetHandler(nullptr, nullptr);

    EXPECT_EQ(wrongResults.load(), 0);
    EXPECT_EQ(wrongRecords.load(), 0);
    EXPECT_EQ(wrongAnswers.load(), 0);
    EXPECT_EQ(checks.overlaps.load(), 0);
    EXPECT_EQ(checks.foreignRequests.load(), 0);
    EXPECT_EQ(checks.unknownAddresses.load(), 0);
    // Two discoveries, the parameter command and the query, every iteration.
    EXPECT_EQ(checks.calls.load(), 4 * kIterations);
    EXPECT_EQ(KetraSim_OutstandingLists(), 0u);
}

// --- no management call under the channel lock ----------------------------

struct Lookup {
    const char* name;
    VELLOX_RESULT (*call)();
    VELLOX_RESULT result;
};

VELLOX_RESULT NarrowRecordLookup() {
    OVARN_ADAPTER_RECORD_A record{};
    return WifiPanGetWfdAdapterA(&record, nullptr, nullptr);
}
VELLOX_RESULT WideRecordLookup() {
    OVARN_ADAPTER_RECORD_W record{};
    return WifiPanGetWfdAdapterW(&record, nullptr, nullptr);
}
VELLOX_RESULT HandleLookup() {
    std::uint32_t handle = 0;
    return WifiPanGetWfdAdapterHandle(&handle, nullptr, nullptr);
}
// A list operation resolves its adapter before it takes the API lock.
VELLOX_RESULT ConnectedListLookup() {
    OVARN_WIFI_HEADER header{0, 56};
    OVARN_PAN_WFD_CONNECTED_DEVICE_DATA_LIST_V145* list = nullptr;
    std::uint32_t size = 0;
    const VELLOX_RESULT result = WifiPanGetConnectedWfdDeviceList(&header, &list, &size);
    if (list != nullptr) WifiPanApiReleaseWfdMemory(list);
    return result;
}

const Lookup kLookups[] = {
    {"BuildA", &BuildWfdAdapterListA, TOVAL_S_OK},
    {"BuildW", &BuildWfdAdapterListW, TOVAL_S_OK},
    {"RecordA", &NarrowRecordLookup, TOVAL_S_OK},
    {"RecordW", &WideRecordLookup, TOVAL_S_OK},
    {"Handle", &HandleLookup, TOVAL_S_OK},
    {"ConnectedList", &ConnectedListLookup, TOVAL_S_OK},
};

class ChannelLockTest : public LockOrderTest, public ::testing::WithParamInterface<Lookup> {};

TEST_P(ChannelLockTest, LookupReachesTheManagementLibraryWhileACommandHoldsTheChannelLock) {
    ASSERT_EQ(WifiPanInitializeVellox(), TOVAL_S_OK);
    // A connected list of no devices in one chunk: total 4, chunk 4, none
    // follow, then the device count.
    Driver().OnCommand(kConnectedListCommand,
                       vellox::test::DriverReply::Done({4, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    std::promise<void> inDriver;
    std::atomic<bool> firstCall{true};
    std::atomic<std::uint32_t> lookupsBefore{0};
    std::atomic<bool> lookupSeen{false};
    // The first discovery stays inside the driver, holding the channel lock,
    // until the management library has been asked for the list by another
    // thread (or a generous bound has passed: then the test fails).
    Driver().SetScript([&](const vellox::test::DriverCall& call, vellox::test::DriverReply&) {
        if (call.command != kDiscoveryCommand || !firstCall.exchange(false)) return;
        lookupsBefore.store(KetraSim_CallCount(KETRA_SIM_CALL_GET_ADAPTER_LIST));
        inDriver.set_value();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            if (KetraSim_CallCount(KETRA_SIM_CALL_GET_ADAPTER_LIST) > lookupsBefore.load()) {
                lookupSeen.store(true);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });

    VELLOX_RESULT command = TOVAL_E_FAIL;
    std::thread commanding([&] {
        OVARN_WIFI_HEADER header{0, 60};
        std::uint8_t data[60] = {};
        command = WifiPanInitiateWfdDiscovery(&header, data);
    });
    ASSERT_EQ(inDriver.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
    VELLOX_RESULT lookup = TOVAL_E_UNEXPECTED;
    std::thread looking([&] { lookup = GetParam().call(); });
    commanding.join();
    looking.join();

    EXPECT_TRUE(lookupSeen.load());
    EXPECT_EQ(command, TOVAL_S_OK);
    EXPECT_EQ(lookup, GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(Lookups, ChannelLockTest, ::testing::ValuesIn(kLookups),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
