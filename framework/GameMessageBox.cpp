#include "framework/GameMessageBox.h"

#include <algorithm>

#include "framework/ClientUtil.h"
#include "framework/GameApp.h"
#include "framework/GameFrameWnd.h"
#include "net/FileLog.h"
#include "platform/ui/window_stack.h"
#include "platform/win/gbk.h"

namespace {

CGameMessageBox::ShownHook g_shownHook = nullptr;
void* g_shownContext = nullptr;
CGameModelessBox* g_endingBox = nullptr;  // the client-ending box that is up

// The text cut at MESSAGE_BOX_TEXT_BYTES, with a mark of the characters left out.
CString Bounded(const CString& text) {
    const std::string_view all(text.GetString(), static_cast<std::size_t>(text.GetLength()));
    if (all.size() <= MESSAGE_BOX_TEXT_BYTES) return text;
    const std::size_t kept = GbkFitLength(all, MESSAGE_BOX_TEXT_BYTES);
    int left = 0;
    for (std::size_t i = kept, n; (n = GbkCharLengthAt(all, i)) != 0; i += n)
        ++left;
    CString out(all.substr(0, kept).data(), static_cast<int>(kept));
    CString mark;
    mark.Format("……（后面还有%d个字未显示）", left);
    return out + mark;
}

// The screen's work area (the whole screen where the desktop tells none).
CRect WorkArea() {
    CRect area(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    SystemParametersInfo(SPI_GETWORKAREA, 0, &area, 0);
    return area;
}

// The text without the line breaks (and blanks) at its end.
CString WithoutTrailingBreaks(const CString& text) {
    CString out = text;
    out.TrimRight();
    return out;
}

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
ON_NOTIFY(EN_REQUESTRESIZE, IDC_BOX_TEXT, OnTextRequestResize)
END_MESSAGE_MAP()

CGameMessageBox::CGameMessageBox(UINT idTemplate, CWnd* parent) : CDialog(idTemplate, parent) {
    // The text control of the layout is a rich edit control.
    AfxInitRichEdit2();
}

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
    if (CWnd* text = GetDlgItem(IDC_BOX_TEXT)) {
        // Read as the dialog's text: its colour, no caret, and the size of its text asked for.
        text->SendMessage(EM_SETREADONLY, TRUE);
        text->SendMessage(EM_SETBKGNDCOLOR, 0, static_cast<LPARAM>(GetSysColor(COLOR_BTNFACE)));
        text->SendMessage(EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, 0);
        text->SendMessage(EM_SETEVENTMASK, 0, ENM_REQUESTRESIZE);
        CHARFORMAT colour{};
        colour.cbSize = sizeof colour;
        colour.dwMask = CFM_COLOR;
        colour.crTextColor = m_crText;
        text->SendMessage(EM_SETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&colour));
    }
    if (!m_strOk.IsEmpty()) SetDlgItemText(IDOK, m_strOk);
    if (!m_strCancel.IsEmpty()) SetDlgItemText(IDCANCEL, m_strCancel);
    m_nTimer = SetTimer(IDT_BOX_COUNTDOWN, 1000);
    ShowSeconds();
    MeasureText();
    ApplyExtraHeight();
    ApplyExtraWidth();
    CenterOkButton();
    FitSecondsText();
    // A text that scrolls is read from its start.
    SendDlgItemMessage(IDC_BOX_TEXT, WM_VSCROLL, SB_TOP, 0);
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
    const CRect text = ControlRect(this, IDC_BOX_TEXT);
    if (m_nExtraHeight == 0 && m_nExtraWidth == 0) {
        CClientDC dc(this);
        CFont* font = GetFont();
        CFont* old = font ? dc.SelectObject(font) : nullptr;
        // A word of Latin letters (a web address above all) is not broken across lines: the
        // box grows to hold the widest one, by MESSAGE_BOX_WORD_GROWTH pixels at most.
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
            widest = std::max(widest,
                              static_cast<int>(dc.GetTextExtent(p, static_cast<int>(end - p)).cx));
            p = end;
        }
        if (old) dc.SelectObject(old);
        if (widest > text.Width())
            m_nExtraWidth = std::min(widest - text.Width() + 2, MESSAGE_BOX_WORD_GROWTH);
    }
    // The text always gets the height it needs (an extra height the caller gave is the least),
    // as far as the box may grow; beyond that it scrolls.
    const int needed = std::min(ShowText(text.Width() + m_nExtraWidth), MaxTextHeight());
    m_nExtraHeight = std::max(m_nExtraHeight, needed - text.Height());
}

