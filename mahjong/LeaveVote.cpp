/*
 * Carries the leave vote on the client: it sends the player's own request, shows another player's
 * request in a popup and passes the answer on. OnRequestExit counts the request in
 * g_anExitRequests and opens the player's own vote in g_votes, so answers to it can be matched by
 * user id. The popup does not touch the votes; it posts the answer to its parent window. The vote
 * map has no lock, so its functions must be called from one thread.
 */
#include "mahjong/LeaveVote.h"

#include <cstring>
#include <map>

#include "framework/ClientUtil.h"
#include "mahjong/MJGameApp.h"
#include "mahjong/SidePanels.h"
#include "net/FileLog.h"
#include "net/NetUtil.h"

int g_anExitRequests[4] = {};

namespace {

CMJGameApp* App() {
    return CMJGameApp::Get();
}

BOOL IsForceQuitDisabled() {
    CMJGameApp* app = App();
    CMJGameData* data = app ? app->GetGameData() : nullptr;
    // Without an application or game data the answer is FALSE, so forced quitting stays on offer.
    return data && data->IsForceQuitDisabled();
}

// The own chair's entry of g_anExitRequests, null for a chair outside the table.
int* OwnRequestCount() {
    CMJGameApp* app = App();
    const int chair = app ? app->GetChair() : -1;
    // Null also covers a missing application, so callers need a single check before they count.
    return chair >= 0 && chair < 4 ? &g_anExitRequests[chair] : nullptr;
}

CExitRequestDlg::ShownHook g_shownHook = nullptr;
void* g_shownContext = nullptr;

// A vote's request time by requester; a vote is over EXIT_VOTE_SECONDS and a grace after it.
std::map<int, DWORD> g_votes;
// Added to the 30 seconds of the vote, it makes 40000 ms during which answers are accepted.
constexpr DWORD kVoteGraceMs = 10000;

}  // namespace

void WriteLeaveRequestLine(const CString& requester) {
    CString line;
    line.Format(" <c=%d>%s请求退出 \r\n", static_cast<int>(EXIT_VOTE_LINE_COLOR),
                requester.GetString());
    CGameApp::AddChatText(line);
}

void WriteLeaveAnswerLine(const CString& answerer, int agree, const CString& requester) {
    CString line;
    line.Format(" <c=%d>%s%s%s的退出请求 \r\n", static_cast<int>(EXIT_VOTE_LINE_COLOR),
                answerer.GetString(), agree ? "答应" : "拒绝", requester.GetString());
    CGameApp::AddChatText(line);
}

// The order picks the most specific reason: a looker is named as such before the search among the
// players could fail for the same id. The texts are literals, so the caller frees nothing.
const char* WhyLeaveRequestIsDropped(int requesterUserId) {
    CMJGameApp* app = App();
    if (!app) return "the client has no table";
    if (requesterUserId == 0) return "user id 0 is no one";
    if (requesterUserId == app->GetUserId()) return "it is this client's own user";
    if (app->IsLookerId(requesterUserId)) return "the user looks on and has no chair";
    if (!app->FindPlayer(requesterUserId)) return "the user is not at this table";
    return nullptr;
}

// ---- The votes this client has seen ----

void OpenLeaveVote(int requesterUserId) {
    // A repeated request by the same user overwrites the time and so starts the period afresh.
    g_votes[requesterUserId] = GetTickCount();
}

BOOL AnswerLeaveVote(int requesterUserId, int agree) {
    const auto vote = g_votes.find(requesterUserId);
    if (vote == g_votes.end()) return FALSE;
    // The unsigned difference stays right when the tick counter wraps: from 0xFFFFF000 to
    // 0x00001000 is 8192 ms. An answer at exactly 40000 ms still counts. No timer clears old
    // votes; an expired one is removed when an answer to it arrives.
    if (GetTickCount() - vote->second > EXIT_VOTE_SECONDS * 1000u + kVoteGraceMs) {
        g_votes.erase(vote);
        return FALSE;
    }
    // One refusal ends the vote.
    if (!agree) g_votes.erase(vote);
    // An agreement leaves the vote in place, since the other players may still answer.
    return TRUE;
}

void EndLeaveVotes() {
    g_votes.clear();
}

// ---- The request dialog ----

BEGIN_MESSAGE_MAP(CExitRequestDlg, CDialog)
ON_COMMAND(IDC_EXIT_ASK, OnRequestExit)
ON_CONTROL(EN_CHANGE, IDC_EXIT_REASON, OnReasonChanged)
END_MESSAGE_MAP()

CExitRequestDlg::CExitRequestDlg(CWnd* parent) : CDialog(IDD_EXIT_REQUEST, parent) {}
CExitRequestDlg::~CExitRequestDlg() = default;

void CExitRequestDlg::SetShownHookForTesting(ShownHook hook, void* context) {
    g_shownHook = hook;
    g_shownContext = context;
}

