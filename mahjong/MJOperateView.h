// The operate pane: the top row of the main frame's side column, four buttons (the rules page,
// the game settings, a spare button and leaving the table) on a tiled skin background.
#pragma once

#include "framework/GameFormView.h"

constexpr UINT IDD_MJ_OPERATE_VIEW = 139;
constexpr UINT IDC_OPERATE_RULES = 1001;
constexpr UINT IDC_OPERATE_SETTINGS = 1002;
constexpr UINT IDC_OPERATE_SPARE = 1003;
constexpr UINT IDC_OPERATE_CLOSE = 1004;

class CMJOperateView : public CGameFormView {
    DECLARE_DYNCREATE(CMJOperateView)
public:
    CMJOperateView();
    ~CMJOperateView() override;

    void DoDataExchange(CDataExchange* dx) override;
    void OnInitialUpdate() override;
    // The skin's background bitmap and button size.
    virtual void LoadBackground();
    virtual void Layout(int cx, int cy);

    int GetButtonWidth() const { return m_nButtonWidth; }
    int GetButtonHeight() const { return m_nButtonHeight; }

protected:
    CButton m_rules;
    CButton m_settings;
    CButton m_spare;
    CButton m_close;
    HBITMAP m_hBackground = nullptr;
    int m_nButtonWidth = 50;
    int m_nButtonHeight = 36;

    afx_msg LRESULT OnGameEntered(WPARAM wParam, LPARAM lParam);
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnRulesButton();
    afx_msg void OnSettingsButton();
    afx_msg void OnSpareButton();
    afx_msg void OnCloseButton();
    DECLARE_MESSAGE_MAP()
};
