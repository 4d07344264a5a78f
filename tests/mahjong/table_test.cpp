// The table on screen: the scene of this game driven directly with game records and meld
// bodies (no server): the laid-out places of hands, melds, wall, discards and flowers per
// position, the wall emptied from head and tail, the deal on the driven clock, the clock's hand,
// sorting and dragging in the own hand, voices, and three reference pictures of the table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/ButtonFrame.h"
#include "engine/core/Controls.h"
#include "engine/core/MouseManager.h"
#include "engine/core/SoundPlayer.h"
#include "engine/render/ResourceManager.h"
#include "mahjong/scene/JpegFile.h"
#include "mahjong/wire/MahjongWire.h"
#include "tests/framework/FrameworkTestSupport.h"
#include "tests/mahjong/MidHandTable.h"
#include "tests/mahjong/TableFixture.h"

namespace {

using mj_test::MeldBody;
using mj_test::TableFixture;

// ---- Setting a table up ----

class TableTest : public TableFixture {
protected:
    // Every position's hand dealt: hidden for the others, the own 13 tiles as given.
    void DealHidden(const std::vector<int>& own) {
        for (int p = 0; p < 4; ++p) {
            for (int i = 1; i <= 13; ++i) {
                TileRecord& r = scene.m_hands[p][i];
                r.bUsed = 1;
                r.bStanding = 1;
            }
        }
        for (int i = 0; i < 13; ++i)
            scene.m_hands[3][i + 1].nTile = own[static_cast<std::size_t>(i)];
    }
    enum Meld { kChi, kPeng, kGang, kSelfGang, kAddedGang };
    void Place(Meld meld, int position, const std::vector<int>& body) {
        switch (meld) {
            case kChi:
                scene.PlaceChi(position, body.data());
                break;
            case kPeng:
                scene.PlacePeng(position, body.data());
                break;
            case kGang:
                scene.PlaceGang(position, body.data());
                break;
            case kSelfGang:
                scene.PlaceSelfGang(position, body.data());
                break;
            case kAddedGang:
                scene.PlaceAnnouncedGang(position, body.data());
                break;
        }
    }
};

// ---- Layout at 800 x 600 ----

struct Rect {
    int left, top, right, bottom;
};
std::string Text(const RECT& r) {
    return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " +
           std::to_string(r.right) + ", " + std::to_string(r.bottom) + ")";
}
std::string Text(const Rect& r) {
    return Text(RECT{r.left, r.top, r.right, r.bottom});
}

// The hand areas along the edges, the thrown tiles towards the centre beside the wind discs,
// the flowers beside them, the walls around the info box and the discards in front of the walls.
TEST_F(TableTest, AreasOfEveryPosition) {
    struct Case {
        int small;
        int position;
        Rect hand, thrown, flowers, wall, discards;
    };
    const Case cases[] = {
        {0,
         0,
         {42, 47, 91, 473},
         {113, 297, 167, 374},
         {91, 47, 124, 226},
         {245, 168, 267, 409},
         {169, 198, 235, 419}},
        {0,
         1,
         {187, 42, 613, 91},
         {526, 93, 580, 170},
         {405, 91, 613, 127},
         {245, 132, 534, 168},
         {264, 61, 524, 122}},
        {0,
         2,
         {709, 47, 758, 473},
         {634, 297, 688, 374},
         {676, 294, 709, 473},
         {534, 132, 556, 373},
         {566, 122, 632, 343}},
        {0,
         3,
         {16, 471, 784, 558},
         {157, 392, 211, 469},
         {16, 435, 224, 471},
         {267, 373, 556, 409},
         {277, 419, 537, 480}},
        // A small screen: margins of 10, the 42 x 60 own faces, the info box 20 lower.
        {1,
         0,
         {10, 61, 59, 487},
         {147, 147, 189, 207},
         {59, 89, 92, 268},
         {245, 188, 267, 429},
         {177, 210, 243, 431}},
        {1,
         1,
         {187, 10, 613, 59},
         {600, 87, 642, 147},
         {416, 59, 624, 95},
         {245, 152, 534, 188},
         {272, 89, 532, 150}},
        {1,
         2,
         {741, 61, 790, 487},
         {611, 374, 653, 434},
         {708, 313, 741, 492},
         {534, 152, 556, 393},
         {558, 150, 624, 371}},
        {1,
         3,
         {100, 520, 700, 590},
         {161, 434, 203, 494},
         {177, 484, 385, 520},
         {267, 393, 556, 429},
         {269, 431, 529, 492}},
    };
    for (const Case& c : cases) {
        app.SetSmallScreen(c.small);
        if (!window) StartScene();
        scene.LoadTablePictures("Classic");
        RECT r{};
        scene.GetHandRect(c.position, &r);
        EXPECT_EQ(Text(r), Text(c.hand)) << c.small << "," << c.position;
        scene.GetThrownTileRect(c.position, &r);
        EXPECT_EQ(Text(r), Text(c.thrown)) << c.small << "," << c.position;
        scene.GetFlowerAreaRect(c.position, &r);
        EXPECT_EQ(Text(r), Text(c.flowers)) << c.small << "," << c.position;
        scene.GetWallRect(c.position, &r);
        EXPECT_EQ(Text(r), Text(c.wall)) << c.small << "," << c.position;
        scene.GetDiscardRect(c.position, &r);
        EXPECT_EQ(Text(r), Text(c.discards)) << c.small << "," << c.position;
    }
}

// The same areas on the table views of larger screens and of a small one: the four walls close a
// square around the info box (each wall meets its neighbours at one corner, none overlaps
// another), each position's discards lie between its wall and its hand, and nothing leaves the
// view.
struct ViewSize {
    int width, height, small;
};
class TableViewSizeTest : public TableFixture, public testing::WithParamInterface<ViewSize> {};

bool Overlap(const RECT& a, const RECT& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

TEST_P(TableViewSizeTest, WallsCloseASquareAndEveryAreaKeepsItsSide) {
    const ViewSize v = GetParam();
    app.SetSmallScreen(v.small);
    StartScene(v.width, v.height);
    scene.LoadTablePictures("Classic");
    RECT box{}, wall[4]{}, discards[4]{}, hand[4]{}, thrown[4]{}, flowers[4]{};
    scene.GetInfoBoxRect(&box);
    for (int p = 0; p < 4; ++p) {
        scene.GetWallRect(p, &wall[p]);
        scene.GetDiscardRect(p, &discards[p]);
        scene.GetHandRect(p, &hand[p]);
        scene.GetThrownTileRect(p, &thrown[p]);
        scene.GetFlowerAreaRect(p, &flowers[p]);
    }
    // The top row covers the top-left corner, the right column the top-right one, the bottom
    // row the bottom-right one, the left column the bottom-left one.
    EXPECT_EQ(Text(wall[1]), Text(RECT{wall[0].left, wall[2].top, wall[2].left, wall[0].top}));
    EXPECT_EQ(Text(wall[3]),
              Text(RECT{wall[0].right, wall[2].bottom, wall[2].right, wall[0].bottom}));
    for (int a = 0; a < 4; ++a) {
        for (int b = a + 1; b < 4; ++b)
            EXPECT_FALSE(Overlap(wall[a], wall[b])) << a << " " << b;
        EXPECT_FALSE(Overlap(wall[a], box)) << a;
        for (int b = 0; b < 4; ++b)
            EXPECT_FALSE(Overlap(discards[a], wall[b])) << a << " " << b;
    }
    EXPECT_LE(wall[0].right, box.left);
    EXPECT_LE(wall[1].bottom, box.top);
    EXPECT_GE(wall[2].left, box.right);
    EXPECT_GE(wall[3].top, box.bottom);
    // Outwards from the walls: the discards, then the hand.
    EXPECT_LE(discards[0].right, wall[0].left);
    EXPECT_LE(hand[0].right, discards[0].left);
    EXPECT_LE(discards[1].bottom, wall[1].top);
    EXPECT_LE(hand[1].bottom, discards[1].top);
    EXPECT_GE(discards[2].left, wall[2].right);
    EXPECT_GE(hand[2].left, discards[2].right);
    EXPECT_GE(discards[3].top, wall[3].bottom);
    EXPECT_GE(hand[3].top, discards[3].bottom);
    for (int p = 0; p < 4; ++p) {
        for (const RECT& r : {wall[p], discards[p], hand[p], thrown[p], flowers[p]}) {
            EXPECT_GE(r.left, 0) << p << " " << Text(r);
            EXPECT_GE(r.top, 0) << p << " " << Text(r);
            EXPECT_LE(r.right, v.width) << p << " " << Text(r);
            EXPECT_LE(r.bottom, v.height) << p << " " << Text(r);
        }
    }
    // Between hands the start button stands clear of the own wind disc (the small screen's
    // smaller table keeps the layout's own places, where the two touch).
    if (v.small) return;
    scene.LayoutBars();
    ASSERT_TRUE(scene.m_pStartButton && scene.m_windDiscs[0]);
    const Entity* button = scene.m_pStartButton->entity;
    const POINT disc = scene.GetSeatMarkPoint(3);
    const int discHalf = scene.m_windDiscs[0]->GetHeight() / 2;
    EXPECT_GE(button->GetY() - button->GetHeight() / 2, disc.y + discHalf)
        << "button at " << button->GetY() << ", disc at " << disc.y;
}

// The hu picture of a winner at any seat stands clear of that seat's hand (its laid-open tiles)
// and of its name.
TEST_P(TableViewSizeTest, TheHuPictureLeavesTheWinnersHandAndNameClear) {
    const ViewSize v = GetParam();
    app.SetSmallScreen(v.small);
    StartScene(v.width, v.height);
    LaidOpen();
    const auto& entities = scene.GetEngineCore()->Entities();
    for (int p = 0; p < 4; ++p) {
        const std::uint32_t last = entities.empty() ? 0 : entities.rbegin()->first;
        scene.ShowHuEffect(p);
        Run(3000);  // grown to its full size
        auto made = entities.upper_bound(last);
        ASSERT_NE(made, entities.end());
        const Entity& hu = *made->second;  // the picture comes before its particles
        ASSERT_GT(hu.GetWidth(), 20);
        const RECT badge{hu.GetLeft(), hu.GetTop(), hu.GetRight(), hu.GetBottom()};
        RECT hand{};
        scene.GetHandRect(p, &hand);
        EXPECT_FALSE(Overlap(badge, hand)) << p << ": " << Text(badge) << " on " << Text(hand);
        const Entity* plane = scene.m_seats[p].textPlane;
        ASSERT_TRUE(plane);
        if (!plane->IsVisible()) continue;
        int w = scene.GetSeatNameWidth(p), h = EngineSystem::GetFontSize();
        if (p == 0 || p == 2) std::swap(w, h);
        const RECT name{plane->GetX() - w / 2, plane->GetY() - h / 2, plane->GetX() + (w + 1) / 2,
                        plane->GetY() + (h + 1) / 2};
        EXPECT_FALSE(Overlap(badge, name)) << p << ": " << Text(badge) << " on " << Text(name);
    }
}

// The table views of 1024 x 768, 1280 x 1024 and 1920 x 1080 screens, and a small screen.
INSTANTIATE_TEST_SUITE_P(Screens, TableViewSizeTest,
                         testing::Values(ViewSize{788, 762, 0}, ViewSize{995, 1018, 0},
                                         ViewSize{1493, 1074, 0}, ViewSize{800, 600, 1}));

TEST_F(TableTest, InfoBoxClockAndScore) {
    StartScene();
    RECT r{};
    scene.GetInfoBoxRect(&r);
    EXPECT_EQ(Text(r), Text(Rect{294, 210, 506, 330}));
    scene.GetClockRect(&r);
    EXPECT_EQ(Text(r), Text(Rect{304, 237, 369, 302}));
    scene.GetScoreRect(&r);
    EXPECT_EQ(Text(r), Text(Rect{379, 210, 506, 330}));
    scene.GetInfoRect(&r);
    EXPECT_EQ(Text(r), Text(Rect{294, 221, 506, 320}));
    const POINT mark = scene.GetSeatMarkPoint(0);
    EXPECT_EQ(mark.x, 91 + 35);
    EXPECT_EQ(mark.y, 260);
    // A table playing for points shows the score, one for silver the stake.
    rules::GameRecord record = mj_test::RunningRecord();
    ASSERT_TRUE(Store(record));
    scene.ShowScores();
    EXPECT_TRUE(scene.m_pInfoPlane->IsVisible());
    EXPECT_EQ(scene.m_pInfoPlane->GetX(), 379 + 127 / 2 + 1);
    EXPECT_EQ(scene.m_seats[0].banker, 1);  // chair 1, the next chair: left
    EXPECT_EQ(scene.m_seats[0].markCodes[0], 1);
    EXPECT_TRUE(scene.m_seats[0].marks[0]->IsVisible());
    EXPECT_EQ(scene.m_seats[3].banker, 0);
    // The wind discs: east at the banker's seat, then south, west and north in play order.
    EXPECT_EQ(scene.m_windDiscs[0]->GetX(), mark.x);
    const POINT own = scene.GetSeatMarkPoint(3);
    EXPECT_EQ(scene.m_windDiscs[1]->GetY(), own.y);
}

// The places ClearHands gives the hand records: the caught tile 12 pixels apart at the bottom of
// the left column, the left of the top row, the top of the right column and the right of the
// own row.
TEST_F(TableTest, HandRecordPlaces) {
    StartScene();
    struct Case {
        int position, record, x, y, face, z;
    };
    const Case cases[] = {
        {0, 0, 0, 377, 2, 2400},  {0, 1, 0, 339, 2, 2399},  {0, 13, 0, 27, 2, 2387},
        {1, 0, 0, 0, 2, 2400},    {1, 1, 36, 0, 2, 2401},   {1, 13, 348, 0, 2, 2413},
        {2, 0, 30, 0, 2, 2400},   {2, 1, 30, 38, 2, 2401},  {2, 13, 30, 350, 2, 2413},
        {3, 0, 714, 10, 1, 2800}, {3, 1, 648, 10, 1, 2799}, {3, 13, 0, 10, 1, 2787},
    };
    for (const Case& c : cases) {
        const TileRecord& r = scene.m_hands[c.position][c.record];
        EXPECT_EQ(r.nX, c.x) << c.position << "," << c.record;
        EXPECT_EQ(r.nY, c.y) << c.position << "," << c.record;
        EXPECT_EQ(r.nFace, c.face) << c.position << "," << c.record;
        EXPECT_EQ(r.nZ, c.z) << c.position << "," << c.record;
        EXPECT_EQ(r.nTile, TILE_UNKNOWN);
        EXPECT_EQ(r.bStanding, 1);
        EXPECT_EQ(r.bUsed, 0);
    }
    EXPECT_EQ(scene.m_hands[2][17].nZ, 2417);
    EXPECT_EQ(scene.m_hands[3][17].nPosition, 3);
    EXPECT_EQ(scene.m_hands[3][14].bStanding, 0);
}

// Binding shows each record with its picture, cell and place; a looker's own hand shows the
// blank face; a disabled own tile is translucent over black even when it is a joker.
TEST_F(TableTest, BindingShowsRecordsWhereTheyLie) {
    StartScene();
    for (int p = 0; p < 4; ++p) {
        scene.m_hands[p][1].bUsed = 1;
        scene.m_hands[p][1].nTile = p == 3 ? 40 : TILE_UNKNOWN;
    }
    scene.m_hands[3][2].bUsed = 1;
    scene.m_hands[3][2].nTile = 41;
    scene.m_hands[3][2].bDisabled = 1;
    for (int p = 0; p < 4; ++p)
        scene.BindHandTiles(p);
    struct Case {
        int position, record, picture, srcX, w, h, x, y;
    };
    const Case cases[] = {
        {0, 1, PIC_SIDE0, 0, 19, 49, 42 + 9, 47 + 339 + 24},
        {1, 1, PIC_SIDE0 + 1, 0, 26, 37, 187 + 36 + 13, 42 + 18},
        {2, 1, PIC_SIDE0 + 2, 0, 19, 49, 709 + 30 + 9, 47 + 38 + 24},
        {3, 1, PIC_LARGE_FACES, 13 * 54, 54, 77, 16 + 648 + 27, 471 + 10 + 38},
    };
    for (const Case& c : cases) {
        const TileRecord& r = scene.m_hands[c.position][c.record];
        TileBinding* b = scene.Binding(r.nObject);
        ASSERT_NE(b, nullptr) << c.position;
        const ImageEntityData* data = b->entity->Data();
        EXPECT_EQ(data->imageId, scene.Picture(c.picture)) << c.position;
        EXPECT_EQ(data->srcX, c.srcX) << c.position;
        EXPECT_EQ(data->width, c.w) << c.position;
        EXPECT_EQ(data->height, c.h) << c.position;
        EXPECT_EQ(b->entity->GetX(), c.x) << c.position;
        EXPECT_EQ(b->entity->GetY(), c.y) << c.position;
        EXPECT_TRUE(b->entity->IsVisible());
        EXPECT_EQ(b->kind, TILE_KIND_HAND);
        EXPECT_EQ(b->entity->GetZ(), r.nZ);
    }
    // The own tiles are clickable through tile controls; the disabled one is dimmed.
    TileBinding* own = scene.Binding(scene.m_hands[3][1].nObject);
    EXPECT_GT(own->control, 0);
    TileBinding* dimmed = scene.Binding(scene.m_hands[3][2].nObject);
    EXPECT_DOUBLE_EQ(dimmed->entity->GetAlpha(), 0.6);
    EXPECT_EQ(dimmed->entity->Data()->backColor, 0u);
    EXPECT_EQ(scene.Binding(scene.m_hands[0][1].nObject)->control, 0);
    // A record that changes is shown again; one taken out of use disappears.
    scene.m_hands[3][1].nTile = 44;
    scene.m_hands[0][1].bUsed = 0;
    scene.BindHandTiles(3);
    EXPECT_EQ(scene.Binding(scene.m_hands[3][1].nObject)->entity->Data()->srcX, 17 * 54);
    EXPECT_EQ(scene.m_hands[0][1].nObject, 0);
    // A looker's own hand shows the blank face.
    ASSERT_TRUE(app.UseCommandLine(1005, 21299, true));
    scene.m_hands[3][1].nTile = TILE_UNKNOWN;
    scene.BindHandTiles(3);
    TileBinding* blank = scene.Binding(scene.m_hands[3][1].nObject);
    EXPECT_EQ(blank->entity->Data()->srcX, 46 * 54);
}

TEST_F(TableTest, AStandingFaceDownTileOfAnotherSeatStopsItsBinding) {
    StartScene();
    for (int i = 1; i <= 3; ++i)
        scene.m_hands[0][i].bUsed = 1;
    scene.m_hands[0][2].nFace = 0;
    scene.BindHandTiles(0);
    EXPECT_NE(scene.m_hands[0][1].nObject, 0);
    EXPECT_EQ(scene.m_hands[0][2].nObject, 0);
    EXPECT_EQ(scene.m_hands[0][3].nObject, 0);
}

// ---- Melds ----

TEST_F(TableTest, MeldsLieInGroupsTurnedTowardsTheGiver) {
    StartScene();
    DealHidden({3, 12, 21, 40, 49, 58, 67, 76, 85, 94, 103, 108, 115});
    scene.SortHand(scene.m_hands[3], 1, 13);
    const int meldY = scene.GetMeldRowY(3);
    EXPECT_EQ(meldY, 25);
    // The own first peng, from the top seat: at the left end, nothing turned.
    Place(kPeng, 3, MeldBody(0, 2, 30, 3, 12));
    const TileRecord* h = scene.m_hands[3];
    EXPECT_EQ(h[17].nTile, 3);
    EXPECT_EQ(h[16].nTile, 30);
    EXPECT_EQ(h[15].nTile, 12);
    for (int i = 15; i <= 17; ++i) {
        EXPECT_EQ(h[i].nY, meldY);
        EXPECT_EQ(h[i].nDirection, 1);
        EXPECT_EQ(h[i].nMeld, MELD_PENG);
        EXPECT_EQ(h[i].bStanding, 0);
    }
    EXPECT_EQ(h[17].nX, 0);
    EXPECT_EQ(h[16].nX, 26);
    EXPECT_EQ(h[15].nX, 52);
    // The highest tile became the one to throw; two tiles left the hand.
    EXPECT_EQ(h[0].bUsed, 1);
    EXPECT_EQ(scene.GetLastHandIndex(3), 10);
    // A chi from the left (the seat before): the second group, its taken tile turned left and
    // lowered by 4 to keep the row's edge.
    Place(kChi, 3, MeldBody(0, 1, 39, 40, 41));
    EXPECT_EQ(h[13].nX, 85);
    EXPECT_EQ(h[13].nY, meldY + 4);
    EXPECT_EQ(h[13].nDirection, 0);
    EXPECT_EQ(h[12].nX, 85 + 33);
    EXPECT_EQ(h[12].nDirection, 1);
    // A chi of the left seat from the top: the taken tile turned at the top of the column.
    Place(kChi, 0, MeldBody(1, 2, 44, 45, 46));
    const TileRecord* left = scene.m_hands[0];
    EXPECT_EQ(left[17].nTile, 44);
    EXPECT_EQ(left[17].nDirection, 1);
    EXPECT_EQ(left[16].nY - left[17].nY, 25);
    EXPECT_EQ(left[15].nY - left[17].nY, 46);
    EXPECT_EQ(left[0].bUsed, 1);  // a hidden hand: the last tiles left, one to throw
    EXPECT_EQ(scene.GetLastHandIndex(0), 10);
    // The third meld of the right seat starts 134 pixels above the bottom of its area.
    const int length = scene.GetHandLength(2);
    for (int g = 0; g < 3; ++g)
        Place(kPeng, 2, MeldBody(3, 2, 110 + g, 117 + g, 124 + g));
    EXPECT_EQ(scene.m_hands[2][9].nY, length - 134 - 32);
    EXPECT_EQ(scene.m_hands[2][9].nX, 16);
    // A peng of the right seat from the top turns its last tile, moved by 7.
    EXPECT_EQ(scene.m_hands[2][7].nDirection, 1);
    EXPECT_EQ(scene.m_hands[2][7].nX, 16 + 7);
    // A fifth meld finds no group.
    Place(kPeng, 2, MeldBody(3, 2, 72, 81, 90));
    scene.m_hands[2][0].bUsed = 0;
    Place(kPeng, 2, MeldBody(3, 2, 73, 82, 91));
    EXPECT_NE(scene.m_hands[2][1].nTile, 73);
    EXPECT_EQ(scene.m_hands[2][1].nMeld, MELD_NONE);
}

TEST_F(TableTest, GangsOfEveryKind) {
    StartScene();
    DealHidden({3, 12, 21, 30, 40, 49, 58, 76, 85, 94, 103, 108, 115});
    // A gang on a discard of the left seat: the fourth tile over the middle of the row.
    Place(kGang, 3, MeldBody(0, 1, 67, 40, 49, 58));
    const TileRecord* h = scene.m_hands[3];
    EXPECT_EQ(h[17].nDirection, 0);  // H1 turned to the left
    EXPECT_EQ(h[14].nTile, 67);
    EXPECT_EQ(h[14].nX, 33);
    EXPECT_EQ(h[14].nY, 25 - 11);
    EXPECT_GT(h[14].nZ, h[15].nZ);
    for (int i = 14; i <= 17; ++i)
        EXPECT_EQ(h[i].nMeld, MELD_GANG);
    EXPECT_EQ(h[0].bUsed, 0);  // no replacement tile in this game
    EXPECT_EQ(scene.FindHandTile(3, 40), 17);
    // A concealed gang of the own seat: three face down, the fourth face up for the player.
    scene.m_hands[3][0] = scene.m_hands[3][1];
    scene.m_hands[3][0].nTile = 100;
    scene.m_hands[3][0].bUsed = 1;
    Place(kSelfGang, 3, MeldBody(0, -1, 30, 3, 12, 21));
    EXPECT_EQ(h[13].nFace, 0);
    EXPECT_EQ(h[12].nFace, 0);
    EXPECT_EQ(h[11].nFace, 0);
    EXPECT_EQ(h[10].nFace, 1);
    EXPECT_EQ(h[10].nTile, 30);
    EXPECT_EQ(h[0].bUsed, 0);
    // The top seat's concealed gang shows its fourth face down while the record says so.
    rules::GameRecord record = mj_test::RunningRecord();
    record.header.optionFlags[0] = 0;
    ASSERT_TRUE(Store(record));
    Place(kSelfGang, 1, MeldBody(2, -1, 108, 115, 122, 129));
    EXPECT_EQ(scene.m_hands[1][17].nFace, 0);
    EXPECT_EQ(scene.m_hands[1][17].nY, 11 - 11);
    // An added gang on the right seat's second peng: 11 above its middle tile, drawn on top.
    Place(kPeng, 2, MeldBody(3, 0, 36, 45, 54));
    Place(kPeng, 2, MeldBody(3, 0, 37, 46, 55));
    Place(kAddedGang, 2, MeldBody(3, -1, 64, -1, -1));
    const TileRecord* right = scene.m_hands[2];
    EXPECT_EQ(right[10].nTile, 64);
    EXPECT_EQ(right[10].nY, right[12].nY - 11);
    EXPECT_EQ(right[10].nX, right[12].nX);
    EXPECT_EQ(right[10].nZ, right[13].nZ + 1);
    for (int i = 10; i <= 13; ++i)
        EXPECT_EQ(right[i].nMeld, MELD_GANG);
    EXPECT_EQ(right[15].nMeld, MELD_PENG);
    // An added gang without its peng only takes the tile.
    Place(kAddedGang, 2, MeldBody(3, -1, 80, -1, -1));
    EXPECT_EQ(scene.FindHandTile(2, 80), -1);
    EXPECT_EQ(right[0].bUsed, 0);
}

// The own melds stand beside the own hand, a size below its tiles: face up, group after group
// from the hand area's left, the last one right beside the hand's first tile; the tile taken from
// another seat lower, a gang's fourth over the middle one, a concealed gang's hidden tiles dimmed.
TEST_F(TableTest, OwnMeldsStandBesideTheHand) {
    StartScene();
    DealHidden({3, 12, 40, 49, 58, 67, 76, 85, 94, 103, 112, 121, 130});
    scene.SortHand(scene.m_hands[3], 1, 13);
    TileRecord* h = scene.m_hands[3];
    Place(kPeng, 3, MeldBody(0, 2, 21, 3, 12));  // from the top seat: nothing turned
    h[0].bUsed = 0;                              // thrown
    Place(kChi, 3, MeldBody(0, 1, 39, 40, 49));  // from the left seat: the first turned
    h[0].bUsed = 0;
    Place(kGang, 3, MeldBody(0, 1, 67, 58, 76, 85));  // the fourth tile over the middle one
    // A caught tile, then a concealed gang of it and three tiles of the hand.
    h[0] = h[1];
    h[0].nTile = 131;
    h[0].bUsed = 1;
    Place(kSelfGang, 3, MeldBody(0, -1, 131, h[1].nTile, h[2].nTile, h[3].nTile));
    const int last = scene.GetLastHandIndex(3);
    ASSERT_GE(last, 1);
    scene.BindHandTiles(3);
    RECT area{};
    scene.GetHandRect(3, &area);
    struct Box {
        int left, top, right, bottom;
        double alpha;
    };
    auto box = [&](int i) {
        TileBinding* b = scene.Binding(h[i].nObject);
        EXPECT_NE(b, nullptr) << i;
        if (!b) return Box{};
        const ImageEntityData* data = b->entity->Data();
        EXPECT_EQ(data->imageId, scene.Picture(h[i].bStanding ? PIC_LARGE_FACES : PIC_MELD_FACES));
        return Box{b->entity->GetX() - data->width / 2, b->entity->GetY() - data->height / 2,
                   b->entity->GetX() + data->width / 2, b->entity->GetY() + data->height / 2,
                   b->entity->GetAlpha()};
    };
    // Each group's three tiles side by side, 42 x 60; the groups left to right from the area's
    // left edge, a gap between them.
    const int top = box(17).top;
    int right = area.left;
    for (int e = 17; e >= 5; e -= 4) {
        SCOPED_TRACE(e);
        EXPECT_GT(box(e).left, right - 1);
        for (int k = 0; k < 3; ++k) {
            const Box b = box(e - k);
            EXPECT_EQ(b.right - b.left, 42);
            EXPECT_EQ(b.bottom - b.top, 60);
            if (k) {
                EXPECT_EQ(b.left, box(e - k + 1).right);
            }
        }
        right = box(e - 2).right;
    }
    EXPECT_EQ(box(17).left, area.left);
    // Beside the hand: its first standing tile right of the last group, less than a tile away;
    // both stand on the hand area's bottom row.
    const Box hand = box(last);
    EXPECT_GE(hand.left, right);
    EXPECT_LT(hand.left - right, 42);
    EXPECT_LE(box(17).bottom, area.bottom);
    EXPECT_GT(box(17).bottom, hand.bottom - 20);
    // The chi's tile from the left seat stands lower; the peng from the top turns nothing.
    EXPECT_EQ(h[13].nTile, 39);
    EXPECT_EQ(box(13).top, top + 6);
    EXPECT_EQ(box(12).top, top);
    EXPECT_EQ(box(16).top, top);
    // The gang's fourth tile over its middle one, drawn on top.
    EXPECT_EQ(h[6].nTile, 67);
    EXPECT_EQ(box(6).left, box(8).left);
    EXPECT_LT(box(6).top, box(8).top);
    EXPECT_GT(scene.Binding(h[6].nObject)->entity->GetZ(),
              scene.Binding(h[8].nObject)->entity->GetZ());
    // The concealed gang: three hidden tiles dimmed, the fourth plain.
    for (int i = 5; i >= 3; --i)
        EXPECT_LT(box(i).alpha, 1.0) << i;
    EXPECT_DOUBLE_EQ(box(2).alpha, 1.0);
}

TEST_F(TableTest, AGiverThatIsNoOtherSeatLaysTheMeldUnturned) {
    StartScene();
    DealHidden({3, 12, 21, 30, 40, 49, 58, 76, 85, 94, 103, 108, 115});
    for (int giver : {-1, 0, 7}) {
        ClearTable();
        DealHidden({3, 12, 21, 30, 40, 49, 58, 76, 85, 94, 103, 108, 115});
        Place(kPeng, 3, MeldBody(0, giver, 30, 3, 12));
        for (int i = 15; i <= 17; ++i)
            EXPECT_EQ(scene.m_hands[3][i].nDirection, 1) << giver;
    }
}

TEST_F(TableTest, MeldsAreRebuiltFromTheGameRecord) {
    StartScene();
    rules::GameRecord record = mj_test::RunningRecord();
    rules::MeldBlock& m = record.melds;
    m.peng[0][0] = rules::MeldUnit{{3, 12, 30, -1}, 2, {}};
    m.pengCount[0] = 1;
    m.chi[1][0] = rules::MeldUnit{{45, 46, 44, -1}, 2, {}};
    m.chiCount[1] = 1;
    m.anGang[2][0] = rules::MeldUnit{{108, 115, 122, 129}, -1, {}};
    m.anGangCount[2] = 1;
    m.peng[3][0] = rules::MeldUnit{{36, 45, 54, -1}, 0, {}};
    m.pengCount[3] = 1;
    m.pengGang[3][0] = rules::MeldUnit{{36, 45, 54, 63}, 0, {}};
    m.pengGangCount[3] = 1;
    ASSERT_TRUE(Store(record));
    scene.RebuildMelds();
    EXPECT_EQ(scene.m_hands[3][16].nTile, 30);  // the taken tile in the middle (from the top)
    EXPECT_EQ(scene.m_hands[3][17].nTile, 3);
    EXPECT_EQ(scene.m_hands[0][17].nTile, 44);
    EXPECT_EQ(scene.m_hands[0][17].nMeld, MELD_CHI);
    EXPECT_EQ(scene.m_hands[1][17].nMeld, MELD_GANG);
    EXPECT_EQ(scene.m_hands[2][14].nTile, 63);
    EXPECT_EQ(scene.m_hands[2][14].nMeld, MELD_GANG);
    // The hidden hands shortened by their melds: 13 - 3 per meld.
    EXPECT_EQ(scene.GetLastHandIndex(1), 10);
    EXPECT_EQ(scene.GetLastHandIndex(2), 10);
}

// ---- Hands ----

TEST_F(TableTest, TheCaughtTileTakesItsSortedPlace) {
    StartScene();
    DealHidden({0, 9, 18, 4, 13, 40, 49, 58, 76, 85, 108, 115, 122});
    scene.SortHand(scene.m_hands[3], 1, 13);
    auto hand = [this] {
        std::vector<int> ids;
        for (int i = 1; i <= 14 && scene.m_hands[3][i].bUsed; ++i)
            ids.push_back(scene.m_hands[3][i].nTile);
        return ids;
    };
    // Highest keys first: winds, dots, bamboos, characters; equal keys in the order they stood.
    EXPECT_EQ(hand(), (std::vector<int>{108, 115, 122, 76, 85, 40, 49, 58, 4, 13, 0, 9, 18}));
    // A tile whose key equals two hand tiles goes after both; the lowest key goes last.
    scene.RemoveHandTile(3, 40);
    scene.m_hands[3][0] = scene.m_hands[3][1];
    scene.m_hands[3][0].nTile = 67;
    scene.InsertCaughtTile(3);
    EXPECT_EQ(hand(), (std::vector<int>{108, 115, 122, 76, 85, 49, 58, 67, 4, 13, 0, 9, 18}));
    EXPECT_EQ(scene.m_hands[3][0].bUsed, 0);
    EXPECT_EQ(scene.m_hands[3][0].nTile, TILE_UNKNOWN);
    scene.RemoveHandTile(3, 108);
    scene.m_hands[3][0] = scene.m_hands[3][1];
    scene.m_hands[3][0].nTile = 27;
    scene.InsertCaughtTile(3);
    EXPECT_EQ(hand().back(), 27);
    // Removing the caught tile's id only clears the caught place.
    scene.m_hands[3][0] = scene.m_hands[3][1];
    scene.m_hands[3][0].nTile = 130;
    scene.RemoveHandTile(3, 130);
    EXPECT_EQ(scene.m_hands[3][0].bUsed, 0);
    EXPECT_EQ(hand().size(), 13u);
    // No room before the melds: the caught tile stays.
    scene.m_hands[3][14].bUsed = 1;
    scene.m_hands[3][14].nMeld = MELD_PENG;
    scene.m_hands[3][0].bUsed = 1;
    scene.m_hands[3][0].bStanding = 1;
    scene.m_hands[3][0].nTile = 100;
    scene.InsertCaughtTile(3);
    EXPECT_EQ(scene.m_hands[3][0].bUsed, 1);
    EXPECT_NE(scene.m_hands[3][14].nTile, 100);
}

TEST_F(TableTest, MarksOfSelectableTiles) {
    StartScene();
    DealHidden({40, 49, 58, 4, 13, 22, 76, 85, 108, 115, 122, 136, 3});
    // Flowers in hand: only they may be chosen.
    EXPECT_EQ(scene.MarkSelectableTiles(), 1);
    for (int i = 1; i <= 13; ++i)
        EXPECT_EQ(scene.m_hands[3][i].bDisabled, scene.m_hands[3][i].nTile == 136 ? 0 : 1);
    scene.m_hands[3][12].nTile = 30;
    EXPECT_EQ(scene.MarkSelectableTiles(), 0);
    for (int i = 1; i <= 13; ++i)
        EXPECT_EQ(scene.m_hands[3][i].bDisabled, 0);
    // A peng of five of bamboo and the fourth in the hand: only that tile may make the gang.
    Place(kPeng, 3, MeldBody(0, 2, 67, 40, 49));
    scene.MarkGangTiles();
    for (int i = 0; i <= 13; ++i) {
        const TileRecord& r = scene.m_hands[3][i];
        if (r.bUsed && r.bStanding) {
            EXPECT_EQ(r.bDisabled, r.nTile == 58 ? 0 : 1) << i;
        }
    }
    // Chi candidates from the claim option.
    scene.m_claims[CLAIM_OPTION_CHI].count = 2;
    scene.m_claims[CLAIM_OPTION_CHI].candidates[0] = 4;
    scene.m_claims[CLAIM_OPTION_CHI].candidates[1] = 22;
    scene.MarkChiTiles();
    EXPECT_EQ(scene.m_hands[3][scene.FindHandTile(3, 4)].bDisabled, 0);
    EXPECT_EQ(scene.m_hands[3][scene.FindHandTile(3, 22)].bDisabled, 0);
    EXPECT_EQ(scene.m_hands[3][scene.FindHandTile(3, 13)].bDisabled, 1);
    scene.ClearHandMarks();
    EXPECT_EQ(scene.HasMarkedHandTile(), 0);
}

// A hand of more ids than the hand records hold, from a notification or a game record, fills
// the hand records and never a meld record beyond them.
TEST_F(TableTest, HandsLongerThanTheRecordsAreCut) {
    StartScene();
    Place(kPeng, 3, MeldBody(0, 2, 67, 40, 49));
    scene.m_hands[3][0].bUsed = 0;
    const TileRecord meld = scene.m_hands[3][17];
    int ids[32];
    for (int i = 0; i < 32; ++i)
        ids[i] = i;
    scene.SetHandTiles(3, ids);
    EXPECT_EQ(scene.m_hands[3][13].nTile, 12);
    EXPECT_EQ(std::memcmp(&scene.m_hands[3][17], &meld, sizeof meld), 0);
    for (int i = 18; i < MJ_HAND_RECORDS; ++i)
        EXPECT_EQ(scene.m_hands[3][i].bUsed, 0) << i;
    // 13 ids and then -1: the records after them leave the hand.
    std::fill(ids + 13, ids + 32, -1);
    scene.m_hands[3][0].bUsed = 1;
    scene.SetHandTiles(3, ids);
    EXPECT_EQ(scene.m_hands[3][12].nTile, 12);
    EXPECT_EQ(scene.m_hands[3][13].bUsed, 0);
    // The own hand count of a game record (up to 32) is held to the hand records. (The store
    // refuses a seated player's hand of 32 tiles: the record is written into it directly.)
    ClearTable();
    rules::GameRecord record = mj_test::RunningRecord();
    record.handCount[0] = 32;
    for (int i = 0; i < 32; ++i)
        record.handIds[i] = i;
    EXPECT_FALSE(Store(record));
    rules::EncodeGameRecord(record, app.m_data.ReplyBuffer());
    scene.LoadHandsFromGameData(1);
    EXPECT_EQ(scene.GetLastHandIndex(3), 13);
    for (int i = 14; i < MJ_HAND_RECORDS; ++i)
        EXPECT_EQ(scene.m_hands[3][i].bUsed, 0) << i;
    // A looker's own records carry no faces.
    ClearTable();
    ASSERT_TRUE(app.UseCommandLine(1005, 21299, true));
    ASSERT_TRUE(Store(mj_test::RunningRecord()));
    scene.LoadHandsFromGameData(1);
    EXPECT_EQ(scene.m_hands[3][1].bUsed, 1);
    EXPECT_EQ(scene.m_hands[3][1].nTile, TILE_UNKNOWN);
}

// A right-button drag in the own hand, through the mouse as the view hands it to the engine.
TEST_F(TableTest, DraggingAnOwnTileToAnotherPlace) {
    StartScene();
    ASSERT_TRUE(Store(mj_test::RunningRecord()));
    DealHidden({0, 4, 8, 12, 16, 20, 24, 28, 32, 36, 40, 44, 48});
    scene.SortHand(scene.m_hands[3], 1, 13);
    scene.BindHandTiles(3);
    Run(50);
    RECT area{};
    scene.GetHandRect(3, &area);
    auto centre = [&](int record) {
        const TileRecord& r = scene.m_hands[3][record];
        return POINT{area.left + r.nX + 27, area.top + r.nY + 38};
    };
    const int dragged = scene.m_hands[3][2].nTile;
    const POINT from = centre(2);
    const POINT to = centre(6);
    scene.OnMouseMove(0, from.x, from.y);
    Run(20);
    scene.OnRButtonDown(MK_RBUTTON, from.x, from.y);
    Run(20);
    ASSERT_EQ(scene.m_drag.dragging, 1);
    for (int x = from.x; x >= to.x; x -= 9) {
        scene.OnMouseMove(MK_RBUTTON, x, from.y);
        Run(5);
    }
    scene.OnRButtonUp(0, to.x, to.y);
    Run(20);
    EXPECT_EQ(scene.m_drag.dragging, 0);
    EXPECT_EQ(scene.m_hands[3][6].nTile, dragged);
    // The tiles between moved one place towards the source.
    for (int i = 1; i <= 13; ++i)
        EXPECT_TRUE(scene.m_hands[3][i].bUsed);
    // Every own tile rests in its place again.
    for (int i = 1; i <= 13; ++i) {
        TileBinding* b = scene.Binding(scene.m_hands[3][i].nObject);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->entity->GetX(), centre(i).x) << i;
    }
}

TEST_F(TableTest, DroppingOnTheCaughtPlaceWithoutACaughtTile) {
    StartScene();
    DealHidden({0, 4, 8, 12, 16, 20, 24, 28, 32, 36, 40, 44, 48});
    scene.m_drag.record = 5;
    scene.m_drag.tile = scene.m_hands[3][5].nTile;
    scene.m_drag.dragging = 1;
    const int tile = scene.m_drag.tile;
    const int first = scene.m_hands[3][1].nTile;
    scene.DropDraggedTile(0);
    EXPECT_EQ(scene.m_hands[3][1].nTile, tile);
    EXPECT_EQ(scene.m_hands[3][2].nTile, first);
    EXPECT_EQ(scene.m_drag.record, -1);
    // A drag whose source changed meanwhile changes nothing.
    scene.m_drag.record = 3;
    scene.m_drag.tile = 99;
    const int third = scene.m_hands[3][3].nTile;
    scene.DropDraggedTile(8);
    EXPECT_EQ(scene.m_hands[3][3].nTile, third);
}

// ---- Wall ----

TEST_F(TableTest, StacksPerWall) {
    StartScene();
    struct Case {
        int walls;
        int total;
        int stacks[4];
    };
    const Case cases[] = {
        {4, 136, {17, 17, 17, 17}}, {4, 138, {18, 17, 17, 17}}, {4, 140, {18, 17, 18, 17}},
        {4, 142, {18, 18, 18, 17}}, {3, 108, {18, 18, 0, 18}},  {3, 110, {19, 18, 0, 18}},
        {3, 112, {19, 18, 0, 19}},  {5, 136, {0, 0, 0, 0}},     {4, 137, {0, 0, 0, 0}},
    };
    struct Scene : CMJGameEx {
        int total = 136;
        int GetTotalTiles() override { return total; }
    };
    for (const Case& c : cases) {
        Scene s;
        s.SetWallCount(c.walls);
        s.total = c.total;
        int stacks[4] = {-7, -7, -7, -7};
        s.GetWallStacks(stacks);
        EXPECT_EQ(std::vector<int>(stacks, stacks + 4), std::vector<int>(c.stacks, c.stacks + 4))
            << c.walls << "," << c.total;
    }
    // Own chair 0: side p shows wall p; own chair 1: side 3 shows wall 0, side 0 wall 1.
    for (int side = 0; side < 4; ++side) {
        EXPECT_EQ(scene.GetWallFirstRecord(side), 34 * side);
        EXPECT_EQ(scene.GetSideStacks(side), 17);
    }
    ASSERT_TRUE(app.UseCommandLine(1002, 21299));
    EXPECT_EQ(scene.GetWallFirstRecord(3), 0);
    EXPECT_EQ(scene.GetWallFirstRecord(0), 34);
    // A chair that is not known yet counts as chair 0.
    ASSERT_TRUE(app.UseCommandLine(1001, 21299));
    app.SetChair(-1);
    EXPECT_EQ(scene.GetWallFirstRecord(1), 34);
}

TEST_F(TableTest, TheWallEmptiedFromHeadAndTail) {
    StartScene();
    struct Case {
        const char* name;
        int start, head, tail, faceUp;
        std::vector<int> out;
    };
    std::vector<int> tenToNineteen;
    for (int i = 10; i < 20; ++i)
        tenToNineteen.push_back(i);
    const Case cases[] = {
        {"head only", 10, 20, 0, -1, tenToNineteen},
        {"two from the tail", 10, 10, 2, -1, {8, 9}},
        {"over the face-up tile", 10, 10, 2, 8, {9}},
        // One tile counted past the face-up tile: the walk reaches 2 at once and stops.
        {"a count the walk steps over", 10, 10, 1, 8, {9}},
        {"a tail around the wall's start", 0, 0, 3, -1, {132, 134, 135}},
        {"a count beyond the wall", 10, 10, rules::kWallSlots, -1, {}},
    };
    for (const Case& c : cases) {
        rules::GameRecord record = mj_test::RunningRecord();
        record.header.wallStart = c.start;
        record.header.nextHead = c.head;
        record.header.tailTaken = c.tail;
        record.header.faceUpTile = c.faceUp >= 0 ? 57 : -1;
        record.header.jokerIndex = c.faceUp;
        ASSERT_TRUE(Store(record)) << c.name;
        ClearTable();
        scene.CMJGame2::UpdateWall();
        std::vector<int> out;
        for (int i = 0; i < 136; ++i)
            if (!scene.m_wall[i].bUsed) out.push_back(i);
        if (c.tail == rules::kWallSlots) {
            EXPECT_EQ(out.size(), 136u) << c.name;  // the whole wall, once
            continue;
        }
        EXPECT_EQ(out, c.out) << c.name;
        if (c.faceUp >= 0) {
            EXPECT_EQ(scene.m_wall[c.faceUp].nFace, 1);
            EXPECT_EQ(scene.m_wall[c.faceUp].nTile, 57);
            RECT shown{};
            scene.GetShownWallTileRect(&shown);
            EXPECT_EQ(shown.right - shown.left, 22) << c.name;  // side 0: a column tile
        }
    }
    // Binding shows exactly the tiles still in the wall; a caught one disappears.
    ClearTable();
    scene.BindWall();
    auto shown = [this] {
        int n = 0;
        for (const TileBinding& b : scene.m_bindings)
            n += b.kind == TILE_KIND_WALL && b.entity->IsVisible() ? 1 : 0;
        return n;
    };
    EXPECT_EQ(shown(), 136);
    const TileBinding* first = scene.Binding(scene.m_wall[0].nObject);
    EXPECT_EQ(first->entity->GetX(), 245 + 11 + 1);
    EXPECT_EQ(first->entity->GetY(), 168 + 208 + 11 + 1);
    EXPECT_EQ(first->entity->GetZ(), 1400);
    scene.m_wall[40].bUsed = 0;
    scene.m_wall[41].bUsed = 0;
    scene.BindWall();
    EXPECT_EQ(shown(), 134);
    RECT none{};
    scene.GetShownWallTileRect(&none);
    EXPECT_EQ(none.right - none.left, 0);
}

// ---- Discards, flowers, thrown tiles ----

TEST_F(TableTest, DiscardsFlowersAndTheThrownTile) {
    StartScene();
    for (int i = 0; i < 37; ++i)
        scene.AddDiscard(3, i);
    EXPECT_EQ(scene.GetLastDiscard(3), 35);
    EXPECT_EQ(scene.m_discards[3][35].nTile, 35);
    for (int i = 0; i < 9; ++i)
        scene.AddFlower(1, 136 + i % 8);
    EXPECT_EQ(scene.CountFlowers(1), 8);
    EXPECT_EQ(scene.m_flowers[1][8].bUsed, 0);
    EXPECT_EQ(scene.GetLastDiscard(0), -1);
    for (int i = 0; i < 5; ++i)
        scene.AddDiscard(0, 50 + i);
    scene.m_discards[0][2].bUsed = 0;
    EXPECT_EQ(scene.GetLastDiscard(0), 4);
    // The top seat's two flowers cover the rightmost two places of its row.
    ClearTable();
    scene.AddFlower(1, 136);
    scene.AddFlower(1, 137);
    RECT r{};
    scene.GetUsedFlowerRect(1, &r);
    EXPECT_EQ(Text(r), Text(Rect{613 - 52, 91, 613, 127}));
    // Places: the own discards in rows of ten from the left, the later ones laid over them.
    struct Case {
        int position, index, x, y, z;
    };
    const Case cases[] = {{3, 0, 0, 0, 100},   {3, 9, 234, 0, 109},  {3, 10, 0, 25, 110},
                          {3, 20, 13, 8, 200}, {3, 29, 26, 0, 300},  {0, 0, 33, 0, 100},
                          {0, 10, 0, 0, 110},  {1, 0, 234, 25, 100}, {2, 0, 0, 189, 100}};
    for (const Case& c : cases) {
        const TileRecord& d = scene.m_discards[c.position][c.index];
        EXPECT_EQ(d.nX, c.x) << c.position << "," << c.index;
        EXPECT_EQ(d.nY, c.y) << c.position << "," << c.index;
        EXPECT_EQ(d.nZ, c.z) << c.position << "," << c.index;
    }
    scene.AddDiscard(2, 77);
    scene.BindDiscards(2);
    const TileBinding* b = scene.Binding(scene.m_discards[2][0].nObject);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->entity->GetX(), 566 + 0 + 16 + 1);
    EXPECT_EQ(b->entity->GetY(), 122 + 189 + 16 + 1);
    EXPECT_EQ(b->entity->Data()->imageId, scene.Picture(PIC_MIDDLE0 + 2));
    EXPECT_EQ(b->entity->Data()->srcX, scene.GetFaceImageIndex(77) * 33);
    scene.m_thrown[1].bUsed = 1;
    scene.m_thrown[1].nTile = 108;
    scene.BindThrownTile(1);
    const TileBinding* thrown = scene.Binding(scene.m_thrown[1].nObject);
    ASSERT_NE(thrown, nullptr);
    EXPECT_EQ(thrown->entity->GetX(), 526 + 27 + 1);  // past the top discards' start
    EXPECT_EQ(thrown->entity->GetZ(), 3000);
    EXPECT_EQ(thrown->entity->Data()->srcX, 27 * 54);
}

