/*
 * Asks the player to allow or refuse one looker's request and reports the choice to the owner
 * window. Show creates the popup on the heap, gives it the asker and its place, and opens it;
 * OnInitDialog then fills in the portrait and name. Both link commands end in Answer, which starts
 * the hiding and posts the result. A popup that is never clicked posts nothing from here.
 */
#include "framework/SeeCardsRequestDlg.h"

#include "framework/ClientUtil.h"
#include "framework/GameApp.h"
#include "net/NetUtil.h"

IMPLEMENT_DYNAMIC(CSeeCardsRequestDlg, CSlidePopupDlg)

BEGIN_MESSAGE_MAP(CSeeCardsRequestDlg, CSlidePopupDlg)
ON_COMMAND(IDC_SEE_TILES_ALLOW, OnAllow)
ON_COMMAND(IDC_SEE_TILES_REFUSE, OnRefuse)
END_MESSAGE_MAP()

CSeeCardsRequestDlg::CSeeCardsRequestDlg(CWnd* owner)
    : m_hOwner(owner ? owner->GetSafeHwnd() : nullptr) {
    m_defaultPortrait.LoadBitmap(IDB_DEFAULT_PORTRAIT);
}

CSeeCardsRequestDlg::~CSeeCardsRequestDlg() {
    // Only the bitmap loaded from a file is deleted here; the default portrait belongs to its
    // CBitmap member.
    if (m_hPortrait) DeleteObject(m_hPortrait);
}

CSeeCardsRequestDlg* CSeeCardsRequestDlg::Show(CWnd* owner, int askerUserId) {
    CWnd* main = AfxGetMainWnd();
    CRect frame(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    if (main) main->GetWindowRect(&frame);
    RECT work{};
    SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
    PlaySoundResource(SOUND_SEE_TILES_REQUEST);
    auto* popup = new CSeeCardsRequestDlg(owner);
    // The asker must be set before Popup, since OnInitDialog looks up the portrait and name by it.
    popup->SetAsker(askerUserId);
    popup->SetColor1(SEE_TILES_COLOR);
    popup->SetColor2(SEE_TILES_COLOR);
    popup->SetSize(ScaleX(160), ScaleY(80));
    // With a scale of 1, a main window ending at 1200 by 900 and a work area ending at 1040, left
    // is 1200 - 160 - 10 = 1030 and the bottom offset is 10 + (1040 - 900) = 150.
    popup->SetLeft(frame.right - ScaleX(160) - ScaleX(10));
    // It rises from 10 scaled pixels above the main window's bottom edge.
    popup->SetBottomOffset(ScaleY(10) + (work.bottom - frame.bottom));
    popup->SetDisplaySeconds(SEE_TILES_SECONDS);
    HWND foreground = ::GetForegroundWindow();
    // On failure the popup has freed itself.
    if (!popup->Popup(IDD_SEE_TILES_REQUEST, foreground, main ? main->GetSafeHwnd() : nullptr))
        return nullptr;
    // The caller does not own the popup, which frees itself once it has sunk, so the pointer must
    // not be kept without a check on its window.
    return popup;
}

void CSeeCardsRequestDlg::DoDataExchange(CDataExchange* dx) {
    CSlidePopupDlg::DoDataExchange(dx);
    DDX_Control(dx, IDC_SEE_TILES_NAME, m_name);
    DDX_Control(dx, IDC_SEE_TILES_REFUSE, m_refuse);
    DDX_Control(dx, IDC_SEE_TILES_ALLOW, m_allow);
}

BOOL CSeeCardsRequestDlg::OnInitDialog() {
    CSlidePopupDlg::OnInitDialog();
    // The exchange binds the three label members to their controls, which the color and text calls
    // below rely on.
    UpdateData(FALSE);
    CGameApp* app = CGameApp::Get();
    if (app) {
        CString file;
        file.Format("%s%d_0.bmp", CGameApp::GetPortraitDir().GetString(),
                    app->GetPortraitId(m_nAsker));
        if (PathExists(file, FALSE))
            m_hPortrait =
                static_cast<HBITMAP>(LoadImage(nullptr, file, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
    }
    // The default also steps in when the file exists but LoadImage fails and returns null.
    HBITMAP shown = m_hPortrait ? m_hPortrait : static_cast<HBITMAP>(m_defaultPortrait.m_hObject);
    SendDlgItemMessage(IDC_SEE_TILES_PORTRAIT, STM_SETIMAGE, IMAGE_BITMAP,
                       reinterpret_cast<LPARAM>(shown));
    m_allow.SetColors(0, 0, 0xFFFFFF);
    m_refuse.SetColors(0, 0, 0xFFFFFF);
    m_name.SetColors(0xFFFFFF, 0xFFFFFF, 0xFFFFFF);
    m_name.SetCursor(nullptr);
    if (app && m_name.GetSafeHwnd()) m_name.SetWindowText(app->GetUserName(m_nAsker));
    return TRUE;
}

// Asks the control itself, so the result is whichever bitmap OnInitDialog set. The popup still
// owns it; callers must not delete it.
HBITMAP CSeeCardsRequestDlg::GetShownPortrait() const {
    return reinterpret_cast<HBITMAP>(const_cast<CSeeCardsRequestDlg*>(this)->SendDlgItemMessage(
        IDC_SEE_TILES_PORTRAIT, STM_GETIMAGE, IMAGE_BITMAP, 0));
}

void CSeeCardsRequestDlg::Answer(int allow) {
    // Comes before the answered check so that a repeated click gives up the mouse capture too.
    ReleaseCapture();
    // One answer per request, however often the labels are clicked while the popup sinks.
    if (m_bAnswered) return;
    m_bAnswered = TRUE;
    PlaySoundResource(SOUND_SEE_TILES_ANSWER);
    StartHide();
    // Never posted to a player view that is gone.
    if (m_hOwner && IsWindow(m_hOwner))
        ::PostMessage(m_hOwner, WM_GAME_KANPAI_ANSWER, static_cast<WPARAM>(m_nAsker), allow);
}

void CSeeCardsRequestDlg::OnAllow() {
    Answer(1);
}

void CSeeCardsRequestDlg::OnRefuse() {
    Answer(0);
}
