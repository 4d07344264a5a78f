// The mahjong notification handlers: this game's leave vote (its request and reply), the
// mahjong ids with this game's tail tile another player took, and every other id passed on to
// the framework's handler. Play is admitted where it is dispatched (only for a hand the client
// holds); each handler then checks its body with the protocol's decoder and drops a malformed
// one with a log line before any view sees it; then it hands the body to the game-record store,
// the views, the seat panel and the table scene, in that order.
#include <cstdio>
#include <string>

#include "framework/GameFrameWnd.h"
#include "framework/wire/WireIds.h"
#include "mahjong/GameDialogs.h"
#include "mahjong/LeaveVote.h"
#include "mahjong/MJGameApp.h"
#include "mahjong/MJGameFrameWnd.h"
#include "mahjong/MJGameTableView.h"
#include "mahjong/PlayTrace.h"
#include "mahjong/wire/MahjongWire.h"
#include "net/FileLog.h"
#include "platform/ui/window_stack.h"

namespace {

CMJGameApp* App() {
    return CMJGameApp::Get();
}

CMJGameEx* Game() {
    CMJGameApp* app = App();
    return app ? app->GetGame() : nullptr;
}

CGameFrameWnd* Frame() {
    return CGameApp::GetMainFrame();
}

CMJGameChatView* ChatView() {
    CGameFrameWnd* frame = Frame();
    return frame ? dynamic_cast<CMJGameChatView*>(frame->GetChatView()) : nullptr;
}

CGamePlayerView* PlayerView() {
    CGameFrameWnd* frame = Frame();
    return frame ? frame->GetPlayerView() : nullptr;
}

CGameTableView* TableView() {
    CGameFrameWnd* frame = Frame();
    return frame ? frame->GetTableView() : nullptr;
}

// The body read by the protocol's decoder of its type; false with what is wrong with it.
template <typename Body>
bool Decoded(const void* body, int length, Body* out, std::string* error) {
    if (!body || length < 0) {
        *error = "no body";
        return false;
    }
    return mjwire::Decode(static_cast<const std::uint8_t*>(body), static_cast<std::size_t>(length),
                          out, error);
}

// The body checked by the protocol's decoder of its type; a malformed body is logged.
template <typename Body>
bool Check(int id, const void* body, int length, Body* out = nullptr) {
    Body decoded;
    std::string error;
    if (Decoded(body, length, out ? out : &decoded, &error)) return true;
    FileLogPrintf("notification %s (%d) of %d bytes is malformed; dropped: %s",
                  NotificationName(id), id, length, error.c_str());
    return false;
}

// A pushed request body whose header (user id, room, table, chair) the handler reads: at least
// the header, and a chair of the table.
bool CheckHeader(int id, const void* body, int length, mjwire::RequestHeader* out) {
    if (body && length >= static_cast<int>(mjwire::kHeaderSize)) {
        const auto* bytes = static_cast<const std::uint8_t*>(body);
        out->userId = rules::GetInt32(bytes);
        out->roomId = rules::GetInt32(bytes + 4);
        out->table = rules::GetInt32(bytes + 8);
        out->chair = rules::GetInt32(bytes + 12);
        if (mjwire::IsChair(out->chair)) return true;
    }
    FileLogPrintf("notification %s (%d) of %d bytes is malformed; dropped: no header of a chair",
                  NotificationName(id), id, length);
    return false;
}

// Whether the client holds a running hand: the scene plays one (from its start or a rebuild to
// its result).
bool HoldsHand() {
    CMJGameEx* game = Game();
    return game && game->IsPlaying();
}

// Play: a catch, throw, claim, meld, gang, tail tile, flower or the clock of a move.
bool IsPlay(int id) {
    switch (id) {
        case mjwire::GN_TILE_THROWN:
        case mjwire::GN_TILE_CAUGHT:
        case mjwire::GN_CLOCK_EXPIRED:
        case mjwire::GN_PENG_CLAIMED:
        case mjwire::GN_PENG_DONE:
        case mjwire::GN_CHI_CLAIMED:
        case mjwire::GN_CHI_DONE:
        case mjwire::GN_GANG_CLAIMED:
        case mjwire::GN_GANG_DONE:
        case mjwire::GN_SELF_GANG_DONE:
        case mjwire::GN_ANNOUNCED_GANG_DONE:
        case mjwire::GN_FLOWER_REPLACED:
        case mjwire::GR_GANG_TAKE_TILE:
            return true;
        default:
            return false;
    }
}

// Play is applied only to a hand the client holds. Play of a hand it does not hold means the
// server runs a hand the client lost: the body is dropped unread and the client asks the server
// for the table (the recovery's resync), which rebuilds that hand, so that the client plays its
// seat again.
bool PlayOfHeldHand(int id) {
    if (HoldsHand()) return true;
    FileLogPrintf(
        "notification %s (%d) is play of a hand the client does not hold; the table "
        "resynchronises",
        NotificationName(id), id);
    if (CMJGameApp* app = App()) app->OnRequestFailed();
    return false;
}

// The int32 at a byte offset of a body into out; false when the body does not hold it.
bool BodyWord(const void* body, int length, int offset, int* out) {
    if (!body || length < offset + 4) return false;
    *out = rules::GetInt32(static_cast<const std::uint8_t*>(body) + offset);
    return true;
}

// Byte offsets of the hand number in the start data and in the end record.
constexpr int kStartHandOffset = 32;
constexpr int kEndHandOffset = 12;

// This game's tail tile that the server took for a chair after its gang (play).
void OnGangTakeTile(void* body, int length) {
    mjwire::GangTakeReply take;
    if (!Check(mjwire::GR_GANG_TAKE_TILE, body, length, &take)) return;
    PlayTrace::Notify(mjwire::GR_GANG_TAKE_TILE, "chair %d tile %d", take.header.chair, take.tile);
    if (CMJGameEx* game = Game()) game->OnGangTakeTile(body, length);
}

// A start: taken only for the next hand, none while the client holds a running hand, and none
// of a hand dealt already (a replay of an earlier start), unless it is a new table's first
// start (CMJGameData::IsNewTableStartDue), which is taken whatever its number, once. The
// stored number is replaced only when a start is taken, so that a hand held when a random
// table came still takes its own result. `what` names a random table's start in the log.
void StartHand(void* body, int length, const char* what) {
    CMJGameApp* app = App();
    if (!app) return;
    CMJGameData* data = app->GetGameData();
    // A body too short to say its number is refused by the store.
    int hand = 0;
    const int last = data->GetHandNumber();
    if (BodyWord(body, length, kStartHandOffset, &hand) &&
        (HoldsHand() || (!data->IsNewTableStartDue() && hand <= last))) {
        FileLogPrintf(
            "start of hand %d%s refused: %s %d", hand, what,
            HoldsHand() ? "the client holds the running hand" : "the client has dealt hand", last);
        return;
    }
    // A start record the store refuses (logged there) starts nothing: the table would otherwise
    // replay the previous hand's record.
    if (!data->SetStartRecord(body, length)) return;
    data->SetNewTableStartDue(false);
    // Sit-downs and stand-ups change the seats between hands only, so a chair the client holds
    // empty stays so for the whole hand: it has no name and no row in the player list, and the
    // hand's texts name it by its seat's wind.
    for (int chair = 0; chair < rules::kRecordChairs; ++chair) {
        if (!data->IsChairHeldEmpty(chair)) continue;
        const CString wind = data->GetHandChairName(chair);
        FileLogPrintf(
            "hand %d seats chair %d, which this client holds empty (a stand-up came before the "
            "hand): the hand names the chair by its seat's wind (%s)",
            data->GetHandNumber(), chair, wind.IsEmpty() ? "not known" : wind.GetString());
    }
    PlayTrace::Notify(mjwire::GN_GAME_START, "hand %d", data->GetHandNumber());
    if (CMJGameChatView* chat = ChatView()) chat->OnGameStart();
    app->GetSeatPanel()->OnGameStart();
    app->GetGame()->OnGameStart();
}

}  // namespace

