/*
 * Runs a panel with a tab strip above two child windows that share one area: a browser for an
 * advert page and a list used as score board. Hovering over a tab changes m_nCurrentTab, and the
 * next paint draws the strip and swaps the children. A timer takes the panel back to the page once
 * that has loaded and the mouse is elsewhere. PostTableEntered hands the advert address to
 * OnGameEntered, which fills the list from the seats. AddRoundResult then adds a column per hand,
 * until ResetScores clears totals and hand columns together.
 */
#include "framework/AdvertBetView.h"

#include <algorithm>
#include <cstring>

#include "framework/ClientUtil.h"
#include "framework/GameApp.h"
#include "framework/MachineId.h"
#include "framework/skin/GameSkinManager.h"
#include "net/FileLog.h"

namespace {

CGameApp* App() {
    return CGameApp::Get();
}

// The name and the total come first. AddRoundResult writes totals to column 1 and inserts hands at
// column 2, and ResetScores keeps two columns, so a change here must be matched there.
const char kScoreColumns[] = "用户名|100|0|总成绩|75|2|";

// A text field of a record, read no further than the field even without its zero.
CString FieldText(const char* field, std::size_t size) {
    return CString(field, static_cast<int>(strnlen(field, size)));
}

}  // namespace

IMPLEMENT_DYNCREATE(CAdvertBetView, CGameFormView)

BEGIN_MESSAGE_MAP(CAdvertBetView, CGameFormView)
ON_WM_CREATE()
ON_MESSAGE(WM_GAME_TABLE_ENTERED, OnGameEntered)
ON_WM_SIZE()
ON_WM_MOUSEMOVE()
ON_WM_TIMER()
END_MESSAGE_MAP()

CAdvertBetView::CAdvertBetView() : CGameFormView(IDD_ADVERT_PANEL) {
    // Lets a return that came due while the page was still loading happen as soon as loading ends.
    m_browser.SetOnLoaded([this] { OnAdvertLoaded(); });
}

CAdvertBetView::~CAdvertBetView() {
    m_tabWidths.clear();
    m_tabCaptions.clear();
    m_boldFont.DeleteObject();
    m_normalFont.DeleteObject();
    m_rowImages.DeleteImageList();
    if (m_browser.GetSafeHwnd()) m_browser.DestroyWindow();
    if (m_list.GetSafeHwnd()) m_list.DestroyWindow();
}

// The message is handled after this call has returned, so it carries its own heap copy of the
// address. Once posted, the copy belongs to OnGameEntered, which deletes it; if posting fails it
// is deleted here. A null address is posted as 0, so the score board is still filled.
BOOL CAdvertBetView::PostTableEntered(CWnd* panel, const char* advertUrl) {
    char* copy = nullptr;
    if (advertUrl) {
        const std::size_t length = std::strlen(advertUrl);
        copy = new char[length + 1];
        std::memcpy(copy, advertUrl, length + 1);
    }
    HWND hwnd = panel ? panel->GetSafeHwnd() : nullptr;
    if (!hwnd || !IsWindow(hwnd) ||
        !::PostMessage(hwnd, WM_GAME_TABLE_ENTERED, reinterpret_cast<WPARAM>(copy), 0)) {
        delete[] copy;
        return FALSE;
    }
    return TRUE;
}

int CAdvertBetView::OnCreate(LPCREATESTRUCT cs) {
    if (CGameFormView::OnCreate(cs) == -1) return -1;
    return 0;
}

void CAdvertBetView::OnInitialUpdate() {
    CGameFormView::OnInitialUpdate();
    if (m_browser.CreateFromStatic(IDC_ADVERT_BROWSER, this)) {
        m_browser.EnableUrlCheck(TRUE);
        m_browser.SetUrlListFile(GetAdvertDomainFile());
    } else {
        // A missing browser is not fatal: the tabs and the list are still made, and later code
        // tests the browser's window handle before moving, showing or navigating it.
        FileLogPrintf("the advert panel has no place for its browser (control %u)",
                      IDC_ADVERT_BROWSER);
    }
    CreateTabs();
    // The empty rectangle is only a start; LayOutChildren gives the list its real place below.
    if (!m_list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SHOWSELALWAYS, CRect(0, 0, 0, 0),
                       this, IDC_SCORE_LIST))
        return;
    m_list.AddExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
    const COLORREF back = App() ? App()->GetBackColor() : RGB(255, 255, 255);
    m_list.SetBkColor(back);
    m_list.SetTextBkColor(back);
    // The panel has had its first size already: a frame that keeps its first size sends it no
    // other, and the list would stay of its creation size (nothing to see on the score tab).
    CRect client;
    GetClientRect(&client);
    LayOutChildren(client.Width(), client.Height());
}

