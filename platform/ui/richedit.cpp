// The rich edit control: the window class "RichEdit20A", whose widget is a wxRichTextCtrl and
// whose procedure answers the EM_ messages with it.
#include <wx/image.h>
#include <wx/richtext/richtextctrl.h>
#include <wx/wupdlock.h>
// After a header that has wx/defs.h define what the toolkit was built with.
#include <wx/dcgraph.h>
#include <wx/graphics.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/font/font.h"
#include "platform/ui/afxrich.h"
#include "platform/ui/ole_internal.h"
#include "platform/ui/richedit_layout.h"
#include "platform/ui/richedit_scroll.h"
#include "platform/ui/text_internal.h"
#include "platform/ui/wnd_internal.h"

namespace {

// The URL that marks text given the link effect; detected URLs carry their own text.
const wxString kLinkMark = "tavo-link:";

struct RichEdit;

// What a layout measured of texts, by font: a text's measures do not depend on the width it is
// laid out in, and a resize lays out the whole text again. (Shaping the same runs again took most
// of a resize: 40 ms for a chat log at its cap.) Two generations, each of at most kLimit texts: a
// text looked up in the older one moves to the newer one, and when the newer one is full the
// older one goes (with what no layout asked for since, such as the lines a log dropped or the
// pieces of lines at a width left behind).
class TextMeasures {
public:
    struct Extent {
        wxCoord width = 0, height = 0, descent = 0, leading = 0;
    };
    struct Measures {
        std::optional<wxArrayInt> widths;  // of the characters from the text's start
        std::optional<Extent> extent;
    };
    // The measures of text in font, those not taken yet empty.
    Measures& Of(const wxFont& font, const wxString& text) {
        const Key key{font, text};
        if (auto at = newer_.find(key); at != newer_.end()) return at->second;
        if (newer_.size() >= kLimit) older_ = std::exchange(newer_, {});
        Measures& kept = newer_[key];
        if (auto at = older_.find(key); at != older_.end()) kept = std::move(at->second);
        return kept;
    }

private:
    static constexpr std::size_t kLimit = 8192;
    struct Key {
        wxFont font;  // holds the font, so that no other font is made where its data is
        wxString text;
        bool operator==(const Key& other) const {
            return font.GetRefData() == other.font.GetRefData() && text == other.text;
        }
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const {
            return std::hash<wxString>()(key.text) ^
                   std::hash<const void*>()(key.font.GetRefData());
        }
    };
    std::unordered_map<Key, Measures, KeyHash> newer_, older_;
};

// A drawing context over the graphics context of another (the same cairo context, so text is
// measured as in that one) that answers its pixels per inch from a copy, and its measures of
// texts from the widget's TextMeasures where it has taken them before.
class FixedPpiDCImpl final : public wxGCDCImpl {
public:
    FixedPpiDCImpl(wxDC* owner, wxGraphicsContext* context, wxSize ppi, TextMeasures& measures)
        : wxGCDCImpl(owner, context), ppi_(ppi), measures_(measures) {}
    wxSize GetPPI() const override { return ppi_; }
    bool DoGetPartialTextExtents(const wxString& text, wxArrayInt& widths) const override {
        TextMeasures::Measures& kept = measures_.Of(GetFont(), text);
        if (!kept.widths) {
            if (!wxGCDCImpl::DoGetPartialTextExtents(text, widths)) return false;
            kept.widths = widths;
        }
        widths = *kept.widths;
        return true;
    }
    void DoGetTextExtent(const wxString& text, wxCoord* width, wxCoord* height, wxCoord* descent,
                         wxCoord* leading, const wxFont* font) const override {
        TextMeasures::Measures& kept = measures_.Of(font ? *font : GetFont(), text);
        if (!kept.extent) {
            TextMeasures::Extent e;
            wxGCDCImpl::DoGetTextExtent(text, &e.width, &e.height, &e.descent, &e.leading, font);
            kept.extent = e;
        }
        if (width) *width = kept.extent->width;
        if (height) *height = kept.extent->height;
        if (descent) *descent = kept.extent->descent;
        if (leading) *leading = kept.extent->leading;
    }

private:
    wxSize ppi_;
    TextMeasures& measures_;
};

class FixedPpiDC final : public wxDC {
public:
    FixedPpiDC(wxGraphicsContext* context, wxSize ppi, TextMeasures& measures)
        : wxDC(new FixedPpiDCImpl(this, context, ppi, measures)) {}
};

// The control's widget, whose text is of paragraphs that break lines where the control's text
// may break (richedit_layout.h). A layout asks its drawing context for the pixels per inch at every
// box and paragraph it measures, and the window's context asks the X server each time (for the
// monitor under the window): a chat line's layout waited for dozens of round trips. The layout
// measures through a context over the same cairo context instead, which asks once. It scrolls
// by whole lines (richedit_scroll.h). A read-only control shows no caret, as a read-only edit
// control shows none.
class RichTextWidget final : public tavo::ui::LineScrolledRichText {
public:
    RichTextWidget(wxWindow* parent, const wxPoint& at, const wxSize& size)
        : LineScrolledRichText(parent, wxID_ANY, wxEmptyString, at, size,
                               wxRE_MULTILINE | wxBORDER_NONE | wxWANTS_CHARS) {
        // The toolkit's control shows its caret when it takes the focus, and at an idle time
        // after its view was scrolled, where it places it anew; read-only, it does neither. (Its
        // other work at an idle time is a layout it delays, which this control never does, and
        // pictures it loads late, which it is never asked to.)
        Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& e) { e.Skip(IsEditable()); });
        Bind(wxEVT_IDLE, [this](wxIdleEvent& e) { e.Skip(IsEditable()); });
    }

    // Read-only, the caret is hidden; editable, it shows while the control has the focus.
    void SetReadOnly(bool readOnly) {
        SetEditable(!readOnly);
        readOnly_ = readOnly;
        // What was left while read-only (see SetInsertionPoint).
        if (!readOnly && styleDue_) SetDefaultStyleToCursorStyle();
        wxCaret* caret = GetCaret();
        if (!caret) return;
        if (readOnly) {
            while (caret->IsVisible())
                caret->Hide();
            return;
        }
        const bool show = HasFocus() && !caret->IsVisible();
        if (show || caretDue_) PositionCaret();
        if (show) caret->Show();
    }

    // A new insertion point, nothing selected. The toolkit also places the caret on screen and
    // takes the format there for text typed next, each a search from the text's start: a chat
    // line appended to a full log placed its insertion point 16 times, and those searches were
    // most of what the line cost beyond one appended to a short log (bench/framework/
    // chat_bench.cpp). Read-only, the caret is hidden and nothing is typed: only the position
    // is kept, and the two are worked out when the control becomes editable. A write (which
    // opens the control for itself) takes the format at its insertion point as before.
    void SetInsertionPoint(long pos) override {
        if (IsEditable()) {
            LineScrolledRichText::SetInsertionPoint(pos);
            return;
        }
        SelectNone();
        SetCaretPosition(pos - 1, true);
        styleDue_ = caretDue_ = true;
    }
    // The caret's place on screen, worked out while it can show (see SetInsertionPoint).
    void PositionCaret(wxRichTextParagraphLayoutBox* container = nullptr) override {
        if (readOnly_) {
            caretDue_ = true;
            return;
        }
        caretDue_ = false;
        LineScrolledRichText::PositionCaret(container);
    }
    // A format for text typed next, given (or taken at the insertion point).
    bool SetDefaultStyle(const wxTextAttr& style) override {
        styleDue_ = false;
        return LineScrolledRichText::SetDefaultStyle(style);
    }
    bool SetDefaultStyle(const wxRichTextAttr& style) override {
        styleDue_ = false;
        return LineScrolledRichText::SetDefaultStyle(style);
    }

    // The toolkit's layout of what changed (its LayoutContent; not the layout of only the part
    // in view, which this control does not use), without two walks through all the runs of the
    // text, each time a chat line is appended to a full log. Before the layout, the toolkit
    // merges the runs of one format in the whole text (its Defragment); here only in what is to
    // be laid out, the only place that can have runs to merge: every change to the text or to
    // its formats marks its paragraphs for layout (Relayout, RemoveLeadingParagraphs; the
    // toolkit's own edits). After the layout, see below.
    bool LayoutContent(bool onlyVisibleRect = false) override {
        wxRichTextBuffer& buffer = GetBuffer();
        if (onlyVisibleRect || !buffer.IsDirty())
            return LineScrolledRichText::LayoutContent(onlyVisibleRect);
        wxRect space(GetUnscaledSize(GetClientSize()));
        if (space.width == 0) space.width = 10;
        if (space.height == 0) space.height = 10;
        wxClientDC dc(this);
        PrepareDC(dc);
        dc.SetFont(GetFont());
        dc.SetUserScale(GetScale(), GetScale());
        wxRichTextDrawingContext context(&buffer);
        buffer.Defragment(context, buffer.GetInvalidRange());
        buffer.UpdateRanges();  // merged runs keep their old ranges
        // The layout leaves nothing to lay out. (The toolkit marks that once more, walking every
        // run of the text for boxes inside it, which this control never holds.)
        DoLayoutBuffer(buffer, dc, context, space, space,
                       wxRICHTEXT_FIXED_WIDTH | wxRICHTEXT_VARIABLE_HEIGHT);
        dc.SetUserScale(1.0, 1.0);
        if (!IsFrozen()) SetupScrollbars(false, false);
        if (GetDelayedImageLoading()) RequestDelayedImageProcessing();
        return true;
    }

    // Marks the paragraphs that range touches for layout, as the toolkit's Invalidate of the text
    // does (which looks at every paragraph to find them).
    void InvalidateParagraphs(const wxRichTextRange& range) {
        wxRichTextBuffer& buffer = GetBuffer();
        buffer.wxRichTextObject::Invalidate(range);  // the text's size
        tavo::ui::ForParagraphsIn(buffer, range,
                                  [&](wxRichTextParagraph& para, auto) { para.Invalidate(range); });
        buffer.DoInvalidate(range);
    }

    // The insertion point for a write, placed as SetInsertionPoint places it, and the format
    // there taken for the text written, as the toolkit takes it: of the character before it or,
    // at a paragraph's start, of the one after it. False, the format left as it was, when there
    // is no character there. (The toolkit's own look-up searches the paragraphs from the text's
    // start, three times; a write to a log is at its end.)
    bool PlaceForWrite(long pos) {
        SelectNone();
        SetCaretPosition(pos - 1, true);
        PositionCaret();
        long at = pos - 1;
        wxRichTextParagraph* para = ParagraphAt(pos);
        if (para && para->GetRange().GetStart() == pos) {
            at = pos;
        } else {
            para = ParagraphAt(at);
        }
        wxRichTextObject* leaf = nullptr;
        if (para) {
            for (wxRichTextObject* child : para->GetChildren()) {
                if (child->GetRange().Contains(at)) {
                    leaf = child;
                    break;
                }
            }
            if (!leaf && at == para->GetRange().GetEnd() && para->GetChildCount() > 0)
                leaf = para->GetChildren().GetLast()->GetData();
        }
        if (!leaf) return false;
        SetDefaultStyle(leaf->IsTopLevel() ? wxRichTextAttr() : leaf->GetAttributes());
        return true;
    }

