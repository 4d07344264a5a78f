// The rich edit control and the HTML view in real windows (under Xvfb).
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/richtext/richtextctrl.h>

#include "platform/skin/skin.h"
#include "platform/ui/afxdlg.h"
#include "platform/ui/afxhtml.h"
#include "platform/ui/afxrich.h"
#include "platform/ui/richedit_layout.h"
#include "platform/ui/uithread.h"
#include "platform/ui/webview.h"
#include "platform/ui/wnd_internal.h"
#include "tests/platform/temp_folder.h"
#include "tests/platform/ui/bitmap_data.h"
#include "tests/platform/ui/ui_input.h"

namespace webgui_test {

constexpr UINT kLogId = 100;

// The parent of the controls: records the EN_LINK and EN_REQUESTRESIZE notifications it gets.
class Host : public CWnd {
public:
    std::vector<ENLINK> links;
    std::vector<REQRESIZE> sizes;
    LRESULT answer = 1;

    BOOL Open() {
        return CreateEx(0, AfxRegisterWndClass(0), "host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                        400, 300, nullptr, nullptr);
    }
    afx_msg void OnLink(NMHDR* header, LRESULT* result) {
        links.push_back(*reinterpret_cast<ENLINK*>(header));
        *result = answer;
    }
    afx_msg void OnRequestResize(NMHDR* header, LRESULT* result) {
        sizes.push_back(*reinterpret_cast<REQRESIZE*>(header));
        *result = 0;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(Host, CWnd)
ON_NOTIFY(EN_LINK, kLogId, OnLink)
ON_NOTIFY(EN_REQUESTRESIZE, kLogId, OnRequestResize)
END_MESSAGE_MAP()

class WebGui : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tavo::ui::InitUi()) << "no display";
        ASSERT_TRUE(host_.Open());
    }
    void TearDown() override {
        host_.DestroyWindow();
        tavo::ui::PumpPending();
    }
    // A log of 380 x 120 pixels in the host window.
    bool OpenLog(CRichEditCtrl& log) {
        return log.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL, CRect(0, 0, 380, 120), &host_,
                          kLogId) != FALSE;
    }
    // The same, read-only.
    bool OpenReadOnlyLog(CRichEditCtrl& log) {
        if (!AfxInitRichEdit() || !OpenLog(log)) return false;
        log.SetReadOnly(TRUE);
        return true;
    }
    Host host_;
};

// The toolkit's control that shows a log.
wxRichTextCtrl* PeerOf(CRichEditCtrl& log) {
    return dynamic_cast<wxRichTextCtrl*>(tavo::ui::StateOf(log.m_hWnd)->peer);
}

// A run appended as the chat log appends it: caret at the end, text inserted, the run
// selected and formatted, the selection hidden.
void AppendRun(CRichEditCtrl& log, const char* text, const CHARFORMAT* format) {
    log.SetSel(-1, -1);
    long start, end;
    log.GetSel(start, end);
    log.ReplaceSel(text);
    log.SetSel(start, -1);
    if (format) {
        CHARFORMAT cf = *format;
        log.SetSelectionCharFormat(cf);
    }
    log.HideSelection(TRUE, FALSE);
}

CHARFORMAT Format(LONG twips, COLORREF color, const char* face, DWORD effects) {
    CHARFORMAT cf{};
    cf.cbSize = sizeof cf;
    cf.dwMask = CFM_SIZE | CFM_COLOR | CFM_FACE | CFM_CHARSET | CFM_BOLD | CFM_ITALIC |
                CFM_UNDERLINE | CFM_LINK;
    cf.dwEffects = effects;
    cf.yHeight = twips;
    cf.crTextColor = color;
    cf.bCharSet = 134;
    std::snprintf(cf.szFaceName, sizeof cf.szFaceName, "%s", face);
    return cf;
}

CString Text(CRichEditCtrl& log, long start, long end) {
    log.SetSel(start, end);
    return log.GetSelText();
}

CHARFORMAT FormatAt(CRichEditCtrl& log, long pos) {
    log.SetSel(pos, pos + 1);
    CHARFORMAT cf{};
    log.GetSelectionCharFormat(cf);
    return cf;
}

// A click (down and up) on a character, as mouse messages to the control.
void Click(CRichEditCtrl& log, long pos) {
    POINTL pt{};
    log.SendMessage(EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&pt), pos);
    LPARAM at = MAKELPARAM(pt.x + 2, pt.y + 3);
    log.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, at);
    log.SendMessage(WM_LBUTTONUP, 0, at);
}

TEST_F(WebGui, ChatLogRunsKeepTheirFormats) {
    ASSERT_TRUE(AfxInitRichEdit());
    CRichEditCtrl log;
    ASSERT_TRUE(
        log.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL, CRect(0, 0, 380, 200), &host_, kLogId));
    log.SetReadOnly(TRUE);
    LOGFONT lf{};
    lf.lfHeight = -12;
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = GB2312_CHARSET;
    std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", "\xCB\xCE\xCC\xE5");  // 宋体
    HFONT font = CreateFontIndirect(&lf);
    log.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    CHARFORMAT def{};
    log.GetDefaultCharFormat(def);
    EXPECT_EQ(def.yHeight, 180);
    EXPECT_STREQ(def.szFaceName, "\xCB\xCE\xCC\xE5");

    CHARFORMAT teal = Format(180, RGB(64, 128, 128), "\xCB\xCE\xCC\xE5", 0);
    CHARFORMAT big = Format(300, RGB(255, 0, 0), "Arial", CFE_BOLD);
    CHARFORMAT plain = Format(180, 0, "\xCB\xCE\xCC\xE5", 0);
    AppendRun(log, " \xCE\xD2\xCB\xB5: ", &plain);  // " 我说: "
    AppendRun(log, "hello", &teal);
    AppendRun(log, "BIG", &big);
    AppendRun(log, "\r\n", &plain);

    EXPECT_EQ(Text(log, 0, -1), CString(" \xCE\xD2\xCB\xB5: helloBIG\r"));
    struct Case {
        long pos;
        LONG twips;
        COLORREF color;
        const char* face;
        DWORD bold;
    };
    const Case cases[] = {
        {1, 180, 0, "\xCB\xCE\xCC\xE5", 0},
        {6, 180, RGB(64, 128, 128), "\xCB\xCE\xCC\xE5", 0},
        {11, 300, RGB(255, 0, 0), "Arial", CFE_BOLD},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pos);
        CHARFORMAT cf = FormatAt(log, c.pos);
        EXPECT_EQ(cf.yHeight, c.twips);
        EXPECT_EQ(cf.crTextColor, c.color);
        EXPECT_STREQ(cf.szFaceName, c.face);
        EXPECT_EQ(cf.dwEffects & CFE_BOLD, c.bold);
        EXPECT_EQ(cf.dwEffects & CFE_LINK, 0u);
    }
    EXPECT_EQ(log.GetLineCount(), 2);

    // Read-only off, everything selected and cleared, read-only on.
    log.SetReadOnly(FALSE);
    log.SetSel(0, -1);
    log.Clear();
    log.SetReadOnly(TRUE);
    EXPECT_EQ(Text(log, 0, -1), CString(""));
    log.DestroyWindow();
    DeleteObject(font);
}

// The log as the control draws it: its text drawn by its own buffer into a picture of the
// control's size (the control's paint draws the same buffer, scrolled).
wxImage DrawnLog(CRichEditCtrl& log) {
    auto* ctrl = PeerOf(log);
    if (!ctrl) return wxImage();
    ctrl->LayoutContent();
    const wxSize size = ctrl->GetClientSize();
    wxBitmap bitmap(size.x, size.y, 24);
    {
        wxMemoryDC dc(bitmap);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        wxRichTextBuffer& buffer = ctrl->GetBuffer();
        wxRichTextDrawingContext context(&buffer);
        buffer.Draw(dc, context, buffer.GetOwnRange(), wxRichTextSelection(),
                    wxRect(wxPoint(0, 0), size), 0, 0);
    }
    return bitmap.ConvertToImage();
}

