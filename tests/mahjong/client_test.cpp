// The mahjong client in the test's process, started with the command line the local hall hands
// out, against the game server in the test's process: start-up as this game with its options
// and table parameters, the frame's panes and their sizes, entering a waiting and a running
// table, the recovery after a failed request on the driven clock, and the stall report.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>

#include "framework/wire/WireRecords.h"
#include "mahjong/LeaveVote.h"
#include "mahjong/MJGameConnection.h"
#include "mahjong/MJGameFrameWnd.h"
#include "mahjong/MJGameTableView.h"
#include "mahjong/MJOperateView.h"
#include "mahjong/wire/MahjongWire.h"
#include "platform/ui/uithread.h"
#include "tests/framework/ClientFixture.h"
#include "tests/framework/FrameworkTestSupport.h"
#include "tests/mahjong/LocalServer.h"
#include "tests/mahjong/MahjongTestSupport.h"

namespace {

class MahjongClientTest : public ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        // The tests drive the clock: a slow run adds no timer ticks.
        FreezeClock();
        // The leave request asked on closing a running game is answered as the boxes are.
        CExitRequestDlg::SetShownHookForTesting(
            [](CExitRequestDlg* dialog, void* self) {
                const int answer = static_cast<MahjongClientTest*>(self)->autoAnswer;
                if (answer) dialog->PostMessage(WM_COMMAND, static_cast<WPARAM>(answer), 0);
            },
            this);
        mj_test::UseArt();
        ASSERT_TRUE(local.Start(DefaultTables()));
    }
    void TearDown() override {
        CExitRequestDlg::SetShownHookForTesting(nullptr, nullptr);
        EndGame();
        ClientTest::TearDown();
        local.Stop();
    }
    bool StartTools() {
        ToolSetup setup;
        setup.serverPort = local.Port();
        return ClientTest::StartTools(setup);
    }
    bool StartGame(int userId) {
        game = std::make_unique<mj_test::TestGameApp>();
        game->SetCommandLine(CommandLineOf(userId));
        return game->InitInstance();
    }
    // Starts the client and waits until the table was entered (the engine view started).
    bool EnterGame(int userId) {
        if (!StartGame(userId)) return false;
        return Until([this] { return View() && View()->IsStarted(); });
    }
    void EndGame() { mj_test::EndGame(game); }
    CGameFrameEx* GameFrame() const {
        return game ? dynamic_cast<CGameFrameEx*>(game->m_pMainWnd) : nullptr;
    }
    CMJGameTableView2* View() const {
        return GameFrame() ? dynamic_cast<CMJGameTableView2*>(GameFrame()->GetTableView())
                           : nullptr;
    }
    // Moves the clock and lets the due timers run.
    void Advance(DWORD ms) {
        AdvanceTickCountForTesting(ms);
        tavo::ui::PumpPending();
    }
    static int RowHeight(CSplitterWnd& splitter, int row) {
        int current = 0, minimum = 0;
        splitter.GetRowInfo(row, current, minimum);
        return current;
    }

    mj_test::LocalServer local;
    std::unique_ptr<mj_test::TestGameApp> game;
};

