// The trace facility: every message of the library goes through WriteTrace
// to the tracing library, and most operations open a scoped function trace
// whose exit record is written on every way out.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vellox {

// Where a message comes from. Every call names the library's single source
// file; the line is the caller's.
struct TraceLocation {
    const char* file;
    std::int32_t line;
};

inline constexpr const char kTraceFile[] = "Vellox.cpp";

enum TraceLevel : std::uint32_t {
    kLevelInfo = 53,    // entry and exit, progress, some failures
    kLevelNotice = 54,  // two notices
    kLevelError = 55,   // most failures
};

// Writes one message. A format without '%' is handed over as finished text;
// one with '%' together with the arguments, for the tracing library to
// format. A missing location, a line of 0 or less, or a format of 512 bytes
// or more writes nothing. Never reports anything to the caller.
void WriteTrace(const TraceLocation* location, std::uint32_t level, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;

// Writes a message whose text is data (a row of a table of operations)
// rather than a literal at the call site. The text is routed exactly as a
// format would be; texts with conversions must go through WriteTrace with
// their arguments instead.
void WriteTraceText(const TraceLocation* location, std::uint32_t level, const char* text);

// Entry record on construction, exit record on destruction, both at level
// 53 and with the line at which it was opened. Its two strings live inside
// the object, so that a trace costs no heap allocation.
class CScopedKetraFuncTrace {
public:
    CScopedKetraFuncTrace(const char* functionName, std::uint32_t line);
    virtual ~CScopedKetraFuncTrace();
    CScopedKetraFuncTrace(const CScopedKetraFuncTrace&) = delete;
    CScopedKetraFuncTrace& operator=(const CScopedKetraFuncTrace&) = delete;

private:
    static constexpr std::size_t kNameCapacity = 64;
    std::uint32_t level_;
    char functionName_[kNameCapacity];
    char fileName_[sizeof(kTraceFile)];
    std::uint32_t line_;
};

}  // namespace vellox

// A message from this line of the library.
#define VX_TRACE(level, ...)                                                   \
    do {                                                                       \
        const ::vellox::TraceLocation vxLocation_{::vellox::kTraceFile, __LINE__}; \
        ::vellox::WriteTrace(&vxLocation_, (level), __VA_ARGS__);              \
    } while (0)

// A message from this line whose text is data; a null text writes nothing.
#define VX_TRACE_TEXT(level, text)                                             \
    do {                                                                       \
        const ::vellox::TraceLocation vxLocation_{::vellox::kTraceFile, __LINE__}; \
        ::vellox::WriteTraceText(&vxLocation_, (level), (text));               \
    } while (0)

// The location of the line it stands on. A helper that writes a message on
// its caller's behalf takes one as its first argument, so that the message
// carries the line of the helper's call rather than a line of the helper.
#define VX_HERE (::vellox::TraceLocation{::vellox::kTraceFile, __LINE__})

// A statement that hands WriteTrace a format which is data (a table row, a
// text built at run time): the compiler cannot check such a format against
// its arguments, and the writer of the row answers for it instead.
#if defined(__GNUC__)
#define VX_WITH_DATA_FORMAT(...)                                                  \
    _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wformat-nonliteral\"") \
        _Pragma("GCC diagnostic ignored \"-Wformat-security\"") __VA_ARGS__;      \
    _Pragma("GCC diagnostic pop")
#else
#define VX_WITH_DATA_FORMAT(...) __VA_ARGS__
#endif

// Opens the scoped function trace of the enclosing operation.
#define VX_FUNCTION_TRACE(name) const ::vellox::CScopedKetraFuncTrace vxFunctionTrace_((name), __LINE__)
