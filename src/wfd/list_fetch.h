// The chunked list fetch shared by the discovered and the connected device
// lists: one procedure, and one row of data per list for what differs.
#pragma once

#include <cstdint>

#include "driver/channel.h"
#include "frame/results.h"
#include "wfd/block_owner.h"

namespace vellox::wfd {

// Head of every chunk response: total size, chunk size, more-follows flag.
inline constexpr std::uint32_t kChunkHeadSize = 12;
// The most list bytes one response can carry: the response buffer less the
// head. A larger chunk size would be read from beyond the response buffer.
inline constexpr std::uint32_t kMaxChunkSize = driver::kBufferSize - kChunkHeadSize;  // 4340
// A driver that keeps announcing more chunks without sending a byte would
// hold the caller, the API lock and the mutex forever: this many responses
// in a row that carry no bytes and still say more follows end the fetch.
inline constexpr unsigned kMaxEmptyChunksInARow = 16;

// The wire's u32 reader, for the assembled blocks too.
using driver::ReadU32;

// Which of the two locks a fetch takes first; they are released in the
// reverse order.
enum class LockOrder { kApiLockThenMutex, kMutexThenApiLock };

// Messages the fetch itself writes at level 55, each before the block is
// released; null where the list writes none.
struct ListFetchMessages {
    const char* notMade;         // the channel reports a request not made
    const char* overflow;        // more bytes received than the total size
    const char* sizeMismatch;    // last chunk came, received differs from total
    const char* chunkTooLarge;   // a chunk size above kMaxChunkSize
    const char* noProgress;      // kMaxEmptyChunksInARow empty chunks in a row
    const char* caughtException; // an exception, a failed allocation included
};

// One list as the fetch sees it.
struct ListKind {
    const char* traceName;          // function trace opened by the fetch
    std::uint32_t command;
    std::uint32_t requestHeadSize;  // 8: start flag then list option; 4: start flag only
    const char* mutexName;
    LockOrder lockOrder;
    bool checkEntryLengths;         // the discovered list's check; else none beyond the size test
    ListFetchMessages messages;
};

extern const ListKind kDiscoveredList;
extern const ListKind kConnectedList;

// What a fetch hands back. On success `block` owns the finished block and
// `size` is its size: the size it was allocated with from the first
// response's total, which is also the size that was checked. On failure the
// block has already been released.
struct FetchedList {
    Result result = TOVAL_E_FAIL;
    BlockOwner block;
    std::uint32_t size = 0;
    bool blockRejected = false;  // the list's check refused the finished block
};

// Runs one whole fetch for `list` on the adapter at adapterIndex (passed to
// the command channel untested): function trace, both locks in the list's
// order, start flag 1 then 0, every chunk copied into one block allocated at
// the first response's total. listOption goes into every request whose head
// has room for it. Results: 0, TOVAL_E_FAIL (a request not made, a size that
// does not add up, an oversized chunk, no progress, a refused block),
// TOVAL_E_OUT_OF_MEMORY (more bytes than the total), TOVAL_E_UNEXPECTED (an
// exception or a failed allocation).
FetchedList FetchList(const ListKind& list, std::uint32_t adapterIndex, std::int32_t listOption);

// The discovered list's entry-length check (EntryLengthWalk) over a finished
// block at once, rather than chunk by chunk as the fetch runs it.
bool DiscoveredEntryLengthsAddUp(const std::uint8_t* block, std::uint32_t size);

}  // namespace vellox::wfd