// The first and last rows with ink of a colour (pixels within 80 of it in every channel) in the
// columns [x0, x1) between the rows [y0, y1); first > last when there is none.
struct InkRows {
    int first = INT_MAX;
    int last = -1;
};
InkRows InkOf(const wxImage& image, COLORREF colour, int x0, int x1, int y0 = 0, int y1 = INT_MAX) {
    InkRows ink;
    for (int y = std::max(0, y0); y < std::min(y1, image.GetHeight()); ++y) {
        for (int x = std::max(0, x0); x < std::min(x1, image.GetWidth()); ++x) {
            if (std::abs(image.GetRed(x, y) - GetRValue(colour)) > 80 ||
                std::abs(image.GetGreen(x, y) - GetGValue(colour)) > 80 ||
                std::abs(image.GetBlue(x, y) - GetBValue(colour)) > 80)
                continue;
            ink.first = std::min(ink.first, y);
            ink.last = std::max(ink.last, y);
        }
    }
    return ink;
}

POINTL PlaceOf(CRichEditCtrl& log, long pos) {
    POINTL pt{};
    log.SendMessage(EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&pt), pos);
    return pt;
}

// The chat log's runs of one line share its baseline, whatever characters they hold: a digit
// drawn in a run with Chinese characters stands on the same row as the same digit alone, and
// no line's text reaches into the next one, also when a run of the line is taller. (A run with
// Chinese characters was drawn a row lower than the runs without, in a fallback font; and a run
// that only changed its colour after the log had been laid out was drawn without a layout of its
// own, four rows up into the line above: "分" of "番：1 分".)
TEST_F(WebGui, ChatLogRunsOfALineShareItsBaselineAndLinesDoNotOverlap) {
    ASSERT_TRUE(AfxInitRichEdit());
    CRichEditCtrl log;
    ASSERT_TRUE(
        log.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL, CRect(0, 0, 380, 200), &host_, kLogId));
    log.SetReadOnly(TRUE);
    const char* song = "\xCB\xCE\xCC\xE5";  // 宋体, the chat log's face
    const COLORREF red = RGB(255, 0, 0), blue = RGB(0, 0, 255), magenta = RGB(255, 0, 255),
                   green = RGB(0, 160, 0);
    for (LONG big : {300, 420}) {
        SCOPED_TRACE(big);
        log.SetSel(0, -1);
        log.SetReadOnly(FALSE);
        log.Clear();
        log.SetReadOnly(TRUE);
        CHARFORMAT plain = Format(180, 0, song, 0);
        CHARFORMAT redRun = Format(180, red, song, 0);
        CHARFORMAT blueRun = Format(big, blue, song, 0);
        CHARFORMAT magentaRun = Format(180, magenta, song, 0);
        CHARFORMAT greenRun = Format(180, green, song, 0);
        // Line 1: "1" | "1分" (taller) | "1分" | "1 分" (as the first); line 2: "1分" | "1 分"
        // (as "番：1 分" ends). Each run is inserted in the format of the text before it and then
        // given its own: the last two runs of each line change only their colour.
        AppendRun(log, "1", &plain);
        AppendRun(log, "1\xB7\xD6", &blueRun);
        AppendRun(log, "1\xB7\xD6", &redRun);
        AppendRun(log, "1 \xB7\xD6\r\n", &plain);
        AppendRun(log, "1\xB7\xD6", &magentaRun);
        AppendRun(log, "1 \xB7\xD6", &greenRun);
        const wxImage image = DrawnLog(log);
        ASSERT_TRUE(image.IsOk());
        const POINTL line1 = PlaceOf(log, 0), line2 = PlaceOf(log, 9);
        ASSERT_GT(line2.y, line1.y);
        // The digits' columns: characters 0, 3, 1 and 5.
        auto column = [&](long pos) {
            return std::pair(PlaceOf(log, pos).x, PlaceOf(log, pos + 1).x);
        };
        const auto [a0, a1] = column(0);
        const auto [b0, b1] = column(3);
        const auto [c0, c1] = column(1);
        const auto [d0, d1] = column(5);
        const InkRows last = InkOf(image, 0, d0, d1, line1.y, line2.y);
        ASSERT_LE(last.first, last.last);
        const InkRows alone = InkOf(image, 0, a0, a1, line1.y, line2.y);
        const InkRows withChinese = InkOf(image, red, b0, b1, line1.y, line2.y);
        const InkRows taller = InkOf(image, blue, c0, c1, line1.y, line2.y);
        ASSERT_LE(alone.first, alone.last);
        ASSERT_LE(withChinese.first, withChinese.last);
        ASSERT_LE(taller.first, taller.last);
        EXPECT_EQ(withChinese.last, alone.last);  // the same digit on the same baseline
        EXPECT_EQ(withChinese.first, alone.first);
        EXPECT_EQ(last.last, alone.last);
        EXPECT_EQ(last.first, alone.first);
        EXPECT_NEAR(taller.last, alone.last, 1);  // a taller digit on it too
        // Line 1's text (every colour, every column) ends above line 2, whose text starts on
        // it: the line is as high as its tallest run.
        for (COLORREF colour : {COLORREF(0), red, blue}) {
            const InkRows ink = InkOf(image, colour, 0, image.GetWidth(), 0, line2.y + 40);
            SCOPED_TRACE(colour);
            EXPECT_LT(ink.last, line2.y);
        }
        for (COLORREF colour : {magenta, green}) {
            const InkRows next = InkOf(image, colour, 0, image.GetWidth());
            SCOPED_TRACE(colour);
            EXPECT_GE(next.first, line2.y);
        }
        // Line 2's digits: characters 9 and 11.
        const auto [e0, e1] = column(9);
        const auto [f0, f1] = column(11);
        const InkRows first2 = InkOf(image, magenta, e0, e1, line2.y, INT_MAX);
        const InkRows last2 = InkOf(image, green, f0, f1, line2.y, INT_MAX);
        ASSERT_LE(first2.first, first2.last);
        ASSERT_LE(last2.first, last2.last);
        EXPECT_EQ(last2.last, first2.last);
        EXPECT_EQ(last2.first, first2.first);
        EXPECT_GE(line2.y - line1.y, taller.last - taller.first + 1);
    }
    log.DestroyWindow();
}

// Lines leaving the top of a log (as the chat log drops its oldest): what stays is laid out
// and drawn as in a log that only ever held it, whether the cut is at a line's start (the lines
// after it keep their layout and move up) or inside a line, and also when redrawing is off and
// the lines appended last still wait for their layout.
// A closing mark never starts a line of the log: with text just longer than a line, the mark
// and the character before it go to the next line together, whatever the length.
TEST_F(WebGui, AClosingMarkNeverStartsALineOfTheLog) {
    ASSERT_TRUE(AfxInitRichEdit());
    CRichEditCtrl log;
    ASSERT_TRUE(
        log.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL, CRect(0, 0, 380, 200), &host_, kLogId));
    log.SetReadOnly(TRUE);
    const CHARFORMAT song = Format(180, 0, "\xCB\xCE\xCC\xE5", 0);  // 宋体 9 points
    const std::string wide = "\xD6\xD0";                            // 中
    int wrapped = 0;
    for (const char* mark : {"\xA1\xA3", "\xA3\xA1", "\xA3\xA9", "."}) {  // 。！） .
        for (int n = 20; n <= 40; ++n) {
            std::string text;
            for (int i = 0; i < n; ++i)
                text += wide;
            log.SetSel(0, -1);
            log.ReplaceSel("");
            AppendRun(log, (text + mark).c_str(), &song);
            const POINTL head = PlaceOf(log, 0);
            const POINTL at = PlaceOf(log, n);
            if (at.y == head.y) continue;  // one line
            ++wrapped;
            EXPECT_GT(at.x, head.x) << n << " " << mark;
        }
    }
    EXPECT_GT(wrapped, 0);
}