TEST_F(TableTest, DiscardsFlowersAndTheLastThrowFromTheGameRecord) {
    StartScene();
    rules::GameRecord record = mj_test::RunningRecord();
    record.header.status = 0x1;  // the claim window after a throw of the chair before the turn
    record.header.currentChair = 0;
    for (int i = 0; i < 36; ++i)
        record.melds.thrown[1][i] = i;
    record.melds.thrownCount[1] = 36;
    record.melds.thrown[2][0] = 77;
    record.melds.thrown[2][1] = -1;
    record.melds.thrownCount[2] = 5;
    record.melds.flowers[0][0] = 136;
    record.melds.flowerCount[0] = 1;
    ASSERT_TRUE(Store(record));
    scene.RestoreDiscards();
    scene.RestoreFlowers();
    EXPECT_EQ(scene.GetLastDiscard(0), 35);
    EXPECT_EQ(scene.GetLastDiscard(1), 0);  // stopped at the first -1
    EXPECT_EQ(scene.CountFlowers(3), 1);
    // The chair before the turn (chair 1, left) threw its last discard: it lies in the centre.
    scene.RestoreThrownTile();
    EXPECT_EQ(scene.m_thrown[0].bUsed, 1);
    EXPECT_EQ(scene.m_thrown[0].nTile, 35);
    EXPECT_EQ(scene.GetLastDiscard(0), 34);
    // A record that counts more than 36 discards is refused by the store: nothing is restored.
    record.melds.thrownCount[1] = 37;
    EXPECT_FALSE(Store(record));
}

