#include "framework/GameMessageBox.h"

#include <algorithm>

#include "framework/ClientUtil.h"
#include "framework/GameApp.h"
#include "net/FileLog.h"

namespace {

CGameMessageBox::ShownHook g_shownHook = nullptr;
void* g_shownContext = nullptr;

// The rectangle of a control in the dialog's client coordinates.
CRect ControlRect(CWnd* dialog, int id) {
    CRect r;
    if (CWnd* control = dialog->GetDlgItem(id)) {
        control->GetWindowRect(&r);
        dialog->ScreenToClient(&r);
    }
    return r;
}

void MoveControl(CWnd* dialog, int id, int dx, int dy, int dw, int dh) {
    CWnd* control = dialog->GetDlgItem(id);
    if (!control) return;
    CRect r = ControlRect(dialog, id);
    control->MoveWindow(r.left + dx, r.top + dy, r.Width() + dw, r.Height() + dh);
}

void GrowWindow(CWnd* window, int dw, int dh) {
    CRect r;
    window->GetWindowRect(&r);
    if (CWnd* parent = window->GetParent(); parent && (window->GetStyle() & WS_CHILD))
        parent->ScreenToClient(&r);
    window->MoveWindow(r.left, r.top, r.Width() + dw, r.Height() + dh);
}

}  // namespace

void CGameMessageBox::SetShownHookForTesting(ShownHook hook, void* context) {
    g_shownHook = hook;
    g_shownContext = context;
}

IMPLEMENT_DYNAMIC(CGameMessageBox, CDialog)

BEGIN_MESSAGE_MAP(CGameMessageBox, CDialog)
ON_WM_TIMER()
ON_WM_DESTROY()
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

CGameMessageBox::CGameMessageBox(UINT idTemplate, CWnd* parent) : CDialog(idTemplate, parent) {}

CGameMessageBox::~CGameMessageBox() = default;

void CGameMessageBox::SetButtonText(const char* ok, const char* cancel) {
    m_strOk = ok;
    m_strCancel = cancel;
}

void CGameMessageBox::SetSeconds(int seconds) {
    if (seconds > 0) m_nSeconds = seconds;
}

BOOL CGameMessageBox::OnInitDialog() {
    const BOOL result = InitBox();
    if (g_shownHook) g_shownHook(this, g_shownContext);
    return result;
}

BOOL CGameMessageBox::InitBox() {
    CDialog::OnInitDialog();
    // What the player was told, for whoever reads the log afterwards.
    FileLogPrintf("message box: %s", m_strText.GetString());
    if (CGameApp* app = CGameApp::Get()) SetWindowText(app->GetTitle());
    LPCSTR icon = nullptr;
    switch (m_nType) {
        case 0:  // MB_OK
            icon = IDI_ASTERISK;
            DisableCancel();
            break;
        case 16:  // MB_ICONHAND
            icon = IDI_HAND;
            DisableCancel();
            break;
        case 48:  // MB_ICONEXCLAMATION
            icon = IDI_EXCLAMATION;
            DisableCancel();
            break;
        case 65:  // MB_OKCANCEL | MB_ICONASTERISK
            icon = IDI_ASTERISK;
            break;
        case 33:  // MB_OKCANCEL | MB_ICONQUESTION
            icon = IDI_QUESTION;
            break;
        default:
            break;
    }
    if (icon)
        SendDlgItemMessage(IDC_BOX_ICON, STM_SETICON,
                           reinterpret_cast<WPARAM>(LoadIcon(nullptr, icon)), 0);
    SetDlgItemText(IDC_BOX_TEXT, m_strText);
    if (!m_strOk.IsEmpty()) SetDlgItemText(IDOK, m_strOk);
    if (!m_strCancel.IsEmpty()) SetDlgItemText(IDCANCEL, m_strCancel);
    m_nTimer = SetTimer(IDT_BOX_COUNTDOWN, 1000);
    ShowSeconds();
    MeasureText();
    ApplyExtraHeight();
    ApplyExtraWidth();
    CenterOkButton();
    FitSecondsText();
    if (m_bFocusOk) {
        if (CWnd* ok = GetDlgItem(IDOK)) ok->SetFocus();
    }
    PlaySoundResource(SOUND_MESSAGE_BOX);
    return TRUE;
}

