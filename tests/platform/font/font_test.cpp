#include "platform/font/font.h"

#include <gtest/gtest.h>

#include <numeric>

namespace {
int Ink(const font::Glyph& g) {
    return std::accumulate(g.coverage.begin(), g.coverage.end(), 0);
}
}  // namespace

TEST(Font, ChineseFaceNamesFindACjkFont) {
    // "宋体" in GBK, an English name of it, and a name that is not installed.
    for (const char* name : {"\xCB\xCE\xCC\xE5", "SimSun", "No Such Face"}) {
        SCOPED_TRACE(name);
        font::FontFile file;
        ASSERT_TRUE(font::FindFontFile(name, 400, false, &file));
        EXPECT_FALSE(file.path.empty());
        font::FontHandle handle = font::OpenFont(name, 16, 400, false);
        ASSERT_NE(handle, nullptr);
        font::Glyph glyph;
        ASSERT_TRUE(font::RenderGlyph(handle, 0x4E2D, &glyph));  // a Chinese character
        EXPECT_GT(Ink(glyph), 0);
    }
}

TEST(Font, HandlesAreSharedAndGlyphsFitTheCell) {
    font::FontHandle a = font::OpenFont("SimSun", 20, 400, false);
    EXPECT_EQ(font::OpenFont("SimSun", 20, 400, false), a);
    EXPECT_NE(font::OpenFont("SimSun", 20, 700, false), a);
    EXPECT_EQ(font::OpenFont("SimSun", 0, 400, false), nullptr);
    font::Metrics m = font::GetMetrics(a);
    EXPECT_EQ(m.pixelHeight, 20);
    EXPECT_GT(m.ascent, 10);
    EXPECT_LT(m.ascent, 20);
    EXPECT_GT(m.underlineTop, m.ascent - 1);
    EXPECT_LE(m.underlineTop + m.underlineThickness, 20);

    std::uint64_t before = font::RenderCount();
    font::Glyph h, bold;
    ASSERT_TRUE(font::RenderGlyph(a, 'H', &h));
    EXPECT_EQ(font::RenderCount(), before + 1);
    EXPECT_GE(h.top, 0);  // the capital sits inside the cell
    EXPECT_LE(h.top + h.height, m.ascent + 1);
    ASSERT_TRUE(font::RenderGlyph(font::OpenFont("SimSun", 20, 700, false), 'H', &bold));
    EXPECT_GT(Ink(bold), Ink(h));  // bold is drawn heavier, also when synthesised
    font::Glyph none;
    EXPECT_FALSE(font::RenderGlyph(a, '\n', &none));
}

TEST(Font, ConvertsGbkCharacters) {
    struct Case {
        const char* bytes;
        int length;
        std::uint32_t codepoint;
    } cases[] = {
        {"A", 1, 0x41},          {"\x80", 1, 0x20AC}, {"\xD6\xD0", 2, 0x4E2D},
        {"\xB0\xA1", 2, 0x554A}, {"\x81", 1, 0},      {"\xD6\x20", 2, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(font::GbkToCodepoint(c.bytes, c.length), c.codepoint) << c.bytes;
    }
}
