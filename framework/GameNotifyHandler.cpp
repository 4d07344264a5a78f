/*
 * Turns each server notification into changes of the player records and the views. Dispatch picks
 * one handler. A handler that reads its body decodes it first and, when that fails, logs it and
 * stops before anything has changed. Arrivals and new figures go into the records first, because
 * the views read them from there; departures go the other way, and the views are told while the
 * record still names the user. Stand-up, sit-down and looker's leave share two static helpers for
 * emptying a place, and the notices that end a table all finish in one message box.
 */
#include "framework/GameNotifyHandler.h"

#include <cstddef>
#include <cstring>

#include "framework/ClientUtil.h"
#include "framework/GameApp.h"
#include "framework/GameChatView.h"
#include "framework/GameFrameWnd.h"
#include "framework/GamePlayerView.h"
#include "net/FileLog.h"

namespace {

CGameApp* App() {
    return CGameApp::Get();
}

CGameFrameWnd* Frame() {
    return CGameApp::GetMainFrame();
}

// This accessor and the two below give null while there is no main frame. Each use tests the
// result, so the records are kept up to date even when no view can show them.
CGameChatView* ChatView() {
    CGameFrameWnd* f = Frame();
    return f ? f->GetChatView() : nullptr;
}

CGamePlayerView* PlayerView() {
    CGameFrameWnd* f = Frame();
    return f ? f->GetPlayerView() : nullptr;
}

CGameTableView* TableView() {
    CGameFrameWnd* f = Frame();
    return f ? f->GetTableView() : nullptr;
}

// Only writes the log line; the caller has to return by itself.
void DropBody(int id, int length) {
    FileLogPrintf("notification %s (%d) of %d bytes is malformed; dropped", PlatformIdName(id), id,
                  length);
}

}  // namespace

CGameNotifyHandler::~CGameNotifyHandler() = default;

// The body is passed on as a writable pointer because OnChat changes it in place. The handlers are
// virtual, so a derived class can replace a single reaction and leave this mapping alone.
void CGameNotifyHandler::Dispatch(int id, void* body, int length) {
    switch (id) {
        case GN_PLAYER_SCORE:
            OnPlayerScore(body, length);
            break;
        case GN_SESSION_END:
            OnSessionEnd(body, length);
            break;
        case GR_CHAT:
            OnChat(body, length);
            break;
        case GR_CALL_PLAYER:
            OnCallPlayer(body, length);
            break;
        case GN_PASS_USER_TO_HALL:
            OnPassUserToHall(body, length);
            break;
        case GN_LOOKER_LEAVE:
            OnLookerLeave(body, length);
            break;
        case GN_SILVER_NOT_ENOUGH:
            OnSilverNotEnough(body, length);
            break;
        case GN_SCORE_NOT_ENOUGH:
            OnScoreNotEnough(body, length);
            break;
        case GN_SCORE_OVER_LIMIT:
            OnScoreOverLimit(body, length);
            break;
        case GN_TOTAL_ROUNDS_OVER_LIMIT:
            OnTotalRoundsOverLimit(body, length);
            break;
        case GN_TABLE_ROUNDS_OVER_LIMIT:
            OnTableRoundsOverLimit(body, length);
            break;
        case GN_OUTSIDE_OPEN_HOURS:
            OnOutsideOpenHours(body, length);
            break;
        case GN_SERVER_MESSAGE:
            OnServerMessage(body, length);
            break;
        case GN_PLAYER_SIT_DOWN:
            OnPlayerSitDown(body, length);
            break;
        case GN_PLAYER_STAND_UP:
            OnPlayerStandUp(body, length);
            break;
        case GN_RANDOM_TABLE:
            OnRandomTable(body, length);
            break;
        default:
            break;
    }
}

