// The picture object: Create, moves, frames, accessors, palette, pixels, transparency, alpha.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "imagecodec/Picture.h"
#include "support.h"

namespace {

// Exercises the picture object without files where possible: a CPicture is created with a size and
// depth, changed through its setters and read back through its accessors. Peek reaches the header
// and info fields that have no accessor and builds frame arrays for the ownership tests. Rows
// count from the bottom, are padded to 4 bytes and follow the 40-byte header and the palette in
// one block. RGBQUAD initialisers list blue first, while SetPaletteColor takes red first. The
// resolution test and the last test also decode generated files.
const char* const kZero = "CPicture::Create : width and height must be greater than zero";
const char* const kMax = "PICTURE_MAX_MEMORY exceeded";

TEST(Picture, CreateSizesDepthsAndLimits) {
    // Depths are rounded up to 1, 4, 8 or 24 bits, so 0 becomes 1, 2 becomes 4 and 16 becomes 24,
    // while 32 is lowered to 24. The limit is met exactly by 16384 x 16384 bytes of pixels,
    // 268435456 in all, with header and palette not counted; one more column is refused.
    struct {
        DWORD width, height, bpp;
        bool ok;
        DWORD bits, colours;
        const char* error;
    } cases[] = {{0, 10, 8, false, 0, 0, kZero},
                 {10, 0, 8, false, 0, 0, kZero},
                 {5, 3, 0, true, 1, 2, nullptr},
                 {5, 3, 2, true, 4, 16, nullptr},
                 {5, 3, 8, true, 8, 256, nullptr},
                 {5, 3, 16, true, 24, 0, nullptr},
                 {5, 3, 32, true, 24, 0, nullptr},
                 {1, 1, 8, true, 8, 256, nullptr},
                 {16384, 16384, 8, true, 8, 256, nullptr},
                 {16385, 16384, 8, false, 0, 0, kMax},
                 {65536, 65536, 1, false, 0, 0, kMax},
                 // Rows padded to 4 bytes: 2^31 one-pixel rows would wrap a 32-bit size.
                 {1, 0x80000000u, 1, false, 0, 0, kMax},
                 {0xFFFFFFFFu, 0xFFFFFFFFu, 24, false, 0, 0, kMax}};
    for (auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "x" << c.bpp);
        CPicture p;
        p.Create(3, 3, 8, 0);  // a previous picture is destroyed whatever the outcome
        void* dib = p.Create(c.width, c.height, c.bpp, PICTURE_FORMAT_BMP);
        EXPECT_EQ(dib != nullptr, c.ok);
        EXPECT_EQ(p.IsValid(), c.ok);
        if (c.ok) {
            EXPECT_EQ(p.GetBpp(), c.bits);
            EXPECT_EQ(p.GetPaletteSize(), 4 * c.colours);
            // Rounds the row up to whole 32-bit words: 5 pixels of 8 bits are 40 bits, (40 + 31) /
            // 32 = 2 words, so 8 bytes. Three such rows with header and palette make 40 + 1024 +
            // 24 = 1088 bytes.
            EXPECT_EQ(p.GetRowBytes(), (c.width * c.bits + 31) / 32 * 4);
            EXPECT_EQ(p.GetSize(), 40 + 4 * c.colours + p.GetRowBytes() * c.height);
            EXPECT_EQ(p.GetType(), PICTURE_FORMAT_BMP);
            EXPECT_FALSE(p.HasAlpha());
        } else {
            EXPECT_STREQ(p.GetLastError(), c.error);
        }
    }
}

TEST(Picture, DefaultsOfANewObject) {
    CPicture p(PICTURE_FORMAT_GIF);
    const ImageInfo& i = Peek::Info(p);
    EXPECT_EQ(p.GetType(), PICTURE_FORMAT_GIF);
    EXPECT_EQ(p.GetTransIndex(), -1);
    EXPECT_EQ(p.GetJpegQuality(), 90);
    EXPECT_EQ(i.alphaMax, 255);
    EXPECT_TRUE(i.enabled);
    EXPECT_EQ(p.GetXDPI(), 96);
    // 96 dots per inch are 96 / 0.0254 = 3779.5 pels per metre, rounded to 3780.
    EXPECT_EQ(Peek::Head(p).biXPelsPerMeter, 3780);
    EXPECT_FALSE(p.IsValid());
    // Until Create or a decode succeeds there is no bitmap, and the pixel pointer is null.
    EXPECT_EQ(p.GetBits(), nullptr);
}

