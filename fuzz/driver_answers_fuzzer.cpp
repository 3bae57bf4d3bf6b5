// Harness: a hostile driver. Every command of a sequence of operations is
// answered from the fuzzer's bytes: the boolean, the status, the byte count,
// the response bytes, and for the two lists chunk heads and more-follows
// flags over as many requests as the library makes (raw heads, or chunks of
// a list that adds up, served in pieces of any size).
//
// What must hold, besides that nothing reads or writes out of bounds:
// - every command goes to the peer-to-peer adapter with exactly the request
//   bytes of its operation and zeros after them;
// - every result is a code of the operation's table;
// - a list handed out is the bytes the driver sent, of the size reported; an
//   IE block is the driver's IE bytes; the capabilities block is made of the
//   three answers; the QoS answer replaces the caller's record only when it
//   had 136 bytes; the DCM answer is written only when the call was made;
// - a refused call hands out nothing;
// - no block of the library stays outstanding, no adapter list is kept, and
//   every lock is free after each input.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <stdexcept>
#include <vector>

#include <sim/ketra_sim.h>
#include <sim/q52_sim.h>
#include <vellox/vellox.h>

#include "outside/commands.h"
#include "support/fuzz_support.h"
#include "support/unwritten.h"

using namespace vellox::fuzz;
using vellox::kCommandBufferSize;
using vellox::test::kUnwritten;

// Each input is turned into a short run of library operations, and the same byte stream also
// drives Answer, the handler that plays the driver while an operation runs. An operation first
// stores in g_driver the request bytes it expects, then calls the library. Answer checks each
// request against them, replies from the input and records the reply. When the library returns,
// the operation works out from those records what the result must be. The operation must call
// Begin before the library, because records and expected bytes are kept per operation.
VELLOX_FUZZ_BOUNDED_ALLOCATIONS()