// A paragraph's lines and size as the log lays them out, one line after another.
std::string LayoutOf(const wxRichTextParagraph& para) {
    std::string out = "at " + std::to_string(para.GetPosition().x) + "," +
                      std::to_string(para.GetPosition().y) + "\n";
    auto size = [&](const wxSize& s) {
        out += std::to_string(s.x) + "x" + std::to_string(s.y) + " ";
    };
    for (const wxRichTextLine* line : para.GetLines()) {
        out += "[" + std::to_string(line->GetRange().GetStart()) + "," +
               std::to_string(line->GetRange().GetEnd()) + "] at " +
               std::to_string(line->GetPosition().x) + "," + std::to_string(line->GetPosition().y) +
               " ";
        size(line->GetSize());
        out += "descent " + std::to_string(line->GetDescent()) + "\n";
    }
    out += "paragraph ";
    size(para.GetCachedSize());
    out += "least ";
    size(para.GetMinSize());
    out += "most ";
    size(para.GetMaxSize());
    return out;
}

// The log's lines are measured and placed as the toolkit measures and places its lines (only
// where they break is the log's own): in paragraphs that the two break alike (Chinese text
// without a blank, runs of other heights, a picture at a paragraph's end, an empty paragraph),
// at several widths, each line's range, place, size and descent are the toolkit's, and so is the
// paragraph's size.
TEST_F(WebGui, TheLogsLinesAreMeasuredAndPlacedAsTheToolkitsLines) {
    ASSERT_TRUE(AfxInitRichEdit());
    CRichEditCtrl log;
    ASSERT_TRUE(OpenLog(log));
    const char* song = "\xCB\xCE\xCC\xE5";  // 宋体
    const CHARFORMAT plain = Format(180, 0, song, 0);
    const CHARFORMAT big = Format(300, RGB(255, 0, 0), song, CFE_BOLD);
    std::string chinese;
    for (int i = 0; i < 45; ++i)
        chinese += i % 3 ? "\xD6\xD0" : "\xCE\xC4";  // 中, 文
    AppendRun(log, chinese.c_str(), &plain);
    AppendRun(log, "\r\n1", &plain);
    AppendRun(log, chinese.substr(0, 30).c_str(), &big);
    AppendRun(log, chinese.c_str(), &plain);
    AppendRun(log, "\r\n", &plain);
    AppendRun(log, chinese.substr(0, 20).c_str(), &big);
    wxRichTextCtrl* ctrl = PeerOf(log);
    ASSERT_NE(ctrl, nullptr);
    ctrl->SetInsertionPointEnd();
    ctrl->WriteImage(wxImage(40, 30));
    AppendRun(log, ("\r\n" + chinese + "\r\n").c_str(), &plain);
    ctrl->LayoutContent();

    // The text laid out with the log's paragraphs and with the toolkit's, in one drawing
    // context: the first laid out as the log lays them out, the second as the toolkit does.
    wxRichTextBuffer& buffer = ctrl->GetBuffer();
    ASSERT_EQ(buffer.GetChildCount(), 5u);  // the last one empty
    wxClientDC dc(ctrl);
    ctrl->PrepareDC(dc);
    dc.SetFont(ctrl->GetFont());
    wxRichTextDrawingContext context(&buffer);
    for (const int width : {380, 211, 97}) {
        SCOPED_TRACE(width);
        const wxRect rect(0, 0, width, 1000);
        const int flags = wxRICHTEXT_FIXED_WIDTH | wxRICHTEXT_VARIABLE_HEIGHT;
        std::vector<std::string> laidOut;
        for (const bool own : {true, false}) {
            tavo::ui::ForParagraphsIn(
                buffer, wxRICHTEXT_ALL, [&](wxRichTextParagraph& para, auto node) {
                    wxRichTextParagraph* other = own ? new tavo::ui::LineBreakingParagraph(para)
                                                     : new wxRichTextParagraph(para);
                    other->SetParent(&buffer);
                    node->SetData(other);
                    delete &para;
                });
            buffer.Invalidate(wxRICHTEXT_ALL);
            buffer.Layout(dc, context, rect, rect, flags);
            std::size_t k = 0;
            for (wxRichTextObject* child : buffer.GetChildren()) {
                const auto& para = dynamic_cast<wxRichTextParagraph&>(*child);
                const std::string layout = LayoutOf(para);
                if (own) {
                    laidOut.push_back(layout);
                } else {
                    EXPECT_EQ(laidOut.at(k), layout) << k;
                }
                ++k;
            }
        }
    }
    log.DestroyWindow();
}

// A right margin keeps the text that far from the log's right edge.
TEST_F(WebGui, TheRightMarginKeepsTheTextFromTheEdge) {
    ASSERT_TRUE(AfxInitRichEdit());
    CRichEditCtrl log;
    ASSERT_TRUE(
        log.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL, CRect(0, 0, 380, 200), &host_, kLogId));
    log.SetReadOnly(TRUE);
    log.SendMessage(EM_SETMARGINS, EC_RIGHTMARGIN, MAKELPARAM(0, 60));
    std::string text;
    for (int i = 0; i < 80; ++i)
        text += "\xD6\xD0";  // 中
    const CHARFORMAT song = Format(180, 0, "\xCB\xCE\xCC\xE5", 0);
    AppendRun(log, text.c_str(), &song);
    CRect client;
    log.GetClientRect(&client);
    const POINTL head = PlaceOf(log, 0);
    long next = 1;
    while (next < 80 && PlaceOf(log, next).y == head.y)
        ++next;
    ASSERT_LT(next, 80);  // wrapped
    // The line's last character ends before the margin.
    const int width = PlaceOf(log, 1).x - head.x;
    EXPECT_LE(PlaceOf(log, next - 1).x + width, client.Width() - 60);
}

// Scrolled to its end, the log shows whole lines: its top is a line's top, its last line in
// full (for any count of lines; with steps of five pixels the top cut into a line).
TEST_F(WebGui, TheLogsEndShowsWholeLines) {
    CRichEditCtrl log;
    ASSERT_TRUE(OpenReadOnlyLog(log));
    const CHARFORMAT song = Format(180, 0, "\xCB\xCE\xCC\xE5", 0);
    CRect client;
    log.GetClientRect(&client);
    AppendRun(log, "line 0", &song);
    for (int n = 1; n <= 30; ++n) {
        AppendRun(log, ("\r\nline " + std::to_string(n)).c_str(), &song);
        log.SendMessage(WM_VSCROLL, SB_BOTTOM);
        // Each line's place: "line k" starts at 0 + the lengths of those before.
        std::vector<int> tops;
        long pos = 0;
        for (int k = 0; k <= n; ++k) {
            tops.push_back(PlaceOf(log, pos).y);
            pos += static_cast<long>(std::string("line " + std::to_string(k)).size()) + 1;
        }
        const int height = tops.size() > 1 ? tops[1] - tops[0] : 0;
        ASSERT_GT(height, 0);
        for (int top : tops) {
            // Above the view, or wholly in it.
            EXPECT_TRUE(top <= -height || top >= 0) << n << " lines: a line at " << top;
        }
        EXPECT_LE(tops.back() + height, client.Height()) << n;
    }
}

