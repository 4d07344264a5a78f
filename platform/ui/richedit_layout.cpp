// The rich edit control's paragraphs and their lines (richedit_layout.h).
#include "platform/ui/richedit_layout.h"

#include <wx/dc.h>

#include <algorithm>
#include <typeinfo>
#include <vector>

#include "platform/ui/text_internal.h"

namespace tavo::ui {

namespace {

// Whether a paragraph with these attributes has its lines at its left edge, one right below
// the other (no bullet, indent, spacing or alignment other than left's): what is laid out here.
bool PlainParagraph(const wxRichTextAttr& attr) {
    const bool left = !attr.HasAlignment() || attr.GetAlignment() == wxTEXT_ALIGNMENT_LEFT ||
                      attr.GetAlignment() == wxTEXT_ALIGNMENT_DEFAULT;
    const bool single = !attr.HasLineSpacing() || attr.GetLineSpacing() == 0 ||
                        attr.GetLineSpacing() == wxTEXT_ATTR_LINE_SPACING_NORMAL;
    return left && single && attr.GetBulletStyle() == wxTEXT_ATTR_BULLET_STYLE_NONE &&
           attr.GetLeftIndent() == 0 && attr.GetLeftSubIndent() == 0 &&
           attr.GetRightIndent() == 0 && attr.GetParagraphSpacingBefore() == 0 &&
           attr.GetParagraphSpacingAfter() == 0;
}

// The height of a line and its descent (the foot of its text from its baseline), from what it
// holds, as the toolkit adds up a line's runs: the highest ascent and the deepest descent, or
// the height of an object without a descent (a picture stands on the line's foot) if greater.
struct LineHeight {
    int ascent = 0, descent = 0, height = 0;
    void Add(const wxSize& size, int itsDescent) {
        if (itsDescent == 0) {
            height = std::max(height, size.y);
        } else {
            descent = std::max(descent, itsDescent);
            ascent = std::max(ascent, size.y - itsDescent);
        }
        height = std::max(height, ascent + descent);
    }
};

}  // namespace

bool LineBreakingParagraph::Layout(wxDC& dc, wxRichTextDrawingContext& context, const wxRect& rect,
                                   const wxRect& parentRect, int style) {
    wxRichTextAttr attr = GetCombinedAttributes();
    context.ApplyVirtualAttributes(attr, this);
    bool plain = PlainParagraph(attr);
    for (const wxRichTextObject* child : GetChildren())
        plain = plain && child->IsShown() && !child->IsFloating() && !child->IsTopLevel();
    const long first = GetRange().GetStart();
    if (!plain || GetFirstLineBreakPosition(first) != -1)
        return wxRichTextParagraph::Layout(dc, context, rect, parentRect, style);

    // The widths of the text from the paragraph's start to the end of each of its characters
    // (the last position, the paragraph's end, is none), as the toolkit measures them.
    wxArrayInt extents;
    wxSize whole;
    int wholeDescent = 0;
    GetRangeSize(GetRange(), whole, wholeDescent, dc, context,
                 wxRICHTEXT_UNFORMATTED | wxRICHTEXT_CACHE_SIZE, rect.GetPosition(),
                 parentRect.GetSize(), &extents);
    const long count = GetRange().GetLength() - 1;
    if (count < 0 || extents.size() < static_cast<std::size_t>(count))
        return wxRichTextParagraph::Layout(dc, context, rect, parentRect, style);
    const auto widthTo = [&](long i) { return i > 0 ? extents[i - 1] : 0; };  // of 0..i-1

    // The characters: a run's text, or an object (a picture), which lines may break around.
    std::vector<tavo::text::BreakChar> chars(static_cast<std::size_t>(count),
                                             tavo::text::BreakChar{tavo::text::kObject, 0});
    for (const wxRichTextObject* child : GetChildren()) {
        const auto* run = dynamic_cast<const wxRichTextPlainText*>(child);
        if (!run) continue;
        const wxString& text = run->GetText();
        long pos = std::max(first, child->GetRange().GetStart());
        const long to = std::min(first + count - 1, child->GetRange().GetEnd());
        auto at = text.begin() + (pos - child->GetRange().GetStart());
        for (; pos <= to && at != text.end(); ++pos, ++at) {
            chars[pos - first].cp = static_cast<char32_t>((*at).GetValue());
        }
    }
    for (long i = 0; i < count; ++i)
        chars[i].advance = widthTo(i + 1) - widthTo(i);
    if (!std::equal(chars.begin(), chars.end(), m_breakText.begin(), m_breakText.end(),
                    [](const tavo::text::BreakChar& c, char32_t cp) { return c.cp == cp; })) {
        m_breakText.resize(chars.size());
        for (std::size_t i = 0; i < chars.size(); ++i)
            m_breakText[i] = chars[i].cp;
        m_breaks = tavo::text::LineBreaks(chars);
    }
    const std::vector<std::size_t> starts =
        tavo::text::LineStarts(chars, m_breaks, rect.width, tavo::text::LineFill::kFull);

    SetPosition(rect.GetPosition());
    // No floating object stands beside it: the control has none. (Unknown, the toolkit lays out
    // every paragraph after it again.)
    SetImpactedByFloatingObjects(0);
    int y = 0, maxWidth = 0;
    for (std::size_t k = 0; k < starts.size(); ++k) {
        const long s = static_cast<long>(starts[k]);
        const long e = k + 1 < starts.size() ? static_cast<long>(starts[k + 1]) : count;
        // As high as its runs (measured whole above; their pieces have their heights), and
        // on the first line empty runs too (the only run of an empty paragraph).
        LineHeight height;
        int width = widthTo(e) - widthTo(s);
        for (const wxRichTextObject* child : GetChildren()) {
            const wxRichTextRange& range = child->GetRange();
            if (range.GetLength() == 0
                    ? k != 0
                    : range.GetEnd() < first + s || range.GetStart() >= first + e)
                continue;
            height.Add(child->GetCachedSize(), child->GetDescent());
            if (range.GetLength() == 0) width += child->GetCachedSize().x;
        }
        if (height.height == 0) {
            wxFont font(GetBuffer()->GetFontTable().FindFont(attr));
            if (font.IsOk()) dc.SetFont(font);
            height.height = dc.GetCharHeight();
        }
        if (height.descent == 0) {
            wxCoord w = 0, h = 0;
            dc.GetTextExtent("X", &w, &h, &height.descent);
        }
        wxRichTextLine* line = AllocateLine(static_cast<int>(k));
        line->SetRange(s, e - 1);  // from the paragraph's start
        line->SetPosition(wxPoint(0, y));
        line->SetSize(wxSize(width, height.height));
        line->SetDescent(height.descent);
        y += height.height;
        maxWidth = std::max(maxWidth, width);
    }
    ClearUnusedLines(static_cast<int>(starts.size()));
    SetCachedSize(wxSize(maxWidth, y));
    SetMaxSize(wxSize(whole.x, y));
    int minWidth = 0;  // of the widest object (a picture), as the toolkit takes it
    for (const wxRichTextObject* child : GetChildren()) {
        if (child->GetRange().GetLength() != 0 &&
            !dynamic_cast<const wxRichTextPlainText*>(child) && child->GetCachedSize().x > minWidth)
            minWidth = child->GetMinSize().x;
    }
    // or a character of the paragraph's font if wider
    wxFont font(GetBuffer()->GetFontTable().FindFont(attr));
    if (font.IsOk()) dc.SetFont(font);
    SetMinSize(wxSize(std::max(minWidth, dc.GetCharWidth()), y));
    return true;
}

void AdoptParagraphs(wxRichTextParagraphLayoutBox& box, const wxRichTextRange& range) {
    if (range == wxRICHTEXT_NONE) return;
    ForParagraphsIn(box, range, [&](wxRichTextParagraph& para, auto node) {
        if (typeid(para) != typeid(wxRichTextParagraph)) return;
        // Its runs move to the new paragraph (a copy would copy each).
        std::vector<wxRichTextObject*> runs(para.GetChildren().begin(), para.GetChildren().end());
        para.GetChildren().Clear();
        auto* adopted = new LineBreakingParagraph(para);
        for (wxRichTextObject* run : runs)
            adopted->AppendChild(run);
        adopted->SetParent(&box);
        node->SetData(adopted);
        delete &para;
    });
}

}  // namespace tavo::ui
