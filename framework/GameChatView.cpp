/*
 * Runs the chat panel: typed lines and faces go to the connection and are echoed locally, while
 * reported events are formatted into the same log. Every line built here passes through
 * AppendLine, which sends WM_GAME_CHAT_APPEND and returns once OnAppendChat has handled it;
 * temporary text buffers and the short-lived settings in ShowNotice depend on that. The controls
 * are made in OnInitialUpdate, so many methods first test for a window and do nothing without one.
 * Lines and faces share one send time, m_dwLastSend. A clicked link travels from OnNotify through
 * WM_GAME_CHAT_LINK to the application.
 */
#include "framework/GameChatView.h"

#include <cstring>
#include <string>

#include "framework/ClientUtil.h"
#include "framework/GameApp.h"
#include "framework/GameConnection.h"
#include "framework/GameFrameWnd.h"
#include "framework/MachineId.h"
#include "net/FileLog.h"

namespace {

CGameApp* App() {
    return CGameApp::Get();
}

// The size cap of chat lines and of notices.
constexpr int kChatSizeCap = 300;
// The chat log's room between its text and its right edge, in pixels.
constexpr int kChatRightMargin = 6;
constexpr int kNoticeSizeCap = 3000;

}  // namespace

IMPLEMENT_DYNAMIC(CGameChatView, CGameFormView)

BEGIN_MESSAGE_MAP(CGameChatView, CGameFormView)
ON_MESSAGE(WM_GAME_TABLE_ENTERED, OnGameEntered)
ON_MESSAGE(WM_GAME_CHAT_CLEAR, OnClearChat)
ON_MESSAGE(WM_GAME_CHAT_APPEND, OnAppendChat)
ON_MESSAGE(WM_GAME_CHAT_SET_INPUT, OnSetInputText)
ON_MESSAGE(WM_GAME_FACE_CHOSEN, OnFaceSelected)
ON_MESSAGE(WM_GAME_CHAT_LINK, OnLinkClicked)
ON_COMMAND(IDC_CHAT_INPUT, OnSendCommand)
ON_COMMAND(IDC_CHAT_FACE_BUTTON, OnFaceButton)
ON_WM_SIZE()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CGameChatView::CGameChatView(UINT idTemplate, int logControlId)
    : CGameFormView(idTemplate), m_nLogControlId(logControlId) {}

// The picker is a popup made at the first press of the face button, so there may be no window to
// destroy.
CGameChatView::~CGameChatView() {
    m_font.DeleteObject();
    if (m_facePicker.GetSafeHwnd()) m_facePicker.DestroyWindow();
}

void CGameChatView::DoDataExchange(CDataExchange* dx) {
    CGameFormView::DoDataExchange(dx);
    DDX_Control(dx, m_nLogControlId, m_log);
}

// The font and the controls are made before they are used below: the input box and the button
// receive m_font, which must live as long as they do because a control does not copy its font.
void CGameChatView::OnInitialUpdate() {
    CGameFormView::OnInitialUpdate();
    SetScrollSizes(MM_TEXT, CSize(0, 0));
    CreateChatFont();
    CreateFaceButton();
    CreateInputBox();
    m_facePicker.SetOwner(this);
    if (m_log.GetSafeHwnd()) {
        m_log.SetReadOnly(TRUE);
        m_log.SetMaxFontSize(kChatSizeCap);
        m_log.SetDefaultFont();
        // Room between the text and the pane's right edge.
        m_log.SendMessage(EM_SETMARGINS, EC_RIGHTMARGIN, MAKELPARAM(0, kChatRightMargin));
        // Links start switched off; ShowNotice turns them on just for the notice it writes.
        m_log.SetLinksEnabled(FALSE);
    } else {
        FileLogPrintf("the chat panel's form has no chat log (control %d)", m_nLogControlId);
    }
    if (m_input.GetSafeHwnd()) m_input.SetFont(&m_font);
    if (m_faceButton.GetSafeHwnd()) m_faceButton.SetFont(&m_font);
    if (m_input.GetSafeHwnd()) m_input.SetFocus();
    CString folder;
    folder.Format("%sShare\\Image\\face\\", GetPlatformDir().GetString());
    SetFaceFolder(folder);
}