TEST_F(MahjongClientTest, StartsAsThisGameWithItsOptionsPanesAndTableParameters) {
    framework_test::WriteFile(mj_test::IniFile(),
                              "[GAMESET]\r\nQuickCatch=0\r\nSilence=1\r\nRejectKanPaiAsk=1\r\n");
    ASSERT_TRUE(StartTools());
    ASSERT_TRUE(EnterGame(1001));
    EXPECT_EQ(game->IsQuickDraw(), FALSE);
    EXPECT_EQ(game->IsQuiet(), TRUE);
    EXPECT_EQ(game->IsRejectKanpai(), 1);
    EXPECT_EQ(game->GetViewMode(), 2);
    EXPECT_EQ(game->GetGameData()->GetViewMode(), 2);
    EXPECT_EQ(game->GetSeatPanel()->GetViewMode(), 2);
    EXPECT_EQ(game->GetGame()->GetPlayerCount(), 4);
    EXPECT_EQ(game->GetSeatPanel()->GetChairCount(), 4);
    EXPECT_EQ(game->GetGameData()->GetChairCount(), 4);
    EXPECT_EQ(game->GetGame()->GetWallCount(), 4);
    EXPECT_EQ(game->GetGame()->GetLayoutMode(), 1);
    EXPECT_EQ(game->GetReplyBuffer(), game->GetGameData()->GetGameRecord());
    EXPECT_EQ(game->GetReplyBufferSize(), 6860);
    // The frame of this game, its dialog bar and its panes.
    CGameFrameEx* frame = GameFrame();
    ASSERT_NE(frame, nullptr);
    CString title;
    frame->GetWindowText(title);
    EXPECT_STREQ(title, game->GetTitle());
    EXPECT_NE(frame->GetDialogBar(), nullptr);
    EXPECT_NE(dynamic_cast<CMJOperateView*>(frame->GetOperateView()), nullptr);
    EXPECT_NE(dynamic_cast<CAdvertBetViewEx*>(frame->GetAdvertView()), nullptr);
    EXPECT_EQ(frame->GetAdvertView2(), frame->GetAdvertView());
    EXPECT_NE(dynamic_cast<CGamePlayerViewEx*>(frame->GetPlayerView()), nullptr);
    EXPECT_NE(dynamic_cast<CChatView*>(frame->GetChatView()), nullptr);
    EXPECT_EQ(frame->GetGameData(), game->GetGameData());
    int width = 0, minimum = 0;
    frame->OuterSplitter().GetColumnInfo(0, width, minimum);
    // The table takes 14 / 18 of the frame's client width less 10, but at least the own hand's
    // width of large tiles: on the 1024-pixel screen of the tests, that least width.
    CRect client;
    frame->GetClientRect(&client);
    ASSERT_LT(14 * client.Width() / 18 - 10, TABLE_COLUMN_MIN_WIDTH);
    EXPECT_EQ(width, TABLE_COLUMN_MIN_WIDTH);
    EXPECT_EQ(RowHeight(frame->SideSplitter(), 0), 36);
    EXPECT_EQ(RowHeight(frame->SideSplitter(), 1), 175);
    EXPECT_EQ(RowHeight(frame->SideSplitter(), 2), 200);
    // The options go back into the INI file at exit.
    EndGame();
    const std::string ini = framework_test::ReadFile(mj_test::IniFile());
    EXPECT_NE(ini.find("QuickCatch=0"), std::string::npos) << ini;
    EXPECT_NE(ini.find("Silence=1"), std::string::npos) << ini;
    EXPECT_NE(ini.find("RejectKanPaiAsk=1"), std::string::npos) << ini;
}

TEST_F(MahjongClientTest, WithoutAnIniFileTheDefaultOptionsAreWrittenAtExit) {
    std::filesystem::remove(mj_test::IniFile());
    ASSERT_TRUE(StartTools());
    ASSERT_TRUE(EnterGame(1001));
    EXPECT_EQ(game->IsQuickDraw(), TRUE);
    EXPECT_EQ(game->IsQuiet(), FALSE);
    EXPECT_EQ(game->IsRejectKanpai(), 0);
    EndGame();
    const std::string ini = framework_test::ReadFile(mj_test::IniFile());
    EXPECT_NE(ini.find("QuickCatch=1"), std::string::npos) << ini;
    EXPECT_NE(ini.find("Silence=0"), std::string::npos) << ini;
    EXPECT_NE(ini.find("RejectKanPaiAsk=0"), std::string::npos) << ini;
}

