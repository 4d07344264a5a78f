// The table views: the left pane of the main frame, on which the table scene is shown and
// through which it gets its input and timers. CMJGameTableView2 hosts the engine (view mode 2,
// the one this game runs); CMJGameTableView is the GDI table of view mode 1, which this game
// never creates (its operations are declared and do nothing).
#pragma once

#include "engine/core/ZRGameTableView.h"
#include "framework/GameFormView.h"

class CMJGame;
class CMJGameEx;
class CMJSeatPanel;

class CMJGameTableView2 : public CZRGameTableView {
    DECLARE_DYNCREATE(CMJGameTableView2)
public:
    CMJGameTableView2();
    ~CMJGameTableView2() override;

    // ---- The table views' operations ----
    // Kills a running game timer and starts IDT_TABLE_CLOCK (10000, 1000 ms).
    void StartGameTimer() override;
    void OnPlayerSitDown(PlayerRecord* player) override;
    void OnPlayerStandUp(PlayerRecord* player) override;
    void OnPlayersReloaded() override;
    void OnGameEnd() override;
    void PaintBackground(CDC* dc, const RECT* r) override;
    virtual void ReturnToWaiting();
    virtual CMJGameEx* GetGame();
    virtual CMJSeatPanel* GetSeatPanel();
    // Only while a game timer runs: kills it and starts it again with the same id.
    virtual void RestartGameTimer();
    virtual void OnSkinChanged();
    // The view's place on the screen changed (the main window moved or resized): the result
    // dialog moves with the table.
    void KeepResultDialogOnTable();
    // The engine's frame; the first one shown after entering the table is logged ("table
    // drawn"), the end of the client's start.
    void OnDraw(CDC* dc) override;

protected:
    bool m_bTableDrawn = false;
    afx_msg void OnSize(UINT type, int cx, int cy);
    DECLARE_MESSAGE_MAP()
};

class CSkinButton;

class CMJGameTableView : public CGameTableView {
    DECLARE_DYNCREATE(CMJGameTableView)
public:
    CMJGameTableView();
    ~CMJGameTableView() override;

    void StartGameTimer() override;
    void OnPlayerSitDown(PlayerRecord* player) override;
    void OnPlayerStandUp(PlayerRecord* player) override;
    void OnPlayersReloaded() override;
    void OnGameEnd() override;
    void PaintBackground(CDC* dc, const RECT* r) override;
    virtual void ReturnToWaiting();
    virtual CMJGame* GetGame();
    virtual CMJSeatPanel* GetSeatPanel();
    virtual void DrawTable(CDC* memDC);
    virtual void RestartGameTimer();
    virtual void LayoutButtons(int cx, int cy);
    virtual void EnableOperationButton(CSkinButton* button, BOOL enable);
    virtual void ReleaseGameObjects();
    virtual void CreateFonts();
    virtual void OnSkinChanged();

protected:
    DECLARE_MESSAGE_MAP()
};
