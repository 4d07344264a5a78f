// TGA decoder: image types, depths, origins and run-length packets across rows.
#include <gtest/gtest.h>

#include "support.h"

namespace {

// Returns the picture even when decoding fails, so callers check IsValid() or GetLastError()
// before they use its pixels. The const_cast only satisfies the pointer type that the constructor
// takes.
CPicture DecodeTga(const Bytes& file) {
    return CPicture(const_cast<BYTE*>(file.data()), static_cast<DWORD>(file.size()),
                    PICTURE_FORMAT_TGA);
}

// Rows of two long runs each, so that run-length packets run on across row ends.
RefImage Runs(int width, int height, bool alpha) {
    RefImage image = ColourPattern(width, height, alpha);
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            image.rgba[y * width + x] =
                image.rgba[(x < width / 2 ? 0 : width - 1) + (y / 3) * width];
        }
    }
    return image;
}

TEST(Tga, MatchesImageMagick) {
    // Braced options fill TgaOptions in declaration order: {2, 24, true, false, 5} sets type,
    // depth, topDown, rightToLeft and idLength. Reordering those fields changes what the cases
    // mean. The rgb16 tolerance of 8 leaves room for different expansions of five bits: 31 may
    // become 248 or 255, a difference of 7.
    struct {
        const char* name;
        TgaOptions o;
        RefImage image;
        int tolerance;
    } cases[] = {
        {"mapped", {1, 8}, IndexedPattern(21, 9, 200), 0},
        {"rgb24", {2, 24}, ColourPattern(21, 9), 0},
        {"rgb24_id_topdown", {2, 24, true, false, 5}, ColourPattern(21, 9), 0},
        {"rgb16", {2, 16}, ColourPattern(21, 9), 8},
        {"rgb32", {2, 32}, ColourPattern(21, 9, true), 0},
        {"grey", {3, 8}, IndexedPattern(21, 9, 256, true), 0},
        {"rle_mapped", {9, 8}, IndexedPattern(21, 9, 7), 0},
        {"rle24", {10, 24}, Runs(21, 9, false), 0},
        {"rle32_topdown", {10, 32, true}, Runs(21, 9, true), 0},
        {"rle_grey", {11, 8}, IndexedPattern(21, 9, 256, true), 0},
    };
    std::vector<RefCase> references;
    for (auto& c : cases) {
        // compareAlpha keeps its default of true, so the 32-bit cases have their alpha checked
        // too.
        references.push_back(
            {c.name, MakeTga(c.image, c.o), PICTURE_FORMAT_TGA, "tga", c.tolerance});
    }
    // ImageMagick keeps a TGA's stored row order and records the origin as orientation.
    ExpectReferences(references, "-auto-orient");
}

// Checks raw (2) and run-length (10) data under all four origins against the source pixels
// themselves, without ImageMagick.
TEST(Tga, RunsAcrossRowsAndOrigins) {
    for (bool topDown : {false, true}) {
        for (bool rightToLeft : {false, true}) {
            for (int type : {2, 10}) {
                const RefImage image = Runs(7, 6, true);
                CPicture p = DecodeTga(MakeTga(image, {type, 32, topDown, rightToLeft}));
                ASSERT_TRUE(p.IsValid()) << p.GetLastError();
                // Compare returns an empty string on a match, so a failure prints the first
                // mismatch.
                EXPECT_EQ(Compare(ToRgba(p), image.rgba, 7), "")
                    << type << (topDown ? " top-down" : "")
                    << (rightToLeft ? " right-to-left" : "");
            }
        }
    }
}

