#include "framework/widgets/HyperlinkLabel.h"

IMPLEMENT_DYNAMIC(CHyperlinkLabel, CStatic)

BEGIN_MESSAGE_MAP(CHyperlinkLabel, CStatic)
ON_WM_CTLCOLOR_REFLECT()
ON_WM_SETCURSOR()
ON_WM_MOUSEMOVE()
END_MESSAGE_MAP()

CHyperlinkLabel::CHyperlinkLabel() : m_crHover(GetSysColor(COLOR_HIGHLIGHT)) {}

CHyperlinkLabel::~CHyperlinkLabel() {
    m_font.DeleteObject();
    if (m_tooltip.GetSafeHwnd()) m_tooltip.DestroyWindow();
    if (m_bOwnCursor && m_hCursor) DestroyCursor(m_hCursor);
}

void CHyperlinkLabel::SetColors(COLORREF link, COLORREF visited, COLORREF hover) {
    m_crLink = link;
    m_crVisited = visited;
    m_crHover = hover == 0xFFFFFFFF ? GetSysColor(COLOR_HIGHLIGHT) : hover;
    if (GetSafeHwnd()) InvalidateRect(nullptr, TRUE);
}

void CHyperlinkLabel::SetCursor(HCURSOR cursor) {
    // A cursor of the label's own making goes when another takes its place.
    if (m_bOwnCursor && m_hCursor && m_hCursor != cursor) DestroyCursor(m_hCursor);
    m_bOwnCursor = FALSE;
    m_hCursor = cursor;
}

void CHyperlinkLabel::PreSubclassWindow() {
    ::SetWindowLong(m_hWnd, GWL_STYLE, static_cast<LONG>(GetStyle() | SS_NOTIFY));
    if (m_strText.IsEmpty()) GetWindowText(m_strText);
    // The label's own copy of the control's font, never underlined.
    LOGFONT lf{};
    HFONT current = reinterpret_cast<HFONT>(SendMessage(WM_GETFONT));
    if (!current) current = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    ::GetObject(current, sizeof(lf), &lf);
    lf.lfUnderline = 0;
    if (m_font.CreateFontIndirect(&lf))
        SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(static_cast<HFONT>(m_font)), TRUE);
    if (!m_hCursor) LoadHandCursor();
    if (m_tooltip.Create(this)) {
        CRect r;
        GetClientRect(&r);
        m_tooltip.AddTool(this, m_strText, &r, 1);
    }
    CStatic::PreSubclassWindow();
}

void CHyperlinkLabel::LoadHandCursor() {
    // The help program's hand cursor (resource 106), as the system has it.
    char dir[MAX_PATH] = {};
    GetWindowsDirectory(dir, MAX_PATH);
    CString path;
    path.Format("%s\\winhlp32.exe", dir);
    if (HMODULE module = LoadLibrary(path)) {
        if (HCURSOR cursor = ::LoadCursor(module, MAKEINTRESOURCE(106))) {
            m_hCursor = CopyIcon(cursor);
            m_bOwnCursor = m_hCursor != nullptr;
        }
        FreeLibrary(module);
    }
    if (m_hCursor) return;
    // This system has no such program: the window layer's own hand cursor stands in for it.
    if (HCURSOR hand = ::LoadCursor(nullptr, IDC_HAND)) {
        m_hCursor = CopyIcon(hand);
        m_bOwnCursor = m_hCursor != nullptr;
    }
}

BOOL CHyperlinkLabel::PreTranslateMessage(MSG* msg) {
    if (m_tooltip.GetSafeHwnd()) m_tooltip.RelayEvent(msg);
    return CStatic::PreTranslateMessage(msg);
}

HBRUSH CHyperlinkLabel::CtlColor(CDC* dc, UINT /*ctlColor*/) {
    dc->SetTextColor(m_bHover ? m_crHover : m_crLink);
    dc->SetBkMode(TRANSPARENT);
    return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
}

BOOL CHyperlinkLabel::OnSetCursor(CWnd* /*wnd*/, UINT /*hitTest*/, UINT /*message*/) {
    if (!m_hCursor) return FALSE;
    ::SetCursor(m_hCursor);
    return TRUE;
}

void CHyperlinkLabel::OnMouseMove(UINT /*flags*/, CPoint pt) {
    Default();
    constexpr UINT kRedraw = RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW;
    if (!m_bHover) {
        m_bHover = TRUE;
        RedrawWindow(nullptr, nullptr, kRedraw);
        // The label keeps getting the moves after the pointer has left it.
        SetCapture();
        return;
    }
    CRect r;
    GetClientRect(&r);
    if (!r.PtInRect(pt)) {
        m_bHover = FALSE;
        ReleaseCapture();
        RedrawWindow(nullptr, nullptr, kRedraw);
    }
}
