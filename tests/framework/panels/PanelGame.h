// A test game layer that lays the framework's panels out as the game's frame does: two skinned
// splitters, the table view on the left, and on the right the operation pane, the advert panel,
// the player list and the chat panel. The frame relays the table-entered message to them, the
// table view feeds the advert panel's score board as players come and go, the player view
// records the see-tiles answers and hands results to the score board. It is also the program
// tavo-panelgame, the second client of the chat tests and a demo of the panels.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "framework/AdvertBetView.h"
#include "framework/GameApp.h"
#include "framework/GameChatView.h"
#include "framework/GameFormView.h"
#include "framework/GameFrameWnd.h"
#include "framework/GamePlayerView.h"
#include "framework/skin/GameSkinManager.h"
#include "framework/widgets/SkinButton.h"
#include "framework/widgets/SkinSplitterWnd.h"
#include "tests/framework/testgame/TestGame.h"

// The panel test's forms (tests/framework/res/dialog); the table and player forms are the test
// game's.
constexpr UINT IDD_PANEL_CHAT = 9111;
constexpr UINT IDD_PANEL_OPERATE = 9112;
constexpr int IDC_PANEL_CHAT_LOG = 1005;
constexpr int PANEL_OPERATE_HEIGHT = 64;
constexpr int PANEL_ADVERT_HEIGHT = 175;
constexpr int PANEL_PLAYERS_HEIGHT = 150;
constexpr UINT IDI_PANEL_FACE_BUTTON = 152;  // the made icon of the chat panel's face button

class CPanelTableView : public CGameTableView {
    DECLARE_DYNCREATE(CPanelTableView)
public:
    CPanelTableView();
    void OnPlayerSitDown(PlayerRecord* player) override;
    void OnPlayerStandUp(PlayerRecord* player) override;
    void OnPlayersReloaded() override;
    void OnDraw(CDC* dc) override;
    int entered = 0;

protected:
    afx_msg LRESULT OnGameEntered(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()
};

// The operation pane: three flat buttons.
class CPanelOperateView : public CGameFormView {
    DECLARE_DYNCREATE(CPanelOperateView)
public:
    CPanelOperateView();
    void OnInitialUpdate() override;
    void OnDraw(CDC* dc) override;
    CSkinButton buttons[3];

protected:
    afx_msg void OnSize(UINT type, int cx, int cy);
    DECLARE_MESSAGE_MAP()
};

class CPanelAdvertView : public CAdvertBetView {
    DECLARE_DYNCREATE(CPanelAdvertView)
};

class CPanelPlayerView : public CGamePlayerView {
    DECLARE_DYNCREATE(CPanelPlayerView)
public:
    CPanelPlayerView();
    // The answers of the see-tiles popup: (asker, allow).
    std::vector<std::pair<int, int>> answers;
    // As the game's player view: the score board first, then the list.
    void UpdateScoresFromResult(void* result, int length) override;

protected:
    afx_msg LRESULT OnKanpaiAnswer(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()
};

class CPanelChatView : public CGameChatView {
    DECLARE_DYNCREATE(CPanelChatView)
public:
    CPanelChatView();
    void OnInitialUpdate() override;
    // Told of every text appended to the log (the demo program prints them).
    static std::function<void(const char*)> onAppend;
    // The log's whole text (line ends as the control gives them).
    CString LogText();

protected:
    afx_msg LRESULT OnAppendChat(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()
};

class CPanelFrame : public CGameFrameWnd {
    DECLARE_DYNCREATE(CPanelFrame)
public:
    CPanelFrame();
    BOOL OnCreateClient(LPCREATESTRUCT cs, CCreateContext* context) override;
    CGameTableView* GetTableView() override;
    CGameChatView* GetChatView() override;
    CGamePlayerView* GetPlayerView() override;
    CAdvertBetView* GetAdvertView();
    void LoadSplitterBitmaps() override;

    CSkinSplitterWnd& MainSplitter() { return m_split; }
    CSkinSplitterWnd& SideSplitter() { return m_side; }
    int entered = 0;
    int pagesOpened = 0;  // web pages whose opening thread has reported back

protected:
    CSkinSplitterWnd m_split;
    CSkinSplitterWnd m_side;
    afx_msg LRESULT OnGameEntered(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnPageOpened(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()
};

// The test game's application with the panel test's frame and the game values the advert
// panel asks for.
class CPanelTestApp : public CTestGameApp {
public:
    CPanelTestApp() = default;

    BOOL InitInstance() override;
    int GetHandNumber() override { return handNumber; }
    int IsSilverGame() override { return silverGame; }
    int GetChairCount() override { return chairCount; }
    COLORREF GetBackColor() override { return RGB(255, 255, 240); }

    // Creates the main window (the panel test's frame) from the document template.
    BOOL CreateMainWindow();
    CPanelFrame* Frame() { return dynamic_cast<CPanelFrame*>(m_pMainWnd); }
    // Fills the records as the hall's snapshot does (tests without the hall).
    void LoadRecords(const HallSnapshot& snapshot) { LoadHallSnapshot(&snapshot); }

    int handNumber = 0;
    int silverGame = 0;
    int chairCount = 4;
};
