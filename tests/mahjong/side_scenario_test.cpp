// The side panes and the leave vote at a table of the local server where two clients and two of
// the server's robots play: the client of user 1001 in the test's process (its clock driven by
// the test), the client of user 1002 and, later, the looker 1005 as programs of their own
// (tavo-sideclient, told what to do on their input, reporting on their output). One scenario,
// the start-up paid once: the chat between the clients, the operate commands, two hands played
// by auto-play and the score board after them, a looker entering then and asking to see the
// tiles, and two leave votes, one refused and one granted. Screenshots of the side panes and of
// the leave-vote windows are written under build/.../screenshots/.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "framework/SeeCardsRequestDlg.h"
#include "mahjong/GameDialogs.h"
#include "mahjong/LeaveVote.h"
#include "mahjong/MJGameFrameWnd.h"
#include "mahjong/MJGameTableView.h"
#include "mahjong/MJOperateView.h"
#include "mahjong/scene/JpegFile.h"
#include "platform/ui/uithread.h"
#include "platform/win/files.h"
#include "platform/win/process.h"
#include "tests/framework/ClientFixture.h"
#include "tests/framework/FrameworkTestSupport.h"
#include "tests/mahjong/MahjongTestSupport.h"

namespace {

namespace fs = std::filesystem;

// The last guard of every wait for a program's line or the own client's state: each wait ends on
// its event, which on a loaded two-core machine can take tens of seconds (the other programs
// are sanitizer builds).
constexpr int kGuardMs = 120000;

class SideScenarioTest : public ClientTest {
protected:
    static void SetUpTestSuite() {
        // A program that ended must not end the test when it is written to.
        signal(SIGPIPE, SIG_IGN);
        ClientTest::SetUpTestSuite();
    }
    void SetUp() override {
        ClientTest::SetUp();
        mj_test::UseArt();
        std::memset(g_anExitRequests, 0, sizeof(g_anExitRequests));
        EndLeaveVotes();
    }
    void TearDown() override {
        CExitRequestDlg::SetShownHookForTesting(nullptr, nullptr);
        tavo::win::SetShellExecuteHookForTesting(nullptr, nullptr);
        // The programs end when told; the SIGTERM of Stop closes one that did not.
        for (ChildProcess* child : {&second, &looker}) {
            child->WriteLine("exit");
            child->Stop();
        }
        mj_test::EndGame(game);
        ClientTest::TearDown();
    }

