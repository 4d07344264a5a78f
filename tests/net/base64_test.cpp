// Base64 text of the proxy's HTTP authorisation.
#include <gtest/gtest.h>

#include <string>

#include "net/Base64.h"

namespace {

CByteArray Array(const std::string& s) {
    CByteArray a;
    for (char c : s)
        a.Add(static_cast<BYTE>(c));
    return a;
}

std::string Repeat(const std::string& s, int n) {
    std::string out;
    while (n-- > 0)
        out += s;
    return out;
}

std::string Text(const CByteArray& a) {
    // Pointer and length are given together because the bytes may include 0, which would end a C
    // string early.
    return std::string(reinterpret_cast<const char*>(a.GetData()), a.GetSize());
}

TEST(NetBase64, EncodesWithFillAndLineBreaks) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"M", "TQ=="},
        {"Ma", "TWE="},
        {"Man", "TWFu"},
        {"user:secret", "dXNlcjpzZWNyZXQ="},
        // 54 bytes: 72 characters, then CR LF; one more byte goes on the next line.
        {std::string(54, 'a'), Repeat("YWFh", 18) + "\r\n"},
        {std::string(55, 'a'), Repeat("YWFh", 18) + "\r\nYQ=="},
    };
    for (const auto& [in, expected] : cases) {
        CString out;
        CBase64::Encode(Array(in), out);
        EXPECT_EQ(std::string(out.GetString()), expected) << in;
        // The overload that writes to a byte array must give the same text as the one for CString.
        CByteArray bytes;
        CBase64::Encode(Array(in), bytes);
        EXPECT_EQ(Text(bytes), expected);
    }
}

TEST(NetBase64, DecodesAndRefusesForeignCharacters) {
    // All 256 byte values give every 6-bit digit a chance to appear, and exceed 54 bytes, so the
    // text spans several lines.
    std::string all;
    for (int i = 0; i < 256; ++i)
        all.push_back(static_cast<char>(i));
    CString text;
    CBase64::Encode(Array(all), text);  // with line breaks, which decoding skips
    CByteArray back;
    ASSERT_TRUE(CBase64::Decode(text.GetString(), back));
    EXPECT_EQ(Text(back), all);

    // White space inside a group is skipped, and decoding stops at the first '=', so what follows
    // it is not even checked.
    const std::pair<const char*, const char*> good[] = {
        {"TQ==", "M"}, {"TWE=", "Ma"}, {"TW E\t=", "Ma"}, {"TWFu=garbage!", "Man"}, {"", ""}};
    for (const auto& [in, expected] : good) {
        CByteArray out;
        EXPECT_TRUE(CBase64::Decode(in, out)) << in;
        EXPECT_EQ(Text(out), expected) << in;
    }
    // '*' is no Base64 character. A lone last character carries 6 bits, too few for a byte. The
    // byte 0x80 is negative where char is signed, so it must not be used directly as a table
    // index.
    for (const char* bad : {"TW*u", "T", "TWFuT", "dXNl\x80"}) {
        CByteArray out;
        EXPECT_FALSE(CBase64::Decode(bad, out)) << bad;
    }
}

}  // namespace
