// The Nomix stand-in: a trace sink with the tracing library's four entry
// points and the control interface of sim/nomix_sim.h.
#include <sim/nomix_sim.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

// The declarations Vellox calls: the definitions below must match them.
#include "outside/nomix.h"
#include "platform/striped_counters.h"

namespace {

constexpr std::size_t kNameSize = 256;  // provider name: bytes 0..255 of the record

// One trace record, built by Stamped and then completed by the entry point that received it. File
// and text are owned copies, so a captured record outlives the caller's buffers. The reserved
// pointers are kept as bare values and handed back by NomixSim_CaptureGet without being followed.
struct Message {
    std::uint32_t provider = 0;
    std::uint32_t level = 0;
    std::string file;
    std::int32_t line = 0;
    std::int32_t via = 0;
    // Stays -1 for a formatted message; a literal one stores the length exactly as passed, even if
    // negative or longer than the text. Since a literal can also carry -1, via is what tells the
    // two kinds apart.
    std::int32_t literalLength = -1;
    std::string text;
    std::uint64_t timestamp = 0;
    std::uint32_t pid = 0;
    std::uint32_t tid = 0;
    std::uint32_t reserved32[2] = {};
    const void* reservedPointer[2] = {};
    std::uint8_t reservedFlag = 0;
};

// An override for a registration call's answer. A negative result makes the call fail before it
// changes anything; zero or a positive one lets the call do its work and replaces only the success
// value.
struct Forced {
    bool enabled = false;
    VELLOX_RESULT result = 0;
};

class FileCloser {
public:
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// The entry points counted, NOMIX_SIM_CALL_REGISTER to _LITERAL.
constexpr std::size_t kCallKinds = NOMIX_SIM_CALL_LITERAL + 1;

// Everything the stand-in keeps, behind one mutex. It is created on first
// use and never destroyed: messages may still arrive from other threads
// while the process runs its exit handlers. A message for the discarding
// sink and the call counters take no mutex: every thread of the library
// writes records, and would otherwise queue on this one.
struct State {
    std::mutex mutex;
    int sink = NOMIX_SIM_SINK_DISCARD;
    // Stored only together with sink and under the mutex. A reader without the mutex may see a
    // slightly old value, so it serves only for the early exit in Emit.
    std::atomic<int> sinkNow{NOMIX_SIM_SINK_DISCARD};  // sink, for the look without the mutex
    std::unique_ptr<std::FILE, FileCloser> file;
    std::vector<Message> capture;
    std::size_t dropped = 0;
    Forced registerResult;
    Forced unregisterResult;
    // Counts up from 1 and skips 0 when it wraps, so that 0 in lastHandle can mean that no handle
    // has been given out.
    std::uint32_t nextHandle = 1;
    std::uint32_t lastHandle = 0;
    std::set<std::uint32_t> providers;
    char lastName[kNameSize] = {};
    vellox::platform::StripedCounters<kCallKinds> calls;
};

State& TheState() {
    static State* state = new State();
    return *state;
}

// The size must be at least 1, because size - 1 would wrap for 0. With size 4, "abcdef" becomes
// "abc" and a NUL.
void CopyTruncated(char* to, std::size_t size, const std::string& from) {
    const std::size_t n = std::min(from.size(), size - 1);
    std::memcpy(to, from.data(), n);
    to[n] = '\0';
}

// "YYYY-MM-DDTHH:MM:SS.mmmZ" for a FILETIME value.
std::string IsoTime(std::uint64_t fileTime) {
    using namespace std::chrono;
    // A FILETIME tick is 100 ns, so 10000 of them make a millisecond.
    constexpr std::int64_t kTicksPerMillisecond = 10000;
    // 369 years with 89 leap days are 134774 days, times 86400000 ms a day.
    constexpr std::int64_t kMillisecondsFrom1601To1970 = 11644473600000;
    // The division drops the part below a millisecond. A FILETIME of 0 gives a negative Unix time,
    // which prints as 1601-01-01T00:00:00.000Z.
    const std::int64_t unixMs =
        static_cast<std::int64_t>(fileTime / kTicksPerMillisecond) - kMillisecondsFrom1601To1970;
    const sys_time<milliseconds> when{milliseconds{unixMs}};
    // floor goes to the earlier day for times before 1970 too, which keeps the time of day from
    // being negative: -1 ms becomes 1969-12-31 and 23:59:59.999, not a negative offset from
    // 1970-01-01.
    const sys_days day = floor<days>(when);
    const year_month_day date{day};
    const hh_mm_ss<milliseconds> time{when - day};
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()), static_cast<int>(time.subseconds().count()));
    return text;
}

