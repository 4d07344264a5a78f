/*
 * Shows the people at the table in a report list and turns clicks and menu choices on a row into
 * chat input, a message to the hall or a call. A row carries its user id as item data, and updates
 * look the row up by that id, since positions shift as people come and go. The figures shown come
 * from the application's records, so a record has to be updated before its row. Entering a table
 * makes the columns before it adds rows, because cells are found by column title. The view also
 * tracks the handles of its popups, to limit them and to destroy them with itself.
 */
#include "framework/GamePlayerView.h"

#include <algorithm>
#include <cstring>

#include "framework/ClientUtil.h"
#include "framework/GameApp.h"
#include "framework/GameChatView.h"
#include "framework/GameConnection.h"
#include "framework/GameFrameWnd.h"
#include "framework/SeeCardsRequestDlg.h"
#include "framework/widgets/OwnerDrawMenu.h"
#include "net/FileLog.h"

// The titles here must match the column constants below, through which cells are found. The two
// specs hold the same columns; a silver room puts silver ahead of level and score.
const char kSilverRoomColumns[] = "用户名|140|0|银子|80|0|级别|60|0|积分|60|0|旁观对象|100|0|";
const char kScoreRoomColumns[] = "用户名|140|0|级别|60|0|积分|80|0|银子|60|0|旁观对象|100|0|";

namespace {

constexpr int kLeastColumnWidth = 36;

CGameApp* App() {
    return CGameApp::Get();
}

// A text field of a record, read no further than the field even without its zero.
CString FieldText(const char* field, std::size_t size) {
    return CString(field, static_cast<int>(strnlen(field, size)));
}

// A title that matches no column of the spec in use makes SetCell write nothing and GetCell return
// an empty text, with no message, so a title has to be changed in both places.
constexpr char kNameColumn[] = "用户名";
constexpr char kLevelColumn[] = "级别";
constexpr char kScoreColumn[] = "积分";
constexpr char kSilverColumn[] = "银子";
constexpr char kWatchedColumn[] = "旁观对象";

// The game's end-of-hand block: the chair count, then per chair the score, silver, their
// changes, the level and its name.
constexpr int kResultCountWord = 2;
// Offsets named Word count 4-byte words, those named Byte count bytes. The score of chair 3 is
// word 40 + 3 = 43, at byte 172. The levels start at word 96, byte 384, and the names at byte 416,
// which leaves 32 bytes, or 8 chairs, between them.
constexpr int kResultScoreWord = 40;
constexpr int kResultSilverWord = 48;
constexpr int kResultScoreChangeWord = 72;
constexpr int kResultSilverChangeWord = 80;
constexpr int kResultLevelWord = 96;
constexpr int kResultLevelNameByte = 416;
constexpr int kResultLevelNameSize = 16;

}  // namespace

IMPLEMENT_DYNAMIC(CGamePlayerView, CGameFormView)

BEGIN_MESSAGE_MAP(CGamePlayerView, CGameFormView)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_DESTROY()
ON_WM_CONTEXTMENU()
ON_MESSAGE(WM_GAME_TABLE_ENTERED, OnGameEntered)
ON_NOTIFY(NM_CUSTOMDRAW, IDC_PLAYER_LIST, OnCustomDraw)
ON_NOTIFY(NM_CLICK, IDC_PLAYER_LIST, OnListClick)
ON_NOTIFY(NM_DBLCLK, IDC_PLAYER_LIST, OnListDoubleClick)
ON_COMMAND(ID_PLAYER_QUOTE, OnQuoteCommand)
ON_COMMAND(ID_PLAYER_DETAILS, OnDetailsCommand)
ON_COMMAND(ID_PLAYER_CALL, OnCallCommand)
END_MESSAGE_MAP()

CGamePlayerView::CGamePlayerView(UINT idTemplate) : CGameFormView(idTemplate) {}

