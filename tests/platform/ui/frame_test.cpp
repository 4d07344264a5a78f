// Frames, documents and views made by the single-document template, the frame's layout of a
// top bar and the view, splitters (pane sizes, dragging a bar), menus from resources with
// popup menus, and user-interface threads.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/mfc.h"
#include "platform/ui/uithread.h"
#include "tests/platform/temp_folder.h"
#include "tests/platform/test_limit.h"
#include "tests/platform/ui/x_stacking.h"

namespace {

using tavo::ui::RunLoopUntil;

class FrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tavo::ui::InitUi());
        tavo::ui::ClearQuitForTesting();
    }
};

constexpr UINT ID_TEST_GO = 32001;

class CTestDoc : public CDocument {
    DECLARE_DYNCREATE(CTestDoc)
public:
    int newDocs = 0;
    BOOL OnNewDocument() override {
        ++newDocs;
        return CDocument::OnNewDocument();
    }
};
IMPLEMENT_DYNCREATE(CTestDoc, CDocument)

class CTestView : public CView {
    DECLARE_DYNCREATE(CTestView)
public:
    int draws = 0;
    int initialUpdates = 0;
    int commands = 0;
    COLORREF fill = RGB(0, 0, 255);
    void OnDraw(CDC* dc) override {
        CRect r;
        GetClientRect(&r);
        dc->FillSolidRect(&r, fill);
        ++draws;
    }
    void OnInitialUpdate() override {
        ++initialUpdates;
        CView::OnInitialUpdate();
    }

protected:
    afx_msg void OnGo() { ++commands; }
    DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(CTestView, CView)
BEGIN_MESSAGE_MAP(CTestView, CView)
ON_COMMAND(ID_TEST_GO, OnGo)
END_MESSAGE_MAP()

// A bar along the top, 30 pixels high.
class CTopBar : public CControlBar {
public:
    CSize CalcFixedLayout(BOOL, BOOL) override { return CSize(32767, 30); }
};

class CBarFrame : public CFrameWnd {
    DECLARE_DYNCREATE(CBarFrame)
public:
    CTopBar bar;
    bool addToTitle = false;
    int shownWith = -2;
    BOOL PreCreateWindow(CREATESTRUCT& cs) override {
        addToTitle = (cs.style & FWS_ADDTOTITLE) != 0;
        return CFrameWnd::PreCreateWindow(cs);
    }
    void ActivateFrame(int cmdShow) override {
        shownWith = cmdShow;
        CFrameWnd::ActivateFrame(cmdShow);
    }

protected:
    afx_msg int OnCreate(LPCREATESTRUCT cs) {
        if (CFrameWnd::OnCreate(cs) == -1) return -1;
        bar.m_dwStyle = CBRS_TOP;
        if (!bar.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 30), this,
                        AFX_IDW_DIALOGBAR))
            return -1;
        RecalcLayout();
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(CBarFrame, CFrameWnd)
BEGIN_MESSAGE_MAP(CBarFrame, CFrameWnd)
ON_WM_CREATE()
END_MESSAGE_MAP()

CRect RectIn(CWnd* wnd, CWnd* parent) {
    CRect r;
    wnd->GetWindowRect(&r);
    parent->ScreenToClient(&r);
    return r;
}

TEST_F(FrameTest, TemplateMakesFrameWithTopBarAndView) {
    CWinApp app("Tavo test");
    auto* tmpl = new CSingleDocTemplate(0, RUNTIME_CLASS(CTestDoc), RUNTIME_CLASS(CBarFrame),
                                        RUNTIME_CLASS(CTestView));
    app.AddDocTemplate(tmpl);
    EXPECT_EQ(AfxGetApp(), &app);
    EXPECT_EQ(AfxGetThread(), &app);  // the UI thread's thread object
    CCommandLineInfo info;
    app.ParseCommandLine(info);
    EXPECT_EQ(info.m_nShellCommand, CCommandLineInfo::FileNew);
    app.m_nCmdShow = SW_SHOWMAXIMIZED;
    ASSERT_TRUE(app.ProcessShellCommand(info));
    auto* frame = DYNAMIC_DOWNCAST(CBarFrame, app.m_pMainWnd);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(AfxGetMainWnd(), frame);
    // Made with FWS_ADDTOTITLE: the caption names the application (the document has no
    // title); shown as the application says.
    EXPECT_TRUE(frame->addToTitle);
    CString caption;
    frame->GetWindowText(caption);
    EXPECT_EQ(caption, "Tavo test");
    EXPECT_EQ(frame->shownWith, SW_SHOWMAXIMIZED);
    CRect whole;
    frame->GetWindowRect(&whole);
    EXPECT_EQ(whole, CRect(0, 0, 1024, 768));
    auto* view = DYNAMIC_DOWNCAST(CTestView, frame->GetActiveView());
    ASSERT_NE(view, nullptr);
    auto* doc = DYNAMIC_DOWNCAST(CTestDoc, view->GetDocument());
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->newDocs, 1);
    EXPECT_EQ(view->initialUpdates, 1);
    EXPECT_TRUE(frame->IsWindowVisible());

    frame->MoveWindow(0, 0, 400, 300);
    EXPECT_EQ(RectIn(&frame->bar, frame), CRect(0, 0, 400, 30));
    EXPECT_EQ(RectIn(view, frame), CRect(0, 30, 400, 300));
    EXPECT_TRUE(RunLoopUntil([&] { return view->draws > 0; }, 60000));

    // Commands to the frame reach the active view first.
    frame->SendMessage(WM_COMMAND, ID_TEST_GO);
    EXPECT_EQ(view->commands, 1);

    // Hiding the bar gives its room to the view.
    frame->bar.ShowWindow(SW_HIDE);
    frame->RecalcLayout();
    EXPECT_EQ(RectIn(view, frame), CRect(0, 0, 400, 300));

    // Closing the main frame closes the document and ends the loop.
    frame->PostMessage(WM_CLOSE);
    EXPECT_TRUE(RunLoopUntil([] { return tavo::ui::QuitReceived() != FALSE; }, 60000));
    EXPECT_EQ(app.m_pMainWnd, nullptr);
    EXPECT_EQ(tmpl->m_pOnlyDoc, nullptr);
}

