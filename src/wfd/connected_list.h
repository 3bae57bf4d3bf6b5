// The connected device list's header check, reachable by the internal tests.
#pragma once

#include <vellox/vellox.h>

#include "frame/results.h"

namespace vellox::wfd {

// Checks the caller's header (version at most 156, dwSize 56) and, if it is
// acceptable, stores pList through ppDeviceList. Writes nothing on failure;
// the block stays the caller's to release.
Result CopyWFDConnectedDeviceDataListToClientStruct(const OVARN_WIFI_HEADER* pHeader,
                                                    OVARN_PAN_WFD_CONNECTED_DEVICE_DATA_LIST_V145** ppDeviceList,
                                                    OVARN_PAN_WFD_CONNECTED_DEVICE_DATA_LIST_V145* pList);

}  // namespace vellox::wfd
