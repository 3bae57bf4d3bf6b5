// WifiPanGetWfdCapabilitiesAndStatus: the adapter's WFD status, the driver's
// WFD version and, when WFD is enabled, the adapter's WFD capabilities, in
// one caller-owned block. The three queries differ only in the rows of
// kQueries; one byte of their answers is read (bWfdEnabled), the rest is
// passed through.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <vellox/vellox.h>

#include "driver/adapters.h"
#include "driver/channel.h"
#include "outside/commands.h"
#include "frame/locks.h"
#include "frame/trace.h"
#include "wfd/block_owner.h"
#include "wfd/call_outcome.h"

using namespace vellox;

namespace {

using Block = OVARN_PAN_WFD_CAPABILITIES_AND_STATUS;
constexpr std::uint32_t kBlockSize = sizeof(Block);

enum Answer : std::size_t { kStatus, kVersion, kCapabilities, kAnswerCount };

// One query: its command, whether it is sent only while WFD is enabled,
// where its answer lands in the block, and its trace formats.
struct Query {
    Q52Command command;
    bool onlyWhenWfdEnabled;
    Answer answer;
    std::size_t offset;  // in the block
    std::size_t width;   // bytes of the answer that the block keeps
    const char* failed;    // "%lu (%08x)": the channel's status
    const char* returned;  // "%lu": the channel's status
    const char* noMemory;  // "%lu": the byte count
};

// Sent in this order: the status answer decides whether the capabilities
// are asked for at all.
constexpr std::array<Query, kAnswerCount> kQueries{{
    {
        .command = Q52_PAN_GET_WFD_STATUS,
        .onlyWhenWfdEnabled = false,
        .answer = kStatus,
        .offset = offsetof(Block, abStatus),
        .width = sizeof(Block::abStatus),
        .failed = "WifiPanGetWfdCapabilitiesAndStatus - Q52_PAN_GET_WFD_STATUS failed with error %lu (%08x)\r\n",
        .returned = "WifiPanGetWfdCapabilitiesAndStatus - Q52_PAN_GET_WFD_STATUS returned %lu\r\n",
        .noMemory = "WifiPanGetWfdCapabilitiesAndStatus - Unable to allocate %lu bytes for pStatus\r\n",
    },
    {
        .command = Q52_PAN_GET_WFD_VERSION,
        .onlyWhenWfdEnabled = false,
        .answer = kVersion,
        .offset = offsetof(Block, abVersion),
        .width = sizeof(Block::abVersion),
        .failed = "WifiPanGetWfdCapabilitiesAndStatus - Q52_PAN_GET_WFD_VERSION failed with error %lu (%08x)\r\n",
        .returned = "WifiPanGetWfdCapabilitiesAndStatus Q52_PAN_GET_WFD_VERSION returned %lu\r\n",
        .noMemory = "WifiPanGetWfdCapabilitiesAndStatus - Unable to allocate %lu bytes for pVersion\r\n",
    },
    {
        .command = Q52_PAN_GET_WFD_CAPABILITIES,
        .onlyWhenWfdEnabled = true,
        .answer = kCapabilities,
        .offset = offsetof(Block, abCapabilities),
        .width = sizeof(Block::abCapabilities),
        .failed = "WifiPanGetWfdCapabilitiesAndStatus - Q52_PAN_GET_WFD_CAPABILITIES failed with error %lu (%08x)\r\n",
        .returned = "WifiPanGetWfdCapabilitiesAndStatus Q52_PAN_GET_WFD_CAPABILITIES returned %lu\r\n",
        .noMemory = "WifiPanGetWfdCapabilitiesAndStatus - Unable to allocate %lu bytes for pCapabilities\r\n",
    },
}};

// A driver answer as copied out of the response buffer before the next
// command clears it; absent when the answer had no bytes.
struct AnswerCopy {
    wfd::BlockOwner bytes;
    std::size_t size = 0;
};

// Writes a message whose format is a row of kQueries; each row format is a
// literal above and takes the arguments its comment names.
template <typename... Values>
void TraceRow(const TraceLocation& where, std::uint32_t level, const char* format, Values... values) {
    VX_WITH_DATA_FORMAT(WriteTrace(&where, level, format, values...));
}

// Sends one query and keeps a copy of its answer. False when the operation
// must end, with `result` set and the row's message written.
bool RunQuery(const Query& query, std::uint32_t index, AnswerCopy& copy, Result& result)
    VX_REQUIRES(frame::g_apiLock) {
    const driver::CommandReply reply = driver::SendCommand(index, query.command);
    const auto status = static_cast<unsigned long>(Bits(reply.status));
    if (reply.made == 0) {
        result = wfd::UnmadeCallResult(reply);
        TraceRow(VX_HERE, kLevelInfo, query.failed, status, Bits(reply.status));
        return false;
    }
    TraceRow(VX_HERE, kLevelInfo, query.returned, status);
    // The channel's count is trusted no further than the buffer it reports
    // on.
    const std::size_t size = std::min<std::size_t>(reply.bytesReturned, driver::kBufferSize);
    if (size == 0) return true;
    copy.bytes = wfd::AllocateOwnedBlock(size);
    if (!copy.bytes) {
        result = TOVAL_E_OUT_OF_MEMORY;
        TraceRow(VX_HERE, kLevelInfo, query.noMemory, static_cast<unsigned long>(size));
        return false;
    }
    std::memcpy(copy.bytes.get(), reply.BytesAt(0, size), size);
    copy.size = size;
    return true;
}

bool WfdEnabled(const AnswerCopy& status) { return status.size != 0 && status.bytes[0] != 0; }

}  // namespace

