// The framework's application base class. There is one application object per process; the
// game layer derives from it and creates the single instance. It starts the client (log, skin,
// the hall's command line, sockets, the communication thread, the connection to the game
// server and the version check) before any window exists, keeps the command-line fields, the
// room, table and player records that the hall sends, and offers the small services the rest
// of the framework reaches through it (status text, paths and URLs, web pages, chat text,
// message boxes, other processes). The game layer overrides its hooks.
#pragma once

#include <cstdint>
#include <map>

#include "framework/wire/HallWire.h"
#include "platform/ui/mfc.h"

class CGameNotifyHandler;
class CGameSkinManager;
class CGameConnection;
class CGameCommThread;
class CGameFrameWnd;

class CGameApp : public CWinApp {
    DECLARE_DYNAMIC(CGameApp)
public:
    CGameApp(const char* appName, int defaultPort, int versionMajor, int versionMinor);
    ~CGameApp() override;

    // The start-up sequence; FALSE ends the process.
    BOOL InitInstance() override;
    // The shut-down sequence.
    int ExitInstance() override;
    // Keyboard messages of any window of the frame reach the table view's pre-translation
    // first, also when the focus lies outside the view (the chat's edit box).
    BOOL PreTranslateMessage(MSG* msg) override;

    // --- Hooks, in slot order (the game layer overrides those it needs) ---
    // Non-zero while a game runs at the own table: the table view's game-timer id.
    virtual int IsGameRunning();
    virtual CGameNotifyHandler* GetNotifyHandler();
    virtual CGameSkinManager* GetSkinManager();
    virtual CGameConnection* GetConnection();
    virtual BOOL IsQuickDraw();
    // The game's table record into which enter-game and resync replies are copied; it holds
    // GetReplyBufferSize() bytes.
    virtual void* GetReplyBuffer();
    virtual void PlaySound(int soundId, int flags);
    virtual BOOL IsQuiet();
    virtual void Relaunch();
    virtual void StartHall();
    virtual void LeaveGame();
    virtual BOOL RestartWithArgs(const char* args);
    virtual void ListSoundDirs(CStringList& list0, CStringList& list1);
    virtual void LoadTablePlayers(const TablePlayersBlock* block);
    // The size of the reply buffer: the bound of every copy into it.
    virtual int GetReplyBufferSize();
    // --- The game's values that the side panels show (the game layer's game data) ---
    // The number of the current hand; 0 before any.
    virtual int GetHandNumber();
    // Non-zero when the table plays for silver rather than for points.
    virtual int IsSilverGame();
    // The table's chair count (4 unless the game says otherwise).
    virtual int GetChairCount();
    // The background of the side panels' lists.
    virtual COLORREF GetBackColor();

    // --- Connection and threads ---
    BOOL ConnectServer();
    void Disconnect();
    static BOOL StartCommThread();
    static void StopCommThread();
    static CGameCommThread* GetCommThread();
    static void ShowStatus(const char* text, BOOL show);
    static void ShowStatusFor(const char* text, int seconds);
    void AttachGameWindow(HWND frame);
    void NotifyHallExit(HWND frame);
    // Messages of the server so far that show the table's game moving, whatever the client's
    // own clock says: the game's play notifications (its notify handler counts them) and the
    // replies to the client's own waited requests (the connection counts them); not chat,
    // player-list or other traffic, which a table whose game has stopped still carries.
    unsigned GetGameProgressCount() const { return m_nGameProgress; }
    void CountGameProgress() { ++m_nGameProgress; }
    void SetGameResumed(int resumed) { m_bGameResumed = resumed; }
    int IsGameResumed() const { return m_bGameResumed; }
    // The table has ended for this client with nobody left to tell: the connection to the
    // server is lost, the server ended the session, the server gave the table up (its report
    // told the hall and destroys the window), the recovery gave it up (and disconnects). how:
    // a literal in the player's words; the first holds (a log line says it). From then on the
    // main window's close cannot be refused, asks nothing and tells the server nothing
    // (docs/framework.md). A table-ending text or another player's leave is no such end: the
    // close that follows talks to the server as any close does.
    void EndTable(const char* how);
    // How the table ended for this client (nullptr: it goes on).
    const char* TableEndedBy() const { return m_pszTableEndedBy; }