CGamePlayerView::~CGamePlayerView() {
    m_allowedLookers.clear();
    // The list's window, if it still exists, goes before the bold font that its drawing selects.
    if (m_list.GetSafeHwnd()) m_list.DestroyWindow();
    m_font.DeleteObject();
    m_boldFont.DeleteObject();
}

// --- Creation and layout ---

int CGamePlayerView::OnCreate(LPCREATESTRUCT cs) {
    // The base comes first because the list needs this view's window as its parent. Returning -1
    // makes the creation of the window fail, so the view does not come up without its list.
    if (CGameFormView::OnCreate(cs) == -1) return -1;
    if (!CreateListCtrl()) return -1;
    CreateListFont();
    return 0;
}

BOOL CGamePlayerView::CreateListCtrl() {
    // Created with an empty rectangle; LayOutList gives it its size. LVS_SHOWSELALWAYS keeps the
    // selected row marked while the focus is elsewhere, for instance in the chat input.
    if (!m_list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SHOWSELALWAYS, CRect(0, 0, 0, 0),
                       this, IDC_PLAYER_LIST))
        return FALSE;
    m_list.AddExtendedStyle(LVS_EX_FULLROWSELECT);
    if (CGameApp* app = App())
        m_list.SetImageList(app->GetPortraitImages(app->IsSmallScreen()), LVSIL_SMALL);
    return TRUE;
}

void CGamePlayerView::CreateListFont() {
    LOGFONT lf{};
    ::GetObject(GetStockObject(DEFAULT_GUI_FONT), sizeof(lf), &lf);
    // An earlier font is released first, because a CFont that still holds a handle must not be
    // given another. This lets the method run more than once.
    m_font.DeleteObject();
    m_font.CreateFontIndirect(&lf);
    // The same description is used again with only the weight changed, so the own row differs from
    // the others in boldness alone.
    lf.lfWeight = 700;
    m_boldFont.DeleteObject();
    m_boldFont.CreateFontIndirect(&lf);
}

void CGamePlayerView::OnInitialUpdate() {
    CGameFormView::OnInitialUpdate();
    // A zero scroll size keeps the view from showing scroll bars of its own around the list.
    SetScrollSizes(MM_TEXT, CSize(0, 0));
    LayOutList();
    CGameApp* app = App();
    if (!app) return;
    // The relation colours (read, though nothing in the client switches their use on).
    const CString data = app->GetUserDataPath();
    // The number given in each call is the colour used when the file has no such key.
    m_crFriend =
        static_cast<COLORREF>(GetPrivateProfileInt("PLAYER", "FriendColor", 8421440, data));
    m_crKnown = static_cast<COLORREF>(GetPrivateProfileInt("PLAYER", "KnowColor", 10715996, data));
    m_crUnwelcome =
        static_cast<COLORREF>(GetPrivateProfileInt("PLAYER", "UnwelcomeColor", 3158064, data));
}

void CGamePlayerView::OnSize(UINT type, int cx, int cy) {
    CGameFormView::OnSize(type, cx, cy);
    // A size message can arrive before the list has its window; LayOutList then returns at once.
    LayOutList();
}

void CGamePlayerView::LayOutList() {
    if (!m_list.GetSafeHwnd()) return;
    CRect client;
    GetClientRect(&client);
    // The list covers the whole pane from its first paint: a list still of its creation size
    // painted its rows without their background, each paint over the last.
    CRect at;
    // The list's rectangle comes in screen coordinates and is turned into the view's, so that it
    // can be compared with the client area. The move is skipped when nothing differs, since this
    // method also runs for each added row and each change of figures.
    m_list.GetWindowRect(&at);
    ScreenToClient(&at);
    if (at != client) m_list.MoveWindow(0, 0, client.Width(), client.Height());
    // Every column stays readable in a narrow side pane, from the columns' making on.
    m_list.FitColumns(client.Width(), kLeastColumnWidth);
}

