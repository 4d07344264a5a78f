// Placeholder bodies: the mahjong chat panes. Each answers a plain default or passes to the
// framework's chat view; the file is replaced whole by the real panes (docs/mahjong.md).
#include "mahjong/MJChatViews.h"

IMPLEMENT_DYNCREATE(CMJGameChatView, CGameChatView)

BEGIN_MESSAGE_MAP(CMJGameChatView, CGameChatView)
ON_MESSAGE(WM_GAME_TABLE_ENTERED, OnGameEntered)
END_MESSAGE_MAP()

CMJGameChatView::CMJGameChatView() : CGameChatView(IDD_MJ_CHAT_VIEW, IDC_MJ_CHAT_LOG) {}
CMJGameChatView::~CMJGameChatView() = default;

void CMJGameChatView::OnInitialUpdate() {
    CGameChatView::OnInitialUpdate();
}
void CMJGameChatView::OnGameStart() {}
void CMJGameChatView::ShowGameResult(const void* /*unused*/) {}
void CMJGameChatView::ShowPlayerStarted(const std::uint32_t* /*body*/) {}
void CMJGameChatView::ShowKanpaiAnswer(const std::uint32_t* /*record*/) {}
void CMJGameChatView::Append(const char* /*text*/) {}
LRESULT CMJGameChatView::OnGameEntered(WPARAM wParam, LPARAM lParam) {
    return CGameChatView::OnGameEntered(wParam, lParam);
}

IMPLEMENT_DYNCREATE(CMJChatView2, CGameFormView)

BEGIN_MESSAGE_MAP(CMJChatView2, CGameFormView)
END_MESSAGE_MAP()

CMJChatView2::CMJChatView2() : CGameFormView(IDD_MJ_EMPTY_FORM) {}
CMJChatView2::~CMJChatView2() = default;

BOOL CMJChatView2::OnEraseBkgnd(CDC* /*dc*/) {
    return FALSE;
}
