// The test support of standins.h: the trace capture reader, the driver
// recorder and the fixture base.
#include "standins.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>

namespace vellox::test {

TraceCapture::TraceCapture() {
    NomixSim_SetSink(NOMIX_SIM_SINK_CAPTURE, nullptr);
    NomixSim_CaptureClear();
}

// Sets the discard sink rather than restoring the one that was set before the capture began.
TraceCapture::~TraceCapture() { NomixSim_SetSink(NOMIX_SIM_SINK_DISCARD, nullptr); }

void TraceCapture::Clear() const { NomixSim_CaptureClear(); }

std::vector<TraceMessage> TraceCapture::Messages() const {
    std::vector<TraceMessage> messages;
    NOMIX_SIM_MESSAGE raw{};
    for (std::size_t i = 0; NomixSim_CaptureGet(i, &raw) != 0; ++i) {
        TraceMessage message;
        message.provider = raw.provider;
        message.level = raw.level;
        // One char more than the text, so the buffer has an element even for an empty message;
        // assign below takes just textLength chars.
        std::vector<char> text(std::size_t{raw.textLength} + 1);
        NomixSim_CaptureText(i, text.data(), text.size());
        message.text.assign(text.data(), raw.textLength);
        message.file = raw.file;
        message.line = raw.line;
        message.formatted = raw.via == NOMIX_SIM_VIA_FORMAT;
        message.literalLength = raw.literalLength;
        message.timestamp = raw.timestamp;
        message.pid = raw.pid;
        message.tid = raw.tid;
        messages.push_back(std::move(message));
    }
    return messages;
}

std::vector<std::string> TraceCapture::Texts() const {
    std::vector<std::string> texts;
    // The loop keeps the returned vector alive and nobody else holds it, so its texts can be moved
    // out.
    for (TraceMessage& message : Messages()) texts.push_back(std::move(message.text));
    return texts;
}

std::size_t TraceCapture::Count(std::uint32_t level, std::string_view text) const {
    const std::vector<TraceMessage> messages = Messages();
    return static_cast<std::size_t>(std::count_if(messages.begin(), messages.end(), [&](const TraceMessage& m) {
        return m.level == level && m.text == text;
    }));
}

DriverReply DriverReply::Done(std::vector<std::uint8_t> response, std::uint32_t status) {
    DriverReply reply;
    reply.response = std::move(response);
    reply.status = status;
    return reply;
}

DriverReply DriverReply::NotDone(std::uint32_t status) {
    DriverReply reply;
    reply.result = 0;
    reply.status = status;
    return reply;
}

DriverReply DriverReply::Throws() {
    DriverReply reply;
    reply.raise = true;
    return reply;
}

DriverRecorder::DriverRecorder() { Install(); }

DriverRecorder::~DriverRecorder() { Uninstall(); }

// The context is this object's address, so the recorder must not be destroyed while it is still
// the handler; the destructor sees to that through Uninstall.
void DriverRecorder::Install() { Q52Sim_SetHandler(&DriverRecorder::Handle, this); }

// Removes the handler only while it is still this recorder's: if recorder B was installed after A,
// destroying A leaves B in place.
void DriverRecorder::Uninstall() {
    Q52SIM_HANDLER handler = nullptr;
    void* context = nullptr;
    Q52Sim_GetHandler(&handler, &context);
    if (handler == &DriverRecorder::Handle && context == this) Q52Sim_SetHandler(nullptr, nullptr);
}

void DriverRecorder::SetDefault(DriverReply reply) {
    const std::lock_guard lock(mutex_);
    default_ = std::move(reply);
}

void DriverRecorder::OnCommand(std::uint32_t command, DriverReply reply) {
    OnCommand(command, std::vector<DriverReply>{std::move(reply)});
}

// The replies answer successive calls of the command, and the last one repeats; an empty list
// removes the entry, so no stored list is ever empty.
void DriverRecorder::OnCommand(std::uint32_t command, std::vector<DriverReply> replies) {
    const std::lock_guard lock(mutex_);
    if (replies.empty()) {
        byCommand_.erase(command);
    } else {
        byCommand_[command] = std::move(replies);
    }
    // Counting starts again, so a new list begins at its first reply even if the command was sent
    // before.
    commandCalls_.erase(command);
}

// The index counts calls of all commands together, from 0 since the last Reset.
void DriverRecorder::OnCall(std::size_t index, DriverReply reply) {
    const std::lock_guard lock(mutex_);
    byIndex_[index] = std::move(reply);
}

void DriverRecorder::SetScript(DriverScript script) {
    const std::lock_guard lock(mutex_);
    script_ = std::move(script);
}

std::vector<DriverCall> DriverRecorder::Calls() const {
    const std::lock_guard lock(mutex_);
    return calls_;
}

std::vector<DriverCall> DriverRecorder::CallsOf(std::uint32_t command) const {
    const std::lock_guard lock(mutex_);
    std::vector<DriverCall> calls;
    std::copy_if(calls_.begin(), calls_.end(), std::back_inserter(calls),
                 [&](const DriverCall& c) { return c.command == command; });
    return calls;
}

std::size_t DriverRecorder::CallCount() const {
    const std::lock_guard lock(mutex_);
    return calls_.size();
}

// Forgets calls and replies but leaves the handler installed; indexes for OnCall start at 0 again.
void DriverRecorder::Reset() {
    const std::lock_guard lock(mutex_);
    calls_.clear();
    default_ = DriverReply{};
    byCommand_.clear();
    commandCalls_.clear();
    byIndex_.clear();
    script_ = nullptr;
}

// Called with mutex_ held, after the call has been recorded.
DriverReply DriverRecorder::Choose(const DriverCall& call) {
    const std::size_t index = calls_.size() - 1;
    // Counted before the lookup by index, so a call answered through OnCall still uses up a place
    // in its command's list: with replies {A, B} and the first call answered by index, the second
    // gets B.
    const std::size_t nthOfCommand = commandCalls_[call.command]++;
    if (const auto at = byIndex_.find(index); at != byIndex_.end()) return at->second;
    if (const auto at = byCommand_.find(call.command); at != byCommand_.end()) {
        const std::vector<DriverReply>& replies = at->second;
        // With two replies the third call has nthOfCommand 2, and min(2, 1) picks the last. The
        // list is not empty, so size() - 1 cannot wrap.
        return replies[std::min(nthOfCommand, replies.size() - 1)];
    }
    return default_;
}

void DriverRecorder::Handle(void* context, const Q52SIM_CALL* call, Q52SIM_REPLY* reply) {
    auto& self = *static_cast<DriverRecorder*>(context);

    // The request and address bytes are copied because the record outlives this call, while the
    // pointers belong to the caller.
    DriverCall copy;
    if (call->mac != nullptr) {
        std::memcpy(copy.mac.data(), call->mac, copy.mac.size());
        copy.macPresent = true;
    }
    copy.command = call->command;
    copy.window = call->window;
    copy.arg4 = call->arg4;
    copy.arg5 = call->arg5;
    if (call->request != nullptr) copy.request.assign(call->request, call->request + call->requestSize);
    copy.requestSize = call->requestSize;
    copy.responseSize = call->responseSize;

    DriverReply chosen;
    DriverScript script;
    {
        const std::lock_guard lock(self.mutex_);
        self.calls_.push_back(copy);
        chosen = self.Choose(copy);
        // Copied under the lock, so a SetScript from another thread cannot replace the function
        // while it runs.
        script = self.script_;
    }
    // Outside the lock: a script may read the recorder.
    if (script) script(copy, chosen);
    // By now the call is recorded, so Calls() shows it too; neither the response buffer nor the
    // reply has been written.
    if (chosen.raise) throw DriverFault();

    // Cut to the caller's buffer, while bytesReturned by default tells the full length: 8 response
    // bytes for a 4-byte buffer copy 4 and report 8.
    const std::size_t written = std::min<std::size_t>(chosen.response.size(), call->responseSize);
    if (call->response != nullptr && written != 0) std::memcpy(call->response, chosen.response.data(), written);
    reply->result = chosen.result;
    reply->bytesReturned = chosen.bytesReturned.value_or(static_cast<std::uint32_t>(chosen.response.size()));
    reply->status = chosen.status;
}

// The recorder is installed after Q52Sim_Reset, so it is the handler whatever that reset does to
// the earlier registration.
void StandInTest::SetUp() {
    KetraSim_Reset();
    NomixSim_Reset();
    NomixSim_SetSink(NOMIX_SIM_SINK_CAPTURE, nullptr);
    Q52Sim_Reset();
    driver_.Reset();
    driver_.Install();
}

// The wait comes first, while the handler is still set. The handler is then removed whoever
// installed it, so driver_'s own Uninstall later finds nothing to remove.
void StandInTest::TearDown() {
    KetraSim_WaitIdle();
    Q52Sim_SetHandler(nullptr, nullptr);
}

}  // namespace vellox::test
