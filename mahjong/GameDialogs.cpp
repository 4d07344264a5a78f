/*
 * Fills and runs three MFC dialogs from data handed to them. The settings dialog copies three
 * integers into check boxes and back on OK. The player window keeps a copy of one record, is
 * hidden rather than destroyed when closed, and on refresh shows the table's figures before it
 * asks the hall for more. The result dialog decodes its raw records once in the constructor, and
 * the lists read only that decoded state afterwards. Player and result windows delete themselves
 * in PostNcDestroy, after clearing the application's or game's pointer to them.
 */
#include "mahjong/GameDialogs.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "framework/ClientUtil.h"
#include "framework/GameApp.h"
#include "mahjong/MJGameApp.h"
#include "mahjong/MJNotifyHandler.h"
#include "mahjong/PlayTrace.h"
#include "net/FileLog.h"
#include "platform/skin/skin.h"

namespace {

constexpr int kDefaultPortraitIcon = 151;
constexpr COLORREF kPortraitMask = 0x808000;
constexpr UINT kClickSound = 29010;

// The value goes through untyped varargs, so the format must hold exactly one int conversion.
CString Format(const char* format, int value) {
    CString text;
    text.Format(format, value);
    return text;
}

// wins / losses / draws as percentages.
CString Percent(int part, int games, const char* withoutGames) {
    // Avoids dividing by zero and lets the caller choose the text for a player without games.
    // Otherwise 1 of 3 games gives "33.33%".
    if (games <= 0) return withoutGames;
    char text[32];
    std::snprintf(text, sizeof text, "%.2f%%", 100.0 * part / games);
    return text;
}

}  // namespace

// ---- Settings ----

CGameSetDlg::CGameSetDlg(CWnd* parent) : CDialog(IDD_GAME_SET, parent) {}
CGameSetDlg::~CGameSetDlg() = default;

BOOL CGameSetDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // Members set before the dialog opens appear as ticks here; the controls exist only once the
    // window has been created.
    SendDlgItemMessage(IDC_SET_SILENCE, BM_SETCHECK, m_nSilence ? 1 : 0);
    SendDlgItemMessage(IDC_SET_REJECT_KANPAI, BM_SETCHECK, m_nRejectKanpai ? 1 : 0);
    SendDlgItemMessage(IDC_SET_QUICK_CATCH, BM_SETCHECK, m_nQuickCatch ? 1 : 0);
    return TRUE;
}

void CGameSetDlg::OnOK() {
    // The boxes are read only on OK, so Cancel leaves the members as they were. Any checked state
    // is stored as 1.
    m_nSilence = SendDlgItemMessage(IDC_SET_SILENCE, BM_GETCHECK) ? 1 : 0;
    m_nRejectKanpai = SendDlgItemMessage(IDC_SET_REJECT_KANPAI, BM_GETCHECK) ? 1 : 0;
    m_nQuickCatch = SendDlgItemMessage(IDC_SET_QUICK_CATCH, BM_GETCHECK) ? 1 : 0;
    CDialog::OnOK();
}

// ---- Player details ----

BEGIN_MESSAGE_MAP(CPlayerInfoDlg, CDialog)
ON_WM_ERASEBKGND()
ON_WM_CTLCOLOR()
ON_STN_CLICKED(IDC_INFO_REFRESH, OnRefresh)
ON_STN_CLICKED(IDC_INFO_CLOSE, OnClose)
END_MESSAGE_MAP()

CPlayerInfoDlg::CPlayerInfoDlg(CWnd* parent) : CDialog(IDD_PLAYER_INFO, parent) {}
CPlayerInfoDlg::~CPlayerInfoDlg() = default;

void CPlayerInfoDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_INFO_REFRESH, m_refresh);
    DDX_Control(dx, IDC_INFO_CLOSE, m_close);
}

void CPlayerInfoDlg::PostNcDestroy() {
    // The window goes with its owner, the main window: the application forgets it first, so
    // its exit does not delete it a second time.
    auto* app = dynamic_cast<CGameAppEx*>(CGameApp::Get());
    if (app && app->m_pPlayerInfo == this) app->m_pPlayerInfo = nullptr;
    // The object must come from new, and nothing may touch it once its window has been destroyed.
    delete this;
}