protected:
    void DoLayoutBuffer(wxRichTextBuffer& buffer, wxDC& dc, wxRichTextDrawingContext& context,
                        const wxRect& rect, const wxRect& parentRect, int flags) override {
        tavo::ui::AdoptParagraphs(buffer, buffer.GetInvalidRange());
        wxGraphicsContext* gc = dc.GetGraphicsContext();
        // A context of a window would measure at the window's resolution; the cairo context of
        // the window's drawing context has none (its fonts follow the screen's). A layout
        // outside a paint (a window's context) measures through one over the same cairo context
        // too, so that its lines break where the paint's do.
        if (!gc || !gc->GetNativeContext()) {
            wxRichTextCtrl::DoLayoutBuffer(buffer, dc, context, rect, parentRect, flags);
            return;
        }
        FixedPpiDC measure(
            gc->GetRenderer()->CreateContextFromNativeContext(gc->GetNativeContext()), dc.GetPPI(),
            measures_);
        // What the layout finds set in the window's context: its font (a picture's line is
        // measured in it) and scale.
        measure.SetFont(dc.GetFont());
        measure.SetTextForeground(dc.GetTextForeground());
        measure.SetTextBackground(dc.GetTextBackground());
        double x = 1, y = 1;
        dc.GetUserScale(&x, &y);
        measure.SetUserScale(x, y);
        wxRichTextCtrl::DoLayoutBuffer(buffer, measure, context, rect, parentRect, flags);
    }

