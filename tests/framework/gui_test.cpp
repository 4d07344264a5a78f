// The framework's windows without the tools: the form and table view bases, the count-down
// message boxes, the communication thread with its status window and wait bar.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

#include "framework/ClientUtil.h"
#include "framework/GameCommThread.h"
#include "framework/GameMessageBox.h"
#include "framework/skin/GameSkinManager.h"
#include "net/FileLog.h"
#include "net/PacketSocket.h"
#include "platform/skin/skin.h"
#include "platform/ui/uithread.h"
#include "platform/ui/window_stack.h"
#include "platform/win/process.h"
#include "tests/framework/FrameworkTestSupport.h"
#include "tests/framework/testgame/TestGame.h"
#include "tests/platform/ui/canvas.h"

namespace {

using tavo::ui::RunLoopUntil;

class GuiTest : public ::testing::Test {
protected:
    // Runs the UI loop for a while (nothing to wait for).
    static void Until(DWORD ms) {
        RunLoopUntil([] { return false; }, ms);
    }
    void SetUp() override {
        ASSERT_TRUE(tavo::ui::InitUi());
        tavo::ui::ClearQuitForTesting();
    }
    void TearDown() override {
        CGameApp::StopCommThread();
        tavo::ui::ClearQuitForTesting();
    }
};

// --- Views ---

// A table view as the base makes it (black background).
class CPlainTableView : public CGameTableView {
    DECLARE_DYNCREATE(CPlainTableView)
public:
    CPlainTableView() : CGameTableView(IDD_TEST_TABLE) {}
    void SetBitmap(HBITMAP b) { m_hBackground = b; }
    HBITMAP Scaled() const { return m_hScaledBackground; }
    void SetMode(int mode) { m_nCursorMode = mode; }
};
IMPLEMENT_DYNCREATE(CPlainTableView, CGameTableView)

TEST_F(GuiTest, TableViewKeepsItsSizeScalesItsBackgroundAndLiesBeyondItsPane) {
    CTestGameApp app;
    app.RunWithoutHall();
    ASSERT_TRUE(app.CreateMainWindow());
    auto* view = static_cast<CTestTableView*>(app.Frame()->GetTableView());
    ASSERT_NE(view, nullptr);
    // The one-pixel frame lies outside the pane (the splitter's border is 2 pixels).
    CRect r;
    view->GetWindowRect(&r);
    view->GetParent()->ScreenToClient(&r);
    EXPECT_EQ(r.left, 1);
    EXPECT_EQ(r.top, 1);
    const int w = view->GetViewWidth();
    const int h = view->GetViewHeight();
    EXPECT_GT(w, 0);
    view->SetBackgroundBitmap(CreateBitmap(4, 4, 1, 32, nullptr));
    view->SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(w + 10, h));
    const HBITMAP scaled = view->ScaledBackground();
    ASSERT_NE(scaled, nullptr);
    // A minimised window (0 wide) and the same size again change nothing.
    view->SendMessage(WM_SIZE, SIZE_MINIMIZED, MAKELPARAM(0, 0));
    view->SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(w + 10, h));
    EXPECT_EQ(view->GetViewWidth(), w + 10);
    EXPECT_EQ(view->ScaledBackground(), scaled);
    // The game timer tells the application whether a game runs.
    EXPECT_EQ(app.IsGameRunning(), 0);
    view->StartGameTimer();
    EXPECT_NE(app.IsGameRunning(), 0);
    view->StopGameTimer();
    EXPECT_EQ(app.IsGameRunning(), 0);
    // Hiding a view tells the skin library first.
    view->ShowView(SW_HIDE);
    EXPECT_TRUE(tavo::skin::StateOf(view->GetSafeHwnd()).hiding);
    app.Frame()->DestroyWindow();
}

TEST_F(GuiTest, TableViewBackgroundIsItsColourOrItsScaledPicture) {
    CCreateContext context;
    context.m_pNewViewClass = RUNTIME_CLASS(CPlainTableView);
    auto* frame = new CFrameWnd;
    ASSERT_TRUE(frame->Create(nullptr, "t", WS_POPUP | WS_VISIBLE, CRect(0, 0, 200, 100), nullptr,
                              nullptr, 0, &context));
    auto* view = static_cast<CPlainTableView*>(frame->GetDlgItem(AFX_IDW_PANE_FIRST));
    ASSERT_NE(view, nullptr);
    Canvas canvas(8, 8, 0xFFFFFF);
    const HDC dc = canvas.dc;
    CRect part(1, 1, 4, 4);
    view->DrawBackground(CDC::FromHandle(dc), &part);
    EXPECT_EQ(GetPixel(dc, 2, 2), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(dc, 5, 5), RGB(255, 255, 255));
    // With a picture, the rectangle comes from the picture scaled to the view.
    Canvas picture(8, 8, 0xFF0000);  // red
    SelectObject(picture.dc, picture.old);
    view->SetBitmap(picture.bmp);
    ASSERT_TRUE(view->ScaleBackground());
    view->DrawBackground(CDC::FromHandle(dc), &part);
    EXPECT_EQ(GetPixel(dc, 2, 2), RGB(255, 0, 0));
    view->SetBitmap(nullptr);  // the canvas keeps its own picture
    // The cursor of the mode; an unknown mode leaves it alone; the answer is always TRUE.
    view->SetMode(TABLE_CURSOR_HAND);
    EXPECT_TRUE(view->SendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(view->GetSafeHwnd()),
                                  MAKELPARAM(1, WM_MOUSEMOVE)));
    EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_HAND));
    view->SetMode(7);
    EXPECT_TRUE(view->SendMessage(WM_SETCURSOR, 0, 0));
    EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_HAND));
    frame->DestroyWindow();
}

