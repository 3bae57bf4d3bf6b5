// Reading scenario documents: what each key becomes, and the message that
// names the place of every mistake.
#include <cstdio>

#include <gtest/gtest.h>
#include <sim/q52_sim_world.h>

#include "scenario.h"

namespace {

using vellox::sim::ParseScenario;
using vellox::sim::Scenario;
using vellox::sim::ScenarioError;
using vellox::sim::TimelineItem;

// `document` is refused with a ScenarioError whose message holds `message`.
void ExpectRefused(const std::string& document, const std::string& message) {
    try {
        // ParseScenario has no return value to check here: refusal shows only as the exception. An
        // exception of another type is not caught below and fails the whole test.
        ParseScenario(document);
        // Reached only when nothing was thrown. ADD_FAILURE records the failure without leaving,
        // so a caller that loops over cases still tries the rest.
        ADD_FAILURE() << "accepted";
    } catch (const ScenarioError& error) {
        // Searched as a substring, so a case may give only the part it cares about:
        // "failures.register: 4294967296 is outside" matches whatever range the message goes on to
        // name.
        EXPECT_NE(std::string(error.what()).find(message), std::string::npos) << error.what();
    }
}

TEST(ScenarioParse, AnEmptyDocumentLeavesEverythingBuiltIn) {
    const Scenario s = ParseScenario("{}");
    // These checks ask whether a value is present, not what it is: a key that is left out must
    // stay distinguishable from one that says false or gives an empty list, since only the absent
    // one keeps the built-in behaviour.
    EXPECT_FALSE(s.adapters);
    EXPECT_FALSE(s.peers);
    EXPECT_FALSE(s.connected);
    EXPECT_FALSE(s.wfdEnabled);
    EXPECT_FALSE(s.dcmCapable);
    // The timeline and the command failures are plain lists with no absent state, so a missing key
    // shows as an empty list.
    EXPECT_TRUE(s.timeline.empty());
    EXPECT_TRUE(s.commandFailures.empty());
    EXPECT_FALSE(s.registerResult);
    EXPECT_FALSE(s.adapterListResult);
}

TEST(ScenarioParse, EveryKeyBecomesItsValue) {
    // One document with the accepted spellings side by side: addresses with colons, with dashes
    // and bare, an address alone or within an object, hex text with and without spaces, and
    // numbers written plainly, negative or as "0x" strings.
    const Scenario s = ParseScenario(R"({
      "description": "d",
      "adapters": [{"mac": "02:00:00:00:00:0a", "name": "A"}, {"index": 7, "mac": "02-00-00-00-00-0b"}],
      "reported_adapter_count": 25,
      "peers": [{"mac": "020000000001", "name": "P", "found_after_ms": 12, "ies": "dd 00"},
                {"mac": "02:00:00:00:00:02", "found_after_ms": null}],
      "connected": [{"mac": "02:00:00:00:00:01", "name": "P", "session_id": "0x10"}],
      "wfd": {"enabled": false, "version": {"major": 258, "minor": 3}, "capabilities": "0102", "ies": "03"},
      "dcm_capable": 2,
      "timeline": [
        {"after_ms": 5, "connect": "02:00:00:00:00:01"},
        {"after_ms": 6, "disconnect": {"mac": "02:00:00:00:00:09"}},
        {"after_ms": 7, "event": {"interface": "other", "code": "device-found", "data": "aabb"}},
        {"after_ms": 8, "event": {"code": 258}}
      ],
      "failures": {"commands": [{"command": 1214, "status": "0x00041BA1", "call_made": true, "times": 2}],
                   "register": -2147467259, "adapter_list": {"result": "0x80004005", "block": true}}
    })");
    EXPECT_EQ(s.description, "d");
    ASSERT_EQ(s.adapters->size(), 2u);
    // The first adapter gives no "index" and gets 0; the second keeps the 7 it gives, although it
    // stands at position 1.
    EXPECT_EQ((*s.adapters)[0].index, 0u);
    EXPECT_EQ((*s.adapters)[0].name, "A");
    EXPECT_EQ((*s.adapters)[1].index, 7u);
    EXPECT_EQ((*s.adapters)[1].mac[5], 0x0b);
    // The reported count is kept as written and need not match the list: 25 here, with two
    // adapters given.
    EXPECT_EQ(*s.reportedAdapterCount, 25u);
    ASSERT_EQ(s.peers->size(), 2u);
    EXPECT_EQ(*(*s.peers)[0].foundAfterMs, 12u);
    EXPECT_EQ((*s.peers)[0].ies, (vellox::sim::Bytes{0xdd, 0x00}));
    // An explicit null leaves the time empty; it does not turn into 0 ms.
    EXPECT_FALSE((*s.peers)[1].foundAfterMs);
    EXPECT_EQ((*s.connected)[0].sessionId, 0x10u);
    EXPECT_EQ(*s.wfdEnabled, false);
    // Each half of the version is stored as 16 bits, low byte first: major 258 is 0x0102 and
    // becomes 02 01, minor 3 becomes 03 00.
    EXPECT_EQ(*s.wfdVersion, (std::array<std::uint8_t, 4>{0x02, 0x01, 0x03, 0x00}));
    EXPECT_EQ(*s.wfdCapabilities, (vellox::sim::Bytes{1, 2}));
    EXPECT_EQ(*s.wfdIes, (vellox::sim::Bytes{3}));
    EXPECT_EQ(*s.dcmCapable, 2u);

