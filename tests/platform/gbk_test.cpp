#include "platform/win/gbk.h"
#include "platform/win/error.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// "测试" in GBK. "\x95\x5c" below is U+661E, whose second byte is 0x5C (a backslash).
const char kCeShi[] = "\xb2\xe2\xca\xd4";

struct RoundTrip {
    const char* gbk;
    const char* utf8;
};

TEST(Gbk, ConvertsBothWays) {
    const RoundTrip cases[] = {
        {"", ""},
        {"abc\\def", "abc\\def"},
        {kCeShi, "测试"},
        {"\x95\x5c\\\x95\x5c", "昞\\昞"},
        {"\x80", "€"},  // code page 936's single-byte euro sign
        {"a\xa3\xc1z", "aＡz"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GbkToUtf8(c.gbk), c.utf8) << c.utf8;
        EXPECT_EQ(Utf8ToGbk(c.utf8), c.gbk) << c.utf8;
    }
}

TEST(Gbk, InvalidInputBecomesQuestionMarks) {
    const RoundTrip toUtf8[] = {
        {"a\xff"
         "b",
         "a?b"},          // never a valid byte
        {"a\xb2", "a?"},  // lead byte cut off at the end
        {"\xb2"
         "/x",
         "?/x"},  // lead byte followed by a byte that cannot follow it
        {"\xa2\xe3"
         "z",
         "?z"},  // a well-formed pair with no character assigned
    };
    for (const auto& c : toUtf8)
        EXPECT_EQ(GbkToUtf8(c.gbk), c.utf8) << c.utf8;
    EXPECT_EQ(Utf8ToGbk("a\xc3(b"), "a?(b");            // broken UTF-8
    EXPECT_EQ(Utf8ToGbk("x\xf0\x9f\x98\x80y"), "x?y");  // no GBK form
    EXPECT_EQ(Utf8ToGbk(std::string("a\0b", 3)), std::string("a\0b", 3));
}

TEST(Gbk, StepsWholeCharacters) {
    EXPECT_TRUE(IsDBCSLeadByte(0x81));
    EXPECT_TRUE(IsDBCSLeadByte(0xFE));
    EXPECT_FALSE(IsDBCSLeadByte(0x80));
    EXPECT_FALSE(IsDBCSLeadByte(0xFF));
    const char text[] =
        "\x95\x5c"
        "a\xb2";
    const char* p = text;
    p = GbkNext(p);
    EXPECT_EQ(p, text + 2);
    p = GbkNext(p);
    EXPECT_EQ(p, text + 3);
    p = GbkNext(p);  // a lone lead byte before the zero is one byte
    EXPECT_EQ(p, text + 4);
    EXPECT_EQ(GbkNext(p), p);
}

TEST(Gbk, CutsNeverSplitACharacter) {
    std::string s = std::string("ab") + kCeShi;  // a b [b2 e2] [ca d4]
    EXPECT_EQ(GbkFitLength(s, 3), 2u);
    EXPECT_EQ(GbkFitLength(s, 4), 4u);
    EXPECT_EQ(GbkFitLength(s, 100), 6u);
    char buf[4];
    EXPECT_EQ(GbkCopy(buf, sizeof buf, s.c_str()), 2u);  // room for 3 bytes, the third splits
    EXPECT_STREQ(buf, "ab");
    EXPECT_EQ(GbkCopy(buf, 0, s.c_str()), 0u);
}

TEST(Gbk, FoldsAsciiOnlyOutsideDoubleByteCharacters) {
    // 0xB0 0x41 is a character whose second byte is 'A'; it must stay.
    EXPECT_EQ(GbkToLowerAscii("AbC\xb0\x41Z"), "abc\xb0\x41z");
    EXPECT_EQ(GbkCompareNoCase("SKIN", "skin"), 0);
    EXPECT_NE(GbkCompareNoCase("\xb0\x41", "\xb0\x61"), 0);
    EXPECT_LT(GbkCompareNoCase("a", "B"), 0);
    EXPECT_EQ(lstrcmpi("Name", "NAME"), 0);
    EXPECT_LT(lstrcmpi(nullptr, ""), 0);
}

TEST(Gbk, WideConversions) {
    WCHAR wide[8] = {};
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, kCeShi, -1, nullptr, 0), 3);
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, kCeShi, -1, wide, 8), 3);
    EXPECT_EQ(wide[0], u'测');
    EXPECT_EQ(wide[1], u'试');
    EXPECT_EQ(wide[2], 0);
    char back[8] = {};
    BOOL usedDefault = TRUE;
    EXPECT_EQ(WideCharToMultiByte(936, 0, wide, -1, back, 8, nullptr, &usedDefault), 5);
    EXPECT_STREQ(back, kCeShi);
    EXPECT_FALSE(usedDefault);

    const WCHAR emoji[] = {0xD83D, 0xDE00, u'x', 0};
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, emoji, -1, back, 8, nullptr, &usedDefault), 3);
    EXPECT_STREQ(back, "?x");
    EXPECT_TRUE(usedDefault);
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, emoji, 3, back, 8, nullptr, nullptr), 5);

    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, kCeShi, -1, wide, 2), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(MultiByteToWideChar(1252, 0, "a", -1, wide, 2), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

}  // namespace
