// Static splitter windows: panes in rows and columns separated by bars that the mouse drags.
#include <algorithm>
#include <climits>

#include "platform/ui/wnd_internal.h"

// Divides a client area into a grid of panes and lets the mouse move the bars between them.
// CreateStatic comes first, as it allocates the row and column arrays; CreateView then fills one
// cell at a time, and a pane is found again through its control id. The arrays hold an ideal, a
// minimum and a current size: dragging and the setters change the ideal, RecalcLayout turns it
// into the current size and moves the panes, and the bars are drawn and hit-tested from the
// current sizes. A bar is a signed number: positive for columns, negative for rows, 0 for none.
IMPLEMENT_DYNAMIC(CSplitterWnd, CWnd)
IMPLEMENT_DYNAMIC(CScrollBar, CWnd)

BEGIN_MESSAGE_MAP(CSplitterWnd, CWnd)
ON_WM_SIZE()
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
ON_WM_SETCURSOR()
ON_WM_CANCELMODE()
END_MESSAGE_MAP()

CSplitterWnd::CSplitterWnd() = default;

CSplitterWnd::~CSplitterWnd() {
    delete[] m_pRowInfo;
    delete[] m_pColInfo;
}

BOOL CSplitterWnd::CreateStatic(CWnd* parent, int rows, int cols, DWORD style, UINT id) {
    // The limit of 16 keeps pane ids unique, since IdFromRowCol counts 16 ids to a row. An
    // existing row array makes a second call fail.
    if (!parent || rows < 1 || cols < 1 || rows > 16 || cols > 16 || m_pRowInfo) return FALSE;
    m_nRows = m_nMaxRows = rows;
    m_nCols = m_nMaxCols = cols;
    // The trailing parentheses zero all sizes. The arrays exist before Create because a WM_SIZE
    // during creation may already lead to RecalcLayout.
    m_pRowInfo = new CRowColInfo[static_cast<size_t>(rows)]();
    m_pColInfo = new CRowColInfo[static_cast<size_t>(cols)]();
    LPCSTR cls = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursor(nullptr, IDC_ARROW));
    // No shared scroll bars: the panes of this program's splitters fit their space.
    style &= ~(WS_HSCROLL | WS_VSCROLL);
    return Create(cls, nullptr, style | WS_CHILD, CRect(0, 0, 0, 0), parent, id);
}

BOOL CSplitterWnd::CreateView(int row, int col, CRuntimeClass* viewClass, SIZE sizeInit,
                              CCreateContext* context) {
    if (row < 0 || row >= m_nRows || col < 0 || col >= m_nCols || !viewClass) return FALSE;
    if (GetPane(row, col)) return FALSE;
    // The sizes belong to the whole column and row, so the pane created last decides: widths of
    // 100 and then 200 in one column leave 200.
    m_pColInfo[col].nIdealSize = sizeInit.cx;
    m_pRowInfo[row].nIdealSize = sizeInit.cy;
    CObject* obj = viewClass->CreateObject();
    auto* wnd = obj && obj->IsKindOf(RUNTIME_CLASS(CWnd)) ? static_cast<CWnd*>(obj) : nullptr;
    if (!wnd) {
        delete obj;
        return FALSE;
    }
    CCreateContext local;
    if (!context) context = &local;
    // The caller's context is only borrowed: its view class is replaced for the duration of Create
    // and put back afterwards.
    CRuntimeClass* saved = context->m_pNewViewClass;
    context->m_pNewViewClass = viewClass;
    BOOL ok =
        wnd->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, sizeInit.cx, sizeInit.cy),
                    this, static_cast<UINT>(IdFromRowCol(row, col)), context);
    context->m_pNewViewClass = saved;
    // While the splitter is hidden the pane keeps its initial rectangle until a later
    // RecalcLayout, such as the one OnSize makes.
    if (ok && IsWindowVisible()) RecalcLayout();
    return ok;
}

CWnd* CSplitterWnd::GetPane(int row, int col) const {
    return GetDlgItem(IdFromRowCol(row, col));
}

int CSplitterWnd::IdFromRowCol(int row, int col) const {
    return static_cast<int>(AFX_IDW_PANE_FIRST) + row * 16 + col;
}