BOOL CPlayerInfoDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    zdskinSetDialogEraseBkgnd(m_hWnd, 1);
    // The list starts empty. LoadPortrait and the painting use it, so the window has to be created
    // before ShowPlayer is called.
    m_portrait.Create(32, 32, ILC_COLOR | ILC_MASK, 1, 1);
    return TRUE;
}

void CPlayerInfoDlg::OnCancel() {
    // Escape hides the window; it stays for the next player.
    ShowWindow(SW_HIDE);
}

void CPlayerInfoDlg::LoadPortrait() {
    // The list holds one picture at most. Removing the old one gives the next one index 0, the
    // index OnEraseBkgnd draws.
    if (m_portrait.GetImageCount() > 0) m_portrait.Remove(0);
    CString file;
    // The folder is put straight before the number, so it must end with its own separator:
    // portrait 12 gives "<folder>12_0.bmp".
    file.Format("%s%d_0.bmp", CGameApp::GetPortraitDir().GetString(), m_record.portrait);
    HBITMAP bitmap =
        static_cast<HBITMAP>(LoadImage(nullptr, file, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
    if (bitmap) {
        CBitmap picture;
        picture.Attach(bitmap);
        // Add copies the pixels into the list, with those of the mask colour made transparent, so
        // the loaded bitmap can be deleted at once. An index of -1 means it failed, and control
        // falls through to the default icon.
        const int index = m_portrait.Add(&picture, kPortraitMask);
        picture.DeleteObject();
        if (index >= 0) return;
    }
    m_portrait.Add(AfxGetApp()->LoadIcon(kDefaultPortraitIcon));
}

// A null record leaves the previous player on show. The control texts are set here, but the
// portrait is painted by OnEraseBkgnd, so a caller whose window is already visible must also
// invalidate it, as OnRefresh does.
void CPlayerInfoDlg::ShowPlayer(const PlayerRecord* record) {
    if (!record) return;
    m_record = *record;
    const PlayerRecord& r = m_record;
    LoadPortrait();
    char text[64];
    // The record's text fields have a fixed size and may be full without a terminating zero.
    // strnlen stops at the field's end, and the std::string supplies the zero that GbkCopy's
    // source needs.
    GbkCopy(text, sizeof text, std::string(r.name, strnlen(r.name, sizeof r.name)).c_str());
    SetDlgItemText(1040, text);
    GbkCopy(text, sizeof text,
            std::string(r.nickname, strnlen(r.nickname, sizeof r.nickname)).c_str());
    SetDlgItemText(1042, text);
    char title[32] = {};
    GetWealthTitle(r.silver, title);
    SetDlgItemText(1043, title);
    SetDlgItemText(1044, Format("%d两", r.silver));
    GbkCopy(text, sizeof text,
            std::string(r.levelName, strnlen(r.levelName, sizeof r.levelName)).c_str());
    SetDlgItemText(1047, text);
    SetDlgItemText(1049, Format("%d", r.score));
    SetDlgItemText(1045, Format("%d", r.expMinutes));
    // Base of both percentages: 3 won, 5 lost and 2 drawn make 10 games, so the win rate is
    // "30.00%" and one disconnect is "10.00%". With no games the two show "100%" and "0.00%".
    const int games = r.won + r.lost + r.drawn;
    SetDlgItemText(1048, Percent(r.disconnects, games, "0.00%"));
    SetDlgItemText(1046, Format("%d", r.netSpeed));
    SetDlgItemText(1050, Format("%d", r.won));
    SetDlgItemText(1051, Format("%d", r.lost));
    SetDlgItemText(1052, Format("%d", r.drawn));
    SetDlgItemText(1053, Percent(r.won, games, "100%"));
    // The empty text matters because the window is reused: it wipes the mark left by the player
    // shown before.
    SetDlgItemText(1054, r.isFriend ? "是" : "");
    SetDlgItemText(1055, r.isUnwelcome ? "是" : "");
    GbkCopy(text, sizeof text,
            std::string(r.watchedName, strnlen(r.watchedName, sizeof r.watchedName)).c_str());
    SetDlgItemText(1056, text);
}

// The portrait is part of the background, drawn over a white fill. TRUE tells Windows that the
// erasing is done, so no default brush paints over it.
BOOL CPlayerInfoDlg::OnEraseBkgnd(CDC* dc) {
    CRect client;
    GetClientRect(&client);
    dc->FillSolidRect(&client, RGB(255, 255, 255));
    if (m_portrait.GetImageCount() > 0) m_portrait.Draw(dc, 0, CPoint(10, 4), ILD_NORMAL);
    return TRUE;
}

// Static controls draw only their letters and let the white background show through. Old letters
// therefore go away only when the dialog's background is painted again. The stock brush needs no
// deleting.
HBRUSH CPlayerInfoDlg::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
    if (ctlColor == CTLCOLOR_STATIC) {
        dc->SetBkMode(TRANSPARENT);
        return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    }
    return CDialog::OnCtlColor(dc, wnd, ctlColor);
}

void CPlayerInfoDlg::OnRefresh() {
    ReleaseCapture();
    PlaySoundResource(kClickSound);
    // The table's figures at once; the hall's answer brings the rest.
    if (CMJGameApp* game = CMJGameApp::Get()) {
        // Works on a copy, so m_record changes only through ShowPlayer, which also updates the
        // controls and the portrait.
        PlayerRecord record = m_record;
        game->TakeTableFigures(&record);
        ShowPlayer(&record);
        Invalidate();
    }
    CGameApp* app = CGameApp::Get();
    CWnd* main = AfxGetMainWnd();
    // Without a hall window the refresh ends with the table's figures. Otherwise the request is
    // posted, so the click does not wait for the hall; it carries the main window's handle, or 0,
    // and the shown player's user id.
    if (!app || !app->GetHallWnd()) return;
    ::PostMessage(app->GetHallWnd(), WM_HALL_SHOW_PLAYER_DETAILS,
                  static_cast<WPARAM>(HandleToUlong(main ? main->GetSafeHwnd() : nullptr)),
                  static_cast<LPARAM>(m_record.userId));
}

void CPlayerInfoDlg::OnClose() {
    ReleaseCapture();
    PlaySoundResource(kClickSound);
    ShowWindow(SW_HIDE);
}

// ---- Result of a hand ----

BEGIN_MESSAGE_MAP(CGameResultDlg, CDialog)
ON_NOTIFY(NM_CLICK, IDC_RESULT_PLAYERS, OnPlayersClick)
END_MESSAGE_MAP()

CGameResultDlg::CGameResultDlg(const std::uint8_t* endRecord, const std::uint8_t* chairResults,
                               CWnd* parent)
    : CDialog(IDD_GAME_RESULT, parent), m_pParent(parent) {
    // Each pointer must offer the whole array's size in bytes. A null one leaves the member
    // zeroed.
    if (endRecord) std::memcpy(m_endRecord, endRecord, sizeof m_endRecord);
    if (chairResults) std::memcpy(m_chairResults, chairResults, sizeof m_chairResults);
    // The end record and its results as one body, decoded once; a record the decoder refuses
    // shows empty lists.
    std::vector<std::uint8_t> body(m_endRecord, m_endRecord + sizeof m_endRecord);
    // Decoding into a local keeps a half-filled record out of m_end on failure. m_nResults then
    // stays 0, so nothing reads m_results either.
    rules::GameEndRecord counted{};
    std::string error;
    // Number of chair results that follow the end record. Only a count within the table is used to
    // extend the body, which keeps the copy inside m_chairResults: with 2 results of 184 bytes,
    // 368 bytes are added to the 1652.
    const int count = static_cast<int>(rules::GetInt32(m_endRecord + 724));
    if (count >= 0 && count <= rules::kRecordChairs)
        body.insert(body.end(), m_chairResults,
                    m_chairResults + rules::kChairResultSize * static_cast<std::size_t>(count));
    if (rules::DecodeGameEnd(body.data(), body.size(), counted, m_results, &error)) {
        m_end = counted;
        m_nResults = counted.chairResultCount;
    } else {
        FileLogPrintf("result dialog: the end record is not shown: %s", error.c_str());
        // Zero would name chair 0 as winner and as the source of the winning tile; -1 stands for
        // neither.
        m_end.winChair = -1;
        m_end.huFromChair = -1;
    }
}

CGameResultDlg::~CGameResultDlg() = default;

// CDialog::OnInitDialog runs this through UpdateData, so the list members are attached before
// columns and rows are added to them.
void CGameResultDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_RESULT_ICON, m_icon);
    DDX_Control(dx, IDC_RESULT_ITEMS, m_items);
    DDX_Control(dx, IDC_RESULT_PLAYERS, m_players);
}

