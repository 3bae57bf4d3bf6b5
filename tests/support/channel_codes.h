// The codes a driver command can come back with, chosen from the one table
// of result_names.h rather than listed again: what the tests and the fuzz
// harnesses allow an operation that sends commands to answer.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "common/result_names.h"

namespace vellox::codes {

// Every driver status maps to a TOVAL_E_DRIVER_* code or to one of these;
// the channel adds its own failures (a refused index, a caught exception).
inline constexpr std::array<VELLOX_RESULT, 5> kChannelNamedCodes{
    TOVAL_S_OK, TOVAL_E_FAIL, TOVAL_E_DEVICE_UNAVAILABLE, TOVAL_E_INVALID_PARAMETER, TOVAL_E_UNEXPECTED,
};

constexpr bool IsChannelRow(const ResultCodeName& row) {
    return row.name.starts_with("TOVAL_E_DRIVER_") ||
           std::ranges::any_of(kChannelNamedCodes,
                               [&](VELLOX_RESULT code) { return static_cast<std::uint32_t>(code) == row.value; });
}

// In the table's order.
inline constexpr auto kChannelCodes = [] {
    constexpr auto count = static_cast<std::size_t>(std::ranges::count_if(kResultNames, IsChannelRow));
    std::array<VELLOX_RESULT, count> chosen{};
    std::size_t next = 0;
    for (const ResultCodeName& row : kResultNames) {
        if (IsChannelRow(row)) chosen[next++] = static_cast<VELLOX_RESULT>(row.value);
    }
    return chosen;
}();

}  // namespace vellox::codes