// Reverses IdFromRowCol for a direct child: an id 18 above the first pane id is row 1, column 2.
// On FALSE, row and col keep their values.
BOOL CSplitterWnd::IsChildPane(CWnd* wnd, int* row, int* col) {
    // Without a window of its own m_hWnd is null, and a window without a parent would pass the
    // comparison.
    if (!wnd || !m_hWnd || ::GetParent(wnd->m_hWnd) != m_hWnd) return FALSE;
    int id = wnd->GetDlgCtrlID() - static_cast<int>(AFX_IDW_PANE_FIRST);
    int r = id / 16, c = id % 16;
    // The sign needs its own test, because division rounds toward zero and an id just below the
    // first pane's would give row 0.
    if (id < 0 || r >= m_nRows || c >= m_nCols) return FALSE;
    if (row) *row = r;
    if (col) *col = c;
    return TRUE;
}

// Panes share scroll bars that are children of the splitter: one horizontal bar per column, one
// vertical bar per row. The result is null when no CScrollBar has that id.
CScrollBar* CView::GetScrollBarCtrl(int bar) const {
    auto* splitter = DYNAMIC_DOWNCAST(CSplitterWnd, GetParent());
    int row = 0, col = 0;
    if (!splitter || !splitter->IsChildPane(const_cast<CView*>(this), &row, &col))
        return CWnd::GetScrollBarCtrl(bar);
    UINT id = bar == SB_HORZ ? AFX_IDW_HSCROLL_FIRST + static_cast<UINT>(col)
                             : AFX_IDW_VSCROLL_FIRST + static_cast<UINT>(row);
    return DYNAMIC_DOWNCAST(CScrollBar, splitter->GetDlgItem(static_cast<int>(id)));
}

void CSplitterWnd::GetRowInfo(int row, int& cur, int& min) const {
    // An index out of range leaves cur and min as the caller set them.
    if (row < 0 || row >= m_nRows) return;
    cur = m_pRowInfo[row].nCurSize;
    min = m_pRowInfo[row].nMinSize;
}

// Negative sizes become 0. The panes don't move until the next RecalcLayout.
void CSplitterWnd::SetRowInfo(int row, int ideal, int min) {
    if (row < 0 || row >= m_nRows) return;
    m_pRowInfo[row].nIdealSize = std::max(ideal, 0);
    m_pRowInfo[row].nMinSize = std::max(min, 0);
}

void CSplitterWnd::GetColumnInfo(int col, int& cur, int& min) const {
    if (col < 0 || col >= m_nCols) return;
    cur = m_pColInfo[col].nCurSize;
    min = m_pColInfo[col].nMinSize;
}

void CSplitterWnd::SetColumnInfo(int col, int ideal, int min) {
    if (col < 0 || col >= m_nCols) return;
    m_pColInfo[col].nIdealSize = std::max(ideal, 0);
    m_pColInfo[col].nMinSize = std::max(min, 0);
}

void CSplitterWnd::GetInsideRect(CRect& rect) const {
    GetClientRect(&rect);
    rect.DeflateRect(m_cxBorder, m_cyBorder);
    // A client area narrower than its two borders would turn the rectangle inside out: 3 wide with
    // a border of 2 gives left 2 and right 1, corrected here to width 0.
    if (rect.right < rect.left) rect.right = rect.left;
    if (rect.bottom < rect.top) rect.bottom = rect.top;
}

CWnd* CSplitterWnd::GetSizingParent() {
    return GetParent();
}

namespace {

// Distributes the space over the rows (or columns): each but the last takes its ideal size (none
// when that is below its minimum), the last the rest. A row that no longer reaches its minimum
// vanishes and its space goes to the row before; a gap too small for a bar goes to the row
// before it.
void LayoutLine(CSplitterWnd::CRowColInfo* info, int count, int space, int gap) {
    constexpr int kBorder2 = 2;
    int left = std::max(space, 0);
    for (int i = 0; i < count; ++i) {
        CSplitterWnd::CRowColInfo& c = info[i];
        // The last entry asks for INT_MAX and so takes whatever is left. With a space of 300, a
        // gap of 7 and a first ideal of 100, the sizes are 100 and 193.
        int size = i == count - 1 ? INT_MAX : (c.nIdealSize < c.nMinSize ? 0 : c.nIdealSize);
        if (left == 0) {
            c.nCurSize = 0;
            continue;
        }
        if (i != 0 && c.nMinSize > left) {
            c.nCurSize = 0;
            // The entry before has already paid for the gap, so it gets back all but gap - 2
            // pixels, which stay for the bar. With space 120, gap 7, ideal 100 and a second
            // minimum of 30, 13 remain, and the first becomes 100 + 13 + 2 = 115.
            info[i - 1].nCurSize += left + kBorder2;
            left = 0;
            continue;
        }
        if (size > left) {
            c.nCurSize = left;
            left = 0;
        } else {
            c.nCurSize = size;
            left -= size;
        }
        if (i != count - 1) {
            if (left > gap) {
                left -= gap;
            } else {
                c.nCurSize += left;
                // Reserves the same gap - 2 pixels at the end: space 105 with ideal 100 leaves 5,
                // so the size goes to 105 and back to 100.
                if (c.nCurSize > gap - kBorder2) c.nCurSize -= gap - kBorder2;
                left = 0;
            }
        }
    }
}

}  // namespace

