// The door to the driver-extension library (Q52MUDLL): its one entry point,
// imported by name. Nothing outside src/outside calls it directly.
#pragma once

#include <cstdint>

extern "C" std::int32_t Q52DriverExtension(const std::uint8_t* mac, std::uint32_t command, void* window,
                                           std::uint32_t arg4, std::uint32_t arg5, void* request,
                                           std::uint32_t requestSize, void* response,
                                           std::uint32_t responseSize, std::uint32_t* bytesReturned,
                                           std::uint32_t* status);

namespace vellox::outside {

struct DriverExtension {
    // Carries one command; the fixed window, 0 and 3 arguments are the
    // driver's own convention.
    static std::int32_t Send(const std::uint8_t* mac, std::uint32_t command, void* request,
                             std::uint32_t requestSize, void* response, std::uint32_t responseSize,
                             std::uint32_t* bytesReturned, std::uint32_t* status) {
        return Q52DriverExtension(mac, command, nullptr, 0, 3, request, requestSize, response, responseSize,
                                  bytesReturned, status);
    }
};

}  // namespace vellox::outside
