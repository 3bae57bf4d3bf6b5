// The table of event code names.
#include "event_names.h"

#include <array>

#include <sim/q52_sim_world.h>
#include <vellox/vellox.h>

namespace wfdctl {

namespace {
// Maps an event code to a fixed label by a linear search of a constant table whose views refer to
// string literals.
struct EventCodeRow {
    std::uint32_t code;
    std::string_view name;
};

constexpr std::array kEventCodes = {
    EventCodeRow{OVARN_EVENT_CODE_ANY_ADAPTER, "any adapter"},
    EventCodeRow{Q52SIM_EVENT_DEVICE_FOUND, "device found"},
    EventCodeRow{Q52SIM_EVENT_DEVICE_CONNECTED, "device connected"},
    EventCodeRow{Q52SIM_EVENT_DEVICE_DISCONNECTED, "device disconnected"},
};
}  // namespace

std::string_view EventCodeName(std::uint32_t code) {
    for (const EventCodeRow& row : kEventCodes) {
        if (row.code == code) return row.name;
    }
    // A code without a row gives an empty view, which no row's name is.
    return {};
}

}  // namespace wfdctl
