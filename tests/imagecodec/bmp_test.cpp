// BMP decoder: every stored form against ImageMagick and the pattern, and the odd headers.
#include <gtest/gtest.h>

#include "imagecodec/Picture.h"
#include "support.h"

namespace {

BmpOptions With(int bits, std::uint32_t compression = BI_RGB, bool topDown = false, int header = 40,
                bool rgb565 = false) {
    BmpOptions o;
    o.bits = bits;
    o.compression = compression;
    o.topDown = topDown;
    o.headerSize = header;
    o.rgb565 = rgb565;
    return o;
}

TEST(Bmp, FormsMatchImageMagickAndThePattern) {
    struct {
        const char* name;
        BmpOptions o;
        bool compareAlpha;
    } forms[] = {{"bits1", With(1), true},
                 {"bits4", With(4), true},
                 {"bits8", With(8), true},
                 {"rle4", With(4, BI_RLE4), true},
                 {"rle8", With(8, BI_RLE8), true},
                 {"bits16", With(16), true},
                 {"bits16_565", With(16, BI_BITFIELDS, false, 40, true), true},
                 {"bits24", With(24), true},
                 {"bits24_topdown", With(24, BI_RGB, true), true},
                 {"bits8_topdown", With(8, BI_RGB, true), true},
                 // ImageMagick ignores the fourth byte of a BI_RGB 32-bit pixel.
                 {"bits32_alpha", With(32), false},
                 {"bits32_v5_bitfields", With(32, BI_BITFIELDS, false, 124), false},
                 {"bits24_v5", With(24, BI_RGB, false, 124), true},
                 {"os2_core8", With(8, BI_RGB, false, 12), true},
                 {"os2_core24", With(24, BI_RGB, false, 12), true},
                 {"os2_v2_24", With(24, BI_RGB, false, 64), true}};
    std::vector<RefCase> cases;
    for (auto& f : forms) {
        const RefImage image = f.o.bits <= 8 ? IndexedPattern(23, 7, 1 << f.o.bits)
                                             : ColourPattern(23, 7, f.o.bits == 32);
        const Bytes file = MakeBmp(image, f.o);
        // 5-bit channels: ours keep the top bits, ImageMagick scales.
        cases.push_back(
            {f.name, file, PICTURE_FORMAT_BMP, "bmp", f.o.bits == 16 ? 8 : 0, f.compareAlpha});

        Decoded p(file, PICTURE_FORMAT_BMP);
        ASSERT_TRUE(p.IsValid()) << f.name << ": " << p.GetLastError();
        EXPECT_EQ(p.GetXDPI(), f.o.headerSize == 12 ? 96 : 72);  // a core header has no resolution
        // Only BI_RGB 32-bit pixels carry alpha.
        std::vector<std::uint32_t> expected =
            f.o.bits == 32 && f.o.compression == BI_RGB ? image.rgba : Opaque(image);
        if (f.o.bits == 16) {
            const std::uint32_t keep = f.o.rgb565 ? 0xFFF8FCF8u : 0xFFF8F8F8u;
            for (auto& v : expected)
                v &= keep;
        }
        EXPECT_EQ(Compare(ToRgba(p), expected, image.width), "") << f.name;
    }
    ExpectReferences(cases);
}

CPicture DecodeBmp(const Bytes& file) {
    return CPicture(const_cast<BYTE*>(file.data()), static_cast<DWORD>(file.size()),
                    PICTURE_FORMAT_BMP);
}

TEST(Bmp, BareDibWithAnOverlongPalette) {
    // A bare DIB claiming 300 entries: 256 are kept, 44 skipped, and the pixels follow them.
    RefImage image = IndexedPattern(9, 4, 256);
    BmpOptions o;
    o.bits = 8;
    o.fileHeader = false;
    o.storedColours = 300;
    o.claimColours = true;
    CPicture p = DecodeBmp(MakeBmp(image, o));
    ASSERT_TRUE(p.IsValid()) << p.GetLastError();
    EXPECT_EQ(p.GetPaletteSize(), 1024u);
    EXPECT_EQ(Compare(ToRgba(p), Opaque(image), 9), "");
}

TEST(Bmp, AlphaOf32BitPixels) {
    RefImage image = ColourPattern(4, 2, false);
    for (auto& v : image.rgba)
        v &= 0x00FFFFFF;  // every fourth byte 0: fully opaque
    BmpOptions o;
    o.bits = 32;
    CPicture p = DecodeBmp(MakeBmp(image, o));
    ASSERT_TRUE(p.HasAlpha());
    EXPECT_EQ(p.GetAlpha(0, 0), 255);
    EXPECT_EQ(p.GetAlpha(3, 1), 255);
    image.rgba[1] |= 0x80000000u;  // one non-zero byte: the bytes are alpha, zeros transparent
    CPicture q = DecodeBmp(MakeBmp(image, o));
    EXPECT_EQ(q.GetAlpha(1, 1), 0x80);
    EXPECT_EQ(q.GetAlpha(0, 1), 0);
}

TEST(Bmp, RefusedHeaders) {
    const RefImage image = ColourPattern(4, 2);
    BmpOptions o;
    o.headerSize = 124;
    Bytes v5 = MakeBmp(image, o);
    Writer w{v5};
    w.PutU32At(14 + 20, 0);  // biSizeImage 0 in a V5 header
    CPicture p = DecodeBmp(w.data);
    EXPECT_FALSE(p.IsValid());
    EXPECT_STREQ(p.GetLastError(), "Error reading BMP info");

    Bytes small = MakeBmp(image, BmpOptions{});
    Writer s{small};
    s.PutU32At(14, 30);  // header size between 12 and 40
    EXPECT_STREQ(DecodeBmp(s.data).GetLastError(), "Error reading BMP info");
    s.PutU32At(14, 40);
    s.PutU32At(14 + 8, 0x80000000u);  // height INT_MIN cannot be turned positive
    EXPECT_STREQ(DecodeBmp(s.data).GetLastError(), "Error reading BMP info");

    // Bit counts and sizes whose products pass 64 bits: the V5 check refuses the header, a
    // 40-byte header's image size is held at the largest and the picture is refused.
    w.PutU32At(14 + 4, 0x7FFFFFFF);
    w.PutU32At(14 + 8, 0x7FFFFFFF);
    w.PutU16At(14 + 14, 0xFFFF);
    EXPECT_STREQ(DecodeBmp(w.data).GetLastError(), "Error reading BMP info");
    s.PutU32At(14 + 4, 0x7FFFFFFF);
    s.PutU32At(14 + 8, 0x7FFFFFFF);
    s.PutU16At(14 + 14, 0xFFFF);
    s.PutU32At(14 + 20, 0);
    EXPECT_STREQ(DecodeBmp(s.data).GetLastError(), "PICTURE_MAX_MEMORY exceeded");

    EXPECT_STREQ(DecodeBmp(Bytes{}).GetLastError(), "Not a BMP");
    Bytes rle24 = MakeBmp(image, BmpOptions{});
    Writer c{rle24};
    c.PutU32At(14 + 16, BI_RLE8);
    EXPECT_STREQ(DecodeBmp(c.data).GetLastError(), "unknown compression");
    Bytes jpeg8 = MakeBmp(IndexedPattern(4, 2, 4), BmpOptions{8});
    Writer j{jpeg8};
    j.PutU32At(14 + 16, 4);
    EXPECT_STREQ(DecodeBmp(j.data).GetLastError(), "compression type not supported");
}

TEST(Bmp, RleDeltaPastTheLastRowStaysInside) {
    // 4 x 2, 8 bits, RLE8: a delta moves 5 rows up, beyond the picture; the following runs land
    // in the last row reached (row 0) and nothing is written outside.
    RefImage image = IndexedPattern(4, 2, 4);
    BmpOptions o;
    o.bits = 8;
    o.compression = BI_RLE8;
    Bytes file = MakeBmp(image, o);
    Writer w;
    for (BYTE b : {0, 2, 1, 5, 4, 3, 0, 3, 1, 2, 3, 0, 200, 9, 0, 1})
        w.U8(b);
    const DWORD off = file[10] | (file[11] << 8);
    file.resize(off);
    file.insert(file.end(), w.data.begin(), w.data.end());
    CPicture p = DecodeBmp(file);
    ASSERT_TRUE(p.IsValid()) << p.GetLastError();
    EXPECT_EQ(p.GetPixelIndex(1, 0), 3);  // c moved by 1: run of 4 at 1..3, cut at the row end
    EXPECT_EQ(p.GetPixelIndex(3, 0), 3);
    // The absolute run at c = 4 runs on into the next row of the pixel area; the last run
    // starts past the row's end and writes nothing.
    EXPECT_EQ(p.GetPixelIndex(0, 1), 1);
    EXPECT_EQ(p.GetPixelIndex(2, 1), 3);
    EXPECT_EQ(p.GetPixelIndex(3, 1), 0);
}

// A file that ends before its palette, masks or pixel data do is refused like any damaged
// picture (the client then names it), never filled up with what the reader left there.
TEST(Bmp, FileCutShortIsRefused) {
    struct {
        const char* name;
        BmpOptions o;
        size_t keep;  // bytes kept from the start; 0: all but the last one
    } cases[] = {
        {"24-bit, half the rows", With(24), 14 + 40 + 8 * 24 / 2},
        {"24-bit, one byte short", With(24), 0},
        {"8-bit, in the palette", With(8), 14 + 40 + 100},
        {"8-bit, in the pixels", With(8), 0},
        {"4-bit core header, in the palette", With(4, BI_RGB, false, 12), 14 + 12 + 30},
        {"16-bit, in the pixels", With(16), 0},
        {"16-bit, in the masks", With(16, BI_BITFIELDS, false, 40, true), 14 + 40 + 6},
        {"32-bit, in the pixels", With(32), 0},
        {"100 bytes", With(24), 100},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file =
            MakeBmp(c.o.bits <= 8 ? IndexedPattern(8, 8, 1 << c.o.bits) : ColourPattern(8, 8), c.o);
        ASSERT_TRUE(DecodeBmp(file).IsValid());
        file.resize(c.keep ? c.keep : file.size() - 1);
        CPicture p;
        EXPECT_FALSE(p.Decode(file.data(), static_cast<DWORD>(file.size()), PICTURE_FORMAT_BMP));
        EXPECT_FALSE(p.IsValid());
        EXPECT_STREQ(p.GetLastError(), "BMP file cut short");
    }
}

TEST(Bmp, DimensionsOnly) {
    const Bytes file = MakeBmp(ColourPattern(31, 5), BmpOptions{});
    CPicture p;
    p.SetEscape(-1);
    ASSERT_TRUE(p.Decode(const_cast<BYTE*>(file.data()), static_cast<DWORD>(file.size()), 1));
    EXPECT_FALSE(p.IsValid());
    EXPECT_EQ(p.GetWidth(), 31u);
    EXPECT_EQ(p.GetHeight(), 5u);
    EXPECT_EQ(p.GetType(), PICTURE_FORMAT_BMP);
    p.SetEscape(1);
    EXPECT_FALSE(p.Decode(const_cast<BYTE*>(file.data()), static_cast<DWORD>(file.size()), 1));
    EXPECT_STREQ(p.GetLastError(), "Cancelled");
}

}  // namespace
