/* A "vendor" management library for the install test: the contracted names
 * and signatures; it knows no adapter (the stand-in has two). */
#include <vellox/vellox.h>

#define VENDOR_API __attribute__((visibility("default")))

VENDOR_API VELLOX_RESULT WifiGetAdapterList(OVARN_ADAPTER_LIST_REQUEST* request, void** list) {
    (void)request;
    if (list != 0) *list = 0;
    return TOVAL_E_FAIL;
}

VENDOR_API VELLOX_RESULT WifiFreeAdapterList(void* list) {
    (void)list;
    return TOVAL_S_OK;
}

VENDOR_API VELLOX_RESULT RegisterOvarnCallback(OVARN_CALLBACK* callback) {
    (void)callback;
    return TOVAL_S_OK;
}

VENDOR_API VELLOX_RESULT DeregisterOvarnCallback(void* callback) {
    (void)callback;
    return TOVAL_S_OK;
}

VENDOR_API VELLOX_RESULT WifiUninitialize(void) { return TOVAL_S_OK; }
