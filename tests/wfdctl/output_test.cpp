// Times as the commands state them: exact, with the digits they need.
#include <gtest/gtest.h>

#include "output.h"

namespace {

TEST(SecondsText, ShowsEveryMillisecondThatWasGiven) {
    const std::vector<std::pair<std::uint32_t, std::string>> cases = {
        {0, "0.0 s"},       {1, "0.001 s"},     {16, "0.016 s"},   {50, "0.05 s"},
        {200, "0.2 s"},     {999, "0.999 s"},   {1000, "1.0 s"},   {1550, "1.55 s"},
        {1005, "1.005 s"},  {5000, "5.0 s"},    {60010, "60.01 s"},
        {4294967295u, "4294967.295 s"},
    };
    for (const auto& [ms, text] : cases) {
        SCOPED_TRACE(ms);
        EXPECT_EQ(wfdctl::SecondsText(ms), text);
    }
}

}  // namespace