// The scroll bar stands beside the text whenever lines are hidden (it took no room and showed
// only while the pointer moved over it), none while everything fits; a control too short for
// it shows none, and the toolkit has nothing to complain of (a scroll bar given less than its
// least height made it complain at each resize).
TEST_F(WebGui, TheScrollBarStandsBesideHiddenLinesWhereItFits) {
    ASSERT_TRUE(AfxInitRichEdit());
    CRichEditCtrl log;
    ASSERT_TRUE(OpenLog(log));
    auto* ctrl = PeerOf(log);
    ASSERT_NE(ctrl, nullptr);
    // The width the text has beside the scroll bar.
    const auto textWidth = [&] {
        tavo::ui::PumpPending();
        return ctrl->GetClientSize().x;
    };
    AppendRun(log, "line 0", nullptr);
    EXPECT_EQ(textWidth(), 380);
    for (int n = 1; n <= 30; ++n)
        AppendRun(log, ("\r\nline " + std::to_string(n)).c_str(), nullptr);
    EXPECT_LT(textWidth(), 380);
    testing::internal::CaptureStderr();
    for (int height : {120, 6, 1, 0, 120, 3, 120}) {
        log.MoveWindow(0, 0, 380, height);
        textWidth();
    }
    const std::string complaints = testing::internal::GetCapturedStderr();
    EXPECT_EQ(complaints.find("CRITICAL"), std::string::npos) << complaints;
    EXPECT_EQ(complaints.find("WARNING"), std::string::npos) << complaints;
    EXPECT_LT(textWidth(), 380);
    log.MoveWindow(0, 0, 380, 3);
    EXPECT_EQ(textWidth(), 380);
}

// EM_REQUESTRESIZE tells the parent (with ENM_REQUESTRESIZE in the event mask) how high the
// control must be to show all its text at its width: at that height no line is hidden, a pixel
// less hides one; the empty line after a final line break does not count.
TEST_F(WebGui, ARequestedSizeHoldsTheWholeText) {
    CRichEditCtrl log;
    ASSERT_TRUE(OpenReadOnlyLog(log));
    const CHARFORMAT song = Format(180, 0, "\xCB\xCE\xCC\xE5", 0);
    auto hidden = [&] {
        tavo::ui::PumpPending();
        SCROLLINFO bar{sizeof bar, SIF_RANGE | SIF_PAGE, 0, 0, 0, 0, 0};
        EXPECT_TRUE(GetScrollInfo(log.m_hWnd, SB_VERT, &bar));
        return bar.nMax + 1 > static_cast<int>(bar.nPage);
    };
    log.RequestResize();
    EXPECT_TRUE(host_.sizes.empty());  // not asked for
    log.SetEventMask(ENM_REQUESTRESIZE);
    AppendRun(log, "line 0", &song);
    log.RequestResize();
    ASSERT_EQ(host_.sizes.size(), 1u);
    const REQRESIZE one = host_.sizes.back();
    EXPECT_EQ(one.nmhdr.code, EN_REQUESTRESIZE);
    EXPECT_EQ(one.nmhdr.hwndFrom, log.m_hWnd);
    EXPECT_EQ(one.nmhdr.idFrom, kLogId);
    EXPECT_EQ(one.rc.right, 380);
    const int lineHeight = one.rc.bottom - one.rc.top;
    EXPECT_GT(lineHeight, 0);
    for (int n = 1; n < 20; ++n)
        AppendRun(log, ("\r\nline " + std::to_string(n)).c_str(), &song);
    AppendRun(log, "\r\n", &song);
    log.MoveWindow(0, 0, 380, 600);
    log.RequestResize();
    ASSERT_EQ(host_.sizes.size(), 2u);
    const int height = host_.sizes.back().rc.bottom - host_.sizes.back().rc.top;
    EXPECT_GT(height, 10 * lineHeight);
    log.MoveWindow(0, 0, 380, height);
    EXPECT_FALSE(hidden());
    log.MoveWindow(0, 0, 380, height - 1);
    EXPECT_TRUE(hidden());
}

// A dialog box that records how it was answered.
class AnsweredDialog : public CDialog {
public:
    AnsweredDialog() : CDialog(9007) {}
    int answer = 0;
    void OnOK() override { answer = IDOK; }
    void OnCancel() override { answer = IDCANCEL; }
};

// A key pressed in a control's widget, as the toolkit reports it.
void PressKey(HWND control, int key) {
    wxWindow* widget = tavo::ui::StateOf(control)->peer;
    wxKeyEvent press(wxEVT_KEY_DOWN);
    press.m_keyCode = key;
    press.SetEventObject(widget);
    widget->GetEventHandler()->ProcessEvent(press);
}

// In a dialog box, Enter and Escape in a rich edit control (without ES_WANTRETURN) answer the
// dialog, as in an edit control: a box's text clicked into kept them, and Enter no longer
// answered the box. A log in a window that is no dialog box keeps them.
TEST_F(WebGui, ADialogBoxTakesEnterAndEscapeFromItsRichEdit) {
    ASSERT_TRUE(AfxInitRichEdit());
    AnsweredDialog dialog;
    ASSERT_TRUE(dialog.Create(9007, &host_));
    const HWND text = dialog.GetDlgItem(kLogId)->GetSafeHwnd();
    ASSERT_NE(text, nullptr);
    const struct {
        int key;
        int answer;
    } cases[] = {{WXK_RETURN, IDOK}, {WXK_ESCAPE, IDCANCEL}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        dialog.answer = 0;
        PressKey(text, c.key);
        ASSERT_TRUE(tavo::ui::RunLoopUntil([&] { return dialog.answer != 0; }, 60000));
        EXPECT_EQ(dialog.answer, c.answer);
    }
    dialog.DestroyWindow();
    CRichEditCtrl log;
    ASSERT_TRUE(OpenReadOnlyLog(log));
    PressKey(log.m_hWnd, WXK_RETURN);
    MSG posted;
    EXPECT_FALSE(PeekMessage(&posted, log.m_hWnd, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE));
}

