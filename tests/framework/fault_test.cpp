// Faults on the main road: a reply past its time-out, a refused enter, a connection broken
// with and without a game running, the hall gone; and the close sequence's questions.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/ui/uithread.h"
#include "tests/framework/ClientFixture.h"

namespace {

using FaultTest = ClientTest;

TEST_F(FaultTest, AReplyPastItsTimeoutFailsWith1030) {
    ASSERT_TRUE(StartTools());
    ASSERT_TRUE(Enter(1001));
    app->m_connection.timeoutSeconds = 1;
    ASSERT_EQ(ServerCommand("fault 201130 delay 3000").rfind("ok", 0), 0u);
    CWireWriter body;
    EncodeTableRequest({1001, 101, 0, 0}, body);
    CString text;
    int size = body.Length();
    int result = 0;
    void* reply = nullptr;
    EXPECT_FALSE(app->m_connection.SendRequest(text, GR_QUERY_PLAYING, size, body.Vector().data(),
                                               result, reply, TRUE));
    EXPECT_EQ(result, GRC_TIMEOUT);
    EXPECT_STREQ(text, "请求处理超时。");
    EXPECT_EQ(reply, nullptr);
    // Not connected: at once, 1031.
    app->Disconnect();
    result = 0;
    EXPECT_FALSE(app->m_connection.SendRequest(text, GR_QUERY_PLAYING, size, body.Vector().data(),
                                               result, reply, TRUE));
    EXPECT_EQ(result, GRC_DISCONNECTED);
    EXPECT_STREQ(text, "与服务器连接断开。");
}

TEST_F(FaultTest, ARefusedEnterClosesTheFrameAndTellsTheHall) {
    ASSERT_TRUE(StartTools());
    ASSERT_EQ(ServerCommand("fault 200110 refuse 210060").rfind("ok", 0), 0u);
    ASSERT_TRUE(StartClient(1001));
    const HWND frame = Frame()->GetSafeHwnd();
    ASSERT_TRUE(Until([frame] { return !IsWindow(frame); }));
    EXPECT_EQ(Frame(), nullptr);
    EXPECT_NE(ClientLog().find("entering the table failed: 进入游戏失败，请重新开始。"),
              std::string::npos);
    EXPECT_NE(HallEvent("exit 1001").find("type=2"), std::string::npos);
    // The table was never entered: closing neither asks whether it plays nor leaves it.
    const std::vector<int>& sent = app->m_connection.requests;
    EXPECT_EQ(std::count(sent.begin(), sent.end(), GR_ENTER_GAME), 1);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), GR_QUERY_PLAYING), 0);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), GR_LEAVE_GAME), 0);
    EXPECT_NE(ClientLog().find("closing before the table was entered"), std::string::npos);
}

TEST_F(FaultTest, ABrokenConnectionDuringAGameTellsWhereToReturn) {
    ASSERT_TRUE(StartTools());
    ASSERT_TRUE(Enter(1001));
    TableView()->StartGameTimer();
    ASSERT_EQ(ServerCommand("disconnect 1001").rfind("ok", 0), 0u);
    ASSERT_TRUE(Until([this] { return !boxTexts.empty(); }));
    EXPECT_EQ(boxTexts[0], "断线了！请尽快重入房间续玩。\r\n\r\n您的位置【本机房间_演示区】。");
    EXPECT_EQ(TableView()->gameEnds, 1);
    // Answering the box closes the frame; the hall learns that a game was running.
    const HWND frame = Frame()->GetSafeHwnd();
    AnswerBox(IDOK);
    ASSERT_TRUE(Until([frame] { return !IsWindow(frame); }));
    const std::string exit = HallEvent("exit 1001");
    EXPECT_NE(exit.find("type=5"), std::string::npos) << exit;
    EXPECT_NE(exit.find("disconnected=1"), std::string::npos) << exit;
}

