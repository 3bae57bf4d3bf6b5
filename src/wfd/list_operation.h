// The caller-facing device-list operation, one procedure for both lists with
// a row per list for what differs: resolve the adapter, test the arguments,
// run the list's fetch, test the device count and the caller's header, hand
// the block over. The block stays with its owner until that hand-over, so
// every way out before it releases the block.
#pragma once

#include <cstddef>
#include <cstdint>

#include <vellox/vellox.h>

#include "driver/adapters.h"
#include "driver/channel.h"
#include "frame/results.h"
#include "frame/trace.h"
#include "wfd/list_fetch.h"

namespace vellox::wfd {

// Both lists begin with their device count; the operation refuses lists of
// this many devices or more.
inline constexpr std::uint32_t kDeviceCountSize = sizeof(std::uint32_t);
inline constexpr std::uint32_t kDeviceCountLimit = 1000;

// Checks the caller's header once the list is fetched; writes the list's
// messages on refusal.
using HeaderCheck = Result (*)(const OVARN_WIFI_HEADER& header);

// Messages of the operation at level 55, each written where its refusal
// happens; null where the list writes none.
struct ListOperationMessages {
    const char* deviceUnavailable;  // no adapter could be resolved
    const char* invalidParameter;   // an index or pointer that cannot be used
    const char* fetchFailed;        // the fetch ended in failure
    const char* invalidData;        // a device count out of range
    const char* caughtException;
};

// One list as the operation sees it.
struct ListOperation {
    const ListKind* fetch;
    HeaderCheck checkHeader;
    ListOperationMessages messages;
};

// The operation's body, run inside the export's own function trace. The
// size is written before the fetch: a null size pointer is refused with the
// other unusable arguments, before anything is sent.
template <typename List>
Result GetDeviceList(const ListOperation& row, OVARN_WIFI_HEADER* pHeader, List** ppDeviceList,
                     std::uint32_t* pListSize, std::int32_t listOption) {
    static_assert(offsetof(List, dwDeviceCount) == 0);
    std::uint32_t index = driver::kNoAdapterIndex;
    if (!driver::ResolvePanAdapter(index)) {
        VX_TRACE_TEXT(kLevelError, row.messages.deviceUnavailable);
        return TOVAL_E_DEVICE_UNAVAILABLE;
    }
    try {
        if (!driver::AdapterIndexUsable(index) || pHeader == nullptr || ppDeviceList == nullptr ||
            pListSize == nullptr) {
            VX_TRACE_TEXT(kLevelError, row.messages.invalidParameter);
            return TOVAL_E_INVALID_PARAMETER;
        }
        *pListSize = 0;
        FetchedList fetched = FetchList(*row.fetch, index, listOption);
        if (Failed(fetched.result)) {
            VX_TRACE_TEXT(kLevelError, row.messages.fetchFailed);
            return fetched.result;
        }
        *pListSize = fetched.size;
        // A block too short to hold its device count is refused, like a
        // count out of range, rather than read beyond its end.
        if (fetched.size < kDeviceCountSize || ReadU32(fetched.block.get()) >= kDeviceCountLimit) {
            VX_TRACE_TEXT(kLevelError, row.messages.invalidData);
            return TOVAL_E_FAIL;
        }
        const Result header = row.checkHeader(*pHeader);
        if (Failed(header)) return header;
        *ppDeviceList = reinterpret_cast<List*>(fetched.block.release());
        return TOVAL_S_OK;
    } catch (...) {
        VX_TRACE_TEXT(kLevelError, row.messages.caughtException);
        return TOVAL_E_UNEXPECTED;
    }
}

}  // namespace vellox::wfd
