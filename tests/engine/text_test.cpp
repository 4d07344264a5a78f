#include "engine/render/CaptionFit.h"
#include "engine/render/TextRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// "宋体" and "麻将" in GBK.
const char* const kSong = "\xCB\xCE\xCC\xE5";

struct Canvas {
    int width, height;
    std::vector<std::uint32_t> px;
    Canvas(int w, int h, std::uint32_t fill = 0)
        : width(w), height(h), px(std::size_t(w) * h, fill) {}
    std::uint32_t at(int x, int y) const { return px[std::size_t(y) * width + x]; }
    // The first and last rows holding ink (alpha) in the columns [x0, x1).
    std::pair<int, int> InkRows(int x0, int x1) const {
        int first = height, last = -1;
        for (int y = 0; y < height; ++y) {
            for (int x = x0; x < x1; ++x) {
                if (at(x, y) >> 24) {
                    first = std::min(first, y);
                    last = std::max(last, y);
                }
            }
        }
        return {first, last};
    }
    int Inked() const {
        int n = 0;
        for (std::uint32_t p : px)
            n += (p >> 24) != 0;
        return n;
    }
};

void UseStyle(TextRenderer& r, int size, std::uint32_t wrap = 1) {
    TextStyle s{};
    std::strcpy(s.face, kSong);
    s.size = s.fullAdvance = size;
    s.weight = 400;
    s.color = 0xFFFFFF;
    s.wrap = wrap;
    r.SetStyle(s);
}

void Draw(TextRenderer& r, Canvas& c, int x, int y, const char* text) {
    r.DrawText(c.px.data(), c.width, c.height, x, y, text, 0);
}

}  // namespace