// ---- Clock and dice ----

// The hand turns in steps of 100 ms: through the in-between frames to its goal, backwards over
// the opposite side for a half turn, across the own seat's far side between 6 and 0.
TEST_F(TableTest, TheClockHandTurnsStepByStep) {
    StartScene();
    const struct {
        int start, end;
        std::vector<int> frames;
    } cases[] = {
        {6, 0, {7, 0}}, {0, 6, {7, 6}}, {6, 4, {5, 4}}, {4, 0, {3, 2, 1, 0}}, {0, 4, {7, 6, 5, 4}},
    };
    scene.m_clock.shown = 1;
    for (const auto& c : cases) {
        scene.SetClockPointer(c.start);
        scene.QE_MoveClockHand(c.start, c.end);
        EXPECT_EQ(scene.QE_GetPointTo(), c.end);
        // The frames the hand shows as it turns, each for 100 ms.
        std::vector<int> frames;
        std::vector<int> times;
        for (int t = 0; t < 800; t += 10) {
            const int before = scene.m_clock.frame;
            Run(10);
            if (scene.m_clock.frame != before) {
                frames.push_back(scene.m_clock.frame);
                times.push_back(t);
            }
        }
        for (std::size_t i = 1; i < times.size(); ++i)
            EXPECT_NEAR(times[i] - times[i - 1], 100, 30);  // applies run in 30 ms frames
        EXPECT_EQ(frames, c.frames) << c.start << "->" << c.end;
        EXPECT_EQ(scene.m_clock.frame, c.end);
        EXPECT_EQ(scene.m_pClockHand->Data()->srcX, 56 * c.end);
    }
    // An odd goal is taken as it is, and the hand does not move.
    scene.QE_MoveClockHand(4, 3);
    Run(300);
    EXPECT_EQ(scene.QE_GetPointTo(), 3);
    EXPECT_EQ(scene.m_clock.frame, 4);
    // A step list without steps left, or none at all, moves nothing.
    int spent[10];
    std::fill(spent, spent + 10, -1);
    EXPECT_EQ(scene.QE_Moveing(spent), 0u);
    EXPECT_EQ(scene.QE_Moveing(nullptr), 0u);
    EXPECT_EQ(scene.m_clock.frame, 4);
}

