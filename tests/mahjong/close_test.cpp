// The table's window closes once, whatever closes it and in whatever order: the client in the
// test's process, in a running hand of the in-process server, is closed as the leave button
// closes it (the leave-request dialog comes up), and while that question is up another close
// comes: a box going (a posted WM_CLOSE), the connection lost and its box going, Ctrl-C once or
// twice, SIGTERM, the main window destroyed by another program, a stall report that destroys
// the window. Each time one question shows, the hall gets one exit record and the server at
// most one leave. A menu up as the table ends (the player list's) goes without the client.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "framework/GameChatView.h"
#include "framework/GameMessageBox.h"
#include "framework/GamePlayerView.h"
#include "mahjong/GameDialogs.h"
#include "mahjong/LeaveVote.h"
#include "mahjong/MJGameFrameWnd.h"
#include "mahjong/MJGameTableView.h"
#include "mahjong/MJOperateView.h"
#include "mahjong/scene/MJGameEx.h"
#include "mahjong/wire/MahjongWire.h"
#include "platform/ui/uithread.h"
#include "platform/win/gbk.h"
#include "tests/framework/ClientFixture.h"
#include "tests/mahjong/LocalServer.h"
#include "tests/mahjong/MahjongTestSupport.h"
#include "tests/platform/ui/x_input.h"
#include "tests/platform/ui/x_stacking.h"

