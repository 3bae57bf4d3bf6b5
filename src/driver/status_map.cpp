// The driver status mapping, as one table of ranges.
#include "driver/status_map.h"

#include <algorithm>
#include <array>

namespace vellox::driver {

namespace {
// One run of driver statuses, both ends included, that share a result code; a single status has
// first equal to last. MapDriverStatus searches the runs by their first value and then tests last,
// so a run must not overlap its neighbour.
struct StatusRange {
    std::int32_t first;
    std::int32_t last;
    // Kept unsigned because codes such as 0x8004626F do not fit a signed 32-bit number;
    // VELLOX_CODE converts it when the lookup returns.
    std::uint32_t code;
};

// Keeps the bits and changes only the type: 0x800403E1 becomes a negative number, so such rows
// stand before the row for 0. The cast is needed, as a braced initializer refuses an unsigned
// constant that does not fit.
constexpr std::int32_t S(std::uint32_t v) { return static_cast<std::int32_t>(v); }

// Sorted by the signed value of the status, as the driver's status is
// compared as a signed 32-bit number.
constexpr std::array kStatusRanges = {
    StatusRange{.first = S(0x800403E1), .last = S(0x800403E1), .code = 0x8004626F},
    StatusRange{.first = S(0x8004535F), .last = S(0x8004535F), .code = 0x8004621E},
    StatusRange{.first = S(0x80045360), .last = S(0x80045360), .code = 0x80045203},
    StatusRange{.first = S(0x80045361), .last = S(0x80045361), .code = 0x80045204},
    StatusRange{.first = S(0x80045362), .last = S(0x80045362), .code = 0x80045202},
    StatusRange{.first = S(0x80045363), .last = S(0x8004538C), .code = 0x80045205},
    StatusRange{.first = S(0x8004538D), .last = S(0x8004538D), .code = 0x80045202},
    StatusRange{.first = S(0x8004538E), .last = S(0x8004538E), .code = 0x80046224},
    StatusRange{.first = S(0x8004538F), .last = S(0x8004538F), .code = 0x80045202},
    StatusRange{.first = S(0x80045390), .last = S(0x80045390), .code = 0x8004621E},
    StatusRange{.first = S(0x80045391), .last = S(0x80045391), .code = 0x80045202},
    StatusRange{.first = S(0x80045392), .last = S(0x800453D8), .code = 0x8004626E},
    StatusRange{.first = S(0x800453D9), .last = S(0x800453D9), .code = 0x80045257},
    StatusRange{.first = S(0x800453DA), .last = S(0x800453DA), .code = 0x80045258},
    StatusRange{.first = S(0x800473D8), .last = S(0x800473D8), .code = 0x80047256},
    StatusRange{.first = 0x00000000, .last = 0x00000000, .code = 0x00000000},
    StatusRange{.first = 0x00000001, .last = 0x00000001, .code = 0x80046224},
    StatusRange{.first = 0x00041B9A, .last = 0x00041B9B, .code = 0x80043207},
    StatusRange{.first = 0x00041BA1, .last = 0x00041BA1, .code = 0x8004120A},
    StatusRange{.first = 0x00041BA2, .last = 0x00041BA2, .code = 0x8004120B},
    StatusRange{.first = 0x00041BA3, .last = 0x00041BA3, .code = 0x8004120C},
    StatusRange{.first = 0x00041BA4, .last = 0x00041BA4, .code = 0x8004120D},
    StatusRange{.first = 0x00041BA5, .last = 0x00041BA5, .code = 0x8004120E},
    StatusRange{.first = 0x00041BA6, .last = 0x00041BA6, .code = 0x8004120F},
    StatusRange{.first = 0x00041BA7, .last = 0x00041BA7, .code = 0x80041210},
    StatusRange{.first = 0x00041BA8, .last = 0x00041BA8, .code = 0x80041211},
    StatusRange{.first = 0x00041BA9, .last = 0x00041BA9, .code = 0x80041212},
    StatusRange{.first = 0x00041BAA, .last = 0x00041BAA, .code = 0x80041215},
    StatusRange{.first = 0x00041BAB, .last = 0x00041BAB, .code = 0x80041216},
    StatusRange{.first = 0x00041BAC, .last = 0x00041BAC, .code = 0x80041217},
    StatusRange{.first = 0x00041BAD, .last = 0x00041BAD, .code = 0x8004626E},  // the run has no code of its own here
    StatusRange{.first = 0x00041BAE, .last = 0x00041BAE, .code = 0x8004121A},
    StatusRange{.first = 0x00041BAF, .last = 0x00041BAF, .code = 0x8004121B},
    StatusRange{.first = 0x00041BB0, .last = 0x00041BB0, .code = 0x8004121C},
    StatusRange{.first = 0x00041BB1, .last = 0x00041BB1, .code = 0x80041213},
    StatusRange{.first = 0x00041BB2, .last = 0x00041BB2, .code = 0x80041214},
    StatusRange{.first = 0x00043B98, .last = 0x00043B98, .code = 0x80043207},
    StatusRange{.first = 0x00043B9D, .last = 0x00043B9D, .code = 0x80043218},
    StatusRange{.first = 0x00043B9F, .last = 0x00043B9F, .code = 0x80043208},
    StatusRange{.first = 0x00044B9C, .last = 0x00044B9C, .code = 0x80043207},
    StatusRange{.first = 0x00044BA0, .last = 0x00044BA0, .code = 0x80044209},
    StatusRange{.first = 0x00044BAD, .last = 0x00044BAD, .code = 0x80044219},
    StatusRange{.first = 0x00047B92, .last = 0x00047B97, .code = 0x80045202},
    StatusRange{.first = 0x00047B99, .last = 0x00047B99, .code = 0x80043207},
    StatusRange{.first = 0x00047B9E, .last = 0x00047B9E, .code = 0x80043218},
    StatusRange{.first = 0x00048BB3, .last = 0x00048BB4, .code = 0x80045202},
};

// Runs at compile time through the static_assert below, so a misplaced row stops the build instead
// of misdirecting the binary search.
constexpr bool Sorted() {
    for (std::size_t i = 1; i < kStatusRanges.size(); ++i) {
        // Equality is refused too, since a status shared by two runs would have two codes.
        // Neighbours may touch: 0x80045360 directly after 0x8004535F passes.
        if (kStatusRanges[i].first <= kStatusRanges[i - 1].last) return false;
        // A reversed run could match nothing: a value that reached its first would already be
        // above its last.
        if (kStatusRanges[i].last < kStatusRanges[i].first) return false;
    }
    return true;
}
static_assert(Sorted(), "status ranges must be sorted and disjoint");

// Rows of the table give this code as well, for example 0x80045392 to 0x800453D8, so a caller
// cannot tell from it whether the status was listed.
constexpr std::uint32_t kUnknownStatus = 0x8004626E;  // TOVAL_E_UNEXPECTED
}  // namespace

// Reads only constant data, so it needs no lock of its own. Every status gets an answer, listed or
// not.
Result MapDriverStatus(std::uint32_t status) {
    // Every answered chunk of a list comes with status 0: no search for it.
    if (status == 0) return 0;
    const std::int32_t value = static_cast<std::int32_t>(status);
    // Finds the first run that starts above the value; the run just before it is then the only one
    // that can hold the value. For 0x80045370 that is the run from 0x80045363 to 0x8004538C, which
    // gives 0x80045205.
    const auto it = std::upper_bound(kStatusRanges.begin(), kStatusRanges.end(), value,
                                     [](std::int32_t v, const StatusRange& r) { return v < r.first; });
    // At begin the value lies below every run, as 0x80000000 does, and there is no earlier entry
    // to read. At end the last run is still a valid candidate.
    if (it != kStatusRanges.begin()) {
        const StatusRange& range = *(it - 1);
        // The value may lie in a gap after the run: 0x00041B9C selects the run ending at
        // 0x00041B9B, fails here and gets the unknown code.
        if (value <= range.last) return VELLOX_CODE(range.code);
    }
    return VELLOX_CODE(kUnknownStatus);
}

}  // namespace vellox::driver
