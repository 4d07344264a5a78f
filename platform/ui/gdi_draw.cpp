// GDI drawing: fills, lines, shapes, polygons and the block transfers with raster operations.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/ui/gdi_internal.h"
#include "platform/ui/region.h"

using namespace tavo::gdi;

namespace {

// A brush handle may also be a system colour index + 1, as window classes use them.
bool BrushPixel(Dc& dc, HBRUSH h, std::uint32_t& out) {
    // Values 1 to 31 are taken as colour index plus one before any handle lookup: 16 becomes index
    // 15, COLOR_BTNFACE.
    auto v = reinterpret_cast<UINT_PTR>(h);
    if (v >= 1 && v <= 31) {
        out = PixelFor(dc, GetSysColor(static_cast<int>(v - 1)));
        return true;
    }
    Brush* b = GetBrush(h);
    // False tells the caller to paint nothing. The output is left untouched, which PatternPixel
    // relies on for its default.
    if (!b || b->hollow) return false;
    out = PixelFor(dc, b->color);
    return true;
}

// When this returns false neither the pixel nor the width has been written, so callers must check
// the result before reading them.
bool PenPixel(Dc& dc, std::uint32_t& out, int& width) {
    Pen* p = GetPen(dc.pen);
    if (!p || p->style == PS_NULL) return false;
    out = PixelFor(dc, p->color);
    width = p->width;
    return true;
}

// Sets one pixel through the DC's clipping.
void Plot(Dc& dc, int x, int y, std::uint32_t px) {
    FillPixels(dc, RECT{x, y, x + 1, y + 1}, px);
}

// The three-operand raster operation (pattern, source, destination) on 24-bit pixels.
std::uint32_t ApplyRop(std::uint8_t rop3, std::uint32_t p, std::uint32_t s, std::uint32_t d) {
    // The common codes are answered directly; the rest go through the general loop, which would
    // give the same results for them. Inverted values are masked because ~ would also set the
    // unused top byte.
    switch (rop3) {
        case 0xCC:
            return s;
        case 0x88:
            return s & d;
        case 0xEE:
            return s | d;
        case 0x66:
            return s ^ d;
        case 0xF0:
            return p;
        case 0x00:
            return 0;
        case 0xFF:
            return 0xFFFFFF;
        case 0x55:
            return ~d & 0xFFFFFF;
        case 0x33:
            return ~s & 0xFFFFFF;
        case 0x5A:
            return p ^ d;
        default:
            break;
    }
    std::uint32_t r = 0;
    for (int i = 0; i < 8; ++i) {
        // Bit i of the code is the result for one combination of inputs: 4 stands for pattern set,
        // 2 for source set, 1 for destination set. MERGECOPY, 0xC0, has bits 6 and 7, so p & s &
        // ~d is joined with p & s & d, which leaves p & s. All 24 pixel bits are worked on at
        // once.
        if (!(rop3 & (1 << i))) continue;
        std::uint32_t pp = (i & 4) ? p : ~p;
        std::uint32_t ss = (i & 2) ? s : ~s;
        std::uint32_t dd = (i & 1) ? d : ~d;
        r |= pp & ss & dd;
    }
    return r & 0xFFFFFF;
}

bool RopUsesSource(std::uint8_t rop3) {
    // Moves the four table entries with the source set onto the four with it clear; if they agree,
    // the source has no influence. For 0xF0 both sides are 0x30, so the answer is false; for 0xCC
    // they are 0x33 and 0, so it is true.
    return ((rop3 >> 2) & 0x33) != (rop3 & 0x33);
}

// Converts a source pixel to the destination's kind of picture: a monochrome source becomes
// the destination's text colour (black) or background colour (white); a colour source
// becomes white on a monochrome destination where it has the source's background colour.
struct SourceConversion {
    // At most one of the two flags is set. With neither, both pictures are of the same kind and
    // pixels pass through unchanged.
    bool monoToColor = false;
    bool colorToMono = false;
    // The first two are used for a monochrome source, srcBk for a monochrome destination.
    std::uint32_t fg = 0, bg = 0, srcBk = 0;
    std::uint32_t operator()(std::uint32_t v) const {
        // Any nonzero monochrome pixel counts as white, not just 0xFFFFFF.
        if (monoToColor) return (v & 0xFFFFFF) ? bg : fg;
        if (colorToMono) return (v & 0xFFFFFF) == srcBk ? 0xFFFFFF : 0;
        return v;
    }
};

// The tint colours come from the destination context, but the colour that turns white comes from
// the source context; setting it on the wrong one has no effect.
SourceConversion ConversionFor(Dc& dst, Dc& src) {
    SourceConversion c;
    bool dm = IsMono(dst), sm = IsMono(src);
    if (sm && !dm) {
        c.monoToColor = true;
        c.fg = ToPixel(dst.textColor);
        c.bg = ToPixel(dst.bkColor);
    } else if (!sm && dm) {
        c.colorToMono = true;
        c.srcBk = ToPixel(src.bkColor);
    }
    return c;
}

std::uint32_t PatternPixel(Dc& dc) {
    // Stays 0 when the brush gives no colour, so a raster operation then sees a black pattern.
    std::uint32_t p = 0;
    BrushPixel(dc, dc.brush, p);
    return p;
}

// Spans of a polygon at pixel centres, for every row in [top, bottom).
void PolygonSpans(const POINT* pts, int n, int mode,
                  const std::function<void(int y, int x0, int x1)>& span) {
    if (n < 3) return;
    int top = pts[0].y, bottom = pts[0].y;
    for (int i = 1; i < n; ++i) {
        top = std::min<int>(top, pts[i].y);
        bottom = std::max<int>(bottom, pts[i].y);
    }
    std::vector<std::pair<double, int>> xs;
    for (int y = top; y < bottom; ++y) {
        // Corners lie on whole coordinates, so a row sampled at its centre never passes exactly
        // through one and no corner is counted twice.
        double cy = y + 0.5;
        xs.clear();
        for (int i = 0; i < n; ++i) {
            const POINT& a = pts[i];
            const POINT& b = pts[(i + 1) % n];
            // A horizontal edge cannot cross a row centre, and skipping it prevents a division by
            // zero in the slope below.
            if (a.y == b.y) continue;
            bool up = a.y < b.y;
            double y0 = up ? a.y : b.y, y1 = up ? b.y : a.y;
            if (cy < y0 || cy >= y1) continue;
            double x = a.x + (cy - a.y) * static_cast<double>(b.x - a.x) / (b.y - a.y);
            // Keeps the direction with the crossing: 1 where y grows along the edge, -1 where it
            // falls. The winding rule adds these up.
            xs.emplace_back(x, up ? 1 : -1);
        }
        // Edges arrive in the order of the corners; the gaps between crossings make sense only
        // from left to right.
        std::sort(xs.begin(), xs.end());
        int wind = 0;
        for (std::size_t k = 0; k + 1 < xs.size(); ++k) {
            // The count after crossing k holds for the gap between k and k + 1. WINDING fills a
            // gap with a nonzero count, the other rule fills the first, third, fifth gap and so
            // on.
            wind += xs[k].second;
            bool inside = mode == WINDING ? wind != 0 : (k % 2) == 0;
            if (!inside) continue;
            // Finds the first pixel whose centre is at or right of the crossing: 2.3 gives 2, 2.7
            // gives 3. Both ends round the same way, so two shapes sharing an edge neither overlap
            // nor leave a gap.
            int x0 = static_cast<int>(std::ceil(xs[k].first - 0.5));
            int x1 = static_cast<int>(std::ceil(xs[k + 1].first - 0.5));
            if (x1 > x0) span(y, x0, x1);
        }
    }
}

// Ellipse spans inside the box [l, r) x [t, b), at pixel centres.
void EllipseSpans(int l, int t, int r, int b,
                  const std::function<void(int y, int x0, int x1)>& span) {
    double a = (r - l) / 2.0, bb = (b - t) / 2.0;
    // An empty box would lead to a division by zero below.
    if (a <= 0 || bb <= 0) return;
    double cx = l + a, cy = t + bb;
    for (int y = t; y < b; ++y) {
        double dy = (y + 0.5 - cy) / bb;
        double q = 1.0 - dy * dy;
        if (q < 0) continue;
        // Solves the ellipse equation for the half width at this row's centre. In a box of 4 by 4,
        // row 0 has dy = -0.75 and a half width of about 1.32, giving pixels 1 and 2; row 1 gives
        // 0 to 3.
        double half = a * std::sqrt(q);
        int x0 = static_cast<int>(std::ceil(cx - half - 0.5));
        int x1 = static_cast<int>(std::ceil(cx + half - 0.5));
        if (x1 > x0) span(y, x0, x1);
    }
}

// Walks from start to end with an integer error term and stamps a square of the pen's width at the
// steps that are on. With lastPixel false the end point is left out, so joined lines do not start
// a joint twice and a line of zero length draws nothing.
void Line(Dc& dc, int x0, int y0, int x1, int y1, bool lastPixel) {
    std::uint32_t px;
    int width;
    if (!PenPixel(dc, px, width)) return;
    Pen* pen = GetPen(dc.pen);
    int style = pen ? pen->style : PS_SOLID;
    int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
    // Kept negative, so a single error value serves both axes and lines of any slope.
    int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    int step = 0;
    // Centres the square on the path: width 3 reaches one pixel to either side. An even width has
    // its extra pixel on the right and below.
    int half = (width - 1) / 2;
    while (true) {
        bool end = x0 == x1 && y0 == y1;
        if (end && !lastPixel) break;
        // The pattern counts steps of this call, so it starts anew with every side of a polygon.
        // Styles other than dot and dash are drawn solid.
        bool on = style == PS_DOT ? (step % 2 == 0) : style == PS_DASH ? (step % 24 < 18) : true;
        if (on)
            FillPixels(dc, RECT{x0 - half, y0 - half, x0 - half + width, y0 - half + width}, px);
        if (end) break;
        ++step;
        // Doubled once before either test, so both judge the same error and a step may move
        // diagonally. From (0,0) to (4,2) the path is (0,0), (1,1), (2,1), (3,2), and then the end
        // point.
        int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

}  // namespace

// A pure lookup with no state. Aliases such as COLOR_3DFACE equal an index listed here, so a case
// of their own would not compile; unlisted indices get a light grey.
DWORD GetSysColor(int index) {
    switch (index) {
        case COLOR_MENU:
            return RGB(255, 255, 255);
        case COLOR_WINDOW:
            return RGB(255, 255, 255);
        case COLOR_WINDOWFRAME:
            return RGB(0, 0, 0);
        case COLOR_MENUTEXT:
            return RGB(0, 0, 0);
        case COLOR_WINDOWTEXT:
            return RGB(0, 0, 0);
        case COLOR_HIGHLIGHT:
            return RGB(49, 106, 197);
        case COLOR_HIGHLIGHTTEXT:
            return RGB(255, 255, 255);
        case COLOR_BTNFACE:
            return RGB(236, 233, 216);
        case COLOR_BTNSHADOW:
            return RGB(172, 168, 153);
        case COLOR_GRAYTEXT:
            return RGB(172, 168, 153);
        case COLOR_BTNTEXT:
            return RGB(0, 0, 0);
        case COLOR_BTNHIGHLIGHT:
            return RGB(255, 255, 255);
        case COLOR_3DDKSHADOW:
            return RGB(113, 111, 100);
        case COLOR_3DLIGHT:
            return RGB(241, 239, 226);
        case COLOR_INFOTEXT:
            return RGB(0, 0, 0);
        case COLOR_INFOBK:
            return RGB(255, 255, 225);
        default:
            return RGB(192, 192, 192);
    }
}

HBRUSH GetSysColorBrush(int index) {
    // Guards the table, so two threads asking for the same index at once cannot both create a
    // brush.
    static std::mutex lock;
    static HBRUSH brushes[32] = {};
    if (index < 0 || index >= 32) return nullptr;
    std::lock_guard<std::mutex> g(lock);
    // Brushes are created on first use and kept. If creation gave null, the next call tries again.
    if (!brushes[index]) {
        brushes[index] = CreateSolidBrush(GetSysColor(index));
        if (Brush* b = GetBrush(brushes[index])) b->stock = true;
    }
    return brushes[index];
}

int FillRect(HDC h, const RECT* r, HBRUSH brush) {
    Dc* dc = GetDc(h);
    if (!dc || !r) return 0;
    std::uint32_t px;
    // A brush without colour still counts as success; 0 is returned just for a bad context or a
    // null rectangle.
    if (!BrushPixel(*dc, brush, px)) return 1;
    FillPixels(*dc, *r, px);
    return 1;
}

int FrameRect(HDC h, const RECT* r, HBRUSH brush) {
    Dc* dc = GetDc(h);
    // An empty rectangle is refused, since the one-pixel sides below would otherwise land outside
    // it.
    if (!dc || !r || tavo::region::Empty(*r)) return 0;
    std::uint32_t px;
    if (!BrushPixel(*dc, brush, px)) return 1;
    // The four sides lie inside the rectangle, because right and bottom are exclusive. Corners are
    // painted twice in the same colour, which does no harm.
    FillPixels(*dc, RECT{r->left, r->top, r->right, r->top + 1}, px);
    FillPixels(*dc, RECT{r->left, r->bottom - 1, r->right, r->bottom}, px);
    FillPixels(*dc, RECT{r->left, r->top, r->left + 1, r->bottom}, px);
    FillPixels(*dc, RECT{r->right - 1, r->top, r->right, r->bottom}, px);
    return 1;
}

BOOL DrawEdge(HDC h, LPRECT rp, UINT edge, UINT flags) {
    Dc* dc = GetDc(h);
    if (!dc || !rp) return FALSE;
    // Works on a copy that shrinks as lines are drawn; the caller's rectangle changes solely
    // through BF_ADJUST.
    RECT r = *rp;
    // Colours of the outer and the inner line: top-left, bottom-right.
    auto pair = [&](UINT raised, UINT sunken, int tlRaised, int brRaised, int tlSunken,
                    int brSunken, int& tl, int& br) {
        // -1 means that this line is absent, as 0 and above are possible colour indices.
        tl = br = -1;
        if (edge & raised) {
            tl = tlRaised;
            br = brRaised;
        } else if (edge & sunken) {
            tl = tlSunken;
            br = brSunken;
        }
    };
    int otl, obr, itl, ibr;
    pair(BDR_RAISEDOUTER, BDR_SUNKENOUTER, COLOR_3DLIGHT, COLOR_3DDKSHADOW, COLOR_BTNSHADOW,
         COLOR_BTNHIGHLIGHT, otl, obr);
    pair(BDR_RAISEDINNER, BDR_SUNKENINNER, COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW, COLOR_3DDKSHADOW,
         COLOR_3DLIGHT, itl, ibr);
    if (flags & BF_FLAT) {
        otl = obr = COLOR_BTNSHADOW;
        // The inner line of a flat edge takes the face colour, so it shows as a plain margin, and
        // only if an inner bit was asked for.
        itl = ibr = (edge & (BDR_RAISEDINNER | BDR_SUNKENINNER)) ? COLOR_BTNFACE : -1;
    }
    for (int pass = 0; pass < 2; ++pass) {
        int tl = pass == 0 ? otl : itl, br = pass == 0 ? obr : ibr;
        // Skipping also leaves the rectangle unshrunk, so with no outer line the inner one sits on
        // the outermost pixels.
        if (tl < 0) continue;
        std::uint32_t ctl = PixelFor(*dc, GetSysColor(tl)), cbr = PixelFor(*dc, GetSysColor(br));
        // Top and left go first; bottom and right then overwrite the two corners they share with
        // them, so the order decides the colour there.
        if (flags & BF_TOP) FillPixels(*dc, RECT{r.left, r.top, r.right, r.top + 1}, ctl);
        if (flags & BF_LEFT) FillPixels(*dc, RECT{r.left, r.top, r.left + 1, r.bottom}, ctl);
        if (flags & BF_BOTTOM) {
            FillPixels(*dc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, cbr);
        }
        if (flags & BF_RIGHT) FillPixels(*dc, RECT{r.right - 1, r.top, r.right, r.bottom}, cbr);
        // Shrinks just the sides that were drawn, after all four lines are done, so the second
        // pass lies directly inside the first.
        if (flags & BF_TOP) r.top++;
        if (flags & BF_LEFT) r.left++;
        if (flags & BF_BOTTOM) r.bottom--;
        if (flags & BF_RIGHT) r.right--;
    }
    // Has to follow both passes, when the rectangle no longer contains the lines.
    if (flags & BF_MIDDLE) FillPixels(*dc, r, PixelFor(*dc, GetSysColor(COLOR_BTNFACE)));
    if (flags & BF_ADJUST) *rp = r;
    return TRUE;
}

BOOL MoveToEx(HDC h, int x, int y, LPPOINT old) {
    Dc* dc = GetDc(h);
    if (!dc) return FALSE;
    // Must be stored before the next line overwrites it.
    if (old) *old = dc->pos;
    dc->pos = POINT{x, y};
    return TRUE;
}

BOOL LineTo(HDC h, int x, int y) {
    Dc* dc = GetDc(h);
    if (!dc) return FALSE;
    Line(*dc, dc->pos.x, dc->pos.y, x, y, false);
    // The position moves even if the pen draws nothing.
    dc->pos = POINT{x, y};
    return TRUE;
}

BOOL Polyline(HDC h, const POINT* pts, int n) {
    Dc* dc = GetDc(h);
    if (!dc || !pts || n < 2) return FALSE;
    for (int i = 0; i + 1 < n; ++i)
        Line(*dc, pts[i].x, pts[i].y, pts[i + 1].x, pts[i + 1].y, false);
    return TRUE;
}

BOOL Rectangle(HDC h, int l, int t, int r, int b) {
    Dc* dc = GetDc(h);
    if (!dc) return FALSE;
    // Corners may be given in any order; the sides below assume left <= right and top <= bottom.
    if (l > r) std::swap(l, r);
    if (t > b) std::swap(t, b);
    std::uint32_t px;
    int width;
    bool pen = PenPixel(*dc, px, width);
    std::uint32_t fill;
    if (BrushPixel(*dc, dc->brush, fill)) {
        // With a pen the fill stays one pixel inside the outline. Without one, the last column and
        // row are left out: 0,0,10,10 fills 0 to 8 in both directions.
        RECT in = pen ? RECT{l + 1, t + 1, r - 1, b - 1} : RECT{l, t, r - 1, b - 1};
        FillPixels(*dc, in, fill);
    }
    if (pen) {
        // The outline is one pixel thick, whatever width the pen reported.
        FillPixels(*dc, RECT{l, t, r, t + 1}, px);
        FillPixels(*dc, RECT{l, b - 1, r, b}, px);
        FillPixels(*dc, RECT{l, t, l + 1, b}, px);
        FillPixels(*dc, RECT{r - 1, t, r, b}, px);
    }
    return TRUE;
}

BOOL Ellipse(HDC h, int l, int t, int r, int b) {
    Dc* dc = GetDc(h);
    if (!dc) return FALSE;
    if (l > r) std::swap(l, r);
    if (t > b) std::swap(t, b);
    // One span per row, starting as the empty {0, 0} for rows the ellipse misses. All rows must be
    // known before drawing, because the edge test looks at the row below as well.
    std::vector<std::pair<int, int>> spans(std::max(0, b - t), {0, 0});
    EllipseSpans(l, t, r, b, [&](int y, int x0, int x1) { spans[y - t] = {x0, x1}; });
    std::uint32_t fill = 0, px = 0;
    int width = 0;
    bool hasFill = BrushPixel(*dc, dc->brush, fill);
    bool pen = PenPixel(*dc, px, width);
    auto inside = [&](int x, int y) {
        // Rows outside the box count as outside the shape, and the check keeps the index within
        // the vector.
        if (y < t || y >= b) return false;
        auto [x0, x1] = spans[y - t];
        return x >= x0 && x < x1;
    };
    for (int y = t; y < b; ++y) {
        auto [x0, x1] = spans[y - t];
        for (int x = x0; x < x1; ++x) {
            // A pixel belongs to the outline if one of its four direct neighbours is outside. In
            // the 4 by 4 case row 0 is all outline, while in row 1 pixels 1 and 2 are interior.
            bool edge =
                !inside(x - 1, y) || !inside(x + 1, y) || !inside(x, y - 1) || !inside(x, y + 1);
            // Without a pen, edge pixels fall through to the fill, so the shape keeps its size.
            if (edge && pen) {
                Plot(*dc, x, y, px);
            } else if (hasFill) {
                Plot(*dc, x, y, fill);
            }
        }
    }
    return TRUE;
}

BOOL Polygon(HDC h, const POINT* pts, int n) {
    Dc* dc = GetDc(h);
    if (!dc || !pts || n < 2) return FALSE;
    std::uint32_t fill;
    // Filled before the outline is drawn, so that the lines stay on top. Two points enclose no
    // area, and just the line between them is drawn, there and back.
    if (BrushPixel(*dc, dc->brush, fill)) {
        PolygonSpans(pts, n, dc->polyFillMode, [&](int y, int x0, int x1) {
            FillPixels(*dc, RECT{x0, y, x1, y + 1}, fill);
        });
    }
    for (int i = 0; i < n; ++i) {
        const POINT& a = pts[i];
        // The modulo joins the last point to the first. A side omits its end pixel, which the next
        // side paints as its start.
        const POINT& b = pts[(i + 1) % n];
        Line(*dc, a.x, a.y, b.x, b.y, false);
    }
    return TRUE;
}

HRGN CreatePolygonRgn(const POINT* pts, int n, int mode) {
    // Starts as an empty region that the spans are added to. Null points or fewer than three leave
    // it empty, and the handle is still returned.
    HRGN rgn = CreateRectRgn(0, 0, 0, 0);
    Region* r = GetRegion(rgn);
    if (!r || !pts) return rgn;
    PolygonSpans(pts, n, mode, [&](int y, int x0, int x1) {
        // Rows with the same span are merged into one rectangle.
        for (RECT& c : r->rects) {
            // Rows come from top to bottom, so a rectangle ending at y can grow by one row if its
            // sides match. A square of 10 by 10 ends as one rectangle and not as ten.
            if (c.bottom == y && c.left == x0 && c.right == x1) {
                c.bottom = y + 1;
                return;
            }
        }
        r->rects.push_back(RECT{x0, y, x1, y + 1});
    });
    return rgn;
}

BOOL FillRgn(HDC h, HRGN rgn, HBRUSH brush) {
    Dc* dc = GetDc(h);
    Region* r = GetRegion(rgn);
    if (!dc || !r) return FALSE;
    std::uint32_t px;
    if (!BrushPixel(*dc, brush, px)) return TRUE;
    for (const RECT& c : r->rects)
        FillPixels(*dc, c, px);
    return TRUE;
}

COLORREF SetPixel(HDC h, int x, int y, COLORREF c) {
    Dc* dc = GetDc(h);
    if (!dc) return 0xFFFFFFFF;
    std::uint32_t px = PixelFor(*dc, c);
    Plot(*dc, x, y, px);
    // Gives back the colour as converted for this context, even when clipping kept the pixel from
    // being written.
    return ToColorRef(px);
}

COLORREF GetPixel(HDC h, int x, int y) {
    Dc* dc = GetDc(h);
    Surface* s = dc ? TargetOf(*dc) : nullptr;
    // Tests the bounds of the picture, not the clip region, so clipped pixels can still be read.
    if (!s || !s->Contains(x, y)) return CLR_INVALID;
    return ToColorRef(s->Row(y)[x] & 0xFFFFFF);
}

BOOL PatBlt(HDC h, int x, int y, int w, int ht, DWORD rop) {
    Dc* dc = GetDc(h);
    if (!dc) return FALSE;
    // Turns a negative size into a positive one over the same area: x 50 with width -10 becomes x
    // 40 with width 10.
    if (w < 0) {
        x += w;
        w = -w;
    }
    if (ht < 0) {
        y += ht;
        ht = -ht;
    }
    Surface* s = TargetOf(*dc);
    if (!s) return FALSE;
    auto rop3 = static_cast<std::uint8_t>(rop >> 16);
    std::uint32_t p = PatternPixel(*dc);
    // Rows are written directly below, with no further bounds test, so the loops depend on these
    // rectangles lying inside the picture.
    for (const RECT& c : ClipRects(*dc, RECT{x, y, x + w, y + ht})) {
        for (int yy = c.top; yy < c.bottom; ++yy) {
            std::uint32_t* row = s->Row(yy);
            for (int xx = c.left; xx < c.right; ++xx)
                row[xx] = ApplyRop(rop3, p, 0, row[xx]);
        }
        // The writes above bypass FillPixels, so the changed rectangle is passed on here.
        Touch(*dc, c);
    }
    return TRUE;
}

BOOL BitBlt(HDC hd, int x, int y, int w, int h, HDC hs, int sx, int sy, DWORD rop) {
    auto rop3 = static_cast<std::uint8_t>(rop >> 16);
    // Decided before the source handle is looked up, which is why it may be null for such
    // operations.
    if (!RopUsesSource(rop3)) return PatBlt(hd, x, y, w, h, rop);
    Dc* dst = GetDc(hd);
    Dc* src = GetDc(hs);
    if (!dst || !src || w <= 0 || h <= 0) return FALSE;
    Surface* ds = TargetOf(*dst);
    Surface* ss = TargetOf(*src);
    if (!ds || !ss) return FALSE;
    // Only source pixels that exist take part.
    int ox = std::max({0, -sx}), oy = std::max({0, -sy});
    // Limits the transfer to columns and rows present in the source. With sx = -5, w = 20 and a
    // source 10 wide, ox is 5 and ex is 15, so source columns 0 to 9 land at x + 5 to x + 14; the
    // rest of the destination is left as it was.
    int ex = std::min(w, ss->width - sx), ey = std::min(h, ss->height - sy);
    // Nothing to transfer is a success, not an error.
    if (ex <= ox || ey <= oy) return TRUE;
    RECT want{x + ox, y + oy, x + ex, y + ey};
    SourceConversion conv = ConversionFor(*dst, *src);
    std::uint32_t p = PatternPixel(*dst);
    // Whole rows can be copied with memcpy only if no pixel needs converting and the destination
    // does not take part.
    bool plainCopy = rop3 == 0xCC && !conv.monoToColor && !conv.colorToMono;
    // A transfer within one picture reads a copy of the source first.
    std::vector<std::uint32_t> copy;
    const std::uint32_t* sbase = nullptr;
    std::ptrdiff_t spitch = 0;
    // Compares pictures and not contexts, since two contexts may draw into the same one. Without
    // the copy, scrolling down would read rows that had just been overwritten.
    if (ds == ss) {
        copy.resize(static_cast<std::size_t>(w) * h);
        for (int yy = oy; yy < ey; ++yy) {
            // The copy keeps the layout of the full w by h area, with just the existing source
            // pixels filled in.
            std::memcpy(&copy[static_cast<std::size_t>(yy) * w + ox], ss->Row(sy + yy) + sx + ox,
                        sizeof(std::uint32_t) * (ex - ox));
        }
        sbase = copy.data();
        spitch = w;
    }
    for (const RECT& c : ClipRects(*dst, want)) {
        for (int yy = c.top; yy < c.bottom; ++yy) {
            std::uint32_t* drow = ds->Row(yy);
            int ry = yy - y;
            // In both cases index 0 corresponds to destination column x, so the loops below need
            // not know whether the copy is in use.
            const std::uint32_t* srow = sbase ? sbase + ry * spitch : ss->Row(sy + ry) + sx;
            if (plainCopy) {
                std::memcpy(drow + c.left, srow + (c.left - x),
                            sizeof(std::uint32_t) * (c.right - c.left));
                continue;
            }
            for (int xx = c.left; xx < c.right; ++xx) {
                std::uint32_t s = conv(srow[xx - x]) & 0xFFFFFF;
                drow[xx] = ApplyRop(rop3, p, s, drow[xx] & 0xFFFFFF);
            }
        }
        Touch(*dst, c);
    }
    return TRUE;
}

BOOL StretchBlt(HDC hd, int x, int y, int w, int h, HDC hs, int sx, int sy, int sw, int sh,
                DWORD rop) {
    // Besides being faster, this path leaves destination pixels without a source untouched, where
    // the scaling below repeats the source's border pixels.
    if (w == sw && h == sh) return BitBlt(hd, x, y, w, h, hs, sx, sy, rop);
    auto rop3 = static_cast<std::uint8_t>(rop >> 16);
    Dc* dst = GetDc(hd);
    Dc* src = GetDc(hs);
    // A zero size is refused here, since the scales below divide by w and h.
    if (!dst || !src || w == 0 || h == 0 || sw == 0 || sh == 0) return FALSE;
    Surface* ds = TargetOf(*dst);
    Surface* ss = TargetOf(*src);
    if (!ds || !ss) return FALSE;
    // Negative sizes mirror; bring both rectangles to positive sizes and remember the flips.
    bool flipX = false, flipY = false;
    if (w < 0) {
        x += w;
        w = -w;
        // Toggled and not set, because mirroring both source and destination cancels out.
        flipX = !flipX;
    }
    if (h < 0) {
        y += h;
        h = -h;
        flipY = !flipY;
    }
    if (sw < 0) {
        sx += sw;
        sw = -sw;
        flipX = !flipX;
    }
    if (sh < 0) {
        sy += sh;
        sh = -sh;
        flipY = !flipY;
    }
    // The source pixels are gathered first (a transfer within one picture reads a copy).
    SourceConversion conv = ConversionFor(*dst, *src);
    auto sample = [&](int px, int py) -> std::uint32_t {
        // Coordinates outside the source take the nearest border pixel, which the blending below
        // needs for its neighbours at the edges.
        px = std::clamp(px, 0, ss->width - 1);
        py = std::clamp(py, 0, ss->height - 1);
        return conv(ss->Row(py)[px]) & 0xFFFFFF;
    };
    // Holds the complete scaled picture, clipped parts included. Nothing is written to the
    // destination until it is finished, so source and destination may be the same picture.
    std::vector<std::uint32_t> out(static_cast<std::size_t>(w) * h);
    // Averaging is limited to colour pictures of the same kind, as a mean of two monochrome
    // colours would be a third one.
    bool smooth =
        dst->stretchMode == HALFTONE && !conv.monoToColor && !conv.colorToMono && !IsMono(*dst);
    // Source pixels per destination pixel: 200 wide onto 100 gives 2.0, so values above 1 mean
    // shrinking.
    double scaleX = static_cast<double>(sw) / w, scaleY = static_cast<double>(sh) / h;
    for (int yy = 0; yy < h; ++yy) {
        // Flipping changes which source row is read; the result is stored unflipped at row yy.
        int ty = flipY ? h - 1 - yy : yy;
        for (int xx = 0; xx < w; ++xx) {
            int tx = flipX ? w - 1 - xx : xx;
            std::uint32_t v;
            if (!smooth) {
                // Samples at the centre of the destination pixel. Shrinking 4 to 2 reads columns 1
                // and 3, enlarging 2 to 4 reads 0, 0, 1, 1.
                v = sample(sx + static_cast<int>((tx + 0.5) * scaleX),
                           sy + static_cast<int>((ty + 0.5) * scaleY));
            } else if (scaleX > 1.0 || scaleY > 1.0) {
                // Shrinking: the mean of the source pixels under the destination pixel.
                int x0 = sx + static_cast<int>(tx * scaleX);
                // Ends where the next block starts, so no column is skipped: 10 onto 4 gives
                // blocks 0-1, 2-4, 5-6, 7-9. The maximum guarantees at least one pixel when this
                // axis is enlarged and the other shrunk, so n is never zero below.
                int x1 = std::max(x0 + 1, sx + static_cast<int>((tx + 1) * scaleX));
                int y0 = sy + static_cast<int>(ty * scaleY);
                int y1 = std::max(y0 + 1, sy + static_cast<int>((ty + 1) * scaleY));
                unsigned r = 0, g = 0, b = 0, n = 0;
                for (int a = y0; a < y1; ++a) {
                    for (int c = x0; c < x1; ++c) {
                        std::uint32_t s = sample(c, a);
                        r += (s >> 16) & 0xFF;
                        g += (s >> 8) & 0xFF;
                        b += s & 0xFF;
                        ++n;
                    }
                }
                v = ((r / n) << 16) | ((g / n) << 8) | (b / n);
            } else {
                // Enlarging: bilinear between the four nearest source pixels.
                double fx = sx + (tx + 0.5) * scaleX - 0.5, fy = sy + (ty + 0.5) * scaleY - 0.5;
                // Must be floor, as a cast rounds towards zero: at the left edge fx can be -0.25,
                // which belongs between columns -1 and 0.
                int ix = static_cast<int>(std::floor(fx)), iy = static_cast<int>(std::floor(fy));
                // The share of the right and lower neighbour. Enlarging 2 to 4, the second pixel
                // has fx = 0.25 and takes 75% of the left and 25% of the right pixel.
                double ax = fx - ix, ay = fy - iy;
                std::uint32_t q[4] = {sample(ix, iy), sample(ix + 1, iy), sample(ix, iy + 1),
                                      sample(ix + 1, iy + 1)};
                v = 0;
                // Blue, green and red are blended one at a time, so that no carry runs from one
                // channel into the next.
                for (int shift = 0; shift <= 16; shift += 8) {
                    double c0 = ((q[0] >> shift) & 0xFF) * (1 - ax) + ((q[1] >> shift) & 0xFF) * ax;
                    double c1 = ((q[2] >> shift) & 0xFF) * (1 - ax) + ((q[3] >> shift) & 0xFF) * ax;
                    // Adding 0.5 makes the cast round to nearest.
                    v |= static_cast<std::uint32_t>(c0 * (1 - ay) + c1 * ay + 0.5) << shift;
                }
            }
            out[static_cast<std::size_t>(yy) * w + xx] = v;
        }
    }
    std::uint32_t p = PatternPixel(*dst);
    for (const RECT& c : ClipRects(*dst, RECT{x, y, x + w, y + h})) {
        for (int yy = c.top; yy < c.bottom; ++yy) {
            std::uint32_t* drow = ds->Row(yy);
            const std::uint32_t* orow = &out[static_cast<std::size_t>(yy - y) * w];
            for (int xx = c.left; xx < c.right; ++xx) {
                // The raster operation comes after scaling and uses the destination's current
                // pixel, so masks drawn with SRCAND work at any size.
                drow[xx] = ApplyRop(rop3, p, orow[xx - x], drow[xx] & 0xFFFFFF);
            }
        }
        Touch(*dst, c);
    }
    return TRUE;
}
