// The side panel that lists the people at the table (a form view). The notification handler
// and the hall link reach it through the frame; the game's player view derives from it.
#pragma once

#include "framework/GameFormView.h"

class COwnerDrawMenu;

class CGamePlayerView : public CGameFormView {
    DECLARE_DYNAMIC(CGamePlayerView)
public:
    explicit CGamePlayerView(UINT idTemplate);
    ~CGamePlayerView() override;

    // --- Virtual operations, in slot order ---
    virtual void AddLooker(PlayerRecord* player);
    // Removes the looker's row; the application's record is cleared in every case.
    virtual void RemoveLooker(PlayerRecord* player);
    virtual void UpdateScoresFromResult(void* result);
    virtual void AddPlayer(PlayerRecord* player);
    virtual void RemovePlayer(PlayerRecord* player);
    virtual void UpdatePlayerScores(void* scoreBody);
    virtual void ReloadPlayers();
    virtual void CreateListFont();
    virtual void QuotePlayerName(int row);
    virtual void ShowPlayerDetails(int row);
    virtual void FillContextMenu(int row, const POINT* screenPoint);
    virtual void FillGameContextMenu(int row, COwnerDrawMenu* menu);
    virtual BOOL CreateListCtrl();
    virtual void SetupColumns();

protected:
    afx_msg LRESULT OnGameEntered(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()
};