// The program's entry runs InitInstance, the loop until WM_QUIT, then ExitInstance.
class CEntryApp : public CWinApp {
public:
    CEntryApp() : CWinApp("entry") {}
    CCommandLineInfo info;
    bool sawItself = false;
    BOOL InitInstance() override {
        sawItself = AfxGetApp() == this && AfxGetThread() == this &&
                    m_nThreadID == GetCurrentThreadId() && AfxEnableControlContainer() &&
                    Enable3dControls();
        ParseCommandLine(info);
        PostQuitMessage(3);
        return TRUE;
    }
};

TEST_F(FrameTest, ProgramEntryRunsTheApplication) {
    CEntryApp app;
    char a0[] = "tavo", a1[] = "/hall", a2[] = "a file";
    char* argv[] = {a0, a1, a2, nullptr};
    EXPECT_EQ(AfxWinMain(3, argv), 3);
    // Rebuilt with every argument quoted (platform/win/process.h).
    EXPECT_STREQ(app.m_lpCmdLine, "\"/hall\" \"a file\"");
    EXPECT_STREQ(GetCommandLine(), "\"tavo\" \"/hall\" \"a file\"");
    EXPECT_EQ(app.info.m_strFileName, "a file");
    EXPECT_EQ(app.info.m_nShellCommand, CCommandLineInfo::FileOpen);
    EXPECT_TRUE(app.sawItself);
}

// A program whose loop ends on a WM_QUIT of its own while its main window is up (the hall gone):
// the window is destroyed, its frame and panes deleted, before the application's exit.
class CDeletionCountingFrame : public CFrameWnd {
public:
    explicit CDeletionCountingFrame(int* deleted) : deleted_(deleted) {}
    ~CDeletionCountingFrame() override { ++*deleted_; }

private:
    int* deleted_;
};
class CQuittingApp : public CWinApp {
public:
    CQuittingApp() : CWinApp("quitting") {}
    int deleted = 0;
    int deletedAtExit = -1;
    BOOL InitInstance() override {
        auto* frame = new CDeletionCountingFrame(&deleted);
        if (!frame->Create(nullptr, "quitting", WS_OVERLAPPEDWINDOW, CRect(0, 0, 300, 200)))
            return FALSE;
        m_pMainWnd = frame;
        PostQuitMessage(0);
        return TRUE;
    }
    int ExitInstance() override {
        deletedAtExit = deleted;
        return CWinApp::ExitInstance();
    }
};

TEST_F(FrameTest, AMainWindowUpAsTheLoopEndsGoesBeforeTheExit) {
    tavo::ui::ClearQuitForTesting();
    CQuittingApp app;
    char a0[] = "tavo";
    char* argv[] = {a0, nullptr};
    EXPECT_EQ(AfxWinMain(1, argv), 0);
    EXPECT_EQ(app.deletedAtExit, 1);
    EXPECT_EQ(app.m_pMainWnd, nullptr);
    tavo::ui::ClearQuitForTesting();
}

// --- signals -------------------------------------------------------------------------------