TEST(TextLayout, MeasuresMixedLinesWithTags) {
    struct Case {
        const char* text;
        int width, height;
    } cases[] = {
        {"", 0, 1},
        {"ab", 20, 20},
        {"a\xC2\xE9"
         "b",
         40, 20},  // a, a two-byte character, b
        {"<pitch=2>a\xC2\xE9"
         "b",
         46, 20},  // pitch twice before the wide one
        {"ab<size=30>cd", 50, 30},
        {"<rightmargin=5>ab", 25, 20},
        {"ab<break>cd", 20, 40},
        {"<rowspace=5>ab<break>cd", 20, 45},
        {"<>", 20, 20},     // an empty tag is text
        {"a<b", 30, 20},    // no end: "<" is a character
        {"<foo>", 50, 20},  // an unknown tag is text
        {"<//>x", 10, 20},
        {"<//:any note>x", 10, 20},
        {"<// note>", 90, 20},            // one unknown command: text
        {"<bold;foo;size=30>a", 10, 20},  // taken; the size is not applied
        {"<foo;bold>a", 110, 20},
        {"<color= 5>a", 10, 20},
        {"<color =5>a", 110, 20},  // the name is "color "
        {"<rgb=1,2>a", 100, 20},
        {"<size=0>ab", 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TextRenderer r;
        UseStyle(r, 20);
        int w = -1, h = -1;
        r.MeasureText(0, 0, c.text, &w, &h);
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
    }
}

TEST(TextLayout, AppliesTagsToTheStyleAndLinks) {
    struct Case {
        const char* text;
        std::uint32_t color;
    } cases[] = {
        {"<COLOR=255>x", 255},
        {"<c=65280>x", 65280},
        {"<rgb=255,0,0>x", 255},
        {"<rgb=256,0,0>x", 0},
        {"<rgb=1,2,3>x", 0x030201},
        {"<color=255>a</color>b", 0xFFFFFF},
        {"<color=1>a<color=2>b</color>", 1},  // "/color" goes back to the colour before the last
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TextRenderer r;
        UseStyle(r, 20);
        Canvas canvas(200, 40);
        Draw(r, canvas, 0, 0, c.text);
        TextStyle s;
        r.GetStyle(s);
        EXPECT_EQ(s.color, c.color);
    }
    TextRenderer r;
    UseStyle(r, 20);
    Canvas canvas(200, 40);
    Draw(r, canvas, 0, 0, "<Script:Open>a<size=24;pitch=3;leftmargin=4>b");
    ASSERT_FALSE(r.GetLinks().empty());  // met in both passes of the line
    for (const std::string& link : r.GetLinks())
        EXPECT_EQ(link, "script:open");
    EXPECT_EQ(r.GetLinkMarker(), 0);
    TextStyle s;
    r.GetStyle(s);  // a text drawn to its end keeps the changes of its tags
    EXPECT_EQ(s.size, 24);
    EXPECT_EQ(s.pitch, 3);
    EXPECT_EQ(s.leftMargin, 4);
}

TEST(TextLayout, BadMarkUpEndsAndNeverLoops) {
    std::string longTag = "<" + std::string(300, 'x') + ">";
    const char* texts[] = {
        "<size=0>ab<break>cd",      // zero-height lines
        "<rowspace=-100>abcdefgh",  // lines that move up
        "<leftmargin=500>abc",      // a margin past the target
        "<rightmargin=500>abc",
        "<rightmargin=99999999>abc",  // no character fits an empty line, also when measured
        "<rowspace=-100;rightmargin=20>abc",
        "<leftmargin=-20>abcdefgh",  // must not write left of the target
        "<pitch=-30>abcdefgh",
        "<break><break><break>",
        "\xC2",  // a lead byte before the terminator
        "<size",
        "<<<<>>>>",
        "\xC2\xE9\xC2\xE9\xC2\xE9",  // characters wider than the target
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        for (int width : {5, 30}) {
            TextRenderer r;
            UseStyle(r, 20);
            Canvas canvas(width, 45);
            Draw(r, canvas, 0, 0, text);
            int w, h;
            r.MeasureText(0, 0, text, &w, &h);
        }
    }
    TextRenderer r;
    UseStyle(r, 20);
    Canvas canvas(400, 30);
    Draw(r, canvas, 0, 0, longTag.c_str());  // "<" past 256 bytes is text; the rest follows
    EXPECT_GT(canvas.InkRows(380, 400).second, 0);
}

TEST(TextRender, DrawsLinesOnTheirBottomRow) {
    TextRenderer r;
    UseStyle(r, 20);
    Canvas canvas(100, 40);
    Draw(r, canvas, 0, 0, "HH<size=30>HH");
    auto small = canvas.InkRows(0, 20), large = canvas.InkRows(20, 50);
    EXPECT_GE(small.first, 10);  // the 20-pixel cells start 10 rows below the line top
    EXPECT_LT(large.first, 10);
    EXPECT_LT(small.second, 30);
    EXPECT_LT(large.second, 30);
    EXPECT_EQ(canvas.InkRows(50, 100).second, -1);
}

TEST(TextRender, WrapsStopsAndKeepsInsideTheTarget) {
    // Wrap on: ten characters of 10 pixels in a target 50 wide make two lines.
    TextRenderer wrap;
    UseStyle(wrap, 20);
    Canvas two(50, 45);
    Draw(wrap, two, 0, 0, "HHHHHHHHHH");
    EXPECT_LT(two.InkRows(0, 50).second, 40);
    EXPECT_GE(two.InkRows(0, 50).second, 20);

    // Wrap off: the characters that fit are drawn, then the text ends with the style from before.
    TextRenderer off;
    UseStyle(off, 20, 0);
    Canvas one(45, 45);
    Draw(off, one, 0, 0, "<size=24>HHHHHHH");
    EXPECT_GT(one.InkRows(0, 40).second, 0);
    EXPECT_LT(one.InkRows(0, 45).second, 24);
    TextStyle s;
    off.GetStyle(s);
    EXPECT_EQ(s.size, 20);

    // A text that starts too far right for its first character begins on the next line (below
    // the empty first line, one row high) at the left margin.
    TextRenderer late;
    UseStyle(late, 20);
    Canvas start(50, 45);
    Draw(late, start, 45, 0, "HH");
    EXPECT_GE(start.InkRows(0, 20).first, 1);
    EXPECT_GT(start.InkRows(0, 20).second, 10);
    EXPECT_EQ(start.InkRows(20, 50).second, -1);

    // A target too low for the next line: drawing stops after the last line that fits.
    TextRenderer low;
    UseStyle(low, 20);
    Canvas shallow(50, 30);
    Draw(low, shallow, 0, 0, "HHHHHHHHHHHHHHH");
    EXPECT_LT(shallow.InkRows(0, 50).second, 20);

    // A negative left margin never draws left of the target; size 300 draws nothing.
    TextRenderer big;
    UseStyle(big, 20);
    big.SetFont(400, 400, kSong, 0, 0);
    Canvas none(50, 400);
    Draw(big, none, 0, 0, "H");
    EXPECT_EQ(none.Inked(), 0);
}

TEST(TextRender, BlendsCoverageInTheDrawingColour) {
    TextRenderer r;
    UseStyle(r, 20);
    r.SetColor(0x0000FF);  // red
    Canvas clear(20, 20, 0), white(20, 20, 0xFFFFFFFF);
    Draw(r, clear, 0, 0, "\xC2\xE9");
    Draw(r, white, 0, 0, "\xC2\xE9");
    int checked = 0;
    for (std::size_t i = 0; i < clear.px.size(); ++i) {
        std::uint32_t k = clear.px[i] >> 24;
        if (!k) {
            EXPECT_EQ(clear.px[i], 0u);
            EXPECT_EQ(white.px[i], 0xFFFFFFFFu);
            continue;
        }
        EXPECT_EQ(clear.px[i], 0x00FF0000u | k << 24);  // the colour, opaque to the coverage
        std::uint32_t other = (255 * (255 - k)) >> 8;
        std::uint32_t red = (255 * k + 255 * (255 - k)) >> 8;
        EXPECT_EQ(white.px[i], 0xFF000000u | red << 16 | other << 8 | other);
        ++checked;
    }
    EXPECT_GT(checked, 20);
}

// The row blend (four pixels at a time where the processor allows) against the per-pixel rule
// over targets whose pixels vary in every channel and alpha, including transparent ones.
TEST(TextRender, BlendsOverMixedPixelsAsThePlainRule) {
    TextRenderer r;
    UseStyle(r, 23);
    const std::uint32_t colour = 0x3C9A15;  // COLORREF: red 0x15, green 0x9A, blue 0x3C
    r.SetColor(colour);
    const char* text = "\xC2\xE9\xBD\xAB Tavo";
    Canvas clear(90, 26, 0), mixed(90, 26);
    for (std::size_t i = 0; i < mixed.px.size(); ++i) {
        static const std::uint32_t kAlphas[] = {0, 1, 0x80, 0xFE, 0xFF};
        mixed.px[i] = kAlphas[i * 7 % 5] << 24 | std::uint32_t(i * 2654435761u) >> 8;
    }
    const Canvas before = mixed;
    Draw(r, clear, 1, 1, text);
    Draw(r, mixed, 1, 1, text);
    const std::uint32_t pixel = 0x159A3C;  // the colour as 0x00RRGGBB
    int blended = 0;
    for (std::size_t i = 0; i < mixed.px.size(); ++i) {
        const std::uint32_t k = clear.px[i] >> 24, t = before.px[i], ta = t >> 24;
        std::uint32_t want = t;
        if (k && !ta) want = pixel | k << 24;
        if (k && ta) {
            want = std::max(ta, k) << 24;
            for (int shift = 0; shift < 24; shift += 8) {
                want |= ((((pixel >> shift) & 255) * k + ((t >> shift) & 255) * (255 - k)) >> 8)
                        << shift;
            }
            ++blended;
        }
        ASSERT_EQ(mixed.px[i], want) << "pixel " << i % mixed.width << "," << i / mixed.width;
    }
    EXPECT_GT(blended, 50);
}

TEST(TextRender, GlyphCacheGivesTheSamePixels) {
    const char* text = "Tavo \xC2\xE9\xBD\xAB <bold>Tavo</bold> <underline>\xC2\xE9</underline>";
    TextRenderer r;
    UseStyle(r, 16);
    ClearGlyphCache();
    Canvas cold(400, 20), warm(400, 20);
    std::uint64_t before = font::RenderCount();
    Draw(r, cold, 0, 0, text);
    std::uint64_t rasterised = font::RenderCount() - before;
    EXPECT_GT(rasterised, 0u);
    UseStyle(r, 16);
    Draw(r, warm, 0, 0, text);
    EXPECT_EQ(font::RenderCount() - before, rasterised);  // the second text only blends
    EXPECT_EQ(warm.px, cold.px);
    EXPECT_GT(cold.Inked(), 100);
}

// A rendered line against a stored picture of its coverage: fonts may antialias a little
// differently, so each pixel may differ by 48 levels and the mean by 4.
// Half-width letters of a proportional font stand in the middle of their cells: a narrow "i"
// and a wide "m" keep even gaps to their neighbours.
TEST(TextRender, LatinLettersStandInTheMiddleOfTheirCells) {
    for (const char* letter : {"i", "l", "m", "W", "1"}) {
        SCOPED_TRACE(letter);
        TextRenderer r;
        UseStyle(r, 20);
        Canvas canvas(40, 24);
        Draw(r, canvas, 10, 0, letter);
        int left = canvas.width, right = -1;
        for (int y = 0; y < canvas.height; ++y) {
            for (int x = 0; x < canvas.width; ++x) {
                if (!(canvas.at(x, y) >> 24)) continue;
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
        ASSERT_GE(right, left);
        // The cell is [10, 20): its middle 15.
        EXPECT_NEAR((left + right + 1) / 2.0, 15.0, 1.0);
    }
}

// A run of Latin letters or digits that does not fit the rest of a line goes to the next line
// whole, instead of being broken inside ("12" at a line's end and "3" on the next).
TEST(TextRender, ARunOfDigitsGoesToTheNextLineWhole) {
    TextRenderer r;
    UseStyle(r, 20);
    Canvas canvas(50, 45);
    Draw(r, canvas, 0, 0, "ab 123");  // six cells of 10 in a target 50 wide
    EXPECT_EQ(canvas.InkRows(30, 50).first, canvas.height) << "a digit left on the first line";
    const auto second = canvas.InkRows(0, 30);
    EXPECT_GE(second.second, 20);
    // "123" on the second line: ink in each of its three cells below the first line.
    for (int cell = 0; cell < 3; ++cell) {
        bool inked = false;
        for (int y = 21; y < canvas.height && !inked; ++y)
            for (int x = cell * 10; x < cell * 10 + 10 && !inked; ++x)
                inked = (canvas.at(x, y) >> 24) != 0;
        EXPECT_TRUE(inked) << "cell " << cell;
    }
    // A run longer than a line is still broken where the line ends.
    Canvas narrow(30, 45);
    Draw(r, narrow, 0, 0, "12345");
    EXPECT_LT(narrow.InkRows(0, 30).first, 20);
    EXPECT_GE(narrow.InkRows(0, 30).second, 20);
}

TEST(TextRender, MatchesTheStoredPicture) {
    TextRenderer r;
    UseStyle(r, 16);
    Canvas canvas(104, 20);
    Draw(r, canvas, 2, 2, "Tavo \xC2\xE9\xBD\xAB <color=255>12</color>");

    const std::string path = std::string(TAVO_SOURCE_DIR) + "/tests/engine/data/text_line.pgm";
    if (std::getenv("TAVO_UPDATE_REFERENCES")) {
        std::ofstream out(path, std::ios::binary);
        out << "P5\n" << canvas.width << " " << canvas.height << "\n255\n";
        for (std::uint32_t p : canvas.px)
            out.put(static_cast<char>(p >> 24));
    }
    std::ifstream file(path, std::ios::binary);
    ASSERT_TRUE(file) << "reference picture missing";
    std::string magic;
    int w = 0, h = 0, maxValue = 0;
    file >> magic >> w >> h >> maxValue;
    file.get();
    ASSERT_EQ(magic, "P5");
    ASSERT_EQ(w, canvas.width);
    ASSERT_EQ(h, canvas.height);
    std::vector<unsigned char> reference(std::size_t(w) * h);
    file.read(reinterpret_cast<char*>(reference.data()), reference.size());
    long total = 0;
    for (std::size_t i = 0; i < reference.size(); ++i) {
        int diff = std::abs(int(canvas.px[i] >> 24) - int(reference[i]));
        EXPECT_LE(diff, 48) << "pixel " << i % w << "," << i / w;
        total += diff;
    }
    EXPECT_LE(total / long(reference.size()), 4);
}

TEST(CaptionFit, FillsTheBox) {
    struct Case {
        int width, height;
        const char* caption;
        int size, pitch, rowSpace, leftMargin;
        POINT at;
    } cases[] = {
        {80, 30, "\xC2\xE9\xBD\xAB", 20, 10, 0, 10, {10, 5}},
        {60, 100, "\xC2\xE9\xBD\xAB\xC2\xE9\xBD\xAB", 20, 0, 20, 10, {10, 20}},  // two rows
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        char caption[256];
        std::strcpy(caption, c.caption);
        TextStyle style{};
        POINT at = FitCaptionText(c.width, c.height, caption, style, 0, 0, 0);
        EXPECT_EQ(style.size, c.size);
        EXPECT_EQ(style.pitch, c.pitch);
        EXPECT_EQ(style.rowSpace, c.rowSpace);
        EXPECT_EQ(style.leftMargin, c.leftMargin);
        EXPECT_EQ(at.x, c.at.x);
        EXPECT_EQ(at.y, c.at.y);
        EXPECT_STREQ(caption, c.caption);
    }

    // Drawn with that style, the first caption spans x = 10 to 70.
    char caption[256] = "\xC2\xE9\xBD\xAB";
    TextStyle style{};
    std::strcpy(style.face, kSong);
    style.weight = 400;
    style.wrap = 1;
    POINT at = FitCaptionText(80, 30, caption, style, 0, 0, 0);
    TextRenderer r;
    r.SetStyle(style);
    int w, h;
    r.MeasureText(at.x, at.y, caption, &w, &h);
    EXPECT_EQ(w, 70);

    char empty[4] = "";
    TextStyle untouched{};
    untouched.size = 7;
    POINT none = FitCaptionText(80, 30, empty, untouched, 0, 0, 0);
    EXPECT_EQ(none.x, 0);
    EXPECT_EQ(none.y, 0);
    EXPECT_EQ(untouched.size, 7);
}

TEST(CaptionFit, ShortensLongCaptions) {
    struct Case {
        int width, height;
        const char* caption;
        int fontSize;
        const char* result;
    } cases[] = {
        // Pass by pass "..", until the size reaches the minimum of 12.
        {60, 20, "abcdefghijkl", 0, "abcdef.."},
        {60, 20, "\xC2\xE9\xBD\xAB\xC2\xE9\xBD\xAB\xC2\xE9", 0, "\xC2\xE9\xBD\xAB\xC2\xE9.."},
        {30, 20,
         "\xC2\xE9"
         "abcdefgh",
         0, "\xC2\xE9.."},  // stops at 4 bytes
        {30, 20, "abcdefgh", 0, "ab.."},
        // A given font size: cut until it fits, then to the first character, then empty.
        {40, 20, "abcdefghij", 12, "ab.."},
        {24, 20, "\xC2\xE9\xBD\xAB", 16, "\xC2\xE9"},
        {10, 20, "ab", 16, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        char caption[256];
        std::strcpy(caption, c.caption);
        TextStyle style{};
        FitCaptionText(c.width, c.height, caption, style, 0, 0, c.fontSize);
        EXPECT_STREQ(caption, c.result);
    }
}

TEST(TextRender, StyleTagsKeepTheWeight) {
    // "italic", "underline" and "fontname" keep the current weight (bold stays bold).
    auto ink = [](const char* text) {
        TextRenderer r;
        UseStyle(r, 20);
        Canvas canvas(120, 24);
        Draw(r, canvas, 0, 0, text);
        return canvas.Inked();
    };
    EXPECT_GT(ink("<bold><italic>HHHH"), ink("<italic>HHHH"));
    EXPECT_GT(ink("<bold><fontname=\"SimSun\">HHHH"), ink("<fontname=\"SimSun\">HHHH"));
    EXPECT_GT(ink("<underline>HHHH"), ink("HHHH"));
}
