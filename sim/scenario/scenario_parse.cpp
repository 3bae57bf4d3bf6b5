// Reads a scenario document. Every key is checked: an unknown key, a value
// of the wrong kind or out of range is an error that names its place, so
// that a typing mistake in a scenario is never silently ignored.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <functional>
#include <map>
#include <set>

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <sim/q52_sim_device_lists.h>
#include <sim/q52_sim_world.h>

#include "scenario.h"

namespace vellox::sim {

namespace {
using Json = nlohmann::json;

// A value of the document with its place, for messages.
class Node {
public:
    Node(const Json& value, std::string path) : value_(value), path_(std::move(path)) {}

    const Json& Value() const { return value_; }
    const std::string& Path() const { return path_; }

    [[noreturn]] void Fail(std::string_view what) const {
        throw ScenarioError(fmt::format("{}: {}", path_.empty() ? "scenario" : path_, what));
    }

    // An object whose keys are all among `allowed`.
    void ExpectObject(std::initializer_list<std::string_view> allowed) const {
        if (!value_.is_object()) Fail("expected an object");
        for (const auto& [key, unused] : value_.items()) {
            if (std::find(allowed.begin(), allowed.end(), key) == allowed.end()) {
                std::string names;
                for (std::string_view name : allowed) names += fmt::format("{}\"{}\"", names.empty() ? "" : ", ", name);
                Fail(fmt::format("unknown key \"{}\" (known: {})", key, names));
            }
        }
    }

    bool Has(std::string_view key) const { return value_.contains(key); }
    // A key that must be there.
    Node operator[](std::string_view key) const {
        const std::string name(key);
        if (!value_.contains(name)) Fail(fmt::format("missing \"{}\"", key));
        return Node(value_.at(name), path_.empty() ? name : fmt::format("{}.{}", path_, key));
    }

    std::vector<Node> Elements() const {
        if (!value_.is_array()) Fail("expected an array");
        std::vector<Node> nodes;
        for (std::size_t i = 0; i < value_.size(); ++i) nodes.emplace_back(value_[i], fmt::format("{}[{}]", path_, i));
        return nodes;
    }

    std::string String() const {
        if (!value_.is_string()) Fail("expected a string");
        return value_.get<std::string>();
    }

    bool Boolean() const {
        if (!value_.is_boolean()) Fail("expected true or false");
        return value_.get<bool>();
    }

    // A number, or a string of decimal or 0x-prefixed hex digits, within
    // [low, high].
    std::int64_t Integer(std::int64_t low, std::int64_t high) const {
        std::int64_t number = 0;
        // Unsigned first: the JSON library counts an unsigned number as an
        // integer too, and one above INT64_MAX read as int64 would wrap.
        if (value_.is_number_unsigned()) {
            const auto u = value_.get<std::uint64_t>();
            if (u > static_cast<std::uint64_t>(high)) Fail(fmt::format("{} is outside {} to {}", u, low, high));
            number = static_cast<std::int64_t>(u);
        } else if (value_.is_number_integer()) {
            number = value_.get<std::int64_t>();
        } else if (value_.is_string()) {
            std::string_view text = value_.get_ref<const std::string&>();
            int base = 10;
            if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
                text.remove_prefix(2);
                base = 16;
            }
            std::uint64_t parsed = 0;
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed, base);
            if (text.empty() || error != std::errc() || end != text.data() + text.size())
                Fail(fmt::format("\"{}\" is not a number", value_.get<std::string>()));
            if (parsed > static_cast<std::uint64_t>(INT64_MAX)) Fail("number out of range");
            number = static_cast<std::int64_t>(parsed);
        } else {
            Fail("expected a number");
        }
        if (number < low || number > high) Fail(fmt::format("{} is outside {} to {}", number, low, high));
        return number;
    }

    std::uint32_t U32() const { return static_cast<std::uint32_t>(Integer(0, UINT32_MAX)); }

    // A result code: a 32-bit value, written as a negative number or as its
    // unsigned bits ("0x80004005").
    VELLOX_RESULT Result() const {
        const std::int64_t value = Integer(INT32_MIN, UINT32_MAX);
        return static_cast<VELLOX_RESULT>(static_cast<std::int32_t>(static_cast<std::uint32_t>(value)));
    }

