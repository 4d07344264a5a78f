/*
 * Colours and fills the table's side panes: score board, chat panel and player list.
 * GetSidePaneColors maps the current style name to one colour set; the views read it when they are
 * made, and FollowTableStyle pushes it again after a change. A hand's result enters through the
 * player list, which passes it to the score board before ending the leave votes. The board keeps
 * scores in a ring by hand number and totals by chair, and finds each player's row by user id.
 * Ring and totals must be written before columns are inserted, since the cells are filled from
 * them.
 */
#include "mahjong/SidePanels.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "framework/ClientUtil.h"
#include "framework/wire/WireBytes.h"
#include "framework/wire/WireRecords.h"
#include "mahjong/LeaveVote.h"
#include "mahjong/MJGameApp.h"
#include "mahjong/MJGameFrameWnd.h"
#include "net/FileLog.h"

namespace {

CMJGameApp* App() {
    return CMJGameApp::Get();
}

// Null while there is no application object, so callers test the result before they use it.
CMJGameData* GameData() {
    CMJGameApp* app = App();
    return app ? app->GetGameData() : nullptr;
}

// The row of a chair's player on a list whose rows carry user ids; -1 when none.
int RowOfChair(CColumnListCtrl& list, int chair) {
    // Rows are matched by user id, so the list may stand in any order. An empty chair has user id
    // 0 and is refused first; otherwise the search could match a row whose data is 0.
    CGameApp* app = App();
    const PlayerRecord* seat = app ? app->GetSeat(chair) : nullptr;
    if (!seat || seat->userId == 0) return -1;
    return list.FindItemByData(static_cast<DWORD>(seat->userId));
}

// The chairs the score board shows.
int BoardChairs() {
    // The upper clamp keeps a chair loop inside the arrays of scores and totals, whatever count
    // the application reports. Without an application four chairs are assumed.
    CGameApp* app = App();
    return std::clamp(app ? app->GetChairCount() : 4, 0, ADVERT_CHAIRS);
}

}  // namespace

// The values stand in the field order of SidePaneColors, so a reordered struct needs both lists
// reordered too. A null or unknown style falls through to the green set. The green constants are
// raw COLORREFs, with red in the lowest byte: 0x5f872f is red 0x2f, green 0x87, blue 0x5f.
SidePaneColors GetSidePaneColors(const char* style) {
    if (style && std::strcmp(style, "Crimson") == 0)
        return {RGB(0xA8, 0x34, 0x3C), RGB(0x6A, 0x1C, 0x22), RGB(0x8A, 0x2E, 0x35),
                RGB(0xFF, 0xF6, 0xF2), RGB(0xF2, 0xE5, 0xE2), RGB(0x5B, 0x1C, 0x23),
                RGB(0x8C, 0x30, 0x36)};
    return {SCORE_TAB_CURRENT, SCORE_TAB_OTHER,   SCORE_STRIP_COLOR, SIDE_PANEL_BACK,
            OPERATE_PANE_MEAN, OPERATE_FACE_MEAN, SPLITTER_BAR_MEAN};
}

namespace {

// The header of a top-down 32-bit picture of that size.
BITMAPINFO TopDown32(int width, int height) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = width;
    // A negative height makes the rows run from the top down. PixelsOf and StylePicture share this
    // header, so pixels read with it can be written back in the same order.
    bi.bmiHeader.biHeight = -height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    return bi;
}

