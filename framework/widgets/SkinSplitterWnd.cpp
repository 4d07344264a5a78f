/*
 * Replaces the system splitter's bar drawing and pane placement with its own. RecalcLayout takes
 * the inside area, lets KeepLeastSizes pull the ideal column widths into range, has
 * LayoutSplitterLine turn ideal sizes into current ones for columns and then rows, and moves the
 * panes to match. OnDrawSplitter paints from the style, bar colour and bitmap handles held in the
 * object; setting those repaints nothing by itself.
 */
#include "framework/widgets/SkinSplitterWnd.h"

#include <algorithm>
#include <climits>

#include "framework/ClientUtil.h"

IMPLEMENT_DYNAMIC(CSkinSplitterWnd, CSplitterWnd)

CSkinSplitterWnd::CSkinSplitterWnd() : m_crBar(GetSysColor(COLOR_BTNSHADOW)) {
    // Thinner bars than the system splitter's.
    m_cxSplitter = m_cySplitter = 5;
    m_cxSplitterGap = m_cySplitterGap = 5;
    m_cxBorder = m_cyBorder = 1;
    m_cxBorderShare = m_cyBorderShare = 0;
}

CSkinSplitterWnd::~CSkinSplitterWnd() = default;

void CSkinSplitterWnd::SetBitmaps(HBITMAP vertical, HBITMAP horizontal) {
    m_hVertical = vertical;
    m_hHorizontal = horizontal;
}

void CSkinSplitterWnd::OnDrawSplitter(CDC* dc, ESplitType type, const CRect& rect) {
    if (!dc) {
        // Only the area is invalidated; it is drawn on the next paint.
        CSplitterWnd::OnDrawSplitter(dc, type, rect);
        return;
    }
    if (m_nStyle < SPLITTER_STYLE_SUNKEN || m_nStyle > SPLITTER_STYLE_FLAT) return;
    if (type == splitBorder) {
        CRect r = rect;
        switch (m_nStyle) {
            case SPLITTER_STYLE_SUNKEN:
                dc->Draw3dRect(&r, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHILIGHT));
                break;
            case SPLITTER_STYLE_GREY:
                dc->Draw3dRect(&r, GetSysColor(COLOR_GRAYTEXT), GetSysColor(COLOR_BTNHILIGHT));
                break;
            case SPLITTER_STYLE_FLAT:
                dc->Draw3dRect(&r, m_crBar, m_crBar);
                break;
            default:
                break;
        }
        return;
    }
    // The base draws the part first. The sunken style keeps that bar, as do the bitmap styles when
    // they have no usable bitmap; otherwise the bar is painted over below.
    CSplitterWnd::OnDrawSplitter(dc, type, rect);
    if (type != splitBar) return;
    switch (m_nStyle) {
        case SPLITTER_STYLE_GREY:
        case SPLITTER_STYLE_FLAT:
            dc->FillSolidRect(&rect, m_crBar);
            break;
        case SPLITTER_STYLE_BITMAP:
        case SPLITTER_STYLE_CORNER: {
            // A square bar counts as vertical.
            HBITMAP tile = rect.Width() <= rect.Height() ? m_hVertical : m_hHorizontal;
            BITMAP bm{};
            // A bitmap without width draws nothing; the tiles line up on the DC's origin.
            if (tile && GetObject(tile, sizeof(bm), &bm) && bm.bmWidth > 0 && bm.bmHeight > 0)
                TileBitmap(dc, &rect, tile, 0);
            if (m_nStyle == SPLITTER_STYLE_CORNER && m_hCorner &&
                GetObject(m_hCorner, sizeof(bm), &bm)) {
                CDC mem;
                mem.CreateCompatibleDC(dc);
                HGDIOBJ old = mem.SelectObject(m_hCorner);
                dc->BitBlt(rect.left, rect.top, bm.bmWidth, bm.bmHeight, &mem, 0, 0, SRCCOPY);
                // The corner bitmap has to leave the memory DC before that DC goes, since a bitmap
                // can be selected into just one DC at a time.
                mem.SelectObject(old);
            }
            break;
        }
        default:
            break;
    }
}

