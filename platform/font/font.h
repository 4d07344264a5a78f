// Fonts by face name (found through fontconfig) and glyphs (drawn by FreeType) for code that draws
// text itself: the engine's text renderer, and window fonts that need a font file.
//
// Face names are the program's names in GBK (ASCII names are the same in UTF-8). A face is looked
// up for Chinese text (code page 936), so the system's Chinese faces ("宋体", "黑体", ...) and
// names that are not installed map to an installed CJK font. No FreeType or fontconfig type appears
// here. Every function may be called from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace font {

// The font file that serves a face: its path on disk (UTF-8), the face's index in a
// collection (".ttc") and the family name it is installed under (UTF-8; what a toolkit that
// draws text itself must ask for to get this font). Weight 400 is regular, 700 bold.
struct FontFile {
    std::string path;
    int index = 0;
    std::string family;
};
bool FindFontFile(const char* faceName, int weight, bool italic, FontFile* out);

// A face at a pixel height (the character height, as a negative height asks of CreateFont)
// with a weight and slant. The same arguments give the same handle; handles stay valid for the
// life of the process. Null when no font file can be opened.
struct Font;
using FontHandle = const Font*;
FontHandle OpenFont(const char* faceName, int pixelHeight, int weight, bool italic);

// One character drawn at the left edge of a cell pixelHeight high, whose top is y = 0 and whose
// baseline lies at ascent: coverage (0..255) of a width x height bitmap whose top-left corner is
// at (left, top) in the cell, and the glyph's own advance in pixels.
struct Glyph {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    int advance = 0;
    std::vector<std::uint8_t> coverage;
};

struct Metrics {
    int pixelHeight = 0;
    int ascent = 0;              // baseline, from the top of the cell
    int underlineTop = 0;        // first row of the underline, from the top of the cell
    int underlineThickness = 1;  // rows
};

Metrics GetMetrics(FontHandle font);
// Draws a Unicode character; false (and an empty glyph) when the font has no such character.
bool RenderGlyph(FontHandle font, std::uint32_t codepoint, Glyph* out);
// The Unicode value of one GBK character (1 or 2 bytes); 0 when the bytes are not one.
std::uint32_t GbkToCodepoint(const char* bytes, int length);

// Number of glyphs drawn so far by RenderGlyph (lets callers show that a cache works).
std::uint64_t RenderCount();

}  // namespace font