TEST(Picture, OneByOneHasPaddedRowAndFullPalette) {
    CPicture p(1, 1, 8, 0);
    EXPECT_EQ(p.GetRowBytes(), 4u);
    EXPECT_EQ(p.GetSize(), 40u + 1024u + 4u);
    EXPECT_EQ(p.GetBits(), static_cast<BYTE*>(p.GetDIB()) + 40 + 1024);
    // Row 1 does not exist in a picture one row high, so the pointer is null instead of pointing
    // past the block.
    EXPECT_EQ(p.GetBits(1), nullptr);
}

TEST(Picture, DpiAndPelsPerMetre) {
    CPicture p(4, 4, 24, 0);
    // Zero is not stored: it selects the default of 96.
    p.SetXDPI(0);
    EXPECT_EQ(p.GetXDPI(), 96);
    EXPECT_EQ(Peek::Head(p).biXPelsPerMeter, 3780);
    p.SetYDPI(300);
    EXPECT_EQ(p.GetYDPI(), 300);
    // Read from the bitmap block itself, so a change of resolution must reach the header stored
    // there: 300 / 0.0254 = 11811.02.
    EXPECT_EQ(static_cast<BITMAPINFOHEADER*>(p.GetDIB())->biYPelsPerMeter, 11811);
}

// A resolution whose pels per metre would not fit the bitmap header (a file's huge value, or a
// float beyond any integer) is unknown, 96 as for a file without one; the largest that fits
// is kept. Unchecked, such a value is kept and its conversion to an integer is undefined (the
// clang sanitizer build of the fuzz targets stops there).
TEST(Picture, ResolutionsTooLargeForTheHeaderAreUnknown) {
    // 54546084 / 0.0254 is 2147483622, just below the signed 32-bit maximum of 2147483647. One dot
    // per inch more gives 2147483661, which no longer fits.
    for (auto [dpi, kept] :
         {std::pair<LONG, LONG>{54546084, 54546084}, {54546085, 96}, {0x7FFFFFFF, 96}}) {
        CPicture p(1, 1, 24, 0);
        p.SetXDPI(dpi);
        p.SetYDPI(dpi);
        EXPECT_EQ(p.GetXDPI(), kept) << dpi;
        EXPECT_EQ(p.GetYDPI(), kept) << dpi;
        EXPECT_EQ(Peek::Head(p).biXPelsPerMeter, kept == 96 ? 3780 : 2147483622) << dpi;
    }

    const RefImage image = ColourPattern(2, 2);
    // Patches the finished file: the info header starts after the 14-byte file header and holds
    // the two resolutions at its offsets 24 and 28.
    auto bmp = [&](std::uint32_t x, std::uint32_t y) {
        Writer w{MakeBmp(image, {})};
        w.PutU32At(14 + 24, x);  // biXPelsPerMeter, biYPelsPerMeter
        w.PutU32At(14 + 28, y);
        return w.data;
    };
    // Unit 0 means the file names no unit, and the numbers are then taken as dots per inch; unit 1
    // is the metre.
    auto png = [&](int unit, std::uint32_t x, std::uint32_t y) {
        return MakePng(image, {.physUnit = unit, .physX = x, .physY = y});
    };
    // Unit 2 is the inch and 3 the centimetre, so 118 becomes 299.72 and is rounded to 300. The
    // values are floats, which lets a file state 1e30, far beyond any integer.
    auto tiff = [&](float x, float y, int unit) {
        TiffPage page{.width = 2, .height = 2, .samples = RgbSamples(image, 3)};
        page.xResolution = x;
        page.yResolution = y;
        page.resolutionUnit = unit;
        return MakeTiff({page});
    };
    // The entries are the horizontal resolution, the vertical one and their unit. Unit 5 is the
    // micrometre: 2 per micrometre are 2 * 25400 = 50800 per inch.
    auto exif = [&](std::uint32_t x, std::uint32_t y, std::uint32_t unit) {
        return MakeJpeg(image, {.exif = MakeExif({false,
                                                  {{0x011A, 5, {x, 1}, "", {}},
                                                   {0x011B, 5, {y, 1}, "", {}},
                                                   {0x0128, 3, {unit}, "", {}}},
                                                  {},
                                                  {}})});
    };
    // Each axis is judged by itself: a bad horizontal value becomes 96 while the vertical one
    // beside it is kept. The largest BMP value, 0x7FFFFFFF, converts to 54546084.6, which rounds
    // to the first resolution that no longer fits.
    struct {
        const char* name;
        Bytes file;
        DWORD type;
        LONG dpiX, dpiY;
    } cases[] = {
        {"bmp pels per metre at the top", bmp(0x7FFFFFFF, 2835), PICTURE_FORMAT_BMP, 96, 72},
        {"bmp pels per metre negative", bmp(0x80000000, 0x7FFFFFFF), PICTURE_FORMAT_BMP, 96, 96},
        {"png without unit", png(0, 0x7FFFFFFF, 300), PICTURE_FORMAT_PNG, 96, 300},
        {"png without unit past 2^31", png(0, 0xFFFFFFFF, 1), PICTURE_FORMAT_PNG, 96, 1},
        {"png per metre", png(1, 0x7FFFFFFF, 0x7FFFFFFF), PICTURE_FORMAT_PNG, 96, 96},
        {"tiff per inch", tiff(1e30f, 300, 2), PICTURE_FORMAT_TIF, 96, 300},
        {"tiff per centimetre", tiff(1e9f, 118, 3), PICTURE_FORMAT_TIF, 96, 300},
        {"jpeg exif per micrometre", exif(0xFFFFFFFF, 2, 5), PICTURE_FORMAT_JPG, 96, 50800},
    };
    for (auto& c : cases) {
        Decoded p(c.file, c.type);
        ASSERT_TRUE(p.IsValid()) << c.name << ": " << p.GetLastError();
        EXPECT_EQ(p.GetXDPI(), c.dpiX) << c.name;
        EXPECT_EQ(p.GetYDPI(), c.dpiY) << c.name;
    }
}

