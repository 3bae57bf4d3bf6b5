// Both device lists fetched once through the exports of a library that the
// test loaded at run time, and their blocks given back: for the unload
// tests, which count what the fetches keep open.
#pragma once

#include <cstdint>

#include <gtest/gtest.h>
#include <vellox/vellox.h>

namespace vellox::test {

// `find(name)`: the address of the loaded library's export `name`, or null.
// The fetches' outcomes do not matter: each keeps its list's mutex open
// whatever it returns.
template <typename Find>
::testing::AssertionResult FetchBothListsThrough(Find find) {
    using DiscoveredList = VELLOX_RESULT(OVARN_WIFI_HEADER*, OVARN_PAN_DISC_WFD_DEVICE_DATA_LIST_V155**,
                                         std::uint32_t*, std::int32_t);
    using ConnectedList = VELLOX_RESULT(OVARN_WIFI_HEADER*, OVARN_PAN_WFD_CONNECTED_DEVICE_DATA_LIST_V145**,
                                        std::uint32_t*);
    using Release = VELLOX_RESULT(void*);
    const auto discovered = reinterpret_cast<DiscoveredList*>(find("WifiPanGetDiscoveredWfdDeviceList"));
    const auto connected = reinterpret_cast<ConnectedList*>(find("WifiPanGetConnectedWfdDeviceList"));
    const auto release = reinterpret_cast<Release*>(find("WifiPanApiReleaseWfdMemory"));
    if (discovered == nullptr || connected == nullptr || release == nullptr) {
        return ::testing::AssertionFailure() << "a list export or the release is missing";
    }
    OVARN_WIFI_HEADER discoveredHeader{0, 144};
    OVARN_PAN_DISC_WFD_DEVICE_DATA_LIST_V155* discoveredList = nullptr;
    std::uint32_t size = 0;
    static_cast<void>(discovered(&discoveredHeader, &discoveredList, &size, 0));
    if (discoveredList != nullptr) release(discoveredList);
    OVARN_WIFI_HEADER connectedHeader{0, 56};
    OVARN_PAN_WFD_CONNECTED_DEVICE_DATA_LIST_V145* connectedList = nullptr;
    static_cast<void>(connected(&connectedHeader, &connectedList, &size));
    if (connectedList != nullptr) release(connectedList);
    return ::testing::AssertionSuccess();
}

}  // namespace vellox::test