namespace {

int Count(const std::string& text, const std::string& part) {
    int n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// Each line stands in the log once.
void ExpectEachOnce(const std::string& log, std::initializer_list<const char*> lines) {
    for (const char* line : lines)
        EXPECT_EQ(Count(log, line), 1) << line << "\n" << log;
}

// Standard error written to a file while it lives, readable meanwhile (the signal closes say
// there what they did); what it took is written to the real standard error at its end.
class StderrTap {
public:
    StderrTap() {
        std::fflush(stderr);
        char name[] = "/tmp/tavo-close-stderr-XXXXXX";
        fd_ = mkstemp(name);
        path_ = name;
        saved_ = dup(2);
        dup2(fd_, 2);
    }
    ~StderrTap() {
        const std::string text = Text();
        dup2(saved_, 2);
        close(saved_);
        close(fd_);
        unlink(path_.c_str());
        std::fputs(text.c_str(), stderr);
    }
    std::string Text() const {
        std::fflush(stderr);
        std::ifstream in(path_);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }

private:
    int fd_ = -1, saved_ = -1;
    std::string path_;
};

// What the test does while the question is up: each step once its condition holds, in order,
// looked at by a thread timer of the test that ticks in whatever loop runs (the question's).
struct Step {
    const char* what;  // what the step waits for
    std::function<bool()> when;
    std::function<void()> act;
};
std::vector<Step> g_steps;
std::size_t g_nextStep = 0;

// A test's time: its waits end by it, and once it has run out the timer gives up (below). It is
// well inside ctest's limit of a case, with the client's start and end around it.
constexpr long kTestMs = 80000;
long NowMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}
long g_deadlineMs = 0;
bool g_gaveUp = false;
std::function<std::string()> g_seen;  // what the test sees, for the failure's message

// Runs the steps that are due. Once the test's time has run out (a step never came, or a loop
// of the client never ended), it fails with what it waited for and what it saw, and ends every
// loop of the client (a close that cannot be refused), so that the test ends instead of
// running into ctest's limit.
void CALLBACK RunSteps(HWND, UINT, UINT_PTR, DWORD) {
    while (!g_gaveUp && g_nextStep < g_steps.size() && g_steps[g_nextStep].when()) {
        const Step step = g_steps[g_nextStep++];
        step.act();
    }
    if (g_gaveUp || NowMs() < g_deadlineMs) return;
    g_gaveUp = true;
    ADD_FAILURE() << "the test's time ran out waiting for "
                  << (g_nextStep < g_steps.size() ? g_steps[g_nextStep].what
                                                  : "the client's loops to end")
                  << "; seen: " << (g_seen ? g_seen() : "");
    tavo::ui::CloseUnasked("the test's time ran out");
}

class CloseTest : public ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        mj_test::UseArt();
        std::memset(g_anExitRequests, 0, sizeof(g_anExitRequests));
        CExitRequestDlg::SetShownHookForTesting(
            [](CExitRequestDlg* dialog, void* self) {
                auto* test = static_cast<CloseTest*>(self);
                test->question = dialog->GetSafeHwnd();
                if (++test->questions == 1) {
                    if (test->onQuestion) test->onQuestion();
                } else {
                    // A second question over the first (the fault mended here): it is
                    // answered, so that the test ends rather than waits.
                    dialog->PostMessage(WM_COMMAND, IDOK);
                }
            },
            this);
        g_steps.clear();
        g_nextStep = 0;
        g_deadlineMs = NowMs() + kTestMs;
        g_gaveUp = false;
        g_seen = [this] { return Seen(); };
        stepTimer = ::SetTimer(nullptr, 0, 10, RunSteps);
        ASSERT_TRUE(local.Start(DefaultTables()));
    }
    void TearDown() override {
        ::KillTimer(nullptr, stepTimer);
        g_steps.clear();
        g_seen = nullptr;
        CExitRequestDlg::SetShownHookForTesting(nullptr, nullptr);
        tavo::ui::SetMessageBoxShownHookForTesting(nullptr, nullptr);
        mj_test::EndGame(game);
        tavo::ui::ClearQuitForTesting();
        ClientTest::TearDown();
        local.Stop();
    }
    // The own client at the table, its hand running: closing it asks. held: the client holds
    // the hand too (the enter's reply brings its record), so that the hand's result ends it.
    bool EnterRunningHand(bool held = false) {
        if (held) {
            local.SetGameRecord(mj_test::Encode(mj_test::RunningRecord()));
            if (local.Command("hand 0 start").rfind("ok", 0) != 0) return false;
        }
        ToolSetup setup;
        setup.serverPort = local.Port();
        if (!StartTools(setup)) return false;
        game = std::make_unique<mj_test::TestGameApp>();
        game->SetCommandLine(CommandLineOf(1001));
        if (!game->InitInstance()) return false;
        if (!Until([this] {
                auto* view = GameFrame()
                                 ? dynamic_cast<CMJGameTableView2*>(GameFrame()->GetTableView())
                                 : nullptr;
                return view && view->IsStarted();
            }))
            return false;
        frame = GameFrame()->GetSafeHwnd();
        if (held) return Until([this] { return game->GetGame()->IsPlaying() != 0; });
        return local.Command("hand 0 start").rfind("ok", 0) == 0;
    }
    CGameFrameEx* GameFrame() const {
        return game ? dynamic_cast<CGameFrameEx*>(game->m_pMainWnd) : nullptr;
    }
    // The server's stall report, as the communication thread hands it to the frame.
    void PushStallReport() {
        auto* envelope = new PacketEnvelope{};
        envelope->connectionId = game->GetConnection()->GetId();
        envelope->messageId = 7;
        auto* message = new PacketMessage{};
        message->header.id = mjwire::GR_REPORT_STALL;
        ::PostMessage(frame, WM_SOCKET_PACKET, reinterpret_cast<WPARAM>(envelope),
                      reinterpret_cast<LPARAM>(message));
    }
    // The running hand ends at the server, which pushes its result.
    void EndTheHand() {
        const int hand = game->GetGameData()->GetHandNumber();
        EXPECT_EQ(local.Command("hand 0 end").rfind("ok", 0), 0u);
        EXPECT_EQ(local
                      .Command("notify 0 raw " + std::to_string(mjwire::GN_GAME_RESULT) + " " +
                               mj_test::Hex(mj_test::ResultOfHand(hand)))
                      .rfind("ok", 0),
                  0u);
    }
    // A table-ending text of the server's: its count-down box.
    // (Its count-down outlasts the test's time: the box goes when the test moves the clock.)
    void ShowTableEndingBox(const char* text) {
        int seconds = MESSAGE_BOX_LIFE_SECONDS;
        game->MessageBoxModeless(text, "确定", "取消", &seconds, 0x41, 0, 0, 0, 0);
    }
    // What is left of the test's time, in milliseconds.
    static int Left() { return static_cast<int>(std::max(g_deadlineMs - NowMs(), 0L)); }
    // Runs the UI loop until done() or the test's time has run out.
    bool Until(const std::function<bool()>& done) {
        return ClientTest::Until(done, static_cast<DWORD>(Left()));
    }
    // The windows of the test by their names, as the X server stacks this process's windows (as
    // another X client sees them): the names from the bottom up, "?" for a window not named.
    std::vector<std::pair<const char*, HWND>> Named() const {
        CGameResultDlg* dialog = game && game->GetGame() ? game->GetGame()->m_pResultDlg : nullptr;
        return {{"table", frame},
                {"box", boxes.empty() ? nullptr : boxes.back()},
                {"report", report},
                {"question", question},
                {"result", dialog ? dialog->GetSafeHwnd() : nullptr}};
    }
    std::string Stacking() const {
        const auto named = Named();
        std::string order;
        for (const StackedWindow& w : ProcessStackingOrder(getpid())) {
            const char* name = "?";
            for (const auto& [n, hwnd] : named) {
                CRect r;
                if (hwnd && ::IsWindowVisible(hwnd) && ::GetWindowRect(hwnd, &r) && w.x == r.left &&
                    w.y == r.top && w.width == r.Width() && w.height == r.Height())
                    name = n;
            }
            order += std::string(order.empty() ? "" : " ") + name;
        }
        return order;
    }
    // The name of the window with the X server's keyboard ("?": none of the test's).
    std::string Keyboard() const {
        for (const auto& [name, hwnd] : Named()) {
            CRect r;
            if (hwnd && ::IsWindowVisible(hwnd) && ::GetWindowRect(hwnd, &r) &&
                InputFocusIsOn(r.left, r.top, r.Width(), r.Height()))
                return name;
        }
        return "?";
    }
    // What the test sees: the questions shown, the windows' order and the keyboard.
    std::string Seen() const {
        return std::to_string(questions) + " question(s); from the bottom up: " + Stacking() +
               "; the keyboard in: " + Keyboard();
    }
    // Whether the window named upper stands above the one named lower; on top, when lower is
    // empty.
    bool Above(const std::string& upper, const std::string& lower = "") const {
        const std::string order = " " + Stacking() + " ";
        const auto u = order.find(" " + upper + " ");
        if (u == std::string::npos) return false;
        if (lower.empty()) return u + upper.size() + 2 == order.size();
        const auto l = order.find(" " + lower + " ");
        return l != std::string::npos && u > l;
    }
    void Answer(int id) { ::PostMessage(question, WM_COMMAND, static_cast<WPARAM>(id), 0); }
    // Runs the loop until the frame is gone; the program's exit code (of WM_QUIT).
    int UntilClosed() {
        EXPECT_TRUE(Until([this] { return !IsWindow(frame); }));
        int code = -1;
        EXPECT_TRUE(tavo::ui::QuitReceived(&code));
        tavo::ui::ClearQuitForTesting();
        return code;
    }
    // One question was shown, the hall got the one exit record, and the client sent `leaves`
    // leave requests (its log says so as it sends one).
    void ExpectClosedOnce(int leaves) {
        EXPECT_EQ(questions, 1);
        EXPECT_NE(HallEvent("exit 1001", Left()), "");
        const std::string log = ClientLog();
        EXPECT_EQ(Count(log, "exit record sent already"), 0) << log;
        EXPECT_EQ(Count(log, "the player leaves the table"), leaves) << log;
        EXPECT_EQ(Count(log, "游戏还没有结束"), 0) << log;  // the framework's question
    }

    mj_test::LocalServer local;
    std::unique_ptr<mj_test::TestGameApp> game;
    HWND frame = nullptr;
    HWND question = nullptr;
    HWND report = nullptr;  // the stall report's box, once it shows (ReportShown)
    // A message box's hook: the box that shows is the report, which the player does not
    // answer.
    static bool ReportShown(const char*, void* self) {
        static_cast<CloseTest*>(self)->report = ::GetActiveWindow();
        return false;
    }
    int questions = 0;
    std::function<void()> onQuestion;
    UINT_PTR stepTimer = 0;
};