// A view at its end stays at its end when the control's size or its text changes, and shows the
// last line of text at its foot, not the empty line after a final line break; a view scrolled
// up keeps its top, also when the first lines of the text are removed (it moves up with the text
// it showed); and the top is the text's top. Also for a text longer than the toolkit's threshold
// of a cheaper layout at a resize (20,000 positions: only the lines in view were laid out, and the
// view was left where it had been, its end 52 pixels below a view of 60).
TEST_F(WebGui, AViewAtItsEndStaysThereAndAnyOtherKeepsItsPlace) {
    ASSERT_TRUE(AfxInitRichEdit());
    struct Case {
        int lines;   // at first
        int digits;  // of a line's number
    };
    for (const Case c : {Case{30, 2}, Case{2010, 4}}) {
        SCOPED_TRACE(std::to_string(c.lines) + " lines");
        CRichEditCtrl log;
        ASSERT_TRUE(OpenLog(log));
        log.SetReadOnly(TRUE);
        auto* ctrl = PeerOf(log);
        ASSERT_NE(ctrl, nullptr);
        // Line k is "line k\r" with k of `digits` digits.
        const long length = 6 + c.digits;
        int lines = 0;
        const auto append = [&](int count) {
            std::string text;
            for (int i = 0; i < count; ++i, ++lines) {
                char line[32];
                std::snprintf(line, sizeof line, "line %0*d\r\n", c.digits, lines);
                text += line;
            }
            AppendRun(log, text.c_str(), nullptr);
        };
        const auto top = [&](int line) { return static_cast<int>(PlaceOf(log, length * line).y); };
        const auto height = [&] {
            CRect client;
            log.GetClientRect(&client);
            return static_cast<int>(client.Height());
        };
        append(c.lines);
        const int pitch = top(1) - top(0);
        ASSERT_GT(pitch, 0);
        // At the end: the last line whole, with no room below it for a whole line more.
        const auto expectAtEnd = [&](const char* when) {
            SCOPED_TRACE(when);
            const int foot = top(lines - 1) + pitch;
            EXPECT_LE(foot, height());
            EXPECT_GT(foot + pitch, height());
            SCROLLINFO bar{};
            bar.cbSize = sizeof bar;
            bar.fMask = SIF_ALL;
            ASSERT_TRUE(GetScrollInfo(log.m_hWnd, SB_VERT, &bar));
            EXPECT_GT(bar.nPos + static_cast<int>(bar.nPage), bar.nMax);
            EXPECT_EQ(bar.nPage, static_cast<UINT>(height()));
            // The toolkit's scroll bar at the view's place too.
            EXPECT_EQ(ctrl->GetScrollPos(wxVERTICAL), bar.nPos);
            EXPECT_EQ(ctrl->GetScrollRange(wxVERTICAL), bar.nMax + 1);
        };
        log.SendMessage(WM_VSCROLL, SB_BOTTOM);
        expectAtEnd("scrolled to the end");
        for (int h : {60, 200, 120}) {
            log.MoveWindow(0, 0, 380, h);
            tavo::ui::PumpPending();
            expectAtEnd(("resized to " + std::to_string(h)).c_str());
        }
        append(3);
        expectAtEnd("more lines");

        // Scrolled up: line 4 at the top, through resizes, more lines and the first lines
        // leaving.
        log.SendMessage(WM_VSCROLL, SB_TOP);
        EXPECT_EQ(top(0), 0);
        for (int i = 0; i < 4; ++i)
            log.SendMessage(WM_VSCROLL, SB_LINEDOWN);
        ASSERT_EQ(top(4), 0);
        for (int h : {60, 200, 120}) {
            log.MoveWindow(0, 0, 380, h);
            tavo::ui::PumpPending();
            EXPECT_EQ(top(4), 0) << h;
        }
        append(3);
        EXPECT_EQ(top(4), 0);
        SCROLLINFO bar{};
        bar.cbSize = sizeof bar;
        bar.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        ASSERT_TRUE(GetScrollInfo(log.m_hWnd, SB_VERT, &bar));
        EXPECT_LE(bar.nPos + static_cast<int>(bar.nPage), bar.nMax);
        log.SetSel(0, length * 3);
        log.ReplaceSel("");
        tavo::ui::PumpPending();
        EXPECT_EQ(top(1), 0);  // line 4 is the second now
        EXPECT_EQ(Text(log, length, 2 * length - 1),
                  CString(c.digits == 2 ? "line 04" : "line 0004"));
        // After resizes the top is the text's top.
        for (int h : {60, 200, 120}) {
            log.MoveWindow(0, 0, 380, h);
            tavo::ui::PumpPending();
        }
        log.SendMessage(WM_VSCROLL, SB_TOP);
        EXPECT_EQ(top(0), 0);
        log.DestroyWindow();
    }
}

// A read-only control shows no caret, as a read-only edit control shows none: not when it takes
// the focus, nor when the control places it anew after the scroll bar's thumb moved; an editable
// one shows it at the focus.
TEST_F(WebGui, AReadOnlyControlShowsNoCaret) {
    ASSERT_TRUE(AfxInitRichEdit());
    for (const bool readOnly : {true, false}) {
        SCOPED_TRACE(readOnly ? "read-only" : "editable");
        CRichEditCtrl log;
        ASSERT_TRUE(OpenLog(log));
        log.SetReadOnly(readOnly);
        auto* ctrl = PeerOf(log);
        ASSERT_NE(ctrl, nullptr);
        ASSERT_NE(ctrl->GetCaret(), nullptr);
        for (int n = 0; n < 30; ++n)
            AppendRun(log, ("line " + std::to_string(n) + "\r\n").c_str(), nullptr);
        log.SetFocus();
        tavo::ui::PumpPending();
        ASSERT_TRUE(ctrl->HasFocus());
        EXPECT_EQ(ctrl->GetCaret()->IsVisible(), !readOnly);
        wxScrollWinEvent drag(wxEVT_SCROLLWIN_THUMBTRACK, 40, wxVERTICAL);
        drag.SetEventObject(ctrl);
        ctrl->GetEventHandler()->ProcessEvent(drag);
        wxTheApp->ProcessIdle();
        tavo::ui::PumpPending();
        EXPECT_EQ(ctrl->GetCaret()->IsVisible(), !readOnly);
        log.DestroyWindow();
    }
}

// Read-only, the control keeps only the place of its insertion point (it shows no caret and
// nothing is typed into it); made editable, its caret stands at that place and the format for
// text typed there is that of the text before it, as if it had been editable all along.
TEST_F(WebGui, AReadOnlyLogMadeEditableHasItsCaretAndTypingFormatAtItsInsertionPoint) {
    ASSERT_TRUE(AfxInitRichEdit());
    CRichEditCtrl log;
    ASSERT_TRUE(OpenLog(log));
    log.SetReadOnly(TRUE);
    const CHARFORMAT plain = Format(180, 0, "\xCB\xCE\xCC\xE5", 0);
    const CHARFORMAT big = Format(300, RGB(255, 0, 0), "Arial", CFE_BOLD);
    AppendRun(log, "line 0\r\nline 1\r\n", &plain);
    AppendRun(log, "BIG", &big);
    log.SetReadOnly(FALSE);
    log.SetFocus();
    tavo::ui::PumpPending();
    auto* ctrl = PeerOf(log);
    ASSERT_NE(ctrl, nullptr);
    ASSERT_TRUE(ctrl->HasFocus());
    ASSERT_TRUE(ctrl->GetCaret() && ctrl->GetCaret()->IsVisible());

    const long end = ctrl->GetLastPosition();
    EXPECT_EQ(ctrl->GetInsertionPoint(), end);
    const POINTL at = PlaceOf(log, end);
    EXPECT_EQ(ctrl->GetCaret()->GetPosition(), wxPoint(at.x, at.y));
    const wxRichTextAttr& typed = ctrl->GetDefaultStyleEx();
    EXPECT_EQ(typed.GetFontSize(), 15);
    EXPECT_EQ(typed.GetFontWeight(), wxFONTWEIGHT_BOLD);
    EXPECT_EQ(typed.GetTextColour(), wxColour(255, 0, 0));
    log.DestroyWindow();
}