// A picture's pixels, top row first, as 0x00RRGGBB; empty when it cannot be read.
std::vector<std::uint32_t> PixelsOf(HBITMAP picture, int& width, int& height) {
    // Width and height are set only once the bitmap's size is known; callers should go by the
    // vector being empty, not by the sizes. GetDIBits needs the bitmap not to be selected into a
    // device context during the call.
    BITMAP info{};
    if (!picture || !GetObject(picture, sizeof info, &info) || info.bmWidth <= 0 ||
        info.bmHeight <= 0)
        return {};
    width = info.bmWidth;
    height = info.bmHeight;
    BITMAPINFO bi = TopDown32(width, height);
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
    HDC dc = CreateCompatibleDC(nullptr);
    const int rows = GetDIBits(dc, picture, 0, height, pixels.data(), &bi, DIB_RGB_COLORS);
    DeleteDC(dc);
    // GetDIBits returns the number of rows copied. A partial read counts as a failure, because the
    // rest of the vector would be zeros and pull the mean towards black.
    if (rows != height) return {};
    return pixels;
}

COLORREF MeanOf(const std::vector<std::uint32_t>& pixels) {
    // An empty vector would otherwise divide by zero below.
    if (pixels.empty()) return 0;
    // The sums have 64 bits because a large picture's channel total can pass 32 bits: 255 times 17
    // million pixels is already over 4.29 billion.
    std::uint64_t sum[3] = {};
    for (std::uint32_t p : pixels) {
        sum[0] += (p >> 16) & 0xFF;
        sum[1] += (p >> 8) & 0xFF;
        sum[2] += p & 0xFF;
    }
    const std::uint64_t n = pixels.size();
    // Adding half the count rounds to the nearest value: channel values 1 and 2 give (3 + 1) / 2 =
    // 2, where plain division would give 1. RGB also turns the pixel order, red high, into
    // COLORREF order, red low.
    return RGB((sum[0] + n / 2) / n, (sum[1] + n / 2) / n, (sum[2] + n / 2) / n);
}

}  // namespace

COLORREF MeanColour(HBITMAP picture) {
    int width = 0, height = 0;
    return MeanOf(PixelsOf(picture, width, height));
}

HBITMAP StylePicture(HBITMAP picture, COLORREF mean) {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels = PixelsOf(picture, width, height);
    if (pixels.empty()) return nullptr;
    const COLORREF own = MeanOf(pixels);
    // One signed shift per channel, red, green, blue. If the picture's mean red is 100 and the
    // wanted one 160, every red moves by +60: 90 becomes 150, and 220 would become 280 and is held
    // at 255. Clamped pixels can leave the new mean slightly off the wanted one.
    const int shift[3] = {GetRValue(mean) - GetRValue(own), GetGValue(mean) - GetGValue(own),
                          GetBValue(mean) - GetBValue(own)};
    for (std::uint32_t& p : pixels) {
        std::uint32_t moved = 0;
        for (int k = 0; k < 3; ++k) {
            // Gives 16, 8 and 0 for red, green and blue, matching the order of the shift array.
            // The top byte of the pixel is not carried over and ends as zero.
            const int bits = 16 - 8 * k;
            const int v = std::clamp(static_cast<int>((p >> bits) & 0xFF) + shift[k], 0, 255);
            moved |= static_cast<std::uint32_t>(v) << bits;
        }
        p = moved;
    }
    BITMAPINFO bi = TopDown32(width, height);
    void* bits = nullptr;
    HBITMAP styled = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!styled || !bits) {
        // Both the handle and its memory are needed; a handle without memory is deleted here so
        // that it does not leak.
        if (styled) DeleteObject(styled);
        return nullptr;
    }
    // One copy is enough because rows of 32-bit pixels have no padding and both sides run top
    // down. The memory belongs to the bitmap and goes when the caller deletes it.
    std::memcpy(bits, pixels.data(), pixels.size() * sizeof pixels[0]);
    return styled;
}

SidePaneColors GetSidePaneColors() {
    CMJGameApp* app = App();
    CMJGameEx* game = app ? app->GetGame() : nullptr;
    return GetSidePaneColors(game ? game->m_szCurrentStyle : nullptr);
}

