// The device lists' machine-wide mutexes across real processes: a second
// process that fetches the same list while this one is fetching sends its
// first request only after this one's last, and a process that dies
// holding a list's mutex does not keep the next fetch from going through.
// The second process is device_lists_peer (see there), started through the
// shell with the command prefix and suffix the build names for this
// platform.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include "wfd/device_lists_cases.h"
#include "device_lists_peer_command.h"
#include "support/initialised_fixture.h"
#include "support/standins.h"
#include "support/thread_sleep.h"

namespace {

using vellox::test::DriverCall;
using vellox::test::DriverReply;
using namespace vellox::test::lists;
namespace fs = std::filesystem;

constexpr std::uint32_t kBlockSize = 5000;

// A folder of its own for each test, removed afterwards.
class SharedFolder {
public:
    SharedFolder() {
        std::random_device random;
        path_ = fs::temp_directory_path() / ("vellox-lists-" + std::to_string(random()) + std::to_string(random()));
        fs::create_directories(path_);
    }
    ~SharedFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    SharedFolder(const SharedFolder&) = delete;
    SharedFolder& operator=(const SharedFolder&) = delete;

    const fs::path& Path() const { return path_; }
    bool Has(const char* marker) const { return fs::exists(path_ / marker); }
    // Waits, without a time limit (a hang is the failure), for a marker and
    // reads it. A marker is renamed into place whole, so an open that fails
    // (under Wine a marker once read as empty) is tried again rather than
    // taken for an empty marker.
    std::string Await(const char* marker) const {
        for (;;) {
            if (Has(marker)) {
                std::ifstream in(path_ / marker);
                if (in.is_open()) {
                    std::string text;
                    std::getline(in, text);
                    return text;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

private:
    fs::path path_;
};

std::string PeerCommand(const char* role, const ListRow& list, const SharedFolder& folder) {
    const std::string which = list.command == kDiscovered.command ? "discovered" : "connected";
    return std::string(VELLOX_PEER_PATH) + " " + role + " " + which + " " + folder.Path().string();
}

class AcrossProcessesTest : public vellox::test::InitialisedStandInTest,
                            public ::testing::WithParamInterface<ListRow> {};

TEST_P(AcrossProcessesTest, SecondFetchBeginsAfterTheFirstsLastRequest) {
    const ListRow& list = GetParam();
    const SharedFolder folder;
    const std::vector<std::uint8_t> block = list.makeBlock(kBlockSize);
    Driver().OnCommand(list.command, Replies(block, {{2000, 1}, {2000, 1}, {1000, 0}}));
    bool followerAskedBeforeOurLast = true;
    Driver().SetScript([&](const DriverCall& call, DriverReply&) {
        if (call.command != list.command) return;
        const std::size_t request = Driver().CallsOf(list.command).size();
        if (request == 2) {
            // In the middle of this fetch, with the list's mutex held: the
            // other process starts its own fetch of the same list, and gets
            // as far as it can: asleep on the mutex's file lock, or (when
            // the mutex does not hold it back) to its first request.
            ASSERT_EQ(std::system((VELLOX_BACKGROUND_PREFIX + PeerCommand("follow", list, folder) +
                                   VELLOX_BACKGROUND_SUFFIX)
                                      .c_str()),
                      0);
            std::istringstream ids(folder.Await("follower-started"));
            std::int64_t process = 0;
            std::int64_t thread = 0;
            ASSERT_TRUE(ids >> process >> thread) << "the follower did not say who it is";
            const std::atomic<std::int64_t> follower{thread};
            static_cast<void>(vellox::test::InBeforeAsleep(process, follower, vellox::test::SleepKind::kFileLock,
                                                           std::chrono::milliseconds(300),
                                                           [&] { return folder.Has("follower-first-request"); }));
        }
        if (request == 3) followerAskedBeforeOurLast = folder.Has("follower-first-request");
    });
    OVARN_WIFI_HEADER header{0, list.recordSize};

    const Outcome out = list.call(&header, 0);

    ASSERT_EQ(out.result, TOVAL_S_OK);
    EXPECT_EQ(out.size, kBlockSize);
    WifiPanApiReleaseWfdMemory(out.block);
    EXPECT_EQ(Driver().CallsOf(list.command).size(), 3u);
    EXPECT_FALSE(followerAskedBeforeOurLast);
    EXPECT_EQ(folder.Await("follower-done"), "0 600 same");
    EXPECT_TRUE(folder.Has("follower-first-request"));
}

TEST_P(AcrossProcessesTest, HolderThatDiesDoesNotBlockTheNextFetch) {
    const ListRow& list = GetParam();
    const SharedFolder folder;
    // Returns once the other process has ended, inside its fetch.
    std::system(PeerCommand("die-holding", list, folder).c_str());
    ASSERT_TRUE(folder.Has("holder-inside"));
    EXPECT_FALSE(folder.Has("follower-done"));

    const std::vector<std::uint8_t> block = list.makeBlock(kBlockSize);
    Driver().OnCommand(list.command, Replies(block, {{4340, 1}, {660, 0}}));
    OVARN_WIFI_HEADER header{0, list.recordSize};
    const Outcome out = list.call(&header, 0);

    ASSERT_EQ(out.result, TOVAL_S_OK);
    EXPECT_TRUE(std::equal(block.begin(), block.end(), out.block));
    WifiPanApiReleaseWfdMemory(out.block);
}

INSTANTIATE_TEST_SUITE_P(BothLists, AcrossProcessesTest, ::testing::ValuesIn(kBothLists),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

}  // namespace
