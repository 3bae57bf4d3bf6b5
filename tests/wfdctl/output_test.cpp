// Text as the tool shows it: times exact, with the digits they need, and
// messages with their control bytes made visible.
#include <gtest/gtest.h>

#include "errors.h"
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

// Every control byte is shown as \xNN, and nothing else is touched: a NUL
// no longer ends the text, an escape sequence no longer reaches the
// terminal, and UTF-8 letters stay as they are.
TEST(VisibleText, ShowsControlBytesAndKeepsTheRest) {
    using namespace std::string_literals;
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"unknown command \"dcm\"", "unknown command \"dcm\""},
        {"foo\0bar"s, "foo\\x00bar"},
        {"\x1b[2J", "\\x1b[2J"},
        {"tab\there\r\n", "tab\\x09here\\x0d\\x0a"},
        {"\x1f \x20 ~ \x7f", "\\x1f   ~ \\x7f"},
        {"caf\xc3\xa9 \xff", "caf\xc3\xa9 \xff"},
        {"\\x00 as typed", "\\x00 as typed"},
        {"", ""},
    };
    for (const auto& [text, visible] : cases) {
        SCOPED_TRACE(visible);
        EXPECT_EQ(wfdctl::VisibleText(text), visible);
    }
}

}  // namespace
