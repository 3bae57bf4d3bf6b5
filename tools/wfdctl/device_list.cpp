// The device-list readers and their text and JSON forms. The blocks are
// walked with the public header's list walkers, so no entry is read past
// the block, whatever the driver put in it.
#include "device_list.h"

#include <algorithm>
#include <cstdint>

#include <fmt/format.h>
#include <vellox/vellox.h>

#include "ie_decoder.h"

namespace wfdctl {

namespace {
// 4 bytes of length, 6 of address and 2 of padding. The name starts right after them.
constexpr std::size_t kEntryFixed = 12;  // length, address, padding
// The record size handed to the walker. The fields below must fit in it: the name takes bytes 8 to
// 39 and the session id bytes 40 to 43.
constexpr std::uint32_t kConnectedRecord = 44;
constexpr std::size_t kConnectedNameOffset = 8;
constexpr std::size_t kConnectedNameSize = 32;
constexpr std::size_t kConnectedSessionOffset = 40;

// Reads up to the first zero, or the whole field if there is none. Control characters become '?'
// so that a name cannot break the output's lines. Bytes from 0x80 up are kept, so UTF-8 names
// survive.
std::string NameField(std::span<const std::uint8_t> field) {
    const auto end = std::find(field.begin(), field.end(), std::uint8_t{0});
    std::string name;
    for (auto it = field.begin(); it != end; ++it) name += (*it >= 0x20 && *it != 0x7f) ? static_cast<char>(*it) : '?';
    return name;
}

// Why a walk stopped short, in the reader's words.
std::string WalkProblem(const VELLOX_LIST_WALK& walk, std::size_t size) {
    // Meant to be called when the walk has ended, as it reads the state, index and offset where
    // the walk stopped.
    switch (walk.dwState) {
    case VELLOX_WALK_BAD_BLOCK:
        // A record size of 0 marks the discovered list, whose entries carry their own length. Here
        // the head fits and the trailing bytes do not. A block too short even for the head gets
        // the message below.
        if (walk.dwRecordSize == 0 && size >= OVARN_PAN_DISC_WFD_LIST_HEAD) {
            return fmt::format("block of {} bytes has no room for the list's {} trailing bytes", size,
                               OVARN_PAN_DISC_WFD_LIST_TAIL);
        }
        return fmt::format("block of {} bytes holds no list head", size);
    case VELLOX_WALK_BAD_ENTRY:
        // Fixed-size records have no length to report, so the announced count is set against the
        // number of records reached.
        if (walk.dwRecordSize != 0) {
            return fmt::format("{} devices announced, {} records fit the block", walk.dwCount, walk.dwIndex);
        }
        // Must come before the next message, which reads the entry's 4-byte length. With fewer
        // than 4 bytes left that read would run past the end.
        if (walk.dwEnd - walk.dwOffset < 4) return fmt::format("entry {} lies outside the block", walk.dwIndex);
        return fmt::format("entry {} has length {}, which does not fit the block", walk.dwIndex,
                           VelloxReadLe32(walk.pbBlock + walk.dwOffset));
    default:
        // No text means no problem, which is what the callers test for.
        return {};
    }
}

// A view into the block, not a copy, so the readers copy the bytes they keep in a DeviceEntry.
std::span<const std::uint8_t> EntryBytes(const VELLOX_LIST_ENTRY& entry) { return {entry.pbEntry, entry.dwLength}; }

// The library hands out blocks of a u32 size; a larger span is read only as
// far as a u32 reaches.
std::uint32_t WalkSize(std::span<const std::uint8_t> block) {
    // A plain cast would wrap: a span of 4 GiB and 16 bytes would be walked as 16 bytes.
    return static_cast<std::uint32_t>(std::min<std::size_t>(block.size(), UINT32_MAX));
}
}  // namespace

// Entries read before a bad one are kept, and the reason for stopping goes into problem. The count
// is the one the block announces, so it can be larger than the number of devices returned.
DeviceList ReadDiscoveredList(std::span<const std::uint8_t> block) {
    DeviceList list;
    list.size = block.size();
    VELLOX_LIST_WALK walk;
    VelloxDiscoveredListWalk(&walk, block.data(), WalkSize(block));
    list.count = walk.dwCount;
    VELLOX_LIST_ENTRY item;
    while (VelloxListNext(&walk, &item) != 0) {
        const std::span<const std::uint8_t> entry = EntryBytes(item);
        DeviceEntry device;
        device.bytes.assign(entry.begin(), entry.end());
        // Checked first because the subspans below need the 12 fixed bytes. The short entry still
        // joins the list, with its raw bytes and a problem but no address.
        if (entry.size() < kEntryFixed) {
            device.problem = fmt::format("entry of {} bytes is too short for an address", entry.size());
        } else {
            device.mac = MacString(entry.subspan(4, 6));
            const std::span<const std::uint8_t> rest = entry.subspan(kEntryFixed);
            // The zero that ends the name also marks where the information elements begin. In a
            // 20-byte entry, 8 bytes follow the fixed part: "TV" and its zero take 3, which leaves
            // 5 for the elements.
            const auto nul = std::find(rest.begin(), rest.end(), std::uint8_t{0});
            device.name = NameField(rest);
            if (nul == rest.end()) {
                // The name is kept up to the end of the entry, and the elements stay empty since
                // nothing shows where they would start.
                device.problem = "name is not terminated";
            } else {
                device.ies.assign(nul + 1, rest.end());
            }
        }
        list.devices.push_back(std::move(device));
    }
    // Asked after the loop, because VelloxListNext returns 0 both at a proper end and at a bad
    // entry. Only the walk's state tells them apart.
    list.problem = WalkProblem(walk, block.size());
    return list;
}

DeviceList ReadConnectedList(std::span<const std::uint8_t> block) {
    DeviceList list;
    list.size = block.size();
    VELLOX_LIST_WALK walk;
    VelloxConnectedListWalk(&walk, block.data(), WalkSize(block), kConnectedRecord);
    list.count = walk.dwCount;
    // Returns early with its own wording, since the text in WalkProblem speaks of a list head.
    if (walk.dwState == VELLOX_WALK_BAD_BLOCK) {
        list.problem = fmt::format("block of {} bytes holds no device count", block.size());
        return list;
    }
    VELLOX_LIST_ENTRY item;
    while (VelloxListNext(&walk, &item) != 0) {
        const std::span<const std::uint8_t> record = EntryBytes(item);
        DeviceEntry device;
        device.bytes.assign(record.begin(), record.end());
        // No length check as in the discovered list: the walker was asked for records of
        // kConnectedRecord bytes, and the offsets used here lie within them.
        device.mac = MacString(record.subspan(0, 6));
        device.name = NameField(record.subspan(kConnectedNameOffset, kConnectedNameSize));
        device.sessionId = LoadLe32(record.data() + kConnectedSessionOffset);
        list.devices.push_back(std::move(device));
    }
    list.problem = WalkProblem(walk, block.size());
    return list;
}

// The placeholders are for text only. An entry too short for an address has an empty mac, which
// the JSON form passes on as an empty string.
std::string DeviceLine(const DeviceEntry& device) {
    return fmt::format("{}  {}", device.mac.empty() ? std::string("??:??:??:??:??:??") : device.mac,
                       device.name.empty() ? std::string("(no name)") : device.name);
}

void ShowDeviceList(Output& out, const DeviceList& list, bool withIes, bool raw) {
    // Shows the announced count, so after a walk that stopped early fewer lines than this follow,
    // and the problem line at the end says why.
    out.Print("{} device{}{}", list.count, list.count == 1 ? "" : "s", list.count == 0 ? "" : ":");
    for (const DeviceEntry& device : list.devices) {
        std::string line = "  " + DeviceLine(device);
        // withIes tells the two kinds of list apart: the connected reader fills in session ids and
        // no elements, the discovered reader the reverse.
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
    // Set explicitly so that a list without devices is written as an empty array and not as null.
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
        // Left out when empty, here and for the whole list below, so the presence of the key is
        // itself the sign of a problem.
        if (!device.problem.empty()) item["problem"] = device.problem;
        json["devices"].push_back(std::move(item));
    }
    if (!list.problem.empty()) json["problem"] = list.problem;
    return json;
}

}  // namespace wfdctl