    // --- Processes, pages and paths ---
    void OpenUrl(const char* url);
    static void AddChatText(const char* text);
    static int MessageBoxModal(const char* text, const char* okCaption, const char* cancelCaption,
                               int* seconds, int type, int a, int b, int c, int d);
    // A client-ending count-down box (it closes the main window when it goes); while one is up,
    // the text joins it instead (CGameModelessBox::AddText), and the answer is TRUE.
    BOOL MessageBoxModeless(const char* text, const char* okCaption, const char* cancelCaption,
                            int* seconds, int type, int a, int b, int c, int d);
    static CString GetExeDir();
    static CString GetTempDir();
    CString GetIniPath();
    CString GetSkinIniPath();
    static CString GetHallIniPath();
    CString GetUserDataPath();
    static CString GetPortraitDir();
    CString GetRulesUrl();
    CString GetSkinPageUrl();
    CString GetAdvertUrl();
    // The platform's web address (ends in a slash) of the rules and skin pages.
    CString GetPlatformWebUrl();

    // --- Command line and records ---
    BOOL ParseHallCommandLine();
    BOOL LoadHallSnapshot(const HallSnapshot* snapshot);
    static void PlayerRecordFromWire(PlayerRecord* out, const PlayerWireRecord* in);
    static void PlayerRecordToWire(PlayerWireRecord* out, const PlayerRecord* in);

    // --- Accessors ---
    // The small-screen layout (a screen at most 600 pixels high): measured when the
    // application is made and again in InitInstance, once the display is open.
    int IsSmallScreen() const { return m_bSmallScreen; }
    void MeasureScreen();
    int IsNoHall() const { return m_bNoHall; }
    int GetVersionMajor() const { return m_nVersionMajor; }
    int GetVersionMinor() const { return m_nVersionMinor; }
    CString GetAppName() const { return m_strAppName; }
    int GetGameId() const { return m_nGameId; }
    CString GetServerHost() const { return m_szServerHost; }
    int GetRoomId() const { return m_nRoomId; }
    HWND GetHallWnd() const { return m_hHallWnd; }
    int GetUserId() const { return m_nUserId; }
    int GetTableNo() const { return m_nTableNo; }
    int GetChair() const { return m_nChair; }
    int IsLooker() const { return m_bLooker; }
    int IsRelaunched() const { return m_bRelaunched; }
    CString GetTitle() const { return m_szTitle; }
    int GetServerPort() const { return m_nServerPort; }
    int GetRoomOptions() const { return m_roomInfo.roomOptions; }
    int GetRoomOptionsB() const { return m_roomInfo.roomOptionsB; }
    void SetRoomOptions(int options) { m_roomInfo.roomOptions = options; }
    int GetRoomValue76() const { return m_roomInfo.value76; }
    int GetNoticeId() const { return m_roomInfo.noticeId; }
    int GetNoticeSeconds() const { return m_roomInfo.noticeSeconds; }
    CString GetRoomName() const { return m_roomInfo.roomName; }
    CString GetNoticeHost() const { return m_roomInfo.noticeHost; }
    CString GetLocationName() const { return m_roomInfo.locationName; }
    BOOL IsQuitForbidden() const { return (GetRoomOptions() & ROOM_OPTION_QUIT_FORBIDDEN) != 0; }
    BOOL IsSilverRoom() const { return (GetRoomOptions() & ROOM_OPTION_SILVER) != 0; }
    BOOL IsRoomOptionB64() const { return (GetRoomOptionsB() & ROOM_OPTION_B_64) != 0; }
    BOOL IsLeaveRequestDisabled() const {
        return (GetRoomOptionsB() & ROOM_OPTION_B_LEAVE_DISABLED) != 0;
    }
    int GetRequiredMajor() const { return m_nRequiredMajor; }
    int GetRequiredMinor() const { return m_nRequiredMinor; }
    int* RequiredMajorField() { return &m_nRequiredMajor; }
    int* RequiredMinorField() { return &m_nRequiredMinor; }
    void SetDisconnectedPlaying(int playing) { m_bDisconnectedPlaying = playing; }
    int IsDisconnectedPlaying() const { return m_bDisconnectedPlaying; }
    void SetNoChatView(int none) { m_bNoChatView = none; }
    int IsNoChatView() const { return m_bNoChatView; }

