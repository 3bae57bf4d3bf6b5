// wfdctl discover, devices, connected: discovery with the devices shown as
// their events arrive, and the two device lists.
#include <chrono>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "commands.h"
#include "device_list.h"
#include "errors.h"
#include "session.h"
#include "terminal.h"

namespace wfdctl {

namespace {
using Clock = std::chrono::steady_clock;

DeviceList FetchDiscovered(std::int32_t listOption) {
    OVARN_WIFI_HEADER header{OVARN_WIFI_HEADER_MAX_VERSION, sizeof(OVARN_PAN_DISC_WFD_DEVICE_DATA_LIST_V155)};
    OVARN_PAN_DISC_WFD_DEVICE_DATA_LIST_V155* list = nullptr;
    std::uint32_t size = 0;
    const VELLOX_RESULT result = WifiPanGetDiscoveredWfdDeviceList(&header, &list, &size, listOption);
    const WfdBlock<OVARN_PAN_DISC_WFD_DEVICE_DATA_LIST_V155> block(list);
    Check("WifiPanGetDiscoveredWfdDeviceList", result);
    return ReadDiscoveredList({reinterpret_cast<const std::uint8_t*>(block.get()), block ? size : 0});
}

DeviceList FetchConnected() {
    OVARN_WIFI_HEADER header{OVARN_WIFI_HEADER_MAX_VERSION, sizeof(OVARN_PAN_WFD_CONNECTED_DEVICE_DATA_LIST_V145)};
    OVARN_PAN_WFD_CONNECTED_DEVICE_DATA_LIST_V145* list = nullptr;
    std::uint32_t size = 0;
    const VELLOX_RESULT result = WifiPanGetConnectedWfdDeviceList(&header, &list, &size);
    const WfdBlock<OVARN_PAN_WFD_CONNECTED_DEVICE_DATA_LIST_V145> block(list);
    Check("WifiPanGetConnectedWfdDeviceList", result);
    return ReadConnectedList({reinterpret_cast<const std::uint8_t*>(block.get()), block ? size : 0});
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// What discovery takes from the subscription while it waits: its own
// announcements (a device found) it keeps, as it shows the devices itself;
// every other event (a connection, an event of code 258, ...) goes back to
// the subscription when the command ends, so that a shell shows it after
// the command's output, as it shows every event that arrives meanwhile.
class DiscoveryEvents {
public:
    explicit DiscoveryEvents(EventSubscription& events) : events_(events) {}
    ~DiscoveryEvents() { events_.GiveBack(std::move(others_)); }
    DiscoveryEvents(const DiscoveryEvents&) = delete;
    DiscoveryEvents& operator=(const DiscoveryEvents&) = delete;

    // Whether an event came within `timeout`.
    bool Next(std::chrono::milliseconds timeout) {
        std::optional<ReceivedEvent> received = events_.Next(timeout);
        if (!received) return false;
        if (received->event.dwEventCode != OVARN_EVENT_CODE_DEVICE_FOUND) others_.push_back(std::move(*received));
        return true;
    }

private:
    EventSubscription& events_;
    std::vector<ReceivedEvent> others_;
};
}  // namespace

void RunDiscover(Context& context, Output& out, const DiscoverOptions& options) {
    // The library sends exactly the 60-byte record, so the data rule of the
    // other record commands holds: more is refused, less is zero-padded.
    DataOptions parameterData;
    parameterData.data = options.parameters;
    CommandData parameters = BuildCommandData(parameterData, sizeof(OVARN_PAN_WFD_DISCOVERY_PARAMETERS), "discover --params");

    // Registered before discovery starts, so that no announcement is missed.
    std::optional<EventSubscription> own;
    EventSubscription& subscription = context.events != nullptr ? *context.events : own.emplace();
    const std::uint64_t receivedBefore = subscription.Received();
    DiscoveryEvents events(subscription);
    std::set<std::string> known;
    for (const DeviceEntry& device : FetchDiscovered(options.listOption).devices) known.insert(device.mac);
    const std::size_t knownBefore = known.size();

    Check("WifiPanInitiateWfdDiscovery", WifiPanInitiateWfdDiscovery(&parameters.header, parameters.Pointer()));
    const Clock::time_point start = Clock::now();
    const Clock::time_point deadline = start + std::chrono::milliseconds(options.durationMs);
    out.Print("discovering for up to {}{}", SecondsText(options.durationMs),
              knownBefore == 0 ? std::string() : fmt::format(" ({} device{} already known)", knownBefore, knownBefore == 1 ? "" : "s"));

    Json found = Json::array();
    DeviceList list;
    // Fetches the list and shows each device not seen before, once.
    const auto takeList = [&] {
        list = FetchDiscovered(options.listOption);
        const Clock::time_point now = Clock::now();
        for (const DeviceEntry& device : list.devices) {
            if (!known.insert(device.mac).second) continue;
            out.Print("  found {}  (+{:.2f} s)", DeviceLine(device), Seconds(now - start));
            Json item;
            item["mac"] = device.mac;
            item["name"] = device.name;
            item["after_ms"] = std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count();
            found.push_back(std::move(item));
        }
        return now;
    };

    bool listStale = true;
    Clock::time_point lastFetch = start;
    for (;;) {
        // Without events (a driver that announces nothing) the list is still
        // read once a second.
        if (listStale || Clock::now() - lastFetch > std::chrono::seconds(1)) {
            lastFetch = takeList();
            listStale = false;
        }
        const Clock::time_point now = Clock::now();
        const std::size_t total = list.devices.size();
        if (options.count && total >= *options.count) break;
        if (now >= deadline || Interrupted()) break;
        // In the simulated world discovery ends once the scenario's last peer
        // has been found and its announcement delivered.
        if (context.sim.Present() && !context.sim.DiscoveryPending()) {
            context.sim.WaitEventsDelivered();
            // What was announced while discovery ran is this command's, as in
            // the loop above: a peer found before the first wait has its
            // announcement still queued, which a shell would otherwise print
            // after the command as if it were news. Other events go back.
            while (events.Next(std::chrono::milliseconds(0))) {
            }
            takeList();
            break;
        }
        out.Progress(fmt::format("discovering... {} device{}, {:.1f} s", total, total == 1 ? "" : "s", Seconds(now - start)));
        if (events.Next(std::chrono::milliseconds(100))) listStale = true;
    }
    out.EndProgress();
    out.Print("discovery: {} new, {} in the list", found.size(), list.devices.size());
    ShowDeviceList(out, list, true, options.raw);

    out.Doc()["found"] = std::move(found);
    out.Doc()["events"] = subscription.Received() - receivedBefore;
    out.Doc()["list"] = DeviceListToJson(list, true, options.raw);
}

void RunDevices(Context&, Output& out, const DevicesOptions& options) {
    const DeviceList list = FetchDiscovered(options.listOption);
    ShowDeviceList(out, list, true, options.raw);
    out.Doc()["list"] = DeviceListToJson(list, true, options.raw);
}

void RunConnected(Context&, Output& out, const DevicesOptions& options) {
    const DeviceList list = FetchConnected();
    ShowDeviceList(out, list, false, options.raw);
    out.Doc()["list"] = DeviceListToJson(list, false, options.raw);
}

void AddDeviceCommands(CLI::App& app, Selection& selection) {
    auto discover = std::make_shared<DiscoverOptions>();
    CLI::App* command = app.add_subcommand("discover", "Start discovery, show devices as they are found, then list them");
    command->add_option("--duration", discover->durationMs, "Longest time to wait, in milliseconds")->capture_default_str();
    command->add_option("--count", discover->count, "Stop once the list holds this many devices");
    command->add_option("--params", discover->parameters, "The 60-byte discovery parameter block: hex or @file (default zeros)");
    command->add_option("--list-option", discover->listOption, "List option handed to the driver with each list fetch")
        ->capture_default_str();
    command->add_flag("--raw", discover->raw, "Also show each entry's bytes");
    command->callback([&selection, discover] {
        selection.name = "discover";
        selection.body = [discover](Context& context, Output& out) { RunDiscover(context, out, *discover); };
    });

    auto devices = std::make_shared<DevicesOptions>();
    command = app.add_subcommand("devices", "List the discovered devices with their WFD information elements");
    command->add_option("--list-option", devices->listOption, "List option handed to the driver")->capture_default_str();
    command->add_flag("--raw", devices->raw, "Also show each entry's bytes");
    command->callback([&selection, devices] {
        selection.name = "devices";
        selection.body = [devices](Context& context, Output& out) { RunDevices(context, out, *devices); };
    });

    auto connected = std::make_shared<DevicesOptions>();
    command = app.add_subcommand("connected", "List the connected devices");
    command->add_flag("--raw", connected->raw, "Also show each record's bytes");
    command->callback([&selection, connected] {
        selection.name = "connected";
        selection.body = [connected](Context& context, Output& out) { RunConnected(context, out, *connected); };
    });
}

}  // namespace wfdctl
