// PNG decoder: colour types and depths against ImageMagick, transparency, resolution, errors.
#include <gtest/gtest.h>

#include "imagecodec/Picture.h"
#include "support.h"

namespace {

// Checks the PNG path of CPicture on files that MakePng builds in memory from generated patterns.
// The small helpers turn a colour type and depth into PngOptions and pick a pattern to suit, so a
// test states only what differs from a plain file. One test hands a table of forms to
// ExpectReferences for comparison with ImageMagick; the others decode directly and look at
// palette, transparency, resolution, codec option or error text. No state passes from one test to
// another.
RefImage ImageFor(const PngOptions& o) {
    // An indexed image gets as many colours as its depth can address: depth 4 gives 1 << 4 = 16.
    // The width of 19 leaves a partly used last byte at depths below 8; at 1 bit a row takes 3
    // bytes, with 5 bits spare.
    if (o.colorType == 3) return IndexedPattern(19, 13, 1 << o.bitDepth);
    return ColourPattern(19, 13, o.colorType == 4 || o.colorType == 6);
}

PngOptions Png(int colorType, int bitDepth, bool interlace = false) {
    PngOptions o;
    o.colorType = colorType;
    o.bitDepth = bitDepth;
    o.interlace = interlace;
    return o;
}

PngOptions PaletteAlpha() {
    PngOptions o = Png(3, 8);
    // Covers only indices 0 to 2; the palette entries after them must come out opaque.
    o.transAlpha = {0, 128, 200};
    return o;
}

PngOptions GreyKey() {
    PngOptions o = Png(0, 8);
    o.transGrey = true;
    o.transValue = 13;  // the red of column 1 in the pattern
    return o;
}

PngOptions RgbKey(bool interlace) {
    PngOptions o = Png(2, 8, interlace);
    o.transRgb = true;
    o.transRgbValue = 0x000030;  // column 0, row 0 of the pattern
    return o;
}

TEST(Png, FormsMatchImageMagick) {
    struct {
        const char* name;
        PngOptions o;
    } forms[] = {{"grey1", Png(0, 1)},
                 {"grey2", Png(0, 2)},
                 {"grey4", Png(0, 4)},
                 {"grey8", Png(0, 8)},
                 {"grey16", Png(0, 16)},
                 {"rgb8", Png(2, 8)},
                 {"rgb16", Png(2, 16)},
                 {"palette1", Png(3, 1)},
                 {"palette2", Png(3, 2)},
                 {"palette4", Png(3, 4)},
                 {"palette8", Png(3, 8)},
                 {"greyalpha8", Png(4, 8)},
                 {"greyalpha16", Png(4, 16)},
                 {"rgba8", Png(6, 8)},
                 {"rgba16", Png(6, 16)},
                 {"interlaced_grey2", Png(0, 2, true)},
                 {"interlaced_grey16", Png(0, 16, true)},
                 {"interlaced_rgb8", Png(2, 8, true)},
                 {"interlaced_palette4", Png(3, 4, true)},
                 {"interlaced_greyalpha8", Png(4, 8, true)},
                 {"interlaced_rgba16", Png(6, 16, true)},
                 {"palette_alpha", PaletteAlpha()},
                 {"grey_key", GreyKey()},
                 {"rgb_key", RgbKey(false)},
                 {"interlaced_rgb_key", RgbKey(true)}};
    // All forms are collected first, so a single ExpectReferences call handles the whole batch.
    std::vector<RefCase> cases;
    for (auto& f : forms) {
        // 16-bit samples: we keep the high byte, ImageMagick rounds.
        cases.push_back({f.name, MakePng(ImageFor(f.o), f.o), PICTURE_FORMAT_PNG, "png",
                         f.o.bitDepth == 16 ? 1 : 0});
    }
    ExpectReferences(cases);
}

CPicture DecodePng(const Bytes& file) {
    // The constructor takes a non-const pointer, hence the cast. It also decodes at once, so a
    // failure shows only through IsValid and GetLastError.
    return CPicture(const_cast<BYTE*>(file.data()), static_cast<DWORD>(file.size()),
                    PICTURE_FORMAT_PNG);
}

TEST(Png, OneEntryTransparencyTable) {
    PngOptions o = Png(3, 8);
    // A lone fully transparent entry is expected as a transparent index, not as palette alpha; the
    // three-entry table in the next test gives the opposite result.
    o.transAlpha = {0};
    CPicture p = DecodePng(MakePng(IndexedPattern(5, 5, 8), o));
    ASSERT_TRUE(p.IsValid()) << p.GetLastError();
    EXPECT_EQ(p.GetTransIndex(), 0);
    EXPECT_FALSE(p.HasAlpha());
    EXPECT_FALSE(Peek::Info(p).paletteAlpha);
}

TEST(Png, AlphaTableGoesIntoThePalette) {
    CPicture p = DecodePng(MakePng(IndexedPattern(5, 5, 8), PaletteAlpha()));
    ASSERT_TRUE(p.IsValid()) << p.GetLastError();
    EXPECT_EQ(p.GetPaletteColor(0).rgbReserved, 0);
    EXPECT_EQ(p.GetPaletteColor(1).rgbReserved, 128);
    EXPECT_EQ(p.GetPaletteColor(2).rgbReserved, 200);
    EXPECT_EQ(p.GetPaletteColor(3).rgbReserved, 255);
    // The pattern has only 8 colours, yet the unused end of the palette must be opaque too.
    EXPECT_EQ(p.GetPaletteColor(255).rgbReserved, 255);
    EXPECT_TRUE(Peek::Info(p).paletteAlpha);
    EXPECT_EQ(p.GetTransIndex(), -1);
    EXPECT_FALSE(p.HasAlpha());
}

TEST(Png, TransparentRgbColour) {
    PngOptions o = Png(2, 8);
    o.transRgb = true;
    // Three different components, red 10, green 20 and blue 30, so that a swapped channel order
    // fails the checks below.
    o.transRgbValue = 0x0A141E;
    CPicture p = DecodePng(MakePng(ColourPattern(4, 4), o));
    ASSERT_TRUE(p.IsValid());
    EXPECT_TRUE(p.IsTransparent());
    const RGBQUAD c = p.GetTransColor();
    EXPECT_EQ(c.rgbBlue, 30);
    EXPECT_EQ(c.rgbGreen, 20);
    EXPECT_EQ(c.rgbRed, 10);
}

TEST(Png, SixteenBitRgbaKeepsHighBytes) {
    const RefImage image = ColourPattern(6, 3, true);
    CPicture p = DecodePng(MakePng(image, Png(6, 16)));
    ASSERT_TRUE(p.IsValid());
    // Alpha is held apart from the pixels, so four 16-bit channels still give a 24-bit picture.
    EXPECT_EQ(p.GetBpp(), 24u);
    ASSERT_TRUE(p.HasAlpha());
    EXPECT_EQ(Compare(ToRgba(p), image.rgba, 6), "");  // low bytes are 255 - v: never kept
}

TEST(Png, TwoBitGreyBecomesFourBit) {
    CPicture p = DecodePng(MakePng(ColourPattern(7, 2), Png(0, 2)));
    ASSERT_TRUE(p.IsValid());
    EXPECT_EQ(p.GetBpp(), 4u);
    // Four grey levels spread over 0 to 255 are 255 / 3 = 85 apart: 0, 85, 170, 255. Only these
    // entries of the 4-bit palette are checked.
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(p.GetPaletteColor(static_cast<BYTE>(i)).rgbRed, 85 * i);
}

TEST(Png, InterlacedDecodesLikeItsTwin) {
    for (int type : {0, 2, 3, 6}) {
        for (int depth : {2, 8, 16}) {
            // PNG allows RGB and RGBA only at 8 or 16 bits, and palettes only up to 8, so these
            // two lines leave nine valid pairs.
            if ((type == 2 || type == 6) && depth == 2) continue;
            if (type == 3 && depth == 16) continue;
            const RefImage image = ImageFor(Png(type, depth));
            CPicture plain = DecodePng(MakePng(image, Png(type, depth)));
            CPicture laced = DecodePng(MakePng(image, Png(type, depth, true)));
            ASSERT_TRUE(laced.IsValid()) << laced.GetLastError();
            EXPECT_EQ(plain.GetCodecOption(PICTURE_FORMAT_PNG), 0u);
            // The option records interlacing, which the pixels cannot show, since both files must
            // decode to the same image.
            EXPECT_EQ(laced.GetCodecOption(PICTURE_FORMAT_PNG), 1u);
            EXPECT_EQ(Compare(ToRgba(laced), ToRgba(plain), image.width), "")
                << type << "/" << depth;
        }
    }
}

TEST(Png, Resolution) {
    // Unit 1 counts pixels per metre: 2835 * 0.0254 = 72.009 gives 72, and 11811 * 0.0254 =
    // 299.9994 must round up to 300. With unit 0 the numbers pass through unchanged. A zero falls
    // back to 96 for its own axis only, so 0 and 5 give 96 and 5.
    struct {
        int unit;
        std::uint32_t x, y;
        LONG dpiX, dpiY;
    } cases[] = {{-1, 0, 0, 96, 96}, {1, 2835, 11811, 72, 300}, {0, 1, 2, 1, 2}, {0, 0, 5, 96, 5}};
    for (auto& c : cases) {
        PngOptions o = Png(2, 8);
        o.physUnit = c.unit;
        o.physX = c.x;
        o.physY = c.y;
        CPicture p = DecodePng(MakePng(ColourPattern(2, 2), o));
        EXPECT_EQ(p.GetXDPI(), c.dpiX);
        EXPECT_EQ(p.GetYDPI(), c.dpiY);
    }
}

TEST(Png, ErrorsCarryLibpngsText) {
    const Bytes good = MakePng(ColourPattern(16, 16), Png(2, 8));
    Bytes cut(good.begin(), good.begin() + good.size() / 2);
    CPicture p = DecodePng(cut);
    EXPECT_FALSE(p.IsValid());
    EXPECT_STREQ(p.GetLastError(), "Read Error");

    Bytes badCrc = good;
    // The signature takes 8 bytes, then length 4, type 4 and data 13, which puts the checksum at
    // offset 29. The XOR is certain to change the byte.
    badCrc[29] ^= 0xFF;  // the IHDR chunk's CRC
    CPicture q = DecodePng(badCrc);
    EXPECT_FALSE(q.IsValid());
    EXPECT_STRNE(q.GetLastError(), "");

    // Shorter than the 8-byte PNG signature, so it must fail before any chunk is read.
    CPicture r = DecodePng(Bytes{1, 2, 3});
    EXPECT_FALSE(r.IsValid());
    EXPECT_STRNE(r.GetLastError(), "");
}

TEST(Png, DimensionsOnly) {
    const Bytes file = MakePng(ColourPattern(21, 4), Png(2, 8));
    CPicture p;
    // Has to be set before Decode, which is why this test starts from an empty CPicture instead of
    // DecodePng.
    p.SetEscape(-1);
    ASSERT_TRUE(p.Decode(const_cast<BYTE*>(file.data()), static_cast<DWORD>(file.size()), 4));
    // Decode reports success here although no picture exists; only the size and type are filled
    // in, so callers in this mode must not take IsValid as the result.
    EXPECT_FALSE(p.IsValid());
    EXPECT_EQ(p.GetWidth(), 21u);
    EXPECT_EQ(p.GetType(), PICTURE_FORMAT_PNG);
}

}  // namespace
