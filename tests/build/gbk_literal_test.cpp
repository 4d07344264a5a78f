// Code above platform/ keeps its narrow strings in GBK, as the server and the INI files do.
#include <gtest/gtest.h>

#include <cstring>

TEST(Build, LiteralsAboveThePlatformAreGbk) {
    const char* text = "宋体\\";
    ASSERT_EQ(std::strlen(text), 5u);
    const unsigned char expected[] = {0xCB, 0xCE, 0xCC, 0xE5, 0x5C};
    EXPECT_EQ(std::memcmp(text, expected, 5), 0);
}