// A main frame that asks its user before it closes (a loop of its own, as a question's), then
// closes. onQuestion runs as the question opens (it may answer it, or send another signal).
class CAskingFrame : public CFrameWnd {
public:
    bool answered = false;
    std::function<void(CAskingFrame&)> onQuestion;
    afx_msg void OnClose() {
        if (onQuestion) onQuestion(*this);
        // Until its answer, or a close that cannot wait for one ends the loop.
        const bool ended = RunLoopUntil([this] { return answered; }, WithinTestLimit(60000)) ||
                           tavo::ui::GetCloseState() == tavo::ui::CloseState::kUnasked ||
                           tavo::ui::GetCloseState() == tavo::ui::CloseState::kQuitting;
        if (!ended) ADD_FAILURE() << "the question was neither answered nor ended by a close";
        CFrameWnd::OnClose();
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CAskingFrame, CFrameWnd)
ON_WM_CLOSE()
END_MESSAGE_MAP()

// A signal closes the main window on the UI thread, as its user's close: the program ends with
// 0. SIGINT is the close button: the close's question waits for its answer, and a second
// signal forces it (the program ends with 128 + that signal). SIGTERM's close ends its question
// at once and goes on; the program ends with 128 + the signal.
TEST_F(FrameTest, SignalsCloseTheMainWindow) {
    tavo::ui::CloseMainWindowOnSignals();
    enum Question { kNone, kAnswered, kSecondSignal, kUnanswered };
    struct Case {
        int signal;
        Question question;
        int code;
    };
    for (const Case& c : {Case{SIGTERM, kNone, 0}, Case{SIGTERM, kUnanswered, 128 + SIGTERM},
                          Case{SIGINT, kNone, 0}, Case{SIGINT, kAnswered, 0},
                          Case{SIGINT, kSecondSignal, 128 + SIGINT}}) {
        SCOPED_TRACE(testing::Message() << c.signal << " question " << c.question);
        tavo::ui::ClearQuitForTesting();
        CWinApp app("signals");
        CFrameWnd* frame = nullptr;
        if (c.question == kNone) {
            frame = new CFrameWnd;
        } else {
            auto* asking = new CAskingFrame;
            asking->onQuestion = [q = c.question](CAskingFrame& f) {
                if (q == kAnswered) f.answered = true;  // the player answers "leave"
                if (q == kSecondSignal) raise(SIGINT);  // Ctrl-C once more
            };
            frame = asking;
        }
        ASSERT_TRUE(frame->Create(nullptr, "signals", WS_OVERLAPPEDWINDOW, CRect(0, 0, 300, 200)));
        app.m_pMainWnd = frame;
        const HWND hwnd = frame->GetSafeHwnd();
        ASSERT_EQ(raise(c.signal), 0);
        EXPECT_TRUE(RunLoopUntil([] { return tavo::ui::QuitReceived() != FALSE; }, 60000));
        int code = -1;
        tavo::ui::QuitReceived(&code);
        EXPECT_EQ(code, c.code);
        EXPECT_FALSE(::IsWindow(hwnd));  // closed (and deleted with its window)
        EXPECT_EQ(app.m_pMainWnd, nullptr);
    }
    tavo::ui::ClearQuitForTesting();
}

// A main frame whose close stays: its user plays on, or the program keeps the window with why
// (CloseKeptByProgram).
class CStayingFrame : public CFrameWnd {
public:
    const char* keptBecause = nullptr;
    int closes = 0;
    afx_msg void OnClose() {
        ++closes;
        if (keptBecause) tavo::ui::CloseKeptByProgram(keptBecause);
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CStayingFrame, CFrameWnd)
ON_WM_CLOSE()
END_MESSAGE_MAP()

// A Ctrl-C's close that leaves the window says on standard error who called it off: its user
// (the line the programs that start it read), or the program, with why.
TEST_F(FrameTest, ACloseCalledOffSaysWhoCalledItOff) {
    tavo::ui::CloseMainWindowOnSignals();
    const struct {
        const char* keptBecause;
        const char* line;
    } cases[] = {{nullptr, "tavo: signal 2: the close was called off; the program goes on\n"},
                 {"leaving is not allowed now",
                  "tavo: signal 2: the close was called off by the program (leaving is not "
                  "allowed now); the program goes on\n"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        CWinApp app("called off");
        auto* frame = new CStayingFrame;
        frame->keptBecause = c.keptBecause;
        ASSERT_TRUE(
            frame->Create(nullptr, "called off", WS_OVERLAPPEDWINDOW, CRect(0, 0, 300, 200)));
        app.m_pMainWnd = frame;
        testing::internal::CaptureStderr();
        ASSERT_EQ(raise(SIGINT), 0);
        // The line is written as the close returns, in the same turn of the loop.
        EXPECT_TRUE(RunLoopUntil([frame] { return frame->closes == 1; }, 60000));
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(c.line), std::string::npos) << err;
        EXPECT_FALSE(tavo::ui::QuitReceived());
        app.m_pMainWnd = nullptr;  // (its end would post WM_QUIT)
        frame->DestroyWindow();
        tavo::ui::ClearQuitForTesting();
    }
}

// A top-level window moved, by the program or from outside (its user dragging it, a window
// manager, `xdotool windowmove`), gets WM_MOVE with its client area's new top left, and its
// rectangle is the new one; a change of size alone sends none.
class CMoveFrame : public CFrameWnd {
public:
    std::vector<CPoint> moves;
    afx_msg void OnMove(int x, int y) {
        moves.emplace_back(x, y);
        CFrameWnd::OnMove(x, y);
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CMoveFrame, CFrameWnd)
ON_WM_MOVE()
END_MESSAGE_MAP()

TEST_F(FrameTest, AMovedWindowGetsWmMove) {
    auto* frame = new CMoveFrame;  // deleted with its window
    ASSERT_TRUE(frame->Create(nullptr, "moved", WS_OVERLAPPEDWINDOW, CRect(20, 30, 320, 230)));
    frame->ShowWindow(SW_SHOW);
    frame->SetWindowPos(nullptr, 0, 0, 280, 190, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_TRUE(frame->moves.empty());
    frame->MoveWindow(60, 50, 280, 190);
    ASSERT_EQ(frame->moves.size(), 1u);
    EXPECT_EQ(frame->moves.back(), CPoint(60, 50));
    // Once the window shows there on the screen (the loop asks once more as it ends).
    bool moved = false;
    ASSERT_TRUE(RunLoopUntil(
        [&] { return moved || (moved = MoveTopLevelWindowAt(60, 50, 280, 190, 110, 90)); }, 60000));
    ASSERT_TRUE(RunLoopUntil([&] { return frame->moves.size() >= 2; }, 60000));
    EXPECT_EQ(frame->moves, (std::vector<CPoint>{CPoint(60, 50), CPoint(110, 90)}));
    CRect r;
    frame->GetWindowRect(&r);
    EXPECT_EQ(r, CRect(110, 90, 390, 280));
    frame->DestroyWindow();
}

// Another X client destroys the main frame's window (a window manager, `xdotool windowclose`):
// the frame closes without asking, since nobody can see a question nor answer it. A question its
// close asks ends at once, one up as the window goes ends unanswered, and the close goes on; the
// program ends with 0, and a box asked afterwards is not shown.
TEST_F(FrameTest, MainWindowDestroyedByAnotherClientClosesWithoutAsking) {
    enum Question { kNone, kAskedByTheClose, kUpAsTheWindowGoes };
    const char title[] = "destroyed from outside";
    // Destroys the frame's window once it shows (the loop asks its condition once more as it
    // ends).
    const auto destroyWindow = [&title] {
        bool destroyed = false;
        return RunLoopUntil(
            [&] { return destroyed || (destroyed = DestroyTopLevelWindowTitled(title)); }, 60000);
    };
    for (Question q : {kNone, kAskedByTheClose, kUpAsTheWindowGoes}) {
        SCOPED_TRACE(q);
        tavo::ui::ClearQuitForTesting();
        CWinApp app("destroyed");
        CFrameWnd* frame = nullptr;
        if (q == kNone) {
            frame = new CFrameWnd;
        } else {
            auto* asking = new CAskingFrame;
            if (q == kUpAsTheWindowGoes) {
                asking->onQuestion = [&](CAskingFrame&) { EXPECT_TRUE(destroyWindow()); };
            }
            frame = asking;
        }
        ASSERT_TRUE(frame->Create(nullptr, title, WS_OVERLAPPEDWINDOW, CRect(0, 0, 300, 200)));
        app.m_pMainWnd = frame;
        const HWND hwnd = frame->GetSafeHwnd();
        frame->ShowWindow(SW_SHOW);
        if (q == kUpAsTheWindowGoes) {
            ASSERT_TRUE(::PostMessage(hwnd, WM_CLOSE, 0, 0));  // its user's close asks
        } else {
            ASSERT_TRUE(destroyWindow());
        }
        EXPECT_TRUE(RunLoopUntil(
            [&] { return tavo::ui::QuitReceived() != FALSE && !::IsWindow(hwnd); }, 60000));
        int code = -1;
        tavo::ui::QuitReceived(&code);
        EXPECT_EQ(code, 0);
        EXPECT_EQ(app.m_pMainWnd, nullptr);
        EXPECT_NE(tavo::ui::CloseUnaskedBecause(), nullptr);
        EXPECT_EQ(::MessageBox(nullptr, "later", "later", MB_OK), IDCANCEL);  // not shown
    }
    tavo::ui::ClearQuitForTesting();
}

// Once another client has destroyed a window, the requests the toolkit still makes on it and on
// what it made from it (a pixmap, a graphics context) are answered with errors the toolkit would
// end the process on. Those errors on ids of the program's own connection are dropped, whether
// or not the toolkit still knows the id; here, on ids of the connection that name nothing.
TEST_F(FrameTest, ErrorsOnGoneResourcesOfTheProgramDoNotEndIt) {
    void* display = tavo::ui::ToolkitXDisplayForTesting();
    ASSERT_NE(display, nullptr);
    EXPECT_TRUE(MakeRequestsOnAGoneId(display));
}

// A main frame that shows a message box (as a report the program shows on its own) when it
// gets kShowBox; the signal comes while the box is up.
constexpr UINT kShowBox = WM_APP + 77;
int g_boxAnswer = -1;
class CBoxFrame : public CFrameWnd {
public:
    afx_msg LRESULT OnShowBox(WPARAM, LPARAM) {
        raise(SIGTERM);  // handled in the box's own loop
        g_boxAnswer = ::MessageBox(GetSafeHwnd(), "a report", "report", MB_OK);
        // The frame outlives its box: the close comes once the box's loop has returned.
        EXPECT_TRUE(::IsWindow(GetSafeHwnd()));
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CBoxFrame, CFrameWnd)
ON_MESSAGE(kShowBox, OnShowBox)
END_MESSAGE_MAP()

// SIGTERM while a box is up: the box ends as cancelled and the close goes on, so the program
// ends instead of waiting for an answer; a box asked after it is not shown.
TEST_F(FrameTest, SigtermEndsABoxThatIsUp) {
    tavo::ui::CloseMainWindowOnSignals();
    tavo::ui::ClearQuitForTesting();
    CWinApp app("signals");
    auto* frame = new CBoxFrame;
    ASSERT_TRUE(frame->Create(nullptr, "box", WS_OVERLAPPEDWINDOW, CRect(0, 0, 300, 200)));
    app.m_pMainWnd = frame;
    const HWND hwnd = frame->GetSafeHwnd();
    g_boxAnswer = -1;
    ASSERT_TRUE(::PostMessage(hwnd, kShowBox, 0, 0));
    EXPECT_TRUE(RunLoopUntil([&] { return tavo::ui::QuitReceived() != FALSE && !::IsWindow(hwnd); },
                             60000));
    EXPECT_EQ(g_boxAnswer, IDCANCEL);
    EXPECT_EQ(tavo::ui::CloseUnaskedBecauseOfSignal(), SIGTERM);
    EXPECT_EQ(::MessageBox(nullptr, "later", "later", MB_OK), IDCANCEL);  // not shown
    tavo::ui::ClearQuitForTesting();
}

// A main frame whose close holds MainWindowClose while it asks its question (a loop of its own),
// then asks a box and closes. kEndQuestions makes its close unasked, as a close that cannot wait
// for the answers does (the connection lost). It counts into the test's variables: it is deleted
// with its window.
constexpr UINT kEndQuestions = WM_APP + 78;
class CHeldCloseFrame : public CFrameWnd {
public:
    int* closes = nullptr;
    std::function<void()> onQuestion;
    afx_msg void OnClose() {
        ++*closes;
        tavo::ui::MainWindowClose running(m_hWnd);
        onQuestion();
        RunLoopUntil([] { return false; });
        ::MessageBox(m_hWnd, "later", "later", MB_OK);
        CFrameWnd::OnClose();
    }
    afx_msg LRESULT OnEndQuestions(WPARAM, LPARAM) {
        EXPECT_TRUE(tavo::ui::CloseUnasked("the test ends them"));
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CHeldCloseFrame, CFrameWnd)
ON_WM_CLOSE()
ON_MESSAGE(kEndQuestions, OnEndQuestions)
END_MESSAGE_MAP()

// While the main window's close asks: SIGTERM does not close the window a second time, it forces
// the running close (128 + the signal); CloseUnasked ends the question's loop. Either way the
// close goes on without showing another box, and the program quits.
TEST_F(FrameTest, AClosesQuestionEndsWithoutASecondClose) {
    tavo::ui::CloseMainWindowOnSignals();
    int boxesShown = 0;
    tavo::ui::SetMessageBoxShownHookForTesting(
        [](const char*, void* shown) {
            ++*static_cast<int*>(shown);
            return true;
        },
        &boxesShown);
    for (const bool signal : {true, false}) {
        SCOPED_TRACE(signal ? "SIGTERM" : "CloseUnasked");
        tavo::ui::ClearQuitForTesting();
        CWinApp app("held close");
        auto* frame = new CHeldCloseFrame;
        int closes = 0;
        frame->closes = &closes;
        frame->onQuestion = [frame, signal] {
            if (signal) {
                raise(SIGTERM);
            } else {
                frame->PostMessage(kEndQuestions);
            }
        };
        ASSERT_TRUE(frame->Create(nullptr, "held", WS_OVERLAPPEDWINDOW, CRect(0, 0, 300, 200)));
        app.m_pMainWnd = frame;
        const HWND hwnd = frame->GetSafeHwnd();
        ASSERT_TRUE(::PostMessage(hwnd, WM_CLOSE, 0, 0));  // its user's close
        EXPECT_TRUE(RunLoopUntil(
            [&] { return tavo::ui::QuitReceived() != FALSE && !::IsWindow(hwnd); }, 60000));
        int code = -1;
        tavo::ui::QuitReceived(&code);
        EXPECT_EQ(code, signal ? 128 + SIGTERM : 0);
        EXPECT_EQ(closes, 1);
        EXPECT_EQ(boxesShown, 0);
        EXPECT_EQ(tavo::ui::GetCloseState(), tavo::ui::CloseState::kQuitting);
        EXPECT_FALSE(tavo::ui::WithdrawCloseQuestions("no close runs"));
    }
    tavo::ui::SetMessageBoxShownHookForTesting(nullptr, nullptr);
    tavo::ui::ClearQuitForTesting();
}

// --- splitters --------------------------------------------------------------------------------

// A splitter that records the parts it draws.
class CDrawnSplitter : public CSplitterWnd {
public:
    std::vector<std::pair<int, CRect>> drawn;
    void OnDrawSplitter(CDC* dc, ESplitType type, const CRect& rect) override {
        if (dc) drawn.emplace_back(type, rect);
        CSplitterWnd::OnDrawSplitter(dc, type, rect);
    }
};

class CSplitFrame : public CFrameWnd {
    DECLARE_DYNCREATE(CSplitFrame)
public:
    CDrawnSplitter split;

protected:
    BOOL OnCreateClient(LPCREATESTRUCT, CCreateContext* context) override {
        if (!split.CreateStatic(this, 1, 2)) return FALSE;
        return split.CreateView(0, 0, RUNTIME_CLASS(CTestView), CSize(100, 0), context) &&
               split.CreateView(0, 1, RUNTIME_CLASS(CTestView), CSize(0, 0), context);
    }
};
IMPLEMENT_DYNCREATE(CSplitFrame, CFrameWnd)

TEST_F(FrameTest, SplitterLaysOutPanesAndDragsTheBar) {
    CCreateContext ctx;
    ctx.m_pNewViewClass = RUNTIME_CLASS(CTestView);
    auto* frame = new CSplitFrame;
    ASSERT_TRUE(frame->Create(nullptr, "split", WS_POPUP | WS_VISIBLE, CRect(0, 0, 400, 300),
                              nullptr, nullptr, 0, &ctx));
    CDrawnSplitter& split = frame->split;
    ASSERT_EQ(split.GetDlgCtrlID(), static_cast<int>(AFX_IDW_PANE_FIRST));
    CWnd* left = split.GetPane(0, 0);
    CWnd* right = split.GetPane(0, 1);
    ASSERT_TRUE(left && right);
    EXPECT_TRUE(left->IsKindOf(RUNTIME_CLASS(CTestView)));
    EXPECT_EQ(split.IdFromRowCol(0, 1), static_cast<int>(AFX_IDW_PANE_FIRST) + 1);
    int row = -1, col = -1;
    EXPECT_TRUE(split.IsChildPane(right, &row, &col));
    EXPECT_EQ(std::make_pair(row, col), std::make_pair(0, 1));
    EXPECT_FALSE(split.IsChildPane(frame, &row, &col));
    // No shared scroll bars: a pane's view asks for them and gets none.
    EXPECT_EQ(static_cast<CView*>(left)->GetScrollBarCtrl(SB_HORZ), nullptr);
    EXPECT_EQ(split.GetDlgItem(static_cast<int>(AFX_IDW_SIZE_BOX)), nullptr);

    // Border 2, first column 100, gap 7, the rest to the last column.
    EXPECT_EQ(RectIn(left, &split), CRect(2, 2, 102, 298));
    EXPECT_EQ(RectIn(right, &split), CRect(109, 2, 398, 298));
    int cur = 0, min = 0;
    split.GetColumnInfo(1, cur, min);
    EXPECT_EQ(cur, 289);
    CRect inside;
    split.GetInsideRect(inside);
    EXPECT_EQ(inside, CRect(2, 2, 398, 298));
    EXPECT_EQ(split.GetSizingParent(), frame);

    // Painting draws the bar, then a border round each pane, through OnDrawSplitter.
    split.drawn.clear();
    split.Invalidate();
    split.UpdateWindow();
    using Part = std::pair<int, CRect>;
    EXPECT_EQ(split.drawn,
              (std::vector<Part>{{CSplitterWnd::splitBar, CRect(102, 2, 109, 298)},
                                 {CSplitterWnd::splitBorder, CRect(0, 0, 104, 300)},
                                 {CSplitterWnd::splitBorder, CRect(107, 0, 400, 300)}}));

    split.SetColumnInfo(0, 150, 20);
    split.RecalcLayout();
    EXPECT_EQ(RectIn(left, &split), CRect(2, 2, 152, 298));

    // Dragging the bar 40 pixels to the right.
    split.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(155, 100));
    EXPECT_EQ(CWnd::GetCapture(), &split);
    split.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(175, 100));
    split.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(195, 120));
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
    EXPECT_EQ(RectIn(left, &split), CRect(2, 2, 192, 298));
    split.GetColumnInfo(0, cur, min);
    EXPECT_EQ(cur, 190);

    // Below its minimum a column is not shown.
    split.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(195, 100));
    split.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(15, 100));
    split.GetColumnInfo(0, cur, min);
    EXPECT_EQ(cur, 0);
    EXPECT_EQ(RectIn(right, &split).left, 9);