void CGameNotifyHandler::OnPlayerScore(void* body, int length) {
    std::vector<ScoreEntry> entries;
    if (!DecodeScoreNotice(CWireReader(body, length), &entries)) {
        DropBody(GN_PLAYER_SCORE, length);
        return;
    }
    CGameApp* app = App();
    for (const ScoreEntry& e : entries) {
        PlayerRecord* r = app->FindPlayer(e.userId);
        // A user without a record here is passed over, and the remaining entries still count.
        if (!r) continue;
        r->score = e.score;
        r->silver = e.silver;
        r->level = e.level;
        CopyTextField(r->levelName, sizeof(r->levelName), e.levelName);
    }
    // The view gets no length and reads the count and the user ids straight from the body, so it
    // may be called only after the decoding above has succeeded. It takes the figures from the
    // records, which is why the loop comes first.
    if (CGamePlayerView* view = PlayerView()) view->UpdatePlayerScores(body);
}

// The body is not read, so this notification is acted on whatever its length. The frame and the
// table view learn of the end before the connection is dropped, and EndTable comes last.
void CGameNotifyHandler::OnSessionEnd(void* /*body*/, int /*length*/) {
    if (CGameFrameWnd* frame = Frame()) frame->SetSessionActive(FALSE);
    if (CGameTableView* view = TableView()) view->OnGameEnd();
    CGameApp::ShowStatus(nullptr, FALSE);
    App()->Disconnect();
    App()->EndTable("a player left and the server ended the game");
}

void CGameNotifyHandler::OnChat(void* body, int length) {
    ChatBody chat;
    if (!DecodeChatBody(CWireReader(body, length), &chat)) {
        DropBody(GR_CHAT, length);
        return;
    }
    // The views read the text from the body: it ends inside its field, at a whole character, as
    // decoded (the text is the body's last field).
    static_assert(offsetof(ChatBody, text) + sizeof chat.text == CHAT_BODY_SIZE);
    // The text's place is counted back from the fixed wire size, which the assertion ties to the
    // struct's layout. The received body itself is changed, so whoever reads it after this line
    // finds the decoded text.
    std::memcpy(static_cast<char*>(body) + CHAT_BODY_SIZE - sizeof chat.text, chat.text,
                sizeof chat.text);
    if (CGameChatView* chatView = ChatView()) chatView->OnPlayerChat(body);
}

void CGameNotifyHandler::OnCallPlayer(void* body, int length) {
    CallBody call;
    if (!DecodeCallBody(CWireReader(body, length), &call)) {
        DropBody(GR_CALL_PLAYER, length);
        return;
    }
    if (CGameChatView* chatView = ChatView()) chatView->OnPlayerCall(body);
    CGameApp* app = App();
    // The chat is given each call, whoever is meant, but the sound plays only when this client's
    // user is the one called.
    if (call.targetUserId == app->GetUserId()) app->PlaySound(SOUND_CALLED, 1);
}

void CGameNotifyHandler::OnPassUserToHall(void* body, int length) {
    std::int32_t userId = 0;
    if (!DecodeUserNotice(CWireReader(body, length), &userId)) {
        DropBody(GN_PASS_USER_TO_HALL, length);
        return;
    }
    CWnd* main = AfxGetMainWnd();
    // The message is posted, so it may be handled after the body is freed. It therefore carries
    // plain values only: the main window's handle, or zero without one, and the user id.
    PostMessage(App()->GetHallWnd(), WM_HALL_PASS_USER,
                reinterpret_cast<WPARAM>(main ? main->GetSafeHwnd() : nullptr), userId);
}

void CGameNotifyHandler::OnLookerLeave(void* body, int length) {
    std::int32_t userId = 0;
    if (!DecodeUserNotice(CWireReader(body, length), &userId)) {
        DropBody(GN_LOOKER_LEAVE, length);
        return;
    }
    // Only a looker leaves this way: a seated player of the same id keeps the seat.
    CGameApp* app = App();
    PlayerRecord* r = nullptr;
    for (int i = 0; i < MAX_LOOKERS && !r; ++i) {
        PlayerRecord* looker = app->GetLookerRecord(i);
        // Zero marks a free place, so without the first test a notice with id 0 would match an
        // empty record. The loop ends at the first match.
        if (userId != 0 && looker->userId == userId) r = looker;
    }
    if (r) RemoveLookerRecord(r);
}

