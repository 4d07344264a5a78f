// The chat side panel of the main frame (a form view): the chat log above a one-line input box
// with a face button that opens the face picker. It sends what the player types as chat
// requests, writes the player's own lines and everything the server and the hall report about
// the table into the log, and opens links clicked in the log. The frame and the notification
// handler write into it through these operations, other code with WM_GAME_CHAT_APPEND; the
// game's chat views derive from it.
#pragma once

#include "framework/GameFormView.h"
#include "framework/widgets/ChatRichEdit.h"
#include "framework/widgets/FacePickerWnd.h"
#include "framework/widgets/SkinButton.h"

// Controls of the panel made by the view itself.
constexpr UINT IDC_CHAT_INPUT = 1;        // the input box (Enter sends the line as IDOK)
constexpr UINT IDC_CHAT_FACE_BUTTON = 2;  // the face button
// Colours of the chat lines.
constexpr COLORREF CHAT_COLOR_TEXT = 8421440;    // a chat line's text
constexpr COLORREF CHAT_COLOR_CALL = 32768;      // the called player's name
constexpr COLORREF CHAT_COLOR_LOOKER = 2906200;  // lookers coming and going
constexpr COLORREF CHAT_COLOR_ROOM = 10715996;   // the room's name in the welcome
constexpr DWORD CHAT_SEND_INTERVAL_MS = 2000;    // at most one line or face per interval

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

    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnInitialUpdate() override;

    int GetLogControlId() const { return m_nLogControlId; }
    CChatRichEdit& GetLog() { return m_log; }
    CComboBox& GetInputBox() { return m_input; }
    CSkinButton& GetFaceButton() { return m_faceButton; }
    CFacePickerWnd& GetFacePicker() { return m_facePicker; }

protected:
    // Appends a text in the chat mark-up to the log (through WM_GAME_CHAT_APPEND).
    void AppendLine(const CString& text);
    // " <c=...>NAME" + what + " ": a looker coming or going (none for highlighted users).
    void AppendLookerLine(const PlayerRecord* player, const char* what);
    // " <c=255>NAME" + what + "第N桌 ": a player coming to or leaving the table.
    void AppendTableLine(const PlayerRecord* player, const char* what);
    // The chat line prefix for a sender: highlighted users write large red bold text.
    static CString ChatPrefix(int userId);
    // Lays the log, the input box and the face button out in the client area.
    void LayoutPanel(int cx, int cy);
    BOOL TooSoon() const;
    // A line handed to the connection joins the input box's drop-down list (the history that
    // its button and Alt+Down open).
    void RememberSentLine(const CString& text);

    DWORD m_dwLastSend = 0;
    BOOL m_bFaceButtonShown = TRUE;
    CChatRichEdit m_log;
    int m_nLogControlId;
    CComboBox m_input;
    CSkinButton m_faceButton;
    CFacePickerWnd m_facePicker;
    CFont m_font;

    afx_msg LRESULT OnGameEntered(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnClearChat(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnAppendChat(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnSetInputText(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnFaceSelected(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnLinkClicked(WPARAM wParam, LPARAM lParam);
    afx_msg void OnSendCommand();
    afx_msg void OnFaceButton();
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    DECLARE_MESSAGE_MAP()
};