void LayoutSplitterLine(CSplitterWnd::CRowColInfo* info, int count, int space, int gap) {
    constexpr int kBorders = 2;  // the two border pixels a vanished row's neighbour takes over
    int left = space < 0 ? 0 : space;
    for (int i = 0; i < count; ++i) {
        CSplitterWnd::CRowColInfo& c = info[i];
        // The last row's INT_MAX makes it take whatever is left. With space 300, gap 5 and a first
        // ideal size of 100, the rows become 100 and 195.
        const int size = i == count - 1 ? INT_MAX : (c.nIdealSize < c.nMinSize ? 0 : c.nIdealSize);
        if (left == 0) {
            c.nCurSize = 0;
            continue;
        }
        // Example with space 300, gap 5 and a first row of 280: 15 pixels remain, so a second row
        // with minimum 20 vanishes and the first grows to 280 + 15 + 2 = 297. The first row has no
        // neighbour to give its space to, so it is exempt.
        if (i != 0 && c.nMinSize > left) {
            c.nCurSize = 0;
            info[i - 1].nCurSize += left + kBorders;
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
        if (i == count - 1) continue;
        // What remains would not even hold the gap, so this row takes it and gives back gap - 2
        // pixels. An ideal size of 298 in 300 ends at 297, the same size as when the next row
        // vanishes.
        if (left <= gap) {
            c.nCurSize += left;
            if (c.nCurSize > gap - kBorders) c.nCurSize -= gap - kBorders;
            left = 0;
        } else {
            left -= gap;
        }
    }
}

void KeepLeastSizes(CSplitterWnd::CRowColInfo* info, const int* least, int count, int space,
                    int gap) {
    if (count < 2) return;
    int after = gap * (count - 1);  // the least sizes of the rows after this one, and the gaps
    for (int i = 0; i < count; ++i)
        after += least[i];
    // Besides leaving a too narrow line alone, this guarantees that the lower bound of the clamp
    // below never exceeds its upper bound, which std::clamp requires.
    if (after > space) return;
    int start = 0;
    for (int i = 0; i + 1 < count; ++i) {
        after -= least[i] + gap;
        // With space 300, gap 5 and least sizes 100 and 80, the first ideal size is held between
        // 100 and 300 - 5 - 80 = 215.
        info[i].nIdealSize = std::clamp(info[i].nIdealSize, least[i], space - start - gap - after);
        start += info[i].nIdealSize + gap;
    }
}

void CSkinSplitterWnd::SetColumnLeast(int col, int least) {
    if (col < 0 || col >= m_nCols) return;
    // Columns not set yet get 0. The new value takes effect at the next RecalcLayout.
    m_columnLeast.resize(static_cast<size_t>(m_nCols), 0);
    m_columnLeast[static_cast<size_t>(col)] = std::max(least, 0);
}

void CSkinSplitterWnd::RecalcLayout() {
    if (!m_hWnd || !m_pColInfo || !m_pRowInfo) return;
    // The inside area (this platform's splitters have no shared scroll bars or size box, so
    // only the panes are placed).
    CRect inside;
    GetInsideRect(inside);
    // The sizes differ when no least width was set or the column count has changed since; the
    // least widths are then ignored. The clamped widths are stored as the ideal ones, so they stay
    // after the splitter grows again.
    if (static_cast<int>(m_columnLeast.size()) == m_nCols)
        KeepLeastSizes(m_pColInfo, m_columnLeast.data(), m_nCols, inside.Width(), m_cxSplitterGap);
    LayoutSplitterLine(m_pColInfo, m_nCols, inside.Width(), m_cxSplitterGap);
    LayoutSplitterLine(m_pRowInfo, m_nRows, inside.Height(), m_cySplitterGap);

    HDWP defer = ::BeginDeferWindowPos(m_nRows * m_nCols);
    int y = inside.top;
    for (int r = 0; r < m_nRows; ++r) {
        int x = inside.left;
        for (int c = 0; c < m_nCols; ++c) {
            CWnd* pane = GetPane(r, c);
            CRect want(x, y, x + m_pColInfo[c].nCurSize, y + m_pRowInfo[r].nCurSize);
            // Advanced before the null check, so that a missing pane still keeps its place in the
            // grid.
            x += m_pColInfo[c].nCurSize + m_cxSplitterGap;
            if (!pane) continue;
            // A pane with a client edge, or a nested splitter, covers the border round it.
            if ((pane->GetExStyle() & WS_EX_CLIENTEDGE) ||
                pane->IsKindOf(RUNTIME_CLASS(CSplitterWnd)))
                want.InflateRect(1, 1);
            CRect now;
            pane->GetWindowRect(&now);
            ScreenToClient(&now);
            if (now == want) continue;
            // DeferWindowPos may return a different handle, so each result has to replace the one
            // before.
            defer = ::DeferWindowPos(defer, pane->m_hWnd, nullptr, want.left, want.top,
                                     want.Width(), want.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
        }
        y += m_pRowInfo[r].nCurSize + m_cySplitterGap;
    }
    if (defer) ::EndDeferWindowPos(defer);
    // Every bar and border is drawn again on the next paint.
    Invalidate(TRUE);
}