TEST(Picture, SetTypeAcceptsOnlyCompiledDecoders) {
    CPicture p;
    for (DWORD t : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 9u, 11u, 12u}) {
        EXPECT_TRUE(p.SetType(t)) << t;
        EXPECT_EQ(p.GetType(), t);
    }
    for (DWORD t : {0u, 8u, 10u, 17u, 99u}) {
        // Starting from an accepted type shows that a refusal does not keep the old one but resets
        // it to 0.
        p.SetType(4);
        EXPECT_FALSE(p.SetType(t)) << t;
        EXPECT_EQ(p.GetType(), 0u);
    }
}

TEST(Picture, CodecOptionsByTypeIndex) {
    CPicture p(PICTURE_FORMAT_PNG);
    EXPECT_TRUE(p.SetCodecOption(5, PICTURE_FORMAT_TIF));
    // Stored under PNG, the picture's own type, so the 5 set for TIFF stays as it was.
    p.SetCodecOption(7);  // own type
    EXPECT_EQ(p.GetCodecOption(PICTURE_FORMAT_TIF), 5u);
    EXPECT_EQ(p.GetCodecOption(PICTURE_FORMAT_PNG), 7u);
    EXPECT_EQ(p.GetCodecOption(PICTURE_FORMAT_PCX), 7u);  // index 0 falls back to own type
    EXPECT_EQ(p.GetCodecOption(), 7u);
}

TEST(Picture, ClearFillsByDepth) {
    // One bit per pixel turns any non-zero value into all ones. At 4 bits the low half is used for
    // both pixels of a byte, so 0x1F gives 0xF twice. At 8 and 24 bits the byte is repeated as it
    // is.
    struct {
        DWORD bpp;
        BYTE value, expected;
    } cases[] = {{1, 3, 255}, {1, 0, 0}, {4, 3, 0x33}, {4, 0x1F, 0xFF}, {8, 7, 7}, {24, 9, 9}};
    for (auto& c : cases) {
        CPicture p(5, 2, c.bpp, 0);
        p.Clear(c.value);
        const BYTE* bits = p.GetBits();
        // biSizeImage counts whole padded rows, so the padding has to be filled as well.
        for (DWORD i = 0; i < Peek::Head(p).biSizeImage; i++) {
            ASSERT_EQ(bits[i], c.expected) << "bpp " << c.bpp;
        }
    }
}

TEST(Picture, GetFrameByIndex) {
    CPicture p;
    EXPECT_EQ(p.GetFrame(0), nullptr);
    Peek::MakeFrames(p, 3);
    EXPECT_EQ(p.GetNumFrames(), 3);
    // Frame i made by MakeFrames has index i in its first pixel, which tells the frames apart.
    // Here -1 selects the last of three, frame 2, whereas 3 is past the end and gives null.
    EXPECT_EQ(p.GetFrame(-1)->GetPixelIndex(0, 0), 2);
    EXPECT_EQ(p.GetFrame(1)->GetPixelIndex(0, 0), 1);
    EXPECT_EQ(p.GetFrame(3), nullptr);
    EXPECT_TRUE(p.DestroyFrames());
    EXPECT_EQ(p.GetNumFrames(), 0);
}