private:
    // The paragraph whose range holds pos, as the toolkit's GetParagraphAtPosition finds it.
    wxRichTextParagraph* ParagraphAt(long pos) {
        wxRichTextParagraph* found = nullptr;
        tavo::ui::ForParagraphsIn(*GetFocusObject(), wxRichTextRange(pos, pos),
                                  [&](wxRichTextParagraph& para, auto) { found = &para; });
        return found;
    }

    TextMeasures measures_;
    bool readOnly_ = false;
    bool styleDue_ = false;  // the format at the insertion point is not taken yet
    bool caretDue_ = false;  // the caret is not placed yet
};

// The control's OLE interface: lives with the control, counts references without freeing.
class EditOle final : public IRichEditOle {
public:
    explicit EditOle(RichEdit& owner) : owner_(owner) {}
    HRESULT QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IRichEditOle) {
            *out = static_cast<IRichEditOle*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override { return refs_ > 1 ? --refs_ : 1; }
    HRESULT GetClientSite(IOleClientSite** out) override {
        if (!out) return E_POINTER;
        *out = tavo::ole::NewClientSite();
        return S_OK;
    }
    LONG GetObjectCount() override;
    HRESULT InsertObject(REOBJECT* object) override;

private:
    RichEdit& owner_;
    ULONG refs_ = 1;
};

struct RichEdit {
    explicit RichEdit(HWND h) : hwnd(h), ole(*this) {}
    HWND hwnd;
    RichTextWidget* ctrl = nullptr;
    DWORD eventMask = 0;
    bool autoUrl = false;
    bool readOnly = false;
    bool hidden = false;     // the selection is kept here and not shown
    bool redrawOff = false;  // WM_SETREDRAW FALSE: the widget is frozen until TRUE
    long selStart = 0;
    long selEnd = 0;
    HFONT font = nullptr;
    CHARFORMAT def{};
    // The text's room from the left and right edges (EM_SETMARGINS); -1: the widget's own.
    int leftMargin = -1;
    int rightMargin = -1;
    EditOle ole;
    LONG objects = 0;

    long Length() const { return ctrl ? static_cast<long>(ctrl->GetLastPosition()) : 0; }

    void Sel(long& start, long& end) const {
        if (!ctrl || hidden) {
            start = selStart;
            end = selEnd;
        } else if (ctrl->HasSelection()) {
            ctrl->GetSelection(&start, &end);
        } else {
            start = end = ctrl->GetInsertionPoint();
        }
        start = std::clamp(start, 0L, Length());
        end = std::clamp(end, start, Length());
    }

    // Windows' rules: start -1 puts the caret at the end; end -1 (or past the end) means
    // the end; a reversed range is taken in order.
    void SetSel(long start, long end) {
        long len = Length();
        if (start < 0) {
            start = end = len;
        } else {
            if (end < 0 || end > len) end = len;
            if (start > len) start = len;
            if (start > end) std::swap(start, end);
        }
        selStart = start;
        selEnd = end;
        Show();
    }

    // Mirrors the kept selection into the control unless it is hidden.
    void Show() {
        if (!ctrl) return;
        if (hidden || selStart == selEnd) {
            ctrl->SelectNone();
            ctrl->SetInsertionPoint(selEnd);
        } else {
            ctrl->SetSelection(selStart, selEnd);
        }
    }
};

std::map<HWND, std::unique_ptr<RichEdit>>& Controls() {
    static auto* controls = new std::map<HWND, std::unique_ptr<RichEdit>>;
    return *controls;
}

RichEdit* Find(HWND hwnd) {
    auto it = Controls().find(hwnd);
    return it == Controls().end() ? nullptr : it->second.get();
}

wxString ControlText(std::string_view gbk) {
    // Line ends become the control's single paragraph break.
    std::string utf8 = tavo::text::GbkToUtf8(gbk);
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        if (utf8[i] == '\r') {
            out += '\n';
            if (i + 1 < utf8.size() && utf8[i + 1] == '\n') ++i;
        } else {
            out += utf8[i];
        }
    }
    return wxString::FromUTF8(out.data(), out.size());
}

std::string GbkText(const wxString& s) {
    wxScopedCharBuffer utf8 = s.utf8_str();
    std::string text(utf8.data(), utf8.length());
    std::string out;
    for (char c : text) {
        if (c == '\n') {
            out += '\r';  // the control's paragraph mark
        } else {
            out += c;
        }
    }
    return tavo::text::Utf8ToGbk(out);
}

wxColour ToColour(COLORREF c) {
    return wxColour(GetRValue(c), GetGValue(c), GetBValue(c));
}

COLORREF FromColour(const wxColour& c) {
    return c.IsOk() ? RGB(c.Red(), c.Green(), c.Blue()) : 0;
}

// Twips (1/1440 inch) in a point; sizes are whole points.
constexpr int kTwipsPerPoint = 20;

// The screen's pixels per inch, for twips to pixels.
int ScreenDpi() {
    HDC screen = CreateCompatibleDC(nullptr);
    int dpi = std::max(1, GetDeviceCaps(screen, LOGPIXELSY));
    DeleteDC(screen);
    return dpi;
}

// The family of the installed font that draws a face of the program (GBK) with Chinese text,
// as the window fonts find it (platform/font). The toolkit is asked for that family, never for
// the program's name ("宋体", "Arial", ...): it would match such a name to a font without Chinese
// characters and draw those in a fallback font of other heights, whose runs then sat off their
// line's baseline and reached into the next line. Empty: the name as it is.
wxString InstalledFamily(const std::string& face) {
    static std::mutex lock;
    static std::map<std::string, wxString> families;
    std::lock_guard<std::mutex> hold(lock);
    auto found = families.find(face);
    if (found != families.end()) return found->second;
    font::FontFile file;
    wxString family;
    if (font::FindFontFile(face.c_str(), FW_NORMAL, false, &file) && !file.family.empty())
        family = wxString::FromUTF8(file.family.data(), file.family.size());
    families.emplace(face, family);
    return family;
}

// A character format as the control's attributes: only the fields of the mask. The program's
// face name goes with the run as its character style name (the control has no style sheet),
// so that the format reads back as it was given.

