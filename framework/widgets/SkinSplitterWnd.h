// The splitter that divides the main frame into its panes: the system splitter's dragging and
// panes with thinner bars, drawn in one of five styles (three of them with pictures of the
// active skin).
#pragma once

#include <vector>

#include "platform/ui/mfc.h"

// Drawing styles.
constexpr int SPLITTER_STYLE_SUNKEN = 0;  // sunken borders, standard bars
constexpr int SPLITTER_STYLE_GREY = 1;    // grey borders, bars in the bar colour
constexpr int SPLITTER_STYLE_BITMAP = 2;  // no borders, bars tiled with the bar bitmaps
constexpr int SPLITTER_STYLE_CORNER = 3;  // as 2, with the corner bitmap on each bar
constexpr int SPLITTER_STYLE_FLAT = 4;    // borders and bars in the bar colour

class CSkinSplitterWnd : public CSplitterWnd {
    DECLARE_DYNAMIC(CSkinSplitterWnd)
public:
    CSkinSplitterWnd();
    ~CSkinSplitterWnd() override;

    void SetStyle(int style) { m_nStyle = style; }
    int GetStyle() const { return m_nStyle; }
    // The bitmap of bars at least as high as wide, and the one of wider bars (not owned).
    void SetBitmaps(HBITMAP vertical, HBITMAP horizontal);
    void SetCornerBitmap(HBITMAP corner) { m_hCorner = corner; }
    void SetBarColor(COLORREF color) { m_crBar = color; }

    void OnDrawSplitter(CDC* dc, ESplitType type, const CRect& rect) override;
    void RecalcLayout() override;
    // The least width a bar leaves a column: dragging a bar, or an ideal width, stops where
    // every column keeps it, while the splitter is wide enough for all of them (0: none, the
    // default). Unlike a column's minimum, below which the column vanishes, the bar stops.
    void SetColumnLeast(int col, int least);

    // The base's row and column records (for the frame's layout and tests).
    const CRowColInfo& RowInfo(int row) const { return m_pRowInfo[row]; }
    const CRowColInfo& ColumnInfo(int col) const { return m_pColInfo[col]; }
    // The gap between two rows (the bar's height).
    int RowGap() const { return m_cySplitterGap; }

protected:
    int m_nStyle = SPLITTER_STYLE_SUNKEN;
    COLORREF m_crBar;
    HBITMAP m_hVertical = nullptr;
    HBITMAP m_hHorizontal = nullptr;
    HBITMAP m_hCorner = nullptr;
    std::vector<int> m_columnLeast;  // SetColumnLeast's, one a column (empty: none set)
};

// Moves the ideal size of each of `count` rows (or columns) but the last into the range where
// it and every row after it keep their least size (`least`, one a row), when `space` with `gap`
// between the rows holds all of them; otherwise leaves them.
void KeepLeastSizes(CSplitterWnd::CRowColInfo* info, const int* least, int count, int space,
                    int gap);

// Distributes `space` over `count` rows (or columns) with `gap` between them: each but the last
// takes its ideal size (0 when that is below its minimum), the last the rest; a row other than
// the first that no longer reaches its minimum vanishes and its space goes to the row before.
void LayoutSplitterLine(CSplitterWnd::CRowColInfo* info, int count, int space, int gap);