    Bytes Hex(std::size_t limit) const {
        const std::string text = String();
        Bytes bytes;
        int high = -1;
        std::string_view digits = text;
        if (digits.size() >= 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) digits.remove_prefix(2);
        for (char c : digits) {
            if (c == ' ' || c == ':' || c == '-' || c == '.') {
                if (high >= 0) Fail("a byte is split by a separator");
                continue;
            }
            int digit = -1;
            if (c >= '0' && c <= '9') digit = c - '0';
            if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
            if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
            if (digit < 0) Fail(fmt::format("'{}' is not a hex digit", c));
            if (high < 0) {
                high = digit;
            } else {
                bytes.push_back(static_cast<std::uint8_t>(high * 16 + digit));
                high = -1;
            }
        }
        if (high >= 0) Fail("odd number of hex digits");
        if (bytes.size() > limit) Fail(fmt::format("{} bytes, at most {} allowed", bytes.size(), limit));
        return bytes;
    }

    Mac Address() const {
        const Bytes bytes = Hex(SIZE_MAX);
        if (bytes.size() != 6) Fail(fmt::format("a MAC address has 6 bytes, this one {}", bytes.size()));
        Mac mac{};
        std::copy(bytes.begin(), bytes.end(), mac.begin());
        return mac;
    }

    std::string Name(std::size_t capacity) const {
        std::string name = String();
        if (name.size() >= capacity) Fail(fmt::format("name of {} bytes, at most {}", name.size(), capacity - 1));
        if (name.find('\0') != std::string::npos) Fail("name holds a NUL byte");
        return name;
    }

private:
    const Json& value_;
    std::string path_;
};