wxRichTextAttr AttrOf(const CHARFORMAT& cf) {
    wxRichTextAttr attr;
    if (cf.dwMask & CFM_SIZE) {
        attr.SetFontPointSize(
            std::max(1, static_cast<int>((cf.yHeight + kTwipsPerPoint / 2) / kTwipsPerPoint)));
    }
    if (cf.dwMask & CFM_COLOR) {
        attr.SetTextColour((cf.dwEffects & CFE_AUTOCOLOR) ? *wxBLACK : ToColour(cf.crTextColor));
    }
    if ((cf.dwMask & CFM_FACE) && cf.szFaceName[0]) {
        const std::string face(cf.szFaceName, strnlen(cf.szFaceName, LF_FACESIZE));
        const wxString family = InstalledFamily(face);
        attr.SetFontFaceName(family.empty() ? ControlText(face) : family);
        attr.SetCharacterStyleName(ControlText(face));
    }
    if (cf.dwMask & CFM_BOLD)
        attr.SetFontWeight((cf.dwEffects & CFE_BOLD) ? wxFONTWEIGHT_BOLD : wxFONTWEIGHT_NORMAL);
    if (cf.dwMask & CFM_ITALIC)
        attr.SetFontStyle((cf.dwEffects & CFE_ITALIC) ? wxFONTSTYLE_ITALIC : wxFONTSTYLE_NORMAL);
    if (cf.dwMask & CFM_UNDERLINE) attr.SetFontUnderlined((cf.dwEffects & CFE_UNDERLINE) != 0);
    if ((cf.dwMask & CFM_LINK) && (cf.dwEffects & CFE_LINK)) {
        attr.SetURL(kLinkMark);
        attr.SetFontUnderlined(true);  // links are drawn underlined
    }
    return attr;
}

bool IsLink(const wxTextAttr& attr) {
    return attr.HasURL() && !attr.GetURL().empty();
}

CHARFORMAT FormatOf(const wxTextAttr& attr, const CHARFORMAT& def) {
    CHARFORMAT cf = def;
    cf.cbSize = sizeof cf;
    cf.dwMask = CFM_SIZE | CFM_COLOR | CFM_FACE | CFM_CHARSET | CFM_BOLD | CFM_ITALIC |
                CFM_UNDERLINE | CFM_LINK | CFM_STRIKEOUT | CFM_PROTECTED | CFM_OFFSET;
    cf.dwEffects = 0;
    if (attr.HasFontPointSize())
        cf.yHeight = static_cast<LONG>(attr.GetFontSize() * kTwipsPerPoint);
    if (attr.HasTextColour()) cf.crTextColor = FromColour(attr.GetTextColour());
    const bool named = attr.HasCharacterStyleName() && !attr.GetCharacterStyleName().empty();
    if (named || attr.HasFontFaceName()) {
        std::string face = GbkText(named ? attr.GetCharacterStyleName() : attr.GetFontFaceName());
        std::memset(cf.szFaceName, 0, sizeof cf.szFaceName);
        std::memcpy(cf.szFaceName, face.data(),
                    std::min<std::size_t>(face.size(), LF_FACESIZE - 1));
    }
    if (attr.HasFontWeight() && attr.GetFontWeight() >= wxFONTWEIGHT_BOLD) cf.dwEffects |= CFE_BOLD;
    if (attr.HasFontItalic() && attr.GetFontStyle() == wxFONTSTYLE_ITALIC)
        cf.dwEffects |= CFE_ITALIC;
    if (attr.HasFontUnderlined() && attr.GetFontUnderlined()) cf.dwEffects |= CFE_UNDERLINE;
    if (IsLink(attr)) cf.dwEffects |= CFE_LINK;
    return cf;
}

// The default format from a font (WM_SETFONT), in twips at the screen's pixels per inch.
CHARFORMAT FormatOfFont(HFONT font) {
    LOGFONT lf{};
    if (!font || !GetObject(font, sizeof lf, &lf)) {
        GetObject(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
    }
    int dpi = ScreenDpi();
    CHARFORMAT cf{};
    cf.cbSize = sizeof cf;
    cf.dwMask = CFM_SIZE | CFM_COLOR | CFM_FACE | CFM_CHARSET | CFM_BOLD | CFM_ITALIC |
                CFM_UNDERLINE | CFM_LINK | CFM_STRIKEOUT | CFM_PROTECTED | CFM_OFFSET;
    int pixels = lf.lfHeight ? std::abs(static_cast<int>(lf.lfHeight)) : 12;
    cf.yHeight = pixels * 1440 / dpi;
    cf.dwEffects = CFE_AUTOCOLOR;
    if (lf.lfWeight >= FW_BOLD) cf.dwEffects |= CFE_BOLD;
    if (lf.lfItalic) cf.dwEffects |= CFE_ITALIC;
    if (lf.lfUnderline) cf.dwEffects |= CFE_UNDERLINE;
    cf.bCharSet = lf.lfCharSet;
    cf.bPitchAndFamily = lf.lfPitchAndFamily;
    std::memcpy(cf.szFaceName, lf.lfFaceName, LF_FACESIZE);
    cf.szFaceName[LF_FACESIZE - 1] = 0;
    return cf;
}

// The default format, and the margins (which emptying the control resets).
void ApplyDefault(RichEdit& r) {
    wxRichTextAttr attr = AttrOf(r.def);
    r.ctrl->SetBasicStyle(attr);
    r.ctrl->SetDefaultStyle(attr);
    wxRichTextBuffer& buffer = r.ctrl->GetBuffer();
    const int left = r.leftMargin >= 0 ? r.leftMargin : buffer.GetLeftMargin();
    const int right = r.rightMargin >= 0 ? r.rightMargin : buffer.GetRightMargin();
    if (left == buffer.GetLeftMargin() && right == buffer.GetRightMargin()) return;
    buffer.SetMargins(left, right, buffer.GetTopMargin(), buffer.GetBottomMargin());
    buffer.Invalidate(wxRICHTEXT_ALL);
}

// URLs that automatic detection turns into links.
bool StartsUrl(const wxString& text, std::size_t i) {
    static const char* const kPrefixes[] = {"http://", "https://", "ftp://", "mailto:", "www."};
    for (const char* p : kPrefixes) {
        std::size_t n = std::strlen(p);
        if (i + n <= text.size() && text.compare(i, n, p) == 0 &&
            (i == 0 || !wxIsalnum(text[i - 1])))
            return true;
    }
    return false;
}

bool InUrl(wxUniChar c) {
    wxUint32 v = c.GetValue();
    return v > 0x20 && v < 0x7F && v != '<' && v != '>' && v != '"';
}

// Has the paragraphs of a range laid out again (at the next layout or paint). Without an undo
// history the control does not lay out again what a format change touched (only a new size makes
// it), and a run that the change split from the run before it (the text had been inserted in that
// run's format) kept no place and no descent of its own: it was drawn four rows up, into the line
// above ("分" of "番：1 分" in the chat log).
void Relayout(RichTextWidget& c, const wxRichTextRange& range) {
    c.InvalidateParagraphs(range);
}

// Marks the URLs of the paragraphs that hold [from, to) as links.
void DetectUrls(RichEdit& r, long from, long to) {
    RichTextWidget& c = *r.ctrl;
    wxRichTextParagraph* head = c.GetBuffer().GetParagraphAtPosition(from);
    wxRichTextParagraph* tail = c.GetBuffer().GetParagraphAtPosition(std::max(from, to - 1));
    if (!head || !tail) return;
    long first = head->GetRange().GetStart();
    long last = std::min(tail->GetRange().GetEnd() + 1, r.Length());
    if (last <= first) return;
    wxString text = c.GetRange(first, last);
    if (static_cast<long>(text.size()) != last - first) return;  // pictures in between
    for (std::size_t i = 0; i < text.size();) {
        if (!StartsUrl(text, i)) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && InUrl(text[end]))
            ++end;
        wxRichTextAttr attr;
        attr.SetURL(text.substr(i, end - i));
        attr.SetFontUnderlined(true);
        attr.SetTextColour(*wxBLUE);
        // The end of a style range is the position after its last character.
        const wxRichTextRange url(first + static_cast<long>(i), first + static_cast<long>(end));
        c.SetStyleEx(url, attr, wxRICHTEXT_SETSTYLE_CHARACTERS_ONLY);
        Relayout(c, url);
        i = end;
    }
}