CString CGameMessageBox::ShownText() const {
    return Bounded(m_strText);
}

int CGameMessageBox::ShowText(int width) {
    CWnd* control = GetDlgItem(IDC_BOX_TEXT);
    if (!control) return 0;
    const CRect r = ControlRect(this, IDC_BOX_TEXT);
    // Laid out at the width given and higher than the text may be, so that no scroll bar takes
    // room from the text while it is measured.
    control->MoveWindow(r.left, r.top, width, std::max(r.Height(), MaxTextHeight() + 1));
    control->SendMessage(EM_SETSEL, 0, -1);
    const CString shown = ShownText();
    control->SendMessage(EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(shown.GetString()));
    m_nRequestedHeight = 0;
    control->SendMessage(EM_REQUESTRESIZE);
    control->MoveWindow(r.left, r.top, r.Width(), r.Height());
    return m_nRequestedHeight;
}

void CGameMessageBox::OnTextRequestResize(NMHDR* header, LRESULT* result) {
    const auto* request = reinterpret_cast<const REQRESIZE*>(header);
    m_nRequestedHeight = request->rc.bottom - request->rc.top;
    *result = 0;
}

int CGameMessageBox::MaxTextHeight() {
    const CRect area = WorkArea();
    CRect window;
    GetWindowRect(&window);
    const CRect text = ControlRect(this, IDC_BOX_TEXT);
    // What the box holds beside its text stays.
    const int rest = window.Height() - text.Height();
    return std::max(text.Height(), area.Height() * MESSAGE_BOX_SCREEN_SHARE / 100 - rest);
}

void CGameMessageBox::GrowHeight(int h) {
    if (h == 0) return;
    GrowWindow(this, 0, h);
    MoveControl(this, IDOK, 0, h, 0, 0);
    MoveControl(this, IDCANCEL, 0, h, 0, 0);
    MoveControl(this, IDC_BOX_SECONDS, 0, h, 0, 0);
    MoveControl(this, IDC_BOX_TEXT, 0, 0, 0, h);
}

