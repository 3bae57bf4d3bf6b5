// The driver status mapping, as a caller meets it: a driver that carries
// out the DCM query leaves a status, and the operation returns the result
// code that the status maps to. Every row of the table,
// both ends of every row and the values just outside them are checked.
#include <cstdint>
#include <cstdio>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "support/standins.h"

namespace {

using vellox::test::DriverReply;

constexpr std::uint32_t kDcmCommand = 1243;
constexpr std::uint32_t kUnexpected = 0x8004626E;

// The mapping as the driver protocol defines it: a run of statuses (first
// and last included) and the code they map to. Every other status maps to
// TOVAL_E_UNEXPECTED.
struct Row {
    std::uint32_t first;
    std::uint32_t last;
    std::uint32_t code;
};

constexpr Row kRows[] = {
    {0x00000000, 0x00000000, 0x00000000}, {0x00000001, 0x00000001, 0x80046224},
    {0x00041B9A, 0x00041B9B, 0x80043207}, {0x00041BA1, 0x00041BA1, 0x8004120A},
    {0x00041BA2, 0x00041BA2, 0x8004120B}, {0x00041BA3, 0x00041BA3, 0x8004120C},
    {0x00041BA4, 0x00041BA4, 0x8004120D}, {0x00041BA5, 0x00041BA5, 0x8004120E},
    {0x00041BA6, 0x00041BA6, 0x8004120F}, {0x00041BA7, 0x00041BA7, 0x80041210},
    {0x00041BA8, 0x00041BA8, 0x80041211}, {0x00041BA9, 0x00041BA9, 0x80041212},
    {0x00041BAA, 0x00041BAA, 0x80041215}, {0x00041BAB, 0x00041BAB, 0x80041216},
    {0x00041BAC, 0x00041BAC, 0x80041217}, {0x00041BAD, 0x00041BAD, 0x8004626E},
    {0x00041BAE, 0x00041BAE, 0x8004121A}, {0x00041BAF, 0x00041BAF, 0x8004121B},
    {0x00041BB0, 0x00041BB0, 0x8004121C}, {0x00041BB1, 0x00041BB1, 0x80041213},
    {0x00041BB2, 0x00041BB2, 0x80041214}, {0x00043B98, 0x00043B98, 0x80043207},
    {0x00043B9D, 0x00043B9D, 0x80043218}, {0x00043B9F, 0x00043B9F, 0x80043208},
    {0x00044B9C, 0x00044B9C, 0x80043207}, {0x00044BA0, 0x00044BA0, 0x80044209},
    {0x00044BAD, 0x00044BAD, 0x80044219}, {0x00047B92, 0x00047B97, 0x80045202},
    {0x00047B99, 0x00047B99, 0x80043207}, {0x00047B9E, 0x00047B9E, 0x80043218},
    {0x00048BB3, 0x00048BB4, 0x80045202}, {0x800403E1, 0x800403E1, 0x8004626F},
    {0x8004535F, 0x8004535F, 0x8004621E}, {0x80045360, 0x80045360, 0x80045203},
    {0x80045361, 0x80045361, 0x80045204}, {0x80045362, 0x80045362, 0x80045202},
    {0x80045363, 0x8004538C, 0x80045205}, {0x8004538D, 0x8004538D, 0x80045202},
    {0x8004538E, 0x8004538E, 0x80046224}, {0x8004538F, 0x8004538F, 0x80045202},
    {0x80045390, 0x80045390, 0x8004621E}, {0x80045391, 0x80045391, 0x80045202},
    {0x80045392, 0x800453D8, 0x8004626E}, {0x800453D9, 0x800453D9, 0x80045257},
    {0x800453DA, 0x800453DA, 0x80045258}, {0x800473D8, 0x800473D8, 0x80047256},
};

// The protocol compares statuses as signed numbers; the rows above are
// written so that the unsigned and the signed reading agree within a row.
std::uint32_t Expected(std::uint32_t status) {
    const auto value = static_cast<std::int32_t>(status);
    for (const Row& row : kRows) {
        if (value >= static_cast<std::int32_t>(row.first) && value <= static_cast<std::int32_t>(row.last)) {
            return row.code;
        }
    }
    return kUnexpected;
}

std::string Hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

class StatusMapTest : public vellox::test::StandInTest {
protected:
    // The result of a DCM query that the driver carried out, leaving
    // `status`: that operation returns the mapped status as it is, 0
    // included.
    VELLOX_RESULT MappedThroughDcm(std::uint32_t status) {
        Driver().OnCommand(kDcmCommand, DriverReply::Done({}, status));
        std::uint32_t capable = 0;
        const VELLOX_RESULT result = WifiPanWfdIsDCMCapable(&capable);
        Trace().Clear();
        return result;
    }