TEST_F(TableTest, TheClockShowsItsSecondsAndStartsOnTheTurn) {
    StartScene();
    ASSERT_TRUE(Store(mj_test::RunningRecord()));
    scene.StartClock();
    EXPECT_EQ(scene.m_clock.shown, 1);
    EXPECT_EQ(scene.IsClockRunning(), 1);
    EXPECT_EQ(scene.QE_GetPointTo(), 0);  // the turn chair 1: left
    EXPECT_EQ(scene.GetClockSeconds(), 15);
    scene.ShowClock();
    EXPECT_TRUE(scene.m_pClockFace->IsVisible());
    EXPECT_EQ(scene.m_pClockFace->GetX(), 304 + 32 + 1);
    EXPECT_EQ(scene.m_pClockFace->GetY(), 237 + 32 + 1);
    EXPECT_EQ(scene.m_pClockTens->Data()->srcX, 8);
    EXPECT_EQ(scene.m_pClockOnes->Data()->srcX, 40);
    EXPECT_TRUE(scene.m_pClockOnes->IsVisible());
    // The claim time for a claim window; a hand already turned keeps its seconds.
    rules::GameRecord record = mj_test::RunningRecord();
    record.header.status = 0x1;
    ASSERT_TRUE(Store(record));
    scene.ResetClock();
    scene.StartClock();
    EXPECT_EQ(scene.GetClockSeconds(), 8);
    scene.QE_MoveClockHand(0, 6);
    scene.SetClockSeconds(0);
    scene.StartClock();
    EXPECT_EQ(scene.GetClockSeconds(), 0);
    EXPECT_EQ(scene.QE_GetPointTo(), 6);
    scene.m_clock.shown = 0;
    scene.ShowClock();
    EXPECT_FALSE(scene.m_pClockFace->IsVisible());
}

