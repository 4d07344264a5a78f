// GDI text: fonts by face name (platform/font), TextOut, DrawText and text measurement.
// Strings are GBK; each character is drawn from the face that platform/font matches to the
// font's face name, with grey-level edges.
#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/font/font.h"
#include "platform/ui/gdi_internal.h"
#include "platform/ui/text_internal.h"
#include "platform/win/gbk.h"

using namespace tavo::gdi;

namespace {

// Draws and measures GBK text in a device context. Every entry point resolves the DC's font into a
// Face, then splits the bytes into characters and looks up their glyphs in a cache shared by all
// DCs and guarded by one lock. Measuring sums glyph advances. Drawing first builds an unturned
// coverage map of one line, sized by that same sum, and then blends it into the DC's surface,
// turning it and clipping it on the way. DrawTextA adds prefix stripping, line breaking, ellipsis
// and alignment on top, handing over one line at a time.
struct Face {
    font::FontHandle handle = nullptr;
    int pixelHeight = 12;
    // Rows count down from the top of the text cell, for the ascent and for the underline alike.
    int ascent = 10;
    int underlineTop = 11;
    int underlineRows = 1;
    bool underline = false;
    bool strike = false;
    // Tenths of a degree, counter-clockwise; FaceOf brings it into 0..3599.
    int escapement = 0;
};

// With no font selected, lf stays zeroed, so the zero height and weight fall through to 12 pixels
// and FW_NORMAL.
Face FaceOf(Dc& dc) {
    Face f;
    LOGFONTA lf{};
    if (Font* font = GetFont(dc.font)) lf = font->lf;
    int h = lf.lfHeight;
    // The sign is dropped, so -16 and 16 both give a 16-pixel cell.
    if (h < 0) h = -h;
    if (h == 0) h = 12;
    h = std::min(h, 1000);
    f.pixelHeight = h;
    f.handle =
        font::OpenFont(lf.lfFaceName, h, lf.lfWeight ? lf.lfWeight : FW_NORMAL, lf.lfItalic != 0);
    if (f.handle) {
        font::Metrics m = font::GetMetrics(f.handle);
        f.ascent = m.ascent;
        f.underlineTop = m.underlineTop;
        f.underlineRows = std::max(1, m.underlineThickness);
    } else {
        // Without a face the proportions are estimated: a height of 12 gives ascent 12 * 7 / 8 =
        // 10 and an underline at row 11, one row thick by the field's default.
        f.ascent = h * 7 / 8;
        f.underlineTop = f.ascent + 1;
    }
    f.underline = lf.lfUnderline != 0;
    f.strike = lf.lfStrikeOut != 0;
    // The remainder of a negative angle is negative in C++, hence the second step: -900 becomes
    // 2700, which Turn and Composite can match in their switches.
    f.escapement = ((lf.lfEscapement % 3600) + 3600) % 3600;
    return f;
}

// Glyphs are kept once drawn (bounded: the cache is emptied when it grows too large).
std::mutex g_glyphLock;
std::map<std::pair<font::FontHandle, std::uint32_t>, font::Glyph> g_glyphs;

// The result refers to the cache's own entry. Adding further glyphs leaves it valid, as std::map
// does not move its nodes, but emptying the map ends it, so a caller should not hold it across
// other lookups.
const font::Glyph& GlyphOf(const Face& f, std::uint32_t cp) {
    static const font::Glyph empty;
    std::lock_guard<std::mutex> g(g_glyphLock);
    auto key = std::make_pair(f.handle, cp);
    auto it = g_glyphs.find(key);
    if (it != g_glyphs.end()) return it->second;
    if (g_glyphs.size() > 20000) g_glyphs.clear();
    font::Glyph glyph;
    if (!f.handle || !font::RenderGlyph(f.handle, cp, &glyph)) {
        // A glyph that cannot be drawn becomes one without coverage that still takes up room: half
        // the height, rounded up, for ASCII and the full height for the rest. It is cached too, so
        // the failed rendering is not tried again on each use.
        glyph = font::Glyph{};
        glyph.advance = cp < 0x80 ? (f.pixelHeight + 1) / 2 : f.pixelHeight;
    }
    return g_glyphs.emplace(key, std::move(glyph)).first->second;
}

struct Char {
    std::uint32_t cp;
    std::size_t offset;  // of its first byte
    std::size_t bytes;
};

// Keeps each character's byte position, so that Wrap and Ellipsize can cut the original GBK string
// without splitting a double-byte character.
std::vector<Char> Chars(const char* text, std::size_t len) {
    std::vector<Char> out;
    std::size_t i = 0;
    while (i < len) {
        std::size_t n = GbkCharLengthAt(std::string_view(text, len), i);
        if (n == 0) break;
        std::uint32_t cp = n == 1 ? static_cast<unsigned char>(text[i])
                                  : font::GbkToCodepoint(text + i, static_cast<int>(n));
        // A code of zero, whether from a NUL byte or a failed conversion, is measured and drawn as
        // a question mark.
        if (cp == 0) cp = '?';
        out.push_back(Char{cp, i, n});
        i += n;
    }
    return out;
}

int Advance(const Face& f, std::uint32_t cp) {
    // A tab is eight blanks wide wherever it stands; there are no tab stops. Render must step by
    // this same function, or drawn text would drift from its measured width.
    if (cp == '\t') return GlyphOf(f, ' ').advance * 8;
    return GlyphOf(f, cp).advance;
}

int Width(const Face& f, const char* text, std::size_t len) {
    int w = 0;
    for (const Char& c : Chars(text, len))
        w += Advance(f, c.cp);
    return w;
}

// Coverage of one line of text: width = its advance, height = the cell's.
struct Coverage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> alpha;
};

