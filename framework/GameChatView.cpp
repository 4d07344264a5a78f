#include "framework/GameChatView.h"

#include "framework/GameApp.h"
#include "framework/GameFrameWnd.h"

IMPLEMENT_DYNAMIC(CGameChatView, CGameFormView)

BEGIN_MESSAGE_MAP(CGameChatView, CGameFormView)
ON_MESSAGE(WM_GAME_TABLE_ENTERED, OnGameEntered)
ON_MESSAGE(WM_GAME_CHAT_APPEND, OnAppendChat)
END_MESSAGE_MAP()

CGameChatView::CGameChatView(UINT idTemplate, int logControlId)
    : CGameFormView(idTemplate), m_nLogControlId(logControlId) {}

CGameChatView::~CGameChatView() = default;

void CGameChatView::SendInputText() {}
void CGameChatView::SendFace(int /*face*/) {}
void CGameChatView::ShowNotice(const char* /*text*/) {}
void CGameChatView::OnLookerEnter(PlayerRecord* /*player*/) {}
void CGameChatView::OnLookerLeave(PlayerRecord* /*player*/) {}
void CGameChatView::OnPlayerChat(void* /*chatBody*/) {}
void CGameChatView::OnPlayerCall(void* /*callBody*/) {}
void CGameChatView::OnPlayerEnterTable(PlayerRecord* /*player*/) {}
void CGameChatView::OnPlayerLeaveTable(PlayerRecord* /*player*/) {}
void CGameChatView::OnRandomTable() {}
void CGameChatView::SetMaxFontSize(int /*cap*/) {}
void CGameChatView::SetFaceButtonIcon(UINT /*iconId*/) {}
void CGameChatView::SetFaceFolder(const char* /*folder*/) {}
void CGameChatView::LoadPhraseList(const char* /*path*/) {}
void CGameChatView::EnableLinks(BOOL /*on*/) {}
void CGameChatView::ShowFaceButton(BOOL show) {
    m_bFaceButtonShown = show;
}
void CGameChatView::CreateChatFont() {}
void CGameChatView::CreateInputBox() {}
void CGameChatView::CreateFaceButton() {}

LRESULT CGameChatView::OnGameEntered(WPARAM, LPARAM) {
    // The room's notice follows the welcome as soon as it has been downloaded.
    if (CGameFrameWnd* frame = CGameApp::GetMainFrame()) frame->DownloadNotice();
    return 0;
}

LRESULT CGameChatView::OnAppendChat(WPARAM, LPARAM) {
    return 0;
}
