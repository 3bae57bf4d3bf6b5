// The chunked list fetch, and the rows of the two lists that it reads.
#include "wfd/list_fetch.h"

#include <cstring>
#include <utility>

#include "outside/commands.h"
#include "frame/locks.h"
#include "frame/trace.h"
#include "platform/bulk_memory.h"
#include "wfd/entry_length_walk.h"
#include "wfd/named_mutex_host.h"

namespace vellox::wfd {

static_assert(kMaxChunkSize == 4340);
static_assert(kMaxEmptyChunksInARow == 16, "the connected list's no-progress message names the bound");

constexpr ListKind kDiscoveredList{
    .traceName = "GetWFDDiscDeviceDataListInternal",
    .command = Q52_PAN_GET_WFD_DISCOVERED_DEVICE_LIST,
    .requestHeadSize = 8,
    .mutexName = "Global\\PANAPI_DISCOVERY_LIST_MUTEX",
    .lockOrder = LockOrder::kApiLockThenMutex,
    .checkEntryLengths = true,
    // Ordinary failures are reported by the caller-facing operation.
    .messages =
        {
            .notMade = nullptr,
            .overflow = nullptr,
            .sizeMismatch = nullptr,
            .chunkTooLarge = nullptr,
            .noProgress = nullptr,
            .caughtException = "GetWFDDiscDeviceDataListInternal- caught exception\n",
        },
};

constexpr ListKind kConnectedList{
    .traceName = "GetWFDConnectedDevListInternal",
    .command = Q52_PAN_GET_WFD_CONNECTED_DEVICE_LIST,
    .requestHeadSize = 4,
    .mutexName = "Global\\PANAPI_CONNECTED_LIST_MUTEX",
    .lockOrder = LockOrder::kMutexThenApiLock,
    .checkEntryLengths = false,
    .messages =
        {
            .notMade = "GetWFDConnectedDevListInternal - Q52_PAN_GET_WFD_CONNECTED_DEVICE_LIST failed\r\n",
            .overflow = "GetWFDConnectedDevListInternal- Buffer over flow-received more data than expected\r\n",
            .sizeMismatch = "GetWFDConnectedDevListInternal- bytes received not equal to total size\r\n",
            .chunkTooLarge = "GetWFDConnectedDevListInternal- chunk larger than a response can carry\r\n",
            .noProgress = "GetWFDConnectedDevListInternal- no list bytes in 16 responses in a row\r\n",
            .caughtException = "GetWFDConnectedDevListInternal- caught exception\r\n",
        },
};

namespace {

constexpr std::uint32_t kLongestRequestHead = 8;
static_assert(kDiscoveredList.requestHeadSize <= kLongestRequestHead);
static_assert(kConnectedList.requestHeadSize <= kLongestRequestHead);

// Ends the fetch with `result`: the message is written first, with the
// location of the refusal, and the block is released after it, when the
// fetch's owner of it goes out of scope.
FetchedList Refuse(const TraceLocation& where, FetchedList& outcome, const char* message, Result result) {
    WriteTraceText(&where, kLevelError, message);
    outcome.result = result;
    return std::move(outcome);
}

// The fetch proper, run with both locks held. Exceptions go to the guard
// in FetchList, which also covers the taking of the locks.
FetchedList FetchChunks(const ListKind& list, std::uint32_t adapterIndex, std::int32_t listOption)
    VX_REQUIRES(frame::g_apiLock) {
    FetchedList outcome;
    BlockOwner block;
    std::uint32_t total = 0;
    // Kept wider than the sizes, so that no sum of chunks can wrap round
    // below the total.
    std::uint64_t received = 0;
    unsigned emptyInARow = 0;
    EntryLengthWalk walk;
    for (bool first = true;; first = false) {
        std::uint8_t head[kLongestRequestHead] = {};
        const std::uint32_t startFlag = first ? 1u : 0u;
        std::memcpy(head, &startFlag, sizeof(startFlag));
        std::memcpy(head + sizeof(startFlag), &listOption, sizeof(listOption));
        const driver::CommandReply reply = driver::SendCommand(adapterIndex, list.command, head, list.requestHeadSize);
        if (reply.made == 0) return Refuse(VX_HERE, outcome, list.messages.notMade, TOVAL_E_FAIL);

        const std::uint32_t chunk = reply.U32At(4);
        if (first) {
            total = reply.U32At(0);
            // Not zero-filled: the chunks write every byte before the
            // block is checked or handed out (a fetch ends in success
            // only when they add up to the total), and a fetch that
            // ends otherwise releases it unread. A fill would be one
            // more pass over the whole list.
            block = AllocateOwnedBlockForOverwrite(total);
            if (block == nullptr) return Refuse(VX_HERE, outcome, list.messages.caughtException, TOVAL_E_UNEXPECTED);
        }
        // A chunk past the total is the overflow, whatever its size; only
        // a chunk within the total can still be more than a response holds.
        if (received + chunk > total) return Refuse(VX_HERE, outcome, list.messages.overflow, TOVAL_E_OUT_OF_MEMORY);
        if (chunk > kMaxChunkSize) return Refuse(VX_HERE, outcome, list.messages.chunkTooLarge, TOVAL_E_FAIL);
        const std::uint8_t* const bytes = reply.BytesAt(kChunkHeadSize, chunk);
        platform::CopyBytes(block.get() + received, bytes, chunk);
        if (list.checkEntryLengths) walk.Advance(block.get(), received + chunk, total, bytes, received);
        received += chunk;

        if (reply.U32At(8) == 0) break;
        emptyInARow = chunk == 0 ? emptyInARow + 1 : 0;
        if (emptyInARow == kMaxEmptyChunksInARow) {
            return Refuse(VX_HERE, outcome, list.messages.noProgress, TOVAL_E_FAIL);
        }
    }
    if (received != total) return Refuse(VX_HERE, outcome, list.messages.sizeMismatch, TOVAL_E_FAIL);
    if (list.checkEntryLengths && !walk.Passes(block.get(), total)) {
        // No message here: the operation reports the refused block.
        outcome.blockRejected = true;
        outcome.result = TOVAL_E_FAIL;
        return outcome;
    }
    outcome.result = TOVAL_S_OK;
    outcome.block = std::move(block);
    outcome.size = total;
    return outcome;
}

}  // namespace

FetchedList FetchList(const ListKind& list, std::uint32_t adapterIndex, std::int32_t listOption) {
    VX_FUNCTION_TRACE(list.traceName);
    // The locks are taken inside the guard: the mutex's first use in the
    // process allocates, and the two internal exports have no guard of
    // their own. The guards' declaration order is the order of taking;
    // leaving the scope releases them in reverse, before the message.
    try {
        if (list.lockOrder == LockOrder::kApiLockThenMutex) {
            CCriticalSectionHost apiLock(frame::ApiLock());
            CNamedMutexHost mutex(list.mutexName);
            return FetchChunks(list, adapterIndex, listOption);
        }
        CNamedMutexHost mutex(list.mutexName);
        CCriticalSectionHost apiLock(frame::ApiLock());
        return FetchChunks(list, adapterIndex, listOption);
    } catch (...) {
        FetchedList outcome;
        return Refuse(VX_HERE, outcome, list.messages.caughtException, TOVAL_E_UNEXPECTED);
    }
}

}  // namespace vellox::wfd
