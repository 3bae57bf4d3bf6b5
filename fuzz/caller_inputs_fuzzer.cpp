// Harness: careless callers. Every export that takes a header, a size, a
// mode or pointers is called with the fuzzer's choice of each: headers of
// any version and size, null pointers anywhere, sizes on and around every
// limit, modes, adapter indexes, list options, record and count pointers,
// and initialisation in between. The driver is the stand-in's simulated
// adapter, so accepted calls really run.
//
// Every caller buffer is allocated at exactly the size the caller states
// (the header's dwSize, dwIesSize), and every pointer the library must not
// read points at an allocation of no bytes: AddressSanitizer reports any
// byte read beyond what the caller gave. A model of each operation's checks
// gives its exact result, and it must hold: refusals write nothing and hand
// out nothing; accepted calls send the caller's bytes, hand out blocks of
// the size reported holding what the driver holds, and write back only what
// they should; no block stays outstanding; every lock is free afterwards.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <sim/ketra_sim.h>
#include <sim/q52_sim.h>
#include <sim/q52_sim_device_lists.h>
#include <vellox/vellox.h>

#include "outside/commands.h"
#include "platform/platform.h"
#include "support/fuzz_support.h"
#include "support/unwritten.h"

using namespace vellox::fuzz;
using vellox::platform::AllocationFaults;

namespace {

using vellox::kCommandBufferSize;
// The most bytes any operation may take from a caller's block; a caller
// block is allocated at its stated size up to this much.
constexpr std::size_t kLargestRead = 4400;
constexpr unsigned kOperationsPerInput = 12;
constexpr std::uint32_t kAdapters = 2;  // the management stand-in's default world

std::uint32_t U32At(const std::uint8_t* at) {
    std::uint32_t v = 0;
    std::memcpy(&v, at, sizeof v);
    return v;
}

// A caller's block of exactly `size` bytes (up to kLargestRead), or none.
class Block {
public:
    Block() = default;
    Block(std::size_t size, Input& in) : size_(std::min(size, kLargestRead)), bytes_(new std::uint8_t[size_]) {
        std::memset(bytes_.get(), 0x3C, size_);
        in.Into(bytes_.get(), std::min<std::size_t>(size_, 24));
    }
    static Block Maybe(bool present, std::size_t size, Input& in) { return present ? Block(size, in) : Block(); }

