// The adapter registry and its five exports. The narrow and wide forms
// differ only in their rows, kNarrow and kWide: list size, table and
// messages.
#include "driver/adapters.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "frame/locks.h"
#include "frame/trace.h"
#include "outside/ketraapi.h"

namespace vellox::driver {

OVARN_ADAPTER_LIST_A g_wfdAdapterList{};
OVARN_ADAPTER_LIST_W g_wfdAdapterListW{};

namespace {

struct AdapterForm {
    std::uint32_t listSize;
    void* table;
    std::uint32_t* count;
    std::size_t recordSize;
    const char* buildFailed;
    // Getter messages; null where the form writes none (VX_TRACE_TEXT
    // writes nothing for a null text).
    const char* getterBuildFailed;
    const char* nullRecord;
    const char* emptyTable;
    const char* indexTooLarge;
};

const AdapterForm kNarrow{
    .listSize = sizeof(OVARN_ADAPTER_LIST_A),
    .table = &g_wfdAdapterList,
    .count = &g_wfdAdapterList.dwCount,
    .recordSize = sizeof(OVARN_ADAPTER_RECORD_A),
    .buildFailed = "BuildWfdAdapterListA - WifiGetAdapterList failed\r\n",
    .getterBuildFailed = "WifiPanGetWfdAdapterA - BuildWfdAdapterList failed\r\n",
    .nullRecord = "WifiPanGetWfdAdapterA - pPanAdapter is NULL\r\n",
    .emptyTable = "WifiPanGetWfdAdapterA - TOVAL_E_DEVICE_UNAVAILABLE\r\n",
    .indexTooLarge = "WifiPanGetWfdAdapterA - pdwIndex is too large\r\n",
};

const AdapterForm kWide{
    .listSize = sizeof(OVARN_ADAPTER_LIST_W),
    .table = &g_wfdAdapterListW,
    .count = &g_wfdAdapterListW.dwCount,
    .recordSize = sizeof(OVARN_ADAPTER_RECORD_W),
    .buildFailed = "BuildWfdAdapterListW - WifiGetAdapterList failed\r\n",
    .getterBuildFailed = nullptr,
    .nullRecord = nullptr,
    .emptyTable = "WifiPanGetWfdAdapterW - TOVAL_E_DEVICE_UNAVAILABLE\r\n",
    .indexTooLarge = nullptr,
};

constexpr std::size_t kRecordsOffset = 4;

// Brings the table to the delivered list, as far as anything reads it: the
// count, and the records below it (and below 20), since every reader of a
// record (the getters, the command channel) refuses an index from the count
// on. Only blocks that differ are written. The list is mostly the same from
// one build to the next, and a block left unwritten stays shared in every
// processor's cache, where a write would take it away from all of them on
// every operation. The count is stored atomically: the index test after
// resolution reads it without the lock.
void Refresh(const AdapterForm& form, const void* list) VX_REQUIRES(frame::g_channelLock) {
    auto* to = static_cast<std::uint8_t*>(form.table);
    const auto* from = static_cast<const std::uint8_t*>(list);
    std::uint32_t count = 0;
    std::memcpy(&count, from, sizeof count);
    const std::size_t reach =
        kRecordsOffset + form.recordSize * std::min<std::uint32_t>(count, OVARN_MAX_ADAPTERS);
    if (std::memcmp(to, from, reach) == 0) return;
    std::atomic_ref<std::uint32_t>(*form.count).store(count, std::memory_order_relaxed);
    constexpr std::size_t kBlock = 256;
    for (std::size_t at = kRecordsOffset; at < reach; at += kBlock) {
        const std::size_t n = std::min(kBlock, reach - at);
        if (std::memcmp(to + at, from + at, n) != 0) std::memcpy(to + at, from + at, n);
    }
}

// Nothing to read after the build: the builder exports.
struct NoRead {
    void operator()(Result) const {}
};

// The build: asks the management library for the list and, when one came,
// brings the table to it under the channel lock. `read` then runs under
// that same holding of the lock (a getter's tests and copy), so that a
// getter takes the lock once; it sees the list just built, as it would if
// no other build came in between. The list is given back after the lock is
// left: the lock is never held across a call into the management library.
template <typename Read>
Result Build(const AdapterForm& form, Read read) {
    OVARN_ADAPTER_LIST_REQUEST request{};
    request.header.dwVersion = OVARN_WIFI_HEADER_MAX_VERSION;
    request.header.dwSize = form.listSize;
    void* list = nullptr;
    const Result result = outside::Management::GetAdapterList(&request, &list);
    const bool delivered = !Failed(result) && list != nullptr;
    if (!delivered) VX_TRACE_TEXT(kLevelError, form.buildFailed);
    if (delivered || !std::is_same_v<Read, NoRead>) {
        CCriticalSectionHost lock(&frame::g_channelLock);
        if (delivered) Refresh(form, list);
        read(result);
    }
    outside::Management::FreeAdapterList(list);
    return result;
}

// A getter's tests and copy, after its build, under the channel lock:
// copies the first `bytes` bytes of the record (the whole record, or for
// the handle only the index that begins it).
Result ReadRecord(const AdapterForm& form, Result result, void* pPanAdapter, std::uint32_t* pdwCount,
                  std::uint32_t* pdwIndex, std::size_t bytes) VX_REQUIRES(frame::g_channelLock) {
    if (Failed(result)) {
        VX_TRACE_TEXT(kLevelError, form.getterBuildFailed);
        return result;
    }
    if (pPanAdapter == nullptr) {
        VX_TRACE_TEXT(kLevelError, form.nullRecord);
        return TOVAL_E_INVALID_PARAMETER;
    }
    const std::uint32_t count = *form.count;
    if (pdwCount != nullptr) *pdwCount = count;
    if (count == 0) {
        VX_TRACE_TEXT(kLevelError, form.emptyTable);
        return TOVAL_E_DEVICE_UNAVAILABLE;
    }
    const std::uint32_t index = pdwIndex != nullptr ? *pdwIndex : 0;
    if (index >= count || index >= OVARN_MAX_ADAPTERS) {
        VX_TRACE_TEXT(kLevelError, form.indexTooLarge);
        return TOVAL_E_INVALID_PARAMETER;
    }
    const auto* records = static_cast<const std::uint8_t*>(form.table) + kRecordsOffset;
    std::memcpy(pPanAdapter, records + form.recordSize * index, bytes);
    return result;
}

Result GetRecord(const AdapterForm& form, void* pPanAdapter, std::uint32_t* pdwCount, std::uint32_t* pdwIndex,
                 std::size_t bytes) {
    Result answer = 0;
    Build(form, [&](Result built) VX_REQUIRES(frame::g_channelLock) {
        answer = ReadRecord(form, built, pPanAdapter, pdwCount, pdwIndex, bytes);
    });
    return answer;
}

}  // namespace

Result GetAdapterHandle(std::uint32_t& handle, std::uint32_t* pdwCount, std::uint32_t* pdwIndex) {
    // Only the record's index is wanted: a whole record would be cleared and
    // copied for every operation's adapter resolution.
    static_assert(offsetof(OVARN_ADAPTER_RECORD_A, dwAdapterIndex) == 0);
    std::uint32_t index = 0;
    const Result result = GetRecord(kNarrow, &index, pdwCount, pdwIndex, sizeof(index));
    if (Failed(result)) {
        VX_TRACE(kLevelError, "WifiPanGetWfdAdapterHandle - WifiPanGetWfdAdapter failed\r\n");
        return result;
    }
    handle = index;
    return result;
}

bool ResolvePanAdapter(std::uint32_t& index) {
    index = kNoAdapterIndex;
    std::uint32_t handle = kNoAdapterIndex;
    if (Failed(GetAdapterHandle(handle, nullptr, nullptr))) return false;
    index = handle;
    return true;
}

// Without the lock: a build stores the count atomically, and this test
// makes no promise beyond the moment it reads.
bool AdapterIndexUsable(std::uint32_t index) VX_NO_THREAD_SAFETY_ANALYSIS {
    const std::uint32_t count = std::atomic_ref<std::uint32_t>(g_wfdAdapterList.dwCount).load(std::memory_order_relaxed);
    return index < OVARN_MAX_ADAPTERS && index < count;
}

}  // namespace vellox::driver

