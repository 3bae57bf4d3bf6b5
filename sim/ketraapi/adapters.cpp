// The KetraApi stand-in's simulated adapters: WifiGetAdapterList and
// WifiFreeAdapterList in both list forms, WifiUninitialize, the call
// counters and the world's reset.
#include <sim/ketra_sim.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <type_traits>
#include <vector>

#include "outside/ketraapi.h"
#include "ketra_internal.h"
#include "platform/striped_counters.h"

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

// What a list is made from. A snapshot is never changed once published:
// a setter publishes a new one, so that WifiGetAdapterList reads its
// settings without a lock (many threads ask for lists at once, and a
// contended mutex would put them to sleep one after the other).
struct Settings {
    std::vector<KETRA_SIM_ADAPTER> adapters{std::begin(kDefaultAdapters), std::end(kDefaultAdapters)};
    std::optional<std::uint32_t> reportedCount;
    ForcedList forcedList;
    std::vector<std::uint8_t> listBytes;  // empty: the adapters' records
};

// The blocks handed out and not yet given back, in shards by address: each
// thread's blocks mostly come from its own heap, so threads rarely meet on a
// shard's mutex.
class Outstanding {
public:
    // False when the registry cannot grow (the block is then not handed out).
    bool Add(std::unique_ptr<std::uint8_t[]>& block) {
        Shard& shard = Of(block.get());
        const std::lock_guard lock(shard.mutex);
        try {
            shard.blocks.push_back(nullptr);
        } catch (const std::bad_alloc&) {
            return false;
        }
        shard.blocks.back() = std::move(block);
        return true;
    }

    bool Release(const void* block) {
        Shard& shard = Of(block);
        const std::lock_guard lock(shard.mutex);
        const auto found = std::find_if(shard.blocks.begin(), shard.blocks.end(),
                                        [block](const auto& held) { return held.get() == block; });
        if (found == shard.blocks.end()) return false;
        std::swap(*found, shard.blocks.back());
        shard.blocks.pop_back();
        return true;
    }

    std::size_t Count() {
        std::size_t count = 0;
        for (Shard& shard : shards_) {
            const std::lock_guard lock(shard.mutex);
            count += shard.blocks.size();
        }
        return count;
    }

    void Clear() {
        for (Shard& shard : shards_) {
            const std::lock_guard lock(shard.mutex);
            shard.blocks.clear();
        }
    }

private:
    static constexpr std::size_t kShards = 16;
    struct alignas(64) Shard {
        std::mutex mutex;
        std::vector<std::unique_ptr<std::uint8_t[]>> blocks;
    };

    Shard& Of(const void* block) {
        const auto bits = reinterpret_cast<std::uintptr_t>(block);
        return shards_[static_cast<std::size_t>((bits * 0x9E3779B97F4A7C15ull) >> 60) % kShards];
    }

    Shard shards_[kShards];
};

// The last request, kept as two words: a request like the last one (the
// usual case) is seen to be so without taking the mutex or writing.
class LastRequest {
public:
    void Note(const OVARN_ADAPTER_LIST_REQUEST& request) {
        std::uint64_t words[2];
        std::memcpy(words, &request, sizeof words);
        if (held_.load(std::memory_order_acquire) && words_[0].load(std::memory_order_relaxed) == words[0] &&
            words_[1].load(std::memory_order_relaxed) == words[1]) {
            return;
        }
        const std::lock_guard lock(mutex_);
        words_[0].store(words[0], std::memory_order_relaxed);
        words_[1].store(words[1], std::memory_order_relaxed);
        held_.store(true, std::memory_order_release);
    }

    bool Get(OVARN_ADAPTER_LIST_REQUEST& out) {
        const std::lock_guard lock(mutex_);
        if (!held_.load(std::memory_order_relaxed)) return false;
        const std::uint64_t words[2] = {words_[0].load(std::memory_order_relaxed),
                                        words_[1].load(std::memory_order_relaxed)};
        std::memcpy(&out, words, sizeof out);
        return true;
    }