// A close that can be refused (a box going while the connection holds: a posted WM_CLOSE)
// waits for the question's answer: "强行退出" closes once, "继续游戏" keeps the window, whose
// next close asks again.
TEST_F(CloseTest, ACloseWhileTheQuestionIsUpWaitsForItsAnswer) {
    ASSERT_TRUE(EnterRunningHand());
    onQuestion = [this] {
        ::PostMessage(frame, WM_CLOSE, 0, 0);
        Answer(IDCANCEL);
    };
    // (The leave button sends WM_CLOSE from a handler of the program's loop.)
    ::PostMessage(frame, WM_CLOSE, 0, 0);
    ASSERT_TRUE(Until([this] { return questions > 0 && !IsWindow(question); }));
    EXPECT_EQ(questions, 1);
    EXPECT_TRUE(IsWindow(frame));
    const std::string log = ClientLog();
    EXPECT_EQ(Count(log, "a further close waits for the answer to the close's question"), 1) << log;
    EXPECT_EQ(Count(log, "the player leaves the table"), 0) << log;
    // Asked again, answered "强行退出" after a further close.
    questions = 0;
    onQuestion = [this] {
        ::PostMessage(frame, WM_CLOSE, 0, 0);
        Answer(IDOK);
    };
    ::PostMessage(frame, WM_CLOSE, 0, 0);
    EXPECT_EQ(UntilClosed(), 0);
    ExpectClosedOnce(1);
    EXPECT_EQ(Count(ClientLog(), "a further close waits for the answer to the close's question"),
              2);
}

// Closes that cannot be refused end the question, and the running close goes on unasked: the
// connection lost (its box going by an answer or by its count-down), SIGTERM, Ctrl-C twice,
// the main window destroyed by another program after a close that waits.
enum class Second { kLostAnswered, kLostCountedDown, kSigterm, kCtrlCTwice, kWindowDestroyed };

struct Order {
    const char* name;
    Second second;
    int exitCode;      // the program's (WM_QUIT's)
    int leaves;        // leave requests (none over a lost connection: nothing reaches the server)
    const char* line;  // in the client's log
};

class CloseOrderTest : public CloseTest, public ::testing::WithParamInterface<Order> {};

