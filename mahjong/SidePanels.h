// This game's side panes and service objects: the advert and score-board pane, the chat panel
// with its limited input and speech bubbles, the player list with the leave vote, the seat
// panel's final class (SeatPanel.h) and the skin manager.
#pragma once

#include "framework/AdvertBetView.h"
#include "framework/skin/GameSkinManager.h"
#include "mahjong/LeaveVote.h"
#include "mahjong/MJChatViews.h"
#include "mahjong/MJPlayerView.h"

// The score board keeps the last 100 hands of each chair, and shows at most that many.
constexpr int SCORE_RING_HANDS = 100;
// Colours of the tab strip.
constexpr COLORREF SCORE_TAB_CURRENT = 0x5f872f;
constexpr COLORREF SCORE_TAB_OTHER = 0x3a5518;
constexpr COLORREF SCORE_STRIP_COLOR = 0x507226;
// The background of this game's lists and chat log.
constexpr COLORREF SIDE_PANEL_BACK = 0xfffff0;
// The mean colours of the skin's pictures of the operate pane's background, its buttons' face
// and the splitter bars, as the green skin has them.
constexpr COLORREF OPERATE_PANE_MEAN = 0xe2ece2;
constexpr COLORREF OPERATE_FACE_MEAN = 0x385223;
constexpr COLORREF SPLITTER_BAR_MEAN = 0x567c40;

// The side panes' colours in a table style: the green ones above in "Classic" (and any style
// without colours of its own), red ones in "Crimson". The last three are the mean colours the
// skin's pictures of the operate pane and the splitter bars are drawn in (StylePicture).
struct SidePaneColors {
    COLORREF tabCurrent;
    COLORREF tabOther;
    COLORREF strip;
    COLORREF back;
    COLORREF operatePane;
    COLORREF operateFace;
    COLORREF splitterBar;
};
SidePaneColors GetSidePaneColors(const char* style);
// The colours of the table style the table shows now.
SidePaneColors GetSidePaneColors();
// Gives the side panes (score board, player list, chat log) the colours of the table style
// shown now and repaints them: at their making and whenever the table changes its style.
void FollowTableStyle();
// A skin's picture in a table style's colour: every pixel moved by the difference between the
// picture's mean colour and `mean` (each channel kept within 0..255), so that its texture and
// shading stay. A new bitmap, the caller's to delete; null when the picture cannot be read.
HBITMAP StylePicture(HBITMAP picture, COLORREF mean);
// The mean colour of a picture (black when it cannot be read).
COLORREF MeanColour(HBITMAP picture);
// The chat input: typed bytes, and the bytes of a speech bubble's buffer.
constexpr int CHAT_INPUT_LIMIT = 42;
constexpr int BUBBLE_TEXT_BUFFER = 64;

// Cuts the text of an edit box or combo box back to its longest prefix of at most maxBytes GBK
// bytes, the caret after it (the toolkit's boxes limit characters, the client limits bytes).
void LimitBoxTextBytes(CWnd* box, int maxBytes);

class CAdvertBetViewEx : public CAdvertBetView {
    DECLARE_DYNCREATE(CAdvertBetViewEx)
public:
    CAdvertBetViewEx();
    ~CAdvertBetViewEx() override;

    void OnInitialUpdate() override;
    void OnDraw(CDC* dc) override;
    void DrawTabs(CDC* dc) override;
    void AddTab(const char* caption) override;
    int HitTestTab(int x, int y) override;
    void CreateTabs() override;
    void ResetScores() override;
    // One hand's result block (the game's end-of-hand record), at the hand number of the game
    // record; a hand number below 1 changes nothing.
    void AddRoundResult(const void* block, int length) override;

    // The score of a chair in the ring, by hand number (0 for a chair outside the table).
    int GetRingScore(int chair, int hand) const;
    // Ring index of a hand number: (hand - 1) mod 100, never negative.
    static int RingIndex(int hand);

protected:
    // Inserts the column of a hand at position 2 with each chair's score of it; the oldest
    // column goes when the board would show more than SCORE_RING_HANDS hands.
    void InsertHandColumn(int hand, int column);
    // Writes each chair's total into column 1 of its player's row.
    void ShowTotals();
    // Narrows the board's columns in proportion (none below kBoardLeastWidth) when they are
    // wider together than the list, so that none is cut at the pane's edge while they fit.
    void FitBoardColumns();
    static constexpr int kBoardNameWidth = 100;  // the widths the board's columns are made with
    static constexpr int kBoardTotalWidth = 75;
    static constexpr int kBoardLeastWidth = 36;

    int m_ring[4][SCORE_RING_HANDS] = {};

    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    // wParam: the advert address (new char[]), freed here.
    afx_msg LRESULT OnGameEntered(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()
};

class CChatView : public CMJGameChatView {
    DECLARE_DYNCREATE(CChatView)
public:
    CChatView();
    ~CChatView() override;

    void OnInitialUpdate() override;
    void SendInputText() override;
    // Copies text into out (a zero-filled buffer of BUBBLE_TEXT_BUFFER bytes) without its "<>"
    // pairs; true when at least one character was copied. A text longer than the buffer is cut
    // at a whole character (logged).
    static bool StripResetTags(const char* text, char* out);
    // The log's background in the colour of the table style shown now.
    void ColourLog();

protected:
    // Keeps the input within CHAT_INPUT_LIMIT bytes of text (the box limits characters).
    afx_msg void OnInputChanged();
    DECLARE_MESSAGE_MAP()
};

class CGamePlayerViewEx : public CMJGamePlayerView {
    DECLARE_DYNCREATE(CGamePlayerViewEx)
public:
    CGamePlayerViewEx();
    ~CGamePlayerViewEx() override;

    void OnInitialUpdate() override;
    void UpdateScoresFromResult(void* result, int length) override;
    // A leave request of another player: the slide-in popup (reason: its field of 64 bytes);
    // the popup, or null when it could not be shown or is not shown: one popup per requester
    // at a time and at most EXIT_VOTE_MOST_POPUPS at once (CGamePlayerView::MayShowPopup).
    CExitReplyDlg* ShowExitRequest(int requesterUserId, const char* reason);

protected:
    // wParam: the requester's user id; lParam: 1 agree, 0 refuse.
    afx_msg LRESULT OnExitVoteAnswer(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()
};

class CGameSkinManagerEx : public CGameSkinManager {
public:
    CGameSkinManagerEx();
    ~CGameSkinManagerEx() override;
};
