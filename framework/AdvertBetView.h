// The advert panel of the main frame: a strip of two tabs on top and, below it, either the
// platform's advert page in an embedded browser ("Lanmoor") or the score board ("战绩榜"), a
// list of the players at the table with their result per hand and their running total. The
// panel starts on the score board and, while the table is open, turns to the advert page by
// itself after a while when the mouse is not over it; moving the mouse over a tab selects it.
// The frame creates it from its run-time class; the game layer derives its own panel from it.
#pragma once

#include <vector>

#include "framework/GameFormView.h"
#include "framework/web/LinkHtmlCtrl.h"
#include "framework/widgets/ColumnListCtrl.h"

// The panel's layout (static control 135 marks the browser's place) and its parts.
constexpr UINT IDD_ADVERT_PANEL = 132;
constexpr UINT IDC_ADVERT_BROWSER = 135;
constexpr UINT IDC_SCORE_LIST = 1;
constexpr UINT_PTR IDT_ADVERT_RETURN = 1;
constexpr int ADVERT_TAB_PAGE = 0;
constexpr int ADVERT_TAB_SCORES = 1;
constexpr COLORREF ADVERT_STRIP_COLOR = 0x293E08;
// Offsets of the per-chair amounts of a hand's result block (four int32 each).
constexpr int RESULT_SCORE_CHANGES = 288;
constexpr int RESULT_SILVER_CHANGES = 320;
constexpr int ADVERT_CHAIRS = 4;

class CAdvertBetView : public CGameFormView {
    DECLARE_DYNCREATE(CAdvertBetView)
public:
    CAdvertBetView();
    ~CAdvertBetView() override;

    // WM_GAME_TABLE_ENTERED for the panel: wParam is the advert address as a text made with
    // new char[], which the panel frees. Posts it and frees the text when the post fails;
    // FALSE then. A null address posts none (wParam 0): the panel sets up its list but does not
    // navigate, its caller navigates its browser later.
    static BOOL PostTableEntered(CWnd* panel, const char* advertUrl);

    // --- Hooks, in slot order ---
    virtual void DrawTabs(CDC* pDC);
    virtual void AddTab(const char* caption);
    virtual int HitTestTab(int x, int y);
    virtual void SetTabHeight(int height);
    virtual void CreateTabs();
    virtual void ResetScores();
    // One hand's result block of length bytes (the game's end-of-hand notification).
    virtual void AddRoundResult(const void* block, int length);
    virtual void AddPlayerRow(const PlayerRecord* player);
    virtual void RemovePlayerRow(const PlayerRecord* player);
    virtual void ReloadPlayers();

    void OnInitialUpdate() override;
    void OnDraw(CDC* pDC) override;

    int GetCurrentTab() const { return m_nCurrentTab; }
    int GetTabHeight() const { return m_nTabHeight; }
    int GetTabCount() const { return static_cast<int>(m_tabCaptions.size()); }
    int GetTabWidth(int tab) const { return m_tabWidths[static_cast<std::size_t>(tab)]; }
    const CString& GetTabCaption(int tab) const {
        return m_tabCaptions[static_cast<std::size_t>(tab)];
    }
    int GetAdvertSeconds() const { return m_nAdvertSeconds; }
    int GetReturnsLeft() const { return m_nReturnsLeft; }
    int GetTotal(int chair) const { return m_totals[chair]; }
    int GetHandCount() const { return static_cast<int>(m_history.size()); }
    COLORREF GetSelectedColor() const { return m_crSelected; }
    COLORREF GetUnselectedColor() const { return m_crUnselected; }
    CColumnListCtrl& GetScoreList() { return m_list; }
    CAdvertHtmlCtrl& GetBrowser() { return m_browser; }
    // The advert page has loaded: a return to it that was due while it loaded happens now.
    void OnAdvertLoaded();

protected:
    struct HandRecord {
        int hand;
        int amounts[ADVERT_CHAIRS];
    };

    // The x of each tab's left edge, as DrawTabs and HitTestTab walk them.
    std::vector<int> TabPositions() const;
    // The browser on the advert tab, the score list on the other.
    void ShowCurrentChild();
    // The browser and the score list fill the panel of that client size below the tab strip.
    void LayOutChildren(int cx, int cy);
    // The automatic return to the advert page, when its page has loaded and the mouse is
    // elsewhere; whether it happened.
    bool ReturnToAdvert();

    CColumnListCtrl m_list;
    CAdvertHtmlCtrl m_browser;
    int m_nCurrentTab = ADVERT_TAB_SCORES;
    CImageList m_rowImages;
    int m_nAdvertSeconds = 10;
    int m_nReturnsLeft = 3;
    // The return timer ran out before the advert page had loaded.
    bool m_bReturnDue = false;
    int m_totals[ADVERT_CHAIRS] = {};
    std::vector<HandRecord> m_history;
    int m_nHandColumnWidth = 75;
    int m_nTabHeight = 20;
    CFont m_boldFont;
    CFont m_normalFont;
    COLORREF m_crSelected = 0;
    COLORREF m_crUnselected = 0;
    std::vector<int> m_tabWidths;
    std::vector<CString> m_tabCaptions;
    CBitmap m_stripBitmap;

    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg LRESULT OnGameEntered(WPARAM wParam, LPARAM lParam);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnMouseMove(UINT flags, CPoint pt);
    afx_msg void OnTimer(UINT_PTR id);
    DECLARE_MESSAGE_MAP()
};