// Does nothing until the main frame is this game's frame. Each pane is looked up and tested on its
// own, so a missing pane or a list without a window does not keep the others from being coloured.
void FollowTableStyle() {
    auto* frame = dynamic_cast<CMJGameFrameWnd*>(CGameApp::GetMainFrame());
    if (!frame) return;
    const SidePaneColors colors = GetSidePaneColors();
    auto paintList = [&](CColumnListCtrl& list) {
        if (!list.GetSafeHwnd()) return;
        // The list background and the background behind its text are separate settings; with only
        // the first, the cells' text would keep the old colour behind it.
        list.SetBkColor(colors.back);
        list.SetTextBkColor(colors.back);
        list.Invalidate();
    };
    if (auto* advert = dynamic_cast<CAdvertBetViewEx*>(frame->GetAdvertView())) {
        paintList(advert->GetScoreList());
        // The tab strip needs no colours passed to it: OnDraw reads the style again at the next
        // paint, which this call brings about.
        if (advert->GetSafeHwnd()) advert->Invalidate();
    }
    if (CGamePlayerView* players = frame->GetPlayerView()) paintList(players->GetList());
    if (auto* chat = dynamic_cast<CChatView*>(frame->GetChatView())) chat->ColourLog();
    frame->ColourPanes();
}

void LimitBoxTextBytes(CWnd* box, int maxBytes) {
    if (!box || !box->GetSafeHwnd()) return;
    CString text;
    box->GetWindowText(text);
    // The fit is a byte count that ends on a whole character. With a limit of 42, a text of 22
    // two-byte characters (44 bytes) gives 42. A text that already fits returns before the box is
    // touched, so the caret stays where the user put it.
    const std::size_t fit = GbkFitLength(text.GetString(), static_cast<std::size_t>(maxBytes));
    if (fit >= static_cast<std::size_t>(text.GetLength())) return;
    box->SetWindowText(text.Left(static_cast<int>(fit)));
    // The caret position counts characters.
    long characters = 0;
    // Steps over the kept part one GBK character at a time, turning bytes into characters: 42
    // bytes of two-byte characters give a caret position of 21, after the last one kept.
    for (const char* p = text.GetString(); p < text.GetString() + fit; p = GbkNext(p))
        ++characters;
    box->SendMessage(EM_SETSEL, static_cast<WPARAM>(characters), characters);
}

// ---- CAdvertBetViewEx ----

IMPLEMENT_DYNCREATE(CAdvertBetViewEx, CAdvertBetView)

BEGIN_MESSAGE_MAP(CAdvertBetViewEx, CAdvertBetView)
ON_WM_SIZE()
ON_WM_TIMER()
ON_WM_MOUSEMOVE()
ON_MESSAGE(WM_GAME_TABLE_ENTERED, OnGameEntered)
END_MESSAGE_MAP()

CAdvertBetViewEx::CAdvertBetViewEx() = default;
CAdvertBetViewEx::~CAdvertBetViewEx() = default;

int CAdvertBetViewEx::RingIndex(int hand) {
    // Hand 1 maps to 0, hand 100 to 99 and hand 101 to 0 again, overwriting hand 1. In C++ the
    // remainder takes the sign of the dividend, so hand 0 gives -1, which the next line turns into
    // 99.
    const int index = (hand - 1) % SCORE_RING_HANDS;
    return index < 0 ? index + SCORE_RING_HANDS : index;
}

int CAdvertBetViewEx::GetRingScore(int chair, int hand) const {
    // Only the chair is checked. The hand is always brought into the ring, so asking for a hand
    // more than 100 back returns the score of the newer hand that took its place.
    if (chair < 0 || chair >= ADVERT_CHAIRS) return 0;
    return m_ring[chair][RingIndex(hand)];
}

void CAdvertBetViewEx::OnInitialUpdate() {
    CAdvertBetView::OnInitialUpdate();
    if (m_list.GetSafeHwnd()) {
        const COLORREF back = GetSidePaneColors().back;
        m_list.SetBkColor(back);
        m_list.SetTextBkColor(back);
    }
}