TEST(Picture, TransferMovesPictureAndFrames) {
    CPicture from(4, 3, 8, PICTURE_FORMAT_GIF);
    from.CreateAlpha();
    Peek::MakeFrames(from, 5);
    CPicture to(2, 2, 24, 0);
    // The two objects start with different frame counts, so a transfer that moved the array
    // without its count, or the count without its array, would show.
    Peek::MakeFrames(to, 3);
    ASSERT_TRUE(to.Transfer(from));
    EXPECT_EQ(to.GetNumFrames(), 5);
    EXPECT_EQ(to.GetFrame(4)->GetPixelIndex(0, 0), 4);
    EXPECT_EQ(to.GetWidth(), 4u);
    EXPECT_TRUE(to.HasAlpha());
    // The source is left empty, without picture or frames, so the two objects never own the same
    // memory.
    EXPECT_FALSE(from.IsValid());
    EXPECT_EQ(from.GetNumFrames(), 0);
    EXPECT_EQ(from.GetFrame(0), nullptr);
}

TEST(Picture, TransferWithoutFramesKeepsEachArrayWithItsCount) {
    CPicture from(4, 3, 8, 0);
    Peek::MakeFrames(from, 2);
    CPicture to;
    Peek::MakeFrames(to, 3);
    // With false only the picture moves. The target keeps its three frames and the source its two;
    // exchanging a count without its array would make a destructor free the wrong number of
    // frames.
    ASSERT_TRUE(to.Transfer(from, false));
    EXPECT_EQ(to.GetNumFrames(), 3);
    EXPECT_NE(to.GetFrame(2), nullptr);
    EXPECT_EQ(from.GetNumFrames(), 2);  // freed with its own count when from goes
}

TEST(Picture, CopyWithAndWithoutPixels) {
    CPicture src(3, 2, 8, PICTURE_FORMAT_BMP);
    src.SetPaletteColor(5, 10, 20, 30);
    src.SetPixelIndex(2, 1, 5);
    src.CreateAlpha();
    src.SetAlpha(1, 1, 77);
    src.SetTransIndex(5);

    CPicture full(src);
    EXPECT_EQ(full.GetPixelIndex(2, 1), 5);
    EXPECT_EQ(full.GetAlpha(1, 1), 77);
    EXPECT_EQ(full.GetTransIndex(), 5);
    // A copy has a bitmap block of its own, unlike a ghost, so either object can be changed or
    // destroyed without touching the other.
    EXPECT_NE(full.GetDIB(), src.GetDIB());

    // With all three flags off the palette still comes across, while the alpha plane does not.
    CPicture bare(src, false, false, false);
    EXPECT_EQ(bare.GetPaletteColor(5).rgbRed, 10);
    EXPECT_FALSE(bare.HasAlpha());
}

TEST(Picture, GhostSharesAndNeverFrees) {
    CPicture src(3, 2, 8, 0);
    Peek::MakeFrames(src, 2);
    {
        // The ghost lives in an inner scope so that its destructor runs before src is checked
        // below.
        CPicture ghost;
        ASSERT_TRUE(ghost.Ghost(&src));
        EXPECT_EQ(ghost.GetDIB(), src.GetDIB());
        EXPECT_EQ(ghost.GetFrame(1), src.GetFrame(1));
        // Everything that would free or replace the shared memory is refused: these return false,
        // and Create returns null.
        EXPECT_FALSE(ghost.Destroy());
        EXPECT_FALSE(ghost.DestroyFrames());
        EXPECT_EQ(ghost.Create(2, 2, 8, 0), nullptr);
        CPicture other(2, 2, 24, 0);
        EXPECT_FALSE(ghost.Transfer(other));
        // A ghost is read-only: neither a copy nor a transformation may write through it.
        EXPECT_FALSE(ghost.Copy(other));
        EXPECT_FALSE(ghost.Flip());
        EXPECT_FALSE(ghost.Negative());
        EXPECT_FALSE(ghost.RotateLeft());
        // After all the refused calls the ghost still points at the bitmap of src.
        EXPECT_EQ(ghost.GetDIB(), src.GetDIB());
    }
    EXPECT_TRUE(src.IsValid());  // still owned by src; ASan reports a double free otherwise
}

TEST(Picture, CopyInfoOnlyIntoAnEmptyObject) {
    CPicture src(PICTURE_FORMAT_GIF);
    src.SetFrame(4);
    src.SetRetrieveAllFrames(true);
    CPicture empty;
    empty.CopyInfo(src);
    EXPECT_EQ(Peek::Info(empty).frameIndex, 4);
    EXPECT_TRUE(Peek::Info(empty).allFrames);
    // This target already has a picture, so CopyInfo leaves its settings alone and the frame index
    // stays 0, not 4.
    CPicture full(2, 2, 8, 0);
    full.CopyInfo(src);
    EXPECT_EQ(Peek::Info(full).frameIndex, 0);
}