void CGameResultDlg::PostNcDestroy() {
    // However the window went (closed, replaced, or with its parent), the game no longer
    // points at it.
    CMJGameApp* app = CMJGameApp::Get();
    CMJGameEx* game = app ? app->GetGame() : nullptr;
    if (game && game->m_pResultDlg == this) game->m_pResultDlg = nullptr;
    delete this;
}

BOOL CGameResultDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    CGameApp* app = CGameApp::Get();
    if (app) SetWindowText(app->GetTitle());
    CenterWindow(m_pParent);
    // Starting point for FollowTable, which measures the table's movement against this rectangle.
    if (m_pParent && m_pParent->GetSafeHwnd()) m_pParent->GetWindowRect(&m_tableRect);
    m_items.AddExtendedStyle(LVS_EX_FULLROWSELECT);
    m_players.AddExtendedStyle(LVS_EX_FULLROWSELECT);
    if (app) m_players.SetImageList(app->GetPortraitImages(TRUE), LVSIL_SMALL);
    m_items.SetColumnSpec("名目|100|0|番数|60|1|");
    m_items.CreateColumns();
    // Four pairs of a title and a number make eight fields, so n / 2 passes 4 as the column count.
    char spec[] = "用户名|130|银子|70|积分|50|状态|50|";
    char* fields[8] = {};
    const int n = SplitBar(spec, fields, 8, nullptr);
    m_players.InsertColumns2(n / 2, fields);
    FillPlayers();
    if (m_end.winChair == -1) {
        SetDlgItemText(IDC_RESULT_NOTE, "流局");
        // Without a winner the first ready chair in chair order is shown: if chairs 1 and 3 are
        // ready, chair 1.
        for (int c = 0; c < rules::kRecordChairs; ++c) {
            if (m_end.readyHand[c]) {
                ShowChairItems(c);
                break;
            }
        }
    } else {
        ShowChairItems(m_end.winChair);
    }
    // Where the OK button is, for whoever follows the client from outside.
    if (CWnd* ok = GetDlgItem(IDOK)) {
        CRect r;
        ok->GetWindowRect(&r);
        PlayTrace::Line("dialog result x=%d y=%d", r.CenterPoint().x, r.CenterPoint().y);
    }
    return TRUE;
}

