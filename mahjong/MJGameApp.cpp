#include "mahjong/MJGameApp.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "framework/ClientUtil.h"
#include "framework/GameFrameWnd.h"
#include "framework/GamePlayerView.h"
#include "mahjong/GameDialogs.h"
#include "mahjong/MJGameFrameWnd.h"
#include "mahjong/MJGameTableView.h"
#include "net/FileLog.h"
#include "platform/win/gbk.h"

// ---- CMJGameApp ----

CMJGameApp::CMJGameApp(const char* appName, int defaultPort, int versionMajor, int versionMinor)
    : CGameApp(appName, defaultPort, versionMajor, versionMinor) {}

CMJGameApp::~CMJGameApp() {
    KillRecoveryTimer();
}

CMJGameApp* CMJGameApp::Get() {
    return dynamic_cast<CMJGameApp*>(CGameApp::Get());
}

BOOL CMJGameApp::InitInstance() {
    if (CMJGameEx* game = GetGame()) SetViewMode(game->GetViewMode());
    if (!CGameApp::InitInstance()) return FALSE;
    return CreateMainWindow();
}

int CMJGameApp::ExitInstance() {
    KillRecoveryTimer();
    return CGameApp::ExitInstance();
}

int CMJGameApp::IsGameRunning() {
    if (m_nViewMode == 1) return CGameApp::IsGameRunning();
    CMJGameEx* game = GetGame();
    return game && game->IsPlaying() == 1 ? 1 : 0;
}

void CMJGameApp::PlaySound(int soundId, int flags) {
    if (IsQuiet()) return;
    PlaySoundResourceEx(static_cast<UINT>(soundId), static_cast<UINT>(flags));
}

CMJGameEx* CMJGameApp::GetGame() {
    return nullptr;
}
CMJSeatPanel* CMJGameApp::GetSeatPanel() {
    return nullptr;
}
CMJGameData* CMJGameApp::GetGameData() {
    return nullptr;
}
void CMJGameApp::ShowPlayerDetails(PlayerRecord* /*record*/) {}
int CMJGameApp::IsRejectKanpai() {
    return 0;
}
void CMJGameApp::ShowSettings() {}

CString CMJGameApp::GetHandChairName(int chair) {
    CMJGameData* data = GetGameData();
    return data ? data->GetHandChairName(chair) : CString();
}

void CMJGameApp::SetPlayerCount(int count) {
    if (CMJSeatPanel* seats = GetSeatPanel()) seats->SetChairCount(count);
    if (CMJGameEx* game = GetGame()) game->SetPlayerCount(count);
    if (CMJGameData* data = GetGameData()) data->SetChairCount(count);
}

void CMJGameApp::SetWallCount(int count) {
    if (CMJSeatPanel* seats = GetSeatPanel()) seats->SetWallCount(count);
    if (CMJGameEx* game = GetGame()) game->SetWallCount(count);
    if (CMJGameData* data = GetGameData()) data->SetWallCount(count);
}

void CMJGameApp::SetLayoutMode(int mode) {
    if (CMJSeatPanel* seats = GetSeatPanel()) seats->SetLayoutMode(mode);
    if (CMJGameEx* game = GetGame()) game->SetLayoutMode(mode);
    if (CMJGameData* data = GetGameData()) data->SetLayoutMode(mode);
}

void CMJGameApp::SetViewMode(int mode) {
    if (CMJSeatPanel* seats = GetSeatPanel()) seats->SetViewMode(mode);
    if (CMJGameData* data = GetGameData()) data->SetViewMode(mode);
    m_nViewMode = mode;
}

COLORREF CMJGameApp::GetBackColor() {
    return 0xFFFFF0;
}

BOOL CMJGameApp::CreateMainWindow() {
    ShowStatus("正在创建游戏窗口......", TRUE);
    return CreateFrameWindow(RUNTIME_CLASS(CMJGameFrameWnd));
}