std::string FormatMac(const Mac& mac) {
    return fmt::format("{:02x}:{:02x}:{:02x}:{:02x}:{:02x}:{:02x}", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
}

// The address of generated peer i (sim/q52_sim_device_lists.h).
Mac GeneratedPeerAddress(std::uint32_t i) {
    return {0x02, 0x57, 0x46, 0x44, static_cast<std::uint8_t>((i >> 8) & 0xFF), static_cast<std::uint8_t>(i & 0xFF)};
}

constexpr std::size_t kAdapterNameCapacity = 64;   // KETRA_SIM_NAME_SIZE
// Generated peers' addresses carry their index in two bytes.
constexpr std::int64_t kMostGeneratedPeers = Q52SIM_MAX_LIST_DEVICES;
constexpr std::size_t kConnectedNameCapacity = 32; // the connected record's name field
constexpr std::size_t kEventDataSize = sizeof(OVARN_EVENT::abEventData);

ScenarioConnected ReadConnected(const Node& node) {
    node.ExpectObject({"mac", "name", "session_id"});
    ScenarioConnected peer;
    peer.mac = node["mac"].Address();
    if (node.Has("name")) peer.name = node["name"].Name(kConnectedNameCapacity);
    if (node.Has("session_id")) peer.sessionId = node["session_id"].U32();
    return peer;
}

// The interface address of an event: "pan" (the first adapter), "other"
// (the second), "none" (all zero) or an address.
Mac ReadInterface(const Node& node, const std::vector<ScenarioAdapter>& adapters) {
    const std::string text = node.String();
    if (text == "none") return Mac{};
    if (text == "pan" || text == "other") {
        const std::size_t position = text == "pan" ? 0 : 1;
        if (adapters.size() <= position) node.Fail(fmt::format("\"{}\" names adapter {}, and there are {}", text, position, adapters.size()));
        return adapters[position].mac;
    }
    return node.Address();
}

struct EventCodeName {
    std::string_view name;
    std::uint32_t code;
};

constexpr EventCodeName kEventCodeNames[] = {
    {.name = "any-adapter", .code = OVARN_EVENT_CODE_ANY_ADAPTER},
    {.name = "device-found", .code = Q52SIM_EVENT_DEVICE_FOUND},
    {.name = "device-connected", .code = Q52SIM_EVENT_DEVICE_CONNECTED},
    {.name = "device-disconnected", .code = Q52SIM_EVENT_DEVICE_DISCONNECTED},
};

std::uint32_t ReadEventCode(const Node& node) {
    if (node.Value().is_string()) {
        const std::string& text = node.Value().get_ref<const std::string&>();
        for (const EventCodeName& named : kEventCodeNames) {
            if (named.name == text) return named.code;
        }
        const bool numeric = !text.empty() && (std::isdigit(static_cast<unsigned char>(text[0])) != 0);
        if (!numeric) {
            std::string names;
            for (const EventCodeName& named : kEventCodeNames) names += fmt::format("{}\"{}\"", names.empty() ? "" : ", ", named.name);
            node.Fail(fmt::format("\"{}\" is no event code: give a number or one of {}", text, names));
        }
    }
    return node.U32();
}

// The addresses a timeline may connect: the scenario's peers, or the
// generated crowd's.
struct KnownPeers {
    std::vector<ScenarioPeer> given;
    std::vector<Mac> addresses;
};

TimelineItem ReadTimelineItem(const Node& node, const std::vector<ScenarioAdapter>& adapters, const KnownPeers& known) {
    const std::vector<ScenarioPeer>& peers = known.given;
    node.ExpectObject({"after_ms", "connect", "disconnect", "event"});
    TimelineItem item;
    item.afterMs = node["after_ms"].U32();
    const int kinds = int{node.Has("connect")} + int{node.Has("disconnect")} + int{node.Has("event")};
    if (kinds != 1) node.Fail("give exactly one of \"connect\", \"disconnect\", \"event\"");
    if (node.Has("event")) {
        const Node event = node["event"];
        event.ExpectObject({"interface", "code", "data"});
        item.kind = TimelineItem::Kind::kEvent;
        const Mac address = event.Has("interface") ? ReadInterface(event["interface"], adapters) : Mac{};
        std::copy(address.begin(), address.end(), item.event.abInterfaceAddress);
        item.event.dwEventCode = ReadEventCode(event["code"]);
        if (event.Has("data")) {
            const Bytes data = event["data"].Hex(kEventDataSize);
            std::copy(data.begin(), data.end(), item.event.abEventData);
        }
        return item;
    }
    const bool connect = node.Has("connect");
    item.kind = connect ? TimelineItem::Kind::kConnect : TimelineItem::Kind::kDisconnect;
    const Node who = node[connect ? "connect" : "disconnect"];
    if (who.Value().is_object()) {
        item.peer = ReadConnected(who);
    } else {
        // A peer's address: its name comes from the peers.
        item.peer.mac = who.Address();
        const auto peer = std::find_if(peers.begin(), peers.end(), [&](const ScenarioPeer& p) { return p.mac == item.peer.mac; });
        if (peer != peers.end()) item.peer.name = peer->name.substr(0, kConnectedNameCapacity - 1);
    }
    // Only a device that discovery can find connects.
    if (connect && std::find(known.addresses.begin(), known.addresses.end(), item.peer.mac) == known.addresses.end()) {
        const Node where = who.Value().is_object() ? who["mac"] : who;
        where.Fail(fmt::format("{} is no peer of the scenario (a device connects only after discovery can find it)",
                               FormatMac(item.peer.mac)));
    }
    return item;
}

// The management stand-in's two built-in adapters (sim/ketra_sim.h), which
// "pan" and "other" name when a scenario gives no adapters of its own.
const std::vector<ScenarioAdapter>& BuiltInAdapters() {
    static const std::vector<ScenarioAdapter> adapters = {
        {0, {0x02, 0x50, 0x41, 0x4e, 0x00, 0x01}, "Vellox Sim PAN"},
        {1, {0x02, 0x57, 0x4c, 0x41, 0x4e, 0x02}, "Vellox Sim WLAN"},
    };
    return adapters;
}
}  // namespace

namespace {
// A first reading of the document that makes nothing of it: it refuses a
// list or object of more than kLongestScenarioList entries, which the
// document's tree, once made, would already hold. Syntax errors are left to
// the reading that makes the tree, which names them.
class EntryBound {
public:
    bool null() { return Scalar(); }
    bool boolean(bool /*value*/) { return Scalar(); }
    bool number_integer(Json::number_integer_t /*value*/) { return Scalar(); }
    bool number_unsigned(Json::number_unsigned_t /*value*/) { return Scalar(); }
    bool number_float(Json::number_float_t /*value*/, const std::string& /*text*/) { return Scalar(); }
    bool string(std::string& /*value*/) { return Scalar(); }
    bool binary(Json::binary_t& /*value*/) { return Scalar(); }
    bool start_object(std::size_t /*elements*/) { return Open(false); }
    bool start_array(std::size_t /*elements*/) { return Open(true); }
    bool end_object() { return Close(); }
    bool end_array() { return Close(); }
    // An object's entry is counted at its key, a list's at its value.
    bool key(std::string& name) {
        Count();
        frames_.back().key = name;
        return true;
    }
    bool parse_error(std::size_t /*position*/, const std::string& /*last*/, const nlohmann::detail::exception& /*error*/) {
        return false;
    }

private:
    // Each open list or object keeps only its own latest key or count: the
    // place a message names is put together when one is written. A place
    // kept whole per level would hold every key above it again, so that
    // deep levels of long keys would take many times the document.
    struct Frame {
        bool array = false;
        std::size_t entries = 0;
        std::string key;  // an object's latest key
    };