void CGamePlayerView::SetupColumns() {
    CGameApp* app = App();
    // Without an application object the score room's columns are used.
    m_list.SetColumnSpec(app && app->IsSilverRoom() ? kSilverRoomColumns : kScoreRoomColumns);
    m_list.CreateColumns();
    LayOutList();
    m_bRelationColors = FALSE;
}

// --- Rows ---

void CGamePlayerView::SetCell(int row, const char* column, const char* text) {
    // Cells are addressed by title because the order depends on the room: silver is the second
    // column in a silver room and the fourth in a score room. A negative row or an unknown title
    // writes nothing.
    const int index = m_list.FindColumn(column);
    if (row >= 0 && index >= 0) m_list.SetItemText(row, index, text);
}

CString CGamePlayerView::GetCell(int row, const char* column) {
    const int index = m_list.FindColumn(column);
    return row >= 0 && index >= 0 ? m_list.GetItemText(row, index) : CString();
}

void CGamePlayerView::AddPlayer(PlayerRecord* player) {
    // Empty places have user id 0 and are skipped here, so callers can pass each record of a table
    // without testing it. A record without a name gets no row either.
    if (!player || player->userId == 0 || player->name[0] == 0) return;
    if (!m_list.GetSafeHwnd()) return;
    const DWORD userId = static_cast<DWORD>(player->userId);
    // A user has one row: an earlier one goes, the new one comes at the end.
    const int old = m_list.FindItemByData(userId);
    if (old >= 0) m_list.DeleteItem(old);
    CGameApp* app = App();
    const int image = player->isLooker ? -1 : app->GetPortraitIndex(player->portrait);
    // Asks for the place after the last row, but the cells are then filled at the row the list
    // returns.
    const int row = m_list.InsertItem(m_list.GetItemCount(),
                                      FieldText(player->name, sizeof(player->name)), image);
    if (row < 0) return;
    SetCell(row, kLevelColumn, FieldText(player->levelName, sizeof(player->levelName)));
    SetCell(row, kScoreColumn, IntToString(player->score));
    SetCell(row, kSilverColumn, IntToString(player->silver));
    // From here on the row can be found by its user; updates and removals depend on this value.
    m_list.SetItemData(row, userId);
    // Only a looker's row names a chair; for a seated player the column stays empty.
    if (player->isLooker) SetCell(row, kWatchedColumn, app->GetChairName(player->chair));
    // The columns keep room for the new row's figures.
    LayOutList();
}

// Needs no code of its own, since AddPlayer tells lookers apart by the record's isLooker.
void CGamePlayerView::AddLooker(PlayerRecord* player) {
    AddPlayer(player);
}

// Deletes the row only. The record stays with the caller, which may still need it, as
// StandUpRecord does when it tells the table view. RemoveLooker, in contrast, also clears the
// record.
void CGamePlayerView::RemovePlayer(PlayerRecord* player) {
    if (!player || !m_list.GetSafeHwnd()) return;
    const int row = m_list.FindItemByData(static_cast<DWORD>(player->userId));
    if (row >= 0) m_list.DeleteItem(row);
}

void CGamePlayerView::RemoveLooker(PlayerRecord* player) {
    if (!player) return;
    if (m_list.GetSafeHwnd()) {
        const int row = m_list.FindItemByData(static_cast<DWORD>(player->userId));
        if (row >= 0) m_list.DeleteItem(row);
    }
    // Has to precede the clearing below, which would turn the id to be erased into zero.
    m_allowedLookers.erase(player->userId);
    // The record is the application's: the looker's place becomes free.
    std::memset(player, 0, sizeof(*player));
}

// The text comes from the chair and not from the looker, so it has to be written again whenever a
// seat is filled or emptied. Lookers without a row are passed over.
void CGamePlayerView::ShowWatchedPlayers() {
    if (!m_list.GetSafeHwnd()) return;
    CGameApp* app = App();
    for (int i = 0; i < MAX_LOOKERS; ++i) {
        const PlayerRecord* looker = app->GetLookerRecord(i);
        if (looker->userId == 0) continue;
        const int row = m_list.FindItemByData(static_cast<DWORD>(looker->userId));
        if (row >= 0) SetCell(row, kWatchedColumn, app->GetChairName(looker->chair));
    }
}