TEST_F(FaultTest, ABrokenConnectionWithoutAGameEndsNormally) {
    ASSERT_TRUE(StartTools());
    ASSERT_TRUE(Enter(1001));
    ASSERT_EQ(ServerCommand("disconnect 1001").rfind("ok", 0), 0u);
    ASSERT_TRUE(Until([this] { return !boxTexts.empty(); }));
    EXPECT_EQ(boxTexts[0], "与服务器连接断开。");
    const HWND frame = Frame()->GetSafeHwnd();
    AnswerBox(IDCANCEL);
    ASSERT_TRUE(Until([frame] { return !IsWindow(frame); }));
    const std::string exit = HallEvent("exit 1001");
    EXPECT_NE(exit.find("type=2"), std::string::npos) << exit;
    EXPECT_NE(exit.find("disconnected=0"), std::string::npos) << exit;
}

TEST_F(FaultTest, TheClientEndsWithinASecondOfTheHall) {
    // The watchdog's second passes only when the test says so: a slow run waiting for the
    // hall's window to go must not let it pass on its own.
    FreezeClock();
    ASSERT_TRUE(StartTools());
    ASSERT_TRUE(Enter(1001));
    const HWND hallWnd = app->GetHallWnd();
    hall.WriteLine("vanish");
    ASSERT_TRUE(Until([hallWnd] { return !IsWindow(hallWnd); }));
    EXPECT_FALSE(tavo::ui::QuitReceived());
    AdvanceClock(1000);
    Until([] { return tavo::ui::QuitReceived(); });
    EXPECT_TRUE(tavo::ui::QuitReceived());
    EXPECT_NE(ClientLog().find("the hall is gone"), std::string::npos);
}

TEST_F(FaultTest, ClosingDuringAGameAsksFirst) {
    ASSERT_TRUE(StartTools());
    ASSERT_TRUE(Enter(1001));
    ASSERT_EQ(ServerCommand("hand 0 start").rfind("ok", 0), 0u);
    const HWND frame = Frame()->GetSafeHwnd();
    // Cancel (also what an unanswered question chooses) keeps the window.
    autoAnswer = IDCANCEL;
    ::SendMessage(frame, WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(frame));
    ASSERT_EQ(boxTexts.size(), 1u);
    EXPECT_EQ(boxTexts[0], "游戏还没有结束，现在退出要扣你分，还要扣你银子。确定退出吗？");
    autoAnswer = IDOK;
    ::SendMessage(frame, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(frame));
    EXPECT_NE(HallEvent("exit 1001").find("type=2"), std::string::npos);
}

// A close that comes while the close's question is up closes nothing a second time: one that
// can be refused (a box going while the connection holds) waits for the answer, the connection
// lost ends the question (its box going closes the client). Either way the window closes once,
// after one question, with one exit record, and one leave request while the connection holds.
class CloseQuestionTest : public ClientTest {
protected:
    void CloseWithAnotherCloseUnderTheQuestion(bool lost) {
        ASSERT_TRUE(StartTools());
        ASSERT_TRUE(Enter(1001));
        ASSERT_EQ(ServerCommand("hand 0 start").rfind("ok", 0), 0u);
        const HWND frame = Frame()->GetSafeHwnd();
        int questions = 0;
        onBoxShown = [&](CGameMessageBox*) {
            if (boxTexts.back().find("确定退出吗") == std::string::npos) {
                AnswerBox(IDOK);  // the lost connection's box
            } else if (++questions > 1) {
                AnswerBox(IDOK);  // a second question over the first: answered, to end the test
            } else if (lost) {
                EXPECT_EQ(ServerCommand("disconnect 1001").rfind("ok", 0), 0u);
            } else {
                ::PostMessage(frame, WM_CLOSE, 0, 0);
                AnswerBox(IDOK);
            }
        };
        ::PostMessage(frame, WM_CLOSE, 0, 0);
        ASSERT_TRUE(Until([frame] { return !IsWindow(frame); }));
        tavo::ui::ClearQuitForTesting();
        EXPECT_EQ(questions, 1);
        EXPECT_NE(HallEvent("exit 1001"), "");
        const std::vector<int>& sent = app->m_connection.requests;
        // Nothing reaches the server over a lost connection: no leave is tried.
        EXPECT_EQ(std::count(sent.begin(), sent.end(), GR_LEAVE_GAME), lost ? 0 : 1);
        const std::string log = ClientLog();
        EXPECT_NE(log.find(lost ? "a further close ends the close's question: the connection to "
                                  "the server is lost"
                                : "a further close waits for the answer to the close's question"),
                  std::string::npos)
            << log;
        EXPECT_EQ(log.find("exit record sent already"), std::string::npos) << log;
    }
};