// The map does not depend on the escapement; turning is left to Composite. Parts of a glyph that
// reach outside the line's advance or cell are cut off.
Coverage Render(const Face& f, const char* text, std::size_t len) {
    Coverage c;
    c.width = Width(f, text, len);
    c.height = f.pixelHeight;
    c.alpha.assign(static_cast<std::size_t>(c.width) * c.height, 0);
    int x = 0;
    for (const Char& ch : Chars(text, len)) {
        const font::Glyph& g = GlyphOf(f, ch.cp == '\t' ? ' ' : ch.cp);
        for (int gy = 0; gy < g.height; ++gy) {
            int y = g.top + gy;
            if (y < 0 || y >= c.height) continue;
            for (int gx = 0; gx < g.width; ++gx) {
                int px = x + g.left + gx;
                if (px < 0 || px >= c.width) continue;
                std::uint8_t& a = c.alpha[static_cast<std::size_t>(y) * c.width + px];
                // Neighbouring glyphs may overlap where one has a negative left offset; taking the
                // maximum stops the later one from erasing the earlier one's edge.
                a = std::max(a, g.coverage[static_cast<std::size_t>(gy) * g.width + gx]);
            }
        }
        x += Advance(f, ch.cp);
    }
    auto line = [&](int top, int rows) {
        for (int y = top; y < top + rows && y < c.height; ++y) {
            if (y < 0) continue;
            std::fill_n(&c.alpha[static_cast<std::size_t>(y) * c.width], c.width, 255);
        }
    };
    if (f.underline) line(f.underlineTop, f.underlineRows);
    // With an ascent of 10 and a height of 12 the strike line starts at row 10 - 4 = 6, and it is
    // as thick as the underline.
    if (f.strike) line(f.ascent - f.pixelHeight / 3, f.underlineRows);
    return c;
}

// Maps a point of the unturned text box (u along the text, v down) to the DC.
POINT Turn(int escapement, int x, int y, int u, int v) {
    // Only quarter turns are handled; another angle, such as 450, is drawn level. Composite holds
    // the inverse of these cases, so the two switches must change together.
    switch (escapement) {
        case 900:
            return POINT{x + v, y - u};
        case 1800:
            return POINT{x - u, y - v};
        case 2700:
            return POINT{x - v, y + u};
        default:
            return POINT{x + u, y + v};
    }
}