// A notch of the wheel over the log moves it by one line, up or down (the toolkit's own wheel
// handling moved it three pixels a notch, into a line).
TEST_F(WebGui, AWheelsNotchMovesTheLogByALine) {
    ASSERT_TRUE(AfxInitRichEdit());
    CRichEditCtrl log;
    ASSERT_TRUE(OpenLog(log));
    log.SetReadOnly(TRUE);
    for (int n = 0; n < 30; ++n)
        AppendRun(log, ("line " + std::to_string(n) + "\r\n").c_str(), nullptr);
    log.SendMessage(WM_VSCROLL, SB_BOTTOM);
    const auto top = [&] { return static_cast<int>(PlaceOf(log, 0).y); };
    const int pitch = PlaceOf(log, 7).y - PlaceOf(log, 0).y;  // "line 0\r"
    ASSERT_GT(pitch, 0);
    // The pointer over the log, once the control has seen it there.
    auto* ctrl = PeerOf(log);
    ASSERT_NE(ctrl, nullptr);
    bool seen = false;
    ctrl->Bind(wxEVT_MOTION, [&seen](wxMouseEvent& e) {
        seen = true;
        e.Skip();
    });
    CPoint at(10, 10);
    log.ClientToScreen(&at);
    for (int i = 0; i < 20 && !seen; ++i) {
        // Coming into the window is no move in it: the pointer moves between two points, each
        // time until the control has seen a move (the time-out lets the next move come).
        ASSERT_EQ(std::system(("xdotool mousemove " + std::to_string(at.x + (i & 1)) + " " +
                               std::to_string(at.y))
                                  .c_str()),
                  0);
        tavo::ui::RunLoopUntil([&seen] { return seen; }, 5000);
    }
    ASSERT_TRUE(seen);
    struct Notch {
        const char* button;  // 4: up, 5: down
        int moved;           // how far the text moves down
    };
    for (const Notch notch : {Notch{"4", pitch}, Notch{"4", pitch}, Notch{"5", -pitch}}) {
        const int before = top();
        ASSERT_EQ(std::system((std::string("xdotool click ") + notch.button).c_str()), 0);
        // Until the notch has reached the control and moved the view (the time-out only
        // bounds a run where it never does).
        tavo::ui::RunLoopUntil([&] { return top() != before; }, 60000);
        EXPECT_EQ(top() - before, notch.moved) << notch.button;
    }
}

TEST_F(WebGui, TheRestOfALogIsLaidOutAsItselfWhenItsFirstLinesLeave) {
    ASSERT_TRUE(AfxInitRichEdit());
    const char* song = "\xCB\xCE\xCC\xE5";  // 宋体
    const CHARFORMAT plain = Format(180, 0, song, 0);
    const CHARFORMAT tall = Format(360, RGB(0, 0, 255), song, 0);
    // Line n: "n: " and then "text", taller every third line; from the character `skip` on.
    auto append = [&](CRichEditCtrl& log, int n, int skip = 0) {
        char head[16];
        std::snprintf(head, sizeof head, "%d: ", n);
        AppendRun(log, head + skip, &plain);
        AppendRun(log, "text\r\n", n % 3 == 0 ? &tall : &plain);
    };
    struct Case {
        int skip;  // characters of line 10 that leave with the lines before it
        bool redrawOff;
    };
    for (const Case c : {Case{0, false}, Case{0, true}, Case{2, false}, Case{2, true}}) {
        SCOPED_TRACE(testing::Message() << c.skip << " " << c.redrawOff);
        CRichEditCtrl log, only;
        ASSERT_TRUE(
            log.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL, CRect(0, 0, 380, 200), &host_, kLogId));
        ASSERT_TRUE(only.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL, CRect(0, 0, 380, 200), &host_,
                                kLogId + 1));
        long cut = c.skip;
        for (int n = 0; n < 30; ++n) {
            if (n == 28 && c.redrawOff) log.SendMessage(WM_SETREDRAW, FALSE, 0);
            append(log, n);
            if (n < 10) cut += static_cast<long>(std::to_string(n).size()) + 7;  // "n: text\r"
        }
        log.SetSel(0, cut);
        log.ReplaceSel("");
        if (c.redrawOff) log.SendMessage(WM_SETREDRAW, TRUE, 0);
        append(only, 10, c.skip);
        for (int n = 11; n < 30; ++n)
            append(only, n);

        EXPECT_EQ(Text(log, 0, -1), Text(only, 0, -1));
        EXPECT_EQ(log.GetLineCount(), only.GetLineCount());
        for (CRichEditCtrl* each : {&log, &only})
            each->SendMessage(WM_VSCROLL, SB_TOP, 0);
        for (long pos : {0L, 1L, 9L, 40L, 100L, 150L}) {
            const POINTL a = PlaceOf(log, pos), b = PlaceOf(only, pos);
            EXPECT_EQ(a.x, b.x) << pos;
            EXPECT_EQ(a.y, b.y) << pos;
        }
        const wxImage drawn = DrawnLog(log), expected = DrawnLog(only);
        ASSERT_TRUE(drawn.IsOk() && expected.IsOk());
        ASSERT_EQ(drawn.GetSize(), expected.GetSize());
        EXPECT_EQ(std::memcmp(drawn.GetData(), expected.GetData(),
                              static_cast<std::size_t>(drawn.GetWidth()) * drawn.GetHeight() * 3),
                  0);
        log.DestroyWindow();
        only.DestroyWindow();
    }
}

TEST_F(WebGui, LinksReachTheParentWithTheirRange) {
    ASSERT_TRUE(AfxInitRichEdit());
    CRichEditCtrl log;
    ASSERT_TRUE(log.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 380, 200), &host_, kLogId));
    CHARFORMAT plain = Format(180, 0, "Arial", 0);
    CHARFORMAT link = Format(180, RGB(0, 0, 255), "Arial", CFE_LINK);
    AppendRun(log, "see ", &plain);
    AppendRun(log, "here", &link);  // 4..8
    AppendRun(log, " or ", &plain);

    Click(log, 5);
    EXPECT_TRUE(host_.links.empty());  // no ENM_LINK yet
    log.SetEventMask(log.GetEventMask() | ENM_LINK);
    EXPECT_EQ(log.GetEventMask(), ENM_LINK);
    Click(log, 5);
    ASSERT_EQ(host_.links.size(), 2u);
    EXPECT_EQ(host_.links[0].msg, WM_LBUTTONDOWN);
    EXPECT_EQ(host_.links[1].msg, WM_LBUTTONUP);
    EXPECT_EQ(host_.links[0].nmhdr.hwndFrom, log.m_hWnd);
    EXPECT_EQ(host_.links[0].nmhdr.idFrom, kLogId);
    EXPECT_EQ(host_.links[0].chrg.cpMin, 4);
    EXPECT_EQ(host_.links[0].chrg.cpMax, 8);
    Click(log, 1);  // plain text
    EXPECT_EQ(host_.links.size(), 2u);

    // Detected URLs are links, also after their run was formatted without the link effect.
    log.SendMessage(EM_AUTOURLDETECT, TRUE);
    AppendRun(log, "http://x.example/a?b=1", &plain);  // 12..34
    log.SendMessage(EM_AUTOURLDETECT, FALSE);
    AppendRun(log, " end", &plain);
    host_.links.clear();
    Click(log, 20);
    ASSERT_EQ(host_.links.size(), 2u);
    EXPECT_EQ(host_.links[0].chrg.cpMin, 12);
    EXPECT_EQ(host_.links[0].chrg.cpMax, 34);
    EXPECT_EQ(Text(log, 12, 34), CString("http://x.example/a?b=1"));
    log.DestroyWindow();
}

// Clicks until what proves the click has come, a few times at most: the first clicks may reach
// the display before the window is shown there.
bool ClickUntil(HWND hwnd, int x, int y, const std::function<bool()>& done) {
    for (int i = 0; i < 20 && !done(); ++i) {
        tavo::test::ClickAt(hwnd, x, y);
        tavo::ui::RunLoopUntil(done, 500);
    }
    return done();
}

TEST_F(WebGui, AUsersClickOnALinkReachesTheParent) {
    ASSERT_TRUE(AfxInitRichEdit());
    CRichEditCtrl log;
    ASSERT_TRUE(log.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 380, 200), &host_, kLogId));
    log.SetEventMask(ENM_LINK);
    CHARFORMAT plain = Format(180, 0, "Arial", 0);
    CHARFORMAT link = Format(240, RGB(0, 0, 255), "Arial", CFE_LINK);
    AppendRun(log, "go ", &plain);
    AppendRun(log, "there", &link);  // 3..8
    POINTL pt{};
    log.SendMessage(EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&pt), 5);
    std::vector<ENLINK> clicks;  // the button messages: the mouse moving over it comes too
    auto clicked = [&] {
        clicks.clear();
        for (const ENLINK& l : host_.links)
            if (l.msg != WM_MOUSEMOVE) clicks.push_back(l);
        return clicks.size() >= 2;
    };
    ASSERT_TRUE(ClickUntil(log.m_hWnd, pt.x + 2, pt.y + 4, clicked));
    EXPECT_EQ(clicks[0].msg, WM_LBUTTONDOWN);
    EXPECT_EQ(clicks[1].msg, WM_LBUTTONUP);
    EXPECT_EQ(clicks[0].chrg.cpMin, 3);
    EXPECT_EQ(clicks[0].chrg.cpMax, 8);
    log.DestroyWindow();
}