void CSplitterWnd::RecalcLayout() {
    if (!m_hWnd || !m_pColInfo) return;
    CRect inside;
    GetInsideRect(inside);
    LayoutLine(m_pColInfo, m_nCols, inside.Width(), m_cxSplitterGap);
    LayoutLine(m_pRowInfo, m_nRows, inside.Height(), m_cySplitterGap);
    int y = inside.top;
    for (int r = 0; r < m_nRows; ++r) {
        int x = inside.left;
        for (int c = 0; c < m_nCols; ++c) {
            if (CWnd* pane = GetPane(r, c))
                pane->MoveWindow(x, y, m_pColInfo[c].nCurSize, m_pRowInfo[r].nCurSize, TRUE);
            // The gap is added after a vanished column too, so positions stay in step with
            // BarRect.
            x += m_pColInfo[c].nCurSize + m_cxSplitterGap;
        }
        y += m_pRowInfo[r].nCurSize + m_cySplitterGap;
    }
    Invalidate(TRUE);
}

// Computes where the bar before column hit, or before row -hit, lies: at the far edge of the
// preceding pane, moved back by the border share. Any other number gives an empty rectangle, which
// contains no point.
CRect CSplitterWnd::BarRect(int hit) const {
    CRect inside;
    GetInsideRect(inside);
    if (hit > 0 && hit < m_nCols) {
        int x = inside.left;
        for (int c = 0; c < hit; ++c)
            x += m_pColInfo[c].nCurSize + (c ? m_cxSplitterGap : 0);
        x -= m_cxBorderShare;
        return CRect(x, inside.top, x + m_cxSplitter, inside.bottom);
    }
    if (hit < 0 && -hit < m_nRows) {
        int y = inside.top;
        for (int r = 0; r < -hit; ++r)
            y += m_pRowInfo[r].nCurSize + (r ? m_cySplitterGap : 0);
        y -= m_cyBorderShare;
        return CRect(inside.left, y, inside.right, y + m_cySplitter);
    }
    return CRect();
}

// Columns are tried first, so a press on a crossing drags the column bar.
int CSplitterWnd::HitTestBar(CPoint pt) const {
    for (int c = 1; c < m_nCols; ++c) {
        if (BarRect(c).PtInRect(pt)) return c;
    }
    for (int r = 1; r < m_nRows; ++r) {
        if (BarRect(-r).PtInRect(pt)) return -r;
    }
    return 0;
}

void CSplitterWnd::OnDrawSplitter(CDC* dc, ESplitType type, const CRect& rect) {
    // A null dc asks for a later repaint of the area instead of drawing now.
    if (!dc) {
        InvalidateRect(&rect, TRUE);
        return;
    }
    COLORREF face = GetSysColor(COLOR_BTNFACE);
    COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT);
    COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
    COLORREF frame = GetSysColor(COLOR_WINDOWFRAME);
    CRect r = rect;
    switch (type) {
        case splitBorder:
            // Sunken: shadow above and left, highlight below and right, then a dark inner line.
            dc->Draw3dRect(&r, shadow, light);
            r.DeflateRect(1, 1);
            dc->Draw3dRect(&r, frame, face);
            // Returns before the fill below, which would paint over the pane inside the border.
            return;
        case splitBox:
            dc->Draw3dRect(&r, face, frame);
            r.DeflateRect(1, 1);
            dc->Draw3dRect(&r, light, shadow);
            r.DeflateRect(1, 1);
            break;
        case splitBar:
        case splitIntersection:
            break;
    }
    dc->FillSolidRect(&r, face);
}

void CSplitterWnd::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    if (type != SIZE_MINIMIZED) RecalcLayout();
}

BOOL CSplitterWnd::OnEraseBkgnd(CDC*) {
    // Claims the background is done, so the Invalidate after each layout causes no erasing
    // flicker.
    return TRUE;
}

void CSplitterWnd::DrawAllSplitBars(CDC* dc, int, int) {
    for (int c = 1; c < m_nCols; ++c)
        OnDrawSplitter(dc, splitBar, BarRect(c));
    for (int r = 1; r < m_nRows; ++r) {
        CRect bar = BarRect(-r);
        OnDrawSplitter(dc, splitBar, bar);
        for (int c = 1; c < m_nCols; ++c) {
            CRect col = BarRect(c);
            // Crossings come after the row bar, which has just been painted across the column
            // bars.
            OnDrawSplitter(dc, splitIntersection, CRect(col.left, bar.top, col.right, bar.bottom));
        }
    }
}