    bool Scalar() {
        if (!frames_.empty() && frames_.back().array) Count();
        return true;
    }

    // A list or object begins: an entry of the innermost list (counted
    // here), or the value of the innermost object's key.
    bool Open(bool array) {
        if (!frames_.empty() && frames_.back().array) Count();
        frames_.push_back({.array = array, .entries = 0, .key = {}});
        if (frames_.size() > kDeepestScenarioNesting)
            throw ScenarioError(fmt::format("{}: lists and objects nested more than {} deep", Place(), kDeepestScenarioNesting));
        return true;
    }

    bool Close() {
        frames_.pop_back();
        return true;
    }

    void Count() {
        Frame& frame = frames_.back();
        if (++frame.entries > kLongestScenarioList)
            throw ScenarioError(fmt::format("{}: more than {} entries, at most {} allowed", Place(), kLongestScenarioList,
                                            kLongestScenarioList));
    }

    // The innermost list or object's place, as the messages name places:
    // "peers", "failures.commands", "timeline[2]"; "scenario" for the
    // document itself.
    std::string Place() const {
        std::string place;
        for (std::size_t i = 0; i + 1 < frames_.size(); ++i) {
            const Frame& holder = frames_[i];
            if (holder.array) {
                place += fmt::format("[{}]", holder.entries - 1);
            } else {
                place += place.empty() ? holder.key : "." + holder.key;
            }
        }
        return place.empty() ? std::string("scenario") : place;
    }

    std::vector<Frame> frames_;
};
}  // namespace

