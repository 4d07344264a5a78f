/*
 * Draws header items with a sort triangle and runs a report list whose columns come from one
 * stored specification string. Creating, fitting and looking up columns each split a fresh copy of
 * that string, so the string and the columns in the control must be kept in step: store the
 * specification, create the columns, then fit them. Fitting measures the cell texts present at
 * that moment, so it belongs after the rows are filled. The header control is taken over when the
 * list window is attached or created, and a drag on a fixed column's edge is stopped on its way
 * through the notifications.
 */
#include "framework/widgets/ColumnListCtrl.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "framework/ClientUtil.h"

// --- Header ---

IMPLEMENT_DYNAMIC(CSortHeaderCtrl, CHeaderCtrl)

void CSortHeaderCtrl::DrawItem(LPDRAWITEMSTRUCT dis) {
    // The system lends this DC, so its state is saved here and restored at the end; that also
    // drops the clip region, text colour and background mode set in between.
    CDC* dc = CDC::FromHandle(dis->hDC);
    const int saved = dc->SaveDC();
    CRect item(dis->rcItem);
    CRgn clip;
    clip.CreateRectRgnIndirect(&item);
    dc->SelectClipRgn(&clip);
    dc->FillRect(&item, CBrush::FromHandle(GetSysColorBrush(COLOR_BTNFACE)));

    // The margin is two spaces wide and every distance below derives from it. With a 3-pixel space
    // it is 6: a sorted item's text ends 24 pixels before the right edge, and the triangle spans
    // the pixels from 18 to 12 before it.
    const int margin = dc->GetTextExtent(" ", 1).cx * 2;
    char text[256] = {};
    HDITEM hd{};
    hd.mask = HDI_TEXT | HDI_FORMAT;
    hd.pszText = text;
    // One less than the buffer, which starts zeroed, so the text stays terminated for strlen;
    // longer titles are cut.
    hd.cchTextMax = 255;
    GetItem(static_cast<int>(dis->itemID), &hd);
    UINT format = DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOCLIP | DT_NOPREFIX;
    if ((hd.fmt & HDF_JUSTIFYMASK) == HDF_CENTER) {
        format |= DT_CENTER;
    } else if ((hd.fmt & HDF_JUSTIFYMASK) == HDF_RIGHT) {
        format |= DT_RIGHT;
    }
    // A pressed item moves its text and triangle together. The background was filled before the
    // shift, so it stays in place.
    if (dis->itemState & ODS_SELECTED) item.OffsetRect(1, 2);
    const bool sorted = static_cast<int>(dis->itemID) == m_nSortColumn;
    CRect textRect = item;
    if (sorted) textRect.right -= 3 * margin;
    textRect.DeflateRect(margin, 0);
    if (textRect.Width() > 0) {
        dc->SetBkMode(TRANSPARENT);
        dc->SetTextColor(GetSysColor(COLOR_BTNTEXT));
        dc->DrawText(text, static_cast<int>(std::strlen(text)), &textRect, format);
    }
    if (sorted) {
        // The pens must outlive their selection into the DC, hence the old pen goes back before
        // this block ends.
        CPen light(PS_SOLID, 1, GetSysColor(COLOR_BTNHIGHLIGHT));
        CPen shadow(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
        CPen* old = dc->SelectObject(&light);
        const int right = item.right - 2 * margin;
        const int left = right - margin;
        const int middle = item.top + item.Height() / 2;
        const int half = margin / 2;
        if (m_bAscending) {
            // Pointing up: the lit right edge and base, the shaded left edge.
            dc->MoveTo(right, middle + half);
            dc->LineTo(left + half, middle - half);
            dc->MoveTo(left, middle + half);
            dc->LineTo(right, middle + half);
            dc->SelectObject(&shadow);
            dc->MoveTo(left + half, middle - half);
            dc->LineTo(left, middle + half);
        } else {
            dc->MoveTo(left + half, middle + half);
            dc->LineTo(right, middle - half);
            dc->SelectObject(&shadow);
            dc->MoveTo(right, middle - half);
            dc->LineTo(left, middle - half);
            dc->LineTo(left + half, middle + half);
        }
        dc->SelectObject(old);
    }
    dc->RestoreDC(saved);
}

// --- List ---

IMPLEMENT_DYNAMIC(CColumnListCtrl, CListCtrl)

BEGIN_MESSAGE_MAP(CColumnListCtrl, CListCtrl)
ON_WM_CREATE()
END_MESSAGE_MAP()

BOOL CColumnListCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    // The window must exist before its header can be looked up.
    if (!CListCtrl::Create(style, rect, parent, id)) return FALSE;
    AttachHeader();
    return TRUE;
}