    std::uint8_t* get() const { return bytes_.get(); }
    std::size_t size() const { return size_; }
    std::vector<std::uint8_t> Copy() const { return {bytes_.get(), bytes_.get() + size_}; }

private:
    std::size_t size_ = 0;
    std::unique_ptr<std::uint8_t[]> bytes_;
};

// A pointer that the library is not to read: an allocation of no bytes.
void* Unreadable() {
    static std::uint8_t* const none = new std::uint8_t[0];
    return none;
}

std::uint32_t VersionValue(Input& in) {
    constexpr std::array<std::uint32_t, 6> kVersions{0, 1, 155, 156, 157, 0xFFFFFFFF};
    return in.Bit() ? kVersions[in.Byte() % kVersions.size()] : in.U32();
}

// A caller's header: absent, or eight bytes of its own allocation.
struct Header {
    std::unique_ptr<OVARN_WIFI_HEADER> header;
    OVARN_WIFI_HEADER* get() const { return header.get(); }
    std::uint32_t Size() const { return header ? header->dwSize : 0; }
    bool Exact(std::uint32_t size) const { return header && header->dwVersion <= 156 && header->dwSize == size; }
};

Header MakeHeader(Input& in) {
    Header h;
    if (in.Byte() % 8 == 0) return h;
    h.header = std::make_unique<OVARN_WIFI_HEADER>();
    h.header->dwVersion = VersionValue(in);
    h.header->dwSize = SizeValue(in);
    return h;
}

// A sentinel the library must leave alone where it refuses.
template <typename T>
T* Sentinel() {
    alignas(16) static std::uint8_t storage[16];
    return reinterpret_cast<T*>(storage);
}
using vellox::test::kUnwritten;

// What the stand-in's driver holds, as the harness has set it.
struct Model {
    std::vector<std::uint8_t> ies;
    bool wfdEnabled = true;
    std::uint32_t dcm = 0;
    bool initialised = true;
};
Model g_model;

void Expect(VELLOX_RESULT got, VELLOX_RESULT expected, const char* what) {
    RequireCode(got, {expected}, false, what);
}

void Discovery(Input& in) {
    const Header h = MakeHeader(in);
    const Block data = Block::Maybe(in.Byte() % 8 != 0, h.Size(), in);
    const std::uint32_t started = Q52Sim_DiscoveryStarted();
    const VELLOX_RESULT r = WifiPanInitiateWfdDiscovery(h.get(), data.get());
    if (h.get() == nullptr || data.get() == nullptr) return Expect(r, TOVAL_E_INVALID_PARAMETER, "discovery: null");
    if (h.Size() < 60) return Expect(r, TOVAL_E_RECORD_TOO_SMALL, "discovery: small record");
    Expect(r, TOVAL_S_OK, "discovery");
    FUZZ_REQUIRE(Q52Sim_DiscoveryStarted() == started + 1, "discovery started");
}

void SetIes(Input& in) {
    const Header h = MakeHeader(in);
    const std::uint32_t mode = in.Bit() ? 1 : in.U32();
    const std::uint32_t size = SizeValue(in);
    // With mode 1 the block is the caller's dwIesSize bytes; otherwise it is
    // not to be read at all.
    Block ies;
    void* pIes = in.Bit() ? nullptr : Unreadable();
    if (mode == 1 && pIes != nullptr) {
        ies = Block(size, in);
        pIes = ies.get();
    }
    const std::size_t allocations = AllocationFaults::Allocations();
    const VELLOX_RESULT r = WifiPanSetWfdIes(h.get(), static_cast<OVARN_PAN_WFD_IES_V145*>(pIes), size, mode);
    // A refusal comes before the request is built: nothing is allocated.
    const auto refused = [&](VELLOX_RESULT code, const char* what) {
        Expect(r, code, what);
        FUZZ_REQUIRE(AllocationFaults::Allocations() == allocations, "a refused request allocates nothing");
    };
    if (h.get() == nullptr) return refused(TOVAL_E_INVALID_PARAMETER, "set IEs: null header");
    if (mode == 1) {
        if (pIes == nullptr || size == 0) return refused(TOVAL_E_INVALID_PARAMETER, "set IEs: no data");
        if (!h.Exact(100)) return refused(TOVAL_E_FAIL, "set IEs: header refused");
        if (size > OVARN_PAN_WFD_IES_MAX) return refused(TOVAL_E_FAIL, "set IEs: too big");
        Expect(r, TOVAL_S_OK, "set IEs");
        g_model.ies = ies.Copy();
        return;
    }
    Expect(r, TOVAL_S_OK, "set IEs: empty block");
    g_model.ies.clear();
}

void GetIes(Input& in) {
    void* header = in.Byte() % 8 == 0 ? nullptr : Unreadable();  // not read
    const bool pointers[2] = {in.Byte() % 8 != 0, in.Byte() % 8 != 0};
    void* ies = Sentinel<void>();
    std::uint32_t size = kUnwritten;
    const VELLOX_RESULT r = WifiPanGetWfdIes(static_cast<OVARN_WIFI_HEADER*>(header), pointers[0] ? &ies : nullptr,
                                             pointers[1] ? &size : nullptr);
    if (header == nullptr || !pointers[0] || !pointers[1]) {
        Expect(r, TOVAL_E_INVALID_PARAMETER, "get IEs: null");
        FUZZ_REQUIRE(ies == Sentinel<void>() && size == kUnwritten, "a refusal writes nothing");
        return;
    }
    Expect(r, TOVAL_S_OK, "get IEs");
    FUZZ_REQUIRE(size == g_model.ies.size(), "the IE length");
    if (g_model.ies.empty()) {
        FUZZ_REQUIRE(ies == nullptr, "no IEs, no block");
        return;
    }
    FUZZ_REQUIRE(TouchBlock(ies, size) == g_model.ies, "the IEs set are read back");
    WifiPanApiReleaseWfdMemory(ies);
}

// The two list operations share their argument checks; they differ in the
// record size, the command and whether a list option is passed.
template <typename List>
void DeviceList(Input& in, std::uint32_t command, std::uint32_t recordSize) {
    const Header h = MakeHeader(in);
    const bool pointers[2] = {in.Byte() % 8 != 0, in.Byte() % 8 != 0};
    const auto option = static_cast<std::int32_t>(in.U32());
    std::vector<std::uint8_t> expected(Q52Sim_CopyDeviceList(command, nullptr, 0));
    Q52Sim_CopyDeviceList(command, expected.data(), static_cast<std::uint32_t>(expected.size()));
    List* list = Sentinel<List>();
    std::uint32_t size = kUnwritten;
    VELLOX_RESULT r = 0;
    if constexpr (sizeof(List) == 144) {
        r = WifiPanGetDiscoveredWfdDeviceList(h.get(), pointers[0] ? &list : nullptr, pointers[1] ? &size : nullptr,
                                              option);
    } else {
        r = WifiPanGetConnectedWfdDeviceList(h.get(), pointers[0] ? &list : nullptr, pointers[1] ? &size : nullptr);
    }
    if (h.get() == nullptr || !pointers[0] || !pointers[1]) {
        Expect(r, TOVAL_E_INVALID_PARAMETER, "list: null");
        FUZZ_REQUIRE(list == Sentinel<List>() && size == kUnwritten, "a refusal writes nothing");
        return;
    }
    FUZZ_REQUIRE(size == expected.size(), "the size of the list fetched");
    if (!h.Exact(recordSize)) {
        Expect(r, TOVAL_E_INVALID_OVARN_WIFI_HEADER, "list: header refused");
        FUZZ_REQUIRE(list == Sentinel<List>(), "a refused header hands out nothing");
        return;
    }
    Expect(r, TOVAL_S_OK, "list");
    FUZZ_REQUIRE(TouchBlock(list, size) == expected, "the list is the driver's");
    WifiPanApiReleaseWfdMemory(list);
}

// The fetches take any adapter index; the channel refuses one that names no
// adapter of the table.
void Fetch(Input& in) {
    constexpr std::array<std::uint32_t, 6> kIndexes{0, 1, 2, 19, 20, 0xFFFFFFFF};
    const std::uint32_t index = in.Bit() ? kIndexes[in.Byte() % kIndexes.size()] : in.U32();
    const bool discovered = in.Bit();
    const std::uint32_t command = discovered ? Q52SIM_COMMAND_GET_DISCOVERED_LIST : Q52SIM_COMMAND_GET_CONNECTED_LIST;
    std::vector<std::uint8_t> expected(Q52Sim_CopyDeviceList(command, nullptr, 0));
    Q52Sim_CopyDeviceList(command, expected.data(), static_cast<std::uint32_t>(expected.size()));
    void* list = Sentinel<void>();
    std::uint32_t size = kUnwritten;
    const VELLOX_RESULT r =
        discovered ? GetWFDDiscDeviceDataListInternal(
                         index, reinterpret_cast<OVARN_PAN_DISC_WFD_DEVICE_DATA_LIST_V155**>(&list), size,
                         static_cast<std::int32_t>(in.U32()))
                   : GetWFDConnectedDevListInternal(
                         index, reinterpret_cast<OVARN_PAN_WFD_CONNECTED_DEVICE_DATA_LIST_V145**>(&list), size);
    if (index != 0xFFFFFFFF && index >= kAdapters) {
        Expect(r, TOVAL_E_FAIL, "fetch: no such adapter");
        FUZZ_REQUIRE(list == Sentinel<void>() && size == kUnwritten, "a refused fetch writes nothing");
        return;
    }
    Expect(r, TOVAL_S_OK, "fetch");
    FUZZ_REQUIRE(size == expected.size() && TouchBlock(list, size) == expected, "the list fetched");
    WifiPanApiReleaseWfdMemory(list);
}

void Capabilities(Input& in) {
    void* header = in.Byte() % 8 == 0 ? nullptr : Unreadable();  // not read
    const bool pointers[2] = {in.Byte() % 8 != 0, in.Byte() % 8 != 0};
    void* block = Sentinel<void>();
    std::uint32_t size = kUnwritten;
    const VELLOX_RESULT r = WifiPanGetWfdCapabilitiesAndStatus(static_cast<OVARN_WIFI_HEADER*>(header),
                                                               pointers[0] ? &block : nullptr,
                                                               pointers[1] ? &size : nullptr);
    if (header == nullptr || !pointers[0] || !pointers[1]) {
        Expect(r, TOVAL_E_INVALID_PARAMETER, "capabilities: null");
        FUZZ_REQUIRE(block == Sentinel<void>() && size == kUnwritten, "a refusal writes nothing");
        return;
    }
    Expect(r, TOVAL_S_OK, "capabilities");
    FUZZ_REQUIRE(size == sizeof(OVARN_PAN_WFD_CAPABILITIES_AND_STATUS), "the block's size");
    const std::vector<std::uint8_t> bytes = TouchBlock(block, size);
    FUZZ_REQUIRE((bytes[1044] != 0) == g_model.wfdEnabled, "bWfdEnabled");
    const bool anyCapability = std::any_of(bytes.begin(), bytes.begin() + 1044, [](std::uint8_t b) { return b != 0; });
    FUZZ_REQUIRE(anyCapability == g_model.wfdEnabled, "capabilities only when enabled");
    FUZZ_REQUIRE(U32At(bytes.data() + 1080) == Q52SIM_WFD_VERSION_MAJOR, "the version");
    WifiPanApiReleaseWfdMemory(block);
}

using RecordExport = VELLOX_RESULT (*)(OVARN_WIFI_HEADER*, void*);

// The parameter commands: dwSize bytes, at most the request buffer.
void Parameters(Input& in) {
    struct Row {
        RecordExport call;
        std::uint32_t command;
    };
    constexpr std::array<Row, 6> kRows{{
        {WifiPanSetProbeRequestIndicationState, 1224},
        {WifiPanSetPreferredListenChannel, 1228},
        {WifiPanSetPreferredOperatingChannel, 1229},
        {WifiPanSetWfaSigmaStaSleep, 1230},
        {WifiPanSetWfaSigmaGoNoaParameters, 1231},
        {WifiPanSetConfigGoOpppsParameters, 1231},
    }};
    const Row& row = kRows[in.Byte() % kRows.size()];
    const Header h = MakeHeader(in);
    const Block data = Block::Maybe(in.Byte() % 8 != 0, h.Size(), in);
    const VELLOX_RESULT r = row.call(h.get(), data.get());
    if (h.get() == nullptr || data.get() == nullptr || h.Size() > kCommandBufferSize) {
        return Expect(r, TOVAL_E_INVALID_PARAMETER, "parameters refused");
    }
    Expect(r, TOVAL_S_OK, "parameters");
    std::vector<std::uint8_t> sent(kCommandBufferSize);
    FUZZ_REQUIRE(Q52Sim_GetLastSetting(row.command, sent.data(), kCommandBufferSize) == kCommandBufferSize, "the request kept");
    // What follows them is what the channel left in the request buffer.
    FUZZ_REQUIRE(std::equal(data.get(), data.get() + data.size(), sent.begin()), "dwSize bytes sent");
}

// The QoS family: the first N bytes, dwSize at least N.
void Qos(Input& in) {
    struct Row {
        RecordExport call;
        std::uint32_t command;
        std::uint32_t size;
    };
    constexpr std::array<Row, 3> kRows{{
        {WifiPanSetQosParameters, 1239, 136},
        {WifiPanDeleteQosParameters, 1240, 4},
        {WifiPanSetLowLatencySync, 1241, 16},
    }};
    const Row& row = kRows[in.Byte() % kRows.size()];
    const Header h = MakeHeader(in);
    const Block data = Block::Maybe(in.Byte() % 8 != 0, h.Size(), in);
    const std::vector<std::uint8_t> before = data.Copy();
    const VELLOX_RESULT r = row.call(h.get(), data.get());
    if (h.get() == nullptr || data.get() == nullptr || h.Size() < row.size) {
        Expect(r, TOVAL_E_INVALID_PARAMETER, "QoS refused");
        FUZZ_REQUIRE(data.Copy() == before, "a refusal writes nothing");
        return;
    }
    Expect(r, TOVAL_S_OK, "QoS");
    std::vector<std::uint8_t> sent(row.size);
    Q52Sim_GetLastSetting(row.command, sent.data(), row.size);
    FUZZ_REQUIRE(std::equal(sent.begin(), sent.end(), before.begin()), "the first N bytes sent");
    std::vector<std::uint8_t> after = before;
    if (row.command == 1239) {
        for (std::size_t i = 0; i < 136; ++i) after[i] = static_cast<std::uint8_t>(~before[i]);
    }
    FUZZ_REQUIRE(data.Copy() == after, "only the QoS answer is written back, over 136 bytes");
}

void Dcm(Input& in) {
    const bool given = in.Byte() % 8 != 0;
    std::uint32_t capable = kUnwritten;
    const VELLOX_RESULT r = WifiPanWfdIsDCMCapable(given ? &capable : nullptr);
    if (!given) return Expect(r, TOVAL_E_INVALID_PARAMETER, "DCM: null");
    Expect(r, TOVAL_S_OK, "DCM");
    FUZZ_REQUIRE(capable == (g_model.dcm != 0 ? 1u : 0u), "the DCM answer");
}

void NotImplemented(Input& in) {
    auto* header = static_cast<OVARN_WIFI_HEADER*>(in.Bit() ? nullptr : Unreadable());
    void* data = in.Bit() ? nullptr : Unreadable();
    Expect(in.Bit() ? WifiPanSetWfaSigmaUapsdConfig(header, data) : WifiPanGetAdaptiveStreamingInfo(header, data),
           TOVAL_E_NOT_IMPLEMENTED, "not implemented");
}

void CopyIes(Input& in) {
    const bool out = in.Byte() % 8 != 0;
    const Header h = MakeHeader(in);
    void* data = in.Byte() % 8 == 0 ? nullptr : Unreadable();
    OVARN_PAN_WFD_IES_V145* ies = Sentinel<OVARN_PAN_WFD_IES_V145>();
    const VELLOX_RESULT r = CopyWFDIEFromClientStuct(out ? &ies : nullptr, h.get(), data);
    VELLOX_RESULT expected = TOVAL_S_OK;
    if (!out || h.get() == nullptr) {
        expected = TOVAL_E_INVALID_PARAMETER;
    } else if (!h.Exact(100)) {
        expected = TOVAL_E_INVALID_OVARN_WIFI_HEADER;
    } else if (data == nullptr) {
        expected = TOVAL_E_INVALID_DATA;
    }
    Expect(r, expected, "CopyWFDIEFromClientStuct");
    FUZZ_REQUIRE(ies == (expected == TOVAL_S_OK ? data : Sentinel<OVARN_PAN_WFD_IES_V145>()),
                 "the caller's own pointer comes back, on success only");
}

void Release(Input&) { Expect(WifiPanApiReleaseWfdMemory(nullptr), TOVAL_E_INVALID_PARAMETER, "release null"); }

void Adapter(Input& in) {
    const unsigned which = in.Byte() % 3;
    const bool record = in.Byte() % 8 != 0;
    const bool countGiven = in.Bit();
    const bool indexGiven = in.Bit();
    std::uint32_t index = in.Bit() ? in.Byte() % 24 : in.U32();
    std::uint32_t count = kUnwritten;
    std::vector<std::uint8_t> storage(sizeof(OVARN_ADAPTER_RECORD_W), 0x5A);
    VELLOX_RESULT r = 0;
    std::uint32_t* pCount = countGiven ? &count : nullptr;
    std::uint32_t* pIndex = indexGiven ? &index : nullptr;
    void* out = record ? storage.data() : nullptr;
    switch (which) {
        case 0: r = WifiPanGetWfdAdapterA(static_cast<OVARN_ADAPTER_RECORD_A*>(out), pCount, pIndex); break;
        case 1: r = WifiPanGetWfdAdapterW(static_cast<OVARN_ADAPTER_RECORD_W*>(out), pCount, pIndex); break;
        default: r = WifiPanGetWfdAdapterHandle(static_cast<std::uint32_t*>(out), pCount, pIndex); break;
    }
    const std::uint32_t wanted = indexGiven ? index : 0;
    if (!record) return Expect(r, TOVAL_E_INVALID_PARAMETER, "adapter: null");
    if (countGiven) FUZZ_REQUIRE(count == kAdapters, "the count written");
    if (wanted >= kAdapters) return Expect(r, TOVAL_E_INVALID_PARAMETER, "adapter: index too large");
    Expect(r, TOVAL_S_OK, "adapter");
    FUZZ_REQUIRE(U32At(storage.data()) == wanted, "the record (or handle) of the index asked for");
}

void Callbacks(Input& in) {
    static constexpr OVARN_CALLBACK_FUNCTION kFunction = [](OVARN_EVENT*, void*) {};
    switch (in.Byte() % 4) {
        case 0: return Expect(WifiPanRegisterWfdCallback(nullptr), TOVAL_E_INVALID_PARAMETER, "register null");
        case 1: {
            OVARN_CALLBACK record{nullptr, Unreadable()};
            return Expect(WifiPanRegisterWfdCallback(&record), TOVAL_E_INVALID_PARAMETER, "register no function");
        }
        case 2: return Expect(WifiPanDeregisterWfdCallback(nullptr), TOVAL_E_INVALID_PARAMETER, "deregister null");
        default: {
            OVARN_CALLBACK record{kFunction, Unreadable()};
            Expect(WifiPanRegisterWfdCallback(&record), TOVAL_S_OK, "register");
            Expect(WifiPanDeregisterWfdCallback(kFunction), TOVAL_S_OK, "deregister");
            return;
        }
    }
}

// The library's lifetime, and the simulated adapter's own settings.
void Lifetime(Input& in) {
    switch (in.Byte() % 6) {
        case 0:
            Expect(WifiPanUninitializeVellox(), TOVAL_S_OK, "uninitialise");
            g_model.initialised = false;
            break;
        case 1:
            Expect(WifiPanInitializeVellox(), TOVAL_S_OK, "initialise");
            g_model.initialised = true;
            break;
        case 2:
            g_model.wfdEnabled = in.Bit();
            Q52Sim_SetWfdEnabled(g_model.wfdEnabled ? 1 : 0);
            break;
        case 3:
            g_model.dcm = in.U32();
            Q52Sim_SetDcmCapable(g_model.dcm);
            break;
        case 4:
            Q52Sim_SetDiscoveredDeviceCount(in.Byte() % 12);
            Q52Sim_SetConnectedDeviceCount(in.Byte() % 12);
            break;
        default: Q52Sim_SetListChunkLimit(in.U16()); break;
    }
}

using Operation = void (*)(Input&);
constexpr std::array<Operation, 17> kOperations{
    Discovery, SetIes,     GetIes,
    [](Input& in) { DeviceList<OVARN_PAN_DISC_WFD_DEVICE_DATA_LIST_V155>(in, Q52SIM_COMMAND_GET_DISCOVERED_LIST, 144); },
    [](Input& in) {
        DeviceList<OVARN_PAN_WFD_CONNECTED_DEVICE_DATA_LIST_V145>(in, Q52SIM_COMMAND_GET_CONNECTED_LIST, 56);
    },
    Fetch,     Capabilities, Parameters, Qos, Dcm, NotImplemented, CopyIes, Release, Adapter, Callbacks,
    Lifetime,  Lifetime,
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    WifiPanInitializeVellox();
    // The internal fetches take the adapter table as it stands: built here
    // from the default world, so that a fetch in the first input of a run
    // meets the same table as one that follows an operation resolving the
    // adapter.
    BuildWfdAdapterListA();
    // The callback list keeps one (empty) block once it has been changed:
    // changed here, so that every input starts from the same count.
    const std::uint8_t registerAndDeregister[] = {3};
    Input in(registerAndDeregister, sizeof registerAndDeregister);
    Callbacks(in);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    ResetWorld();
    const std::ptrdiff_t outstanding = AllocationFaults::Outstanding();
    g_model.ies.clear();
    g_model.wfdEnabled = true;
    g_model.dcm = 0;
    for (unsigned i = 0; i < kOperationsPerInput && !in.Empty(); ++i) {
        kOperations[in.Byte() % kOperations.size()](in);
        RequireBlocksOutstanding(outstanding, "after an operation");
        RequireNoAdapterListsHeld("after an operation");
    }
    if (!g_model.initialised) {
        WifiPanInitializeVellox();
        g_model.initialised = true;
    }
    RequireLocksFree("after the input");
    return 0;
}