// --- Message boxes ---

// A box that receives its count-down ticks at once and records what it shows.
class CTickedBox : public CGameMessageBox {
public:
    int ticks = 0;                   // posted as soon as the box is up
    UINT keyAtStart = 0;             // a key pressed as soon as the box is up
    std::vector<std::string> shown;  // the seconds shown after each tick
    BOOL cancelEnabled = TRUE;
    UINT closeState = 0;
    int textHeight = 0;
    int neededHeight = 0;

    BOOL OnInitDialog() override {
        const BOOL result = CGameMessageBox::OnInitDialog();
        cancelEnabled = GetDlgItem(IDCANCEL)->IsWindowEnabled();
        closeState = GetSystemMenu(FALSE)->GetMenuState(SC_CLOSE, MF_BYCOMMAND);
        CRect text;
        GetDlgItem(IDC_BOX_TEXT)->GetWindowRect(&text);
        textHeight = text.Height();
        // The height the text control asks for to show all its text.
        GetDlgItem(IDC_BOX_TEXT)->SendMessage(EM_REQUESTRESIZE);
        neededHeight = m_nRequestedHeight;
        for (int i = 0; i < ticks; ++i)
            PostMessage(WM_TIMER, IDT_BOX_COUNTDOWN);
        if (keyAtStart) GetDlgItem(IDOK)->PostMessage(WM_KEYDOWN, keyAtStart);
        return result;
    }

protected:
    afx_msg void OnTimer(UINT_PTR id) {
        CGameMessageBox::OnTimer(id);
        CString seconds;
        GetDlgItemText(IDC_BOX_SECONDS, seconds);
        shown.push_back(seconds.str());
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CTickedBox, CGameMessageBox)
ON_WM_TIMER()
END_MESSAGE_MAP()

TEST_F(GuiTest, AnUnansweredQuestionCancelsAfterItsCountDown) {
    CTestGameApp app;
    CTickedBox box;
    box.SetType(33);
    box.SetSeconds(5);
    box.SetText("?");
    box.ticks = 5;
    EXPECT_EQ(box.DoModal(), IDCANCEL);
    EXPECT_EQ(std::vector<std::string>(box.shown.begin(), box.shown.begin() + 4),
              (std::vector<std::string>{"4", "3", "2", "1"}));
    EXPECT_EQ(box.GetSeconds(), 0);
}

TEST_F(GuiTest, AnOkBoxAnswersOkAndCannotBeClosedOtherwise) {
    CTestGameApp app;
    CTickedBox box;
    box.SetType(0);
    box.SetSeconds(2);
    box.ticks = 2;
    EXPECT_EQ(box.DoModal(), IDOK);
    EXPECT_FALSE(box.cancelEnabled);
    EXPECT_TRUE(box.closeState & MF_GRAYED);
}

TEST_F(GuiTest, EnterAnswersOkAndSecondsOfZeroAreIgnored) {
    CTestGameApp app;
    CTickedBox box;
    box.SetType(33);
    box.SetSeconds(0);
    EXPECT_EQ(box.GetSeconds(), 10);
    box.keyAtStart = VK_RETURN;
    EXPECT_EQ(box.DoModal(), IDOK);
    EXPECT_TRUE(box.cancelEnabled);
}

TEST_F(GuiTest, ALongTextGrowsTheBoxByWhatItNeeds) {
    CTestGameApp app;
    CTickedBox box;
    box.SetType(0);
    box.SetText("一\r\n二\r\n三\r\n四\r\n五\r\n六\r\n七\r\n八\r\n九\r\n十");
    box.keyAtStart = VK_SPACE;
    EXPECT_EQ(box.DoModal(), IDOK);
    EXPECT_GT(box.GetExtraHeight(), 0);
    EXPECT_EQ(box.textHeight, box.neededHeight);
}

// A box shows all of a long text: it grows to hold the text, up to MESSAGE_BOX_SCREEN_SHARE of
// the screen's height, and what it cannot hold scrolls; a text past MESSAGE_BOX_TEXT_BYTES ends
// with a mark of the characters left out. (The box stayed 279 x 143 and showed the first hundred
// characters of a text of a thousand.)
TEST_F(GuiTest, ABoxShowsALongTextWholeAndScrollsWhatItCannotHold) {
    CTestGameApp app;
    auto repeated = [](const char* character, int n) {
        CString text;
        for (int i = 0; i < n; ++i)
            text += character;
        return text;
    };
    struct Seen {
        int height = 0;
        bool linesHidden = false;
        std::string shown;
    };
    auto show = [](const CString& text) {
        Seen seen;
        CGameMessageBox::SetShownHookForTesting(
            [](CGameMessageBox* box, void* out) {
                auto* s = static_cast<Seen*>(out);
                CRect window;
                box->GetWindowRect(&window);
                s->height = window.Height();
                CWnd* control = box->GetDlgItem(IDC_BOX_TEXT);
                SCROLLINFO bar{sizeof bar, SIF_RANGE | SIF_PAGE, 0, 0, 0, 0, 0};
                GetScrollInfo(control->GetSafeHwnd(), SB_VERT, &bar);
                s->linesHidden = bar.nMax + 1 > static_cast<int>(bar.nPage);
                std::string all(100000, '\0');
                control->SendMessage(EM_SETSEL, 0, -1);
                all.resize(static_cast<std::size_t>(
                    control->SendMessage(EM_GETSELTEXT, 0, reinterpret_cast<LPARAM>(all.data()))));
                s->shown = all;
                box->PostMessage(WM_COMMAND, IDOK);
            },
            &seen);
        CGameMessageBox box;
        box.SetText(text);
        EXPECT_EQ(box.DoModal(), IDOK);
        CGameMessageBox::SetShownHookForTesting(nullptr, nullptr);
        return seen;
    };
    CRect area;
    ASSERT_TRUE(SystemParametersInfo(SPI_GETWORKAREA, 0, &area, 0));
    const int bound = area.Height() * MESSAGE_BOX_SCREEN_SHARE / 100;
    const Seen one = show("短");
    CString mark;
    mark.Format("……（后面还有%d个字未显示）", 10000 - MESSAGE_BOX_TEXT_BYTES / 2);
    const struct {
        CString text;
        bool atBound;  // the box is as high as it may be, and its text scrolls
        CString shown;
    } cases[] = {
        {repeated("消", 150), false, repeated("消", 150)},
        {repeated("息", 1000), true, repeated("息", 1000)},
        {repeated("字", 10000), true, repeated("字", MESSAGE_BOX_TEXT_BYTES / 2) + mark},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.GetLength());
        const Seen seen = show(c.text);
        EXPECT_EQ(seen.shown, c.shown.str());
        EXPECT_GT(seen.height, one.height);
        EXPECT_EQ(seen.linesHidden, c.atBound);
        if (c.atBound) {
            EXPECT_EQ(seen.height, bound);
        } else {
            EXPECT_LT(seen.height, bound);
        }
    }
}

