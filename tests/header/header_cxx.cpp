// The public header as a C++ caller sees it: it compiles with the library's
// own warnings as errors, the five C++ exports link under their decorated
// names (on Windows through the import library), and they can be called.
// Exits non-zero on the first broken expectation.
#include <vellox/vellox.h>

#include <cstdio>
#include <type_traits>

static_assert(std::is_same_v<decltype(&WifiPanInitializeVellox), VELLOX_RESULT (*)()>);
static_assert(std::is_same_v<decltype(&WifiPanDeregisterWfdCallback), VELLOX_RESULT (*)(OVARN_CALLBACK_FUNCTION)>);
static_assert(std::is_trivially_copyable_v<OVARN_EVENT> && std::is_standard_layout_v<OVARN_EVENT>);
static_assert(std::is_standard_layout_v<OVARN_ADAPTER_LIST_W>);
static_assert(TOVAL_E_INVALID_OVARN_WIFI_HEADER < 0, "codes usable in constant expressions");

namespace {

int g_failures = 0;

void Expect(bool ok, const char* what) {
    if (!ok) {
        std::printf("FAILED: %s\n", what);
        ++g_failures;
    }
}

}  // namespace

int main() {
    // Each C++ export by address: the link needs every decorated name. The
    // list fetches are only named here (they need a device list to fetch).
    VELLOX_RESULT (*const buildA)() = &BuildWfdAdapterListA;
    VELLOX_RESULT (*const buildW)() = &BuildWfdAdapterListW;
    VELLOX_RESULT (*const copyIe)(OVARN_PAN_WFD_IES_V145**, OVARN_WIFI_HEADER*, void*) = &CopyWFDIEFromClientStuct;
    VELLOX_RESULT (*volatile const connected)(uint32_t, OVARN_PAN_WFD_CONNECTED_DEVICE_DATA_LIST_V145**,
                                              uint32_t&) = &GetWFDConnectedDevListInternal;
    VELLOX_RESULT (*volatile const discovered)(uint32_t, OVARN_PAN_DISC_WFD_DEVICE_DATA_LIST_V155**, uint32_t&,
                                               int32_t) = &GetWFDDiscDeviceDataListInternal;
    static_cast<void>(connected);
    static_cast<void>(discovered);

    Expect(BuildWfdAdapterListA() >= 0, "BuildWfdAdapterListA with the management stand-in");
    Expect(buildA() >= 0, "BuildWfdAdapterListA through its address");
    Expect(buildW() >= 0, "BuildWfdAdapterListW through its address");

    // CopyWFDIEFromClientStuct hands back the caller's pointer once the
    // header describes an IE record, and refuses any other size.
    OVARN_PAN_WFD_IES_V145 ies{};
    OVARN_PAN_WFD_IES_V145* out = nullptr;
    OVARN_WIFI_HEADER header{1, sizeof(OVARN_PAN_WFD_IES_V145)};
    Expect(CopyWFDIEFromClientStuct(&out, &header, &ies) == TOVAL_S_OK, "CopyWFDIEFromClientStuct accepts");
    Expect(out == &ies, "CopyWFDIEFromClientStuct stores the caller's pointer");
    header.dwSize = sizeof(OVARN_PAN_WFD_IES_V145) - 1;
    Expect(copyIe(&out, &header, &ies) < 0, "CopyWFDIEFromClientStuct refuses a short record");

    if (g_failures != 0) return 1;
    std::printf("C++ caller: all checks passed\n");
    return 0;
}
