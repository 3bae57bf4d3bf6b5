// Harness: a hostile management library. The adapter lists it delivers are
// the fuzzer's bytes: counts above 20, records whose index field names no
// entry, any addresses, records laid out in the other list form; and its
// answers fail, succeed without a block, or fail with one. Between those
// lists the harness calls the five adapter exports with any count and index
// pointers, command operations that resolve the adapter, a list fetch for
// any adapter index, and event delivery through the adapter filter.
//
// A model of the library's two tables (the last list that a successful
// build delivered) gives the exact answer of every call, and it must hold:
// the result, the record copied, the count written, the handle, the address
// each command is sent with (or that none is sent), which events reach a
// callback; every list delivered is given back; no block stays outstanding.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include <sim/ketra_sim.h>
#include <sim/q52_sim.h>
#include <vellox/vellox.h>

#include "driver/adapters.h"
#include "events/delivery.h"
#include "frame/locks.h"
#include "platform/platform.h"
#include "support/fuzz_support.h"
#include "support/unwritten.h"

using namespace vellox::fuzz;

VELLOX_FUZZ_BOUNDED_ALLOCATIONS()

namespace {

using vellox::test::kUnwritten;

constexpr std::size_t kNarrowSize = sizeof(OVARN_ADAPTER_LIST_A);
constexpr std::size_t kWideSize = sizeof(OVARN_ADAPTER_LIST_W);
constexpr std::uint32_t kNoIndex = 0xFFFFFFFF;
constexpr unsigned kOperationsPerInput = 10;

std::uint32_t U32At(const std::uint8_t* at) {
    std::uint32_t v = 0;
    std::memcpy(&v, at, sizeof v);
    return v;
}

void PutU32(std::uint8_t* at, std::uint32_t v) { std::memcpy(at, &v, sizeof v); }

// One list form as the model sees it.
struct Form {
    std::size_t listSize;
    std::size_t recordSize;
};
constexpr Form kNarrow{kNarrowSize, sizeof(OVARN_ADAPTER_RECORD_A)};
constexpr Form kWide{kWideSize, sizeof(OVARN_ADAPTER_RECORD_W)};

// What the management stand-in answers, and the library's tables as they
// must be.
struct Model {
    std::vector<std::uint8_t> listBytes = std::vector<std::uint8_t>(kWideSize);
    bool forced = false;
    VELLOX_RESULT forcedResult = 0;
    bool deliverBlock = true;
    std::vector<std::uint8_t> narrow = std::vector<std::uint8_t>(kNarrowSize);
    std::vector<std::uint8_t> wide = std::vector<std::uint8_t>(kWideSize);

    std::vector<std::uint8_t>& Table(const Form& form) { return form.listSize == kNarrowSize ? narrow : wide; }

    // A build: the management library's result; the table changes only
    // when it succeeds with a block.
    VELLOX_RESULT Build(const Form& form) {
        const VELLOX_RESULT result = forced ? forcedResult : 0;
        if (result >= 0 && (!forced || deliverBlock)) {
            std::copy_n(listBytes.begin(), form.listSize, Table(form).begin());
        }
        return result;
    }