// Row c must stay chair c, because OnPlayersClick passes the row number on as a chair. States are
// written in order of rising priority, each later step replacing the text of an earlier one.
void CGameResultDlg::FillPlayers() {
    CMJGameApp* app = CMJGameApp::Get();
    for (int c = 0; c < rules::kRecordChairs; ++c) {
        CString name;
        int image = -1;
        if (app) {
            name = app->GetHandChairName(c);
            if (PlayerRecord* seat = app->GetSeat(c)) image = app->GetPortraitIndex(seat->portrait);
        }
        if (c == m_end.banker) name += "(庄)";
        m_players.InsertItem(c, name, image);
        m_players.SetItemText(c, 1, Format("%d两", m_end.totalSilverChange[c]));
        m_players.SetItemText(c, 2, Format("%d分", m_end.totalScoreChange[c]));
        // A winner counts as self-drawn when no chair supplied the tile. With huFromChair 2 and
        // chairs 0 and 1 won, both show "胡" and chair 2 gets "放冲" below. Ready hands are named
        // only when endFlags is 2.
        const char* state = "";
        if (m_end.won[c] && m_end.huFromChair == -1) {
            state = "自摸";
        } else if (m_end.won[c]) {
            state = "胡";
        } else if (m_end.endFlags == 2 && m_end.readyHand[c]) {
            state = "听牌";
        }
        m_players.SetItemText(c, 3, state);
    }
    if (m_end.responsibleUser && app) {
        const int chair = app->GetPlayerChair(m_end.responsibleUser);
        if (chair >= 0 && chair < rules::kRecordChairs) m_players.SetItemText(chair, 3, "承包");
    }
    // Runs after the "承包" step, so a chair that is both shows "放冲".
    if (m_end.huFromChair >= 0 && m_end.huFromChair < rules::kRecordChairs && m_end.endFlags != 2)
        m_players.SetItemText(m_end.huFromChair, 3, "放冲");
    // The trace reads the cells back from the list, so it records the final states after the
    // replacements above.
    for (int c = 0; c < rules::kRecordChairs; ++c) {
        PlayTrace::Line("result %d|%s|%s|%s|%s", c, m_players.GetItemText(c, 0).GetString(),
                        m_players.GetItemText(c, 1).GetString(),
                        m_players.GetItemText(c, 2).GetString(),
                        m_players.GetItemText(c, 3).GetString());
    }
}