    void ExpectMapped(std::uint32_t status, std::uint32_t code) {
        SCOPED_TRACE("driver status " + Hex(status));
        EXPECT_EQ(static_cast<std::uint32_t>(MappedThroughDcm(status)), code)
            << "expected " << Hex(code);
    }
};

TEST_F(StatusMapTest, EveryRowBothEndsAndTheirNeighbours) {
    std::set<std::uint32_t> statuses;
    for (const Row& row : kRows) {
        statuses.insert({row.first, row.last, row.first - 1, row.last + 1});
        if (row.last - row.first >= 2) statuses.insert(row.first + (row.last - row.first) / 2);
    }
    for (const std::uint32_t status : statuses) ExpectMapped(status, Expected(status));
    // Each status reached the driver once and came back as exactly one code.
    EXPECT_EQ(Driver().CallsOf(kDcmCommand).size(), statuses.size());
}

struct NamedCase {
    const char* name;
    std::uint32_t status;
    std::uint32_t code;
};

class StatusMapCaseTest : public StatusMapTest, public ::testing::WithParamInterface<NamedCase> {};

TEST_P(StatusMapCaseTest, MapsAsTheProtocolSays) { ExpectMapped(GetParam().status, GetParam().code); }

INSTANTIATE_TEST_SUITE_P(
    Cases, StatusMapCaseTest,
    ::testing::Values(
        NamedCase{"Success", 0x00000000, 0x00000000},
        NamedCase{"StatusOne", 0x00000001, 0x80046224},
        NamedCase{"GapInTheRunHasNoCodeOfItsOwn", 0x00041BAD, 0x8004626E},
        NamedCase{"BeforeTheGap", 0x00041BAC, 0x80041217},
        NamedCase{"AfterTheGap", 0x00041BAE, 0x8004121A},
        NamedCase{"RunStartsOutOfOrder", 0x00041BB1, 0x80041213},
        NamedCase{"OneBelowTheRunOf5360", 0x8004535F, 0x8004621E},
        NamedCase{"OneAboveTheRunOfUnexpected", 0x800453DB, 0x8004626E},
        NamedCase{"RangeOf5205First", 0x80045363, 0x80045205},
        NamedCase{"RangeOf5205Last", 0x8004538C, 0x80045205},
        NamedCase{"RangeOfFailFirst", 0x00047B92, 0x80045202},
        NamedCase{"RangeOfFailLast", 0x00047B97, 0x80045202},
        NamedCase{"NoAdapterStatus", 0x80045361, 0x80045204},
        NamedCase{"Last7256", 0x800473D8, 0x80047256},
        // Values no row names.
        NamedCase{"Two", 0x00000002, 0x8004626E},
        NamedCase{"MinusOne", 0xFFFFFFFF, 0x8004626E},
        NamedCase{"MostNegative", 0x80000000, 0x8004626E},
        NamedCase{"MostPositive", 0x7FFFFFFF, 0x8004626E},
        NamedCase{"BetweenRuns", 0x00041BA0, 0x8004626E},
        NamedCase{"AfterTheLastPositiveRow", 0x00048BB5, 0x8004626E},
        NamedCase{"ALibraryCodeItself", 0x8004621E, 0x8004626E}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
