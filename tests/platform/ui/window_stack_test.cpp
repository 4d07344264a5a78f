// The window stack on a display of its own: which windows take the mouse and the keyboard while
// modal loops run (real clicks and keys through the X server), the order the X server stacks
// the windows in, and where the keyboard goes as windows go.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <wx/popupwin.h>
#include <wx/toplevel.h>
#include <wx/uiaction.h>

#include <csignal>

#include <chrono>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ui/afxdlg.h"
#include "platform/ui/controls_internal.h"
#include "platform/ui/uithread.h"
#include "tests/platform/test_limit.h"
#include "tests/platform/ui/ui_input.h"
#include "tests/platform/ui/x_stacking.h"

namespace {

CWinApp theApp;  // the UI thread's application, so that posted keys pass PreTranslateMessage

class WindowStack : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(tavo::ui::InitUi()); }
};

// What a test does while loops of its own run inside each other: each step once its condition
// holds, in order, looked at by a thread timer that ticks in whichever loop runs. A step not
// reached in time fails the test with what it waited for and ends every loop (endLoops), so
// that the test ends instead of waiting for ever.
class Script {
public:
    struct Step {
        std::string what;  // what the step waits for
        std::function<bool()> when;
        std::function<void()> act;
    };
    Script(std::vector<Step> steps, std::function<void()> endLoops)
        : steps_(std::move(steps)), endLoops_(std::move(endLoops)) {
        current_ = this;
        since_ = std::chrono::steady_clock::now();
        timer_ = ::SetTimer(nullptr, 0, 10, Tick);
    }
    ~Script() {
        ::KillTimer(nullptr, timer_);
        current_ = nullptr;
    }
    bool Done() const { return next_ == steps_.size(); }
    // Done, or given up.
    bool Over() const { return Done() || gaveUp_; }
    // The timer's ticks so far: a step that waits for a later tick lets the loops turn first.
    static int Ticks() { return ticks_; }

private:
    static constexpr auto kStepLimit = std::chrono::seconds(30);

    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
        Script* s = current_;
        ++ticks_;
        // (A click of the test's own may run the loop again inside a step.)
        if (!s || s->running_ || s->gaveUp_) return;
        s->running_ = true;
        while (s->next_ < s->steps_.size() && s->steps_[s->next_].when()) {
            const Step& step = s->steps_[s->next_++];
            step.act();
            s->since_ = std::chrono::steady_clock::now();
        }
        if (s->next_ < s->steps_.size() &&
            std::chrono::steady_clock::now() - s->since_ > kStepLimit) {
            s->gaveUp_ = true;
            ADD_FAILURE() << "step " << s->next_ + 1 << " never came: " << s->steps_[s->next_].what;
            s->endLoops_();
        }
        s->running_ = false;
    }

    static inline Script* current_ = nullptr;
    static inline int ticks_ = 0;
    std::vector<Step> steps_;
    std::function<void()> endLoops_;
    std::size_t next_ = 0;
    bool running_ = false;
    bool gaveUp_ = false;
    std::chrono::steady_clock::time_point since_;
    UINT_PTR timer_ = 0;
};

// Makes a shown top-level window with a caption, as the program's main window is.
bool MakeShown(CWnd& window, const char* name, const CRect& r) {
    return window.CreateEx(0, AfxRegisterWndClass(CS_DBLCLKS), name,
                           WS_OVERLAPPED | WS_CAPTION | WS_VISIBLE, r.left, r.top, r.Width(),
                           r.Height(), nullptr, nullptr) != FALSE;
}

constexpr UINT kEnd = WM_APP + 1;  // wParam: the result to end with
constexpr UINT kRun = WM_APP + 2;  // lParam: a std::function<void()>* to run in the loop

