// The report list view ("SysListView32") and its header ("SysHeader32"), drawn through the
// software GDI. The header owns the columns' captions, widths and formats; the list owns the
// rows. Rows are drawn with the custom-draw protocol (NM_CUSTOMDRAW) so that the parent can
// change colours and fonts per row and per cell.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/ui/controls_internal.h"
#include "platform/ui/wnd_internal.h"

namespace tavo::ui {

namespace {

// Key code of the context-menu key. The list's WM_KEYDOWN treats it like Shift+F10.
constexpr UINT kVkApps = 0x5D;
// Blank pixels at both the left and the right of a caption or cell text, so a column of 12 pixels
// or less has no room for text and shows none.
constexpr int kTextMargin = 6;
constexpr int kIconMargin = 2;
// Half-width of the zone where a divider can be grabbed: an edge at x = 100 answers to 97 through
// 103.
constexpr int kDividerSlop = 3;
constexpr int kMaxColumns = 1024;  // sub-items beyond are refused

POINT PointOf(LPARAM lParam) {
    return POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
}

// Measures through a temporary memory DC, so it works outside WM_PAINT. The old font is selected
// back before the DC is deleted, because a DC should not be deleted with a caller's font still in
// it. A measured height of 0 or less becomes 12, which keeps the row height above zero for the
// divisions in VisibleRows and HitTest.
int FontHeight(HFONT font) {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, ControlFont(font));
    TEXTMETRICA tm{};
    GetTextMetrics(dc, &tm);
    SelectObject(dc, old);
    DeleteDC(dc);
    return tm.tmHeight > 0 ? tm.tmHeight : 12;
}

// Copies at most size - 1 bytes and ends the buffer with a zero: "abcdef" into a buffer of 4 gives
// "abc". With a null buffer or a size of 0 or less nothing is written, so callers must not read
// the buffer then.
void CopyOut(const std::string& text, LPSTR buffer, int size) {
    if (!buffer || size <= 0) return;
    std::size_t n = std::min(text.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

// Only the justify bits count. The formats come back from the header with HDF_STRING added, and
// the mask drops that bit before the comparison.
UINT AlignOf(int fmt) {
    switch (fmt & LVCFMT_JUSTIFYMASK) {
        case LVCFMT_RIGHT:
            return DT_RIGHT;
        case LVCFMT_CENTER:
            return DT_CENTER;
        default:
            return DT_LEFT;
    }
}

// ---- Header ----------------------------------------------------------------------------

struct HeaderItem {
    // Text, width, format and lParam keep these defaults when an insert's mask leaves them out, so
    // an item inserted with text alone has width 0 and is not drawn.
    std::string text;
    int width = 0;
    int fmt = HDF_LEFT;
    LPARAM lParam = 0;
};

// Per-window state of the header. The list keeps no copy of the columns: it asks for widths and
// formats by message, so a change here shows in the list at its next paint.
struct HeaderState {
    HFONT font = nullptr;
    std::vector<HeaderItem> items;
    int tracking = -1;  // the item whose right edge is being dragged
    // Pointer position and item width at the start of the drag. Each mouse move computes the width
    // from these two and not from the previous move.
    int trackStartX = 0;
    int trackStartWidth = 0;
};

// The item whose right edge lies within a few pixels of x, or -1.
int DividerAt(const HeaderState& st, int x) {
    int right = 0;
    // Edges are running sums of the widths, and the leftmost edge in reach wins. With widths 50
    // and 4 the edges are 50 and 54, so x = 52 picks item 0.
    for (std::size_t i = 0; i < st.items.size(); ++i) {
        right += st.items[i].width;
        if (x >= right - kDividerSlop && x <= right + kDividerSlop) return static_cast<int>(i);
    }
    return -1;
}

// Sends the parent the item's current width. The item must be a valid index, since it is used
// unchecked. Both structures live on the stack, so the parent may use the pointer only while it
// handles the message. The result is the parent's answer, which for HDN_BEGINTRACK decides whether
// the drag starts.
LRESULT NotifyHeader(HWND hwnd, HeaderState& st, UINT code, int item) {
    HDITEMA hd{};
    hd.mask = HDI_WIDTH;
    hd.cxy = st.items[item].width;
    NMHEADERA nm{};
    nm.iItem = item;
    nm.pitem = &hd;
    return NotifyParent(hwnd, nm.hdr, code);
}

// Fills the whole client area first, which is why WM_ERASEBKGND can report the background as done.
void PaintHeader(HWND hwnd, HeaderState& st, HDC dc) {
    RECT rc;
    GetClientRect(hwnd, &rc);
    FillRect(dc, &rc, GetSysColorBrush(COLOR_BTNFACE));
    HGDIOBJ old = SelectObject(dc, ControlFont(st.font));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    int x = 0;
    for (const HeaderItem& item : st.items) {
        RECT cell{x, 0, x + item.width, rc.bottom};
        // Advanced before the zero-width test and the owner-draw branch, since both leave the
        // iteration early and the next cell must still start at the right place.
        x += item.width;
        if (item.width <= 0) continue;
        if (item.fmt & HDF_OWNERDRAW) {
            DRAWITEMSTRUCT dis{};
            dis.CtlType = ODT_HEADER;
            dis.CtlID = static_cast<UINT>(GetDlgCtrlID(hwnd));
            // The loop runs over references into the vector, so the address difference is the
            // item's index.
            dis.itemID = static_cast<UINT>(&item - st.items.data());
            dis.itemAction = ODA_DRAWENTIRE;
            dis.hwndItem = hwnd;
            dis.hDC = dc;
            dis.rcItem = cell;
            dis.itemData = static_cast<ULONG_PTR>(item.lParam);
            // The parent may select its own fonts, colours or clipping while drawing. Saving and
            // restoring the DC keeps them from leaking into the next captions.
            int saved = SaveDC(dc);
            SendMessage(GetParent(hwnd), WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
            RestoreDC(dc, saved);
            continue;
        }
        DrawEdge(dc, &cell, EDGE_RAISED, BF_RECT);
        RECT text = cell;
        InflateRect(&text, -kTextMargin, 0);
        if (text.right > text.left) {
            UINT align = (item.fmt & HDF_JUSTIFYMASK) == HDF_RIGHT    ? DT_RIGHT
                         : (item.fmt & HDF_JUSTIFYMASK) == HDF_CENTER ? DT_CENTER
                                                                      : DT_LEFT;
            DrawText(dc, item.text.c_str(), static_cast<int>(item.text.size()), &text,
                     DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX | align);
        }
    }
    SelectObject(dc, old);
}

// Changes just the fields named in the mask, so one function serves both a new item and an update
// of an existing one. A null text becomes an empty one, and a negative width becomes 0.
void SetHeaderItem(HeaderItem& item, const HDITEMA& hd) {
    if (hd.mask & HDI_TEXT) item.text = hd.pszText ? hd.pszText : "";
    if (hd.mask & HDI_WIDTH) item.width = std::max(0, hd.cxy);
    if (hd.mask & HDI_FORMAT) item.fmt = hd.fmt;
    if (hd.mask & HDI_LPARAM) item.lParam = hd.lParam;
}

// ---- List view -------------------------------------------------------------------------

struct Row {
    // May be shorter than the number of columns: SetItem grows it up to the sub-item written, and
    // readers take a missing entry as empty text.
    std::vector<std::string> texts;  // by column
    UINT state = 0;
    int image = 0;
    LPARAM data = 0;
};

// Per-window state of the list. The font and image lists are plain handles that the list borrows
// and does not destroy. CLR_DEFAULT stands for the system colour, looked up at each paint, so a
// change of the system colours is followed.
struct ListState {
    HWND header = nullptr;
    HFONT font = nullptr;
    std::vector<Row> rows;
    COLORREF bk = CLR_DEFAULT;
    COLORREF textBk = CLR_DEFAULT;
    COLORREF text = CLR_DEFAULT;
    DWORD exStyle = 0;
    HIMAGELIST small = nullptr;
    HIMAGELIST normal = nullptr;
    // Index of the first row shown. It counts rows and not pixels, so scrolling goes by whole
    // rows.
    int top = 0;
    // Set by a press inside the list and cleared by the release, so a release whose press went
    // elsewhere sends no click.
    bool leftDown = false;
    bool rightDown = false;
    // Hit test taken at the press. Clicks are reported with this position and row, even when the
    // pointer has moved before the release.
    LVHITTESTINFO down{};
};

struct Column {
    int x = 0;
    int width = 0;
    int fmt = 0;
};

// Reads the columns from the header and adds up their left edges: widths 80, 0 and 40 give x = 0,
// 80 and 80. The header must exist already, and it serves as the column store even when it is
// hidden.
std::vector<Column> ColumnsOf(const ListState& st) {
    std::vector<Column> cols;
    int n = static_cast<int>(SendMessage(st.header, HDM_GETITEMCOUNT, 0, 0));
    int x = 0;
    for (int i = 0; i < n; ++i) {
        HDITEMA hd{};
        hd.mask = HDI_WIDTH | HDI_FORMAT;
        SendMessage(st.header, HDM_GETITEMA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&hd));
        cols.push_back(Column{x, hd.cxy, hd.fmt});
        x += hd.cxy;
    }
    return cols;
}

// With LVS_NOCOLUMNHEADER the rows start at 0. Otherwise the caption strip is the font height plus
// 8, so a font of 12 gives 20.
int HeaderHeight(HWND hwnd, const ListState& st) {
    if (GetWindowLong(hwnd, GWL_STYLE) & LVS_NOCOLUMNHEADER) return 0;
    return FontHeight(st.font) + 8;
}

// The taller of the text line and the small icon: a font of 12 gives 16, and 24-pixel icons raise
// that to 24. It is at least 5, so dividing by it cannot fail.
int RowHeight(const ListState& st) {
    int cy = 0;
    if (st.small) ImageList_GetIconSize(st.small, nullptr, &cy);
    return std::max(FontHeight(st.font) + 4, cy);
}

// Counts whole rows only: a client height of 200 with a header of 20 and rows of 16 gives 180 / 16
// = 11, without the partly visible twelfth. At least 1 is returned, so that scrolling calculations
// still work in a tiny window.
int VisibleRows(HWND hwnd, const ListState& st) {
    RECT rc;
    GetClientRect(hwnd, &rc);
    return std::max(1, (rc.bottom - HeaderHeight(hwnd, st)) / RowHeight(st));
}

int TotalWidth(const std::vector<Column>& cols) {
    return cols.empty() ? 0 : cols.back().x + cols.back().width;
}

// Gives a row's rectangle in client coordinates and false for an unknown row or part, leaving the
// output untouched then. A row that is scrolled out still gets one: with top 10, row 8 lies two
// row heights above the first row's place.
bool ItemRect(HWND hwnd, const ListState& st, int item, int code, RECT& out) {
    if (item < 0 || item >= static_cast<int>(st.rows.size())) return false;
    std::vector<Column> cols = ColumnsOf(st);
    int rowH = RowHeight(st);
    int y = HeaderHeight(hwnd, st) + (item - st.top) * rowH;
    int iconW = 0;
    if (st.small) ImageList_GetIconSize(st.small, &iconW, nullptr);
    // The label and icon belong to the first column, while the bounds take in all the columns.
    int col0 = cols.empty() ? 0 : cols[0].width;
    switch (code) {
        case LVIR_ICON:
            out = RECT{kIconMargin, y, kIconMargin + iconW, y + rowH};
            return true;
        case LVIR_LABEL:
            // A first column narrower than the icon gives an empty label, not one whose right edge
            // lies left of its left edge.
            out = RECT{kIconMargin + iconW, y, std::max(kIconMargin + iconW, col0), y + rowH};
            return true;
        case LVIR_BOUNDS:
            out = RECT{0, y, TotalWidth(cols), y + rowH};
            return true;
        default:
            return false;
    }
}

// Resets the result fields first, so a miss leaves no values from the caller. Points in the header
// strip, right of the last column or below the last row are misses. With top 5, a header of 20 and
// rows of 16, y = 60 gives 5 + 40 / 16 = row 7.
int HitTest(HWND hwnd, const ListState& st, LVHITTESTINFO& info) {
    info.flags = LVHT_NOWHERE;
    info.iItem = -1;
    info.iSubItem = 0;
    int headerH = HeaderHeight(hwnd, st);
    std::vector<Column> cols = ColumnsOf(st);
    if (info.pt.y < headerH || info.pt.x < 0 || info.pt.x >= TotalWidth(cols)) return -1;
    int item = st.top + (info.pt.y - headerH) / RowHeight(st);
    if (item >= static_cast<int>(st.rows.size())) return -1;
    for (std::size_t c = 0; c < cols.size(); ++c) {
        // The right edge is exclusive, so neighbouring columns share no pixel and a column of
        // width 0 is never hit.
        if (info.pt.x >= cols[c].x && info.pt.x < cols[c].x + cols[c].width) {
            info.iSubItem = static_cast<int>(c);
        }
    }
    RECT icon;
    // The row was range-checked above, so the result need not be tested. Without a small image
    // list the icon rectangle is empty and the point counts as the label.
    ItemRect(hwnd, st, item, LVIR_ICON, icon);
    info.flags = PtInRect(&icon, info.pt) ? LVHT_ONITEMICON : LVHT_ONITEMLABEL;
    info.iItem = item;
    return item;
}

// Scrolls as little as possible: a row above the view becomes the first one, a row below it the
// last whole one. With 11 visible rows and top 0, row 15 gives 15 - 11 + 1 = 5, which shows rows 5
// to 15.
void EnsureVisible(HWND hwnd, ListState& st, int item) {
    if (item < 0 || item >= static_cast<int>(st.rows.size())) return;
    int visible = VisibleRows(hwnd, st);
    int top = st.top;
    if (item < top) top = item;
    if (item >= top + visible) top = item - visible + 1;
    if (top != st.top) {
        st.top = top;
        InvalidateRect(hwnd, nullptr, TRUE);
    }
}

// Must follow whatever shrinks the row count or changes how many rows fit. 20 rows with 11 visible
// allow a top of 9 at most, and when all rows fit it is 0. It does not repaint, which is left to
// the caller.
void ClampTop(HWND hwnd, ListState& st) {
    int maxTop = std::max(0, static_cast<int>(st.rows.size()) - VisibleRows(hwnd, st));
    st.top = std::clamp(st.top, 0, maxTop);
}

// Changes just the bits in the mask, for one row or, with -1, for all of them. An index out of
// range changes no row's requested bits.
void SetState(HWND hwnd, ListState& st, int item, UINT state, UINT mask) {
    auto apply = [&](Row& row) { row.state = (row.state & ~mask) | (state & mask); };
    // Runs before the new state is applied. The other way round it would take the focus from the
    // row that is just getting it.
    if ((mask & LVIS_FOCUSED) && (state & LVIS_FOCUSED)) {
        for (Row& row : st.rows)
            row.state &= ~LVIS_FOCUSED;  // one focused row at most
    }
    if (item == -1) {
        for (Row& row : st.rows)
            apply(row);
    } else if (item >= 0 && item < static_cast<int>(st.rows.size())) {
        apply(st.rows[item]);
    }
    InvalidateRect(hwnd, nullptr, TRUE);
}

// Selects exactly `item` (none for -1) and makes it the focused row.
void SelectOnly(HWND hwnd, ListState& st, int item) {
    for (Row& row : st.rows)
        row.state &= ~LVIS_SELECTED;
    // The full mask also clears any other state bits of this row. For -1 the call is skipped, so a
    // click on empty space drops the selection but leaves the focused row as it was, and the arrow
    // keys go on from there.
    if (item >= 0) SetState(hwnd, st, item, LVIS_SELECTED | LVIS_FOCUSED, ~0u);
    InvalidateRect(hwnd, nullptr, TRUE);
}

// Shared by NM_CLICK, NM_DBLCLK and NM_RCLICK. The parent's answer is returned because the right
// click needs it to decide about the context menu.
LRESULT SendItemActivate(HWND hwnd, const LVHITTESTINFO& at, UINT code) {
    NMITEMACTIVATE nm{};
    nm.iItem = at.iItem;
    nm.iSubItem = at.iSubItem;
    nm.ptAction = at.pt;
    return NotifyParent(hwnd, nm.hdr, code);
}

COLORREF Resolve(COLORREF c, int sysDefault) {
    return c == CLR_DEFAULT ? GetSysColor(sysDefault) : c;
}

// Draws in the order background, rows, grid lines, with the parent asked before the rows, before
// each row and before each cell, as far as it requested that. A bit in one answer opens the next
// level: without CDRF_NOTIFYITEMDRAW there are no row calls, and without CDRF_NOTIFYSUBITEMDRAW no
// cell calls.
void PaintList(HWND hwnd, ListState& st, HDC dc) {
    RECT rc;
    GetClientRect(hwnd, &rc);
    COLORREF bk = Resolve(st.bk, COLOR_WINDOW);
    // CLR_NONE means no fill, so what the DC already holds stays visible.
    if (bk != CLR_NONE) {
        HBRUSH brush = CreateSolidBrush(bk);
        FillRect(dc, &rc, brush);
        DeleteObject(brush);
    }
    std::vector<Column> cols = ColumnsOf(st);
    int headerH = HeaderHeight(hwnd, st);
    int rowH = RowHeight(st);
    int iconW = 0, iconH = 0;
    if (st.small) ImageList_GetIconSize(st.small, &iconW, &iconH);
    bool focused = GetFocus() == hwnd;
    // Without the focus a selection is hidden unless LVS_SHOWSELALWAYS is set, and then it uses
    // the button colours in place of the highlight ones.
    bool showSel = focused || (GetWindowLong(hwnd, GWL_STYLE) & LVS_SHOWSELALWAYS);
    bool fullRow = (st.exStyle & LVS_EX_FULLROWSELECT) != 0;
    HFONT listFont = ControlFont(st.font);
    // The matching restore at the end undoes the clipping, font, colours and background mode in
    // one step, including what the parent changed.
    int saved = SaveDC(dc);
    // Keeps the rows, and whatever the parent draws for them, off the header strip.
    IntersectClipRect(dc, 0, headerH, rc.right, rc.bottom);
    SelectObject(dc, listFont);

    // One structure serves all the stages. The parent may write into it, so the fields that matter
    // are filled again before each row and cell notification.
    NMLVCUSTOMDRAW cd{};
    cd.nmcd.hdc = dc;
    cd.nmcd.rc = rc;
    cd.nmcd.dwDrawStage = CDDS_PREPAINT;
    LRESULT pre = NotifyParent(hwnd, cd.nmcd.hdr, NM_CUSTOMDRAW);
    bool itemNotify = (pre & CDRF_NOTIFYITEMDRAW) != 0;

    for (int i = st.top; i < static_cast<int>(st.rows.size()); ++i) {
        int y = headerH + (i - st.top) * rowH;
        // Rows below the window are not drawn and the parent hears nothing of them. A partly
        // visible last row is still drawn.
        if (y >= rc.bottom) break;
        const Row& row = st.rows[i];
        bool selected = (row.state & LVIS_SELECTED) && showSel;
        COLORREF selText = GetSysColor(focused ? COLOR_HIGHLIGHTTEXT : COLOR_BTNTEXT);
        COLORREF selBk = GetSysColor(focused ? COLOR_HIGHLIGHT : COLOR_BTNFACE);
        COLORREF itemText = Resolve(st.text, COLOR_WINDOWTEXT);
        COLORREF itemBk = Resolve(st.textBk, COLOR_WINDOW);
        HFONT itemFont = listFont;
        LRESULT itemRes = 0;
        RECT bounds{0, y, TotalWidth(cols), y + rowH};
        if (itemNotify) {
            // Puts the list font back before asking. Otherwise a row answered with CDRF_NEWFONT
            // could pick up the font the parent selected for the row before.
            SelectObject(dc, listFont);
            cd.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
            cd.nmcd.dwItemSpec = static_cast<DWORD_PTR>(i);
            cd.nmcd.uItemState = (selected ? CDIS_SELECTED : 0) |
                                 ((row.state & LVIS_FOCUSED) && focused ? CDIS_FOCUS : 0);
            cd.nmcd.lItemlParam = row.data;
            cd.nmcd.rc = bounds;
            cd.clrText = itemText;
            cd.clrTextBk = itemBk;
            cd.iSubItem = 0;
            itemRes = NotifyParent(hwnd, cd.nmcd.hdr, NM_CUSTOMDRAW);
            // The parent has drawn the row itself, so neither cells nor icon follow.
            if (itemRes & CDRF_SKIPDEFAULT) continue;
            // The parent's colours are taken over with this bit only. The font is whatever it
            // selected into the DC, so it is read from there.
            if (itemRes & CDRF_NEWFONT) {
                itemText = cd.clrText;
                itemBk = cd.clrTextBk;
                itemFont = static_cast<HFONT>(GetCurrentObject(dc, OBJ_FONT));
            }
        }
        bool subNotify = itemNotify && (itemRes & CDRF_NOTIFYSUBITEMDRAW);
        for (std::size_t c = 0; c < cols.size(); ++c) {
            RECT cell{cols[c].x, y, cols[c].x + cols[c].width, y + rowH};
            COLORREF text = itemText, back = itemBk;
            HFONT font = itemFont;
            // Every cell starts again from the row's font and colours, so a change the parent
            // makes for one cell does not carry over to the next.
            SelectObject(dc, itemFont);
            if (subNotify) {
                cd.nmcd.dwDrawStage = CDDS_ITEMPREPAINT | CDDS_SUBITEM;
                cd.nmcd.rc = cell;
                cd.clrText = itemText;
                cd.clrTextBk = itemBk;
                cd.iSubItem = static_cast<int>(c);
                LRESULT res = NotifyParent(hwnd, cd.nmcd.hdr, NM_CUSTOMDRAW);
                if (res & CDRF_SKIPDEFAULT) continue;
                if (res & CDRF_NEWFONT) {
                    text = cd.clrText;
                    back = cd.clrTextBk;
                    font = static_cast<HFONT>(GetCurrentObject(dc, OBJ_FONT));
                }
            }
            // Without full-row select just the first column shows the selection, and the other
            // cells keep their own colours.
            bool highlight = selected && (fullRow || c == 0);
            RECT fill = cell;
            // The fill starts right of the icon, so the icon stands on the list's background even
            // in a selected row. The text rectangle is derived from this one and so clears the
            // icon too.
            if (c == 0 && st.small) fill.left = cell.left + kIconMargin + iconW;
            if (highlight || back != CLR_NONE) {
                HBRUSH brush = CreateSolidBrush(highlight ? selBk : back);
                FillRect(dc, &fill, brush);
                DeleteObject(brush);
            }
            // A negative image index means no icon, but the room for it stays, which keeps the
            // texts of all rows aligned. The icon is centred: a row of 24 with an icon of 16 puts
            // it 4 pixels down.
            if (c == 0 && st.small && row.image >= 0) {
                ImageList_Draw(st.small, row.image, dc, cell.left + kIconMargin,
                               y + (rowH - iconH) / 2, ILD_TRANSPARENT);
            }
            // A row may hold fewer texts than there are columns. The empty string lives as long as
            // the reference bound to it.
            const std::string& s = c < row.texts.size() ? row.texts[c] : std::string();
            RECT textRect = fill;
            InflateRect(&textRect, -kTextMargin, 0);
            if (!s.empty() && textRect.right > textRect.left) {
                SelectObject(dc, font);
                // The selection's text colour goes before one the parent chose, so that it fits
                // the highlight drawn behind it.
                SetTextColor(dc, highlight ? selText : text);
                SetBkMode(dc, TRANSPARENT);
                DrawText(dc, s.c_str(), static_cast<int>(s.size()), &textRect,
                         DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX |
                             AlignOf(cols[c].fmt));
            }
        }
    }
    // Takes any font of the parent out of the DC before the grid lines and the post-paint call.
    SelectObject(dc, listFont);
    if (st.exStyle & LVS_EX_GRIDLINES) {
        HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNFACE));
        HGDIOBJ old = SelectObject(dc, pen);
        // Each line lies on the last pixel of its row: a header of 20 with rows of 16 gives 35, 51
        // and so on. The lines go on below the last row down to the window's bottom.
        for (int y = headerH + rowH - 1; y < rc.bottom; y += rowH) {
            MoveToEx(dc, 0, y, nullptr);
            LineTo(dc, TotalWidth(cols), y);
        }
        for (const Column& c : cols) {
            MoveToEx(dc, c.x + c.width - 1, headerH, nullptr);
            LineTo(dc, c.x + c.width - 1, rc.bottom);
        }
        // The pen must be out of the DC before it can be deleted.
        SelectObject(dc, old);
        DeleteObject(pen);
    }
    if (pre & CDRF_NOTIFYPOSTPAINT) {
        cd.nmcd.dwDrawStage = CDDS_POSTPAINT;
        cd.nmcd.rc = rc;
        NotifyParent(hwnd, cd.nmcd.hdr, NM_CUSTOMDRAW);
    }
    RestoreDC(dc, saved);
}

// Needs the header window to exist. It has to run again whenever the client width, the font or the
// header's presence changes. Without captions the header is hidden rather than destroyed, since
// the columns live in it.
void LayoutHeader(HWND hwnd, ListState& st) {
    RECT rc;
    GetClientRect(hwnd, &rc);
    int h = HeaderHeight(hwnd, st);
    MoveWindow(st.header, 0, 0, rc.right, h, TRUE);
    ShowWindow(st.header, h > 0 ? SW_SHOWNA : SW_HIDE);
}

// Text goes to the given column, but image, lParam and state belong to the whole row and are taken
// with sub-item 0 only. The upper limit on the sub-item bounds how far one message can grow a
// row's texts.
LRESULT SetItem(HWND hwnd, ListState& st, const LVITEMA& it) {
    if (it.iItem < 0 || it.iItem >= static_cast<int>(st.rows.size()) || it.iSubItem < 0 ||
        it.iSubItem >= kMaxColumns)
        return FALSE;
    Row& row = st.rows[it.iItem];
    if (it.mask & LVIF_TEXT) {
        if (row.texts.size() <= static_cast<std::size_t>(it.iSubItem))
            row.texts.resize(it.iSubItem + 1);
        row.texts[it.iSubItem] = it.pszText ? it.pszText : "";
    }
    if (it.iSubItem == 0) {
        if (it.mask & LVIF_IMAGE) row.image = it.iImage;
        if (it.mask & LVIF_PARAM) row.data = it.lParam;
        if (it.mask & LVIF_STATE) SetState(hwnd, st, it.iItem, it.state, it.stateMask);
    }
    InvalidateRect(hwnd, nullptr, TRUE);
    return TRUE;
}

// Lets the get and set messages share one choice of field. Anything but the four background
// messages gives the text colour, so call it for the colour messages only.
COLORREF* ColorField(ListState& st, UINT message) {
    switch (message) {
        case LVM_GETBKCOLOR:
        case LVM_SETBKCOLOR:
            return &st.bk;
        case LVM_GETTEXTBKCOLOR:
        case LVM_SETTEXTBKCOLOR:
            return &st.textBk;
        default:
            return &st.text;
    }
}

// Handles the LVM_ messages, and passes the rest to the default procedure. The row count is taken
// on entry and is out of date once a case inserts or erases rows. The item pointer is meaningful
// only in the cases whose lParam is an LVITEM.
LRESULT ListMessage(HWND hwnd, ListState& st, UINT message, WPARAM wParam, LPARAM lParam) {
    int count = static_cast<int>(st.rows.size());
    auto* item = reinterpret_cast<LVITEMA*>(lParam);
    switch (message) {
        case LVM_GETITEMCOUNT:
            return count;
        case LVM_INSERTITEMA: {
            if (!item) return -1;
            // A position past the end appends and a negative one inserts at the front. The index
            // really used is returned.
            int at = std::clamp(item->iItem, 0, count);
            st.rows.insert(st.rows.begin() + at, Row{});
            // Works on a copy, so the caller's structure stays as it was. The sub-item is forced
            // to 0 so that SetItem accepts the row's image, lParam and state along with its text.
            LVITEMA first = *item;
            first.iItem = at;
            first.iSubItem = 0;
            SetItem(hwnd, st, first);
            return at;
        }
        case LVM_SETITEMA:
            return item ? SetItem(hwnd, st, *item) : FALSE;
        case LVM_GETITEMA: {
            if (!item || item->iItem < 0 || item->iItem >= count) return FALSE;
            const Row& row = st.rows[item->iItem];
            if (item->mask & LVIF_TEXT) {
                // A negative sub-item reads the first column here, whereas LVM_GETITEMTEXT answers
                // 0 for it.
                std::size_t sub = static_cast<std::size_t>(std::max(0, item->iSubItem));
                CopyOut(sub < row.texts.size() ? row.texts[sub] : "", item->pszText,
                        item->cchTextMax);
            }
            if (item->mask & LVIF_IMAGE) item->iImage = row.image;
            if (item->mask & LVIF_PARAM) item->lParam = row.data;
            if (item->mask & LVIF_STATE) item->state = row.state & item->stateMask;
            return TRUE;
        }
        case LVM_SETITEMTEXTA: {
            if (!item) return FALSE;
            LVITEMA it = *item;
            // The mask is replaced, because the message carries just a text and the caller need
            // not have filled the mask in. The row likewise comes from wParam and not from the
            // structure.
            it.mask = LVIF_TEXT;
            it.iItem = static_cast<int>(wParam);
            return SetItem(hwnd, st, it);
        }
        case LVM_GETITEMTEXTA: {
            int i = static_cast<int>(wParam);
            if (!item || i < 0 || i >= count || item->iSubItem < 0) return 0;
            const Row& row = st.rows[i];
            std::size_t sub = static_cast<std::size_t>(item->iSubItem);
            const std::string text = sub < row.texts.size() ? row.texts[sub] : "";
            CopyOut(text, item->pszText, item->cchTextMax);
            // The length is that of the text as copied, so it reflects any shortening to fit the
            // buffer. With no usable buffer nothing was written and 0 is returned.
            return item->pszText && item->cchTextMax > 0
                       ? static_cast<LRESULT>(std::strlen(item->pszText))
                       : 0;
        }
        case LVM_DELETEITEM: {
            int i = static_cast<int>(wParam);
            if (i < 0 || i >= count) return FALSE;
            st.rows.erase(st.rows.begin() + i);
            // Deleting near the end could otherwise leave the view scrolled past the last row.
            ClampTop(hwnd, st);
            InvalidateRect(hwnd, nullptr, TRUE);
            return TRUE;
        }
        case LVM_DELETEALLITEMS:
            st.rows.clear();
            st.top = 0;
            InvalidateRect(hwnd, nullptr, TRUE);
            return TRUE;
        case LVM_SETITEMSTATE:
            if (!item) return FALSE;
            SetState(hwnd, st, static_cast<int>(wParam), item->state, item->stateMask);
            return TRUE;
        case LVM_GETITEMSTATE: {
            int i = static_cast<int>(wParam);
            return i >= 0 && i < count ? st.rows[i].state & static_cast<UINT>(lParam) : 0;
        }
        case LVM_GETNEXTITEM: {
            UINT flags = static_cast<UINT>(lParam);
            // Without either flag the wanted state is 0, which every row meets, so the next row is
            // returned. With both, a row must have both.
            UINT want = (flags & LVNI_FOCUSED ? LVIS_FOCUSED : 0) |
                        (flags & LVNI_SELECTED ? LVIS_SELECTED : 0);
            // The search starts after wParam, and -1 starts it at row 0. To walk the selected
            // rows, pass in the last answer until -1 comes back.
            for (int i = std::max(0, static_cast<int>(wParam) + 1); i < count; ++i) {
                if ((st.rows[i].state & want) == want) return i;
            }
            return -1;
        }
        case LVM_GETITEMRECT: {
            auto* r = reinterpret_cast<RECT*>(lParam);
            // On entry the left field says which part is wanted. It is passed by value, so
            // overwriting the rectangle does no harm.
            return r && ItemRect(hwnd, st, static_cast<int>(wParam), r->left, *r);
        }
        case LVM_HITTEST: {
            auto* info = reinterpret_cast<LVHITTESTINFO*>(lParam);
            return info ? HitTest(hwnd, st, *info) : -1;
        }
        case LVM_ENSUREVISIBLE:
            EnsureVisible(hwnd, st, static_cast<int>(wParam));
            return TRUE;
        case LVM_GETTOPINDEX:
            return st.top;
        case LVM_INSERTCOLUMNA: {
            auto* col = reinterpret_cast<LVCOLUMNA*>(lParam);
            if (!col) return -1;
            int n = static_cast<int>(SendMessage(st.header, HDM_GETITEMCOUNT, 0, 0));
            // Clamped here as well as in the header, because the same position is used below to
            // move the row texts.
            int at = std::clamp(static_cast<int>(wParam), 0, n);
            HDITEMA hd{};
            hd.mask = HDI_TEXT | HDI_WIDTH | HDI_FORMAT;
            hd.pszText = (col->mask & LVCF_TEXT) ? col->pszText : nullptr;
            hd.cxy = (col->mask & LVCF_WIDTH) ? col->cx : 0;
            hd.fmt = (col->mask & LVCF_FMT) ? col->fmt & LVCFMT_JUSTIFYMASK : LVCFMT_LEFT;
            SendMessage(st.header, HDM_INSERTITEMA, static_cast<WPARAM>(at),
                        reinterpret_cast<LPARAM>(&hd));
            // A column inserted before others moves their texts one column on.
            for (Row& row : st.rows) {
                // A row with fewer texts than the position has nothing to move. For position 1,
                // the texts a, b, c become a, empty, b, c.
                if (at > 0 && static_cast<std::size_t>(at) <= row.texts.size())
                    row.texts.insert(row.texts.begin() + at, std::string());
            }
            InvalidateRect(hwnd, nullptr, TRUE);
            return at;
        }
        case LVM_DELETECOLUMN: {
            int i = static_cast<int>(wParam);
            // The header refuses an index out of range, and that check also covers the erase
            // below, which would otherwise need its own test for a negative index.
            if (!SendMessage(st.header, HDM_DELETEITEM, wParam, 0)) return FALSE;
            for (Row& row : st.rows) {
                if (static_cast<std::size_t>(i) < row.texts.size())
                    row.texts.erase(row.texts.begin() + i);
            }
            InvalidateRect(hwnd, nullptr, TRUE);
            return TRUE;
        }
        case LVM_GETCOLUMNA:
        case LVM_SETCOLUMNA: {
            auto* col = reinterpret_cast<LVCOLUMNA*>(lParam);
            if (!col) return FALSE;
            HDITEMA hd{};
            hd.mask = ((col->mask & LVCF_TEXT) ? HDI_TEXT : 0) |
                      ((col->mask & LVCF_WIDTH) ? HDI_WIDTH : 0) |
                      ((col->mask & LVCF_FMT) ? HDI_FORMAT : 0);
            // The caller's own buffer is handed on, so for a get the header writes the caption
            // straight into it.
            hd.pszText = col->pszText;
            hd.cchTextMax = col->cchTextMax;
            hd.cxy = col->cx;
            hd.fmt = col->fmt;
            UINT m = message == LVM_GETCOLUMNA ? HDM_GETITEMA : HDM_SETITEMA;
            if (!SendMessage(st.header, m, wParam, reinterpret_cast<LPARAM>(&hd))) return FALSE;
            // The structure was filled from the caller's values, so a field that was not asked for
            // comes back unchanged.
            col->cx = hd.cxy;
            col->fmt = hd.fmt;
            if (col->mask & LVCF_SUBITEM) col->iSubItem = static_cast<int>(wParam);
            InvalidateRect(hwnd, nullptr, TRUE);
            return TRUE;
        }
        case LVM_GETHEADER:
            return reinterpret_cast<LRESULT>(st.header);
        case LVM_GETBKCOLOR:
        case LVM_GETTEXTBKCOLOR:
        case LVM_GETTEXTCOLOR:
            return *ColorField(st, message);
        case LVM_SETBKCOLOR:
        case LVM_SETTEXTBKCOLOR:
        case LVM_SETTEXTCOLOR:
            *ColorField(st, message) = static_cast<COLORREF>(lParam);
            InvalidateRect(hwnd, nullptr, TRUE);
            return TRUE;
        case LVM_GETIMAGELIST:
            return reinterpret_cast<LRESULT>(wParam == LVSIL_SMALL ? st.small : st.normal);
        case LVM_SETIMAGELIST: {
            // A reference to the slot, so one piece of code serves both lists. The old list is
            // returned to the caller, who decides what becomes of it.
            HIMAGELIST& slot = wParam == LVSIL_SMALL ? st.small : st.normal;
            HIMAGELIST old = slot;
            slot = reinterpret_cast<HIMAGELIST>(lParam);
            // Small icons can make rows taller or lower, which changes how many fit and so how far
            // the list may scroll.
            ClampTop(hwnd, st);
            InvalidateRect(hwnd, nullptr, TRUE);
            return reinterpret_cast<LRESULT>(old);
        }
        case LVM_GETEXTENDEDLISTVIEWSTYLE:
            return st.exStyle;
        case LVM_SETEXTENDEDLISTVIEWSTYLE: {
            DWORD old = st.exStyle;
            // A mask of 0 means all the styles are replaced. Otherwise the styles outside the mask
            // stay: with grid lines and full-row select on, a mask of full-row select and a value
            // of 0 leaves the grid lines.
            DWORD mask = wParam ? static_cast<DWORD>(wParam) : 0xFFFFFFFFu;
            st.exStyle = (st.exStyle & ~mask) | (static_cast<DWORD>(lParam) & mask);
            InvalidateRect(hwnd, nullptr, TRUE);
            return old;
        }
        default:
            return DefUiWindowProc(hwnd, message, wParam, lParam);
    }
}

}  // namespace