// ---- CMJGameNotifyHandler ----

CMJGameNotifyHandler::CMJGameNotifyHandler() = default;
CMJGameNotifyHandler::~CMJGameNotifyHandler() = default;

void CMJGameNotifyHandler::Dispatch(int id, void* body, int length) {
    const bool play = IsPlay(id);
    // Play, a start and a result show the server's game moving, whether the client applies them
    // or not: the table clock's idle count starts again (chat and player-list traffic do not).
    if (play || id == mjwire::GN_GAME_START || id == mjwire::GN_GAME_RESULT) {
        if (CMJGameApp* app = App()) app->CountGameProgress();
    }
    if (play && !PlayOfHeldHand(id)) return;
    switch (id) {
        case GR_START_GAME:
            OnPlayerStarted(body, length);
            break;
        case mjwire::GN_GAME_START:
            OnGameStart(body, length);
            break;
        case mjwire::GN_GAME_RESULT:
            OnGameResult(body, length);
            break;
        case mjwire::GR_ASK_KANPAI:
            OnAskKanpai(body, length);
            break;
        case mjwire::GN_KANPAI_ANSWER:
            OnKanpaiAnswer(body, length);
            break;
        case mjwire::GN_TILE_THROWN:
            OnTileThrown(body, length);
            break;
        case mjwire::GN_HAND_SYNC:
            OnHandSync(body, length);
            break;
        case mjwire::GN_TILE_CAUGHT:
            OnTileCaught(body, length);
            break;
        case mjwire::GN_CLOCK_EXPIRED:
            OnClockExpired(body, length);
            break;
        case mjwire::GN_PENG_CLAIMED:
            OnPengClaimed(body, length);
            break;
        case mjwire::GN_CHI_CLAIMED:
            OnChiClaimed(body, length);
            break;
        case mjwire::GN_GANG_CLAIMED:
            OnGangClaimed(body, length);
            break;
        case mjwire::GN_PENG_DONE:
            OnPengDone(body, length);
            break;
        case mjwire::GN_CHI_DONE:
            OnChiDone(body, length);
            break;
        case mjwire::GN_GANG_DONE:
        case mjwire::GN_SELF_GANG_DONE:
        case mjwire::GN_ANNOUNCED_GANG_DONE:
            OnGangDone(id, body, length);
            break;
        case mjwire::GN_FLOWER_REPLACED:
            OnFlowerReplaced(body, length);
            break;
        case mjwire::GR_GANG_TAKE_TILE:
            OnGangTakeTile(body, length);
            break;
        case mjwire::GR_REPORT_STALL:
            OnReportStall(body, length);
            break;
        case mjwire::GR_TABLE_EVENT:
            OnTableEvent(body, length);
            break;
        default:
            CGameNotifyHandler::Dispatch(id, body, length);
            return;
    }
}