// A web address longer than the box's text is wide is not broken across lines: the box grows
// to hold it (the rules page's address broke as "...Tavo.ht" / "ml").
TEST_F(GuiTest, ALongAddressWidensTheBoxToHoldIt) {
    CTestGameApp app;
    const char* url = "http://127.0.0.1:33125/rules/Tavo.html?a=0123456789";
    CString text;
    text.Format("没有浏览器能打开网页，请在浏览器中打开：\r\n%s", url);
    struct Seen {
        int textWidth = 0;
        int urlWidth = 0;
    } seen;
    CGameMessageBox::SetShownHookForTesting(
        [](CGameMessageBox* box, void* out) {
            auto* s = static_cast<Seen*>(out);
            CRect r;
            box->GetDlgItem(IDC_BOX_TEXT)->GetClientRect(&r);
            s->textWidth = r.Width();
            CClientDC dc(box);
            CFont* old = dc.SelectObject(box->GetFont());
            const char* address = std::strstr(box->GetText().GetString(), "http");
            s->urlWidth = dc.GetTextExtent(address, static_cast<int>(std::strlen(address))).cx;
            dc.SelectObject(old);
            box->PostMessage(WM_COMMAND, IDOK);
        },
        &seen);
    CGameMessageBox box;
    box.SetText(text);
    box.SetOneButton(TRUE);
    EXPECT_EQ(box.DoModal(), IDOK);
    CGameMessageBox::SetShownHookForTesting(nullptr, nullptr);
    EXPECT_GT(box.GetExtraWidth(), 0);
    EXPECT_GT(seen.urlWidth, 0);
    EXPECT_GE(seen.textWidth, seen.urlWidth);
    // A short text keeps the box's width.
    CTickedBox plain;
    plain.SetText("短");
    plain.keyAtStart = VK_SPACE;
    EXPECT_EQ(plain.DoModal(), IDOK);
    EXPECT_EQ(plain.GetExtraWidth(), 0);
}

// A main window that counts the WM_CLOSE it gets.
class CCountingFrame : public CFrameWnd {
public:
    int closes = 0;

protected:
    afx_msg void OnClose() { ++closes; }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CCountingFrame, CFrameWnd)
ON_WM_CLOSE()
END_MESSAGE_MAP()

