// Every result code of Vellox's public header, by name and value, as the one
// table that the tools, the tests and the fuzz harnesses read. Header-only
// and outside the library: it names the codes, it is not part of the
// interface. A code added to the public header is added here, once.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include <vellox/vellox.h>

namespace vellox::codes {

struct ResultCodeName {
    std::uint32_t value;
    std::string_view name;
};

#define VELLOX_RESULT_NAME_ROW(code) ResultCodeName{static_cast<std::uint32_t>(code), #code}

// In the order of the public header.
inline constexpr std::array kResultNames = {
    VELLOX_RESULT_NAME_ROW(TOVAL_S_OK),
    VELLOX_RESULT_NAME_ROW(TOVAL_E_FAIL),
    VELLOX_RESULT_NAME_ROW(TOVAL_E_DRIVER_5203),
    VELLOX_RESULT_NAME_ROW(TOVAL_E_DEVICE_UNAVAILABLE),
    VELLOX_RESULT_NAME_ROW(TOVAL_E_DRIVER_5205),
    VELLOX_RESULT_NAME_ROW(TOVAL_E_DRIVER_5257),
    VELLOX_RESULT_NAME_ROW(TOVAL_E_DRIVER_5258),
    VELLOX_RESULT_NAME_ROW(TOVAL_E_INVALID_PARAMETER),
    VELLOX_RESULT_NAME_ROW(TOVAL_E_INVALID_RETURN_VALUE),
    VELLOX_RESULT_NAME_ROW(TOVAL_E_DRIVER_6224),
    VELLOX_RESULT_NAME_ROW(TOVAL_E_RECORD_TOO_SMALL),
    VELLOX_RESULT_NAME_ROW(TOVAL_E_INVALID_OVARN_WIFI_HEADER),
    VELLOX_RESULT_NAME_ROW(TOVAL_E_INVALID_DATA),
    VELLOX_RESULT_NAME_ROW(TOVAL_E_UNEXPECTED),
    VELLOX_RESULT_NAME_ROW(TOVAL_E_DRIVER_626F),
    VELLOX_RESULT_NAME_ROW(TOVAL_E_OUT_OF_MEMORY),
    VELLOX_RESULT_NAME_ROW(TOVAL_E_NOT_IMPLEMENTED),
    VELLOX_RESULT_NAME_ROW(TOVAL_E_DRIVER_7256),
    VELLOX_RESULT_NAME_ROW(TOVAL_E_DRIVER_3207),
    VELLOX_RESULT_NAME_ROW(TOVAL_E_DRIVER_3208),
    VELLOX_RESULT_NAME_ROW(TOVAL_E_DRIVER_3218),
    VELLOX_RESULT_NAME_ROW(TOVAL_E_DRIVER_4209),
    VELLOX_RESULT_NAME_ROW(TOVAL_E_DRIVER_4219),
    VELLOX_RESULT_NAME_ROW(TOVAL_E_DRIVER_120A),
    VELLOX_RESULT_NAME_ROW(TOVAL_E_DRIVER_120B),
    VELLOX_RESULT_NAME_ROW(TOVAL_E_DRIVER_120C),
    VELLOX_RESULT_NAME_ROW(TOVAL_E_DRIVER_120D),
    VELLOX_RESULT_NAME_ROW(TOVAL_E_DRIVER_120E),
    VELLOX_RESULT_NAME_ROW(TOVAL_E_DRIVER_120F),
    VELLOX_RESULT_NAME_ROW(TOVAL_E_DRIVER_1210),
    VELLOX_RESULT_NAME_ROW(TOVAL_E_DRIVER_1211),
    VELLOX_RESULT_NAME_ROW(TOVAL_E_DRIVER_1212),
    VELLOX_RESULT_NAME_ROW(TOVAL_E_DRIVER_1213),
    VELLOX_RESULT_NAME_ROW(TOVAL_E_DRIVER_1214),
    VELLOX_RESULT_NAME_ROW(TOVAL_E_DRIVER_1215),
    VELLOX_RESULT_NAME_ROW(TOVAL_E_DRIVER_1216),
    VELLOX_RESULT_NAME_ROW(TOVAL_E_DRIVER_1217),
    VELLOX_RESULT_NAME_ROW(TOVAL_E_DRIVER_121A),
    VELLOX_RESULT_NAME_ROW(TOVAL_E_DRIVER_121B),
    VELLOX_RESULT_NAME_ROW(TOVAL_E_DRIVER_121C),
};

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