void CMJGameNotifyHandler::OnPlayerScore(void* body, int length) {
    CGameNotifyHandler::OnPlayerScore(body, length);
}

// A random table: the new table counts its hands apart, so its first start is due whatever
// its number. The start data in its body, when there is any, is that start; a random table
// without any (as the local server sends it) leaves it to the next GN_GAME_START.
void CMJGameNotifyHandler::OnTableStart(void* startData, int length) {
    CMJGameApp* app = App();
    if (!app) return;
    app->GetGameData()->SetNewTableStartDue(true);
    if (length > 0) {
        StartHand(startData, length, " of a random table");
        return;
    }
    if (HoldsHand()) {
        FileLogPrintf(
            "random table without start data while hand %d runs: that hand keeps its result, and "
            "the next start is taken as the new table's first hand whatever its number",
            app->GetGameData()->GetHandNumber());
    } else {
        FileLogPrintf(
            "random table without start data: the next start is taken as the new table's first "
            "hand whatever its number");
    }
}

void CMJGameNotifyHandler::OnGameStart(void* body, int length) {
    StartHand(body, length, "");
}

// The result's steps up to the scene: the store, the scores, the chat line, the table view's
// timer, the scene. False when the store refused the record.
static bool ApplyGameResult(void* body, int length) {
    CMJGameApp* app = App();
    if (!app) return false;
    // Only the result of the hand the client holds ends it (not a replay of an earlier hand's
    // result, nor a second result of the hand that has ended). A body too short to say is
    // refused by the store.
    int hand = 0;
    const int held = app->GetGameData()->GetHandNumber();
    if (BodyWord(body, length, kEndHandOffset, &hand) && (!HoldsHand() || hand != held)) {
        FileLogPrintf("game result of hand %d refused: the client %s hand %d", hand,
                      HoldsHand() ? "holds" : "holds no running hand; the last was", held);
        return false;
    }
    if (!app->GetGameData()->SetEndRecord(body, length)) return false;
    PlayTrace::Notify(mjwire::GN_GAME_RESULT, "winner %d", app->GetGameData()->GetWinChair());
    // A question before leaving that is up asked about this hand: it no longer holds, and the
    // close it belongs to is called off (leaving the waiting table asks nothing).
    tavo::ui::WithdrawCloseQuestions("the hand ended");
    if (CGamePlayerView* players = PlayerView()) players->UpdateScoresFromResult(body, length);
    if (CMJGameChatView* chat = ChatView()) chat->ShowGameResult(body);
    if (CGameTableView* view = TableView()) view->OnGameEnd();
    app->GetGame()->OnGameResult(body, length);
    return true;
}