// Expects the application's own record and not a copy, since clearing it is what frees the chair.
// An empty chair is left alone, so a second call for the same record does nothing.
void CGameNotifyHandler::StandUpRecord(PlayerRecord* seat) {
    if (!seat || seat->userId == 0) return;
    if (CGameChatView* chatView = ChatView()) chatView->OnPlayerLeaveTable(seat);
    CGamePlayerView* view = PlayerView();
    if (view) view->RemovePlayer(seat);
    if (CGameTableView* table = TableView()) table->OnPlayerStandUp(seat);
    // Must come after the calls above: the player list finds the row by the record's user id,
    // which is zero from here on.
    std::memset(seat, 0, sizeof(*seat));
    // The lookers of that chair watch nobody now.
    if (view) view->ShowWatchedPlayers();
}

void CGameNotifyHandler::RemoveLookerRecord(PlayerRecord* looker) {
    if (!looker || looker->userId == 0) return;
    if (CGameChatView* chatView = ChatView()) chatView->OnLookerLeave(looker);
    if (CGamePlayerView* view = PlayerView()) {
        // The view's RemoveLooker deletes the row and also clears the record. Without a view the
        // clearing is done here, so the looker's place becomes free either way.
        view->RemoveLooker(looker);
    } else {
        std::memset(looker, 0, sizeof(*looker));
    }
}

// Shared end of the notices that close a table. The one-sentence notices pass 30 for seconds; the
// open hours and the server's own text pass 60.
void CGameNotifyHandler::ShowTableEnd(const char* text, int seconds, int extraHeight) {
    // The server is still there: the close that the box begins asks it whether a game runs
    // and then leaves, as any close does.
    FileLogPrintf(
        "a message of the server ends the table; the close its box begins tells the server "
        "while the connection holds");
    // Without a main window the log line above is all that remains of the message.
    if (!AfxGetMainWnd()) return;
    App()->MessageBoxModeless(text, "确定", "取消", &seconds, 0x41, extraHeight, 0, 0, 0);
}

void CGameNotifyHandler::OnSilverNotEnough(void* body, int length) {
    std::int32_t userId = 0;
    if (!DecodeUserNotice(CWireReader(body, length), &userId)) {
        DropBody(GN_SILVER_NOT_ENOUGH, length);
        return;
    }
    CString text;
    // The notice holds only the user id, so the name is looked up. Format takes variable
    // arguments, which need a plain character pointer, hence GetString; the temporary string lives
    // until the call is over.
    text.Format("%s的银子不够了，这一桌游戏结束。", App()->GetUserName(userId).GetString());
    ShowTableEnd(text, 30, 0);
}

void CGameNotifyHandler::OnScoreNotEnough(void* body, int length) {
    std::int32_t userId = 0;
    if (!DecodeUserNotice(CWireReader(body, length), &userId)) {
        DropBody(GN_SCORE_NOT_ENOUGH, length);
        return;
    }
    CString text;
    text.Format("%s的积分不够了，这一桌游戏结束。", App()->GetUserName(userId).GetString());
    ShowTableEnd(text, 30, 0);
}

void CGameNotifyHandler::OnScoreOverLimit(void* body, int length) {
    std::int32_t userId = 0;
    if (!DecodeUserNotice(CWireReader(body, length), &userId)) {
        DropBody(GN_SCORE_OVER_LIMIT, length);
        return;
    }
    CString text;
    text.Format("%s的积分超出限制，这一桌游戏结束。", App()->GetUserName(userId).GetString());
    ShowTableEnd(text, 30, 0);
}

void CGameNotifyHandler::OnTotalRoundsOverLimit(void* body, int length) {
    std::int32_t userId = 0;
    std::int32_t limit = 0;
    // Unlike the notices above, this one brings two values, the user and the limit. A limit of 20
    // appears in the text as (20局).
    if (!DecodeTotalRoundsNotice(CWireReader(body, length), &userId, &limit)) {
        DropBody(GN_TOTAL_ROUNDS_OVER_LIMIT, length);
        return;
    }
    CString text;
    text.Format("%s的总局数超出限制(%d局)，这一桌游戏结束。",
                App()->GetUserName(userId).GetString(), limit);
    ShowTableEnd(text, 30, 0);
}