TEST_F(WebGui, APictureGoesInAtTheSelectionAndTheLogScrollsToItsEnd) {
    ASSERT_TRUE(AfxInitRichEdit());
    CRichEditCtrl log;
    ASSERT_TRUE(OpenLog(log));
    AppendRun(log, "face:", nullptr);

    IDataObject* data = nullptr;
    (new BitmapData)->QueryInterface(IID_IDataObject, reinterpret_cast<void**>(&data));
    FORMATETC format{CF_BITMAP, nullptr, DVASPECT_CONTENT, -1, TYMED_GDI};
    STGMEDIUM medium{};
    medium.tymed = TYMED_GDI;
    medium.hBitmap = CreateBitmap(16, 16, 1, 32, nullptr);
    data->SetData(&format, &medium, TRUE);
    IRichEditOle* ole = log.GetIRichEditOle();
    ASSERT_NE(ole, nullptr);
    IOleClientSite* site = nullptr;
    ASSERT_EQ(ole->GetClientSite(&site), S_OK);
    ILockBytes* bytes = nullptr;
    IStorage* storage = nullptr;
    ASSERT_EQ(CreateILockBytesOnHGlobal(nullptr, TRUE, &bytes), S_OK);
    ASSERT_EQ(StgCreateDocfileOnILockBytes(
                  bytes, STGM_SHARE_EXCLUSIVE | STGM_CREATE | STGM_READWRITE, 0, &storage),
              S_OK);
    IOleObject* object = nullptr;
    ASSERT_EQ(OleCreateStaticFromData(data, IID_IOleObject, OLERENDER_FORMAT, &format, site,
                                      storage, reinterpret_cast<void**>(&object)),
              S_OK);
    OleSetContainedObject(object, TRUE);
    REOBJECT reo{};
    reo.cbStruct = sizeof reo;
    object->GetUserClassID(&reo.clsid);
    reo.cp = REO_CP_SELECTION;
    reo.dvaspect = DVASPECT_CONTENT;
    reo.poleobj = object;
    reo.pstg = storage;
    reo.polesite = site;
    log.SetSel(-1, -1);
    EXPECT_EQ(ole->InsertObject(&reo), S_OK);
    object->Release();
    site->Release();
    storage->Release();
    bytes->Release();
    data->Release();
    EXPECT_EQ(BitmapData::live, 0);

    EXPECT_EQ(ole->GetObjectCount(), 1);
    long start, end;
    log.SetSel(-1, -1);
    log.GetSel(start, end);
    EXPECT_EQ(end, 6);  // "face:" and the picture
    REOBJECT text{};
    text.poleobj = nullptr;
    text.cp = REO_CP_SELECTION;
    EXPECT_EQ(ole->InsertObject(&text), E_INVALIDARG);  // only pictures

    // Many lines: the end comes into view with SB_BOTTOM.
    for (int i = 0; i < 40; ++i)
        AppendRun(log, "\r\nline", nullptr);
    EXPECT_EQ(log.GetLineCount(), 41);
    log.SendMessage(WM_VSCROLL, SB_BOTTOM);
    CRect client;
    log.GetClientRect(&client);
    POINTL first{}, last{};
    log.SetSel(-1, -1);
    log.GetSel(start, end);
    log.SendMessage(EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&first), 0);
    log.SendMessage(EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&last), end - 1);
    EXPECT_LT(first.y, 0);  // scrolled away
    EXPECT_GE(last.y, 0);
    EXPECT_LT(last.y, client.Height());

    // Back to the top, then three lines down.
    log.SendMessage(WM_VSCROLL, SB_TOP);
    log.SendMessage(EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&first), 0);
    EXPECT_EQ(first.y, 0);
    POINTL second{};
    log.SendMessage(EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&second), 7);  // the next line
    EXPECT_TRUE(log.LineScroll(3));
    POINTL moved{};
    log.SendMessage(EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&moved), 0);
    EXPECT_LT(moved.y, -2 * second.y);
    EXPECT_GT(moved.y, -4 * second.y);

    // The background colour: the previous one comes back.
    log.SetBackgroundColor(FALSE, RGB(1, 2, 3));
    EXPECT_EQ(log.SetBackgroundColor(FALSE, RGB(255, 255, 255)), RGB(1, 2, 3));
    log.DestroyWindow();
}

// An HTML view that records its calls and cancels the links of one scheme.
class RecordingView : public CHtmlView {
public:
    std::vector<std::string> calls;
    void OnBeforeNavigate2(LPCSTR url, DWORD, LPCSTR, CByteArray&, LPCSTR, BOOL* cancel) override {
        calls.push_back(std::string("before ") + url);
        *cancel = std::string(url).rfind("qemnew:", 0) == 0;
    }
    void OnDocumentComplete(LPCSTR url) override {
        calls.push_back(std::string("complete ") + url);
    }
    void OnNavigateError(LPCSTR url, LPCSTR, DWORD status, BOOL* cancel) override {
        calls.push_back(std::string("error ") + url + " " + std::to_string(status));
        *cancel = FALSE;
    }
    void OnNewWindow2(LPDISPATCH*, BOOL* cancel) override {
        calls.push_back("new window");
        *cancel = FALSE;
    }
    bool Has(const std::string& call) const {
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }
};

// The same as a control that its parent holds as a member: not deleted with its window, and
// destroyed and activated as a plain window.
class MemberView : public RecordingView {
public:
    void PostNcDestroy() override {}
    afx_msg void OnDestroy() { CWnd::OnDestroy(); }
    afx_msg int OnMouseActivate(CWnd* desktop, UINT hitTest, UINT message) {
        return CWnd::OnMouseActivate(desktop, hitTest, message);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(MemberView, RecordingView)
ON_WM_DESTROY()
ON_WM_MOUSEACTIVATE()
END_MESSAGE_MAP()

std::string PageUrl(const std::string& name, const std::string& body) {
    std::filesystem::path dir = std::filesystem::path(TAVO_BINARY_DIR) / "testpages";
    std::filesystem::create_directories(dir);
    std::ofstream(dir / name) << "<html><body>" << body << "</body></html>";
    return "file://" + (dir / name).string();
}

TEST_F(WebGui, TheHtmlViewOffersEveryNavigationFirst) {
    std::string first = PageUrl("first.html", "<p>first</p>");
    std::string third = PageUrl("third.html", "<p>third</p>");
    std::string second =
        PageUrl("second.html",
                "<script>window.onload = function() { location.href = 'qemnew:go'; };"
                "</script><p>second</p>");
    auto* view = new RecordingView;  // deletes itself with its window
    ASSERT_TRUE(
        view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 380, 280), &host_, 1));
    auto wait = [&](const std::string& call) {
        return tavo::ui::RunLoopUntil([&] { return view->Has(call); }, 60000);
    };

    view->Navigate2(first.c_str());
    ASSERT_TRUE(wait("complete " + first)) << ::testing::PrintToString(view->calls);
    EXPECT_EQ(view->calls, (std::vector<std::string>{"before " + first, "complete " + first}));