void CMJGameNotifyHandler::OnGameResult(void* body, int length) {
    if (ApplyGameResult(body, length)) ReturnTableToWaiting();
}

void CMJGameNotifyHandler::OnPlayerStarted(void* body, int length) {
    mjwire::RequestHeader header;
    if (!CheckHeader(GR_START_GAME, body, length, &header)) return;
    PlayTrace::Notify(GR_START_GAME, "chair %d", header.chair);
    if (CMJGameChatView* chat = ChatView())
        chat->ShowPlayerStarted(static_cast<const std::uint32_t*>(body));
    if (CMJGameApp* app = App()) app->GetSeatPanel()->OnPlayerStarted(header.chair);
}

void CMJGameNotifyHandler::OnTileThrown(void* body, int length) {
    mjwire::TileThrownNotice notice;
    if (!Check(mjwire::GN_TILE_THROWN, body, length, &notice)) return;
    PlayTrace::Notify(mjwire::GN_TILE_THROWN, "chair %d tile %d", notice.chair, notice.tile);
    if (auto* view = dynamic_cast<CMJGameTableView2*>(TableView())) view->RestartGameTimer();
    if (CMJGameEx* game = Game()) game->OnTileThrown(body, length);
}

void CMJGameNotifyHandler::OnTileCaught(void* body, int length) {
    mjwire::TileCaughtNotice notice;
    if (!Check(mjwire::GN_TILE_CAUGHT, body, length, &notice)) return;
    PlayTrace::Notify(mjwire::GN_TILE_CAUGHT, "chair %d wall %d", notice.chair, notice.wallIndex);
    if (CMJGameEx* game = Game()) game->OnTileCaught(body, length);
}

void CMJGameNotifyHandler::OnAskKanpai(void* body, int length) {
    mjwire::RequestHeader header;
    if (!body || length < static_cast<int>(mjwire::kHeaderSize)) {
        FileLogPrintf("notification GR_ASK_KANPAI of %d bytes is malformed; dropped", length);
        return;
    }
    header.userId = rules::GetInt32(static_cast<const std::uint8_t*>(body));
    PlayTrace::Notify(mjwire::GR_ASK_KANPAI, "user %d", header.userId);
    CMJGameApp* app = App();
    if (!app || app->IsRejectKanpai() || app->IsUnwelcome(header.userId)) return;
    if (CGamePlayerView* players = PlayerView()) players->ShowSeeCardsRequest(header.userId);
}

void CMJGameNotifyHandler::OnKanpaiAnswer(void* body, int length) {
    mjwire::AnswerKanpaiBody answer;
    if (!Check(mjwire::GN_KANPAI_ANSWER, body, length, &answer)) return;
    PlayTrace::Notify(mjwire::GN_KANPAI_ANSWER, "chair %d allow %d", answer.header.chair,
                      answer.allow);
    if (CMJGameEx* game = Game()) game->OnKanpaiAnswer(body, length);
    if (CMJGameChatView* chat = ChatView())
        chat->ShowKanpaiAnswer(static_cast<const std::uint32_t*>(body));
}

