// Every result code of Vellox's public header, by name and value, for the
// tools, the tests and the fuzz harnesses that look codes up by name. Built
// from the header's VELLOX_RESULT_LIST, the one list of codes, names and
// sentences (VelloxResultName and VelloxResultDescription read it too).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include <vellox/vellox.h>

namespace vellox::codes {

struct ResultCodeName {
    std::uint32_t value;
    std::string_view name;
    std::string_view description;
};

#define VELLOX_RESULT_NAME_ROW(code, text) ResultCodeName{static_cast<std::uint32_t>(code), #code, text},

// The public header's own list, in its order.
inline constexpr std::array kResultNames = {VELLOX_RESULT_LIST(VELLOX_RESULT_NAME_ROW)};

#undef VELLOX_RESULT_NAME_ROW

// The code's name, or an empty view for a value the table does not know
// (a management-library result passed through, for instance).
constexpr std::string_view ResultNameOf(std::uint32_t value) {
    for (const ResultCodeName& row : kResultNames) {
        if (row.value == value) return row.name;
    }
    return {};
}

// The value of a named code; false when the name is not in the table.
constexpr bool ResultValueOf(std::string_view name, std::uint32_t& value) {
    for (const ResultCodeName& row : kResultNames) {
        if (row.name == name) {
            value = row.value;
            return true;
        }
    }
    return false;
}

// The code is one of the table's.
constexpr bool IsResultCode(VELLOX_RESULT result) {
    return !ResultNameOf(static_cast<std::uint32_t>(result)).empty();
}

}  // namespace vellox::codes