// Removes the text before pos when pos starts a paragraph (as when a log drops its oldest
// lines): the paragraphs before it go, the others keep their layout and only move up. The
// control's own removal has every paragraph after the cut laid out again: each time the chat
// log dropped its oldest lines, all 500 it kept were. False, and nothing removed, when pos is
// inside a paragraph.
bool RemoveLeadingParagraphs(tavo::ui::LineScrolledRichText& c, long pos) {
    wxRichTextParagraphLayoutBox& box = c.GetBuffer();
    wxRichTextParagraph* keep = box.GetParagraphAtPosition(pos);
    if (!keep || keep->GetRange().GetStart() != pos) return false;
    // What waits for its layout (such as text just appended at the end) is laid out first:
    // what waits is one span, and the first paragraph with the last would be all of them.
    if (box.IsDirty()) c.LayoutContent();
    c.SelectNone();
    // The view keeps what it shows: it moves up with the text.
    const wxRichTextObject* first = box.GetChildren().GetFirst()->GetData();
    c.RemovedAbove(
        static_cast<int>(0.5 + c.GetScale() * (keep->GetPosition().y - first->GetPosition().y)));
    for (wxRichTextObjectList::compatibility_iterator node = box.GetChildren().GetFirst();
         node && node->GetData() != keep; node = box.GetChildren().GetFirst())
        box.RemoveChild(node->GetData(), true);
    box.UpdateRanges();
    // The first paragraph is laid out again and places the others below it.
    box.Invalidate(keep->GetRange());
    return true;
}

// Replaces the selection with text in the format at its start (RichTextWidget::PlaceForWrite).
void ReplaceSel(RichEdit& r, const wxString& text) {
    long start, end;
    r.Sel(start, end);
    RichTextWidget& c = *r.ctrl;
    // Frozen, the control redraws once afterwards instead of refreshing the changed lines one
    // by one (which asks GTK for invalid areas once the text is taller than the window).
    wxWindowUpdateLocker frozen(&c);
    bool editable = c.IsEditable();
    c.SetEditable(true);
    if (start == 0 && end == r.Length()) {
        c.Clear();  // removing a range keeps the last paragraph mark; this does not
        ApplyDefault(r);
    } else if (end > start && (start > 0 || !RemoveLeadingParagraphs(c, end))) {
        c.Remove(start, end);
    }
    if (!c.PlaceForWrite(start)) {
        // Else the format of the character before, or the default.
        wxRichTextAttr attr = AttrOf(r.def);
        if (start > 0) {
            wxRichTextAttr before;
            if (c.GetStyle(start - 1, before)) attr = before;
        }
        c.SetDefaultStyle(attr);
    }
    if (!text.empty()) c.WriteText(text);
    long after = c.GetInsertionPoint();
    c.SetEditable(editable);
    r.selStart = r.selEnd = after;
    r.Show();
    if (r.autoUrl) DetectUrls(r, start, after);
}

void SetCharFormat(RichEdit& r, WPARAM target, const CHARFORMAT& cf) {
    RichTextWidget& c = *r.ctrl;
    long start = 0, end = r.Length();
    if (target == SCF_DEFAULT) {
        CHARFORMAT merged = r.def;
        if (cf.dwMask & CFM_SIZE) merged.yHeight = cf.yHeight;
        if (cf.dwMask & CFM_COLOR) merged.crTextColor = cf.crTextColor;
        if (cf.dwMask & CFM_FACE) std::memcpy(merged.szFaceName, cf.szFaceName, LF_FACESIZE);
        if (cf.dwMask & CFM_CHARSET) merged.bCharSet = cf.bCharSet;
        DWORD effects = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT;
        merged.dwEffects =
            (merged.dwEffects & ~(cf.dwMask & effects)) | (cf.dwEffects & cf.dwMask & effects);
        if (cf.dwMask & CFM_COLOR)
            merged.dwEffects = (merged.dwEffects & ~CFE_AUTOCOLOR) | (cf.dwEffects & CFE_AUTOCOLOR);
        r.def = merged;
        ApplyDefault(r);
        return;
    }
    if (!(target & SCF_ALL)) r.Sel(start, end);
    wxWindowUpdateLocker frozen(&c);  // one redraw afterwards (see ReplaceSel)
    if (end <= start) {
        c.SetDefaultStyle(AttrOf(cf));
        return;
    }
    wxRichTextRange range(start, end);  // the end is the position after the last character
    c.SetStyleEx(range, AttrOf(cf), wxRICHTEXT_SETSTYLE_CHARACTERS_ONLY);
    if ((cf.dwMask & CFM_LINK) && !(cf.dwEffects & CFE_LINK)) {
        wxRichTextAttr link;
        link.SetURL(kLinkMark);
        c.SetStyleEx(range, link, wxRICHTEXT_SETSTYLE_CHARACTERS_ONLY | wxRICHTEXT_SETSTYLE_REMOVE);
    }
    if (r.autoUrl) DetectUrls(r, start, end);
    Relayout(c, range);
}

