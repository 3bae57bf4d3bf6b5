// The table of event code names.
#include "event_names.h"

#include <array>

#include <vellox/vellox.h>

namespace wfdctl {

namespace {
struct EventCodeRow {
    std::uint32_t code;
    std::string_view name;
};

constexpr std::array kEventCodes = {
    EventCodeRow{OVARN_EVENT_CODE_ANY_ADAPTER, "any adapter"},
};
}  // namespace

std::string_view EventCodeName(std::uint32_t code) {
    for (const EventCodeRow& row : kEventCodes) {
        if (row.code == code) return row.name;
    }
    return {};
}

}  // namespace wfdctl