    void Forget() {
        const std::lock_guard lock(mutex_);
        held_.store(false, std::memory_order_release);
    }

private:
    static_assert(sizeof(OVARN_ADAPTER_LIST_REQUEST) == 2 * sizeof(std::uint64_t));
    std::mutex mutex_;
    std::atomic<bool> held_{false};
    std::atomic<std::uint64_t> words_[2] = {};
};

// The world; created on first use and never destroyed, so that calls from
// other threads during process exit still find it.
struct World {
    World() { Publish(std::make_unique<Settings>()); }

    // The current settings, kept for as long as the reading lasts.
    class Reading {
    public:
        explicit Reading(World& world) : world_(world) {
            world_.readers.Enter();
            settings_ = world_.current.load(std::memory_order_seq_cst);
        }
        ~Reading() { world_.readers.Leave(); }
        Reading(const Reading&) = delete;
        Reading& operator=(const Reading&) = delete;

        const Settings& operator*() const { return *settings_; }
        const Settings* operator->() const { return settings_; }

    private:
        World& world_;
        const Settings* settings_;
    };

    // A change of the settings: `change` edits a copy of the current ones,
    // which then replaces them. Earlier snapshots are given back once no
    // call can be reading them; until then they are kept, since a list may
    // be being made from one at this moment.
    template <typename Edit>
    void Change(Edit change) {
        const std::lock_guard lock(mutex);
        auto next = std::make_unique<Settings>(*current.load(std::memory_order_relaxed));
        change(*next);
        Publish(std::move(next));
    }

    // The current settings' adapter count, read under the change mutex.
    std::size_t AdapterCount() {
        const std::lock_guard lock(mutex);
        return current.load(std::memory_order_relaxed)->adapters.size();
    }

    std::mutex mutex;  // serialises the changes of the settings
    std::atomic<const Settings*> current{nullptr};
    std::vector<std::unique_ptr<Settings>> snapshots;  // guarded by mutex; the last one is current
    // The calls that may be reading a snapshot: a reader counts itself in
    // before it loads the current one, and a change asks after it has
    // published a new one.
    vellox::platform::Presence readers;
    LastRequest lastRequest;
    Outstanding outstanding;

private:
    void Publish(std::unique_ptr<Settings> next) {
        snapshots.push_back(std::move(next));
        current.store(snapshots.back().get(), std::memory_order_seq_cst);
        if (snapshots.size() > 1 && readers.None()) snapshots.erase(snapshots.begin(), snapshots.end() - 1);
    }
};

World& TheWorld() {
    static World* world = new World();
    return *world;
}

vellox::platform::StripedCounters<KETRA_SIM_CALL_KINDS>& Counters() {
    static auto* counters = new vellox::platform::StripedCounters<KETRA_SIM_CALL_KINDS>();
    return *counters;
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

void CountCall(int which) { Counters().Add(static_cast<std::size_t>(which)); }

}  // namespace ketra_sim