    // The size is asserted, not just expected, because the lines below index the list and must not
    // run on a shorter one.
    ASSERT_EQ(s.timeline.size(), 4u);
    EXPECT_EQ(s.timeline[0].kind, TimelineItem::Kind::kConnect);
    EXPECT_EQ(s.timeline[0].peer.name, "P");  // from the peer of that address
    EXPECT_EQ(s.timeline[1].kind, TimelineItem::Kind::kDisconnect);
    // Address 09 belongs to no peer or connected device of the document, yet the item is accepted:
    // a disconnect is not held to the rule that a connect must name a known peer.
    EXPECT_EQ(s.timeline[1].peer.mac[5], 0x09);
    EXPECT_EQ(s.timeline[2].event.dwEventCode, Q52SIM_EVENT_DEVICE_FOUND);
    EXPECT_EQ(s.timeline[2].event.abInterfaceAddress[5], 0x0b);  // "other": the second adapter
    EXPECT_EQ(s.timeline[2].event.abEventData[1], 0xbb);
    // A code may be a bare number as well as one of the names; 258 passes through unchanged.
    EXPECT_EQ(s.timeline[3].event.dwEventCode, 258u);
    EXPECT_EQ(s.timeline[3].event.abInterfaceAddress[0], 0);  // no interface: all zero

    ASSERT_EQ(s.commandFailures.size(), 1u);
    EXPECT_EQ(s.commandFailures[0].command, 1214u);
    EXPECT_EQ(s.commandFailures[0].status, 0x00041BA1u);
    EXPECT_EQ(s.commandFailures[0].callMade, 1);
    EXPECT_EQ(s.commandFailures[0].times, 2u);
    // Negative results are taken as signed 32-bit values: 4294967296 - 2147467259 = 2147500037,
    // which is 0x80004005. The adapter list below gives the same code as a hex string, so both
    // spellings must end in the same result.
    EXPECT_EQ(*s.registerResult, VELLOX_CODE(0x80004005u));
    EXPECT_EQ(s.adapterListResult->result, VELLOX_CODE(0x80004005u));
    EXPECT_TRUE(s.adapterListResult->deliverBlock);
}

TEST(ScenarioParse, InterfacesWithoutAdaptersOfTheScenarioNameTheBuiltInOnes) {
    // No "adapters" key, so "pan" has no entry of the document to refer to and must resolve to the
    // built-in adapter's address instead.
    const Scenario s = ParseScenario(R"({"timeline": [{"after_ms": 1, "event": {"interface": "pan", "code": 1}}]})");
    EXPECT_EQ(s.timeline[0].event.abInterfaceAddress[0], 0x02);
    EXPECT_EQ(s.timeline[0].event.abInterfaceAddress[5], 0x01);  // 02:50:41:4e:00:01
}

