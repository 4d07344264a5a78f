// Text layout in two passes per line (measure, then draw bottom-aligned), the mark-up tags, and
// glyphs blended by their coverage. Glyphs come from the platform's font engine and are kept in
// a per-thread cache of cells.
#include "engine/render/TextRenderer.h"

#include "engine/base/EngineUtil.h"
#include "platform/win/gbk.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <unordered_map>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// A rasterised character as it lands in the glyph cell: coverage from the cell's top-left
// corner (the pen at the line's top), the underline drawn in when asked for.
struct GlyphCell {
    std::int32_t width = 0;
    std::int32_t height = 0;
    // The columns [inkLeft, inkRight) that hold coverage; inkRight <= inkLeft for none.
    std::int32_t inkLeft = 0;
    std::int32_t inkRight = 0;
    std::vector<std::uint8_t> coverage;
    std::uint8_t at(std::int32_t c, std::int32_t r) const {
        return c < width && r < height ? coverage[std::size_t(r) * width + c] : 0;
    }
};

struct CellKey {
    font::FontHandle font;
    std::uint32_t code;  // the character's bytes
    bool underline;
    bool operator==(const CellKey&) const = default;
};
struct CellKeyHash {
    std::size_t operator()(const CellKey& k) const {
        return std::hash<const void*>()(k.font) ^ (std::size_t(k.code) * 2654435761u) ^ k.underline;
    }
};

// The cell is as large as the glyph surface (300 x 300) at most.
constexpr std::int32_t kSurface = 300;
// The cache is emptied when it grows past this many bytes of coverage.
constexpr std::size_t kCacheBytes = 16 << 20;

struct GlyphCache {
    std::unordered_map<CellKey, GlyphCell, CellKeyHash> cells;
    std::size_t bytes = 0;
};
thread_local GlyphCache t_cache;

GlyphCell Rasterise(font::FontHandle handle, const char* bytes, int length, bool underline) {
    GlyphCell cell;
    font::Glyph glyph;
    std::uint32_t codepoint = font::GbkToCodepoint(bytes, length);
    bool drawn = codepoint && font::RenderGlyph(handle, codepoint, &glyph);
    font::Metrics m = font::GetMetrics(handle);
    std::int32_t right = drawn ? glyph.left + glyph.width : 0;
    std::int32_t bottom = drawn ? glyph.top + glyph.height : 0;
    if (underline) {
        right = std::max(right, glyph.advance);
        bottom = std::max(bottom, m.underlineTop + m.underlineThickness);
    }
    cell.width = std::clamp(right, 0, kSurface);
    cell.height = std::clamp(bottom, 0, kSurface);
    cell.coverage.assign(std::size_t(cell.width) * cell.height, 0);
    for (std::int32_t r = std::max(0, glyph.top); r < std::min(bottom, cell.height); ++r) {
        std::int32_t gr = r - glyph.top;
        if (gr >= glyph.height) break;
        for (std::int32_t c = std::max(0, glyph.left); c < cell.width; ++c) {
            std::int32_t gc = c - glyph.left;
            if (gc >= glyph.width) break;
            cell.coverage[std::size_t(r) * cell.width + c] =
                glyph.coverage[std::size_t(gr) * glyph.width + gc];
        }
    }
    if (underline) {
        std::int32_t rowEnd = std::min(m.underlineTop + m.underlineThickness, cell.height);
        std::int32_t colEnd = std::min(glyph.advance, cell.width);
        for (std::int32_t r = m.underlineTop; r < rowEnd; ++r) {
            std::fill_n(cell.coverage.begin() + std::ptrdiff_t(r) * cell.width, colEnd, 255);
        }
    }
    cell.inkLeft = cell.width;
    for (std::int32_t r = 0; r < cell.height; ++r) {
        for (std::int32_t c = 0; c < cell.width; ++c) {
            if (!cell.coverage[std::size_t(r) * cell.width + c]) continue;
            cell.inkLeft = std::min(cell.inkLeft, c);
            cell.inkRight = std::max(cell.inkRight, c + 1);
        }
    }
    return cell;
}