// A dialog from the layout 9002 (an edit, then the buttons OK and Cancel), placed at a point of
// the screen; what its buttons did is kept.
class Box : public CDialog {
public:
    Box(POINT at, CWnd* parent = nullptr, std::function<void(Box&)> init = nullptr)
        : CDialog(9002, parent), at_(at), init_(std::move(init)) {}
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        SetWindowPos(nullptr, at_.x, at_.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        if (init_) init_(*this);
        return TRUE;
    }
    void OnOK() override {
        seen.push_back("OK");
        CDialog::OnOK();
    }
    void OnCancel() override {
        seen.push_back("Cancel");
        CDialog::OnCancel();
    }
    // Runs fn inside the dialog's loop.
    void Run(std::function<void()> fn) {
        pending_ = std::move(fn);
        PostMessage(kRun, 0, reinterpret_cast<LPARAM>(&pending_));
    }
    LRESULT OnEnd(WPARAM wParam, LPARAM) {
        EndDialog(static_cast<int>(wParam));
        return 0;
    }
    LRESULT OnRun(WPARAM, LPARAM lParam) {
        (*reinterpret_cast<std::function<void()>*>(lParam))();
        return 0;
    }
    HWND Button(int id) const { return ::GetDlgItem(m_hWnd, id); }
    std::vector<std::string> seen;

private:
    POINT at_;
    std::function<void(Box&)> init_;
    std::function<void()> pending_;
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(Box, CDialog)
ON_MESSAGE(kEnd, OnEnd)
ON_MESSAGE(kRun, OnRun)
END_MESSAGE_MAP()

// A plain top-level window beside the dialogs (the table): a button drawn by the layer and an
// edit of the toolkit's own.
class Table : public CWnd {
public:
    static constexpr int kButton = 7;
    static constexpr int kEdit = 8;
    bool Make(const CRect& r) {
        if (!MakeShown(*this, "table", r)) return false;
        tavo::ui::RegisterControlClasses();
        button =
            ::CreateWindowEx(0, "Button", "go", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 10, 10, 100,
                             30, m_hWnd, reinterpret_cast<HMENU>(kButton), nullptr, nullptr);
        edit = ::CreateWindowEx(0, "Edit", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 10, 60, 200, 24,
                                m_hWnd, reinterpret_cast<HMENU>(kEdit), nullptr, nullptr);
        return button && edit;
    }
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
        if (LOWORD(wParam) == kButton && HIWORD(wParam) == BN_CLICKED) ++clicks;
        return CWnd::OnCommand(wParam, lParam);
    }
    std::string EditText() const {
        char text[64] = "";
        ::GetWindowText(edit, text, sizeof text);
        return text;
    }
    HWND button = nullptr;
    HWND edit = nullptr;
    int clicks = 0;
};

// The windows of a test by their names, as the X server stacks them: the names from the bottom
// up, with "?" for a window of the process the test does not name.
using Named = std::vector<std::pair<std::string, HWND>>;
std::string StackingOrder(const Named& windows) {
    std::string order;
    for (const StackedWindow& s : ProcessStackingOrder(getpid())) {
        std::string name = "?";
        for (const auto& [n, hwnd] : windows) {
            CRect r;
            if (::IsWindowVisible(hwnd) && ::GetWindowRect(hwnd, &r) && r.left == s.x &&
                r.top == s.y && r.Width() == s.width && r.Height() == s.height)
                name = n;
        }
        order += (order.empty() ? "" : " ") + name;
    }
    return order;
}

// Whether the X server stacks the window named upper above the one named lower.
bool Above(const std::string& order, const std::string& upper, const std::string& lower) {
    const auto u = (" " + order + " ").find(" " + upper + " ");
    const auto l = (" " + order + " ").find(" " + lower + " ");
    return u != std::string::npos && l != std::string::npos && u > l;
}

// A real click in the middle of a window (a control).
void ClickOn(HWND hwnd) {
    CRect r;
    ::GetClientRect(hwnd, &r);
    tavo::test::ClickAt(hwnd, r.Width() / 2, r.Height() / 2);
}

// Whether the X server's keyboard is in a top-level window.
bool HasXFocus(HWND hwnd) {
    CRect r;
    return ::IsWindowVisible(hwnd) && ::GetWindowRect(hwnd, &r) &&
           InputFocusIsOn(r.left, r.top, r.Width(), r.Height());
}

// A report (a box over a question, itself a modal dialog over the table) is up: the table and
// the question take no click (the question's buttons, the table's button, the table's edit:
// neither its focus nor the keys), and the keyboard stays with the report, whose Return answers
// it. As the report's loop ends, the question takes input again, then as its loop ends the
// table.
TEST_F(WindowStack, WindowsBeneathTheInnermostModalTakeNoInput) {
    Table table;
    ASSERT_TRUE(table.Make(CRect(0, 0, 400, 300)));
    Box* question = nullptr;
    Box* report = nullptr;
    INT_PTR reportResult = 0;
    std::vector<std::string> questionSeenUnderTheReport;
    const auto endLoops = [&] {
        if (report && report->m_hWnd) report->PostMessage(kEnd, IDABORT);
        if (question && question->m_hWnd) question->PostMessage(kEnd, IDABORT);
    };
    Script script(
        {{"the report has the X server's keyboard",
          [&] { return report && HasXFocus(report->m_hWnd); },
          [&] {
              ClickOn(question->Button(IDOK));
              ClickOn(question->Button(IDCANCEL));
              ClickOn(table.button);
              ClickOn(table.edit);
              wxUIActionSimulator keys;
              keys.Char('q');
              keys.Char(WXK_RETURN);
          }},
         {"the question has the keyboard again, its report answered",
          [&] { return !report && HasXFocus(question->m_hWnd); },
          [&] { ClickOn(question->Button(IDOK)); }},
         {"the question answered", [&] { return !question; }, [&] { ClickOn(table.button); }},
         {"the table's button clicked", [&] { return table.clicks > 0; }, [] {}}},
        endLoops);
    Box q({450, 0}, nullptr, [&](Box& b) {
        b.Run([&] {
            Box r({450, 350});
            report = &r;
            reportResult = r.DoModal();
            report = nullptr;
            questionSeenUnderTheReport = b.seen;
        });
    });
    question = &q;
    EXPECT_EQ(q.DoModal(), IDOK);
    question = nullptr;
    EXPECT_TRUE(tavo::ui::RunLoopUntil([&] { return script.Over(); }, 60000));
    EXPECT_EQ(reportResult, IDOK);  // Return reached the report
    EXPECT_EQ(questionSeenUnderTheReport, std::vector<std::string>{});
    EXPECT_NE(::GetFocus(), table.edit);
    EXPECT_EQ(table.EditText(), "");
    EXPECT_EQ(table.clicks, 1);  // the click after the loops ended
    table.DestroyWindow();
}