void CAdvertBetViewEx::CreateTabs() {
    // The base's fonts, tabs and settings, in this game's colours.
    CAdvertBetView::CreateTabs();
    // Set after the base call, so that the base's own settings do not replace these colours.
    const SidePaneColors colors = GetSidePaneColors();
    m_crSelected = colors.tabCurrent;
    m_crUnselected = colors.tabOther;
}

void CAdvertBetViewEx::AddTab(const char* caption) {
    CAdvertBetView::AddTab(caption);
}

void CAdvertBetViewEx::DrawTabs(CDC* dc) {
    CAdvertBetView::DrawTabs(dc);
}

// Returns -1 only when there are no tabs. The current tab is skipped and serves as the answer for
// a point in no other tab, so a caller cannot tell a miss from a hit on it. Where the slanted
// sides of two other tabs overlap, the lower index wins.
int CAdvertBetViewEx::HitTestTab(int x, int y) {
    if (m_tabCaptions.empty()) return -1;
    const int h = m_nTabHeight;
    const std::vector<int> xs = TabPositions();
    for (std::size_t i = 0; i < m_tabCaptions.size(); ++i) {
        if (static_cast<int>(i) == m_nCurrentTab) continue;
        const int left = xs[i];
        // With height 20, left 30 and width 50 the corners are (20,20), (30,0), (80,0) and
        // (90,20): the slanted sides reach half the height beyond the caption's width at the
        // bottom.
        const int w = m_tabWidths[i];
        // The tab's outline as DrawTabs draws it.
        const POINT shape[4] = {{left - h / 2, h}, {left, 0}, {left + w, 0}, {left + w + h / 2, h}};
        CRgn region;
        if (region.CreatePolygonRgn(shape, 4, ALTERNATE) && region.PtInRegion(x, y))
            return static_cast<int>(i);
    }
    return m_nCurrentTab;
}

void CAdvertBetViewEx::OnDraw(CDC* dc) {
    CRect client;
    GetClientRect(&client);
    const int h = m_nTabHeight;
    // The strip is drawn into a memory bitmap and copied in one step, which avoids flicker.
    // Context and bitmap are members made anew at each paint to follow the pane's width, so the
    // previous pair is released first.
    if (m_dc.GetSafeHdc()) m_dc.DeleteDC();
    m_stripBitmap.DeleteObject();
    m_dc.CreateCompatibleDC(dc);
    // The bitmap is made to match the target context, because a new memory context holds a
    // monochrome bitmap and would yield another. A width of at least 1 keeps a collapsed pane from
    // asking for an empty bitmap.
    m_stripBitmap.CreateCompatibleBitmap(dc, client.Width() > 0 ? client.Width() : 1, h);
    CBitmap* old = m_dc.SelectObject(&m_stripBitmap);
    CRect strip(0, 0, client.Width(), h);
    // The table style's colours, which may have changed since the last paint.
    const SidePaneColors colors = GetSidePaneColors();
    m_crSelected = colors.tabCurrent;
    m_crUnselected = colors.tabOther;
    m_dc.FillSolidRect(&strip, colors.strip);
    DrawTabs(&m_dc);
    dc->BitBlt(0, 0, client.Width(), h, &m_dc, 0, 0, SRCCOPY);
    // Takes the strip bitmap out of the context again, so that the next paint can delete it.
    m_dc.SelectObject(old);
    ShowCurrentChild();
}

void CAdvertBetViewEx::OnSize(UINT type, int cx, int cy) {
    CAdvertBetView::OnSize(type, cx, cy);
    FitBoardColumns();
}

