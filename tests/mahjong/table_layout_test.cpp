// The table as a player sees it at every window size: on the table views of the small screen,
// of 1024 x 768, 1280 x 800, 1280 x 1024 and 1920 x 1080 screens, and after a resize, just dealt,
// in the middle of a hand with a claim offered, laid open and back at the waiting table with the
// start button, with the banker (its mark and the east disc) at each of the four seats, every
// shown object of the table lies inside the view, the parts a player reads do not cover each
// other, the table stays around the view's centre, and the frame with the left seat's banker
// matches its reference picture.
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
#include "tests/mahjong/TableParts.h"

namespace {

using mj_test::TableFixture;

using mj_test::RectText;
using mj_test::TableParts;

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

enum Moment { kDealt, kMidHand, kOpen, kWaiting };
const char* const kMomentNames[] = {"dealt", "midhand", "open", "waiting"};
// The banker's chair (the own chair is 0) and its seat's name.
const int kBankers[] = {0, 1, 2, 3};
const char* const kBankerSeats[] = {"own", "left", "top", "right"};
std::string BankerName(int chair) {
    return std::string("banker_") + kBankerSeats[chair];
}

class TableLayoutBase : public TableFixture {
protected:
    void Lay(Moment moment, int banker) {
        switch (moment) {
            case kDealt:
                JustDealt(banker);
                break;
            case kMidHand:
                MidHand(banker);
                Run(100);
                break;
            case kOpen:
                LaidOpen(banker);
                break;
            case kWaiting:
                // After a hand: the table cleared, the start button shown, the info box, the
                // clock and the claim bar hidden; the names and the last hand's wind discs stay.
                MidHand(banker);
                Run(100);
                scene.ClearTable();
                scene.m_clock.shown = 0;
                scene.ShowClock();
                scene.ShowObject(scene.m_pInfoPlane, 0);
                scene.ShowBarButtons(0);
                scene.BT_Show(scene.m_pStartButton, 1);
                scene.PlaceWindMarks();
                Run(100);
                break;
        }
    }

    std::vector<std::string> OutsideView(int width, int height) {
        return TableParts(scene, app).OutsideView(width, height);
    }
    std::vector<std::string> Overlaps() { return TableParts(scene, app).Overlaps(); }

    void ExpectAllInside(int width, int height) {
        for (const std::string& fault : OutsideView(width, height))
            ADD_FAILURE() << fault;
    }

    void ExpectNoOverlaps() {
        for (const std::string& fault : Overlaps())
            ADD_FAILURE() << fault;
    }