TEST_F(MahjongClientTest, EntersAWaitingTable) {
    ASSERT_TRUE(StartTools());
    ASSERT_TRUE(EnterGame(1001));
    EXPECT_EQ(game->IsGameResumed(), 0);
    EXPECT_EQ(game->IsGameRunning(), 0);
    EXPECT_EQ(game->GetGameData()->GetHandNumber(), 0);
    EXPECT_EQ(game->GetGameData()->IsHandRunning(), 0);
    // The panes were told: the engine view started, the keep-alive runs.
    EXPECT_TRUE(View()->IsStarted());
    EXPECT_NE(ClientLog().find("table entered"), std::string::npos);
}

TEST_F(MahjongClientTest, EntersARunningTableWithItsGameRecord) {
    const mj_test::Bytes record = mj_test::Encode(mj_test::RunningRecord());
    local.SetGameRecord(record);
    ASSERT_EQ(local.Command("hand 0 start").rfind("ok", 0), 0u);
    ASSERT_TRUE(StartTools());
    ASSERT_TRUE(EnterGame(1001));
    EXPECT_EQ(game->IsGameResumed(), 1);
    CMJGameData* data = game->GetGameData();
    EXPECT_EQ(mj_test::Bytes(data->GetGameRecord(), data->GetGameRecord() + 6860), record);
    EXPECT_EQ(data->GetHandNumber(), 3);
    EXPECT_EQ(data->GetBankerChair(), 1);
    EXPECT_EQ(data->IsHandRunning(), 1);
    int ids[32];
    EXPECT_EQ(data->GetOwnHandIds(ids), 13);
}

// The local game server (tools/devserver, its mahjong tables) deals a hand; the client entering
// the running table keeps the server's game record whole.
TEST_F(MahjongClientTest, EntersAHandDealtByTheLocalServer) {
    ASSERT_TRUE(ClientTest::StartTools());
    ASSERT_EQ(ServerCommand("hand 0 start").rfind("ok", 0), 0u);
    ASSERT_TRUE(EnterGame(1001));
    EXPECT_EQ(game->IsGameResumed(), 1);
    CMJGameData* data = game->GetGameData();
    rules::GameRecord record{};
    ASSERT_TRUE(data->GetDecodedRecord(&record));
    EXPECT_EQ(data->IsHandRunning(), 1);
    EXPECT_GE(data->GetHandNumber(), 1);
    int ids[32];
    const int own = data->GetOwnHandIds(ids);
    EXPECT_EQ(own, data->GetHandCount(0));
    EXPECT_GE(own, 13);
    EXPECT_EQ(data->GetTurnSeconds(), 20);
    EXPECT_EQ(data->GetClaimSeconds(), 10);
}

TEST_F(MahjongClientTest, ADamagedGameRecordFailsTheEnter) {
    rules::GameRecord damaged = mj_test::RunningRecord();
    damaged.header.banker = 9;
    local.SetGameRecord(mj_test::Encode(damaged));
    ASSERT_EQ(local.Command("hand 0 start").rfind("ok", 0), 0u);
    ASSERT_TRUE(StartTools());
    // The close that follows asks whether to leave the running game.
    autoAnswer = IDOK;
    ASSERT_TRUE(StartGame(1001));
    const HWND frame = GameFrame()->GetSafeHwnd();
    ASSERT_TRUE(Until([frame] { return !IsWindow(frame); }));
    const std::string log = ClientLog();
    EXPECT_NE(log.find("game record refused: game record: banker is 9"), std::string::npos);
    EXPECT_EQ(game->GetGameData()->GetHandNumber(), 0);
}