void CGameNotifyHandler::OnTableRoundsOverLimit(void* body, int length) {
    std::int32_t limit = 0;
    // The limit concerns the table as a whole, so the notice names no user and no name is looked
    // up.
    if (!DecodeTableRoundsNotice(CWireReader(body, length), &limit)) {
        DropBody(GN_TABLE_ROUNDS_OVER_LIMIT, length);
        return;
    }
    CString text;
    text.Format("这一桌的局数超出限制(%d局)，游戏结束。", limit);
    ShowTableEnd(text, 30, 0);
}

void CGameNotifyHandler::OnOutsideOpenHours(void* body, int length) {
    OpenHoursNotice hours;
    if (!DecodeOpenHours(CWireReader(body, length), &hours)) {
        DropBody(GN_OUTSIDE_OPEN_HOURS, length);
        return;
    }
    CString text = "已超出限定时间，不能继续游戏。";
    // With no periods in the notice the first sentence stands alone, and the extra height below
    // comes to zero.
    if (hours.count > 0) {
        text += "下列时间段开放：\r\n\r\n";
        for (int i = 0; i < hours.count; ++i) {
            CString line;
            // A time is one number, the hour times 100 plus the minute: 830 gives 830 / 100 = 8
            // and 830 % 100 = 30, shown as 8点30分. Two digits for the minute keep 2205 from reading
            // as 22点5分.
            line.Format("%d点%02d分 ~ %d点%02d分\r\n", hours.starts[i] / 100, hours.starts[i] % 100,
                        hours.ends[i] / 100, hours.ends[i] % 100);
            text += line;
        }
    }
    // The box grows by one scaled line for each period listed, so three periods add ScaleY(12) *
    // 3.
    ShowTableEnd(text, 60, ScaleY(12) * hours.count);
}

void CGameNotifyHandler::OnServerMessage(void* body, int length) {
    std::string message;
    if (!DecodeServerMessage(CWireReader(body, length), &message)) {
        DropBody(GN_SERVER_MESSAGE, length);
        return;
    }
    CString text;
    // The server's text goes in as an argument and not as the format, so a percent sign in it is
    // shown as it stands.
    text.Format("%s", message.c_str());
    ShowTableEnd(text, 60, 0);
}

// The refusals all come before the first change, so a refused sit-down leaves records and views as
// they were. After them the chair is emptied, the user's other places are given up, the record is
// filled, and only then is the newcomer announced.
void CGameNotifyHandler::OnPlayerSitDown(void* body, int length) {
    PlayerWireRecord wire;
    if (!DecodePlayerWire(CWireReader(body, length), 0, &wire)) {
        DropBody(GN_PLAYER_SIT_DOWN, length);
        return;
    }
    CGameApp* app = App();
    // Together with the same test in OnPlayerStandUp this keeps single arrivals and departures
    // from changing the seats while a game runs.
    if (app->IsGameRunning()) {
        FileLogPrintf("sit-down of user %d at chair %d during a game; dropped", wire.userId,
                      wire.chair);
        return;
    }
    PlayerRecord* seat = app->GetSeat(wire.chair);
    // A chair at or past this game's chair count is refused even if a record exists for it. User
    // id 0 is refused because it would mark the filled record as empty.
    if (!seat || wire.chair >= app->GetChairCount() || wire.userId == 0) {
        FileLogPrintf("sit-down of user %d at chair %d ignored: no such chair or user", wire.userId,
                      wire.chair);
        return;
    }
    // This client's own place is its own: no one else takes its chair, and it moves nowhere.
    const bool ownChair = !app->IsLooker() && wire.chair == app->GetChair();
    // Both sides must agree. If this client is user 7 at chair 2, then user 7 at chair 2 and user
    // 9 at chair 3 pass, while user 9 at chair 2 and user 7 at chair 3 are refused. For a looking
    // client ownChair is false, so its own id is refused at any chair.
    if (ownChair != (wire.userId == app->GetUserId())) {
        FileLogPrintf("sit-down of user %d at chair %d ignored: this client is user %d at chair %d",
                      wire.userId, wire.chair, app->GetUserId(), app->GetChair());
        return;
    }
    if (seat->userId != 0 && seat->userId != wire.userId) {
        // The stand-up of the chair's holder has not come (or comes late): the holder stands
        // up now, and that late stand-up will find the chair taken by another and do nothing.
        FileLogPrintf("sit-down of user %d at chair %d, which user %d holds: the latter stands up",
                      wire.userId, wire.chair, seat->userId);
        StandUpRecord(seat);
    }
    // A user has one place at the table: another chair or a looker's place is left first.
    for (int chair = 0; chair < MAX_CHAIRS; ++chair) {
        PlayerRecord* other = app->GetSeat(chair);
        // The target chair is skipped, so a repeated sit-down of its present holder is not
        // announced as a leave first; the record is simply written anew.
        if (chair == wire.chair || other->userId != wire.userId) continue;
        FileLogPrintf("user %d moves from chair %d to chair %d", wire.userId, chair, wire.chair);
        StandUpRecord(other);
    }
    for (int i = 0; i < MAX_LOOKERS; ++i) {
        PlayerRecord* looker = app->GetLookerRecord(i);
        if (looker->userId != wire.userId) continue;
        FileLogPrintf("looker %d sits down at chair %d", wire.userId, wire.chair);
        RemoveLookerRecord(looker);
    }
    // Whatever the conversion below leaves alone starts as zero and not as a value of an earlier
    // holder.
    std::memset(seat, 0, sizeof(*seat));
    CGameApp::PlayerRecordFromWire(seat, &wire);
    // Comes before the views are told, because the list asks for the portrait's index when it adds
    // the row.
    app->LoadPortrait(seat->portrait);
    if (CGameChatView* chatView = ChatView()) chatView->OnPlayerEnterTable(seat);
    if (CGamePlayerView* view = PlayerView()) {
        view->AddPlayer(seat);
        // Lookers assigned to this chair have their column written again now that the chair has a
        // new holder.
        view->ShowWatchedPlayers();
    }
    if (CGameTableView* table = TableView()) table->OnPlayerSitDown(seat);
}

