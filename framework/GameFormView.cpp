/*
 * Implements the window behaviour shared by the framework's panes and, on top of it, by the views
 * that show a game table. A size change passes first through the form view's OnSize, which filters
 * out empty and repeated sizes and stores the new one; the table view then rebuilds its scaled
 * picture from the stored size. DrawBackground later copies from that picture, or fills with a
 * colour when there is none. The player and game hooks are empty here, so a derived view overrides
 * just those it needs.
 */
#include "framework/GameFormView.h"

#include "platform/skin/skin.h"

CInterfaceHolder::~CInterfaceHolder() {
    // The holder gives up one reference, so whoever stores a pointer here must hand over a
    // reference of its own.
    if (m_pInterface) m_pInterface->Release();
}

// --- CGameFormView ---

IMPLEMENT_DYNAMIC(CGameFormView, CFormView)

BEGIN_MESSAGE_MAP(CGameFormView, CFormView)
ON_WM_WINDOWPOSCHANGING()
ON_WM_ERASEBKGND()
ON_WM_SIZE()
END_MESSAGE_MAP()

CGameFormView::CGameFormView(UINT idTemplate) : CFormView(idTemplate) {}

CGameFormView::~CGameFormView() = default;

BOOL CGameFormView::ShowView(int nCmdShow) {
    if (nCmdShow == SW_HIDE) zdskinWindowHiding(m_hWnd);
    return ShowWindow(nCmdShow);
}

void CGameFormView::Redraw() {
    InvalidateRect(nullptr, TRUE);
    UpdateWindow();
}

CWinApp* CGameFormView::GetApp() {
    return AfxGetApp();
}

// The frame is pushed out of sight by growing the window: a request for 100 by 50 at (0, 0)
// becomes 102 by 52 at (-1, -1). Default handling runs first, so the adjusted values are the final
// ones.
void CGameFormView::OnWindowPosChanging(WINDOWPOS* pos) {
    Default();
    // The view's one-pixel frame lies outside its pane.
    pos->x -= 1;
    pos->y -= 1;
    pos->cx += 2;
    pos->cy += 2;
}

// TRUE tells Windows that erasing is done, which avoids flicker but leaves the derived view to
// paint every pixel.
BOOL CGameFormView::OnEraseBkgnd(CDC* /*dc*/) {
    return TRUE;
}

BOOL CGameFormView::OnSize(UINT /*type*/, int cx, int cy) {
    // A zero size, as when minimised, keeps the last real size, so returning to it causes no
    // rescaling.
    if (cx == 0 || cy == 0) return FALSE;
    if (cx == m_nClientWidth && cy == m_nClientHeight) return FALSE;
    m_nClientWidth = cx;
    m_nClientHeight = cy;
    return TRUE;
}

// --- CGameTableView ---

IMPLEMENT_DYNAMIC(CGameTableView, CGameFormView)

BEGIN_MESSAGE_MAP(CGameTableView, CGameFormView)
ON_WM_SETCURSOR()
ON_WM_SIZE()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CGameTableView::CGameTableView(UINT idTemplate) : CGameFormView(idTemplate) {
    m_hHandCursor = ::LoadCursor(nullptr, IDC_HAND);
    m_hArrowCursor = ::LoadCursor(nullptr, IDC_ARROW);
    m_hSizeAllCursor = ::LoadCursor(nullptr, IDC_SIZEALL);
}

CGameTableView::~CGameTableView() {
    if (m_hHandCursor) DestroyCursor(m_hHandCursor);
    if (m_hArrowCursor) DestroyCursor(m_hArrowCursor);
    if (m_hSizeAllCursor) DestroyCursor(m_hSizeAllCursor);
    if (m_hBackground) DeleteObject(m_hBackground);
    if (m_hScaledBackground) DeleteObject(m_hScaledBackground);
}

void CGameTableView::StartGameTimer() {
    if (m_nGameTimer) KillTimer(m_nGameTimer);
    // A result of 0 from SetTimer reads as no timer running, the same state StopGameTimer leaves.
    m_nGameTimer = SetTimer(IDT_GAME_TIMER, 1000);
}

void CGameTableView::StopGameTimer() {
    if (!m_nGameTimer) return;
    KillTimer(m_nGameTimer);
    m_nGameTimer = 0;
}

