// The benchmarks' world: stand-in set-up and the two benchmark drivers.
#include "stand_in_world.h"

#include <algorithm>
#include <cstring>

#include <sim/ketra_sim.h>
#include <sim/nomix_sim.h>
#include <sim/q52_sim_device_lists.h>
#include <vellox/vellox.h>

#include "platform/bulk_memory.h"

namespace vellox::bench {
namespace {

constexpr std::uint32_t kListHead = 8;      // device count, 4 bytes passed through
constexpr std::uint32_t kListTrailer = 136;
constexpr std::uint32_t kChunkHead = 12;    // total, chunk size, more-follows
constexpr std::uint32_t kMaxChunk = Q52SIM_MAX_LIST_CHUNK;

std::uint32_t g_immediateValue = 1;

void AnswerAtOnce(const Q52SIM_CALL* call, Q52SIM_REPLY* reply, std::uint32_t value) {
    std::memcpy(call->response, &value, sizeof(value));
    reply->bytesReturned = sizeof(value);
}

void Immediate(void* context, const Q52SIM_CALL* call, Q52SIM_REPLY* reply) {
    AnswerAtOnce(call, reply, *static_cast<const std::uint32_t*>(context));
}

void PutU32(std::uint8_t* at, std::uint32_t value) { std::memcpy(at, &value, sizeof(value)); }

}  // namespace

void PrepareWorld() {
    NomixSim_SetSink(NOMIX_SIM_SINK_DISCARD, nullptr);
    KetraSim_Reset();
    Q52Sim_SetHandler(nullptr, nullptr);
    Q52Sim_Reset();
    static_cast<void>(WifiPanInitializeVellox());
}

void UseBuiltInDriver() { Q52Sim_SetHandler(nullptr, nullptr); }

void UseImmediateDriver(std::uint32_t value) {
    g_immediateValue = value;
    Q52Sim_SetHandler(&Immediate, &g_immediateValue);
}

// Entries of 384 to 416 bytes: a length word, then bytes that differ from
// entry to entry, so that no copy can be folded into a fill.
PreparedDiscoveredList::PreparedDiscoveredList(std::uint32_t devices) {
    std::vector<std::uint32_t> lengths(devices);
    std::uint32_t total = kListHead + kListTrailer;
    for (std::uint32_t i = 0; i < devices; ++i) {
        lengths[i] = 384 + (i * 7) % 33;
        total += lengths[i];
    }
    block_.assign(total, 0);
    PutU32(block_.data(), devices);
    std::uint32_t at = kListHead;
    for (std::uint32_t i = 0; i < devices; ++i) {
        PutU32(block_.data() + at, lengths[i]);
        for (std::uint32_t b = 4; b < lengths[i]; ++b) block_[at + b] = static_cast<std::uint8_t>(i + b);
        at += lengths[i];
    }
}

PreparedDiscoveredList::~PreparedDiscoveredList() {
    Q52SIM_HANDLER handler = nullptr;
    void* context = nullptr;
    Q52Sim_GetHandler(&handler, &context);
    if (context == this) Q52Sim_SetHandler(nullptr, nullptr);
}

void PreparedDiscoveredList::Install() { Q52Sim_SetHandler(&Serve, this); }

std::uint32_t PreparedDiscoveredList::Chunks() const { return (Size() + kMaxChunk - 1) / kMaxChunk; }

void PreparedDiscoveredList::Serve(void* context, const Q52SIM_CALL* call, Q52SIM_REPLY* reply) {
    auto* self = static_cast<PreparedDiscoveredList*>(context);
    if (call->command != Q52SIM_COMMAND_GET_DISCOVERED_LIST) {
        AnswerAtOnce(call, reply, 1);
        return;
    }
    std::uint32_t startFlag = 0;
    std::memcpy(&startFlag, call->request, sizeof(startFlag));
    if (startFlag != 0) self->position_ = 0;
    const std::uint32_t total = self->Size();
    const std::uint32_t chunk = std::min(kMaxChunk, total - self->position_);
    const std::uint32_t more = self->position_ + chunk < total ? 1u : 0u;
    PutU32(call->response, total);
    PutU32(call->response + 4, chunk);
    PutU32(call->response + 8, more);
    // A vector copy, as a driver's own would be: the compiler expands a
    // memcpy of a few kilobytes into a string move, which runs at about
    // half the speed into an unaligned destination such as this one.
    platform::CopyBytes(call->response + kChunkHead, self->block_.data() + self->position_, chunk);
    self->position_ += chunk;
    reply->bytesReturned = kChunkHead + chunk;
}

}  // namespace vellox::bench
