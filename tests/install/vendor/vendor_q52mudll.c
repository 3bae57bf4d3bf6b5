/* A "vendor" driver-extension library for the install test: the contracted
 * name and entry point, and a driver that carries no command out, unlike
 * the stand-in's simulated adapter. */
#include <stdint.h>

__attribute__((visibility("default"))) int32_t Q52DriverExtension(const uint8_t* mac, uint32_t command, void* window,
                                                                   uint32_t arg4, uint32_t arg5, void* request,
                                                                   uint32_t requestSize, void* response,
                                                                   uint32_t responseSize, uint32_t* bytesReturned,
                                                                   uint32_t* status) {
    (void)mac, (void)command, (void)window, (void)arg4, (void)arg5, (void)request, (void)requestSize;
    (void)response, (void)responseSize;
    if (bytesReturned != 0) *bytesReturned = 0;
    if (status != 0) *status = 1;
    return 0;
}
