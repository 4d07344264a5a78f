// ICO decoder: icon selection, masks turned into transparency, PNG-compressed icons.
#include <gtest/gtest.h>

#include "support.h"

namespace {

Decoded DecodeIco(const Bytes& file, int frame = 0) {
    return Decoded(file, PICTURE_FORMAT_ICO, frame);
}

// A mask over a ring of pixels at the border.
std::vector<bool> Border(int w, int h) {
    std::vector<bool> m;
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++)
            m.push_back(x == 0 || y == 0 || x == w - 1 || y == h - 1);
    }
    return m;
}

TEST(Ico, IconsOfAFileAgainstImageMagick) {
    RefImage four = IndexedPattern(16, 16, 15);  // index 15 unused: it becomes transparent
    RefImage eight = IndexedPattern(32, 32, 200);
    RefImage rgba = ColourPattern(24, 24, true);
    const std::vector<IcoImage> icons = {
        {four, 4, Border(16, 16)}, {eight, 8, Border(32, 32)}, {rgba, 32, {}}};
    const Bytes file = MakeIco(icons);
    std::vector<RefCase> references;
    for (int i = 0; i < 3; i++) {
        references.push_back(
            {"icon " + std::to_string(i), file, PICTURE_FORMAT_ICO, "ico", 0, true, i});
        auto p = DecodeIco(file, i);
        EXPECT_EQ(p.GetNumFrames(), 3);
        EXPECT_EQ(p.GetType(), PICTURE_FORMAT_ICO);
    }
    ExpectReferences(references);
    auto second = DecodeIco(file, 1);
    EXPECT_EQ(second.GetWidth(), 32u);
    auto missing = DecodeIco(file, 3);
    EXPECT_FALSE(missing.IsValid());
    EXPECT_EQ(missing.GetNumFrames(), 3);
}

TEST(Ico, MaskTransparencyByKind) {
    // 16 colours all in use, masked pixels all index 0: index 0 becomes the transparent one.
    RefImage all16 = IndexedPattern(8, 8, 16);
    std::vector<bool> zeros(64);
    for (int i = 0; i < 64; i++)
        zeros[i] = all16.index[i] == 0;
    auto a = DecodeIco(MakeIco({{all16, 4, zeros}}));
    EXPECT_EQ(a.GetTransIndex(), 0);
    EXPECT_FALSE(a.HasAlpha());

    // Index 15 unused: masked pixels are set to 15.
    RefImage spare = IndexedPattern(8, 8, 12);
    auto b = DecodeIco(MakeIco({{spare, 4, Border(8, 8)}}));
    EXPECT_EQ(b.GetTransIndex(), 15);
    EXPECT_EQ(b.GetPixelIndex(0, 0), 15);
    EXPECT_FALSE(b.HasAlpha());

    // 32 bits, masked pixels all black: a transparent colour instead of an alpha plane.
    RefImage black = ColourPattern(8, 8, false);
    const std::vector<bool> ring = Border(8, 8);
    for (int i = 0; i < 64; i++) {
        if (ring[i]) black.rgba[i] = 0xFF000000u;
    }
    auto c = DecodeIco(MakeIco({{black, 32, ring}}));
    EXPECT_EQ(c.GetBpp(), 24u);
    EXPECT_FALSE(c.HasAlpha());
    EXPECT_EQ(c.GetTransIndex(), 0);
    EXPECT_EQ(c.GetTransColor().rgbRed, 0);

    // Masked pixels of different colours keep the alpha plane, 0 under the mask.
    auto d = DecodeIco(MakeIco({{ColourPattern(8, 8, false), 32, ring}}));
    ASSERT_TRUE(d.HasAlpha());
    EXPECT_EQ(d.GetAlpha(0, 0), 0);
    EXPECT_EQ(d.GetAlpha(3, 3), 255);
}

