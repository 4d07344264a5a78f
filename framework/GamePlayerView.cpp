#include "framework/GamePlayerView.h"

#include <cstring>

IMPLEMENT_DYNAMIC(CGamePlayerView, CGameFormView)

BEGIN_MESSAGE_MAP(CGamePlayerView, CGameFormView)
ON_MESSAGE(WM_GAME_TABLE_ENTERED, OnGameEntered)
END_MESSAGE_MAP()

CGamePlayerView::CGamePlayerView(UINT idTemplate) : CGameFormView(idTemplate) {}

CGamePlayerView::~CGamePlayerView() = default;

void CGamePlayerView::AddLooker(PlayerRecord* player) {
    AddPlayer(player);
}

void CGamePlayerView::RemoveLooker(PlayerRecord* player) {
    // The record is the application's: the looker's place becomes free.
    if (player) std::memset(player, 0, sizeof(*player));
}

void CGamePlayerView::UpdateScoresFromResult(void* /*result*/) {}
void CGamePlayerView::AddPlayer(PlayerRecord* /*player*/) {}
void CGamePlayerView::RemovePlayer(PlayerRecord* /*player*/) {}
void CGamePlayerView::UpdatePlayerScores(void* /*scoreBody*/) {}
void CGamePlayerView::ReloadPlayers() {}
void CGamePlayerView::CreateListFont() {}
void CGamePlayerView::QuotePlayerName(int /*row*/) {}
void CGamePlayerView::ShowPlayerDetails(int /*row*/) {}
void CGamePlayerView::FillContextMenu(int /*row*/, const POINT* /*screenPoint*/) {}
void CGamePlayerView::FillGameContextMenu(int /*row*/, COwnerDrawMenu* /*menu*/) {}
BOOL CGamePlayerView::CreateListCtrl() {
    return TRUE;
}
void CGamePlayerView::SetupColumns() {}

LRESULT CGamePlayerView::OnGameEntered(WPARAM, LPARAM) {
    return 0;
}
