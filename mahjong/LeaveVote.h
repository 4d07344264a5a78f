// The leave vote: a seated player who wants to leave a running game asks the other players,
// who answer in a slide-in popup; every step is written into the chat. The client only carries
// the vote: the server decides what follows from the answers.
//
// - CExitRequestDlg: the modal dialog the frame shows when the player closes the window during
//   a game (force the quit, go on playing, or ask the others with a short reason).
// - CExitReplyDlg: the popup of another player's request, with "同意" and "拒绝"; the answer goes
//   to the player view as WM_GAME_EXIT_VOTE_ANSWER (CGamePlayerViewEx, SidePanels.h).
// - The votes this client has seen, so that a pushed answer to a vote that is not running is
//   logged and dropped instead of shown (the notification handler asks, MjNotify.cpp).
#pragma once

#include <cstddef>

#include "framework/widgets/HyperlinkLabel.h"
#include "framework/widgets/SlidePopupDlg.h"

// The request dialog's layout and controls.
constexpr UINT IDD_EXIT_REQUEST = 273;
constexpr UINT IDC_EXIT_REASON = 1084;
constexpr UINT IDC_EXIT_ASK = 1085;
// The reply popup's layout and controls.
constexpr UINT IDD_EXIT_REPLY = 267;
constexpr UINT IDC_EXIT_REPLY_PORTRAIT = 1077;
constexpr UINT IDC_EXIT_REPLY_CAPTION = 1078;
constexpr UINT IDC_EXIT_REPLY_NAME = 1079;
constexpr UINT IDC_EXIT_REPLY_AGREE = 1080;
constexpr UINT IDC_EXIT_REPLY_REFUSE = 1083;
constexpr UINT IDC_EXIT_REPLY_REASON = 1086;
constexpr UINT IDB_EXIT_DEFAULT_PORTRAIT = 162;

// Leave requests a player may send from one chair while the process runs.
constexpr int MAX_EXIT_REQUESTS = 2;
// The reason field of the request (bytes, with its terminating zero) and what may be typed.
constexpr std::size_t EXIT_REASON_FIELD = 64;
constexpr int EXIT_REASON_MAX = 60;
// The colour of every leave-vote line of the chat.
constexpr COLORREF EXIT_VOTE_LINE_COLOR = 2906200;
constexpr int EXIT_VOTE_SECONDS = 30;
// Leave request popups up at once: one for each other chair of the table.
constexpr int EXIT_VOTE_MOST_POPUPS = 3;
constexpr COLORREF EXIT_POPUP_COLOR = 0x808000;
// Sounds: a request shown, an answer clicked.
constexpr UINT SOUND_EXIT_REQUEST = 29015;
constexpr UINT SOUND_EXIT_ANSWER = 29010;

// Leave requests sent per chair in this process (never reset).
extern int g_anExitRequests[4];

class CExitRequestDlg : public CDialog {
public:
    explicit CExitRequestDlg(CWnd* parent = nullptr);
    ~CExitRequestDlg() override;

    // Return goes to the control with the focus without the dialog's processing: it never
    // presses a button.
    BOOL PreTranslateMessage(MSG* msg) override;
    BOOL OnInitDialog() override;
    // "强行退出": ends with IDOK unless forced quitting is not offered.
    void OnOK() override;

    // The requests the own chair has left (0 to 2).
    static int RequestsLeft();
    // "请求退出" sent the request: the player asked the others to let them leave.
    BOOL WasLeaveRequested() const { return m_bLeaveRequested; }

    // Tests: called with every request dialog once it is initialised; null removes it.
    using ShownHook = void (*)(CExitRequestDlg* dialog, void* context);
    static void SetShownHookForTesting(ShownHook hook, void* context);

protected:
    // "请求退出": sends the reason, counts the request, writes the chat line and closes the
    // dialog (IDCANCEL: the game goes on).
    afx_msg void OnRequestExit();
    // Keeps the reason within EXIT_REASON_MAX bytes of text (the box limits characters).
    afx_msg void OnReasonChanged();
    DECLARE_MESSAGE_MAP()

    BOOL m_bLeaveRequested = FALSE;
};

class CExitReplyDlg : public CSlidePopupDlg {
public:
    // parent: the player view the answer goes to; reason: the request's field of 64 bytes,
    // which need not hold a terminating zero.
    CExitReplyDlg(CWnd* parent, int requesterUserId, const char* reason);
    ~CExitReplyDlg() override;

    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;

    int GetRequester() const { return m_nRequester; }
    const char* GetReason() const { return m_szReason; }
    CHyperlinkLabel& NameLabel() { return m_name; }
    CHyperlinkLabel& AgreeLabel() { return m_agree; }
    CHyperlinkLabel& RefuseLabel() { return m_refuse; }
    // The picture the portrait control shows.
    HBITMAP GetShownPortrait();
    HBITMAP GetDefaultPortrait() const { return static_cast<HBITMAP>(m_defaultPortrait.m_hObject); }

protected:
    // The answer, once: sound, slide-out, WM_GAME_EXIT_VOTE_ANSWER to the player view.
    void Answer(int agree);
    afx_msg void OnAgree();
    afx_msg void OnRefuse();
    // The base's slide, then the labels painted again over the gradient as it now stands (the
    // window layer gives a moved window's children the picture under them before the gradient
    // is painted there).
    afx_msg void OnTimer(UINT_PTR id);

    HWND m_hParent;
    CBitmap m_defaultPortrait;
    HBITMAP m_hPortrait = nullptr;  // the requester's portrait file, owned
    int m_nRequester;
    char m_szReason[EXIT_REASON_FIELD + 1] = {};
    BOOL m_bAnswered = FALSE;
    CHyperlinkLabel m_name;
    CHyperlinkLabel m_refuse;
    CHyperlinkLabel m_agree;
    DECLARE_MESSAGE_MAP()
};

// ---- The votes this client has seen ----
// A vote runs from its request (sent by the own player or pushed by the server) until a
// refusal, the end of the hand, or EXIT_VOTE_SECONDS and a grace after the request.
void OpenLeaveVote(int requesterUserId);
// TRUE while the requester's vote runs; a refusal (agree 0) ends it.
BOOL AnswerLeaveVote(int requesterUserId, int agree);
// The hand ended: no vote runs any more.
void EndLeaveVotes();

// Why a leave request the server pushed is not for this client's player to answer: it names no
// user, this client's own user, a looker or a user not at the table. Null when another seated
// player asks: only such a request gets its popup, its chat line and its vote.
const char* WhyLeaveRequestIsDropped(int requesterUserId);

// The chat line " <c=%d>%s请求退出 \r\n" of a requester.
void WriteLeaveRequestLine(const CString& requester);
// The chat line " <c=%d>%s%s%s的退出请求 \r\n": who answered, "答应" or "拒绝", whose request.
void WriteLeaveAnswerLine(const CString& answerer, int agree, const CString& requester);