TEST(ScenarioParse, MistakesNameTheirPlace) {
    // The message starts with the path to the mistake, keys joined by dots and list positions
    // counted from 0, so peers[1].mac is the address of the second peer. An entry that lacks a key
    // is named itself, without the key in the path.
    struct Case {
        std::string document;
        std::string message;
    };
    // Several cases sit just one past a limit, so that a limit moved by one is noticed: a peer
    // name of 64 bytes against 63, a connected name of 32 against 31, 2 * 1045 hex digits making
    // 1045 bytes against 1044, 42 digits making 21 bytes against 20. The crowd case works the same
    // way: two generated peers end in 00 and 01, so the address ending in 02 is the first that is
    // not among them.
    const std::vector<Case> cases = {
        {"", "not JSON"},
        // A number no double holds: refused as the document's fault.
        {"1e999", "not JSON"},
        {R"({"dcm_capable": -1e400})", "not JSON"},
        {"[]", "scenario: expected an object"},
        {R"({"peer": []})", "scenario: unknown key \"peer\""},
        {R"({"adapters": {}})", "adapters: expected an array"},
        {R"({"adapters": [{"name": "x"}]})", "adapters[0]: missing \"mac\""},
        {R"({"adapters": [{"mac": "02:00:00:00:00"}]})", "adapters[0].mac: a MAC address has 6 bytes, this one 5"},
        {R"({"adapters": [{"mac": "02:00:00:00:00:0g"}]})", "adapters[0].mac: 'g' is not a hex digit"},
        {R"({"adapters": [{"mac": "02:00:00:00:00:01", "index": -1}]})", "adapters[0].index: -1 is outside 0 to 4294967295"},
        {R"({"adapters": [{"mac": "02:00:00:00:00:01", "name": 5}]})", "adapters[0].name: expected a string"},
        {R"({"peers": [{"mac": "02:00:00:00:00:01"}, {"mac": "02:00:00:00:00:01"}]})", "peers[1].mac: a second peer with this address"},
        {R"({"peers": [{"mac": "02:00:00:00:00:01", "found_after_ms": "soon"}]})", "peers[0].found_after_ms: \"soon\" is not a number"},
        {R"({"peers": [{"mac": "02:00:00:00:00:01", "ies": "0"}]})", "peers[0].ies: odd number of hex digits"},
        {R"({"peers": [{"mac": "02:00:00:00:00:01", "name": ")" + std::string(64, 'n') + R"("}]})",
         "peers[0].name: name of 64 bytes, at most 63"},
        {R"({"connected": [{"mac": "02:00:00:00:00:01", "name": ")" + std::string(32, 'n') + R"("}]})",
         "connected[0].name: name of 32 bytes, at most 31"},
        {R"({"wfd": {"enabled": 1}})", "wfd.enabled: expected true or false"},
        {R"({"wfd": {"version": {"major": 65536}}})", "wfd.version.major: 65536 is outside 0 to 65535"},
        {R"({"wfd": {"capabilities": ")" + std::string(2 * 1045, 'a') + R"("}})", "wfd.capabilities: 1045 bytes, at most 1044 allowed"},
        {R"({"timeline": [{"connect": "02:00:00:00:00:01"}]})", "timeline[0]: missing \"after_ms\""},
        {R"({"timeline": [{"after_ms": 1}]})", "timeline[0]: give exactly one of"},
        {R"({"timeline": [{"after_ms": 1, "connect": "02:00:00:00:00:01", "event": {"code": 1}}]})", "timeline[0]: give exactly one of"},
        {R"({"timeline": [{"after_ms": 1, "event": {"code": "device-lost"}}]})",
         "timeline[0].event.code: \"device-lost\" is no event code: give a number or one of \"any-adapter\", \"device-found\", "
         "\"device-connected\", \"device-disconnected\""},
        {R"({"timeline": [{"after_ms": 1, "event": {"code": "12x"}}]})", "timeline[0].event.code: \"12x\" is not a number"},
        // Only a device that discovery can find connects: a peer of the
        // scenario, or one of the generated crowd.
        {R"({"peers": [{"mac": "02:00:00:00:00:01"}], "timeline": [{"after_ms": 1, "connect": "02:00:00:00:00:02"}]})",
         "timeline[0].connect: 02:00:00:00:00:02 is no peer of the scenario"},
        {R"({"peers": [], "timeline": [{"after_ms": 1, "connect": {"mac": "02:00:00:00:00:01", "name": "x"}}]})",
         "timeline[0].connect.mac: 02:00:00:00:00:01 is no peer of the scenario"},
        {R"({"generate_peers": 2, "timeline": [{"after_ms": 1, "connect": "02:57:46:44:00:02"}]})",
         "timeline[0].connect: 02:57:46:44:00:02 is no peer of the scenario"},
        {R"({"peers": [], "generate_peers": 2})", "generate_peers: give \"peers\" or \"generate_peers\", not both"},
        {R"({"generate_peers": 65537})", "generate_peers: 65537 is outside 0 to 65536"},
        {R"({"timeline": [{"after_ms": 1, "event": {"code": 1, "data": ")" + std::string(42, 'a') + R"("}}]})",
         "timeline[0].event.data: 21 bytes, at most 20 allowed"},
        {R"({"adapters": [{"mac": "02:00:00:00:00:01"}], "timeline": [{"after_ms": 1, "event": {"interface": "other", "code": 1}}]})",
         "timeline[0].event.interface: \"other\" names adapter 1, and there are 1"},
        {R"({"failures": {"commands": [{"status": 1}]}})", "failures.commands[0]: missing \"command\""},
        {R"({"failures": {"register": "0x100000000"}})", "failures.register: 4294967296 is outside"},
        {R"({"failures": {"adapter_list": {}}})", "failures.adapter_list: missing \"result\""},
        // Numbers beyond int64 are refused as they are written, not wrapped
        // (2^64 - 5 once passed as the result -5).
        {R"({"failures": {"register": 18446744073709551611}})",
         "failures.register: 18446744073709551611 is outside -2147483648 to 4294967295"},
        {R"({"dcm_capable": 18446744073709551615})", "dcm_capable: 18446744073709551615 is outside 0 to 4294967295"},
        {R"({"adapters": [{"mac": "02:00:00:00:00:01", "index": 9223372036854775808}]})",
         "adapters[0].index: 9223372036854775808 is outside 0 to 4294967295"},
        {R"({"failures": {"register": "0xFFFFFFFFFFFFFFFB"}})", "failures.register: number out of range"},
    };
    for (const Case& c : cases) {
        // Every failure is reported from the same lines of ExpectRefused; the trace adds the
        // document, which tells the cases apart.
        SCOPED_TRACE(c.document);
        ExpectRefused(c.document, c.message);
    }
}

