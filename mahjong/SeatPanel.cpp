// The seat panel: for each screen position, what the table shows of the player seated there
// (user id, chair, name, started and banker flags, the folder of the player's voices),
// refreshed from the application's player table, and each position's name strip (drawn through
// the table scene in this game; with GDI only by the GDI table of view mode 1).
#include "mahjong/SeatPanel.h"

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "framework/ClientUtil.h"
#include "framework/GameFormView.h"
#include "mahjong/MJGameApp.h"
#include "net/FileLog.h"
#include "platform/skin/skin.h"

namespace {

// Guards the index into m_seats and m_fonts wherever a position comes from a caller or from
// PositionFromChair.
bool ValidPosition(int position) {
    return position >= 0 && position < 4;
}

}  // namespace

CMJSeatPanel::CMJSeatPanel() {
    // Clearing by memset needs SeatRecord to stay plain data: a member with a constructor, such as
    // a CString, would be overwritten.
    std::memset(m_seats, 0, sizeof m_seats);
    // The qualified name shows that this class's version runs; an override in a derived class
    // cannot be reached during construction.
    CMJSeatPanel::CreateFonts();
}

CMJSeatPanel::~CMJSeatPanel() = default;

CMJGameData* CMJSeatPanel::GetGameData() {
    CMJGameApp* app = CMJGameApp::Get();
    return app ? app->GetGameData() : nullptr;
}

void CMJSeatPanel::CreateFonts() {
    LOGFONT lf{};
    if (!GetObject(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf)) return;
    lf.lfWeight = 400;
    // A negative height asks for a character height of 16 pixels, a positive one would mean the
    // whole cell.
    lf.lfHeight = -16;
    // The side seats' names run downward (position 0) and upward (position 2).
    static const int kEscapements[4] = {2700, 0, 900, 0};
    for (int i = 0; i < 4; ++i) {
        LOGFONT font = lf;
        // Escapement counts tenths of a degree counter-clockwise: 2700 is 270 degrees, so the text
        // runs down, and 900 is 90 degrees, so it runs up.
        font.lfEscapement = kEscapements[i];
        if (i == 0 || i == 2) font.lfClipPrecision = 16;  // CLIP_LH_ANGLES
        // A font object that already holds a handle cannot take another, so the old one is
        // released first and this method may run again.
        m_fonts[i].DeleteObject();
        m_fonts[i].CreateFontIndirect(&font);
    }
}

void CMJSeatPanel::DrawSeats(CDC* dc) {
    for (int p = 0; p < 4; ++p) {
        // With three chairs nobody sits opposite, and RefreshSeats does not fill position 1.
        if (p == 1 && m_nChairCount == 3) continue;
        DrawSeat(dc, p);
    }
}

void CMJSeatPanel::LoadBankerBitmap() {
    m_hBanker = zdskinGetBitmapRes("MJ_ZHUANG");
}

// Places the chairs as seen from the own one: own at position 3, next at 0, opposite at 1,
// previous at 2. The started and banker flags are left as they are.
void CMJSeatPanel::RefreshSeats() {
    CGameApp* app = CGameApp::Get();
    if (!app) return;
    const int own = app->GetChair();
    // Before the own chair is known no seat can be placed.
    if (own < 0 || own >= m_nChairCount) return;
    auto fill = [app](SeatRecord& seat, int chair) {
        const PlayerRecord* player = app->GetSeat(chair);
        // An empty seat still gets its chair number, with user id 0, voice group 0 and an empty
        // name.
        seat.chair = chair;
        seat.userId = player ? player->userId : 0;
        // The voice group travels in the player record's third word.
        seat.voiceGroup = player ? player->carried8 : 0;
        // A name longer than the field is cut and still terminated.
        std::snprintf(seat.name, sizeof seat.name, "%s", player ? player->name : "");
    };
    fill(m_seats[3], own);
    fill(m_seats[0], NextChair(own));
    if (m_nChairCount != 3) fill(m_seats[1], OppositeChair(own));
    fill(m_seats[2], PrevChair(own));
    // Must follow the filling, because the choice goes by the voice groups just stored.
    PickVoiceFolder();
}

