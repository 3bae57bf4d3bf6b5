// The discovered device list: WifiPanGetDiscoveredWfdDeviceList, its
// chunked fetch GetWFDDiscDeviceDataListInternal, the entry-length check of
// its block, and WifiPanApiReleaseWfdMemory, through which a caller gives
// back every block the library handed out.
#include <cstring>

#include <vellox/vellox.h>

#include "driver/adapters.h"
#include "frame/trace.h"
#include "platform/platform.h"
#include "wfd/list_fetch.h"

using namespace vellox;

namespace vellox::wfd {

namespace {
constexpr std::uint32_t kListRecordSize = sizeof(OVARN_PAN_DISC_WFD_DEVICE_DATA_LIST_V155);  // 144
constexpr std::uint64_t kEntriesOffset = 8;
constexpr std::uint32_t kEntryLengthSize = 4;
// The caller-facing operation refuses lists of this many devices or more.
constexpr std::uint32_t kDeviceCountLimit = 1000;
}  // namespace

bool DiscoveredEntryLengthsAddUp(const std::uint8_t* block, std::uint32_t size) {
    if (size < kListRecordSize) return false;
    const std::uint32_t count = ReadU32(block);
    std::uint64_t sum = kListRecordSize;
    std::uint64_t position = kEntriesOffset;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (position + kEntryLengthSize > size) return false;
        const std::uint32_t length = ReadU32(block + position);
        // An entry's length includes its own length field; a shorter one
        // would never move the walk on.
        if (length < kEntryLengthSize) return false;
        sum += length;
        // The sum only grows: once past the size it can never match it.
        if (sum > size) return false;
        position += length;
    }
    return sum == size;
}

}  // namespace vellox::wfd

VELLOX_RESULT GetWFDDiscDeviceDataListInternal(uint32_t adapterIndex,
                                               OVARN_PAN_DISC_WFD_DEVICE_DATA_LIST_V155** ppDeviceList,
                                               uint32_t& listSize, int32_t listOption) {
    wfd::FetchedList fetched = wfd::FetchList(wfd::kDiscoveredList, adapterIndex, listOption);
    if (fetched.blockRejected) *ppDeviceList = nullptr;
    if (Failed(fetched.result)) return fetched.result;
    *ppDeviceList = reinterpret_cast<OVARN_PAN_DISC_WFD_DEVICE_DATA_LIST_V155*>(fetched.block.release());
    listSize = fetched.size;
    return fetched.result;
}

extern "C" VELLOX_API VELLOX_RESULT WifiPanGetDiscoveredWfdDeviceList(
    OVARN_WIFI_HEADER* pHeader, OVARN_PAN_DISC_WFD_DEVICE_DATA_LIST_V155** ppDeviceList, uint32_t* pListSize,
    int32_t listOption) {
    VX_FUNCTION_TRACE("WifiPanGetDiscoveredWfdDeviceList");
    std::uint32_t index = driver::kNoAdapterIndex;
    if (!driver::ResolvePanAdapter(index)) {
        VX_TRACE(kLevelError, "WifiPanGetDiscoveredWfdDeviceList - TOVAL_E_DEVICE_UNAVAILABLE\r\n");
        return TOVAL_E_DEVICE_UNAVAILABLE;
    }
    wfd::BlockOwner list;
    try {
        // The size is written before the fetch: a null size pointer is
        // refused with the other unusable arguments, before anything is sent.
        if (!driver::AdapterIndexUsable(index) || pHeader == nullptr || ppDeviceList == nullptr ||
            pListSize == nullptr) {
            VX_TRACE(kLevelError, "WifiPanGetDiscoveredWfdDeviceList - Invalid parameter.\r\n");
            return TOVAL_E_INVALID_PARAMETER;
        }
        *pListSize = 0;
        OVARN_PAN_DISC_WFD_DEVICE_DATA_LIST_V155* fetched = nullptr;
        const Result result = GetWFDDiscDeviceDataListInternal(index, &fetched, *pListSize, listOption);
        if (Failed(result)) {
            VX_TRACE(kLevelError, "WifiPanGetDiscoveredWfdDeviceList - GetWFDDiscDeviceDataListInternal failed\r\n");
            return result;
        }
        list.reset(reinterpret_cast<std::uint8_t*>(fetched));
        if (fetched->dwDeviceCount >= wfd::kDeviceCountLimit) {
            VX_TRACE(kLevelError,
                     "WifiPanGetDiscoveredWfdDeviceList - GetWFDDiscDeviceDataListInternal returned invalid data\r\n");
            WifiPanApiReleaseWfdMemory(list.release());
            return TOVAL_E_FAIL;
        }
        if (!header::ExactSizeOk(*pHeader, wfd::kListRecordSize)) {
            VX_TRACE(kLevelError, "CopyDiscWFDDeviceDataListToClientStruct- TOVAL_E_INVALID_OVARN_WIFI_HEADER\r\n");
            VX_TRACE(kLevelNotice,
                     "WifiPanGetDiscoveredWfdDeviceList - CopyDiscWFDDeviceDataListToClientStruct failed\r\n");
            return TOVAL_E_INVALID_OVARN_WIFI_HEADER;
        }
        *ppDeviceList = reinterpret_cast<OVARN_PAN_DISC_WFD_DEVICE_DATA_LIST_V155*>(list.release());
        return TOVAL_S_OK;
    } catch (...) {
        VX_TRACE(kLevelError, "WifiPanGetDiscoveredWfdDeviceList - caught exception\r\n");
        return TOVAL_E_UNEXPECTED;
    }
}

extern "C" VELLOX_API VELLOX_RESULT WifiPanApiReleaseWfdMemory(void* pMemory) {
    if (pMemory == nullptr) {
        VX_TRACE(kLevelError, "WifiPanApiReleaseWfdMemory- invalid parameter\r\n");
        return TOVAL_E_INVALID_PARAMETER;
    }
    platform::ReleaseBlock(pMemory);
    return TOVAL_S_OK;
}
