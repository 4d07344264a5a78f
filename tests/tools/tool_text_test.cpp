// The text helpers of the local tools' command lines: numbers are taken whole or not at all.
#include <gtest/gtest.h>

#include <string>

#include "tools/common/ToolText.h"

namespace {

using namespace std::string_literals;

// Runs ToolInt over accepted and refused texts, checking both its answer and what it leaves in the
// output.
TEST(ToolText, NumbersAreTakenWholeOrNotAtAll) {
    // The s suffix keeps zero bytes inside the text, which a plain literal would end at. The
    // literal split before "1" stops \01 from being read as one octal escape.
    const struct {
        std::string text;
        bool taken;
        int value;
    } cases[] = {
        {"0", true, 0},
        {"1001", true, 1001},
        {"-7", true, -7},
        {"+7", true, 7},
        {"2147483647", true, 2147483647},
        {"-2147483648", true, -2147483647 - 1},
        {"2147483648", false, 0},
        {"-2147483649", false, 0},
        {"99999999999999999999", false, 0},
        {"", false, 0},
        {"-", false, 0},
        {"+", false, 0},
        {"1\0junk"s, false, 0},
        {"1\0"s, false, 0},
        {"\0"s
         "1",
         false, 0},
        {" 1", false, 0},
        {"1 ", false, 0},
        {"\t1", false, 0},
        {"1x", false, 0},
        {"0x10", false, 0},
        {"1.5", false, 0},
        {"--1", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        // No row expects 12345, so a write made despite a refusal would show.
        int value = 12345;
        EXPECT_EQ(ToolInt(c.text, &value), c.taken);
        EXPECT_EQ(value, c.taken ? c.value : 12345);  // untouched when refused
    }
}

}  // namespace