namespace {

constexpr std::uint32_t kChunkHead = 12;
// Largest payload that fits in a response after the 12-byte chunk head. CoherentChunk never
// exceeds it, and Answer does not collect a chunk announced as longer, which keeps its copy inside
// the response buffer.
constexpr std::uint32_t kMaxChunk = kCommandBufferSize - kChunkHead;
constexpr unsigned kCallsPerOperation = 64;  // then the driver answers "not made"
constexpr unsigned kOperationsPerInput = 8;
constexpr std::uint8_t kPanMac[6] = {0x02, 0x50, 0x41, 0x4e, 0x00, 0x01};  // the stand-in's default PAN adapter
constexpr std::uint32_t kNoFetch = 0x80045362;

enum Command : std::uint32_t {
    kDiscoveredList = 1212,
    kSetIes = 1213,
    kGetIes = 1214,
    kConnectedList = 1215,
    kStatus = 1218,
    kCapabilities = 1219,
    kDiscovery = 1221,
    kVersion = 1223,
    kSetQos = 1239,
    kDeleteQos = 1240,
    kLowLatency = 1241,
    kDcm = 1243,
};

// Copies instead of casting, because list entries can start at any offset, so the address may be
// unaligned. The caller must make sure that four bytes are readable.
std::uint32_t U32At(const std::uint8_t* at) {
    std::uint32_t v = 0;
    std::memcpy(&v, at, sizeof v);
    return v;
}

void PutU32(std::uint8_t* at, std::uint32_t v) { std::memcpy(at, &v, sizeof v); }

// One driver call as answered.
struct Call {
    std::uint32_t command = 0;
    bool made = false;
    std::uint32_t bytesReturned = 0;
    std::vector<std::uint8_t> response;  // the whole response buffer after the answer
};

// State shared by the running operation and the Answer callback. The calls and the expected
// request are reset by Begin for each operation. The maps outlive an operation and are renewed by
// a request whose start flag is 1, and the whole struct is replaced for each input.
struct Driver {
    Input* in = nullptr;
    std::vector<Call> calls;                      // of the current operation
    std::vector<std::uint8_t> expectedRequest;    // prefix every request of the operation must carry
    std::int32_t listOption = 0;
    std::map<std::uint32_t, std::vector<std::uint8_t>> served;    // chunk bytes of the fetch in progress
    std::map<std::uint32_t, std::vector<std::uint8_t>> coherent;  // a list that adds up, being served
    std::map<std::uint32_t, std::size_t> coherentAt;
};

Driver g_driver;

// A list block whose entry lengths add up (discovered) or a count and
// records (connected), from the input.
std::vector<std::uint8_t> BuildList(std::uint32_t command, Input& in) {
    std::vector<std::uint8_t> list;
    if (command == kDiscoveredList) {
        // Now and then a list of 999 or 1000 entries of four bytes each: the
        // caller-facing operation's limit on the device count.
        const std::uint8_t kind = in.Byte();
        // Kind 15 gives 999 entries and kind 31 gives 1000, the two sides of the limit. A kind
        // whose remainder by 16 is not 15 gives 0 to 4 entries, so 7 gives 2.
        const std::uint32_t count = kind % 16 == 15 ? 999 + kind / 16 % 2 : kind % 5;
        list.resize(8);
        PutU32(list.data(), count);
        for (std::uint32_t i = 0; i < count; ++i) {
            // The length counts its own four bytes, so 4 is an entry without payload. Ordinary
            // entries take 4 to 1503 bytes, which can make a list span several chunks.
            const std::uint32_t length = count >= 999 ? 4 : 4 + in.U16() % 1500;
            const std::size_t at = list.size();
            list.resize(at + length);
            PutU32(list.data() + at, length);
            // At most 16 payload bytes come from the input and the rest stay zero from the resize,
            // so a long entry does not use up the bytes that later choices need.
            in.Into(list.data() + at + 4, std::min<std::size_t>(length - 4, 16));
        }
        // The trailer of 136 bytes and the 8 bytes in front make the 144 that EntriesAddUp starts
        // from. A list with no entries is therefore exactly 144 bytes long.
        list.resize(list.size() + 136);
    } else {
        // The device count is the only field the library reads: any value,
        // whatever the records that follow.
        const std::uint32_t records = in.Byte() % 8;
        list.resize(4 + 44 * std::size_t{records});
        in.Into(list.data() + 4, list.size() - 4);
        // Written after the records, so that the count is either the true one or an arbitrary
        // value that the records do not support.
        PutU32(list.data(), in.Bit() ? records : SizeValue(in));
    }
    return list;
}

// The answer a driver of good will would give, from the input.
void NaturalAnswer(const Q52SIM_CALL& call, Q52SIM_REPLY& reply, Input& in) {
    std::uint8_t* r = call.response;
    switch (call.command) {
        case kGetIes: {
            // The remainder is at most the buffer size minus 4, so the length field and the IE
            // bytes it announces always fit in the response together.
            const std::uint32_t length = in.U16() % (kCommandBufferSize - 3);
            PutU32(r, length);
            in.Into(r + 4, std::min<std::uint32_t>(length, 64));
            reply.bytesReturned = 4 + length;
            break;
        }
        case kStatus:
            r[0] = in.Byte();
            in.Into(r + 1, 35);
            reply.bytesReturned = 36;
            break;
        case kVersion:
            in.Into(r, 4);
            reply.bytesReturned = 4;
            break;
        case kCapabilities:
            in.Into(r, 32);
            // The full 1044 bytes are reported though only 32 are filled from the input. The
            // others keep what the buffer held, and the check still works because Answer records
            // the whole buffer as it stands.
            reply.bytesReturned = 1044;
            break;
        case kSetQos:
            in.Into(r, 136);
            reply.bytesReturned = 136;
            break;
        case kDcm:
            PutU32(r, in.U32());
            reply.bytesReturned = 4;
            break;
        default:
            break;
    }
}

// The next chunk of a list that adds up; a start flag begins a new one.
void CoherentChunk(const Q52SIM_CALL& call, Q52SIM_REPLY& reply, Input& in) {
    const bool start = U32At(call.request) == 1;
    auto& list = g_driver.coherent[call.command];
    auto& at = g_driver.coherentAt[call.command];
    if (start) {
        list = BuildList(call.command, in);
        at = 0;
    } else if (at >= list.size()) {
        reply.result = 0;
        reply.status = kNoFetch;
        return;
    }
    // The chunk is at least one byte, so every answer moves the fetch forward. For a list of 144
    // bytes, a draw of 99 gives a chunk of 100 with the flag 1. Another 99 is cut to the remaining
    // 44 with the flag 0, and 56 bytes are reported.
    const std::size_t chunk = std::min<std::size_t>(1 + in.U16() % kMaxChunk, list.size() - at);
    PutU32(call.response, static_cast<std::uint32_t>(list.size()));
    PutU32(call.response + 4, static_cast<std::uint32_t>(chunk));
    PutU32(call.response + 8, at + chunk < list.size() ? 1u : 0u);
    std::memcpy(call.response + kChunkHead, list.data() + at, chunk);
    at += chunk;
    reply.bytesReturned = static_cast<std::uint32_t>(kChunkHead + chunk);
}

// Runs inside the library's call, before any answer is written. The expected request is a prefix
// and the rest of the buffer must be zero, so together the two checks cover every request byte and
// would show leftovers of an earlier command.
void CheckRequest(const Q52SIM_CALL& call) {
    FUZZ_REQUIRE(call.mac != nullptr && std::memcmp(call.mac, kPanMac, 6) == 0, "command sent to the PAN adapter");
    FUZZ_REQUIRE(call.requestSize == kCommandBufferSize && call.responseSize == kCommandBufferSize, "whole buffers passed");
    FUZZ_REQUIRE(call.window == nullptr && call.arg4 == 0 && call.arg5 == 3, "fixed arguments");
    std::vector<std::uint8_t> expected = g_driver.expectedRequest;
    if (call.command == kDiscoveredList || call.command == kConnectedList) {
        // The start flag is 1 on the first request of an operation's fetch.
        expected.assign(call.command == kDiscoveredList ? 8 : 4, 0);
        // Works because Answer records a call only after this check, so the request being checked
        // is not yet among the calls. The first request for a list must carry 1, and each later
        // one in the same operation must carry 0.
        const bool first = std::none_of(g_driver.calls.begin(), g_driver.calls.end(),
                                        [&](const Call& c) { return c.command == call.command; });
        PutU32(expected.data(), first ? 1u : 0u);
        if (call.command == kDiscoveredList) std::memcpy(expected.data() + 4, &g_driver.listOption, 4);
    }
    FUZZ_REQUIRE(std::equal(expected.begin(), expected.end(), call.request), "the operation's request bytes");
    FUZZ_REQUIRE(std::all_of(call.request + expected.size(), call.request + kCommandBufferSize,
                             [](std::uint8_t b) { return b == 0; }),
                 "nothing after the request bytes");
}

void Answer(void*, const Q52SIM_CALL* callPointer, Q52SIM_REPLY* reply) {
    const Q52SIM_CALL& call = *callPointer;
    CheckRequest(call);
    Input& in = *g_driver.in;
    Call record;
    record.command = call.command;
    // Bounds the exchange when the answers keep announcing more chunks. No input byte is taken
    // here, so the bytes left over serve the operations that follow.
    if (g_driver.calls.size() >= kCallsPerOperation) {
        reply->result = 0;
        reply->status = kNoFetch;
    } else {
        // Remainders 0 to 6 choose the kind of answer: refused, thrown, raw bytes, raw chunk head,
        // coherent list, natural answer, or natural answer with an arbitrary status. Outside the
        // two list commands, 4 falls through to the natural answer.
        switch (in.Byte() % 7) {
            case 0:
                reply->result = 0;
                reply->status = StatusValue(in);
                break;
            case 1:
                // The throw skips the recording at the end of the function, so the call is stored
                // here first. Its made flag is still false, and the operations therefore expect
                // the same outcome as for a refused call.
                record.response.assign(call.response, call.response + kCommandBufferSize);
                g_driver.calls.push_back(record);
                throw std::runtime_error("driver fault");
            case 2: {
                // Any non-zero result counts as made, negative ones too: the byte 0xFF becomes -1
                // and is made, 0 is not. A call that was not made can thus still leave bytes in
                // the response.
                reply->result = static_cast<std::int8_t>(in.Byte());
                reply->status = StatusValue(in);
                const std::size_t n = in.Into(call.response, in.U16() % (kCommandBufferSize + 1));
                // The reported count is either the number of bytes written or an arbitrary value,
                // so it may promise more or less than the response really holds.
                reply->bytesReturned = in.Bit() ? static_cast<std::uint32_t>(n) : SizeValue(in);
                break;
            }
            case 3: {
                const std::uint32_t chunk = SizeValue(in);
                PutU32(call.response, SizeValue(in));
                PutU32(call.response + 4, chunk);
                // The more-follows field also takes the value 2, which is neither of the two
                // values that CoherentChunk sends.
                PutU32(call.response + 8, in.Byte() % 3);
                const std::size_t n = in.Into(call.response + kChunkHead, std::min(chunk, kMaxChunk));
                reply->status = StatusValue(in);
                // Reports the bytes really supplied, which can be fewer than the chunk length in
                // the head when that length is too large or the input runs out.
                reply->bytesReturned = static_cast<std::uint32_t>(kChunkHead + n);
                break;
            }
            case 4:
                if (call.command == kDiscoveredList || call.command == kConnectedList) {
                    CoherentChunk(call, *reply, in);
                    break;
                }
                [[fallthrough]];
            case 5:
                NaturalAnswer(call, *reply, in);
                break;
            default:
                NaturalAnswer(call, *reply, in);
                reply->status = StatusValue(in);
                break;
        }
    }
    record.made = reply->result != 0;
    record.bytesReturned = reply->bytesReturned;
    record.response.assign(call.response, call.response + kCommandBufferSize);
    // What a list fetch copies: the chunk that the head announces, as far as
    // a response can carry one.
    if (record.made && (call.command == kDiscoveredList || call.command == kConnectedList)) {
        auto& served = g_driver.served[call.command];
        // A start request that was made drops the bytes of the previous fetch, whichever operation
        // began it. Without this, CheckList would compare a new list with old and new bytes joined
        // together.
        if (U32At(call.request) == 1) served.clear();
        const std::uint32_t chunk = U32At(call.response + 4);
        if (chunk <= kMaxChunk) served.insert(served.end(), call.response + kChunkHead, call.response + kChunkHead + chunk);
    }
    g_driver.calls.push_back(std::move(record));
}

// Searches from the newest call backwards and returns null when the command was not sent. The
// pointer leads into g_driver.calls, so it must not be used after the next Begin or another
// recorded call.
const Call* LastCall(std::uint32_t command) {
    for (auto it = g_driver.calls.rbegin(); it != g_driver.calls.rend(); ++it) {
        if (it->command == command) return &*it;
    }
    return nullptr;
}

// A call that ended in a thrown fault counts as not made. With no calls at all the result is true.
bool AllMade() {
    return std::all_of(g_driver.calls.begin(), g_driver.calls.end(), [](const Call& c) { return c.made; });
}

// Must come before the library call, since CheckRequest reads the expected bytes during it. With
// the default argument the whole request has to be zero, except for the list commands, where
// CheckRequest builds its own prefix.
void Begin(std::vector<std::uint8_t> request = {}) {
    g_driver.calls.clear();
    g_driver.expectedRequest = std::move(request);
}

// A pointer value that the library must not write: sentinels in out-values.
template <typename T>
T* Sentinel() {
    alignas(16) static std::uint8_t storage[16];
    return reinterpret_cast<T*>(storage);
}

// The entry lengths of a discovered list make its size.
bool EntriesAddUp(const std::vector<std::uint8_t>& block) {
    if (block.size() < 144) return false;
    std::uint64_t sum = 144;
    std::uint64_t at = 8;
    for (std::uint32_t i = 0, n = U32At(block.data()); i < n; ++i) {
        if (at + 4 > block.size()) return false;
        const std::uint32_t length = U32At(block.data() + at);
        // An entry shorter than its own length field is refused. A length of 0 would otherwise
        // leave the position where it is and read the same field again.
        if (length < 4) return false;
        sum += length;
        at += length;
        if (sum > block.size()) return false;
    }
    return sum == block.size();
}

// Takes over the list: the contents are copied out for the checks and the block is then released,
// so the caller must not touch the list afterwards. The release is needed for the count of
// outstanding blocks to be zero after the operation.
void CheckList(std::uint32_t command, const void* list, std::uint32_t size, bool callerFacing) {
    const std::vector<std::uint8_t> block = TouchBlock(list, size);
    FUZZ_REQUIRE(block == g_driver.served[command], "a list handed out is the bytes the driver sent");
    if (command == kDiscoveredList) FUZZ_REQUIRE(EntriesAddUp(block), "a discovered list handed out adds up");
    if (callerFacing) {
        // The size is tested first so that the count is not read from a block shorter than four
        // bytes.
        FUZZ_REQUIRE(size >= 4 && U32At(block.data()) < 1000, "a list handed out has fewer than 1000 devices");
    }
    FUZZ_REQUIRE(WifiPanApiReleaseWfdMemory(const_cast<void*>(list)) == TOVAL_S_OK, "release");
}

void DiscoveredList(Input& in) {
    g_driver.listOption = static_cast<std::int32_t>(in.U32());
    Begin();
    OVARN_WIFI_HEADER header{156, 144};
    auto* list = Sentinel<OVARN_PAN_DISC_WFD_DEVICE_DATA_LIST_V155>();
    std::uint32_t size = kUnwritten;
    const VELLOX_RESULT r = WifiPanGetDiscoveredWfdDeviceList(&header, &list, &size, g_driver.listOption);
    RequireCode(r, {TOVAL_S_OK, TOVAL_E_FAIL, TOVAL_E_OUT_OF_MEMORY, TOVAL_E_UNEXPECTED}, false, "discovered list");
    if (r == TOVAL_S_OK) {
        CheckList(kDiscoveredList, list, size, true);
    } else {
        FUZZ_REQUIRE(list == Sentinel<OVARN_PAN_DISC_WFD_DEVICE_DATA_LIST_V155>(), "a refused list hands out nothing");
    }
}

void DiscoveredListInternal(Input& in) {
    g_driver.listOption = static_cast<std::int32_t>(in.U32());
    Begin();
    auto* list = Sentinel<OVARN_PAN_DISC_WFD_DEVICE_DATA_LIST_V155>();
    std::uint32_t size = kUnwritten;
    const VELLOX_RESULT r = GetWFDDiscDeviceDataListInternal(0, &list, size, g_driver.listOption);
    RequireCode(r, {TOVAL_S_OK, TOVAL_E_FAIL, TOVAL_E_OUT_OF_MEMORY, TOVAL_E_UNEXPECTED}, false, "discovered fetch");
    if (r == TOVAL_S_OK) {
        // The device limit is not applied to the internal fetch, so a list of 1000 entries may be
        // handed out here, while DiscoveredList must refuse it.
        CheckList(kDiscoveredList, list, size, false);
    } else {
        // The internal fetch may set the pointer to null when it fails, whereas the caller-facing
        // operation has to leave it untouched.
        FUZZ_REQUIRE(list == nullptr || list == Sentinel<OVARN_PAN_DISC_WFD_DEVICE_DATA_LIST_V155>(),
                     "a refused fetch hands out nothing");
        FUZZ_REQUIRE(size == kUnwritten, "a refused fetch writes no size");
    }
}

void ConnectedList(Input&) {
    Begin();
    OVARN_WIFI_HEADER header{156, 56};
    auto* list = Sentinel<OVARN_PAN_WFD_CONNECTED_DEVICE_DATA_LIST_V145>();
    std::uint32_t size = kUnwritten;
    const VELLOX_RESULT r = WifiPanGetConnectedWfdDeviceList(&header, &list, &size);
    RequireCode(r, {TOVAL_S_OK, TOVAL_E_FAIL, TOVAL_E_OUT_OF_MEMORY, TOVAL_E_UNEXPECTED}, false, "connected list");
    if (r == TOVAL_S_OK) {
        // The limit applies to the count field alone, which BuildList may set to any value. Three
        // records under a count of 1000 must therefore not be handed out.
        CheckList(kConnectedList, list, size, true);
    } else {
        FUZZ_REQUIRE(list == Sentinel<OVARN_PAN_WFD_CONNECTED_DEVICE_DATA_LIST_V145>(),
                     "a refused list hands out nothing");
    }
}

void ConnectedListInternal(Input&) {
    Begin();
    auto* list = Sentinel<OVARN_PAN_WFD_CONNECTED_DEVICE_DATA_LIST_V145>();
    std::uint32_t size = kUnwritten;
    const VELLOX_RESULT r = GetWFDConnectedDevListInternal(0, &list, size);
    RequireCode(r, {TOVAL_S_OK, TOVAL_E_FAIL, TOVAL_E_OUT_OF_MEMORY, TOVAL_E_UNEXPECTED}, false, "connected fetch");
    if (r == TOVAL_S_OK) {
        CheckList(kConnectedList, list, size, false);
    } else {
        FUZZ_REQUIRE(list == Sentinel<OVARN_PAN_WFD_CONNECTED_DEVICE_DATA_LIST_V145>() && size == kUnwritten,
                     "a refused fetch hands out nothing");
    }
}

void GetIes(Input&) {
    Begin();
    OVARN_WIFI_HEADER header{156, 100};
    void* ies = Sentinel<void>();
    std::uint32_t size = kUnwritten;
    const VELLOX_RESULT r = WifiPanGetWfdIes(&header, &ies, &size);
    RequireCode(r, {TOVAL_E_FAIL, TOVAL_E_UNEXPECTED, TOVAL_E_INVALID_RETURN_VALUE}, true, "WifiPanGetWfdIes");
    const Call* call = LastCall(kGetIes);
    FUZZ_REQUIRE(call != nullptr, "the IEs are asked for");
    FUZZ_REQUIRE(ies != Sentinel<void>(), "the IE pointer is written once the arguments are accepted");
    if (ies == nullptr) {
        // Only a call not made, an empty answer or one longer than the
        // response buffer hands out nothing.
        FUZZ_REQUIRE(!call->made || U32At(call->response.data()) == 0 || U32At(call->response.data()) > kCommandBufferSize - 4,
                     "an IE answer is handed out");
        return;
    }
    FUZZ_REQUIRE(call->made, "IEs only from a call that was made");
    const std::uint32_t length = U32At(call->response.data());
    // Fixing the length first also keeps the comparison below inside the recorded response,
    // because the IE bytes start at offset 4.
    FUZZ_REQUIRE(size == length && length <= kCommandBufferSize - 4, "the IE block has the driver's length");
    const std::vector<std::uint8_t> block = TouchBlock(ies, size);
    FUZZ_REQUIRE(std::equal(block.begin(), block.end(), call->response.begin() + 4), "the IE bytes are the driver's");
    FUZZ_REQUIRE(WifiPanApiReleaseWfdMemory(ies) == TOVAL_S_OK, "release");
}

void SetIes(Input& in) {
    OVARN_WIFI_HEADER header{156, 100};
    const std::uint32_t mode = in.Byte() % 3;
    const std::uint32_t size = 1 + in.U16() % 4344;
    std::vector<std::uint8_t> ies(size);
    in.Into(ies.data(), std::min<std::size_t>(size, 32));
    std::vector<std::uint8_t> request(8, 0);
    // Only mode 1 sends the elements. For a size of 10 the request is 18 bytes: the length in the
    // first four, the elements at 4 to 13, and four zeros. Modes 0 and 2 must send eight zeros.
    if (mode == 1) {
        request.resize(std::size_t{size} + 8, 0);
        PutU32(request.data(), size);
        std::copy(ies.begin(), ies.end(), request.begin() + 4);
    }
    Begin(std::move(request));
    const VELLOX_RESULT r =
        WifiPanSetWfdIes(&header, reinterpret_cast<OVARN_PAN_WFD_IES_V145*>(ies.data()), size, mode);
    RequireCode(r, {TOVAL_E_FAIL, TOVAL_E_UNEXPECTED}, true, "WifiPanSetWfdIes");
    FUZZ_REQUIRE(g_driver.calls.size() == 1, "one command");
}

void CapabilitiesAndStatus(Input&) {
    Begin();
    OVARN_WIFI_HEADER header{0, 0};
    void* block = Sentinel<void>();
    std::uint32_t size = kUnwritten;
    const VELLOX_RESULT r = WifiPanGetWfdCapabilitiesAndStatus(&header, &block, &size);
    RequireCode(r, {TOVAL_E_OUT_OF_MEMORY}, true, "WifiPanGetWfdCapabilitiesAndStatus");
    // One query that was not made is enough to refuse the whole block, even if the others were
    // answered.
    if (!AllMade()) {
        FUZZ_REQUIRE(r != TOVAL_S_OK && block == Sentinel<void>() && size == kUnwritten,
                     "a failed query hands out nothing");
        return;
    }
    FUZZ_REQUIRE(r == TOVAL_S_OK, "every query made: success");
    FUZZ_REQUIRE(size == 1084, "the block's size");
    const std::vector<std::uint8_t> got = TouchBlock(block, size);
    std::vector<std::uint8_t> expected(1084, 0);
    // Rebuilds one part from the recorded answer, cut to the reported count, the width of the part
    // and the buffer. A status answer of 5 bytes fills 1044 to 1048 and leaves the other 31 bytes
    // zero, while a report of 5000 is cut to 36.
    const auto place = [&](std::uint32_t command, std::size_t offset, std::size_t width) {
        const Call* call = LastCall(command);
        if (call == nullptr) return;
        const std::size_t n = std::min<std::size_t>({call->bytesReturned, width, kCommandBufferSize});
        std::copy_n(call->response.begin(), n, expected.begin() + static_cast<std::ptrdiff_t>(offset));
    };
    place(kCapabilities, 0, 1044);
    place(kStatus, 1044, 36);
    place(kVersion, 1080, 4);
    const Call* status = LastCall(kStatus);
    // A status answer that reports no bytes counts as not enabled, even if the first byte of the
    // response is set.
    const bool enabled = status != nullptr && status->bytesReturned != 0 && status->response[0] != 0;
    FUZZ_REQUIRE((LastCall(kCapabilities) != nullptr) == enabled, "capabilities asked for only when WFD is enabled");
    FUZZ_REQUIRE(got == expected, "the block is made of the three answers");
    FUZZ_REQUIRE(WifiPanApiReleaseWfdMemory(block) == TOVAL_S_OK, "release");
}

// The QoS and latency family and the parameter commands: the caller's
// record goes to the driver; only QoS set reads an answer back.
void Record(Input& in, std::uint32_t command, std::uint32_t recordSize) {
    // Up to 7 bytes follow the record and are counted in the header's size, but the expected
    // request holds the record alone. A delete record of 4 bytes with 3 extra has a header size of
    // 7 and must still send only 4.
    const std::uint32_t extra = in.Byte() % 8;
    std::vector<std::uint8_t> data(recordSize + extra);
    in.Into(data.data(), data.size());
    const std::vector<std::uint8_t> before = data;
    OVARN_WIFI_HEADER header{in.U32(), recordSize + extra};
    Begin(std::vector<std::uint8_t>(data.begin(), data.begin() + recordSize));
    VELLOX_RESULT r = 0;
    switch (command) {
        case kSetQos: r = WifiPanSetQosParameters(&header, data.data()); break;
        case kDeleteQos: r = WifiPanDeleteQosParameters(&header, data.data()); break;
        default: r = WifiPanSetLowLatencySync(&header, data.data()); break;
    }
    RequireCode(r, {TOVAL_E_INVALID_RETURN_VALUE}, true, "QoS family");
    FUZZ_REQUIRE(g_driver.calls.size() == 1, "one command");
    const Call& call = g_driver.calls.front();
    if (!call.made) {
        FUZZ_REQUIRE(r != TOVAL_S_OK && data == before, "a command not carried out fails and writes nothing");
        return;
    }
    if (command != kSetQos) {
        FUZZ_REQUIRE(r == TOVAL_S_OK && data == before, "a command carried out succeeds");
        return;
    }
    // Only the reported count decides. An answer of 135 or 137 bytes is refused and the caller's
    // record must stay as it was.
    if (call.bytesReturned != 136) {
        FUZZ_REQUIRE(r == TOVAL_E_INVALID_RETURN_VALUE && data == before, "an answer of the wrong size is refused");
        return;
    }
    FUZZ_REQUIRE(r == TOVAL_S_OK, "an answer of 136 bytes is taken");
    FUZZ_REQUIRE(std::equal(data.begin(), data.begin() + 136, call.response.begin()), "the answer is copied");
    FUZZ_REQUIRE(std::equal(data.begin() + 136, data.end(), before.begin() + 136), "bytes past 136 are kept");
}

void Dcm(Input&) {
    Begin();
    std::uint32_t capable = kUnwritten;
    const VELLOX_RESULT r = WifiPanWfdIsDCMCapable(&capable);
    RequireCode(r, {}, true, "WifiPanWfdIsDCMCapable");
    FUZZ_REQUIRE(g_driver.calls.size() == 1, "one command");
    const Call& call = g_driver.calls.front();
    if (!call.made) {
        FUZZ_REQUIRE(r != TOVAL_S_OK && capable == kUnwritten, "no answer from a call not made");
    } else {
        // Any non-zero value becomes 1, so a driver value of 5 is reported as 1. The value is
        // taken from the response whatever byte count the driver gave.
        FUZZ_REQUIRE(capable == (U32At(call.response.data()) != 0 ? 1u : 0u), "the answer folds the driver's value");
    }
}

void Discovery(Input& in) {
    std::vector<std::uint8_t> data(60);
    in.Into(data.data(), data.size());
    OVARN_WIFI_HEADER header{in.U32(), 60};
    Begin(data);
    const VELLOX_RESULT r = WifiPanInitiateWfdDiscovery(&header, data.data());
    RequireCode(r, {}, true, "WifiPanInitiateWfdDiscovery");
    FUZZ_REQUIRE(g_driver.calls.size() == 1, "one command");
    // Holds in both directions: an arbitrary status beside a call that was made must not turn into
    // a failure, and a call not made must not be reported as success.
    FUZZ_REQUIRE(g_driver.calls.front().made == (r == TOVAL_S_OK), "success exactly when carried out");
}

void Parameters(Input& in) {
    using Export = VELLOX_RESULT (*)(OVARN_WIFI_HEADER*, void*);
    constexpr std::array<Export, 6> kExports{
        WifiPanSetProbeRequestIndicationState, WifiPanSetPreferredListenChannel,
        WifiPanSetPreferredOperatingChannel,   WifiPanSetWfaSigmaStaSleep,
        WifiPanSetWfaSigmaGoNoaParameters,     WifiPanSetConfigGoOpppsParameters,
    };
    const Export call = kExports[in.Byte() % kExports.size()];
    const std::uint32_t size = in.U16() % (kCommandBufferSize + 1);
    // With a size of 0 one byte is still allocated, so the call gets a real pointer while the
    // header says 0 and the expected request is empty.
    std::vector<std::uint8_t> data(std::max<std::uint32_t>(size, 1));
    in.Into(data.data(), std::min<std::size_t>(size, 32));
    OVARN_WIFI_HEADER header{in.U32(), size};
    Begin(std::vector<std::uint8_t>(data.begin(), data.begin() + size));
    const VELLOX_RESULT r = call(&header, data.data());
    RequireCode(r, {}, true, "parameter command");
    FUZZ_REQUIRE(g_driver.calls.size() == 1, "one command");
    FUZZ_REQUIRE(g_driver.calls.front().made == (r == TOVAL_S_OK), "success exactly when carried out");
}

using Operation = void (*)(Input&);
// The input byte is reduced modulo the table's size, so an entry listed twice is chosen twice as
// often. Adding or reordering entries changes which operations a saved input runs.
constexpr std::array<Operation, 16> kOperations{
    DiscoveredList, DiscoveredListInternal, ConnectedList, ConnectedListInternal,
    GetIes,         SetIes,                 CapabilitiesAndStatus,
    [](Input& in) { Record(in, kSetQos, 136); },
    [](Input& in) { Record(in, kDeleteQos, 4); },
    [](Input& in) { Record(in, kLowLatency, 16); },
    Dcm,            Discovery,              Parameters,
    DiscoveredList, ConnectedList,          GetIes,
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    WifiPanInitializeVellox();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    ResetWorld();
    g_driver = Driver{};
    // Set after the reset, which clears the pointer. Answer dereferences it on every driver call,
    // so it must be in place before the first operation.
    g_driver.in = &in;
    Q52Sim_SetHandler(&Answer, nullptr);
    for (unsigned i = 0; i < kOperationsPerInput && !in.Empty(); ++i) {
        kOperations[in.Byte() % kOperations.size()](in);
        // Checked after each operation and not just at the end, so that a block left behind is
        // tied to the operation that left it.
        RequireBlocksOutstanding(0, "after an operation");
        RequireNoAdapterListsHeld("after an operation");
    }
    // Removed before returning because g_driver still points to the local Input, which ends with
    // this function.
    Q52Sim_SetHandler(nullptr, nullptr);
    RequireLocksFree("after the input");
    return 0;
}
