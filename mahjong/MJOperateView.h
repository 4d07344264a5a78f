// The operate pane: the top row of the main frame's side column, four buttons (the rules page,
// the game settings, a spare button and leaving the table) on a tiled skin background.
//
// The buttons' faces were the skin library's to draw; ours draws none, so the buttons are
// owner-drawn here: the skin's dialog picture ("CommDlgBK") stretched over the face, a raised
// or pressed edge and the caption of the layout in white. The pane's pictures take the colours
// of the table style shown, as the other side panes.
#pragma once

#include "framework/GameFormView.h"

constexpr UINT IDD_MJ_OPERATE_VIEW = 139;
constexpr UINT IDC_OPERATE_RULES = 1001;
constexpr UINT IDC_OPERATE_SETTINGS = 1002;
constexpr UINT IDC_OPERATE_SPARE = 1003;
constexpr UINT IDC_OPERATE_CLOSE = 1004;
// The button size until the skin gives one, and whenever it gives none.
constexpr int OPERATE_BUTTON_WIDTH = 50;
constexpr int OPERATE_BUTTON_HEIGHT = 36;
// The least gap between the buttons and beside them: a narrower pane narrows the buttons.
constexpr int OPERATE_BUTTON_LEAST_GAP = 2;

// A button of the pane, drawn with a face picture of the skin.
class COperateButton : public CButton {
public:
    void DrawItem(LPDRAWITEMSTRUCT dis) override;
    // The face picture (the skin library's, not owned); null: a plain face.
    void SetFace(HBITMAP face) { m_hFace = face; }
    HBITMAP GetFace() const { return m_hFace; }

protected:
    void PreSubclassWindow() override;
    HBITMAP m_hFace = nullptr;
};

class CMJOperateView : public CGameFormView {
    DECLARE_DYNCREATE(CMJOperateView)
public:
    CMJOperateView();
    ~CMJOperateView() override;

    void DoDataExchange(CDataExchange* dx) override;
    void OnInitialUpdate() override;
    // The skin's background bitmap and button face, in the colours of the table style shown
    // (SidePanels.h), and the skin's button size; a size the skin does not give (0 or less)
    // keeps the default 50 x 36 (logged). Called again when the skin or the style changes.
    virtual void LoadBackground();
    virtual void Layout(int cx, int cy);

    int GetButtonWidth() const { return m_nButtonWidth; }
    int GetButtonHeight() const { return m_nButtonHeight; }
    HBITMAP GetBackground() const { return m_hBackground; }
    COperateButton& Button(UINT id);

protected:
    COperateButton m_rules;
    COperateButton m_settings;
    COperateButton m_spare;
    COperateButton m_close;
    HBITMAP m_hBackground = nullptr;  // owned, as the buttons' face
    HBITMAP m_hFace = nullptr;
    int m_nButtonWidth = OPERATE_BUTTON_WIDTH;
    int m_nButtonHeight = OPERATE_BUTTON_HEIGHT;

    afx_msg LRESULT OnGameEntered(WPARAM wParam, LPARAM lParam);
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnRulesButton();
    afx_msg void OnSettingsButton();
    afx_msg void OnSpareButton();
    afx_msg void OnCloseButton();
    DECLARE_MESSAGE_MAP()
};
