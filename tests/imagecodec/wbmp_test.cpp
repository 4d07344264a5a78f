// WBMP decoder.
#include <gtest/gtest.h>

#include "support.h"

namespace {

CPicture DecodeWbmp(const Bytes& file) {
    return CPicture(const_cast<BYTE*>(file.data()), static_cast<DWORD>(file.size()),
                    PICTURE_FORMAT_WBMP);
}

TEST(Wbmp, MatchesImageMagick) {
    const Bytes file = MakeWbmp(ColourPattern(200, 3));
    // Seven bits per byte, with the top bit set when more follow: 200 = 1 * 128 + 72, so 0x81 and
    // then 0x48.
    EXPECT_EQ(file[2], 0x81);  // 200 as a multi-byte integer
    EXPECT_EQ(file[3], 0x48);
    EXPECT_TRUE(MatchesReference(file, PICTURE_FORMAT_WBMP, "wbmp"));
    CPicture p = DecodeWbmp(file);
    EXPECT_EQ(p.GetBpp(), 1u);
    EXPECT_EQ(p.GetPaletteColor(1).rgbRed, 255);
}

TEST(Wbmp, FirstRowIsTheTop) {
    // Ten pixels take two bytes a row: FF C0 is a full white row and 00 00 a black one. The first
    // is the top, y 1.
    const Bytes file = {0, 0, 10, 2, 0xFF, 0xC0, 0x00, 0x00};
    CPicture p = DecodeWbmp(file);
    ASSERT_TRUE(p.IsValid());
    EXPECT_EQ(p.GetPixelIndex(9, 1), 1);
    EXPECT_EQ(p.GetPixelIndex(9, 0), 0);
}

TEST(Wbmp, Failures) {
    // The last file's width takes five bytes and comes to 8 * 2^28 = 2^31, more than a signed
    // 32-bit number holds.
    struct {
        Bytes file;
        const char* error;
    } cases[] = {{{0, 0, 10, 2}, "Not a WBMP"},
                 {{1, 0, 10, 2, 0}, "Unsupported WBMP type"},
                 {{0, 0, 0, 2, 0}, "Corrupted WBMP"},
                 {{0, 0, 0x88, 0x80, 0x80, 0x80, 0x00, 2, 0}, "Corrupted WBMP"}};
    for (auto& c : cases)
        EXPECT_STREQ(DecodeWbmp(c.file).GetLastError(), c.error);
    // A cut file keeps the rows it has: the top one, y 3, is set and the missing ones stay 0.
    CPicture cut = DecodeWbmp({0, 0, 8, 4, 0xFF});  // one row of four
    EXPECT_TRUE(cut.IsValid());
    EXPECT_EQ(cut.GetPixelIndex(0, 3), 1);
    EXPECT_EQ(cut.GetPixelIndex(0, 0), 0);
}

}  // namespace
