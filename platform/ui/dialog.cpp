// Dialogs, form views and dialog bars from layouts, and the keyboard of dialogs.
#include <cstdio>
#include <string>

#include "platform/ui/afxdlg.h"
#include "platform/ui/controls_internal.h"
#include "platform/ui/dialog_layout.h"
#include "platform/ui/visible_internal.h"
#include "platform/win/resource_files.h"

namespace tavo::ui {

namespace {

constexpr const char* kDialogClass = "#32770";

bool CloseAllowed(HWND hwnd) {
    // A greyed close item of the system menu, or a disabled Cancel button, keeps it open.
    if (HMENU sys = GetSystemMenu(hwnd, FALSE)) {
        UINT state = GetMenuState(sys, SC_CLOSE, MF_BYCOMMAND);
        // GetMenuState gives -1 for a missing item. With all its bits set that would read as
        // greyed, so it is ruled out first.
        if (state != static_cast<UINT>(-1) && (state & (MF_GRAYED | MF_DISABLED))) return false;
    }
    HWND cancel = GetDlgItem(hwnd, IDCANCEL);
    // A dialog without a Cancel button may be closed; only a button that exists and is disabled
    // refuses.
    return !cancel || IsWindowEnabled(cancel);
}

// The default behaviour of windows made from layouts.
LRESULT CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        // The window asks itself for the brush, so a message handler of the dialog can choose the
        // background. Without an answer the button face colour is used, and returning 1 reports
        // the background as erased.
        case WM_ERASEBKGND: {
            auto dc = reinterpret_cast<HDC>(wParam);
            auto brush = reinterpret_cast<HBRUSH>(
                SendMessage(hwnd, WM_CTLCOLORDLG, wParam, reinterpret_cast<LPARAM>(hwnd)));
            RECT rc;
            GetClientRect(hwnd, &rc);
            FillRect(dc, &rc, brush ? brush : GetSysColorBrush(COLOR_BTNFACE));
            return 1;
        }
        case WM_CLOSE:
            if (CloseAllowed(hwnd)) {
                // Closing does not destroy anything here. It becomes a press of Cancel, so the
                // close box, Escape and the button all end in the same command; lParam is null
                // when there is no such button.
                SendMessage(hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                            reinterpret_cast<LPARAM>(GetDlgItem(hwnd, IDCANCEL)));
            }
            return 0;
        case WM_SYSCOMMAND:
            // The low four bits of wParam are used by the system and have to be masked off: 0xF062
            // still means SC_CLOSE (0xF060).
            if ((wParam & 0xFFF0) == SC_CLOSE && !CloseAllowed(hwnd)) return 0;
            return DefUiWindowProc(hwnd, message, wParam, lParam);
        case WM_GETDLGCODE:
            // Claims no keys, so a form or bar placed inside another dialog leaves Tab, Return and
            // Escape to it.
            return 0;
        default:
            return DefUiWindowProc(hwnd, message, wParam, lParam);
    }
}

void RegisterDialogClass() {
    // The creating methods call this first, and once_flag keeps the registration to a single run
    // even when windows are made from several threads. The control classes come first, as layouts
    // need them.
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterControlClasses();
        UiClass cls;
        cls.name = kDialogClass;
        cls.style = CS_DBLCLKS;
        cls.classProc = DialogProc;
        RegisterUiClass(cls);
    });
}

std::string NameOfTemplate(LPCSTR name) {
    return res::NameOf(name);
}

bool LoadLayout(LPCSTR name, DialogLayout& layout) {
    std::string error;
    if (LoadDialogLayout(name, layout, error)) return true;
    std::fprintf(stderr, "tavo: %s\n", error.c_str());
    return false;
}

// The rectangle starts at 0,0, so its converted right and bottom edges are the width and height.
SIZE LayoutPixels(const DialogLayout& layout, SIZE base) {
    RECT r = DialogUnitsToPixels(RECT{0, 0, layout.width, layout.height}, base);
    return SIZE{r.right, r.bottom};
}