    // A last column that cannot have its minimum vanishes; its room goes to the one before.
    split.SetColumnInfo(0, 150, 0);
    split.SetColumnInfo(1, 0, 300);
    split.RecalcLayout();
    split.GetColumnInfo(0, cur, min);
    EXPECT_EQ(cur, 150 + 239 + 2);
    split.GetColumnInfo(1, cur, min);
    EXPECT_EQ(cur, 0);
    split.SetColumnInfo(1, 0, 0);

    // Growing the frame gives the room to the last column.
    split.SetColumnInfo(0, 100, 0);
    frame->MoveWindow(0, 0, 500, 300);
    split.GetColumnInfo(1, cur, min);
    EXPECT_EQ(cur, 389);
    frame->DestroyWindow();  // deletes the frame and the views
}

// Two rows and two columns: the bars cross in an intersection part.
class CGridFrame : public CFrameWnd {
    DECLARE_DYNCREATE(CGridFrame)
public:
    CDrawnSplitter grid;

protected:
    BOOL OnCreateClient(LPCREATESTRUCT, CCreateContext* context) override {
        if (!grid.CreateStatic(this, 2, 2)) return FALSE;
        for (int i = 0; i < 4; ++i) {
            if (!grid.CreateView(i / 2, i % 2, RUNTIME_CLASS(CTestView), CSize(100, 50), context))
                return FALSE;
        }
        return TRUE;
    }
};
IMPLEMENT_DYNCREATE(CGridFrame, CFrameWnd)

TEST_F(FrameTest, SplitterBarsCrossInAnIntersection) {
    auto* frame = new CGridFrame;
    CCreateContext ctx;
    ASSERT_TRUE(frame->Create(nullptr, "grid", WS_POPUP | WS_VISIBLE, CRect(0, 0, 300, 200),
                              nullptr, nullptr, 0, &ctx));
    CDrawnSplitter& grid = frame->grid;
    grid.drawn.clear();
    grid.Invalidate();
    grid.UpdateWindow();
    using Part = std::pair<int, CRect>;
    const std::vector<Part> bars{{CSplitterWnd::splitBar, CRect(102, 2, 109, 198)},
                                 {CSplitterWnd::splitBar, CRect(2, 52, 298, 59)},
                                 {CSplitterWnd::splitIntersection, CRect(102, 52, 109, 59)}};
    ASSERT_EQ(grid.drawn.size(), 3u + 4u);  // and a border round each pane
    EXPECT_EQ(std::vector<Part>(grid.drawn.begin(), grid.drawn.begin() + 3), bars);
    EXPECT_EQ(grid.drawn[3], Part(CSplitterWnd::splitBorder, CRect(0, 0, 104, 54)));
    frame->DestroyWindow();
}

// The main frame's layout: a view beside a splitter of two rows, nested as pane (0, 1).
class CNestedFrame : public CFrameWnd {
    DECLARE_DYNCREATE(CNestedFrame)
public:
    CSplitterWnd outer;
    CSplitterWnd side;

protected:
    BOOL OnCreateClient(LPCREATESTRUCT, CCreateContext* context) override {
        return outer.CreateStatic(this, 1, 2) &&
               outer.CreateView(0, 0, RUNTIME_CLASS(CTestView), CSize(100, 0), context) &&
               side.CreateStatic(&outer, 2, 1, WS_CHILD | WS_VISIBLE, outer.IdFromRowCol(0, 1)) &&
               side.CreateView(0, 0, RUNTIME_CLASS(CTestView), CSize(0, 40), context) &&
               side.CreateView(1, 0, RUNTIME_CLASS(CTestView), CSize(0, 0), context);
    }
};
IMPLEMENT_DYNCREATE(CNestedFrame, CFrameWnd)

TEST_F(FrameTest, NestedSplitterIsAPaneOfTheOuterOne) {
    auto* frame = new CNestedFrame;
    CCreateContext ctx;
    ASSERT_TRUE(frame->Create(nullptr, "nested", WS_POPUP | WS_VISIBLE, CRect(0, 0, 400, 300),
                              nullptr, nullptr, 0, &ctx));
    EXPECT_EQ(frame->outer.GetPane(0, 1), &frame->side);
    EXPECT_EQ(RectIn(&frame->side, &frame->outer), CRect(109, 2, 398, 298));
    EXPECT_EQ(RectIn(frame->side.GetPane(0, 0), &frame->side), CRect(2, 2, 287, 42));
    EXPECT_EQ(RectIn(frame->side.GetPane(1, 0), &frame->side), CRect(2, 49, 287, 294));
    frame->side.SetRowInfo(0, 60, 10);
    frame->side.RecalcLayout();
    int cur = 0, min = 0;
    frame->side.GetRowInfo(0, cur, min);
    EXPECT_EQ(cur, 60);
    EXPECT_EQ(min, 10);
    EXPECT_EQ(RectIn(frame->side.GetPane(1, 0), &frame->side), CRect(2, 69, 287, 294));
    // The first pane of the splitter becomes the active view.
    frame->InitialUpdateFrame(nullptr, FALSE);
    EXPECT_EQ(frame->GetActiveView(), frame->outer.GetPane(0, 0));
    EXPECT_EQ(static_cast<CTestView*>(frame->side.GetPane(1, 0))->initialUpdates, 1);
    frame->DestroyWindow();
}

// --- menus ------------------------------------------------------------------------------------

class COwnerMenu : public CMenu {
public:
    std::vector<UINT> measured;
    std::vector<UINT> drawn;
    void MeasureItem(LPMEASUREITEMSTRUCT mis) override {
        measured.push_back(mis->itemID);
        mis->itemWidth = 60;
        mis->itemHeight = 24;
    }
    void DrawItem(LPDRAWITEMSTRUCT dis) override {
        drawn.push_back(dis->itemID);
        EXPECT_EQ(dis->CtlType, ODT_MENU);
        EXPECT_EQ(dis->rcItem.bottom - dis->rcItem.top, 24);
        EXPECT_EQ(dis->hwndItem, reinterpret_cast<HWND>(m_hMenu));
        EXPECT_EQ(dis->itemData, 77u);
        FillRect(dis->hDC, &dis->rcItem, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    }
};

class CMenuOwner : public CWnd {
public:
    std::vector<UINT> commands;

protected:
    afx_msg void OnItem(UINT id) { commands.push_back(id); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CMenuOwner, CWnd)
ON_WM_DRAWITEM()
ON_WM_MEASUREITEM()
ON_COMMAND_RANGE(1900, 1999, OnItem)
END_MESSAGE_MAP()

TEST_F(FrameTest, MenusFromResourcesAndPopupCommands) {
    TempFolder dir;
    std::filesystem::create_directories(dir / "menu");
    dir.Write("menu/9130.menu",
              "popup \"list\"\n"
              "  item 1900 \"&Look\"\n"
              "  separator\n"
              "  item 1901 \"Kick\" grayed\n"
              "  popup \"more\"\n"
              "    item 1902 \"Deep\" checked\n"
              "  end\n"
              "end\n");
    setenv("TAVO_RES_DIR", dir.path().c_str(), 1);
    CMenu menu;
    ASSERT_TRUE(menu.LoadMenu(9130));
    unsetenv("TAVO_RES_DIR");
    CMenu* popup = menu.GetSubMenu(0);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->GetMenuItemCount(), 4u);
    EXPECT_EQ(popup->GetMenuItemID(0), 1900u);
    EXPECT_EQ(popup->GetMenuItemID(1), 0u);                     // separator
    EXPECT_EQ(popup->GetMenuItemID(3), static_cast<UINT>(-1));  // sub-menu
    EXPECT_EQ(popup->GetMenuState(1901, MF_BYCOMMAND) & MF_GRAYED, MF_GRAYED);
    EXPECT_EQ(popup->GetMenuState(1902, MF_BYCOMMAND) & MF_CHECKED, MF_CHECKED);
    CString text;
    popup->GetMenuString(0, text, MF_BYPOSITION);
    EXPECT_EQ(text, "&Look");
    EXPECT_EQ(popup->EnableMenuItem(1901, MF_ENABLED), MF_GRAYED);
    popup->CheckMenuItem(1900, MF_CHECKED);
    EXPECT_EQ(popup->GetMenuState(1900, MF_BYCOMMAND) & MF_CHECKED, MF_CHECKED);
    EXPECT_EQ(popup->GetMenuState(1901, MF_BYCOMMAND) & MF_GRAYED, 0u);