// Colour maps of every entry size, and maps that start past entry 0: the pixels index the
// whole palette, the map holds entries from its first one on.
TEST(Tga, ColourMapEntrySizesAndFirstEntry) {
    const RefImage full = IndexedPattern(13, 7, 60);
    // Moves each index into the upper third of the palette: 17 becomes 57 and 45 stays 45. The
    // colours must be recomputed with the indexes, because rgba is what the decoded picture is
    // compared with.
    RefImage upper = full;  // only indexes 40..59 in use
    for (size_t i = 0; i < upper.index.size(); i++) {
        upper.index[i] = static_cast<std::uint8_t>(40 + upper.index[i] % 20);
        upper.rgba[i] = 0xFF000000u | upper.palette[upper.index[i]];
    }
    // A first entry of 40 goes only with `upper`, since `full` may use indexes the stored map
    // would not hold. Dropping three low bits loses at most 7 (255 becomes 248), hence the
    // tolerance.
    struct {
        int type, bits, first;
        const RefImage* image;
        int tolerance;  // 15 and 16 bits keep the top five bits of each channel
    } cases[] = {{1, 15, 0, &full, 7},   {1, 16, 0, &full, 7},   {1, 32, 0, &full, 0},
                 {1, 24, 40, &upper, 0}, {1, 32, 40, &upper, 0}, {9, 16, 40, &upper, 7}};
    for (const auto& c : cases) {
        TgaOptions o{c.type, 8};
        o.mapEntryBits = c.bits;
        o.mapFirst = c.first;
        CPicture p = DecodeTga(MakeTga(*c.image, o));
        ASSERT_TRUE(p.IsValid()) << p.GetLastError();
        EXPECT_EQ(Compare(ToRgba(p), c.image->rgba, c.image->width, c.tolerance), "")
            << "type " << c.type << ", " << c.bits << "-bit entries from " << c.first;
    }
    // An entry size no TGA has is refused.
    Writer w{MakeTga(full, {1, 8})};
    // Byte 7 of a TGA header is the colour-map entry size in bits.
    w.data[7] = 12;
    EXPECT_STREQ(DecodeTga(w.data).GetLastError(), "bad TGA header");
}

// Pins the exact expansion of five-bit channels: 255 >> 3 is 31, and 31 << 3 is 248, with the low
// bits left at zero.
TEST(Tga, SixteenBitWhiteAndGreyPalette) {
    RefImage white = ColourPattern(2, 1);
    white.rgba = {0xFFFFFFFFu, 0xFFFFFFFFu};
    CPicture p = DecodeTga(MakeTga(white, {2, 16}));
    const RGBQUAD c = p.GetPixelColor(0, 0);
    EXPECT_EQ(c.rgbBlue, 248);
    EXPECT_EQ(c.rgbGreen, 248);
    EXPECT_EQ(c.rgbRed, 248);
    CPicture grey = DecodeTga(MakeTga(IndexedPattern(3, 3, 256, true), {3, 8}));
    EXPECT_TRUE(grey.IsGrayScale());
}

TEST(Tga, ShortFiles) {
    // A row takes 10 * 3 = 30 bytes. Losing 5 bytes leaves the last row partly present and still
    // decodes; losing 30 is refused.
    const Bytes file = MakeTga(ColourPattern(10, 4), {2, 24});
    Bytes insideLastRow(file.begin(), file.end() - 5);
    CPicture p = DecodeTga(insideLastRow);
    EXPECT_TRUE(p.IsValid()) << p.GetLastError();
    Bytes beforeARow(file.begin(), file.end() - 30);
    CPicture q = DecodeTga(beforeARow);
    EXPECT_FALSE(q.IsValid());
    EXPECT_STREQ(q.GetLastError(), "corrupted TGA");
}

TEST(Tga, RefusedHeaders) {
    const Bytes good = MakeTga(ColourPattern(4, 4), {2, 24});
    // Offsets into the TGA header: 2 image type, 5 colour-map length, 12 width, 14 height, 16 bits
    // per pixel. Entries with `word` set patch two bytes, which 300 needs (0x012C).
    struct {
        size_t at;
        unsigned value;
        bool word;
        const char* error;
    } cases[] = {{2, 5, false, "Unknown TGA image type"}, {12, 0, true, "bad TGA header"},
                 {14, 0, true, "bad TGA header"},         {16, 12, false, "bad TGA header"},
                 {16, 0, false, "bad TGA header"},        {5, 300, true, "bad TGA header"}};
    for (auto& c : cases) {
        // Each case patches a fresh copy, so only one field differs from the good file.
        Writer w{good};
        if (c.word) {
            w.PutU16At(c.at, c.value);
        } else {
            w.data[c.at] = static_cast<std::uint8_t>(c.value);
        }
        EXPECT_STREQ(DecodeTga(w.data).GetLastError(), c.error) << c.at;
    }
    // Ten bytes cannot hold the 18-byte header, which gives a different error from a bad field.
    EXPECT_STREQ(DecodeTga(Bytes(10, 0)).GetLastError(), "Not a TGA");
}

}  // namespace