void CColumnListCtrl::PreSubclassWindow() {
    AttachHeader();
    CListCtrl::PreSubclassWindow();
}

// Reached from both Create and PreSubclassWindow, so a header that is already attached is left
// alone. The header is the list's child window with id 0; when it does not exist yet, nothing
// happens and a later call can still attach it.
void CColumnListCtrl::AttachHeader() {
    if (m_header.GetSafeHwnd()) return;
    if (HWND header = ::GetDlgItem(m_hWnd, 0)) m_header.SubclassWindow(header);
}

int CColumnListCtrl::OnCreate(LPCREATESTRUCT cs) {
    if (CListCtrl::OnCreate(cs) == -1) return -1;
    return 0;
}

BOOL CColumnListCtrl::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* nm = reinterpret_cast<const NMHEADER*>(lParam);
    // The code is tested before iItem is read, because other notifications arrive with other
    // structures behind lParam. Both the ANSI and the wide code are accepted, since either can be
    // sent. TRUE in *result refuses the drag, and returning TRUE ends the handling here.
    if (nm && (nm->hdr.code == HDN_BEGINTRACKA || nm->hdr.code == HDN_BEGINTRACKW) &&
        IsColumnFixed(nm->iItem)) {
        // A fixed column keeps its width.
        *result = TRUE;
        return TRUE;
    }
    return CListCtrl::OnNotify(wParam, lParam, result);
}

// Stores the text alone; the columns on screen change when CreateColumns runs. Null counts as an
// empty specification.
void CColumnListCtrl::SetColumnSpec(const char* spec) {
    m_strSpec.Format("%s", spec ? spec : "");
}

void CColumnListCtrl::CreateColumns() {
    DeleteAllColumns();
    // The split gets a writable copy including the terminator, so m_strSpec stays intact for later
    // calls. The copy has to live as long as the field pointers are used.
    std::vector<char> copy(m_strSpec.GetString(),
                           m_strSpec.GetString() + m_strSpec.GetLength() + 1);
    std::vector<char*> fields(COLUMN_SPEC_MAX_FIELDS);
    int count = SplitBar(copy.data(), fields.data(), COLUMN_SPEC_MAX_FIELDS, nullptr);
    // Three fields make a column, and an incomplete last group is dropped: 8 fields give 2
    // columns.
    InsertColumns3(count / 3, fields.data());
}