void CGamePlayerView::ReloadPlayers() {
    if (m_list.GetSafeHwnd()) m_list.DeleteAllItems();
    // All places are offered, and AddPlayer leaves out the empty ones.
    for (int chair = 0; chair < MAX_CHAIRS; ++chair)
        AddPlayer(App()->GetSeat(chair));
}

LRESULT CGamePlayerView::OnGameEntered(WPARAM, LPARAM) {
    if (!m_list.GetSafeHwnd()) return 0;
    // The columns must exist before the first row: the cells of a missing column would be skipped
    // and the figures lost from view. Seated players are added first, so the lookers stand below
    // them.
    SetupColumns();
    m_list.DeleteAllItems();
    CGameApp* app = App();
    for (int chair = 0; chair < MAX_CHAIRS; ++chair)
        AddPlayer(app->GetSeat(chair));
    for (int i = 0; i < MAX_LOOKERS; ++i)
        AddPlayer(app->GetLookerRecord(i));
    return 0;
}

// Copies level, score and silver from the record into an existing row; it never adds one. The
// record must already hold the new values.
void CGamePlayerView::ShowFigures(const PlayerRecord* player) {
    if (!player || !m_list.GetSafeHwnd()) return;
    const int row = m_list.FindItemByData(static_cast<DWORD>(player->userId));
    if (row < 0) return;
    SetCell(row, kLevelColumn, FieldText(player->levelName, sizeof(player->levelName)));
    SetCell(row, kScoreColumn, IntToString(player->score));
    SetCell(row, kSilverColumn, IntToString(player->silver));
    // Longer figures may need other widths, so the columns are fitted again.
    LayOutList();
}

// Takes only the user ids from the body. The figures shown are those of the records, which the
// notification handler has set from the same body just before.
void CGamePlayerView::UpdatePlayerScores(void* scoreBody) {
    if (!scoreBody) return;
    const auto* bytes = static_cast<const unsigned char*>(scoreBody);
    int count = GetLe32(bytes);
    // No more entries than people at a table (the handler has checked they fit the body).
    count = std::clamp(count, 0, MAX_CHAIRS + MAX_LOOKERS);
    CGameApp* app = App();
    for (int i = 0; i < count; ++i) {
        // Each entry begins with its user id, so the id of entry i lies i whole entries past the
        // head.
        const int userId = GetLe32(bytes + SCORE_HEAD_SIZE + i * SCORE_ENTRY_SIZE);
        // The row of that user, wherever it stands in the list.
        if (PlayerRecord* player = app->FindPlayer(userId)) ShowFigures(player);
    }
}