// `count` copies of `entry`, comma-separated, between `open` and `close`.
std::string Repeated(const std::string& open, const std::string& entry, std::size_t count, const std::string& close) {
    std::string text = open;
    // The comma goes before each entry but the first: three times "{}" between "[" and "]" gives
    // "[{},{},{}]". JSON allows no trailing comma, and one would have the document refused for the
    // wrong reason.
    for (std::size_t i = 0; i < count; ++i) text += (i == 0 ? "" : ",") + entry;
    return text + close;
}

TEST(ScenarioParse, NoListOrObjectHoldsMoreThanTheBound) {
    // The smallest count that must be refused: 65537 with the bound of 65536 that the messages
    // name.
    constexpr std::size_t kOver = vellox::sim::kLongestScenarioList + 1;
    // A million minimal peers took about 1.4 GB once in place. The entries
    // past the bound are refused while the document is read, before any is
    // checked (each `{}` here lacks its "mac"), wherever the list is.
    struct Case {
        std::string document;
        std::string message;
    };
    std::string keys;
    // Builds "k0":0,"k1":0 and so on. The names all differ, so that the object really has kOver
    // members and none replaces an earlier one.
    for (std::size_t i = 0; i < kOver; ++i) keys += (i == 0 ? "\"k" : ",\"k") + std::to_string(i) + "\":0";
    // Each document has a second mistake that would be reported if the bound were checked later:
    // entries without their required keys, a list where "description" wants a string, unknown keys
    // in "wfd" and at the top. In the timeline[1] case even the faulty entry before the long list
    // goes unreported.
    const std::vector<Case> cases = {
        {Repeated(R"({"peers": [)", "{}", kOver, "]}"), "peers: more than 65536 entries, at most 65536 allowed"},
        {Repeated(R"({"connected": [)", "{}", kOver, "]}"), "connected: more than 65536 entries"},
        {Repeated(R"({"timeline": [)", "{}", kOver, "]}"), "timeline: more than 65536 entries"},
        {Repeated(R"({"failures": {"commands": [)", "{}", kOver, "]}}"), "failures.commands: more than 65536 entries"},
        {Repeated(R"({"description": [)", "0", kOver, "]}"), "description: more than 65536 entries"},
        {Repeated(R"({"timeline": [{}, [)", "[]", kOver, "]]}"), "timeline[1]: more than 65536 entries"},
        {R"({"wfd": {)" + keys + "}}", "wfd: more than 65536 entries"},
        {"{" + keys + "}", "scenario: more than 65536 entries"},
    };
    for (const Case& c : cases) {
        // The message serves as the trace here, as the documents run to more than a hundred
        // thousand characters.
        SCOPED_TRACE(c.message);
        ExpectRefused(c.document, c.message);
    }

    // As many as the bound are taken.
    std::string peers = R"({"peers": [)";
    for (std::size_t i = 0; i < vellox::sim::kLongestScenarioList; ++i) {
        // The longest entry, with its leading comma, has 29 characters and a terminating NUL, so
        // 40 bytes hold it without truncation.
        char entry[40];
        // The index is spread over the last two address bytes, 258 giving 01:02 and 65535 giving
        // ff:ff. All addresses must differ, since a second peer with the same address is refused.
        std::snprintf(entry, sizeof entry, R"(%s{"mac": "02:00:00:00:%02zx:%02zx"})", i == 0 ? "" : ",", i >> 8, i & 0xFF);
        peers += entry;
    }
    const Scenario full = ParseScenario(peers + "]}");
    ASSERT_TRUE(full.peers);
    EXPECT_EQ(full.peers->size(), vellox::sim::kLongestScenarioList);
    // The last entry has index 65535, so its fifth byte is 0xFF: the end of the list arrived, not
    // just the right number of entries.
    EXPECT_EQ(full.peers->back().mac[4], 0xFF);
}