TEST_F(CloseQuestionTest, APostedCloseWaitsForTheAnswer) {
    CloseWithAnotherCloseUnderTheQuestion(false);
}

TEST_F(CloseQuestionTest, TheConnectionLostEndsTheQuestion) {
    CloseWithAnotherCloseUnderTheQuestion(true);
}

TEST_F(FaultTest, ARoomThatForbidsQuittingKeepsTheWindowDuringAGame) {
    ToolSetup setup;
    setup.tables = DefaultTables("Options = 16384\n");
    ASSERT_TRUE(StartTools(setup));
    ASSERT_TRUE(Enter(1001));
    ASSERT_EQ(ServerCommand("hand 0 start").rfind("ok", 0), 0u);
    autoAnswer = IDOK;
    const HWND frame = Frame()->GetSafeHwnd();
    ::SendMessage(frame, WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(frame));
    ASSERT_EQ(boxTexts.size(), 1u);
    EXPECT_EQ(
        boxTexts[0],
        "生命不息，战斗不止，请继续游戏。\r\n(如果有玩家长时间不活动，请您等待2分钟后再退出)");
}

TEST_F(FaultTest, ARoomWithTheLeaveQuestionAsksTheServer) {
    ToolSetup setup;
    setup.tables = DefaultTables("OptionsB = 64\nLeaveWait = 45\n");
    ASSERT_TRUE(StartTools(setup));
    ASSERT_TRUE(Enter(1001));
    autoAnswer = IDOK;
    const HWND frame = Frame()->GetSafeHwnd();
    ::SendMessage(frame, WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(frame));
    ASSERT_EQ(boxTexts.size(), 1u);
    EXPECT_NE(boxTexts[0].find("必须再等 4"), std::string::npos) << boxTexts[0];
    ASSERT_EQ(ServerCommand("fault 201125 refuse 210086").rfind("ok", 0), 0u);
    ::SendMessage(frame, WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(frame));
    ASSERT_EQ(boxTexts.size(), 2u);
    EXPECT_EQ(
        boxTexts[1],
        "生命不息，战斗不止，请继续游戏。\r\n(如果有玩家长时间不活动，请您等待2分钟后再退出)");
    // Any other answer lets the client go, without a leave request of its own.
    ASSERT_EQ(ServerCommand("fault 201125 refuse 10").rfind("ok", 0), 0u);
    ::SendMessage(frame, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(frame));
}

TEST_F(FaultTest, AnotherPlayersExitClosesTheFrameThreeSecondsLater) {
    FreezeClock();
    ASSERT_TRUE(StartTools());
    ASSERT_TRUE(Enter(1001));
    RawClient other;
    ASSERT_TRUE(other.Enter(serverPort, 1002, 1, false));
    ASSERT_TRUE(Until([this] { return !TableView()->satDown.empty(); }));
    ASSERT_EQ(HallCommand("player-exit 1001 1002"), "ok");
    // The client tells the server on the other player's behalf.
    ASSERT_TRUE(Until([this] { return !TableView()->stoodUp.empty(); }));
    EXPECT_EQ(TableView()->gameEnds, 1);
    const HWND frame = Frame()->GetSafeHwnd();
    AdvanceClock(2900);
    Until([] { return false; }, 50);
    EXPECT_TRUE(IsWindow(frame));
    AdvanceClock(100);
    ASSERT_TRUE(Until([frame] { return !IsWindow(frame); }));
    EXPECT_NE(HallEvent("exit 1001").find("type=2"), std::string::npos);
}

}  // namespace