void CGameChatView::CreateChatFont() {
    LOGFONT lf{};
    ::GetObject(GetStockObject(DEFAULT_GUI_FONT), sizeof(lf), &lf);
    // Lets the method run again: the font object must be empty before a new font is attached to
    // it.
    m_font.DeleteObject();
    m_font.CreateFontIndirect(&lf);
}

void CGameChatView::CreateInputBox() {
    // The id and the window are made once; a second call keeps the existing box and its history.
    if (m_input.GetSafeHwnd()) return;
    // Hidden until the table is entered.
    m_input.Create(WS_CHILD | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL | CBS_NOINTEGRALHEIGHT,
                   CRect(0, 0, 0, 200), this, IDC_CHAT_INPUT);
}

void CGameChatView::CreateFaceButton() {
    if (m_faceButton.GetSafeHwnd()) return;
    m_faceButton.Create("", WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this, IDC_CHAT_FACE_BUTTON);
}

// --- Writing into the log ---

void CGameChatView::AppendLine(const CString& text) {
    // Must stay a SendMessage: the text is passed as a bare pointer, often into a local string of
    // the caller, and a posted message would be read after that string is gone.
    if (GetSafeHwnd()) SendMessage(WM_GAME_CHAT_APPEND, reinterpret_cast<WPARAM>(text.GetString()));
}

CString CGameChatView::ChatPrefix(int userId) {
    CString prefix;
    if (App() && App()->IsHighlightedUser(userId)) {
        prefix = "<c=255,e=b,s=300>";
    } else {
        prefix.Format("<c=%d>", static_cast<int>(CHAT_COLOR_TEXT));
    }
    return prefix;
}

// A last send time of 0 means nothing has been sent yet. The unsigned subtraction stays right when
// the tick count wraps: from 0xFFFFFF00 to 0x00000100 it gives 512 ms, which is still too soon.
BOOL CGameChatView::TooSoon() const {
    return m_dwLastSend != 0 && GetTickCount() - m_dwLastSend < CHAT_SEND_INTERVAL_MS;
}

// Sends first, then echoes the line, empties the box, adds the line to the history and starts the
// interval. Each early return comes before the box is emptied, so the typed text is kept.
void CGameChatView::SendInputText() {
    if (!m_input.GetSafeHwnd()) return;
    CString typed;
    m_input.GetWindowText(typed);
    // At most 61 bytes, never half a character.
    const CString text = typed.Left(static_cast<int>(GbkFitLength(typed.str(), CHAT_TEXT_MAX)));
    if (text.IsEmpty()) return;
    // One line per interval; a line typed too soon stays in the box.
    if (TooSoon()) return;
    CGameApp* app = App();
    if (!app) return;
    app->GetConnection()->SendChat(text);
    CString line;
    line.Format(" 我说: %s%s<>\r\n", ChatPrefix(app->GetUserId()).GetString(), text.GetString());
    AppendLine(line);
    m_input.SetWindowText("");
    RememberSentLine(text);
    m_dwLastSend = GetTickCount();
}

void CGameChatView::RememberSentLine(const CString& text) {
    // The box is made without CBS_SORT, so new lines join at the end of the list; repeated lines
    // are added again.
    if (m_input.GetSafeHwnd() && !text.IsEmpty()) m_input.AddString(text);
}

// Uses the same interval as typed lines, so a face right after a line is dropped without a
// message, and a face also delays the next line.
void CGameChatView::SendFace(int face) {
    if (TooSoon()) return;
    CGameApp* app = App();
    if (!app) return;
    CString code;
    code.Format("<><z=%d>", face);
    // Faces travel as chat text.
    app->GetConnection()->SendChat(code);
    CString line;
    line.Format(" 我说：%s\n", code.GetString());
    AppendLine(line);
    m_dwLastSend = GetTickCount();
}

