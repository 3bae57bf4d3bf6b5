# The export table of Vellox: ordinal, name on Windows (the five C++ exports
# under the decorated names of a Windows C++ compiler), name on Linux (the
# host compiler's mangling). The ordinals are fixed: callers bind to them.
set(VELLOX_EXPORTS
  "1|WifiPanInitiateWfdDiscovery|WifiPanInitiateWfdDiscovery"
  "2|WifiPanGetWfdAdapterHandle|WifiPanGetWfdAdapterHandle"
  "3|WifiPanGetWfdIes|WifiPanGetWfdIes"
  "4|WifiPanSetWfdIes|WifiPanSetWfdIes"
  "5|WifiPanGetDiscoveredWfdDeviceList|WifiPanGetDiscoveredWfdDeviceList"
  "6|WifiPanGetConnectedWfdDeviceList|WifiPanGetConnectedWfdDeviceList"
  "7|WifiPanApiReleaseWfdMemory|WifiPanApiReleaseWfdMemory"
  "8|WifiPanRegisterWfdCallback|WifiPanRegisterWfdCallback"
  "9|WifiPanDeregisterWfdCallback|WifiPanDeregisterWfdCallback"
  "10|WifiPanGetWfdAdapterA|WifiPanGetWfdAdapterA"
  "11|WifiPanSetProbeRequestIndicationState|WifiPanSetProbeRequestIndicationState"
  "12|WifiPanGetWfdCapabilitiesAndStatus|WifiPanGetWfdCapabilitiesAndStatus"
  "13|?BuildWfdAdapterListA@@YAJXZ|_Z20BuildWfdAdapterListAv"
  "14|WifiPanGetAdaptiveStreamingInfo|WifiPanGetAdaptiveStreamingInfo"
  "15|WifiPanGetWfdAdapterW|WifiPanGetWfdAdapterW"
  "16|WifiPanSetPreferredListenChannel|WifiPanSetPreferredListenChannel"
  "17|WifiPanSetPreferredOperatingChannel|WifiPanSetPreferredOperatingChannel"
  "18|WifiPanSetWfaSigmaStaSleep|WifiPanSetWfaSigmaStaSleep"
  "19|WifiPanSetWfaSigmaGoNoaParameters|WifiPanSetWfaSigmaGoNoaParameters"
  "20|WifiPanSetConfigGoOpppsParameters|WifiPanSetConfigGoOpppsParameters"
  "21|WifiPanSetWfaSigmaUapsdConfig|WifiPanSetWfaSigmaUapsdConfig"
  "22|WifiPanInitializeVellox|WifiPanInitializeVellox"
  "23|WifiPanUninitializeVellox|WifiPanUninitializeVellox"
  "24|WifiPanDeleteQosParameters|WifiPanDeleteQosParameters"
  "25|WifiPanSetLowLatencySync|WifiPanSetLowLatencySync"
  "26|WifiPanSetQosParameters|WifiPanSetQosParameters"
  "27|WifiPanWfdIsDCMCapable|WifiPanWfdIsDCMCapable"
  "28|?BuildWfdAdapterListW@@YAJXZ|_Z20BuildWfdAdapterListWv"
  "29|?CopyWFDIEFromClientStuct@@YAJPEAPEAU_OVARN_PAN_WFD_IES_V145@@PEAU_OVARN_WIFI_HEADER@@PEAX@Z|_Z24CopyWFDIEFromClientStuctPP23_OVARN_PAN_WFD_IES_V145P18_OVARN_WIFI_HEADERPv"
  "30|?GetWFDConnectedDevListInternal@@YAJIPEAPEAU_OVARN_PAN_WFD_CONNECTED_DEVICE_DATA_LIST_V145@@AEAI@Z|_Z30GetWFDConnectedDevListInternaljPP46_OVARN_PAN_WFD_CONNECTED_DEVICE_DATA_LIST_V145Rj"
  "31|?GetWFDDiscDeviceDataListInternal@@YAJIPEAPEAU_OVARN_PAN_DISC_WFD_DEVICE_DATA_LIST_V155@@AEAIH@Z|_Z32GetWFDDiscDeviceDataListInternaljPP41_OVARN_PAN_DISC_WFD_DEVICE_DATA_LIST_V155Rji"
)

# The outside functions Vellox calls, by library.
set(VELLOX_Q52MUDLL_IMPORTS Q52DriverExtension)
set(VELLOX_NOMIX_IMPORTS RegisterEvTrace UnRegisterEvTrace EvTraceFormatArgs EvTraceCustomLog)
# KetraApi: ordinal|name.
set(VELLOX_KETRAAPI_IMPORTS
  "273|WifiGetAdapterList"
  "19|WifiFreeAdapterList"
  "113|RegisterOvarnCallback"
  "8|DeregisterOvarnCallback"
  "164|WifiUninitialize")