int CExitRequestDlg::RequestsLeft() {
    const int* count = OwnRequestCount();
    // Without a valid chair all requests count as used, so none are left and the ask button is
    // disabled. With one sent, 2 - 1 leaves one.
    const int sent = count ? *count : MAX_EXIT_REQUESTS;
    return sent >= MAX_EXIT_REQUESTS ? 0 : MAX_EXIT_REQUESTS - sent;
}

BOOL CExitRequestDlg::PreTranslateMessage(MSG* msg) {
    // Returning TRUE keeps the key from the base class, whose dialog handling would turn Return
    // into a press of the default button.
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) {
        ::TranslateMessage(msg);
        ::DispatchMessage(msg);
        return TRUE;
    }
    return CDialog::PreTranslateMessage(msg);
}

BOOL CExitRequestDlg::OnInitDialog() {
    const BOOL result = CDialog::OnInitDialog();
    // Positions at 96 dots per inch, scaled to the screen's resolution.
    HDC screen = ::GetDC(nullptr);
    const int dpiX = screen ? ::GetDeviceCaps(screen, LOGPIXELSX) : 96;
    const int dpiY = screen ? ::GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen) ::ReleaseDC(nullptr, screen);
    // Multiplying before dividing keeps the precision of whole numbers: at 144 dots per inch, x 52
    // becomes 78, width 82 becomes 123 and y 115 becomes 172, rounded down.
    auto place = [&](UINT id, int x, int width) {
        if (CWnd* button = GetDlgItem(static_cast<int>(id)))
            button->MoveWindow(x * dpiX / 96, 115 * dpiY / 96, width * dpiX / 96, 25 * dpiY / 96);
    };
    const int left = RequestsLeft();
    CString caption;
    caption.Format("请求退出(%d)", left);
    SetDlgItemText(static_cast<int>(IDC_EXIT_ASK), caption);
    if (CWnd* ask = GetDlgItem(static_cast<int>(IDC_EXIT_ASK))) ask->EnableWindow(left > 0);
    // Two buttons are spread over the row when forced quitting is not offered, three otherwise.
    if (IsForceQuitDisabled()) {
        place(IDC_EXIT_ASK, 52, 82);
        place(IDCANCEL, 167, 80);
        if (CWnd* force = GetDlgItem(IDOK)) force->ShowWindow(SW_HIDE);
    } else {
        place(IDC_EXIT_ASK, 22, 82);
        place(IDOK, 112, 80);
        place(IDCANCEL, 202, 80);
    }
    SendDlgItemMessage(static_cast<int>(IDC_EXIT_REASON), EM_LIMITTEXT, EXIT_REASON_MAX);
    if (g_shownHook) g_shownHook(this, g_shownContext);
    return result;
}

void CExitRequestDlg::OnReasonChanged() {
    LimitBoxTextBytes(GetDlgItem(static_cast<int>(IDC_EXIT_REASON)), EXIT_REASON_MAX);
}

void CExitRequestDlg::OnOK() {
    // Hiding the button does not stop an IDOK command from arriving by another way, so the rule is
    // checked again here.
    if (IsForceQuitDisabled()) return;
    CDialog::OnOK();
}

void CExitRequestDlg::OnRequestExit() {
    CMJGameApp* app = App();
    int* count = OwnRequestCount();
    // The limit is tested again at the moment of sending, independently of the button's state.
    if (!app || !count || *count >= MAX_EXIT_REQUESTS) return;
    CString reason;
    GetDlgItemText(static_cast<int>(IDC_EXIT_REASON), reason);
    // Bounds the text once more before it is sent; 60 bytes leave room for the terminating zero in
    // the 64-byte field.
    reason = reason.Left(static_cast<int>(GbkFitLength(reason.GetString(), EXIT_REASON_MAX)));
    if (auto* connection = dynamic_cast<CGameConnectionEx*>(app->GetConnection()))
        connection->SendExitRequest(reason);
    // Writes through to g_anExitRequests, so the next dialog's RequestsLeft sees it.
    ++*count;
    m_bLeaveRequested = TRUE;
    // Opens the vote under the player's own id; without it AnswerLeaveVote would reject the
    // others' answers.
    OpenLeaveVote(app->GetUserId());
    WriteLeaveRequestLine(app->GetUserName(app->GetUserId()));
    // The dialog ends as "继续游戏" does: the game goes on while the others answer.
    PostMessage(WM_CLOSE);
}

// ---- The reply popup ----

BEGIN_MESSAGE_MAP(CExitReplyDlg, CSlidePopupDlg)
ON_COMMAND(IDC_EXIT_REPLY_AGREE, OnAgree)
ON_COMMAND(IDC_EXIT_REPLY_REFUSE, OnRefuse)
ON_WM_TIMER()
END_MESSAGE_MAP()