TEST(Ico, FullMaskInvertsTheIcon) {
    RefImage image = IndexedPattern(8, 8, 16);
    IcoImage icon{image, 4, {}};
    icon.allMasked = true;
    auto p = DecodeIco(MakeIco({icon}));
    ASSERT_TRUE(p.IsValid());
    EXPECT_EQ(p.GetTransIndex(), 0);
    const std::uint32_t c = image.palette[3];
    EXPECT_EQ(p.GetPaletteColor(3).rgbRed, 255 - ((c >> 16) & 255));
}

TEST(Ico, PngCompressedIcon) {
    PngOptions o;
    o.colorType = 6;
    const RefImage image = ColourPattern(40, 30, true);
    IcoImage icon;
    icon.png = MakePng(image, o);
    icon.bits = 32;
    const Bytes file = MakeIco({{IndexedPattern(4, 4, 2), 1, {}}, icon});
    auto p = DecodeIco(file, 1);
    ASSERT_TRUE(p.IsValid()) << p.GetLastError();
    EXPECT_EQ(p.GetType(), PICTURE_FORMAT_ICO);
    EXPECT_EQ(p.GetNumFrames(), 2);
    EXPECT_EQ(Compare(ToRgba(p), image.rgba, 40), "");

    // A broken PNG inside is a failure with the PNG decoder's text, not an empty success.
    Bytes broken = file;
    broken.resize(broken.size() - icon.png.size() + 20);
    auto q = DecodeIco(broken, 1);
    EXPECT_FALSE(q.IsValid());
    EXPECT_STRNE(q.GetLastError(), "");
}

// What an icon is stored as is told by its bytes, not by its directory size: a 48 x 48 PNG
// keeps its transparency, and a 256 x 256 bitmap (directory size 0 x 0) is a bitmap.
TEST(Ico, StorageToldBySignatureNotBySize) {
    PngOptions o;
    o.colorType = 6;
    IcoImage png;
    png.image = ColourPattern(48, 48, true);
    png.image.rgba[0] &= 0x00FFFFFFu;  // one fully transparent pixel
    png.png = MakePng(png.image, o);
    png.bits = 32;
    auto p = DecodeIco(MakeIco({png}));
    ASSERT_TRUE(p.IsValid()) << p.GetLastError();
    EXPECT_EQ(p.GetWidth(), 48u);
    EXPECT_EQ(Compare(ToRgba(p), png.image.rgba, 48), "");

    const RefImage big = IndexedPattern(256, 256, 15);
    const Bytes file = MakeIco({{big, 4, Border(256, 256)}});
    for (int dimensionsOnly : {0, 1}) {
        CPicture q;
        q.SetEscape(dimensionsOnly ? -1 : 0);
        q.Decode(const_cast<BYTE*>(file.data()), static_cast<DWORD>(file.size()),
                 PICTURE_FORMAT_ICO);
        EXPECT_EQ(q.GetWidth(), 256u);
        EXPECT_EQ(q.GetHeight(), 256u);
        if (!dimensionsOnly) {
            ASSERT_TRUE(q.IsValid()) << q.GetLastError();
            EXPECT_EQ(q.GetTransIndex(), 15);
            EXPECT_EQ(q.GetPixelIndex(100, 100), big.IndexAt(100, 155));
        }
    }
}

TEST(Ico, BadDirectory) {
    Bytes file = MakeIco({{IndexedPattern(4, 4, 2), 1, {}}});
    for (size_t at : {0u, 2u}) {
        Bytes bad = file;
        bad[at] = 7;
        auto p = DecodeIco(bad);
        EXPECT_FALSE(p.IsValid());
        EXPECT_STREQ(p.GetLastError(), "Not an ICO");
    }
    Bytes cut = file;
    cut.resize(10);  // the directory entry cut short
    EXPECT_STREQ(DecodeIco(cut).GetLastError(), "Corrupted ICO directory");
    EXPECT_STREQ(DecodeIco(file, 1).GetLastError(), "Error: icon not present in ICO file");
    Bytes noMask = file;
    noMask.resize(noMask.size() - 8);  // the mask cannot be read: no transparency
    auto p = DecodeIco(noMask);
    EXPECT_TRUE(p.IsValid());
    EXPECT_EQ(p.GetTransIndex(), -1);
}

}  // namespace
