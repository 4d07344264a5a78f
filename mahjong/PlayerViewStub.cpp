// Placeholder bodies: the mahjong player list. Each passes to the framework's player view or
// does nothing; the file is replaced whole by the real view (docs/mahjong.md).
#include "mahjong/MJPlayerView.h"

IMPLEMENT_DYNCREATE(CMJGamePlayerView, CGamePlayerView)

BEGIN_MESSAGE_MAP(CMJGamePlayerView, CGamePlayerView)
ON_MESSAGE(WM_GAME_TABLE_ENTERED, OnGameEntered)
ON_MESSAGE(WM_GAME_KANPAI_ANSWER, OnKanpaiAnswer)
ON_COMMAND(ID_PLAYER_KANPAI, OnKanpaiCommand)
END_MESSAGE_MAP()

CMJGamePlayerView::CMJGamePlayerView() : CGamePlayerView(IDD_MJ_PLAYER_VIEW) {}
CMJGamePlayerView::~CMJGamePlayerView() = default;

void CMJGamePlayerView::OnInitialUpdate() {
    CGamePlayerView::OnInitialUpdate();
}
void CMJGamePlayerView::UpdateScoresFromResult(void* result, int length) {
    CGamePlayerView::UpdateScoresFromResult(result, length);
}
void CMJGamePlayerView::FillGameContextMenu(int /*row*/, COwnerDrawMenu* /*menu*/) {}
LRESULT CMJGamePlayerView::OnGameEntered(WPARAM wParam, LPARAM lParam) {
    return CGamePlayerView::OnGameEntered(wParam, lParam);
}
LRESULT CMJGamePlayerView::OnKanpaiAnswer(WPARAM, LPARAM) {
    return 0;
}
void CMJGamePlayerView::OnKanpaiCommand() {}
