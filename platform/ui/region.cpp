// Rectangles and areas; the Win32 rectangle calls over them.
#include "platform/ui/region.h"

#include <algorithm>

#include "platform/ui/winuser.h"

namespace tavo::region {

// Computes on half-open rectangles, where right and bottom lie just outside, and on areas held as
// lists of them. The area functions apply the single-rectangle ones piece by piece, and the global
// Win32 calls at the end check their pointers and then use the same helpers. Nothing here keeps
// state.
bool Empty(const RECT& r) {
    return r.left >= r.right || r.top >= r.bottom;
}

RECT Intersect(const RECT& a, const RECT& b) {
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    return Empty(r) ? RECT{0, 0, 0, 0} : r;
}

RECT Union(const RECT& a, const RECT& b) {
    // Empty inputs are dropped first, since their coordinates would otherwise stretch the min/max
    // box.
    if (Empty(a)) return Empty(b) ? RECT{0, 0, 0, 0} : b;
    if (Empty(b)) return a;
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

RECT Bounds(const std::vector<RECT>& area) {
    RECT b{0, 0, 0, 0};
    for (const RECT& r : area)
        b = Union(b, r);
    return b;
}

void Subtract(const RECT& a, const RECT& b, std::vector<RECT>& out) {
    if (Empty(a)) return;
    RECT i = Intersect(a, b);
    if (Empty(i)) {
        out.push_back(a);
        return;
    }
    // The strips above and below take a's full width, so the side pieces span only i's height and
    // cannot overlap them. For a {0,0,10,10} and b {2,3,5,6}: {0,0,10,3}, {0,6,10,10}, {0,3,2,6},
    // {5,3,10,6}.
    if (a.top < i.top) out.push_back(RECT{a.left, a.top, a.right, i.top});
    if (i.bottom < a.bottom) out.push_back(RECT{a.left, i.bottom, a.right, a.bottom});
    if (a.left < i.left) out.push_back(RECT{a.left, i.top, i.left, i.bottom});
    if (i.right < a.right) out.push_back(RECT{i.right, i.top, a.right, i.bottom});
}

// The pieces are disjoint only if the rectangles within each input are.
std::vector<RECT> Intersect(const std::vector<RECT>& a, const std::vector<RECT>& b) {
    std::vector<RECT> out;
    for (const RECT& x : a) {
        for (const RECT& y : b) {
            RECT r = Intersect(x, y);
            if (!Empty(r)) out.push_back(r);
        }
    }
    return out;
}

std::vector<RECT> Subtract(const std::vector<RECT>& a, const std::vector<RECT>& b) {
    std::vector<RECT> cur = a;
    for (const RECT& y : b) {
        std::vector<RECT> next;
        for (const RECT& x : cur)
            Subtract(x, y, next);
        // The next y cuts only what earlier ones left.
        cur.swap(next);
    }
    return cur;
}

std::vector<RECT> Union(const std::vector<RECT>& a, const std::vector<RECT>& b) {
    std::vector<RECT> out = a;
    // Only the part of b outside a is added, which keeps the list free of overlaps.
    std::vector<RECT> extra = Subtract(b, a);
    out.insert(out.end(), extra.begin(), extra.end());
    return out;
}

}  // namespace tavo::region

namespace region = tavo::region;

BOOL SetRect(LPRECT r, int left, int top, int right, int bottom) {
    if (!r) return FALSE;
    *r = RECT{left, top, right, bottom};
    return TRUE;
}
BOOL SetRectEmpty(LPRECT r) {
    return SetRect(r, 0, 0, 0, 0);
}
BOOL CopyRect(LPRECT dst, const RECT* src) {
    if (!dst || !src) return FALSE;
    *dst = *src;
    return TRUE;
}
BOOL IsRectEmpty(const RECT* r) {
    // A null pointer counts as empty.
    return !r || region::Empty(*r);
}
BOOL PtInRect(const RECT* r, POINT p) {
    return r && p.x >= r->left && p.x < r->right && p.y >= r->top && p.y < r->bottom;
}
BOOL OffsetRect(LPRECT r, int dx, int dy) {
    if (!r) return FALSE;
    r->left += dx;
    r->right += dx;
    r->top += dy;
    r->bottom += dy;
    return TRUE;
}
BOOL InflateRect(LPRECT r, int dx, int dy) {
    if (!r) return FALSE;
    // Negative amounts shrink; shrinking too far crosses the edges, which Empty reports as empty.
    r->left -= dx;
    r->right += dx;
    r->top -= dy;
    r->bottom += dy;
    return TRUE;
}
BOOL IntersectRect(LPRECT dst, const RECT* a, const RECT* b) {
    if (!dst || !a || !b) return FALSE;
    *dst = region::Intersect(*a, *b);
    // Without overlap, dst is still overwritten, with zeros.
    return !region::Empty(*dst);
}
BOOL UnionRect(LPRECT dst, const RECT* a, const RECT* b) {
    if (!dst || !a || !b) return FALSE;
    *dst = region::Union(*a, *b);
    return !region::Empty(*dst);
}
BOOL EqualRect(const RECT* a, const RECT* b) {
    // Compares coordinates, so two empty rectangles can differ.
    return a && b && a->left == b->left && a->top == b->top && a->right == b->right &&
           a->bottom == b->bottom;
}
