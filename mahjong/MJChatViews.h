// The chat panes of the mahjong game: CMJGameChatView, the framework's chat view with the
// game's own lines (the hand's banker, its result, a player's start, a see-tiles answer), and
// CMJChatView2, the empty form the frame puts in its place when the chat view cannot be made.
#pragma once

#include <cstdint>

#include "framework/GameChatView.h"

constexpr UINT IDD_MJ_CHAT_VIEW = 147;
constexpr int IDC_MJ_CHAT_LOG = 1005;
constexpr UINT IDD_MJ_EMPTY_FORM = 138;
constexpr UINT IDI_FACE_BUTTON = 152;
// Colours of the game's own chat lines.
constexpr COLORREF MJ_CHAT_STARTED_COLOR = 8421504;  // a player pressed start
constexpr COLORREF MJ_CHAT_KANPAI_COLOR = 2906200;   // a see-tiles answer

class CMJGameChatView : public CGameChatView {
    DECLARE_DYNCREATE(CMJGameChatView)
public:
    CMJGameChatView();
    ~CMJGameChatView() override;

    void OnInitialUpdate() override;
    // The hand's banker line.
    virtual void OnGameStart();

    void ShowGameResult(const void* unused);
    // body: the start request's header, at least 1 word (word 0 the user id).
    void ShowPlayerStarted(const std::uint32_t* body);
    // record: the see-tiles answer body, at least 6 words (word 0 the answerer, 4 the asker,
    // 5 the allow flag).
    void ShowKanpaiAnswer(const std::uint32_t* record);

protected:
    // Appends a line of chat mark-up to the own log.
    void Append(const char* text);
    afx_msg LRESULT OnGameEntered(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()
};

class CMJChatView2 : public CGameFormView {
    DECLARE_DYNCREATE(CMJChatView2)
public:
    CMJChatView2();
    ~CMJChatView2() override;

protected:
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    DECLARE_MESSAGE_MAP()
};