// Draws the coverage at (x, y) in the DC's text colour, over an opaque background cell when
// the DC's background mode asks for it; limit (when not null) clips further.
void Composite(Dc& dc, const Face& f, const Coverage& c, int x, int y, const RECT* limit) {
    Surface* s = TargetOf(dc);
    if (!s || c.width <= 0) return;
    POINT a = Turn(f.escapement, x, y, 0, 0);
    POINT b = Turn(f.escapement, x, y, c.width, c.height);
    // Turning swaps which corner is the lesser one. At 900 with x = 100, y = 50 and a 30 by 12
    // line, the corners are (100, 50) and (112, 20), so the box spans 100..112 by 20..50.
    RECT box{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
    if (limit) {
        box.left = std::max(box.left, limit->left);
        box.top = std::max(box.top, limit->top);
        box.right = std::min(box.right, limit->right);
        box.bottom = std::min(box.bottom, limit->bottom);
    }
    std::vector<RECT> clip = ClipRects(dc, box);
    if (clip.empty()) return;
    std::uint32_t fg = PixelFor(dc, dc.textColor);
    std::uint32_t bg = PixelFor(dc, dc.bkColor);
    bool opaque = dc.bkMode == OPAQUE;
    bool mono = IsMono(dc);
    for (const RECT& r : clip) {
        for (int py = r.top; py < r.bottom; ++py) {
            std::uint32_t* row = s->Row(py);
            for (int px = r.left; px < r.right; ++px) {
                // The box point of this pixel (the inverse of Turn).
                int u, v;
                switch (f.escapement) {
                    case 900:
                        // The extra 1 is there because the box excludes its bottom row: with y =
                        // 50 the lowest row, 49, gives u = 0, and row 20 gives u = 29 for a width
                        // of 30.
                        u = y - py - 1;
                        v = px - x;
                        break;
                    case 1800:
                        u = x - px - 1;
                        v = y - py - 1;
                        break;
                    case 2700:
                        u = py - y;
                        v = x - px - 1;
                        break;
                    default:
                        u = px - x;
                        v = py - y;
                        break;
                }
                if (u < 0 || v < 0 || u >= c.width || v >= c.height) continue;
                std::uint32_t cov = c.alpha[static_cast<std::size_t>(v) * c.width + u];
                std::uint32_t under = opaque ? bg : row[px];
                if (mono) {
                    // A mono surface has no grey levels, so coverage is cut at the halfway point.
                    row[px] = cov >= 128 ? fg : under;
                    continue;
                }
                // In transparent mode an uncovered pixel is not written at all.
                if (cov == 0) {
                    if (opaque) row[px] = bg;
                    continue;
                }
                std::uint32_t out = 0;
                for (int sh = 0; sh <= 16; sh += 8) {
                    std::uint32_t cf = (fg >> sh) & 0xFF, cu = (under >> sh) & 0xFF;
                    // Blends each 8-bit channel, with 127 added to round to nearest: black at
                    // coverage 128 over white gives (0 + 255 * 127 + 127) / 255 = 127. Coverage
                    // 255 gives exactly the text colour.
                    out |= ((cf * cov + cu * (255 - cov) + 127) / 255) << sh;
                }
                row[px] = out;
            }
        }
        Touch(dc, r);
    }
}

// Text without its '&' prefixes ("&&" stays one '&').
std::string StripPrefix(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // A '&' at the very end has nothing to mark and is kept. Going byte by byte works in GBK
        // because '&' is below the range of second bytes.
        if (s[i] == '&' && i + 1 < s.size()) {
            ++i;
        }
        out.push_back(s[i]);
    }
    return out;
}

