// The device-list readers and their text and JSON forms.
#include "device_list.h"

#include <algorithm>

#include <fmt/format.h>

#include "ie_decoder.h"

namespace wfdctl {

namespace {
constexpr std::size_t kListHead = 8;             // count, 4 bytes passed through
constexpr std::size_t kEntryFixed = 12;          // length, address, padding
constexpr std::size_t kConnectedHead = 4;        // count
constexpr std::size_t kConnectedRecord = 44;
constexpr std::size_t kConnectedNameOffset = 8;
constexpr std::size_t kConnectedNameSize = 32;
constexpr std::size_t kConnectedSessionOffset = 40;

std::string NameField(std::span<const std::uint8_t> field) {
    const auto end = std::find(field.begin(), field.end(), std::uint8_t{0});
    std::string name;
    for (auto it = field.begin(); it != end; ++it) name += (*it >= 0x20 && *it != 0x7f) ? static_cast<char>(*it) : '?';
    return name;
}
}  // namespace

DeviceList ReadDiscoveredList(std::span<const std::uint8_t> block) {
    DeviceList list;
    list.size = block.size();
    if (block.size() < kListHead) {
        list.problem = fmt::format("block of {} bytes holds no list head", block.size());
        return list;
    }
    list.count = LoadLe32(block.data());
    std::size_t position = kListHead;
    for (std::uint32_t i = 0; i < list.count; ++i) {
        if (block.size() - position < 4) {
            list.problem = fmt::format("entry {} lies outside the block", i);
            break;
        }
        const std::uint32_t length = LoadLe32(block.data() + position);
        if (length < 4 || length > block.size() - position) {
            list.problem = fmt::format("entry {} has length {}, which does not fit the block", i, length);
            break;
        }
        const std::span<const std::uint8_t> entry = block.subspan(position, length);
        DeviceEntry device;
        device.bytes.assign(entry.begin(), entry.end());
        if (length < kEntryFixed) {
            device.problem = fmt::format("entry of {} bytes is too short for an address", length);
        } else {
            device.mac = MacString(entry.subspan(4, 6));
            const std::span<const std::uint8_t> rest = entry.subspan(kEntryFixed);
            const auto nul = std::find(rest.begin(), rest.end(), std::uint8_t{0});
            device.name = NameField(rest);
            if (nul == rest.end()) {
                device.problem = "name is not terminated";
            } else {
                device.ies.assign(nul + 1, rest.end());
            }
        }
        list.devices.push_back(std::move(device));
        position += length;
    }
    return list;
}

DeviceList ReadConnectedList(std::span<const std::uint8_t> block) {
    DeviceList list;
    list.size = block.size();
    if (block.size() < kConnectedHead) {
        list.problem = fmt::format("block of {} bytes holds no device count", block.size());
        return list;
    }
    list.count = LoadLe32(block.data());
    const std::size_t fit = (block.size() - kConnectedHead) / kConnectedRecord;
    if (list.count > fit) list.problem = fmt::format("{} devices announced, {} records fit the block", list.count, fit);
    const std::size_t shown = std::min<std::size_t>(list.count, fit);
    for (std::size_t i = 0; i < shown; ++i) {
        const std::span<const std::uint8_t> record = block.subspan(kConnectedHead + i * kConnectedRecord, kConnectedRecord);
        DeviceEntry device;
        device.bytes.assign(record.begin(), record.end());
        device.mac = MacString(record.subspan(0, 6));
        device.name = NameField(record.subspan(kConnectedNameOffset, kConnectedNameSize));
        device.sessionId = LoadLe32(record.data() + kConnectedSessionOffset);
        list.devices.push_back(std::move(device));
    }
    return list;
}

std::string DeviceLine(const DeviceEntry& device) {
    return fmt::format("{}  {}", device.mac.empty() ? std::string("??:??:??:??:??:??") : device.mac,
                       device.name.empty() ? std::string("(no name)") : device.name);
}

void ShowDeviceList(Output& out, const DeviceList& list, bool withIes, bool raw) {
    out.Print("{} device{}{}", list.count, list.count == 1 ? "" : "s", list.count == 0 ? "" : ":");
    for (const DeviceEntry& device : list.devices) {
        std::string line = "  " + DeviceLine(device);
        if (!withIes) line += fmt::format("  session 0x{:08x}", device.sessionId);
        out.Line(line);
        if (!device.problem.empty()) out.Print("      problem: {}", device.problem);
        if (withIes && !device.ies.empty()) {
            for (const std::string& ieLine : IesToText(DecodeWfdIes(device.ies), "      ")) out.Line(ieLine);
        }
        if (raw) {
            for (const std::string& dump : HexDumpLines(device.bytes)) out.Print("      {}", dump);
        }
    }
    if (!list.problem.empty()) out.Print("problem: {}", list.problem);
}

Json DeviceListToJson(const DeviceList& list, bool withIes, bool raw) {
    Json json;
    json["count"] = list.count;
    json["size"] = list.size;
    json["devices"] = Json::array();
    for (const DeviceEntry& device : list.devices) {
        Json item;
        item["mac"] = device.mac;
        item["name"] = device.name;
        if (withIes) {
            item["ies"] = HexString(device.ies);
            item["decoded"] = IesToJson(DecodeWfdIes(device.ies));
        } else {
            item["session_id"] = device.sessionId;
        }
        if (raw) item["raw"] = HexString(device.bytes);
        if (!device.problem.empty()) item["problem"] = device.problem;
        json["devices"].push_back(std::move(item));
    }
    if (!list.problem.empty()) json["problem"] = list.problem;
    return json;
}

}  // namespace wfdctl