    // The table's centre is the view's.
    void ExpectCentred(int width, int height) {
        RECT box{};
        scene.GetInfoBoxRect(&box);
        EXPECT_NEAR((box.left + box.right) / 2, width / 2, 2);
        RECT top{}, bottom{};
        scene.GetHandRect(1, &top);
        scene.GetHandRect(3, &bottom);
        EXPECT_NEAR(top.top, height - bottom.bottom, 2) << RectText(top) << " " << RectText(bottom);
    }
};

class TableLayoutTest : public TableLayoutBase,
                        public testing::WithParamInterface<std::tuple<ScreenSize, Moment, int>> {};

TEST_P(TableLayoutTest, EveryPartInsideTheViewAndNoneCoveringAnother) {
    const auto [screen, moment, banker] = GetParam();
    app.SetSmallScreen(screen.small);
    StartScene(screen.Width(), screen.Height());
    Lay(moment, banker);
    ExpectAllInside(screen.Width(), screen.Height());
    ExpectNoOverlaps();
    ExpectCentred(screen.Width(), screen.Height());
    if (banker == kBankerChair)
        ExpectPicture("table_" + screen.Name() + "_" + kMomentNames[moment]);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, TableLayoutTest,
    testing::Combine(testing::Values(ScreenSize{800, 600, 1}, ScreenSize{1024, 768, 0},
                                     ScreenSize{1280, 800, 0}, ScreenSize{1280, 1024, 0},
                                     ScreenSize{1920, 1080, 0}),
                     testing::Values(kDealt, kMidHand, kOpen, kWaiting),
                     testing::ValuesIn(kBankers)),
    [](const testing::TestParamInfo<std::tuple<ScreenSize, Moment, int>>& info) {
        return std::get<0>(info.param).Name() + "_" + kMomentNames[std::get<1>(info.param)] + "_" +
               BankerName(std::get<2>(info.param));
    });

// The window of a 1280 x 1024 screen made 1000 x 720 just after the deal: the table is laid out
// again for the smaller view (the side panes keep their share of the window), on the logical
// screen of the view's proportions that holds the least size, as the table view does.
class TableResizeTest : public TableLayoutBase, public testing::WithParamInterface<int> {};

TEST_P(TableResizeTest, TheTableIsLaidOutAgainForTheNewView) {
    const int banker = GetParam();
    const ScreenSize large{1280, 1024, 0};
    StartScene(large.Width(), large.Height(), true);
    JustDealt(banker);
    ResizeView(CGameFrameEx::TableColumnWidth(1000), 720 - 6);
    Run(100);
    const int width = scene.GetLogicalWidth();
    const int height = scene.GetLogicalHeight();
    EXPECT_EQ(scene.GetDeviceWidth(), CGameFrameEx::TableColumnWidth(1000));
    EXPECT_EQ(scene.GetDeviceHeight(), 720 - 6);
    EXPECT_EQ(scene.GetWorldWidth(), width);
    EXPECT_EQ(scene.GetWorldHeight(), height);
    ExpectAllInside(width, height);
    ExpectNoOverlaps();
    ExpectCentred(width, height);
    if (banker == kBankerChair) ExpectPicture("table_resized_1000x720");
}

INSTANTIATE_TEST_SUITE_P(Bankers, TableResizeTest, testing::ValuesIn(kBankers),
                         [](const testing::TestParamInfo<int>& info) {
                             return BankerName(info.param);
                         });

// A view below the layout's least size (the table column of a 640 x 480 window, on a small and
// on a large screen; of 900 x 650 and 1000 x 720 windows on a large screen; a small screen's
// 612 x 552 view), and a view of the least size itself: the table is laid out on a logical screen
// of the view's proportions that holds the least size, every part inside it, none covering another
// and the table at its centre; the frame is shrunk into the view.
struct SmallView {
    int width, height, small;
    std::string Name() const {
        return std::to_string(width) + "x" + std::to_string(height) + (small ? "_small" : "");
    }
};

class TableShrunkTest : public TableLayoutBase,
                        public testing::WithParamInterface<std::tuple<SmallView, Moment, int>> {};

TEST_P(TableShrunkTest, TheTableIsLaidOutAtItsLeastSizeAndShrunkIntoTheView) {
    const auto [view, moment, banker] = GetParam();
    app.SetSmallScreen(view.small);
    StartScene(view.width, view.height, true);
    Lay(moment, banker);
    const SIZE least = scene.GetLeastTableSize();
    const int w = scene.GetLogicalWidth();
    const int h = scene.GetLogicalHeight();
    EXPECT_EQ(scene.GetDeviceWidth(), view.width);
    EXPECT_EQ(scene.GetDeviceHeight(), view.height);
    EXPECT_TRUE((w == least.cx && h >= least.cy) || (h == least.cy && w >= least.cx))
        << w << " x " << h;
    EXPECT_NEAR(double(w) / h, double(view.width) / view.height, 0.01);
    EXPECT_EQ(scene.GetWorldWidth(), w);
    EXPECT_EQ(scene.GetWorldHeight(), h);
    ExpectAllInside(w, h);
    ExpectNoOverlaps();
    ExpectCentred(w, h);
}

INSTANTIATE_TEST_SUITE_P(
    Views, TableShrunkTest,
    testing::Combine(testing::Values(SmallView{452, 474, 1}, SmallView{452, 474, 0},
                                     SmallView{712, 644, 0}, SmallView{767, 714, 0},
                                     SmallView{612, 552, 1}, SmallView{612, 594, 1},
                                     SmallView{772, 726, 0}),
                     testing::Values(kDealt, kMidHand, kOpen, kWaiting),
                     testing::ValuesIn(kBankers)),
    [](const testing::TestParamInfo<std::tuple<SmallView, Moment, int>>& info) {
        return std::get<0>(info.param).Name() + "_" + kMomentNames[std::get<1>(info.param)] + "_" +
               BankerName(std::get<2>(info.param));
    });

}  // namespace
