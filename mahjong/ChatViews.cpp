/*
 * Fills the mahjong table's chat pane with game messages and paints an otherwise empty form. The
 * handlers take ready text from the game data or format a line with a leading colour tag, and pass
 * it to Append, which sends it to the view's own window. Without an app or game data they add
 * nothing.
 */
#include "mahjong/MJChatViews.h"

#include "framework/ClientUtil.h"
#include "mahjong/MJGameApp.h"

namespace {

CMJGameApp* App() {
    return CMJGameApp::Get();
}

CMJGameData* GameData() {
    CMJGameApp* app = App();
    return app ? app->GetGameData() : nullptr;
}

}  // namespace

// ---- CMJGameChatView ----

IMPLEMENT_DYNCREATE(CMJGameChatView, CGameChatView)

BEGIN_MESSAGE_MAP(CMJGameChatView, CGameChatView)
ON_MESSAGE(WM_GAME_TABLE_ENTERED, OnGameEntered)
END_MESSAGE_MAP()

CMJGameChatView::CMJGameChatView() : CGameChatView(IDD_MJ_CHAT_VIEW, IDC_MJ_CHAT_LOG) {}
CMJGameChatView::~CMJGameChatView() = default;

void CMJGameChatView::OnInitialUpdate() {
    CGameChatView::OnInitialUpdate();
    CMJGameApp* app = App();
    if (m_log.GetSafeHwnd() && app) m_log.SetBackgroundColor(FALSE, app->GetBackColor());
    SetFaceButtonIcon(IDI_FACE_BUTTON);
}

void CMJGameChatView::Append(const char* text) {
    // SendMessage returns only after the message is handled, so callers may pass the buffer of a
    // local CString.
    if (text && GetSafeHwnd()) SendMessage(WM_GAME_CHAT_APPEND, reinterpret_cast<WPARAM>(text), 0);
}

LRESULT CMJGameChatView::OnGameEntered(WPARAM wParam, LPARAM lParam) {
    // The base class handles the entry first, so the entry text and banker line follow whatever it
    // does.
    const LRESULT result = CGameChatView::OnGameEntered(wParam, lParam);
    if (CMJGameData* data = GameData()) {
        Append(data->GetEntryText());
        // A table entered while a hand runs: that hand's banker line.
        if (data->IsHandRunning()) OnGameStart();
    }
    return result;
}

void CMJGameChatView::OnGameStart() {
    if (CMJGameData* data = GameData()) Append(data->GetBankerText());
}

void CMJGameChatView::ShowGameResult(const void* /*unused*/) {
    if (CMJGameData* data = GameData()) Append(data->GetResultText());
}

void CMJGameChatView::ShowPlayerStarted(const std::uint32_t* body) {
    CMJGameApp* app = App();
    // The body must hold at least one value, the id of the player who started.
    if (!body || !app) return;
    CString line;
    line.Format("<c=%d> %s 已经开始\r\n", static_cast<int>(MJ_CHAT_STARTED_COLOR),
                app->GetUserDisplayName(static_cast<int>(body[0])).GetString());
    Append(line);
}

void CMJGameChatView::ShowKanpaiAnswer(const std::uint32_t* record) {
    CMJGameApp* app = App();
    if (!record || !app) return;
    CString line;
    // Reads as: player record[0] allows or forbids player record[4] to see the tiles, with any
    // nonzero record[5] meaning allowed. The record therefore needs at least six values.
    line.Format(" <c=%d>%s%s%s看牌 \r\n", static_cast<int>(MJ_CHAT_KANPAI_COLOR),
                app->GetUserName(static_cast<int>(record[0])).GetString(),
                record[5] != 0 ? "允许" : "禁止",
                app->GetUserName(static_cast<int>(record[4])).GetString());
    Append(line);
}

// ---- CMJChatView2 ----

IMPLEMENT_DYNCREATE(CMJChatView2, CGameFormView)

BEGIN_MESSAGE_MAP(CMJChatView2, CGameFormView)
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CMJChatView2::CMJChatView2() : CGameFormView(IDD_MJ_EMPTY_FORM) {}
CMJChatView2::~CMJChatView2() = default;

BOOL CMJChatView2::OnEraseBkgnd(CDC* dc) {
    CRect client;
    GetClientRect(&client);
    TileBitmap(dc, &client, nullptr, RGB(255, 255, 255));
    // TRUE tells Windows the background is already painted, so it does no erasing of its own.
    return TRUE;
}