    // Owner-drawn items are measured and drawn through the owner window and the menu object.
    COwnerMenu owned;
    ASSERT_TRUE(owned.CreatePopupMenu());
    owned.AppendMenu(MF_OWNERDRAW, 1950, reinterpret_cast<LPCSTR>(static_cast<ULONG_PTR>(77)));
    owned.AppendMenu(MF_STRING, 1951, "plain");
    owned.AppendMenu(MF_SEPARATOR | MF_OWNERDRAW, 0,
                     reinterpret_cast<LPCSTR>(static_cast<ULONG_PTR>(77)));
    COwnerMenu sub;  // an owner-drawn popup item reports its sub-menu's handle
    ASSERT_TRUE(sub.CreatePopupMenu());
    sub.AppendMenu(MF_STRING, 1960, "inner");
    owned.AppendMenu(MF_POPUP | MF_OWNERDRAW, reinterpret_cast<UINT_PTR>(sub.m_hMenu),
                     reinterpret_cast<LPCSTR>(static_cast<ULONG_PTR>(77)));
    const UINT subId = static_cast<UINT>(reinterpret_cast<UINT_PTR>(sub.m_hMenu));
    CMenuOwner owner;
    ASSERT_TRUE(owner.CreateEx(0, nullptr, "owner", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr));
    tavo::ui::SetPopupChooserForTesting([](HMENU) { return 1950u; });
    EXPECT_EQ(owned.TrackPopupMenu(TPM_RETURNCMD | TPM_RIGHTBUTTON, 10, 10, &owner), 1950);
    EXPECT_EQ(owned.measured, (std::vector<UINT>{1950, 0, subId}));
    EXPECT_EQ(owned.drawn, (std::vector<UINT>{1950, 0, subId}));
    EXPECT_TRUE(owner.commands.empty());  // TPM_RETURNCMD sends nothing

