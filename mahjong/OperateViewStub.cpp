// Placeholder bodies: the operate pane. Each answers a plain default; the file is replaced whole
// by the real pane (docs/mahjong.md).
#include "mahjong/MJOperateView.h"

IMPLEMENT_DYNCREATE(CMJOperateView, CGameFormView)

BEGIN_MESSAGE_MAP(CMJOperateView, CGameFormView)
ON_MESSAGE(WM_GAME_TABLE_ENTERED, OnGameEntered)
END_MESSAGE_MAP()

CMJOperateView::CMJOperateView() : CGameFormView(IDD_MJ_OPERATE_VIEW) {}
CMJOperateView::~CMJOperateView() = default;

void CMJOperateView::DoDataExchange(CDataExchange* dx) {
    CGameFormView::DoDataExchange(dx);
}
void CMJOperateView::OnInitialUpdate() {
    CGameFormView::OnInitialUpdate();
}
void CMJOperateView::LoadBackground() {}
void CMJOperateView::Layout(int /*cx*/, int /*cy*/) {}
LRESULT CMJOperateView::OnGameEntered(WPARAM, LPARAM) {
    return 0;
}
BOOL CMJOperateView::OnEraseBkgnd(CDC* /*dc*/) {
    return FALSE;
}
void CMJOperateView::OnSize(UINT /*type*/, int /*cx*/, int /*cy*/) {}
void CMJOperateView::OnRulesButton() {}
void CMJOperateView::OnSettingsButton() {}
void CMJOperateView::OnSpareButton() {}
void CMJOperateView::OnCloseButton() {}