TEST(Picture, LittleEndianHeaderConversion) {
    // On a little-endian machine the conversion changes nothing, which is what the expected values
    // assume.
    EXPECT_EQ(CPicture::FromLittleEndian16(0x1234), 0x1234);
    EXPECT_EQ(CPicture::FromLittleEndian32(0x12345678u), 0x12345678u);
}

// ---- palette ----

TEST(Palette, GreyRampsByDepth) {
    // The ramp spreads 0 to 255 over the entries: 255 / 15 = 17 for sixteen colours, and 255 / 1
    // for two.
    struct {
        DWORD bpp;
        int step;
    } cases[] = {{1, 255}, {4, 17}, {8, 1}};
    for (auto& c : cases) {
        CPicture p(2, 2, c.bpp, 0);
        p.SetGrayPalette();
        const DWORD n = p.GetPaletteSize() / 4;
        for (DWORD i = 0; i < n; i++) {
            const RGBQUAD q = p.GetPaletteColor(static_cast<BYTE>(i));
            ASSERT_EQ(q.rgbRed, c.step * i);
            ASSERT_EQ(q.rgbBlue, q.rgbGreen);
        }
        // Of these ramps just the 8-bit one counts as grey scale. There entry i holds grey i,
        // while entry 1 is 17 at 4 bits and 255 at 1 bit.
        EXPECT_EQ(p.IsGrayScale(), c.bpp == 8);
    }
}

TEST(Palette, ColourOutOfRangeIsZero) {
    CPicture p(2, 2, 4, 0);
    p.SetPaletteColor(3, 1, 2, 3, 4);
    const RGBQUAD q = p.GetPaletteColor(3);
    EXPECT_EQ(q.rgbRed, 1);
    EXPECT_EQ(q.rgbReserved, 4);
    // A 4-bit palette ends at entry 15, so 16 is the first index out of range and gives four zero
    // bytes.
    const RGBQUAD none = p.GetPaletteColor(16);
    EXPECT_EQ(std::memcmp(&none, "\0\0\0\0", 4), 0);
    CPicture rgb(2, 2, 24, 0);
    EXPECT_EQ(rgb.GetPalette(), nullptr);
}

TEST(Palette, SetPaletteFromSeparateArrays) {
    CPicture p(2, 2, 1, 0);
    const BYTE r[] = {10, 20, 30}, g[] = {40, 50, 60};
    p.SetPalette(3, r, g);  // n is cut to the two entries; blue falls back to green
    EXPECT_EQ(p.GetPaletteColor(1).rgbRed, 20);
    EXPECT_EQ(p.GetPaletteColor(1).rgbGreen, 50);
    EXPECT_EQ(p.GetPaletteColor(1).rgbBlue, 50);
}

TEST(Palette, ClrImportantByDepth) {
    // For 1 and 4 bits a count that is too large is cut to the palette size, 5 to 2 and 20 to 16.
    // For 8 bits a count above 256 becomes 0, which in a bitmap header means that all colours
    // matter. True colour has no palette and stays at 0.
    struct {
        DWORD bpp, n, expected;
    } cases[] = {{1, 5, 2}, {4, 20, 16}, {8, 200, 200}, {8, 300, 0}, {8, 0, 0}, {24, 5, 0}};
    for (auto& c : cases) {
        CPicture p(2, 2, c.bpp, 0);
        p.SetClrImportant(c.n);
        EXPECT_EQ(Peek::Head(p).biClrImportant, c.expected) << c.bpp << " " << c.n;
    }
}

TEST(Palette, NearestIndexFirstWinsAndCaches) {
    CPicture p(2, 2, 8, 0);
    p.SetPaletteColor(3, 100, 100, 100);
    p.SetPaletteColor(7, 100, 100, 100);
    // Entries 3 and 7 hold the same grey, and the search keeps the first.
    EXPECT_EQ(p.GetNearestIndex({100, 100, 100, 0}), 3);
    // 102 is as near to 100 (entry 9) as to 104 (entry 12): the lower index wins.
    p.SetPaletteColor(9, 0, 0, 100);
    // The last argument is blue, and the colours searched for below start with blue, so {102, 0,
    // 0, 0} lies at distance 2 from both entries.
    p.SetPaletteColor(12, 0, 0, 104);
    EXPECT_EQ(p.GetNearestIndex({102, 0, 0, 0}), 9);

    // The cache answers while the palette is changed behind its back...
    p.GetPalette()[20] = RGBQUAD{102, 0, 0, 0};
    EXPECT_EQ(p.GetNearestIndex({102, 0, 0, 0}), 9);
    // ...a colour differing only in its reserved byte is searched again...
    EXPECT_EQ(p.GetNearestIndex({102, 0, 0, 1}), 20);
    // ...and a palette change through the object empties the cache.
    p.SetPaletteColor(21, 0, 0, 101);
    EXPECT_EQ(p.GetNearestIndex({101, 0, 0, 0}), 21);
    CPicture rgb(2, 2, 24, 0);
    EXPECT_EQ(rgb.GetNearestIndex({1, 2, 3, 0}), 0);
}