    tavo::ui::SetPopupChooserForTesting([](HMENU) { return 1902u; });
    EXPECT_TRUE(popup->TrackPopupMenu(TPM_RIGHTALIGN, 10, 10, &owner));
    EXPECT_TRUE(RunLoopUntil([&] { return !owner.commands.empty(); }, 60000));
    EXPECT_EQ(owner.commands, std::vector<UINT>{1902});
    tavo::ui::SetPopupChooserForTesting(nullptr);
    owner.DestroyWindow();
}

// Items inserted, changed, removed and deleted by position and by command; a removed sub-menu
// lives on, a deleted one goes with its item.
TEST_F(FrameTest, MenuItemsAreInsertedChangedRemovedAndDeleted) {
    CMenu menu;
    ASSERT_TRUE(menu.CreatePopupMenu());
    EXPECT_EQ(CMenu::FromHandlePermanent(menu.GetSafeHmenu()), &menu);
    menu.AppendMenu(MF_STRING, 10, "ten");
    menu.AppendMenu(MF_STRING, 30, "thirty");
    CMenu sub;
    ASSERT_TRUE(sub.CreatePopupMenu());
    sub.AppendMenu(MF_STRING, 40, "forty");
    HMENU subMenu = sub.Detach();
    EXPECT_EQ(sub.m_hMenu, nullptr);
    menu.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(subMenu), "sub");
    auto items = [&] {
        std::string all;
        for (UINT i = 0; i < menu.GetMenuItemCount(); ++i) {
            CString text;
            menu.GetMenuString(i, text, MF_BYPOSITION);
            all += std::to_string(static_cast<int>(menu.GetMenuItemID(static_cast<int>(i)))) + " " +
                   std::string(text) + "|";
        }
        return all;
    };
    struct Step {
        const char* what;
        std::function<BOOL()> edit;
        const char* items;
    };
    const Step steps[] = {
        {"InsertMenu by position", [&] { return menu.InsertMenu(1, MF_BYPOSITION, 20, "twenty"); },
         "10 ten|20 twenty|30 thirty|-1 sub|"},
        {"InsertMenu before a command",
         [&] { return menu.InsertMenu(10, MF_BYCOMMAND | MF_DISABLED, 5, "five"); },
         "5 five|10 ten|20 twenty|30 thirty|-1 sub|"},
        {"ModifyMenu by command",
         [&] { return menu.ModifyMenu(30, MF_BYCOMMAND | MF_CHECKED, 31, "thirty-one"); },
         "5 five|10 ten|20 twenty|31 thirty-one|-1 sub|"},
        {"RemoveMenu of the sub-menu", [&] { return menu.RemoveMenu(4, MF_BYPOSITION); },
         "5 five|10 ten|20 twenty|31 thirty-one|"},
        {"DeleteMenu by command", [&] { return menu.DeleteMenu(10, MF_BYCOMMAND); },
         "5 five|20 twenty|31 thirty-one|"},
        {"RemoveMenu of a missing command", [&] { return !menu.RemoveMenu(99, MF_BYCOMMAND); },
         "5 five|20 twenty|31 thirty-one|"},
    };
    for (const Step& s : steps) {
        EXPECT_TRUE(s.edit()) << s.what;
        EXPECT_EQ(items(), s.items) << s.what;
    }
    EXPECT_EQ(menu.GetMenuState(5, MF_BYCOMMAND) & MF_DISABLED, MF_DISABLED);
    EXPECT_EQ(menu.CheckMenuItem(31, MF_UNCHECKED), MF_CHECKED);
    EXPECT_EQ(menu.GetMenuState(31, MF_BYCOMMAND) & MF_CHECKED, 0u);

