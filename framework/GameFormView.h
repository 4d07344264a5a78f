// The bases of the framework's panes: CGameFormView, a form view that paints its whole client
// area itself, keeps its last client size and lies one pixel beyond its pane on every side;
// and CGameTableView, the base of the views that show the game table (the game's own table
// views and the engine's host view), with a scaled background picture, a background colour,
// cursors chosen by a mode, the game timer and the hooks through which the framework tells
// the table about players and the end of a game.
#pragma once

#include "framework/wire/WireRecords.h"
#include "platform/ui/mfc.h"
#include "platform/ui/ole.h"

// Holds one COM interface pointer (released when the holder goes) and four further words.
class CInterfaceHolder {
public:
    CInterfaceHolder() = default;
    CInterfaceHolder(const CInterfaceHolder&) = delete;
    CInterfaceHolder& operator=(const CInterfaceHolder&) = delete;
    virtual ~CInterfaceHolder();

    IUnknown* m_pInterface = nullptr;
    DWORD m_dwWords[4] = {};
};

class CGameFormView : public CFormView {
    DECLARE_DYNAMIC(CGameFormView)
public:
    explicit CGameFormView(UINT idTemplate);
    ~CGameFormView() override;

    // For SW_HIDE the skin library is told first that the window is about to be hidden.
    virtual BOOL ShowView(int nCmdShow);
    // Invalidates the whole client area with erasing and updates the window at once.
    virtual void Redraw();
    virtual CWinApp* GetApp();

protected:
    int m_nClientWidth = 0;  // from the last WM_SIZE with both values non-zero
    int m_nClientHeight = 0;
    CDC m_dc;        // for the drawing of derived views
    CBrush m_brush;  // for the drawing of derived views; deleted with the view
    CInterfaceHolder m_holder;

    afx_msg void OnWindowPosChanging(WINDOWPOS* pos);
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    // TRUE when cx and cy are both non-zero and differ from the stored size (which then takes
    // them); derived handlers call it first and act only on TRUE.
    afx_msg BOOL OnSize(UINT type, int cx, int cy);
    DECLARE_MESSAGE_MAP()
};

// Cursor modes of the table view.
constexpr int TABLE_CURSOR_ARROW = 0;
constexpr int TABLE_CURSOR_HAND = 1;
constexpr int TABLE_CURSOR_SIZEALL = 2;
// Id of the base's game timer.
constexpr UINT_PTR IDT_GAME_TIMER = 1000;

class CGameTableView : public CGameFormView {
    DECLARE_DYNAMIC(CGameTableView)
public:
    explicit CGameTableView(UINT idTemplate);
    ~CGameTableView() override;

    // Kills the running game timer, starts timer 1000 (1000 ms) and stores its id.
    virtual void StartGameTimer();
    // Kills the game timer when it runs; its id becomes 0.
    virtual void StopGameTimer();
    // A player took a seat (the record is valid during the call).
    virtual void OnPlayerSitDown(PlayerRecord* player);
    // A player stood up; called before the player's record is cleared.
    virtual void OnPlayerStandUp(PlayerRecord* player);
    // The table's players were reloaded (random table).
    virtual void OnPlayersReloaded();
    // The game ended for this client: disconnection, session end, another player's exit.
    virtual void OnGameEnd();
    virtual void PaintBackground(CDC* dc, const RECT* r);

    void OnInitialUpdate() override;

    int GetViewWidth() const { return m_nClientWidth; }
    int GetViewHeight() const { return m_nClientHeight; }
    // Rebuilds the scaled background from the background bitmap; FALSE without one.
    BOOL ScaleBackground();
    // Paints r from the scaled background, or with the background colour.
    void DrawBackground(CDC* dc, const RECT* r);

    // The colour painted where there is no background picture (the side panes use it too).
    COLORREF GetBackgroundColor() const { return m_crBackground; }

    // Non-zero exactly while a game runs at the own table (the application reads it).
    UINT_PTR GetGameTimerId() const { return m_nGameTimer; }

protected:
    int m_nCursorMode = TABLE_CURSOR_ARROW;
    COLORREF m_crBackground = 0;
    HBITMAP m_hBackground = nullptr;  // owned; set by the derived views
    HBITMAP m_hScaledBackground = nullptr;
    HCURSOR m_hHandCursor = nullptr;
    HCURSOR m_hArrowCursor = nullptr;
    HCURSOR m_hSizeAllCursor = nullptr;
    UINT_PTR m_nGameTimer = 0;

    afx_msg BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
    afx_msg BOOL OnSize(UINT type, int cx, int cy);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()
};