// ---- pixels ----

TEST(Pixels, IndexRoundTripLeavesNeighbours) {
    for (DWORD bpp : {1u, 4u, 8u}) {
        CPicture p(13, 3, bpp, 0);
        p.Clear(0);
        // The largest index of the depth, 1, 15 or 255, sets every bit of the pixel.
        const BYTE top = static_cast<BYTE>((1u << bpp) - 1);
        // At 1 bit pixel 5 shares its byte with pixels 0 to 7, and at 4 bits with pixel 4. A write
        // that did not mask its bits would show up in the neighbours checked below.
        p.SetPixelIndex(5, 1, top);
        p.SetPixelIndex(13, 1, top);  // outside: ignored
        for (long y = 0; y < 3; y++) {
            for (long x = 0; x < 13; x++) {
                ASSERT_EQ(p.GetPixelIndex(x, y), (x == 5 && y == 1) ? top : 0) << bpp;
            }
        }
    }
}

TEST(Pixels, IndexOutsideThePicture) {
    CPicture p(2, 2, 8, 0);
    p.SetPixelIndex(0, 0, 9);
    EXPECT_EQ(p.GetPixelIndex(-1, 0), 9);  // first pixel byte
    p.SetTransIndex(4);
    // Once a transparent index is set, it is the answer for positions outside, in place of the
    // first pixel.
    EXPECT_EQ(p.GetPixelIndex(-1, 0), 4);
    CPicture rgb(2, 2, 24, 0);
    EXPECT_EQ(rgb.GetPixelIndex(-1, 0), 0);
}

TEST(Pixels, ColourOfTrueColourAndPalettePictures) {
    CPicture rgb(3, 3, 24, 0);
    // The fourth value, 99, is dropped here because the alpha flag is not passed and there is no
    // plane to hold it.
    rgb.SetPixelColor(1, 2, {10, 20, 30, 99});
    RGBQUAD c = rgb.GetPixelColor(1, 2);
    EXPECT_EQ(c.rgbBlue, 10);
    EXPECT_EQ(c.rgbRed, 30);
    EXPECT_EQ(c.rgbReserved, 0);
    rgb.CreateAlpha();
    // With the flag set and a plane present, the reserved byte is written as the pixel's alpha.
    // Reading returns it in the same byte unless the caller passes false.
    rgb.SetPixelColor(1, 2, {10, 20, 30, 99}, true);
    EXPECT_EQ(rgb.GetPixelColor(1, 2).rgbReserved, 99);
    EXPECT_EQ(rgb.GetPixelColor(1, 2, false).rgbReserved, 0);
    // The bytes of a pixel lie in the order blue, green, red, so offset 2 is red.
    EXPECT_EQ(rgb.GetPixelPointerUnchecked(1, 2)[2], 30);

    CPicture pal(3, 3, 4, 0);
    pal.SetGrayPalette();
    // The sixteen greys are 17 apart: 35 is 1 away from entry 2 (34) and 16 away from entry 3
    // (51).
    pal.SetPixelColor(0, 0, {35, 35, 35, 0});  // nearest grey is 34
    EXPECT_EQ(pal.GetPixelIndex(0, 0), 2);
    // Pixels of palette pictures do not fill three bytes of their own, so this accessor gives null
    // for them.
    EXPECT_EQ(pal.GetPixelPointerUnchecked(0, 0), nullptr);
}

TEST(Pixels, ColourOutsideThePicture) {
    CPicture rgb(2, 2, 24, 0);
    rgb.SetPixelColor(0, 0, {1, 2, 3, 0});
    EXPECT_EQ(rgb.GetPixelColor(5, 5).rgbRed, 3);  // pixel (0, 0)
    rgb.SetTransColor({7, 8, 9, 200});
    rgb.SetTransIndex(0);
    // With transparency on, a position outside gives the transparent colour instead of pixel (0,
    // 0), and the 200 in its reserved byte is not passed on.
    const RGBQUAD t = rgb.GetPixelColor(5, 5);
    EXPECT_EQ(t.rgbBlue, 7);
    EXPECT_EQ(t.rgbReserved, 0);
    EXPECT_TRUE(rgb.IsTransparent());

    CPicture pal(2, 2, 8, 0);
    pal.SetPaletteColor(6, 50, 60, 70);
    pal.SetTransIndex(6);
    EXPECT_EQ(pal.GetPixelColor(-1, 0).rgbRed, 50);
    // In a palette picture the transparent colour is looked up through the transparent index, here
    // entry 6.
    EXPECT_EQ(pal.GetTransColor().rgbGreen, 60);
}