    // The removed sub-menu still exists; deleting its item destroys it.
    ASSERT_TRUE(IsMenu(subMenu));
    menu.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(subMenu), "sub");
    EXPECT_TRUE(menu.DeleteMenu(3, MF_BYPOSITION));
    EXPECT_FALSE(IsMenu(subMenu));

    // Handles and objects: attached, stand-ins, taken back, destroyed.
    HMENU handle = menu.Detach();
    CMenu other;
    ASSERT_TRUE(other.Attach(handle));
    EXPECT_EQ(CMenu::FromHandlePermanent(handle), &other);
    EXPECT_EQ(CMenu::FromHandle(handle), &other);
    EXPECT_EQ(other.Detach(), handle);
    EXPECT_EQ(CMenu::FromHandlePermanent(handle), nullptr);
    CMenu* standIn = CMenu::FromHandle(handle);
    ASSERT_NE(standIn, nullptr);
    EXPECT_EQ(standIn->m_hMenu, handle);
    ASSERT_TRUE(other.Attach(handle));
    EXPECT_TRUE(other.DestroyMenu());
    EXPECT_EQ(other.m_hMenu, nullptr);
    EXPECT_FALSE(IsMenu(handle));
}

TEST_F(FrameTest, SystemMenuAndMenuBar) {
    CFrameWnd* frame = new CFrameWnd;
    ASSERT_TRUE(
        frame->Create(nullptr, "bar", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 300, 200)));
    CMenu bar;
    bar.CreateMenu();
    CMenu file;
    file.CreatePopupMenu();
    file.AppendMenu(MF_STRING, 100, "Go");
    bar.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(file.Detach()), "File");
    EXPECT_TRUE(frame->SetMenu(&bar));
    EXPECT_EQ(frame->GetMenu()->m_hMenu, bar.m_hMenu);
    CRect r;
    frame->GetClientRect(&r);
    EXPECT_EQ(r, CRect(0, 0, 300, 200));  // the bar does not eat the client area
    CMenu* sys = frame->GetSystemMenu(FALSE);
    ASSERT_NE(sys, nullptr);
    EXPECT_EQ(sys->EnableMenuItem(SC_CLOSE, MF_BYCOMMAND | MF_GRAYED), MF_ENABLED);
    EXPECT_EQ(sys->GetMenuState(SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED, MF_GRAYED);
    frame->SetMenu(nullptr);
    frame->DestroyWindow();
}

