// The device lists with the library's inside in view: every block the fetch
// allocates is accounted for on every way out, a failed allocation takes
// the fetch's exception path, each fetch takes its two locks in its own
// order, and a mutex that cannot be had leaves the fetch unguarded.
#include <sys/resource.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "wfd/device_lists_cases.h"
#include "frame/locks.h"
#include "support/initialised_fixture.h"
#include "platform/platform.h"
#include "support/standins.h"
#include "support/thread_sleep.h"
#include "wfd/connected_list.h"
#include "wfd/list_fetch.h"
#include "wfd/named_mutex_host.h"

namespace {

using vellox::platform::AllocationFaults;
using vellox::test::DriverReply;
using vellox::test::TraceCapture;
using namespace vellox::test::lists;

std::vector<std::pair<std::uint32_t, std::string>> NonEntryMessages(const TraceCapture& trace) {
    std::vector<std::pair<std::uint32_t, std::string>> seen;
    for (const auto& message : trace.Messages()) {
        if (message.level != 53) seen.emplace_back(message.level, message.text);
    }
    return seen;
}

class AccountedFetchTest : public vellox::test::StandInTest {
protected:
    void SetUp() override {
        StandInTest::SetUp();
        AllocationFaults::Disarm();
        AllocationFaults::Reset();
    }
    void TearDown() override {
        AllocationFaults::Disarm();
        StandInTest::TearDown();
    }
};

// --- Every block accounted for --------------------------------------------

class BlockAccountTest : public AccountedFetchTest,
                         public ::testing::WithParamInterface<std::tuple<ListRow, FetchCase>> {};

TEST_P(BlockAccountTest, OneBlockPerFetchAndNoneLeftOnFailure) {
    const auto& [list, fetch] = GetParam();
    Driver().OnCommand(list.command, Replies(list.makeBlock(fetch.blockSize), fetch.steps));
    OVARN_WIFI_HEADER header{0, list.recordSize};

    const Outcome out = list.call(&header, 0);

    // The block is allocated once, at the first answer; a fetch whose first
    // request is not made allocates nothing.
    const bool answered = fetch.steps.front().made;
    EXPECT_EQ(AllocationFaults::Allocations(), answered ? 1u : 0u);
    EXPECT_EQ(AllocationFaults::Outstanding(), fetch.failure == Failure::kNone ? 1 : 0);
    if (out.Written()) {
        EXPECT_EQ(WifiPanApiReleaseWfdMemory(out.block), TOVAL_S_OK);
    }
    EXPECT_EQ(AllocationFaults::Outstanding(), 0);
}

INSTANTIATE_TEST_SUITE_P(BothLists, BlockAccountTest,
                         ::testing::Combine(::testing::ValuesIn(kBothLists), ::testing::ValuesIn(kFetchCases)),
                         [](const auto& testInfo) {
                             return std::string(std::get<0>(testInfo.param).name) + "_" +
                                    std::get<1>(testInfo.param).name;
                         });

// Refusals after a complete fetch release the block they refuse.
struct LateRefusal {
    const char* name;
    const ListRow* list;
    std::vector<std::uint8_t> block;
    std::uint32_t headerVersion;
    VELLOX_RESULT result;
};

const std::vector<LateRefusal>& LateRefusals() {
    static const std::vector<LateRefusal> cases = {
        {"DiscoveredHeader", &kDiscovered, DiscoveredBlock({150, 200}), 157, TOVAL_E_INVALID_OVARN_WIFI_HEADER},
        {"DiscoveredCount1000", &kDiscovered, [] {
             std::vector<std::uint8_t> block = DiscoveredBlock(std::vector<std::uint32_t>(1000, 4));
             return block;
         }(), 0, TOVAL_E_FAIL},
        {"DiscoveredEntries", &kDiscovered, [] {
             std::vector<std::uint8_t> block = DiscoveredBlock({150, 200});
             PutU32(block, 0, 3);
             return block;
         }(), 0, TOVAL_E_FAIL},
        {"ConnectedHeader", &kConnected, ConnectedBlock(100), 157, TOVAL_E_INVALID_OVARN_WIFI_HEADER},
        {"ConnectedCount1000", &kConnected, ConnectedBlock(100, 1000), 0, TOVAL_E_FAIL},
        {"ConnectedTooShortForItsCount", &kConnected, ConnectedBlock(2), 0, TOVAL_E_FAIL},
        {"ConnectedEmpty", &kConnected, ConnectedBlock(0), 0, TOVAL_E_FAIL},
    };
    return cases;
}

void PrintTo(const LateRefusal& refusal, std::ostream* os) { *os << refusal.name; }

class LateRefusalTest : public AccountedFetchTest, public ::testing::WithParamInterface<LateRefusal> {};

TEST_P(LateRefusalTest, ReleasesTheRefusedBlock) {
    const LateRefusal& refusal = GetParam();
    Driver().OnCommand(refusal.list->command,
                       Replies(refusal.block, WholeBlock(static_cast<std::uint32_t>(refusal.block.size()))));
    OVARN_WIFI_HEADER header{refusal.headerVersion, refusal.list->recordSize};

    const Outcome out = refusal.list->call(&header, 0);

    EXPECT_EQ(out.result, refusal.result);
    EXPECT_FALSE(out.Written());
    EXPECT_EQ(AllocationFaults::Allocations(), 1u);
    EXPECT_EQ(AllocationFaults::Outstanding(), 0);
}

INSTANTIATE_TEST_SUITE_P(Refusals, LateRefusalTest, ::testing::ValuesIn(LateRefusals()),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// --- A block that cannot be allocated ---------------------------------------

struct AllocationFailureRow {
    const ListRow* list;
    std::vector<std::pair<std::uint32_t, std::string>> messages;
};

const std::vector<AllocationFailureRow>& AllocationFailureRows() {
    static const std::vector<AllocationFailureRow> rows = {
        {&kDiscovered,
         {{55, "GetWFDDiscDeviceDataListInternal- caught exception\n"},
          {55, "WifiPanGetDiscoveredWfdDeviceList - GetWFDDiscDeviceDataListInternal failed\r\n"}}},
        {&kConnected, {{55, "GetWFDConnectedDevListInternal- caught exception\r\n"}}},
    };
    return rows;
}

void PrintTo(const AllocationFailureRow& row, std::ostream* os) { *os << row.list->name; }

class AllocationFailureTest : public AccountedFetchTest,
                              public ::testing::WithParamInterface<AllocationFailureRow> {};

TEST_P(AllocationFailureTest, TakesTheExceptionPathAndLeavesBothLocks) {
    const ListRow& list = *GetParam().list;
    ASSERT_EQ(WifiPanInitializeVellox(), TOVAL_S_OK);
    const std::vector<std::uint8_t> block = list.makeBlock(5000);
    Driver().OnCommand(list.command, Replies(block, {{4340, 1}, {660, 0}}));
    OVARN_WIFI_HEADER header{0, list.recordSize};
    AllocationFaults::Arm(0, 1);
    Trace().Clear();

    const Outcome failed = list.call(&header, 0);

    EXPECT_EQ(failed.result, TOVAL_E_UNEXPECTED);
    EXPECT_FALSE(failed.Written());
    EXPECT_EQ(failed.size, 0u);
    EXPECT_EQ(AllocationFaults::Failures(), 1u);
    EXPECT_EQ(AllocationFaults::Outstanding(), 0);
    // Nothing is asked after the first answer, whose size could not be had.
    EXPECT_EQ(Driver().CallsOf(list.command).size(), 1u);
    EXPECT_EQ(NonEntryMessages(Trace()), GetParam().messages);
    EXPECT_EQ(Trace().Count(53, std::string("<<-- ") + list.fetchName + "()"), 1u);

    // Both locks were left: the same fetch, on this thread and on another,
    // goes through.
    Driver().OnCommand(list.command, Replies(block, {{4340, 1}, {660, 0}}));
    Outcome again;
    std::thread other([&] { again = list.call(&header, 0); });
    other.join();
    EXPECT_EQ(again.result, TOVAL_S_OK);
    if (again.Written()) WifiPanApiReleaseWfdMemory(again.block);
    EXPECT_EQ(AllocationFaults::Outstanding(), 0);
    EXPECT_EQ(WifiPanUninitializeVellox(), TOVAL_S_OK);
}

INSTANTIATE_TEST_SUITE_P(BothLists, AllocationFailureTest, ::testing::ValuesIn(AllocationFailureRows()),
                         [](const auto& testInfo) { return std::string(testInfo.param.list->name); });

// --- Lock order ---------------------------------------------------------------

// Waits (without a time limit: a hang is the failure) until the fetch on
// another thread has opened its function trace, i.e. is about to take its
// locks, then until it sleeps on the lock that this thread holds (or has
// returned): by then it has taken whatever it takes first. A fetch that
// takes its locks in its own order is not held up by this; one that takes
// them the wrong way round is caught holding the wrong lock.
void AwaitEntry(const TraceCapture& trace, const char* fetchName, const std::atomic<std::int64_t>& fetchThread,
                const std::atomic<bool>& fetched) {
    const std::string entry = std::string("-->> ") + fetchName + "()";
    while (trace.Count(53, entry) == 0) std::this_thread::yield();
    static_cast<void>(vellox::test::InBeforeAsleep(fetchThread, vellox::test::SleepKind::kLock,
                                                   std::chrono::milliseconds(100), [&] { return fetched.load(); }));
}

class LockOrderTest : public vellox::test::InitialisedStandInTest {};

// The discovered fetch takes the API lock before its mutex: while this
// thread holds the API lock, the fetch waits for it without holding the
// mutex, so the mutex is there for the taking.
TEST_F(LockOrderTest, DiscoveredFetchTakesTheApiLockFirst) {
    Driver().OnCommand(1212, Replies(DiscoveredBlock({150, 200}), {{494, 0}}));
    Outcome out;
    std::thread fetch;
    std::atomic<std::int64_t> fetchThread{0};
    std::atomic<bool> fetched{false};
    {
        vellox::CCriticalSectionHost apiLock(vellox::frame::ApiLock());
        fetch = std::thread([&] {
            fetchThread = vellox::test::SystemThreadId();
            OVARN_WIFI_HEADER header{0, 144};
            out = CallDiscovered(&header, 0);
            fetched = true;
        });
        AwaitEntry(Trace(), "GetWFDDiscDeviceDataListInternal", fetchThread, fetched);
        const vellox::platform::MachineMutex mutex("Global\\PANAPI_DISCOVERY_LIST_MUTEX");
        EXPECT_TRUE(mutex.Held());
        EXPECT_EQ(Driver().CallsOf(1212).size(), 0u);
    }
    fetch.join();
    EXPECT_EQ(out.result, TOVAL_S_OK);
    if (out.Written()) WifiPanApiReleaseWfdMemory(out.block);
}

// The connected fetch takes its mutex before the API lock: while this
// thread holds the mutex, the fetch waits for it without holding the API
// lock, so every other operation of the process goes on.
TEST_F(LockOrderTest, ConnectedFetchTakesItsMutexFirst) {
    Driver().OnCommand(1215, Replies(ConnectedBlock(100), {{100, 0}}));
    Outcome out;
    std::thread fetch;
    std::atomic<std::int64_t> fetchThread{0};
    std::atomic<bool> fetched{false};
    {
        const vellox::platform::MachineMutex mutex("Global\\PANAPI_CONNECTED_LIST_MUTEX");
        ASSERT_TRUE(mutex.Held());
        fetch = std::thread([&] {
            fetchThread = vellox::test::SystemThreadId();
            OVARN_WIFI_HEADER header{0, 56};
            out = CallConnected(&header, 0);
            fetched = true;
        });
        AwaitEntry(Trace(), "GetWFDConnectedDevListInternal", fetchThread, fetched);
        OVARN_WIFI_HEADER discoveryHeader{0, 60};
        std::uint8_t parameters[60] = {};
        EXPECT_EQ(WifiPanInitiateWfdDiscovery(&discoveryHeader, parameters), TOVAL_S_OK);
        EXPECT_EQ(Driver().CallsOf(1215).size(), 0u);
    }
    fetch.join();
    EXPECT_EQ(out.result, TOVAL_S_OK);
    if (out.Written()) WifiPanApiReleaseWfdMemory(out.block);
}

// The two lists' mutexes are distinct: a held connected-list mutex does not
// keep the discovered list from being fetched. The fetch runs on a thread
// of its own, as it would beside another holder: a thread that held one
// list's mutex while it fetched the other list would make a lock-order
// cycle of the two halves.
//
// Only this way round. The mutexes are machine-wide, and other programs
// fetch both lists meanwhile (the tests run side by side). Holding the
// discovered list's mutex while the connected list is fetched would close a
// cycle with any of them whose connected fetch holds its mutex while it
// waits for that program's API lock, which its discovered fetch holds while
// it waits for the mutex held here. Held the other way, the connected mutex
// keeps their connected fetches out before they take anything, and their
// discovered fetches, holding the discovered mutex, go through. One way
// round is enough: two names that shared one mutex would keep each other out
// either way.
TEST_F(LockOrderTest, EachListHasItsOwnMutex) {
    Driver().OnCommand(1212, Replies(DiscoveredBlock({}), {{144, 0}}));
    const vellox::platform::MachineMutex held("Global\\PANAPI_CONNECTED_LIST_MUTEX");
    ASSERT_TRUE(held.Held());
    Outcome out;
    std::thread([&out] {
        OVARN_WIFI_HEADER header{0, 144};
        out = CallDiscovered(&header, 0);
    }).join();
    EXPECT_EQ(out.result, TOVAL_S_OK);
    if (out.Written()) WifiPanApiReleaseWfdMemory(out.block);
}

// --- A mutex that cannot be had ---------------------------------------------

// While it lives, this process can open no new file descriptor, so no
// machine-wide mutex can be obtained.
class NoNewDescriptors {
public:
    NoNewDescriptors() {
        getrlimit(RLIMIT_NOFILE, &saved_);
        const int probe = open("/dev/null", O_RDONLY | O_CLOEXEC);
        rlimit limit = saved_;
        limit.rlim_cur = static_cast<rlim_t>(probe);
        close(probe);
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    ~NoNewDescriptors() { setrlimit(RLIMIT_NOFILE, &saved_); }
    NoNewDescriptors(const NoNewDescriptors&) = delete;
    NoNewDescriptors& operator=(const NoNewDescriptors&) = delete;

private:
    rlimit saved_{};
};

class UnguardedFetchTest : public vellox::test::StandInTest, public ::testing::WithParamInterface<ListRow> {};

TEST_P(UnguardedFetchTest, GoesOnWithoutTheMutex) {
    const ListRow& list = GetParam();
    // The process keeps a list's mutex open once it has had it: the row is
    // the list's own, under a name this process has never opened.
    vellox::wfd::ListKind kind =
        list.command == kDiscovered.command ? vellox::wfd::kDiscoveredList : vellox::wfd::kConnectedList;
    const std::string unopened =
        std::string("Global\\VELLOX_UNGUARDED_") + list.name + "_" + std::to_string(getpid());
    kind.mutexName = unopened.c_str();
    const std::vector<std::uint8_t> block = list.makeBlock(5000);
    Driver().OnCommand(list.command, Replies(block, {{4340, 1}, {660, 0}}));

    vellox::wfd::FetchedList fetched;
    bool mutexHeld = true;
    {
        const NoNewDescriptors exhausted;
        mutexHeld = vellox::wfd::CNamedMutexHost(kind.mutexName).Held();
        fetched = vellox::wfd::FetchList(kind, 0, 0);
    }

    EXPECT_FALSE(mutexHeld);
    ASSERT_EQ(fetched.result, TOVAL_S_OK);
    EXPECT_EQ(fetched.size, 5000u);
    EXPECT_TRUE(std::equal(block.begin(), block.end(), fetched.block.get()));
    EXPECT_EQ(Driver().CallsOf(list.command).size(), 2u);
    EXPECT_TRUE(vellox::wfd::CNamedMutexHost(kind.mutexName).Held());
}

INSTANTIATE_TEST_SUITE_P(BothLists, UnguardedFetchTest, ::testing::ValuesIn(kBothLists),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// --- The connected list's header check ----------------------------------------

TEST(ConnectedHeaderCheckTest, StoresTheBlockOnlyForAnAcceptableHeader) {
    OVARN_PAN_WFD_CONNECTED_DEVICE_DATA_LIST_V145 block{};
    OVARN_PAN_WFD_CONNECTED_DEVICE_DATA_LIST_V145 sentinel{};
    const struct {
        OVARN_WIFI_HEADER header;
        VELLOX_RESULT result;
    } cases[] = {
        {{156, 56}, TOVAL_S_OK},
        {{0, 56}, TOVAL_S_OK},
        {{157, 56}, TOVAL_E_INVALID_OVARN_WIFI_HEADER},
        {{0, 55}, TOVAL_E_INVALID_OVARN_WIFI_HEADER},
        {{0, 57}, TOVAL_E_INVALID_OVARN_WIFI_HEADER},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.header.dwVersion) + "/" + std::to_string(c.header.dwSize));
        OVARN_PAN_WFD_CONNECTED_DEVICE_DATA_LIST_V145* list = &sentinel;
        EXPECT_EQ(vellox::wfd::CopyWFDConnectedDeviceDataListToClientStruct(&c.header, &list, &block), c.result);
        EXPECT_EQ(list, c.result == TOVAL_S_OK ? &block : &sentinel);
    }
}

}  // namespace
