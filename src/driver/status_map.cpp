// The driver status mapping, as one table of ranges.
#include "driver/status_map.h"

#include <algorithm>
#include <array>

namespace vellox::driver {

namespace {
struct StatusRange {
    std::int32_t first;
    std::int32_t last;
    std::uint32_t code;
};

constexpr std::int32_t S(std::uint32_t v) { return static_cast<std::int32_t>(v); }

// Sorted by the signed value of the status, as the driver's status is
// compared as a signed 32-bit number.
constexpr std::array kStatusRanges = {
    StatusRange{S(0x800403E1), S(0x800403E1), 0x8004626F},
    StatusRange{S(0x8004535F), S(0x8004535F), 0x8004621E},
    StatusRange{S(0x80045360), S(0x80045360), 0x80045203},
    StatusRange{S(0x80045361), S(0x80045361), 0x80045204},
    StatusRange{S(0x80045362), S(0x80045362), 0x80045202},
    StatusRange{S(0x80045363), S(0x8004538C), 0x80045205},
    StatusRange{S(0x8004538D), S(0x8004538D), 0x80045202},
    StatusRange{S(0x8004538E), S(0x8004538E), 0x80046224},
    StatusRange{S(0x8004538F), S(0x8004538F), 0x80045202},
    StatusRange{S(0x80045390), S(0x80045390), 0x8004621E},
    StatusRange{S(0x80045391), S(0x80045391), 0x80045202},
    StatusRange{S(0x80045392), S(0x800453D8), 0x8004626E},
    StatusRange{S(0x800453D9), S(0x800453D9), 0x80045257},
    StatusRange{S(0x800453DA), S(0x800453DA), 0x80045258},
    StatusRange{S(0x800473D8), S(0x800473D8), 0x80047256},
    StatusRange{0x00000000, 0x00000000, 0x00000000},
    StatusRange{0x00000001, 0x00000001, 0x80046224},
    StatusRange{0x00041B9A, 0x00041B9B, 0x80043207},
    StatusRange{0x00041BA1, 0x00041BA1, 0x8004120A},
    StatusRange{0x00041BA2, 0x00041BA2, 0x8004120B},
    StatusRange{0x00041BA3, 0x00041BA3, 0x8004120C},
    StatusRange{0x00041BA4, 0x00041BA4, 0x8004120D},
    StatusRange{0x00041BA5, 0x00041BA5, 0x8004120E},
    StatusRange{0x00041BA6, 0x00041BA6, 0x8004120F},
    StatusRange{0x00041BA7, 0x00041BA7, 0x80041210},
    StatusRange{0x00041BA8, 0x00041BA8, 0x80041211},
    StatusRange{0x00041BA9, 0x00041BA9, 0x80041212},
    StatusRange{0x00041BAA, 0x00041BAA, 0x80041215},
    StatusRange{0x00041BAB, 0x00041BAB, 0x80041216},
    StatusRange{0x00041BAC, 0x00041BAC, 0x80041217},
    StatusRange{0x00041BAD, 0x00041BAD, 0x8004626E},  // the run has no code of its own here
    StatusRange{0x00041BAE, 0x00041BAE, 0x8004121A},
    StatusRange{0x00041BAF, 0x00041BAF, 0x8004121B},
    StatusRange{0x00041BB0, 0x00041BB0, 0x8004121C},
    StatusRange{0x00041BB1, 0x00041BB1, 0x80041213},
    StatusRange{0x00041BB2, 0x00041BB2, 0x80041214},
    StatusRange{0x00043B98, 0x00043B98, 0x80043207},
    StatusRange{0x00043B9D, 0x00043B9D, 0x80043218},
    StatusRange{0x00043B9F, 0x00043B9F, 0x80043208},
    StatusRange{0x00044B9C, 0x00044B9C, 0x80043207},
    StatusRange{0x00044BA0, 0x00044BA0, 0x80044209},
    StatusRange{0x00044BAD, 0x00044BAD, 0x80044219},
    StatusRange{0x00047B92, 0x00047B97, 0x80045202},
    StatusRange{0x00047B99, 0x00047B99, 0x80043207},
    StatusRange{0x00047B9E, 0x00047B9E, 0x80043218},
    StatusRange{0x00048BB3, 0x00048BB4, 0x80045202},
};

constexpr bool Sorted() {
    for (std::size_t i = 1; i < kStatusRanges.size(); ++i) {
        if (kStatusRanges[i].first <= kStatusRanges[i - 1].last) return false;
        if (kStatusRanges[i].last < kStatusRanges[i].first) return false;
    }
    return true;
}
static_assert(Sorted(), "status ranges must be sorted and disjoint");

constexpr std::uint32_t kUnknownStatus = 0x8004626E;  // TOVAL_E_UNEXPECTED
}  // namespace

Result MapDriverStatus(std::uint32_t status) {
    const std::int32_t value = static_cast<std::int32_t>(status);
    const auto it = std::upper_bound(kStatusRanges.begin(), kStatusRanges.end(), value,
                                     [](std::int32_t v, const StatusRange& r) { return v < r.first; });
    if (it != kStatusRanges.begin()) {
        const StatusRange& range = *(it - 1);
        if (value <= range.last) return VELLOX_CODE(range.code);
    }
    return VELLOX_CODE(kUnknownStatus);
}

}  // namespace vellox::driver