// --- user-interface threads ------------------------------------------------------------------

constexpr UINT WM_TEST_PING = WM_USER + 40;
std::atomic<int> g_pings{0};
std::atomic<int> g_pretranslated{0};
std::atomic<int> g_exitInstance{0};
std::atomic<bool> g_threadKnowsItself{false};
HANDLE g_threadReady = nullptr;

class CTestThread : public CWinThread {
    DECLARE_DYNCREATE(CTestThread)
public:
    BOOL InitInstance() override {
        auto* wnd = new CWnd;
        wnd->CreateEx(0, nullptr, "thread main", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr);
        m_pMainWnd = wnd;
        g_threadKnowsItself =
            AfxGetThread() == this && m_nThreadID == GetCurrentThreadId() && AfxGetMainWnd() == wnd;
        SetEvent(g_threadReady);  // its queue exists now
        return TRUE;
    }
    int ExitInstance() override {
        ++g_exitInstance;
        delete m_pMainWnd;
        m_pMainWnd = nullptr;
        return 7;
    }
    BOOL PreTranslateMessage(MSG* msg) override {
        if (msg->message == WM_TEST_PING + 1) ++g_pretranslated;
        return CWinThread::PreTranslateMessage(msg);
    }

protected:
    afx_msg void OnPing(WPARAM w, LPARAM) {
        g_pings += static_cast<int>(w);
        if (w == 0) PostQuitMessage(0);
    }
    DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(CTestThread, CWinThread)
BEGIN_MESSAGE_MAP(CTestThread, CWinThread)
ON_THREAD_MESSAGE(WM_TEST_PING, OnPing)
END_MESSAGE_MAP()

TEST_F(FrameTest, UserInterfaceThreadRunsItsLoop) {
    g_pings = 0;
    g_pretranslated = 0;
    g_exitInstance = 0;
    g_threadReady = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    CWinThread* t = AfxBeginThread(RUNTIME_CLASS(CTestThread), 0, 0, CREATE_SUSPENDED);
    ASSERT_NE(t, nullptr);
    t->m_bAutoDelete = FALSE;
    t->ResumeThread();
    ASSERT_EQ(WaitForSingleObject(g_threadReady, 60000), WAIT_OBJECT_0);
    CloseHandle(g_threadReady);
    EXPECT_TRUE(t->PostThreadMessage(WM_TEST_PING, 3, 0));
    EXPECT_TRUE(t->PostThreadMessage(WM_TEST_PING + 1, 0, 0));  // no entry: PreTranslateMessage
    EXPECT_TRUE(t->PostThreadMessage(WM_TEST_PING, 0, 0));      // ends the loop
    ASSERT_EQ(WaitForSingleObject(t->m_hThread, 60000), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeThread(t->m_hThread, &code);
    EXPECT_EQ(code, 7u);
    EXPECT_EQ(g_pings.load(), 3);
    EXPECT_EQ(g_pretranslated.load(), 1);
    EXPECT_EQ(g_exitInstance.load(), 1);
    EXPECT_TRUE(g_threadKnowsItself.load());
    delete t;
}

UINT EndsEarly(LPVOID p) {
    *static_cast<int*>(p) = 1;
    AfxEndThread(5);
}

TEST_F(FrameTest, AfxEndThreadEndsTheThreadAtOnce) {
    int reached = 0;
    CWinThread* t = AfxBeginThread(EndsEarly, &reached, 0, 0, CREATE_SUSPENDED);
    ASSERT_NE(t, nullptr);
    t->m_bAutoDelete = FALSE;
    t->ResumeThread();
    ASSERT_EQ(WaitForSingleObject(t->m_hThread, 60000), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeThread(t->m_hThread, &code);
    EXPECT_EQ(code, 5u);
    EXPECT_EQ(reached, 1);
    delete t;
}

}  // namespace
