/*
 * Draws a pane of four owner-drawn buttons (rules, settings, a hidden spare and close) and sends
 * their commands on to the application or the main window. LoadBackground takes the skin's
 * pictures, gives the face to the buttons and settles their size; Layout then places them from
 * that size and the pane's client size. OnInitialUpdate, OnSize and LoadBackground each lead to
 * Layout, because the buttons' windows, the pane's size and the skin need not be ready at the same
 * moment. The view deletes both bitmaps itself, and the buttons use the same face handle.
 */
#include "mahjong/MJOperateView.h"

#include <algorithm>

#include "framework/ClientUtil.h"
#include "framework/GameFrameWnd.h"
#include "framework/skin/GameSkinManager.h"
#include "mahjong/MJGameApp.h"
#include "mahjong/SidePanels.h"
#include "net/FileLog.h"
#include "platform/skin/skin.h"

namespace {

CMJGameApp* App() {
    return CMJGameApp::Get();
}

// The face of a button without a skin picture, and its caption.
constexpr COLORREF kPlainFace = RGB(48, 96, 64);
constexpr COLORREF kCaption = RGB(255, 255, 255);
constexpr COLORREF kDisabledCaption = RGB(160, 160, 160);

}  // namespace

// ---- COperateButton ----

void COperateButton::PreSubclassWindow() {
    CButton::PreSubclassWindow();
    // The button type is a number within BS_TYPEMASK, not a flag of its own, so the old type is
    // cleared first; leftover bits could combine into another kind of button and DrawItem would
    // not be called.
    ModifyStyle(BS_TYPEMASK, BS_OWNERDRAW);
}