// Popups (windows made with the desktop as their parent, shown without taking the keyboard)
// stay above the main window whenever it comes to the front: when its user clicks it (here the
// program activates it, as a click does) and when a modal dialog over it ends.
TEST_F(WindowStack, PopupsStayAboveTheMainWindow) {
    CWnd main;
    ASSERT_TRUE(MakeShown(main, "main", CRect(0, 0, 600, 400)));
    theApp.m_pMainWnd = &main;
    Named named{{"main", main.m_hWnd}};
    std::vector<std::unique_ptr<Box>> popups;
    for (int i = 0; i < 3; ++i) {
        popups.push_back(std::make_unique<Box>(POINT{650, 10 + 200 * i}));
        ASSERT_TRUE(popups.back()->Create(9002, CWnd::GetDesktopWindow()));
        popups.back()->ShowWindow(SW_SHOWNOACTIVATE);
        named.emplace_back("popup" + std::to_string(i + 1), popups.back()->m_hWnd);
    }
    const auto popupsAboveMain = [&named](const std::string& order) {
        for (const auto& [name, hwnd] : named)
            if (name != "main" && !Above(order, name, "main")) return false;
        return true;
    };
    std::string order;
    const auto expectPopupsAboveMain = [&](const char* after) {
        EXPECT_TRUE(tavo::ui::RunLoopUntil(
            [&] { return popupsAboveMain(order = StackingOrder(named)); }, 30000))
            << "after " << after << ", from the bottom up: " << order;
    };
    popups.front()->SetForegroundWindow();
    main.SetForegroundWindow();
    expectPopupsAboveMain("the main window came to the front");
    Box question({100, 100}, &main, [](Box& b) { b.PostMessage(kEnd, IDCANCEL); });
    EXPECT_EQ(question.DoModal(), IDCANCEL);
    expectPopupsAboveMain("a dialog over the main window ended");
    theApp.m_pMainWnd = nullptr;
    for (auto& p : popups)
        p->DestroyWindow();
    main.DestroyWindow();
}

// The name of the window of a test that has the X server's keyboard ("?" for none of them).
std::string KeyboardIn(const Named& windows) {
    for (const auto& [name, hwnd] : windows)
        if (HasXFocus(hwnd)) return name;
    return "?";
}