// The opening of a hand on the driven clock: the dice tumble and linger in the info box, the
// hands are dealt 500 ms apart from the banker's seat in play order, then the hand starts:
// clock, score, the own hand sorted.
TEST_F(TableTest, TheDiceRollAndTheDeal) {
    StartScene();
    rules::GameRecord record = mj_test::RunningRecord();
    record.handIds[0] = 120;  // the own hand dealt unsorted
    ASSERT_TRUE(Store(record));
    scene.LoadHandsFromGameData(1);
    scene.RollDice();
    SequenceEntity* first = scene.m_dice[0];
    SequenceEntity* second = scene.m_dice[1];
    EXPECT_EQ(first->GetX(), 294 + 53);
    EXPECT_EQ(second->GetX(), 294 + 159);
    EXPECT_EQ(first->GetY(), 221 + 49);
    // Only the first pair rolls: the record names no third and fourth die.
    EXPECT_EQ(first->State()->strip, &scene.m_diceStrips[3 - 1]);
    EXPECT_EQ(second->State()->strip, &scene.m_diceStrips[6 + 4 - 1]);
    Run(300);
    EXPECT_TRUE(first->IsVisible());
    EXPECT_TRUE(second->IsVisible());
    EXPECT_FALSE(scene.m_dice[2]->IsVisible());
    const std::uint32_t tumbling = first->State()->x;
    Run(120);
    EXPECT_NE(first->State()->x, tumbling);
    // The dice lie on their last frame for a second.
    Run(500);
    EXPECT_EQ(first->State()->x, 8 * 106);
    EXPECT_TRUE(first->IsVisible());
    EXPECT_EQ(scene.m_hands[0][1].nObject, 0);
    // Dealt: each position's hand is bound in turn, from the banker's seat (chair 1, left).
    int dealtAt[4] = {-1, -1, -1, -1};
    int dealtFaces = 0;
    std::vector<int> firstShown;  // the own hand's tiles as its deal first shows them
    for (int t = 0; t < 4000; t += 10) {
        Run(10);
        for (int p = 0; p < 4; ++p) {
            if (dealtAt[p] < 0 && scene.m_hands[p][1].nObject) dealtAt[p] = t;
        }
        if (firstShown.empty() && scene.m_hands[3][1].nObject) {
            for (int i = 1; i <= 13; ++i)
                firstShown.push_back(scene.m_hands[3][i].nTile);
        }
        if (!dealtFaces && scene.m_hands[0][1].nObject) {
            dealtFaces = 1;
            EXPECT_FALSE(first->IsVisible());
            EXPECT_FALSE(second->IsVisible());
        }
    }
    ASSERT_GE(dealtAt[0], 0);
    EXPECT_NEAR(dealtAt[3] - dealtAt[0], 500, 20);
    EXPECT_NEAR(dealtAt[2] - dealtAt[3], 500, 20);
    EXPECT_NEAR(dealtAt[1] - dealtAt[2], 500, 20);
    // The banker's seat holds its fourteenth tile; the hand started.
    EXPECT_EQ(scene.HasCaughtTile(0), 1);
    EXPECT_NE(scene.m_hands[0][0].nObject, 0);
    EXPECT_TRUE(scene.m_pClockFace->IsVisible());
    EXPECT_TRUE(scene.m_pInfoPlane->IsVisible());
    EXPECT_EQ(scene.QE_GetPointTo(), 0);
    std::vector<int> keys;
    for (int i = 13; i >= 1; --i)
        keys.push_back(scene.GetSortKey(scene.m_hands[3][i].nTile));
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    EXPECT_EQ(scene.m_hands[3][1].nTile, 120);
    // Sorted before it was first shown: the sort at the deal's end moved no tile.
    std::vector<int> last;
    for (int i = 1; i <= 13; ++i)
        last.push_back(scene.m_hands[3][i].nTile);
    EXPECT_EQ(firstShown, last);
}

