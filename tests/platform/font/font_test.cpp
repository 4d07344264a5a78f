#include "platform/font/font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <numeric>
#include <string>

namespace {
int Ink(const font::Glyph& g) {
    return std::accumulate(g.coverage.begin(), g.coverage.end(), 0);
}

// How many mappings of the file this process holds.
int Mappings(const std::string& path) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    int n = 0;
    while (std::getline(maps, line))
        n += line.size() >= path.size() &&
             line.compare(line.size() - path.size(), path.size(), path) == 0;
    return n;
}
}  // namespace

TEST(Font, ChineseFaceNamesFindACjkFont) {
    // "宋体" in GBK, an English name of it, and a name that is not installed.
    for (const char* name : {"\xCB\xCE\xCC\xE5", "SimSun", "No Such Face"}) {
        SCOPED_TRACE(name);
        font::FontFile file;
        ASSERT_TRUE(font::FindFontFile(name, 400, false, &file));
        EXPECT_FALSE(file.path.empty());
        // The family it is installed under finds the same font (what a toolkit is asked for).
        ASSERT_FALSE(file.family.empty());
        font::FontFile same;
        ASSERT_TRUE(font::FindFontFile(file.family.c_str(), 400, false, &same));
        EXPECT_EQ(same.path, file.path);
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

// The heights of one file share its face (one mapping of the file, whose pages every height
// reads), and each height still draws at its own size, drawn one after the other.
TEST(Font, HeightsOfOneFileShareItsMappingAndKeepTheirSizes) {
    font::FontFile file;
    ASSERT_TRUE(font::FindFontFile("SimSun", 400, false, &file));
    const int before = Mappings(file.path);
    const int heights[] = {13, 31, 13, 47, 31};
    for (int height : heights) {
        SCOPED_TRACE(height);
        font::FontHandle handle = font::OpenFont("SimSun", height, 400, false);
        ASSERT_NE(handle, nullptr);
        font::Glyph glyph;
        ASSERT_TRUE(font::RenderGlyph(handle, 0x4E2D, &glyph));
        EXPECT_GT(glyph.height, height / 2);  // drawn at this height, not the one drawn before
        EXPECT_LE(glyph.height, height + 1);
    }
    ASSERT_NE(font::OpenFont("SimSun", 22, 700, false), nullptr);
    EXPECT_LE(Mappings(file.path), std::max(before, 1));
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
