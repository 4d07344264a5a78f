// A static text control of a dialog made to look like a link: drawn in a link colour, in a
// hover colour while the pointer is over it, with a hand cursor and a tooltip; a click reaches
// the dialog as a command (the label carries SS_NOTIFY). Attached by subclassing
// (DDX_Control); all its setup happens then.
#pragma once

#include "platform/ui/mfc.h"

class CHyperlinkLabel : public CStatic {
    DECLARE_DYNAMIC(CHyperlinkLabel)
public:
    CHyperlinkLabel();
    ~CHyperlinkLabel() override;

    // hover 0xFFFFFFFF: the system highlight colour.
    void SetColors(COLORREF link, COLORREF visited, COLORREF hover);
    // The cursor over the label; none: the label sets no cursor.
    void SetCursor(HCURSOR cursor);
    HCURSOR GetCursor() const { return m_hCursor; }
    BOOL IsHovering() const { return m_bHover; }
    const CString& GetTipText() const { return m_strText; }
    COLORREF GetLinkColor() const { return m_crLink; }
    COLORREF GetHoverColor() const { return m_crHover; }
    CToolTipCtrl& GetTooltip() { return m_tooltip; }

    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    void PreSubclassWindow() override;
    // The hand cursor of the label (see the implementation); none when it cannot be had.
    void LoadHandCursor();

    COLORREF m_crLink = 0xEE0000;
    COLORREF m_crVisited = 0x8B1A55;  // kept with the others; a label is never visited
    COLORREF m_crHover;
    BOOL m_bHover = FALSE;
    CString m_strText;
    CFont m_font;
    HCURSOR m_hCursor = nullptr;
    BOOL m_bOwnCursor = FALSE;
    CToolTipCtrl m_tooltip;

    afx_msg HBRUSH CtlColor(CDC* dc, UINT ctlColor);
    afx_msg BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
    afx_msg void OnMouseMove(UINT flags, CPoint pt);
    DECLARE_MESSAGE_MAP()
};
