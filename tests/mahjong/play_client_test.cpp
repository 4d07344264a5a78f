// The mahjong client in the test's process, started with the local hall's command line, against
// the game server in the test's process: every notification pushed by the server reaches its
// handler through the three layers, with its chat line, and the table scene's operation; the
// result dialog's rows; the time-out action on the table view's clock; the stall report.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>

#include "framework/GameChatView.h"
#include "mahjong/GameDialogs.h"
#include "mahjong/MJGameFrameWnd.h"
#include "mahjong/MJGameTableView.h"
#include "mahjong/wire/MahjongWire.h"
#include "platform/ui/uithread.h"
#include "platform/win/gbk.h"
#include "rules/TileCodes.h"
#include "tests/framework/ClientFixture.h"
#include "tests/framework/FrameworkTestSupport.h"
#include "tests/mahjong/LocalServer.h"
#include "tests/mahjong/MahjongTestSupport.h"

namespace {

using mj_test::Bytes;
using mj_test::Hex;
using mj_test::Words;

std::vector<std::string>* g_log = nullptr;

void Record(const std::string& line) {
    if (g_log) g_log->push_back(line);
}

// The handlers of the three layers, each call recorded before the layer's own body runs.
class ProbeHandler : public CGameNotifyHandlerEx {
public:
    void Dispatch(int id, void* body, int length) override {
        Record("Dispatch " + std::to_string(id));
        CGameNotifyHandlerEx::Dispatch(id, body, length);
    }
#define PROBE(name, base)                        \
    void name(void* body, int length) override { \
        Record(#name);                           \
        base::name(body, length);                \
    }
    PROBE(OnSessionEnd, CGameNotifyHandlerEx)
    PROBE(OnChat, CGameNotifyHandlerEx)
    PROBE(OnGameResult, CGameNotifyHandlerEx)
    PROBE(OnGameStart, CMJGameNotifyHandler)
    PROBE(OnPlayerStarted, CMJGameNotifyHandler)
    PROBE(OnTileThrown, CMJGameNotifyHandler)
    PROBE(OnTileCaught, CMJGameNotifyHandler)
    PROBE(OnAskKanpai, CMJGameNotifyHandler)
    PROBE(OnKanpaiAnswer, CMJGameNotifyHandler)
    PROBE(OnHandSync, CMJGameNotifyHandler)
    PROBE(OnClockExpired, CMJGameNotifyHandler)
    PROBE(OnPengClaimed, CMJGameNotifyHandler)
    PROBE(OnPengDone, CMJGameNotifyHandler)
    PROBE(OnChiClaimed, CMJGameNotifyHandler)
    PROBE(OnChiDone, CMJGameNotifyHandler)
    PROBE(OnGangClaimed, CMJGameNotifyHandler)
    PROBE(OnFlowerReplaced, CMJGameNotifyHandler)
    PROBE(OnReportStall, CMJGameNotifyHandler)
    PROBE(OnTableEvent, CMJGameNotifyHandler)
#undef PROBE
    void OnGangDone(int id, void* body, int length) override {
        Record("OnGangDone " + std::to_string(id));
        CMJGameNotifyHandler::OnGangDone(id, body, length);
    }
};

// The scene with its notification operations recorded.
class ProbeScene : public CMJGameEx {
public:
#define PROBE(name, base)                              \
    void name(const void* body, int length) override { \
        Record("scene " #name);                        \
        base::name(body, length);                      \
    }
    PROBE(OnGameResult, CMJGameEx)
    PROBE(OnFlowerReplaced, CMJGame2)
    PROBE(OnTileThrown, CMJGameEx)
    PROBE(OnTileCaught, CMJGame2)
    PROBE(OnClockExpired, CMJGame2)
    PROBE(OnPengDone, CMJGame2)
    PROBE(OnPengClaimed, CMJGame2)
    PROBE(OnChiDone, CMJGame2)
    PROBE(OnChiClaimed, CMJGame2)
    PROBE(OnGangClaimed, CMJGame2)
    PROBE(OnHandSync, CMJGame2)
    PROBE(OnKanpaiAnswer, CMJGame)
    PROBE(OnTableEvent, CMJGameEx)
#undef PROBE
    void OnGameStart() override {
        Record("scene OnGameStart");
        CMJGameEx::OnGameStart();
    }
    void OnGangDone(int id, const void* body, int length) override {
        Record("scene OnGangDone");
        CMJGameEx::OnGangDone(id, body, length);
    }
};

class ProbeApp : public mj_test::TestGameApp {
public:
    ProbeHandler handler;
    ProbeScene scene;
    CGameNotifyHandler* GetNotifyHandler() override { return &handler; }
    CMJGameEx* GetGame() override { return &scene; }
};

class PlayClientTest : public ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        // The tests drive the clock: a slow run adds no timer ticks.
        FreezeClock();
        mj_test::UseArt();
        ASSERT_TRUE(local.Start(DefaultTables()));
        g_log = &log;
    }
    void TearDown() override {
        g_log = nullptr;
        EndGame();
        ClientTest::TearDown();
        local.Stop();
    }
    bool EnterGame(int userId) {
        ToolSetup setup;
        setup.serverPort = local.Port();
        if (!ClientTest::StartTools(setup)) return false;
        game = std::make_unique<ProbeApp>();
        game->SetCommandLine(CommandLineOf(userId));
        if (!game->InitInstance()) return false;
        return Until([this] { return View() && View()->IsStarted(); });
    }
    void EndGame() { mj_test::EndGame(game); }
    CMJGameTableView2* View() const {
        auto* frame = game ? dynamic_cast<CGameFrameEx*>(game->m_pMainWnd) : nullptr;
        return frame ? dynamic_cast<CMJGameTableView2*>(frame->GetTableView()) : nullptr;
    }
    CGameChatView* Chat() const {
        auto* frame = game ? dynamic_cast<CGameFrameEx*>(game->m_pMainWnd) : nullptr;
        return frame ? frame->GetChatView() : nullptr;
    }
    std::string ChatText() const {
        CGameChatView* chat = Chat();
        if (!chat) return "";
        CChatRichEdit& log = chat->GetLog();
        log.SetSel(0, -1);
        const CString text = log.GetSelText();
        log.SetSel(-1, -1);
        return GbkToUtf8(text.GetString());
    }
    // The server pushes a notification to the table; the test waits until the client took it.
    void Push(int id, const Bytes& body) {
        const std::size_t before = log.size();
        ASSERT_EQ(
            local.Command("notify 0 raw " + std::to_string(id) + " " + Hex(body)).rfind("ok", 0),
            0u);
        ASSERT_TRUE(Until([&] { return log.size() > before; })) << id;
        tavo::ui::PumpPending();
    }
    // The calls recorded for the last push (from its Dispatch on).
    std::vector<std::string> Last() {
        for (std::size_t i = log.size(); i-- > 0;) {
            if (log[i].rfind("Dispatch ", 0) == 0)
                return std::vector<std::string>(log.begin() + static_cast<long>(i), log.end());
        }
        return {};
    }
    void Advance(DWORD ms) {
        AdvanceTickCountForTesting(ms);
        tavo::ui::PumpPending();
    }
    // Runs the UI loop until done(), the frozen clock moved by one engine frame at a time, so
    // that events the scene posted to itself arrive.
    bool UntilFrames(const std::function<bool()>& done) {
        return Until([&] {
            if (done()) return true;
            Advance(30);
            return false;
        });
    }

