// The report list of the side panels: its columns come from one '|'-separated specification
// ("name|width|format|..."), cells are addressed by column name and rows by their item data
// (the user id in the player lists). Its header can draw owner-drawn items with a sort
// triangle.
#pragma once

#include "platform/ui/mfc.h"

class CSortHeaderCtrl : public CHeaderCtrl {
    DECLARE_DYNAMIC(CSortHeaderCtrl)
public:
    CSortHeaderCtrl() = default;
    void DrawItem(LPDRAWITEMSTRUCT dis) override;

    int GetSortColumn() const { return m_nSortColumn; }
    BOOL IsAscending() const { return m_bAscending; }

protected:
    int m_nSortColumn = -1;  // no column
    BOOL m_bAscending = FALSE;
};

// Fields of a column specification taken at most (341 columns).
constexpr int COLUMN_SPEC_MAX_FIELDS = 1024;
constexpr int COLUMN_FIXED_FLAGS = 256;

class CColumnListCtrl : public CListCtrl {
    DECLARE_DYNAMIC(CColumnListCtrl)
public:
    CColumnListCtrl() = default;

    // Creates the list and attaches its header, as subclassing does.
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

    void SetColumnSpec(const char* spec);
    const CString& GetColumnSpec() const { return m_strSpec; }
    // Replaces the columns by those of the specification.
    void CreateColumns();
    // The columns at the widths their string lists when these fit in `width` pixels, else narrowed:
    // each keeps room for its widest cell text (up to its listed width, at least `least`
    // pixels), the others share what is left in proportion to their listed widths (none below
    // `least`), so that every column and its figures show in a narrow pane. Where even that
    // does not fit, the text columns right of the first give way (the last first; one that
    // cannot keep `least` goes wholly), before the names' and the figures' columns narrow.
    void FitColumns(int width, int least);
    // True when every cell of the column that holds text holds a number (and one does).
    bool IsFigureColumn(int column);
    // The width a column's widest cell text needs with the cell's margins (in the first column
    // also the rows' pictures before it); 0 for none.
    int TextWidthOfColumn(int column);
    static constexpr int kCellMargins = 14;
    static constexpr int kPictureMargin = 2;  // before a row's picture in the first column
    void InsertColumns3(int count, char** fields);
    void InsertColumns2(int count, char** fields);
    void DeleteAllColumns();
    // Index of the first column whose specification name equals name (ASCII letters without
    // regard to case); -1 when none. The specification is searched, not the header.
    int FindColumn(const char* name) const;
    // Index of the first row whose item data equals data; -1 when none.
    int FindItemByData(DWORD data) const;
    void ClearSelection();
    void AddExtendedStyle(DWORD bits);
    BOOL IsColumnFixed(int column) const;

    CSortHeaderCtrl m_header;

protected:
    void PreSubclassWindow() override;
    void AttachHeader();
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    afx_msg int OnCreate(LPCREATESTRUCT cs);

    CString m_strSpec;
    int m_fixed[COLUMN_FIXED_FLAGS] = {};
    DECLARE_MESSAGE_MAP()
};
