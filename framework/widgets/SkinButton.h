// The push button of the client's panels: flat and owner-drawn, it paints its background, icon
// and caption in colours of its own, lights up while the mouse is over it, shows a grey copy
// of its icon when it has no second icon, and can act as a check box. It is attached to a
// control by subclassing, or created with Create.
#pragma once

#include "platform/ui/mfc.h"

// Results of the setters.
constexpr DWORD SKINBUTTON_OK = 0;
constexpr DWORD SKINBUTTON_NO_ICON_INFO = 1;
constexpr DWORD SKINBUTTON_BAD_INDEX = 3;
constexpr DWORD SKINBUTTON_BAD_SHADE = 5;
constexpr DWORD SKINBUTTON_BAD_PRESSED_STYLE = 6;

// Colour indexes.
constexpr BYTE SKINBUTTON_BK_HOVER = 0;  // background while hovered or pressed
constexpr BYTE SKINBUTTON_FG_HOVER = 1;
constexpr BYTE SKINBUTTON_BK_NORMAL = 2;
constexpr BYTE SKINBUTTON_FG_NORMAL = 3;
constexpr BYTE SKINBUTTON_BK_FOCUS = 4;
constexpr BYTE SKINBUTTON_FG_FOCUS = 5;
constexpr int SKINBUTTON_COLORS = 6;

// The second icon of SetIconResource / SetIcon that asks for a grey copy of the first.
constexpr UINT SKINBUTTON_GREY_ICON = static_cast<UINT>(-2);

class CSkinButton : public CButton {
    DECLARE_DYNAMIC(CSkinButton)
public:
    CSkinButton();
    ~CSkinButton() override;

    // Creates the button and sets it up as subclassing does.
    BOOL Create(LPCSTR caption, DWORD style, const RECT& rect, CWnd* parent, UINT id);

    // --- Virtual operations, in slot order ---
    void DrawItem(LPDRAWITEMSTRUCT dis) override;
    virtual DWORD DrawBackground(CDC* dc, const RECT* r);
    virtual DWORD DrawBorder(CDC* dc, const RECT* r);
    virtual void DrawIcon(CDC* dc, BOOL hasCaption, const RECT* item, RECT* caption, BOOL pressed,
                          BOOL disabled);
    virtual void DrawBitmap(CDC* dc, BOOL hasCaption, const RECT* item, RECT* caption, BOOL pressed,
                            BOOL disabled);
    virtual void DrawCaption(CDC* dc, const char* caption, const RECT* item, RECT* captionRect,
                             BOOL pressed, BOOL disabled);

    DWORD SetDefaultColors(BOOL repaint = TRUE);
    DWORD SetColor(BYTE index, COLORREF color, BOOL repaint = TRUE);
    DWORD GetColor(BYTE index, COLORREF* color) const;
    DWORD OffsetColor(BYTE index, short shade, BOOL repaint = TRUE);
    DWORD SetPressedStyle(BYTE style, BOOL repaint = TRUE);
    DWORD SetCheck(int check, BOOL repaint = TRUE);
    int GetCheck() const { return m_nCheck; }
    DWORD SetIconResource(UINT in, UINT out);
    DWORD SetIcon(HICON in, HICON out);
    DWORD SetTooltipText(const char* text, BOOL activate = TRUE);
    DWORD SetUrl(const char* url);

    BOOL IsHovering() const { return m_bHover; }
    BOOL IsCheckBox() const { return m_bCheckBox; }
    BOOL IsDefault() const { return m_bDefault; }
    HICON GetIconIn() const { return m_icons[0].icon; }
    HICON GetIconOut() const { return m_icons[1].icon; }
    CToolTipCtrl* GetTooltip() const { return m_pTooltip; }

    // A grey copy of an icon (a new icon; null on failure).
    static HICON CreateGreyIcon(HICON icon);

    BOOL PreTranslateMessage(MSG* msg) override;
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

protected:
    struct IconSlot {
        HICON icon = nullptr;
        int width = 0;
        int height = 0;
    };

    void PreSubclassWindow() override;
    void Setup();
    void CancelHover();
    void FreeIcons();
    void Repaint();
    // The rectangle of the image of width w and height h in the item (see DrawIcon).
    void PlaceImage(BOOL hasCaption, const RECT* item, RECT* caption, int w, int h, BOOL pressed,
                    RECT* image) const;
    void CreateTooltip();

    int m_nMarginX = 3;
    int m_nMarginY = 3;
    int m_nPressedX = 1;
    int m_nPressedY = 1;
    BOOL m_bFlat = TRUE;
    BOOL m_bHover = FALSE;
    BOOL m_bPressed = FALSE;
    BOOL m_bFocused = FALSE;
    BOOL m_bDisabled = FALSE;
    BOOL m_bDefault = FALSE;
    BOOL m_bCheckBox = FALSE;
    int m_nAlign = 0;  // image to the left of the caption
    BOOL m_bDrawBorder = TRUE;
    COLORREF m_colors[SKINBUTTON_COLORS] = {};
    CToolTipCtrl* m_pTooltip = nullptr;
    int m_nCheck = 0;
    UINT m_nType = 0;
    char m_szUrl[260] = {};
    IconSlot m_icons[2];
    BOOL m_bSetUp = FALSE;

    afx_msg void OnMouseMove(UINT flags, CPoint pt);
    afx_msg void OnMouseLeave();
    afx_msg void OnKillFocus(CWnd* newWnd);
    afx_msg void OnCancelMode();
    afx_msg void OnActivate(UINT state, CWnd* other, BOOL minimized);
    afx_msg void OnEnable(BOOL enable);
    afx_msg UINT OnGetDlgCode();
    afx_msg void OnSysColorChange();
    afx_msg HBRUSH CtlColor(CDC* dc, UINT ctlColor);
    afx_msg LRESULT OnSetStyle(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnSetCheck(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnGetCheck(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()
};
