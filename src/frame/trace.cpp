// The trace writer and the scoped function trace.
#include "frame/trace.h"

#include <cstdarg>
#include <cstring>

#include "outside/nomix.h"
#include "platform/platform.h"
#include "frame/lifetime.h"

namespace vellox {

namespace {
// Counts bytes before the terminator, and bounds the format itself, not the text it expands to.
constexpr std::size_t kLongestFormat = 511;

// Copies a NUL-terminated string into a fixed buffer, cutting it if needed.
template <std::size_t N>
void CopyName(char (&to)[N], const char* from) {
    // A null source counts as length 0, so the buffer ends up holding an empty string.
    std::size_t n = from != nullptr ? std::strlen(from) : 0;
    // Keeps the last byte for the terminator: with N = 64, a 70-character name is cut to 63 and
    // the NUL goes to index 63.
    if (n >= N) n = N - 1;
    if (n != 0) std::memcpy(to, from, n);
    to[n] = '\0';
}
}  // namespace

void WriteTrace(const TraceLocation* location, std::uint32_t level, const char* format, ...) {
    if (format == nullptr) return;
    const std::size_t length = std::strlen(format);
    // Any percent sign counts, even an escaped "%%", which therefore also takes the formatting
    // route.
    const bool hasConversions = std::memchr(format, '%', length) != nullptr;
    if (location == nullptr || location->file == nullptr || location->line <= 0) return;
    if (length > kLongestFormat) return;

    const std::uint64_t timestamp = platform::UtcNowFileTime();
    const std::uint32_t pid = platform::ProcessId();
    const std::uint32_t tid = platform::ThreadId();
    const std::uint32_t provider = frame::g_hProvider.load(std::memory_order_relaxed);

    if (hasConversions) {
        va_list args;
        va_start(args, format);
        outside::Tracing::Format(provider, level, format, args, location->file, location->line, timestamp, pid,
                                 tid);
        va_end(args);
    } else {
        // The cast cannot overflow, since the length is at most 511 here. Arguments passed with a
        // format that has no percent sign are ignored.
        outside::Tracing::Literal(provider, level, location->file, location->line, format,
                                  static_cast<std::int32_t>(length), timestamp, pid, tid);
    }
}

void WriteTraceText(const TraceLocation* location, std::uint32_t level, const char* text) {
    if (text == nullptr) return;
    VX_WITH_DATA_FORMAT(WriteTrace(location, level, text));
}

// Both strings are copied, so the exit record does not depend on the caller's name still existing.
CScopedKetraFuncTrace::CScopedKetraFuncTrace(const char* functionName, std::uint32_t line)
    : level_(kLevelInfo), functionName_{}, fileName_{}, line_(line) {
    CopyName(functionName_, functionName);
    CopyName(fileName_, kTraceFile);
    const TraceLocation location{fileName_, static_cast<std::int32_t>(line_)};
    WriteTrace(&location, level_, "-->> %s()", functionName_);
}

// Locals are destroyed in reverse order: a lock guard declared after the trace in the same scope
// is released before this record is written.
CScopedKetraFuncTrace::~CScopedKetraFuncTrace() {
    const TraceLocation location{fileName_, static_cast<std::int32_t>(line_)};
    WriteTrace(&location, level_, "<<-- %s()", functionName_);
}

}  // namespace vellox