// The link run around a character; false when the character is not in a link.
bool LinkAt(RichEdit& r, long pos, CHARRANGE& out) {
    wxRichTextCtrl& c = *r.ctrl;
    wxRichTextAttr attr;
    if (pos < 0 || pos >= r.Length() || !c.GetStyle(pos, attr) || !IsLink(attr)) return false;
    long first = pos, last = pos;
    while (first > 0 && c.GetStyle(first - 1, attr) && IsLink(attr))
        --first;
    while (last + 1 < r.Length() && c.GetStyle(last + 1, attr) && IsLink(attr))
        ++last;
    out.cpMin = first;
    out.cpMax = last + 1;
    return true;
}

// A mouse message at a client point: EN_LINK to the parent when it is over a link. True when
// the parent took it.
bool NotifyLink(RichEdit& r, UINT message, WPARAM flags, POINT pt) {
    if (!r.ctrl || !(r.eventMask & ENM_LINK)) return false;
    long pos = -1;
    r.ctrl->LayoutContent();
    if (r.ctrl->HitTest(wxPoint(pt.x, pt.y), &pos) != wxTE_HT_ON_TEXT) return false;
    ENLINK link{};
    if (!LinkAt(r, pos, link.chrg)) return false;
    HWND parent = GetParent(r.hwnd);
    if (!parent) return false;
    link.nmhdr.hwndFrom = r.hwnd;
    link.nmhdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(r.hwnd));
    link.nmhdr.code = EN_LINK;
    link.msg = message;
    link.wParam = flags;
    link.lParam = MAKELPARAM(pt.x, pt.y);
    return SendMessage(parent, WM_NOTIFY, link.nmhdr.idFrom, reinterpret_cast<LPARAM>(&link)) != 0;
}

// EN_REQUESTRESIZE to the parent, when the event mask asks for it: the height of the text laid
// out at the control's width.
void NotifyRequestedSize(RichEdit& r) {
    HWND parent = GetParent(r.hwnd);
    if (!r.ctrl || !(r.eventMask & ENM_REQUESTRESIZE) || !parent) return;
    r.ctrl->LayoutContent();
    REQRESIZE request{};
    request.nmhdr.hwndFrom = r.hwnd;
    request.nmhdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(r.hwnd));
    request.nmhdr.code = EN_REQUESTRESIZE;
    request.rc.right = r.ctrl->GetClientSize().x;
    request.rc.bottom = r.ctrl->TextFoot();
    SendMessage(parent, WM_NOTIFY, request.nmhdr.idFrom, reinterpret_cast<LPARAM>(&request));
}

WPARAM FlagsOf(const wxMouseEvent& e) {
    WPARAM f = 0;
    if (e.LeftIsDown()) f |= MK_LBUTTON;
    if (e.RightIsDown()) f |= MK_RBUTTON;
    if (e.MiddleIsDown()) f |= MK_MBUTTON;
    if (e.ShiftDown()) f |= MK_SHIFT;
    if (e.ControlDown()) f |= MK_CONTROL;
    return f;
}

void OnMouse(HWND hwnd, wxMouseEvent& e) {
    RichEdit* r = Find(hwnd);
    UINT message = 0;
    wxEventType t = e.GetEventType();
    if (t == wxEVT_LEFT_DOWN) message = WM_LBUTTONDOWN;
    if (t == wxEVT_LEFT_UP) message = WM_LBUTTONUP;
    if (t == wxEVT_LEFT_DCLICK) message = WM_LBUTTONDBLCLK;
    if (t == wxEVT_RIGHT_DOWN) message = WM_RBUTTONDOWN;
    if (t == wxEVT_RIGHT_UP) message = WM_RBUTTONUP;
    if (t == wxEVT_MOTION) message = WM_MOUSEMOVE;
    if (r && message == WM_LBUTTONDOWN && r->hidden) {
        r->hidden = false;  // the user selects: show what is selected from now on
    }
    if (r && message && NotifyLink(*r, message, FlagsOf(e), POINT{e.GetX(), e.GetY()})) return;
    e.Skip();
}

// The bitmap's pixels as a picture of the control.
wxImage ImageOf(HBITMAP bmp) {
    BITMAP info{};
    if (!GetObject(bmp, sizeof info, &info) || info.bmWidth <= 0 || info.bmHeight <= 0)
        return wxImage();
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = info.bmWidth;
    bi.bmiHeader.biHeight = -info.bmHeight;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    std::vector<std::uint32_t> px(static_cast<std::size_t>(info.bmWidth) * info.bmHeight);
    HDC dc = CreateCompatibleDC(nullptr);
    int rows = GetDIBits(dc, bmp, 0, info.bmHeight, px.data(), &bi, DIB_RGB_COLORS);
    DeleteDC(dc);
    if (rows != info.bmHeight) return wxImage();
    wxImage image(info.bmWidth, info.bmHeight, false);
    unsigned char* rgb = image.GetData();
    for (std::size_t i = 0; i < px.size(); ++i) {
        rgb[3 * i] = static_cast<unsigned char>(px[i] >> 16);
        rgb[3 * i + 1] = static_cast<unsigned char>(px[i] >> 8);
        rgb[3 * i + 2] = static_cast<unsigned char>(px[i]);
    }
    return image;
}

LONG EditOle::GetObjectCount() {
    return owner_.objects;
}

HRESULT EditOle::InsertObject(REOBJECT* object) {
    if (!object) return E_POINTER;
    HBITMAP bmp = tavo::ole::StaticPictureBitmap(object->poleobj);
    if (!bmp || !owner_.ctrl) return E_INVALIDARG;
    wxImage image = ImageOf(bmp);
    if (!image.IsOk()) return E_INVALIDARG;
    if (object->cp != REO_CP_SELECTION) owner_.SetSel(object->cp, object->cp);
    long start, end;
    owner_.Sel(start, end);
    wxRichTextCtrl& c = *owner_.ctrl;
    wxWindowUpdateLocker frozen(&c);
    bool editable = c.IsEditable();
    c.SetEditable(true);
    if (end > start) c.Remove(start, end);
    c.SetInsertionPoint(start);
    bool ok = c.WriteImage(image, wxBITMAP_TYPE_BMP);
    long after = c.GetInsertionPoint();
    c.SetEditable(editable);
    if (!ok) return E_FAIL;
    ++owner_.objects;
    owner_.selStart = owner_.selEnd = after;
    owner_.Show();
    return S_OK;
}

