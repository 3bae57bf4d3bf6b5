// The names and sentences of the result codes, as the public header gives
// them: each code's own name, a fixed text for values that are none of
// them, and sentences whose driver statuses are the ones the library really
// maps to that code (each is sent through a driver-carried DCM query).
#include <cstdint>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <vellox/vellox.h>

#include "common/result_names.h"
#include "support/standins.h"

namespace {

using vellox::test::DriverReply;

TEST(ResultText, NamesAreTheHeadersOwnAndUnknownValuesHaveAFixedText) {
    struct NameCase {
        VELLOX_RESULT code;
        const char* name;
    };
    const NameCase cases[] = {
        {TOVAL_S_OK, "TOVAL_S_OK"},
        {TOVAL_E_FAIL, "TOVAL_E_FAIL"},
        {TOVAL_E_INVALID_PARAMETER, "TOVAL_E_INVALID_PARAMETER"},
        {TOVAL_E_INVALID_OVARN_WIFI_HEADER, "TOVAL_E_INVALID_OVARN_WIFI_HEADER"},
        {TOVAL_E_DRIVER_120A, "TOVAL_E_DRIVER_120A"},
        {TOVAL_E_DRIVER_121C, "TOVAL_E_DRIVER_121C"},
        // Results of the management or tracing library passed through.
        {VELLOX_CODE(0x80004005u), "unknown result"},
        {VELLOX_CODE(0x00000001u), "unknown result"},
        {VELLOX_CODE(0x7FFFFFFFu), "unknown result"},
        {VELLOX_CODE(0x8004121Du), "unknown result"},
    };
    const std::string unknownText = VelloxResultDescription(VELLOX_CODE(0x80004005u));
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(VelloxResultName(c.code), c.name);
        const bool unknown = std::string(c.name) == "unknown result";
        EXPECT_EQ(VelloxResultDescription(c.code) == unknownText, unknown);
    }
    EXPECT_NE(unknownText.find("passed through unchanged"), std::string::npos);
}

TEST(ResultText, EveryCodeHasOneNameAndOneSentenceOfItsOwn) {
    std::set<std::string> names;
    std::set<std::uint32_t> values;
    const std::string unknownText = VelloxResultDescription(VELLOX_CODE(0x80004005u));
    for (const auto& row : vellox::codes::kResultNames) {
        const auto code = VELLOX_CODE(row.value);
        SCOPED_TRACE(std::string(row.name));
        EXPECT_EQ(VelloxResultName(code), row.name);
        const std::string text = VelloxResultDescription(code);
        EXPECT_EQ(text, row.description);
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(text.back(), '.');
        EXPECT_NE(text, unknownText);
        EXPECT_TRUE(names.insert(std::string(row.name)).second) << "name twice";
        EXPECT_TRUE(values.insert(row.value).second) << "value twice";
        if (std::string(row.name).starts_with("TOVAL_E_DRIVER_")) {
            EXPECT_NE(text.find("a driver-specific status"), std::string::npos);
        }
    }
}

// Driver statuses named in a sentence: "0xXXXXXXXX", and both ends of
// "0xXXXXXXXX to 0xYYYYYYYY".
std::vector<std::uint32_t> StatusesIn(const std::string& text) {
    static const std::regex kStatus("0x([0-9A-F]{8})");
    std::vector<std::uint32_t> statuses;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), kStatus); it != std::sregex_iterator(); ++it) {
        statuses.push_back(static_cast<std::uint32_t>(std::stoul((*it)[1].str(), nullptr, 16)));
    }
    return statuses;
}

class ResultTextDriverTest : public vellox::test::StandInTest {};

TEST_F(ResultTextDriverTest, TheStatusesASentenceNamesMapToItsCode) {
    constexpr std::uint32_t kDcmCommand = 1243;
    for (const auto& row : vellox::codes::kResultNames) {
        SCOPED_TRACE(std::string(row.name));
        const std::vector<std::uint32_t> statuses = StatusesIn(std::string(row.description));
        if (std::string(row.name).starts_with("TOVAL_E_DRIVER_")) {
            EXPECT_FALSE(statuses.empty()) << "a driver-specific code names its statuses";
        }
        for (const std::uint32_t status : statuses) {
            SCOPED_TRACE(status);
            Driver().OnCommand(kDcmCommand, DriverReply::Done({}, status));
            std::uint32_t capable = 0;
            EXPECT_EQ(static_cast<std::uint32_t>(WifiPanWfdIsDCMCapable(&capable)), row.value);
            Trace().Clear();
        }
    }
}

}  // namespace