void CGameMessageBox::DisableCancel() {
    if (CWnd* cancel = GetDlgItem(IDCANCEL)) cancel->EnableWindow(FALSE);
    if (CMenu* menu = GetSystemMenu(FALSE))
        menu->EnableMenuItem(SC_CLOSE, MF_BYCOMMAND | MF_GRAYED | MF_DISABLED);
}

void CGameMessageBox::MeasureText() {
    if (m_nExtraHeight != 0 || m_nExtraWidth != 0) return;
    const CRect text = ControlRect(this, IDC_BOX_TEXT);
    CClientDC dc(this);
    CFont* font = GetFont();
    CFont* old = font ? dc.SelectObject(font) : nullptr;
    // A word of Latin letters (a web address above all) is not broken across lines: the box
    // grows to hold the widest one, by MESSAGE_BOX_WORD_GROWTH pixels at most.
    int widest = 0;
    const char* s = m_strText.GetString();
    for (const char* p = s; *p;) {
        if (static_cast<unsigned char>(*p) <= ' ' || static_cast<unsigned char>(*p) >= 0x80) {
            ++p;
            continue;
        }
        const char* end = p;
        while (*end && static_cast<unsigned char>(*end) > ' ' &&
               static_cast<unsigned char>(*end) < 0x80)
            ++end;
        widest =
            std::max(widest, static_cast<int>(dc.GetTextExtent(p, static_cast<int>(end - p)).cx));
        p = end;
    }
    if (widest > text.Width())
        m_nExtraWidth = std::min(widest - text.Width() + 2, MESSAGE_BOX_WORD_GROWTH);
    CRect needed(0, 0, text.Width() + m_nExtraWidth, 0);
    dc.DrawText(m_strText, &needed, DT_CALCRECT);
    if (old) dc.SelectObject(old);
    if (needed.Height() > text.Height()) m_nExtraHeight = needed.Height() - text.Height();
}

void CGameMessageBox::ApplyExtraHeight() {
    const int h = m_nExtraHeight;
    if (h == 0) return;
    GrowWindow(this, 0, h);
    MoveControl(this, IDOK, 0, h, 0, 0);
    MoveControl(this, IDCANCEL, 0, h, 0, 0);
    MoveControl(this, IDC_BOX_SECONDS, 0, h, 0, 0);
    MoveControl(this, IDC_BOX_TEXT, 0, 0, 0, h);
}

void CGameMessageBox::ApplyExtraWidth() {
    const int w = m_nExtraWidth;
    if (w == 0) return;
    GrowWindow(this, w, 0);
    MoveControl(this, IDC_BOX_TEXT, 0, 0, w, 0);
    MoveControl(this, IDC_BOX_SECONDS, w, 0, 0, 0);
    MoveControl(this, IDOK, w, 0, 0, 0);
    MoveControl(this, IDCANCEL, w, 0, 0, 0);
}

void CGameMessageBox::CenterOkButton() {
    if (!m_bOneButton) return;
    if (CWnd* cancel = GetDlgItem(IDCANCEL)) cancel->ShowWindow(SW_HIDE);
    CWnd* ok = GetDlgItem(IDOK);
    if (!ok) return;
    CRect window;
    GetWindowRect(&window);
    const CRect r = ControlRect(this, IDOK);
    ok->MoveWindow((window.Width() - r.Width()) / 2, r.top, r.Width(), r.Height());
}

void CGameMessageBox::OnOK() {
    CDialog::OnOK();
}

void CGameMessageBox::OnCancel() {
    CDialog::OnCancel();
}

BOOL CGameMessageBox::PreTranslateMessage(MSG* msg) {
    if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_SPACE) &&
        (msg->hwnd == m_hWnd || ::IsChild(m_hWnd, msg->hwnd))) {
        SendMessage(WM_COMMAND, IDOK);
        return TRUE;
    }
    return CDialog::PreTranslateMessage(msg);
}

