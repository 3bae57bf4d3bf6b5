// The connected device list: WifiPanGetConnectedWfdDeviceList, its chunked
// fetch GetWFDConnectedDevListInternal, and the header check
// CopyWFDConnectedDeviceDataListToClientStruct.
#include "wfd/connected_list.h"

#include <vellox/vellox.h>

#include "driver/adapters.h"
#include "frame/trace.h"
#include "wfd/list_fetch.h"
#include "wfd/list_operation.h"

using namespace vellox;

namespace vellox::wfd {

namespace {
// The exact size a caller's header has to state; it follows the struct, so a change to the struct
// changes what callers must send.
constexpr std::uint32_t kListRecordSize = sizeof(OVARN_PAN_WFD_CONNECTED_DEVICE_DATA_LIST_V145);  // 56
// The connected list's request head has no room for a list option.
constexpr std::int32_t kNoListOption = 0;

// The header check of CopyWFDConnectedDeviceDataListToClientStruct, under
// its function trace.
Result CheckConnectedHeader(const OVARN_WIFI_HEADER& header) {
    // Opened inside the check, so the trace carries this name both when the operation calls it
    // through checkHeader and when the function of that name does.
    VX_FUNCTION_TRACE("CopyWFDConnectedDeviceDataListToClientStruct");
    if (header::ExactSizeOk(header, kListRecordSize)) return TOVAL_S_OK;
    VX_TRACE(kLevelError, "CopyWFDConnectedDeviceDataListToClientStruct- TOVAL_E_INVALID_OVARN_WIFI_HEADER\r\n");
    return TOVAL_E_INVALID_OVARN_WIFI_HEADER;
}

// The operation writes none but the adapter's.
constexpr ListOperation kConnectedListOperation{
    .fetch = &kConnectedList,
    .checkHeader = &CheckConnectedHeader,
    .messages =
        {
            .deviceUnavailable = "WifiPanGetConnectedWfdDeviceList - TOVAL_E_DEVICE_UNAVAILABLE\r\n",
            .invalidParameter = nullptr,
            .fetchFailed = nullptr,
            .invalidData = nullptr,
            .caughtException = nullptr,
        },
};
}  // namespace

Result CopyWFDConnectedDeviceDataListToClientStruct(const OVARN_WIFI_HEADER* pHeader,
                                                    OVARN_PAN_WFD_CONNECTED_DEVICE_DATA_LIST_V145** ppDeviceList,
                                                    OVARN_PAN_WFD_CONNECTED_DEVICE_DATA_LIST_V145* pList) {
    // The header is dereferenced at once, so pHeader must not be null.
    const Result result = CheckConnectedHeader(*pHeader);
    // Only the address is stored, nothing is copied: afterwards *ppDeviceList and pList name the
    // same block.
    if (!Failed(result)) *ppDeviceList = pList;
    return result;
}

}  // namespace vellox::wfd

VELLOX_RESULT GetWFDConnectedDevListInternal(uint32_t adapterIndex,
                                             OVARN_PAN_WFD_CONNECTED_DEVICE_DATA_LIST_V145** ppDeviceList,
                                             uint32_t& listSize) {
    wfd::FetchedList fetched = wfd::FetchList(wfd::kConnectedList, adapterIndex, wfd::kNoListOption);
    // Leaves before either output is written, so after a failed fetch the caller's pointer and
    // size keep their old values.
    if (Failed(fetched.result)) return fetched.result;
    *ppDeviceList = reinterpret_cast<OVARN_PAN_WFD_CONNECTED_DEVICE_DATA_LIST_V145*>(fetched.block.release());
    // By now release() has taken the block from fetched, so whoever called must give it back.
    listSize = fetched.size;
    return fetched.result;
}

extern "C" VELLOX_API VELLOX_RESULT WifiPanGetConnectedWfdDeviceList(
    OVARN_WIFI_HEADER* pHeader, OVARN_PAN_WFD_CONNECTED_DEVICE_DATA_LIST_V145** ppDeviceList, uint32_t* pListSize) {
    VX_FUNCTION_TRACE("WifiPanGetConnectedWfdDeviceList");
    // The arguments go on untested. What is particular to this list sits in the operation record,
    // and as this function has no option parameter, the constant 0 stands in for it.
    return wfd::GetDeviceList(wfd::kConnectedListOperation, pHeader, ppDeviceList, pListSize, wfd::kNoListOption);
}