void COperateButton::DrawItem(LPDRAWITEMSTRUCT dis) {
    CDC* dc = CDC::FromHandle(dis->hDC);
    CRect r(dis->rcItem);
    const BOOL pressed = (dis->itemState & ODS_SELECTED) != 0;
    const BOOL disabled = (dis->itemState & ODS_DISABLED) != 0;
    BITMAP picture{};
    // GetObject also fails for a handle that is no longer a bitmap, so such a face falls back to
    // the plain colour just as a missing one does.
    if (m_hFace && ::GetObject(m_hFace, sizeof(picture), &picture) && picture.bmWidth > 0 &&
        picture.bmHeight > 0) {
        CDC memory;
        memory.CreateCompatibleDC(dc);
        // The old object is selected back after the copy, since a bitmap still held by a device
        // context cannot be deleted, and LoadBackground deletes this one on a skin change.
        HGDIOBJ old = ::SelectObject(memory.GetSafeHdc(), m_hFace);
        dc->SetStretchBltMode(HALFTONE);
        dc->StretchBlt(r.left, r.top, r.Width(), r.Height(), &memory, 0, 0, picture.bmWidth,
                       picture.bmHeight, SRCCOPY);
        ::SelectObject(memory.GetSafeHdc(), old);
    } else {
        dc->FillSolidRect(&r, kPlainFace);
    }
    ::DrawEdge(dc->GetSafeHdc(), &r, pressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
    CString caption;
    GetWindowText(caption);
    // This return comes after the face and the edge, so a button without a caption is still drawn
    // as a button.
    if (caption.IsEmpty()) return;
    CRect text = r;
    // The caption moves one pixel right and down together with the sunken edge, which makes the
    // press visible.
    if (pressed) text.OffsetRect(1, 1);
    CFont* font = GetFont();
    CFont* oldFont = font ? dc->SelectObject(font) : nullptr;
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(disabled ? kDisabledCaption : kCaption);
    dc->DrawText(caption, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    if (oldFont) dc->SelectObject(oldFont);
}

// ---- CMJOperateView ----

IMPLEMENT_DYNCREATE(CMJOperateView, CGameFormView)

BEGIN_MESSAGE_MAP(CMJOperateView, CGameFormView)
ON_MESSAGE(WM_GAME_TABLE_ENTERED, OnGameEntered)
ON_WM_ERASEBKGND()
ON_WM_SIZE()
ON_COMMAND(IDC_OPERATE_RULES, OnRulesButton)
ON_COMMAND(IDC_OPERATE_SETTINGS, OnSettingsButton)
ON_COMMAND(IDC_OPERATE_SPARE, OnSpareButton)
ON_COMMAND(IDC_OPERATE_CLOSE, OnCloseButton)
END_MESSAGE_MAP()

CMJOperateView::CMJOperateView() : CGameFormView(IDD_MJ_OPERATE_VIEW) {}
CMJOperateView::~CMJOperateView() {
    if (m_hBackground) DeleteObject(m_hBackground);
    if (m_hFace) DeleteObject(m_hFace);
}

// Any id other than the first three gives the close button, so the result is always a valid
// reference, but a wrong id goes unnoticed.
COperateButton& CMJOperateView::Button(UINT id) {
    switch (id) {
        case IDC_OPERATE_RULES:
            return m_rules;
        case IDC_OPERATE_SETTINGS:
            return m_settings;
        case IDC_OPERATE_SPARE:
            return m_spare;
        default:
            return m_close;
    }
}

void CMJOperateView::DoDataExchange(CDataExchange* dx) {
    CGameFormView::DoDataExchange(dx);
    // The first exchange subclasses each control, which attaches its window and runs
    // PreSubclassWindow; until then GetSafeHwnd of the four members is null.
    DDX_Control(dx, IDC_OPERATE_RULES, m_rules);
    DDX_Control(dx, IDC_OPERATE_SETTINGS, m_settings);
    DDX_Control(dx, IDC_OPERATE_SPARE, m_spare);
    DDX_Control(dx, IDC_OPERATE_CLOSE, m_close);
}

void CMJOperateView::OnInitialUpdate() {
    // This runs DoDataExchange, so the lines below find the buttons' windows.
    CFormView::OnInitialUpdate();
    // A form view scrolls when it is smaller than its dialog template; a total size of zero keeps
    // scroll bars away from a small pane.
    SetScrollSizes(MM_TEXT, CSize(0, 0));
    // The spare button has no caption and no command for the player: it keeps its place but
    // does not show as an empty button.
    if (m_spare.GetSafeHwnd()) m_spare.ShowWindow(SW_HIDE);
    // The buttons are subclassed only now: the sizes the frame gave the pane before found none
    // to place, and a frame that keeps its first size sends no further one.
    CRect client;
    GetClientRect(&client);
    if (client.Width() > 0 && client.Height() > 0) Layout(client.Width(), client.Height());
}

void CMJOperateView::LoadBackground() {
    // The skin's pictures in the colours of the table style shown (as the other side panes).
    const SidePaneColors colors = GetSidePaneColors();
    // The old pictures are kept until the buttons have the new face; deleted earlier, they would
    // leave the buttons with a dead handle.
    const HBITMAP oldBackground = m_hBackground, oldFace = m_hFace;
    m_hBackground = StylePicture(zdskinGetBitmapRes("OperateBK"), colors.operatePane);
    m_hFace = StylePicture(zdskinGetBitmapRes("CommDlgBK"), colors.operateFace);
    // The loop needs the four ids to be consecutive, from IDC_OPERATE_RULES to IDC_OPERATE_CLOSE.
    for (UINT id = IDC_OPERATE_RULES; id <= IDC_OPERATE_CLOSE; ++id) {
        Button(id).SetFace(m_hFace);
        if (Button(id).GetSafeHwnd()) Button(id).Invalidate();
    }
    if (oldBackground) DeleteObject(oldBackground);
    if (oldFace) DeleteObject(oldFace);
    CMJGameApp* app = App();
    CGameSkinManager* skins = app ? app->GetSkinManager() : nullptr;
    const int width = skins ? skins->GetButtonWidth() : 0;
    const int height = skins ? skins->GetButtonHeight() : 0;
    // Width and height are taken as a pair: if either is zero or less, both defaults are used.
    if (width > 0 && height > 0) {
        m_nButtonWidth = width;
        m_nButtonHeight = height;
    } else {
        // Buttons of 0 x 0 could not be seen, let alone pressed.
        m_nButtonWidth = OPERATE_BUTTON_WIDTH;
        m_nButtonHeight = OPERATE_BUTTON_HEIGHT;
        FileLogPrintf("the skin gives operate buttons of %d x %d; %d x %d taken", width, height,
                      m_nButtonWidth, m_nButtonHeight);
    }
    if (GetSafeHwnd()) {
        // With a width of zero the placing is left to OnInitialUpdate or OnSize.
        if (m_nClientWidth != 0) Layout(m_nClientWidth, m_nClientHeight);
        Invalidate(TRUE);
    }
}

BOOL CMJOperateView::OnEraseBkgnd(CDC* dc) {
    // TRUE reports the erasing as done, so without a main window nothing is painted here and
    // Windows does not fill the pane either.
    if (!AfxGetMainWnd()) return TRUE;
    CRect client;
    GetClientRect(&client);
    CGameFrameWnd* frame = CGameApp::GetMainFrame();
    CGameTableView* table = frame ? frame->GetTableView() : nullptr;
    TileBitmap(dc, &client, m_hBackground, table ? table->GetBackgroundColor() : 0);
    return TRUE;
}

void CMJOperateView::OnSize(UINT type, int cx, int cy) {
    CGameFormView::OnSize(type, cx, cy);
    InvalidateRect(CRect(0, 0, cx, cy), TRUE);
    // The width is 0 while the pane is minimised. The close button is the last one subclassed in
    // DoDataExchange, so once it has a window the others have theirs too.
    if (cx != 0 && m_close.GetSafeHwnd()) Layout(cx, cy);
}

void CMJOperateView::Layout(int cx, int cy) {
    const int w = m_nButtonWidth;
    const int h = m_nButtonHeight;
    CMJGameApp* app = App();
    CMJGameData* data = app ? app->GetGameData() : nullptr;
    auto place = [](CWnd& button, int x, int y, int width, int height) {
        if (button.GetSafeHwnd()) button.MoveWindow(x, y, width, height, TRUE);
    };
    // In this mode the buttons stand in one column at the left and the pane's size is not used.
    // The hidden spare comes last, so it leaves no hole: with h = 30 the tops are 0, 30, 60 and
    // 90.
    if (data && data->GetLayoutMode() == 2 && app->IsSmallScreen()) {
        place(m_settings, 0, 0, w, h);
        place(m_close, 0, h, w, h);
        place(m_rules, 0, 2 * h, w, h);
        place(m_spare, 0, 3 * h, w, h);
        return;
    }
    // Four places in a row with equal gaps; a pane too narrow for the skin's width (the side
    // pane of a 1024 x 768 screen) narrows the buttons, so that none covers another or reaches
    // past the pane's edge.
    int width = w;
    // Four buttons have five gaps, counting both edges. With cx = 500 and w = 100 the gap is 20
    // and the buttons start at 20, 140, 260 and 380, provided 20 is not below the least gap.
    int gap = (cx - 4 * width) / 5;
    if (gap < OPERATE_BUTTON_LEAST_GAP) {
        gap = OPERATE_BUTTON_LEAST_GAP;
        // For a least gap of 4, cx = 300 and w = 80, the first gap is -4, so the width becomes
        // (300 - 20) / 4 = 70 and the last button ends at 296. The lower bound of 1 keeps the
        // width positive in a tiny pane.
        width = std::max(1, (cx - 5 * gap) / 4);
    }
    // For a pane lower than the button this is negative, and the button is cut equally at top and
    // bottom.
    const int y = (cy - h) / 2;
    place(m_rules, gap, y, width, h);
    place(m_settings, 2 * gap + width, y, width, h);
    place(m_spare, 3 * gap + 2 * width, y, width, h);
    place(m_close, 4 * gap + 3 * width, y, width, h);
}

LRESULT CMJOperateView::OnGameEntered(WPARAM, LPARAM) {
    return 0;
}

void CMJOperateView::OnRulesButton() {
    CMJGameApp* app = App();
    if (!app) return;
    BeginWaitCursor();
    app->OpenUrl(app->GetRulesUrl());
    EndWaitCursor();
}

void CMJOperateView::OnSettingsButton() {
    if (CMJGameApp* app = App()) app->ShowSettings();
}

void CMJOperateView::OnSpareButton() {}

void CMJOperateView::OnCloseButton() {
    // The last parameter marks the leave button as the source of the WM_CLOSE. SendMessage returns
    // only after the close has been handled, when this view may be gone, so no member is used
    // afterwards.
    if (CWnd* main = AfxGetMainWnd()) main->SendMessage(WM_CLOSE, 0, CLOSE_BY_LEAVE_BUTTON);
}
