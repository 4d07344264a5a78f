// The rich edit control's scrolling (richedit.cpp builds its widget on this class).
//
// It scrolls by whole lines: the view's top is a line's top, after a scroll to the end as well
// (which may leave room below the last line), and a line step or a wheel's notch moves by one
// line. The unit of scrolling is one pixel (the control's own, five pixels, put the view's top
// into a line). The end of the text is the foot of its last line that holds anything: the empty
// line after a final line break is not scrolled into view for itself. A view at its end stays at
// its end when the text or the control's size changes; any other view keeps its top, and moves
// up with the text it shows when text above everything else goes.
// The scroll bar stands beside the text whenever lines are hidden (not over it, shown only while
// the pointer moves), and is left out while the control is too short to hold it.
// A resize lays out the whole text, however long: the toolkit's cheaper layout of a long text
// (past 20,000 positions) laid out only the lines in view and left the view where it had been.
#pragma once

#include <wx/richtext/richtextctrl.h>

#include <vector>

#include "platform/win/types.h"

namespace tavo::ui {

class LineScrolledRichText : public wxRichTextCtrl {
public:
    using wxRichTextCtrl::wxRichTextCtrl;

    // Line steps and pages by lines, a wheel's notch as a line step, and the scroll bar beside
    // the text; once, after the widget is made.
    void SetUpLineScrolling();
    // Has the whole text laid out at every resize, however long (the toolkit's delayed layout
    // of a long text off); once, after the widget is made.
    void TurnOffDelayedLayout();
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
    // Text `pixels` high went from above everything else (a log's oldest lines): the view moves
    // up with what it showed, at the next setup of the scroll bar.
    void RemovedAbove(int pixels) { removedAbove_ += pixels; }
    // The foot of the text in pixels from the content's top, as laid out: the height that
    // shows all of it without scrolling. The empty line after a final line break is not
    // counted.
    int TextFoot();

protected:
    void SetupScrollbars(bool atTop, bool fromOnPaint) override;
    void DoMoveWindow(int x, int y, int width, int height) override;

private:
    // The tops of the laid-out lines, top to bottom, in pixels from the content's top.
    std::vector<int> LineTops();
    // The first line top at or below y (y itself below the last line).
    static int LineTopFrom(const std::vector<int>& tops, int y);
    // The same from the laid-out lines, searched from the text's end: y near the end (the
    // view's last place) costs the lines below it only, not all of them.
    int LastLineTopFrom(int y);
    // Shows the scroll bar when lines are hidden if the control is high enough to hold it,
    // else never: a scroll bar given less than its least height makes the toolkit complain.
    void FitScrollBar(int height);

    int endPlace_ = 0;         // the view's top at the end, at the last setup
    int removedAbove_ = 0;     // pixels of text removed above since then
    wxSize placedSize_;        // the size the control was last given
    bool resized_ = false;     // the control's size changed since then
    int topBeforeResize_ = 0;  // the view's top before that
    bool barFits_ = true;      // the control holds its scroll bar
    int wheel_ = 0;            // the wheel's rotation not yet scrolled (less than a notch)
};

}  // namespace tavo::ui