// The server does not wait for the dice: a banker who threw while they rolled keeps no
// fourteenth tile when its hand is dealt.
TEST_F(TableTest, TheDealKeepsAThrowMadeWhileTheDiceRolled) {
    StartScene();
    ASSERT_TRUE(Store(mj_test::RunningRecord()));
    scene.LoadHandsFromGameData(1);
    ASSERT_EQ(scene.HasCaughtTile(0), 1);
    scene.RollDice();
    Run(500);
    scene.m_hands[0][0].bUsed = 0;  // the banker's throw applied
    Run(4000);
    EXPECT_EQ(scene.HasCaughtTile(0), 0);
    EXPECT_EQ(scene.GetLastHandIndex(0), 13);
    EXPECT_EQ(scene.m_hands[0][0].nObject, 0);
}

TEST_F(TableTest, ADealWithoutDiceOrBankerStillEnds) {
    StartScene();
    rules::GameRecord record = mj_test::RunningRecord();
    record.header.dice[0] = record.header.dice[1] = 0;
    record.header.banker = 3;
    ASSERT_TRUE(Store(record));
    app.SetChair(-1);  // the banker has no seat on this screen
    scene.RollDice();
    Run(3000);
    EXPECT_TRUE(scene.m_pClockFace->IsVisible());
    for (int p = 0; p < 4; ++p)
        EXPECT_EQ(scene.m_hands[p][1].bUsed, 0);
}

// ---- Tile faces, voices and the seat panel ----

