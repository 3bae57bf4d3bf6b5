// Harness: the device-list blocks that the library hands out, with the
// driver's contents as they come: read, shown as text and emitted as the
// JSON document of `wfdctl devices` / `wfdctl connected`. The first byte
// chooses: bit 0 the connected list (else the discovered one), bit 1 the
// peers' information elements decoded too, bit 2 the raw bytes shown.
//
// Reading must stay inside the block (AddressSanitizer); no more entries
// than the block announces, and no more bytes than it holds; a discovered
// entry's elements lie inside it; the documents print whatever names the
// driver gave.
#include <cstdint>
#include <vector>

#include "device_list.h"
#include "output.h"
#include "support/tool_fuzz.h"

using namespace vellox::fuzz;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    DiscardStandardOutput();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const bool connected = (data[0] & 1) != 0;
    const bool withIes = !connected && (data[0] & 2) != 0;
    const bool raw = (data[0] & 4) != 0;
    // Exactly the block's bytes on the heap, so a read past them is seen.
    const std::vector<std::uint8_t> block(data + 1, data + size);

    const wfdctl::DeviceList list = connected ? wfdctl::ReadConnectedList(block) : wfdctl::ReadDiscoveredList(block);
    TOOL_FUZZ_REQUIRE(list.size == block.size(), "the block's size");
    TOOL_FUZZ_REQUIRE(list.devices.size() <= list.count, "no more entries than announced");
    std::size_t bytes = 0;
    for (const wfdctl::DeviceEntry& device : list.devices) {
        bytes += device.bytes.size();
        TOOL_FUZZ_REQUIRE(device.ies.size() <= device.bytes.size(), "an entry's elements lie inside it");
        TOOL_FUZZ_REQUIRE(device.mac.empty() || device.mac.size() == 17, "an address or none");
        if (connected) TOOL_FUZZ_REQUIRE(device.bytes.size() == 44, "connected records of 44 bytes");
    }
    TOOL_FUZZ_REQUIRE(bytes <= block.size(), "no more bytes than the block holds");

    wfdctl::Output text(false);
    wfdctl::ShowDeviceList(text, list, withIes, raw);
    wfdctl::Output json(true, (data[0] & 8) != 0);
    json.Doc()["devices"] = wfdctl::DeviceListToJson(list, withIes, raw);
    json.Emit();
    return 0;
}