// Appends a row at the end. Both texts must be non-null, since their first characters are read; a
// pair of empty texts makes a spacer row that is not traced.
void CGameResultDlg::AddItem(const char* name, const char* value) {
    const int row = m_items.GetItemCount();
    m_items.InsertItem(row, name);
    m_items.SetItemText(row, 1, value);
    if (*name || *value) PlayTrace::Line("item %s|%s", name, value);
}

void CGameResultDlg::ShowChairItems(int chair) {
    // Clearing comes before the range check, so a chair outside the table leaves an empty list
    // instead of the previous chair's items.
    m_items.DeleteAllItems();
    SetDlgItemText(IDC_RESULT_NOTE, "");
    if (chair < 0 || chair >= rules::kRecordChairs) return;
    CMJGameApp* app = CMJGameApp::Get();
    if (app) {
        CImageList* large = app->GetPortraitImages(FALSE);
        if (large && chair < large->GetImageCount()) m_icon.SetIcon(large->ExtractIcon(chair));
        SetDlgItemText(IDC_RESULT_NAME, app->GetHandChairName(chair));
    }
    const rules::ChairResult* result = nullptr;
    // Results are stored in record order, not by chair, so the chair field is searched. If two
    // entries named the same chair, the later one would be used.
    for (int i = 0; i < m_nResults; ++i) {
        if (m_results[i].chair == chair) result = &m_results[i];
    }
    if (!result) return;
    if (chair == m_end.winChair) AddItem("底分", "1分");
    // The item names: one text of fields separated by '|', bounded by its field in the record.
    std::string names = rules::FanNamesText(m_end);
    std::vector<std::string> fields;
    std::size_t start = 0;
    // Cuts the text at each bar and keeps empty fields, so positions stay aligned with the item
    // numbers: "a|b||c" gives a, b, an empty field and c. It stops at 32 fields, the range the
    // loop below reads.
    while (fields.size() < 32) {
        const std::size_t bar = names.find('|', start);
        fields.push_back(
            names.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    // The index k selects both the count and its name. Items 13 and 14 are left for their own rows
    // below, and an item without a name field still shows its count beside an empty name.
    for (int k = 1; k < 32; ++k) {
        if (k == 13 || k == 14 || result->items[k] < 1) continue;
        const std::string name = k < static_cast<int>(fields.size()) ? fields[k] : std::string();
        AddItem(name.c_str(), Format("%d番", result->items[k]));
    }
    if (result->fanTotal > 0) AddItem("总计", Format("%d番", result->fanTotal));
    // For these two only nonzero matters: the row shows a fixed "+3番", not the stored number.
    if (result->items[13]) AddItem("杠上炮", "+3番");
    if (result->items[14]) AddItem("抢杠胡", "+3番");
    // A factor of 0 or 1 changes nothing and gets no row; 2 shows "×2".
    if (result->stakeFactor >= 2) AddItem("天闷杠", Format("×%d", result->stakeFactor));
    // Blank row between the items counted in "番" and those counted in "分".
    AddItem("", "");
    const struct {
        int value;
        const char* name;
    } points[] = {{result->mingGangs, "明杠"},
                  {result->pengGangs, "补杠"},
                  {result->anGangsTwice, "暗杠"},
                  {result->fourOutCount, "地闷杠"},
                  {result->preScore, "斗地主"}};
    for (const auto& p : points) {
        if (p.value) AddItem(p.name, Format("%d分", p.value));
    }
    // The spacer row guarantees at least one row here, so the index is never negative.
    m_items.EnsureVisible(m_items.GetItemCount() - 1, FALSE);
    SetDlgItemText(IDC_RESULT_NOTE, "");
}

void CGameResultDlg::FollowTable() {
    if (!GetSafeHwnd() || !m_pParent || !m_pParent->GetSafeHwnd()) return;
    CRect table;
    m_pParent->GetWindowRect(&table);
    // A minimised table has no place to follow; an unchanged one nothing to do.
    if (table.IsRectEmpty() || table == m_tableRect) return;
    CRect mine;
    GetWindowRect(&mine);
    const CPoint was = m_tableRect.CenterPoint();
    const CPoint now = table.CenterPoint();
    // Shifts the dialog by the movement of the table's centre: from (400, 300) to (500, 320), a
    // dialog at (250, 200) goes to (350, 220).
    int x = mine.left + now.x - was.x;
    int y = mine.top + now.y - was.y;
    RECT work{};
    ::SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
    // The right and bottom limits are applied first and the left and top ones last, so a dialog
    // larger than the work area keeps its top left corner visible. With a work area 0 to 1920 and
    // a width of 400, x 1700 becomes 1520.
    x = std::max<int>(work.left, std::min<int>(x, work.right - mine.Width()));
    y = std::max<int>(work.top, std::min<int>(y, work.bottom - mine.Height()));
    SetWindowPos(nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // The next move is measured from here, including any shift the work area forced.
    m_tableRect = table;
}

void CGameResultDlg::OnPlayersClick(NMHDR* header, LRESULT* result) {
    *result = 0;
    const auto* item = reinterpret_cast<NMITEMACTIVATE*>(header);
    // A click on the empty part of the list carries item -1 and keeps the shown chair.
    if (!item || item->iItem < 0) return;
    const int row = m_players.GetNextItem(-1, LVNI_FOCUSED);
    ShowChairItems(row >= 0 ? row : item->iItem);
}

// The order matters. The game's pointer is cleared first, so code run by ReturnTableToWaiting no
// longer finds this dialog. DestroyWindow comes last because it leads to PostNcDestroy, which
// deletes the object; no member may be used after it.
void CGameResultDlg::Close(bool toWaiting) {
    CMJGameApp* app = CMJGameApp::Get();
    CMJGameEx* game = app ? app->GetGame() : nullptr;
    if (game && game->m_pResultDlg == this) game->m_pResultDlg = nullptr;
    PlayTrace::Line("dialog closed");
    if (toWaiting) ReturnTableToWaiting();
    DestroyWindow();
}

// The base version is not called: it ends a modal loop, and would merely hide a window created
// without one. Close destroys it instead.
void CGameResultDlg::OnOK() {
    Close();
}

// Escape and the close box act like OK, so the table returns to waiting here too.
void CGameResultDlg::OnCancel() {
    Close();
}

void CGameResultDlg::Confirm() {
    Close();
}

void CGameResultDlg::Dismiss() {
    Close(false);
}
