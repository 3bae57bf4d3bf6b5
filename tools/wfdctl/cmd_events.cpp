// wfdctl events: the events that reach a registered callback, printed as
// they arrive, until Ctrl-C, --duration or --count.
#include <chrono>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "commands.h"
#include "errors.h"
#include "event_names.h"
#include "session.h"
#include "terminal.h"

namespace wfdctl {

std::string EventText(const OVARN_EVENT& event) {
    const std::string_view codeName = EventCodeName(event.dwEventCode);
    const std::string data = HexSpaced({event.abEventData, TrimmedLength(event.abEventData)});
    return fmt::format("{}  code 0x{:08x}{}{}  data {}", MacString(event.abInterfaceAddress), event.dwEventCode,
                       codeName.empty() ? "" : " ", codeName.empty() ? std::string() : fmt::format("({})", codeName),
                       data.empty() ? "-" : data);
}

Json EventToJson(const OVARN_EVENT& event) {
    Json item;
    item["interface"] = MacString(event.abInterfaceAddress);
    item["code"] = event.dwEventCode;
    const std::string_view codeName = EventCodeName(event.dwEventCode);
    if (!codeName.empty()) item["code_name"] = std::string(codeName);
    item["data"] = HexString(event.abEventData);
    return item;
}

void RunEvents(Context& context, Output& out, const EventsOptions& options) {
    using Clock = std::chrono::steady_clock;
    std::optional<EventSubscription> own;
    EventSubscription& events = context.events != nullptr ? *context.events : own.emplace();
    if (options.discover) {
        OVARN_PAN_WFD_DISCOVERY_PARAMETERS parameters{};
        OVARN_WIFI_HEADER header{OVARN_WIFI_HEADER_MAX_VERSION, sizeof(parameters)};
        Check("WifiPanInitiateWfdDiscovery", WifiPanInitiateWfdDiscovery(&header, &parameters));
    }
    const Clock::time_point start = Clock::now();
    // Unbounded in the simulated world means: until the scenario's timeline
    // has played and its events have been delivered.
    const bool untilTimelineEnds = !options.durationMs && !options.count && context.sim.Present();
    const bool bounded = options.durationMs.has_value();
    const Clock::time_point deadline = start + std::chrono::milliseconds(options.durationMs.value_or(0));
    // Every form says first what ends it, as the bounds were given.
    const std::string countText =
        options.count ? fmt::format("{} event{}", *options.count, *options.count == 1 ? "" : "s") : std::string();
    if (bounded) {
        out.Print("listening for {}{}", SecondsText(*options.durationMs), countText.empty() ? "" : " or " + countText);
    } else if (options.count) {
        out.Print("listening for {}", countText);
    } else if (untilTimelineEnds) {
        out.Line(context.sim.TimelinePending() ? "listening until the scenario's timeline has played"
                                               : "nothing of the scenario's timeline is left to play (--discover starts discovery, and with it the timeline)");
    } else {
        out.Line("listening until Ctrl-C");
    }

    Json list = Json::array();
    std::uint32_t seen = 0;
    while (!Interrupted() && !(options.count && seen >= *options.count)) {
        const Clock::time_point now = Clock::now();
        if (bounded && now >= deadline) break;
        auto wait = std::chrono::milliseconds(100);
        if (bounded) wait = std::min(wait, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now) + std::chrono::milliseconds(1));
        // The timeline has played once nothing of it is pending and every
        // event it announced has been delivered, in that order: an empty
        // queue counts only after both. A timeline that ends while Next
        // waits has handed its last events over, but they may not have
        // reached the callback yet.
        bool played = false;
        if (untilTimelineEnds && !context.sim.TimelinePending()) {
            context.sim.WaitEventsDelivered();
            wait = std::chrono::milliseconds(0);
            played = true;
        }
        const auto received = events.Next(wait);
        if (!received) {
            if (played) break;
            continue;
        }
        ++seen;
        const double at = std::chrono::duration<double>(received->arrival - start).count();
        out.Print("+{:7.3f} s  {}", at, EventText(received->event));
        Json item;
        item["after_ms"] = std::chrono::duration_cast<std::chrono::milliseconds>(received->arrival - start).count();
        item.update(EventToJson(received->event));
        list.push_back(std::move(item));
    }
    out.Print("{} event{}", seen, seen == 1 ? "" : "s");
    out.Doc()["count"] = seen;
    out.Doc()["events"] = std::move(list);
}

void AddEventCommands(CLI::App& app, Selection& selection) {
    auto options = std::make_shared<EventsOptions>();
    CLI::App* command = app.add_subcommand("events", "Print the peer-to-peer adapter's events as they arrive");
    command->add_option("--duration", options->durationMs,
                        "Stop after this many milliseconds (default: at Ctrl-C; in the simulated world, once the scenario's "
                        "timeline has played, which is at once when nothing of it is left to play, as before discovery starts)");
    command->add_option("--count", options->count, "Stop after this many events");
    command->add_flag("--discover", options->discover,
                      "Start discovery once listening (in the simulated world, time runs from discovery start)");
    command->callback([&selection, options] {
        selection.name = "events";
        selection.body = [options](Context& context, Output& out) { RunEvents(context, out, *options); };
    });
}

}  // namespace wfdctl
