// The chat side panel of the main frame (a form view): the chat log above a one-line input box
// with a face button. The frame and the notification handler write into it through these
// operations; the game's chat views derive from it.
#pragma once

#include "framework/GameFormView.h"

class CGameChatView : public CGameFormView {
    DECLARE_DYNAMIC(CGameChatView)
public:
    // The form's layout and the chat log's control id, given by the derived class.
    CGameChatView(UINT idTemplate, int logControlId);
    ~CGameChatView() override;

    // --- Virtual operations, in slot order ---
    virtual void SendInputText();
    virtual void SendFace(int face);
    virtual void ShowNotice(const char* text);
    virtual void OnLookerEnter(PlayerRecord* player);
    virtual void OnLookerLeave(PlayerRecord* player);
    virtual void OnPlayerChat(void* chatBody);
    virtual void OnPlayerCall(void* callBody);
    virtual void OnPlayerEnterTable(PlayerRecord* player);
    virtual void OnPlayerLeaveTable(PlayerRecord* player);
    virtual void OnRandomTable();
    virtual void SetMaxFontSize(int cap);
    virtual void SetFaceButtonIcon(UINT iconId);
    virtual void SetFaceFolder(const char* folder);
    virtual void LoadPhraseList(const char* path);
    virtual void EnableLinks(BOOL on);
    virtual void ShowFaceButton(BOOL show);
    virtual void CreateChatFont();
    virtual void CreateInputBox();
    virtual void CreateFaceButton();

    int GetLogControlId() const { return m_nLogControlId; }

protected:
    DWORD m_dwLastSend = 0;
    BOOL m_bFaceButtonShown = TRUE;
    int m_nLogControlId;

    afx_msg LRESULT OnGameEntered(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnAppendChat(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()
};
