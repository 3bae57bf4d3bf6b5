// The connected device list: WifiPanGetConnectedWfdDeviceList, its chunked
// fetch GetWFDConnectedDevListInternal, and the header check
// CopyWFDConnectedDeviceDataListToClientStruct.
#include "wfd/connected_list.h"

#include <vellox/vellox.h>

#include "driver/adapters.h"
#include "frame/trace.h"
#include "wfd/list_fetch.h"

using namespace vellox;

namespace vellox::wfd {

namespace {
constexpr std::uint32_t kListRecordSize = sizeof(OVARN_PAN_WFD_CONNECTED_DEVICE_DATA_LIST_V145);  // 56
constexpr std::uint32_t kDeviceCountSize = sizeof(std::uint32_t);
// The caller-facing operation refuses lists of this many devices or more.
constexpr std::uint32_t kDeviceCountLimit = 1000;
// The connected list's request head has no room for a list option.
constexpr std::int32_t kNoListOption = 0;
}  // namespace

Result CopyWFDConnectedDeviceDataListToClientStruct(const OVARN_WIFI_HEADER* pHeader,
                                                    OVARN_PAN_WFD_CONNECTED_DEVICE_DATA_LIST_V145** ppDeviceList,
                                                    OVARN_PAN_WFD_CONNECTED_DEVICE_DATA_LIST_V145* pList) {
    VX_FUNCTION_TRACE("CopyWFDConnectedDeviceDataListToClientStruct");
    if (!header::ExactSizeOk(*pHeader, kListRecordSize)) {
        VX_TRACE(kLevelError, "CopyWFDConnectedDeviceDataListToClientStruct- TOVAL_E_INVALID_OVARN_WIFI_HEADER\r\n");
        return TOVAL_E_INVALID_OVARN_WIFI_HEADER;
    }
    *ppDeviceList = pList;
    return TOVAL_S_OK;
}

}  // namespace vellox::wfd

VELLOX_RESULT GetWFDConnectedDevListInternal(uint32_t adapterIndex,
                                             OVARN_PAN_WFD_CONNECTED_DEVICE_DATA_LIST_V145** ppDeviceList,
                                             uint32_t& listSize) {
    wfd::FetchedList fetched = wfd::FetchList(wfd::kConnectedList, adapterIndex, wfd::kNoListOption);
    if (Failed(fetched.result)) return fetched.result;
    *ppDeviceList = reinterpret_cast<OVARN_PAN_WFD_CONNECTED_DEVICE_DATA_LIST_V145*>(fetched.block.release());
    listSize = fetched.size;
    return fetched.result;
}

extern "C" VELLOX_API VELLOX_RESULT WifiPanGetConnectedWfdDeviceList(
    OVARN_WIFI_HEADER* pHeader, OVARN_PAN_WFD_CONNECTED_DEVICE_DATA_LIST_V145** ppDeviceList, uint32_t* pListSize) {
    VX_FUNCTION_TRACE("WifiPanGetConnectedWfdDeviceList");
    std::uint32_t index = driver::kNoAdapterIndex;
    if (!driver::ResolvePanAdapter(index)) {
        VX_TRACE(kLevelError, "WifiPanGetConnectedWfdDeviceList - TOVAL_E_DEVICE_UNAVAILABLE\r\n");
        return TOVAL_E_DEVICE_UNAVAILABLE;
    }
    wfd::BlockOwner list;
    try {
        // The size is written before the fetch: a null size pointer is
        // refused with the other unusable arguments, before anything is sent.
        if (!driver::AdapterIndexUsable(index) || pHeader == nullptr || ppDeviceList == nullptr ||
            pListSize == nullptr) {
            return TOVAL_E_INVALID_PARAMETER;
        }
        *pListSize = 0;
        OVARN_PAN_WFD_CONNECTED_DEVICE_DATA_LIST_V145* fetched = nullptr;
        Result result = GetWFDConnectedDevListInternal(index, &fetched, *pListSize);
        if (Failed(result)) return result;
        list.reset(reinterpret_cast<std::uint8_t*>(fetched));
        // A block too short to hold its device count is refused, like a
        // count out of range, rather than read beyond its end.
        if (*pListSize < wfd::kDeviceCountSize) return TOVAL_E_FAIL;
        if (fetched->dwDeviceCount >= wfd::kDeviceCountLimit) {
            WifiPanApiReleaseWfdMemory(list.release());
            return TOVAL_E_FAIL;
        }
        result = wfd::CopyWFDConnectedDeviceDataListToClientStruct(pHeader, ppDeviceList, fetched);
        if (Failed(result)) return result;
        static_cast<void>(list.release());  // now the caller's
        return result;
    } catch (...) {
        return TOVAL_E_UNEXPECTED;
    }
}