TEST_F(TableTest, TileFacesKeysAndLists) {
    StartScene();
    ASSERT_TRUE(Store(mj_test::RunningRecord()));
    struct Case {
        int tile, cell, suit, face, key;
    };
    const Case cases[] = {{0, 0, 0, 1, 1},      {40, 13, 1, 5, 15},  {107, 26, 2, 9, 29},
                          {108, 27, 3, 1, 31},  {135, 33, 3, 7, 37}, {143, 41, 4, 8, 48},
                          {144, 42, 5, 1, 51},  {151, 46, 5, 8, 58}, {200, 46, -1, 0, -10},
                          {152, 0, -1, 0, -10}, {-3, 0, 0, 0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(scene.GetFaceImageIndex(c.tile), c.cell) << c.tile;
        EXPECT_EQ(scene.GetTileSuit(c.tile), c.suit) << c.tile;
        EXPECT_EQ(scene.GetTileFace(c.tile), c.face) << c.tile;
        EXPECT_EQ(scene.GetSortKey(c.tile), c.key) << c.tile;
    }
    // The white dragon stands in for a joker: with one in the record it sorts in its place.
    // This game's records name no joker (the store refuses one), so the record is written into
    // the store's bytes as it stands.
    rules::GameRecord record = mj_test::RunningRecord();
    record.header.jokerId = 40;
    EXPECT_FALSE(Store(record));
    rules::EncodeGameRecord(record, static_cast<std::uint8_t*>(app.GetReplyBuffer()));
    EXPECT_EQ(scene.GetSortKey(135), 15);
    EXPECT_EQ(scene.GetTileVoiceNumber(108), 31);
    int ids[4] = {};
    scene.GetFaceTileIds(40, ids);
    EXPECT_EQ(std::vector<int>(ids, ids + 4), (std::vector<int>{40, 49, 58, 67}));
    scene.GetFaceTileIds(110, ids);
    EXPECT_EQ(std::vector<int>(ids, ids + 4), (std::vector<int>{110, 117, 124, 131}));
    int others[4] = {-1, -1, -1, -1};
    EXPECT_EQ(scene.GetOtherFaceTileIds(124, others), 3);
    EXPECT_EQ(std::vector<int>(others, others + 3), (std::vector<int>{110, 117, 131}));
    EXPECT_EQ(scene.GetOtherFaceTileIds(137, others), 1);  // a flower has no twins
    int list[32];
    scene.ClearList(list);
    EXPECT_EQ(scene.CountList(list), 0);
    list[3] = list[9] = list[20] = 57;
    list[4] = 12;
    scene.RemoveFromList(list, 57);
    EXPECT_EQ(scene.CountList(list), 1);
    EXPECT_STREQ(scene.GetActionVoice(3), "gang1");
    EXPECT_STREQ(scene.GetActionVoice(7), "gang2");
    EXPECT_STREQ(scene.GetActionVoice(13), "hua1");
    EXPECT_STREQ(scene.GetActionVoice(14), "");
}

// The seats' voice folders: two players of a group get the group's two folders, a third the
// group's first; a group outside 0 and 1 gets the sound folder itself.
TEST_F(TableTest, SeatsAndTheirVoiceFolders) {
    app.GetSeat(1)->carried8 = 0;
    app.GetSeat(2)->carried8 = 1;
    app.GetSeat(3)->carried8 = 7;
    StartScene();
    CStringList group[2];
    app.ListSoundDirs(group[0], group[1]);
    ASSERT_EQ(group[0].GetCount(), 2);
    const CString base = CGameApp::GetExeDir() + "sound\\";
    CMJSeatPanel* seats = app.GetSeatPanel();
    const CString own = seats->Seat(3)->voiceFolder;
    const CString left = seats->Seat(0)->voiceFolder;
    EXPECT_NE(own, left);
    for (const CString& folder : {own, left})
        EXPECT_TRUE(folder == base + group[0].GetHead() + "\\" ||
                    folder == base + group[0].GetTail() + "\\")
            << folder.GetString();
    EXPECT_EQ(CString(seats->Seat(1)->voiceFolder).Left(base.GetLength() + 1), base + "1");
    EXPECT_EQ(CString(seats->Seat(2)->voiceFolder), base + "\\");
    EXPECT_STREQ(seats->Seat(1)->name, "西湖月");
    EXPECT_EQ(seats->Seat(2)->chair, 3);
    // A third player of group 0 gets the first folder of the group.
    app.GetSeat(2)->carried8 = 0;
    seats->RefreshSeats();
    EXPECT_EQ(CString(seats->Seat(1)->voiceFolder), base + group[0].GetHead() + "\\");
    // Started and banker marks by chair; a chair without a seat changes nothing.
    rules::GameRecord record = mj_test::RunningRecord();
    ASSERT_TRUE(Store(record));
    seats->OnGameStart();
    for (int p = 0; p < 4; ++p) {
        EXPECT_EQ(seats->Seat(p)->started, 1);
        EXPECT_EQ(seats->Seat(p)->banker, p == 0 ? 1 : 0);
    }
    seats->SetAllStarted(0);
    seats->OnPlayerStarted(2);
    seats->OnPlayerStarted(-1);
    seats->SetBanker(9, 1);
    EXPECT_EQ(seats->Seat(1)->started, 1);
    EXPECT_EQ(seats->Seat(3)->started, 0);
    RECT strip{};
    seats->GetSeatRect(3, &strip);
    EXPECT_EQ(Text(strip), Text(Rect{275, 447, 525, 471}));
}

// A program folder so deep that the voice path would not fit the seat record's 260 bytes: the
// seat keeps no folder (and plays nothing) instead of a cut path.
TEST_F(TableTest, AVoiceFolderTooLongForTheSeatRecord) {
    StartScene();
    const std::string deep = framework_test::ProgramFolder() + std::string(150, 'd') + "/";
    std::filesystem::create_directories(deep + "sound/0" + std::string(120, 'v'));
    OverrideProgramDirectory(deep.c_str());
    app.GetSeatPanel()->RefreshSeats();
    OverrideProgramDirectory(framework_test::ProgramFolder().c_str());
    EXPECT_STREQ(app.GetSeatPanel()->Seat(3)->voiceFolder, "");
    scene.PlayVoice(3, "peng0");  // nothing to play, nothing overrun
}

// Voices of actions and tiles come from the seat's voice folder; the Silence option keeps
// them quiet. The sample library (the program folder's "bass.dll") records what it loaded.
TEST_F(TableTest, VoicesOfActionsAndTiles) {
    const std::string library = framework_test::ProgramFolder() + "bass.dll";
    framework_test::WriteFile(library, "");
    StartScene();
    ResourceManager* resources = ResourceManager::GetInstance();
    ASSERT_TRUE(scene.GetEngineCore()->GetSoundPlayer()->UsesBass());
    auto loaded = [resources](const std::string& end) {
        for (const auto& [name, sample] : resources->m_samples) {
            if (sample && name.size() >= end.size() &&
                name.compare(name.size() - end.size(), end.size(), end) == 0)
                return true;
        }
        return false;
    };
    const std::string folder = app.GetSeatPanel()->Seat(2)->voiceFolder;
    scene.PlayVoice(2, scene.GetActionVoice(0));
    EXPECT_TRUE(loaded(folder.substr(folder.size() - 9) + "peng0.wav"));
    scene.PlayVoiceNumber(2, 108);
    EXPECT_TRUE(loaded("\\31.wav"));
    app.m_nSilence = 1;
    scene.PlayVoice(2, scene.GetActionVoice(10));
    scene.PlayVoiceNumber(2, 40);
    EXPECT_FALSE(loaded("hu0.wav"));
    EXPECT_FALSE(loaded("\\15.wav"));
    resources->FreeBass();
    std::filesystem::remove(library);
}

// ---- System-bar commands ----

// The system bar's five buttons are round pictures alike: at each button's corner the bar shows
// through as at the music button's, and each button's middle is its own picture. (The screenshot
// button was a filled square whose caption "截屏" did not fit.)
TEST_F(TableTest, TheSystemBarsButtonsAreRoundPicturesAlike) {
    StartScene(788, 762);
    ASSERT_TRUE(Store(mj_test::RunningRecord()));
    scene.PrepareOperations();
    Run(100);
    const std::vector<std::uint32_t> frame = Frame();
    const int width = scene.GetLogicalWidth();
    auto pixel = [&](int x, int y) {
        return frame[static_cast<std::size_t>(y) * width + x] & 0xFFFFFF;
    };
    const Entity* music = scene.m_sysButtons[0]->entity;
    ASSERT_NE(music, nullptr);
    ASSERT_TRUE(music->IsVisible());
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const Entity* button = scene.m_sysButtons[i]->entity;
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->IsVisible());
        EXPECT_EQ(button->GetWidth(), 30);
        EXPECT_EQ(button->GetHeight(), 30);
        EXPECT_EQ(button->GetY(), music->GetY());
        for (const auto& [dx, dy] :
             {std::pair(-14, -14), std::pair(13, -14), std::pair(-14, 13), std::pair(13, 13)}) {
            EXPECT_EQ(pixel(button->GetX() + dx, button->GetY() + dy),
                      pixel(music->GetX() + dx, music->GetY() + dy))
                << dx << "," << dy;
        }
        // Its middle is its picture, not the bar.
        EXPECT_NE(pixel(button->GetX(), button->GetY()),
                  pixel(button->GetX() - 14, button->GetY() - 14));
    }
}

// A click on the system bar's auto-play button switches auto-play on (the banner over the info
// box); a click anywhere on the table switches it off again.
TEST_F(TableTest, AutoPlayFromTheSystemBar) {
    StartScene(788, 762);
    ASSERT_TRUE(Store(mj_test::RunningRecord()));
    scene.PrepareOperations();
    Run(100);
    Entity* button = scene.m_sysButtons[3]->entity;
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->IsVisible());
    auto click = [this](int x, int y) {
        scene.OnMouseMove(0, x, y);
        Run(50);
        scene.OnLButtonDown(MK_LBUTTON, x, y);
        Run(50);
        scene.OnLButtonUp(0, x, y);
        Run(50);
    };
    click(button->GetX(), button->GetY());
    EXPECT_TRUE(scene.m_pAutoPlayBanner->IsVisible());
    EXPECT_EQ(scene.m_nAutoPlay, 3);
    // The banner's letters change colour while it shows.
    SetEngineRandomSource([] {
        static int n = 0;
        return (n++ * 97) & 0xFF;
    });
    const std::vector<std::uint32_t> before = Frame();
    Run(300);
    EXPECT_NE(Frame(), before);
    SetEngineRandomSource([] { return 255; });  // only white: the colour stays, the frame runs
    Run(300);
    click(200, 200);
    EXPECT_FALSE(scene.m_pAutoPlayBanner->IsVisible());
    EXPECT_EQ(scene.m_nAutoPlay, 0);
}

// Sorting: the sort hint sweeps along the own hand, then the hand stands sorted; nothing while a
// tile is marked.
TEST_F(TableTest, SortingTheOwnHand) {
    StartScene();
    DealHidden({120, 4, 100, 0, 13, 40, 58, 49, 76, 85, 108, 115, 122});
    scene.BindHandTiles(3);
    scene.m_hands[3][2].bDisabled = 1;
    scene.SortHandCommand();
    Run(3000);
    EXPECT_EQ(scene.m_hands[3][1].nTile, 120);
    scene.m_hands[3][2].bDisabled = 0;
    scene.SortHandCommand();
    EXPECT_TRUE(scene.m_pSortHint->IsVisible());
    Run(3000);
    std::vector<int> keys;
    for (int i = 13; i >= 1; --i)
        keys.push_back(scene.GetSortKey(scene.m_hands[3][i].nTile));
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    EXPECT_LT(scene.m_pSortHint->GetAlpha(), 0.1);
}

