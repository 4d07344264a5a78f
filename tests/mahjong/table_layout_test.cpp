// The table as a player sees it at every window size: on the table views of the small screen,
// of 1024 x 768, 1280 x 800, 1280 x 1024 and 1920 x 1080 screens, and after a resize, just dealt,
// in the middle of a hand with a claim offered and laid open, every shown object of the table
// lies inside the view, the parts a player reads do not cover each other, the table stays
// around the view's centre, and the frame matches its reference picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/core/ButtonFrame.h"
#include "engine/core/EngineCore.h"
#include "engine/core/Entity.h"
#include "mahjong/MJGameFrameWnd.h"
#include "tests/mahjong/TableFixture.h"

namespace {

using mj_test::TableFixture;

std::string Text(const RECT& r) {
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" +
           std::to_string(r.right) + "," + std::to_string(r.bottom) + ")";
}

bool Overlap(const RECT& a, const RECT& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// An entity's rectangle on the view, turned with it.
RECT EntityRect(const Entity& e) {
    int w = e.GetWidth();
    int h = e.GetHeight();
    const int angle = static_cast<int>(std::lround(e.GetAngle())) % 180;
    if (angle == 90 || angle == -90) std::swap(w, h);
    return RECT{e.GetX() - (w + 1) / 2, e.GetY() - (h + 1) / 2, e.GetX() + (w + 1) / 2,
                e.GetY() + (h + 1) / 2};
}

// What a part of the table is; which kinds must never cover each other is MustNotCover's.
enum Kind {
    kBox,
    kHand,
    kDiscards,
    kWall,
    kDisc,
    kThrown,
    kName,
    kOpBar,
    kSysBar,
    kClock,
    kBanner
};

struct Named {
    std::string name;
    RECT r;
    Kind kind;
};

// The pairs of kinds a player must see apart: the walls, the info box, the hands, the wind
// discs and the thrown tiles among each other, the discards against walls, hands and the info
// box, and the bars against the hands; the auto-play banner covers none of them.
bool MustNotCover(Kind a, Kind b) {
    if (a > b) std::swap(a, b);
    if (b == kBanner) return true;
    static const std::pair<Kind, Kind> kPairs[] = {
        {kBox, kHand},      {kBox, kDiscards}, {kBox, kWall},      {kBox, kDisc},
        {kBox, kThrown},    {kHand, kHand},    {kHand, kDiscards}, {kHand, kWall},
        {kHand, kDisc},     {kHand, kThrown},  {kHand, kOpBar},    {kHand, kSysBar},
        {kDiscards, kWall}, {kWall, kWall},    {kWall, kDisc},     {kWall, kThrown},
        {kDisc, kDisc},     {kDisc, kThrown},  {kThrown, kThrown},
    };
    for (const auto& [x, y] : kPairs) {
        if (x == a && y == b) return true;
    }
    return false;
}

// A table view: the screen it is the table view of (the frame gives the table 14/18 of the
// width less 10 pixels; the caption and borders take 6 pixels of the height), and the name of
// its pictures.
struct ScreenSize {
    int screenWidth, screenHeight, small;
    int Width() const { return 14 * screenWidth / 18 - 10; }
    int Height() const { return screenHeight - 6; }
    std::string Name() const {
        return std::to_string(screenWidth) + "x" + std::to_string(screenHeight);
    }
};

enum Moment { kDealt, kMidHand, kOpen };
const char* const kMomentNames[] = {"dealt", "midhand", "open"};

class TableLayoutBase : public TableFixture {
protected:
    void Lay(Moment moment) {
        switch (moment) {
            case kDealt:
                JustDealt();
                break;
            case kMidHand:
                MidHand();
                Run(100);
                break;
            case kOpen:
                LaidOpen();
                break;
        }
    }

    // The parts of the table a player reads, which must not cover each other.
    std::vector<Named> Parts() {
        std::vector<Named> parts;
        RECT r{};
        scene.GetInfoBoxRect(&r);
        parts.push_back({"info box", r, kBox});
        scene.GetClockRect(&r);
        parts.push_back({"clock", r, kClock});
        // The banner's place, shown or not: auto-play may start at any moment.
        if (const Entity* banner = scene.m_pAutoPlayBanner)
            parts.push_back({"auto-play banner", EntityRect(*banner), kBanner});
        for (int p = 0; p < 4; ++p) {
            const std::string at = " " + std::to_string(p);
            scene.GetHandRect(p, &r);
            parts.push_back({"hand" + at, r, kHand});
            scene.GetDiscardRect(p, &r);
            parts.push_back({"discards" + at, r, kDiscards});
            scene.GetWallRect(p, &r);
            parts.push_back({"wall" + at, r, kWall});
            if (const Entity* disc = scene.m_windDiscs[p]; disc && disc->IsVisible())
                parts.push_back({"wind disc" + at, EntityRect(*disc), kDisc});
            if (scene.m_thrown[p].bUsed) {
                scene.GetThrownTileRect(p, &r);
                parts.push_back({"thrown tile" + at, r, kThrown});
            }
            if (const Entity* name = scene.m_seats[p].textPlane; name && name->IsVisible())
                parts.push_back({"name" + at, NameRect(p), kName});
        }
        for (BUTTONFRAME* bar : {scene.m_pOpBar, scene.m_pSysBar}) {
            const Entity* frame = bar ? bar->GetFrameEntity() : nullptr;
            if (frame && frame->IsVisible())
                parts.push_back({bar == scene.m_pOpBar ? "operation bar" : "system bar",
                                 EntityRect(*frame), bar == scene.m_pOpBar ? kOpBar : kSysBar});
        }
        return parts;
    }

    bool IsSystemBarPart(const Entity& e) {
        const Entity* bar = scene.m_pSysBar ? scene.m_pSysBar->GetFrameEntity() : nullptr;
        for (const Entity* p = &e; p; p = p->GetParent()) {
            if (p == bar) return true;
        }
        for (ControlRecord* button : scene.m_sysButtons) {
            if (button && button->entity == &e) return true;
        }
        return &e == scene.m_pSysBarArrow;
    }

    // What a seat text shows: its name, centred on its plane (turned with it).
    RECT NameRect(int position) {
        const Entity& plane = *scene.m_seats[position].textPlane;
        SeatRecord* seat = app.GetSeatPanel()->Seat(position);
        const int font = EngineSystem::GetFontSize();
        int w = seat ? static_cast<int>(std::strlen(seat->name)) * font / 2 : 0;
        int h = font;
        if (position == 0 || position == 2) std::swap(w, h);
        return RECT{plane.GetX() - w / 2, plane.GetY() - h / 2, plane.GetX() + (w + 1) / 2,
                    plane.GetY() + (h + 1) / 2};
    }

    // Every shown object of the table's layers lies in the view (a seat text: its name).
    void ExpectAllInside(int width, int height) {
        for (const auto& [id, entity] : scene.GetEngineCore()->Entities()) {
            // Shown: visible, on the screen and not faded out.
            if (!entity || !entity->IsVisible() || !entity->IsOnScreen() ||
                entity->GetAlpha() <= 0.0)
                continue;
            if (entity->GetLayer() != 2 && entity->GetLayer() != 4) continue;
            if (entity->GetWidth() <= 1 && entity->GetHeight() <= 1) continue;
            // The small screen's system bar waits at the left edge, only its end in view, and
            // slides out under the pointer.
            if (app.IsSmallScreen() && IsSystemBarPart(*entity)) continue;
            RECT r = EntityRect(*entity);
            for (int p = 0; p < 4; ++p) {
                if (entity.get() == scene.m_seats[p].textPlane) r = NameRect(p);
            }
            EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= width && r.bottom <= height)
                << "entity " << id << " (z " << entity->GetZ() << ", kind " << entity->GetKind()
                << ") at " << Text(r) << " leaves the view of " << width << " x " << height;
        }
    }

    void ExpectNoOverlaps() {
        const std::vector<Named> parts = Parts();
        for (std::size_t a = 0; a < parts.size(); ++a) {
            for (std::size_t b = a + 1; b < parts.size(); ++b) {
                if (!MustNotCover(parts[a].kind, parts[b].kind)) continue;
                // The small screen's system bar waits at the edge, beside the left hand.
                if (app.IsSmallScreen() && (parts[a].kind == kSysBar || parts[b].kind == kSysBar))
                    continue;
                // The small screen's table has no free place of the banner's size: it stands on
                // the info box's upper edge, right above the clock (which it never covers).
                if (app.IsSmallScreen() && std::min(parts[a].kind, parts[b].kind) == kBox &&
                    std::max(parts[a].kind, parts[b].kind) == kBanner)
                    continue;
                EXPECT_FALSE(Overlap(parts[a].r, parts[b].r))
                    << parts[a].name << " " << Text(parts[a].r) << " covers " << parts[b].name
                    << " " << Text(parts[b].r);
            }
        }
    }

    // The table's centre is the view's.
    void ExpectCentred(int width, int height) {
        RECT box{};
        scene.GetInfoBoxRect(&box);
        EXPECT_NEAR((box.left + box.right) / 2, width / 2, 2);
        RECT top{}, bottom{};
        scene.GetHandRect(1, &top);
        scene.GetHandRect(3, &bottom);
        EXPECT_NEAR(top.top, height - bottom.bottom, 2) << Text(top) << " " << Text(bottom);
    }
};

class TableLayoutTest : public TableLayoutBase,
                        public testing::WithParamInterface<std::tuple<ScreenSize, Moment>> {};

TEST_P(TableLayoutTest, EveryPartInsideTheViewAndNoneCoveringAnother) {
    const auto [screen, moment] = GetParam();
    app.SetSmallScreen(screen.small);
    StartScene(screen.Width(), screen.Height());
    Lay(moment);
    ExpectAllInside(screen.Width(), screen.Height());
    ExpectNoOverlaps();
    ExpectCentred(screen.Width(), screen.Height());
    ExpectPicture("table_" + screen.Name() + "_" + kMomentNames[moment]);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, TableLayoutTest,
    testing::Combine(testing::Values(ScreenSize{800, 600, 1}, ScreenSize{1024, 768, 0},
                                     ScreenSize{1280, 800, 0}, ScreenSize{1280, 1024, 0},
                                     ScreenSize{1920, 1080, 0}),
                     testing::Values(kDealt, kMidHand, kOpen)),
    [](const testing::TestParamInfo<std::tuple<ScreenSize, Moment>>& info) {
        return std::get<0>(info.param).Name() + "_" + kMomentNames[std::get<1>(info.param)];
    });

// The window of a 1280 x 1024 screen made 1000 x 720 just after the deal: the table is laid out
// again for the smaller view (the side panes keep their share of the window).
class TableResizeTest : public TableLayoutBase {};

TEST_F(TableResizeTest, TheTableIsLaidOutAgainForTheNewView) {
    const ScreenSize large{1280, 1024, 0};
    StartScene(large.Width(), large.Height());
    JustDealt();
    const int width = CGameFrameEx::TableColumnWidth(1000);
    const int height = 720 - 6;
    ResizeView(width, height);
    Run(100);
    EXPECT_EQ(scene.GetWorldWidth(), width);
    EXPECT_EQ(scene.GetWorldHeight(), height);
    ExpectAllInside(width, height);
    ExpectNoOverlaps();
    ExpectCentred(width, height);
    ExpectPicture("table_resized_1000x720");
}

}  // namespace
