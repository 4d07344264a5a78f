// The main frame of the mahjong game: the framework's frame with a dialog bar and two
// splitters, the table view on the left and, on the right, the operate pane, the advert pane,
// the player list and the chat panel. CGameFrameEx is this game's frame class (its side panes
// and the leave vote when the player closes a running game).
#pragma once

#include "framework/GameFrameWnd.h"
#include "framework/widgets/SkinSplitterWnd.h"

// To the main frame, posted by the table view once the entered table's first frame is drawn:
// the advert view loads its page.
constexpr UINT WM_MJ_SHOW_ADVERT = WM_APP + 1470;

class CMJGameData;
class CMJOperateView;
class CAdvertBetViewEx;

constexpr UINT IDD_MJ_DIALOG_BAR = 141;
constexpr UINT MJ_DIALOG_BAR_STYLE = 0x2830;
// The side panes' least width: the player list's and the score board's columns stay readable.
constexpr int SIDE_PANES_MIN_WIDTH = 188;
// The table column's least width where the window allows it: the own hand of large tiles fits.
constexpr int TABLE_COLUMN_MIN_WIDTH = 788;
// The main window's least size: the side panes keep their least width and their rows stay
// readable, and the table column is wide enough for the shrunk table's tiles to be told apart
// and clicked (docs/mahjong.md).
constexpr int MAIN_WINDOW_MIN_WIDTH = 640;
constexpr int MAIN_WINDOW_MIN_HEIGHT = 480;
// Where the bar between the table column and the side column stops when dragged: the table
// keeps the own hand whole and clickable (about its width in the least window), the side
// column its three buttons and a readable chat (docs/mahjong.md).
constexpr int SASH_TABLE_LEAST_WIDTH = 400;
constexpr int SASH_SIDE_LEAST_WIDTH = 180;
// The chat pane's least height in the side column (five lines of the log and the input box):
// the advert pane above it gives way first.
constexpr int CHAT_PANE_LEAST_HEIGHT = 120;

class CMJGameFrameWnd : public CGameFrameWnd {
    DECLARE_DYNCREATE(CMJGameFrameWnd)
public:
    CMJGameFrameWnd();
    ~CMJGameFrameWnd() override;

    BOOL OnCreateClient(LPCREATESTRUCT cs, CCreateContext* context) override;
    CWnd* GetDialogBar() override;
    CGameTableView* GetTableView() override;
    CGameChatView* GetChatView() override;
    CGamePlayerView* GetPlayerView() override;
    void LoadSplitterBitmaps() override;

    // ---- Added, in slot order ----
    virtual CMJGameData* GetGameData();
    virtual CWnd* GetAdvertView();
    virtual CMJOperateView* GetOperateView();
    virtual CWnd* GetAdvertView2();

    // The splitters (for the layout tests).
    CSkinSplitterWnd& OuterSplitter() { return m_outer; }
    CSkinSplitterWnd& SideSplitter() { return m_side; }
    // The splitter bars and the operate pane in the skin's pictures and the colours of the
    // table style shown now (SidePanels.h), repainted: when the skin is loaded and whenever the
    // table changes its style.
    void ColourPanes();
    // The splitters' bar pictures: vertical (0) and horizontal (1) bars.
    HBITMAP GetSplitterPicture(int which) const { return m_splitterPictures[which & 1]; }

protected:
    // Creates the panes with the given classes of the table view, the advert view, the player
    // view and the chat view, and the table view's width.
    BOOL CreatePanes(CCreateContext* context, CRuntimeClass* tableView, int tableWidth,
                     CRuntimeClass* advertView, int advertHeight, CRuntimeClass* playerView,
                     CRuntimeClass* chatView);

    // Gives the side column's rows their heights for the column's height now: the operate
    // pane, the advert pane and the player list their own, but the advert pane less as far as
    // the chat pane below would have less than CHAT_PANE_LEAST_HEIGHT.
    void FitSideRows();

    CDialogBar m_dialogBar;
    CSkinSplitterWnd m_outer;
    CSkinSplitterWnd m_side;
    int m_sideRowHeights[3] = {};        // the operate pane's, the advert pane's, the player list's
    HBITMAP m_splitterPictures[2] = {};  // owned: the skin's in the table style's colour

    afx_msg int OnCreate(LPCREATESTRUCT cs);
    // The window moved (its user or another program moved it): the table view moved on the
    // screen with it, without a WM_SIZE of its own, and is told.
    afx_msg void OnMove(int x, int y);
    afx_msg LRESULT OnGameEntered(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnPlayerDetails(WPARAM wParam, LPARAM lParam);
    // WM_MJ_SHOW_ADVERT: the advert view's browser loads the advert page.
    afx_msg LRESULT OnShowAdvert(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()
};

class CGameFrameEx : public CMJGameFrameWnd {
    DECLARE_DYNCREATE(CGameFrameEx)
public:
    CGameFrameEx();
    ~CGameFrameEx() override;

    BOOL OnCreateClient(LPCREATESTRUCT cs, CCreateContext* context) override;
    BOOL ConfirmQuit() override;
    // The engine's table view takes 14/18 of the window's width less 10 pixels, the side panes
    // the rest but never less than SIDE_PANES_MIN_WIDTH, at every size of the window; the side
    // column's rows as FitSideRows gives them.
    void RecalcLayout(BOOL notify = TRUE) override;
    // The table column's width for a client area cx pixels wide.
    static int TableColumnWidth(int cx);

protected:
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    // The window is never made smaller than MAIN_WINDOW_MIN_WIDTH x MAIN_WINDOW_MIN_HEIGHT.
    afx_msg void OnGetMinMaxInfo(MINMAXINFO* info);
    DECLARE_MESSAGE_MAP()
};