// Cycling the table style: the next style of the INI that is not the current one; with all three
// the same nothing changes.
TEST_F(TableTest, NextSkinCyclesTheStyles) {
    StartScene();
    EXPECT_STREQ(scene.m_szCurrentStyle, "Classic");
    scene.NextSkin();
    EXPECT_STREQ(scene.m_szCurrentStyle, "Crimson");
    EXPECT_EQ(scene.m_nStyle, 1);
    scene.NextSkin();  // Style2 is Classic
    EXPECT_STREQ(scene.m_szCurrentStyle, "Classic");
    EXPECT_EQ(scene.m_nStyle, 2);
    for (auto& style : scene.m_szStyle)
        std::strcpy(style, "Classic");
    scene.NextSkin();
    EXPECT_EQ(scene.m_nStyle, 2);
    // With Style1 empty: from style 0 to style 2.
    std::strcpy(scene.m_szStyle[2], "Crimson");
    scene.m_szStyle[1][0] = '\0';
    scene.m_nStyle = 0;
    scene.NextSkin();
    EXPECT_EQ(scene.m_nStyle, 2);
    EXPECT_STREQ(scene.m_szCurrentStyle, "Crimson");
}

// ---- The screenshot writer ----

TEST(JpegFileTest, RowsAreWrittenTopRowLastAndFailuresAreReported) {
    // The bottom half (first in the input) red, the top half blue.
    const int w = 16, h = 32;
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w * h * 3));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            rgb[static_cast<std::size_t>(3 * (y * w + x) + (y < h / 2 ? 0 : 2))] = 255;
    const std::string file = framework_test::ProgramFolder() + "shot.jpg";
    ASSERT_EQ(JpegFile::SaveRgbToFile(file.c_str(), rgb.data(), w, h, 75), 1);
    int rw = 0, rh = 0;
    std::vector<std::uint32_t> px;
    ASSERT_TRUE(mj_test::ReadJpeg(file, &rw, &rh, &px));
    EXPECT_EQ(rw, w);
    EXPECT_EQ(rh, h);
    const std::uint32_t top = px[0];
    const std::uint32_t bottom = px[std::size_t(w * (h - 1))];
    EXPECT_GT(top & 0xFF, top >> 16);        // blue
    EXPECT_GT(bottom >> 16, bottom & 0xFF);  // red
    std::filesystem::remove(file);
    // A folder that does not exist: no file, a failure, no box.
    const std::string missing = framework_test::ProgramFolder() + "no-such-folder/shot.jpg";
    EXPECT_EQ(JpegFile::SaveRgbToFile(missing.c_str(), rgb.data(), w, h, 75), 0);
    EXPECT_FALSE(std::filesystem::exists(missing));
    // The name of a screenshot taken at 09:05:03 on 7 March 2024: numbers without zeros.
    SYSTEMTIME t{};
    t.wYear = 2024;
    t.wMonth = 3;
    t.wDay = 7;
    t.wHour = 9;
    t.wMinute = 5;
    t.wSecond = 3;
    EXPECT_EQ(ScreenshotName("Tavo", 1001, t), CString("Tavo_1001_2024307_90503"));
}

// ---- Pictures drawn into planes ----

// The drawn (not transparent) pixels of a plane within a rectangle.
int Drawn(PlaneEntity* plane, const Rect& r) {
    const PlaneCanvas* c = plane ? plane->Canvas() : nullptr;
    if (!c || !c->pixels) return -1;
    int n = 0;
    for (int y = std::max(r.top, 0); y < std::min(r.bottom, c->height); ++y)
        for (int x = std::max(r.left, 0); x < std::min(r.right, c->width); ++x)
            n += (c->pixels[static_cast<std::size_t>(y) * c->width + x] >> 24) != 0 ? 1 : 0;
    return n;
}

// A plane's DrawImage takes the drawn frame's top-left corner: pictures that fill a plane start
// at its corner, pictures placed by their centre stand around it. Each case names a region that
// only a picture drawn in its place covers (a picture shifted by half its size leaves it empty).
TEST_F(TableTest, PicturesStandWhereTheyArePlacedInTheirPlanes) {
    StartScene();
    ASSERT_TRUE(Store(mj_test::RunningRecord()));
    scene.ShowScores();
    scene.m_anGangChoiceTiles[0] = 5;
    scene.m_anGangChoiceTiles[1] = 9;
    scene.DrawGangChoiceFaces();
    scene.ShowButtonTip("托管");
    const int w = scene.m_nLargeWidth, h = scene.m_nLargeHeight;
    auto button = [](AdvancedButton* b) { return b ? b->GetPlane() : nullptr; };
    // The top-left corner of a plane, of 1 / n of its width and height.
    auto corner = [](PlaneEntity* plane, int n) {
        const PlaneCanvas* c = plane && plane->Canvas() ? plane->Canvas() : nullptr;
        return c ? Rect{0, 0, c->width / n, c->height / n} : Rect{};
    };
    // The bottom-left quarter of a plane (below a caption).
    auto lowerLeft = [](PlaneEntity* plane) {
        const PlaneCanvas* c = plane && plane->Canvas() ? plane->Canvas() : nullptr;
        return c ? Rect{0, c->height / 2, c->width / 2, c->height} : Rect{};
    };
    struct Case {
        const char* name;
        PlaneEntity* plane;
        Rect region;
    };
    const Case cases[] = {
        // The score picture (30 x 30) centred at (40, 20), the label after it.
        {"score picture", scene.m_pInfoPlane, Rect{25, 5, 40, 20}},
        // The offered tail tiles below it, centred at (30, 80) and (w + 31, 80): the lower left
        // of each.
        {"first offered tile", scene.m_pInfoPlane, Rect{30 - w / 2, 70, 30, 80 + h / 2}},
        {"second offered tile", scene.m_pInfoPlane, Rect{w + 31 - w / 2, 70, w + 31, 80 + h / 2}},
        {"left choice button", button(scene.m_apGangChoiceButtons[0]), Rect{0, 0, w / 2, h / 2}},
        {"right choice button", button(scene.m_apGangChoiceButtons[1]), Rect{0, 0, w / 2, h / 2}},
        {"gang choice panel", scene.m_pGangChoicePanel, lowerLeft(scene.m_pGangChoicePanel)},
        {"discard-pile prompt", scene.m_pTangHuPrompt, lowerLeft(scene.m_pTangHuPrompt)},
        {"yes button", button(scene.m_apTangHuButtons[0]), Rect{0, 0, 29, 29}},
        {"no button", button(scene.m_apTangHuButtons[1]), Rect{0, 0, 29, 29}},
        {"speech bubble", scene.m_apBubble[0], corner(scene.m_apBubble[0], 2)},
        // The note board's text starts at a quarter of its size: the corner is the picture's.
        {"button tip", scene.m_pTooltip, corner(scene.m_pTooltip, 4)},
    };
    for (const Case& c : cases)
        EXPECT_GT(Drawn(c.plane, c.region), 0) << c.name;
    // Between the score picture and the tiles (where the picture stood at (30, 50)) lies nothing.
    EXPECT_EQ(Drawn(scene.m_pInfoPlane, Rect{15, 36, 22, 80 - h / 2}), 0);
    // The tip stands on the mouse point: centred across it, its lower edge there.
    scene.GetMouseManager()->OnMouseMove(200, 500, 0);
    scene.ShowButtonTip("托管");
    EXPECT_EQ(scene.m_pTooltip->GetX(), 200);
    EXPECT_EQ(scene.m_pTooltip->GetY(), 500 - scene.m_pTooltip->Canvas()->height / 2);
}

// The hu effect's particles show wave by wave, 300 ms apart, and each fades out at one pace
// from when it shows: the effect is over in about two seconds.
TEST_F(TableTest, TheHuEffectsParticlesFadeOutAtOnePace) {
    StartScene();
    const auto& entities = scene.GetEngineCore()->Entities();
    const std::uint32_t last = entities.empty() ? 0 : entities.rbegin()->first;
    scene.ShowHuEffect(3);
    std::vector<Entity*> particles;
    for (const auto& [id, entity] : entities)
        if (id > last && entity->Geometry().width == 20) particles.push_back(entity.get());
    ASSERT_EQ(particles.size(), 50u);
    auto shown = [&] {
        return std::count_if(particles.begin(), particles.end(),
                             [](Entity* e) { return e->IsVisible() && e->GetAlpha() > 0.0; });
    };
    EXPECT_EQ(shown(), 0);
    Run(100);
    EXPECT_GT(shown(), 0);  // the first wave
    // The last wave shows at 1.2 s and has faded 0.6 s later (with fades that waited out their
    // wave's delay step by step it would stay for seconds more).
    Run(2000);
    EXPECT_EQ(shown(), 0);
}

// ---- Reference pictures ----

// The pictures are of the table view a 1024 x 768 screen gives the table.
constexpr int kViewWidth = 788;
constexpr int kViewHeight = 762;

TEST_F(TableTest, PictureJustDealt) {
    StartScene(kViewWidth, kViewHeight);
    JustDealt();
    ExpectPicture("table_dealt");
}

TEST_F(TableTest, PictureMidHand) {
    StartScene(kViewWidth, kViewHeight);
    MidHand();
    Run(100);
    ExpectPicture("table_midhand");
}

TEST_F(TableTest, PictureLaidOpen) {
    StartScene(kViewWidth, kViewHeight);
    LaidOpen();
    ExpectPicture("table_open");
}

}  // namespace

// The small screen's system bar slides out under the pointer and back in when the pointer
// leaves it, also from one of its buttons, and after auto-play was switched on from it.
TEST_F(TableTest, TheSmallScreensSystemBarSlidesBackInWhenThePointerLeavesIt) {
    app.SetSmallScreen(1);
    StartScene(612, 594);
    ASSERT_TRUE(Store(mj_test::RunningRecord()));
    scene.PrepareOperations();
    Run(500);
    Entity* bar = scene.m_pSysBar->GetFrameEntity();
    const int in = bar->GetX();
    for (const bool autoPlay : {false, true}) {
        SCOPED_TRACE(autoPlay);
        scene.OnMouseMove(0, 4, bar->GetY());
        Run(500);
        ASSERT_EQ(bar->GetX(), bar->GetWidth() / 2);
        Entity* button = scene.m_sysButtons[autoPlay ? 3 : 2]->entity;
        scene.OnMouseMove(0, button->GetX(), button->GetY());
        Run(100);
        if (autoPlay) {
            scene.OnLButtonDown(MK_LBUTTON, button->GetX(), button->GetY());
            Run(50);
            scene.OnLButtonUp(0, button->GetX(), button->GetY());
            Run(50);
            ASSERT_EQ(scene.m_nAutoPlay, 3);
        }
        // Straight from the button to the table, not over the bar's frame.
        scene.OnMouseMove(0, 300, 250);
        Run(500);
        EXPECT_EQ(bar->GetX(), in);
    }
}
