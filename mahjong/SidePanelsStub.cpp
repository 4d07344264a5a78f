// Placeholder bodies: this game's side panes and skin manager. Each answers a plain default or
// passes to its base; the file is replaced whole by the real panes (docs/mahjong.md).
#include "mahjong/SidePanels.h"

IMPLEMENT_DYNCREATE(CAdvertBetViewEx, CAdvertBetView)

BEGIN_MESSAGE_MAP(CAdvertBetViewEx, CAdvertBetView)
END_MESSAGE_MAP()

CAdvertBetViewEx::CAdvertBetViewEx() = default;
CAdvertBetViewEx::~CAdvertBetViewEx() = default;

void CAdvertBetViewEx::OnInitialUpdate() {
    CAdvertBetView::OnInitialUpdate();
}
void CAdvertBetViewEx::OnDraw(CDC* dc) {
    CAdvertBetView::OnDraw(dc);
}
void CAdvertBetViewEx::DrawTabs(CDC* dc) {
    CAdvertBetView::DrawTabs(dc);
}
void CAdvertBetViewEx::AddTab(const char* caption) {
    CAdvertBetView::AddTab(caption);
}
int CAdvertBetViewEx::HitTestTab(int x, int y) {
    return CAdvertBetView::HitTestTab(x, y);
}
void CAdvertBetViewEx::CreateTabs() {
    CAdvertBetView::CreateTabs();
}
void CAdvertBetViewEx::ResetScores() {
    CAdvertBetView::ResetScores();
}
void CAdvertBetViewEx::AddRoundResult(const void* block, int length) {
    CAdvertBetView::AddRoundResult(block, length);
}
void CAdvertBetViewEx::OnSize(UINT type, int cx, int cy) {
    CAdvertBetView::OnSize(type, cx, cy);
}
void CAdvertBetViewEx::OnTimer(UINT_PTR id) {
    CAdvertBetView::OnTimer(id);
}
void CAdvertBetViewEx::OnMouseMove(UINT flags, CPoint point) {
    CAdvertBetView::OnMouseMove(flags, point);
}
LRESULT CAdvertBetViewEx::OnGameEntered(WPARAM wParam, LPARAM lParam) {
    return CAdvertBetView::OnGameEntered(wParam, lParam);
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