std::string Line(const Message& message) {
    std::string text = message.text;
    // The longer ending is tested first: the test for "\n" alone would match it as well and leave
    // the "\r" behind.
    if (text.ends_with("\r\n")) {
        text.resize(text.size() - 2);
    } else if (text.ends_with('\n')) {
        text.resize(text.size() - 1);
    }
    char head[96];
    std::snprintf(head, sizeof head, " %lu %lu %lu ", static_cast<unsigned long>(message.level),
                  static_cast<unsigned long>(message.pid), static_cast<unsigned long>(message.tid));
    return IsoTime(message.timestamp) + head + message.file + ":" + std::to_string(message.line) + " " + text +
           "\n";
}

void Emit(Message&& message) {
    State& state = TheState();
    // Relaxed order is enough, as no other data is read on the strength of this value. A message
    // that races with a change of sink may be discarded, or goes on to the switch below, which
    // decides by the guarded sink.
    if (state.sinkNow.load(std::memory_order_relaxed) == NOMIX_SIM_SINK_DISCARD) return;
    const std::lock_guard lock(state.mutex);
    switch (state.sink) {
        case NOMIX_SIM_SINK_STDERR: {
            const std::string line = Line(message);
            // The line is built whole and written under the mutex, so messages from several
            // threads do not mix within a line.
            std::fwrite(line.data(), 1, line.size(), stderr);
            std::fflush(stderr);
            break;
        }
        case NOMIX_SIM_SINK_FILE:
            if (state.file) {
                const std::string line = Line(message);
                std::fwrite(line.data(), 1, line.size(), state.file.get());
                std::fflush(state.file.get());
            }
            break;
        case NOMIX_SIM_SINK_CAPTURE:
            // Once the limit is reached the earliest messages are kept, and later ones are only
            // counted.
            if (state.capture.size() < NOMIX_SIM_CAPTURE_LIMIT) {
                state.capture.push_back(std::move(message));
            } else {
                ++state.dropped;
            }
            break;
        default:
            break;
    }
}

void Count(int which) { TheState().calls.Add(static_cast<std::size_t>(which)); }

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#endif
// printf rules, any length. `args` is consumed.
std::string Format(const char* format, va_list args) {
    if (format == nullptr) return {};
    char small[512];
    va_list first;
    // vsnprintf uses up the list it is given. The first pass therefore runs on a copy, leaving
    // args at its start for the second pass of a long text.
    va_copy(first, args);
    const int length = std::vsnprintf(small, sizeof small, format, first);
    va_end(first);
    // A negative length is vsnprintf's report of a failure; the message then goes on with an empty
    // text.
    if (length < 0) return {};
    const auto size = static_cast<std::size_t>(length);
    // The length leaves out the NUL, so 511 characters still fit the small buffer and 512 need the
    // second pass.
    if (size < sizeof small) return std::string(small, size);
    std::string text(size, '\0');
    // The size passed counts the NUL, which lands on the string's own terminator; without the + 1
    // the last character would be cut off.
    std::vsnprintf(text.data(), size + 1, format, args);
    return text;
}
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

// The literal text: `length` bytes, stopping early at a NUL so that a wrong
// length never reads past the string; a negative length means up to the NUL.
std::string Literal(const char* text, std::int32_t length) {
    if (text == nullptr) return {};
    if (length < 0) return text;
    // For the text "abc", a length of 10 stops at n = 3, a length of 2 gives "ab" and a length of
    // 0 gives an empty string.
    std::size_t n = 0;
    while (n < static_cast<std::size_t>(length) && text[n] != '\0') ++n;
    return std::string(text, n);
}

// The fields both entry points fill alike: where, when and by whom.
Message Stamped(std::uint32_t provider, std::uint32_t level, const char* file, std::int32_t line, std::int32_t via,
                std::uint64_t timestamp, std::uint32_t pid, std::uint32_t tid) {
    Message message;
    message.provider = provider;
    message.level = level;
    // Building a std::string from a null pointer is undefined, so a missing file name becomes an
    // empty one.
    message.file = file != nullptr ? file : "";
    message.line = line;
    message.via = via;
    message.timestamp = timestamp;
    message.pid = pid;
    message.tid = tid;
    return message;
}

}  // namespace

