// Windows built from dialog layouts (res/dialog/<id>.dlg): modal and modeless dialogs, form
// views and dialog bars, with the keyboard of dialogs (Enter presses the default button,
// Escape cancels, Tab moves between the controls) and data exchange with their controls.
//
// A layout that cannot be found or read makes the creation fail (FALSE; -1 from DoModal) with
// a log line that names the layout and the fault.
#pragma once

#include <string>

#include "platform/ui/afxctl.h"
#include "platform/ui/afxwin.h"

namespace tavo::ui {
struct DialogLayout;
class ModalWindow;
}  // namespace tavo::ui

// The Win32 calls on the controls of a dialog (any window with child controls).
BOOL SetDlgItemTextA(HWND dlg, int id, LPCSTR text);
inline BOOL SetDlgItemText(HWND dlg, int id, LPCSTR text) {
    return SetDlgItemTextA(dlg, id, text);
}
UINT GetDlgItemTextA(HWND dlg, int id, LPSTR buffer, int size);
inline UINT GetDlgItemText(HWND dlg, int id, LPSTR buffer, int size) {
    return GetDlgItemTextA(dlg, id, buffer, size);
}
// The text of a dialog's control into a string; its length.
int GetDlgItemTextString(HWND dlg, int id, CString& text);
LRESULT SendDlgItemMessageA(HWND dlg, int id, UINT message, WPARAM wParam, LPARAM lParam);
inline LRESULT SendDlgItemMessage(HWND dlg, int id, UINT message, WPARAM wParam, LPARAM lParam) {
    return SendDlgItemMessageA(dlg, id, message, wParam, lParam);
}
// The next (or previous) control with WS_TABSTOP that is visible and enabled, after `control`
// in the controls' order, wrapping round; the first one for a null control.
HWND GetNextDlgTabItem(HWND dlg, HWND control, BOOL previous);
// Handles the dialog keys of a message meant for the dialog or one of its controls: TRUE when
// the message was used up.
BOOL IsDialogMessageA(HWND dlg, LPMSG msg);
inline BOOL IsDialogMessage(HWND dlg, LPMSG msg) {
    return IsDialogMessageA(dlg, msg);
}

// DoDataExchange's context: which window's controls, and the direction.
class CDataExchange {
public:
    CDataExchange(CWnd* dlgWnd, BOOL saveAndValidate)
        : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dlgWnd) {}
    BOOL m_bSaveAndValidate;
    CWnd* m_pDlgWnd;
};

// Binds `control` to the dialog's control `id` (subclassing it) the first time.
void DDX_Control(CDataExchange* dx, int id, CWnd& control);

class CDialog : public CWnd {
    DECLARE_DYNAMIC(CDialog)
public:
    CDialog();
    explicit CDialog(UINT idTemplate, CWnd* parent = nullptr);
    explicit CDialog(LPCSTR templateName, CWnd* parent = nullptr);
    ~CDialog() override;

    // Runs the dialog until EndDialog; returns its result (-1 when it could not be made). The
    // parent (or the main window) is disabled meanwhile.
    virtual INT_PTR DoModal();
    // Modeless: the window with its controls, shown when the layout has WS_VISIBLE.
    BOOL Create(UINT idTemplate, CWnd* parent = nullptr);
    BOOL Create(LPCSTR templateName, CWnd* parent = nullptr);
    void EndDialog(int result);

    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    virtual void DoDataExchange(CDataExchange* dx) { (void)dx; }
    BOOL UpdateData(BOOL saveAndValidate = TRUE);
    BOOL PreTranslateMessage(MSG* msg) override;

    void SetDlgItemText(int id, LPCSTR text) { ::SetDlgItemText(m_hWnd, id, text); }
    int GetDlgItemText(int id, LPSTR buffer, int size) const {
        return static_cast<int>(::GetDlgItemText(m_hWnd, id, buffer, size));
    }
    int GetDlgItemText(int id, CString& text) const {
        return ::GetDlgItemTextString(m_hWnd, id, text);
    }
    LRESULT SendDlgItemMessage(int id, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
        return ::SendDlgItemMessage(m_hWnd, id, message, wParam, lParam);
    }
    CWnd* GetNextDlgTabItem(CWnd* control, BOOL previous = FALSE) const;
    void GotoDlgCtrl(CWnd* control);

    afx_msg LRESULT HandleInitDialog(WPARAM wParam, LPARAM lParam);

protected:
    LPCSTR m_lpszTemplateName = nullptr;  // MAKEINTRESOURCE(id) or a name (copied)
    CString m_strTemplateName;
    CWnd* m_pParentWnd = nullptr;
    int m_nModalResult = -1;
    BOOL m_bModalEnded = FALSE;
    BOOL m_bInModal = FALSE;
    HFONT m_hLayoutFont = nullptr;  // the layout's font, owned
    // The window and its controls; modal: the loop that will run for it (nullptr: modeless).
    BOOL CreateFromLayout(CWnd* parent, tavo::ui::ModalWindow* modal);
    // The layout the window is made from: the template's (a dialog made in code gives its own).
    virtual bool GetLayout(tavo::ui::DialogLayout& layout);
    // What the dialog is, for the line of the terminal that says it was not shown (UTF-8): by
    // default its caption ('the dialog "CAPTION"'); a class names its dialogs otherwise where
    // the caption does not say what they are (a message box: its text).
    virtual std::string WhatIsShown() const;
    DECLARE_MESSAGE_MAP()
};

class CFormView : public CScrollView {
    DECLARE_DYNAMIC(CFormView)
public:
    explicit CFormView(UINT idTemplate);
    explicit CFormView(LPCSTR templateName);
    ~CFormView() override;

    // The view's window is the layout (as a child of the parent) with its controls.
    BOOL Create(LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent,
                UINT id, CCreateContext* context = nullptr) override;
    void OnInitialUpdate() override;  // UpdateData(FALSE), then the view's
    void OnDraw(CDC* dc) override { (void)dc; }
    BOOL PreTranslateMessage(MSG* msg) override;
    virtual void DoDataExchange(CDataExchange* dx) { (void)dx; }
    BOOL UpdateData(BOOL saveAndValidate = TRUE);

    void SetDlgItemText(int id, LPCSTR text) { ::SetDlgItemText(m_hWnd, id, text); }
    int GetDlgItemText(int id, CString& text) const {
        return ::GetDlgItemTextString(m_hWnd, id, text);
    }
    LRESULT SendDlgItemMessage(int id, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
        return ::SendDlgItemMessage(m_hWnd, id, message, wParam, lParam);
    }

protected:
    LPCSTR m_lpszTemplateName = nullptr;
    CString m_strTemplateName;
    HFONT m_hLayoutFont = nullptr;
};

class CDialogBar : public CControlBar {
    DECLARE_DYNAMIC(CDialogBar)
public:
    CDialogBar() = default;
    ~CDialogBar() override;
    // A bar of the layout's size on the parent frame's edge given by `style` (CBRS_TOP, ...);
    // its controls' commands go to the frame.
    BOOL Create(CWnd* parent, UINT idTemplate, UINT style, UINT id);
    BOOL Create(CWnd* parent, LPCSTR templateName, UINT style, UINT id);
    CSize CalcFixedLayout(BOOL stretch, BOOL horizontal) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    CSize m_sizeDefault;

protected:
    HFONT m_hLayoutFont = nullptr;
};