TEST_P(CloseOrderTest, EndsTheQuestionAndClosesOnce) {
    const Order o = GetParam();
    ASSERT_TRUE(EnterRunningHand());
    std::unique_ptr<StderrTap> err;
    if (o.second == Second::kSigterm || o.second == Second::kCtrlCTwice) {
        tavo::ui::CloseMainWindowOnSignals();
        err = std::make_unique<StderrTap>();
    }
    StderrTap* errors = err.get();
    // A title of plain letters, as the X server gives it to another client; the process's own,
    // since tests beside this one show their windows on the same display.
    const std::string title = "table closed from outside " + std::to_string(getpid());
    GameFrame()->SetWindowText(title.c_str());
    switch (o.second) {
        case Second::kLostAnswered:
        case Second::kLostCountedDown:
            onQuestion = [this] { EXPECT_EQ(local.Command("disconnect 1001").rfind("ok", 0), 0u); };
            if (o.second == Second::kLostAnswered) {
                g_steps = {{"the lost connection's box", [this] { return !boxes.empty(); },
                            [this] { AnswerBox(IDOK); }}};
            } else {
                // The box's seconds run out on the moved clock.
                g_steps = {{"the lost connection's box run out",
                            [this] {
                                if (boxes.empty()) return false;
                                if (IsWindow(boxes.back())) AdvanceTickCountForTesting(1000);
                                return !IsWindow(boxes.back());
                            },
                            [] {}}};
            }
            break;
        case Second::kSigterm:
            onQuestion = [] { raise(SIGTERM); };
            break;
        case Second::kCtrlCTwice:
            // The second once the first has been taken.
            onQuestion = [] { raise(SIGINT); };
            g_steps = {
                {"the first Ctrl-C taken",
                 [errors] { return errors->Text().find("tavo: signal 2:") != std::string::npos; },
                 [] { raise(SIGINT); }}};
            break;
        case Second::kWindowDestroyed:
            // A close that waits first, then the window goes.
            onQuestion = [this] { ::PostMessage(frame, WM_CLOSE, 0, 0); };
            g_steps = {{"the further close waiting",
                        [this] {
                            return questions > 1 ||
                                   ClientLog().find("a further close waits") != std::string::npos;
                        },
                        [] {}},
                       {"the table's window destroyed from outside",
                        [title] { return DestroyTopLevelWindowTitled(title.c_str()); }, [] {}}};
            break;
    }
    ::PostMessage(frame, WM_CLOSE, 0, 0);
    EXPECT_EQ(UntilClosed(), o.exitCode);
    ExpectClosedOnce(o.leaves);
    const std::string log = ClientLog();
    EXPECT_EQ(Count(log, o.line), 1) << log;
    if (errors) {
        const std::string text = errors->Text();
        if (o.second == Second::kCtrlCTwice) {
            EXPECT_NE(text.find("tavo: signal 2: the close that runs waits for the answer to its "
                                "question"),
                      std::string::npos)
                << text;
        }
        EXPECT_EQ(Count(text, "the close was called off"), 0) << text;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Orders, CloseOrderTest,
    ::testing::Values(
        Order{"LostConnectionBoxAnswered", Second::kLostAnswered, 0, 0,
              "a further close ends the close's question: the connection to the server is lost"},
        Order{"LostConnectionBoxCountedDown", Second::kLostCountedDown, 0, 0,
              "a further close ends the close's question: the connection to the server is lost"},
        Order{"Sigterm", Second::kSigterm, 128 + SIGTERM, 1,
              "the question before leaving ended unanswered: a signal closes the program"},
        Order{"CtrlCTwice", Second::kCtrlCTwice, 128 + SIGINT, 1,
              "the question before leaving ended unanswered: a signal closes the program"},
        Order{"WindowDestroyedAfterAWaitingClose", Second::kWindowDestroyed, 0, 1,
              "the question before leaving ended unanswered: the main window was destroyed by "
              "another program"}),
    [](const ::testing::TestParamInfo<Order>& info) { return std::string(info.param.name); });

// SIGTERM at a playing table with nothing up: the close goes on without asking, and standard
// error names the question it kept away by what it is (its caption), not by the code's words.
TEST_F(CloseTest, ASigtermNamesTheQuestionItKeepsAway) {
    ASSERT_TRUE(EnterRunningHand());
    tavo::ui::CloseMainWindowOnSignals();
    StderrTap errors;
    ASSERT_EQ(raise(SIGTERM), 0);
    EXPECT_EQ(UntilClosed(), 128 + SIGTERM);
    const std::string line =
        "tavo: signal 15: the dialog \"" + GbkToUtf8("请求退出") + "\" is not shown\n";
    EXPECT_NE(errors.Text().find(line), std::string::npos) << errors.Text();
    EXPECT_EQ(questions, 0);
}

// Ctrl-C while the question is up leaves the close to its answer: "继续游戏" keeps the window,
// and standard error says that the close was called off (the line scripts/demo reads).
TEST_F(CloseTest, CtrlCWhileTheQuestionIsUpLeavesItToTheAnswer) {
    ASSERT_TRUE(EnterRunningHand());
    tavo::ui::CloseMainWindowOnSignals();
    StderrTap errors;
    onQuestion = [] { raise(SIGINT); };
    g_steps = {{"the Ctrl-C taken",
                [&errors] { return errors.Text().find("tavo: signal 2:") != std::string::npos; },
                [this] { Answer(IDCANCEL); }}};
    ::PostMessage(frame, WM_CLOSE, 0, 0);
    ASSERT_TRUE(Until([this] { return g_nextStep == 1 && !IsWindow(question); }));
    EXPECT_TRUE(IsWindow(frame));
    EXPECT_FALSE(tavo::ui::QuitReceived());
    EXPECT_EQ(questions, 1);
    const std::string text = errors.Text();
    EXPECT_NE(text.find("tavo: signal 2: the close that runs waits for the answer to its question\n"
                        "tavo: signal 2: the close was called off; the program goes on\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(Count(ClientLog(), "the player leaves the table"), 0);
}

// A stall report while the question is up ends the table and destroys the window under the
// question: the close that asked ends with it, and the hall has the report's one exit record.
TEST_F(CloseTest, AStallReportUnderTheQuestionEndsTheClientOnce) {
    ASSERT_TRUE(EnterRunningHand());
    tavo::ui::SetMessageBoxShownHookForTesting([](const char*, void*) { return true; }, nullptr);
    onQuestion = [this] { PushStallReport(); };
    ::PostMessage(frame, WM_CLOSE, 0, 0);
    EXPECT_EQ(UntilClosed(), 0);
    ExpectClosedOnce(0);
    EXPECT_EQ(Count(ClientLog(), "the main window went while the question before leaving was up"),
              1);
}

// The player answers the stall report that opened over a table-ending text's box: the report
// ends the client and says so; the box goes with the table's window and claims no close.
TEST_F(CloseTest, AnAnsweredStallReportSaysItEndedTheClientAndTheBoxGoesWithTheWindow) {
    ASSERT_TRUE(EnterRunningHand());
    ShowTableEndingBox("服务器将在五分钟后维护");
    ASSERT_EQ(boxes.size(), 1u);
    tavo::ui::SetMessageBoxShownHookForTesting([](const char*, void*) { return true; }, nullptr);
    PushStallReport();
    EXPECT_EQ(UntilClosed(), 0);
    EXPECT_EQ(questions, 0);
    EXPECT_NE(HallEvent("exit 1001", Left()), "");
    const std::string log = ClientLog();
    ExpectEachOnce(
        log,
        {"the close begins: the player answered the server's report that the table was given up",
         "closing without asking: the server gave the table up as stalled",
         "message box gone: its window went (1 text, the first: 服务器将在五分钟后维护); it "
         "went with the main window"});
    EXPECT_EQ(Count(log, "it closes the main window"), 0) << log;
    EXPECT_EQ(Count(log, "the player leaves the table"), 0) << log;
}

// The order a player met: a table-ending text's count-down box is up; the server's stall
// report opens its box on top of it, with the keyboard, and stays there when the windows under
// it come to the front after it showed (the table activated as a click does, the box raised by
// the program); SIGTERM then ends the report and the box, and the client ends once: 128 + the
// signal, the report's one exit record, no leave (the report ended the table for this client; a
// close that the box begins under the report asks nothing: EndedTableCloseTest below).
TEST_F(CloseTest, AReportOverACountDownBoxOpensOnTopAndASigtermEndsThem) {
    ASSERT_TRUE(EnterRunningHand());
    tavo::ui::CloseMainWindowOnSignals();
    StderrTap errors;
    tavo::ui::SetMessageBoxShownHookForTesting(ReportShown, this);
    ShowTableEndingBox("服务器将在五分钟后维护");
    ASSERT_EQ(boxes.size(), 1u);
    const HWND box = boxes.back();
    PushStallReport();
    const auto bringUp = [](HWND window) {
        if (IsWindow(window)) ::SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    };
    g_steps = {
        {"the report shown", [this] { return report != nullptr; },
         [&] {
             ::SetForegroundWindow(frame);
             bringUp(box);
         }},
        {"the report on top of the table and the box, with the keyboard",
         [this] { return Above("report") && Above("report", "box") && Keyboard() == "report"; },
         [this] {
             EXPECT_EQ(::GetActiveWindow(), report);
             raise(SIGTERM);
         }}};
    EXPECT_EQ(UntilClosed(), 128 + SIGTERM);
    EXPECT_FALSE(IsWindow(report));
    EXPECT_FALSE(IsWindow(box));
    EXPECT_EQ(questions, 0);
    EXPECT_NE(HallEvent("exit 1001", Left()), "");
    const std::string log = ClientLog();
    EXPECT_EQ(Count(log, "exit record sent already"), 0) << log;
    EXPECT_EQ(Count(log, "the player leaves the table"), 0) << log;
    // The log says that the signal ended the client, not the report.
    ExpectEachOnce(
        log,
        {"the server's report that the table was given up ended unanswered: a signal closes the "
         "program",
         "closing without asking: a signal closes the program"});
    EXPECT_EQ(Count(log, "closing without asking: the server gave the table up"), 0) << log;
    EXPECT_EQ(Count(log, "the player answered the server's report"), 0) << log;
}

// The hall going while the stall report is up ends the report and the client (with 0, the
// report's one exit record), and the log says so: the program ended before the report was
// answered, after the hall had gone; nothing says the report closed the client.
TEST_F(CloseTest, TheHallGoingEndsTheStallReportAndTheLogSaysSo) {
    ASSERT_TRUE(EnterRunningHand());
    tavo::ui::SetMessageBoxShownHookForTesting(ReportShown, this);
    PushStallReport();
    g_steps = {{"the report shown", [this] { return report != nullptr; },
                [this] { hall.WriteLine("vanish"); }}};
    EXPECT_EQ(UntilClosed(), 0);
    EXPECT_FALSE(IsWindow(report));
    EXPECT_EQ(questions, 0);
    const std::string log = ClientLog();
    ExpectEachOnce(
        log,
        {"the hall is gone; the client ends",
         "the server's report that the table was given up ended unanswered: the program ends"});
    EXPECT_LT(log.find("the hall is gone"), log.find("ended unanswered: the program ends")) << log;
    EXPECT_EQ(Count(log, "closing without asking"), 0) << log;
    EXPECT_EQ(Count(log, "the close begins"), 0) << log;
    EXPECT_EQ(Count(log, "the player leaves the table"), 0) << log;
}

// The result dialog of a hand that ends while a table-ending text's count-down box is up shows
// under the box, and stays under it when it comes to the front: the box stays readable.
TEST_F(CloseTest, TheResultDialogShowsUnderACountDownBox) {
    ASSERT_TRUE(EnterRunningHand(true));
    ShowTableEndingBox("本桌已达到局数上限");
    ASSERT_EQ(boxes.size(), 1u);
    const HWND box = boxes.back();
    EndTheHand();
    HWND result = nullptr;
    ASSERT_TRUE(Until([&] {
        CGameResultDlg* dialog = game->GetGame()->m_pResultDlg;
        result = dialog ? dialog->GetSafeHwnd() : nullptr;
        return result && ::IsWindowVisible(result);
    })) << Seen();
    ::SetWindowPos(result, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_TRUE(Until([this] { return Above("box", "result"); }))
        << "the result dialog covers the box: " << Seen();
    EXPECT_TRUE(IsWindow(box));
}

// A click on the chat's input beneath the result dialog gives the chat's input the keyboard, on
// a screen without a window manager too: the typed line goes there, and Return sends it instead
// of dismissing the result, which stays above the table.
TEST_F(CloseTest, AClickOnTheChatInputBeneathTheResultGivesItTheKeyboard) {
    ASSERT_TRUE(EnterRunningHand(true));
    EndTheHand();
    // (Once the X server shows the table at its size: the chat's input is at its bottom.)
    ASSERT_TRUE(Until([this] { return Keyboard() == "result" && Above("result", "table"); }))
        << Seen();
    CComboBox& input = GameFrame()->GetChatView()->GetInputBox();
    CRect r;
    input.GetWindowRect(&r);
    ASSERT_TRUE(XClickAt(r.CenterPoint().x, r.CenterPoint().y, 1));
    ASSERT_TRUE(Until([this] { return Keyboard() == "table"; })) << Seen();
    EXPECT_EQ(::GetActiveWindow(), frame);
    const auto text = [&input] {
        CString typed;
        input.GetWindowText(typed);
        return std::string(typed.GetString());
    };
    ASSERT_TRUE(XPressKey("h") && XPressKey("i"));
    EXPECT_TRUE(Until([&] { return text() == "hi"; }))
        << "the chat's input holds \"" << text() << "\"; " << Seen();
    // Return sends the line, which leaves the input empty.
    ASSERT_TRUE(XPressKey("Return"));
    EXPECT_TRUE(Until([&] { return text().empty(); })) << Seen();
    EXPECT_TRUE(Above("result", "table")) << Seen();
    EXPECT_EQ(Keyboard(), "table");
}

// A hand that ends while the question before leaving is up ends the question: the close is
// called off (the player stays and sees the result, which takes the keyboard and stays above
// the table when the table comes to the front), nothing is sent; leaving the waiting table then
// asks nothing.
TEST_F(CloseTest, AHandEndingUnderTheQuestionCallsTheCloseOff) {
    ASSERT_TRUE(EnterRunningHand(true));
    // The hand ends once the question has the X server's keyboard, as a player's question has.
    g_steps = {{"the question with the X server's keyboard",
                [this] {
                    CRect r;
                    return question && ::GetWindowRect(question, &r) &&
                           InputFocusIsOn(r.left, r.top, r.Width(), r.Height());
                },
                [this] { EndTheHand(); }}};
    ::PostMessage(frame, WM_CLOSE, 0, 0);
    ASSERT_TRUE(Until([this] { return questions > 0 && !IsWindow(question); })) << Seen();
    EXPECT_TRUE(IsWindow(frame));
    std::string log = ClientLog();
    EXPECT_EQ(Count(log,
                    "the close is called off: the hand ended; the question before leaving "
                    "no longer holds"),
              1)
        << log;
    EXPECT_EQ(Count(log, "the player leaves the table"), 0) << log;
    EXPECT_EQ(HallEvent("exit 1001", 0), "");
    // The hand's result shows with the keyboard, and above the table once the table is
    // activated (as the player's click on it does).
    HWND result = nullptr;
    ASSERT_TRUE(Until([&] {
        CGameResultDlg* dialog = game->GetGame()->m_pResultDlg;
        result = dialog ? dialog->GetSafeHwnd() : nullptr;
        return result && ::IsWindowVisible(result);
    })) << Seen();
    EXPECT_EQ(::GetActiveWindow(), result);
    ::SetForegroundWindow(frame);
    EXPECT_TRUE(Until([this] { return Above("result", "table"); }))
        << "the result dialog is under the table: " << Seen();
    // At the waiting table the close asks nothing and leaves once.
    ::PostMessage(frame, WM_CLOSE, 0, 0);
    EXPECT_EQ(UntilClosed(), 0);
    ExpectClosedOnce(1);
}

// The hall going while the question before leaving is up is not the player's answer: the
// client ends as it does without a question, sending no leave (the server keeps the seat).
TEST_F(CloseTest, TheHallGoingUnderTheQuestionLeavesNothing) {
    ASSERT_TRUE(EnterRunningHand());
    onQuestion = [this] { hall.WriteLine("vanish"); };
    ::PostMessage(frame, WM_CLOSE, 0, 0);
    ASSERT_TRUE(Until([] { return tavo::ui::QuitReceived() != FALSE; }));
    // The close has returned once the question's loop is back.
    ASSERT_TRUE(Until([this] { return !IsWindow(question); }));
    const std::string log = ClientLog();
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(Count(log, "the hall is gone; the client ends"), 1) << log;
    EXPECT_EQ(Count(log,
                    "the close stops: the program ends before the question before leaving "
                    "was answered; the server is not told"),
              1)
        << log;
    EXPECT_EQ(Count(log, "the player leaves the table"), 0) << log;
    EXPECT_EQ(Count(log, "游戏还没有结束"), 0) << log;  // no second question
}

// Once the server's stall report has ended the table (its box is up, unanswered; the report
// told the hall and destroys the window: nobody is left to tell), a close asks nothing and costs
// nothing, whatever begins it: Ctrl-C, or a table-ending text's count-down box running out,
// answered 确定 or 取消 (without the report, that box's close queries and leaves:
// EndedTableTest of the framework). No question opens over the report, no leave goes out, the
// log says why, and the client ends with 0, with the report's one exit record.
enum class UnderTheReport { kCtrlC, kBoxRunsOut, kBoxOk, kBoxCancel };

struct ReportCase {
    const char* name;
    UnderTheReport close;
};

class EndedTableCloseTest : public CloseTest, public ::testing::WithParamInterface<ReportCase> {};

TEST_P(EndedTableCloseTest, AsksNothingAndLeavesNothing) {
    const UnderTheReport close = GetParam().close;
    ASSERT_TRUE(EnterRunningHand());
    tavo::ui::CloseMainWindowOnSignals();
    // A question that opens (it must not) is answered 强行退出, for the test to end.
    onQuestion = [this] { Answer(IDOK); };
    static bool reportUp = false;
    reportUp = false;
    tavo::ui::SetMessageBoxShownHookForTesting(
        [](const char*, void*) {
            reportUp = true;
            return false;  // the player does not answer it
        },
        nullptr);
    HWND box = nullptr;
    if (close != UnderTheReport::kCtrlC) {
        ShowTableEndingBox("服务器将在五分钟后维护");
        ASSERT_EQ(boxes.size(), 1u);
        box = boxes.back();
    }
    PushStallReport();
    g_steps = {{"the report shown", [] { return reportUp; },
                [&] {
                    if (close == UnderTheReport::kCtrlC) raise(SIGINT);
                    if (close == UnderTheReport::kBoxOk) AnswerBox(IDOK);
                    if (close == UnderTheReport::kBoxCancel) AnswerBox(IDCANCEL);
                }},
               // The box's seconds run out on the moved clock.
               {"the box gone",
                [&] {
                    if (close == UnderTheReport::kBoxRunsOut && IsWindow(box))
                        AdvanceTickCountForTesting(1000);
                    return !IsWindow(box);
                },
                [] {}}};
    EXPECT_EQ(UntilClosed(), 0);
    EXPECT_EQ(questions, 0);
    EXPECT_NE(HallEvent("exit 1001", Left()), "");
    const std::string log = ClientLog();
    EXPECT_EQ(Count(log, "the player leaves the table"), 0) << log;
    EXPECT_EQ(Count(log, "closing without asking: the server gave the table up as stalled"), 1)
        << log;
    EXPECT_EQ(Count(log,
                    "the server is not told: the table has ended for this client (the server "
                    "gave the table up as stalled)"),
              1)
        << log;
}

INSTANTIATE_TEST_SUITE_P(Closes, EndedTableCloseTest,
                         ::testing::Values(ReportCase{"CtrlC", UnderTheReport::kCtrlC},
                                           ReportCase{"BoxRunsOut", UnderTheReport::kBoxRunsOut},
                                           ReportCase{"BoxOk", UnderTheReport::kBoxOk},
                                           ReportCase{"BoxCancel", UnderTheReport::kBoxCancel}),
                         [](const ::testing::TestParamInfo<ReportCase>& info) {
                             return std::string(info.param.name);
                         });

// Every close says in the client's log what began it, in the player's words (the operate
// pane's 离开, the window's close button as the window manager asks for it, Ctrl-C), and how it
// ended: the player left, or asked the others to let them leave (请求退出).
enum class Begin { kLeaveButton, kCloseButton, kCtrlC };

struct BeginCase {
    const char* name;
    Begin begin;
    int answer;         // the question's button
    const char* began;  // the close's first line, after "the close begins: "
    const char* ended;  // the line of its end
};

class CloseCauseTest : public CloseTest, public ::testing::WithParamInterface<BeginCase> {};

TEST_P(CloseCauseTest, TheLogSaysWhatBeganTheCloseAndHowItEnded) {
    const BeginCase c = GetParam();
    ASSERT_TRUE(EnterRunningHand());
    tavo::ui::CloseMainWindowOnSignals();
    const std::string title = "table closed by its player " + std::to_string(getpid());
    GameFrame()->SetWindowText(title.c_str());
    onQuestion = [this, &c] { Answer(c.answer); };
    switch (c.begin) {
        case Begin::kLeaveButton:
            GameFrame()->GetOperateView()->PostMessage(WM_COMMAND, IDC_OPERATE_CLOSE);
            break;
        case Begin::kCloseButton:
            // Once the X server shows the window with its title.
            g_steps = {{"the window shown with its title",
                        [&title] { return AskToCloseTopLevelWindowTitled(title.c_str()); }, [] {}}};
            break;
        case Begin::kCtrlC:
            raise(SIGINT);
            break;
    }
    if (c.answer == IDOK) {
        EXPECT_EQ(UntilClosed(), 0);
    } else {
        ASSERT_TRUE(Until([this] { return questions > 0 && !IsWindow(question); }));
        EXPECT_TRUE(IsWindow(frame));
    }
    EXPECT_EQ(questions, 1);
    const std::string log = ClientLog();
    EXPECT_EQ(Count(log, std::string("the close begins: ") + c.began), 1) << log;
    EXPECT_EQ(Count(log, c.ended), 1) << log;
}

INSTANTIATE_TEST_SUITE_P(
    Causes, CloseCauseTest,
    ::testing::Values(
        BeginCase{"LeaveButton", Begin::kLeaveButton, IDOK, "the player clicked 离开",
                  "the player leaves the table"},
        BeginCase{"CloseButton", Begin::kCloseButton, IDOK, "the player closed the window",
                  "the player leaves the table"},
        BeginCase{"CtrlC", Begin::kCtrlC, IDOK, "the player pressed Ctrl-C",
                  "the player leaves the table"},
        BeginCase{"LeaveAskedOfTheOthers", Begin::kLeaveButton, IDC_EXIT_ASK,
                  "the player clicked 离开",
                  "the close is called off: the player asked the others to let them leave"}),
    [](const ::testing::TestParamInfo<BeginCase>& info) { return std::string(info.param.name); });

// The player list's right-click menu is up (a real right-click through the X server) when the
// table ends for the client: a table-ending text's count-down box runs out under it, or the
// server's stall report opens over it and the player answers the report by a click on its 确定
// or by Return, or SIGTERM ends the report. The menu goes (the report takes the X server's
// keyboard, and its first click or key), and the client ends normally: its exit code (128 + the
// signal where SIGTERM ended the report), the one exit record, the log's line of that end.
enum class UnderTheMenu { kCountDownRunsOut, kReportClicked, kReportReturn, kReportSigterm };

struct MenuCase {
    const char* name;
    UnderTheMenu end;
    int exitCode;
    const char* line;  // in the client's log
};

class MenuUnderACloseTest : public CloseTest, public ::testing::WithParamInterface<MenuCase> {
protected:
    // Whether a window of the process stands with its top left corner at the point: the menu,
    // which opens there (to the right of the click, below it).
    static bool MenuAt(POINT at) {
        for (const StackedWindow& w : ProcessStackingOrder(getpid()))
            if (w.x == at.x && w.y == at.y) return true;
        return false;
    }
};

TEST_P(MenuUnderACloseTest, TheMenuEndsAndTheClientEndsNormally) {
    const MenuCase c = GetParam();
    ASSERT_TRUE(EnterRunningHand());
    tavo::ui::CloseMainWindowOnSignals();
    tavo::ui::SetMessageBoxShownHookForTesting(ReportShown, this);
    // The box's close asks the server, which says a hand runs: the question before leaving
    // that follows is answered 强行退出.
    onQuestion = [this] { Answer(IDOK); };
    CColumnListCtrl& list = GameFrame()->GetPlayerView()->GetList();
    CRect row;
    ASSERT_TRUE(list.GetItemRect(0, &row, LVIR_BOUNDS));
    list.ClientToScreen(&row);
    const POINT at{row.left + 10, row.CenterPoint().y};
    // One right-click, once the X server shows the table at its size on top with the keyboard (a
    // click before that lands outside the window the X server has, still at its first size).
    g_steps = {
        {"the table on top at its size with the X server's keyboard",
         [this] { return Keyboard() == "table" && Above("table"); },
         [at] { EXPECT_TRUE(XClickAt(at.x, at.y, 3)); }},
        {"the player list's menu on the screen", [at] { return MenuAt(at); },
         [&] {
             if (c.end == UnderTheMenu::kCountDownRunsOut) {
                 EXPECT_EQ(local.Command("notify 0 message the table ends at 22:00").rfind("ok", 0),
                           0u);
             } else {
                 PushStallReport();
             }
         }}};
    if (c.end == UnderTheMenu::kCountDownRunsOut) {
        g_steps.push_back({"the text's count-down box up under the menu",
                           [this, at] { return !boxes.empty() && MenuAt(at); }, [] {}});
        // Its seconds run out on the moved clock.
        g_steps.push_back({"the count-down box run out",
                           [this] {
                               if (IsWindow(boxes.back())) AdvanceTickCountForTesting(1000);
                               return !IsWindow(boxes.back());
                           },
                           [] {}});
    } else {
        g_steps.push_back({"the report with the X server's keyboard, the menu gone",
                           [this, at] { return report && Keyboard() == "report" && !MenuAt(at); },
                           [&] {
                               if (c.end == UnderTheMenu::kReportSigterm) {
                                   raise(SIGTERM);
                                   return;
                               }
                               if (c.end == UnderTheMenu::kReportReturn) {
                                   EXPECT_TRUE(XPressKey("Return"));
                                   return;
                               }
                               CRect ok;
                               ::GetWindowRect(::GetDlgItem(report, IDOK), &ok);
                               EXPECT_TRUE(XClickAt(ok.CenterPoint().x, ok.CenterPoint().y, 1));
                           }});
    }
    EXPECT_EQ(UntilClosed(), c.exitCode);
    EXPECT_EQ(g_nextStep, g_steps.size());
    EXPECT_NE(HallEvent("exit 1001", Left()), "");
    const std::string log = ClientLog();
    EXPECT_EQ(Count(log, c.line), 1) << log;
}

INSTANTIATE_TEST_SUITE_P(
    Ends, MenuUnderACloseTest,
    ::testing::Values(
        MenuCase{"CountDownBoxRunsOut", UnderTheMenu::kCountDownRunsOut, 0,
                 "the close begins: a message box that ends the client went"},
        MenuCase{"ReportClicked", UnderTheMenu::kReportClicked, 0,
                 "the close begins: the player answered the server's report that the table was "
                 "given up"},
        MenuCase{"ReportReturn", UnderTheMenu::kReportReturn, 0,
                 "the close begins: the player answered the server's report that the table was "
                 "given up"},
        MenuCase{"ReportEndedBySigterm", UnderTheMenu::kReportSigterm, 128 + SIGTERM,
                 "the table has ended for this client: the server gave the table up as stalled"}),
    [](const ::testing::TestParamInfo<MenuCase>& info) { return std::string(info.param.name); });

}  // namespace