int LineCount(RichEdit& r) {
    wxRichTextCtrl& c = *r.ctrl;
    c.LayoutContent();
    int lines = 0;
    wxRichTextParagraphLayoutBox& box = c.GetBuffer();
    for (wxRichTextObjectList::compatibility_iterator node = box.GetChildren().GetFirst(); node;
         node = node->GetNext()) {
        if (auto* para = wxDynamicCast(node->GetData(), wxRichTextParagraph))
            lines += std::max<int>(1, static_cast<int>(para->GetLines().size()));
    }
    return std::max(1, lines);
}

// Whether a window is a dialog box: a top-level window of the dialogs' class.
bool InDialogBox(HWND hwnd) {
    const tavo::ui::WndState* st = hwnd ? tavo::ui::StateOf(hwnd) : nullptr;
    return st && st->cls && lstrcmpi(st->cls->name.c_str(), "#32770") == 0 &&
           !(GetWindowLong(hwnd, GWL_STYLE) & WS_CHILD);
}

// The widget of a new control window, with the control's state.
wxWindow* MakeRichEdit(HWND hwnd, const CREATESTRUCT& cs, wxWindow* parent) {
    auto owned = std::make_unique<RichEdit>(hwnd);
    RichEdit& r = *owned;
    Controls()[hwnd] = std::move(owned);
    r.ctrl = new RichTextWidget(parent, wxPoint(cs.x, cs.y), wxSize(cs.cx, cs.cy));
    r.ctrl->SetUpLineScrolling();
    r.ctrl->TurnOffDelayedLayout();
    r.ctrl->BeginSuppressUndo();  // a log only grows: keep no undo history
    // Every drawing context on the widget (each layout, each caret move) takes its font and
    // text colour; left to their defaults, each was looked up in the GTK theme again. Given as
    // those same defaults, they are read from the widget. (The control's text has formats of
    // its own: the widget's font is not the text's.)
    r.ctrl->wxControl::SetFont(r.ctrl->GetFont());
    r.ctrl->SetForegroundColour(r.ctrl->GetForegroundColour());
    r.def = FormatOfFont(nullptr);
    ApplyDefault(r);
    for (const wxEventTypeTag<wxMouseEvent>& t : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, wxEVT_LEFT_DCLICK,
                                                  wxEVT_RIGHT_DOWN, wxEVT_RIGHT_UP, wxEVT_MOTION}) {
        r.ctrl->Bind(t, [hwnd](wxMouseEvent& e) { OnMouse(hwnd, e); });
    }
    // In a dialog box (a top-level dialog: not a form view or a dialog bar, which are child
    // windows) a control without ES_WANTRETURN leaves Enter, Escape and Tab to the dialog, as an
    // edit control does: a box's text clicked into still lets Enter answer the box.
    if (!(cs.style & ES_WANTRETURN) && InDialogBox(cs.hwndParent)) PassDialogKeys(r.ctrl, hwnd);
    return r.ctrl;
}

LRESULT CALLBACK RichEditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    RichEdit* r = Find(hwnd);
    if (message == WM_NCDESTROY) {
        Controls().erase(hwnd);  // the widget goes with the window
        return tavo::ui::DefUiWindowProc(hwnd, message, wParam, lParam);
    }
    if (!r || !r->ctrl) return tavo::ui::DefUiWindowProc(hwnd, message, wParam, lParam);
    RichTextWidget& c = *r->ctrl;
    switch (message) {
        case WM_SETFONT:
            r->font = reinterpret_cast<HFONT>(wParam);
            r->def = FormatOfFont(r->font);
            ApplyDefault(*r);
            if (LOWORD(lParam)) c.Refresh();
            return 0;
        case WM_GETFONT:
            return reinterpret_cast<LRESULT>(r->font);
        case WM_SETREDRAW:
            // Off, changes are neither laid out nor drawn; on again, what changed meanwhile is
            // laid out once and the control redrawn. (Each edit freezes the widget by itself
            // too, but its thaw lays out at once: a chat line of several formatted runs was
            // laid out twice per run.) Like the window flag it stands for, it does not count.
            if (!wParam && !r->redrawOff) {
                r->redrawOff = true;
                c.Freeze();
            } else if (wParam && r->redrawOff) {
                r->redrawOff = false;
                c.Thaw();
            }
            return 0;
        case EM_SETREADONLY:
            r->readOnly = wParam != 0;
            c.SetReadOnly(r->readOnly);
            return TRUE;
        case EM_SETBKGNDCOLOR: {
            COLORREF old = FromColour(c.GetBackgroundColour());
            c.SetBackgroundColour(wParam ? wxColour(255, 255, 255)
                                         : ToColour(static_cast<COLORREF>(lParam)));
            c.Refresh();
            return static_cast<LRESULT>(old);
        }
        case EM_SETEVENTMASK: {
            DWORD old = r->eventMask;
            r->eventMask = static_cast<DWORD>(lParam);
            return old;
        }
        case EM_GETEVENTMASK:
            return r->eventMask;
        case EM_AUTOURLDETECT:
            r->autoUrl = wParam != 0;
            return 0;
        case EM_SETSEL:
            r->SetSel(static_cast<long>(static_cast<LONG>(wParam)), static_cast<long>(lParam));
            return 0;
        case EM_EXSETSEL: {
            auto* range = reinterpret_cast<CHARRANGE*>(lParam);
            if (range) r->SetSel(range->cpMin, range->cpMax);
            long s, e;
            r->Sel(s, e);
            return e;
        }
        case EM_GETSEL:
        case EM_EXGETSEL: {
            long s, e;
            r->Sel(s, e);
            if (message == EM_EXGETSEL) {
                if (auto* range = reinterpret_cast<CHARRANGE*>(lParam))
                    *range = {static_cast<LONG>(s), static_cast<LONG>(e)};
                return 0;
            }
            if (wParam) *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(s);
            if (lParam) *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(e);
            return (s > 0xFFFF || e > 0xFFFF) ? -1 : MAKELONG(s, e);
        }
        case EM_GETSELTEXT: {
            long s, e;
            r->Sel(s, e);
            std::string text = GbkText(c.GetRange(s, e));
            if (lParam) std::memcpy(reinterpret_cast<char*>(lParam), text.c_str(), text.size() + 1);
            return static_cast<LRESULT>(text.size());
        }
        case EM_REPLACESEL:
            if (lParam) ReplaceSel(*r, ControlText(reinterpret_cast<const char*>(lParam)));
            return 0;
        case WM_CLEAR:
            if (!r->readOnly) ReplaceSel(*r, wxString());
            return 0;
        case EM_GETCHARFORMAT: {
            auto* cf = reinterpret_cast<CHARFORMAT*>(lParam);
            if (!cf) return 0;
            if (wParam == SCF_DEFAULT) {
                *cf = r->def;
            } else {
                long s, e;
                r->Sel(s, e);
                wxRichTextAttr attr;
                c.GetStyle(s, attr);
                *cf = FormatOf(attr, r->def);
            }
            return cf->dwMask;
        }
        case EM_SETCHARFORMAT:
            if (!lParam) return FALSE;
            SetCharFormat(*r, wParam, *reinterpret_cast<const CHARFORMAT*>(lParam));
            return TRUE;
        case EM_HIDESELECTION: {
            long s, e;
            r->Sel(s, e);
            r->selStart = s;
            r->selEnd = e;
            r->hidden = wParam != 0;
            r->Show();
            return 0;
        }
        case EM_GETLINECOUNT:
            return LineCount(*r);
        case EM_REQUESTRESIZE:
            NotifyRequestedSize(*r);
            return 0;
        case EM_SETMARGINS:
            if (wParam & EC_LEFTMARGIN) r->leftMargin = LOWORD(lParam);
            if (wParam & EC_RIGHTMARGIN) r->rightMargin = HIWORD(lParam);
            ApplyDefault(*r);
            c.Refresh();
            return 0;
        case EM_LINESCROLL:
            c.StepLines(static_cast<int>(lParam), 0);
            return TRUE;
        case WM_VSCROLL:
            c.ScrollByCode(LOWORD(wParam));
            return 0;
        case EM_POSFROMCHAR: {
            auto* pt = reinterpret_cast<POINTL*>(wParam);
            if (!pt) return 0;
            c.LayoutContent();
            wxRect caret;
            if (!c.GetCaretPositionForIndex(static_cast<long>(lParam) - 1, caret)) return 0;
            wxPoint p = c.GetPhysicalPoint(caret.GetPosition());
            pt->x = p.x;
            pt->y = p.y;
            return 0;
        }
        case EM_GETOLEINTERFACE: {
            auto** out = reinterpret_cast<IRichEditOle**>(lParam);
            if (!out) return FALSE;
            r->ole.AddRef();
            *out = &r->ole;
            return TRUE;
        }
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP:
        case WM_MOUSEMOVE:
            if (message == WM_LBUTTONDOWN) r->hidden = false;
            NotifyLink(*r, message, wParam, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
            return 0;
        default:
            return tavo::ui::DefUiWindowProc(hwnd, message, wParam, lParam);
    }
}

}  // namespace