// Keeps the columns and runs the divider drag. A drag goes from the button press, which asks the
// parent and takes the capture, over the moves, which resize the item live, to the release, which
// reports its end.
LRESULT CALLBACK HeaderProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    HeaderState* st = EnsureControlState<HeaderState>(hwnd, message);
    if (!st) return DefUiWindowProc(hwnd, message, wParam, lParam);
    int count = static_cast<int>(st->items.size());
    auto* hd = reinterpret_cast<HDITEMA*>(lParam);
    switch (message) {
        case WM_NCDESTROY:
            DetachControlState<HeaderState>(hwnd);
            return DefUiWindowProc(hwnd, message, wParam, lParam);
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(hwnd, &ps);
            if (dc) PaintHeader(hwnd, *st, dc);
            EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_ERASEBKGND:
            return 1;
        case HDM_GETITEMCOUNT:
            return count;
        case HDM_INSERTITEMA: {
            if (!hd) return -1;
            int at = std::clamp(static_cast<int>(wParam), 0, count);
            HeaderItem item;
            // The item starts with its defaults, and the mask decides which of them the caller
            // replaces.
            SetHeaderItem(item, *hd);
            st->items.insert(st->items.begin() + at, item);
            InvalidateRect(hwnd, nullptr, TRUE);
            return at;
        }
        case HDM_DELETEITEM: {
            int i = static_cast<int>(wParam);
            if (i < 0 || i >= count) return FALSE;
            st->items.erase(st->items.begin() + i);
            InvalidateRect(hwnd, nullptr, TRUE);
            return TRUE;
        }
        case HDM_GETITEMA: {
            int i = static_cast<int>(wParam);
            if (!hd || i < 0 || i >= count) return FALSE;
            const HeaderItem& item = st->items[i];
            if (hd->mask & HDI_TEXT) CopyOut(item.text, hd->pszText, hd->cchTextMax);
            if (hd->mask & HDI_WIDTH) hd->cxy = item.width;
            if (hd->mask & HDI_FORMAT) hd->fmt = item.fmt | HDF_STRING;
            if (hd->mask & HDI_LPARAM) hd->lParam = item.lParam;
            return TRUE;
        }
        case HDM_SETITEMA: {
            int i = static_cast<int>(wParam);
            if (!hd || i < 0 || i >= count) return FALSE;
            SetHeaderItem(st->items[i], *hd);
            InvalidateRect(hwnd, nullptr, TRUE);
            return TRUE;
        }
        case WM_LBUTTONDOWN: {
            int item = DividerAt(*st, GET_X_LPARAM(lParam));
            // The parent may refuse the drag (HDN_BEGINTRACK answered TRUE).
            if (item < 0 || NotifyHeader(hwnd, *st, HDN_BEGINTRACKA, item)) return 0;
            // Set after the parent has agreed, so a refused drag leaves no state behind. The
            // capture keeps the moves and the release coming when the pointer leaves the header.
            st->tracking = item;
            st->trackStartX = GET_X_LPARAM(lParam);
            st->trackStartWidth = st->items[item].width;
            SetCapture(hwnd);
            return 0;
        }
        case WM_MOUSEMOVE:
            // The upper test matters when columns are deleted during a drag: the index may then
            // lie past the end.
            if (st->tracking >= 0 && st->tracking < count) {
                // Counted from the start of the drag: width 80 pressed at x = 100 gives 110 at x =
                // 130 and 0 at x = 10. Coming back to x = 60 gives 40, so nothing is lost by
                // having stopped at 0.
                st->items[st->tracking].width =
                    std::max(0, st->trackStartWidth + GET_X_LPARAM(lParam) - st->trackStartX);
                InvalidateRect(hwnd, nullptr, TRUE);
                NotifyHeader(hwnd, *st, HDN_ITEMCHANGEDA, st->tracking);
            }
            return 0;
        case WM_LBUTTONUP:
            if (st->tracking >= 0) {
                int item = st->tracking;
                // The drag is ended before the capture is released and the parent told, so that
                // messages sent back meanwhile find no drag in progress.
                st->tracking = -1;
                if (GetCapture() == hwnd) ReleaseCapture();
                if (item < count) NotifyHeader(hwnd, *st, HDN_ENDTRACKA, item);
            }
            return 0;
        case WM_SETCURSOR: {
            POINT pt;
            GetCursorPos(&pt);
            ScreenToClient(hwnd, &pt);
            // During a drag the sizing cursor stays even where the pointer is off the divider, for
            // instance once the width has reached 0.
            if (st->tracking >= 0 || DividerAt(*st, pt.x) >= 0) {
                SetCursor(LoadCursor(nullptr, IDC_SIZEWE));
                return TRUE;
            }
            return DefUiWindowProc(hwnd, message, wParam, lParam);
        }
        case WM_SETFONT:
        case WM_GETFONT:
            return FontMessage(hwnd, st->font, message, wParam, lParam);
        default:
            return DefUiWindowProc(hwnd, message, wParam, lParam);
    }
}