// When the window that held the keyboard goes, the keyboard goes to the window now on top that
// waits for an answer (a count-down box), else to the plain window last to take it (a result
// dialog), not to the main window: read from the X server, and a real Return answers that
// window.
TEST_F(WindowStack, TheKeyboardGoesToTheWindowOnTopThatWaitsForAnAnswer) {
    enum class Going { kQuestionOverABox, kResultUnderABox, kQuestionOverAResult };
    const struct {
        const char* what;
        Going going;
        const char* gets;  // the window that takes the keyboard
    } cases[] = {
        {"the question over a count-down box ends", Going::kQuestionOverABox, "box"},
        {"the result dialog under a count-down box closes", Going::kResultUnderABox, "box"},
        {"the question ends, a result dialog shown under it", Going::kQuestionOverAResult,
         "result"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CWnd main;
        ASSERT_TRUE(MakeShown(main, "main", CRect(0, 0, 600, 400)));
        theApp.m_pMainWnd = &main;
        Box box({650, 0});
        Box result({650, 400}, &main);
        Named named{{"main", main.m_hWnd}};
        if (c.going != Going::kQuestionOverAResult) {
            ASSERT_TRUE(box.Create(9002));
            tavo::ui::SetWindowRank(box.m_hWnd, tavo::ui::WindowRank::kAnswer);
            box.ShowWindow(SW_SHOW);
            named.emplace_back("box", box.m_hWnd);
        }
        const auto showResult = [&] {
            ASSERT_TRUE(result.Create(9002, &main));
            result.ShowWindow(SW_SHOW);
            named.emplace_back("result", result.m_hWnd);
        };
        if (c.going == Going::kResultUnderABox) {
            showResult();
            result.DestroyWindow();
        } else {
            Box question({100, 100}, &main, [&](Box& b) {
                b.Run([&] {
                    if (c.going == Going::kQuestionOverAResult) showResult();
                    b.EndDialog(IDCANCEL);
                });
            });
            EXPECT_EQ(question.DoModal(), IDCANCEL);
        }
        Box& gets = std::string(c.gets) == "box" ? box : result;
        std::string in;
        // (A case that fails goes no further: the test ends within its time.)
        if (tavo::ui::RunLoopUntil([&] { return (in = KeyboardIn(named)) == c.gets; }, 30000)) {
            EXPECT_EQ(CWnd::GetActiveWindow(), &gets);
            wxUIActionSimulator().Char(WXK_RETURN);
            EXPECT_TRUE(tavo::ui::RunLoopUntil([&] { return !gets.seen.empty(); }, 30000));
            EXPECT_EQ(gets.seen, std::vector<std::string>{"OK"});
        } else {
            ADD_FAILURE() << "the keyboard is in " << in;
        }
        theApp.m_pMainWnd = nullptr;
        for (CWnd* w : {static_cast<CWnd*>(&box), static_cast<CWnd*>(&result), &main})
            if (w->m_hWnd) w->DestroyWindow();
    }
}

// A main window whose close asks its question (a modal dialog), inside which a report (a
// modal dialog over it) opens; what each loop returned is kept.
class AskingFrame : public CWnd {
public:
    bool reportOverQuestion = true;
    Box* question = nullptr;
    Box* report = nullptr;
    INT_PTR questionResult = 0;
    INT_PTR reportResult = 0;
    const char* withdrawnBecause = nullptr;

protected:
    afx_msg void OnClose() {
        tavo::ui::MainWindowClose running(m_hWnd);
        Box q({100, 100}, this, [this](Box& b) {
            if (!reportOverQuestion) return;
            b.Run([this] {
                Box r({100, 400}, this);
                report = &r;
                reportResult = r.DoModal();
                report = nullptr;
            });
        });
        question = &q;
        questionResult = q.DoModal();
        question = nullptr;
        withdrawnBecause = tavo::ui::CloseQuestionsWithdrawnBecause();
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(AskingFrame, CWnd)
ON_WM_CLOSE()
END_MESSAGE_MAP()

// The close's question is withdrawn (the hand it asked about ended) while a report is up over
// it: the question's window goes at once, the report stays until it is answered (with its own
// answer, not as cancelled), and the question's loop then ends unanswered.
TEST_F(WindowStack, WithdrawnQuestionsLeaveAWindowOverThemUntilItIsAnswered) {
    AskingFrame main;
    ASSERT_TRUE(MakeShown(main, "main", CRect(0, 0, 600, 300)));
    bool questionShownAfter = true, reportShownAfter = false;
    int withdrawnAt = 0;
    Script script({{"the report over the question",
                    [&] { return main.report && ::IsWindowVisible(main.report->m_hWnd); },
                    [&] {
                        EXPECT_TRUE(tavo::ui::WithdrawCloseQuestions("the hand ended"));
                        withdrawnAt = Script::Ticks();
                    }},
                   {"a later turn of the loops", [&] { return Script::Ticks() > withdrawnAt; },
                    [&] {
                        questionShownAfter =
                            main.question && ::IsWindowVisible(main.question->m_hWnd);
                        reportShownAfter = main.report && ::IsWindowVisible(main.report->m_hWnd);
                        if (main.report) main.report->EndDialog(IDOK);
                    }},
                   {"the close returned", [&] { return main.questionResult != 0; }, [] {}}},
                  [&] {
                      if (main.report) main.report->PostMessage(kEnd, IDABORT);
                      if (main.question) main.question->PostMessage(kEnd, IDABORT);
                  });
    main.PostMessage(WM_CLOSE);
    EXPECT_TRUE(tavo::ui::RunLoopUntil([&] { return script.Over(); }, 60000));
    EXPECT_FALSE(questionShownAfter);
    EXPECT_TRUE(reportShownAfter);
    EXPECT_EQ(main.reportResult, IDOK);
    EXPECT_EQ(main.questionResult, -1);
    EXPECT_STREQ(main.withdrawnBecause, "the hand ended");
    main.DestroyWindow();
}

// Waits until the X server's keyboard is in the window named name; false (a failure that says
// where the keyboard is) when it never comes there.
bool KeyboardComesTo(const Named& windows, const std::string& name) {
    std::string in;
    const bool there = tavo::ui::RunLoopUntil([&] { return (in = KeyboardIn(windows)) == name; },
                                              WithinTestLimit(30000));
    EXPECT_TRUE(there) << "the keyboard is in " << in << ", not in " << name;
    return there;
}

// The close's question is withdrawn with nothing over it: its window goes while its loop keeps
// the main window disabled, and the main window takes the keyboard as its loop ends and it is
// enabled again.
TEST_F(WindowStack, TheMainWindowTakesTheKeyboardOnceTheQuestionIsWithdrawn) {
    AskingFrame main;
    main.reportOverQuestion = false;
    ASSERT_TRUE(MakeShown(main, "main", CRect(0, 0, 600, 300)));
    theApp.m_pMainWnd = &main;
    Script script({{"the question has the X server's keyboard",
                    [&] { return main.question && HasXFocus(main.question->m_hWnd); },
                    [&] { EXPECT_TRUE(tavo::ui::WithdrawCloseQuestions("the hand ended")); }},
                   {"the close returned", [&] { return main.questionResult != 0; }, [] {}}},
                  [&] {
                      if (main.question) main.question->PostMessage(kEnd, IDABORT);
                  });
    main.PostMessage(WM_CLOSE);
    EXPECT_TRUE(tavo::ui::RunLoopUntil([&] { return script.Over(); }, WithinTestLimit(60000)));
    EXPECT_EQ(main.questionResult, -1);
    if (KeyboardComesTo({{"main", main.m_hWnd}}, "main")) {
        EXPECT_EQ(CWnd::GetActiveWindow(), &main);
    }
    theApp.m_pMainWnd = nullptr;
    main.DestroyWindow();
}

// Whether a popup menu is on the screen at a point.
bool MenuShownAt(POINT at) {
    wxWindow* shown = wxFindWindowAtPoint(wxPoint(at.x + 10, at.y + 10));
    return shown && dynamic_cast<wxPopupTransientWindow*>(wxGetTopLevelParent(shown)) &&
           shown->IsShownOnScreen();
}

// A popup menu closed by Esc: the window it was opened over, which kept the keyboard in the
// program, takes the X server's keyboard back from the menu's window (which took it from the
// screen's root as it went).
TEST_F(WindowStack, TheWindowUnderAPopupMenuTakesTheKeyboardBackAsItCloses) {
    CWnd main;
    ASSERT_TRUE(MakeShown(main, "main", CRect(0, 0, 600, 400)));
    theApp.m_pMainWnd = &main;
    const Named named{{"main", main.m_hWnd}};
    if (KeyboardComesTo(named, "main")) {
        CMenu menu;
        menu.CreatePopupMenu();
        menu.AppendMenu(MF_STRING, 101, "One");
        const POINT at{100, 100};
        Script script({{"the menu is on the screen", [&] { return MenuShownAt(at); },
                        [] { wxUIActionSimulator().Char(WXK_ESCAPE); }}},
                      [&] { tavo::test::ClickAt(main.m_hWnd, 500, 300); });
        EXPECT_EQ(menu.TrackPopupMenu(TPM_RETURNCMD, at.x, at.y, &main), 0);
        if (KeyboardComesTo(named, "main")) {
            EXPECT_EQ(CWnd::GetActiveWindow(), &main);
        }
    }
    theApp.m_pMainWnd = nullptr;
    main.DestroyWindow();
}

// Gives the toolkit a button's event of the pointer at a point of the screen on a top-level
// window's own widget, as the X server reports a press where the toolkit has laid out no widget
// inside the window yet (the window grew, on a busy machine).
void ButtonOnTheFrameItself(GdkEventType type, POINT at) {
    wxWindow* inside = wxFindWindowAtPoint(wxPoint(at.x, at.y));
    wxWindow* frame = inside ? wxGetTopLevelParent(inside) : nullptr;
    ASSERT_TRUE(frame) << "no window of the toolkit at the point";
    GdkWindow* window = gtk_widget_get_window(frame->GetHandle());
    GdkEvent* event = gdk_event_new(type);
    event->button.window = GDK_WINDOW(g_object_ref(window));
    event->button.time = GDK_CURRENT_TIME;
    int x = 0, y = 0;
    gdk_window_get_origin(window, &x, &y);
    event->button.x = at.x - x;
    event->button.y = at.y - y;
    event->button.x_root = at.x;
    event->button.y_root = at.y;
    event->button.button = 1;
    event->button.state = type == GDK_BUTTON_RELEASE ? GDK_BUTTON1_MASK : 0;
    gdk_event_set_device(
        event, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(window))));
    gtk_main_do_event(event);
    gdk_event_free(event);
}

// A click that the toolkit gives the top-level window itself, where the program has a painted
// window that the toolkit has not laid out yet, reaches that window as a click: Windows finds
// the window under the pointer by the windows' places.
TEST_F(WindowStack, AClickGivenToTheFrameItselfReachesTheWindowUnderThePointer) {
    Table table;
    ASSERT_TRUE(table.Make(CRect(0, 0, 400, 300)));
    theApp.m_pMainWnd = &table;
    if (KeyboardComesTo({{"table", table.m_hWnd}}, "table")) {
        CRect r;
        ::GetWindowRect(table.button, &r);
        const POINT at = r.CenterPoint();
        ButtonOnTheFrameItself(GDK_BUTTON_PRESS, at);
        ButtonOnTheFrameItself(GDK_BUTTON_RELEASE, at);
        EXPECT_TRUE(
            tavo::ui::RunLoopUntil([&] { return table.clicks > 0; }, WithinTestLimit(10000)))
            << "the button was not clicked";
    }
    theApp.m_pMainWnd = nullptr;
    table.DestroyWindow();
}

// A click on an edit beneath a plain window that has the keyboard (the chat's input beneath the
// result dialog) gives the edit's window the keyboard, without a window manager too: the typed
// line goes into the edit, and Return does not answer the dialog, which stays above.
TEST_F(WindowStack, AClickOnAnEditBeneathAPlainWindowGivesItTheKeyboard) {
    Table table;
    ASSERT_TRUE(table.Make(CRect(0, 0, 400, 300)));
    theApp.m_pMainWnd = &table;
    Box result({450, 0}, &table);
    ASSERT_TRUE(result.Create(9002, &table));
    result.ShowWindow(SW_SHOW);
    const Named named{{"table", table.m_hWnd}, {"result", result.m_hWnd}};
    if (KeyboardComesTo(named, "result")) {
        ClickOn(table.edit);
        if (KeyboardComesTo(named, "table")) {
            EXPECT_EQ(CWnd::GetActiveWindow(), &table);
            wxUIActionSimulator keys;
            keys.Char('h');
            keys.Char(WXK_RETURN);
            keys.Char('i');
            EXPECT_TRUE(tavo::ui::RunLoopUntil([&] { return table.EditText() == "hi"; },
                                               WithinTestLimit(30000)))
                << "the edit holds \"" << table.EditText() << "\"";
            EXPECT_EQ(result.seen, std::vector<std::string>{});
            EXPECT_TRUE(result.IsWindowVisible());
            EXPECT_TRUE(Above(StackingOrder(named), "result", "table"));
        }
    }
    theApp.m_pMainWnd = nullptr;
    result.DestroyWindow();
    table.DestroyWindow();
}

// Whether the toolkit counts the top-level window of a window as active (the X server's
// keyboard is in it, and the toolkit has reported it).
bool ActiveInTheToolkit(HWND hwnd) {
    CRect r;
    ::GetWindowRect(hwnd, &r);
    wxWindow* shown = wxFindWindowAtPoint(wxPoint(r.CenterPoint().x, r.CenterPoint().y));
    auto* top = shown ? dynamic_cast<wxTopLevelWindow*>(wxGetTopLevelParent(shown)) : nullptr;
    return top && top->IsActive();
}

// A window that counts the mouse buttons pressed on it, the keys it gets and its activations.
class Counter : public CWnd {
public:
    int presses = 0;
    int keys = 0;
    int activations = 0;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_LBUTTONDOWN) ++presses;
        if (message == WM_KEYDOWN) ++keys;
        if (message == WM_ACTIVATE && LOWORD(wParam) != WA_INACTIVE) ++activations;
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

// The toolkit gives input to a window that takes it, and the layer sends it on to another one,
// which holds the capture or the focus: that one takes no input (it is inside a disabled
// window), so the input reaches nothing. (The holder is hidden: having no widget on the screen,
// it neither holds the toolkit's grab nor its focus, so only the check on the target of the
// message keeps the input away.) A key or a click that the top-level window gets afterwards
// shows that the first input was handled.
TEST_F(WindowStack, InputSentOnToAWindowThatTakesNoneReachesNothing) {
    for (const bool capture : {true, false}) {
        SCOPED_TRACE(capture ? "the capture" : "the focus");
        Counter top, held;
        CWnd inner;
        ASSERT_TRUE(MakeShown(top, "top", CRect(0, 0, 400, 300)));
        ASSERT_TRUE(inner.Create(nullptr, "inner", WS_CHILD | WS_VISIBLE, CRect(10, 10, 110, 110),
                                 &top, 1));
        ASSERT_TRUE(held.Create(nullptr, "held", WS_CHILD, CRect(0, 0, 50, 50), &inner, 2));
        inner.EnableWindow(FALSE);
        // The keyboard in the top-level window, in the toolkit too: a key reaches it.
        const auto keyReaches = [&top](int keys) {
            wxUIActionSimulator().Char('k');
            return tavo::ui::RunLoopUntil([&] { return top.keys == keys; }, WithinTestLimit(30000));
        };
        if (KeyboardComesTo({{"top", top.m_hWnd}}, "top") && keyReaches(1)) {
            if (capture) {
                held.SetCapture();
                tavo::test::ClickAt(top.m_hWnd, 300, 200);
                EXPECT_TRUE(keyReaches(2)) << "the top-level window got no key";
            } else {
                held.SetFocus();
                wxUIActionSimulator().Char('k');
                tavo::test::ClickAt(top.m_hWnd, 300, 200);
                EXPECT_TRUE(
                    tavo::ui::RunLoopUntil([&] { return top.presses > 0; }, WithinTestLimit(30000)))
                    << "the top-level window got no click";
            }
            EXPECT_EQ(held.presses, 0);
            EXPECT_EQ(held.keys, 0);
            if (capture) ::ReleaseCapture();
        }
        top.DestroyWindow();
    }
}

// A window beneath a modal window is given the X server's keyboard from outside (a window
// manager does so on its user's click): the toolkit reports it active, and that activation is
// refused: the modal window stays the active one, and the window beneath gets no WM_ACTIVATE.
TEST_F(WindowStack, AnActivationTheToolkitReportsBeneathAModalWindowIsRefused) {
    Counter main;
    ASSERT_TRUE(MakeShown(main, "main", CRect(0, 0, 400, 300)));
    Box* box = nullptr;
    HWND boxWindow = nullptr, activeAfter = nullptr;
    int activationsBefore = 0, activationsAfter = 0;
    Script script(
        {{"the box has the X server's keyboard", [&] { return box && HasXFocus(box->m_hWnd); },
          [&] {
              boxWindow = box->m_hWnd;
              activationsBefore = main.activations;
              EXPECT_TRUE(GiveInputFocusTo(0, 0, 400, 300));
          }},
         {"the toolkit reports the main window active",
          [&] { return ActiveInTheToolkit(main.m_hWnd); },
          [&] {
              activeAfter = ::GetActiveWindow();
              activationsAfter = main.activations;
              box->EndDialog(IDOK);
          }}},
        [&] {
            if (box) box->PostMessage(kEnd, IDABORT);
        });
    Box b({450, 0}, &main);
    box = &b;
    EXPECT_EQ(b.DoModal(), IDOK);
    EXPECT_EQ(activeAfter, boxWindow);
    EXPECT_EQ(activationsAfter, activationsBefore);
    main.DestroyWindow();
}

// Once a close that cannot be refused came, a window with a loop of its own is not shown, and
// the terminal says which by what it is: a dialog by its caption, a message box by the start of
// its text.
TEST_F(WindowStack, AWindowNotShownIsNamedByWhatItIs) {
    ASSERT_TRUE(tavo::ui::CloseUnasked("the test closes"));
    testing::internal::CaptureStderr();
    Box captioned({0, 0});
    EXPECT_EQ(captioned.DoModal(), -1);
    CDialog untitled(9006);
    EXPECT_EQ(untitled.DoModal(), -1);
    EXPECT_EQ(::MessageBox(nullptr, std::string(200, 'x').c_str(), "report", MB_OK), IDCANCEL);
    const std::string err = testing::internal::GetCapturedStderr();
    tavo::ui::ClearQuitForTesting();
    for (const std::string& line : std::vector<std::string>{
             "tavo: the test closes: the dialog \"游戏\" is not shown\n",
             "tavo: the test closes: a dialog without a caption is not shown\n",
             "tavo: the test closes: the box \"" + std::string(51, 'x') + "... is not shown\n"})
        EXPECT_NE(err.find(line), std::string::npos) << line << "in:\n" << err;
}

// Runs fn from a timer of the loop that runs, outside the script's step: a modal loop it opens
// (the report) leaves the script's steps running.
std::function<void()> g_soon;
void CALLBACK RunSoonNow(HWND, UINT, UINT_PTR id, DWORD) {
    ::KillTimer(nullptr, id);
    std::function<void()> fn = std::move(g_soon);
    fn();
}
void RunSoon(std::function<void()> fn) {
    g_soon = std::move(fn);
    ::SetTimer(nullptr, 0, 0, RunSoonNow);
}

// A modal window over what runs (the stall report), opened from a timer of the running loop;
// what answered it is kept.
struct Report {
    Box* box = nullptr;
    INT_PTR result = 0;
    std::vector<std::string> seen;
    // after: what follows the answer (the report's handler destroys the table).
    void OpenSoon(std::function<void()> after = nullptr) {
        RunSoon([this, after] {
            Box b({450, 0});
            box = &b;
            result = b.DoModal();
            seen = b.seen;
            box = nullptr;
            if (after) after();
        });
    }
};

// The table's popup menu at kMenuAt, shown by the toolkit (not answered by a test's chooser).
const POINT kMenuAt{150, 150};
bool MenuShown() {
    wxWindow* shown = wxFindWindowAtPoint(wxPoint(kMenuAt.x + 20, kMenuAt.y + 10));
    return shown && dynamic_cast<wxPopupTransientWindow*>(wxGetTopLevelParent(shown)) &&
           shown->IsShownOnScreen();
}

// A popup menu's loop is one of the stack's: it ends, choosing nothing, when the window it
// belongs to goes (the menu of a child of the table, as the player list's: the menu's window
// goes with it), when a modal window opens over it (the stall report: the menu goes off the
// screen at once, and the report takes the X server's keyboard, its first click and its first
// key; its answer may destroy the table), and at a close that cannot be refused (a signal's,
// which ends no question: the exit code stays 0).
TEST_F(WindowStack, AMenuEndsWithItsWindowUnderAModalWindowAndAtAnUnaskedClose) {
    enum class End {
        kWindowGoes,
        kModalClicked,
        kModalReturn,
        kModalAnswerDestroysTheWindow,
        kSigterm
    };
    const struct {
        const char* what;
        End end;
    } cases[] = {
        {"the table goes while its menu is up", End::kWindowGoes},
        {"a modal window opens over the menu, answered by a click", End::kModalClicked},
        {"a modal window opens over the menu, answered by Return", End::kModalReturn},
        {"a modal window over the menu whose answer destroys the table",
         End::kModalAnswerDestroysTheWindow},
        {"SIGTERM while the menu is up", End::kSigterm},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Table table;
        ASSERT_TRUE(table.Make(CRect(0, 0, 400, 300)));
        CMenu menu;
        menu.CreatePopupMenu();
        menu.AppendMenu(MF_STRING, 101, "One");
        menu.AppendMenu(MF_STRING, 102, "Two");
        const bool modal = c.end != End::kWindowGoes && c.end != End::kSigterm;
        Report report;
        const auto whileTheMenuIsUp = [&] {
            if (c.end == End::kWindowGoes) table.DestroyWindow();
            if (c.end == End::kSigterm) tavo::ui::CloseUnaskedBySignal(SIGTERM);
            if (c.end == End::kModalAnswerDestroysTheWindow) {
                report.OpenSoon([&table] { table.DestroyWindow(); });
            } else if (modal) {
                report.OpenSoon();
            }
        };
        std::vector<Script::Step> steps{{"the menu on the screen", MenuShown, whileTheMenuIsUp}};
        if (modal) {
            steps.push_back(
                {"the modal window with the X server's keyboard, the menu gone",
                 [&] { return report.box && HasXFocus(report.box->m_hWnd) && !MenuShown(); },
                 [&] {
                     if (c.end == End::kModalReturn)
                         wxUIActionSimulator().Char(WXK_RETURN);
                     else
                         ClickOn(report.box->Button(IDOK));
                 }});
            steps.push_back(
                {"the modal window answered", [&] { return report.result != 0; }, [] {}});
        }
        Script script(steps, [&] {
            if (report.box) report.box->PostMessage(kEnd, IDABORT);
            tavo::ui::CloseUnasked("the test gives up");
        });
        // The menu's loop inside the program's, as the player list's runs.
        BOOL chosen = -1;
        bool shownAfter = true;
        RunSoon([&] {
            chosen = ::TrackPopupMenu(menu.m_hMenu, TPM_RETURNCMD, kMenuAt.x, kMenuAt.y, 0,
                                      table.button, nullptr);
            shownAfter = MenuShown();
        });
        EXPECT_TRUE(tavo::ui::RunLoopUntil([&] { return chosen != -1 && script.Over(); },
                                           WithinTestLimit(60000)));
        EXPECT_TRUE(script.Done());
        EXPECT_EQ(chosen, 0);
        EXPECT_FALSE(shownAfter);
        if (modal) {
            EXPECT_EQ(report.result, IDOK);
            EXPECT_EQ(report.seen, std::vector<std::string>{"OK"});  // the first click or key
        }
        if (c.end == End::kSigterm) {
            EXPECT_EQ(tavo::ui::ProgramExitCode(0), 0);
        }
        tavo::ui::ClearQuitForTesting();
        if (table.m_hWnd) table.DestroyWindow();
    }
}

// The window holding the mouse's capture: its WM_CANCELMODE and WM_CAPTURECHANGED.
class CaptureWatch : public CWnd {
public:
    std::vector<std::string> seen;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_CANCELMODE) seen.push_back("WM_CANCELMODE");
        if (message == WM_CAPTURECHANGED) seen.push_back("WM_CAPTURECHANGED");
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

// A button pressed and held (it takes the capture, as the client's skin buttons do) as a modal
// window opens: the modal window takes the capture back (the button gets WM_CANCELMODE and
// WM_CAPTURECHANGED, and is no longer pushed), the release over the button beneath is no
// click, and the next click reaches the modal window.
TEST_F(WindowStack, AModalWindowOpeningTakesTheMouseCaptureBack) {
    Table table;
    ASSERT_TRUE(table.Make(CRect(0, 0, 400, 300)));
    CaptureWatch button;
    ASSERT_TRUE(button.SubclassWindow(table.button));
    CRect r;
    ::GetWindowRect(table.button, &r);
    Report report;
    std::vector<std::string> buttonSeenAsTheBoxShowed;
    HWND captureAsTheBoxShowed = nullptr;
    wxUIActionSimulator mouse;
    Script script(
        {{"the table with the X server's keyboard", [&] { return HasXFocus(table.m_hWnd); },
          [&] {
              mouse.MouseMove(r.CenterPoint().x, r.CenterPoint().y);
              mouse.MouseDown();
          }},
         {"the button pressed, holding the capture", [&] { return ::GetCapture() == table.button; },
          [&] { report.OpenSoon(); }},
         {"the modal window with the X server's keyboard",
          [&] { return report.box && HasXFocus(report.box->m_hWnd); },
          [&] {
              buttonSeenAsTheBoxShowed = button.seen;
              captureAsTheBoxShowed = ::GetCapture();
              mouse.MouseUp();  // over the button
              ClickOn(report.box->Button(IDOK));
          }},
         {"the modal window answered", [&] { return report.result != 0; }, [] {}}},
        [&] {
            if (report.box) report.box->PostMessage(kEnd, IDABORT);
            mouse.MouseUp();
        });
    EXPECT_TRUE(tavo::ui::RunLoopUntil([&] { return script.Over(); }, WithinTestLimit(60000)));
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(buttonSeenAsTheBoxShowed,
              (std::vector<std::string>{"WM_CANCELMODE", "WM_CAPTURECHANGED"}));
    EXPECT_EQ(captureAsTheBoxShowed, nullptr);
    EXPECT_EQ(report.result, IDOK);
    EXPECT_EQ(report.seen, std::vector<std::string>{"OK"});  // the first click
    EXPECT_EQ(table.clicks, 0);
    EXPECT_EQ(::SendMessage(table.button, BM_GETSTATE, 0, 0) & BST_PUSHED, 0);
    button.UnsubclassWindow();
    table.DestroyWindow();
}

}  // namespace