CExitReplyDlg::CExitReplyDlg(CWnd* parent, int requesterUserId, const char* reason)
    : m_hParent(parent ? parent->GetSafeHwnd() : nullptr), m_nRequester(requesterUserId) {
    m_defaultPortrait.LoadBitmap(IDB_EXIT_DEFAULT_PORTRAIT);
    if (reason) {
        // The field need not end with a zero; a character cut at its end is left out.
        const std::size_t length = strnlen(reason, EXIT_REASON_FIELD);
        // Advances one whole character at a time. If byte 63 of a full 64-byte field is a lead
        // byte without its second half, fit stops at 63. The zeroed array has 65 bytes, so the
        // copied text always ends with a zero.
        std::size_t fit = 0;
        while (fit < length) {
            const BYTE b = static_cast<BYTE>(reason[fit]);
            if (IsDBCSLeadByte(b) && fit + 1 == length) break;
            fit += GbkCharLengthAt(std::string_view(reason, length), fit);
        }
        std::memcpy(m_szReason, reason, fit);
    }
}

CExitReplyDlg::~CExitReplyDlg() {
    // Only the picture loaded from a file is deleted here; the default one belongs to
    // m_defaultPortrait, which frees it itself.
    if (m_hPortrait) DeleteObject(m_hPortrait);
}

void CExitReplyDlg::DoDataExchange(CDataExchange* dx) {
    CSlidePopupDlg::DoDataExchange(dx);
    DDX_Control(dx, IDC_EXIT_REPLY_NAME, m_name);
    DDX_Control(dx, IDC_EXIT_REPLY_REFUSE, m_refuse);
    DDX_Control(dx, IDC_EXIT_REPLY_AGREE, m_agree);
}

BOOL CExitReplyDlg::OnInitDialog() {
    CSlidePopupDlg::OnInitDialog();
    UpdateData(FALSE);
    CGameApp* app = CGameApp::Get();
    if (app) {
        CString file;
        file.Format("%s%d_0.bmp", CGameApp::GetPortraitDir().GetString(),
                    app->GetPortraitId(m_nRequester));
        if (PathExists(file, FALSE))
            m_hPortrait =
                static_cast<HBITMAP>(LoadImage(nullptr, file, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
    }
    // A missing or unreadable file falls back to the default picture. The control borrows the
    // handle, so the bitmap must live as long as the popup shows it.
    HBITMAP shown = m_hPortrait ? m_hPortrait : GetDefaultPortrait();
    SendDlgItemMessage(static_cast<int>(IDC_EXIT_REPLY_PORTRAIT), STM_SETIMAGE, IMAGE_BITMAP,
                       reinterpret_cast<LPARAM>(shown));
    m_agree.SetColors(0, 0, 0xFFFFFF);
    m_refuse.SetColors(0, 0, 0xFFFFFF);
    m_name.SetColors(0xFFFFFF, 0xFFFFFF, 0xFFFFFF);
    m_name.SetCursor(nullptr);
    if (app && m_name.GetSafeHwnd()) m_name.SetWindowText(app->GetUserName(m_nRequester));
    SetDlgItemText(static_cast<int>(IDC_EXIT_REPLY_REASON), m_szReason);
    if (CWnd* reason = GetDlgItem(static_cast<int>(IDC_EXIT_REPLY_REASON)))
        reason->EnableWindow(FALSE);
    return TRUE;
}

HBITMAP CExitReplyDlg::GetShownPortrait() {
    return reinterpret_cast<HBITMAP>(SendDlgItemMessage(static_cast<int>(IDC_EXIT_REPLY_PORTRAIT),
                                                        STM_GETIMAGE, IMAGE_BITMAP, 0));
}

void CExitReplyDlg::OnTimer(UINT_PTR id) {
    // The base may destroy the popup, and with it this object: only the handle is used after.
    const HWND self = GetSafeHwnd();
    CSlidePopupDlg::OnTimer(id);
    // Other timers need no repaint, and the handle is tested because the slide may have ended with
    // the window destroyed.
    if (id == IDT_POPUP_SLIDE && ::IsWindow(self))
        ::RedrawWindow(self, nullptr, nullptr,
                       RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

void CExitReplyDlg::Answer(int agree) {
    ReleaseCapture();
    // One answer per request, however often the labels are clicked while the popup sinks.
    if (m_bAnswered) return;
    // Set before the popup starts to hide, so a second click during the slide returns above and
    // posts nothing.
    m_bAnswered = TRUE;
    PlaySoundResource(SOUND_EXIT_ANSWER);
    // The slide begins before the parent hears of the answer. The message is posted, so the parent
    // handles it after this click has returned, and it is left out if the parent window has gone.
    StartHide();
    if (m_hParent && IsWindow(m_hParent))
        ::PostMessage(m_hParent, WM_GAME_EXIT_VOTE_ANSWER, static_cast<WPARAM>(m_nRequester),
                      agree);
}

void CExitReplyDlg::OnAgree() {
    Answer(1);
}

void CExitReplyDlg::OnRefuse() {
    Answer(0);
}
