// The door to the tracing library (Nomix), imported by name.
#pragma once

#include <cstdarg>
#include <cstdint>

#include <vellox/vellox.h>

extern "C" {
// C linkage keeps these names free of C++ decoration, which an import by name relies on.
VELLOX_RESULT RegisterEvTrace(std::uint32_t* provider, void* registration);
VELLOX_RESULT UnRegisterEvTrace(std::uint32_t provider);
VELLOX_RESULT EvTraceFormatArgs(std::uint32_t provider, std::uint32_t level, std::uint32_t, std::uint32_t, void*,
                                std::uint8_t, const char* format, va_list args, const char* file,
                                std::int32_t line, std::uint64_t timestamp, std::uint32_t pid, std::uint32_t tid);
// Here file and line come before the text, whereas EvTraceFormatArgs takes them after the format
// and its arguments.
VELLOX_RESULT EvTraceCustomLog(std::uint32_t provider, std::uint32_t level, std::uint32_t, const char* file,
                               std::int32_t line, const char* text, std::int32_t length, void*, void*,
                               std::uint8_t, std::uint64_t timestamp, std::uint32_t pid, std::uint32_t tid);
}

namespace vellox::outside {

struct Tracing {
    // Registration returns its result to the caller, unlike the two writing calls below, and the
    // handle comes back through the pointer.
    static VELLOX_RESULT Register(std::uint32_t* provider, void* registration) {
        return RegisterEvTrace(provider, registration);
    }
    static VELLOX_RESULT Unregister(std::uint32_t provider) { return UnRegisterEvTrace(provider); }
    // The caller starts and ends the argument list. After this call its value is indeterminate, so
    // a second use would need a va_copy made beforehand.
    static void Format(std::uint32_t provider, std::uint32_t level, const char* format, va_list args,
                       const char* file, std::int32_t line, std::uint64_t timestamp, std::uint32_t pid,
                       std::uint32_t tid) {
        // Dropping the result keeps a failed trace from changing the outcome of the operation
        // being traced.
        static_cast<void>(
            EvTraceFormatArgs(provider, level, 0, 0, nullptr, 0, format, args, file, line, timestamp, pid, tid));
    }
    // Takes finished text with an explicit length in bytes, for which WriteTrace passes the strlen
    // value, without the terminator.
    static void Literal(std::uint32_t provider, std::uint32_t level, const char* file, std::int32_t line,
                        const char* text, std::int32_t length, std::uint64_t timestamp, std::uint32_t pid,
                        std::uint32_t tid) {
        // The zeros and nulls fill the parameters left unnamed in the declaration.
        static_cast<void>(EvTraceCustomLog(provider, level, 0, file, line, text, length, nullptr, nullptr, 0,
                                           timestamp, pid, tid));
    }
};

}  // namespace vellox::outside