// The wider limits hold only around the AppendLine call. This works because the append is finished
// when AppendLine returns; the limits for chat lines are then put back.
void CGameChatView::ShowNotice(const char* text) {
    if (!text) return;
    // Notices may use large text and links; chat lines may not.
    SetMaxFontSize(kNoticeSizeCap);
    EnableLinks(TRUE);
    AppendLine(text);
    EnableLinks(FALSE);
    SetMaxFontSize(kChatSizeCap);
}

void CGameChatView::AppendLookerLine(const PlayerRecord* player, const char* what) {
    // Highlighted users come and go unannounced.
    if (!player || App()->IsHighlightedUser(player->userId)) return;
    CString line;
    line.Format(" <c=%d>%s%s \r\n", static_cast<int>(CHAT_COLOR_LOOKER),
                App()->GetUserDisplayName(player->userId).GetString(), what);
    AppendLine(line);
}

void CGameChatView::OnLookerEnter(PlayerRecord* player) {
    AppendLookerLine(player, "进入旁观");
}

void CGameChatView::OnLookerLeave(PlayerRecord* player) {
    AppendLookerLine(player, "退出旁观");
}

void CGameChatView::OnPlayerChat(void* chatBody) {
    ChatBody chat;
    // The reader is told the body is CHAT_BODY_SIZE bytes long, so the caller's buffer must hold
    // at least that many. A body that does not decode is dropped without a line.
    if (!chatBody || !DecodeChatBody(CWireReader(chatBody, CHAT_BODY_SIZE), &chat)) return;
    const int sender = chat.header.userId;
    CString line;
    line.Format(" %s说: %s%s\r\n", App()->GetUserDisplayName(sender).GetString(),
                ChatPrefix(sender).GetString(), chat.text);
    AppendLine(line);
}

// Works like OnPlayerChat, with a buffer of at least CALL_BODY_SIZE bytes; the line names both the
// caller and the called player.
void CGameChatView::OnPlayerCall(void* callBody) {
    CallBody call;
    if (!callBody || !DecodeCallBody(CWireReader(callBody, CALL_BODY_SIZE), &call)) return;
    CString line;
    line.Format(" %s呼叫 <c=%d>%s\r\n", App()->GetUserDisplayName(call.header.userId).GetString(),
                static_cast<int>(CHAT_COLOR_CALL),
                App()->GetUserDisplayName(call.targetUserId).GetString());
    AppendLine(line);
}

// Table numbers count from 0 in the record and from 1 on screen, so tableNo 0 is shown as 第1桌.
void CGameChatView::AppendTableLine(const PlayerRecord* player, const char* what) {
    if (!player) return;
    CString line;
    line.Format(" <c=%d>%s%s第%d桌 \r\n", 255,
                App()->GetUserDisplayName(player->userId).GetString(), what, player->tableNo + 1);
    AppendLine(line);
}

void CGameChatView::OnPlayerEnterTable(PlayerRecord* player) {
    AppendTableLine(player, "进入");
}

void CGameChatView::OnPlayerLeaveTable(PlayerRecord* player) {
    AppendTableLine(player, "离开");
}

void CGameChatView::OnRandomTable() {
    CString line;
    line.Format(" <c=255>您已经被随机分配到第%d桌\r\n", App()->GetTableNo() + 1);
    AppendLine(line);
}

// --- Settings ---

void CGameChatView::SetMaxFontSize(int cap) {
    m_log.SetMaxFontSize(cap);
}

void CGameChatView::SetFaceButtonIcon(UINT iconId) {
    m_faceButton.SetIconResource(iconId, 0);
}

// The picker and the log get the same folder, so the face a player picks is looked up in the same
// place when the log draws it.
void CGameChatView::SetFaceFolder(const char* folder) {
    m_facePicker.SetFaceFolder(folder);
    m_log.SetFaceFolder(folder);
}

