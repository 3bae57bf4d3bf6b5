/* A C caller built for the MSVC ABI (clang-cl /W4 /WX, lld-link, Vellox.lib,
 * no C runtime), run under Wine beside Vellox.dll and the stand-ins: several
 * C exports, their results and their out-values. */
#include <vellox/vellox.h>

#include "msvc_support.h"

static int g_failures;

/* Print does no formatting, hence the three calls. A failed check is counted and the run goes on. */
static void Expect(int ok, const char* what) {
    if (!ok) {
        Print("FAILED: ");
        Print(what);
        Print("\r\n");
        ++g_failures;
    }
}

/* Does nothing when called; its address is what registers the callback and later identifies it for
   removal. */
static void OnEvent(OVARN_EVENT* pEvent, void* pContext) {
    (void)pEvent;
    (void)pContext;
}

/* Large records are static: a frame over a page would need __chkstk, which
 * lives in the C runtime. */
static OVARN_ADAPTER_RECORD_A g_recordA;
static OVARN_ADAPTER_RECORD_W g_recordW;

/* Ends through Exit instead of returning, since no C runtime is there to turn a return value into
   an exit code. The other library calls sit between initialize and uninitialize. */
void CallerMain(void) {
    static const uint8_t kPanAddress[6] = {0x02, 0x50, 0x41, 0x4e, 0x00, 0x01};
    uint32_t count = 0;
    uint32_t index = 1;
    /* Preset to a value the checks below reject, so a call that reports success without writing
       its out-value is caught; dcm is preset likewise. */
    uint32_t handle = 0xFFFFFFFFu;
    uint32_t dcm = 0xFFFFFFFFu;
    void* caps = NULL;
    uint32_t capsSize = 0;
    OVARN_WIFI_HEADER header = {0, 0};
    OVARN_CALLBACK callback;

    Expect(WifiPanInitializeVellox() >= 0, "WifiPanInitializeVellox");
    Expect(WifiPanApiReleaseWfdMemory(NULL) == TOVAL_E_INVALID_PARAMETER, "WifiPanApiReleaseWfdMemory(NULL)");
    Expect(WifiPanGetAdaptiveStreamingInfo(&header, NULL) == TOVAL_E_NOT_IMPLEMENTED,
           "WifiPanGetAdaptiveStreamingInfo is not implemented");

    /* The index is an input that picks the zero-based record, while count receives the total:
       asking for record 1 still gives 2. */
    Expect(WifiPanGetWfdAdapterA(&g_recordA, &count, &index) == TOVAL_S_OK, "WifiPanGetWfdAdapterA");
    Expect(count == 2, "the stand-in's two adapters");
    Expect(g_recordA.dwAdapterIndex == 1, "record 1 asked for");
    /* Cleared so that the 2 expected below must come from the wide call. The null index there
       selects record 0. */
    count = 0;
    Expect(WifiPanGetWfdAdapterW(&g_recordW, &count, NULL) == TOVAL_S_OK, "WifiPanGetWfdAdapterW");
    Expect(count == 2 && g_recordW.dwAdapterIndex == 0, "wide record 0");
    Expect(Same(g_recordW.abMacAddress, kPanAddress, sizeof kPanAddress), "address of the peer-to-peer adapter");
    Expect(WifiPanGetWfdAdapterHandle(&handle, NULL, NULL) == TOVAL_S_OK && handle == 0, "WifiPanGetWfdAdapterHandle");
    Expect(WifiPanGetWfdAdapterHandle(NULL, NULL, NULL) == TOVAL_E_INVALID_PARAMETER, "a null handle pointer");

    Expect(WifiPanWfdIsDCMCapable(&dcm) == TOVAL_S_OK && (dcm == 0 || dcm == 1), "WifiPanWfdIsDCMCapable");
    /* The library allocates this block and the caller owns it until WifiPanApiReleaseWfdMemory
       takes it back below. */
    Expect(WifiPanGetWfdCapabilitiesAndStatus(&header, &caps, &capsSize) == TOVAL_S_OK,
           "WifiPanGetWfdCapabilitiesAndStatus");
    Expect(caps != NULL && capsSize == 1084, "a 1084-byte capabilities-and-status block");
    Expect(WifiPanApiReleaseWfdMemory(caps) == TOVAL_S_OK, "the block given back");

    /* The structure is a local that also serves as its own context; it stays in scope until after
       deregistration, which takes the function pointer and not the structure. */
    callback.pfnCallback = OnEvent;
    callback.pContext = &callback;
    Expect(WifiPanRegisterWfdCallback(&callback) >= 0, "WifiPanRegisterWfdCallback");
    Expect(WifiPanDeregisterWfdCallback(OnEvent) >= 0, "WifiPanDeregisterWfdCallback");
    Expect(WifiPanUninitializeVellox() >= 0, "WifiPanUninitializeVellox");

    if (g_failures == 0) Print("MSVC C caller: all checks passed\r\n");
    Exit(g_failures == 0 ? 0u : 1u);
}