// Traced with listed widths 100, 60, 40, needs 50, 58, 20, least 20 and a pane of 150: the first
// shares are 75, 45, 30, so the second column is held at 58. The others then share 92 pixels as 65
// and 26. The sum is 149, and the pixel lost to rounding goes to the first column, giving 66, 58,
// 26.
void CColumnListCtrl::FitColumns(int width, int least) {
    std::vector<char> copy(m_strSpec.GetString(),
                           m_strSpec.GetString() + m_strSpec.GetLength() + 1);
    std::vector<char*> fields(COLUMN_SPEC_MAX_FIELDS);
    const int count = SplitBar(copy.data(), fields.data(), COLUMN_SPEC_MAX_FIELDS, nullptr) / 3;
    std::vector<int> listed(static_cast<std::size_t>(std::max(count, 0)));
    int sum = 0;
    for (int i = 0; i < count; ++i) {
        listed[i] = std::max(0, std::atoi(fields[3 * i + 1]));
        sum += listed[i];
    }
    // Leaves the present widths as they are when there is nothing to share out; this also keeps a
    // zero sum out of the divisions below.
    if (sum <= 0 || width <= 0) return;
    std::vector<int> widths = listed;
    if (sum > width) {
        // Each column keeps room for its widest text (no more than its listed width, no less than
        // `least`); the columns with room to spare share the rest in proportion.
        std::vector<int> need(listed.size());
        // std::clamp needs its lower bound not above its upper one, so a column listed narrower
        // than `least` uses its listed width for both.
        for (int i = 0; i < count; ++i)
            need[i] = std::clamp(TextWidthOfColumn(i), std::min(least, listed[i]), listed[i]);
        int fixed = 0, shared = 0;
        std::vector<bool> held(listed.size(), false);
        // Holding one column shrinks the shares of the others, so the test repeats until a pass
        // holds no more. A held column is not released, so the loop ends, and `fixed` and `shared`
        // then match the final `held` set as the width formula needs.
        for (bool changed = true; changed;) {
            changed = false;
            fixed = shared = 0;
            for (int i = 0; i < count; ++i)
                (held[i] ? fixed : shared) += held[i] ? need[i] : listed[i];
            for (int i = 0; i < count && shared > 0; ++i) {
                if (held[i]) continue;
                if (listed[i] * (width - fixed) / shared < need[i]) {
                    held[i] = true;
                    changed = true;
                }
            }
        }
        for (int i = 0; i < count; ++i)
            widths[i] = held[i] || shared <= 0
                            ? need[i]
                            : std::max(least, listed[i] * std::max(0, width - fixed) / shared);
        // What the widths add beyond the pane comes off the columns with room to spare first,
        // widest first, none below `least`. Where that is not enough, the text columns right of
        // the first give way, the last first (in the player list: whom a looker watches, then
        // the level), a column that cannot keep `least` wholly (what it frees beyond the excess
        // goes to the first column), so that the names and the figures stay whole.
        int excess = -width;
        for (int w : widths)
            excess += w;
        // Each round either clears the excess or brings one column down to `least`, so the loop
        // ends. An excess of 10 on a widest column of 50 leaves 40.
        while (excess > 0) {
            int widest = -1;
            for (int i = 1; i < count; ++i) {
                if (held[i] || widths[i] <= least) continue;
                if (widest < 0 || widths[i] > widths[widest]) widest = i;
            }
            if (widest < 0) break;
            const int cut = std::min(excess, widths[widest] - least);
            widths[widest] -= cut;
            excess -= cut;
        }
        for (int i = count - 1; i > 0 && excess > 0; --i) {
            if (IsFigureColumn(i)) continue;
            // With `least` 20 and an excess of 10, a column of 50 narrows to 40. One of 25 would
            // fall to 15, so it gives up all 25 and the excess becomes -15, which is handed to the
            // first column below.
            const int cut = widths[i] - excess >= least ? excess : widths[i];
            widths[i] -= cut;
            excess -= cut;
        }
        if (excess < 0 && count > 0) {
            widths[0] -= excess;
            excess = 0;
        }
        // Only then the figures and the names, widest first, none below `least`.
        while (excess > 0) {
            // This round includes the first column and the held ones. When no column is above
            // `least`, the loop gives up and the columns stay wider than the pane.
            int widest = -1;
            for (int i = 0; i < count; ++i) {
                if (widths[i] <= least) continue;
                if (widest < 0 || widths[i] > widths[widest]) widest = i;
            }
            if (widest < 0) break;
            const int cut = std::min(excess, widths[widest] - least);
            widths[widest] -= cut;
            excess -= cut;
        }
    }
    for (int i = 0; i < count; ++i) {
        LVCOLUMN column{};
        // With the width bit alone in the mask, titles and alignment stay untouched.
        column.mask = LVCF_WIDTH;
        column.cx = widths[i];
        SendMessage(LVM_SETCOLUMNA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&column));
    }
}

// Accepts digits and signs, so "12" and "-3" count as figures while "1.5" or a blank does not.
// Empty cells are passed over, but a column with nothing but empty cells is no figure column.
bool CColumnListCtrl::IsFigureColumn(int column) {
    bool any = false;
    const int rows = GetSafeHwnd() ? GetItemCount() : 0;
    for (int row = 0; row < rows; ++row) {
        const CString text = GetItemText(row, column);
        for (const char* p = text.GetString(); *p; ++p) {
            // The cast keeps bytes above 127 from reaching isdigit as negative values, which it
            // does not accept.
            if (!std::isdigit(static_cast<unsigned char>(*p)) && *p != '-' && *p != '+')
                return false;
            any = true;
        }
    }
    return any;
}