void CGamePlayerView::UpdateScoresFromResult(void* result, int length) {
    if (!result) return;
    const auto* bytes = static_cast<const unsigned char*>(result);
    // The count is word 2, so at least (2 + 1) * 4 = 12 bytes are needed before it may be read.
    if (length < (kResultCountWord + 1) * 4) {
        FileLogPrintf("hand result of %d bytes has no chair count; ignored", length);
        return;
    }
    CGameApp* app = App();
    const int declared = GetLe32(bytes + 4 * kResultCountWord);
    // No more chairs than the table has, and none whose figures lie outside the block.
    int count = std::clamp(declared, 0, std::min(app->GetChairCount(), MAX_CHAIRS));
    // Lowers the count until the levels and names of all chairs taken lie inside the block; the
    // other figures stand before them. With 4 chairs the names end at 416 + 16 * 4 = 480, so a
    // block of 470 bytes is cut to 3 chairs, ending at 464. A block too short even for one chair
    // gives zero, and no record changes.
    while (count > 0 && (kResultLevelNameByte + kResultLevelNameSize * count > length ||
                         4 * (kResultLevelWord + count) > length))
        --count;
    if (count != declared)
        FileLogPrintf("hand result names %d chairs; %d taken (%d bytes)", declared, count, length);
    auto word = [bytes](int index) { return GetLe32(bytes + 4 * index); };
    for (int i = 0; i < count; ++i) {
        PlayerRecord* seat = app->GetSeat(i);
        if (!seat) continue;
        seat->level = word(kResultLevelWord + i);
        CopyTextField(seat->levelName, sizeof(seat->levelName),
                      FieldText(reinterpret_cast<const char*>(bytes) + kResultLevelNameByte +
                                    kResultLevelNameSize * i,
                                kResultLevelNameSize));
        // The block holds the figure and its change apart, and the record gets the sum: 1000 with
        // a change of -150 gives 850. Silver is treated the same way.
        seat->score = word(kResultScoreWord + i) + word(kResultScoreChangeWord + i);
        seat->silver = word(kResultSilverWord + i) + word(kResultSilverChangeWord + i);
        // The hand counts as won, lost or drawn by the score change, as the server counts it.
        const int change = word(kResultScoreChangeWord + i);
        // The conditional picks one of the three counters itself and not its value, so the
        // increment lands in the record. A change of exactly zero counts as drawn.
        ++(change > 0 ? seat->won : change < 0 ? seat->lost : seat->drawn);
        // The chair's row is found by its player, not by its place in the list.
        if (seat->userId != 0) ShowFigures(seat);
    }
}

// --- Drawing ---

void CGamePlayerView::OnCustomDraw(NMHDR* header, LRESULT* result) {
    auto* draw = reinterpret_cast<NMLVCUSTOMDRAW*>(header);
    // The list asks in stages, and each answer requests the next finer one: the whole list, then
    // the row, then the single cell. Without the first two answers the cell stage, where font and
    // colours are set, would not come.
    switch (draw->nmcd.dwDrawStage) {
        case CDDS_PREPAINT:
            *result = CDRF_NOTIFYITEMDRAW;
            return;
        case CDDS_ITEMPREPAINT:
            *result = CDRF_NOTIFYSUBITEMDRAW;
            return;
        case CDDS_ITEMPREPAINT | CDDS_SUBITEM: {
            CGameApp* app = App();
            const int userId =
                static_cast<int>(m_list.GetItemData(static_cast<int>(draw->nmcd.dwItemSpec)));
            // The own row is tested first and so never takes a relation colour.
            if (app && userId == app->GetUserId()) {
                // The own row in bold.
                ::SelectObject(draw->nmcd.hdc, static_cast<HFONT>(m_boldFont));
            } else if (m_bRelationColors && app) {
                // The first relation that holds decides: a friend who is also an acquaintance gets
                // the friend's colour.
                if (app->IsFriend(userId)) {
                    draw->clrTextBk = m_crFriend;
                } else if (app->IsAcquaintance(userId)) {
                    draw->clrTextBk = m_crKnown;
                } else if (app->IsUnwelcome(userId)) {
                    draw->clrTextBk = m_crUnwelcome;
                }
            }
            *result = CDRF_NEWFONT;
            return;
        }
        default:
            *result = CDRF_DODEFAULT;
            return;
    }
}

// --- Mouse and menu ---

void CGamePlayerView::QuotePlayerName(int row) {
    if (row < 0) return;
    CString text;
    text.Format("%s,", GetCell(row, kNameColumn).GetString());
    CGameFrameWnd* frame = CGameApp::GetMainFrame();
    CGameChatView* chat = frame ? frame->GetChatView() : nullptr;
    // SendMessage returns only after the chat has handled the text, so the pointer to the local
    // string stays valid for as long as it is needed. A posted message would outlive the string.
    if (chat && chat->GetSafeHwnd())
        chat->SendMessage(WM_GAME_CHAT_SET_INPUT, reinterpret_cast<WPARAM>(text.GetString()));
}

