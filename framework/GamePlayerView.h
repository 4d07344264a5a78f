// The side panel that lists the people at the table (a form view whose client area is one
// report list): the seated players and the lookers, one row each with portrait, name, silver,
// level, score and, for a looker, the player watched. A click quotes a name into the chat
// input, a double click asks the hall for the player's details, a right click opens a menu
// with the details, the figures and the call command. The notification handler and the hall
// link reach it through the frame; the game's player view derives from it. Rows carry their
// user id as item data and are found by it; cells are found by column name.
#pragma once

#include <set>
#include <vector>

#include "framework/GameFormView.h"
#include "framework/widgets/ColumnListCtrl.h"

class COwnerDrawMenu;
class CSlidePopupDlg;

// See-tiles request popups up at once. They stand on one another at the same place, so the
// player answers one after the other; a few cover the lookers who ask at the same time.
constexpr int SEE_TILES_MOST_POPUPS = 3;

// The list's control id, the context menu and its commands.
constexpr UINT IDC_PLAYER_LIST = 1;
constexpr UINT IDR_PLAYER_MENU = 130;
constexpr UINT ID_PLAYER_QUOTE = 1900;
constexpr UINT ID_PLAYER_DETAILS = 1901;
constexpr UINT ID_PLAYER_LEVEL = 1902;
constexpr UINT ID_PLAYER_SCORE = 1903;
constexpr UINT ID_PLAYER_SILVER = 1904;
constexpr UINT ID_PLAYER_CALL = 1905;
constexpr UINT ID_PLAYER_SEE_TILES = 1906;
// The columns by room.
extern const char kSilverRoomColumns[];
extern const char kScoreRoomColumns[];

class CGamePlayerView : public CGameFormView {
    DECLARE_DYNAMIC(CGamePlayerView)
public:
    explicit CGamePlayerView(UINT idTemplate);
    ~CGamePlayerView() override;

    // --- Virtual operations, in slot order ---
    virtual void AddLooker(PlayerRecord* player);
    // Removes the looker's row; the application's record is cleared in every case.
    virtual void RemoveLooker(PlayerRecord* player);
    // The game's end-of-hand block (length bytes): level, score and silver of each chair.
    virtual void UpdateScoresFromResult(void* result, int length);
    virtual void AddPlayer(PlayerRecord* player);
    virtual void RemovePlayer(PlayerRecord* player);
    // The score notification's body, its counts already checked by the notification handler.
    virtual void UpdatePlayerScores(void* scoreBody);
    virtual void ReloadPlayers();
    virtual void CreateListFont();
    virtual void QuotePlayerName(int row);
    virtual void ShowPlayerDetails(int row);
    virtual void FillContextMenu(int row, const POINT* screenPoint);
    virtual void FillGameContextMenu(int row, COwnerDrawMenu* menu);
    virtual BOOL CreateListCtrl();
    virtual void SetupColumns();

    // Writes, in every looker's row, the name of the player now seated at the watched chair.
    void ShowWatchedPlayers();
    BOOL IsAllowedLooker(int userId) const { return m_allowedLookers.count(userId) != 0; }
    void EnableRelationColors(BOOL on) { m_bRelationColors = on; }
    // Opens the see-tiles request popup for a looker's request: one popup per asker at a time
    // and at most SEE_TILES_MOST_POPUPS at once; an ask beyond that is left unanswered, as a
    // popup that runs out its time, with a log line.
    void ShowSeeCardsRequest(int askerUserId);
    // The latest popup of the kind (its layout id) shown for the user, while it is up; or null.
    CSlidePopupDlg* GetPopup(UINT kind, int userId) const;

    void OnInitialUpdate() override;

    CColumnListCtrl& GetList() { return m_list; }
    int GetSelectedRow() const { return m_nSelectedRow; }
    int GetSelectedUserId() const { return m_nSelectedUserId; }
    COLORREF GetFriendColor() const { return m_crFriend; }
    COLORREF GetKnownColor() const { return m_crKnown; }
    COLORREF GetUnwelcomeColor() const { return m_crUnwelcome; }
    BOOL IsRelationColoring() const { return m_bRelationColors; }
    CFont* GetListFont() { return &m_font; }
    CFont* GetBoldListFont() { return &m_boldFont; }

protected:
    // Writes text into the row's cell of the named column (nothing when there is none).
    void SetCell(int row, const char* column, const char* text);
    // The row's cell of the named column ("" when there is none).
    CString GetCell(int row, const char* column);
    // Shows the record's level name, score and silver in the row of its user.
    void ShowFigures(const PlayerRecord* player);
    // The list fills the view's client area and its columns fit its width.
    void LayOutList();
    // Whether a popup of the kind (its layout id) may open for the user: none of that kind
    // still waits for the user's answer (up and neither answered nor past its time), and fewer
    // than `most` of that kind are up, sinking ones included. When not, a log line names the
    // request (`what`) and the user. Each ask the server pushes would otherwise open one more
    // window.
    BOOL MayShowPopup(UINT kind, int userId, int most, const char* what);
    // A popup this view showed for the user: a window of the desktop, which nothing else takes
    // down with the table, so the view destroys it when it goes while the popup is still up.
    void KeepPopup(CSlidePopupDlg* popup, UINT kind, int userId);

    COLORREF m_crKnown = 10715996;
    COLORREF m_crFriend = 8421440;
    COLORREF m_crUnwelcome = 3158064;
    BOOL m_bRelationColors = FALSE;
    CFont m_font;
    CFont m_boldFont;
    int m_nSelectedRow = 0;
    int m_nSelectedUserId = 0;
    CColumnListCtrl m_list;
    // Lookers allowed to see the own tiles; the game's player view fills it.
    std::set<int> m_allowedLookers;
    // The popups kept; a popup frees itself when it has sunk, so an entry may name a window
    // that is gone.
    struct KeptPopup {
        HWND hwnd;
        UINT kind;  // the popup's layout id
        int userId;
    };
    std::vector<KeptPopup> m_popups;

    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnDestroy();
    afx_msg void OnContextMenu(CWnd* wnd, CPoint pt);
    afx_msg LRESULT OnGameEntered(WPARAM wParam, LPARAM lParam);
    afx_msg void OnCustomDraw(NMHDR* header, LRESULT* result);
    afx_msg void OnListClick(NMHDR* header, LRESULT* result);
    afx_msg void OnListDoubleClick(NMHDR* header, LRESULT* result);
    afx_msg void OnQuoteCommand();
    afx_msg void OnDetailsCommand();
    afx_msg void OnCallCommand();
    DECLARE_MESSAGE_MAP()
};