// Makes the layout's controls in `wnd`, in the layout's order, each with the layout's font.
bool CreateControls(HWND wnd, const DialogLayout& layout, SIZE base, HFONT font) {
    for (const LayoutControl& c : layout.controls) {
        RECT px = DialogUnitsToPixels(c.rect, base);
        // Going through WORD keeps the id to 16 bits without sign extension: IDC_STATIC (-1)
        // becomes 65535 and not a pointer with all bits set.
        auto id = static_cast<UINT_PTR>(static_cast<WORD>(c.id));
        HWND ctl = CreateWindowEx(c.exStyle, c.className.c_str(), c.text.c_str(), c.style, px.left,
                                  px.top, px.right - px.left, px.bottom - px.top, wnd,
                                  reinterpret_cast<HMENU>(id), nullptr, nullptr);
        if (!ctl) {
            std::fprintf(stderr, "tavo: dialog layout: line %d: no control of class '%s'\n", c.line,
                         c.className.c_str());
            // Controls made so far are left in place. The callers destroy the parent window on
            // failure, and its children go with it.
            return false;
        }
        SendMessage(ctl, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
    SendMessage(wnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return true;
}

// Collects the direct children in window order before anything is done with them, so messages sent
// to them while looping cannot upset the walk. Controls inside a nested dialog are not included.
std::vector<HWND> Children(HWND dlg) {
    std::vector<HWND> out;
    for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        out.push_back(c);
    return out;
}

// The id of the dialog's default push button: the one with BS_DEFPUSHBUTTON, else IDOK.
int DefaultButtonId(HWND dlg) {
    for (HWND c : Children(dlg)) {
        // Asks the control and not its style bits, so any control class can present itself as the
        // default button.
        if (SendMessage(c, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON) return GetDlgCtrlID(c);
    }
    return IDOK;
}

template <class Wnd>
BOOL ExchangeData(Wnd* wnd, BOOL saveAndValidate) {
    CDataExchange dx(wnd, saveAndValidate);
    wnd->DoDataExchange(&dx);
    return TRUE;
}

// A template name is either a real string or a small number packed into a pointer. A string is
// copied and the field points into the copy, so the caller's buffer may go away, but the copy must
// not change on its own afterwards. A packed number such as 101 is kept as it is, since reading
// text at address 101 would crash.
void SetLayoutTemplate(LPCSTR name, LPCSTR& field, CString& copy) {
    if (name && !IS_INTRESOURCE(name)) {
        copy = name;
        field = copy;
    } else {
        field = name;
    }
}

}  // namespace

}  // namespace tavo::ui

using namespace tavo::ui;

// ---- Win32 calls ------------------------------------------------------------------------

BOOL SetDlgItemTextA(HWND dlg, int id, LPCSTR text) {
    HWND c = GetDlgItem(dlg, id);
    return c ? SetWindowText(c, text) : FALSE;
}

UINT GetDlgItemTextA(HWND dlg, int id, LPSTR buffer, int size) {
    // Emptied before the lookup, so the caller gets an empty string and not old bytes when the
    // control does not exist.
    if (buffer && size > 0) buffer[0] = '\0';
    HWND c = GetDlgItem(dlg, id);
    return c ? static_cast<UINT>(GetWindowText(c, buffer, size)) : 0;
}

int GetDlgItemTextString(HWND dlg, int id, CString& text) {
    HWND c = GetDlgItem(dlg, id);
    int n = c ? GetWindowTextLength(c) : 0;
    // One more than the length for the terminator: a text of 5 characters needs 6. Without a
    // control, n is 0 and the result is an empty text.
    std::string buffer(static_cast<std::size_t>(n) + 1, '\0');
    if (c) GetWindowText(c, buffer.data(), n + 1);
    // Goes through c_str() so that the copy ends at the first zero byte, even if the text became
    // shorter after its length was read.
    text = buffer.c_str();
    return text.GetLength();
}

LRESULT SendDlgItemMessageA(HWND dlg, int id, UINT message, WPARAM wParam, LPARAM lParam) {
    HWND c = GetDlgItem(dlg, id);
    // A missing control also gives 0, which a caller cannot tell from a control that answered 0.
    return c ? SendMessage(c, message, wParam, lParam) : 0;
}

HWND GetNextDlgTabItem(HWND dlg, HWND control, BOOL previous) {
    std::vector<HWND> all = Children(dlg);
    auto isStop = [](HWND c) {  // by the styles: the dialog itself may not be shown yet
        DWORD style = static_cast<DWORD>(GetWindowLong(c, GWL_STYLE));
        // Three bits are cut out and compared with two, so a stop needs WS_TABSTOP and WS_VISIBLE
        // set and WS_DISABLED clear in a single test.
        return (style & (WS_TABSTOP | WS_VISIBLE | WS_DISABLED)) == (WS_TABSTOP | WS_VISIBLE);
    };
    int n = static_cast<int>(all.size());
    int pos = -1;
    for (int i = 0; i < n; ++i) {
        // pos stays -1 for a null control and for a window that is not a direct child, such as one
        // inside a nested dialog.
        if (all[static_cast<std::size_t>(i)] == control) pos = i;
    }
    if (pos < 0) pos = previous ? 0 : n - 1;  // no control: start at the first or last
    // Runs up to n, so the starting control is tried last and is returned when it is the sole tab
    // stop. With no children the loop does not run and nothing is divided by zero.
    for (int k = 1; k <= n; ++k) {
        // The remainder of a negative number is negative in C++, hence the second step. With n =
        // 4, pos = 0 and previous set, k = 1 gives -1 % 4 = -1, then (-1 + 4) % 4 = 3, the last
        // child.
        HWND c = all[static_cast<std::size_t>((((pos + (previous ? -k : k)) % n) + n) % n)];
        if (isStop(c)) return c;
    }
    return nullptr;
}

// Returns TRUE when the message was used up here and must not be dispatched any more. Only Tab,
// Return and Escape are handled, and only for the dialog or a window inside it.
BOOL IsDialogMessageA(HWND dlg, LPMSG msg) {
    if (!msg || !dlg || (msg->hwnd != dlg && !IsChild(dlg, msg->hwnd))) return FALSE;
    if (msg->message != WM_KEYDOWN && msg->message != WM_CHAR) return FALSE;
    UINT key = static_cast<UINT>(msg->wParam);
    // WM_CHAR carries a character where WM_KEYDOWN carries a key, so both are brought to key
    // codes. Tab needs no mapping, because it is 9 in both.
    if (msg->message == WM_CHAR) key = key == '\r' ? VK_RETURN : key == 27 ? VK_ESCAPE : key;
    if (key != VK_RETURN && key != VK_ESCAPE && key != VK_TAB) return FALSE;
    // The focused control is told the key and the message, so its answer can depend on them. The
    // dialog itself is not asked and counts as wanting nothing.
    UINT code = msg->hwnd == dlg ? 0
                                 : static_cast<UINT>(SendMessage(msg->hwnd, WM_GETDLGCODE, key,
                                                                 reinterpret_cast<LPARAM>(msg)));
    // Refusing leaves the message to normal dispatch, which is how a control gets Return or Escape
    // for itself.
    if (code & DLGC_WANTALLKEYS) return FALSE;
    if (key == VK_TAB && (code & DLGC_WANTTAB)) return FALSE;
    if (msg->message == WM_CHAR) return TRUE;  // the key itself did the work
    switch (key) {
        case VK_TAB:
            if (HWND next = GetNextDlgTabItem(dlg, msg->hwnd == dlg ? nullptr : msg->hwnd,
                                              GetKeyState(VK_SHIFT) < 0)) {
                SetFocus(next);
                // Text that is entered by tabbing is selected as a whole, so typing replaces it.
                if (SendMessage(next, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL)
                    SendMessage(next, EM_SETSEL, 0, -1);
            }
            return TRUE;
        case VK_RETURN: {
            // The focused push button, else the dialog's default button.
            HWND button =
                (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) ? msg->hwnd : nullptr;
            // With the focus on a push button its own id is sent. Elsewhere the default button's
            // id is used, which falls back to IDOK, and the command goes out even if no control
            // has that id; lParam is then null.
            int id = button ? GetDlgCtrlID(button) : DefaultButtonId(dlg);
            if (!button) button = GetDlgItem(dlg, id);
            // The key is used up without a command, so Return cannot trigger what the disabled
            // button stands for.
            if (button && !IsWindowEnabled(button)) return TRUE;
            SendMessage(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                        reinterpret_cast<LPARAM>(button));
            return TRUE;
        }
        default: {  // VK_ESCAPE
            HWND cancel = GetDlgItem(dlg, IDCANCEL);
            // The same rule as for closing: a disabled Cancel button refuses, while a missing one
            // does not.
            if (cancel && !IsWindowEnabled(cancel)) return TRUE;
            SendMessage(dlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                        reinterpret_cast<LPARAM>(cancel));
            return TRUE;
        }
    }
}

void DDX_Control(CDataExchange* dx, int id, CWnd& control) {
    // Data exchange runs on each UpdateData, in both directions, but a control can be subclassed
    // only once. A member that already has a window is therefore left alone, and the binding
    // happens on the first pass.
    if (!dx || !dx->m_pDlgWnd || control.m_hWnd) return;
    HWND c = GetDlgItem(dx->m_pDlgWnd->m_hWnd, id);
    if (!c || !control.SubclassWindow(c)) {
        // A failed binding is logged and the exchange goes on; the member then keeps a null
        // m_hWnd, which later code has to expect.
        std::fprintf(stderr, "tavo: no control %d to bind in window %u\n", id,
                     HandleToUlong(dx->m_pDlgWnd->m_hWnd));
    }
}

// ---- CDialog ----------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CDialog, CWnd)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
ON_MESSAGE(WM_INITDIALOG, HandleInitDialog)
ON_COMMAND(IDOK, OnOK)
ON_COMMAND(IDCANCEL, OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog() = default;

CDialog::CDialog(UINT idTemplate, CWnd* parent)
    : m_lpszTemplateName(MAKEINTRESOURCE(static_cast<WORD>(idTemplate))), m_pParentWnd(parent) {}

CDialog::CDialog(LPCSTR templateName, CWnd* parent) : m_pParentWnd(parent) {
    SetLayoutTemplate(templateName, m_lpszTemplateName, m_strTemplateName);
}

CDialog::~CDialog() {
    // The window goes before the font that its controls draw with. The derived part of the object
    // is already gone at this point, so overrides in derived classes are not reached by the
    // messages of this destruction.
    if (m_hWnd) DestroyWindow();
    if (m_hLayoutFont) DeleteObject(m_hLayoutFont);
}

bool CDialog::GetLayout(DialogLayout& layout) {
    return LoadLayout(m_lpszTemplateName, layout);
}

// Creates the window hidden, then the font, then the controls, then sends WM_INITDIALOG, and shows
// the window last, so that OnInitDialog finds every control in place and nothing half-built is
// seen. A non-null modal is started as soon as the window exists.
BOOL CDialog::CreateFromLayout(CWnd* parent, ModalWindow* modal) {
    RegisterDialogClass();
    DialogLayout layout;
    if (!GetLayout(layout)) return FALSE;
    HWND parentWnd = parent ? parent->m_hWnd : nullptr;
    if ((layout.style & WS_CHILD) && parentWnd && ::IsWindow(parentWnd) &&
        GetWindowThreadProcessId(parentWnd, nullptr) != GetCurrentThreadId()) {
        // A child dialog of another thread's window is made on that thread, with its controls.
        BOOL ok = FALSE;
        // The inner call finds matching thread ids and so takes the path below. ok and the
        // arguments are captured by reference, which relies on the call having finished when this
        // returns.
        RunOnWindowThread(parentWnd, [&] { ok = CreateFromLayout(parent, modal); });
        return ok;
    }
    SIZE base = DialogBaseUnits(layout);
    SIZE size = LayoutPixels(layout, base);
    // Visibility is held back here and applied at the end, from the layout's original style.
    DWORD style = layout.style & ~WS_VISIBLE;
    int x = 0, y = 0;
    if (!(style & WS_CHILD)) {
        // Centred on the parent, or on the screen.
        RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        if (parentWnd) ::GetWindowRect(parentWnd, &area);
        // For a parent from 100 to 900 and a dialog 300 wide, x is 100 + (800 - 300) / 2 = 350. A
        // dialog larger than the area gets an offset below the area's edge.
        x = area.left + (area.right - area.left - size.cx) / 2;
        y = area.top + (area.bottom - area.top - size.cy) / 2;
    }
    if (!CreateEx(layout.exStyle, kDialogClass, layout.caption.c_str(), style, x, y, size.cx,
                  size.cy, parentWnd, nullptr, nullptr)) {
        std::fprintf(stderr, "tavo: dialog %s: its window could not be made\n",
                     NameOfTemplate(m_lpszTemplateName).c_str());
        return FALSE;
    }
    // A modal dialog stands on top of the program's windows from the start, so that it takes
    // the keyboard as it opens (its first control's focus, its activation as it shows).
    if (modal) modal->Begin(m_hWnd);
    // The same object can be created again after its window is gone, and the font of the earlier
    // round would leak otherwise.
    if (m_hLayoutFont) DeleteObject(m_hLayoutFont);
    m_hLayoutFont = CreateLayoutFont(layout);
    if (!CreateControls(m_hWnd, layout, base, m_hLayoutFont)) {
        // Also takes down the controls that were made before the failing one.
        DestroyWindow();
        return FALSE;
    }
    HWND first = ::GetNextDlgTabItem(m_hWnd, nullptr, FALSE);
    // A TRUE answer asks for the focus to go to the first tab stop; FALSE means that OnInitDialog
    // has set it itself. m_hWnd is read again after the message, because the handler may have
    // destroyed the window.
    if (SendMessage(WM_INITDIALOG, reinterpret_cast<WPARAM>(first), 0) && first && m_hWnd) {
        ::SetFocus(first);
    }
    if (!m_hWnd) return FALSE;  // OnInitDialog ended it
    // A modal dialog is shown even if its layout lacks WS_VISIBLE, since the loop in DoModal would
    // otherwise wait for a window nobody sees.
    if (modal || (layout.style & WS_VISIBLE)) ShowWindow(SW_SHOW);
    return TRUE;
}

BOOL CDialog::Create(UINT idTemplate, CWnd* parent) {
    m_lpszTemplateName = MAKEINTRESOURCE(static_cast<WORD>(idTemplate));
    // A null parent keeps the one given to the constructor.
    if (parent) m_pParentWnd = parent;
    return CreateFromLayout(m_pParentWnd, nullptr);
}

BOOL CDialog::Create(LPCSTR templateName, CWnd* parent) {
    SetLayoutTemplate(templateName, m_lpszTemplateName, m_strTemplateName);
    if (parent) m_pParentWnd = parent;
    return CreateFromLayout(m_pParentWnd, nullptr);
}

// Disables the parent, makes the dialog, runs a message loop until EndDialog or the loss of the
// window, then enables the parent and destroys the window. The object itself stays, so its members
// can be read afterwards. The result is the value given to EndDialog, or -1 when the dialog was
// not made or vanished without one.
INT_PTR CDialog::DoModal() {
    // Once nobody would answer it (a close that cannot be refused came, the program ends, the
    // running close's questions were withdrawn), a dialog is not made: it would end at once,
    // unseen (and a box would tell the log of a question nobody was asked).
    if (!ModalMayShow([this] { return WhatIsShown(); })) return -1;
    CWnd* parent = m_pParentWnd ? m_pParentWnd : AfxGetMainWnd();
    // Disabling a child window would leave the rest of its frame usable, so the top-level window
    // is taken instead.
    if (parent && (parent->GetStyle() & WS_CHILD)) parent = parent->GetTopLevelParent();
    HWND parentWnd = parent ? parent->m_hWnd : nullptr;
    // Remembers whether this call does the disabling. A parent already disabled, for example by an
    // outer modal dialog, must stay so when this one ends.
    bool disabledParent = parentWnd && ::IsWindowEnabled(parentWnd);
    // These are reset before the window is made, because OnInitDialog may already call EndDialog.
    // Resetting them later would lose that result and leave the loop waiting.
    m_bModalEnded = FALSE;
    m_nModalResult = -1;
    m_bInModal = TRUE;
    if (disabledParent) ::EnableWindow(parentWnd, FALSE);
    {
        // On top of every window of the program from its making until its loop ends, with the
        // keyboard.
        ModalWindow modal;
        if (CreateFromLayout(parent, &modal)) {
            // A copy of the handle, since m_hWnd may be cleared when the window is destroyed; the
            // loop has to end in that case too.
            HWND self = m_hWnd;
            RunLoopUntil([&] { return m_bModalEnded || !::IsWindow(self); });
        }
    }
    m_bInModal = FALSE;
    // The parent is enabled before the dialog is hidden, because a disabled window cannot take
    // over the activation.
    if (disabledParent) ::EnableWindow(parentWnd, TRUE);
    // As its window goes, the keyboard passes to what is on top now (the window stack).
    if (m_hWnd) {
        ShowWindow(SW_HIDE);
        DestroyWindow();
    }
    return m_bModalEnded ? m_nModalResult : -1;
}

std::string CDialog::WhatIsShown() const {
    // By its caption, as its player would have seen it (its layout's, before it is made).
    std::string caption;
    // An existing window gives its current caption, which the program may have changed since the
    // layout was read.
    if (m_hWnd) {
        CString text;
        GetWindowText(text);
        caption = text.GetString();
    } else if (DialogLayout layout; const_cast<CDialog*>(this)->GetLayout(layout)) {
        caption = layout.caption;
    }
    if (caption.empty()) return "a dialog without a caption";
    // Captions are held in GBK, while this description is built as UTF-8.
    return "the dialog \"" + tavo::text::GbkToUtf8(caption) + "\"";
}

// Only records the result and raises the flag; the loop in DoModal sees it and does the cleaning
// up, so code after this call still runs with a live window. A dialog outside DoModal is merely
// hidden, and its window lives on until DestroyWindow or the destructor.
void CDialog::EndDialog(int result) {
    m_nModalResult = result;
    m_bModalEnded = TRUE;
    if (!m_bInModal && m_hWnd) ShowWindow(SW_HIDE);
}

// Passes the message on to OnInitDialog, whose answer travels back to CreateFromLayout and decides
// about the focus.
LRESULT CDialog::HandleInitDialog(WPARAM, LPARAM) {
    return OnInitDialog();
}

BOOL CDialog::OnInitDialog() {
    // The first exchange is also what binds the DDX_Control members. An override has to call this
    // base method before it uses them.
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK() {
    if (!UpdateData(TRUE)) return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() {
    // Leaves out UpdateData, so the members keep the values they had before the user's edits.
    EndDialog(IDCANCEL);
}

BOOL CDialog::UpdateData(BOOL saveAndValidate) {
    return ExchangeData(this, saveAndValidate);
}

BOOL CDialog::PreTranslateMessage(MSG* msg) {
    // The base class gets the message first and may destroy the window while handling it, hence
    // the check of m_hWnd before the dialog keys are tried.
    return CWnd::PreTranslateMessage(msg) || (m_hWnd && ::IsDialogMessage(m_hWnd, msg));
}

CWnd* CDialog::GetNextDlgTabItem(CWnd* control, BOOL previous) const {
    return CWnd::FromHandle(
        ::GetNextDlgTabItem(m_hWnd, control ? control->m_hWnd : nullptr, previous));
}

void CDialog::GotoDlgCtrl(CWnd* control) {
    if (!control || !control->m_hWnd) return;
    ::SetFocus(control->m_hWnd);
    // Selects the whole text, in line with what tabbing to the control does.
    if (control->SendMessage(WM_GETDLGCODE) & DLGC_HASSETSEL)
        control->SendMessage(EM_SETSEL, 0, -1);
}

// ---- CFormView --------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CFormView, CScrollView)

CFormView::CFormView(UINT idTemplate)
    : m_lpszTemplateName(MAKEINTRESOURCE(static_cast<WORD>(idTemplate))) {}

CFormView::CFormView(LPCSTR templateName) {
    SetLayoutTemplate(templateName, m_lpszTemplateName, m_strTemplateName);
}

CFormView::~CFormView() {
    if (m_hLayoutFont) DeleteObject(m_hLayoutFont);
}

// The first two parameters, class and caption, are ignored: the window is always of the dialog
// class and has no caption. Of the requested style only visibility and border are kept, while the
// clipping styles come from the layout.
BOOL CFormView::Create(LPCSTR, LPCSTR, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                       CCreateContext* context) {
    RegisterDialogClass();
    DialogLayout layout;
    if (!LoadLayout(m_lpszTemplateName, layout)) return FALSE;
    SIZE base = DialogBaseUnits(layout);
    DWORD viewStyle = WS_CHILD | (style & (WS_VISIBLE | WS_BORDER)) |
                      (layout.style & (WS_CLIPCHILDREN | WS_CLIPSIBLINGS | WS_BORDER));
    // WS_VISIBLE is masked out so that the controls are made in a hidden window; the saved
    // viewStyle decides about showing it below.
    if (!CreateEx(layout.exStyle, kDialogClass, nullptr, viewStyle & ~WS_VISIBLE, rect.left,
                  rect.top, rect.right - rect.left, rect.bottom - rect.top,
                  parent ? parent->m_hWnd : nullptr,
                  reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), context)) {
        return FALSE;
    }
    if (m_hLayoutFont) DeleteObject(m_hLayoutFont);
    m_hLayoutFont = CreateLayoutFont(layout);
    if (!CreateControls(m_hWnd, layout, base, m_hLayoutFont)) {
        DestroyWindow();
        return FALSE;
    }
    // The scroll range is the layout's full size in pixels, so a view smaller than its layout can
    // reach all controls.
    SetScrollSizes(MM_TEXT, LayoutPixels(layout, base));
    // Shown without activation, as a view that appears inside a frame should not take the
    // activation.
    if (viewStyle & WS_VISIBLE) ShowWindow(SW_SHOWNOACTIVATE);
    return TRUE;
}

void CFormView::OnInitialUpdate() {
    // Runs before the base method, so the control members are bound and filled when the scroll
    // view's own first update starts.
    UpdateData(FALSE);
    CScrollView::OnInitialUpdate();
}

BOOL CFormView::UpdateData(BOOL saveAndValidate) {
    return ExchangeData(this, saveAndValidate);
}

BOOL CFormView::PreTranslateMessage(MSG* msg) {
    // As in CDialog, the base class comes first and the handle is checked again before the dialog
    // keys are tried.
    return CScrollView::PreTranslateMessage(msg) || (m_hWnd && ::IsDialogMessage(m_hWnd, msg));
}

// ---- CDialogBar -------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CDialogBar, CControlBar)

CDialogBar::~CDialogBar() {
    // The controls use the font until they are destroyed, so the window has to go first.
    if (m_hWnd) DestroyWindow();
    if (m_hLayoutFont) DeleteObject(m_hLayoutFont);
}

BOOL CDialogBar::Create(CWnd* parent, UINT idTemplate, UINT style, UINT id) {
    return Create(parent, MAKEINTRESOURCE(static_cast<WORD>(idTemplate)), style, id);
}

BOOL CDialogBar::Create(CWnd* parent, LPCSTR templateName, UINT style, UINT id) {
    RegisterDialogClass();
    DialogLayout layout;
    // The parent is required, as its handle is used below; a missing parent fails before the
    // layout is read.
    if (!parent || !LoadLayout(templateName, layout)) return FALSE;
    SIZE base = DialogBaseUnits(layout);
    SIZE size = LayoutPixels(layout, base);
    // Only alignment, borders, tips and fixed size are kept from the caller's style; other bits
    // are dropped silently.
    m_dwStyle = style & (CBRS_ALIGN_ANY | CBRS_BORDER_LEFT | CBRS_BORDER_TOP | CBRS_BORDER_RIGHT |
                         CBRS_BORDER_BOTTOM | CBRS_TOOLTIPS | CBRS_FLYBY | CBRS_SIZE_FIXED);
    // Kept for CalcFixedLayout, which reports it whenever the bar is laid out.
    m_sizeDefault = CSize(size.cx, size.cy);
    DWORD wndStyle = WS_CHILD | WS_VISIBLE | (layout.style & WS_CLIPCHILDREN);  // bars show
    if (!CreateEx(layout.exStyle, kDialogClass, nullptr, wndStyle, 0, 0, size.cx, size.cy,
                  parent->m_hWnd, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), nullptr)) {
        return FALSE;
    }
    // Set before the controls are made, so that a notice sent by a control during its creation
    // already has somewhere to go.
    SetOwner(parent);
    if (m_hLayoutFont) DeleteObject(m_hLayoutFont);
    m_hLayoutFont = CreateLayoutFont(layout);
    if (!CreateControls(m_hWnd, layout, base, m_hLayoutFont)) {
        DestroyWindow();
        return FALSE;
    }
    // A frame places its bars itself and has to be told of the new one. With any other parent the
    // bar stays at 0,0 in its layout size.
    if (auto* frame = DYNAMIC_DOWNCAST(CFrameWnd, parent)) frame->RecalcLayout();
    return TRUE;
}

// Both arguments are ignored: the bar keeps its layout's size whether it lies along a horizontal
// or a vertical edge.
CSize CDialogBar::CalcFixedLayout(BOOL, BOOL) {
    return m_sizeDefault;
}

LRESULT CDialogBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND:
        case WM_NOTIFY: {
            // What the bar does not handle itself is the owner's (the frame's) business.
            LRESULT result = 0;
            // The bar's own message map has the first say. A button whose id has no handler there
            // is passed to the owner with unchanged parameters, so the frame can handle it as if
            // the control were its own.
            if (OnWndMsg(message, wParam, lParam, &result)) return result;
            CWnd* owner = GetOwner();
            return owner ? owner->SendMessage(message, wParam, lParam) : 0;
        }
        default:
            return CControlBar::WindowProc(message, wParam, lParam);
    }
}