    // The local server with robots on chairs 2 and 3, the web pages and the hall.
    bool StartTable() {
        const std::string tables = DefaultTables();
        files.Write("tables.ini", tables);
        const int port = server.StartListening(
            {TAVO_DEVSERVER_PATH, "--tables", files / "tables.ini", "--robot-chairs", "2,3",
             "--robot-delay", "100", "--claim-seconds", "3", "--turn-seconds", "8", "--deal-ms",
             "1000", "--seed", "7"});
        if (!port) return false;
        ToolSetup setup;
        setup.tables = tables;
        setup.serverPort = port;
        setup.users = {"1001", "1002", "1005"};
        return StartTools(setup);
    }
    // A client program for the user, in a program folder of its own (the art linked in).
    bool StartProgram(ChildProcess& child, int userId) {
        const fs::path folder = files / ("client" + std::to_string(userId));
        fs::create_directories(folder);
        const fs::path art = TAVO_ART_DIR;
        std::error_code ignored;
        for (const char* name : {"skins", "sound"})
            fs::create_directory_symlink(art / name, folder / name, ignored);
        fs::copy_file(art / "Tavo.ini", folder / "Tavo.ini", ignored);
        setenv("TAVO_PROGRAM_DIR", folder.c_str(), 1);
        const bool started = child.Start({TAVO_SIDECLIENT_PATH, CommandLineOf(userId)});
        unsetenv("TAVO_PROGRAM_DIR");
        return started && Expect(child, "entered");
    }
    // Runs the own client (its clock 500 ms further on every step) until a line of the program
    // holds text; false after the bound.
    bool Expect(ChildProcess& child, const std::string& text, int timeoutMs = kGuardMs) {
        timeoutMs = WithinTestLimit(timeoutMs);
        const DWORD start = GetRealTicks();
        for (;;) {
            for (std::string line = child.ReadLine(0); !line.empty(); line = child.ReadLine(0)) {
                seen.push_back(line);
                if (line.find(text) != std::string::npos) return true;
            }
            if (GetRealTicks() - start > static_cast<DWORD>(timeoutMs)) return false;
            Step();
        }
    }
    // The answer line of a command to a program.
    std::string Ask(ChildProcess& child, const std::string& command, const std::string& answer) {
        child.WriteLine(command);
        const DWORD start = GetRealTicks();
        while (GetRealTicks() - start < static_cast<DWORD>(WithinTestLimit(kGuardMs))) {
            for (std::string line = child.ReadLine(0); !line.empty(); line = child.ReadLine(0)) {
                seen.push_back(line);
                if (line.rfind(answer, 0) == 0) return line;
            }
            Step();
        }
        return "";
    }
    // One step of the own client: its clock on by 500 ms, what is due handled.
    void Step() {
        AdvanceTickCountForTesting(500);
        tavo::ui::RunLoopUntil([] { return false; }, 20);
    }
    // Runs the own client until done() or the bound.
    bool Run(const std::function<bool()>& done, int timeoutMs = kGuardMs) {
        timeoutMs = WithinTestLimit(timeoutMs);
        const DWORD start = GetRealTicks();
        while (!done()) {
            if (GetRealTicks() - start > static_cast<DWORD>(timeoutMs)) return false;
            Step();
        }
        return true;
    }
    static DWORD GetRealTicks() {
        timespec t{};
        clock_gettime(CLOCK_MONOTONIC, &t);
        return static_cast<DWORD>(t.tv_sec * 1000 + t.tv_nsec / 1000000);
    }
    bool EnterGame(int userId) {
        game = std::make_unique<mj_test::TestGameApp>();
        game->SetCommandLine(CommandLineOf(userId));
        if (!game->InitInstance()) return false;
        return Until([this] {
            auto* view = GameFrame() ? dynamic_cast<CMJGameTableView2*>(GameFrame()->GetTableView())
                                     : nullptr;
            return view && view->IsStarted();
        });
    }
    CGameFrameEx* GameFrame() const {
        return game ? dynamic_cast<CGameFrameEx*>(game->m_pMainWnd) : nullptr;
    }
    CMJGameEx* Scene() const { return game->GetGame(); }
    CChatView* Chat() const { return dynamic_cast<CChatView*>(GameFrame()->GetChatView()); }
    CAdvertBetViewEx* Board() const {
        return dynamic_cast<CAdvertBetViewEx*>(GameFrame()->GetAdvertView());
    }
    bool ChatHas(const std::string& text) const {
        CChatRichEdit& log = Chat()->GetLog();
        log.SetSel(0, -1);
        return log.GetSelText().Find(text.c_str()) >= 0;
    }

public:
    void Screenshot(const std::string& name) {
        const std::string dir = std::string(TAVO_BINARY_DIR) + "/screenshots";
        fs::create_directories(dir);
        tavo::ui::RunLoopUntil([] { return false; }, 300);
        EXPECT_EQ(JpegFile::SaveScreenToJpeg(FromDiskPath(dir + "/" + name + ".jpg").c_str(), 90),
                  1)
            << name;
    }

protected:
    // Plays a hand: both clients press start and play by auto-play until the result.
    void Note(const char* what) {
        static const DWORD start = GetRealTicks();
        std::fprintf(stderr, "scenario %6.1f s: %s\n", (GetRealTicks() - start) / 1000.0, what);
    }
    void PlayHand(int hand) {
        Note("a hand starts");
        ASSERT_EQ(Ask(second, "start", "ok"), "ok");
        Scene()->OnStart();
        ASSERT_TRUE(Run([&] { return game->GetGameData()->IsHandRunning() != 0; })) << hand;
        ASSERT_EQ(Ask(second, "auto", "ok"), "ok");
        if (Scene()->m_nAutoPlay < 3) Scene()->ToggleAutoPlay();
        Note("the hand runs");
        ASSERT_TRUE(Run([&] { return Scene()->m_pResultDlg != nullptr; }, 240000)) << hand;
        Note("the result");
        ASSERT_TRUE(Expect(second, "result")) << hand;
        Note("the second's result");
        Scene()->m_pResultDlg->SendMessage(WM_COMMAND, IDOK);
        ASSERT_EQ(Ask(second, "close-result", "ok"), "ok");
    }

