// The driver command channel: the one function through which every driver
// command passes, and the two shared buffers it carries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "frame/locks.h"
#include "frame/results.h"
#include "outside/commands.h"

namespace vellox::driver {

inline constexpr std::uint32_t kBufferSize = kCommandBufferSize;
inline constexpr std::uint32_t kNoAdapterIndex = 0xFFFFFFFFu;

// The command's input (written at offset 0 before CallZaro) and output (read
// by the operation through its CommandReply). Kept consistent from request
// write to response read by the API lock.
extern std::uint8_t g_requestBuffer[kBufferSize] VX_GUARDED_BY(frame::g_apiLock);
extern std::uint8_t g_responseBuffer[kBufferSize] VX_GUARDED_BY(frame::g_apiLock);

// Sends one command for the adapter at dwAdapterIndex of the narrow table
// (kNoAdapterIndex: the all-zero address) under the channel lock. Returns the
// driver's own boolean; *pdwStatus receives the driver's status mapped to a
// result code, *pdwBytesReturned the response length. The two are
// independent: callers branch on the boolean.
std::int32_t CallZaro(std::uint32_t dwAdapterIndex, std::uint32_t dwCommand, std::uint32_t* pdwBytesReturned,
                      std::uint32_t* pdwStatus) VX_REQUIRES(frame::g_apiLock) VX_EXCLUDES(frame::g_channelLock);

// A little-endian u32 of the wire (a response, a block assembled from
// responses), read without alignment.
inline std::uint32_t ReadU32(const std::uint8_t* at) {
    std::uint32_t value = 0;
    std::memcpy(&value, at, sizeof(value));
    return value;
}

// The driver's answer to one command. `response` views the whole response
// buffer, which holds what the driver wrote until the next command: the API
// lock, held from the request to the last read, keeps it so.
struct CommandReply {
    std::int32_t made = 0;  // the driver's boolean
    std::uint32_t bytesReturned = 0;
    Result status = 0;  // the driver's status as a result code, mapped once
    std::span<const std::uint8_t> response;

    // The u32 at `offset` of the response (offset + 4 within the buffer).
    std::uint32_t U32At(std::size_t offset) const { return ReadU32(response.subspan(offset, 4).data()); }
    // `count` bytes of the response from `offset` (both within the buffer).
    const std::uint8_t* BytesAt(std::size_t offset, std::size_t count) const {
        return response.subspan(offset, count).data();
    }
};

// One command as operations send it: `size` request bytes copied to the
// start of the request buffer (none when size is 0), then the driver call
// of CallZaro. The caller holds the API lock and checks that size fits the
// buffer.
CommandReply SendCommand(std::uint32_t adapterIndex, std::uint32_t command, const void* request = nullptr,
                         std::size_t size = 0) VX_REQUIRES(frame::g_apiLock) VX_EXCLUDES(frame::g_channelLock);

}  // namespace vellox::driver