const GlyphCell& CachedCell(font::FontHandle handle, const char* bytes, int length,
                            bool underline) {
    std::uint32_t code = static_cast<unsigned char>(bytes[0]);
    if (length == 2) code = code << 8 | static_cast<unsigned char>(bytes[1]);
    CellKey key{handle, code, underline};
    auto found = t_cache.cells.find(key);
    if (found != t_cache.cells.end()) return found->second;
    if (t_cache.bytes > kCacheBytes) ClearGlyphCache();
    GlyphCell cell = Rasterise(handle, bytes, length, underline);
    t_cache.bytes += cell.coverage.size() + sizeof(GlyphCell);
    return t_cache.cells.emplace(key, std::move(cell)).first->second;
}

// The drawing colour (COLORREF) as a pixel 0x00RRGGBB.
std::uint32_t ColorToPixel(std::uint32_t color) {
    return (color & 0xFF) << 16 | (color & 0xFF00) | ((color >> 16) & 0xFF);
}

// One pixel of colour (0x00RRGGBB) laid over t with coverage k: nothing for k = 0; colour with
// alpha k on a transparent pixel; otherwise each channel mixed by k / 256 and the larger alpha.
inline std::uint32_t BlendCoverage(std::uint32_t t, std::uint32_t k, std::uint32_t color) {
    if (!k) return t;
    std::uint32_t ta = t >> 24;
    if (ta == 0) return color | k << 24;
    // Red and blue side by side in 16-bit lanes: each product sum stays below 65536.
    std::uint32_t rb = ((color & 0xFF00FF) * k + (t & 0xFF00FF) * (255 - k)) >> 8 & 0xFF00FF;
    std::uint32_t g = (((color >> 8) & 255) * k + ((t >> 8) & 255) * (255 - k)) & 0xFF00;
    return rb | g | std::max(ta, k) << 24;
}

// Rows of coverage (rows of cols bytes, the rows stride bytes apart) laid over rows of target
// pixels (width pixels apart).
struct CoverageBlock {
    std::uint32_t* target;
    std::int32_t width;
    const std::uint8_t* coverage;
    std::int32_t stride;
    std::int32_t rows;
    std::int32_t cols;
};

#if defined(__x86_64__)
#define TAVO_TEXT_AVX2 __attribute__((target("avx2")))

// Eight pixels t under the coverage k8 (one byte each): the same arithmetic in 16-bit lanes.
TAVO_TEXT_AVX2 inline __m256i BlendCoverage8(__m256i t, std::uint64_t k8, __m256i colors) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i full = _mm256_set1_epi16(255);
    const __m256i alphaMask = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    // Each pixel's coverage byte copied into all four of its bytes.
    const __m256i spread = _mm256_setr_epi8(0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12, 0,
                                            0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12);
    const __m256i k = _mm256_shuffle_epi8(
        _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(static_cast<long long>(k8))), spread);
    const __m256i cLo = _mm256_unpacklo_epi8(colors, zero),
                  cHi = _mm256_unpackhi_epi8(colors, zero);
    const __m256i kLo = _mm256_unpacklo_epi8(k, zero), kHi = _mm256_unpackhi_epi8(k, zero);
    const __m256i tLo = _mm256_unpacklo_epi8(t, zero), tHi = _mm256_unpackhi_epi8(t, zero);
    const __m256i lo =
        _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(cLo, kLo),
                                           _mm256_mullo_epi16(tLo, _mm256_sub_epi16(full, kLo))),
                          8);
    const __m256i hi =
        _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(cHi, kHi),
                                           _mm256_mullo_epi16(tHi, _mm256_sub_epi16(full, kHi))),
                          8);
    const __m256i kAlpha = _mm256_and_si256(k, alphaMask);
    const __m256i tAlpha = _mm256_and_si256(t, alphaMask);
    const __m256i mixed =
        _mm256_or_si256(_mm256_andnot_si256(alphaMask, _mm256_packus_epi16(lo, hi)),
                        _mm256_max_epu8(tAlpha, kAlpha));
    // Transparent target pixels take the colour with alpha k; pixels with k = 0 stay.
    const __m256i onClear = _mm256_or_si256(_mm256_andnot_si256(alphaMask, colors), kAlpha);
    const __m256i out = _mm256_blendv_epi8(mixed, onClear, _mm256_cmpeq_epi32(tAlpha, zero));
    return _mm256_blendv_epi8(out, t, _mm256_cmpeq_epi32(kAlpha, zero));
}

