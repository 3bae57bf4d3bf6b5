// The WFD subelement decoder: one table of known subelements, each with a
// table of fields read from its body.
#include "ie_decoder.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include <fmt/format.h>

#include "hex.h"

namespace wfdctl {

namespace {

// Decodes WFD bytes into named subelements and renders the result as JSON or text. DecodeWfdIes
// first tries the input as a run of vendor elements and joins their WFD bodies; if that does not
// fit, it takes the input as bare subelements. DecodeSubelements then walks id, length and body,
// and ReadField extracts values as the constant tables direct. Malformed data does not throw: it
// is kept with a problem text, and both renderers print it.
constexpr std::uint8_t kVendorSpecificElement = 0xDD;
// A 0xDD element counts as WFD only if its body opens with these four bytes, since other vendors'
// elements carry the same id.
constexpr std::array<std::uint8_t, 4> kWfdOuiAndType = {0x50, 0x6F, 0x9A, 0x0A};

// How one field of a subelement body is read. Multi-byte fields of WFD
// subelements are big-endian.
enum class FieldKind {
    kBits16,  // (u16 at offset & mask) >> shift, named through `values` when given
    kFlag16,  // bit of the u16 at offset, as a boolean
    kBits8,   // (u8 at offset & mask) >> shift, named through `values`
    kU16,     // u16 at offset
    kMac,     // 6 bytes at offset
};

// Offsets count from the start of the body, after the three header bytes. ReadField does not check
// them, so offset plus field width must stay within the length of the SubelementRow that uses the
// row.
struct FieldRow {
    std::string_view name;
    FieldKind kind;
    std::size_t offset;
    std::uint16_t mask = 0;
    unsigned shift = 0;
    // Indexed by the shifted value. Four entries cover a two-bit field, and an empty entry makes
    // ReadField return the number instead.
    std::array<std::string_view, 4> values{};
};

struct SubelementRow {
    std::uint8_t id;
    std::string_view name;
    std::size_t length;  // the body length that the fields need; 0: fields not decoded
    std::span<const FieldRow> fields;
};

// The fields end at 4 + 2 = 6 bytes, the length given in kSubelements. A first word of 0x0011
// reads as device_type 1, "primary sink", and session_availability (0x0011 & 0x0030) >> 4 = 1,
// "available".
constexpr FieldRow kDeviceInformation[] = {
    {"device_info", FieldKind::kBits16, 0, 0xFFFF},
    {"device_type", FieldKind::kBits16, 0, 0x0003, 0, {"source", "primary sink", "secondary sink", "dual-role"}},
    {"coupled_sink_at_source", FieldKind::kFlag16, 0, 0x0004},
    {"coupled_sink_at_sink", FieldKind::kFlag16, 0, 0x0008},
    {"session_availability", FieldKind::kBits16, 0, 0x0030, 4, {"not available", "available", "reserved", "reserved"}},
    {"service_discovery", FieldKind::kFlag16, 0, 0x0040},
    {"preferred_connectivity", FieldKind::kBits16, 0, 0x0080, 7, {"P2P", "TDLS"}},
    {"content_protection", FieldKind::kFlag16, 0, 0x0100},
    {"time_synchronization", FieldKind::kFlag16, 0, 0x0200},
    {"audio_unsupported_at_primary_sink", FieldKind::kFlag16, 0, 0x0400},
    {"audio_only_at_source", FieldKind::kFlag16, 0, 0x0800},
    {"tdls_persistent_group", FieldKind::kFlag16, 0, 0x1000},
    {"tdls_persistent_group_reinvoke", FieldKind::kFlag16, 0, 0x2000},
    {"control_port", FieldKind::kU16, 2},
    {"max_throughput_mbps", FieldKind::kU16, 4},
};

constexpr FieldRow kAssociatedBssid[] = {
    {"bssid", FieldKind::kMac, 0},
};

// One status byte and a six-byte address make the 7 bytes that kSubelements requires.
constexpr FieldRow kCoupledSinkInformation[] = {
    {"coupled_sink_status", FieldKind::kBits8, 0, 0x03, 0, {"not coupled", "coupled", "teardown coupling", "reserved"}},
    {"coupled_peer_sink", FieldKind::kMac, 1},
};

constexpr FieldRow kExtendedCapability[] = {
    {"capability", FieldKind::kBits16, 0, 0xFFFF},
    {"uibc", FieldKind::kFlag16, 0, 0x0001},
    {"i2c_read_write", FieldKind::kFlag16, 0, 0x0002},
    {"preferred_display_mode", FieldKind::kFlag16, 0, 0x0004},
    {"standby_resume_control", FieldKind::kFlag16, 0, 0x0008},
    {"tdls_persistent", FieldKind::kFlag16, 0, 0x0010},
    {"tdls_persistent_bssid", FieldKind::kFlag16, 0, 0x0020},
};

constexpr FieldRow kAlternativeMac[] = {
    {"address", FieldKind::kMac, 0},
};

// Rows of length 0 supply just a name; their bodies are shown as hex. When fields are added to a
// row, its length must grow to cover them, because it is the one bound checked before ReadField
// runs.
constexpr SubelementRow kSubelements[] = {
    {0, "WFD Device Information", 6, kDeviceInformation},
    {1, "Associated BSSID", 6, kAssociatedBssid},
    {2, "WFD Audio Formats", 0, {}},
    {3, "WFD Video Formats", 0, {}},
    {4, "WFD 3D Video Formats", 0, {}},
    {5, "WFD Content Protection", 0, {}},
    {6, "Coupled Sink Information", 7, kCoupledSinkInformation},
    {7, "WFD Extended Capability", 2, kExtendedCapability},
    {8, "Local IP Address", 0, {}},
    {9, "WFD Session Information", 0, {}},
    {10, "Alternative MAC Address", 6, kAlternativeMac},
};

const SubelementRow* FindRow(std::uint8_t id) {
    for (const SubelementRow& known : kSubelements) {
        if (known.id == id) return &known;
    }
    return nullptr;
}

// The body must already be known to hold the field; DecodeSubelements ensures this by comparing
// lengths first. The JSON type carries meaning for IesToText: booleans become flags, and strings
// starting with "0x" are left out.
nlohmann::ordered_json ReadField(const FieldRow& field, std::span<const std::uint8_t> body) {
    switch (field.kind) {
    case FieldKind::kBits16:
    case FieldKind::kFlag16: {
        const unsigned value = (static_cast<unsigned>(LoadBe16(body.data() + field.offset)) & field.mask) >> field.shift;
        if (field.kind == FieldKind::kFlag16) return value != 0;
        // A mask covering the whole word marks a raw bitmap, which is given as hex text and not
        // looked up in `values`.
        if (field.mask == 0xFFFF) return fmt::format("0x{:04x}", value);
        if (value < field.values.size() && !field.values[value].empty()) return std::string(field.values[value]);
        return value;
    }
    case FieldKind::kBits8: {
        const unsigned value = (static_cast<unsigned>(body[field.offset]) & field.mask) >> field.shift;
        if (value < field.values.size() && !field.values[value].empty()) return std::string(field.values[value]);
        return value;
    }
    case FieldKind::kU16:
        return LoadBe16(body.data() + field.offset);
    case FieldKind::kMac:
        return MacString(body.subspan(field.offset, 6));
    }
    return nullptr;
}

void DecodeSubelements(std::span<const std::uint8_t> bytes, bool zeroPaddingEnds, DecodedIes& out) {
    std::size_t position = 0;
    while (position < bytes.size()) {
        // This must come before the header is read, because 0 is also the id of WFD Device
        // Information. Four zero bytes of padding would otherwise give an empty subelement that is
        // too short, then a truncated header.
        if (zeroPaddingEnds && TrimmedLength(bytes.subspan(position)) == 0) {
            out.padding = bytes.size() - position;
            return;
        }
        DecodedSubelement sub;
        sub.id = bytes[position];
        const SubelementRow* known = FindRow(sub.id);
        sub.name = known != nullptr ? std::string(known->name) : fmt::format("subelement {}", sub.id);
        // Without three bytes there is no length to step over, so the walk ends here, with the id
        // and name still recorded.
        if (bytes.size() - position < 3) {
            sub.problem = fmt::format("truncated header: {} of 3 bytes present", bytes.size() - position);
            out.subelements.push_back(std::move(sub));
            return;
        }
        sub.length = LoadBe16(bytes.data() + position + 1);
        const std::size_t available = bytes.size() - position - 3;
        // The announced length is clamped to what is left, so the body never reaches past the
        // input.
        const std::size_t present = std::min<std::size_t>(sub.length, available);
        const std::span<const std::uint8_t> body = bytes.subspan(position + 3, present);
        sub.body.assign(body.begin(), body.end());
        // A truncated body is not decoded, even if enough bytes for the fields happen to be
        // present.
        if (present < sub.length) {
            sub.problem = fmt::format("truncated: length {} announced, {} present", sub.length, present);
        } else if (known != nullptr && known->length != 0) {
            // A longer body is still decoded, with the surplus noted. For example, 00 00 06 00 11
            // 1c 44 00 32 has exactly the 6 bytes needed and gives control_port 0x1c44 = 7236 and
            // max_throughput_mbps 50.
            if (sub.length < known->length) {
                sub.problem = fmt::format("too short to decode: {} bytes, {} expected", sub.length, known->length);
            } else {
                sub.fields = nlohmann::ordered_json::object();
                for (const FieldRow& field : known->fields) sub.fields[std::string(field.name)] = ReadField(field, body);
                if (sub.length > known->length)
                    sub.problem = fmt::format("{} bytes beyond the {} decoded", sub.length - known->length, known->length);
            }
        }
        out.subelements.push_back(std::move(sub));
        // Advances by the bytes present, not the length announced. After a truncated body this
        // lands exactly on the end and stops the loop.
        position += 3 + present;
    }
}

// Joins the bodies of the WFD vendor elements when `bytes` is a run of
// whole information elements with at least one WFD element; otherwise
// nothing.
std::optional<std::vector<std::uint8_t>> JoinWfdElements(std::span<const std::uint8_t> bytes,
                                                         std::vector<std::string>& problems) {
    // The first byte decides early: bare subelements starting with an id such as 0 are never tried
    // as elements.
    if (bytes.empty() || bytes[0] != kVendorSpecificElement) return std::nullopt;
    std::vector<std::uint8_t> joined;
    // Notes are held back until the whole run has parsed, so a rejected attempt leaves nothing in
    // `problems`.
    std::vector<std::string> notes;
    bool sawWfd = false;
    std::size_t position = 0;
    while (position < bytes.size()) {
        if (bytes.size() - position < 2) return std::nullopt;
        const std::uint8_t id = bytes[position];
        const std::size_t length = bytes[position + 1];
        // One element that overruns the input rejects the entire run, and DecodeWfdIes then reads
        // the same bytes as bare subelements.
        if (bytes.size() - position - 2 < length) return std::nullopt;
        const std::span<const std::uint8_t> body = bytes.subspan(position + 2, length);
        // The length test comes first so that the comparison cannot run past a body shorter than
        // four bytes.
        if (id == kVendorSpecificElement && length >= kWfdOuiAndType.size() &&
            std::equal(kWfdOuiAndType.begin(), kWfdOuiAndType.end(), body.begin())) {
            sawWfd = true;
            // The prefix is dropped and the rest appended in order, so a subelement split over two
            // elements is whole again before decoding. An element's length is one byte, leaving at
            // most 255 - 4 = 251 bytes for each.
            joined.insert(joined.end(), body.begin() + kWfdOuiAndType.size(), body.end());
        } else {
            notes.push_back(fmt::format("element {} ({} bytes) is not a WFD element", id, length));
        }
        position += 2 + length;
    }
    if (!sawWfd) return std::nullopt;
    problems.insert(problems.end(), notes.begin(), notes.end());
    return joined;
}

// dump() would put quotes around a string, so strings are taken out directly.
std::string FieldText(const nlohmann::ordered_json& value) {
    if (value.is_string()) return value.get<std::string>();
    return value.dump();
}

}  // namespace

DecodedIes DecodeWfdIes(std::span<const std::uint8_t> bytes, bool zeroPaddingEnds) {
    DecodedIes out;
    if (auto joined = JoinWfdElements(bytes, out.problems)) {
        out.container = "wfd-ie";
        DecodeSubelements(*joined, zeroPaddingEnds, out);
    } else {
        out.container = "subelements";
        DecodeSubelements(bytes, zeroPaddingEnds, out);
    }
    return out;
}

// The keys fields, problem, problems and padding appear only when there is something to report, so
// a reader must allow for their absence.
nlohmann::ordered_json IesToJson(const DecodedIes& ies) {
    nlohmann::ordered_json json;
    json["container"] = ies.container;
    json["subelements"] = nlohmann::ordered_json::array();
    for (const DecodedSubelement& sub : ies.subelements) {
        nlohmann::ordered_json item;
        item["id"] = sub.id;
        item["length"] = sub.length;
        item["name"] = sub.name;
        item["body"] = HexString(sub.body);
        if (!sub.fields.empty()) item["fields"] = sub.fields;
        if (!sub.problem.empty()) item["problem"] = sub.problem;
        json["subelements"].push_back(std::move(item));
    }
    if (!ies.problems.empty()) json["problems"] = ies.problems;
    if (ies.padding != 0) json["padding"] = ies.padding;
    return json;
}

std::vector<std::string> IesToText(const DecodedIes& ies, const std::string& indent) {
    std::vector<std::string> lines;
    for (const std::string& problem : ies.problems) lines.push_back(fmt::format("{}note: {}", indent, problem));
    if (ies.subelements.empty()) lines.push_back(indent + "(no subelements)");
    for (const DecodedSubelement& sub : ies.subelements) {
        std::string line = fmt::format("{}[{:2}] {} (length {})", indent, sub.id, sub.name, sub.length);
        // Hex is shown only when no fields were decoded, which includes truncated and too short
        // bodies.
        if (sub.fields.empty() && !sub.body.empty()) line += ": " + HexSpaced(sub.body);
        lines.push_back(std::move(line));
        // The values, a few to a line, then the flags that are set. A whole
        // bitmap is left to the JSON form and the body: its fields follow.
        std::vector<std::string> values;
        std::string flags;
        for (const auto& [name, value] : sub.fields.items()) {
            if (value.is_boolean()) {
                if (value.get<bool>()) flags += (flags.empty() ? "" : ", ") + name;
            } else if (!(value.is_string() && value.get<std::string>().rfind("0x", 0) == 0)) {
                values.push_back(fmt::format("{}: {}", name, FieldText(value)));
            }
        }
        std::string row;
        for (const std::string& value : values) {
            // The limit counts the row and the next value, not the indent or the ", " between
            // them: a row of 60 takes a value of 12 but not one of 13. A value longer than 72
            // still gets a row, since an empty row is never flushed.
            if (!row.empty() && row.size() + value.size() > 72) {
                lines.push_back(fmt::format("{}     {}", indent, row));
                row.clear();
            }
            row += (row.empty() ? "" : ", ") + value;
        }
        // The loop writes a row only when the next value does not fit, so the last one is still
        // pending here.
        if (!row.empty()) lines.push_back(fmt::format("{}     {}", indent, row));
        if (!flags.empty()) lines.push_back(fmt::format("{}     flags: {}", indent, flags));
        if (!sub.problem.empty()) lines.push_back(fmt::format("{}     problem: {}", indent, sub.problem));
    }
    if (ies.padding != 0) lines.push_back(fmt::format("{}({} bytes of zero padding)", indent, ies.padding));
    return lines;
}

}  // namespace wfdctl