    // A page that navigates to a cancelled link by itself stays where it is.
    view->calls.clear();
    view->Navigate2(second.c_str());
    ASSERT_TRUE(wait("before qemnew:go")) << ::testing::PrintToString(view->calls);
    EXPECT_EQ(std::string(view->GetLocationURL()), second);
    view->Navigate2(third.c_str());
    ASSERT_TRUE(wait("complete " + third)) << ::testing::PrintToString(view->calls);
    EXPECT_EQ(view->calls, (std::vector<std::string>{"before " + second, "complete " + second,
                                                     "before qemnew:go", "before " + third,
                                                     "complete " + third}));

    // A missing page is an error.
    view->calls.clear();
    std::string missing = "file://" + std::string(TAVO_BINARY_DIR) + "/testpages/none.html";
    view->Navigate2(missing.c_str());
    ASSERT_TRUE(tavo::ui::RunLoopUntil(
        [&] { return view->calls.size() >= 2 && view->calls[1].rfind("error " + missing, 0) == 0; },
        60000))
        << ::testing::PrintToString(view->calls);
    EXPECT_EQ(view->calls[0], "before " + missing);
    // Then the error page, and nothing about the page shown before.
    ASSERT_TRUE(wait("complete " + missing)) << ::testing::PrintToString(view->calls);
    EXPECT_EQ(view->calls.size(), 3u) << ::testing::PrintToString(view->calls);
    view->DestroyWindow();
}

TEST_F(WebGui, APageAskingForANewWindowOpensInTheView) {
    std::string third = PageUrl("third.html", "<p>third</p>");
    std::string opener = PageUrl("opener.html",
                                 "<a href='third.html' target='_blank' style='display:block;"
                                 "position:fixed;left:0;top:0;width:100%;height:100%'>open</a>");
    auto* view = new RecordingView;
    ASSERT_TRUE(
        view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 380, 280), &host_, 1));
    view->Navigate2(opener.c_str());
    ASSERT_TRUE(tavo::ui::RunLoopUntil([&] { return view->Has("complete " + opener); }, 60000));
    ASSERT_TRUE(ClickUntil(view->m_hWnd, 190, 140, [&] { return view->Has("complete " + third); }))
        << ::testing::PrintToString(view->calls);
    EXPECT_EQ(view->calls,
              (std::vector<std::string>{"before " + opener, "complete " + opener, "new window",
                                        "before " + third, "complete " + third}));
    view->DestroyWindow();
}

// The browser's program started by this test process (one at a time), 0 when none runs.
int BrowserProgram() {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // "PID (NAME) STATE PARENT ...": a zombie has ended.
        const auto close = line.rfind(')');
        if (close == std::string::npos || line.find("(tavo-webview)") == std::string::npos)
            continue;
        char state = 0;
        int parent = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) == 2 &&
            parent == getpid() && state != 'Z')
            return std::stoi(pid);
    }
    return 0;
}

// A view (deleted with its window) in the host that has loaded a page; null when it has not.
RecordingView* ViewWithAPage(CWnd& host) {
    const std::string first = PageUrl("first.html", "<p>first</p>");
    auto* view = new RecordingView;
    if (!view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 380, 280), &host, 1))
        return nullptr;
    view->Navigate2(first.c_str());
    if (!tavo::ui::RunLoopUntil([&] { return view->Has("complete " + first); }, 60000)) {
        view->DestroyWindow();
        return nullptr;
    }
    return view;
}

TEST_F(WebGui, TheBrowsersProgramEndsWithItsView) {
    RecordingView* view = ViewWithAPage(host_);
    ASSERT_NE(view, nullptr);
    ASSERT_NE(BrowserProgram(), 0);
    view->DestroyWindow();
    EXPECT_TRUE(tavo::ui::RunLoopUntil([] { return BrowserProgram() == 0; }, 60000));
}

// A browser whose program ended leaves its view empty: no calls, no page, nothing loading, and
// the view's further navigations and its end go on without it.
TEST_F(WebGui, AViewWhoseBrowserEndedStaysEmpty) {
    std::string third = PageUrl("third.html", "<p>third</p>");
    RecordingView* view = ViewWithAPage(host_);
    ASSERT_NE(view, nullptr);
    const int program = BrowserProgram();
    ASSERT_NE(program, 0);
    ASSERT_EQ(kill(program, SIGKILL), 0);
    ASSERT_TRUE(tavo::ui::RunLoopUntil([&] { return view->GetLocationURL().IsEmpty(); }, 60000));
    view->calls.clear();
    view->Navigate2(third.c_str());
    tavo::ui::PumpPending();
    EXPECT_TRUE(view->calls.empty()) << ::testing::PrintToString(view->calls);
    EXPECT_TRUE(view->GetReadyStateComplete());
    view->Stop();
    view->MoveWindow(0, 0, 200, 100);
    view->DestroyWindow();
}

// Without its program the view stays empty, as without a display.
TEST_F(WebGui, AViewWithoutItsBrowsersProgramStaysEmpty) {
    std::string first = PageUrl("first.html", "<p>first</p>");
    tavo::ui::UseWebBrowserProgram("/nonexistent/tavo-webview");
    auto* view = new RecordingView;
    ASSERT_TRUE(
        view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 380, 280), &host_, 1));
    view->Navigate2(first.c_str());
    tavo::ui::UseWebBrowserProgram(nullptr);
    tavo::ui::PumpPending();
    EXPECT_TRUE(view->calls.empty()) << ::testing::PrintToString(view->calls);
    EXPECT_TRUE(view->GetLocationURL().IsEmpty());
    EXPECT_TRUE(view->GetReadyStateComplete());
    EXPECT_EQ(BrowserProgram(), 0);
    view->DestroyWindow();
}

TEST_F(WebGui, TheSkinPaintsADialogsBackground) {
    // A skin whose dialog background is a 2 x 2 green picture (a 32-bit BMP).
    TempFolder skin;
    std::string bmp = "BM";
    auto put = [&](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            bmp += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    for (std::uint32_t v : {70u, 0u, 54u, 40u, 2u, 2u})
        put(v, 4);
    put(1, 2);
    put(32, 2);
    for (int i = 0; i < 6; ++i)
        put(0, 4);
    for (int i = 0; i < 4; ++i)
        put(0x00FF00, 4);
    skin.Write("bk.bmp", bmp);
    skin.Write("skin.ini", "[BitmapResource]\r\nDialogBK=bk.bmp\r\n");
    ASSERT_TRUE(zdskinLoad((skin / "skin.ini").c_str(), 1));

    CWnd dialog;
    ASSERT_TRUE(dialog.CreateEx(0, AfxRegisterWndClass(0, nullptr, GetSysColorBrush(COLOR_BTNFACE)),
                                "dialog", WS_CHILD | WS_VISIBLE, 10, 10, 60, 40, host_.m_hWnd,
                                nullptr));
    auto pixel = [&] {
        dialog.Invalidate(TRUE);
        dialog.UpdateWindow();
        HDC dc = ::GetDC(dialog.m_hWnd);
        COLORREF c = GetPixel(dc, 45, 25);
        ::ReleaseDC(dialog.m_hWnd, dc);
        return c;
    };
    COLORREF before = pixel();
    EXPECT_EQ(before, GetSysColor(COLOR_BTNFACE));
    ASSERT_TRUE(zdskinSetDialogEraseBkgnd(dialog.m_hWnd, 1));
    EXPECT_EQ(pixel(), RGB(0, 255, 0));
    ASSERT_TRUE(zdskinSetDialogEraseBkgnd(dialog.m_hWnd, 0));
    EXPECT_EQ(pixel(), before);
    dialog.DestroyWindow();
    zdskinUnload();
}

}  // namespace webgui_test