void CGameNotifyHandler::OnPlayerStandUp(void* body, int length) {
    StandUpNotice notice;
    if (!DecodeStandUp(CWireReader(body, length), &notice)) {
        DropBody(GN_PLAYER_STAND_UP, length);
        return;
    }
    CGameApp* app = App();
    if (app->IsGameRunning()) {
        FileLogPrintf("stand-up of user %d from chair %d during a game; dropped", notice.userId,
                      notice.chair);
        return;
    }
    // The chair the notice names must hold that user at that table: a stand-up of someone who
    // has gone already, or who sits elsewhere, or of a chair another has taken since, is late
    // or wrong and changes nothing.
    PlayerRecord* seat = app->GetSeat(notice.chair);
    if (!seat || notice.userId == 0 || seat->userId != notice.userId ||
        seat->tableNo != notice.tableNo) {
        FileLogPrintf(
            "stand-up of user %d from chair %d of table %d ignored: the chair holds user "
            "%d of table %d",
            notice.userId, notice.chair, notice.tableNo, seat ? seat->userId : 0,
            seat ? seat->tableNo : 0);
        return;
    }
    // Tested only after the seat has matched, so the log tells a late notice from one that truly
    // names this client's seat. The own record stays as it is.
    if (notice.userId == app->GetUserId()) {
        FileLogPrintf("stand-up of this client's own user %d ignored", notice.userId);
        return;
    }
    StandUpRecord(seat);
}

void CGameNotifyHandler::OnRandomTable(void* body, int length) {
    TablePlayersBlock block;
    if (!DecodeTablePlayers(CWireReader(body, length), &block)) {
        DropBody(GN_RANDOM_TABLE, length);
        return;
    }
    CGameApp* app = App();
    // The block replaces the players as a whole, so the views reload and nobody is added or
    // removed singly. Records and portraits come first because the reload reads both.
    app->LoadTablePlayers(&block);
    app->LoadSeatPortraits();
    if (CGameChatView* chatView = ChatView()) chatView->OnRandomTable();
    if (CGamePlayerView* view = PlayerView()) view->ReloadPlayers();
    if (CGameTableView* table = TableView()) table->OnPlayersReloaded();
    // The start data is a part of the body and no copy, so an override has to copy whatever it
    // needs after it returns.
    OnTableStart(static_cast<unsigned char*>(body) + block.startDataOffset, block.startDataLength);
}

void CGameNotifyHandler::OnTableStart(void* /*startData*/, int /*length*/) {}
