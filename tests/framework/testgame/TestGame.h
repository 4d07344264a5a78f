// A small game layer over the framework, in the shape the real game layer takes: the
// application with its embedded connection, notification handler, skin manager and reply
// buffer; a frame with a table view, a player view and a chat view in splitters; and a handler
// that takes its own notification first. Every class records what reached it, so that the
// framework's tests can see it.
#pragma once

#include <string>
#include <vector>

#include "framework/GameApp.h"
#include "framework/GameChatView.h"
#include "framework/GameConnection.h"
#include "framework/GameFormView.h"
#include "framework/GameFrameWnd.h"
#include "framework/GameNotifyHandler.h"
#include "framework/GamePlayerView.h"
#include "framework/skin/GameSkinManager.h"

// The test forms (tests/framework/res/dialog).
constexpr UINT IDD_TEST_TABLE = 9101;
constexpr UINT IDD_TEST_PLAYERS = 9102;
constexpr UINT IDD_TEST_CHAT = 9103;
constexpr int IDC_TEST_CHAT_LOG = 1005;
// A notification of the game layer's own, taken by its handler before the framework's.
constexpr int GN_TEST_GAME = 400006;

class CTestConnection : public CGameConnection {
public:
    // Seconds every request waits (0: the framework's table).
    int timeoutSeconds = 0;
    int GetRequestTimeout(int requestId) override;
    // Keep-alive requests sent, and whether the last one was written.
    int keepAlives = 0;
    BOOL lastKeepAlive = FALSE;
    BOOL SendKeepAlive() override;
    // The id of every request sent, in order.
    std::vector<int> requests;
    BOOL SendRequest(CString& text, int requestId, int& size, void* body, int& result, void*& reply,
                     BOOL waitReply) override;
};

class CTestNotifyHandler : public CGameNotifyHandler {
public:
    std::vector<std::string> calls;  // handler names, in order
    int gameNotifications = 0;       // GN_TEST_GAME taken by this layer

    void Dispatch(int id, void* body, int length) override;
    void OnPlayerScore(void* body, int length) override;
    void OnSessionEnd(void* body, int length) override;
    void OnChat(void* body, int length) override;
    void OnCallPlayer(void* body, int length) override;
    void OnPassUserToHall(void* body, int length) override;
    void OnLookerLeave(void* body, int length) override;
    void OnSilverNotEnough(void* body, int length) override;
    void OnScoreNotEnough(void* body, int length) override;
    void OnScoreOverLimit(void* body, int length) override;
    void OnTotalRoundsOverLimit(void* body, int length) override;
    void OnTableRoundsOverLimit(void* body, int length) override;
    void OnOutsideOpenHours(void* body, int length) override;
    void OnServerMessage(void* body, int length) override;
    void OnPlayerSitDown(void* body, int length) override;
    void OnPlayerStandUp(void* body, int length) override;
    void OnRandomTable(void* body, int length) override;
    void OnTableStart(void* startData, int length) override;
    std::string startData;
};

class CTestTableView : public CGameTableView {
    DECLARE_DYNCREATE(CTestTableView)
public:
    CTestTableView();
    int entered = 0;
    int gameEnds = 0;
    std::vector<int> satDown;  // user ids
    std::vector<int> stoodUp;
    int reloads = 0;
    std::vector<UINT> keys;  // virtual keys of the WM_KEYDOWNs pre-translated here

    BOOL PreTranslateMessage(MSG* msg) override;
    void OnPlayerSitDown(PlayerRecord* player) override;
    void OnPlayerStandUp(PlayerRecord* player) override;
    void OnPlayersReloaded() override;
    void OnGameEnd() override;
    void OnDraw(CDC* dc) override;
    void SetBackgroundBitmap(HBITMAP bitmap);
    void SetBackgroundColor(COLORREF color) { m_crBackground = color; }
    HBITMAP ScaledBackground() const { return m_hScaledBackground; }

protected:
    afx_msg LRESULT OnGameEntered(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()
};

class CTestPlayerView : public CGamePlayerView {
    DECLARE_DYNCREATE(CTestPlayerView)
public:
    CTestPlayerView();
    int entered = 0;
    std::vector<int> rows;  // user ids listed, in order
    int scoreUpdates = 0;

    void AddPlayer(PlayerRecord* player) override;
    void RemovePlayer(PlayerRecord* player) override;
    void RemoveLooker(PlayerRecord* player) override;
    void ReloadPlayers() override;
    void UpdatePlayerScores(void* scoreBody) override;
    void OnDraw(CDC* dc) override;

protected:
    void Drop(int userId);
    afx_msg LRESULT OnGameEntered(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()
};

class CTestChatView : public CGameChatView {
    DECLARE_DYNCREATE(CTestChatView)
public:
    CTestChatView();
    int entered = 0;
    std::vector<std::string> lines;  // everything written to the chat, in order
    std::vector<std::string> notices;

    void ShowNotice(const char* text) override;
    void OnLookerEnter(PlayerRecord* player) override;
    void OnLookerLeave(PlayerRecord* player) override;
    void OnPlayerChat(void* chatBody) override;
    void OnPlayerCall(void* callBody) override;
    void OnPlayerEnterTable(PlayerRecord* player) override;
    void OnPlayerLeaveTable(PlayerRecord* player) override;
    void OnRandomTable() override;
    void OnDraw(CDC* dc) override;

protected:
    void Add(const std::string& line);
    afx_msg LRESULT OnGameEntered(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnAppendChat(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()
};

class CTestFrame : public CGameFrameWnd {
    DECLARE_DYNCREATE(CTestFrame)
public:
    CTestFrame();
    CGameTableView* GetTableView() override;
    CGameChatView* GetChatView() override;
    CGamePlayerView* GetPlayerView() override;
    BOOL OnCreateClient(LPCREATESTRUCT cs, CCreateContext* context) override;

    int entered = 0;
    std::vector<int> detailsShown;  // user ids of WM_GAME_PLAYER_DETAILS
    std::vector<int> hall13;        // lengths of type-13 payloads
    void OnHallData13(void* data, int length) override;

protected:
    CSplitterWnd m_split;
    CSplitterWnd m_side;
    afx_msg LRESULT OnGameEntered(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnPlayerDetails(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()
};

class CTestGameApp : public CGameApp {
public:
    CTestGameApp();
    ~CTestGameApp() override;

    BOOL InitInstance() override;
    int ExitInstance() override;
    CGameNotifyHandler* GetNotifyHandler() override { return &m_handler; }
    CGameSkinManager* GetSkinManager() override { return &m_skins; }
    CGameConnection* GetConnection() override { return &m_connection; }
    void* GetReplyBuffer() override { return m_reply; }
    int GetReplyBufferSize() override { return sizeof(m_reply); }
    void PlaySound(int soundId, int flags) override;
    // Creates the main window from the document template and attaches it.
    BOOL CreateMainWindow();

    // Tests: the hall's argument (the program's first argument after its name).
    void SetCommandLine(const std::string& line);
    CTestFrame* Frame() { return dynamic_cast<CTestFrame*>(m_pMainWnd); }
    // Tests without a hall: the frame's watchdog (once a second) then leaves the client running.
    void RunWithoutHall() { m_bNoHall = 1; }

    CTestConnection m_connection;
    CTestNotifyHandler m_handler;
    CGameSkinManager m_skins;
    unsigned char m_reply[GAME_REPLY_BUFFER_SIZE] = {};
    std::vector<int> sounds;

private:
    std::string m_commandLine;
};