// A widest text of 80 pixels gives 80 + 10 + 14 = 104; in the first column, pictures 16 pixels
// wide add 18 more, giving 122.
int CColumnListCtrl::TextWidthOfColumn(int column) {
    if (!GetSafeHwnd()) return 0;
    CClientDC dc(this);
    // A fresh DC carries the system font, so the list's own font is selected before measuring.
    CFont* font = GetFont();
    CFont* old = font ? dc.SelectObject(font) : nullptr;
    int widest = 0;
    const int rows = GetItemCount();
    for (int row = 0; row < rows; ++row) {
        const CString text = GetItemText(row, column);
        if (text.IsEmpty()) continue;
        widest = std::max(widest, static_cast<int>(dc.GetTextExtent(text, text.GetLength()).cx));
    }
    if (old) dc.SelectObject(old);
    // A column without text reports 0 even when its rows show pictures.
    if (!widest) return 0;
    // The first column also shows the rows' pictures (the small image list) before the text.
    int picture = 0;
    if (column == 0) {
        if (auto images =
                reinterpret_cast<HIMAGELIST>(SendMessage(LVM_GETIMAGELIST, LVSIL_SMALL))) {
            int w = 0, h = 0;
            if (ImageList_GetIconSize(images, &w, &h) && w > 0) picture = w + kPictureMargin;
        }
    }
    // The cell's margins, and a bold row's wider letters.
    return widest + widest / 8 + kCellMargins + picture;
}

// Takes name, width and format in turn, so `fields` must hold 3 * count pointers. The format is
// used as the numeric LVCFMT value.
void CColumnListCtrl::InsertColumns3(int count, char** fields) {
    for (int i = 0; i < count; ++i) {
        LVCOLUMN column{};
        column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
        column.pszText = fields[3 * i];
        column.cx = std::atoi(fields[3 * i + 1]);
        column.fmt = std::atoi(fields[3 * i + 2]);
        column.iSubItem = i;
        InsertColumn(i, &column);
    }
}

// The form for pairs of name and width; all its columns are left-aligned.
void CColumnListCtrl::InsertColumns2(int count, char** fields) {
    for (int i = 0; i < count; ++i) {
        LVCOLUMN column{};
        column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
        column.pszText = fields[2 * i];
        column.cx = std::atoi(fields[2 * i + 1]);
        column.fmt = LVCFMT_LEFT;
        column.iSubItem = i;
        InsertColumn(i, &column);
    }
}

void CColumnListCtrl::DeleteAllColumns() {
    // The count is read once up front. Column 0 is deleted each time because the rest move down by
    // one.
    CHeaderCtrl* header = GetHeaderCtrl();
    const int count = header ? header->GetItemCount() : 0;
    for (int i = 0; i < count; ++i)
        DeleteColumn(0);
}

// The index fits the control's columns as long as these were created from the current
// specification.
int CColumnListCtrl::FindColumn(const char* name) const {
    if (!name) return -1;
    std::vector<char> copy(m_strSpec.GetString(),
                           m_strSpec.GetString() + m_strSpec.GetLength() + 1);
    std::vector<char*> fields(COLUMN_SPEC_MAX_FIELDS);
    const int count = SplitBar(copy.data(), fields.data(), COLUMN_SPEC_MAX_FIELDS, nullptr);
    for (int i = 0; i < count / 3; ++i) {
        if (lstrcmpi(fields[3 * i], name) == 0) return i;
    }
    return -1;
}

int CColumnListCtrl::FindItemByData(DWORD data) const {
    const int count = GetItemCount();
    for (int i = 0; i < count; ++i) {
        // Compares the low 32 bits, as item data may be wider than a DWORD.
        if (static_cast<DWORD>(GetItemData(i)) == data) return i;
    }
    return -1;
}

// The mask limits the change to the selected bit, so the focused row keeps its focus.
void CColumnListCtrl::ClearSelection() {
    const int count = GetItemCount();
    for (int i = 0; i < count; ++i)
        SetItemState(i, 0, LVIS_SELECTED);
}

// Setting replaces the whole style set, so the present bits are read and kept.
void CColumnListCtrl::AddExtendedStyle(DWORD bits) {
    SetExtendedStyle(GetExtendedStyle() | bits);
}

BOOL CColumnListCtrl::IsColumnFixed(int column) const {
    // The range check comes before the array access; columns from 256 on count as resizable.
    return column >= 0 && column < COLUMN_FIXED_FLAGS && m_fixed[column] == 1;
}
