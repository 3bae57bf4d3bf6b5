// Hand-made trace records (trace_records.h).
#include "trace_records.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdint>

#include "frame/trace.h"
#include "outside/nomix.h"
#include "platform/platform.h"

namespace vellox::bench {
namespace {

constexpr char kFormat[] = "-->> %s()";
constexpr std::int32_t kLine = 120;

// Variadic because the tracing call takes a va_list, which only a "..." parameter list can supply;
// the attribute lets the compiler check the arguments against the format.
[[gnu::format(printf, 4, 5)]] void Send(std::uint64_t timestamp, std::uint32_t pid, std::uint32_t tid,
                                        const char* format, ...) {
    va_list args;
    va_start(args, format);
    outside::Tracing::Format(0, kLevelInfo, format, args, kTraceFile, kLine, timestamp, pid, tid);
    va_end(args);
}

}  // namespace

// With name "WifiPanWfdIsDCMCapable" the format yields "-->> WifiPanWfdIsDCMCapable()".
void RecordThroughThePlatform(const char* name) {
    Send(platform::UtcNowFileTime(), platform::ProcessId(), platform::ThreadId(), kFormat, name);
}

void RecordAskingTheSystem(const char* name) {
    // The raw SYS_gettid call enters the kernel for each record, so no cached thread id can
    // shorten it.
    Send(platform::UtcNowFileTime(), static_cast<std::uint32_t>(getpid()),
         static_cast<std::uint32_t>(syscall(SYS_gettid)), kFormat, name);
}

}  // namespace vellox::bench