TEST(Pixels, SetTransIndexBounds) {
    CPicture pal(2, 2, 8, 0);
    // 300 is past the last of 256 entries and falls back to 0, whereas -1 is kept and means no
    // transparency.
    pal.SetTransIndex(300);
    EXPECT_EQ(pal.GetTransIndex(), 0);
    pal.SetTransIndex(-1);
    EXPECT_EQ(pal.GetTransIndex(), -1);
    EXPECT_FALSE(pal.IsTransparent());
    CPicture rgb(2, 2, 24, 0);
    // True colour has no index to keep, so 5 is stored as 0, which just marks transparency as on.
    rgb.SetTransIndex(5);
    EXPECT_EQ(rgb.GetTransIndex(), 0);
}

TEST(Pixels, SwapRedBlueStaysInsideTheRow) {
    CPicture p(2, 1, 24, 0);
    BYTE row[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // Two pixels use 6 bytes. The length given is 12, yet the swap stops at the picture's width
    // and bytes 7 to 12 stay as they are.
    p.SwapRedBlue(row, sizeof(row));
    const BYTE expected[12] = {3, 2, 1, 6, 5, 4, 7, 8, 9, 10, 11, 12};
    EXPECT_EQ(std::memcmp(row, expected, sizeof(row)), 0);
}

TEST(Pixels, BitfieldsOf16BitPixels) {
    CPicture p(1, 1, 24, 0);
    // The bytes are little-endian, giving 0x7FFF with all three 5-bit fields full. Each field
    // moves to the top of its byte, 31 * 8 = 248, and the low bits stay 0, so white does not reach
    // 255.
    const BYTE white555[4] = {0xFF, 0x7F, 0, 0};
    p.BitfieldsToRgb(white555, 0x7C00, 0x03E0, 0x001F, 16);
    RGBQUAD c = p.GetPixelColor(0, 0);
    EXPECT_EQ(c.rgbBlue, 248);
    EXPECT_EQ(c.rgbGreen, 248);
    EXPECT_EQ(c.rgbRed, 248);
    // 0x07E0 fills the 6-bit green field alone: 63 * 4 = 252.
    const BYTE green565[4] = {0xE0, 0x07, 0, 0};
    p.BitfieldsToRgb(green565, 0xF800, 0x07E0, 0x001F, 16);
    c = p.GetPixelColor(0, 0);
    EXPECT_EQ(c.rgbGreen, 252);
    EXPECT_EQ(c.rgbRed, 0);
    // Unusual masks (shifts that come out negative) give some colour and stay defined.
    const BYTE any[4] = {0xFF, 0xFF, 0, 0};
    p.BitfieldsToRgb(any, 0xFFFF, 0x1, 0xFFFF, 16);
}

// ---- alpha and selection ----

TEST(Alpha, PlaneOperations) {
    CPicture p(3, 2, 24, 0);
    EXPECT_EQ(p.GetAlpha(0, 0), 0);  // no plane: 0, not 255
    ASSERT_TRUE(p.CreateAlpha());
    // A new plane starts fully opaque.
    EXPECT_EQ(p.GetAlpha(2, 1), 255);
    p.SetAlpha(2, 1, 10);
    p.SetAlpha(3, 1, 10);  // outside
    EXPECT_EQ(p.GetAlpha(3, 1), 0);
    // Each value v becomes 255 - v: 10 turns into 245, and the untouched 255 into 0.
    p.InvertAlpha();
    EXPECT_EQ(p.GetAlpha(2, 1), 245);
    EXPECT_EQ(p.GetAlpha(0, 0), 0);
    p.DeleteAlpha();
    EXPECT_FALSE(p.HasAlpha());
}

TEST(Alpha, CopyAlphaFromGreyPictures) {
    CPicture grey(9, 2, 8, 0);
    grey.SetGrayPalette();
    grey.SetPixelIndex(8, 1, 200);
    CPicture p(9, 2, 24, 0);
    ASSERT_TRUE(p.CopyAlpha(grey));
    EXPECT_EQ(p.GetAlpha(8, 1), 200);

    // A two-entry ramp 0, 1 counts as grey: its rows are shorter than the plane's.
    CPicture mask(9, 2, 1, 0);
    // Nine pixels of 1 bit fit in a 4-byte row while the plane needs nine values, so copying whole
    // rows would read too far. The index itself becomes the alpha value, which is why 1 and not
    // 255 is expected.
    mask.SetPaletteColor(1, 1, 1, 1);
    mask.Clear(0);
    mask.SetPixelIndex(8, 0, 1);
    ASSERT_TRUE(p.CopyAlpha(mask));
    EXPECT_EQ(p.GetAlpha(8, 0), 1);
    EXPECT_EQ(p.GetAlpha(7, 0), 0);

    CPicture wrongSize(8, 2, 8, 0);
    wrongSize.SetGrayPalette();
    EXPECT_FALSE(p.CopyAlpha(wrongSize));
    CPicture colour(9, 2, 8, 0);
    // The size matches, but the palette was never made a grey ramp, so the copy is refused.
    EXPECT_FALSE(p.CopyAlpha(colour));
}

TEST(Selection, PlaneAndBox) {
    CPicture p(4, 3, 8, 0);
    // Without a selection plane every pixel counts as selected; a new plane starts with nothing
    // selected.
    EXPECT_TRUE(p.IsInSelection(1, 1));
    ASSERT_TRUE(p.CreateSelection());
    EXPECT_FALSE(p.IsInSelection(1, 1));
    p.SetSelection(1, 1, 255);
    EXPECT_TRUE(p.IsInSelection(1, 1));
    EXPECT_EQ(p.GetSelectionUnchecked(1, 1), 255);
    p.DeleteSelection();
    const PictureRect& box = Peek::Info(p).selectionBox;
    // Deleting the plane leaves an empty box whose left edge, the width 4, lies beyond its right
    // edge 0.
    EXPECT_EQ(box.left, 4);
    EXPECT_EQ(box.bottom, 3);
    EXPECT_EQ(box.right, 0);
}

}  // namespace

