// The discovered device list: WifiPanGetDiscoveredWfdDeviceList, its
// chunked fetch GetWFDDiscDeviceDataListInternal, the entry-length check of
// its block, and WifiPanApiReleaseWfdMemory, through which a caller gives
// back every block the library handed out.
#include <vellox/vellox.h>

#include "driver/adapters.h"
#include "frame/trace.h"
#include "platform/platform.h"
#include "wfd/entry_length_walk.h"
#include "wfd/list_fetch.h"
#include "wfd/list_operation.h"

using namespace vellox;

namespace vellox::wfd {

namespace {
constexpr std::uint32_t kListRecordSize = sizeof(OVARN_PAN_DISC_WFD_DEVICE_DATA_LIST_V155);  // 144

// Unlike the connected list's check, this one opens no function trace, and a refused header leaves
// two lines: an error under the copy step's name, then a notice under the public function's.
Result CheckDiscoveredHeader(const OVARN_WIFI_HEADER& header) {
    if (header::ExactSizeOk(header, kListRecordSize)) return TOVAL_S_OK;
    VX_TRACE(kLevelError, "CopyDiscWFDDeviceDataListToClientStruct- TOVAL_E_INVALID_OVARN_WIFI_HEADER\r\n");
    VX_TRACE(kLevelNotice, "WifiPanGetDiscoveredWfdDeviceList - CopyDiscWFDDeviceDataListToClientStruct failed\r\n");
    return TOVAL_E_INVALID_OVARN_WIFI_HEADER;
}

// Here all five messages have a text, where the connected list sets only the one for a missing
// adapter.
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
    // A new walk for each call, given the whole block at once, so no state carries over. With a
    // count of 1 and an entry length of 20, the walk goes from offset 8 to 28 and passes only if
    // size is 28 + 144 - 8 = 164. A count of 0 needs exactly 144.
    return EntryLengthWalk{}.Passes(block, size);
}

}  // namespace vellox::wfd

VELLOX_RESULT GetWFDDiscDeviceDataListInternal(uint32_t adapterIndex,
                                               OVARN_PAN_DISC_WFD_DEVICE_DATA_LIST_V155** ppDeviceList,
                                               uint32_t& listSize, int32_t listOption) {
    wfd::FetchedList fetched = wfd::FetchList(wfd::kDiscoveredList, adapterIndex, listOption);
    // Must come before the failure return: a rejected block then leaves the caller a null pointer
    // even when the result is a failure, while other failures leave the pointer as it was.
    if (fetched.blockRejected) *ppDeviceList = nullptr;
    if (Failed(fetched.result)) return fetched.result;
    *ppDeviceList = reinterpret_cast<OVARN_PAN_DISC_WFD_DEVICE_DATA_LIST_V155*>(fetched.block.release());
    // Written only on success, so listSize is no guide after a failure, even when the pointer was
    // set to null.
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
    // Null is reported as an error, not ignored as free() would.
    if (pMemory == nullptr) {
        VX_TRACE(kLevelError, "WifiPanApiReleaseWfdMemory- invalid parameter\r\n");
        return TOVAL_E_INVALID_PARAMETER;
    }
    // The same call that BlockReleaser makes, so blocks that left their owner through release()
    // end here too. No size or list type is needed, but a block may be given back only once.
    platform::ReleaseBlock(pMemory);
    return TOVAL_S_OK;
}