// Breaks a paragraph so that each line fits width (tavo::text::LineStarts); a word longer than
// the width is cut. Blanks at the ends of lines go.
std::vector<std::string> Wrap(const Face& f, const std::string& para, int width) {
    std::vector<Char> chars = Chars(para.data(), para.size());
    std::vector<tavo::text::BreakChar> breaks;
    breaks.reserve(chars.size());
    for (const Char& c : chars)
        breaks.push_back({static_cast<char32_t>(c.cp), Advance(f, c.cp)});
    const std::vector<std::size_t> starts =
        tavo::text::LineStarts(breaks, width, tavo::text::LineFill::kWholePhrases);
    std::vector<std::string> lines;
    for (std::size_t k = 0; k < starts.size(); ++k) {
        std::size_t first = starts[k];
        const std::size_t next = k + 1 < starts.size() ? starts[k + 1] : chars.size();
        // A start index equal to the character count has no Char to read, so the end of the
        // paragraph stands in for it.
        std::size_t from = first < chars.size() ? chars[first].offset : para.size();
        std::size_t to = next < chars.size() ? chars[next].offset : para.size();
        std::string line = para.substr(from, to - from);
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        lines.push_back(line);
    }
    // An empty paragraph still takes up one line, which keeps blank lines in DrawTextA's output.
    if (lines.empty()) lines.emplace_back();
    return lines;
}

std::string Ellipsize(const Face& f, const std::string& line, int width) {
    if (Width(f, line.data(), line.size()) <= width) return line;
    int dots = Width(f, "...", 3);
    std::string out;
    int w = 0;
    for (const Char& c : Chars(line.data(), line.size())) {
        int adv = Advance(f, c.cp);
        // Room for the dots is reserved before each character. With width 50, characters of 6 and
        // dots of 18, five characters fit (30 + 18 = 48) and a sixth would need 54. If not even
        // the dots fit, they are returned alone and exceed the width.
        if (w + adv + dots > width) break;
        out.append(line, c.offset, c.bytes);
        w += adv;
    }
    return out + "...";
}

}  // namespace

BOOL TextOutA(HDC h, int x, int y, LPCSTR text, int length) {
    Dc* dc = GetDc(h);
    if (!dc || !text || length < 0) return FALSE;
    Face f = FaceOf(*dc);
    Coverage c = Render(f, text, static_cast<std::size_t>(length));
    // The point (x, y) is the top left of the unturned cell, not the baseline, and turned text
    // pivots around it.
    Composite(*dc, f, c, x, y, nullptr);
    return TRUE;
}

BOOL GetTextExtentPoint32A(HDC h, LPCSTR text, int length, SIZE* out) {
    Dc* dc = GetDc(h);
    if (!dc || !out || length < 0 || (!text && length > 0)) return FALSE;
    Face f = FaceOf(*dc);
    // Null text is accepted when the length is 0, giving width 0 and the font's height. The size
    // is that of the unturned line, whatever the escapement.
    out->cx = length > 0 ? Width(f, text, static_cast<std::size_t>(length)) : 0;
    out->cy = f.pixelHeight;
    return TRUE;
}

BOOL GetTextMetricsA(HDC h, TEXTMETRICA* tm) {
    Dc* dc = GetDc(h);
    if (!dc || !tm) return FALSE;
    Face f = FaceOf(*dc);
    LOGFONTA lf{};
    if (Font* font = GetFont(dc->font)) lf = font->lf;
    // Members not assigned below read as zero.
    std::memset(tm, 0, sizeof *tm);
    tm->tmHeight = f.pixelHeight;
    tm->tmAscent = f.ascent;
    // Descent is whatever the ascent leaves, so the two always add up to tmHeight.
    tm->tmDescent = f.pixelHeight - f.ascent;
    tm->tmAveCharWidth = std::max(1, Advance(f, 'x'));
    tm->tmMaxCharWidth = std::max(tm->tmAveCharWidth, static_cast<LONG>(f.pixelHeight));
    tm->tmWeight = lf.lfWeight ? lf.lfWeight : FW_NORMAL;
    tm->tmDigitizedAspectX = tm->tmDigitizedAspectY = 96;
    tm->tmFirstChar = 0x20;
    tm->tmLastChar = 0xFF;
    tm->tmDefaultChar = '?';
    tm->tmBreakChar = ' ';
    tm->tmItalic = lf.lfItalic;
    tm->tmUnderlined = lf.lfUnderline;
    tm->tmPitchAndFamily = lf.lfPitchAndFamily;
    tm->tmCharSet = lf.lfCharSet;
    return TRUE;
}