void CAdvertBetViewEx::FitBoardColumns() {
    CHeaderCtrl* header = m_list.GetSafeHwnd() ? m_list.GetHeaderCtrl() : nullptr;
    if (!header) return;
    CRect client;
    m_list.GetClientRect(&client);
    const int count = header->GetItemCount();
    // The name and total columns and the hands' columns at their own widths while they fit;
    // in a narrower pane all of them narrow in proportion, none below the least width.
    std::vector<int> widths;
    int sum = 0;
    for (int i = 0; i < count; ++i) {
        // Column 0 is the name, column 1 the total and the rest are hands. Starting from these
        // fixed widths rather than the present ones lets the columns widen again when the pane
        // does.
        widths.push_back(i == 0 ? kBoardNameWidth : i == 1 ? kBoardTotalWidth : m_nHandColumnWidth);
        sum += widths.back();
    }
    const int width = client.Width();
    if (sum <= 0 || width <= 0) return;
    for (int i = 0; i < count; ++i) {
        LVCOLUMN column{};
        // Only the width is marked as valid, so the title and alignment stay. With widths adding
        // up to 500 in a list 400 wide, the name column gets 100 * 400 / 500 = 80 and the total
        // 60. At a sum of 1000 and a width of 300 the total would get 22 and is held at 36, so
        // many hands can still run past the edge.
        column.mask = LVCF_WIDTH;
        column.cx = sum <= width ? widths[i] : std::max(kBoardLeastWidth, widths[i] * width / sum);
        m_list.SendMessage(LVM_SETCOLUMNA, static_cast<WPARAM>(i),
                           reinterpret_cast<LPARAM>(&column));
    }
}

void CAdvertBetViewEx::OnTimer(UINT_PTR id) {
    CAdvertBetView::OnTimer(id);
}

void CAdvertBetViewEx::OnMouseMove(UINT flags, CPoint point) {
    CAdvertBetView::OnMouseMove(flags, point);
}

void CAdvertBetViewEx::ResetScores() {
    // The hand columns go, and with them the hands and totals they showed.
    CAdvertBetView::ResetScores();
    // The ring is this class's own and is cleared here along with the base's reset; otherwise old
    // scores would still be found under the hand numbers of the next game.
    std::memset(m_ring, 0, sizeof(m_ring));
    FitBoardColumns();
}

void CAdvertBetViewEx::ShowTotals() {
    const int chairs = BoardChairs();
    for (int chair = 0; chair < chairs; ++chair) {
        const int row = RowOfChair(m_list, chair);
        // A chair with no player, or whose player has no row, is passed over; its total stays in
        // the array and is written by a later call once the row exists.
        if (row < 0) continue;
        CString text;
        text.Format("%d", m_totals[chair]);
        m_list.SetItemText(row, 1, text);
    }
}

void CAdvertBetViewEx::InsertHandColumn(int hand, int column) {
    CString title;
    title.Format("第%d局", hand);
    // The cells are filled from the ring right after the insertion, so the hand's scores must
    // already be there. Columns at and after this position move one to the right.
    m_list.InsertColumn(column, title, LVCFMT_CENTER, m_nHandColumnWidth);
    const int chairs = BoardChairs();
    for (int chair = 0; chair < chairs; ++chair) {
        const int row = RowOfChair(m_list, chair);
        if (row < 0) continue;
        CString text;
        text.Format("%d", GetRingScore(chair, hand));
        m_list.SetItemText(row, column, text);
    }
    // The ring holds the last 100 hands: an older column would show a newer hand's scores.
    CHeaderCtrl* header = m_list.GetHeaderCtrl();
    // With 100 hands shown there are 102 columns. Hand 101 goes in at column 2 and makes 103, so
    // the last one, hand 1, is deleted; its ring slot now holds hand 101.
    while (header && header->GetItemCount() > 2 + SCORE_RING_HANDS)
        m_list.DeleteColumn(header->GetItemCount() - 1);
    FitBoardColumns();
}