using namespace vellox;

VELLOX_RESULT BuildWfdAdapterListA() { return driver::Build(driver::kNarrow, driver::NoRead{}); }

VELLOX_RESULT BuildWfdAdapterListW() { return driver::Build(driver::kWide, driver::NoRead{}); }

extern "C" VELLOX_API VELLOX_RESULT WifiPanGetWfdAdapterA(OVARN_ADAPTER_RECORD_A* pPanAdapter, uint32_t* pdwCount,
                                                          uint32_t* pdwIndex) {
    return driver::GetRecord(driver::kNarrow, pPanAdapter, pdwCount, pdwIndex, sizeof(OVARN_ADAPTER_RECORD_A));
}

extern "C" VELLOX_API VELLOX_RESULT WifiPanGetWfdAdapterW(OVARN_ADAPTER_RECORD_W* pPanAdapter, uint32_t* pdwCount,
                                                          uint32_t* pdwIndex) {
    VX_FUNCTION_TRACE("WifiPanGetWfdAdapterW");
    return driver::GetRecord(driver::kWide, pPanAdapter, pdwCount, pdwIndex, sizeof(OVARN_ADAPTER_RECORD_W));
}

extern "C" VELLOX_API VELLOX_RESULT WifiPanGetWfdAdapterHandle(uint32_t* pdwHandle, uint32_t* pdwCount,
                                                               uint32_t* pdwIndex) {
    // A null handle pointer has nowhere to put the answer: refused like the
    // library's other null arguments, before anything is asked.
    if (pdwHandle == nullptr) return TOVAL_E_INVALID_PARAMETER;
    return driver::GetAdapterHandle(*pdwHandle, pdwCount, pdwIndex);
}