void CGamePlayerView::ShowPlayerDetails(int row) {
    if (row < 0) return;
    // The request is posted to the hall's window with a window handle and a user id, both plain
    // values, so nothing here has to stay alive until it is handled.
    CWnd* main = AfxGetMainWnd();
    ::PostMessage(App()->GetHallWnd(), WM_HALL_SHOW_PLAYER_DETAILS,
                  reinterpret_cast<WPARAM>(main ? main->GetSafeHwnd() : nullptr),
                  static_cast<LPARAM>(m_list.GetItemData(row)));
}

void CGamePlayerView::OnListClick(NMHDR* header, LRESULT* result) {
    *result = 0;
    // A click beside the rows arrives with item -1 and quotes nobody.
    if (reinterpret_cast<NMITEMACTIVATE*>(header)->iItem < 0) return;
    QuotePlayerName(m_list.GetNextItem(-1, LVNI_FOCUSED));
}

void CGamePlayerView::OnListDoubleClick(NMHDR* header, LRESULT* result) {
    *result = 0;
    // The list reports the first click of a double click as a single one, so the name has already
    // been quoted when the details are asked for.
    if (reinterpret_cast<NMITEMACTIVATE*>(header)->iItem < 0) return;
    const int row = m_list.GetNextItem(-1, LVNI_FOCUSED);
    if (row < 0) return;
    m_nSelectedRow = row;
    m_nSelectedUserId = static_cast<int>(m_list.GetItemData(row));
    ShowPlayerDetails(row);
}

void CGamePlayerView::OnContextMenu(CWnd* /*wnd*/, CPoint pt) {
    if (!m_list.GetSafeHwnd()) return;
    int row = -1;
    CPoint at = pt;
    if (pt.x == -1 && pt.y == -1) {
        // From the keyboard: the first selected row, at the middle of its icon.
        row = m_list.GetNextItem(-1, LVNI_SELECTED);
        if (row < 0) return;
        CRect icon;
        m_list.GetItemRect(row, &icon, LVIR_ICON);
        at = CPoint(icon.left + icon.Width() / 2, icon.top + icon.Height() / 2);
        m_list.ClientToScreen(&at);
    } else {
        CRect listRect;
        m_list.GetWindowRect(&listRect);
        // The point and the rectangle are both in screen coordinates here. A right click outside
        // the list drops the selection and opens no menu.
        if (!listRect.PtInRect(pt)) {
            m_list.ClearSelection();
            return;
        }
        // HitTest wants the list's own coordinates, while the menu is still placed by the screen
        // point kept in at.
        CPoint client = pt;
        m_list.ScreenToClient(&client);
        CHeaderCtrl* header = m_list.GetHeaderCtrl();
        if (header && header->GetSafeHwnd() && header->IsWindowVisible()) {
            CRect headerRect;
            header->GetWindowRect(&headerRect);
            if (pt.y < headerRect.bottom) return;  // on the header
        }
        UINT flags = 0;
        row = m_list.HitTest(client, &flags);
        if (row < 0) return;
    }
    m_nSelectedRow = row;
    // The id is kept beside the row because rows can move or vanish while the menu is open. The
    // commands go by the id and look the user up again.
    m_nSelectedUserId = static_cast<int>(m_list.GetItemData(row));
    FillContextMenu(row, &at);
}

