// The application of the mahjong game. CMJGameApp adds to the framework's application the view
// mode, the table parameters pushed into the scene, the seat panel and the store, the main
// window of the mahjong frame, the recovery after a failed mahjong request and the sound gate.
// CGameAppEx, the one global application object of this game, owns the service objects: the
// skin manager, the connection, the notification handler, the game-record store, the table
// scene and the seat panel, and keeps the three options of [GAMESET].
#pragma once

#include "framework/GameApp.h"
#include "mahjong/MJGameConnection.h"
#include "mahjong/MJGameData.h"
#include "mahjong/MJNotifyHandler.h"
#include "mahjong/SeatPanel.h"
#include "mahjong/SidePanels.h"
#include "mahjong/scene/MJGameEx.h"

class CPlayerInfoDlg;

// The recovery after a failed waited mahjong request: GR_RESYNC_TABLE up to three times, a
// pause after each failure, then the message box and the window closed.
constexpr int RECOVERY_TRIES = 3;
constexpr UINT RECOVERY_PAUSE_MS = 3000;
constexpr int RECOVERY_BOX_SECONDS = 10;

class CMJGameApp : public CGameApp {
public:
    CMJGameApp(const char* appName, int defaultPort, int versionMajor, int versionMinor);
    ~CMJGameApp() override;

    BOOL InitInstance() override;
    int ExitInstance() override;
    int IsGameRunning() override;
    void PlaySound(int soundId, int flags) override;

    // ---- Added, in slot order ----
    virtual CMJGameEx* GetGame();
    virtual CMJSeatPanel* GetSeatPanel();
    virtual CMJGameData* GetGameData();
    // A waited mahjong request failed: resynchronise the table or close the game.
    virtual void OnRequestFailed();
    virtual BOOL CreateMainWindow();
    virtual void ShowPlayerDetails(PlayerRecord* record);
    virtual int IsRejectKanpai();
    virtual void ShowSettings();
    virtual void SetPlayerCount(int count);
    virtual void SetWallCount(int count);
    virtual void SetLayoutMode(int mode);
    virtual void SetViewMode(int mode);
    virtual COLORREF GetBackColor();

    int GetViewMode() const { return m_nViewMode; }
    // The application of the process as a mahjong application, or null.
    static CMJGameApp* Get();
    // The name by which a hand names a chair: the store's (CMJGameData::GetHandChairName), the
    // player's name or, for a chair the client holds empty, its seat's wind.
    CString GetHandChairName(int chair);
    // A delivered own catch or throw that the server refused (CMJGameConnection): the recovery
    // begins, but its first resynchronisation waits the pause and is called off when the hand of
    // the move has ended meanwhile. The server refuses the moves of a hand it has ended, so a
    // move already on its way when the server ended the hand is refused with the hand's result
    // close behind it; that result ends the hand, and nothing needs resynchronising.
    void OnMoveRefused();
    // True while the recovery runs (from the failed request to the rebuilt table or the box).
    BOOL IsRecovering() const { return m_bRecovering; }
    int GetRecoveryTries() const { return m_nRecoveryTries; }
    // The table is given up (the server gave it up, or the recovery did), which ends it for
    // this client (CGameApp::EndTable, how: a literal): TRUE the first time, FALSE once it was
    // given up, so that one of their boxes shows and one exit record goes.
    BOOL GiveUpTable(const char* how);
    BOOL IsTableGivenUp() const { return m_bTableGivenUp; }
    // The figures the table keeps of a player at it (score, silver, level, hands won, lost and
    // drawn) in place of a record's; a record of nobody at the table stays as it is.
    void TakeTableFigures(PlayerRecord* record);

protected:
    // The main window from the document template with the given frame class.
    BOOL CreateFrameWindow(CRuntimeClass* frameClass);
    // One GR_RESYNC_TABLE of the recovery; on failure the next step is armed on a timer.
    void TryResync();
    // After the last failed try: the box, then the window closed.
    void GiveUp();
    // The table is rebuilt from the stored game record after a successful resync; heldHand:
    // whether the scene played a hand when the resync was asked for (the reply has replaced the
    // store's record since).
    virtual void RebuildAfterResync(bool heldHand);
    static void CALLBACK RecoveryTimerProc(HWND, UINT, UINT_PTR id, DWORD);
    void ArmRecoveryTimer();
    void KillRecoveryTimer();
    // The recovery runs from now: the table's clock stands still.
    void BeginRecovery();
    // After the pause of a refused move: true, and the recovery over, when the hand the move
    // belonged to has ended meanwhile.
    bool EndRecoveryOfEndedHand();

    int m_nViewMode = 1;
    BOOL m_bRecovering = FALSE;
    int m_nRecoveryTries = 0;
    UINT_PTR m_nRecoveryTimer = 0;
    // A refused move's recovery waits its pause (OnMoveRefused); the hand of the move
    // (CMJGame2::GetHandSerial).
    BOOL m_bRefusalWaits = FALSE;
    std::uint32_t m_nRefusedHand = 0;
    BOOL m_bTableGivenUp = FALSE;
};

class CGameAppEx : public CMJGameApp {
public:
    CGameAppEx();
    ~CGameAppEx() override;

    BOOL InitInstance() override;
    int ExitInstance() override;
    CGameNotifyHandler* GetNotifyHandler() override { return &m_handler; }
    CGameSkinManager* GetSkinManager() override { return &m_skins; }
    CGameConnection* GetConnection() override { return &m_connection; }
    void* GetReplyBuffer() override { return m_data.ReplyBuffer(); }
    int GetReplyBufferSize() override { return CGameDataEx::kReplyBufferSize; }
    BOOL IsQuickDraw() override { return m_nQuickCatch != 0; }
    BOOL IsQuiet() override { return m_nSilence; }

    CMJGameEx* GetGame() override { return &m_game; }
    CMJSeatPanel* GetSeatPanel() override { return &m_seats; }
    CMJGameData* GetGameData() override { return &m_data; }
    BOOL CreateMainWindow() override;
    void ShowPlayerDetails(PlayerRecord* record) override;
    int IsRejectKanpai() override { return m_nRejectKanpai; }
    void ShowSettings() override;

    // Reads the three options of [GAMESET]; writes them back.
    void ReadOptions();
    void WriteOptions();
    CGameConnectionEx& Connection() { return m_connection; }

    // ---- Members, in construction order ----
    CGameSkinManagerEx m_skins;
    CGameConnectionEx m_connection;
    CGameNotifyHandlerEx m_handler;
    CGameDataEx m_data;
    CMJGameEx m_game;
    CSeatPanelEx m_seats;
    CPlayerInfoDlg* m_pPlayerInfo = nullptr;
    // The options, in the settings dialog's order.
    int m_nSilence = 0;
    int m_nRejectKanpai = 0;
    int m_nQuickCatch = 0;
};