    RoomInfo* GetRoomInfo() { return &m_roomInfo; }
    TableInfo* GetTableInfo() { return &m_tableInfo; }
    // The seated record of a chair (0 to 7), null for any other chair.
    PlayerRecord* GetSeat(int chair);
    // The looker record at index (0 to 63), null for any other index.
    PlayerRecord* GetLookerRecord(int index);

    // --- Lookups by user id: seated records first, then lookers ---
    PlayerRecord* FindPlayer(int userId);
    CString GetUserName(int userId);
    CString GetUserDisplayName(int userId);
    int GetPortraitId(int userId);
    int GetPlayerChair(int userId);
    int IsFriend(int userId);
    int IsUnwelcome(int userId);
    int IsAcquaintance(int userId);
    int IsHighlightedUser(int userId);
    int IsLookerId(int userId);
    // --- Lookups by chair ---
    int GetChairUserId(int chair);
    CString GetChairName(int chair);
    CString GetChairDisplayName(int chair);
    // --- Portraits and levels ---
    void LoadPortrait(int portraitNumber);
    void LoadSeatPortraits();
    int GetPortraitIndex(int portraitNumber);
    CImageList* GetPortraitImages(BOOL small) { return small ? &m_imagesSmall : &m_imagesLarge; }
    CString GetLevelName(int level);

    // The application object as a CGameApp (null when the process's application is not one).
    static CGameApp* Get();
    // The main window of the current thread as the game's frame, or null.
    static CGameFrameWnd* GetMainFrame();

protected:
    // The process's command line as the hall gave it (GBK bytes).
    virtual CString GetHallCommandText();
    // Opens a web page on its own thread; the frame frees the context.
    static DWORD WINAPI OpenUrlThreadProc(LPVOID context);
    CString FormatRelaunchCommandLine();

    // Part of the start-up.
    int m_bSmallScreen = 0;
    int m_bNoHall = 0;
    int m_bRelaunch = 0;
    int m_nRequiredMajor = 0;
    int m_nRequiredMinor = 0;
    int m_nVersionMajor;
    int m_nVersionMinor;
    int m_nDefaultPort;
    CString m_strAppName;
    int m_bDisconnectedPlaying = 0;
    BOOL m_bHallExitSent = FALSE;
    const char* m_pszTableEndedBy = nullptr;
    unsigned m_nGameProgress = 0;
    int m_bNoChatView = 0;
    int m_bGameResumed = 0;

    // The command-line fields.
    int m_nGameId = 0;
    char m_szServerHost[32] = {};
    int m_nRoomId = 0;
    HWND m_hHallWnd = nullptr;
    int m_nHallParam4 = 0;
    int m_nUserId = 0;
    int m_nTableNo = -1;
    int m_nChair = -1;
    int m_bLooker = 0;
    int m_bRelaunched = 0;
    char m_szTitle[128] = {};
    int m_nServerPort = 0;

    // The hall's records.
    RoomInfo m_roomInfo{};
    TableInfo m_tableInfo{};
    PlayerRecord m_seats[MAX_CHAIRS]{};
    PlayerRecord m_lookers[MAX_LOOKERS]{};

    CImageList m_imagesLarge;             // 32 x 32
    CImageList m_imagesSmall;             // 16 x 16, in step with the large list
    std::map<int, int> m_portraits;       // portrait number -> image index
    std::map<int, CString> m_levelNames;  // level number -> name
};