// Makes the header on demand, handles window, mouse and keyboard messages itself and leaves the
// LVM_ messages to ListMessage. The header is needed by nearly all the layout code, so it is
// created before the message is looked at.
LRESULT CALLBACK ListViewProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    ListState* st = EnsureControlState<ListState>(hwnd, message);
    if (!st) return DefUiWindowProc(hwnd, message, wParam, lParam);
    if (!st->header && message != WM_NCCREATE && message != WM_NCDESTROY && message != WM_DESTROY) {
        // The header is the list's child with control id 0, made with the list.
        RegisterControlClasses();
        st->header = CreateWindowEx(0, "SysHeader32", "", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, hwnd,
                                    nullptr, nullptr, nullptr);
        // On WM_CREATE, -1 makes the window's creation fail. For other messages the list does
        // nothing without its header.
        if (!st->header) return message == WM_CREATE ? -1 : 0;
        LayoutHeader(hwnd, *st);
    }
    switch (message) {
        case WM_CREATE:
            return 0;
        case WM_NCDESTROY:
            DetachControlState<ListState>(hwnd);
            return DefUiWindowProc(hwnd, message, wParam, lParam);
        case WM_SIZE:
            LayoutHeader(hwnd, *st);
            // A taller window shows more rows, so the highest allowed top row may have fallen.
            ClampTop(hwnd, *st);
            return 0;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(hwnd, &ps);
            if (dc) PaintList(hwnd, *st, dc);
            EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_ERASEBKGND:
            return 1;
        case WM_SETFONT:
            st->font = reinterpret_cast<HFONT>(wParam);
            // Header and list share the font, and the header's height is computed from it, so the
            // layout has to follow the change.
            SendMessage(st->header, WM_SETFONT, wParam, lParam);
            LayoutHeader(hwnd, *st);
            if (lParam) InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case WM_GETFONT:
            return reinterpret_cast<LRESULT>(st->font);
        case WM_NOTIFY: {
            // The header's notifications go on to the list's parent (which may refuse a drag).
            auto* hdr = reinterpret_cast<NMHDR*>(lParam);
            if (!hdr || hdr->hwndFrom != st->header) return 0;
            // The column widths changed in the header, and the cells are drawn from them, so the
            // rows follow the divider while it is dragged.
            if (hdr->code == HDN_ITEMCHANGEDA) InvalidateRect(hwnd, nullptr, TRUE);
            HWND parent = GetParent(hwnd);
            return parent ? SendMessage(parent, WM_NOTIFY, wParam, lParam) : 0;
        }
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            // The colours of a selection, and whether it shows at all, depend on the focus.
            InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case WM_GETDLGCODE:
            // Inside a dialog this leaves the arrow keys to the list instead of having them move
            // to another control.
            return DLGC_WANTARROWS | DLGC_WANTCHARS;
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_LBUTTONDBLCLK: {
            if (GetFocus() != hwnd) SetFocus(hwnd);
            LVHITTESTINFO at{};
            at.pt = PointOf(lParam);
            int hit = HitTest(hwnd, *st, at);
            // A right click on a row that is already selected keeps the whole selection, so that a
            // context menu can apply to several rows. The row index is tested before it is used.
            bool keep =
                message == WM_RBUTTONDOWN && hit >= 0 && (st->rows[hit].state & LVIS_SELECTED);
            if (!keep) SelectOnly(hwnd, *st, hit);
            // The mask holds the focus bit alone, so a kept selection survives while the focus
            // moves to the clicked row.
            if (hit >= 0) SetState(hwnd, *st, hit, LVIS_FOCUSED, LVIS_FOCUSED);
            st->down = at;
            if (message == WM_LBUTTONDBLCLK) {
                // Cleared so that the release after a double click does not send a further
                // NM_CLICK.
                st->leftDown = false;
                SendItemActivate(hwnd, at, NM_DBLCLK);
            } else if (message == WM_LBUTTONDOWN) {
                st->leftDown = true;
            } else {
                st->rightDown = true;
            }
            return 0;
        }
        case WM_LBUTTONUP:
            if (st->leftDown) {
                st->leftDown = false;
                SendItemActivate(hwnd, st->down, NM_CLICK);
            }
            return 0;
        case WM_RBUTTONUP:
            // NM_RCLICK; unless the parent answered it, WM_CONTEXTMENU (which goes up to the
            // parent by the default handling).
            if (!st->rightDown) return 0;
            st->rightDown = false;
            if (SendItemActivate(hwnd, st->down, NM_RCLICK)) return 0;
            return DefUiWindowProc(hwnd, message, wParam, lParam);
        case WM_MOUSEWHEEL: {
            int notches = static_cast<short>(HIWORD(wParam)) / WHEEL_DELTA;
            // Three rows a notch, upward for a positive turn: a delta of 240 is 2 notches and
            // takes 6 off. The top row may be negative until the next line brings it back into
            // range.
            st->top -= notches * 3;
            ClampTop(hwnd, *st);
            InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        }
        case WM_KEYDOWN: {
            int n = static_cast<int>(st->rows.size());
            // With no focused row this is -1, and then both Up and Down lead to row 0, provided
            // there are rows.
            int focus = static_cast<int>(
                ListMessage(hwnd, *st, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
            int next = focus;
            if (wParam == VK_UP) next = std::max(0, focus - 1);
            if (wParam == VK_DOWN) next = std::min(n - 1, focus + 1);
            if (wParam == VK_HOME) next = 0;
            if (wParam == VK_END) next = n - 1;
            if (wParam == kVkApps || (wParam == VK_F1 + 9 && GetKeyState(VK_SHIFT) < 0)) {
                // The position -1, -1 marks a menu asked for by keyboard, so the receiver has to
                // choose the place itself.
                SendMessage(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd),
                            MAKELPARAM(-1, -1));
                return 0;
            }
            // An empty list makes Down and End compute -1 and Home 0, which the row count rules
            // out here. An unchanged index is skipped, so Up on the first row does not touch the
            // selection.
            if (n > 0 && next != focus && next >= 0) {
                SelectOnly(hwnd, *st, next);
                EnsureVisible(hwnd, *st, next);
            }
            return 0;
        }
        default:
            return ListMessage(hwnd, *st, message, wParam, lParam);
    }
}

}  // namespace tavo::ui