extern "C" {

SIM_API VELLOX_RESULT WifiGetAdapterList(OVARN_ADAPTER_LIST_REQUEST* request, void** list) {
    ketra_sim::CountCall(KETRA_SIM_CALL_GET_ADAPTER_LIST);
    if (list != nullptr) *list = nullptr;
    if (request == nullptr || list == nullptr) return KETRA_SIM_E_INVALIDARG;

    World& world = TheWorld();
    world.lastRequest.Note(*request);
    const auto form = std::find_if(std::begin(kListForms), std::end(kListForms),
                                   [&](const ListForm& f) { return f.size == request->header.dwSize; });
    if (form == std::end(kListForms)) return KETRA_SIM_E_LIST_SIZE;

    const World::Reading reading(world);
    const Settings& settings = *reading;
    const ForcedList forced = settings.forcedList;
    if (forced.enabled && !forced.deliverBlock) return forced.result;

    std::unique_ptr<std::uint8_t[]> block(new (std::nothrow) std::uint8_t[form->size]());
    if (!block) return KETRA_SIM_E_OUTOFMEMORY;
    const auto count = settings.reportedCount.value_or(static_cast<std::uint32_t>(settings.adapters.size()));
    if (settings.listBytes.empty()) {
        form->fill(block.get(), settings.adapters, count);
    } else {
        std::memcpy(block.get(), settings.listBytes.data(),
                    std::min<std::size_t>(settings.listBytes.size(), form->size));
    }
    void* const handedOut = block.get();
    if (!world.outstanding.Add(block)) return KETRA_SIM_E_OUTOFMEMORY;
    *list = handedOut;
    return forced.enabled ? forced.result : 0;
}

SIM_API VELLOX_RESULT WifiFreeAdapterList(void* list) {
    ketra_sim::CountCall(KETRA_SIM_CALL_FREE_ADAPTER_LIST);
    if (list == nullptr) return 0;
    return TheWorld().outstanding.Release(list) ? 0 : KETRA_SIM_E_UNKNOWN_LIST;
}

SIM_API VELLOX_RESULT WifiUninitialize(void) {
    ketra_sim::CountCall(KETRA_SIM_CALL_UNINITIALIZE);
    return 0;
}

SIM_API void KetraSim_Reset(void) {
    ketra_sim::ResetEvents();
    World& world = TheWorld();
    world.Change([](Settings& settings) { settings = Settings{}; });
    world.lastRequest.Forget();
    world.outstanding.Clear();
    Counters().Reset();
}

SIM_API void KetraSim_SetAdapters(const KETRA_SIM_ADAPTER* adapters, uint32_t count) {
    TheWorld().Change([&](Settings& settings) {
        settings.adapters.clear();
        if (adapters == nullptr) return;
        settings.adapters.assign(adapters, adapters + std::min<std::uint32_t>(count, OVARN_MAX_ADAPTERS));
    });
}

SIM_API uint32_t KetraSim_AdapterCount(void) {
    return static_cast<std::uint32_t>(TheWorld().AdapterCount());
}

SIM_API void KetraSim_SetReportedCount(uint32_t count) {
    TheWorld().Change([&](Settings& settings) { settings.reportedCount = count; });
}

SIM_API void KetraSim_ClearReportedCount(void) {
    TheWorld().Change([](Settings& settings) { settings.reportedCount.reset(); });
}

SIM_API void KetraSim_ForceListResult(VELLOX_RESULT result, int deliverBlock) {
    TheWorld().Change([&](Settings& settings) { settings.forcedList = ForcedList{true, result, deliverBlock != 0}; });
}

SIM_API void KetraSim_ClearForcedListResult(void) {
    TheWorld().Change([](Settings& settings) { settings.forcedList = {}; });
}

SIM_API void KetraSim_SetListBytes(const void* bytes, uint32_t size) {
    TheWorld().Change([&](Settings& settings) {
        settings.listBytes.clear();
        if (bytes == nullptr) return;
        const auto* first = static_cast<const std::uint8_t*>(bytes);
        settings.listBytes.assign(first, first + size);
    });
}

SIM_API uint32_t KetraSim_CallCount(int which) {
    if (which < 0 || which >= KETRA_SIM_CALL_KINDS) return 0;
    return Counters().Total(static_cast<std::size_t>(which));
}

SIM_API uint32_t KetraSim_OutstandingLists(void) {
    return static_cast<std::uint32_t>(TheWorld().outstanding.Count());
}

SIM_API int KetraSim_LastListRequest(OVARN_ADAPTER_LIST_REQUEST* out) {
    if (out == nullptr) return 0;
    return TheWorld().lastRequest.Get(*out) ? 1 : 0;
}

}  // extern "C"