extern "C" {

// A forced failure is answered before the arguments are looked at, and leaves the last name, the
// handles and the provider set as they were. The call is counted in either case.
SIM_API VELLOX_RESULT RegisterEvTrace(std::uint32_t* provider, void* registration) {
    State& state = TheState();
    const std::lock_guard lock(state.mutex);
    state.calls.Add(NOMIX_SIM_CALL_REGISTER);
    if (state.registerResult.enabled && state.registerResult.result < 0) return state.registerResult.result;
    if (provider == nullptr || registration == nullptr) return NOMIX_SIM_E_INVALIDARG;
    // Copies the full 256 bytes whatever the name's length, so registration must point to at least
    // that many readable bytes. The last byte is then overwritten with a NUL, leaving room for a
    // name of 255.
    std::memcpy(state.lastName, registration, kNameSize);
    state.lastName[kNameSize - 1] = '\0';
    const std::uint32_t handle = state.nextHandle++;
    // After handle 0xFFFFFFFF the counter wraps to 0; moving it on to 1 keeps 0 from being given
    // out.
    if (state.nextHandle == 0) state.nextHandle = 1;
    state.providers.insert(handle);
    state.lastHandle = handle;
    *provider = handle;
    return state.registerResult.enabled ? state.registerResult.result : 0;
}

// A forced failure returns before the erase, so the handle stays registered and a later call can
// still withdraw it.
SIM_API VELLOX_RESULT UnRegisterEvTrace(std::uint32_t provider) {
    State& state = TheState();
    const std::lock_guard lock(state.mutex);
    state.calls.Add(NOMIX_SIM_CALL_UNREGISTER);
    if (state.unregisterResult.enabled && state.unregisterResult.result < 0) return state.unregisterResult.result;
    // An unknown handle, or one already withdrawn, gets this error even when a forced result of
    // zero or above is set.
    if (state.providers.erase(provider) == 0) return NOMIX_SIM_E_HANDLE;
    return state.unregisterResult.enabled ? state.unregisterResult.result : 0;
}

// The provider is recorded without a check that it is registered, and the answer is 0 whatever
// becomes of the message. The text is formatted before Emit looks at the sink, so format and args
// must be valid even while messages are discarded.
SIM_API VELLOX_RESULT EvTraceFormatArgs(std::uint32_t provider, std::uint32_t level, std::uint32_t reserved1,
                                        std::uint32_t reserved2, void* reservedPointer, std::uint8_t reservedFlag,
                                        const char* format, va_list args, const char* file, std::int32_t line,
                                        std::uint64_t timestamp, std::uint32_t pid, std::uint32_t tid) {
    Count(NOMIX_SIM_CALL_FORMAT);
    Message message = Stamped(provider, level, file, line, NOMIX_SIM_VIA_FORMAT, timestamp, pid, tid);
    message.text = Format(format, args);
    message.reserved32[0] = reserved1;
    message.reserved32[1] = reserved2;
    message.reservedPointer[0] = reservedPointer;
    message.reservedFlag = reservedFlag;
    Emit(std::move(message));
    return 0;
}

SIM_API VELLOX_RESULT EvTraceCustomLog(std::uint32_t provider, std::uint32_t level, std::uint32_t reserved1,
                                       const char* file, std::int32_t line, const char* text, std::int32_t length,
                                       void* reservedPointer1, void* reservedPointer2, std::uint8_t reservedFlag,
                                       std::uint64_t timestamp, std::uint32_t pid, std::uint32_t tid) {
    Count(NOMIX_SIM_CALL_LITERAL);
    Message message = Stamped(provider, level, file, line, NOMIX_SIM_VIA_LITERAL, timestamp, pid, tid);
    // Kept as passed, so that a test can compare the length the caller claimed with the text that
    // Literal took.
    message.literalLength = length;
    message.text = Literal(text, length);
    message.reserved32[0] = reserved1;
    message.reservedPointer[0] = reservedPointer1;
    message.reservedPointer[1] = reservedPointer2;
    message.reservedFlag = reservedFlag;
    Emit(std::move(message));
    return 0;
}

// Returns 1 when the chosen sink is in use. On failure it returns 0 and the sink is left
// discarding, not set back to the earlier one. Messages already captured stay until
// NomixSim_CaptureClear or NomixSim_Reset.
SIM_API int NomixSim_SetSink(int sink, const char* path) {
    State& state = TheState();
    const std::lock_guard lock(state.mutex);
    // Changes both copies of the sink together; setting only one would let Emit's early exit
    // disagree with its switch.
    const auto use = [&state](int chosen) {
        state.sink = chosen;
        state.sinkNow.store(chosen, std::memory_order_relaxed);
    };
    // The old file is closed before the new one is opened, so naming the same path again simply
    // goes on appending to it.
    state.file.reset();
    use(NOMIX_SIM_SINK_DISCARD);
    switch (sink) {
        case NOMIX_SIM_SINK_DISCARD:
        case NOMIX_SIM_SINK_STDERR:
        case NOMIX_SIM_SINK_CAPTURE:
            use(sink);
            return 1;
        case NOMIX_SIM_SINK_FILE:
            if (path == nullptr) return 0;
            // Binary, so that the lines are the same bytes on every system.
            state.file.reset(std::fopen(path, "ab"));
            if (!state.file) return 0;
            use(sink);
            return 1;
        default:
            return 0;
    }
}

SIM_API int NomixSim_GetSink(void) {
    State& state = TheState();
    const std::lock_guard lock(state.mutex);
    return state.sink;
}

SIM_API size_t NomixSim_CaptureCount(void) {
    State& state = TheState();
    const std::lock_guard lock(state.mutex);
    return state.capture.size();
}

SIM_API int NomixSim_CaptureGet(size_t index, NOMIX_SIM_MESSAGE* out) {
    State& state = TheState();
    const std::lock_guard lock(state.mutex);
    if (out == nullptr || index >= state.capture.size()) return 0;
    const Message& message = state.capture[index];
    *out = NOMIX_SIM_MESSAGE{};
    out->provider = message.provider;
    out->level = message.level;
    CopyTruncated(out->file, sizeof out->file, message.file);
    out->line = message.line;
    out->via = message.via;
    out->literalLength = message.literalLength;
    // The full length, even when the copy below is cut to fit. A value not below the size of
    // out->text tells the caller to fetch the whole text with NomixSim_CaptureText.
    out->textLength = static_cast<std::uint32_t>(message.text.size());
    CopyTruncated(out->text, sizeof out->text, message.text);
    out->timestamp = message.timestamp;
    out->pid = message.pid;
    out->tid = message.tid;
    std::copy(std::begin(message.reserved32), std::end(message.reserved32), out->reserved32);
    std::copy(std::begin(message.reservedPointer), std::end(message.reservedPointer), out->reservedPointer);
    out->reservedFlag = message.reservedFlag;
    return 1;
}

// Returns the text's full length without the NUL, however much was copied: "hello" with size 3
// stores "he" and returns 5. A null buffer asks for the length alone. A result of 0 means either
// an empty text or an index out of range.
SIM_API size_t NomixSim_CaptureText(size_t index, char* buffer, size_t size) {
    State& state = TheState();
    const std::lock_guard lock(state.mutex);
    if (index >= state.capture.size()) return 0;
    const std::string& text = state.capture[index].text;
    if (buffer != nullptr && size != 0) CopyTruncated(buffer, size, text);
    return text.size();
}

SIM_API size_t NomixSim_CaptureDropped(void) {
    State& state = TheState();
    const std::lock_guard lock(state.mutex);
    return state.dropped;
}

SIM_API void NomixSim_CaptureClear(void) {
    State& state = TheState();
    const std::lock_guard lock(state.mutex);
    state.capture.clear();
    state.dropped = 0;
}

SIM_API void NomixSim_ForceRegisterResult(int enable, VELLOX_RESULT result) {
    State& state = TheState();
    const std::lock_guard lock(state.mutex);
    state.registerResult = Forced{enable != 0, result};
}

SIM_API void NomixSim_ForceUnregisterResult(int enable, VELLOX_RESULT result) {
    State& state = TheState();
    const std::lock_guard lock(state.mutex);
    state.unregisterResult = Forced{enable != 0, result};
}

// The pointer leads into the state itself, so it stays valid for the life of the process, but the
// next registration that gets a handle overwrites the name. The lock does not cover the caller's
// reading of it.
SIM_API const char* NomixSim_LastProviderName(void) {
    State& state = TheState();
    const std::lock_guard lock(state.mutex);
    return state.lastName;
}

SIM_API uint32_t NomixSim_LastHandle(void) {
    State& state = TheState();
    const std::lock_guard lock(state.mutex);
    return state.lastHandle;
}

SIM_API uint32_t NomixSim_RegisteredCount(void) {
    State& state = TheState();
    const std::lock_guard lock(state.mutex);
    return static_cast<std::uint32_t>(state.providers.size());
}

SIM_API int NomixSim_IsRegistered(uint32_t provider) {
    State& state = TheState();
    const std::lock_guard lock(state.mutex);
    return state.providers.count(provider) != 0 ? 1 : 0;
}

SIM_API uint32_t NomixSim_CallCount(int which) {
    // Turns away a negative value before the cast to size_t would make it a huge index.
    if (which < 0 || which >= static_cast<int>(kCallKinds)) return 0;
    return TheState().calls.Total(static_cast<std::size_t>(which));
}

// The sink, its open file, the registered providers, the handle numbering and the last name are
// left alone. A handle given out before a reset can thus still be unregistered after it.
SIM_API void NomixSim_Reset(void) {
    State& state = TheState();
    const std::lock_guard lock(state.mutex);
    state.capture.clear();
    state.dropped = 0;
    state.registerResult = {};
    state.unregisterResult = {};
    state.calls.Reset();
}

}  // extern "C"