// JPEG and TIFF decoders that write every row do not zero the pixels first: whatever the memory
// held before, the padding at each row's end is 0 and the picture is the same.
TEST(Picture, FullRowDecodesDoNotDependOnOldMemory) {
    TiffPage tiff;
    tiff.width = 37;
    tiff.height = 23;
    tiff.samples = RgbSamples(ColourPattern(37, 23), 3);
    // bytesUsed is the part of a row that holds pixels, and the rest up to the row size is
    // padding: 111 of 112 bytes for 37 colour pixels, 17 of 20 for the grey ones.
    const struct {
        Bytes file;
        DWORD type;
        DWORD bytesUsed;
    } kCases[] = {{MakeJpeg(ColourPattern(37, 23), {}), PICTURE_FORMAT_JPG, 3 * 37},
                  {MakeJpeg(ColourPattern(17, 9), {.grey = true}), PICTURE_FORMAT_JPG, 17},
                  {MakeTiff({tiff}), PICTURE_FORMAT_TIF, 3 * 37}};
    for (const auto& c : kCases) {
        BYTE* file = const_cast<BYTE*>(c.file.data());
        CPicture first(file, static_cast<DWORD>(c.file.size()), c.type);
        ASSERT_TRUE(first.IsValid()) << first.GetLastError();
        const DWORD size = first.GetSize();
        // Freed blocks of the picture's size full of 0xA5, for the next decode to reuse.
        std::vector<void*> blocks;
        // All four blocks are held before any is freed, so they are distinct. Whether the next
        // decode gets one of them is up to the allocator, so the test makes reuse likely but
        // cannot force it.
        for (int i = 0; i < 4; ++i) {
            blocks.push_back(std::malloc(size));
            std::memset(blocks.back(), 0xA5, size);
        }
        for (void* b : blocks)
            std::free(b);
        CPicture again(file, static_cast<DWORD>(c.file.size()), c.type);
        ASSERT_TRUE(again.IsValid()) << again.GetLastError();
        ASSERT_EQ(again.GetSize(), size);
        // Compares the whole block, so header, palette and padding must match as well as the
        // pixels.
        EXPECT_EQ(std::memcmp(first.GetDIB(), again.GetDIB(), size), 0);
        const DWORD rowBytes = again.GetRowBytes();
        // Makes sure there is padding to look at; otherwise the inner loop would check nothing.
        ASSERT_GT(rowBytes, c.bytesUsed);
        for (DWORD y = 0; y < again.GetHeight(); ++y) {
            for (DWORD x = c.bytesUsed; x < rowBytes; ++x)
                ASSERT_EQ(again.GetBits(y)[x], 0) << "row " << y << " byte " << x;
        }
    }
}
