// The info box in the middle of the table, around which the walls stand: its geometry, the
// rectangles of the clock, the dice and the score label, and the label itself (the hand's stake
// in silver or its score) on the info plane with the banker's mark and the wind discs.
#include <algorithm>
#include <cstdio>

#include "mahjong/MJGameApp.h"

namespace {

constexpr int kInfoBoxWidth = 212;
constexpr int kInfoBoxHeight = 120;
constexpr int kInfoHeight = 99;  // the dice's rectangle
constexpr int kScorePicture = 30;
// The small table's info box above the middle of the walls' hole (205 pixels high for the box of
// 120): the claim bar (50 high) stands below it, 4 pixels from the box and the bottom wall.
constexpr int kSmallInfoBoxLift = 15;

}  // namespace

int CMJGame::GetTextMargin() {
    CGameApp* app = CGameApp::Get();
    return app && app->IsSmallScreen() ? 10 : 30;
}

int CMJGame::GetInfoBoxLift() const {
    CGameApp* app = CGameApp::Get();
    return app && app->IsSmallScreen() && m_nWallCount != 3 ? kSmallInfoBoxLift : 0;
}

int CMJGame::GetInfoBoxWidth() {
    return kInfoBoxWidth;
}

int CMJGame::GetInfoBoxHeight() {
    return kInfoBoxHeight;
}

void CMJGame::GetScoreRect(RECT* out) {
    if (!out) return;
    RECT box{}, clock{};
    GetInfoBoxRect(&box);
    GetClockRect(&clock);
    out->left = clock.right + (clock.left - box.left);
    out->top = box.top;
    out->right = box.right;
    out->bottom = box.bottom;
}

void CMJGame::GetInfoRect(RECT* out) {
    if (!out) return;
    RECT box{};
    GetInfoBoxRect(&box);
    out->left = box.left;
    out->top = box.top + 11;
    out->right = out->left + GetInfoBoxWidth();
    out->bottom = out->top + kInfoHeight;
}

void CMJGame2::GetInfoBoxRect(RECT* out) {
    if (!out) return;
    const int w = GetInfoBoxWidth();
    const int h = GetInfoBoxHeight();
    out->left = GetWorldWidth() / 2 - w / 2;
    out->top = GetWorldHeight() / 2 - h / 2 - GetTextMargin() - GetInfoBoxLift();
    out->right = out->left + w;
    out->bottom = out->top + h;
}

void CMJGame2::ShowScores() {
    const POINT label = GetScoreLabelPoint();
    ShowScoreLabel(label.x, label.y);
}

POINT CMJGame2::GetScoreLabelPoint() {
    return POINT{30, 50};
}

void CMJGame2::GetInfoPlaneParts(std::vector<RECT>* out) {
    if (!out) return;
    // The label's line: from the score picture's left edge to the plane's right, as high as the
    // picture (the text is written from the picture's middle down, one font size high).
    RECT plane = GetInfoPlaneRect();
    const POINT at = GetScoreLabelPoint();
    out->push_back(RECT{plane.left + at.x - kScorePicture / 2, plane.top + at.y - kScorePicture / 2,
                        plane.right,
                        plane.top + at.y + std::max(kScorePicture / 2, GetFontSize())});
}

RECT CMJGame2::GetInfoPlaneRect() {
    // The plane is as large as the score rectangle, its centre one pixel right of and below
    // the rectangle's (ShowScoreLabel).
    RECT score{};
    GetScoreRect(&score);
    OffsetRect(&score, 1, 1);
    return score;
}

void CMJGame2::ShowScoreLabel(int pictureX, int y) {
    if (HasWindMarks()) PlaceWindMarks();
    CMJGameData* data = GetGameData();
    // The banker's seat: its flag (the seat text's colour) and its mark.
    const int banker = PositionFromChair(data ? data->GetBankerChair() : -1);
    for (int p = 0; p < MJ_POSITIONS; ++p) {
        SeatBlock& seat = m_seats[p];
        seat.banker = p == banker ? 1 : 0;
        bool marked = false;
        for (int& code : seat.markCodes) {
            if (code == 1 && p != banker) code = 0;
            if (code == 1) marked = true;
        }
        if (p == banker && !marked) seat.markCodes[MJ_SEAT_MARKS - 1] = 1;
        ShowSeatMarks(p);
    }
    SetFont(16, 400, "宋体");
    SetTextColor(0xffff);
    PlaneEntity* plane = m_pInfoPlane;
    if (!plane) return;
    plane->Clear();
    DrawPlane(plane->GetId(), pictureX, y, kScorePicture, kScorePicture, m_pictures[PIC_BUFF], 0, 0,
              kScorePicture, kScorePicture, 0, 0.0, 1.0, 0, 0);
    char label[64];
    if (data && data->IsSilverGame()) {
        std::snprintf(label, sizeof label, " %d 两", data->GetSilverRate());
    } else {
        std::snprintf(label, sizeof label, " %d 分", data ? data->GetPointsRate() : 0);
    }
    WritePlane(plane->GetId(), kScorePicture / 2 + pictureX, y, label, GetTextRenderer());
    RECT score{};
    GetScoreRect(&score);
    MoveObject(plane, score.left + (score.right - score.left) / 2 + 1,
               score.top + (score.bottom - score.top) / 2 + 1);
    ShowObject(plane, 1);
    plane->Refresh();
}