Scenario ParseScenario(std::string_view text) {
    EntryBound bound;
    static_cast<void>(Json::sax_parse(text.begin(), text.end(), &bound));
    Json document;
    try {
        document = Json::parse(text.begin(), text.end());
    } catch (const Json::exception& error) {
        // A syntax error, and also a number too large for a double
        // ("1e999"), which the JSON library reports as out of range.
        throw ScenarioError(fmt::format("not JSON: {}", error.what()));
    }
    const Node root(document, "");
    root.ExpectObject({"description", "adapters", "reported_adapter_count", "peers", "generate_peers", "connected", "wfd",
                       "dcm_capable", "timeline", "failures"});
    Scenario scenario;
    if (root.Has("description")) scenario.description = root["description"].String();

    if (root.Has("adapters")) {
        std::vector<ScenarioAdapter> adapters;
        std::uint32_t position = 0;
        for (const Node& node : root["adapters"].Elements()) {
            node.ExpectObject({"index", "mac", "name"});
            ScenarioAdapter adapter;
            adapter.index = node.Has("index") ? node["index"].U32() : position;
            adapter.mac = node["mac"].Address();
            if (node.Has("name")) adapter.name = node["name"].Name(kAdapterNameCapacity);
            adapters.push_back(std::move(adapter));
            ++position;
        }
        if (adapters.size() > OVARN_MAX_ADAPTERS) root["adapters"].Fail(fmt::format("at most {} adapters", OVARN_MAX_ADAPTERS));
        scenario.adapters = std::move(adapters);
    }
    if (root.Has("reported_adapter_count")) scenario.reportedAdapterCount = root["reported_adapter_count"].U32();

    std::vector<ScenarioPeer> peers;
    if (root.Has("peers")) {
        std::set<Mac> seen;
        for (const Node& node : root["peers"].Elements()) {
            node.ExpectObject({"mac", "name", "found_after_ms", "ies"});
            ScenarioPeer peer;
            peer.mac = node["mac"].Address();
            if (!seen.insert(peer.mac).second) node["mac"].Fail("a second peer with this address");
            if (node.Has("name")) peer.name = node["name"].Name(Q52SIM_PEER_NAME_SIZE);
            if (node.Has("found_after_ms")) {
                const Node found = node["found_after_ms"];
                if (!found.Value().is_null()) peer.foundAfterMs = static_cast<std::uint32_t>(found.Integer(0, UINT32_MAX - 1));
            }
            if (node.Has("ies")) peer.ies = node["ies"].Hex(Q52SIM_PEER_IES_MAX);
            peers.push_back(std::move(peer));
        }
        scenario.peers = peers;
    }
    if (root.Has("generate_peers")) {
        if (root.Has("peers")) root["generate_peers"].Fail("give \"peers\" or \"generate_peers\", not both");
        scenario.generatePeers = static_cast<std::uint32_t>(root["generate_peers"].Integer(0, kMostGeneratedPeers));
    }

    if (root.Has("connected")) {
        std::vector<ScenarioConnected> connected;
        for (const Node& node : root["connected"].Elements()) connected.push_back(ReadConnected(node));
        scenario.connected = std::move(connected);
    }

    if (root.Has("wfd")) {
        const Node wfd = root["wfd"];
        wfd.ExpectObject({"enabled", "version", "capabilities", "ies"});
        if (wfd.Has("enabled")) scenario.wfdEnabled = wfd["enabled"].Boolean();
        if (wfd.Has("version")) {
            const Node version = wfd["version"];
            version.ExpectObject({"major", "minor"});
            const auto major = static_cast<std::uint16_t>(version["major"].Integer(0, UINT16_MAX));
            const auto minor = version.Has("minor") ? static_cast<std::uint16_t>(version["minor"].Integer(0, UINT16_MAX)) : std::uint16_t{0};
            scenario.wfdVersion = std::array<std::uint8_t, 4>{static_cast<std::uint8_t>(major), static_cast<std::uint8_t>(major >> 8),
                                                              static_cast<std::uint8_t>(minor), static_cast<std::uint8_t>(minor >> 8)};
        }
        if (wfd.Has("capabilities")) scenario.wfdCapabilities = wfd["capabilities"].Hex(sizeof(OVARN_PAN_WFD_CAPABILITIES_AND_STATUS::abCapabilities));
        if (wfd.Has("ies")) scenario.wfdIes = wfd["ies"].Hex(OVARN_PAN_WFD_IES_MAX);
    }
    if (root.Has("dcm_capable")) {
        const Node dcm = root["dcm_capable"];
        scenario.dcmCapable = dcm.Value().is_boolean() ? (dcm.Boolean() ? 1u : 0u) : dcm.U32();
    }

    if (root.Has("timeline")) {
        const std::vector<ScenarioAdapter>& adapters = scenario.adapters ? *scenario.adapters : BuiltInAdapters();
        KnownPeers known{.given = peers, .addresses = {}};
        if (scenario.peers) {
            for (const ScenarioPeer& peer : peers) known.addresses.push_back(peer.mac);
        } else {
            const std::uint32_t generated = scenario.generatePeers.value_or(Q52SIM_DEFAULT_DISCOVERED_DEVICES);
            for (std::uint32_t i = 0; i < generated; ++i) known.addresses.push_back(GeneratedPeerAddress(i));
        }
        for (const Node& node : root["timeline"].Elements()) scenario.timeline.push_back(ReadTimelineItem(node, adapters, known));
    }

    if (root.Has("failures")) {
        const Node failures = root["failures"];
        failures.ExpectObject({"commands", "register", "adapter_list"});
        if (failures.Has("commands")) {
            for (const Node& node : failures["commands"].Elements()) {
                node.ExpectObject({"command", "status", "call_made", "times"});
                CommandFailure failure;
                failure.command = node["command"].U32();
                failure.status = node.Has("status") ? node["status"].U32() : 0;
                failure.callMade = node.Has("call_made") && node["call_made"].Boolean() ? 1 : 0;
                failure.times = node.Has("times") ? node["times"].U32() : 0;
                scenario.commandFailures.push_back(failure);
            }
        }
        if (failures.Has("register")) scenario.registerResult = failures["register"].Result();
        if (failures.Has("adapter_list")) {
            const Node list = failures["adapter_list"];
            list.ExpectObject({"result", "block"});
            ForcedListResult forced;
            forced.result = list["result"].Result();
            forced.deliverBlock = list.Has("block") && list["block"].Boolean();
            scenario.adapterListResult = forced;
        }
    }
    return scenario;
}

}  // namespace vellox::sim