// --- Tabs ---

void CAdvertBetView::SetTabHeight(int height) {
    m_nTabHeight = height;
}

void CAdvertBetView::AddTab(const char* caption) {
    CClientDC dc(this);
    // Measured in the bold font, which DrawTabs uses for the current tab, so the caption still
    // fits when the tab is selected. CreateTabs must therefore make the fonts before it adds tabs.
    CFont* old = dc.SelectObject(&m_boldFont);
    const int width = dc.GetTextExtent(caption, static_cast<int>(std::strlen(caption))).cx;
    dc.SelectObject(old);
    m_tabCaptions.emplace_back(caption);
    // Pushed together with the caption, because drawing and hit testing use one index for both
    // vectors. The extra 10 pixels are room around the text.
    m_tabWidths.push_back(width + 10);
}

void CAdvertBetView::CreateTabs() {
    LOGFONT lf{};
    CFont* own = GetFont();
    HGDIOBJ source = own && own->m_hObject ? own->m_hObject : GetStockObject(DEFAULT_GUI_FONT);
    ::GetObject(source, sizeof(lf), &lf);
    m_normalFont.DeleteObject();
    m_normalFont.CreateFontIndirect(&lf);
    lf.lfWeight = 700;
    m_boldFont.DeleteObject();
    m_boldFont.CreateFontIndirect(&lf);
    SetTabHeight(24);
    m_tabCaptions.clear();
    m_tabWidths.clear();
    AddTab("Lanmoor");
    AddTab("战绩榜");
    CGameApp* app = App();
    const CString ini = app ? app->GetIniPath() : CString();
    m_nAdvertSeconds =
        static_cast<int>(GetPrivateProfileInt("GAMESET", "AdvertACSencond", 10, ini));
    m_nReturnsLeft = static_cast<int>(GetPrivateProfileInt("GAMESET", "AdvertACMaxCount", 3, ini));
    m_crSelected = static_cast<COLORREF>(GetPrivateProfileInt("GAMESET", "TabSelColor", 0, ini));
    m_crUnselected =
        static_cast<COLORREF>(GetPrivateProfileInt("GAMESET", "TabUnSelColor", 0, ini));
    CGameSkinManager* skins = app ? app->GetSkinManager() : nullptr;
    // A colour of 0 means not set: the ini file is asked first, then the skin, then a built-in
    // value is used. Plain black therefore cannot be chosen.
    if (m_crSelected == 0 && skins) m_crSelected = skins->GetColor("CommColors", "WaitBarfg", 0);
    if (m_crSelected == 0) m_crSelected = 0x78AC54;
    if (m_crUnselected == 0 && skins)
        m_crUnselected = skins->GetColor("CommColors", "WaitBarbg", 0);
    if (m_crUnselected == 0) m_crUnselected = 0x437401;
    m_nCurrentTab = ADVERT_TAB_SCORES;
}

// Gives the left end of each tab's top edge; the slanted sides reach h / 2 further out at the
// bottom. With height 24 and widths 50 and 60 the positions are 12 and 12 + 50 + 12 = 74, so
// neighbouring slopes overlap by 12 pixels at the base.
std::vector<int> CAdvertBetView::TabPositions() const {
    std::vector<int> xs;
    const int h = m_nTabHeight;
    int x = h / 2;
    for (int width : m_tabWidths) {
        xs.push_back(x);
        x += width + h / 2;
    }
    return xs;
}