// Eight pixels a step on processors with AVX2 (chosen at run time, as the blitter chooses its
// row writers); the last few pixels of a row through masked loads and stores.
TAVO_TEXT_AVX2 void BlendCoverageAvx2(const CoverageBlock& b, std::uint32_t color) {
    const __m256i colors = _mm256_set1_epi32(static_cast<int>(color));
    const std::int32_t tail = b.cols % 8, whole = b.cols - tail;
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i mask = _mm256_cmpgt_epi32(_mm256_set1_epi32(tail), lanes);
    for (std::int32_t r = 0; r < b.rows; ++r) {
        std::uint32_t* row = b.target + std::size_t(r) * b.width;
        const std::uint8_t* coverage = b.coverage + std::size_t(r) * b.stride;
        for (std::int32_t c = 0; c < whole; c += 8) {
            std::uint64_t k8;
            std::memcpy(&k8, coverage + c, 8);
            if (!k8) continue;  // the empty parts of a glyph cost one test
            auto* p = reinterpret_cast<__m256i*>(row + c);
            _mm256_storeu_si256(p, BlendCoverage8(_mm256_loadu_si256(p), k8, colors));
        }
        if (!tail) continue;
        std::uint64_t k8 = 0;
        std::memcpy(&k8, coverage + whole, static_cast<std::size_t>(tail));
        if (!k8) continue;
        auto* p = reinterpret_cast<int*>(row + whole);
        _mm256_maskstore_epi32(p, mask, BlendCoverage8(_mm256_maskload_epi32(p, mask), k8, colors));
    }
}

bool HasAvx2() {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
}
#endif

void BlendCoverageBlock(const CoverageBlock& b, std::uint32_t color) {
#if defined(__x86_64__)
    if (HasAvx2()) return BlendCoverageAvx2(b, color);
#endif
    for (std::int32_t r = 0; r < b.rows; ++r) {
        std::uint32_t* row = b.target + std::size_t(r) * b.width;
        const std::uint8_t* coverage = b.coverage + std::size_t(r) * b.stride;
        for (std::int32_t c = 0; c < b.cols; ++c)
            row[c] = BlendCoverage(row[c], coverage[c], color);
    }
}

}  // namespace

void ClearGlyphCache() {
    t_cache.cells.clear();
    t_cache.bytes = 0;
}

TextRenderer::TextRenderer() {
    Create();
}

TextRenderer::~TextRenderer() {
    Destroy();
}

int TextRenderer::Create() {
    // The glyph surface is the cache's cell; the font engine needs no device context.
    m_nMaxSize = kSurface;
    m_style.color = 0xff7d327d;
    m_style.pitch = 0;
    m_style.rowSpace = 0;
    ClearLinks();
    m_lineStartStyle = TextStyle{};
    return 0;
}

void TextRenderer::Destroy() {
    m_hFont = nullptr;  // fonts are shared handles of the platform
}

void TextRenderer::SetFont(std::int32_t size, std::int32_t weight, const char* face,
                           std::uint32_t italic, std::uint32_t underline) {
    std::string name = face ? face : "";  // face may be this renderer's own style field
    if (m_hFont && size == m_style.size && weight == m_style.weight && italic == m_style.italic &&
        underline == m_style.underline && name == m_style.face) {
        return;
    }
    m_hFont = nullptr;
    m_style.size = m_style.fullAdvance = std::min(size, m_nMaxSize);
    m_style.weight = weight;
    m_style.italic = italic;
    m_style.underline = underline;
    GbkCopy(m_style.face, sizeof(m_style.face), name.c_str());  // at most 31 bytes
    m_hFont = font::OpenFont(m_style.face, m_style.size, weight, italic != 0);
    UpdateAdvance();
}

void TextRenderer::SetFontSize(std::int32_t size) {
    SetFont(size, m_style.weight, m_style.face, 0, 0);
}

void TextRenderer::SetColor(std::uint32_t color) {
    m_style.color = color;
    m_dwColor = color;
}

void TextRenderer::SetStyle(const TextStyle& style) {
    TextStyle copy = style;  // style may be one of this renderer's own records
    SetFont(copy.size, copy.weight, copy.face, copy.italic, copy.underline);
    SetColor(copy.color);
    m_style = copy;
    m_style.face[sizeof(m_style.face) - 1] = 0;
}

