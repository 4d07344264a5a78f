// JPEG decoder: against ImageMagick, grey and CMYK output, resolution sources, short files.
#include <gtest/gtest.h>

#include "imagecodec/Picture.h"
#include "imagecodec/PictureJPG.h"
#include "support.h"

namespace {

// Encodes patterns as JPEG in memory and decodes them through the CPicture constructor, or through
// Decode where a setting such as the escape value or the scale must be in place first. Plain,
// progressive, grey and CMYK files are compared with ImageMagick; the other tests check
// resolution, damaged files and limits on the resulting object. The memory limit belongs to the
// class and not to one picture, so the test that lowers it also has to restore it.
CPicture DecodeJpeg(const Bytes& file) {
    return CPicture(const_cast<BYTE*>(file.data()), static_cast<DWORD>(file.size()),
                    PICTURE_FORMAT_JPG);
}

TEST(Jpeg, MatchesImageMagick) {
    struct {
        const char* name;
        JpegOptions options;
        int width, height;
    } cases[] = {{"colour", {}, 37, 23},
                 {"progressive", {.progressive = true}, 37, 23},
                 {"grey", {.grey = true}, 17, 9},
                 {"grey_progressive", {.grey = true, .progressive = true}, 33, 40}};
    std::vector<RefCase> references;
    for (auto& c : cases) {
        references.push_back({c.name, MakeJpeg(ColourPattern(c.width, c.height), c.options),
                              PICTURE_FORMAT_JPG, "jpg", 1});
    }
    ExpectReferences(references);
    // Inverted CMYK as Adobe applications store it, against ImageMagick's conversion to RGB.
    ExpectReferences(
        {{"cmyk", MakeJpeg(ColourPattern(21, 13), {.cmyk = true}), PICTURE_FORMAT_JPG, "jpg", 1}},
        "-colorspace sRGB");
}

TEST(Jpeg, GreyHasTheGreyRamp) {
    CPicture p = DecodeJpeg(MakeJpeg(ColourPattern(8, 8), {.grey = true}));
    ASSERT_TRUE(p.IsValid()) << p.GetLastError();
    EXPECT_EQ(p.GetBpp(), 8u);
    EXPECT_TRUE(p.IsGrayScale());
}

TEST(Jpeg, InvertedCmyk) {
    RefImage image = ColourPattern(16, 16);
    for (auto& v : image.rgba)
        v = 0xFFFF8000u;  // stored bytes 255, 128, 0, 255
    // The stored values are inverted inks and the last 255 means no black, so the first three come
    // out directly as red, green and blue. A flat picture at quality 100 loses almost nothing,
    // which allows a tolerance of 1 at whichever pixel is read.
    CPicture p = DecodeJpeg(MakeJpeg(image, {.cmyk = true, .quality = 100}));
    ASSERT_TRUE(p.IsValid()) << p.GetLastError();
    EXPECT_EQ(p.GetBpp(), 24u);
    const RGBQUAD c = p.GetPixelColor(5, 5);
    EXPECT_NEAR(c.rgbBlue, 0, 1);
    EXPECT_NEAR(c.rgbGreen, 128, 1);
    EXPECT_NEAR(c.rgbRed, 255, 1);
}

TEST(Jpeg, ResolutionFromJfifOrExif) {
    auto rational = [](std::uint32_t n) { return ExifEntry{0x011A, 5, {n, 1}, "", {}}; };
    auto unit = [](std::uint32_t u) { return ExifEntry{0x0128, 3, {u}, "", {}}; };
    auto withY = [](ExifEntry e) {
        e.tag = 0x011B;
        return e;
    };
    // Without a unit the densities are only a ratio, so 1:2 gives 96 and 192, and a density of 0
    // falls back to 96. Per centimetre, 118 * 2.54 = 299.72 is expected as 300 from JFIF but as
    // 299 from EXIF, where 59 likewise gives 149 from 149.86.
    struct {
        JpegOptions options;
        LONG dpiX, dpiY;
    } cases[] = {
        {{.densityUnit = 0, .xDensity = 1, .yDensity = 2}, 96, 192},
        {{.densityUnit = 1, .xDensity = 150, .yDensity = 0}, 150, 96},
        {{.densityUnit = 2, .xDensity = 118, .yDensity = 118}, 300, 300},
        {{.exif = MakeExif({false, {rational(300), withY(rational(300)), unit(2)}, {}, {}})},
         300,
         300},
        {{.exif = MakeExif({true, {rational(118), withY(rational(59)), unit(3)}, {}, {}})},
         299,
         149},
        // An EXIF block without resolution leaves 96: the JFIF header is not read then.
        {{.densityUnit = 1, .xDensity = 300, .exif = MakeExif({false, {unit(2)}, {}, {}})}, 96, 96},
    };
    for (auto& c : cases) {
        CPicture p = DecodeJpeg(MakeJpeg(ColourPattern(8, 8), c.options));
        ASSERT_TRUE(p.IsValid()) << p.GetLastError();
        EXPECT_EQ(p.GetXDPI(), c.dpiX);
        EXPECT_EQ(p.GetYDPI(), c.dpiY);
    }
}

TEST(Jpeg, TruncatedFileDecodesWithGreyRest) {
    const Bytes file = MakeJpeg(ColourPattern(64, 64), {});
    // Two thirds of the file keep the headers and the upper part of the picture.
    Bytes cut(file.begin(), file.begin() + file.size() * 2 / 3);
    CPicture p = DecodeJpeg(cut);
    ASSERT_TRUE(p.IsValid()) << p.GetLastError();
    // Row 0 is the bottom row, which the cut file no longer covers. libjpeg leaves blocks without
    // data at zero coefficients, and those decode to mid-grey 128.
    const RGBQUAD bottom = p.GetPixelColor(10, 0);
    EXPECT_NEAR(bottom.rgbRed, 128, 2);
    EXPECT_NEAR(bottom.rgbBlue, 128, 2);
}

TEST(Jpeg, Failures) {
    CPicture empty = DecodeJpeg(Bytes{});
    EXPECT_FALSE(empty.IsValid());
    EXPECT_STREQ(empty.GetLastError(), "Empty input file");
    CPicture notJpeg = DecodeJpeg(Bytes{'B', 'M', 0, 0});
    EXPECT_FALSE(notJpeg.IsValid());
    EXPECT_STRNE(notJpeg.GetLastError(), "");
    CPicture huge;
    // 1024 x 512 pixels of 3 bytes are 1572864 bytes, more than this limit of 1048576.
    CPicture::SetMemoryLimit(1 << 20);
    const Bytes file = MakeJpeg(ColourPattern(1024, 512), {});
    EXPECT_FALSE(huge.Decode(const_cast<BYTE*>(file.data()), static_cast<DWORD>(file.size()), 3));
    EXPECT_STREQ(huge.GetLastError(), "PICTURE_MAX_MEMORY exceeded");
    // The checks since the limit was lowered are EXPECT, which do not leave the test, so this line
    // is reached even when one fails. An ASSERT there could leave the low limit to later tests.
    CPicture::SetMemoryLimit(PICTURE_MAX_MEMORY);
}

// A file of endless scans (the last scan of a progressive file over and over, which libjpeg
// only warns about) stops after a thousand of them instead of keeping the decoder busy.
TEST(Jpeg, EndlessScansStop) {
    const Bytes file = MakeJpeg(ColourPattern(16, 16), {.progressive = true});
    size_t last = 0;
    // Finds the last start-of-scan marker, FF DA. Compressed data cannot imitate it, because an FF
    // byte there is followed by a stuffed 0 or a restart marker.
    for (size_t i = 0; i + 1 < file.size(); i++) {
        if (file[i] == 0xFF && file[i + 1] == 0xDA) last = i;
    }
    ASSERT_GT(last, 0u);
    // Runs from the last scan header up to the two-byte end marker, which is added again after the
    // copies.
    const Bytes scan(file.begin() + static_cast<long>(last), file.end() - 2);
    Bytes endless(file.begin(), file.end() - 2);
    for (int i = 0; i < 1100; i++)
        endless.insert(endless.end(), scan.begin(), scan.end());
    endless.push_back(0xFF);
    endless.push_back(0xD9);
    CPicture p = DecodeJpeg(endless);
    EXPECT_FALSE(p.IsValid());
    EXPECT_STREQ(p.GetLastError(), "Too many scans in JPEG file");
}

TEST(Jpeg, DimensionsOnlyAndScale) {
    const Bytes file = MakeJpeg(ColourPattern(40, 24), {});
    CPicture p;
    p.SetEscape(-1);
    ASSERT_TRUE(p.Decode(const_cast<BYTE*>(file.data()), static_cast<DWORD>(file.size()), 3));
    EXPECT_FALSE(p.IsValid());
    EXPECT_EQ(p.GetWidth(), 40u);
    CPicture half;
    // Has to be set before Decode: a scale of 2 halves 40 x 24 to 20 x 12.
    Peek::Info(half).jpegScale = 2;
    ASSERT_TRUE(half.Decode(const_cast<BYTE*>(file.data()), static_cast<DWORD>(file.size()), 3));
    EXPECT_EQ(half.GetWidth(), 20u);
    EXPECT_EQ(half.GetHeight(), 12u);
}

}  // namespace