void CGamePlayerView::FillContextMenu(int row, const POINT* screenPoint) {
    CGameApp* app = App();
    COwnerDrawMenu menu;
    if (!menu.LoadMenu(IDR_PLAYER_MENU)) {
        FileLogPrintf("the player list's menu %u is missing", IDR_PLAYER_MENU);
        return;
    }
    CMenu* popup = menu.GetSubMenu(0);
    // The item texts and images below need the owner-drawn class, so a submenu of another type
    // ends the matter before anything is shown.
    auto* items = dynamic_cast<COwnerDrawMenu*>(popup);
    if (!items) {
        menu.DestroyMenu();
        return;
    }
    const int userId = m_nSelectedUserId;
    items->SetItemText(ID_PLAYER_QUOTE, app->GetUserDisplayName(userId));
    if (PlayerRecord* player = app->FindPlayer(userId)) {
        if (COwnerDrawMenu::Item* item = items->FindItem(ID_PLAYER_QUOTE)) {
            item->images = app->GetPortraitImages(TRUE);
            item->imageId = app->GetPortraitIndex(player->portrait);
        }
    }
    if (app->IsSilverRoom()) {
        // As in the columns: silver before level and score.
        items->RemoveMenu(ID_PLAYER_SILVER, MF_BYCOMMAND);
        // The silver item is put back under its old command id with an empty text. Its text is set
        // further down by that id, so this reordering has to come first.
        items->InsertMenu(ID_PLAYER_LEVEL, MF_BYCOMMAND, ID_PLAYER_SILVER, "");
    }
    CString text;
    text.Format("级别：%s", GetCell(row, kLevelColumn).GetString());
    items->SetItemText(ID_PLAYER_LEVEL, text);
    text.Format("积分：%s分", GetCell(row, kScoreColumn).GetString());
    items->SetItemText(ID_PLAYER_SCORE, text);
    text.Format("银子：%s两", GetCell(row, kSilverColumn).GetString());
    items->SetItemText(ID_PLAYER_SILVER, text);
    // A call goes from one seated player to another, so the item is greyed for the own row, for a
    // client that only looks on, and for a looker's row.
    if (userId == app->GetUserId() || app->IsLooker() || app->IsLookerId(userId))
        items->EnableMenuItem(ID_PLAYER_CALL, MF_BYCOMMAND | MF_DISABLED | MF_GRAYED);
    items->SetDefaultItem(ID_PLAYER_DETAILS);
    // The game's additions come after the standard items are filled, so an override can still
    // change those, and before the menu opens.
    FillGameContextMenu(row, items);
    // The choice reaches this view as a command message, and the command handlers read the stored
    // user id, not the locals of this method. The menu is destroyed only after tracking has ended.
    items->TrackPopupMenu(TPM_RIGHTBUTTON | TPM_LEFTALIGN, screenPoint->x, screenPoint->y, this);
    menu.DestroyMenu();
}

void CGamePlayerView::FillGameContextMenu(int /*row*/, COwnerDrawMenu* /*menu*/) {}

void CGamePlayerView::OnQuoteCommand() {
    // The user may have left the list while the menu was open; then nothing is quoted.
    if (m_list.FindItemByData(static_cast<DWORD>(m_nSelectedUserId)) < 0) return;
    CString text;
    text.Format("%s,", App()->GetUserDisplayName(m_nSelectedUserId).GetString());
    CGameFrameWnd* frame = CGameApp::GetMainFrame();
    CGameChatView* chat = frame ? frame->GetChatView() : nullptr;
    if (chat && chat->GetSafeHwnd())
        chat->SendMessage(WM_GAME_CHAT_SET_INPUT, reinterpret_cast<WPARAM>(text.GetString()));
}

void CGamePlayerView::OnDetailsCommand() {
    // The row is looked up again by the user id, since the one under the click may have moved by
    // now.
    const int row = m_list.FindItemByData(static_cast<DWORD>(m_nSelectedUserId));
    if (row < 0) return;
    ShowPlayerDetails(row);
}

