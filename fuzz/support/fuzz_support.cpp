// The harnesses' shared reader, checks and boundary values.
#include "fuzz_support.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include <sim/ketra_sim.h>
#include <sim/nomix_sim.h>
#include <sim/q52_sim.h>

#include "support/channel_codes.h"

#include "frame/locks.h"
#include "platform/platform.h"

namespace vellox::fuzz {

// An exhausted input reads as 0 instead of failing, so a choice made with a modulo then falls to
// its case 0.
std::uint8_t Input::Byte() { return Empty() ? 0 : data_[at_++]; }

// Fewer than two bytes may be left: Into copies what there is, and the zero the value starts from
// fills the rest.
std::uint16_t Input::U16() {
    std::uint16_t value = 0;
    Into(&value, sizeof value);
    return value;
}

std::uint32_t Input::U32() {
    std::uint32_t value = 0;
    Into(&value, sizeof value);
    return value;
}

std::size_t Input::Into(void* out, std::size_t size) {
    // Clamping to what is left keeps at_ from passing the end; the count returned tells the caller
    // how much of its buffer was written.
    const std::size_t n = std::min(size, Remaining());
    // For an empty input or an empty vector either pointer may be null, which memcpy does not
    // allow even for zero bytes.
    if (n != 0) std::memcpy(out, data_ + at_, n);
    at_ += n;
    return n;
}

std::vector<std::uint8_t> Input::Bytes(std::size_t size) {
    // The size is cut to the remaining input before allocating, so a request near 4 GB costs no
    // more than the input's length. The result may therefore be shorter than asked.
    std::vector<std::uint8_t> bytes(std::min(size, Remaining()));
    Into(bytes.data(), bytes.size());
    return bytes;
}

// Does not return: the abort is what makes the fuzzer record the input as a crash.
void Fail(const char* what, const char* file, int line) {
    std::fprintf(stderr, "\n*** invariant broken: %s (%s:%d)\n", what, file, line);
    std::fflush(stderr);
    std::abort();
}

namespace {

// The count must match the list: with fewer initialisers the array would silently fill up with
// zeros.
constexpr std::array<std::uint32_t, 44> kSizes{
    0,    1,    3,    4,    7,    8,    12,   15,   16,   56,    57,         59,         60,         99,        100,
    101,  135,  136,  137,  143,  144,  145,  1044, 1084, 4339,  4340,       4341,       4344,       4345,      4347,
    4348, 4349, 4351, 4352, 4353, 5000, 25124, 49444, 999, 1000, 0x7FFFFFFF, 0x80000000, 0xFFFFFFF0, 0xFFFFFFFF,
};

// One status from each row of the mapping, both ends of its ranges, and
// values in its gaps.
constexpr std::array<std::uint32_t, 56> kStatuses{
    0x00000000, 0x00000001, 0x00000002, 0x00041B9A, 0x00041B9B, 0x00041BA0, 0x00041BA1, 0x00041BA2,
    0x00041BA3, 0x00041BA4, 0x00041BA5, 0x00041BA6, 0x00041BA7, 0x00041BA8, 0x00041BA9, 0x00041BAA,
    0x00041BAB, 0x00041BAC, 0x00041BAD, 0x00041BAE, 0x00041BAF, 0x00041BB0, 0x00041BB1, 0x00041BB2,
    0x00041BB3, 0x00043B98, 0x00043B9D, 0x00043B9F, 0x00044B9C, 0x00044BA0, 0x00044BAD, 0x00047B92,
    0x00047B97, 0x00047B99, 0x00047B9E, 0x00048BB3, 0x00048BB4, 0x800403E1, 0x8004535F, 0x80045360,
    0x80045361, 0x80045362, 0x80045363, 0x8004538C, 0x8004538D, 0x8004538E, 0x8004538F, 0x80045390,
    0x80045391, 0x80045392, 0x800453D8, 0x800453D9, 0x800453DA, 0x800453DB, 0x800473D8, 0xFFFFFFFF,
};

}  // namespace

bool IsTableCode(VELLOX_RESULT result) { return codes::IsResultCode(result); }

std::span<const VELLOX_RESULT> ChannelCodes() { return codes::kChannelCodes; }

// The result must be in the operation's own list, or in the channel's when `channel` is set, and
// in the overall table too. A code listed in `own` but missing from the table still fails.
void RequireCode(VELLOX_RESULT result, std::initializer_list<VELLOX_RESULT> own, bool channel, const char* operation) {
    const bool isOwn = std::find(own.begin(), own.end(), result) != own.end();
    const std::span<const VELLOX_RESULT> channelCodes = ChannelCodes();
    const bool isChannel = channel && std::find(channelCodes.begin(), channelCodes.end(), result) != channelCodes.end();
    if ((isOwn || isChannel) && IsTableCode(result)) return;
    std::fprintf(stderr, "\n*** %s returned %08x, not a code of its table\n", operation,
                 static_cast<unsigned>(static_cast<std::uint32_t>(result)));
    Fail("result code", __FILE__, __LINE__);
}

std::vector<std::uint8_t> TouchBlock(const void* block, std::size_t size) {
    FUZZ_REQUIRE(block != nullptr, "a block handed out is not null");
    // Reading through volatile keeps the compiler from dropping the loads, so every byte up to
    // `size` is really touched and a memory checker can catch a block shorter than claimed.
    const auto* bytes = static_cast<const volatile std::uint8_t*>(block);
    std::vector<std::uint8_t> copy(size);
    for (std::size_t i = 0; i < size; ++i) copy[i] = bytes[i];
    return copy;
}

std::uint32_t SizeValue(Input& in) {
    switch (in.Byte() % 4) {
        case 0: return in.Byte();
        case 1: return in.U16();
        case 2: return kSizes[in.Byte() % kSizes.size()];
        default: return in.U32();
    }
}

std::uint32_t StatusValue(Input& in) {
    switch (in.Byte() % 4) {
        case 0: return 0;
        case 1: return kStatuses[in.Byte() % kStatuses.size()];
        // One past a listed status reaches the values just outside a run: 0x00041BB3 gives
        // 0x00041BB4. For 0xFFFFFFFF the unsigned sum wraps to 0.
        case 2: return kStatuses[in.Byte() % kStatuses.size()] + 1;
        default: return in.U32();
    }
}

void ResetWorld() {
    KetraSim_Reset();
    NomixSim_Reset();
    NomixSim_SetSink(NOMIX_SIM_SINK_DISCARD, nullptr);
    Q52Sim_SetHandler(nullptr, nullptr);
    Q52Sim_Reset();
    // A failure armed by one input and never reached would otherwise strike an allocation of the
    // next.
    platform::AllocationFaults::Disarm();
}

// `expected` is a count the caller took earlier, not zero. Equality is required, so a block
// released once too often shows as well as one kept.
void RequireBlocksOutstanding(std::ptrdiff_t expected, const char* where) {
    const std::ptrdiff_t outstanding = platform::AllocationFaults::Outstanding();
    if (outstanding == expected) return;
    std::fprintf(stderr, "\n*** %s: %td blocks outstanding, %td expected\n", where, outstanding, expected);
    Fail("blocks outstanding", __FILE__, __LINE__);
}

void RequireNoAdapterListsHeld(const char* where) {
    if (KetraSim_OutstandingLists() == 0) return;
    std::fprintf(stderr, "\n*** %s: %u adapter lists not given back\n", where, KetraSim_OutstandingLists());
    Fail("adapter lists given back", __FILE__, __LINE__);
}

namespace {

// A thread kept for the whole run that takes the locks when asked.
class LockProbe {
public:
    // Detached because Run never returns; destroying a thread that is still joinable would end the
    // process.
    LockProbe() : thread_([this] { Run(); }) { thread_.detach(); }