void CMJGameNotifyHandler::OnHandSync(void* body, int length) {
    // A count above 32 does not fit the hand: the decoder refuses it.
    mjwire::HandSyncNotice notice;
    if (!Check(mjwire::GN_HAND_SYNC, body, length, &notice)) return;
    // The hand a looker was allowed to see; a seated player's own hand comes only from its
    // records and moves.
    CMJGameApp* app = App();
    if (!app || !app->IsLooker()) {
        FileLogPrintf("notification GN_HAND_SYNC for chair %d dropped: the client is seated",
                      notice.chair);
        return;
    }
    PlayTrace::Notify(mjwire::GN_HAND_SYNC, "chair %d tiles %d", notice.chair,
                      static_cast<int>(notice.tiles.size()));
    if (CMJGameEx* game = Game()) game->OnHandSync(body, length);
}

void CMJGameNotifyHandler::OnClockExpired(void* body, int length) {
    // The body is not read.
    PlayTrace::Notify(mjwire::GN_CLOCK_EXPIRED, "");
    if (CMJGameEx* game = Game()) game->OnClockExpired(body, length);
}

void CMJGameNotifyHandler::OnPengClaimed(void* body, int length) {
    mjwire::ClaimBody claim;
    if (!Check(mjwire::GN_PENG_CLAIMED, body, length, &claim)) return;
    PlayTrace::Notify(mjwire::GN_PENG_CLAIMED, "chair %d", claim.header.chair);
    if (CMJGameEx* game = Game()) game->OnPengClaimed(body, length);
}

void CMJGameNotifyHandler::OnPengDone(void* body, int length) {
    mjwire::ClaimBody claim;
    if (!Check(mjwire::GN_PENG_DONE, body, length, &claim)) return;
    PlayTrace::Notify(mjwire::GN_PENG_DONE, "chair %d tile %d", claim.header.chair, claim.tile);
    if (CMJGameEx* game = Game()) game->OnPengDone(body, length);
}

void CMJGameNotifyHandler::OnChiClaimed(void* body, int length) {
    mjwire::ClaimBody claim;
    if (!Check(mjwire::GN_CHI_CLAIMED, body, length, &claim)) return;
    PlayTrace::Notify(mjwire::GN_CHI_CLAIMED, "chair %d", claim.header.chair);
    if (CMJGameEx* game = Game()) game->OnChiClaimed(body, length);
}

void CMJGameNotifyHandler::OnChiDone(void* body, int length) {
    mjwire::ClaimBody claim;
    if (!Check(mjwire::GN_CHI_DONE, body, length, &claim)) return;
    PlayTrace::Notify(mjwire::GN_CHI_DONE, "chair %d tile %d", claim.header.chair, claim.tile);
    if (CMJGameEx* game = Game()) game->OnChiDone(body, length);
}

void CMJGameNotifyHandler::OnGangClaimed(void* body, int length) {
    mjwire::GangClaimedNotice notice;
    if (!Check(mjwire::GN_GANG_CLAIMED, body, length, &notice)) return;
    PlayTrace::Notify(mjwire::GN_GANG_CLAIMED, "chair %d code %d", notice.chair, notice.code);
    if (CMJGameEx* game = Game()) game->OnGangClaimed(body, length);
}

void CMJGameNotifyHandler::OnGangDone(int id, void* body, int length) {
    mjwire::ClaimBody claim;
    if (!Check(id, body, length, &claim)) return;
    PlayTrace::Notify(id, "chair %d tile %d", claim.header.chair, claim.tile);
    if (CMJGameEx* game = Game()) game->OnGangDone(id, body, length);
}

void CMJGameNotifyHandler::OnFlowerReplaced(void* body, int length) {
    mjwire::FlowerReplacedNotice notice;
    if (!Check(mjwire::GN_FLOWER_REPLACED, body, length, &notice)) return;
    PlayTrace::Notify(mjwire::GN_FLOWER_REPLACED, "chair %d", notice.header.chair);
    if (CMJGameEx* game = Game()) game->OnFlowerReplaced(body, length);
}