void CAdvertBetViewEx::AddRoundResult(const void* block, int length) {
    CMJGameData* data = GameData();
    // Without game data the hand number is 0 and the next test returns, which is why data is used
    // further down without a test of its own.
    const int hand = data ? data->GetHandNumber() : 0;
    if (hand <= 0) {
        FileLogPrintf("hand result at hand number %d not put on the score board", hand);
        return;
    }
    // Checked before anything is written, so a short block leaves ring, totals and history
    // unchanged.
    if (!block || length < RESULT_SILVER_CHANGES + 4 * ADVERT_CHAIRS) {
        FileLogPrintf("hand result of %d bytes is too short for the score board; ignored", length);
        return;
    }
    const auto* bytes = static_cast<const unsigned char*>(block);
    // The block carries two lists of changes, four little-endian bytes per chair; the kind of game
    // decides which one counts, and chair 2's value stands 8 bytes into it.
    const int offset = data->IsSilverGame() ? RESULT_SILVER_CHANGES : RESULT_SCORE_CHANGES;
    HandRecord record{hand, {}};
    for (int chair = 0; chair < ADVERT_CHAIRS; ++chair) {
        record.amounts[chair] = GetLe32(bytes + offset + 4 * chair);
        m_ring[chair][RingIndex(hand)] = record.amounts[chair];
        // The ring slot is overwritten but the total is added to, so a hand's result must come in
        // once only: a second call for the same hand would count it twice in the total.
        m_totals[chair] += record.amounts[chair];
    }
    m_history.push_back(record);
    // Scores are kept even while the list has no window; only the display below is skipped.
    if (!m_list.GetSafeHwnd()) return;
    // The newest hand stands first after the total.
    InsertHandColumn(hand, 2);
    ShowTotals();
}

LRESULT CAdvertBetViewEx::OnGameEntered(WPARAM wParam, LPARAM lParam) {
    CAdvertBetView::OnGameEntered(wParam, lParam);
    FitBoardColumns();
    CMJGameApp* app = App();
    CMJGameData* data = GameData();
    rules::GameRecord record{};
    // A player who enters a fresh game leaves here with an empty board; only someone resuming or
    // looking on has earlier hands to see. The record is decoded only for those two.
    if (!app || !data || !(app->IsGameResumed() || app->IsLooker()) ||
        !data->GetDecodedRecord(&record) || !m_list.GetSafeHwnd())
        return 0;
    // A player back in a running game, or a looker, sees the hands played so far.
    for (int chair = 0; chair < ADVERT_CHAIRS; ++chair) {
        // The record's rows are copied as they are, so they must have the ring's element size and
        // its order, hand 1 at index 0. Totals are assigned, not added, so entering again does not
        // double them.
        std::memcpy(m_ring[chair], record.scoreHistory[chair], sizeof(m_ring[chair]));
        m_totals[chair] = record.scoreTotal[chair];
    }
    // A hand still running has no result yet. At hand number 105 with the hand running, 104 are
    // finished.
    const int hands = data->GetHandNumber() - (data->IsHandRunning() ? 1 : 0);
    if (hands <= 0) return 0;
    ShowTotals();
    const int shown = std::min(hands, SCORE_RING_HANDS);
    if (shown < hands)
        FileLogPrintf("score board: hand %d; the last %d hands shown", hands, SCORE_RING_HANDS);
    // Puts the newest hand leftmost: with 104 finished hands, hand 104 goes to column 2, 103 to
    // column 3, and so on to hand 5 in column 101. Each column is appended after the one before
    // it.
    for (int j = 0; j < shown; ++j)
        InsertHandColumn(hands - j, 2 + j);
    return 0;
}

// ---- CChatView ----

IMPLEMENT_DYNCREATE(CChatView, CMJGameChatView)

BEGIN_MESSAGE_MAP(CChatView, CMJGameChatView)
ON_CONTROL(CBN_EDITCHANGE, IDC_CHAT_INPUT, OnInputChanged)
END_MESSAGE_MAP()

