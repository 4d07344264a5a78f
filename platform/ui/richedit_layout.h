// The rich edit control's paragraphs and their lines (richedit.cpp builds its widget's text of
// these).
//
// A line breaks where the control's text may break (tavo::text::LineStarts, as full as the width
// allows): where the Unicode line-breaking rules allow (after a blank, between two Chinese
// characters, around a picture, never inside a word), never before a closing mark nor after an
// opening one. The toolkit's paragraph breaks a line at its last blank whenever it has one: a
// chat line's message longer than the rest of the speaker's row went to the row below, leaving
// the name alone on its row (the blank after "说:" being the only one).
// Its search for the blank cannot be turned off or replaced (it reads the paragraph's text, not
// the measures), so the lines of these paragraphs are laid out here; everything else about a
// paragraph stays the toolkit's.
#pragma once

#include <wx/richtext/richtextbuffer.h>

#include <string>
#include <vector>

namespace tavo::ui {

class LineBreakingParagraph final : public wxRichTextParagraph {
public:
    // The same paragraph (its attributes, range and a copy of its content), not laid out yet.
    explicit LineBreakingParagraph(const wxRichTextParagraph& para) : wxRichTextParagraph(para) {}
    LineBreakingParagraph(const LineBreakingParagraph&) = default;

    // Lines where the text may break, measured and placed as the toolkit's paragraph measures
    // and places its lines: each as high as the highest ascent and descent in it, below one
    // another. A paragraph the control never makes (with bullets, indents, spacing, an alignment
    // other than left's, floating or nested boxes, or a line break within it) is laid out by
    // the toolkit.
    bool Layout(wxDC& dc, wxRichTextDrawingContext& context, const wxRect& rect,
                const wxRect& parentRect, int style) override;
    // Copies (the toolkit copies paragraphs to move and to split them) stay of this kind.
    wxRichTextObject* Clone() const override { return new LineBreakingParagraph(*this); }

private:
    // The characters of the text last laid out and where its lines may start: kept while the
    // text stays the same, so that a new width (a resize of the whole log) only fits the lines.
    std::u32string m_breakText;
    std::vector<bool> m_breaks;
};

// Calls f with each paragraph of box that range touches (all for wxRICHTEXT_ALL) and its node,
// from the end up (the paragraphs' ranges follow one another: what changes in a log is at its
// end).
template <typename F>
void ForParagraphsIn(wxRichTextParagraphLayoutBox& box, const wxRichTextRange& range, F f) {
    for (wxRichTextObjectList::compatibility_iterator node = box.GetChildren().GetLast(); node;
         node = node->GetPrevious()) {
        auto* para = wxDynamicCast(node->GetData(), wxRichTextParagraph);
        if (!para) continue;
        if (range != wxRICHTEXT_ALL && para->GetRange().GetEnd() < range.GetStart()) return;
        if (range == wxRICHTEXT_ALL || !para->GetRange().IsOutside(range)) f(*para, node);
    }
}

// Puts a LineBreakingParagraph in the place of each of the toolkit's paragraphs in box that
// range touches. Before a layout of that range: the toolkit makes its own paragraphs for new
// text (a line appended to a log makes one).
void AdoptParagraphs(wxRichTextParagraphLayoutBox& box, const wxRichTextRange& range);

}  // namespace tavo::ui
