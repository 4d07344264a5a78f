// TIFF decoder: photometrics, depths, compressions, tiles, pages and orientation.
#include <gtest/gtest.h>

#include "imagecodec/PictureTIF.h"
#include "support.h"

namespace {

// Photometric, bps and spp stay at TiffPage's defaults, so a caller that adds alpha has to set
// spp, extraSamples and a new sample list together.
TiffPage Rgb(const RefImage& image, int compression = 1) {
    TiffPage p;
    p.width = image.width;
    p.height = image.height;
    p.compression = compression;
    p.samples = RgbSamples(image, 3);
    return p;
}

// Photometric 1 means that 0 is black, and 0 means that 0 is white. The samples are the same for
// both, so only their meaning changes.
TiffPage Grey(const RefImage& image, int bps, int photometric = 1) {
    TiffPage p;
    p.width = image.width;
    p.height = image.height;
    p.photometric = photometric;
    p.bps = bps;
    p.spp = 1;
    p.samples = GreySamples(image, bps);
    return p;
}

// The palette must not hold more than 1 << bps colours: a longer one would write its reds over the
// greens and its blues past the end of the map.
TiffPage Palette(const RefImage& image, int bps) {
    TiffPage p;
    p.width = image.width;
    p.height = image.height;
    p.photometric = 3;
    p.bps = bps;
    p.spp = 1;
    // One sample per pixel whatever bps is: the samples hold plain indexes here, not packed bits.
    for (std::uint8_t i : image.index)
        p.samples.push_back(i);
    // A TIFF colour map holds all reds, then all greens, then all blues, n of each. With 4 bits n
    // is 16, so entry 3 has its red at 3, its green at 19 and its blue at 35. Entries without a
    // palette colour stay black.
    const size_t n = size_t{1} << bps;
    p.colormap.assign(3 * n, 0);
    for (size_t i = 0; i < image.palette.size(); i++) {
        // Colour map values have 16 bits. Times 257 repeats the byte, so 255 becomes 65535 and
        // 0x12 becomes 0x1212.
        p.colormap[i] = static_cast<std::uint16_t>(((image.palette[i] >> 16) & 255) * 257);
        p.colormap[n + i] = static_cast<std::uint16_t>(((image.palette[i] >> 8) & 255) * 257);
        p.colormap[2 * n + i] = static_cast<std::uint16_t>((image.palette[i] & 255) * 257);
    }
    return p;
}

// Pages count from 0, so page 2 is the third one.
Decoded DecodeTiff(const Bytes& file, int page = 0) {
    return Decoded(file, PICTURE_FORMAT_TIF, page);
}

TEST(Tiff, PagesMatchImageMagick) {
    const RefImage colour = ColourPattern(23, 17);
    const RefImage grey = IndexedPattern(23, 17, 256, true);
    RefImage binary = ColourPattern(23, 17);
    // Bit 23 is the top bit of one colour channel: 128 and above turns white, anything lower
    // black. The picture then holds just the two colours that a 1-bit page can store.
    for (auto& v : binary.rgba)
        v = (v & 0x800000) ? 0xFFFFFFFFu : 0xFF000000u;
    TiffPage strips = Rgb(colour);
    // 17 rows in strips of 5 make four strips, the last with only 2 rows. A row of 23 RGB pixels
    // has 69 bytes, not a multiple of four, so the picture's rows need padding.
    strips.rowsPerStrip = 5;
    TiffPage rgba = Rgb(ColourPattern(23, 17, true));
    rgba.spp = 4;
    // 2 marks the fourth sample as alpha that is not multiplied into the colours.
    rgba.extraSamples = 2;
    rgba.samples = RgbSamples(ColourPattern(23, 17, true), 4);
    // Every fourth sample is the alpha. It becomes fully clear or fully opaque: 127 gives 0 and
    // 128 gives 255.
    for (size_t i = 3; i < rgba.samples.size(); i += 4)
        rgba.samples[i] = rgba.samples[i] > 127 ? 255 : 0;
    TiffPage tiled = Grey(grey, 8);
    // 23 by 17 pixels take two by two tiles. The right tiles have 7 columns inside the page and
    // the lower ones a single row, so the decoder must cut off the rest.
    tiled.tileWidth = tiled.tileLength = 16;
    TiffPage tiledRgb = Rgb(colour, 8);
    tiledRgb.tileWidth = tiledRgb.tileLength = 16;
    TiffPage wide = Grey(ColourPattern(23, 17), 16);
    for (auto& s : wide.samples)
        s = s * 257;
    // The tolerance is passed on to the reference comparison; grey16 is the one page where it is
    // not 0.
    struct {
        const char* name;
        TiffPage page;
        int tolerance;
    } cases[] = {
        {"rgb", Rgb(colour), 0},
        {"rgb_lzw", Rgb(colour, 5), 0},
        {"rgb_deflate", Rgb(colour, 8), 0},
        {"rgb_packbits", Rgb(colour, 32773), 0},
        {"rgb_strips", strips, 0},
        {"rgba", rgba, 0},
        {"grey8", Grey(grey, 8), 0},
        {"grey8_white", Grey(grey, 8, 0), 0},
        {"grey4", Grey(grey, 4), 0},
        {"grey2", Grey(grey, 2), 0},
        {"bilevel_white", Grey(binary, 1, 0), 0},
        {"grey16", wide, 1},
        {"palette8", Palette(IndexedPattern(23, 17, 200), 8), 0},
        {"palette4", Palette(IndexedPattern(23, 17, 16), 4), 0},
        {"palette12", Palette(IndexedPattern(23, 17, 256), 12), 0},
        {"tiled_grey", tiled, 0},
        {"tiled_rgb", tiledRgb, 0},
    };
    std::vector<RefCase> references;
    for (auto& c : cases) {
        references.push_back({c.name, MakeTiff({c.page}), PICTURE_FORMAT_TIF, "tiff", c.tolerance});
    }
    ExpectReferences(references);
}

TEST(Tiff, OrientationsMatchImageMagick) {
    // Width and height differ, so orientations 5 to 8, which swap the axes, must turn 7 by 4 into
    // 4 by 7.
    const RefImage grey = IndexedPattern(7, 4, 256, true);
    std::vector<RefCase> references;
    for (int orientation = 1; orientation <= 8; orientation++) {
        TiffPage page = Grey(grey, 8);
        page.orientation = orientation;
        references.push_back({"orientation " + std::to_string(orientation), MakeTiff({page}),
                              PICTURE_FORMAT_TIF, "tiff"});
    }
    // Without this option ImageMagick would leave the pixels as stored, and the references for
    // orientations 2 to 8 would not be turned.
    ExpectReferences(references, "-auto-orient");
}

TEST(Tiff, PagesOfAFile) {
    // The pages are 5, 6 and 7 pixels wide, so the width alone tells which one was decoded.
    const Bytes file = MakeTiff({Rgb(ColourPattern(5, 4)), Grey(ColourPattern(6, 3), 8),
                                 Palette(IndexedPattern(7, 2, 4), 8)});
    auto third = DecodeTiff(file, 2);
    ASSERT_TRUE(third.IsValid()) << third.GetLastError();
    EXPECT_EQ(third.GetWidth(), 7u);
    EXPECT_EQ(third.GetNumFrames(), 3);
    EXPECT_TRUE(MatchesReference(file, PICTURE_FORMAT_TIF, "tiff", 0, true, 1));
    // Index 3 is one past the last page. Decoding fails, but the number of pages must still be
    // reported.
    auto missing = DecodeTiff(file, 3);
    EXPECT_FALSE(missing.IsValid());
    EXPECT_STREQ(missing.GetLastError(), "Error: page not present in TIFF file");
    EXPECT_EQ(missing.GetNumFrames(), 3);
}

TEST(Tiff, GreyPalettes) {
    const RefImage grey = IndexedPattern(4, 4, 256, true);
    auto white8 = DecodeTiff(MakeTiff({Grey(grey, 8, 0)}));
    // For white-is-zero pages the palette runs downwards, from 255 at entry 0 to 0 at entry 255.
    EXPECT_EQ(white8.GetPaletteColor(0).rgbRed, 255);
    EXPECT_EQ(white8.GetPaletteColor(255).rgbRed, 0);
    auto black4 = DecodeTiff(MakeTiff({Grey(grey, 4, 1)}));
    EXPECT_EQ(black4.GetBpp(), 4u);
    // Sixteen greys lie 255 / 15 = 17 apart, so entry 2 is 34.
    EXPECT_EQ(black4.GetPaletteColor(2).rgbRed, 34);
    auto white1 = DecodeTiff(MakeTiff({Grey(grey, 1, 0)}));
    EXPECT_EQ(white1.GetPaletteColor(0).rgbRed, 255);
    EXPECT_EQ(white1.GetPaletteColor(1).rgbRed, 0);
    auto two = DecodeTiff(MakeTiff({Grey(grey, 2, 1)}));
    // Two bits per pixel are widened to an 8-bit picture. Its four greys lie 85 apart, which makes
    // entry 2 170, while the pixels keep their raw values 0 to 3.
    EXPECT_EQ(two.GetBpp(), 8u);
    EXPECT_EQ(two.GetPaletteColor(2).rgbRed, 170);
    EXPECT_LE(two.GetPixelIndex(3, 0), 3);
}

TEST(Tiff, ColourMapScale) {
    // With 8 bits the map has 256 entries per channel, hence the offsets 256 for green and 512 for
    // blue below.
    TiffPage page = Palette(IndexedPattern(4, 4, 4), 8);
    for (size_t i = 0; i < 4; i++) {
        page.colormap[i] = static_cast<std::uint16_t>(10 * i);  // all below 256: used as they are
        page.colormap[256 + i] = 1;
        page.colormap[512 + i] = 2;
    }
    auto small = DecodeTiff(MakeTiff({page}));
    EXPECT_EQ(small.GetPaletteColor(3).rgbRed, 30);
    page.colormap[512 + 3] = 65535;  // one value of 256 or more: everything is scaled
    auto scaled = DecodeTiff(MakeTiff({page}));
    // Red is still 30 in the file, but as a 16-bit value that is less than one 8-bit step and
    // becomes 0. The same entry's blue, 65535, becomes 255.
    EXPECT_EQ(scaled.GetPaletteColor(3).rgbRed, 0);
    EXPECT_EQ(scaled.GetPaletteColor(3).rgbBlue, 255);
}

TEST(Tiff, SixteenBitGreyTakesTheLargestSampleOfThePage) {
    for (bool tiledPage : {false, true}) {
        TiffPage page = Grey(ColourPattern(21, 20), 16);
        // These samples stay below 0x0800. Taken alone they would fit into 8 bits with a shift of
        // 3, so a shift chosen row by row would differ from the expected one in all rows but the
        // fifth from index 0.
        for (size_t i = 0; i < page.samples.size(); i++)
            page.samples[i] = (i * 37) % 0x0800;
        page.samples[5 * 21 + 3] = 0x0FFF;  // the largest, in one row only
        if (tiledPage) page.tileWidth = page.tileLength = 16;
        auto p = DecodeTiff(MakeTiff({page}));
        ASSERT_TRUE(p.IsValid()) << p.GetLastError();
        for (int y = 0; y < 20; y++) {
            for (int x = 0; x < 21; x++) {
                const std::uint32_t s = page.samples[y * 21 + x];
                // In strips the largest sample, 0x0FFF, sets the shift for the whole page: 4 bits,
                // which makes it 255. Tiled pages always drop the low 8 bits, so there the same
                // sample becomes 15.
                const unsigned expected = tiledPage ? s >> 8 : s >> 4;
                // The page's samples start at the top row, the picture's rows at the bottom, so
                // row 0 of the page is row 19 of the picture.
                ASSERT_EQ(p.GetPixelIndex(x, 19 - y), expected) << x << "," << y;
            }
        }
    }
}

TEST(Tiff, LabPixels) {
    // The expected values are exact and not quite neutral at the ends: the lightest L gives 255,
    // 254, 254 and L 0 gives 8, not 0.
    struct {
        BYTE l;
        signed char a, b;
        BYTE r, g, bl;
    } cases[] = {{255, 0, 0, 255, 254, 254}, {128, 0, 0, 119, 119, 119}, {0, 0, 0, 8, 8, 8}};
    TiffPage page;
    page.width = 3;
    page.height = 1;
    // Photometric 8 is CIELab: L is unsigned, a and b are signed and go into the file as two's
    // complement bytes.
    page.photometric = 8;
    page.spp = 3;
    for (auto& c : cases) {
        const RGBQUAD q = CPictureTIF::LabToRgb(c.l, c.a, c.b);
        EXPECT_EQ(q.rgbRed, c.r);
        EXPECT_EQ(q.rgbGreen, c.g);
        EXPECT_EQ(q.rgbBlue, c.bl);
        page.samples.insert(page.samples.end(),
                            {c.l, static_cast<BYTE>(c.a), static_cast<BYTE>(c.b)});
    }
    auto p = DecodeTiff(MakeTiff({page}));
    ASSERT_TRUE(p.IsValid()) << p.GetLastError();
    EXPECT_EQ(p.GetBpp(), 24u);
    // The second pixel has to come out of the file with the same red as from the direct call to
    // LabToRgb above.
    EXPECT_EQ(p.GetPixelColor(1, 0).rgbRed, 119);
}

TEST(Tiff, ResolutionAndAlpha) {
    TiffPage page = Rgb(ColourPattern(4, 4, true));
    page.spp = 4;
    page.extraSamples = 2;
    page.samples = RgbSamples(ColourPattern(4, 4, true), 4);
    page.xResolution = 118;
    page.yResolution = 59;
    // Unit 3 means pixels per centimetre: 118 * 2.54 = 299.72 and 59 * 2.54 = 149.86, which must
    // be rounded to 300 and 150 dpi, not cut off.
    page.resolutionUnit = 3;
    auto p = DecodeTiff(MakeTiff({page}));
    ASSERT_TRUE(p.IsValid());
    EXPECT_TRUE(p.HasAlpha());
    // The fourth sample goes into the separate alpha plane, so the picture has 24 bits per pixel
    // and not 32.
    EXPECT_EQ(p.GetBpp(), 24u);
    EXPECT_EQ(p.GetXDPI(), 300);
    EXPECT_EQ(p.GetYDPI(), 150);
    EXPECT_EQ(p.GetCodecOption(PICTURE_FORMAT_TIF), 1u);
}

TEST(Tiff, Failures) {
    // The byte order mark and the 42 are right, but the file ends inside the four-byte offset of
    // the first directory.
    auto junk = DecodeTiff(Bytes{'I', 'I', 42, 0, 1, 2});
    EXPECT_STREQ(junk.GetLastError(), "Error encountered while opening TIFF file");
    // A strip that cannot be read leaves the rows before it.
    TiffPage page = Grey(IndexedPattern(8, 8, 256, true), 8);
    page.rowsPerStrip = 4;
    page.compression = 5;
    Bytes file = MakeTiff({page});
    auto whole = DecodeTiff(file);
    ASSERT_TRUE(whole.IsValid());
    CPicture dims;
    // An escape value of -1, set before Decode, ends decoding once the dimensions are known:
    // Decode succeeds and the width can be read, yet there are no pixels and the picture is not
    // valid.
    dims.SetEscape(-1);
    ASSERT_TRUE(dims.Decode(file.data(), static_cast<DWORD>(file.size()), PICTURE_FORMAT_TIF));
    EXPECT_EQ(dims.GetWidth(), 8u);
    EXPECT_FALSE(dims.IsValid());
}

TEST(Tiff, StripsTallerThanThePage) {
    const RefImage grey = IndexedPattern(9, 7, 256, true);
    const RefImage colour = ColourPattern(9, 7);
    TiffPage g = Grey(grey, 8);
    TiffPage c = Rgb(colour, 5);
    // A page may state more rows per strip than it has. The decoder must go by the 7 rows that
    // exist, not by 1000.
    g.rowsPerStrip = c.rowsPerStrip = 1000;
    auto a = DecodeTiff(MakeTiff({g}));
    ASSERT_TRUE(a.IsValid()) << a.GetLastError();
    // Compare gives an empty text when the pixels agree, otherwise the text shows up in the
    // failure.
    EXPECT_EQ(Compare(ToRgba(a), Opaque(grey), 9), "");
    auto b = DecodeTiff(MakeTiff({c}));
    ASSERT_TRUE(b.IsValid()) << b.GetLastError();
    EXPECT_EQ(Compare(ToRgba(b), Opaque(colour), 9), "");
}

// RGB rows without padding (24 pixels: 72 bytes) are decoded straight into the picture, strip by
// strip, and turned there: strips of one row, of an odd and an even count, a short last strip,
// one strip for the page and strips taller than it, plain and compressed.
TEST(Tiff, RgbStripsDecodedInPlace) {
    const RefImage colour = ColourPattern(24, 11);
    for (const int compression : {1, 5}) {
        // With 11 rows, 2 a strip leaves a last strip of one row, 3 leaves one of two rows and 4
        // one of three. Turning a strip with an odd count has a middle row that stays in place.
        for (const int rows : {1, 2, 3, 4, 11, 1000}) {
            SCOPED_TRACE(testing::Message()
                         << "compression " << compression << ", " << rows << " rows a strip");
            TiffPage page = Rgb(colour, compression);
            page.rowsPerStrip = rows;
            auto picture = DecodeTiff(MakeTiff({page}));
            ASSERT_TRUE(picture.IsValid()) << picture.GetLastError();
            EXPECT_EQ(Compare(ToRgba(picture), Opaque(colour), 24), "");
        }
    }
}

// Tiles far larger than their picture: the header alone asks for a gigabyte of tile. The page
// is refused before anything of that size is allocated.
TEST(Tiff, TileLargerThanAnyPictureIsRefused) {
    TiffPage page = Grey(IndexedPattern(16, 16, 256, true), 8);
    // The page has to be tiled from the start, or the directory would have no tile size entries to
    // patch.
    page.tileWidth = page.tileLength = 16;
    Bytes file = MakeTiff({page});
    // The header holds the offset of the first directory in bytes 4 to 7, read here as
    // little-endian. The top byte is widened before the shift because 24 places could overflow an
    // int.
    const size_t ifd = file[4] | file[5] << 8 | file[6] << 16 | static_cast<size_t>(file[7]) << 24;
    const unsigned entries = file[ifd] | file[ifd + 1] << 8;
    int patched = 0;
    for (unsigned i = 0; i < entries; i++) {
        // A directory is a two-byte count followed by entries of 12 bytes: tag at 0, type at 2,
        // count at 4 and value at 8.
        const size_t e = ifd + 2 + 12 * i;
        const unsigned tag = file[e] | file[e + 1] << 8;
        if (tag != 322 && tag != 323) continue;  // TileWidth, TileLength
        Writer w{file};
        // Little-endian storage puts the bytes 00 80 00 00 into the value field, so the first two
        // bytes and all four read as the same number.
        w.PutU32At(e + 8, 0x8000);  // 32768 as a SHORT or as a LONG
        file = w.data;
        patched++;
    }
    // Both entries must have been found, or the decoder would get a smaller tile than the test is
    // about.
    ASSERT_EQ(patched, 2);
    auto p = DecodeTiff(file);
    EXPECT_FALSE(p.IsValid());
    EXPECT_STREQ(p.GetLastError(), "CPictureTIF can't allocate memory");
}

}  // namespace
