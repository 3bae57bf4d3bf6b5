// The KetraApi stand-in's simulated adapters: WifiGetAdapterList and
// WifiFreeAdapterList in both list forms, WifiUninitialize, the call
// counters and the world's reset.
#include <sim/ketra_sim.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <type_traits>
#include <vector>

#include "outside/ketraapi.h"
#include "ketra_internal.h"

namespace {

constexpr std::size_t kNameOffset = 10;  // the name's place in a record, after index and address

const KETRA_SIM_ADAPTER kDefaultAdapters[] = {
    {0, {0x02, 0x50, 0x41, 0x4e, 0x00, 0x01}, "Vellox Sim PAN"},
    {1, {0x02, 0x57, 0x4c, 0x41, 0x4e, 0x02}, "Vellox Sim WLAN"},
};

struct ForcedList {
    bool enabled = false;
    VELLOX_RESULT result = 0;
    bool deliverBlock = false;
};

// The world behind one mutex; created on first use and never destroyed, so
// that calls from other threads during process exit still find it.
struct World {
    std::mutex mutex;
    std::vector<KETRA_SIM_ADAPTER> adapters{std::begin(kDefaultAdapters), std::end(kDefaultAdapters)};
    std::optional<std::uint32_t> reportedCount;
    ForcedList forcedList;
    std::optional<OVARN_ADAPTER_LIST_REQUEST> lastRequest;
    std::vector<std::uint8_t> listBytes;  // empty: the adapters' records
    std::map<const void*, std::unique_ptr<std::uint8_t[]>> outstanding;
};

World& TheWorld() {
    static World* world = new World();
    return *world;
}

std::atomic<std::uint32_t>* Counters() {
    static auto* counters = new std::atomic<std::uint32_t>[KETRA_SIM_CALL_KINDS]();
    return counters;
}

// Decodes UTF-8 into UTF-16 code units; a malformed sequence gives U+FFFD.
std::vector<char16_t> Utf16(const char* text) {
    std::vector<char16_t> units;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p != 0) {
        char32_t c = *p;
        int follow = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
        ++p;
        if (follow < 0) {
            c = 0xFFFD;
        } else {
            c &= follow == 0 ? 0x7Fu : (0x3Fu >> follow);
            for (; follow > 0; --follow, ++p) {
                if ((*p & 0xC0) != 0x80) {
                    c = 0xFFFD;
                    break;
                }
                c = (c << 6) | (*p & 0x3Fu);
            }
        }
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
        if (c >= 0x10000) {
            c -= 0x10000;
            units.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            units.push_back(static_cast<char16_t>(c));
        }
    }
    return units;
}

// The name within a record's management data, narrow or wide; names are
// NUL-terminated within KETRA_SIM_NAME_SIZE bytes.
void WriteName(OVARN_ADAPTER_RECORD_A& record, const char* name) {
    std::memcpy(record.abManagementData, name, std::strlen(name));
}

void WriteName(OVARN_ADAPTER_RECORD_W& record, const char* name) {
    std::size_t at = 0;
    for (const char16_t unit : Utf16(name)) {
        record.abManagementData[at++] = static_cast<std::uint8_t>(unit & 0xFF);
        record.abManagementData[at++] = static_cast<std::uint8_t>(unit >> 8);
    }
}

template <typename List>
void FillList(std::uint8_t* block, const std::vector<KETRA_SIM_ADAPTER>& adapters, std::uint32_t count) {
    using Record = std::remove_reference_t<decltype(List::aAdapters[0])>;
    static_assert(offsetof(Record, abManagementData) == kNameOffset);
    std::memcpy(block + offsetof(List, dwCount), &count, sizeof count);
    const std::size_t records = std::min<std::size_t>(adapters.size(), OVARN_MAX_ADAPTERS);
    for (std::size_t i = 0; i < records; ++i) {
        KETRA_SIM_ADAPTER adapter = adapters[i];
        adapter.szName[KETRA_SIM_NAME_SIZE - 1] = '\0';
        Record record{};
        record.dwAdapterIndex = adapter.dwAdapterIndex;
        std::memcpy(record.abMacAddress, adapter.abMacAddress, sizeof record.abMacAddress);
        WriteName(record, adapter.szName);
        std::memcpy(block + offsetof(List, aAdapters) + i * sizeof(Record), &record, sizeof record);
    }
}

// The list forms, by the size that a request names.
struct ListForm {
    std::uint32_t size;
    void (*fill)(std::uint8_t* block, const std::vector<KETRA_SIM_ADAPTER>& adapters, std::uint32_t count);
};

constexpr ListForm kListForms[] = {
    {sizeof(OVARN_ADAPTER_LIST_A), FillList<OVARN_ADAPTER_LIST_A>},
    {sizeof(OVARN_ADAPTER_LIST_W), FillList<OVARN_ADAPTER_LIST_W>},
};

}  // namespace

namespace ketra_sim {

void CountCall(int which) { Counters()[which].fetch_add(1, std::memory_order_relaxed); }

}  // namespace ketra_sim