    std::unique_ptr<mj_test::TestGameApp> game;
    ChildProcess second, looker;
    std::vector<std::string> seen;  // every line the programs wrote
};

// The caption of the first window other than the main one that becomes active during a modal
// loop, which is then answered with IDCANCEL (a thread timer of the test).
std::string g_modalCaption;
HWND g_mainWindow = nullptr;

void CALLBACK AnswerModal(HWND, UINT, UINT_PTR id, DWORD) {
    CWnd* active = CWnd::GetActiveWindow();
    if (!active || active->GetSafeHwnd() == g_mainWindow) return;
    CString text;
    active->GetWindowText(text);
    ::KillTimer(nullptr, id);
    g_modalCaption = text.GetString();
    active->PostMessage(WM_COMMAND, IDCANCEL);
}

// The leave request of the own client: a screenshot once it shows, then the reason and the ask.
SideScenarioTest* g_test = nullptr;
HWND g_requestDialog = nullptr;

void CALLBACK AskLeave(HWND, UINT, UINT_PTR id, DWORD) {
    ::KillTimer(nullptr, id);
    g_test->Screenshot("leave_request_dialog");
    ::SetDlgItemText(g_requestDialog, static_cast<int>(IDC_EXIT_REASON), "有急事，先走一步");
    ::PostMessage(g_requestDialog, WM_COMMAND, IDC_EXIT_ASK, 0);
}

TEST_F(SideScenarioTest, TwoClientsAndTwoRobots) {
    ASSERT_TRUE(StartTable());
    ASSERT_TRUE(EnterGame(1001));
    ASSERT_TRUE(StartProgram(second, 1002));
    ASSERT_EQ(Ask(second, "fast 500", "ok"), "ok");
    Note("both clients at the table");

    // ---- The chat: the input's limit, the throttle, the bubbles on both tables ----
    CChatView* chat = Chat();
    CComboBox& input = chat->GetInputBox();
    std::string dragons;
    for (int i = 0; i < 30; ++i)
        dragons += "龙";
    input.SetWindowText(dragons.c_str());
    chat->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_CHAT_INPUT, CBN_EDITCHANGE),
                      reinterpret_cast<LPARAM>(input.GetSafeHwnd()));
    const std::string typed = dragons.substr(0, 42);
    chat->SendInputText();
    EXPECT_TRUE(ChatHas(" 我说: " + typed));
    ASSERT_NE(Scene()->m_apBubble[3], nullptr);
    EXPECT_TRUE(Scene()->m_apBubble[3]->IsVisible());
    // Too soon: the line stays in the box and goes out 2 seconds later.
    input.SetWindowText("第二句");
    chat->SendInputText();
    CString left;
    input.GetWindowText(left);
    EXPECT_EQ(left, "第二句");
    AdvanceTickCountForTesting(2000);
    chat->SendInputText();
    ASSERT_TRUE(Expect(second, "东风客说: " + typed));
    ASSERT_TRUE(Expect(second, "东风客说: 第二句"));
    // The own seat is position 2 on the other table.
    EXPECT_EQ(Ask(second, "bubbles", "bubbles"), "bubbles 0 0 1 0");
    ASSERT_EQ(Ask(second, "say 大家好<>，开始吧", "ok"), "ok");
    ASSERT_TRUE(Run([&] { return ChatHas("南山松[老松]说: 大家好，开始吧"); }));
    EXPECT_TRUE(Scene()->m_apBubble[0]->IsVisible());
    Note("the chat");

    // ---- The operate commands ----
    std::string opened;
    tavo::win::SetShellExecuteHookForTesting(
        [](const char* url, void* out) {
            *static_cast<std::string*>(out) = url;
            return true;
        },
        &opened);
    CMJOperateView* operate = GameFrame()->GetOperateView();
    operate->SendMessage(WM_COMMAND, IDC_OPERATE_RULES);
    ASSERT_TRUE(Run([&] { return !opened.empty(); }));
    EXPECT_EQ(opened, std::string(game->GetRulesUrl().GetString()));
    g_modalCaption.clear();
    g_mainWindow = GameFrame()->GetSafeHwnd();
    const UINT_PTR timer = ::SetTimer(nullptr, 0, 10, AnswerModal);
    operate->SendMessage(WM_COMMAND, IDC_OPERATE_SETTINGS);
    ::KillTimer(nullptr, timer);
    EXPECT_EQ(g_modalCaption, "设置");
    operate->SendMessage(WM_COMMAND, IDC_OPERATE_SPARE);
    EXPECT_TRUE(IsWindow(GameFrame()->GetSafeHwnd()));

    // ---- Two hands, then the score board ----
    PlayHand(1);
    PlayHand(2);
    Note("two hands");
    CColumnListCtrl& list = Board()->GetScoreList();
    ASSERT_EQ(list.GetHeaderCtrl()->GetItemCount(), 4);
    EXPECT_EQ(Board()->GetTotal(0), Board()->GetRingScore(0, 1) + Board()->GetRingScore(0, 2));
    EXPECT_EQ(std::string(list.GetItemText(list.FindItemByData(1001), 1).GetString()),
              std::to_string(Board()->GetTotal(0)));
    const std::string board = Ask(second, "board", "board");
    char own[64];
    std::snprintf(own, sizeof own, "board 第2局 第1局 | %d %d %d %d", Board()->GetTotal(0),
                  Board()->GetTotal(1), Board()->GetTotal(2), Board()->GetTotal(3));
    EXPECT_EQ(board, own);
    // The board for the screenshot: the pointer over its tab.
    const int h = Board()->GetTabHeight();
    Board()->SendMessage(
        WM_MOUSEMOVE, 0,
        MAKELPARAM(h + Board()->GetTabWidth(0) + Board()->GetTabWidth(1) / 2, h / 2));
    GameFrame()->SetWindowPos(&CWnd::wndTop, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    Screenshot("side_panes_after_two_hands");

    // ---- The third hand: a looker enters and asks to see the tiles ----
    ASSERT_EQ(Ask(second, "start", "ok"), "ok");
    Scene()->OnStart();
    ASSERT_TRUE(Run([&] { return game->GetGameData()->IsHandRunning() != 0; }));
    ASSERT_TRUE(StartProgram(looker, 1005));
    EXPECT_EQ(Ask(looker, "board", "board"), own);
    ASSERT_EQ(Ask(looker, "fast 500", "ok"), "ok");
    EXPECT_EQ(Ask(looker, "faces 3", "faces"), "faces 3 0");
    ASSERT_EQ(Ask(looker, "ask-tiles", "ok"), "ok");
    CGamePlayerView* players = GameFrame()->GetPlayerView();
    // The answers are clicked in the looker's popup (one at a time: its next ask waits for the
    // answer of the last).
    const auto answer = [&](UINT label) {
        CSlidePopupDlg* popup = nullptr;
        if (!Run([&] {
                return (popup = players->GetPopup(IDD_SEE_TILES_REQUEST, 1005)) != nullptr;
            }))
            return false;
        popup->SendMessage(WM_COMMAND, label);
        return true;
    };
    ASSERT_TRUE(Run([&] { return CSlidePopupDlg::GetOpenCount() > 0; }));
    Screenshot("see_tiles_request");
    ASSERT_TRUE(answer(IDC_SEE_TILES_REFUSE));
    ASSERT_TRUE(Run([&] { return ChatHas(" 东风客禁止看客甲看牌 "); }));
    ASSERT_TRUE(Expect(looker, "东风客禁止看客甲看牌"));
    EXPECT_EQ(Ask(looker, "faces 3", "faces"), "faces 3 0");
    ASSERT_TRUE(Run([&] { return CSlidePopupDlg::GetOpenCount() == 0; }));
    ASSERT_EQ(Ask(looker, "ask-tiles", "ok"), "ok");
    ASSERT_TRUE(answer(IDC_SEE_TILES_ALLOW));
    ASSERT_TRUE(Run([&] { return ChatHas(" 东风客允许看客甲看牌 "); }));
    ASSERT_TRUE(Expect(looker, "东风客允许看客甲看牌"));
    // The looker's table shows the player's tiles.
    ASSERT_TRUE(Run([&] {
        const std::string faces = Ask(looker, "faces 3", "faces");
        return faces != "faces 3 0" && !faces.empty();
    }));
    Screenshot("looker_sees_the_tiles");
    Note("the looker");

    // ---- A leave vote refused: the second player asks, the own client refuses ----
    GameFrame()->SetWindowPos(&CWnd::wndTop, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    ASSERT_EQ(Ask(second, "ask-leave 家里来客人了", "ok"), "ok");
    ASSERT_TRUE(Run([&] { return ChatHas(" 南山松请求退出 "); }));
    // The popup rises (a move per tick), then stays.
    for (int i = 0; i < 30; ++i)
        Step();
    Screenshot("leave_request_popup");
    players->SendMessage(WM_GAME_EXIT_VOTE_ANSWER, 1002, 0);
    EXPECT_TRUE(ChatHas(" 东风客拒绝南山松的退出请求 "));
    ASSERT_TRUE(Expect(second, "东风客拒绝南山松的退出请求"));
    EXPECT_TRUE(game->GetGameData()->IsHandRunning());
    Note("the refused vote");

    // ---- A leave vote granted: the own client asks, the second player agrees ----
    g_test = this;
    CExitRequestDlg::SetShownHookForTesting(
        [](CExitRequestDlg* dialog, void*) {
            g_requestDialog = dialog->GetSafeHwnd();
            ::SetTimer(nullptr, 0, 200, AskLeave);
        },
        nullptr);
    EXPECT_TRUE(IsWindow(GameFrame()->GetSafeHwnd()));
    GameFrame()->SendMessage(WM_CLOSE);
    EXPECT_EQ(g_anExitRequests[0], 1);
    EXPECT_TRUE(ChatHas(" 东风客请求退出 "));
    ASSERT_TRUE(Expect(second, "东风客请求退出"));
    ASSERT_EQ(Ask(second, "vote 1001 1", "ok"), "ok");
    ASSERT_TRUE(Expect(second, "南山松答应东风客的退出请求"));
    ASSERT_TRUE(Run([&] { return ChatHas(" 南山松答应东风客的退出请求 "); }));
    // Everyone agreed: the session ends for the whole table.
    ASSERT_TRUE(Run([&] { return !boxTexts.empty(); }));
    EXPECT_NE(boxTexts.back().find("东风客 已经离开，游戏结束。"), std::string::npos);
    Note("the granted vote");

    // ---- Leaving the table with the operate pane's button ----
    AnswerBox(IDOK);
    const HWND frame = GameFrame()->GetSafeHwnd();
    operate->SendMessage(WM_COMMAND, IDC_OPERATE_CLOSE);
    ASSERT_TRUE(Run([frame] { return !IsWindow(frame); }));
    tavo::ui::ClearQuitForTesting();
    Note("left");
    // The popups left up go after their time, their main window gone.
    EXPECT_TRUE(Run([] { return CSlidePopupDlg::GetOpenCount() == 0; }));
}

}  // namespace