TEST_F(GuiTest, AModelessBoxClosesTheMainWindowWhenItGoes) {
    CTestGameApp app;
    auto* frame = new CCountingFrame;
    ASSERT_TRUE(frame->Create(nullptr, "main", WS_POPUP | WS_VISIBLE, CRect(0, 0, 300, 200)));
    app.m_pMainWnd = frame;
    HWND shown = nullptr;
    CGameMessageBox::SetShownHookForTesting(
        [](CGameMessageBox* box, void* out) {
            *static_cast<HWND*>(out) = box->GetSafeHwnd();
            box->PostMessage(WM_COMMAND, IDCANCEL);
        },
        &shown);
    int seconds = 30;
    app.MessageBoxModeless("断开", "确定", "取消", &seconds, 0x41, 16, 0, 0, 0);
    CGameMessageBox::SetShownHookForTesting(nullptr, nullptr);
    ASSERT_TRUE(RunLoopUntil([&] { return frame->closes == 1; }, 60000));
    EXPECT_FALSE(IsWindow(shown));
    app.m_pMainWnd = nullptr;
    frame->DestroyWindow();
}

// A box that the main window's running close destroys (with its owner, as a signal closes the
// client) asks for no close of its own, and its log line says that close ended it: it said the
// box closed the main window, and the demo named the box as the cause.
TEST_F(GuiTest, ABoxGoneByTheMainWindowsCloseAsksForNoClose) {
    CTestGameApp app;
    FileLogInit("Game", 0xA001D);
    const std::size_t logFrom = framework_test::TodayLog().size();
    auto* frame = new CCountingFrame;
    ASSERT_TRUE(frame->Create(nullptr, "main", WS_POPUP | WS_VISIBLE, CRect(0, 0, 300, 200)));
    app.m_pMainWnd = frame;
    int seconds = 30;
    app.MessageBoxModeless("维护", "确定", "取消", &seconds, 0x41, 0, 0, 0, 0);
    CGameModelessBox* box = CGameModelessBox::GetClientEndingBox();
    ASSERT_NE(box, nullptr);
    const HWND window = box->GetSafeHwnd();
    {
        tavo::ui::MainWindowClose running(frame->GetSafeHwnd());
        box->DestroyWindow();
    }
    tavo::ui::PumpPending();
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(frame->closes, 0);
    const std::string log = framework_test::TodayLog().substr(logFrom);
    EXPECT_NE(log.find("message box gone: its window went (1 text, the first: 维护); the main "
                       "window's close ends it"),
              std::string::npos)
        << log;
    app.m_pMainWnd = nullptr;
    frame->DestroyWindow();
    FileLogTerm();
}

