// The engine's text: lays out text written in the engine's mark-up (tags in angle brackets that
// change colour, size, face, weight, spacing and margins, break lines or record link names) and
// draws it into 32-bit pixel buffers. GBK text: a byte of 0x81 or more starts a two-byte
// character with the full-width advance (the font size); every other byte has the half width.
#pragma once

#include "engine/render/CriticalLock.h"
#include "platform/font/font.h"

#include <cstdint>
#include <list>
#include <string>

// 19 words, copied whole in and out of a renderer and kept by each plane canvas.
struct TextStyle {
    char face[32];             // at most 31 bytes and a 0
    std::uint32_t color;       // COLORREF 0x00BBGGRR
    std::int32_t size;         // character height in pixels, at most 300
    std::int32_t fullAdvance;  // advance of a two-byte character (= size)
    std::int32_t weight;       // 400 regular, 700 bold
    std::int32_t pitch;        // extra pixels before each character but the first of a line
    std::int32_t rowSpace;     // extra pixels between lines
    std::int32_t leftMargin;
    std::int32_t rightMargin;
    std::uint32_t wrap;  // 0: a line that is full ends the text
    std::uint32_t underline;
    std::uint32_t italic;
};
static_assert(sizeof(TextStyle) == 19 * 4);

class TextRenderer {
public:
    TextRenderer();
    ~TextRenderer();
    TextRenderer(const TextRenderer&) = delete;
    TextRenderer& operator=(const TextRenderer&) = delete;

    int Create();
    void Destroy();

    void SetFont(std::int32_t size, std::int32_t weight, const char* face, std::uint32_t italic,
                 std::uint32_t underline);
    void SetFontSize(std::int32_t size);
    void SetColor(std::uint32_t color);
    void SetStyle(const TextStyle& style);
    void GetStyle(TextStyle& out) const;
    void UpdateAdvance();
    void ClearLinks();

    // Lays out and draws text with its first line starting at (x, y). ownerId is not used.
    void DrawText(std::uint32_t* pixels, std::int32_t width, std::int32_t height, std::int32_t x,
                  std::int32_t y, const char* text, std::uint32_t ownerId);
    // The same layout with nothing drawn: the widest x reached plus the right margin, and the
    // bottom of the last line.
    void MeasureText(std::int32_t x, std::int32_t y, const char* text, std::int32_t* width,
                     std::int32_t* height);

    const std::list<std::string>& GetLinks() const { return m_links; }
    std::int32_t GetLinkMarker() const { return m_nLinkMarker; }

private:
    void DrawGlyph(int bytes, std::int32_t top);
    void BlendGlyph(int bytes, std::int32_t top, std::int32_t advance);
    void NewLine();
    void RewindLine();
    void BeginLine();
    bool ParseTag(const char* content, std::size_t length);
    bool ApplyTag(const std::string& name, const std::string& value);

    std::int32_t m_nHalfAdvance = 0;
    TextStyle m_style{};
    TextStyle m_saved{};
    font::FontHandle m_hFont = nullptr;  // the font of the current style; null: none
    std::int32_t m_nMaxSize = 300;
    std::uint32_t m_dwColor = 0;

    std::uint32_t* m_pTarget = nullptr;
    std::int32_t m_nTargetWidth = 0;
    std::int32_t m_nTargetHeight = 0;
    const char* m_pText = nullptr;

    std::int32_t m_x = 0;
    std::int32_t m_nLineTop = 0;
    std::int32_t m_nLineHeight = 0;
    std::int32_t m_nLineBottom = 0;
    std::uint32_t m_nTextPos = 0;
    std::uint32_t m_nLineStartPos = 0;
    std::int32_t m_nLineStartX = 0;
    std::uint32_t m_bDrawn = 0;
    std::uint32_t m_bMeasure = 0;
    TextStyle m_lineStartStyle{};
    std::int32_t m_nWidestX = 0;
    std::int32_t m_nFinalBottom = 0;
    bool m_bLineHasGlyph = false;  // a character has been laid out on the current line

    CriticalLock m_lock;
    std::list<std::string> m_links;
    std::int32_t m_nLinkMarker = -1;
};

// The rasterised glyphs of the calling thread, shared by every renderer on it: drawing the same
// character again costs a blend, not a rasterisation.
void ClearGlyphCache();
