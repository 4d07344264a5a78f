// The rich edit control's scrolling by whole lines (richedit_scroll.h).
#include "platform/ui/richedit_scroll.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <climits>
#include <iterator>
#include <utility>

#include "platform/ui/afxrich.h"

namespace tavo::ui {

void LineScrolledRichText::TurnOffDelayedLayout() {
    // The toolkit lays out a text longer than its threshold (20,000 positions) at a resize only
    // in view, without setting up the scroll bar (where a view at its end is kept there), and the
    // whole of it at an idle time some milliseconds later, scrolled to the position that had been
    // first in view. Meanwhile the view stayed where it had been (a log's end below a lower view)
    // and the lines out of view where the old width had put them (the text's top out of reach).
    // The whole text is laid out at every resize instead: for the chat log at its longest (its
    // most entries of the longest lines) that takes about 11 ms, the widget keeping what it
    // measured of the text (richedit.cpp; bench/framework/chat_bench.cpp).
    SetDelayedLayoutThreshold(LONG_MAX);
}

void LineScrolledRichText::SetUpLineScrolling() {
    auto step = [this](wxScrollWinEvent& e, int lines, int pages) {
        if (e.GetOrientation() != wxVERTICAL) {
            e.Skip();
            return;
        }
        StepLines(lines, pages);
    };
    Bind(wxEVT_SCROLLWIN_LINEUP, [step](wxScrollWinEvent& e) { step(e, -1, 0); });
    Bind(wxEVT_SCROLLWIN_LINEDOWN, [step](wxScrollWinEvent& e) { step(e, 1, 0); });
    Bind(wxEVT_SCROLLWIN_PAGEUP, [step](wxScrollWinEvent& e) { step(e, 0, -1); });
    Bind(wxEVT_SCROLLWIN_PAGEDOWN, [step](wxScrollWinEvent& e) { step(e, 0, 1); });
    // The toolkit's own wheel handling (which the widget library leaves to it here) moved the
    // view a few pixels a notch, into a line. A notch is a line step; parts of a notch (smooth
    // scrolling) are added up.
    Bind(wxEVT_MOUSEWHEEL, [this](wxMouseEvent& e) {
        if (e.GetWheelAxis() != wxMOUSE_WHEEL_VERTICAL || e.GetWheelDelta() <= 0) {
            e.Skip();
            return;
        }
        wheel_ += e.GetWheelRotation();
        const int notches = wheel_ / e.GetWheelDelta();
        wheel_ -= notches * e.GetWheelDelta();
        if (notches != 0) StepLines(-notches, 0);  // a rotation away from the user scrolls up
    });
    // The toolkit's scroll bars lie over the text and show only while the pointer moves over
    // them: a log whose newest lines were hidden showed no scroll bar.
    if (GTK_IS_SCROLLED_WINDOW(GetHandle()))
        gtk_scrolled_window_set_overlay_scrolling(GTK_SCROLLED_WINDOW(GetHandle()), FALSE);
    FitScrollBar(GetSize().y);
}

void LineScrolledRichText::DoMoveWindow(int x, int y, int width, int height) {
    // The view's place before the first new size since the scroll bar was set up: on the way to
    // the control's last size (a frame lays its panes out more than once) a shorter or taller
    // page has the toolkit move the view, which is none of the reader's doing.
    // (The widget's own size is the new one already.)
    if (!resized_ && placedSize_ != wxSize(width, height)) {
        resized_ = true;
        topBeforeResize_ = ViewTop();
    }
    placedSize_ = wxSize(width, height);
    // Before the toolkit gives the widget its new size.
    FitScrollBar(height);
    wxRichTextCtrl::DoMoveWindow(x, y, width, height);
}

void LineScrolledRichText::FitScrollBar(int height) {
    if (!GTK_IS_SCROLLED_WINDOW(GetHandle())) return;
    GtkWidget* bar = gtk_scrolled_window_get_vscrollbar(GTK_SCROLLED_WINDOW(GetHandle()));
    if (!bar) return;
    int least = 0;
    gtk_widget_get_preferred_height(bar, &least, nullptr);
    const bool fits = height >= least;
    if (fits == barFits_) return;
    barFits_ = fits;
    ShowScrollbars(wxSHOW_SB_NEVER, fits ? wxSHOW_SB_DEFAULT : wxSHOW_SB_NEVER);
}

int LineScrolledRichText::ViewTop() const {
    int x = 0, y = 0, ppuX = 0, ppuY = 0;
    GetViewStart(&x, &y);
    GetScrollPixelsPerUnit(&ppuX, &ppuY);
    return y * std::max(1, ppuY);
}

void LineScrolledRichText::StepLines(int lines, int pages) {
    LayoutContent();
    const std::vector<int> tops = LineTops();
    const int view = ViewTop();
    int target = view;
    if (pages > 0) {
        // The line cut at the view's foot (or the one below the view) comes to the top.
        const int foot = view + pages * GetClientSize().y;
        auto at = std::upper_bound(tops.begin(), tops.end(), foot);
        if (at != tops.begin()) target = std::max(view, *std::prev(at));
        if (target == view && at != tops.end()) target = *at;
    } else if (pages < 0) {
        const int head = view + pages * GetClientSize().y;
        target = LineTopFrom(tops, std::max(0, head));
    } else if (lines > 0) {
        // The lines' tops below the view's top: the lines-th of them, or the end.
        auto at = std::upper_bound(tops.begin(), tops.end(), view);
        target = tops.end() - at >= lines ? *(at + (lines - 1)) : INT_MAX / 2;
    } else if (lines < 0) {
        auto at = std::lower_bound(tops.begin(), tops.end(), view);
        const auto n = std::min<std::ptrdiff_t>(-lines, at - tops.begin());
        target = n > 0 ? *(at - n) : 0;
    }
    ScrollToPixel(target);
}

void LineScrolledRichText::ScrollToPixel(int y) {
    int ppuX = 0, ppuY = 0;
    GetScrollPixelsPerUnit(&ppuX, &ppuY);
    if (ppuY <= 0) return;
    const int last = std::max(0, GetVirtualSize().y - GetClientSize().y);
    Scroll(-1, std::clamp(y, 0, last) / ppuY);
    resized_ = false;  // the view is where it was asked to be since
}

void LineScrolledRichText::ScrollByCode(UINT code) {
    LayoutContent();
    switch (code) {
        case SB_TOP:
            Scroll(-1, 0);
            break;
        case SB_BOTTOM:
            ScrollToPixel(GetVirtualSize().y);
            break;
        case SB_LINEUP:
            StepLines(-1, 0);
            break;
        case SB_LINEDOWN:
            StepLines(1, 0);
            break;
        case SB_PAGEUP:
            StepLines(0, -1);
            break;
        case SB_PAGEDOWN:
            StepLines(0, 1);
            break;
        default:
            break;
    }
}

void LineScrolledRichText::SetupScrollbars(bool atTop, bool /*fromOnPaint*/) {
    if (IsFrozen()) return;
    const int removed = std::exchange(removedAbove_, 0);
    if (GetBuffer().IsEmpty() || !GetVerticalScrollbarEnabled()) {
        endPlace_ = 0;
        SetScrollbars(0, 0, 0, 0, 0, 0);
        return;
    }
    const int client = GetClientSize().y;
    const int content = TextFoot();
    // The last place of the view has a line's top at the view's top: the first line from
    // which the rest of the text fits.
    const int height =
        content > client ? std::max(content, LastLineTopFrom(content - client) + client) : content;
    // What the view showed (before the control's size changed), after text removed above it;
    // at its end it stays at the end.
    const int view = std::max(0, (resized_ ? topBeforeResize_ : ViewTop()) - removed);
    resized_ = false;
    const bool atEnd = view >= endPlace_ - removed;
    endPlace_ = std::max(0, height - client);
    const int start = atTop ? 0 : atEnd ? endPlace_ : std::min(view, endPlace_);
    int ppuX = 0, ppuY = 0, virtualX = 0, virtualY = 0, x = 0, y = 0;
    GetScrollPixelsPerUnit(&ppuX, &ppuY);
    GetVirtualSize(&virtualX, &virtualY);
    GetViewStart(&x, &y);
    if (ppuX != 0 || ppuY != 1 || virtualY != height || y != start) {
        // Without a scroll bar before and after, nothing to set.
        if (ppuY != 0 && virtualY < client && height < client) return;
        SetScrollbars(0, 1, 0, height, 0, start);
    }
    // Setting the scroll bars moves the view, not the toolkit's scroll bar: its thumb stood
    // where the view had been before.
    if (GetScrollPos(wxVERTICAL) != start) SetScrollPos(wxVERTICAL, start);
}

int LineScrolledRichText::TextFoot() {
    wxRichTextParagraphLayoutBox& box = GetBuffer();
    const double scale = GetScale();
    const wxRichTextObjectList& paragraphs = box.GetChildren();
    if (paragraphs.GetCount() > 1) {
        // An empty last paragraph (only its end: the place after a final line break).
        const auto* last = wxDynamicCast(paragraphs.GetLast()->GetData(), wxRichTextParagraph);
        if (last && last->GetRange().GetLength() <= 1 && !last->GetLines().empty())
            return static_cast<int>(0.5 +
                                    scale * last->GetLines().front()->GetAbsolutePosition().y);
    }
    return static_cast<int>(0.5 + scale * (box.GetCachedSize().y + box.GetTopMargin()));
}

// A laid-out line's top in pixels from the content's top, at the control's scale.
static int LineTop(const wxRichTextLine& line, double scale) {
    return static_cast<int>(0.5 + scale * line.GetAbsolutePosition().y);
}

std::vector<int> LineScrolledRichText::LineTops() {
    std::vector<int> tops;
    const double scale = GetScale();
    wxRichTextParagraphLayoutBox& box = GetBuffer();
    for (wxRichTextObjectList::compatibility_iterator node = box.GetChildren().GetFirst(); node;
         node = node->GetNext()) {
        auto* para = wxDynamicCast(node->GetData(), wxRichTextParagraph);
        if (!para) continue;
        for (const wxRichTextLine* line : para->GetLines())
            tops.push_back(LineTop(*line, scale));
    }
    std::sort(tops.begin(), tops.end());
    return tops;
}

int LineScrolledRichText::LastLineTopFrom(int y) {
    // From the text's end up: the lines lie top to bottom.
    const double scale = GetScale();
    int found = INT_MAX;
    bool above = false;
    for (wxRichTextObjectList::compatibility_iterator node = GetBuffer().GetChildren().GetLast();
         node && !above; node = node->GetPrevious()) {
        auto* para = wxDynamicCast(node->GetData(), wxRichTextParagraph);
        if (!para) continue;
        for (const wxRichTextLine* line : para->GetLines()) {
            const int top = LineTop(*line, scale);
            if (top < y) {
                above = true;
            } else {
                found = std::min(found, top);
            }
        }
    }
    return found == INT_MAX ? y : found;
}

int LineScrolledRichText::LineTopFrom(const std::vector<int>& tops, int y) {
    auto at = std::lower_bound(tops.begin(), tops.end(), y);
    return at == tops.end() ? y : *at;
}

}  // namespace tavo::ui