BOOL CMJGameApp::CreateFrameWindow(CRuntimeClass* frameClass) {
    AddDocTemplate(
        new CSingleDocTemplate(128, RUNTIME_CLASS(CGameDoc), frameClass, RUNTIME_CLASS(CGameView)));
    CCommandLineInfo info;
    ParseCommandLine(info);
    info.m_nShellCommand = CCommandLineInfo::FileNew;
    m_nCmdShow = SW_SHOWMAXIMIZED;
    if (!ProcessShellCommand(info) || !m_pMainWnd) return FALSE;
    AttachGameWindow(m_pMainWnd->GetSafeHwnd());
    // Topmost and at once not topmost again: above the other windows.
    m_pMainWnd->SetWindowPos(&CWnd::wndTopMost, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    m_pMainWnd->SetWindowPos(&CWnd::wndNoTopMost, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    m_pMainWnd->ShowWindow(SW_SHOWMAXIMIZED);
    m_pMainWnd->UpdateWindow();
    m_pMainWnd->SetForegroundWindow();
    m_pMainWnd->SetWindowText(GetTitle());
    return TRUE;
}

// ---- The recovery after a failed mahjong request ----
//
// The resynchronisation runs on the UI thread: each GR_RESYNC_TABLE blocks it for its own
// time-out, as every waited request does; the pauses between the tries are a thread timer, so
// the window stays alive meanwhile. While it runs, the table's clock stands still and a further
// failed request does not start it again (the table clock's time-out and the count-down box
// both run while it runs).

void CMJGameApp::OnRequestFailed() {
    if (m_bRecovering) {
        // This failure needs the resynchronisation, whatever became of a refused move's hand.
        m_bRefusalWaits = FALSE;
        FileLogPrintf("a mahjong request failed while the table resynchronises");
        return;
    }
    BeginRecovery();
    TryResync();
}

void CMJGameApp::OnMoveRefused() {
    if (m_bRecovering) {
        FileLogPrintf("a mahjong move was refused while the table resynchronises");
        return;
    }
    BeginRecovery();
    CMJGameEx* game = GetGame();
    m_bRefusalWaits = TRUE;
    m_nRefusedHand = game ? game->GetHandSerial() : 0;
    ArmRecoveryTimer();
}

void CMJGameApp::BeginRecovery() {
    m_bRecovering = TRUE;
    m_nRecoveryTries = 0;
    if (CGameFrameWnd* frame = GetMainFrame()) {
        if (CGameTableView* view = frame->GetTableView()) view->StopGameTimer();
    }
}

bool CMJGameApp::EndRecoveryOfEndedHand() {
    CMJGameEx* game = GetGame();
    if (!game || game->GetHandSerial() == m_nRefusedHand) return false;
    FileLogPrintf(
        "the refused move was of a hand that has ended since; the table needs no "
        "resynchronisation");
    m_bRecovering = FALSE;
    return true;
}

void CMJGameApp::TryResync() {
    ++m_nRecoveryTries;
    // Whether the client holds a hand, before the reply overwrites the store's record.
    CMJGameEx* game = GetGame();
    const bool heldHand = game && game->IsPlaying();
    if (GetConnection()->RequestReconnectData()) {
        FileLogPrintf("table resynchronised at try %d", m_nRecoveryTries);
        m_bRecovering = FALSE;
        RebuildAfterResync(heldHand);
        return;
    }
    FileLogPrintf("table resynchronisation %d of %d failed", m_nRecoveryTries, RECOVERY_TRIES);
    ArmRecoveryTimer();
}

void CMJGameApp::ArmRecoveryTimer() {
    KillRecoveryTimer();
    m_nRecoveryTimer = ::SetTimer(nullptr, 0, RECOVERY_PAUSE_MS, RecoveryTimerProc);
}

void CMJGameApp::KillRecoveryTimer() {
    if (m_nRecoveryTimer) ::KillTimer(nullptr, m_nRecoveryTimer);
    m_nRecoveryTimer = 0;
}

void CALLBACK CMJGameApp::RecoveryTimerProc(HWND, UINT, UINT_PTR id, DWORD) {
    CMJGameApp* app = Get();
    if (!app || id != app->m_nRecoveryTimer) {
        ::KillTimer(nullptr, id);
        return;
    }
    app->KillRecoveryTimer();
    if (!app->m_bRecovering) return;
    if (std::exchange(app->m_bRefusalWaits, FALSE) && app->EndRecoveryOfEndedHand()) return;
    if (app->m_nRecoveryTries < RECOVERY_TRIES) {
        app->TryResync();
    } else {
        app->GiveUp();
    }
}

void CMJGameApp::GiveUp() {
    auto* connection = dynamic_cast<CMJGameConnection*>(GetConnection());
    if (connection && connection->WasResyncAnswered()) {
        // The server answers, it only refuses the resync: the connection is healthy and the
        // client stays at the table; the server's next notifications carry the game on.
        FileLogPrintf(
            "the server answered the resynchronisation without a table; the client "
            "stays");
        m_bRecovering = FALSE;
        return;
    }
    if (!GiveUpTable("the table could not be resynchronised with the server")) return;
    // A network failure ended the hand: the exit record says so.
    SetDisconnectedPlaying(1);
    FileLogPrintf("the table could not be resynchronised; the game closes");
    int seconds = RECOVERY_BOX_SECONDS;
    MessageBoxModal("您的网络出现了异常，请重新登录大厅。", "确定", "取消", &seconds, 0x41, 0, 0, 0,
                    0);
    // The recovery stays marked as running: the game window closes.
    if (m_pMainWnd && ::IsWindow(m_pMainWnd->GetSafeHwnd())) {
        Disconnect();
        m_pMainWnd->PostMessage(WM_CLOSE, 0, CLOSE_BY_RESYNC_FAILED);
    }
}

BOOL CMJGameApp::GiveUpTable(const char* how) {
    if (m_bTableGivenUp) return FALSE;
    m_bTableGivenUp = TRUE;
    EndTable(how);
    return TRUE;
}

void CMJGameApp::RebuildAfterResync(bool heldHand) {
    CGameFrameWnd* frame = GetMainFrame();
    CGameTableView* view = frame ? frame->GetTableView() : nullptr;
    if (view) view->OnGameEnd();
    CMJGameEx* game = GetGame();
    if (!game) return;
    CMJGameData* data = GetGameData();
    if (data && !data->IsHandRunning()) {
        // The server's table waits between hands: a hand the client still shows has ended
        // there, so the table returns to waiting; otherwise the table stays as the end of the
        // hand left it.
        FileLogPrintf("resynchronised at a waiting table");
        if (game->IsPlaying()) {
            game->ClearPlaying();
            ReturnTableToWaiting();
        }
        return;
    }
    // A random table's first start is due (CMJGameData::IsNewTableStartDue) and the client held
    // no hand: the hand rebuilt is the new table's, so its start is no longer due (a replay of it
    // after the hand's result is refused). A hand held while the mark is due has been held since
    // the random table came (taking a start ends the mark, and so does rebuilding a hand when
    // none was held), and the resync may give that hand back: the mark stays then.
    if (data && data->IsNewTableStartDue() && !heldHand) {
        data->SetNewTableStartDue(false);
        FileLogPrintf("resynchronised into hand %d, taken as the new table's first hand",
                      data->GetHandNumber());
    }
    if (m_nViewMode == 1) {
        if (CMJSeatPanel* seats = GetSeatPanel()) seats->Reset();
        game->RebuildTable();
        if (auto* form = dynamic_cast<CGameFormView*>(view)) form->Redraw();
        return;
    }
    // The server's hand runs: a result dialog still up belongs to a hand that is over there
    // (or never ended), and goes without returning the table to waiting.
    if (CGameResultDlg* dialog = std::exchange(game->m_pResultDlg, nullptr)) dialog->Dismiss();
    game->ClearTable();
    game->RebuildTable();
    game->RebindTiles(TILE_KIND_ALL);
}

// ---- CGameAppEx ----

CGameAppEx::CGameAppEx() : CMJGameApp("Tavo", 21299, 3, 0) {}

CGameAppEx::~CGameAppEx() {
    delete m_pPlayerInfo;
}

void CGameAppEx::ReadOptions() {
    const CString ini = GetIniPath();
    m_nQuickCatch = static_cast<int>(GetPrivateProfileInt("GAMESET", "QuickCatch", 1, ini));
    m_nSilence = static_cast<int>(GetPrivateProfileInt("GAMESET", "Silence", 0, ini));
    m_nRejectKanpai = static_cast<int>(GetPrivateProfileInt("GAMESET", "RejectKanPaiAsk", 0, ini));
}

void CGameAppEx::WriteOptions() {
    const CString ini = GetIniPath();
    const struct {
        const char* key;
        int value;
    } options[] = {{"QuickCatch", m_nQuickCatch},
                   {"Silence", m_nSilence},
                   {"RejectKanPaiAsk", m_nRejectKanpai}};
    for (const auto& option : options) {
        char text[16];
        std::snprintf(text, sizeof text, "%d", option.value);
        WritePrivateProfileString("GAMESET", option.key, text, ini);
    }
}

BOOL CGameAppEx::InitInstance() {
    ReadOptions();
    SetPlayerCount(4);
    return CMJGameApp::InitInstance();
}

int CGameAppEx::ExitInstance() {
    // A result dialog still up goes while the window system is there (the process may end
    // without the table view's end).
    if (CMJGameEx* game = GetGame()) game->DestroyResultDialog();
    WriteOptions();
    return CMJGameApp::ExitInstance();
}

BOOL CGameAppEx::CreateMainWindow() {
    return CreateFrameWindow(RUNTIME_CLASS(CGameFrameEx));
}

void CGameAppEx::ShowSettings() {
    CGameSetDlg dialog(m_pMainWnd);
    dialog.m_nSilence = m_nSilence;
    dialog.m_nRejectKanpai = m_nRejectKanpai;
    dialog.m_nQuickCatch = m_nQuickCatch;
    if (dialog.DoModal() != IDOK) return;
    m_nSilence = dialog.m_nSilence;
    m_nRejectKanpai = dialog.m_nRejectKanpai;
    m_nQuickCatch = dialog.m_nQuickCatch;
}

void CMJGameApp::TakeTableFigures(PlayerRecord* record) {
    // The hall answers with the figures it gave when the table was entered; the table keeps
    // those of its people up to date (the player list shows them).
    const PlayerRecord* known = record ? FindPlayer(record->userId) : nullptr;
    if (!known) return;
    record->score = known->score;
    record->silver = known->silver;
    record->level = known->level;
    std::memcpy(record->levelName, known->levelName, sizeof record->levelName);
    record->won = known->won;
    record->lost = known->lost;
    record->drawn = known->drawn;
}

void CGameAppEx::ShowPlayerDetails(PlayerRecord* record) {
    if (!record) return;
    if (record->isLooker) {
        const CString watched = GetChairName(record->chair);
        GbkCopy(record->watchedName, sizeof record->watchedName, watched);
    }
    PlayerRecord shown = *record;
    TakeTableFigures(&shown);
    if (!m_pPlayerInfo) {
        auto* dialog = new CPlayerInfoDlg(m_pMainWnd);
        if (!dialog->Create(IDD_PLAYER_INFO, m_pMainWnd)) {
            FileLogPrintf("the player-details window cannot be made");
            delete dialog;
            return;
        }
        m_pPlayerInfo = dialog;
    }
    CGameFrameWnd* frame = GetMainFrame();
    CGamePlayerView* players = frame ? frame->GetPlayerView() : nullptr;
    CGameTableView* table = frame ? frame->GetTableView() : nullptr;
    if (players && table) {
        CRect playersRect, tableRect, own;
        players->GetWindowRect(&playersRect);
        table->GetWindowRect(&tableRect);
        m_pPlayerInfo->GetWindowRect(&own);
        m_pPlayerInfo->SetWindowPos(&CWnd::wndTop, playersRect.left - 5 - own.Width(),
                                    tableRect.top, 0, 0, SWP_NOSIZE);
    }
    m_pPlayerInfo->ShowPlayer(&shown);
    m_pPlayerInfo->Invalidate();
    m_pPlayerInfo->UpdateWindow();
    m_pPlayerInfo->ShowWindow(SW_SHOW);
}