void CSplitterWnd::OnPaint() {
    CPaintDC dc(this);
    // The bars and their crossings, then a border round each pane.
    CRect inside;
    GetInsideRect(inside);
    DrawAllSplitBars(&dc, inside.Width(), inside.Height());
    if (m_cxBorder <= 0 && m_cyBorder <= 0) return;
    for (int r = 0; r < m_nRows; ++r) {
        for (int c = 0; c < m_nCols; ++c) {
            CWnd* pane = GetPane(r, c);
            // A vanished pane is skipped, as inflating its empty rectangle would still draw a
            // border.
            if (!pane || m_pColInfo[c].nCurSize == 0 || m_pRowInfo[r].nCurSize == 0) continue;
            CRect rect;
            pane->GetWindowRect(&rect);
            ScreenToClient(&rect);
            rect.InflateRect(m_cxBorder, m_cyBorder);
            OnDrawSplitter(&dc, splitBorder, rect);
        }
    }
}

void CSplitterWnd::OnLButtonDown(UINT flags, CPoint pt) {
    int hit = HitTestBar(pt);
    if (!hit) {
        CWnd::OnLButtonDown(flags, pt);
        return;
    }
    m_bTracking = TRUE;
    m_htTrack = hit;
    CRect bar = BarRect(hit);
    // Remembers where within the bar it was gripped, so that the bar doesn't jump to the pointer
    // on the first move.
    m_ptTrackOffset = CPoint(pt.x - bar.left, pt.y - bar.top);
    // Capture keeps the moves coming here while the pointer is over a pane or outside the window.
    SetCapture();
}

void CSplitterWnd::OnMouseMove(UINT flags, CPoint pt) {
    if (!m_bTracking) {
        CWnd::OnMouseMove(flags, pt);
        return;
    }
    CRect inside;
    GetInsideRect(inside);
    if (m_htTrack > 0) {
        int col = m_htTrack - 1;
        int start = inside.left;
        for (int c = 0; c < col; ++c)
            start += m_pColInfo[c].nCurSize + m_cxSplitterGap;
        // Solves BarRect for the size of the column before the bar. If that column starts at 0 and
        // is 100 wide with no border share, a grip at 103 has offset 3, and moving to 153 gives
        // 150.
        int size = pt.x - m_ptTrackOffset.x + m_cxBorderShare - start;
        // Only the ideal size changes; if it falls below the minimum, LayoutLine gives the column
        // no width.
        m_pColInfo[col].nIdealSize = std::clamp(size, 0, std::max(inside.Width(), 0));
    } else {
        int row = -m_htTrack - 1;
        int start = inside.top;
        for (int r = 0; r < row; ++r)
            start += m_pRowInfo[r].nCurSize + m_cySplitterGap;
        int size = pt.y - m_ptTrackOffset.y + m_cyBorderShare - start;
        m_pRowInfo[row].nIdealSize = std::clamp(size, 0, std::max(inside.Height(), 0));
    }
    RecalcLayout();
}

void CSplitterWnd::OnLButtonUp(UINT flags, CPoint pt) {
    if (!m_bTracking) {
        CWnd::OnLButtonUp(flags, pt);
        return;
    }
    // Applies the final position while m_bTracking is still set; once it is cleared, OnMouseMove
    // would only pass the message on.
    OnMouseMove(flags, pt);
    m_bTracking = FALSE;
    ReleaseCapture();
}

BOOL CSplitterWnd::OnSetCursor(CWnd* wnd, UINT hitTest, UINT message) {
    // Messages about a pane carry that pane's window and go to the base class.
    if (wnd == this && hitTest == HTCLIENT) {
        CPoint pt;
        ::GetCursorPos(&pt);
        ScreenToClient(&pt);
        // During a drag the held bar decides the shape, even if the pointer has left it.
        int hit = m_bTracking ? m_htTrack : HitTestBar(pt);
        if (hit) {
            ::SetCursor(::LoadCursor(nullptr, hit > 0 ? IDC_SIZEWE : IDC_SIZENS));
            return TRUE;
        }
    }
    return CWnd::OnSetCursor(wnd, hitTest, message);
}

void CSplitterWnd::OnCancelMode() {
    if (m_bTracking) {
        // The drag ends where it is: each move was already laid out, so nothing is rolled back.
        m_bTracking = FALSE;
        ReleaseCapture();
    }
    CWnd::OnCancelMode();
}
