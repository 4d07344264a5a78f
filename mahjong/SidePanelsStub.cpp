// Placeholder bodies: this game's side panes and skin manager. Each answers a plain default or
// passes to its base; the advert pane frees the address the frame posts it. The file is
// replaced whole by the real panes (docs/mahjong.md).
#include "mahjong/SidePanels.h"

IMPLEMENT_DYNCREATE(CAdvertBetViewEx, CGameFormView)

BEGIN_MESSAGE_MAP(CAdvertBetViewEx, CGameFormView)
ON_MESSAGE(WM_GAME_TABLE_ENTERED, OnGameEntered)
END_MESSAGE_MAP()

CAdvertBetViewEx::CAdvertBetViewEx() : CGameFormView(IDD_MJ_EMPTY_FORM) {}
CAdvertBetViewEx::~CAdvertBetViewEx() = default;

void CAdvertBetViewEx::OnInitialUpdate() {
    CGameFormView::OnInitialUpdate();
}
void CAdvertBetViewEx::OnDraw(CDC* /*dc*/) {}
void CAdvertBetViewEx::DrawTabs(CDC* /*dc*/) {}
void CAdvertBetViewEx::AddTab(const char* /*caption*/) {}
int CAdvertBetViewEx::HitTestTab(int /*x*/, int /*y*/) {
    return 0;
}
void CAdvertBetViewEx::CreateTabs() {}
void CAdvertBetViewEx::ResetScores() {}
void CAdvertBetViewEx::AddRoundResult(const void* /*block*/, int /*length*/) {}
void CAdvertBetViewEx::OnSize(UINT /*type*/, int /*cx*/, int /*cy*/) {}
void CAdvertBetViewEx::OnTimer(UINT_PTR /*id*/) {}
void CAdvertBetViewEx::OnMouseMove(UINT /*flags*/, CPoint /*point*/) {}
LRESULT CAdvertBetViewEx::OnGameEntered(WPARAM wParam, LPARAM) {
    delete[] reinterpret_cast<char*>(wParam);
    return 0;
}

IMPLEMENT_DYNCREATE(CChatView, CMJGameChatView)

CChatView::CChatView() = default;
CChatView::~CChatView() = default;

void CChatView::OnInitialUpdate() {
    CMJGameChatView::OnInitialUpdate();
}
void CChatView::SendInputText() {}
bool CChatView::StripResetTags(const char* /*text*/, char* /*out*/) {
    return false;
}

IMPLEMENT_DYNCREATE(CGamePlayerViewEx, CMJGamePlayerView)

BEGIN_MESSAGE_MAP(CGamePlayerViewEx, CMJGamePlayerView)
ON_MESSAGE(WM_GAME_EXIT_VOTE_ANSWER, OnExitVoteAnswer)
END_MESSAGE_MAP()

CGamePlayerViewEx::CGamePlayerViewEx() = default;
CGamePlayerViewEx::~CGamePlayerViewEx() = default;

void CGamePlayerViewEx::OnInitialUpdate() {
    CMJGamePlayerView::OnInitialUpdate();
}
void CGamePlayerViewEx::UpdateScoresFromResult(void* result, int length) {
    CMJGamePlayerView::UpdateScoresFromResult(result, length);
}
void CGamePlayerViewEx::ShowExitRequest(int /*requesterUserId*/, const char* /*reason*/) {}
LRESULT CGamePlayerViewEx::OnExitVoteAnswer(WPARAM, LPARAM) {
    return 0;
}

CGameSkinManagerEx::CGameSkinManagerEx() = default;
CGameSkinManagerEx::~CGameSkinManagerEx() = default;