CChatView::CChatView() = default;
CChatView::~CChatView() = default;

void CChatView::OnInitialUpdate() {
    CMJGameChatView::OnInitialUpdate();
    // This limit counts characters, so 42 two-byte characters would still pass; OnInputChanged
    // applies the same number to bytes after each edit.
    if (m_input.GetSafeHwnd()) m_input.LimitText(CHAT_INPUT_LIMIT);
    ColourLog();
}

void CChatView::ColourLog() {
    if (!m_log.GetSafeHwnd()) return;
    m_log.SetBackgroundColor(FALSE, GetSidePaneColors().back);
    m_log.Invalidate();
}

void CChatView::OnInputChanged() {
    LimitBoxTextBytes(&m_input, CHAT_INPUT_LIMIT);
}

bool CChatView::StripResetTags(const char* text, char* out) {
    if (!text || !out) return false;
    std::size_t written = 0;
    const char* p = text;
    while (*p) {
        // Reading the second byte is within the text, since at worst it is the terminating zero.
        // The test is made only at the start of a character, so the second byte of a GBK character
        // is not taken for a bracket. "a<>b" becomes "ab".
        if (p[0] == '<' && p[1] == '>') {
            p += 2;
            continue;
        }
        const std::size_t length = GbkCharLength(p);
        // The buffer keeps its terminating zero; no character is cut in half.
        if (written + length > BUBBLE_TEXT_BUFFER - 1) {
            FileLogPrintf("chat line of %u bytes cut to %u bytes for the speech bubble",
                          static_cast<unsigned>(std::strlen(text)), static_cast<unsigned>(written));
            break;
        }
        std::memcpy(out + written, p, length);
        written += length;
        p += length;
    }
    out[written] = '\0';
    return written > 0;
}

void CChatView::SendInputText() {
    CMJGameApp* app = App();
    if (!app || !m_input.GetSafeHwnd()) return;
    CString typed;
    m_input.GetWindowText(typed);
    // At most 61 bytes, never half a character.
    const CString text = typed.Left(static_cast<int>(GbkFitLength(typed.str(), CHAT_TEXT_MAX)));
    if (text.IsEmpty() || TooSoon()) return;
    // The text goes out with its "<>" pairs; they are removed only from the copy made for the
    // bubble.
    app->GetConnection()->SendChat(text);
    CString line;
    line.Format(" 我说: %s%s<>\r\n", ChatPrefix(app->GetUserId()).GetString(), text.GetString());
    AppendLine(line);
    RememberSentLine(text);
    if (!app->IsLooker()) {
        // The own speech bubble, as the others see it.
        char bubble[BUBBLE_TEXT_BUFFER] = {};
        if (!StripResetTags(text, bubble)) return;
        ChatBody chat{};
        // Builds the same chat body a message has on the wire, with the player's own ids in the
        // header, so the bubble is shown through ShowSpeechBubble from encoded bytes.
        chat.header = GameRequestHeader{app->GetUserId(), app->GetRoomId(), app->GetTableNo(),
                                        app->GetChair()};
        GbkCopy(chat.text, sizeof(chat.text), bubble);
        CWireWriter body;
        EncodeChatBody(chat, body);
        if (CMJGameEx* game = app->GetGame()) game->ShowSpeechBubble(body.Data(), body.Length());
    }
    m_input.SetWindowText("");
    m_dwLastSend = GetTickCount();
}

// ---- CGamePlayerViewEx ----

IMPLEMENT_DYNCREATE(CGamePlayerViewEx, CMJGamePlayerView)

BEGIN_MESSAGE_MAP(CGamePlayerViewEx, CMJGamePlayerView)
ON_MESSAGE(WM_GAME_EXIT_VOTE_ANSWER, OnExitVoteAnswer)
END_MESSAGE_MAP()

CGamePlayerViewEx::CGamePlayerViewEx() = default;
CGamePlayerViewEx::~CGamePlayerViewEx() = default;

