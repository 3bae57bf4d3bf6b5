// The driver command channel: the one function through which every driver
// command passes, and the two shared buffers it carries.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frame/results.h"

namespace vellox::driver {

inline constexpr std::uint32_t kBufferSize = 4352;  // 0x1100
inline constexpr std::uint32_t kNoAdapterIndex = 0xFFFFFFFFu;

// The command's input (written by the operation at offset 0 before
// CallZaro) and output (read by the operation after it). Kept consistent
// from request write to response read by the API lock.
extern std::uint8_t g_requestBuffer[kBufferSize];
extern std::uint8_t g_responseBuffer[kBufferSize];

// Sends one command for the adapter at dwAdapterIndex of the narrow table
// (kNoAdapter: all-zero address) under the channel lock. Returns the
// driver's own boolean; *pdwStatus receives the driver's status mapped to a
// result code, *pdwBytesReturned the response length. The two are
// independent: callers branch on the boolean.
std::int32_t CallZaro(std::uint32_t dwAdapterIndex, std::uint32_t dwCommand, std::uint32_t* pdwBytesReturned,
                      std::uint32_t* pdwStatus);

// One command as operations send it: `size` request bytes copied to the
// start of the request buffer (none when size is 0), then CallZaro. The
// caller holds the API lock and checks that size fits the buffer.
struct CommandReply {
    std::int32_t made = 0;           // the driver's boolean
    std::uint32_t bytesReturned = 0;
    Result status = 0;               // the mapped status word
};
CommandReply SendCommand(std::uint32_t adapterIndex, std::uint32_t command, const void* request = nullptr,
                         std::size_t size = 0);

// The status word as a result code.
inline Result StatusResult(std::uint32_t status) { return static_cast<Result>(static_cast<std::int32_t>(status)); }

}  // namespace vellox::driver