extern "C" {

SIM_API VELLOX_RESULT WifiGetAdapterList(OVARN_ADAPTER_LIST_REQUEST* request, void** list) {
    ketra_sim::CountCall(KETRA_SIM_CALL_GET_ADAPTER_LIST);
    if (list != nullptr) *list = nullptr;
    if (request == nullptr || list == nullptr) return KETRA_SIM_E_INVALIDARG;

    World& world = TheWorld();
    const std::lock_guard lock(world.mutex);
    world.lastRequest = *request;
    const auto form = std::find_if(std::begin(kListForms), std::end(kListForms),
                                   [&](const ListForm& f) { return f.size == request->header.dwSize; });
    if (form == std::end(kListForms)) return KETRA_SIM_E_LIST_SIZE;

    const ForcedList forced = world.forcedList;
    if (forced.enabled && !forced.deliverBlock) return forced.result;

    std::unique_ptr<std::uint8_t[]> block(new (std::nothrow) std::uint8_t[form->size]());
    if (!block) return KETRA_SIM_E_OUTOFMEMORY;
    const auto count = world.reportedCount.value_or(static_cast<std::uint32_t>(world.adapters.size()));
    if (world.listBytes.empty()) {
        form->fill(block.get(), world.adapters, count);
    } else {
        std::memcpy(block.get(), world.listBytes.data(), std::min<std::size_t>(world.listBytes.size(), form->size));
    }
    *list = block.get();
    world.outstanding.emplace(block.get(), std::move(block));
    return forced.enabled ? forced.result : 0;
}

SIM_API VELLOX_RESULT WifiFreeAdapterList(void* list) {
    ketra_sim::CountCall(KETRA_SIM_CALL_FREE_ADAPTER_LIST);
    if (list == nullptr) return 0;
    World& world = TheWorld();
    const std::lock_guard lock(world.mutex);
    return world.outstanding.erase(list) != 0 ? 0 : KETRA_SIM_E_UNKNOWN_LIST;
}

SIM_API VELLOX_RESULT WifiUninitialize(void) {
    ketra_sim::CountCall(KETRA_SIM_CALL_UNINITIALIZE);
    return 0;
}

SIM_API void KetraSim_Reset(void) {
    ketra_sim::ResetEvents();
    World& world = TheWorld();
    {
        const std::lock_guard lock(world.mutex);
        world.adapters.assign(std::begin(kDefaultAdapters), std::end(kDefaultAdapters));
        world.reportedCount.reset();
        world.forcedList = {};
        world.lastRequest.reset();
        world.listBytes.clear();
        world.outstanding.clear();
    }
    for (int i = 0; i < KETRA_SIM_CALL_KINDS; ++i) Counters()[i].store(0, std::memory_order_relaxed);
}

SIM_API void KetraSim_SetAdapters(const KETRA_SIM_ADAPTER* adapters, uint32_t count) {
    World& world = TheWorld();
    const std::lock_guard lock(world.mutex);
    world.adapters.clear();
    if (adapters == nullptr) return;
    world.adapters.assign(adapters, adapters + std::min<std::uint32_t>(count, OVARN_MAX_ADAPTERS));
}

SIM_API uint32_t KetraSim_AdapterCount(void) {
    World& world = TheWorld();
    const std::lock_guard lock(world.mutex);
    return static_cast<std::uint32_t>(world.adapters.size());
}

SIM_API void KetraSim_SetReportedCount(uint32_t count) {
    World& world = TheWorld();
    const std::lock_guard lock(world.mutex);
    world.reportedCount = count;
}

SIM_API void KetraSim_ClearReportedCount(void) {
    World& world = TheWorld();
    const std::lock_guard lock(world.mutex);
    world.reportedCount.reset();
}

SIM_API void KetraSim_ForceListResult(VELLOX_RESULT result, int deliverBlock) {
    World& world = TheWorld();
    const std::lock_guard lock(world.mutex);
    world.forcedList = ForcedList{true, result, deliverBlock != 0};
}

SIM_API void KetraSim_ClearForcedListResult(void) {
    World& world = TheWorld();
    const std::lock_guard lock(world.mutex);
    world.forcedList = {};
}

SIM_API void KetraSim_SetListBytes(const void* bytes, uint32_t size) {
    World& world = TheWorld();
    const std::lock_guard lock(world.mutex);
    world.listBytes.clear();
    if (bytes == nullptr) return;
    const auto* first = static_cast<const std::uint8_t*>(bytes);
    world.listBytes.assign(first, first + size);
}

SIM_API uint32_t KetraSim_CallCount(int which) {
    if (which < 0 || which >= KETRA_SIM_CALL_KINDS) return 0;
    return Counters()[which].load(std::memory_order_relaxed);
}

SIM_API uint32_t KetraSim_OutstandingLists(void) {
    World& world = TheWorld();
    const std::lock_guard lock(world.mutex);
    return static_cast<std::uint32_t>(world.outstanding.size());
}

SIM_API int KetraSim_LastListRequest(OVARN_ADAPTER_LIST_REQUEST* out) {
    World& world = TheWorld();
    const std::lock_guard lock(world.mutex);
    if (out == nullptr || !world.lastRequest) return 0;
    *out = *world.lastRequest;
    return 1;
}

}  // extern "C"
