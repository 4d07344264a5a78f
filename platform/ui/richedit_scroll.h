// The rich edit control's scrolling (richedit.cpp builds its widget on this class).
//
// It scrolls by whole lines: the view's top is a line's top, after a scroll to the end as well
// (which may leave room below the last line), and a line step or a wheel's notch moves by one
// line. The unit of scrolling is one pixel (the control's own, five pixels, put the view's top
// into a line).
#pragma once

#include <wx/richtext/richtextctrl.h>

#include <vector>

#include "platform/win/types.h"

namespace tavo::ui {

class LineScrolledRichText : public wxRichTextCtrl {
public:
    using wxRichTextCtrl::wxRichTextCtrl;

    // Line steps and pages by lines (a wheel's notches come as line steps).
    void ScrollByLines();
    // The view's top in pixels from the content's top.
    int ViewTop() const;
    // Moves the view by lines (down when positive) and pages (the view's height, down when
    // positive), to a line's top.
    void StepLines(int lines, int pages);
    // Scrolls so that the view's top is at y, within the scrolled range.
    void ScrollToPixel(int y);
    // A scroll bar's request (SB_TOP, SB_BOTTOM, SB_LINEUP, SB_LINEDOWN, SB_PAGEUP,
    // SB_PAGEDOWN; others do nothing), as WM_VSCROLL asks it.
    void ScrollByCode(UINT code);

protected:
    void SetupScrollbars(bool atTop, bool fromOnPaint) override;

private:
    // The tops of the laid-out lines, top to bottom, in pixels from the content's top.
    std::vector<int> LineTops();
    // The first line top at or below y (y itself below the last line).
    static int LineTopFrom(const std::vector<int>& tops, int y);
};

}  // namespace tavo::ui