int DrawTextA(HDC h, LPCSTR text, int length, LPRECT r, UINT format) {
    Dc* dc = GetDc(h);
    if (!dc || !text || !r) return 0;
    std::string all = length < 0 ? std::string(text) : std::string(text, length);
    // Prefixes go before any measuring, so they count neither towards wrapping nor towards
    // alignment.
    if (!(format & DT_NOPREFIX)) all = StripPrefix(all);
    Face f = FaceOf(*dc);
    int lineHeight = f.pixelHeight;
    int width = r->right - r->left;
    std::vector<std::string> lines;
    // Single-line mode wins over DT_WORDBREAK: line breaks are dropped and the text is not
    // wrapped.
    if (format & DT_SINGLELINE) {
        std::string one;
        for (char ch : all) {
            if (ch != '\r' && ch != '\n') one.push_back(ch);
        }
        lines.push_back(one);
    } else {
        std::size_t i = 0;
        while (true) {
            std::size_t j = all.find_first_of("\r\n", i);
            std::string para = all.substr(i, j == std::string::npos ? std::string::npos : j - i);
            if (format & DT_WORDBREAK) {
                for (std::string& l : Wrap(f, para, width))
                    lines.push_back(std::move(l));
            } else {
                lines.push_back(para);
            }
            if (j == std::string::npos) break;
            // "\r\n" counts as one break, a lone '\r' or '\n' as one each. "a\n\nb" gives three
            // lines, while a break at the very end adds none; empty text still gives one empty
            // line.
            i = j + ((all[j] == '\r' && j + 1 < all.size() && all[j + 1] == '\n') ? 2 : 1);
            if (i >= all.size()) break;
        }
    }
    if (format & DT_END_ELLIPSIS) {
        for (std::string& l : lines)
            l = Ellipsize(f, l, width);
    }
    int maxWidth = 0;
    for (const std::string& l : lines)
        maxWidth = std::max(maxWidth, Width(f, l.data(), l.size()));
    int total = lineHeight * static_cast<int>(lines.size());
    // Only the right and bottom edges change and nothing is drawn. Wrapping and ellipsis have
    // already used the width passed in, so the caller must set it beforehand.
    if (format & DT_CALCRECT) {
        r->right = r->left + maxWidth;
        r->bottom = r->top + total;
        return total;
    }
    int top = r->top;
    if (format & DT_SINGLELINE) {
        // Vertical alignment applies to single lines only: a 12-pixel line in a 30-pixel rectangle
        // starts 9 below its top. DT_BOTTOM, tested later, wins if both are set.
        if (format & DT_VCENTER) top = r->top + (r->bottom - r->top - lineHeight) / 2;
        if (format & DT_BOTTOM) top = r->bottom - lineHeight;
    }
    const RECT* limit = (format & DT_NOCLIP) ? nullptr : r;
    int y = top;
    for (const std::string& l : lines) {
        int w = Width(f, l.data(), l.size());
        int x = r->left;
        // A line wider than the rectangle gets a negative offset and sticks out on both sides; the
        // limit then trims it unless DT_NOCLIP is set.
        if (format & DT_CENTER) x = r->left + (width - w) / 2;
        if (format & DT_RIGHT) x = r->right - w;
        Coverage c = Render(f, l.data(), l.size());
        Face flat = f;
        flat.escapement = 0;  // DrawText lays lines out horizontally
        Composite(*dc, flat, c, x, y, limit);
        y += lineHeight;
    }
    // For a centred or bottom-aligned single line the result is the distance from the rectangle's
    // top to the text's lower edge, 9 + 12 = 21 in the case above; otherwise it is the height of
    // all lines.
    return (format & (DT_VCENTER | DT_BOTTOM)) && (format & DT_SINGLELINE)
               ? top - r->top + lineHeight
               : total;
}