// Three failed resynchronisations, 3,000 ms apart on the driven clock, then the box and the
// window closed; a request failing meanwhile starts nothing new, and the table clock stands.
TEST_F(MahjongClientTest, AFailedRequestResynchronisesThreeTimesThenCloses) {
    ASSERT_TRUE(StartTools());
    ASSERT_TRUE(EnterGame(1001));
    View()->StartGameTimer();
    ASSERT_NE(View()->GetGameTimerId(), 0u);
    autoAnswer = IDOK;
    game->Disconnect();
    CString text;
    int result = 0;
    const mj_test::Bytes body(64);
    EXPECT_FALSE(game->m_connection.SendDoPeng(text, &result, body.data()));
    EXPECT_TRUE(game->IsRecovering());
    EXPECT_EQ(game->GetRecoveryTries(), 1);
    EXPECT_EQ(View()->GetGameTimerId(), 0u);
    EXPECT_FALSE(game->m_connection.SendDoPeng(text, &result, body.data()));
    EXPECT_EQ(game->GetRecoveryTries(), 1);
    // (The clock also moves with real time: the pause is checked with a margin.)
    Advance(2000);
    EXPECT_EQ(game->GetRecoveryTries(), 1);
    Advance(1000);
    EXPECT_EQ(game->GetRecoveryTries(), 2);
    Advance(3000);
    EXPECT_EQ(game->GetRecoveryTries(), 3);
    EXPECT_TRUE(boxTexts.empty());
    const HWND frame = GameFrame()->GetSafeHwnd();
    Advance(3000);
    ASSERT_EQ(boxTexts.size(), 1u);
    EXPECT_EQ(boxTexts[0], "您的网络出现了异常，请重新登录大厅。");
    ASSERT_TRUE(Until([frame] { return !IsWindow(frame); }));
    EXPECT_EQ(game->GetRecoveryTries(), 3);
}

TEST_F(MahjongClientTest, AResyncThatSucceedsOnTheSecondTryRebuildsTheTable) {
    ASSERT_TRUE(StartTools());
    ASSERT_TRUE(EnterGame(1001));
    View()->StartGameTimer();
    local.SetGameRecord(mj_test::Encode(mj_test::RunningRecord()));
    ASSERT_EQ(local.Command("hand 0 start").rfind("ok", 0), 0u);
    ASSERT_EQ(local.Command("fault 201140 refuse 1010 1").rfind("ok", 0), 0u);
    game->OnRequestFailed();
    EXPECT_TRUE(game->IsRecovering());
    EXPECT_EQ(game->GetGameData()->GetHandNumber(), 0);
    Advance(3000);
    EXPECT_FALSE(game->IsRecovering());
    EXPECT_EQ(game->GetRecoveryTries(), 2);
    EXPECT_EQ(game->GetGameData()->GetHandNumber(), 3);
    // The rebuilt hand's clock runs again.
    EXPECT_EQ(View()->GetGameTimerId(), IDT_TABLE_CLOCK);
    EXPECT_TRUE(boxTexts.empty());
    EXPECT_TRUE(IsWindow(GameFrame()->GetSafeHwnd()));
    EXPECT_NE(ClientLog().find("table resynchronised at try 2"), std::string::npos);
}

// With the clock at 0, every client reports a stalled table in turn: the banker's (here the
// own chair's) on the 30th idle tick, then one chair every 10 ticks.
TEST_F(MahjongClientTest, AStalledTableIsReportedInTurn) {
    ASSERT_TRUE(StartTools());
    ASSERT_TRUE(EnterGame(1001));
    View()->StartGameTimer();
    auto reports = [this] { return local.Bodies(mjwire::GR_REPORT_STALL).size(); };
    for (int tick = 1; tick <= 29; ++tick)
        Advance(1000);
    EXPECT_EQ(reports(), 0u);
    Advance(1000);
    ASSERT_TRUE(local.WaitFor(mjwire::GR_REPORT_STALL, 1));
    for (int tick = 31; tick <= 69; ++tick)
        Advance(1000);
    EXPECT_EQ(reports(), 1u);
    Advance(1000);
    ASSERT_TRUE(local.WaitFor(mjwire::GR_REPORT_STALL, 2));
    // Timers of other ids do nothing.
    View()->SendMessage(WM_TIMER, 5, 0);
    EXPECT_EQ(reports(), 2u);
}