void CMJSeatPanel::PickVoiceFolder() {
    CGameApp* app = CGameApp::Get();
    if (!app) return;
    CStringList names[2];
    app->ListSoundDirs(names[0], names[1]);
    // With no folders at all, the seats keep the ones they had.
    if (names[0].IsEmpty() && names[1].IsEmpty()) return;
    std::vector<std::string> lists[2];
    for (int g = 0; g < 2; ++g) {
        for (POSITION at = names[g].GetHeadPosition(); at;)
            lists[g].push_back(names[g].GetNext(at).GetString());
    }
    // Seeded anew at each call, so a refresh can give a player another voice than before.
    std::minstd_rand random(GetTickCount());
    const std::string base = std::string(CGameApp::GetExeDir().GetString()) + "sound\\";
    // The first names are copied now because the picks below remove entries from the lists.
    const std::string first[2] = {lists[0].empty() ? "" : lists[0].front(),
                                  lists[1].empty() ? "" : lists[1].front()};
    for (int chair = 0; chair < m_nChairCount && chair < 4; ++chair) {
        const int position = PositionFromChair(chair);
        if (!ValidPosition(position)) continue;
        SeatRecord& seat = m_seats[position];
        std::string folder = base;
        const int group = seat.voiceGroup;
        if (group == 0 || group == 1) {
            std::vector<std::string>& list = lists[group];
            if (!list.empty()) {
                // Picked names are removed, so players of one group get different voices while the
                // list lasts. With two folders and three players in group 0, the first two get one
                // each and the third gets the list's original first name.
                const std::size_t pick = random() % list.size();
                folder += list[pick];
                list.erase(list.begin() + static_cast<std::ptrdiff_t>(pick));
            } else {
                folder += first[group];
            }
        }
        folder += "\\";
        // A folder that does not fit the record's field is not cut: the seat plays no voice.
        if (folder.size() >= sizeof seat.voiceFolder) {
            FileLogPrintf("voice folder of position %d too long: %s", position, folder.c_str());
            seat.voiceFolder[0] = '\0';
            continue;
        }
        std::memcpy(seat.voiceFolder, folder.c_str(), folder.size() + 1);
    }
}

void CMJSeatPanel::GetSeatRect(int position, RECT* out) {
    // On this and the next return the rectangle is left untouched, which is why the callers set
    // theirs to zero first.
    if (!out || !ValidPosition(position)) return;
    CMJGameApp* app = CMJGameApp::Get();
    CMJGameData* data = GetGameData();
    if (!app || !data) return;
    RECT rc{};
    app->GetGame()->GetHandRect(position, &rc);
    const int length = data->GetSeatStripLength();
    const int thickness = data->GetBarHeight();
    // The strip touches one side of the hand's rectangle: the right at position 0, the bottom at
    // 1, the left at 2 and the top at 3. It is centred along that side.
    switch (position) {
        case 0:
            out->left = rc.right;
            out->right = rc.right + thickness;
            // For a hand from 100 to 500 and a strip length of 120, the top is 100 + (400 - 120) /
            // 2 = 240 and the bottom 360.
            out->top = rc.top + (rc.bottom - rc.top - length) / 2;
            out->bottom = out->top + length;
            break;
        case 1:
            out->left = rc.left + (rc.right - rc.left - length) / 2;
            out->right = out->left + length;
            out->top = rc.bottom;
            out->bottom = rc.bottom + thickness;
            break;
        case 2:
            out->left = rc.left - thickness;
            out->right = rc.left;
            out->top = rc.top + (rc.bottom - rc.top - length) / 2;
            out->bottom = out->top + length;
            break;
        default:
            out->left = rc.left + (rc.right - rc.left - length) / 2;
            out->right = out->left + length;
            out->top = rc.top - thickness;
            out->bottom = rc.top;
            break;
    }
}

// Draws the name and the banker picture in view mode 1 only. The computed positions are stored in
// the seat record on the way.
void CMJSeatPanel::DrawSeat(CDC* dc, int position) {
    if (m_nViewMode != 1 || !dc || !ValidPosition(position)) return;
    CMJGameData* data = GetGameData();
    if (!data) return;
    RECT rc{};
    GetSeatRect(position, &rc);
    const int length = data->GetSeatStripLength();
    const int thickness = data->GetBarHeight();
    SeatRecord& seat = m_seats[position];
    const std::size_t nameLength = strnlen(seat.name, sizeof seat.name);
    std::memcpy(seat.displayText, seat.name, nameLength);
    seat.displayText[nameLength] = '\0';
    CFont* old = dc->SelectObject(&m_fonts[position]);
    const CSize size = dc->GetTextExtent(seat.displayText);
    dc->SelectObject(old);
    // The text extent takes no account of the escapement, so at the side seats too cx is the
    // length along the strip and cy the height across it.
    const int cx = size.cx;
    const int cy = size.cy;
    // Room for the square banker picture, so that name and picture are centred together.
    const int b = seat.banker ? thickness : 0;
    switch (position) {
        case 0:
            seat.bankerX = rc.left;
            // Text running down has its top edge at the right, so x is the right side of the line:
            // with thickness 20 and cy 16 the offset is 18 and the text covers 2 to 18.
            seat.textX = rc.left + (thickness + cy) / 2;
            // With length 200, cx 60 and b 20 the text starts at 80 and ends at 140, and the
            // picture starts at 80 - 20 - 6 = 54.
            seat.textY = rc.top + (length - cx - b) / 2 + b;
            seat.bankerY = seat.textY - b - 6;
            break;
        case 2:
            seat.textX = rc.left + (thickness - cy) / 2;
            seat.bankerX = rc.left;
            // Text running up starts at its lower end: with the same numbers it goes from 120 up
            // to 60, and the picture follows below at 126.
            seat.textY = rc.top + (cx + b + length) / 2 - b;
            seat.bankerY = seat.textY + 6;
            break;
        default:
            seat.textX = rc.left + (length - cx - b) / 2 + b;
            seat.textY = rc.top + (thickness - cy) / 2;
            seat.bankerX = seat.textX - b - 6;
            seat.bankerY = rc.top;
            break;
    }
    dc->SetBkMode(TRANSPARENT);
    // A COLORREF holds blue, green, red from the high byte down, so 0x00FFFF is yellow for a
    // started player and the other value is white.
    dc->SetTextColor(seat.started ? 0x00FFFF : 0xFFFFFF);
    old = dc->SelectObject(&m_fonts[position]);
    dc->TextOut(seat.textX, seat.textY, seat.displayText);
    dc->SelectObject(old);
    if (seat.banker && m_hBanker) {
        HDC memory = CreateCompatibleDC(dc->GetSafeHdc());
        HGDIOBJ previous = SelectObject(memory, m_hBanker);
        // The bitmap holds one picture per position side by side, each as wide as the strip is
        // thick: for thickness 20, position 2 starts at x = 40. Magenta pixels are left out.
        TransparentBlt(dc->GetSafeHdc(), seat.bankerX, seat.bankerY, thickness, thickness, memory,
                       thickness * position, 0, 0xFF00FF);
        SelectObject(memory, previous);
        DeleteDC(memory);
    }
}

