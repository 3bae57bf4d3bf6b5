// The simulated adapter's settings: the last request bytes of each setting
// command, the answer to the QoS command derived from its request, and the
// DCM capability value, with their part of the control interface.
#include "settings.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

namespace q52sim {
namespace {

constexpr std::uint32_t kInitialDcmCapability = 0;

struct Settings {
    std::mutex mutex;  // guards everything below
    std::map<std::uint32_t, std::vector<std::uint8_t>> lastRequest;
    std::uint32_t dcmCapability = kInitialDcmCapability;
};

// Created on first use and never destroyed, like the rest of the stand-in.
Settings& TheSettings() {
    static Settings* settings = new Settings();
    return *settings;
}

void Keep(const Q52SIM_CALL& call) {
    Settings& settings = TheSettings();
    const std::lock_guard lock(settings.mutex);
    std::vector<std::uint8_t>& kept = settings.lastRequest[call.command];
    if (call.request == nullptr) {
        kept.clear();
        return;
    }
    // A setting sent again as it stands is not written again: kept bytes
    // that only ever get read stay in every processor's cache.
    if (kept.size() == call.requestSize && std::equal(kept.begin(), kept.end(), call.request)) return;
    kept.assign(call.request, call.request + call.requestSize);
}

}  // namespace

void KeepSetting(const Q52SIM_CALL& call, Q52SIM_REPLY&) { Keep(call); }

void AnswerQos(const Q52SIM_CALL& call, Q52SIM_REPLY& reply) {
    Keep(call);
    if (call.response == nullptr) return;
    // Each request byte complemented: an answer that is plainly the driver's
    // and plainly about this request. Request bytes that were not sent read
    // as zero.
    const std::uint32_t size = std::min(Q52SIM_QOS_ANSWER_SIZE, call.responseSize);
    for (std::uint32_t i = 0; i < size; ++i) {
        const std::uint8_t sent = call.request != nullptr && i < call.requestSize ? call.request[i] : 0;
        call.response[i] = static_cast<std::uint8_t>(~sent);
    }
    reply.bytesReturned = size;
}

void AnswerDcmCapability(const Q52SIM_CALL& call, Q52SIM_REPLY& reply) {
    std::uint32_t value = 0;
    {
        Settings& settings = TheSettings();
        const std::lock_guard lock(settings.mutex);
        value = settings.dcmCapability;
    }
    if (call.response == nullptr || call.responseSize < sizeof(value)) return;
    std::memcpy(call.response, &value, sizeof(value));
    reply.bytesReturned = sizeof(value);
}

void ResetSettings() {
    Settings& settings = TheSettings();
    const std::lock_guard lock(settings.mutex);
    settings.lastRequest.clear();
    settings.dcmCapability = kInitialDcmCapability;
}

}  // namespace q52sim

extern "C" {

SIM_API uint32_t Q52Sim_GetLastSetting(uint32_t command, void* buffer, uint32_t size) {
    q52sim::Settings& settings = q52sim::TheSettings();
    const std::lock_guard lock(settings.mutex);
    const auto kept = settings.lastRequest.find(command);
    if (kept == settings.lastRequest.end()) return 0;
    const auto count = static_cast<std::uint32_t>(kept->second.size());
    if (buffer != nullptr && count != 0) std::memcpy(buffer, kept->second.data(), std::min(size, count));
    return count;
}

SIM_API void Q52Sim_SetDcmCapable(uint32_t value) {
    q52sim::Settings& settings = q52sim::TheSettings();
    const std::lock_guard lock(settings.mutex);
    settings.dcmCapability = value;
}

SIM_API uint32_t Q52Sim_GetDcmCapable(void) {
    q52sim::Settings& settings = q52sim::TheSettings();
    const std::lock_guard lock(settings.mutex);
    return settings.dcmCapability;
}

}  // extern "C"