// Adds each line of a text file to the drop-down list, after whatever it already holds. The input
// box must exist by then, so a call before OnInitialUpdate does nothing; a file that cannot be
// opened is passed over silently.
void CGameChatView::LoadPhraseList(const char* path) {
    if (!path || !m_input.GetSafeHwnd()) return;
    HANDLE file = CreateFile(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    std::string text;
    char piece[4096];
    DWORD read = 0;
    while (ReadFile(file, piece, sizeof(piece), &read, nullptr) && read > 0)
        text.append(piece, read);
    CloseHandle(file);
    std::size_t start = 0;
    // Splits at line feeds and drops a carriage return before them: "a\r\nb" gives "a" and "b". A
    // line feed at the very end adds no further entry, since start then equals the size.
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Cuts an overlong line to at most 1023 bytes without splitting a two-byte character.
        line.resize(GbkFitLength(line, 1023));
        std::vector<char> buffer(line.begin(), line.end());
        buffer.push_back(0);
        m_input.AddString(TrimBlanks(buffer.data()));
        start = end + 1;
    }
}

// The log object is told even while it has no window; the event mask and the address detection
// need the real control.
void CGameChatView::EnableLinks(BOOL on) {
    m_log.SetLinksEnabled(on);
    if (!m_log.GetSafeHwnd()) return;
    // ENM_LINK is added in both cases: detected links stay clickable.
    m_log.SetEventMask(m_log.GetEventMask() | ENM_LINK);
    m_log.SetAutoUrlDetect(on);
}

// The choice is stored even before the window exists, and the next LayoutPanel call applies it.
void CGameChatView::ShowFaceButton(BOOL show) {
    m_bFaceButtonShown = show;
    if (!GetSafeHwnd()) return;
    CRect r;
    GetClientRect(&r);
    LayoutPanel(r.Width(), r.Height());
}

// --- Messages ---

LRESULT CGameChatView::OnGameEntered(WPARAM, LPARAM) {
    CGameApp* app = App();
    if (m_input.GetSafeHwnd()) m_input.ShowWindow(SW_SHOW);
    CString welcome;
    welcome.Format(" 欢迎来到<s=180,c=%d,e=b>%s\r\n<> 您的位置：%s 第%d桌\r\n",
                   static_cast<int>(CHAT_COLOR_ROOM), app->GetRoomName().GetString(),
                   app->GetLocationName().GetString(), app->GetTableNo() + 1);
    AppendLine(welcome);
    // The room's notice follows the welcome as soon as it has been downloaded.
    if (CGameFrameWnd* frame = CGameApp::GetMainFrame()) frame->DownloadNotice();
    return 0;
}

LRESULT CGameChatView::OnClearChat(WPARAM, LPARAM) {
    if (!m_log.GetSafeHwnd()) return 0;
    // Clear acts like a user's edit and has no effect on a read-only control, so the state is
    // lifted while the whole text is selected and removed.
    m_log.SetReadOnly(FALSE);
    m_log.SetSel(0, -1);
    m_log.Clear();
    m_log.SetReadOnly(TRUE);
    return 0;
}

// The pointer is read during the call, so other code must send this message, or keep the text
// alive until it has been handled.
LRESULT CGameChatView::OnAppendChat(WPARAM wParam, LPARAM) {
    if (wParam && m_log.GetSafeHwnd()) m_log.AppendText(reinterpret_cast<const char*>(wParam));
    return 0;
}

LRESULT CGameChatView::OnSetInputText(WPARAM wParam, LPARAM) {
    if (wParam && m_input.GetSafeHwnd())
        m_input.SetWindowText(reinterpret_cast<const char*>(wParam));
    return 0;
}

LRESULT CGameChatView::OnFaceSelected(WPARAM wParam, LPARAM) {
    SendFace(static_cast<int>(wParam));
    return 0;
}

// Enter arrives as IDOK, whose value equals IDC_CHAT_INPUT. ON_COMMAND matches notification code 0
// only, so the combo box's own notifications, which share the id, do not send a line.
void CGameChatView::OnSendCommand() {
    SendInputText();
}

