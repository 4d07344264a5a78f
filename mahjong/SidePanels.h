// This game's side panes and service objects: the advert and score-board pane, the chat panel
// with its limited input and speech bubbles, the player list with the leave vote, the seat
// panel's final class (SeatPanel.h) and the skin manager.
//
// The framework's advert panel is not in the framework yet: until it is, CAdvertBetViewEx stands
// on the framework's form view and only keeps the pane's contract with the frame (it takes the
// advert address the frame posts at table entry and frees it).
#pragma once

#include "framework/GameFormView.h"
#include "framework/skin/GameSkinManager.h"
#include "mahjong/MJChatViews.h"
#include "mahjong/MJPlayerView.h"

constexpr UINT IDD_ADVERT_BET_VIEW = 132;

class CAdvertBetViewEx : public CGameFormView {
    DECLARE_DYNCREATE(CAdvertBetViewEx)
public:
    CAdvertBetViewEx();
    ~CAdvertBetViewEx() override;

    void OnInitialUpdate() override;
    void OnDraw(CDC* dc) override;
    virtual void DrawTabs(CDC* dc);
    virtual void AddTab(const char* caption);
    virtual int HitTestTab(int x, int y);
    virtual void CreateTabs();
    virtual void ResetScores();
    // One hand's result block (the game's end-of-hand record).
    virtual void AddRoundResult(const void* block, int length);

protected:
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
    // Copies text into out (a zero-filled buffer of 64 bytes) without its "<>" pairs; true when
    // at least one character was copied.
    static bool StripResetTags(const char* text, char* out);
};

class CGamePlayerViewEx : public CMJGamePlayerView {
    DECLARE_DYNCREATE(CGamePlayerViewEx)
public:
    CGamePlayerViewEx();
    ~CGamePlayerViewEx() override;

    void OnInitialUpdate() override;
    void UpdateScoresFromResult(void* result, int length) override;
    // A leave request of another player: the slide-in popup (reason: 64 bytes).
    void ShowExitRequest(int requesterUserId, const char* reason);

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
