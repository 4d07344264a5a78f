// Painting: update areas, WM_PAINT, the backing picture of each window and the DCs over it.
#include <algorithm>
#include <atomic>

#include "platform/ui/region.h"
#include "platform/ui/visible_internal.h"

namespace tavo::ui {

namespace {

std::atomic<bool> g_uiPaintScheduled{false};

}  // namespace

void EnsureBacking(WndState& st) {
    RECT c = ClientRectOf(st);
    int w = std::max<int>(c.right, 0), h = std::max<int>(c.bottom, 0);
    if (st.backing.width == w && st.backing.height == h && (w == 0 || st.backing.row0)) return;
    gdi::Surface next;
    next.Allocate(w, h, gdi::ToPixel(GetSysColor(COLOR_BTNFACE)));
    for (int y = 0; y < std::min(h, st.backing.height); ++y) {
        std::copy_n(st.backing.Row(y), std::min(w, st.backing.width), next.Row(y));
    }
    st.backing = std::move(next);
}

void SchedulePaint(HWND hwnd) {
    DWORD owner = ThreadOf(hwnd);
    if (owner == 0) return;
    if (owner != UiThreadId()) {
        RequestThreadIdle(owner);
        return;
    }
    if (g_uiPaintScheduled.exchange(true)) return;
    PostToUiThread([] {});
    WakeUi();
}

void PaintIdleHook(void*) {
    PaintPending();
}

void InvalidateTree(HWND hwnd) {
    InvalidateRect(hwnd, nullptr, TRUE);
    for (HWND c = GetWindow(hwnd, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        InvalidateTree(c);
}

namespace {

bool HasUpdateArea(HWND hwnd) {
    bool invalid = false;
    Locked(hwnd, [&](WndState& st) { invalid = !st.invalid.empty(); });
    return invalid;
}

// Sends WM_PAINT to a visible window of the calling thread with an update area. True when it
// was sent.
bool PaintOne(HWND hwnd) {
    if (ThreadOf(hwnd) != GetCurrentThreadId() || !HasUpdateArea(hwnd) || !IsWindowVisible(hwnd))
        return false;
    SendMessage(hwnd, WM_PAINT, 0, 0);
    Locked(hwnd, [](WndState& st) { st.invalid.clear(); });  // a handler that did not paint
    return true;
}

// Paints the window's ancestors that wait for painting, outermost first: a child draws over
// what its parent painted (controls show their parent's picture through), so the parent's
// picture must be the current one before the child paints.
void PaintAncestors(HWND hwnd) {
    std::vector<HWND> chain;
    for (HWND h = hwnd; IsChildStyle(h);) {
        h = GetParent(h);
        if (!h || ThreadOf(h) != GetCurrentThreadId()) break;
        chain.push_back(h);
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        PaintOne(*it);
}

// Paints the window, then its children (each before its own children), as UpdateWindow does.
void PaintTree(HWND hwnd, std::vector<HWND>& painted) {
    if (PaintOne(hwnd)) painted.push_back(hwnd);
    for (HWND c : ChildrenOf(hwnd))
        PaintTree(c, painted);
}

// After a window painted the area r (client coordinates): its visible children over that area
// paint again, on top of it, unless the window clips its children (WS_CLIPCHILDREN). On Windows
// the parent's drawing covers them there and they repaint; here each child has its own picture,
// which holds a copy of what the parent showed under it when the child last painted.
void RepaintChildrenOver(HWND hwnd, const RECT& r) {
    if (region::Empty(r) || (GetWindowLong(hwnd, GWL_STYLE) & WS_CLIPCHILDREN)) return;
    for (HWND c : ChildrenOf(hwnd)) {
        Geometry g;
        if (!(GetWindowLong(c, GWL_STYLE) & WS_VISIBLE) || !GeometryOf(c, g)) continue;
        RECT over = region::Intersect(r, g.rect);
        if (region::Empty(over)) continue;
        OffsetRect(&over, -g.rect.left, -g.rect.top);
        InvalidateRect(c, &over, TRUE);
    }
}

}  // namespace

void PaintPending() {
    if (IsUiThread()) g_uiPaintScheduled = false;
    // Creation order puts parents before their children; a child whose parent still waits
    // (reparented, or invalidated while this pass ran) has the parent painted first.
    for (HWND h : WindowsOfThisThread()) {
        if (!HasUpdateArea(h) || !IsWindowVisible(h)) continue;
        PaintAncestors(h);
        PaintOne(h);
    }
}

void PresentBacking(HWND hwnd, const RECT& r) {
    WndState* st = StateOf(hwnd);
    if (!st || region::Empty(r)) return;
    PresentWx(*st, r);
    xpeer::Present(*st, r);
}

}  // namespace tavo::ui

using namespace tavo::ui;
namespace gdi = tavo::gdi;
namespace region = tavo::region;

BOOL InvalidateRect(HWND hwnd, const RECT* r, BOOL erase) {
    if (!hwnd) return FALSE;
    bool added = false;
    bool known = Locked(hwnd, [&](WndState& st) {
        RECT c = ClientRectOf(st);
        RECT want = r ? region::Intersect(*r, c) : c;
        if (region::Empty(want)) return;
        // Only the part not yet waiting joins the area, so that its rectangles never overlap:
        // a paint draws each pixel once (text drawn twice over itself would turn heavier).
        st.invalid = region::Union(st.invalid, {want});
        if (st.invalid.size() > 32) st.invalid = {region::Bounds(st.invalid)};
        if (erase) st.erase = true;
        added = true;
    });
    if (!known) return IsWindow(hwnd);
    if (added) SchedulePaint(hwnd);
    return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT* r) {
    bool known = Locked(hwnd, [&](WndState& st) {
        if (!r) {
            st.invalid.clear();
            st.erase = false;
        } else {
            st.invalid = region::Subtract(st.invalid, {*r});
        }
    });
    return known || IsWindow(hwnd);
}

BOOL GetUpdateRect(HWND hwnd, LPRECT r, BOOL) {
    RECT b{0, 0, 0, 0};
    Locked(hwnd, [&](WndState& st) { b = region::Bounds(st.invalid); });
    if (r) *r = b;
    return !region::Empty(b);
}

BOOL UpdateWindow(HWND hwnd) {
    return OnOwner(hwnd, [&]() -> BOOL {
        if (!StateOf(hwnd)) return IsWindow(hwnd);
        // The window and its children, after the ancestors whose picture they show through.
        PaintAncestors(hwnd);
        std::vector<HWND> painted;
        PaintTree(hwnd, painted);
        // What was drawn is on the screen when UpdateWindow returns, as on Windows.
        for (HWND h : painted)
            if (WndState* st = StateOf(h)) FlushWx(*st);
        return TRUE;
    });
}

BOOL RedrawWindow(HWND hwnd, const RECT* r, HRGN region, UINT flags) {
    RECT box{};
    const RECT* area = r;
    if (!r && region && GetRgnBox(region, &box) != RGN_ERROR) area = &box;
    if (flags & RDW_INVALIDATE) InvalidateRect(hwnd, area, (flags & RDW_ERASE) ? TRUE : FALSE);
    if (flags & RDW_VALIDATE) ValidateRect(hwnd, area);
    if (flags & RDW_ALLCHILDREN) {
        for (HWND c = GetWindow(hwnd, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
            RedrawWindow(c, nullptr, nullptr, flags);
    }
    if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) UpdateWindow(hwnd);
    return TRUE;
}

namespace {

// A DC over the window's backing picture; what is drawn shows when the DC is released.
HDC BackingDC(WndState& st) {
    EnsureBacking(st);
    BeforeDrawingOnBacking(st);
    HWND hwnd = st.hwnd;
    HDC dc = gdi::CreateSurfaceDC(gdi::Dc::Type::Window, &st.backing, hwnd,
                                  [hwnd](gdi::Dc& d) { PresentBacking(hwnd, d.touched); });
    if (st.font) SelectObject(dc, st.font);
    return dc;
}

}  // namespace

HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT ps) {
    if (!ps) return nullptr;
    *ps = PAINTSTRUCT{};
    if (IsWindow(hwnd) && ThreadOf(hwnd) != GetCurrentThreadId()) {
        RefuseCrossThread("BeginPaint", hwnd);
        return nullptr;
    }
    WndState* st = StateOf(hwnd);
    if (!st) return nullptr;
    std::vector<RECT> area;
    bool erase = false;
    Locked(hwnd, [&](WndState& s) {
        area.swap(s.invalid);
        erase = s.erase;
        s.erase = false;
    });
    if (area.empty()) area.push_back(RECT{0, 0, 0, 0});
    HDC dc = BackingDC(*st);
    gdi::SetBaseClip(dc, area);
    ps->hdc = dc;
    ps->rcPaint = region::Bounds(area);
    if (erase)
        ps->fErase =
            SendMessage(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) ? FALSE : TRUE;
    return dc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
    if (!ps || !ps->hdc) return FALSE;
    gdi::ReleaseSurfaceDC(ps->hdc);
    RepaintChildrenOver(hwnd, ps->rcPaint);
    return TRUE;
}

HDC GetDC(HWND hwnd) {
    if (!hwnd || hwnd == GetDesktopWindow()) return GetScreenDC();
    if (IsWindow(hwnd) && ThreadOf(hwnd) != GetCurrentThreadId()) {
        RefuseCrossThread("GetDC", hwnd);
        return nullptr;
    }
    WndState* st = StateOf(hwnd);
    return st ? BackingDC(*st) : nullptr;
}

HDC GetWindowDC(HWND hwnd) {
    return GetDC(hwnd);
}

int ReleaseDC(HWND, HDC dc) {
    if (!gdi::GetDc(dc)) return 0;
    gdi::ReleaseSurfaceDC(dc);
    return 1;
}