void TextRenderer::GetStyle(TextStyle& out) const {
    out = m_style;
}

void TextRenderer::UpdateAdvance() {
    m_style.fullAdvance = m_style.size;
    m_nHalfAdvance = (m_style.size + 1) / 2;
}

void TextRenderer::ClearLinks() {
    m_links.clear();
    m_nLinkMarker = -1;
}

void TextRenderer::BeginLine() {
    m_nLineStartPos = m_nTextPos;
    m_bDrawn = 0;
    m_lineStartStyle = m_style;
    m_bLineHasGlyph = false;
}

void TextRenderer::RewindLine() {
    m_nTextPos = m_nLineStartPos;
    m_x = m_nLineStartX;
    SetStyle(m_lineStartStyle);
    m_bLineHasGlyph = false;
}

void TextRenderer::NewLine() {
    if (m_bMeasure) {
        m_nLineTop += m_style.rowSpace + m_nLineHeight;
        m_x = m_nLineStartX = m_style.leftMargin;
        m_nLineHeight = 1;
        m_nLineBottom = m_nLineTop + 1;
    } else if (!m_bDrawn) {
        // The line has been measured: lay it out again and draw it on its bottom row.
        m_bDrawn = 1;
        RewindLine();
        return;
    } else {
        m_nLineTop += m_style.rowSpace + m_nLineHeight;
        m_x = m_nLineStartX = m_style.leftMargin;
        m_nLineHeight = m_style.size;
        m_nLineBottom = m_nLineTop + m_style.size;
    }
    BeginLine();
}

void TextRenderer::DrawText(std::uint32_t* pixels, std::int32_t width, std::int32_t height,
                            std::int32_t x, std::int32_t y, const char* text, std::uint32_t) {
    if (m_style.size >= 300) return;
    if (!text) text = "";
    m_pTarget = pixels;
    m_nTargetWidth = width;
    m_nTargetHeight = height;
    m_pText = text;
    m_x = x;
    m_nTextPos = 0;
    m_nWidestX = 0;
    m_nFinalBottom = 0;
    m_saved = m_style;
    m_nLineTop = y;
    UpdateAdvance();
    m_dwColor = m_style.color;
    if (std::int64_t{y} + m_style.size > height) {
        m_style = m_saved;
        return;
    }
    if (m_style.leftMargin >= 1 && x < m_style.leftMargin) m_x = m_style.leftMargin;
    m_nLineStartX = m_x;
    m_nLineBottom = m_nLineTop + 1;
    m_nLineHeight = 1;
    BeginLine();

    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    const std::uint32_t length = static_cast<std::uint32_t>(std::strlen(text));
    bool inWord = false;  // the glyph before was a Latin letter or digit
    while (m_nTextPos < length) {
        unsigned char c = bytes[m_nTextPos];
        if (c == '<') {
            // A tag: up to 256 bytes are searched for its end; a 0 byte ends the search.
            std::uint32_t j = 0;
            while (j < 256 && bytes[m_nTextPos + 1 + j] && bytes[m_nTextPos + 1 + j] != '>')
                ++j;
            if (j < 256 && bytes[m_nTextPos + 1 + j] == '>' && j >= 1 &&
                ParseTag(text + m_nTextPos + 1, j)) {
                m_nTextPos += j + 2;
                if (m_x >= m_nTargetWidth - m_style.rightMargin ||
                    (m_nTextPos >= length && !m_bMeasure && !m_bDrawn)) {
                    NewLine();
                }
                continue;
            }
            // Otherwise "<" is an ordinary character.
        }
        bool wide = c >= 0x81;
        std::int32_t need = wide ? m_style.fullAdvance : m_nHalfAdvance;
        std::int32_t pitch = wide ? 2 * m_style.pitch : m_style.pitch;
        // A run of Latin letters and digits is one word: when it does not fit the rest of a
        // line that holds something, but fits a line of its own, the line breaks before it.
        const bool word = !wide && std::isalnum(c);
        if (word && !inWord && m_bLineHasGlyph && m_style.wrap) {
            std::int32_t n = 0;
            while (m_nTextPos + n < length && std::isalnum(bytes[m_nTextPos + n]))
                ++n;
            const std::int64_t run = std::int64_t{n} * m_nHalfAdvance + std::int64_t{n - 1} * pitch;
            const std::int64_t right = m_nTargetWidth - m_style.rightMargin;
            if (run <= right - m_style.leftMargin && m_x + pitch + run > right)
                need = static_cast<std::int32_t>(run);
        }
        if (std::int64_t{m_x} + pitch + need > m_nTargetWidth - m_style.rightMargin) {
            // The line is full. A line that holds no character and starts no further right
            // than a new line would cannot take this one on any line: the text ends (this also
            // ends texts whose lines never move down). A line that starts right of the left
            // margin moves its first character to the next line.
            if (!m_bLineHasGlyph && m_nLineStartX <= m_style.leftMargin) break;
            if (!m_bMeasure && !m_bDrawn) {
                NewLine();  // draw the line before deciding how to go on
                continue;
            }
            if (m_style.wrap == 0) break;
            if (m_bDrawn &&
                std::int64_t{m_style.rowSpace} + m_nLineHeight + m_nLineTop + m_style.size >
                    m_nTargetHeight) {
                break;
            }
            NewLine();
            if (std::int64_t{m_x} + need > m_nTargetWidth) break;
            continue;
        }
        if (m_x != m_nLineStartX) m_x += pitch;
        m_bLineHasGlyph = true;
        inWord = word;
        DrawGlyph(wide ? 2 : 1, m_nLineBottom - m_style.size);
        if (wide) ++m_nTextPos;
        m_nWidestX = std::max(m_nWidestX, m_x + m_style.rightMargin);
        ++m_nTextPos;
        // A lead byte before the terminator steps past the end: that still ends the text.
        if (m_nTextPos >= length && !m_bDrawn && !m_bMeasure) NewLine();
    }
    if (m_nTextPos >= length) {
        m_nFinalBottom = m_nLineBottom;
        return;
    }
    // Stopped: the style goes back to the one from before the text, with its font.
    SetStyle(m_saved);
}