    std::uint32_t Count(const Form& form) { return U32At(Table(form).data()); }
    const std::uint8_t* Record(const Form& form, std::uint32_t index) {
        return Table(form).data() + 4 + form.recordSize * index;
    }
};

Model g_model;

// Every driver command's address, answered with an empty connected list.
std::vector<std::array<std::uint8_t, 6>> g_macs;

void Answer(void*, const Q52SIM_CALL* call, Q52SIM_REPLY* reply) {
    std::array<std::uint8_t, 6> mac{};
    std::memcpy(mac.data(), call->mac, mac.size());
    g_macs.push_back(mac);
    PutU32(call->response, 4);
    PutU32(call->response + 4, 4);
    reply->bytesReturned = 16;
}

// Events that reach the harness's callback.
unsigned g_delivered = 0;
void Callback(OVARN_EVENT*, void*) { ++g_delivered; }

std::uint32_t CountValue(Input& in) {
    constexpr std::array<std::uint32_t, 8> kCounts{0, 1, 2, 19, 20, 21, 1000, 0xFFFFFFFF};
    switch (in.Byte() % 3) {
        case 0: return in.Byte() % 24;
        case 1: return kCounts[in.Byte() % kCounts.size()];
        default: return in.U32();
    }
}

// A new list from the input, and how the management library answers.
void NewWorld(Input& in) {
    std::fill(g_model.listBytes.begin(), g_model.listBytes.end(), 0);
    PutU32(g_model.listBytes.data(), CountValue(in));
    // Records laid out in either form, whatever form is asked for.
    const std::size_t stride = in.Bit() ? kNarrow.recordSize : kWide.recordSize;
    const unsigned records = in.Byte() % 21;
    for (unsigned i = 0; i < records; ++i) {
        std::uint8_t* record = g_model.listBytes.data() + 4 + stride * i;
        PutU32(record, CountValue(in));
        in.Into(record + 4, 6);
    }
    KetraSim_SetListBytes(g_model.listBytes.data(), static_cast<std::uint32_t>(g_model.listBytes.size()));

    switch (in.Byte() % 4) {
        case 0:
            g_model.forced = false;
            KetraSim_ClearForcedListResult();
            return;
        case 1: g_model.forcedResult = static_cast<VELLOX_RESULT>(in.U32() | 0x80000000u); break;
        case 2: g_model.forcedResult = static_cast<VELLOX_RESULT>(in.U32() & 0x7FFFFFFFu); break;
        default: g_model.forcedResult = 0; break;
    }
    g_model.forced = true;
    g_model.deliverBlock = in.Bit();
    KetraSim_ForceListResult(g_model.forcedResult, g_model.deliverBlock ? 1 : 0);
}

// Optional in-out values: a pointer to a value from the input, or null.
struct Optional {
    bool present = false;
    std::uint32_t value = 0;
    std::uint32_t* Pointer() { return present ? &value : nullptr; }
};

Optional IndexArgument(Input& in) {
    Optional index;
    index.present = in.Bit();
    if (index.present) index.value = CountValue(in);
    return index;
}

// The exact answer of a getter: result, the record copied (or none), the
// count written (or none).
struct Expected {
    VELLOX_RESULT result = 0;
    const std::uint8_t* record = nullptr;
    bool countWritten = false;
    std::uint32_t count = 0;
};

Expected ExpectGet(const Form& form, bool recordGiven, const Optional& index) {
    Expected e;
    e.result = g_model.Build(form);
    if (e.result < 0) return e;
    if (!recordGiven) {
        e.result = TOVAL_E_INVALID_PARAMETER;
        return e;
    }
    e.countWritten = true;
    e.count = g_model.Count(form);
    if (e.count == 0) {
        e.result = TOVAL_E_DEVICE_UNAVAILABLE;
        return e;
    }
    const std::uint32_t at = index.present ? index.value : 0;
    if (at >= e.count || at >= OVARN_MAX_ADAPTERS) {
        e.result = TOVAL_E_INVALID_PARAMETER;
        return e;
    }
    e.record = g_model.Record(form, at);
    return e;
}

std::uint32_t ListCalls() { return KetraSim_CallCount(KETRA_SIM_CALL_GET_ADAPTER_LIST); }

void RequireListsGivenBack() {
    FUZZ_REQUIRE(KetraSim_CallCount(KETRA_SIM_CALL_GET_ADAPTER_LIST) ==
                     KetraSim_CallCount(KETRA_SIM_CALL_FREE_ADAPTER_LIST),
                 "every list asked for is given back");
    RequireNoAdapterListsHeld("after an adapter call");
}

template <typename Record, typename Call>
void Getter(Input& in, const Form& form, Call call) {
    const bool recordGiven = in.Bit();
    Optional count;
    count.present = in.Bit();
    count.value = kUnwritten;
    Optional index = IndexArgument(in);
    const std::uint32_t indexBefore = index.value;
    std::vector<std::uint8_t> record(sizeof(Record), 0x5A);
    const Expected e = ExpectGet(form, recordGiven, index);
    const std::uint32_t callsBefore = ListCalls();
    const VELLOX_RESULT r =
        call(recordGiven ? reinterpret_cast<Record*>(record.data()) : nullptr, count.Pointer(), index.Pointer());
    FUZZ_REQUIRE(r == e.result, "the getter's result");
    FUZZ_REQUIRE(ListCalls() == callsBefore + 1, "one list asked for");
    FUZZ_REQUIRE(index.value == indexBefore, "the index is only read");
    if (count.present) {
        FUZZ_REQUIRE(count.value == (e.countWritten ? e.count : kUnwritten), "the count written");
    }
    if (e.record != nullptr) {
        FUZZ_REQUIRE(std::equal(record.begin(), record.end(), e.record), "the record copied");
    } else {
        FUZZ_REQUIRE(std::all_of(record.begin(), record.end(), [](std::uint8_t b) { return b == 0x5A; }),
                     "no record copied on a failure");
    }
}

void Handle(Input& in) {
    const bool handleGiven = in.Bit();
    Optional count;
    count.present = in.Bit();
    count.value = kUnwritten;
    Optional index = IndexArgument(in);
    std::uint32_t handle = kUnwritten;
    const std::uint32_t callsBefore = ListCalls();
    const VELLOX_RESULT r = WifiPanGetWfdAdapterHandle(handleGiven ? &handle : nullptr, count.Pointer(), index.Pointer());
    if (!handleGiven) {
        FUZZ_REQUIRE(r == TOVAL_E_INVALID_PARAMETER && ListCalls() == callsBefore, "a null handle is refused first");
        return;
    }
    const Expected e = ExpectGet(kNarrow, true, index);
    FUZZ_REQUIRE(r == e.result, "the handle's result");
    if (count.present) FUZZ_REQUIRE(count.value == (e.countWritten ? e.count : kUnwritten), "the count written");
    FUZZ_REQUIRE(handle == (e.record != nullptr ? U32At(e.record) : kUnwritten), "the handle is the index field");
}

void Build(Input& in) {
    const bool wide = in.Bit();
    const VELLOX_RESULT expected = g_model.Build(wide ? kWide : kNarrow);
    const VELLOX_RESULT r = wide ? BuildWfdAdapterListW() : BuildWfdAdapterListA();
    FUZZ_REQUIRE(r == expected, "a build returns the management library's result");
}

// The adapter that a command operation resolves: the index field of record
// 0, usable when it names an entry; nothing is sent otherwise.
struct Resolution {
    VELLOX_RESULT refusal = TOVAL_S_OK;  // the operation's result when nothing is sent
    std::array<std::uint8_t, 6> mac{};
};

Resolution Resolve() {
    Resolution out;
    const Expected e = ExpectGet(kNarrow, true, Optional{});
    if (e.result < 0 || e.record == nullptr) {
        out.refusal = TOVAL_E_DEVICE_UNAVAILABLE;
        return out;
    }
    const std::uint32_t index = U32At(e.record);
    if (index >= OVARN_MAX_ADAPTERS || index >= g_model.Count(kNarrow)) {
        out.refusal = TOVAL_E_INVALID_PARAMETER;
        return out;
    }
    std::memcpy(out.mac.data(), g_model.Record(kNarrow, index) + 4, 6);
    return out;
}

void RequireSentTo(const Resolution& expected, VELLOX_RESULT r, const char* operation) {
    if (expected.refusal != TOVAL_S_OK) {
        FUZZ_REQUIRE(r == expected.refusal && g_macs.empty(), operation);
        return;
    }
    FUZZ_REQUIRE(r == TOVAL_S_OK && !g_macs.empty(), operation);
    for (const auto& mac : g_macs) FUZZ_REQUIRE(mac == expected.mac, "commands go to the resolved adapter");
}

void Dcm(Input&) {
    g_macs.clear();
    const Resolution expected = Resolve();
    std::uint32_t capable = 0;
    RequireSentTo(expected, WifiPanWfdIsDCMCapable(&capable), "DCM query after resolution");
}

void ConnectedList(Input&) {
    g_macs.clear();
    const Resolution expected = Resolve();
    OVARN_WIFI_HEADER header{156, 56};
    OVARN_PAN_WFD_CONNECTED_DEVICE_DATA_LIST_V145* list = nullptr;
    std::uint32_t size = 0;
    const VELLOX_RESULT r = WifiPanGetConnectedWfdDeviceList(&header, &list, &size);
    RequireSentTo(expected, r, "connected list after resolution");
    if (r == TOVAL_S_OK) {
        FUZZ_REQUIRE(size == 4 && TouchBlock(list, size).size() == 4, "the list's size");
        WifiPanApiReleaseWfdMemory(list);
    }
}

// A fetch for any index: the channel itself refuses one that names no
// adapter of the table as it stands (the fetch does not rebuild it).
void FetchAnyIndex(Input& in) {
    g_macs.clear();
    const std::uint32_t index = in.Bit() ? kNoIndex : CountValue(in);
    Resolution expected;
    if (index != kNoIndex) {
        if (index >= OVARN_MAX_ADAPTERS || index >= g_model.Count(kNarrow)) {
            expected.refusal = TOVAL_E_FAIL;
        } else {
            std::memcpy(expected.mac.data(), g_model.Record(kNarrow, index) + 4, 6);
        }
    }
    OVARN_PAN_WFD_CONNECTED_DEVICE_DATA_LIST_V145* list = nullptr;
    std::uint32_t size = 0;
    const VELLOX_RESULT r = GetWFDConnectedDevListInternal(index, &list, size);
    RequireSentTo(expected, r, "fetch for an adapter index");
    if (r == TOVAL_S_OK) WifiPanApiReleaseWfdMemory(list);
}

// The filter: code 258, the cached PAN adapter's address, or no address.
void Event(Input& in) {
    OVARN_EVENT event{};
    in.Into(&event, sizeof event);
    if (in.Bit()) std::memset(event.abInterfaceAddress, 0, 6);
    if (in.Bit()) event.dwEventCode = OVARN_EVENT_CODE_ANY_ADAPTER;
    const std::uint8_t none[6] = {};
    const bool wanted = event.dwEventCode == OVARN_EVENT_CODE_ANY_ADAPTER ||
                        std::memcmp(event.abInterfaceAddress, vellox::events::g_panAdapter.abMacAddress, 6) == 0 ||
                        std::memcmp(event.abInterfaceAddress, none, 6) == 0;
    const unsigned before = g_delivered;
    const std::uint32_t callsBefore = ListCalls();
    FUZZ_REQUIRE(KetraSim_DeliverNow(&event) == 1, "the harness's callback is registered");
    FUZZ_REQUIRE(g_delivered == before + (wanted ? 1u : 0u), "the filter's decision");
    FUZZ_REQUIRE(ListCalls() == callsBefore, "a found PAN adapter is not looked up again");
}

using Operation = void (*)(Input&);
constexpr std::array<Operation, 10> kOperations{
    NewWorld,
    [](Input& in) { Getter<OVARN_ADAPTER_RECORD_A>(in, kNarrow, WifiPanGetWfdAdapterA); },
    [](Input& in) { Getter<OVARN_ADAPTER_RECORD_W>(in, kWide, WifiPanGetWfdAdapterW); },
    Handle,
    Build,
    Dcm,
    ConnectedList,
    FetchAnyIndex,
    Event,
    NewWorld,
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    WifiPanInitializeVellox();
    // The filter looks the PAN adapter up once per process; that happens
    // here, with the default adapters, so that every input meets the same
    // filter.
    ResetWorld();
    OVARN_CALLBACK callback{&Callback, nullptr};
    WifiPanRegisterWfdCallback(&callback);
    OVARN_EVENT event{};
    KetraSim_DeliverNow(&event);
    WifiPanDeregisterWfdCallback(&Callback);
    FUZZ_REQUIRE(vellox::events::g_panAdapterSet.load(), "the PAN adapter is found");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    ResetWorld();
    {
        // The tables as earlier inputs left them: they are never cleared.
        const vellox::CCriticalSectionHost lock(&vellox::frame::g_channelLock);
        std::memcpy(g_model.narrow.data(), &vellox::driver::g_wfdAdapterList, kNarrowSize);
        std::memcpy(g_model.wide.data(), &vellox::driver::g_wfdAdapterListW, kWideSize);
    }
    g_model.forced = false;
    std::copy(g_model.narrow.begin(), g_model.narrow.end(), g_model.listBytes.begin());
    KetraSim_SetListBytes(g_model.listBytes.data(), static_cast<std::uint32_t>(g_model.listBytes.size()));
    Q52Sim_SetHandler(&Answer, nullptr);
    OVARN_CALLBACK callback{&Callback, nullptr};
    FUZZ_REQUIRE(WifiPanRegisterWfdCallback(&callback) == TOVAL_S_OK, "registration");
    // The callback list holds one block while the callback is registered.
    const std::ptrdiff_t outstanding = vellox::platform::AllocationFaults::Outstanding();

    for (unsigned i = 0; i < kOperationsPerInput && !in.Empty(); ++i) {
        kOperations[in.Byte() % kOperations.size()](in);
        RequireListsGivenBack();
        RequireBlocksOutstanding(outstanding, "after an operation");
    }
    FUZZ_REQUIRE(WifiPanDeregisterWfdCallback(&Callback) == TOVAL_S_OK, "deregistration");
    Q52Sim_SetHandler(nullptr, nullptr);
    RequireLocksFree("after the input");
    return 0;
}
