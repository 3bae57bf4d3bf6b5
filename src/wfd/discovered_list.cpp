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
#include "wfd/list_operation.h"

using namespace vellox;

namespace vellox::wfd {

namespace {
constexpr std::uint32_t kListRecordSize = sizeof(OVARN_PAN_DISC_WFD_DEVICE_DATA_LIST_V155);  // 144
constexpr std::uint64_t kEntriesOffset = 8;
constexpr std::uint32_t kEntryLengthSize = 4;

Result CheckDiscoveredHeader(const OVARN_WIFI_HEADER& header) {
    if (header::ExactSizeOk(header, kListRecordSize)) return TOVAL_S_OK;
    VX_TRACE(kLevelError, "CopyDiscWFDDeviceDataListToClientStruct- TOVAL_E_INVALID_OVARN_WIFI_HEADER\r\n");
    VX_TRACE(kLevelNotice, "WifiPanGetDiscoveredWfdDeviceList - CopyDiscWFDDeviceDataListToClientStruct failed\r\n");
    return TOVAL_E_INVALID_OVARN_WIFI_HEADER;
}

constexpr ListOperation kDiscoveredListOperation{
    .fetch = &kDiscoveredList,
    .checkHeader = &CheckDiscoveredHeader,
    .messages =
        {
            .deviceUnavailable = "WifiPanGetDiscoveredWfdDeviceList - TOVAL_E_DEVICE_UNAVAILABLE\r\n",
            .invalidParameter = "WifiPanGetDiscoveredWfdDeviceList - Invalid parameter.\r\n",
            .fetchFailed = "WifiPanGetDiscoveredWfdDeviceList - GetWFDDiscDeviceDataListInternal failed\r\n",
            .invalidData =
                "WifiPanGetDiscoveredWfdDeviceList - GetWFDDiscDeviceDataListInternal returned invalid data\r\n",
            .caughtException = "WifiPanGetDiscoveredWfdDeviceList - caught exception\r\n",
        },
};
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
    return wfd::GetDeviceList(wfd::kDiscoveredListOperation, pHeader, ppDeviceList, pListSize, listOption);
}

extern "C" VELLOX_API VELLOX_RESULT WifiPanApiReleaseWfdMemory(void* pMemory) {
    if (pMemory == nullptr) {
        VX_TRACE(kLevelError, "WifiPanApiReleaseWfdMemory- invalid parameter\r\n");
        return TOVAL_E_INVALID_PARAMETER;
    }
    platform::ReleaseBlock(pMemory);
    return TOVAL_S_OK;
}