void CGamePlayerViewEx::OnInitialUpdate() {
    CMJGamePlayerView::OnInitialUpdate();
    if (m_list.GetSafeHwnd()) {
        const COLORREF back = GetSidePaneColors().back;
        m_list.SetBkColor(back);
        m_list.SetTextBkColor(back);
    }
}

void CGamePlayerViewEx::UpdateScoresFromResult(void* result, int length) {
    auto* frame = dynamic_cast<CMJGameFrameWnd*>(CGameApp::GetMainFrame());
    // A missing frame or a pane of another class gives null and skips only the score board; the
    // votes still end and the framework's update still runs.
    if (auto* advert = dynamic_cast<CAdvertBetView*>(frame ? frame->GetAdvertView() : nullptr))
        advert->AddRoundResult(result, length);
    // No leave vote outlives its hand.
    EndLeaveVotes();
    // The mahjong layer's own steps of this operation do not run in this game.
    CGamePlayerView::UpdateScoresFromResult(result, length);
}

CExitReplyDlg* CGamePlayerViewEx::ShowExitRequest(int requesterUserId, const char* reason) {
    // One popup per requester at a time (its answer answers the requester's vote however often
    // it was asked), and a few at most.
    if (!MayShowPopup(IDD_EXIT_REPLY, requesterUserId, EXIT_VOTE_MOST_POPUPS, "leave request"))
        return nullptr;
    // The popup is placed against the main window's rectangle; without a main window the whole
    // screen stands in for it.
    CWnd* main = AfxGetMainWnd();
    CRect frame(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    if (main) main->GetWindowRect(&frame);
    RECT work{};
    SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
    PlaySoundResource(SOUND_EXIT_REQUEST);
    auto* popup = new CExitReplyDlg(this, requesterUserId, reason);
    popup->SetColor1(EXIT_POPUP_COLOR);
    popup->SetColor2(EXIT_POPUP_COLOR);
    popup->SetSize(ScaleX(160), ScaleY(110));
    popup->SetLeft(frame.right - ScaleX(160) - ScaleX(10));
    // It rises from 10 scaled pixels above the main window's bottom edge.
    popup->SetBottomOffset(ScaleY(10) + (work.bottom - frame.bottom));
    popup->SetDisplaySeconds(EXIT_VOTE_SECONDS);
    // On failure the popup has freed itself.
    if (!popup->Popup(IDD_EXIT_REPLY, ::GetForegroundWindow(),
                      main ? main->GetSafeHwnd() : nullptr)) {
        FileLogPrintf("the leave request of user %d cannot be shown", requesterUserId);
        return nullptr;
    }
    // Registered only after the popup is up; on the failure path the pointer is already invalid
    // and must not be kept.
    KeepPopup(popup, IDD_EXIT_REPLY, requesterUserId);
    return popup;
}

// Handles the user's choice in three steps: a line about the answer, the local vote, then the
// reply to the server. Any nonzero lParam counts as agreement. If the connection is not this
// game's class the first two still happen and nothing is sent.
LRESULT CGamePlayerViewEx::OnExitVoteAnswer(WPARAM wParam, LPARAM lParam) {
    CMJGameApp* app = App();
    if (!app) return 0;
    const int requester = static_cast<int>(wParam);
    const int agree = lParam != 0 ? 1 : 0;
    WriteLeaveAnswerLine(app->GetUserName(app->GetUserId()), agree, app->GetUserName(requester));
    AnswerLeaveVote(requester, agree);
    if (auto* connection = dynamic_cast<CGameConnectionEx*>(app->GetConnection()))
        connection->SendExitReply(requester, agree);
    return 0;
}

// ---- CGameSkinManagerEx ----

CGameSkinManagerEx::CGameSkinManagerEx() = default;
CGameSkinManagerEx::~CGameSkinManagerEx() = default;