void CGameTableView::OnPlayerSitDown(PlayerRecord* /*player*/) {}
void CGameTableView::OnPlayerStandUp(PlayerRecord* /*player*/) {}
void CGameTableView::OnPlayersReloaded() {}
void CGameTableView::OnGameEnd() {}
void CGameTableView::PaintBackground(CDC* /*dc*/, const RECT* /*r*/) {}

void CGameTableView::OnInitialUpdate() {
    CFormView::OnInitialUpdate();
    // The view never scrolls.
    SetScrollSizes(MM_TEXT, CSize(0, 0));
}

BOOL CGameTableView::OnSize(UINT type, int cx, int cy) {
    // The base call must come first because it stores the size that ScaleBackground reads.
    if (!CGameFormView::OnSize(type, cx, cy)) return FALSE;
    CRect r(0, 0, cx, cy);
    InvalidateRect(&r, TRUE);
    ScaleBackground();
    return TRUE;
}

// Stretches the picture to the full client area without keeping its proportions. The old copy is
// deleted and its handle cleared before a new one is made.
BOOL CGameTableView::ScaleBackground() {
    if (!m_hBackground) return FALSE;
    if (m_hScaledBackground) {
        DeleteObject(m_hScaledBackground);
        m_hScaledBackground = nullptr;
    }
    BITMAP bm{};
    GetObject(m_hBackground, sizeof(bm), &bm);
    HDC screen = ::GetDC(m_hWnd);
    HDC target = CreateCompatibleDC(screen);
    HDC source = CreateCompatibleDC(screen);
    // Made from the window's DC, not from the memory DC, whose initial bitmap is monochrome and
    // would give a picture without colours.
    m_hScaledBackground = CreateCompatibleBitmap(screen, m_nClientWidth, m_nClientHeight);
    HGDIOBJ oldTarget = SelectObject(target, m_hScaledBackground);
    HGDIOBJ oldSource = SelectObject(source, m_hBackground);
    StretchBlt(target, 0, 0, m_nClientWidth, m_nClientHeight, source, 0, 0, bm.bmWidth, bm.bmHeight,
               SRCCOPY);
    // A bitmap still selected into a DC can be neither deleted nor selected into another one, so
    // both are taken out here.
    SelectObject(target, oldTarget);
    SelectObject(source, oldSource);
    DeleteDC(target);
    DeleteDC(source);
    ::ReleaseDC(m_hWnd, screen);
    return TRUE;
}

void CGameTableView::DrawBackground(CDC* dc, const RECT* r) {
    BITMAP bm{};
    if (m_hScaledBackground && GetObject(m_hScaledBackground, sizeof(bm), &bm) && bm.bmWidth != 0) {
        HDC mem = CreateCompatibleDC(dc->GetSafeHdc());
        HGDIOBJ old = SelectObject(mem, m_hScaledBackground);
        // Source and target use the same coordinates, so a partial repaint joins up with its
        // surroundings: r from (10, 20) to (110, 70) copies 100 by 50 pixels from (10, 20).
        BitBlt(dc->GetSafeHdc(), r->left, r->top, r->right - r->left, r->bottom - r->top, mem,
               r->left, r->top, SRCCOPY);
        SelectObject(mem, old);
        DeleteDC(mem);
        return;
    }
    CBrush brush(m_crBackground);
    dc->FillRect(r, &brush);
}

BOOL CGameTableView::OnSetCursor(CWnd* /*wnd*/, UINT /*hitTest*/, UINT /*message*/) {
    switch (m_nCursorMode) {
        case TABLE_CURSOR_ARROW:
            ::SetCursor(m_hArrowCursor);
            break;
        case TABLE_CURSOR_HAND:
            ::SetCursor(m_hHandCursor);
            break;
        case TABLE_CURSOR_SIZEALL:
            ::SetCursor(m_hSizeAllCursor);
            break;
        default:
            break;
    }
    // TRUE stops further handling, so the window class cursor does not replace the chosen one. An
    // unknown mode leaves the current cursor as it is.
    return TRUE;
}

void CGameTableView::OnDestroy() {
    CView::OnDestroy();
}