    bool Probe() {
        std::unique_lock lock(mutex_);
        // Each request gets its own number, and the wait ends once the answer has caught up with
        // it: the first call raises asked_ to 1 and waits for answered_ to reach 1. False means
        // ten seconds went by without that.
        const std::uint64_t ticket = ++asked_;
        wake_.notify_one();
        return done_.wait_for(lock, std::chrono::seconds(10), [&] { return answered_ >= ticket; });
    }

private:
    void Run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            // The condition is tested before sleeping, so a request made before this thread first
            // waits is not lost.
            wake_.wait(lock, [&] { return asked_ > answered_; });
            const std::uint64_t ticket = asked_;
            // mutex_ must be free while the locks are tried: if one of them blocks for ever, Probe
            // still needs mutex_ back to return from its timed wait.
            lock.unlock();
            // Set before each attempt, so after a timeout it names the lock the thread is stuck
            // on. Each lock is dropped before the next is tried.
            stage_ = "the API lock";
            { const CCriticalSectionHost api(frame::ApiLock()); }
            stage_ = "the channel lock";
            { const CCriticalSectionHost channel(&frame::g_channelLock); }
            lock.lock();
            answered_ = ticket;
            done_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::uint64_t asked_ = 0;
    std::uint64_t answered_ = 0;
    // Atomic because it is written without mutex_ while the asking thread may read it.
    std::atomic<const char*> stage_{""};
    // Declared after the other data members, which are initialised in order: Run uses them as soon
    // as the thread starts.
    std::thread thread_;

public:
    const char* Stage() const { return stage_.load(); }
};

}  // namespace

// The machine-wide mutexes are shared with every other process on the
// machine, which may hold them for as long as it likes. The library keeps
// each lock file open for the life of the process, so an open file says
// nothing: what this process holds is an flock() on one of its own open
// files, which the kernel lists in that descriptor's fdinfo.
bool HoldsListMutex() {
    std::error_code error;
    // If the directory cannot be opened, the iterator equals the end and the answer is false.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        if (target.find("PANAPI_DISCOVERY_LIST_MUTEX") == std::string::npos &&
            target.find("PANAPI_CONNECTED_LIST_MUTEX") == std::string::npos) {
            continue;
        }
        std::ifstream info("/proc/self/fdinfo/" + entry.path().filename().string());
        for (std::string line; std::getline(info, line);) {
            // A prefix test: fdinfo shows a line starting "lock:" for a lock held through that
            // open file, and none when the file is merely open.
            if (line.rfind("lock:", 0) == 0) return true;
        }
    }
    return false;
}

void RequireLocksFree(const char* where) {
    if (HoldsListMutex()) {
        std::fprintf(stderr, "\n*** %s: a list mutex is still held\n", where);
        Fail("list mutexes released", __FILE__, __LINE__);
    }
    // Created once and never deleted, since the detached thread goes on using its members until
    // the process ends.
    static LockProbe* probe = new LockProbe();
    if (probe->Probe()) return;
    std::fprintf(stderr, "\n*** %s: %s is still held\n", where, probe->Stage());
    Fail("locks released", __FILE__, __LINE__);
}

}  // namespace vellox::fuzz