void CMJGameNotifyHandler::OnReportStall(void* /*body*/, int /*length*/) {
    // The body is not read: the server gave the table up. The table ends once: a further
    // report while the box is up is dropped, so one exit record goes to the hall and one box
    // shows.
    CMJGameApp* app = App();
    if (!app) return;
    if (app->IsTableGivenUp()) {
        FileLogPrintf("notification GR_REPORT_STALL dropped: the table has ended already");
        return;
    }
    CWnd* main = AfxGetMainWnd();
    if (!main) return;
    app->GiveUpTable("the server gave the table up as stalled");
    PlayTrace::Notify(mjwire::GR_REPORT_STALL, "");
    const HWND window = main->GetSafeHwnd();
    app->NotifyHallExit(window);
    // Captioned as every box of the client is: with the game's title.
    MessageBox(window, "网络连接中断，请重新登录大厅", app->GetTitle(), MB_OK);
    // A close that ended the box has closed the window already.
    if (!IsWindow(window)) return;
    // The table's window goes; the log says what ended the client: the player's answer, or
    // what ended the box before it was answered (a close that cannot be refused, the program's
    // end).
    switch (tavo::ui::GetCloseState()) {
        case tavo::ui::CloseState::kNone:
            FileLogPrintf(
                "the close begins: the player answered the server's report that "
                "the table was given up");
            FileLogPrintf("closing without asking: the server gave the table up as stalled");
            break;
        case tavo::ui::CloseState::kUnasked:
            FileLogPrintf("the server's report that the table was given up ended unanswered: %s",
                          tavo::ui::CloseUnaskedBecause());
            FileLogPrintf("closing without asking: %s", tavo::ui::CloseUnaskedBecause());
            break;
        case tavo::ui::CloseState::kQuitting:
            // (The line before says why: the hall is gone.)
            FileLogPrintf(
                "the server's report that the table was given up ended unanswered: the "
                "program ends");
            break;
        case tavo::ui::CloseState::kAsking:
            // Over the close's question: the player answered the report.
            FileLogPrintf("closing without asking: the server gave the table up as stalled");
            break;
    }
    main->DestroyWindow();
}

void CMJGameNotifyHandler::OnTableEvent(void* body, int length) {
    mjwire::TableEventBody event;
    if (!Check(mjwire::GR_TABLE_EVENT, body, length, &event)) return;
    PlayTrace::Notify(mjwire::GR_TABLE_EVENT, "chair %d code %d", event.header.chair, event.code);
    if (CMJGameEx* game = Game()) game->OnTableEvent(body, length);
}

void CMJGameNotifyHandler::OnSessionEnd(void* body, int length) {
    mjwire::SessionEndNotice notice;
    std::string error;
    const bool whole = Decoded(body, length, &notice, &error);
    if (whole) {
        PlayTrace::Notify(GN_SESSION_END, "chair %d forced %d", notice.chair, notice.forced);
    } else if (!body || length <= 0) {
        FileLogPrintf(
            "notification %s (%d) without a body: the session ends; the box names no "
            "leaver",
            NotificationName(GN_SESSION_END), GN_SESSION_END);
    } else {
        FileLogPrintf(
            "notification %s (%d) of %d bytes is malformed (%s): the session ends; the "
            "box names no leaver",
            NotificationName(GN_SESSION_END), GN_SESSION_END, length, error.c_str());
    }
    // The session ends whatever the body holds; only the box's names and figures need its
    // fields.
    CGameNotifyHandler::OnSessionEnd(body, length);
    CMJGameApp* app = App();
    CWnd* main = AfxGetMainWnd();
    if (!app) return;
    if (main) main->SetForegroundWindow();
    const CString name = whole ? app->GetChairDisplayName(notice.chair) : CString();
    char text[256];
    if (name.IsEmpty()) {
        // The body cannot name the leaver: the player is still told that the game ended.
        std::snprintf(text, sizeof text, "有玩家已经离开，游戏结束。");
    } else if (notice.forced) {
        // The record carries the leaver's loss as negative values; the box shows what was
        // deducted.
        std::snprintf(text, sizeof text, "%s 已经强行退出，游戏结束。(扣除%d两,%d分)",
                      static_cast<const char*>(name), -notice.silverChange, -notice.pointsChange);
    } else {
        std::snprintf(text, sizeof text, "%s 已经离开，游戏结束。", static_cast<const char*>(name));
    }
    int seconds = 30;
    app->MessageBoxModeless(text, "确定", "取消", &seconds, 0x41, 0, 0, 0, 0);
}