void CGamePlayerView::OnCallCommand() {
    CGameApp* app = App();
    // Nothing is sent or shown when the chosen user no longer has a record.
    if (!app->FindPlayer(m_nSelectedUserId)) return;
    app->GetConnection()->CallPlayer(m_nSelectedUserId);
    PlaySoundResource(SOUND_CALL_PLAYER);
    // The own log shows the call as the other clients will see it.
    CallBody call{};
    // The chat view takes a call in its wire form, as OnCallPlayer hands it over, so the call is
    // filled in as a struct and encoded. Fields not set here stay zero.
    call.header.userId = app->GetUserId();
    call.header.roomId = app->GetRoomId();
    call.header.tableNo = app->GetTableNo();
    call.header.chair = app->GetChair();
    call.targetUserId = m_nSelectedUserId;
    call.targetChair = app->GetPlayerChair(m_nSelectedUserId);
    CWireWriter body;
    EncodeCallBody(call, body);
    CGameFrameWnd* frame = CGameApp::GetMainFrame();
    if (CGameChatView* chat = frame ? frame->GetChatView() : nullptr)
        chat->OnPlayerCall(const_cast<unsigned char*>(body.Data()));
}

void CGamePlayerView::ShowSeeCardsRequest(int askerUserId) {
    if (!MayShowPopup(IDD_SEE_TILES_REQUEST, askerUserId, SEE_TILES_MOST_POPUPS,
                      "request to see the tiles"))
        return;
    // When no popup comes up, KeepPopup gets nothing to keep, and the next request is not held
    // back by this one.
    KeepPopup(CSeeCardsRequestDlg::Show(this, askerUserId), IDD_SEE_TILES_REQUEST, askerUserId);
}

BOOL CGamePlayerView::MayShowPopup(UINT kind, int userId, int most, const char* what) {
    // Handles of closed popups are dropped first, so they neither count towards the limit nor hold
    // back a new request.
    std::erase_if(m_popups, [](const KeptPopup& kept) { return !::IsWindow(kept.hwnd); });
    int up = 0;
    for (const KeptPopup& kept : m_popups) {
        if (kept.kind != kind) continue;
        ++up;
        // Rising or shown: not yet answered, nor past its time.
        const auto* popup = dynamic_cast<CSlidePopupDlg*>(CWnd::FromHandlePermanent(kept.hwnd));
        // Only a popup of the same user that is still rising or shown refuses at once. One past
        // that state has been counted above and weighs on the limit alone.
        if (kept.userId == userId && popup && popup->IsRising()) {
            FileLogPrintf(
                "%s of user %d not shown: the user's earlier one still waits for the "
                "answer in its popup",
                what, userId);
            return FALSE;
        }
    }
    // The limit is for one kind over all users: with most at 3, two popups let a third through,
    // and three refuse the next.
    if (up >= most) {
        FileLogPrintf("%s of user %d not shown: %d such popups are up, the most at once", what,
                      userId, up);
        return FALSE;
    }
    return TRUE;
}

// The search runs to the end on purpose: KeepPopup appends, so the last match is the user's newest
// popup.
CSlidePopupDlg* CGamePlayerView::GetPopup(UINT kind, int userId) const {
    CSlidePopupDlg* latest = nullptr;
    for (const KeptPopup& kept : m_popups) {
        if (kept.kind == kind && kept.userId == userId && ::IsWindow(kept.hwnd))
            latest = dynamic_cast<CSlidePopupDlg*>(CWnd::FromHandlePermanent(kept.hwnd));
    }
    return latest;
}

void CGamePlayerView::KeepPopup(CSlidePopupDlg* popup, UINT kind, int userId) {
    // The window handle is stored and not the pointer, because IsWindow can test a handle after
    // the dialog has gone.
    if (popup && popup->GetSafeHwnd()) m_popups.push_back({popup->GetSafeHwnd(), kind, userId});
}

void CGamePlayerView::OnDestroy() {
    // The popups are destroyed while this view's window still exists, and the base handler runs
    // last. FromHandlePermanent gives null for a handle that no longer has a window object, so
    // closed popups are passed over.
    for (const KeptPopup& kept : m_popups) {
        if (auto* popup = dynamic_cast<CSlidePopupDlg*>(CWnd::FromHandlePermanent(kept.hwnd)))
            popup->DestroyWindow();
    }
    m_popups.clear();
    CGameFormView::OnDestroy();
}
