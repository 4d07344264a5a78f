// platform/ is compiled without the GBK execution charset: its literals stay UTF-8.
#include <gtest/gtest.h>

#include <cstring>

TEST(Build, PlatformLiteralsStayUtf8) {
    const char* text = "宋体";
    ASSERT_EQ(std::strlen(text), 6u);
    EXPECT_EQ(static_cast<unsigned char>(text[0]), 0xE5);
}