// Table-ending texts, however many the server sends: one box at a time holds them (the latest
// MESSAGE_BOX_TEXTS_KEPT, below a mark of how many earlier ones it left out), its count-down
// leaves each text that joins at least that text's own seconds, and it closes the main window
// once, with a log line that says how it went. (Each text opened a box of its own at the same
// place: a hundred texts made a hundred boxes, and each box that ran out closed the client.)
// A box that only tells neither takes the texts nor counts as the one box.
TEST_F(GuiTest, TableEndingTextsShareOneBoxThatClosesTheClientOnce) {
    FreezeTickCountForTesting(true);  // the count-down moves by the test's clock only
    struct Case {
        const char* name;
        int answer;  // 0: none, the count-down runs out
        const char* how;
    } cases[] = {
        {"OK", IDOK, "answered 确定"},
        {"Cancel", IDCANCEL, "answered 取消"},
        {"count-down", 0, "its count-down ran out"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTestGameApp app;
        FileLogInit("Game", 0xA001D);
        const std::size_t logFrom = framework_test::TodayLog().size();
        auto* frame = new CCountingFrame;
        ASSERT_TRUE(frame->Create(nullptr, "main", WS_POPUP | WS_VISIBLE, CRect(0, 0, 300, 200)));
        app.m_pMainWnd = frame;
        // A box that only tells, up before the table ends.
        auto* telling = new CGameModelessBox;
        telling->SetText("只是告诉");
        telling->SetEndsClient(FALSE);
        telling->SetSeconds(1000);
        ASSERT_TRUE(telling->Create(IDD_GAME_MESSAGE_BOX, frame));
        struct Seen {
            std::vector<HWND> boxes;  // at each call of the hook
            std::vector<std::string> texts;
        } seen;
        CGameMessageBox::SetShownHookForTesting(
            [](CGameMessageBox* box, void* out) {
                auto* s = static_cast<Seen*>(out);
                s->boxes.push_back(box->GetSafeHwnd());
                s->texts.push_back(box->GetText().str());
            },
            &seen);
        auto send = [&](int i, int seconds) {
            CString text;
            text.Format("第%d条", i);
            app.MessageBoxModeless(text, "确定", "取消", &seconds, 0x41, 0, 0, 0, 0);
        };
        send(1, 30);
        CGameModelessBox* box = CGameModelessBox::GetClientEndingBox();
        ASSERT_NE(box, nullptr);
        const HWND window = box->GetSafeHwnd();
        EXPECT_NE(window, telling->GetSafeHwnd());
        auto secondsShown = [window] {
            char text[32] = {};
            ::GetDlgItemText(window, IDC_BOX_SECONDS, text, sizeof text);
            return std::string(text);
        };
        auto tick = [&] {
            const std::string before = secondsShown();
            AdvanceTickCountForTesting(1000);
            ::PostMessage(window, WM_NULL, 0, 0);
            return RunLoopUntil([&] { return !IsWindow(window) || secondsShown() != before; },
                                60000);
        };
        for (int i = 0; i < 20; ++i)
            ASSERT_TRUE(tick());
        EXPECT_EQ(secondsShown(), "10");
        for (int i = 2; i < 100; ++i)
            send(i, 5);  // less than is left: the count-down goes on
        EXPECT_EQ(secondsShown(), "10");
        send(100, 60);  // more: the last text gets its time
        EXPECT_EQ(secondsShown(), "60");
        EXPECT_EQ(seen.boxes, std::vector<HWND>(100, window));
        EXPECT_EQ(seen.texts.back(), "第100条");
        EXPECT_EQ(box->GetTexts().size(), static_cast<std::size_t>(MESSAGE_BOX_TEXTS_KEPT));
        EXPECT_EQ(box->GetTextsLeftOut(), 100 - MESSAGE_BOX_TEXTS_KEPT);
        // What the box shows: the mark, then the latest texts, the last one last.
        std::string shown(4096, '\0');
        ::SendDlgItemMessage(window, IDC_BOX_TEXT, EM_SETSEL, 0, -1);
        shown.resize(static_cast<std::size_t>(::SendDlgItemMessage(
            window, IDC_BOX_TEXT, EM_GETSELTEXT, 0, reinterpret_cast<LPARAM>(shown.data()))));
        EXPECT_EQ(shown.rfind("（另有较早的92条消息未显示）\r\r第93条\r\r第94条", 0), 0u) << shown;
        EXPECT_TRUE(shown.ends_with("第99条\r\r第100条")) << shown;
        if (c.answer) {
            ::PostMessage(window, WM_COMMAND, static_cast<WPARAM>(c.answer), 0);
        } else {
            for (int i = 0; i < 60 && IsWindow(window); ++i)
                ASSERT_TRUE(tick());
        }
        ASSERT_TRUE(RunLoopUntil([&] { return frame->closes > 0; }, 60000));
        tavo::ui::PumpPending();
        EXPECT_EQ(frame->closes, 1);
        EXPECT_FALSE(IsWindow(window));
        EXPECT_EQ(CGameModelessBox::GetClientEndingBox(), nullptr);
        const std::string log = framework_test::TodayLog().substr(logFrom);
        EXPECT_NE(
            log.find(std::string("message box gone: ") + c.how + " (100 texts, the first: 第1条)"),
            std::string::npos)
            << log;
        // A text after the box went opens a box again.
        send(101, 30);
        ASSERT_NE(CGameModelessBox::GetClientEndingBox(), nullptr);
        EXPECT_NE(CGameModelessBox::GetClientEndingBox()->GetSafeHwnd(), window);
        CGameMessageBox::SetShownHookForTesting(nullptr, nullptr);
        CGameModelessBox::GetClientEndingBox()->DestroyWindow();
        EXPECT_TRUE(IsWindow(telling->GetSafeHwnd()));
        telling->DestroyWindow();
        app.m_pMainWnd = nullptr;
        frame->DestroyWindow();
        FileLogTerm();
    }
    FreezeTickCountForTesting(false);
}

// A client-ending box and what it shows of its texts: a text longer than the box holds is shown
// from its start as the box opens (the player reads it from its first line), and a text that
// joins is shown, at the end, as it joins.
TEST_F(GuiTest, AClientEndingBoxOpensAtItsTextsStartAndShowsATextThatJoins) {
    CTestGameApp app;
    auto* frame = new CCountingFrame;
    ASSERT_TRUE(frame->Create(nullptr, "main", WS_POPUP | WS_VISIBLE, CRect(0, 0, 300, 200)));
    app.m_pMainWnd = frame;
    auto text = [](const char* first, const char* character) {
        CString t = first;
        for (int i = 0; i < 1000; ++i)
            t += character;
        return t;
    };
    int seconds = 30;
    app.MessageBoxModeless(text("开头", "息"), "确定", "取消", &seconds, 0x41, 0, 0, 0, 0);
    CGameModelessBox* box = CGameModelessBox::GetClientEndingBox();
    ASSERT_NE(box, nullptr);
    const HWND control = box->GetDlgItem(IDC_BOX_TEXT)->GetSafeHwnd();
    auto bar = [control] {
        SCROLLINFO info{sizeof info, SIF_ALL, 0, 0, 0, 0, 0};
        GetScrollInfo(control, SB_VERT, &info);
        return info;
    };
    SCROLLINFO opened = bar();
    ASSERT_GT(opened.nMax + 1, static_cast<int>(opened.nPage));  // it scrolls
    EXPECT_EQ(opened.nPos, 0);
    app.MessageBoxModeless(text("后来", "字"), "确定", "取消", &seconds, 0x41, 0, 0, 0, 0);
    const SCROLLINFO joined = bar();
    EXPECT_EQ(joined.nPos + static_cast<int>(joined.nPage), joined.nMax + 1);
    box->DestroyWindow();
    app.m_pMainWnd = nullptr;
    frame->DestroyWindow();
}

// A server repeating a table-ending text (every 20 seconds, each with its 30) kept the box, and
// the client at an ended table, up for ever: the box lives MESSAGE_BOX_LIFE_SECONDS at most,
// then closes the main window once.
TEST_F(GuiTest, AClientEndingBoxLivesItsBoundedLifeWhateverJoinsIt) {
    FreezeTickCountForTesting(true);  // the count-down moves by the test's clock only
    CTestGameApp app;
    auto* frame = new CCountingFrame;
    ASSERT_TRUE(frame->Create(nullptr, "main", WS_POPUP | WS_VISIBLE, CRect(0, 0, 300, 200)));
    app.m_pMainWnd = frame;
    int seconds = 30;
    app.MessageBoxModeless("第1条", "确定", "取消", &seconds, 0x41, 0, 0, 0, 0);
    CGameModelessBox* box = CGameModelessBox::GetClientEndingBox();
    ASSERT_NE(box, nullptr);
    const HWND window = box->GetSafeHwnd();
    int ticks = 0;
    while (IsWindow(window) && ticks < 10 * MESSAGE_BOX_LIFE_SECONDS) {
        if (ticks > 0 && ticks % 20 == 0) {
            seconds = 30;
            app.MessageBoxModeless("又一条", "确定", "取消", &seconds, 0x41, 0, 0, 0, 0);
        }
        char before[32] = {};
        ::GetDlgItemText(window, IDC_BOX_SECONDS, before, sizeof before);
        AdvanceTickCountForTesting(1000);
        ::PostMessage(window, WM_NULL, 0, 0);
        ASSERT_TRUE(RunLoopUntil(
            [&] {
                char now[32] = {};
                return !IsWindow(window) ||
                       (::GetDlgItemText(window, IDC_BOX_SECONDS, now, sizeof now),
                        std::string(now) != before);
            },
            60000));
        ++ticks;
    }
    EXPECT_EQ(ticks, MESSAGE_BOX_LIFE_SECONDS);
    ASSERT_TRUE(RunLoopUntil([&] { return frame->closes > 0; }, 60000));
    tavo::ui::PumpPending();
    EXPECT_EQ(frame->closes, 1);
    app.m_pMainWnd = nullptr;
    frame->DestroyWindow();
    FreezeTickCountForTesting(false);
}

TEST_F(GuiTest, TheModalWrapperWritesTheSecondsLeftBack) {
    // The count-down moves by the posted tick only (on a slow machine a second of the real
    // clock passed before the answer, and took a second more).
    FreezeTickCountForTesting(true);
    CTestGameApp app;
    CGameMessageBox::SetShownHookForTesting(
        [](CGameMessageBox* box, void*) {
            box->PostMessage(WM_TIMER, IDT_BOX_COUNTDOWN);
            box->PostMessage(WM_COMMAND, IDOK);
        },
        nullptr);
    int seconds = 5;
    EXPECT_EQ(CGameApp::MessageBoxModal("?", "是", "否", &seconds, 33, 0, 0, 1, 1), IDOK);
    EXPECT_EQ(seconds, 4);
    CGameMessageBox::SetShownHookForTesting(nullptr, nullptr);
    FreezeTickCountForTesting(false);
}

// --- The communication thread and its status window ---

// The status window lives on the communication thread: this thread reaches it through its
// handle (the platform's cross-thread calls), as the program does.
HWND StatusWnd() {
    CGameCommThread* thread = CGameApp::GetCommThread();
    return thread ? thread->GetStatusWnd() : nullptr;
}

// Its wait bar: the tick count may be read on any thread; the colours only once the
// communication thread has set them (before it signalled its start, or when a reskin sent to
// it returned) and before anything else changes them.
const CWaitBar& StatusBar() {
    return CGameApp::GetCommThread()->GetStatusDlg()->GetWaitBar();
}

std::string StatusText() {
    char text[256] = {};
    GetDlgItemText(StatusWnd(), IDC_STATUS_TEXT, text, sizeof(text));
    return text;
}

TEST_F(GuiTest, StatusTextsShowAndHideOnTheCommunicationThread) {
    CTestGameApp app;
    FileLogInit("Game", 0xA001D);
    // Before the thread exists nothing is posted (and nothing is lost).
    CGameApp::ShowStatus("none", TRUE);
    ASSERT_TRUE(CGameApp::StartCommThread());
    CGameApp::ShowStatus("正在连接游戏服务器......", TRUE);
    ASSERT_TRUE(RunLoopUntil(
        [] { return IsWindowVisible(StatusWnd()) && StatusText() == "正在连接游戏服务器......"; },
        10000));
    // Without a skin the wait bar has the default colours.
    EXPECT_EQ(StatusBar().GetStartColor(), 0x1A462Eu);
    CGameApp::ShowStatusFor("正在打开...", 20);
    ASSERT_TRUE(RunLoopUntil([] { return StatusText() == "正在打开..."; }, 60000));
    AdvanceTickCountForTesting(20000);
    ::PostMessage(StatusWnd(), WM_NULL, 0, 0);
    PostThreadMessage(CGameApp::GetCommThread()->m_nThreadID, WM_NULL, 0, 0);
    ASSERT_TRUE(RunLoopUntil([] { return !IsWindowVisible(StatusWnd()); }, 60000));
    // A text without a time keeps the window up past an earlier text's time.
    CGameApp::ShowStatusFor("a", 20);
    CGameApp::ShowStatus("again", TRUE);
    ASSERT_TRUE(RunLoopUntil([] { return StatusText() == "again"; }, 60000));
    AdvanceTickCountForTesting(20000);
    PostThreadMessage(CGameApp::GetCommThread()->m_nThreadID, WM_NULL, 0, 0);
    Until(100);
    EXPECT_TRUE(IsWindowVisible(StatusWnd()));
    CGameApp::ShowStatus(nullptr, FALSE);
    ASSERT_TRUE(RunLoopUntil([] { return !IsWindowVisible(StatusWnd()); }, 60000));
    // A packet before a target window is set is freed there (the leak checker would tell).
    auto* env = new PacketEnvelope{};
    auto* msg = new PacketMessage{};
    msg->data = new unsigned char[8];
    msg->length = 8;
    PostThreadMessage(CGameApp::GetCommThread()->m_nThreadID, WM_SOCKET_PACKET,
                      reinterpret_cast<WPARAM>(env), reinterpret_cast<LPARAM>(msg));
    // The thread ends within the wait (the log would say otherwise); a second stop does
    // nothing, and after it nothing is posted.
    CGameApp::StopCommThread();
    EXPECT_EQ(CGameApp::GetCommThread(), nullptr);
    CGameApp::StopCommThread();
    CGameApp::ShowStatus("after", TRUE);
    EXPECT_EQ(framework_test::TodayLog().find("did not end"), std::string::npos);
    FileLogTerm();
}

TEST_F(GuiTest, TheStatusShowsAndItsBarStepsWhileTheUiThreadSleeps) {
    CTestGameApp app;
    ASSERT_TRUE(CGameApp::StartCommThread());
    // The window exists once the thread has started.
    ASSERT_NE(StatusWnd(), nullptr);
    if (GetWindowThreadProcessId(StatusWnd(), nullptr) != CGameApp::GetCommThread()->m_nThreadID)
        GTEST_SKIP() << "the status window does not live on the communication thread";
    // This thread blocks without handling messages (as the connection step's sleep does)
    // until a watcher has seen the text and two steps of the bar.
    HANDLE seen = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    std::atomic<bool> sawText{false};
    std::atomic<LONG> stepsSeen{0};
    const DWORD start = GetTickCount();
    std::thread watcher([&] {
        const LONG before = StatusBar().GetTicks();
        while (!(sawText && stepsSeen >= 2) && GetTickCount() - start < 60000) {
            if (StatusText() == "正在连接游戏服务器......") sawText = true;
            stepsSeen = StatusBar().GetTicks() - before;
            ::Sleep(10);
        }
        SetEvent(seen);
    });
    CGameApp::ShowStatus("正在连接游戏服务器......", TRUE);
    EXPECT_EQ(WaitForSingleObject(seen, 90000), WAIT_OBJECT_0);
    watcher.join();
    CloseHandle(seen);
    EXPECT_TRUE(sawText);
    EXPECT_GE(stepsSeen.load(), 2);
}

// --- Web pages and sound folders ---

// The addresses handed to the browser: recorded by the thread that opens a page, read here
// under the lock.
class OpenedUrls {
public:
    OpenedUrls() {
        tavo::win::SetShellExecuteHookForTesting(
            [](const char* url, void* self) {
                auto* opened = static_cast<OpenedUrls*>(self);
                std::lock_guard lock(opened->m_mutex);
                opened->m_urls.push_back(url);
                return true;
            },
            this);
    }
    ~OpenedUrls() { tavo::win::SetShellExecuteHookForTesting(nullptr, nullptr); }
    std::vector<std::string> Get() {
        std::lock_guard lock(m_mutex);
        return m_urls;
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_urls;
};

TEST_F(GuiTest, WebPagesOpenOnTheirOwnThreadAndOnlyWebAddressesReachTheBrowser) {
    CTestGameApp app;
    ASSERT_TRUE(CGameApp::StartCommThread());
    app.RunWithoutHall();
    ASSERT_TRUE(app.CreateMainWindow());
    ASSERT_NE(StatusWnd(), nullptr);
    OpenedUrls opened;
    FileLogInit("Game", 0xA001D);
    const std::string url = "http://127.0.0.1:8080/rules/a-rather-long-page-name.html";
    app.OpenUrl(url.c_str());
    ASSERT_TRUE(RunLoopUntil([] { return StatusText().rfind("正在打开", 0) == 0; }, 60000));
    // The status shows the first 32 characters; the browser gets the whole address.
    EXPECT_EQ(StatusText(), "正在打开" + url.substr(0, 32) + "...");
    ASSERT_TRUE(RunLoopUntil([&] { return opened.Get().size() == 1; }, 60000));
    EXPECT_EQ(opened.Get()[0], url);
    // The frame hides the status once the page was opened.
    ASSERT_TRUE(RunLoopUntil([] { return !IsWindowVisible(StatusWnd()); }, 60000));
    app.OpenUrl("file:///etc/passwd");
    ASSERT_TRUE(RunLoopUntil(
        [] { return framework_test::TodayLog().find("not a web address") != std::string::npos; },
        10000));
    app.OpenUrl(("http://x/" + std::string(2000, 'a')).c_str());
    EXPECT_NE(framework_test::TodayLog().find("address of 2009 bytes not opened"),
              std::string::npos);
    Until(100);
    EXPECT_EQ(opened.Get().size(), 1u);
    FileLogTerm();
    app.Frame()->DestroyWindow();
}

TEST_F(GuiTest, SoundFoldersAreSortedByTheirFirstDigit) {
    CTestGameApp app;
    // The program's names are GBK; the platform's calls put them on the disk.
    const CString sound = CGameApp::GetExeDir() + "Sound\\";
    CreateDirectory(sound, nullptr);
    for (const char* folder : {"0男声", "01", "1女声", "2其他", "x"})
        CreateDirectory(sound + folder, nullptr);
    framework_test::WriteFile(framework_test::ProgramFolder() + "Sound/0file.wav", "");
    CStringList first, second;
    app.ListSoundDirs(first, second);
    std::vector<std::string> a, b;
    for (POSITION p = first.GetHeadPosition(); p;)
        a.push_back(first.GetNext(p).str());
    for (POSITION p = second.GetHeadPosition(); p;)
        b.push_back(second.GetNext(p).str());
    std::sort(a.begin(), a.end());
    EXPECT_EQ(a, (std::vector<std::string>{"01", "0男声"}));
    EXPECT_EQ(b, std::vector<std::string>{"1女声"});
}

// --- Skins through the frame ---

TEST_F(GuiTest, TheSkinMenuSwitchesSkinsAndReskinsTheStatusWindow) {
    using framework_test::ProgramFolder;
    std::filesystem::remove_all(ProgramFolder() + "skins");
    // The first skin has no "CommColors"; the second has its own wait-bar colours.
    framework_test::WriteFile(ProgramFolder() + "skins/skin1/skin.ini", "[SKIN]\nName=一\n");
    framework_test::WriteFile(ProgramFolder() + "skins/skin2/skin.ini",
                              "[SKIN]\nName=二\n[CommColors]\nWaitBarfg=10 20 30\n");
    CTestGameApp app;
    app.GetSkinManager()->Load();
    ASSERT_TRUE(CGameApp::StartCommThread());
    app.RunWithoutHall();
    ASSERT_TRUE(app.CreateMainWindow());
    CTestFrame* frame = app.Frame();
    CGameSkinManager* skins = app.GetSkinManager();
    ASSERT_NE(StatusWnd(), nullptr);
    EXPECT_EQ(StatusBar().GetStartColor(), 0x1A462Eu);
    auto wake = [&](DWORD ms) {
        AdvanceTickCountForTesting(ms);
        frame->PostMessage(WM_NULL);
    };
    // The active skin, a command above the 64 skins: nothing happens.
    frame->SendMessage(WM_GAME_SKIN_COMMAND, 20001);
    frame->SendMessage(WM_GAME_SKIN_COMMAND, 20065);
    EXPECT_FALSE(frame->IsIconic());
    EXPECT_TRUE(skins->m_strPending.IsEmpty());
    // The second skin: the frame is minimised, then the skin is applied and the frame restored.
    frame->SendMessage(WM_GAME_SKIN_COMMAND, 20002);
    EXPECT_TRUE(frame->IsIconic());
    EXPECT_STREQ(skins->m_strPending, skins->m_skins[1]);
    wake(1);
    ASSERT_TRUE(RunLoopUntil([&] { return skins->IsCurrent(skins->m_skins[1]); }, 60000));
    EXPECT_FALSE(frame->IsIconic());
    EXPECT_NE(tavo::skin::ActiveSkin().find("skin2"), std::string::npos);
    EXPECT_NE(framework_test::ReadFile(ProgramFolder() + "Tavo.ini").find("skin2"),
              std::string::npos);
    // The skin was sent to the status window, which took its colours before the send returned.
    EXPECT_EQ(StatusBar().GetStartColor(), RGB(10, 20, 30));
    // The skin menu, from outside the program's windows: the chosen skin is posted.
    tavo::ui::SetPopupChooserForTesting([](HMENU) -> UINT { return 20001; });
    const RECT button{0, 0, 20, 20};
    EXPECT_EQ(frame->SendMessage(WM_GAME_SHOW_SKIN_MENU, reinterpret_cast<WPARAM>(&button)), 1);
    tavo::ui::SetPopupChooserForTesting(nullptr);
    // The posted choice minimises the frame and sets the switch's timer, which may have
    // switched and restored it by the time the loop looks: either state proves the choice.
    ASSERT_TRUE(RunLoopUntil(
        [&] { return frame->IsIconic() || skins->IsCurrent(skins->m_skins[0]); }, 60000));
    wake(1);
    ASSERT_TRUE(RunLoopUntil([&] { return skins->IsCurrent(skins->m_skins[0]); }, 60000));
    // "更多皮肤..." opens the skin page in the browser.
    OpenedUrls opened;
    frame->SendMessage(WM_GAME_SKIN_COMMAND, 20000);
    ASSERT_TRUE(RunLoopUntil([&] { return !opened.Get().empty(); }, 60000));
    EXPECT_NE(opened.Get()[0].find("skin/Tavo/"), std::string::npos) << opened.Get()[0];
    frame->DestroyWindow();
    skins->Unload();
}

}  // namespace
