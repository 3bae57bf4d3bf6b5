/* The public header as a C99 caller sees it: it compiles under strict C99
 * with warnings as errors, every export can be named and called, and a call
 * reaches the outside libraries through the library. Exits non-zero on the
 * first broken expectation. */
#include <vellox/vellox.h>

#include <stdio.h>
#include <string.h>

VELLOX_STATIC_ASSERT(sizeof(VELLOX_RESULT) == 4, "result codes are 32-bit");
VELLOX_STATIC_ASSERT(TOVAL_E_FAIL < 0 && TOVAL_S_OK == 0, "failures are negative");
VELLOX_STATIC_ASSERT(sizeof(OVARN_CALLBACK_FUNCTION) == sizeof(void*), "callback is a plain function pointer");
VELLOX_STATIC_ASSERT(offsetof(OVARN_CALLBACK, pContext) == sizeof(void*), "callback record");

static int g_failures;

static void Expect(int ok, const char* what) {
    if (!ok) {
        printf("FAILED: %s\n", what);
        ++g_failures;
    }
}

static void OnEvent(OVARN_EVENT* pEvent, void* pContext) {
    (void)pEvent;
    (void)pContext;
}

int main(void) {
    /* Every export of the C interface, by name (void (*)(void) is the
     * function pointer type that any other converts to without a warning). */
    typedef void (*AnyFunction)(void);
    const AnyFunction exports[] = {
        (AnyFunction)WifiPanInitiateWfdDiscovery,       (AnyFunction)WifiPanGetWfdAdapterHandle,
        (AnyFunction)WifiPanGetWfdIes,                  (AnyFunction)WifiPanSetWfdIes,
        (AnyFunction)WifiPanGetDiscoveredWfdDeviceList, (AnyFunction)WifiPanGetConnectedWfdDeviceList,
        (AnyFunction)WifiPanApiReleaseWfdMemory,        (AnyFunction)WifiPanRegisterWfdCallback,
        (AnyFunction)WifiPanDeregisterWfdCallback,      (AnyFunction)WifiPanGetWfdAdapterA,
        (AnyFunction)WifiPanSetProbeRequestIndicationState, (AnyFunction)WifiPanGetWfdCapabilitiesAndStatus,
        (AnyFunction)WifiPanGetAdaptiveStreamingInfo,   (AnyFunction)WifiPanGetWfdAdapterW,
        (AnyFunction)WifiPanSetPreferredListenChannel,  (AnyFunction)WifiPanSetPreferredOperatingChannel,
        (AnyFunction)WifiPanSetWfaSigmaStaSleep,        (AnyFunction)WifiPanSetWfaSigmaGoNoaParameters,
        (AnyFunction)WifiPanSetConfigGoOpppsParameters, (AnyFunction)WifiPanSetWfaSigmaUapsdConfig,
        (AnyFunction)WifiPanInitializeVellox,           (AnyFunction)WifiPanUninitializeVellox,
        (AnyFunction)WifiPanDeleteQosParameters,        (AnyFunction)WifiPanSetLowLatencySync,
        (AnyFunction)WifiPanSetQosParameters,           (AnyFunction)WifiPanWfdIsDCMCapable,
    };
    /* Two operations that are not implemented, through their shared shape. */
    typedef VELLOX_RESULT (*HeaderDataOp)(OVARN_WIFI_HEADER*, void*);
    const HeaderDataOp notImplemented[] = {WifiPanSetWfaSigmaUapsdConfig, WifiPanGetAdaptiveStreamingInfo};
    size_t i;
    OVARN_ADAPTER_RECORD_A record;
    uint32_t count = 0;
    uint32_t index = 0;
    OVARN_CALLBACK callback;
    static const uint8_t kPanAddress[6] = {0x02, 0x50, 0x41, 0x4e, 0x00, 0x01};

    Expect(sizeof(exports) / sizeof(exports[0]) == 26, "26 C exports");
    for (i = 0; i < sizeof(exports) / sizeof(exports[0]); ++i) Expect(exports[i] != NULL, "export address");

    Expect(WifiPanInitializeVellox() >= 0, "WifiPanInitializeVellox with the tracing stand-in");

    /* Calls that answer from their arguments alone. */
    Expect(WifiPanApiReleaseWfdMemory(NULL) == TOVAL_E_INVALID_PARAMETER, "release of null");
    for (i = 0; i < sizeof(notImplemented) / sizeof(notImplemented[0]); ++i)
        Expect(notImplemented[i](NULL, NULL) == TOVAL_E_NOT_IMPLEMENTED, "not implemented");
    Expect(WifiPanRegisterWfdCallback(NULL) == TOVAL_E_INVALID_PARAMETER, "register null");

    /* The management library's adapter list, its event registration and
     * its WifiUninitialize, reached through the library. */
    memset(&record, 0xA5, sizeof(record));
    Expect(WifiPanGetWfdAdapterA(&record, &count, &index) == TOVAL_S_OK, "WifiPanGetWfdAdapterA");
    Expect(count == 2, "the stand-in's two adapters");
    Expect(record.dwAdapterIndex == 0, "record of the PAN adapter");
    Expect(memcmp(record.abMacAddress, kPanAddress, sizeof(kPanAddress)) == 0, "address of the PAN adapter");

    callback.pfnCallback = OnEvent;
    callback.pContext = &callback;
    Expect(WifiPanRegisterWfdCallback(&callback) >= 0, "register a callback");
    Expect(WifiPanDeregisterWfdCallback(OnEvent) >= 0, "deregister it");

    Expect(WifiPanUninitializeVellox() >= 0, "WifiPanUninitializeVellox");

    /* The inline helpers, as C99 compiles them. */
    Expect(strcmp(VelloxResultName(TOVAL_E_INVALID_PARAMETER), "TOVAL_E_INVALID_PARAMETER") == 0, "result name");
    Expect(strcmp(VelloxResultName(VELLOX_CODE(0x80004005u)), "unknown result") == 0, "unknown result name");
    Expect(strlen(VelloxResultDescription(TOVAL_E_DRIVER_120A)) != 0, "result sentence");
    Expect(OVARN_EVENT_CODE_ANY_ADAPTER == 258u, "event code 258");

    if (g_failures != 0) return 1;
    printf("C99 caller: all checks passed\n");
    return 0;
}