// Lists and objects nested deeper than the bound are refused while the
// document is read, wherever they are and whether or not they are ever
// closed; 30000 opening brackets took 1.3 GB before their message.
TEST(ScenarioParse, NoListOrObjectIsNestedDeeperThanTheBound) {
    constexpr std::size_t kDeepest = vellox::sim::kDeepestScenarioNesting;
    // Balanced brackets, nested(3) being "[[[]]]", so that depth is the only thing wrong with the
    // lists.
    const auto nested = [](std::size_t lists) { return std::string(lists, '[') + std::string(lists, ']'); };
    struct Case {
        std::string document;
        std::string message;
    };
    // The document's own object is the first level: with a bound of 64, nested(63) inside it just
    // fits and nested(64) is one too deep. One document appears twice, once for the place and once
    // for the reason in its message. Of the two unclosed texts, 30000 brackets are refused for
    // their depth before the missing ends matter, while 64 are within the bound and fail only as
    // broken JSON.
    const std::vector<Case> cases = {
        // The document and kDeepest - 1 lists: as deep as allowed, and
        // refused only for what the value is.
        {R"({"description": )" + nested(kDeepest - 1) + "}", "description: expected a string"},
        {R"({"description": )" + nested(kDeepest) + "}", "description[0]"},
        {R"({"description": )" + nested(kDeepest) + "}", "nested more than 64 deep"},
        {R"({"timeline": [{"event": )" + nested(kDeepest) + "}]}", "timeline[0].event[0]"},
        {std::string(30000, '['), "nested more than 64 deep"},
        {std::string(kDeepest, '['), "not JSON"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        ExpectRefused(c.document, c.message);
    }
}

TEST(ScenarioParse, PeersAreTheListGivenOrAGeneratedCrowd) {
    // "peers": [] is no peer at all, as "adapters": [] is no adapter.
    const Scenario none = ParseScenario(R"({"peers": []})");
    // The list is present though empty, which is how "no peers" differs from "peers not
    // mentioned".
    ASSERT_TRUE(none.peers);
    EXPECT_TRUE(none.peers->empty());
    EXPECT_FALSE(none.generatePeers);

    // Generated addresses count up from 00 in their last byte, so a crowd of three ends in 00, 01
    // and 02, and the connect names its last member. With a crowd of two, the same address is
    // refused.
    const Scenario crowd = ParseScenario(R"({"generate_peers": 3, "timeline": [{"after_ms": 1, "connect": "02:57:46:44:00:02"}]})");
    EXPECT_FALSE(crowd.peers);
    EXPECT_EQ(crowd.generatePeers, 3u);
    EXPECT_EQ(crowd.timeline[0].peer.mac[5], 2);

    // Neither key: the stand-in's crowd of 5, whose members may connect.
    const Scenario builtIn = ParseScenario(R"({"timeline": [{"after_ms": 1, "connect": "02:57:46:44:00:04"}]})");
    // The parser uses the default crowd of 5 to check the connect, whose address ending in 04 is
    // the last of them, but does not write it into the scenario: both fields stay unset.
    EXPECT_FALSE(builtIn.peers);
    EXPECT_FALSE(builtIn.generatePeers);
    EXPECT_EQ(builtIn.timeline.size(), 1u);
}

TEST(ScenarioParse, TheBuiltInScenarioIsUsable) {
    // The built-in text goes through the same parser as a user's file, so a mistake in it would
    // surface here as a ScenarioError.
    const Scenario s = ParseScenario(vellox::sim::DefaultScenarioJson());
    ASSERT_TRUE(s.peers);
    EXPECT_EQ(s.peers->size(), 4u);
    EXPECT_FALSE(s.timeline.empty());
}

}  // namespace