// The stall report of a running hand whose table clock has run out (the own chair the banker,
// so that its report is the first), with what the server says after the 20th idle tick: the
// first report comes at the tick given. A report sent could be on its way still, so the count
// is read once a request the test sends after it on the same connection has arrived.
class StallCountTest : public MahjongClientTest {
protected:
    void ExpectFirstReportAt(int reportTick, const std::function<void()>& speak) {
        rules::GameRecord record = mj_test::RunningRecord();
        record.header.banker = 0;
        local.SetGameRecord(mj_test::Encode(record));
        ASSERT_EQ(local.Command("hand 0 start").rfind("ok", 0), 0u);
        ASSERT_TRUE(StartTools());
        ASSERT_TRUE(EnterGame(1001));
        CMJGameEx* scene = game->GetGame();
        for (int tick = 0; tick < 60 && scene->GetClockSeconds() > 0; ++tick)
            Advance(1000);
        ASSERT_EQ(scene->GetClockSeconds(), 0);
        // The reports sent so far: those that arrived before a request sent after them.
        std::size_t markers = 0;
        auto reports = [&] {
            EXPECT_TRUE(static_cast<CMJGameConnection*>(game->GetConnection())->SendAskKanpai());
            EXPECT_TRUE(local.WaitFor(mjwire::GR_ASK_KANPAI, ++markers));
            return local.Bodies(mjwire::GR_REPORT_STALL).size();
        };
        for (int tick = 1; tick <= 20; ++tick)
            Advance(1000);
        speak();
        for (int tick = 21; tick < reportTick; ++tick)
            Advance(1000);
        EXPECT_EQ(reports(), 0u);
        Advance(1000);
        EXPECT_EQ(reports(), 1u);
    }
    // A message of the server on the connection, handed to the frame as the transport does.
    void Deliver(int id, const std::vector<std::uint8_t>& body) {
        auto* envelope = new PacketEnvelope{};
        envelope->connectionId = game->GetConnection()->GetId();
        envelope->messageId = 7;
        auto* message = new PacketMessage{};
        message->header.id = id;
        message->length = static_cast<int>(body.size());
        if (!body.empty()) {
            message->data = new unsigned char[body.size()];
            std::memcpy(message->data, body.data(), body.size());
        }
        GameFrame()->SendMessage(WM_SOCKET_PACKET, reinterpret_cast<WPARAM>(envelope),
                                 reinterpret_cast<LPARAM>(message));
    }
};

// Play restarts the count: a client whose own clock ran out while the server's table still
// moves (its clock ahead of the server's) does not report it. Here the server's clock expiry of
// the turn's chair comes at the 20th idle tick: the report comes 30 ticks after that, not at
// the 30th.
TEST_F(StallCountTest, AServerThatSpeaksIsNotReportedStalled) {
    ExpectFirstReportAt(50, [this] { Deliver(mjwire::GN_CLOCK_EXPIRED, mj_test::Words({1})); });
}

// A reply to a request of the client shows the server's table running as well.
TEST_F(StallCountTest, AReplyToAnOwnRequestRestartsTheCount) {
    ExpectFirstReportAt(50, [this] { EXPECT_TRUE(game->GetConnection()->QueryPlaying()); });
}

// Chat and a message the client does not know are no sign of the game moving: a table whose game
// has stopped while its players chat is reported at the 30th tick.
TEST_F(StallCountTest, ATableWhereOnlyChatArrivesIsReportedStalled) {
    ExpectFirstReportAt(30, [this] {
        ChatBody chat{};
        chat.header = {1002, 101, 0, 1};
        std::strcpy(chat.text, "hello");
        CWireWriter body;
        EncodeChatBody(chat, body);
        Deliver(GR_CHAT, body.Vector());
        Deliver(409999, {});
    });
}

}  // namespace
