/*
 * Extends the framework's player list with the permission for a looker to see the own tiles. The
 * context menu offers to allow or forbid it for the selected user, and the command sends
 * WM_GAME_KANPAI_ANSWER to this same view. OnKanpaiAnswer then sends the answer over the
 * connection, records it in m_allowedLookers and shows it in the chat. UpdateScoresFromResult
 * empties that set, so a permission lasts at most until the next result.
 */
#include "mahjong/MJPlayerView.h"

#include "framework/AdvertBetView.h"
#include "framework/GameFrameWnd.h"
#include "framework/widgets/OwnerDrawMenu.h"
#include "mahjong/MJChatViews.h"
#include "mahjong/MJGameApp.h"
#include "mahjong/MJGameFrameWnd.h"

namespace {

CMJGameApp* App() {
    return CMJGameApp::Get();
}

}  // namespace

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
    CMJGameApp* app = App();
    if (app && m_list.GetSafeHwnd()) {
        // Both colours are needed: the first fills the list's empty area, the second lies behind
        // the text of the rows.
        m_list.SetBkColor(app->GetBackColor());
        m_list.SetTextBkColor(app->GetBackColor());
    }
}

LRESULT CMJGamePlayerView::OnGameEntered(WPARAM wParam, LPARAM lParam) {
    return CGamePlayerView::OnGameEntered(wParam, lParam);
}

void CMJGamePlayerView::FillGameContextMenu(int /*row*/, COwnerDrawMenu* menu) {
    CMJGameApp* app = App();
    if (!app || !menu) return;
    const int user = m_nSelectedUserId;
    // The command starts greyed and is enabled only when the own user is playing and the selected
    // looker sits at the own chair.
    UINT state = MF_DISABLED | MF_GRAYED;
    if (app->IsLookerId(user) && !app->IsLooker()) {
        // Only a looker of the own chair may be let see the own tiles.
        if (app->GetPlayerChair(user) == app->GetChair()) state = MF_ENABLED;
        // The row is found by the user id kept as item data, not by the row parameter; for a user
        // no longer listed the name in the caption is empty.
        const int row = m_list.FindItemByData(static_cast<DWORD>(user));
        CString text;
        text.Format(IsAllowedLooker(user) ? "禁止%s看牌" : "允许%s看牌",
                    row >= 0 ? m_list.GetItemText(row, 0).GetString() : "");
        menu->SetItemText(ID_PLAYER_KANPAI, text);
    }
    menu->EnableMenuItem(ID_PLAYER_KANPAI, MF_BYCOMMAND | state);
}

void CMJGamePlayerView::OnKanpaiCommand() {
    CMJGameApp* app = App();
    CMJGameData* data = app ? app->GetGameData() : nullptr;
    const int user = m_nSelectedUserId;
    // Checked again here, because the hand may have ended or the user may have left while the menu
    // was open.
    if (!data || !data->IsHandRunning() || m_list.FindItemByData(static_cast<DWORD>(user)) < 0)
        return;
    // The command toggles the permission.
    SendMessage(WM_GAME_KANPAI_ANSWER, static_cast<WPARAM>(user), IsAllowedLooker(user) ? 0 : 1);
}

LRESULT CMJGamePlayerView::OnKanpaiAnswer(WPARAM wParam, LPARAM lParam) {
    CMJGameApp* app = App();
    auto* connection = app ? dynamic_cast<CMJGameConnection*>(app->GetConnection()) : nullptr;
    const int asker = static_cast<int>(wParam);
    const int allow = lParam != 0 ? 1 : 0;
    // The set and the chat change only after the answer has been sent; if sending fails, the
    // earlier permission stands and the menu still offers the same choice.
    if (!connection || !connection->SendAnswerKanpai(asker, allow)) return 0;
    if (allow) {
        m_allowedLookers.insert(asker);
    } else {
        m_allowedLookers.erase(asker);
    }
    // The own line, as the answer's notification writes it for the others.
    const std::uint32_t record[6] = {static_cast<std::uint32_t>(app->GetUserId()),
                                     static_cast<std::uint32_t>(app->GetRoomId()),
                                     static_cast<std::uint32_t>(app->GetTableNo()),
                                     static_cast<std::uint32_t>(app->GetChair()),
                                     static_cast<std::uint32_t>(asker),
                                     static_cast<std::uint32_t>(allow)};
    CGameFrameWnd* frame = CGameApp::GetMainFrame();
    // Without a chat view of this type only the line is left out; the permission is already sent
    // and recorded.
    if (auto* chat = dynamic_cast<CMJGameChatView*>(frame ? frame->GetChatView() : nullptr))
        chat->ShowKanpaiAnswer(record);
    return 0;
}

void CMJGamePlayerView::UpdateScoresFromResult(void* result, int length) {
    CMJGameApp* app = App();
    auto* frame = dynamic_cast<CMJGameFrameWnd*>(CGameApp::GetMainFrame());
    if (auto* advert = dynamic_cast<CAdvertBetView*>(frame ? frame->GetAdvertView() : nullptr))
        advert->AddRoundResult(result, length);
    if (CMJGameData* data = app ? app->GetGameData() : nullptr) data->SetStatus(0);
    // In the next hand each looker has to be allowed anew.
    m_allowedLookers.clear();
    CGamePlayerView::UpdateScoresFromResult(result, length);
}
