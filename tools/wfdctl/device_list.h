// Reads the two device-list blocks that the library hands out. The library
// fixes only the count and (for the discovered list) the entry lengths; the
// entries' contents are the driver's layout, read here as the simulated
// driver lays them out:
//
//   discovered entry: u32 length, 6-byte peer address, 2 bytes padding,
//                     NUL-terminated name, then the peer's WFD IE bytes;
//   connected record: 44 bytes: 6-byte peer address, 2 bytes padding,
//                     32-byte NUL-padded name, u32 session id.
//
// Nothing is read outside the block: an entry that does not fit is
// reported, not followed.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "hex.h"
#include "output.h"

namespace wfdctl {

struct DeviceEntry {
    std::string mac;
    std::string name;
    Bytes ies;    // discovered entries only
    Bytes bytes;  // the whole entry or record as handed out
    std::uint32_t sessionId = 0;  // connected records only
    std::string problem;
};

struct DeviceList {
    std::uint32_t count = 0;  // as the block says
    std::size_t size = 0;     // the block's size
    std::vector<DeviceEntry> devices;
    std::string problem;
};

DeviceList ReadDiscoveredList(std::span<const std::uint8_t> block);
DeviceList ReadConnectedList(std::span<const std::uint8_t> block);

// Text lines for one list ("3 devices:" then one block per device), and
// its JSON form; `raw` adds each entry's bytes.
void ShowDeviceList(Output& out, const DeviceList& list, bool withIes, bool raw);
Json DeviceListToJson(const DeviceList& list, bool withIes, bool raw);
// One line naming a device: "02:57:46:44:00:01  Living Room TV".
std::string DeviceLine(const DeviceEntry& device);

}  // namespace wfdctl
