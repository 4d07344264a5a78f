// The popup that asks the player whether a looker may see the own tiles: it slides in at the
// bottom right of the main window with the looker's portrait and name and two link-style
// answers, "同意" and "拒绝". The answer goes back to the player view as WM_GAME_KANPAI_ANSWER.
#pragma once

#include "framework/widgets/HyperlinkLabel.h"
#include "framework/widgets/SlidePopupDlg.h"

// The popup's layout, its controls and the default portrait.
constexpr UINT IDD_SEE_TILES_REQUEST = 148;
constexpr UINT IDC_SEE_TILES_NAME = 1015;
constexpr UINT IDC_SEE_TILES_PORTRAIT = 1016;
constexpr UINT IDC_SEE_TILES_ALLOW = 1017;
constexpr UINT IDC_SEE_TILES_REFUSE = 1018;
constexpr UINT IDB_DEFAULT_PORTRAIT = 162;
constexpr int SEE_TILES_SECONDS = 30;
constexpr COLORREF SEE_TILES_COLOR = 0x808000;

class CSeeCardsRequestDlg : public CSlidePopupDlg {
    DECLARE_DYNAMIC(CSeeCardsRequestDlg)
public:
    explicit CSeeCardsRequestDlg(CWnd* owner);
    ~CSeeCardsRequestDlg() override;

    // Opens the popup for a looker's request at the bottom right of the main window; null when
    // it could not be shown.
    static CSeeCardsRequestDlg* Show(CWnd* owner, int askerUserId);

    void SetAsker(int userId) { m_nAsker = userId; }
    int GetAsker() const { return m_nAsker; }
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;

    CHyperlinkLabel& NameLabel() { return m_name; }
    CHyperlinkLabel& AllowLabel() { return m_allow; }
    CHyperlinkLabel& RefuseLabel() { return m_refuse; }
    // The picture shown in the portrait control.
    HBITMAP GetShownPortrait() const;
    HBITMAP GetDefaultPortrait() const { return static_cast<HBITMAP>(m_defaultPortrait.m_hObject); }

protected:
    void Answer(int allow);

    HWND m_hOwner;
    CBitmap m_defaultPortrait;
    HBITMAP m_hPortrait = nullptr;  // the asker's portrait file, owned
    int m_nAsker = 0;
    BOOL m_bAnswered = FALSE;
    CHyperlinkLabel m_name;
    CHyperlinkLabel m_allow;
    CHyperlinkLabel m_refuse;

    afx_msg void OnAllow();
    afx_msg void OnRefuse();
    DECLARE_MESSAGE_MAP()
};
