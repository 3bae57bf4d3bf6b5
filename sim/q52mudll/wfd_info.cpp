// The simulated adapter's WFD information (see wfd_info.h), and the control
// functions that switch WFD on and off and set its answers.
#include "wfd_info.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <mutex>
#include <vector>

namespace q52sim {
namespace {

// Driver statuses of the simulated adapter's refusals (Vellox maps both to
// TOVAL_E_INVALID_PARAMETER).
constexpr std::uint32_t kStatusBadRequest = 0x8004535Fu;
constexpr std::uint32_t kStatusResponseTooSmall = 0x80045390u;

constexpr std::uint32_t kLengthWord = 4;
constexpr std::uint32_t kTrailer = 4;

constexpr std::uint32_t kStatusSize = Q52SIM_WFD_STATUS_SIZE;
constexpr std::uint32_t kVersionSize = Q52SIM_WFD_VERSION_SIZE;
constexpr std::uint32_t kCapabilitiesSize = Q52SIM_WFD_CAPABILITIES_SIZE;

struct WfdInfo {
    std::mutex mutex;
    std::vector<std::uint8_t> ies;
    bool enabled = true;
    // Answers set through the control interface in place of the built-in
    // ones; empty: the built-in answer.
    std::vector<std::uint8_t> version;
    std::vector<std::uint8_t> capabilities;
};

// Created on first use and never destroyed, like the driver's own state.
WfdInfo& Info() {
    static WfdInfo* info = new WfdInfo();
    return *info;
}

// Writes `size` bytes of answer, or refuses when the caller's response
// buffer cannot hold them.
bool Answer(const Q52SIM_CALL& call, Q52SIM_REPLY& reply, const std::uint8_t* bytes, std::uint32_t size) {
    if (call.response == nullptr || call.responseSize < size) {
        reply.status = kStatusResponseTooSmall;
        return false;
    }
    std::memcpy(call.response, bytes, size);
    reply.bytesReturned = size;
    return true;
}

}  // namespace

void SetWfdIes(const Q52SIM_CALL& call, Q52SIM_REPLY& reply) {
    std::uint32_t length = 0;
    if (call.request == nullptr || call.requestSize < kLengthWord + kTrailer) {
        reply.status = kStatusBadRequest;
        return;
    }
    std::memcpy(&length, call.request, sizeof(length));
    if (length > call.requestSize - kLengthWord - kTrailer) {
        reply.status = kStatusBadRequest;
        return;
    }
    WfdInfo& info = Info();
    const std::lock_guard lock(info.mutex);
    info.ies.assign(call.request + kLengthWord, call.request + kLengthWord + length);
}

void GetWfdIes(const Q52SIM_CALL& call, Q52SIM_REPLY& reply) {
    WfdInfo& info = Info();
    const std::lock_guard lock(info.mutex);
    const auto length = static_cast<std::uint32_t>(info.ies.size());
    // Built from a local length word rather than written through data():
    // g++ -O3 otherwise sees a possible null store (-Wnull-dereference).
    std::uint8_t lengthWord[kLengthWord] = {};
    std::memcpy(lengthWord, &length, sizeof(length));
    std::vector<std::uint8_t> answer(std::begin(lengthWord), std::end(lengthWord));
    answer.insert(answer.end(), info.ies.begin(), info.ies.end());
    Answer(call, reply, answer.data(), static_cast<std::uint32_t>(answer.size()));
}

void GetWfdStatus(const Q52SIM_CALL& call, Q52SIM_REPLY& reply) {
    std::uint8_t status[kStatusSize] = {};
    {
        WfdInfo& info = Info();
        const std::lock_guard lock(info.mutex);
        status[0] = info.enabled ? 1 : 0;
    }
    if (call.mac != nullptr) std::memcpy(status + 1, call.mac, 6);
    Answer(call, reply, status, sizeof(status));
}

void GetWfdVersion(const Q52SIM_CALL& call, Q52SIM_REPLY& reply) {
    std::uint8_t version[kVersionSize] = {Q52SIM_WFD_VERSION_MAJOR, 0, Q52SIM_WFD_VERSION_MINOR, 0};
    {
        WfdInfo& info = Info();
        const std::lock_guard lock(info.mutex);
        if (!info.version.empty()) std::copy(info.version.begin(), info.version.end(), version);
    }
    Answer(call, reply, version, sizeof(version));
}

void GetWfdCapabilities(const Q52SIM_CALL& call, Q52SIM_REPLY& reply) {
    // A WFD Device Information subelement (identifier 0, length 6, fields
    // big-endian as on the air): device information, session management
    // control port, maximum throughput in Mbit/s. The rest is zero.
    std::uint8_t capabilities[kCapabilitiesSize] = {};
    const std::uint8_t deviceInformation[] = {
        0x00, 0x00, 0x06,                                                // identifier, length
        0x00, 0x10,                                                      // source, session available
        Q52SIM_WFD_CONTROL_PORT >> 8, Q52SIM_WFD_CONTROL_PORT & 0xFF,    // RTSP port
        Q52SIM_WFD_MAX_THROUGHPUT >> 8, Q52SIM_WFD_MAX_THROUGHPUT & 0xFF,
    };
    std::memcpy(capabilities, deviceInformation, sizeof(deviceInformation));
    {
        WfdInfo& info = Info();
        const std::lock_guard lock(info.mutex);
        if (!info.capabilities.empty()) {
            std::fill(std::begin(capabilities), std::end(capabilities), std::uint8_t{0});
            std::copy(info.capabilities.begin(), info.capabilities.end(), capabilities);
        }
    }
    Answer(call, reply, capabilities, sizeof(capabilities));
}

void ResetWfdInfo() {
    WfdInfo& info = Info();
    const std::lock_guard lock(info.mutex);
    info.ies.clear();
    info.enabled = true;
    info.version.clear();
    info.capabilities.clear();
}

}  // namespace q52sim

extern "C" SIM_API void Q52Sim_SetWfdEnabled(int enabled) {
    q52sim::WfdInfo& info = q52sim::Info();
    const std::lock_guard lock(info.mutex);
    info.enabled = enabled != 0;
}

extern "C" SIM_API void Q52Sim_SetWfdVersion(const uint8_t version[4]) {
    q52sim::WfdInfo& info = q52sim::Info();
    const std::lock_guard lock(info.mutex);
    if (version == nullptr) {
        info.version.clear();
        return;
    }
    info.version.assign(version, version + q52sim::kVersionSize);
}

extern "C" SIM_API void Q52Sim_SetWfdCapabilities(const uint8_t* capabilities, uint32_t size) {
    q52sim::WfdInfo& info = q52sim::Info();
    const std::lock_guard lock(info.mutex);
    const uint32_t kept = capabilities == nullptr ? 0 : std::min(size, q52sim::kCapabilitiesSize);
    info.capabilities.assign(capabilities, capabilities + kept);
    // An all-zero answer is still an answer of its own.
    if (info.capabilities.empty()) info.capabilities.assign(1, 0);
}

extern "C" SIM_API int Q52Sim_SetWfdIes(const uint8_t* ies, uint32_t size) {
    if (size > 4344u || (size != 0 && ies == nullptr)) return 0;
    q52sim::WfdInfo& info = q52sim::Info();
    const std::lock_guard lock(info.mutex);
    info.ies.assign(ies, ies + size);
    return 1;
}