void CMJSeatPanel::SetAllStarted(int value) {
    for (SeatRecord& seat : m_seats)
        seat.started = value;
}

void CMJSeatPanel::SetAllBanker(int value) {
    for (SeatRecord& seat : m_seats)
        seat.banker = value;
}

// Other seats keep their flag, so a change of banker needs SetAllBanker(0) before it. A chair
// without a valid position changes nothing.
void CMJSeatPanel::SetBanker(int chair, int value) {
    const int position = PositionFromChair(chair);
    if (ValidPosition(position)) m_seats[position].banker = value;
}

void CMJSeatPanel::RedrawSeat(int position) {
    if (!ValidPosition(position)) return;
    CMJGameApp* app = CMJGameApp::Get();
    // Outside view mode 1 the game draws the name itself, and GDI is not used.
    if (m_nViewMode != 1) {
        if (app) app->GetGame()->DrawSeatText(position);
        return;
    }
    CGameTableView* view = CMJGame::GetTableView();
    if (!view || !view->GetSafeHwnd()) return;
    RECT rc{};
    GetSeatRect(position, &rc);
    view->InvalidateRect(&rc, TRUE);
    CClientDC window(view);
    CDC memory;
    memory.CreateCompatibleDC(&window);
    CBitmap bitmap;
    // Made from the window's context, since a new memory context holds a monochrome bitmap and
    // would give another such. It has the size of the whole view, so background and seat are drawn
    // at their usual coordinates and the copy needs no offset.
    bitmap.CreateCompatibleBitmap(&window, view->GetViewWidth(), view->GetViewHeight());
    CBitmap* old = memory.SelectObject(&bitmap);
    view->PaintBackground(&memory, &rc);
    DrawSeat(&memory, position);
    window.BitBlt(rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, &memory, rc.left, rc.top,
                  SRCCOPY);
    // The bitmap is destroyed before the memory context, being declared after it, and can be
    // deleted only once it is no longer selected.
    memory.SelectObject(old);
}

void CMJSeatPanel::OnGameStart() {
    // The old banker is cleared first, so at most one seat carries the flag. Without game data the
    // chair is -1, meant to match no seat.
    SetAllBanker(0);
    SetAllStarted(1);
    CMJGameData* data = GetGameData();
    SetBanker(data ? data->GetBankerChair() : -1, 1);
    for (int p = 0; p < 4; ++p) {
        if (p == 1 && m_nChairCount == 3) continue;
        RedrawSeat(p);
    }
}

void CMJSeatPanel::OnPlayerStarted(int chair) {
    const int position = PositionFromChair(chair);
    if (!ValidPosition(position)) return;
    // The flag is set before the redraw, which takes the name's colour from it in view mode 1.
    m_seats[position].started = 1;
    RedrawSeat(position);
}

void CMJSeatPanel::Reset() {
    // Leaves the same state as a game start: all seats started and the banker read afresh from the
    // game data.
    OnGameStart();
}

CSeatPanelEx::CSeatPanelEx() = default;
CSeatPanelEx::~CSeatPanelEx() = default;

void CSeatPanelEx::DrawSeat(CDC* dc, int position) {
    // The base drawing applies unchanged, including its limit to view mode 1.
    CMJSeatPanel::DrawSeat(dc, position);
}
