// The name of every result code that Vellox's exports can return, as one
// table. Header-only so that wfdctl and its tests read the same rows.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include <vellox/vellox.h>

namespace wfdctl {

struct ResultCodeName {
    std::uint32_t value;
    std::string_view name;
};

#define WFDCTL_RESULT_ROW(code) ResultCodeName{static_cast<std::uint32_t>(code), #code}

inline constexpr std::array kResultNames = {
    WFDCTL_RESULT_ROW(TOVAL_S_OK),
    WFDCTL_RESULT_ROW(TOVAL_E_FAIL),
    WFDCTL_RESULT_ROW(TOVAL_E_DRIVER_5203),
    WFDCTL_RESULT_ROW(TOVAL_E_DEVICE_UNAVAILABLE),
    WFDCTL_RESULT_ROW(TOVAL_E_DRIVER_5205),
    WFDCTL_RESULT_ROW(TOVAL_E_DRIVER_5257),
    WFDCTL_RESULT_ROW(TOVAL_E_DRIVER_5258),
    WFDCTL_RESULT_ROW(TOVAL_E_INVALID_PARAMETER),
    WFDCTL_RESULT_ROW(TOVAL_E_INVALID_RETURN_VALUE),
    WFDCTL_RESULT_ROW(TOVAL_E_DRIVER_6224),
    WFDCTL_RESULT_ROW(TOVAL_E_RECORD_TOO_SMALL),
    WFDCTL_RESULT_ROW(TOVAL_E_INVALID_OVARN_WIFI_HEADER),
    WFDCTL_RESULT_ROW(TOVAL_E_INVALID_DATA),
    WFDCTL_RESULT_ROW(TOVAL_E_UNEXPECTED),
    WFDCTL_RESULT_ROW(TOVAL_E_DRIVER_626F),
    WFDCTL_RESULT_ROW(TOVAL_E_OUT_OF_MEMORY),
    WFDCTL_RESULT_ROW(TOVAL_E_NOT_IMPLEMENTED),
    WFDCTL_RESULT_ROW(TOVAL_E_DRIVER_7256),
    WFDCTL_RESULT_ROW(TOVAL_E_DRIVER_3207),
    WFDCTL_RESULT_ROW(TOVAL_E_DRIVER_3208),
    WFDCTL_RESULT_ROW(TOVAL_E_DRIVER_3218),
    WFDCTL_RESULT_ROW(TOVAL_E_DRIVER_4209),
    WFDCTL_RESULT_ROW(TOVAL_E_DRIVER_4219),
    WFDCTL_RESULT_ROW(TOVAL_E_DRIVER_120A),
    WFDCTL_RESULT_ROW(TOVAL_E_DRIVER_120B),
    WFDCTL_RESULT_ROW(TOVAL_E_DRIVER_120C),
    WFDCTL_RESULT_ROW(TOVAL_E_DRIVER_120D),
    WFDCTL_RESULT_ROW(TOVAL_E_DRIVER_120E),
    WFDCTL_RESULT_ROW(TOVAL_E_DRIVER_120F),
    WFDCTL_RESULT_ROW(TOVAL_E_DRIVER_1210),
    WFDCTL_RESULT_ROW(TOVAL_E_DRIVER_1211),
    WFDCTL_RESULT_ROW(TOVAL_E_DRIVER_1212),
    WFDCTL_RESULT_ROW(TOVAL_E_DRIVER_1213),
    WFDCTL_RESULT_ROW(TOVAL_E_DRIVER_1214),
    WFDCTL_RESULT_ROW(TOVAL_E_DRIVER_1215),
    WFDCTL_RESULT_ROW(TOVAL_E_DRIVER_1216),
    WFDCTL_RESULT_ROW(TOVAL_E_DRIVER_1217),
    WFDCTL_RESULT_ROW(TOVAL_E_DRIVER_121A),
    WFDCTL_RESULT_ROW(TOVAL_E_DRIVER_121B),
    WFDCTL_RESULT_ROW(TOVAL_E_DRIVER_121C),
};

#undef WFDCTL_RESULT_ROW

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

}  // namespace wfdctl