BOOL CGameMessageBox::OnCountdownTick(UINT_PTR id) {
    if (!m_nTimer || id != m_nTimer) return FALSE;
    --m_nSeconds;
    if (m_nSeconds > 0) {
        ShowSeconds();
        return TRUE;
    }
    KillTimer(m_nTimer);
    m_nTimer = 0;
    CWnd* cancel = GetDlgItem(IDCANCEL);
    if (cancel && cancel->IsWindowEnabled()) {
        OnCancel();
    } else {
        OnOK();
    }
    return TRUE;
}

void CGameMessageBox::ShowSeconds() {
    if (m_strSecondsFormat.IsEmpty()) {
        SetDlgItemText(IDC_BOX_SECONDS, IntToString(m_nSeconds));
        return;
    }
    CString text;
    text.Format(m_strSecondsFormat.GetString(), m_nSeconds);
    SetDlgItemText(IDC_BOX_SECONDS, text);
}

void CGameMessageBox::FitSecondsText() {
    CWnd* seconds = GetDlgItem(IDC_BOX_SECONDS);
    if (!seconds) return;
    CString text;
    seconds->GetWindowText(text);
    CClientDC dc(seconds);
    CFont* font = seconds->GetFont();
    CFont* old = font ? dc.SelectObject(font) : nullptr;
    const int needed = dc.GetTextExtent(text, text.GetLength()).cx + 2;
    if (old) dc.SelectObject(old);
    const CRect r = ControlRect(this, IDC_BOX_SECONDS);
    if (needed <= r.Width()) return;
    // It ends short of the OK button; when the room right of its place is too small, it starts
    // further left, at most back at the template's place (ApplyExtraWidth moved it right).
    int left = r.left;
    int right = left + needed;
    if (CWnd* ok = GetDlgItem(IDOK); ok && (ok->GetStyle() & WS_VISIBLE)) {
        const CRect button = ControlRect(this, IDOK);
        const int limit = button.left - 4;
        if (button.left > r.left && right > limit) {
            left = std::max(r.left - m_nExtraWidth, limit - needed);
            right = std::min(left + needed, limit);
        }
    }
    seconds->MoveWindow(left, r.top, right - left, r.Height());
}

void CGameMessageBox::OnTimer(UINT_PTR id) {
    if (!OnCountdownTick(id)) Default();
}

void CGameMessageBox::OnDestroy() {
    CDialog::OnDestroy();
    if (m_nTimer) {
        KillTimer(m_nTimer);
        m_nTimer = 0;
    }
}

HBRUSH CGameMessageBox::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
    HBRUSH brush = CDialog::OnCtlColor(dc, wnd, ctlColor);
    if (wnd && wnd->GetDlgCtrlID() == IDC_BOX_TEXT) dc->SetTextColor(m_crText);
    return brush;
}

// --- The modeless box ---

IMPLEMENT_DYNAMIC(CGameModelessBox, CGameMessageBox)

CGameModelessBox::CGameModelessBox() : CGameMessageBox(IDD_GAME_MESSAGE_BOX, nullptr) {}

CGameModelessBox::~CGameModelessBox() = default;

BOOL CGameModelessBox::OnInitDialog() {
    InitBox();
    CenterWindow(AfxGetMainWnd());
    if (g_shownHook) g_shownHook(this, g_shownContext);
    return TRUE;
}

void CGameModelessBox::OnOK() {
    CloseBox();
}

void CGameModelessBox::OnCancel() {
    CloseBox();
}

void CGameModelessBox::CloseBox() {
    if (m_nTimer) {
        KillTimer(m_nTimer);
        m_nTimer = 0;
    }
    DestroyWindow();
}

void CGameModelessBox::PostNcDestroy() {
    if (m_bEndsClient) {
        if (CWnd* main = AfxGetMainWnd()) main->PostMessage(WM_CLOSE);
    }
    delete this;
}