void TextRenderer::MeasureText(std::int32_t x, std::int32_t y, const char* text,
                               std::int32_t* width, std::int32_t* height) {
    if (m_style.size >= 300) {  // nothing can be laid out at that size
        *width = 0;
        *height = 0;
        return;
    }
    m_bMeasure = 1;
    DrawText(nullptr, 9999999, 999999, x, y, text, 0);
    m_nFinalBottom = m_nLineBottom;
    m_bMeasure = 0;
    *width = m_nWidestX;
    *height = m_nFinalBottom;
}

void TextRenderer::DrawGlyph(int bytes, std::int32_t top) {
    std::int32_t advance = bytes == 1 ? m_nHalfAdvance : m_style.fullAdvance;
    if (std::int64_t{m_x} + advance >= m_nTargetWidth) advance = m_nTargetWidth - m_x;
    if (advance <= 0) return;
    if (m_style.size > m_nLineHeight) {
        m_nLineHeight = m_style.size;
        m_nLineBottom = m_nLineTop + m_style.size;
    }
    // Glyphs left of the margin or of the target, or above it, are laid out but not drawn.
    if (m_bDrawn && m_pTarget && m_x >= m_style.leftMargin && m_x >= 0 && top >= 0) {
        BlendGlyph(bytes, top, advance);
    }
    m_x += advance;
}

void TextRenderer::BlendGlyph(int bytes, std::int32_t top, std::int32_t advance) {
    if (!m_hFont) return;
    const GlyphCell& cell =
        CachedCell(m_hFont, m_pText + m_nTextPos, bytes, m_style.underline != 0);
    std::uint32_t color = ColorToPixel(m_dwColor);
    std::int32_t rows = std::min({m_style.size, m_nTargetHeight - top, cell.height});
    std::int32_t cols = std::min(advance, cell.width);
    std::int32_t from = 0;  // the cell's first column drawn
    std::int32_t x = m_x;
    if (bytes == 1 && cell.inkRight > cell.inkLeft) {
        // A half-width glyph of a proportional font stands in the middle of its cell, so that
        // narrow and wide letters keep even gaps.
        // Ink wider than the cell keeps its middle columns: no glyph reaches into the next.
        const std::int32_t ink = cell.inkRight - cell.inkLeft;
        from = cell.inkLeft + std::max(0, (ink - advance) / 2);
        cols = std::min(ink, advance);
        x = m_x + (advance - cols) / 2;
    }
    if (rows <= 0 || cols <= 0) return;
    // rows and cols lie inside the cell, so each row of coverage is read as it is stored.
    BlendCoverageBlock({m_pTarget + std::size_t(top) * m_nTargetWidth + x, m_nTargetWidth,
                        cell.coverage.data() + from, cell.width, rows, cols},
                       color);
}