void CGameMessageBox::ApplyExtraHeight() {
    GrowHeight(m_nExtraHeight);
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
    ++m_nSecondsGone;
    if (m_nSeconds > 0) {
        ShowSeconds();
        return TRUE;
    }
    KillTimer(m_nTimer);
    m_nTimer = 0;
    m_bCountedOut = TRUE;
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

BEGIN_MESSAGE_MAP(CGameModelessBox, CGameMessageBox)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CGameModelessBox::CGameModelessBox() : CGameMessageBox(IDD_GAME_MESSAGE_BOX, nullptr) {}

CGameModelessBox::~CGameModelessBox() {
    if (g_endingBox == this) g_endingBox = nullptr;
}

CGameModelessBox* CGameModelessBox::GetClientEndingBox() {
    return g_endingBox;
}

BOOL CGameModelessBox::OnInitDialog() {
    m_texts.assign(1, m_strText);
    m_strFirst = m_strText;
    // From now on the table-ending texts join this box.
    if (m_bEndsClient) g_endingBox = this;
    // It waits for an answer: above the table and the windows beside it (the result dialog,
    // popups), below a window whose loop runs (a question, a report).
    tavo::ui::SetWindowRank(m_hWnd, tavo::ui::WindowRank::kAnswer);
    InitBox();
    CenterWindow(AfxGetMainWnd());
    if (g_shownHook) g_shownHook(this, g_shownContext);
    return TRUE;
}

CString CGameModelessBox::ShownText() const {
    CString shown;
    if (m_nLeftOut > 0) shown.Format("（另有较早的%d条消息未显示）\r\n\r\n", m_nLeftOut);
    for (std::size_t i = 0; i < m_texts.size(); ++i) {
        if (i > 0) shown += "\r\n\r\n";
        shown += Bounded(m_texts.size() > 1 ? WithoutTrailingBreaks(m_texts[i]) : m_texts[i]);
    }
    return shown;
}

void CGameModelessBox::AddText(const char* text, int seconds) {
    m_strText = text ? text : "";
    FileLogPrintf("message box: %s", m_strText.GetString());
    m_texts.push_back(m_strText);
    if (m_texts.size() > MESSAGE_BOX_TEXTS_KEPT) {
        m_texts.pop_front();
        ++m_nLeftOut;
    }
    // The count-down leaves the new text at least its own time, as far as the box's life
    // allows.
    seconds = std::min(seconds, MESSAGE_BOX_LIFE_SECONDS - m_nSecondsGone);
    if (seconds > m_nSeconds && m_nTimer) {
        m_nSeconds = seconds;
        ShowSeconds();
        FitSecondsText();
    }
    // The box grows with its text, as far as it may, about its middle and on the screen.
    const CRect shown = ControlRect(this, IDC_BOX_TEXT);
    const int needed = std::min(ShowText(shown.Width()), MaxTextHeight());
    if (needed > shown.Height()) {
        const int h = needed - shown.Height();
        GrowHeight(h);
        const CRect area = WorkArea();
        CRect window;
        GetWindowRect(&window);
        const int top =
            std::max(area.top,
                     std::min(window.top - h / 2, static_cast<int>(area.bottom) - window.Height()));
        SetWindowPos(nullptr, window.left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // A text that scrolls shows its end: the text that joined it.
    SendDlgItemMessage(IDC_BOX_TEXT, WM_VSCROLL, SB_BOTTOM, 0);
    if (g_shownHook) g_shownHook(this, g_shownContext);
}

void CGameModelessBox::OnOK() {
    m_nAnswer = IDOK;
    CloseBox();
}

void CGameModelessBox::OnCancel() {
    m_nAnswer = IDCANCEL;
    CloseBox();
}

void CGameModelessBox::CloseBox() {
    if (m_nTimer) {
        KillTimer(m_nTimer);
        m_nTimer = 0;
    }
    DestroyWindow();
}

void CGameModelessBox::OnDestroy() {
    // Texts from now on open a box of their own.
    if (g_endingBox == this) g_endingBox = nullptr;
    CGameMessageBox::OnDestroy();
}

void CGameModelessBox::PostNcDestroy() {
    if (m_bEndsClient) {
        const char* how = "its window went";
        CString answered;
        if (m_bCountedOut) {
            how = "its count-down ran out";
        } else if (m_nAnswer) {
            const CString& caption = m_nAnswer == IDOK ? m_strOk : m_strCancel;
            answered.Format("answered %s", !caption.IsEmpty()  ? caption.GetString()
                                           : m_nAnswer == IDOK ? "OK"
                                                               : "Cancel");
            how = answered.GetString();
        }
        // Which box it was: its first text, shortened.
        const std::string_view first(m_strFirst.GetString(),
                                     static_cast<std::size_t>(m_strFirst.GetLength()));
        const std::size_t shown = GbkFitLength(first, 60);
        const int texts = static_cast<int>(m_texts.size()) + m_nLeftOut;
        // A box destroyed with its owner by the main window's close that runs asks for no
        // close: that close, not the box, ends the client. Nor does a box that goes with the
        // main window destroyed by other means (the server's stall report, once answered).
        const bool unanswered = !m_bCountedOut && !m_nAnswer;
        const auto* frame = dynamic_cast<const CGameFrameWnd*>(AfxGetMainWnd());
        const bool withTheMain = unanswered && frame && frame->IsGoing() &&
                                 tavo::ui::GetCloseState() == tavo::ui::CloseState::kNone;
        const bool byTheClose =
            unanswered && tavo::ui::GetCloseState() != tavo::ui::CloseState::kNone;
        // The close it asks for may still be refused (the question before leaving): the close
        // says how it went.
        FileLogPrintf("message box gone: %s (%d text%s, the first: %.*s%s); %s", how, texts,
                      texts == 1 ? "" : "s", static_cast<int>(shown), first.data(),
                      shown < first.size() ? "..." : "",
                      withTheMain  ? "it went with the main window"
                      : byTheClose ? "the main window's close ends it"
                                   : "it closes the main window");
        if (CWnd* main = AfxGetMainWnd(); main && !byTheClose && !withTheMain)
            main->PostMessage(WM_CLOSE, 0, CLOSE_BY_MESSAGE_BOX);
    }
    delete this;
}