    mj_test::LocalServer local;
    std::unique_ptr<ProbeApp> game;
    std::vector<std::string> log;
};

// The end record of a self-drawn win of a chair, with a result for each chair.
// The result of the start record's hand (4).
rules::GameEndRecord SelfDrawnWin(int chair) {
    rules::GameEndRecord end{};
    end.endFlags = 0x2000000;
    end.handNumber = 4;
    end.winChair = chair;
    end.huFromChair = -1;
    end.won[chair] = 1;
    end.winCount = 1;
    end.chairResultCount = 4;
    return end;
}

std::string U8(const char8_t* text) {
    return reinterpret_cast<const char*>(text);
}

TEST_F(PlayClientTest, EveryNotificationReachesItsHandlerAndTheTable) {
    ASSERT_TRUE(EnterGame(1001));
    const auto header = [](int user, int chair) {
        return mjwire::RequestHeader{user, 101, 0, chair};
    };
    mjwire::TileThrownNotice thrown;
    thrown.chair = 1;
    thrown.tile = 40;
    mjwire::TileCaughtNotice caught;
    caught.chair = 2;
    caught.wallIndex = 70;
    mjwire::ClaimBody claim;
    claim.header = header(1003, 2);
    claim.chair = 1;
    claim.tile = 40;
    claim.tiles[0] = 49;
    claim.tiles[1] = 58;
    mjwire::GangClaimedNotice gangClaimed;
    gangClaimed.chair = 2;
    gangClaimed.source = 1;
    gangClaimed.tile = 40;
    gangClaimed.code = 1;
    mjwire::FlowerReplacedNotice flower;
    flower.header = header(1003, 2);
    flower.flower = 40;
    mjwire::HandSyncNotice sync;
    sync.chair = 0;
    sync.tiles = {1, 2, 3};
    mjwire::AnswerKanpaiBody kanpai;
    kanpai.header = header(1002, 1);
    kanpai.askerUserId = 1005;
    mjwire::ExitRequestBody exitRequest;
    exitRequest.header = header(1002, 1);
    std::strcpy(exitRequest.reason, "bye");
    mjwire::ExitReplyBody exitReply;
    exitReply.header = header(1003, 2);
    exitReply.requesterUserId = 1002;
    exitReply.agree = 1;
    mjwire::GangTakeReply take;
    take.header = header(1003, 2);
    take.tile = 36;
    const struct {
        int id;
        Bytes body;
        std::vector<std::string> calls;  // after "Dispatch ID"
        std::string chat;                // a line the chat shows afterwards ("" none)
    } cases[] = {
        {mjwire::GN_GAME_START,
         mj_test::Encode(mj_test::StartRecord()),
         {"OnGameStart", "scene OnGameStart"},
         ""},
        {GR_START_GAME, Words({1002, 101, 0, 1, 0, 0, 0, 0}), {"OnPlayerStarted"}, ""},
        {mjwire::GN_TILE_THROWN,
         mjwire::Encode(thrown),
         {"OnTileThrown", "scene OnTileThrown"},
         ""},
        {mjwire::GN_TILE_CAUGHT,
         mjwire::Encode(caught),
         {"OnTileCaught", "scene OnTileCaught"},
         ""},
        {mjwire::GN_PENG_CLAIMED,
         mjwire::Encode(claim),
         {"OnPengClaimed", "scene OnPengClaimed"},
         ""},
        {mjwire::GN_PENG_DONE, mjwire::Encode(claim), {"OnPengDone", "scene OnPengDone"}, ""},
        {mjwire::GN_CHI_CLAIMED, mjwire::Encode(claim), {"OnChiClaimed", "scene OnChiClaimed"}, ""},
        {mjwire::GN_CHI_DONE, mjwire::Encode(claim), {"OnChiDone", "scene OnChiDone"}, ""},
        {mjwire::GN_GANG_CLAIMED,
         mjwire::Encode(gangClaimed),
         {"OnGangClaimed", "scene OnGangClaimed"},
         ""},
        {mjwire::GN_GANG_DONE,
         mjwire::Encode(claim),
         {"OnGangDone 229195", "scene OnGangDone"},
         ""},
        {mjwire::GN_SELF_GANG_DONE,
         mjwire::Encode(claim),
         {"OnGangDone 229197", "scene OnGangDone"},
         ""},
        {mjwire::GN_ANNOUNCED_GANG_DONE,
         mjwire::Encode(claim),
         {"OnGangDone 229199", "scene OnGangDone"},
         ""},
        {mjwire::GR_GANG_TAKE_TILE, mjwire::Encode(take), {}, U8(u8"西湖月杠走了一条")},
        {mjwire::GN_FLOWER_REPLACED,
         mjwire::Encode(flower),
         {"OnFlowerReplaced", "scene OnFlowerReplaced"},
         ""},
        // A seated player's own hand is never replaced by a hand sync.
        {mjwire::GN_HAND_SYNC, mjwire::Encode(sync), {"OnHandSync"}, ""},
        {mjwire::GN_CLOCK_EXPIRED,
         Words({0, 0, 0, 0}),
         {"OnClockExpired", "scene OnClockExpired"},
         ""},
        {mjwire::GR_ASK_KANPAI, Words({1005, 101, 0, 0, 0, 0, 0, 0}), {"OnAskKanpai"}, ""},
        {mjwire::GN_KANPAI_ANSWER,
         mjwire::Encode(kanpai),
         {"OnKanpaiAnswer", "scene OnKanpaiAnswer"},
         ""},
        {mjwire::GR_TABLE_EVENT,
         mjwire::Encode(mjwire::TableEventBody{header(1002, 1), mjwire::TABLE_EVENT_PLAYER_BACK}),
         {"OnTableEvent", "scene OnTableEvent"},
         U8(u8"[系统]南山松重新回到了游戏!")},
        {mjwire::GR_TABLE_EVENT,
         mjwire::Encode(
             mjwire::TableEventBody{header(1003, 2), mjwire::TABLE_EVENT_LANDLORD_CAUGHT}),
         {"OnTableEvent", "scene OnTableEvent"},
         U8(u8"地主西湖月被群众揪出来了!")},
        {mjwire::GR_EXIT_REQUEST, mjwire::Encode(exitRequest), {}, U8(u8"南山松请求退出")},
        {mjwire::GR_EXIT_REPLY, mjwire::Encode(exitReply), {}, U8(u8"西湖月答应南山松的退出请求")},
        // An id that no layer knows.
        {mjwire::GR_229505, Words({0, 0, 0, 0, 0, 0, 0, 0}), {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        Push(c.id, c.body);
        std::vector<std::string> expected{"Dispatch " + std::to_string(c.id)};
        expected.insert(expected.end(), c.calls.begin(), c.calls.end());
        EXPECT_EQ(Last(), expected);
        if (!c.chat.empty()) {
            const std::string chat = ChatText();
            EXPECT_NE(chat.find(c.chat), std::string::npos) << chat;
        }
    }
    // A malformed body is dropped before any view or the scene sees it.
    Push(mjwire::GN_TILE_THROWN, Words({0, 9, 0}));
    EXPECT_EQ(Last(), (std::vector<std::string>{"Dispatch 221170", "OnTileThrown"}));
    // The result: the table lays the hands open, the result dialog shows; the session's end
    // closes the dialog and tells the player.
    const rules::GameEndRecord end = SelfDrawnWin(1);
    Push(mjwire::GN_GAME_RESULT, mj_test::EncodeEnd(end));
    EXPECT_EQ(Last(),
              (std::vector<std::string>{"Dispatch 211080", "OnGameResult", "scene OnGameResult"}));
    ASSERT_NE(game->scene.m_pResultDlg, nullptr);
    const HWND dialog = game->scene.m_pResultDlg->GetSafeHwnd();
    EXPECT_TRUE(IsWindow(dialog));
    autoAnswer = IDOK;  // the count-down box is answered as it shows
    Push(GN_SESSION_END, Words({1002, 1, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Last(), (std::vector<std::string>{"Dispatch 211000", "OnSessionEnd"}));
    EXPECT_EQ(game->scene.m_pResultDlg, nullptr);
    EXPECT_FALSE(IsWindow(dialog));
    ASSERT_FALSE(boxTexts.empty());
    EXPECT_EQ(boxTexts.back(), "南山松[老松] 已经离开，游戏结束。");
}

TEST_F(PlayClientTest, TheResultDialogShowsThePlayersAndTheWinnersItems) {
    ASSERT_TRUE(EnterGame(1001));
    Push(mjwire::GN_GAME_START, mj_test::Encode(mj_test::StartRecord()));
    rules::GameEndRecord end{};
    end.handNumber = 4;
    end.banker = 2;
    end.winChair = 1;
    end.huFromChair = 3;
    end.won[1] = 1;
    end.winCount = 1;
    end.totalScoreChange[1] = 12;
    end.totalScoreChange[3] = -12;
    end.totalSilverChange[1] = 60;
    end.totalSilverChange[3] = -60;
    end.responsibleUser = 1003;
    end.chairResultCount = 4;
    // The item names fill their whole field without a terminating zero.
    std::string names = "x|a|b|c|d|e|f|g|h|i|j|k|l|m|n|o";
    while (names.size() < sizeof end.fanNames)
        names += "z";
    std::memcpy(end.fanNames, names.data(), sizeof end.fanNames);
    Bytes body = mj_test::EncodeEnd(end);
    // Chair 1's result: items 2 (twice) and 13, a fan total, an exposed gang.
    rules::ChairResult result{};
    result.chair = 1;
    result.items[2] = 2;
    result.items[13] = 1;
    result.items[15] = 1;
    result.fanTotal = 6;
    result.mingGangs = 3;
    rules::EncodeChairResult(result, body.data() + rules::kGameEndRecordSize + 184);
    Push(mjwire::GN_GAME_RESULT, body);
    CGameResultDlg* dialog = game->scene.m_pResultDlg;
    ASSERT_NE(dialog, nullptr);
    auto cell = [](CColumnListCtrl& list, int row, int column) {
        return GbkToUtf8(list.GetItemText(row, column).GetString());
    };
    CColumnListCtrl& players = dialog->Players();
    ASSERT_EQ(players.GetItemCount(), 4);
    EXPECT_EQ(cell(players, 1, 0), U8(u8"南山松"));
    EXPECT_EQ(cell(players, 1, 1), U8(u8"60两"));
    EXPECT_EQ(cell(players, 1, 2), U8(u8"12分"));
    EXPECT_EQ(cell(players, 1, 3), U8(u8"胡"));
    EXPECT_EQ(cell(players, 2, 0), U8(u8"西湖月(庄)"));
    EXPECT_EQ(cell(players, 2, 3), U8(u8"承包"));
    EXPECT_EQ(cell(players, 3, 3), U8(u8"放冲"));
    CColumnListCtrl& items = dialog->Items();
    std::vector<std::string> rows;
    for (int i = 0; i < items.GetItemCount(); ++i)
        rows.push_back(cell(items, i, 0) + "|" + cell(items, i, 1));
    // Item 15 has no name in the field: the list of names ends with its field.
    EXPECT_EQ(rows, (std::vector<std::string>{
                        U8(u8"底分|1分"), U8(u8"b|2番"),
                        U8(u8"o") + std::string(sizeof end.fanNames - 31, 'z') + U8(u8"|1番"),
                        U8(u8"总计|6番"), U8(u8"杠上炮|+3番"), "|", U8(u8"明杠|3分")}));
    // Another player's row shows that chair's items (none here).
    dialog->ShowChairItems(0);
    ASSERT_EQ(items.GetItemCount(), 2);
    EXPECT_EQ(cell(items, 0, 0) + "|" + cell(items, 0, 1), U8(u8"总计|10番"));
    // OK returns the table to waiting.
    const HWND window = dialog->GetSafeHwnd();
    dialog->SendMessage(WM_COMMAND, IDOK, 0);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(game->scene.m_pResultDlg, nullptr);
    EXPECT_TRUE(game->scene.m_pStartButton->entity->IsVisible());
}

// A looker follows hand after hand: the next hand's start closes the last result dialog but
// leaves the new hand running (its record's running bit, the banker's mark, the playing
// flag), so that its result is taken and shown again.
TEST_F(PlayClientTest, ALookerSeesTheResultOfEveryHand) {
    ASSERT_TRUE(EnterGame(1005));
    ASSERT_TRUE(game->IsLooker());
    CMJGameEx& scene = game->scene;
    rules::GameEndRecord end = SelfDrawnWin(1);
    rules::StartData start = mj_test::StartRecord();
    HWND last = nullptr;
    for (int hand = 1; hand <= 3; ++hand) {
        SCOPED_TRACE(hand);
        start.header.handNumber = end.handNumber = hand;
        Push(mjwire::GN_GAME_START, mj_test::Encode(start));
        EXPECT_EQ(scene.m_pResultDlg, nullptr);
        if (last) {
            EXPECT_FALSE(IsWindow(last));
        }
        EXPECT_TRUE(game->GetGameData()->IsHandRunning());
        EXPECT_EQ(scene.IsPlaying(), 1);
        const SeatRecord* banker = nullptr;
        for (int p = 0; p < 4; ++p) {
            const SeatRecord* seat = game->GetSeatPanel()->Seat(p);
            if (seat->banker) banker = seat;
        }
        ASSERT_NE(banker, nullptr);
        EXPECT_EQ(banker->chair, start.header.banker);
        Push(mjwire::GN_GAME_RESULT, mj_test::EncodeEnd(end));
        ASSERT_NE(scene.m_pResultDlg, nullptr);
        last = scene.m_pResultDlg->GetSafeHwnd();
    }
}

// The clock runs out on the own turn three times: each time the client throws the caught tile
// for the player, and the third switches auto-play on.
TEST_F(PlayClientTest, ThreeThrowsTheClockMadeSwitchAutoPlayOn) {
    local.SetGameRecord(mj_test::Encode(mj_test::RunningRecord()));
    ASSERT_EQ(local.Command("hand 0 start").rfind("ok", 0), 0u);
    ASSERT_TRUE(EnterGame(1001));
    CMJGameEx& scene = game->scene;
    ASSERT_EQ(scene.IsPlaying(), 1);
    ASSERT_NE(View()->GetGameTimerId(), 0u);
    for (int i = 0; i < 3; ++i) {
        TileRecord& caught = scene.m_hands[3][0];
        caught.nTile = 100 + i;
        caught.nFace = 1;
        caught.bUsed = 1;
        caught.bStanding = 1;
        scene.m_clock.target = 6;
        scene.SetClockSeconds(1);
        Advance(1000);
        ASSERT_TRUE(local.WaitFor(mjwire::GR_THROW_TILE, static_cast<std::size_t>(i + 1)));
        EXPECT_EQ(scene.m_hands[3][0].bUsed, 0);
    }
    EXPECT_GE(scene.m_nAutoPlay, 3);
    EXPECT_TRUE(scene.m_pAutoPlayBanner->IsVisible());
    // In the tail-tile choice the time-out takes the left tile.
    scene.m_anGangChoiceTiles[0] = 120;
    scene.m_anGangChoiceTiles[1] = 121;
    scene.m_clock.inputState = INPUT_GANG_CHOICE;
    scene.m_clock.target = 6;
    scene.SetClockSeconds(1);
    Advance(1000);
    ASSERT_TRUE(UntilFrames([&] { return !local.Bodies(mjwire::GR_GANG_TAKE_TILE).empty(); }));
    EXPECT_EQ(rules::GetInt32(local.Bodies(mjwire::GR_GANG_TAKE_TILE)[0].data() + 16), 120);
}

// A claim carried out in the claim window's last second: the clock gives the claimer's turn its
// own time (the turn time after a peng or a chi, the claim time for the tail-tile choice after a
// gang on a discard). The ticks short of it count it down and send nothing; at its end the
// time-out action moves for the player: it throws the caught tile, or takes the left tail tile.
// When the clock runs out on the own turn before the catch (the previous seat's throw still in
// the table centre), the time-out catches for the player.
TEST_F(PlayClientTest, TheTimeOutCatchesForThePlayer) {
    local.SetGameRecord(mj_test::Encode(mj_test::RunningRecord()));
    ASSERT_EQ(local.Command("hand 0 start").rfind("ok", 0), 0u);
    ASSERT_TRUE(EnterGame(1001));
    CMJGameEx& scene = game->scene;
    ASSERT_NE(View()->GetGameTimerId(), 0u);
    scene.m_hands[3][0].bUsed = 0;
    scene.m_thrown[0].nTile = 60;
    scene.m_thrown[0].bUsed = 1;
    scene.m_clock.target = 6;
    scene.m_clock.inputState = INPUT_NONE;
    local.Answer(mjwire::GR_CATCH_TILE, GRC_OK, Words({0, 70, 120, 0, 0, 0, 0, 0}), 1);
    scene.SetClockSeconds(1);
    Advance(1000);
    ASSERT_TRUE(local.WaitFor(mjwire::GR_CATCH_TILE));
    ASSERT_TRUE(Until([&] { return scene.m_hands[3][0].bUsed != 0; }));
    EXPECT_EQ(scene.m_hands[3][0].nTile, 70);
    EXPECT_EQ(scene.m_thrown[0].bUsed, 0);
    // A catch is no throw the clock made: auto-play stays off.
    EXPECT_EQ(scene.m_nAutoPlay, 0);
    EXPECT_TRUE(local.Bodies(mjwire::GR_THROW_TILE).empty());
}

// The seat before the own one throws a tile nobody may claim: the clock gives the own seat one
// second, then catches for the player. The own turn shows its full time from the catch on and
// counts down from it; it never shows the 00 of the second that ran out.
TEST_F(PlayClientTest, TheTurnAfterAQuickCatchShowsItsFullTime) {
    rules::GameRecord record = mj_test::RunningRecord();
    record.header.startCount = 1;  // the quick-claim flag
    local.SetGameRecord(mj_test::Encode(record));
    ASSERT_EQ(local.Command("hand 0 start").rfind("ok", 0), 0u);
    ASSERT_TRUE(EnterGame(1001));
    CMJGameEx& scene = game->scene;
    ASSERT_NE(View()->GetGameTimerId(), 0u);
    mjwire::TileThrownNotice thrown;
    thrown.chair = scene.ChairFromPosition(0);
    thrown.tile = 60;
    Push(mjwire::GN_TILE_THROWN, mjwire::Encode(thrown));
    ASSERT_EQ(scene.QE_GetPointTo(), 6);
    ASSERT_EQ(scene.GetClockSeconds(), 1);
    local.Answer(mjwire::GR_CATCH_TILE, GRC_OK, Words({0, 70, 120, 0, 0, 0, 0, 0}), 1);
    Advance(1000);
    ASSERT_TRUE(local.WaitFor(mjwire::GR_CATCH_TILE));
    ASSERT_TRUE(Until([&] { return scene.m_hands[3][0].bUsed != 0; }));
    EXPECT_EQ(scene.GetClockSeconds(), record.header.turnSeconds);
    EXPECT_EQ(mj_test::ShownClockSeconds(scene), record.header.turnSeconds);
    Advance(1000);
    EXPECT_EQ(mj_test::ShownClockSeconds(scene), record.header.turnSeconds - 1);
}

// Once the hand's result is taken nothing of the hand goes out. The time-out (or auto-play)
// chose the left tail tile after a gang, and the result came before the table's next frame
// brought the choice to the scene: no GR_GANG_TAKE_TILE.
TEST_F(PlayClientTest, AChoiceThatComesAfterTheResultSendsNothing) {
    local.SetGameRecord(mj_test::Encode(mj_test::RunningRecord()));
    ASSERT_EQ(local.Command("hand 0 start").rfind("ok", 0), 0u);
    ASSERT_TRUE(EnterGame(1001));
    CMJGameEx& scene = game->scene;
    scene.m_anGangChoiceTiles[0] = 120;
    scene.m_anGangChoiceTiles[1] = 121;
    scene.m_clock.inputState = INPUT_GANG_CHOICE;
    scene.PostEventTo(MJEV_GANG_CHOICE_LEFT, nullptr, 0, 0);
    Push(mjwire::GN_GAME_RESULT, mj_test::ResultOfHand(game->GetGameData()->GetHandNumber()));
    ASSERT_EQ(scene.IsPlaying(), 0);
    for (int frame = 0; frame < 10; ++frame)
        Advance(30);
    // A request sent now reaches the server after anything the frames sent.
    ASSERT_TRUE(game->m_connection.Send229505());
    ASSERT_TRUE(local.WaitFor(mjwire::GR_229505));
    EXPECT_TRUE(local.Bodies(mjwire::GR_GANG_TAKE_TILE).empty());
}

// The own clock ran out while the chair before the own seat held its caught tile: the throw on
// its behalf is armed. The hand's result ends it, also when the next hand starts before its time
// (that hand's deal leaves the clock on that chair at 0 seconds, as the armed throw expects).
TEST_F(PlayClientTest, AThrowArmedForTheChairBeforeEndsWithItsHand) {
    local.SetGameRecord(mj_test::Encode(mj_test::RunningRecord()));
    ASSERT_EQ(local.Command("hand 0 start").rfind("ok", 0), 0u);
    ASSERT_TRUE(EnterGame(1001));
    CMJGameEx& scene = game->scene;
    ASSERT_NE(View()->GetGameTimerId(), 0u);
    TileRecord& caught = scene.m_hands[0][0];
    caught.bUsed = 1;
    caught.bStanding = 1;
    scene.m_clock.target = 0;
    scene.SetClockSeconds(1);
    Advance(1000);
    ASSERT_NE(scene.m_nAutoThrowTimer, 0u);
    Push(mjwire::GN_GAME_RESULT, mj_test::ResultOfHand(game->GetGameData()->GetHandNumber()));
    ASSERT_NE(scene.m_pResultDlg, nullptr);
    scene.m_pResultDlg->SendMessage(WM_COMMAND, IDOK, 0);
    rules::StartData start = mj_test::StartRecord();
    const int before = scene.ChairFromPosition(0);
    start.header.banker = start.header.currentChair = before;
    for (int chair = 0; chair < 4; ++chair)
        start.handCount[chair] = chair == before ? 14 : 13;
    Push(mjwire::GN_GAME_START, mj_test::Encode(start));
    ASSERT_EQ(scene.IsPlaying(), 1);
    // Past the armed throw's time: the auto-move delay and 2 seconds.
    Advance(5000);
    ASSERT_TRUE(game->m_connection.Send229505());
    ASSERT_TRUE(local.WaitFor(mjwire::GR_229505));
    EXPECT_TRUE(local.Bodies(mjwire::GR_THROW_TILE).empty());
}

TEST_F(PlayClientTest, AClaimCarriedOutGivesTheClaimersTurnItsOwnTime) {
    const rules::GameRecord record = mj_test::RunningRecord();
    local.SetGameRecord(mj_test::Encode(record));
    ASSERT_EQ(local.Command("hand 0 start").rfind("ok", 0), 0u);
    ASSERT_TRUE(EnterGame(1001));
    CMJGameEx& scene = game->scene;
    ASSERT_NE(View()->GetGameTimerId(), 0u);
    const std::uint32_t flags = scene.GetGameFlags();
    // The n-th tile id of a shape.
    auto idOf = [&](int shape, int n) {
        for (int id = 0; id <= rules::kMaxTileId; ++id)
            if (rules::GetTileShape(id, flags) == shape && n-- == 0) return id;
        return -1;
    };
    const int thrown = idOf(3, 0);
    // Three tiles of the thrown shape (peng, gang) and the 1 and 2 before it (chi).
    const int hand[] = {idOf(3, 1),  idOf(3, 2),  idOf(3, 3), idOf(1, 0),  idOf(2, 0),
                        idOf(5, 0),  idOf(6, 0),  idOf(7, 0), idOf(15, 0), idOf(16, 0),
                        idOf(17, 0), idOf(25, 0), idOf(26, 0)};
    const int throwerChair = scene.ChairFromPosition(0);
    const int all = rules::CLAIM_PENG | rules::CLAIM_GANG | rules::CLAIM_CHI | rules::CLAIM_PASS;
    struct Case {
        const char* claim;
        std::function<void()> make;
        int meld, tiles;  // the meld it lays and its tiles
        int seconds;
        int timeoutRequest;
    };
    const Case cases[] = {
        {"peng",
         [&] {
             local.Answer(mjwire::GR_DO_PENG, GRC_OK, {}, 1);
             scene.OnPeng();
         },
         MELD_PENG, 3, record.header.turnSeconds, mjwire::GR_THROW_TILE},
        {"chi",
         [&] {
             for (int i = 1; i <= 13; ++i) {
                 const int tile = scene.m_hands[3][i].nTile;
                 scene.m_hands[3][i].bRaised = tile == idOf(1, 0) || tile == idOf(2, 0);
             }
             local.Answer(mjwire::GR_DO_CHI, GRC_OK, {}, 1);
             scene.DoChi();
         },
         MELD_CHI, 3, record.header.turnSeconds, mjwire::GR_THROW_TILE},
        {"gang",
         [&] {
             scene.m_anGangChoiceTiles[0] = 120;
             scene.m_anGangChoiceTiles[1] = 121;
             local.Answer(mjwire::GR_DO_GANG, GRC_OK, Words({0, -1, 0, 120, 121, 0, 0, 0}), 1);
             scene.DoGang();
         },
         MELD_GANG, 4, record.header.claimSeconds, mjwire::GR_GANG_TAKE_TILE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.claim);
        scene.RebuildTable();
        for (int i = 1; i <= 13; ++i) {
            TileRecord& r = scene.m_hands[3][i];
            r.nTile = hand[i - 1];
            r.nFace = 1;
        }
        scene.BindHandTiles(3);
        mjwire::TileThrownNotice notice;
        notice.chair = throwerChair;
        notice.tile = thrown;
        notice.claimBits[game->GetChair()] = all;
        Push(mjwire::GN_TILE_THROWN, mjwire::Encode(notice));
        ASSERT_EQ(scene.QE_GetPointTo(), 6);
        local.ClearRequests();
        scene.SetClockSeconds(1);
        c.make();
        int laid = 0;
        for (int i = 0; i < MJ_HAND_RECORDS; ++i)
            laid += scene.m_hands[3][i].bUsed && scene.m_hands[3][i].nMeld == c.meld ? 1 : 0;
        ASSERT_EQ(laid, c.tiles);
        ASSERT_EQ(scene.GetClockSeconds(), c.seconds);
        for (int left = c.seconds - 1; left > 0; --left) {
            Advance(1000);
            ASSERT_EQ(scene.GetClockSeconds(), left);
        }
        EXPECT_TRUE(local.Bodies(c.timeoutRequest).empty());
        EXPECT_TRUE(local.Bodies(mjwire::GR_THROW_TILE).empty());
        Advance(1000);
        ASSERT_TRUE(UntilFrames([&] { return !local.Bodies(c.timeoutRequest).empty(); }));
    }
}

// The session's end as the server lays it out (28 bytes) shows who left and what it cost; a
// body too short to read, or none, still ends the session, and the box says that the game ended
// without naming the leaver. The log says so by the notification's name (the whole body: no
// line).
class SessionEndTest : public PlayClientTest {
protected:
    void EndSession(const Bytes& body, const std::vector<std::string>& boxes,
                    const std::string& logged = "") {
        ASSERT_TRUE(EnterGame(1001));
        auto* frame = dynamic_cast<CGameFrameWnd*>(game->m_pMainWnd);
        ASSERT_NE(frame, nullptr);
        const HWND window = frame->GetSafeHwnd();
        autoAnswer = IDOK;  // the box is answered as it shows (and the frame then closes)
        Push(GN_SESSION_END, body);
        EXPECT_EQ(Last(), (std::vector<std::string>{"Dispatch 211000", "OnSessionEnd"}));
        // The framework's part ran: the session is over and the connection closed.
        if (IsWindow(window)) {
            EXPECT_FALSE(frame->IsSessionActive());
        }
        EXPECT_FALSE(game->GetConnection()->IsConnected());
        EXPECT_EQ(boxTexts, boxes);
        const std::string log = ClientLog();
        if (logged.empty()) {
            EXPECT_EQ(log.find("(211000)"), std::string::npos) << log;
        } else {
            EXPECT_NE(log.find(logged), std::string::npos) << log;
        }
        EXPECT_EQ(log.find("dropped"), std::string::npos) << log;
    }
};

TEST_F(SessionEndTest, ABodyOfTwentyEightBytesShowsTheLeaversLoss) {
    EndSession(Words({1002, 1, 1, 0, 0, -8, -500}),
               {"南山松[老松] 已经强行退出，游戏结束。(扣除500两,8分)"});
}

TEST_F(SessionEndTest, AShortBodyStillEndsTheSessionAndTellsThePlayer) {
    // Cut short after the leaver's chair's first byte, as a misbehaving server once sent it.
    EndSession(Bytes{0xea, 0x03, 0x00, 0x00, 0x01}, {"有玩家已经离开，游戏结束。"},
               "notification GN_SESSION_END (211000) of 5 bytes is malformed (session end: 5 "
               "bytes, at least 28 expected): the session ends; the box names no leaver");
}

TEST_F(SessionEndTest, AnEmptyBodyStillEndsTheSessionAndSaysSo) {
    EndSession(Bytes{}, {"有玩家已经离开，游戏结束。"},
               "notification GN_SESSION_END (211000) without a body: the session ends; the box "
               "names no leaver");
}

TEST_F(PlayClientTest, AStallReportClosesTheGameAndTellsTheHall) {
    ASSERT_TRUE(EnterGame(1001));
    setenv("TAVO_MESSAGEBOX_ANSWER", "1", 1);
    const HWND frame = game->m_pMainWnd->GetSafeHwnd();
    Push(mjwire::GR_REPORT_STALL, Words({0, 0, 0, 0, 0, 0, 0, 0}));
    unsetenv("TAVO_MESSAGEBOX_ANSWER");
    EXPECT_TRUE(Until([frame] { return !IsWindow(frame); }));
    EXPECT_NE(HallEvent("exit", 60000), "");
}

}  // namespace