BOOL AfxInitRichEdit() {
    static const bool registered = [] {
        tavo::ui::UiClass cls;
        cls.name = "RichEdit20A";
        cls.classProc = &RichEditProc;
        cls.makePeer = &MakeRichEdit;
        cls.cursor = LoadCursor(nullptr, IDC_IBEAM);
        return tavo::ui::RegisterUiClass(cls) != 0;
    }();
    return registered;
}

BOOL GetScrollInfo(HWND hwnd, int bar, LPSCROLLINFO info) {
    RichEdit* r = Find(hwnd);
    if (!info || bar != SB_VERT || !r || !r->ctrl) return FALSE;
    // In pixels, as the widget scrolls (richedit_scroll.h), for the text as it is now: a change
    // or a resize not yet laid out moves the view when it is.
    RichTextWidget& widget = *r->ctrl;
    widget.LayoutContent();
    const int top = widget.ViewTop();
    if (info->fMask & SIF_RANGE) {
        info->nMin = 0;
        info->nMax = std::max(0, widget.GetVirtualSize().y - 1);
    }
    if (info->fMask & SIF_PAGE) info->nPage = static_cast<UINT>(widget.GetClientSize().y);
    if (info->fMask & SIF_POS) info->nPos = top;
    if (info->fMask & SIF_TRACKPOS) info->nTrackPos = top;
    return TRUE;
}

BOOL AfxInitRichEdit2() {
    return AfxInitRichEdit();
}

IMPLEMENT_DYNAMIC(CRichEditCtrl, CWnd)

BOOL CRichEditCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    if (!AfxInitRichEdit()) return FALSE;
    return CWnd::Create("RichEdit20A", nullptr, style, rect, parent, id);
}

void CRichEditCtrl::GetSel(long& start, long& end) const {
    CHARRANGE range{};
    GetSel(range);
    start = range.cpMin;
    end = range.cpMax;
}

CString CRichEditCtrl::GetSelText() const {
    CHARRANGE range{};
    GetSel(range);
    // Two bytes a character at most in GBK; a line break is one byte.
    std::string buffer(
        static_cast<std::size_t>(std::max(0L, static_cast<long>(range.cpMax - range.cpMin))) * 2 +
            1,
        '\0');
    LRESULT n = SendMessage(EM_GETSELTEXT, 0, reinterpret_cast<LPARAM>(buffer.data()));
    return CString(buffer.c_str(), static_cast<int>(std::min<LRESULT>(n, buffer.size() - 1)));
}

DWORD CRichEditCtrl::GetDefaultCharFormat(CHARFORMAT& cf) const {
    cf.cbSize = sizeof cf;
    return static_cast<DWORD>(
        SendMessage(EM_GETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&cf)));
}

DWORD CRichEditCtrl::GetSelectionCharFormat(CHARFORMAT& cf) const {
    cf.cbSize = sizeof cf;
    return static_cast<DWORD>(
        SendMessage(EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf)));
}

BOOL CRichEditCtrl::SetDefaultCharFormat(CHARFORMAT& cf) {
    cf.cbSize = sizeof cf;
    return static_cast<BOOL>(
        SendMessage(EM_SETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&cf)));
}

BOOL CRichEditCtrl::SetSelectionCharFormat(CHARFORMAT& cf) {
    cf.cbSize = sizeof cf;
    return static_cast<BOOL>(
        SendMessage(EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf)));
}

IRichEditOle* CRichEditCtrl::GetIRichEditOle() const {
    IRichEditOle* ole = nullptr;
    SendMessage(EM_GETOLEINTERFACE, 0, reinterpret_cast<LPARAM>(&ole));
    return ole;
}
