// The table client `tavo` started by the local hall on an 800 x 600 screen, as a player starts
// it: the start-up measures the screen and takes the small-screen layout, and the player throws
// the drawn tile by a click through the X server at its point; the operate pane's leave button
// lies whole on the screen.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/mahjong/e2e/PlayTable.h"

namespace {

using namespace play_e2e;

constexpr int kWaitMs = 120000;  // one step of a hand on a loaded machine, generously

TEST(SmallScreenE2e, TheClientTakesTheSmallLayoutAndThrowsTheDrawnTileByMouse) {
    PlayTable t;
    TableSetup setup;
    setup.users = {1001};
    setup.robotChairs = "1,2,3";
    setup.turnSeconds = 20;
    setup.claimSeconds = 3;
    ASSERT_TRUE(t.Start(setup)) << t.Dump();
    ASSERT_TRUE(t.PollUntil(
        [&] {
            return t.ClientLog().find("screen 800x600, the small-screen layout") !=
                   std::string::npos;
        },
        kWaitMs))
        << t.ClientLog();
    ASSERT_TRUE(t.PressStart(1001, 0)) << t.Dump();
    int from = 0;
    bool thrown = false;
    for (int attempt = 0; attempt < 10 && !thrown; ++attempt) {
        // The own turn with the drawn tile: the first standing tile of the view (record 0).
        const std::string view = t.WaitView(
            1001,
            [](const std::string& v) {
                return v.find(" caught=1 ") != std::string::npos && !ViewTiles(v).empty();
            },
            from, kWaitMs);
        ASSERT_FALSE(view.empty()) << t.Dump();
        // The operate pane's leave button whole on the screen (the frame fills it).
        int left = 0, top = 0, right = 0, bottom = 0;
        const auto at = view.find(" leave=");
        ASSERT_NE(at, std::string::npos) << view;
        ASSERT_EQ(
            std::sscanf(view.c_str() + at, " leave=%d,%d,%d,%d", &left, &top, &right, &bottom), 4)
            << view;
        EXPECT_TRUE(left >= 0 && top >= 0 && right <= 800 && bottom <= 600 && right - left >= 20)
            << view;
        const auto [tile, point] = ViewTiles(view).front();
        EXPECT_TRUE(point.x >= 0 && point.x < 800 && point.y >= 0 && point.y < 600)
            << point.x << "," << point.y;
        const int seen = static_cast<int>(t.Trace(1001).Lines().size());
        ASSERT_TRUE(t.Click(1001, point));
        thrown = !t.WaitView(
                       1001,
                       [&](const std::string& v) {
                           if (v.find(" caught=0 ") == std::string::npos) return false;
                           for (const auto& standing : ViewTiles(v))
                               if (standing.first == tile) return false;
                           return true;
                       },
                       seen, 4000)
                      .empty();
        from = seen;
    }
    EXPECT_TRUE(thrown) << t.Dump();
}

}  // namespace