extern "C" VELLOX_API VELLOX_RESULT WifiPanGetWfdCapabilitiesAndStatus(OVARN_WIFI_HEADER* pHeader,
                                                                       void** ppCapsAndStatus,
                                                                       uint32_t* pdwCapsAndStatusSize) {
    VX_FUNCTION_TRACE("WifiPanGetWfdCapabilitiesAndStatus");
    if (pHeader == nullptr || ppCapsAndStatus == nullptr || pdwCapsAndStatusSize == nullptr) {
        return TOVAL_E_INVALID_PARAMETER;
    }
    CCriticalSectionHost apiLock(frame::ApiLock());
    Result result = TOVAL_S_OK;

    // The index is not compared with the table here: the channel refuses
    // one that names no adapter, which ends the first query.
    std::uint32_t index = driver::kNoAdapterIndex;
    if (!driver::ResolvePanAdapter(index)) {
        VX_TRACE(kLevelInfo, "WifiPanGetWfdCapabilitiesAndStatus - WifiPanGetWfdAdapterHandle failed\r\n");
        return TOVAL_E_DEVICE_UNAVAILABLE;
    }

    // The channel takes 0xFFFFFFFF for "no adapter at all" and would send
    // the queries to the all-zero address. A first record naming it names no
    // adapter of the table: it goes to the channel as a position that the
    // channel refuses, like every other index beyond the table.
    if (index == driver::kNoAdapterIndex) index = OVARN_MAX_ADAPTERS;

    std::array<AnswerCopy, kAnswerCount> copies;
    for (const Query& query : kQueries) {
        if (query.onlyWhenWfdEnabled) {
            if (!WfdEnabled(copies[kStatus])) {
                VX_TRACE(kLevelNotice,
                         "WifiPanGetWfdCapabilitiesAndStatus - WFD is not enabled, no WFD capabilities "
                         "returned\r\n");
                continue;
            }
            VX_TRACE(kLevelInfo,
                     "WifiPanGetWfdCapabilitiesAndStatus - WFD is enabled, getting the WFD capabilities\r\n");
        }
        if (!RunQuery(query, index, copies[query.answer], result)) return result;
    }

    wfd::BlockOwner block = wfd::AllocateOwnedBlock(kBlockSize);
    *ppCapsAndStatus = block.get();
    if (!block) {
        VX_TRACE(kLevelInfo, "WifiPanGetWfdCapabilitiesAndStatus - Unable to allocate %lu bytes for pRetData\r\n",
                 static_cast<unsigned long>(kBlockSize));
        return TOVAL_E_OUT_OF_MEMORY;
    }
    // A short answer fills only what it holds; the rest of its part stays
    // zero.
    for (const Query& query : kQueries) {
        const AnswerCopy& copy = copies[query.answer];
        if (copy.size != 0) {
            std::memcpy(block.get() + query.offset, copy.bytes.get(), std::min(copy.size, query.width));
        }
    }
    *pdwCapsAndStatusSize = kBlockSize;
    static_cast<void>(block.release());
    return result;
}
