// The door to the management library (KetraApi), imported by ordinal on
// Windows (273, 19, 113, 8, 164).
#pragma once

#include <vellox/vellox.h>

extern "C" {
VELLOX_RESULT WifiGetAdapterList(OVARN_ADAPTER_LIST_REQUEST* request, void** list);
VELLOX_RESULT WifiFreeAdapterList(void* list);
VELLOX_RESULT RegisterOvarnCallback(OVARN_CALLBACK* callback);
VELLOX_RESULT DeregisterOvarnCallback(void* callback);
VELLOX_RESULT WifiUninitialize(void);
}

namespace vellox::outside {

// Stateless forwarders that take no lock and check no argument. The caller must therefore have
// left the channel lock before calling any of them.
struct Management {
    static VELLOX_RESULT GetAdapterList(OVARN_ADAPTER_LIST_REQUEST* request, void** list) {
        return WifiGetAdapterList(request, list);
    }
    // The result is dropped, so a caller cannot learn that the release failed.
    static void FreeAdapterList(void* list) { static_cast<void>(WifiFreeAdapterList(list)); }
    static VELLOX_RESULT RegisterCallback(OVARN_CALLBACK* callback) { return RegisterOvarnCallback(callback); }
    // Takes an untyped pointer, unlike registration, so the compiler does not check what is
    // passed.
    static VELLOX_RESULT DeregisterCallback(void* callback) { return DeregisterOvarnCallback(callback); }
    static void Uninitialize() { static_cast<void>(WifiUninitialize()); }
};

}  // namespace vellox::outside
