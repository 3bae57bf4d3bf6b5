// A C++ caller built for the MSVC ABI (clang++ --target=x86_64-pc-windows-msvc,
// lld-link, Vellox.lib, no C runtime), run under Wine beside Vellox.dll and
// the stand-ins: the five decorated C++ exports, reached by the names this
// compiler gives them, with their results and out-values.
#include <vellox/vellox.h>

#include "msvc_support.h"

namespace {

int g_failures = 0;

void Expect(bool ok, const char* what) {
    if (!ok) {
        Print("FAILED: ");
        Print(what);
        Print("\r\n");
        ++g_failures;
    }
}

OVARN_PAN_WFD_IES_V145 g_ies;

}  // namespace

extern "C" void CallerMain() {
    Expect(WifiPanInitializeVellox() >= 0, "WifiPanInitializeVellox");
    Expect(BuildWfdAdapterListA() == TOVAL_S_OK, "BuildWfdAdapterListA");
    Expect(BuildWfdAdapterListW() == TOVAL_S_OK, "BuildWfdAdapterListW");

    // CopyWFDIEFromClientStuct stores the caller's pointer for an IE record's
    // header and refuses any other size, leaving the pointer alone.
    OVARN_PAN_WFD_IES_V145* out = nullptr;
    OVARN_WIFI_HEADER header{156, sizeof(OVARN_PAN_WFD_IES_V145)};
    Expect(CopyWFDIEFromClientStuct(&out, &header, &g_ies) == TOVAL_S_OK && out == &g_ies,
           "CopyWFDIEFromClientStuct accepts an IE record");
    out = nullptr;
    header.dwSize = sizeof(OVARN_PAN_WFD_IES_V145) + 1;
    Expect(CopyWFDIEFromClientStuct(&out, &header, &g_ies) == TOVAL_E_INVALID_OVARN_WIFI_HEADER && out == nullptr,
           "CopyWFDIEFromClientStuct refuses another size");
    header = {157, sizeof(OVARN_PAN_WFD_IES_V145)};
    Expect(CopyWFDIEFromClientStuct(&out, &header, &g_ies) == TOVAL_E_INVALID_OVARN_WIFI_HEADER,
           "CopyWFDIEFromClientStuct refuses version 157");

    // The two list fetches on the peer-to-peer adapter (index 0): a block of
    // the size reported, which the caller gives back.
    OVARN_PAN_WFD_CONNECTED_DEVICE_DATA_LIST_V145* connected = nullptr;
    uint32_t connectedSize = 0xFFFFFFFFu;
    Expect(GetWFDConnectedDevListInternal(0, &connected, connectedSize) == TOVAL_S_OK,
           "GetWFDConnectedDevListInternal");
    Expect(connected != nullptr && connectedSize >= 4 && connectedSize != 0xFFFFFFFFu, "the connected list and its size");
    if (connected != nullptr) Expect(WifiPanApiReleaseWfdMemory(connected) == TOVAL_S_OK, "connected list given back");

    OVARN_PAN_DISC_WFD_DEVICE_DATA_LIST_V155* discovered = nullptr;
    uint32_t discoveredSize = 0xFFFFFFFFu;
    Expect(GetWFDDiscDeviceDataListInternal(0, &discovered, discoveredSize, 0) == TOVAL_S_OK,
           "GetWFDDiscDeviceDataListInternal");
    Expect(discovered != nullptr && discoveredSize >= 144 && discoveredSize != 0xFFFFFFFFu,
           "the discovered list and its size");
    if (discovered != nullptr)
        Expect(WifiPanApiReleaseWfdMemory(discovered) == TOVAL_S_OK, "discovered list given back");

    Expect(WifiPanUninitializeVellox() >= 0, "WifiPanUninitializeVellox");
    if (g_failures == 0) Print("MSVC C++ caller: all checks passed\r\n");
    Exit(g_failures == 0 ? 0u : 1u);
}