// ---- CGameNotifyHandlerEx ----

CGameNotifyHandlerEx::CGameNotifyHandlerEx() = default;
CGameNotifyHandlerEx::~CGameNotifyHandlerEx() = default;

void CGameNotifyHandlerEx::Dispatch(int id, void* body, int length) {
    switch (id) {
        case mjwire::GR_EXIT_REQUEST:
            OnExitRequest(body, length);
            return;
        case mjwire::GR_EXIT_REPLY:
            OnExitReply(body, length);
            return;
        default:
            CMJGameNotifyHandler::Dispatch(id, body, length);
            return;
    }
}

void CGameNotifyHandlerEx::OnSessionEnd(void* body, int length) {
    // The body is checked (and the session ended in any case) by the layers below.
    if (CMJGameEx* game = Game()) {
        // The dialog's confirm also returns the table to waiting.
        if (CGameResultDlg* dialog = game->m_pResultDlg) {
            game->m_pResultDlg = nullptr;
            dialog->Confirm();
        }
        if (game->m_pStartButton) game->BT_Enable(game->m_pStartButton, 0);
    }
    CMJGameNotifyHandler::OnSessionEnd(body, length);
}

void CGameNotifyHandlerEx::OnChat(void* body, int length) {
    // The framework's handler checks the body and shows the line; the bubble reads the same
    // checked body.
    if (CMJGameEx* game = Game()) game->ShowSpeechBubble(body, length);
    CMJGameNotifyHandler::OnChat(body, length);
}

void CGameNotifyHandlerEx::OnGameResult(void* body, int length) {
    // This game's result dialog returns the table to waiting when it closes.
    ApplyGameResult(body, length);
}

void CGameNotifyHandlerEx::OnExitRequest(void* body, int length) {
    mjwire::ExitRequestBody request;
    if (!Check(mjwire::GR_EXIT_REQUEST, body, length, &request)) return;
    // Only another seated player's request is this player's to answer; any other would open a
    // popup asking the player to vote on no one's, a looker's or the own leave.
    if (const char* why = WhyLeaveRequestIsDropped(request.header.userId)) {
        FileLogPrintf("leave request of user %d dropped: %s", request.header.userId, why);
        return;
    }
    PlayTrace::Notify(mjwire::GR_EXIT_REQUEST, "user %d", request.header.userId);
    OpenLeaveVote(request.header.userId);
    if (auto* players = dynamic_cast<CGamePlayerViewEx*>(PlayerView()))
        players->ShowExitRequest(request.header.userId, request.reason);
    if (CMJGameApp* app = App()) WriteLeaveRequestLine(app->GetUserName(request.header.userId));
}

void CGameNotifyHandlerEx::OnExitReply(void* body, int length) {
    mjwire::ExitReplyBody reply;
    if (!Check(mjwire::GR_EXIT_REPLY, body, length, &reply)) return;
    PlayTrace::Notify(mjwire::GR_EXIT_REPLY, "user %d agree %d", reply.header.userId, reply.agree);
    // The server relays answers of the votes it runs; any other is no news for the chat.
    if (!AnswerLeaveVote(reply.requesterUserId, reply.agree)) {
        FileLogPrintf("leave answer of user %d to user %d dropped: no such vote runs",
                      reply.header.userId, reply.requesterUserId);
        return;
    }
    CMJGameApp* app = App();
    if (!app) return;
    WriteLeaveAnswerLine(app->GetUserName(reply.header.userId), reply.agree,
                         app->GetUserName(reply.requesterUserId));
}

const char* NotificationName(int id) {
    const char* name = mjwire::IdName(id);
    if (!*name) name = PlatformIdName(id);
    return *name ? name : "unnamed";
}

void ReturnTableToWaiting() {
    CGameFrameWnd* frame = Frame();
    if (!frame || !frame->GetSafeHwnd()) return;
    if (auto* view = dynamic_cast<CMJGameTableView2*>(frame->GetTableView()))
        view->ReturnToWaiting();
}