void CAdvertBetView::DrawTabs(CDC* pDC) {
    if (m_tabCaptions.empty()) return;
    const int h = m_nTabHeight;
    CFont* oldFont = pDC->SelectObject(&m_normalFont);
    pDC->SetBkMode(TRANSPARENT);
    const std::vector<int> xs = TabPositions();
    auto draw = [&](std::size_t i, COLORREF color) {
        const int x = xs[i];
        const int w = m_tabWidths[i];
        // With h = 24, x = 12 and w = 50 the corners are (0,24), (12,0), (62,0) and (74,24).
        const POINT shape[4] = {{x - h / 2, h}, {x, 0}, {x + w, 0}, {x + w + h / 2, h}};
        CBrush brush(color);
        CBrush* oldBrush = pDC->SelectObject(&brush);
        // The fill is drawn without a border; the outline follows below, once the old pen is back.
        CPen none(PS_NULL, 0, 0);
        CPen* oldPen = pDC->SelectObject(&none);
        pDC->SetPolyFillMode(ALTERNATE);
        pDC->Polygon(shape, 4);
        // The local pen and brush must be out of the device context before they are destroyed at
        // the end of the lambda.
        pDC->SelectObject(oldPen);
        pDC->SelectObject(oldBrush);
        CRect text(x, 0, x + w, h);
        pDC->DrawText(m_tabCaptions[i], &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        // The outline in the device context's current pen.
        pDC->MoveTo(shape[0]);
        for (int k = 1; k < 4; ++k)
            pDC->LineTo(shape[k]);
        pDC->LineTo(shape[0]);
    };
    for (std::size_t i = 0; i < m_tabCaptions.size(); ++i) {
        if (static_cast<int>(i) != m_nCurrentTab) draw(i, m_crUnselected);
    }
    // The current tab lies on top of its neighbours.
    if (m_nCurrentTab >= 0 && m_nCurrentTab < static_cast<int>(m_tabCaptions.size())) {
        pDC->SelectObject(&m_boldFont);
        draw(static_cast<std::size_t>(m_nCurrentTab), m_crSelected);
    }
    pDC->SelectObject(oldFont);
}

int CAdvertBetView::HitTestTab(int x, int y) {
    if (m_tabCaptions.empty()) return -1;
    const int h = m_nTabHeight;
    const std::vector<int> xs = TabPositions();
    for (std::size_t i = 0; i < m_tabCaptions.size(); ++i) {
        if (static_cast<int>(i) == m_nCurrentTab) continue;
        const int left = xs[i];
        const int w = m_tabWidths[i];
        // Neighbouring slopes cross at half height, h / 4 past the top edge's right end. Cutting
        // the right side there and running back to (left + w, h) gives the lower part of the
        // overlap to the next tab, so no point belongs to two tabs.
        const POINT shape[6] = {{left - h / 2, h},         {left, 0},     {left + w, 0},
                                {left + w + h / 4, h / 2}, {left + w, h}, {left - h / 2, h}};
        CRgn region;
        if (region.CreatePolygonRgn(shape, 6, ALTERNATE) && region.PtInRegion(x, y))
            return static_cast<int>(i);
    }
    // A point on no other tab keeps the current one, so moving over the empty strip changes
    // nothing.
    return m_nCurrentTab;
}

void CAdvertBetView::ShowCurrentChild() {
    const BOOL page = m_nCurrentTab == ADVERT_TAB_PAGE;
    // Only a change is made: showing a shown window again would paint the panel again.
    auto show = [](CWnd& child, BOOL visible) {
        // The negations bring both BOOLs to 0 or 1 before they are compared, since any nonzero
        // value counts as true.
        if (child.GetSafeHwnd() && !child.IsWindowVisible() != !visible)
            child.ShowWindow(visible ? SW_SHOW : SW_HIDE);
    };
    show(m_list, !page);
    show(m_browser, page);
}

void CAdvertBetView::OnDraw(CDC* pDC) {
    CRect client;
    GetClientRect(&client);
    const int h = m_nTabHeight;
    // The strip is drawn off-screen, then copied.
    if (m_dc.GetSafeHdc()) m_dc.DeleteDC();
    m_stripBitmap.DeleteObject();
    m_dc.CreateCompatibleDC(pDC);
    // Made compatible with the target, not with m_dc: a new memory context holds a monochrome
    // bitmap, and the strip would lose its colours. The width is kept at 1 or more.
    m_stripBitmap.CreateCompatibleBitmap(pDC, client.Width() > 0 ? client.Width() : 1, h);
    CBitmap* old = m_dc.SelectObject(&m_stripBitmap);
    CRect strip(0, 0, client.Width(), h);
    m_dc.FillSolidRect(&strip, ADVERT_STRIP_COLOR);
    DrawTabs(&m_dc);
    pDC->BitBlt(0, 0, client.Width(), h, &m_dc, 0, 0, SRCCOPY);
    // Frees the strip bitmap from m_dc, so that the next paint can delete and recreate it for the
    // new client width.
    m_dc.SelectObject(old);
    // Tab changes only set m_nCurrentTab and invalidate, so this is where the child windows
    // actually follow them.
    ShowCurrentChild();
}

void CAdvertBetView::OnMouseMove(UINT /*flags*/, CPoint pt) {
    const int tab = HitTestTab(pt.x, pt.y);
    if (tab != m_nCurrentTab) {
        m_nCurrentTab = tab;
        // A fresh choice by the user cancels a return that was waiting for the page to load.
        m_bReturnDue = false;
        // Each start uses up one of the allowed returns. With the default of 3, the fourth such
        // switch starts no new timer, though one already running goes on.
        if (tab > 0 && m_nReturnsLeft > 0) {
            SetTimer(IDT_ADVERT_RETURN, static_cast<UINT>(m_nAdvertSeconds) * 1000);
            --m_nReturnsLeft;
        }
        Invalidate(FALSE);
    }
    Default();
}

void CAdvertBetView::OnTimer(UINT_PTR id) {
    if (id != IDT_ADVERT_RETURN) {
        Default();
        return;
    }
    if (m_nCurrentTab != ADVERT_TAB_PAGE) {
        // Back to the advert page once it has loaded: a page still loading shows as soon as
        // it has, not a round of the timer later.
        if (!m_browser.IsLoaded()) m_bReturnDue = true;
        // If this does not succeed, the timer keeps running and the next tick tries again.
        ReturnToAdvert();
    } else {
        KillTimer(IDT_ADVERT_RETURN);
    }
}

// Switches to the page only if it is loaded and the cursor is outside the pane. Cursor and window
// rectangle are both in screen coordinates, so they compare directly. On success the waiting flag
// and the timer are cleared; on failure both stay as they are for a later try.
bool CAdvertBetView::ReturnToAdvert() {
    if (m_nCurrentTab == ADVERT_TAB_PAGE || !m_browser.IsLoaded()) return false;
    CPoint cursor;
    ::GetCursorPos(&cursor);
    CRect view;
    GetWindowRect(&view);
    // Not while the mouse is over the pane.
    if (view.PtInRect(cursor)) return false;
    m_nCurrentTab = ADVERT_TAB_PAGE;
    m_bReturnDue = false;
    Invalidate(TRUE);
    KillTimer(IDT_ADVERT_RETURN);
    return true;
}

void CAdvertBetView::OnAdvertLoaded() {
    if (m_bReturnDue) ReturnToAdvert();
}

void CAdvertBetView::OnSize(UINT type, int cx, int cy) {
    if (!CGameFormView::OnSize(type, cx, cy)) return;
    LayOutChildren(cx, cy);
}

// Both children get the same rectangle below the strip, since one is shown at a time. The handle
// tests matter because a size message can come before OnInitialUpdate has created them.
void CAdvertBetView::LayOutChildren(int cx, int cy) {
    if (cx <= 0 || cy <= 0) return;
    const int h = m_nTabHeight;
    if (m_browser.GetSafeHwnd()) m_browser.MoveWindow(0, h, cx, cy - h, TRUE);
    if (m_list.GetSafeHwnd()) m_list.MoveWindow(0, h, cx, cy - h, TRUE);
}

// --- Score board ---

LRESULT CAdvertBetView::OnGameEntered(WPARAM wParam, LPARAM) {
    char* url = reinterpret_cast<char*>(wParam);
    if (url && m_browser.GetSafeHwnd()) m_browser.Navigate(url, 0, nullptr, nullptr, nullptr, 0);
    // This handler owns the copy made by PostTableEntered and must free it before the early return
    // below, even when there is no browser to use it.
    delete[] url;
    if (!m_list.GetSafeHwnd()) return 0;
    m_list.SetColumnSpec(kScoreColumns);
    m_list.CreateColumns();
    CGameApp* app = App();
    // A picture one pixel wide sets the rows' height.
    m_rowImages.DeleteImageList();
    m_rowImages.Create(1, app && app->IsSmallScreen() ? 16 : 24, ILC_COLOR8, 0, 1);
    m_list.SetImageList(&m_rowImages, LVSIL_SMALL);
    m_list.AddExtendedStyle(LVS_EX_FULLROWSELECT);
    m_list.DeleteAllItems();
    for (int chair = 0; chair < MAX_CHAIRS; ++chair)
        AddPlayerRow(app->GetSeat(chair));
    ShowCurrentChild();
    // Setting the same timer id again replaces the running timer, so the full wait starts anew.
    // This start does not count against m_nReturnsLeft.
    SetTimer(IDT_ADVERT_RETURN, static_cast<UINT>(m_nAdvertSeconds) * 1000);
    return 0;
}

// Empty seats, meaning no record, user id 0 or an empty name, get no row. A player already listed
// is removed first and added again at the end with score 0, so one user id never has two rows.
void CAdvertBetView::AddPlayerRow(const PlayerRecord* player) {
    if (!player || player->userId == 0 || player->name[0] == 0 || !m_list.GetSafeHwnd()) return;
    const DWORD userId = static_cast<DWORD>(player->userId);
    const int old = m_list.FindItemByData(userId);
    if (old >= 0) m_list.DeleteItem(old);
    const int row =
        m_list.InsertItem(m_list.GetItemCount(), FieldText(player->name, sizeof(player->name)), 0);
    if (row < 0) return;
    m_list.SetItemText(row, 1, "0");
    // The user id is the key by which later calls find the row; row numbers shift as players come
    // and go.
    m_list.SetItemData(row, userId);
}

// Removing one player restarts the scores of all. Totals are kept by chair, so the next player in
// that chair does not inherit the old sum.
void CAdvertBetView::RemovePlayerRow(const PlayerRecord* player) {
    ResetScores();
    if (!player || !m_list.GetSafeHwnd()) return;
    const int row = m_list.FindItemByData(static_cast<DWORD>(player->userId));
    if (row >= 0) m_list.DeleteItem(row);
}

void CAdvertBetView::ReloadPlayers() {
    ResetScores();
    if (!m_list.GetSafeHwnd()) return;
    m_list.DeleteAllItems();
    for (int chair = 0; chair < MAX_CHAIRS; ++chair)
        AddPlayerRow(App()->GetSeat(chair));
}

void CAdvertBetView::ResetScores() {
    m_history.clear();
    // The totals start again with the board that shows them.
    std::memset(m_totals, 0, sizeof(m_totals));
    if (!m_list.GetSafeHwnd()) return;
    CHeaderCtrl* header = m_list.GetHeaderCtrl();
    // Deletes from the right and reads the count again each time, until only name and total are
    // left.
    while (header && header->GetItemCount() > 2)
        m_list.DeleteColumn(header->GetItemCount() - 1);
    const int rows = m_list.GetItemCount();
    for (int i = 0; i < rows; ++i)
        m_list.SetItemText(i, 1, "0");
}

// Takes one hand's amounts out of the raw result block, adds them to the chair totals and shows
// them. Nothing is recorded without a positive hand number and a long enough block.
void CAdvertBetView::AddRoundResult(const void* block, int length) {
    CGameApp* app = App();
    const int hand = app ? app->GetHandNumber() : 0;
    if (hand <= 0 || !block) return;
    // Both arrays of four amounts must lie inside the block.
    if (length < RESULT_SILVER_CHANGES + 4 * ADVERT_CHAIRS) {
        FileLogPrintf("hand result of %d bytes is too short for the score board; ignored", length);
        return;
    }
    const auto* bytes = static_cast<const unsigned char*>(block);
    const int offset = app->IsSilverGame() ? RESULT_SILVER_CHANGES : RESULT_SCORE_CHANGES;
    HandRecord record{hand, {}};
    for (int k = 0; k < ADVERT_CHAIRS; ++k) {
        // Amounts are 4-byte little-endian values, so chair 2 is read at offset + 8.
        record.amounts[k] = GetLe32(bytes + offset + 4 * k);
        m_totals[k] += record.amounts[k];
    }
    // History and totals are updated before the list is tested, so they stay complete even when
    // there is no list window.
    m_history.push_back(record);
    if (!m_list.GetSafeHwnd()) return;
    CString title;
    title.Format("第%d局", hand);
    // The newest hand stands first after the total.
    m_list.InsertColumn(2, title, LVCFMT_CENTER, m_nHandColumnWidth);
    // The amounts and totals cover ADVERT_CHAIRS entries, so a table with more chairs must not
    // index past them.
    const int chairs = std::min(app->GetChairCount(), ADVERT_CHAIRS);
    for (int i = 0; i < chairs; ++i) {
        // The row of the chair's player, wherever it stands in the list.
        const PlayerRecord* seat = app->GetSeat(i);
        const int row =
            seat && seat->userId ? m_list.FindItemByData(static_cast<DWORD>(seat->userId)) : -1;
        // An empty chair or an unlisted player has no row to write to, but the chair's amount is
        // already in its total.
        if (row < 0) continue;
        CString text;
        text.Format("%d", m_totals[i]);
        m_list.SetItemText(row, 1, text);
        text.Format("%d", record.amounts[i]);
        m_list.SetItemText(row, 2, text);
    }
}
