// A process that uses Vellox.dll ends while one of its threads is inside
// the library: the system ends that thread where it stands and then unloads
// the library through DllMain, told that the process is ending. The process
// must end, with its own exit status, whatever the thread held: the events
// lock, the managing role of a registration, a delivery, a list's
// machine-wide mutex. Each case runs events_exit_child as a process of its
// own and waits for it (Windows).
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>
#include <tuple>

#include <gtest/gtest.h>

namespace {

// What the child is asked to exit with; its own failures are 2 and 3.
constexpr DWORD kExitCode = 23;
// Only a hang takes this long: the wait is for the child to end at all.
constexpr DWORD kHangLimitMs = 60'000;

std::wstring ChildBesideThisProgram() {
    std::wstring path(32768, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    path.resize(length);
    path.erase(path.find_last_of(L"\\/") + 1);
    return path + L"events_exit_child.exe";
}

std::wstring Widen(const std::string& text) { return std::wstring(text.begin(), text.end()); }

struct ChildEnd {
    bool ended = false;
    DWORD exitCode = 0;
};

// Runs the child to its end, or ends it after the hang limit.
ChildEnd RunChild(const std::string& situation, const std::string& way) {
    const std::wstring program = ChildBesideThisProgram();
    std::wstring commandLine = L"\"" + program + L"\" " + Widen(situation) + L" " + Widen(way) + L" " +
                               std::to_wstring(kExitCode);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    ChildEnd end;
    // Wine now and then fails a start with ERROR_INTERNAL_ERROR on a loaded
    // machine, while the last child is still being torn down; that is the
    // host's, not the case's. Any other failure ends the test at once.
    constexpr int kStarts = 5;
    for (int start = 1;; ++start) {
        if (CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                           &startup, &process)) {
            break;
        }
        const DWORD error = GetLastError();
        if (error != ERROR_INTERNAL_ERROR || start == kStarts) {
            ADD_FAILURE() << "CreateProcessW failed: " << error << " (start " << start << ")";
            return end;
        }
        Sleep(100);
    }
    CloseHandle(process.hThread);
    if (WaitForSingleObject(process.hProcess, kHangLimitMs) == WAIT_OBJECT_0) {
        end.ended = true;
        GetExitCodeProcess(process.hProcess, &end.exitCode);
    } else {
        TerminateProcess(process.hProcess, 1);
        WaitForSingleObject(process.hProcess, kHangLimitMs);
    }
    CloseHandle(process.hProcess);
    return end;
}

void ExpectCleanEnd(const ChildEnd& end) {
    ASSERT_TRUE(end.ended) << "the process did not end within " << kHangLimitMs / 1000 << " s";
    // A crash ends it with an exception code (0xC0000005 ...), std::terminate
    // with 3, a situation not brought about with 2 or 3.
    EXPECT_EQ(end.exitCode, kExitCode) << std::hex << "exit status 0x" << end.exitCode;
}

// Test names take no '-'.
std::string TestName(std::string text) {
    for (char& c : text) {
        if (c == '-') c = '_';
    }
    return text;
}

constexpr const char* kSituations[] = {"idle", "registering", "deregistering", "delivering", "fetching"};
constexpr const char* kWays[] = {"exit-process", "return-from-main"};

class ProcessExitTest : public ::testing::TestWithParam<std::tuple<const char*, const char*>> {};

TEST_P(ProcessExitTest, EndsWithItsOwnExitStatus) {
    const auto [situation, way] = GetParam();
    ExpectCleanEnd(RunChild(situation, way));
}

INSTANTIATE_TEST_SUITE_P(ThreadHeld, ProcessExitTest,
                         ::testing::Combine(::testing::ValuesIn(kSituations), ::testing::ValuesIn(kWays)),
                         [](const auto& param) {
                             return TestName(std::string(std::get<0>(param.param)) + "_" + std::get<1>(param.param));
                         });

// Threads changing the callback list without pause: the end comes at a
// moment of its own, and now and then ends a thread that holds the events
// lock, or one inside the allocator. Several runs make both likely; each
// must end cleanly.
class ProcessExitDuringChurnTest : public ::testing::TestWithParam<const char*> {};

TEST_P(ProcessExitDuringChurnTest, EndsWithItsOwnExitStatus) {
    constexpr int kRuns = 20;
    for (int run = 0; run < kRuns; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        ExpectCleanEnd(RunChild("churning", GetParam()));
        if (HasFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(ListChanging, ProcessExitDuringChurnTest, ::testing::ValuesIn(kWays),
                         [](const auto& param) { return TestName(param.param); });

}  // namespace
