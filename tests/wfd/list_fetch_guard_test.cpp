// The list fetch takes its machine-wide mutex inside its exception guard:
// the first fetch of a list in a process allocates the mutex's record, and
// an allocation that fails there ends the fetch with TOVAL_E_UNEXPECTED and
// its "caught exception" line, both locks left, instead of escaping the
// internal exports, which have no guard of their own. The failure is made
// by this program's own array new, which, while armed, fails the array the
// size of the mutex's name: the copy of the name that the record keeps.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <new>
#include <string>
#include <thread>

#include "wfd/device_lists_cases.h"
#include "driver/channel.h"
#include "support/standins.h"
#include "wfd/list_fetch.h"

namespace {
thread_local std::size_t t_failArrayOfSize = 0;
}  // namespace

// Every other allocation goes to the array new this one replaces (the C++
// library's, or a sanitizer's), so that each block is released by the
// delete that matches its allocator.
void* operator new[](std::size_t size) {
    using ArrayNew = void* (*)(std::size_t);
    static const auto next = reinterpret_cast<ArrayNew>(dlsym(RTLD_NEXT, "_Znam"));
    if (size == t_failArrayOfSize || next == nullptr) throw std::bad_alloc();
    return next(size);
}

namespace {

using namespace vellox::test::lists;

class MutexInsideTheGuardTest : public vellox::test::StandInTest, public ::testing::WithParamInterface<ListRow> {};

TEST_P(MutexInsideTheGuardTest, FailedFirstUseOfTheMutexIsACaughtException) {
    const ListRow& list = GetParam();
    const bool discovered = list.command == kDiscovered.command;
    // A name this process has never used, so that the fetch must make its
    // record.
    vellox::wfd::ListKind kind = discovered ? vellox::wfd::kDiscoveredList : vellox::wfd::kConnectedList;
    const std::string name = std::string("Global\\VELLOX_GUARD_") + list.name + "_" + std::to_string(getpid());
    kind.mutexName = name.c_str();
    const std::vector<std::uint8_t> block = list.makeBlock(5000);
    Driver().OnCommand(list.command, Replies(block, {{4340, 1}, {660, 0}}));
    Trace().Clear();

    vellox::wfd::FetchedList failed;
    t_failArrayOfSize = name.size() + 1;
    failed = vellox::wfd::FetchList(kind, vellox::driver::kNoAdapterIndex, 0);
    t_failArrayOfSize = 0;

    EXPECT_EQ(failed.result, TOVAL_E_UNEXPECTED);
    EXPECT_EQ(failed.block.get(), nullptr);
    EXPECT_EQ(Driver().CallsOf(list.command).size(), 0u);
    const std::string caught = discovered ? "GetWFDDiscDeviceDataListInternal- caught exception\n"
                                          : "GetWFDConnectedDevListInternal- caught exception\r\n";
    EXPECT_EQ(Trace().Count(55, caught), 1u);
    EXPECT_EQ(Trace().Count(53, std::string("<<-- ") + list.fetchName + "()"), 1u);

    // Both locks were left: the same fetch on another thread goes through.
    vellox::wfd::FetchedList again;
    std::thread([&] { again = vellox::wfd::FetchList(kind, vellox::driver::kNoAdapterIndex, 0); }).join();
    EXPECT_EQ(again.result, TOVAL_S_OK);
    EXPECT_EQ(again.size, 5000u);
}

INSTANTIATE_TEST_SUITE_P(BothLists, MutexInsideTheGuardTest, ::testing::ValuesIn(kBothLists),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

}  // namespace
