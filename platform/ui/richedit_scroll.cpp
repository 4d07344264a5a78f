// The rich edit control's scrolling by whole lines (richedit_scroll.h).
#include "platform/ui/richedit_scroll.h"

#include <algorithm>
#include <climits>
#include <iterator>

#include "platform/ui/afxrich.h"

namespace tavo::ui {

void LineScrolledRichText::ScrollByLines() {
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
}

void LineScrolledRichText::ScrollByCode(UINT code) {
    LayoutContent();
    switch (code) {
        case SB_TOP:
            Scroll(-1, 0);
            break;
        case SB_BOTTOM:
            ShowPosition(GetLastPosition());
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
    if (GetBuffer().IsEmpty() || !GetVerticalScrollbarEnabled()) {
        SetScrollbars(0, 0, 0, 0, 0, 0);
        return;
    }
    const int client = GetClientSize().y;
    const int content = static_cast<int>(
        0.5 + GetScale() * (GetBuffer().GetCachedSize().y + GetBuffer().GetTopMargin()));
    // The last place of the view has a line's top at the view's top: the first line from
    // which the rest of the text fits.
    int height = content;
    if (content > client) {
        const std::vector<int> tops = LineTops();
        height = std::max(content, LineTopFrom(tops, content - client) + client);
    }
    const int start = atTop ? 0 : std::min(ViewTop(), std::max(0, height - client));
    int ppuX = 0, ppuY = 0, virtualX = 0, virtualY = 0, x = 0, y = 0;
    GetScrollPixelsPerUnit(&ppuX, &ppuY);
    GetVirtualSize(&virtualX, &virtualY);
    GetViewStart(&x, &y);
    if (ppuX == 0 && ppuY == 1 && virtualY == height && y == start) return;
    // Without a scroll bar before and after, nothing to set.
    if (ppuY != 0 && virtualY < client && height < client) return;
    SetScrollbars(0, 1, 0, height, 0, start);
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
            tops.push_back(static_cast<int>(0.5 + scale * line->GetAbsolutePosition().y));
    }
    std::sort(tops.begin(), tops.end());
    return tops;
}

int LineScrolledRichText::LineTopFrom(const std::vector<int>& tops, int y) {
    auto at = std::lower_bound(tops.begin(), tops.end(), y);
    return at == tops.end() ? y : *at;
}

}  // namespace tavo::ui