// Acts on a link when the left button goes down; other notifications go to the base class. A
// result of 1 tells the rich edit that the mouse message is dealt with, which is also set for the
// button's release.
BOOL CGameChatView::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    auto* nm = reinterpret_cast<NMHDR*>(lParam);
    if (!nm || static_cast<int>(nm->idFrom) != m_nLogControlId || nm->code != EN_LINK)
        return CGameFormView::OnNotify(wParam, lParam, result);
    *result = 0;
    auto* link = reinterpret_cast<ENLINK*>(lParam);
    if (link->msg == WM_LBUTTONUP) {
        *result = 1;
        return CGameFormView::OnNotify(wParam, lParam, result);
    }
    if (link->msg != WM_LBUTTONDOWN) return CGameFormView::OnNotify(wParam, lParam, result);
    // The link's text can only be read through the selection, so the user's own selection is
    // saved, replaced by the link's range and restored afterwards.
    CHARRANGE saved{};
    m_log.GetSel(saved);
    CHARRANGE range = link->chrg;
    m_log.SetSel(range);
    const CString text = m_log.GetSelText();
    m_log.SetSel(saved);
    SendMessage(WM_GAME_CHAT_LINK, reinterpret_cast<WPARAM>(text.GetString()), range.cpMin);
    *result = 1;
    return TRUE;
}

LRESULT CGameChatView::OnLinkClicked(WPARAM wParam, LPARAM) {
    ReleaseCapture();
    if (!wParam) return 0;
    const char* text = reinterpret_cast<const char*>(wParam);
    // The clicked text may stand for another address kept by the log; when none is found, the text
    // itself is taken as the address.
    CString url = m_log.LookupLink(text);
    if (url.IsEmpty()) url = text;
    // The extra element copies the closing zero, giving TrimBlanks a buffer of its own to work on.
    std::vector<char> trimmed(url.GetString(), url.GetString() + url.GetLength() + 1);
    CWaitCursor wait;
    // The application opens web addresses only.
    App()->OpenUrl(TrimBlanks(trimmed.data()));
    return 0;
}

void CGameChatView::OnFaceButton() {
    if (!m_facePicker.GetSafeHwnd()) {
        CWaitCursor wait;
        // A popup owned by the view (as a window with both the popup and the child style
        // is made by the system).
        m_facePicker.CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP | WS_BORDER | WS_SYSMENU, 0,
                              0, 0, 0, m_hWnd, nullptr);
        if (!m_facePicker.GetSafeHwnd()) return;
    }
    int width = 0, height = 0;
    m_facePicker.GetPopupSize(width, height);
    CRect button;
    m_faceButton.GetWindowRect(&button);
    // Opens the picker above the button with their right edges in line: a button with right edge
    // 800 and top 600 puts a 300 by 200 picker at (500, 400).
    m_facePicker.MoveWindow(button.right - width, button.top - height, width, height);
    m_facePicker.ShowWindow(SW_SHOW);
}

void CGameChatView::OnSize(UINT type, int cx, int cy) {
    CGameFormView::OnSize(type, cx, cy);
    LayoutPanel(cx, cy);
}

// Size messages can arrive before the controls exist or with a zero size, and both are ignored.
// With a client area of 300 by 400 and h = 20, the log takes 300 by 380, the input box 280 by 20
// below it, and the button the last 20 by 20.
void CGameChatView::LayoutPanel(int cx, int cy) {
    if (cx == 0 || cy == 0) return;
    if (!m_log.GetSafeHwnd() || !m_input.GetSafeHwnd() || !m_faceButton.GetSafeHwnd()) return;
    CRect input;
    m_input.GetWindowRect(&input);
    int h = input.Height();
    if (h == 0) h = 20;
    m_log.MoveWindow(0, 0, cx, cy - h);
    if (m_bFaceButtonShown) {
        m_input.MoveWindow(0, cy - h, cx - h, h);
        m_faceButton.MoveWindow(cx - h, cy - h, h, h);
    } else {
        m_input.MoveWindow(0, cy - h, cx, h);
        // The button is not hidden but shrunk to nothing in the corner, and the input box takes
        // the full width.
        m_faceButton.MoveWindow(cx, cy, 0, 0);
    }
}

BOOL CGameChatView::OnEraseBkgnd(CDC* dc) {
    CRect r;
    GetClientRect(&r);
    TileBitmap(dc, &r, nullptr, RGB(255, 255, 255));
    // TRUE tells Windows that the background has been drawn.
    return TRUE;
}
