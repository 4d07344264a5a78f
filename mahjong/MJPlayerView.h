// The mahjong player list: the framework's player view with the see-tiles permission (a seated
// player allows or forbids a looker of the own chair to see the own tiles).
#pragma once

#include "framework/GamePlayerView.h"

constexpr UINT IDD_MJ_PLAYER_VIEW = 144;
constexpr UINT ID_PLAYER_KANPAI = ID_PLAYER_SEE_TILES;

class CMJGamePlayerView : public CGamePlayerView {
    DECLARE_DYNCREATE(CMJGamePlayerView)
public:
    CMJGamePlayerView();
    ~CMJGamePlayerView() override;

    void OnInitialUpdate() override;
    void UpdateScoresFromResult(void* result, int length) override;
    // The see-tiles item for the selected row (the row argument is not used).
    void FillGameContextMenu(int row, COwnerDrawMenu* menu) override;

protected:
    afx_msg LRESULT OnGameEntered(WPARAM wParam, LPARAM lParam);
    // wParam: the asking looker's user id; lParam: 1 allow, 0 forbid.
    afx_msg LRESULT OnKanpaiAnswer(WPARAM wParam, LPARAM lParam);
    afx_msg void OnKanpaiCommand();
    DECLARE_MESSAGE_MAP()
};