bool TextRenderer::ParseTag(const char* content, std::size_t length) {
    std::string tag(content, std::min<std::size_t>(length, 255));
    StrLowerAscii(tag.data());
    std::size_t start = tag.find_first_not_of(' ');
    std::string head = start == std::string::npos ? std::string()
                                                  : tag.substr(start, tag.find(':', start) - start);
    if (head == "script") {
        m_links.push_back(tag);
        m_nLinkMarker = 0;
        return true;
    }
    if (head == "//") return true;

    bool first = true;
    std::size_t pos = 0;
    while (true) {
        while (pos < tag.size() && (tag[pos] == ' ' || tag[pos] == ';'))
            ++pos;
        if (pos >= tag.size()) break;
        std::size_t nameEnd = tag.find_first_of("=;", pos);
        if (nameEnd == std::string::npos) nameEnd = tag.size();
        std::string name = tag.substr(pos, nameEnd - pos);
        pos = nameEnd;
        while (pos < tag.size() && (tag[pos] == '=' || tag[pos] == ' '))
            ++pos;
        std::size_t valueEnd = std::min(tag.find(';', pos), tag.size());
        std::string value = tag.substr(pos, valueEnd - pos);
        pos = valueEnd;
        if (!ApplyTag(name, value)) return !first;
        first = false;
    }
    return !first;
}

bool TextRenderer::ApplyTag(const std::string& name, const std::string& value) {
    std::int32_t n = StringToInt(value.c_str());
    TextStyle& s = m_style;
    // Tags that keep the weight pass the current one (never the size in its place).
    if (name == "color" || name == "c") {
        m_saved.color = s.color;
        SetColor(static_cast<std::uint32_t>(n));
    } else if (name == "rgb") {
        std::vector<std::string> items;
        if (SplitList(value.c_str(), items) != 3) return false;
        m_saved.color = s.color;
        SetColor((StringToInt(items[0].c_str()) & 255) |
                 (StringToInt(items[1].c_str()) & 255) << 8 |
                 (StringToInt(items[2].c_str()) & 255) << 16);
    } else if (name == "/color") {
        SetColor(m_saved.color);
    } else if (name == "size") {
        SetFontSize(n);
    } else if (name == "/size") {
        SetFontSize(m_saved.size);
    } else if (name == "fontname") {
        SetFont(s.size, s.weight, StripQuotes(value.c_str()).c_str(), 0, 0);
    } else if (name == "/fontname") {
        SetFont(s.size, s.weight, m_saved.face, 0, 0);
    } else if (name == "bold") {
        SetFont(s.size, value.empty() ? 700 : n, s.face, 0, 0);
    } else if (name == "/bold") {
        SetFont(s.size, m_saved.weight, s.face, 0, 0);
    } else if (name == "underline" || name == "/underline") {
        SetFont(s.size, s.weight, s.face, s.italic, name[0] != '/');
    } else if (name == "italic" || name == "/italic") {
        SetFont(s.size, s.weight, s.face, name[0] != '/', s.underline);
    } else if (name == "rowspace") {
        s.rowSpace = n;
    } else if (name == "/rowspace") {
        s.rowSpace = m_saved.rowSpace;
    } else if (name == "pitch") {
        s.pitch = n;
    } else if (name == "/pitch") {
        s.pitch = m_saved.pitch;
    } else if (name == "rightmargin") {
        s.rightMargin = n;
    } else if (name == "/rightmargin") {
        s.rightMargin = m_saved.rightMargin;
    } else if (name == "leftmargin") {
        s.leftMargin = n;
        m_nLineStartX = std::max(m_nLineStartX, n);
    } else if (name == "/leftmargin") {
        s.leftMargin = m_saved.leftMargin;
    } else if (name == "break") {
        m_x = m_nTargetWidth - s.rightMargin;
    } else {
        return false;
    }
    return true;
}
