// The whole main frame with its panes at the window sizes a player gives it, on a large screen
// (the large layout): 800 x 600, 900 x 650, 700 x 500, 1024 x 768 and 1920 x 1080; the program
// mahjong_small_frame_tests runs the sizes that fit an 800 x 600 screen, in the small-screen
// layout. In the middle of a hand with melds on every side, 22 own discards, the claim bar up and
// the own drawn tile, and back at the waiting table with the start button: every part of the
// table lies inside the table column (the view) and none covers another, the side panes and the
// operate pane's buttons lie inside the window beside the column, the drawn tile is on the
// screen over the view, and a click through the X server at its point throws it. At 800 x 600
// and 900 x 650 the frame matches its reference picture. The client runs in the test's process
// against the game server there; the screen is the test's own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/ButtonFrame.h"
#include "engine/core/Entity.h"
#include "engine/core/MouseManager.h"
#include "mahjong/MJGameFrameWnd.h"
#include "mahjong/MJGameTableView.h"
#include "mahjong/MJOperateView.h"
#include "mahjong/wire/MahjongWire.h"
#include "platform/ui/uithread.h"
#include "tests/framework/ClientFixture.h"
#include "tests/mahjong/LocalServer.h"
#include "tests/mahjong/LocalTableClient.h"
#include "tests/mahjong/MidHandTable.h"
#include "tests/mahjong/TableFixture.h"
#include "tests/mahjong/TableParts.h"
#include "tests/platform/ui/canvas.h"

namespace {

using mj_test::RectText;

struct FrameSize {
    int width, height;
    bool picture;  // compared with a reference picture
    std::string Name() const { return std::to_string(width) + "x" + std::to_string(height); }
};

// The own drawn tile: a tile the laid table shows nowhere else.
constexpr int kDrawnTile = 16;

bool Inside(const RECT& inner, const RECT& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

// The window of the size, on a screen that holds it (the small screen's program runs the sizes
// that fit its screen, in the small-screen layout), the pointer away from it.
bool FitWindow(CGameFrameEx* frame, const FrameSize& size) {
    const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    if (size.width > sw || size.height > sh) return false;
    frame->ShowWindow(SW_RESTORE);
    frame->SetWindowPos(nullptr, 0, 0, size.width, size.height, SWP_NOZORDER);
    return std::system(
               ("xdotool mousemove " + std::to_string(sw - 1) + " " + std::to_string(sh - 1))
                   .c_str()) == 0;
}

class FrameLayoutTest : public mj_test::LocalTableClientTest<mj_test::TestGameApp>,
                        public testing::WithParamInterface<FrameSize> {
protected:
    // Runs engine frames on the frozen clock until the scene has nothing more to draw.
    void Settle() {
        CMJGameEx& scene = client->m_game;
        for (int i = 0; i < 200; ++i) {
            AdvanceClock(30);
            tavo::ui::PumpPending();
            if (!scene.GetScreen()->IsDirty() && !scene.GetEngineCore()->EventCount()) break;
        }
    }
    // The frame at the size on the frozen clock, the pointer away from it, with the middle of
    // a hand laid.
    void OpenAt(const FrameSize& size) {
        FreezeClock();
        CGameFrameEx* frame = MainFrame();
        ASSERT_NE(frame, nullptr);
        ASSERT_TRUE(FitWindow(frame, size)) << "the screen does not hold " << size.Name();
        LayHand();
    }
    // The middle of a hand (MidHandTable.h) with the own drawn tile.
    void LayHand() {
        CMJGameEx& scene = client->m_game;
        const mj_test::Bytes record = mj_test::Encode(mj_test::MidHandRecord());
        ASSERT_TRUE(
            client->m_connection.StoreReply(record.data(), static_cast<int>(record.size())));
        scene.ClearTable();
        mj_test::LayMidHandTable(scene);
        // The own catch, as its notification gives it (record 0, standing, face up).
        TileRecord& caught = scene.m_hands[3][0];
        caught.bUsed = 1;
        caught.bStanding = 1;
        caught.nFace = 1;
        caught.nTile = kDrawnTile;
        // The own turn to throw (the claim bar stays up), the start button gone as the hand's
        // start takes it.
        scene.SetInputState(INPUT_NONE);
        if (scene.m_pStartButton) scene.BT_Show(scene.m_pStartButton, 0);
        scene.RebindTiles(TILE_KIND_ALL);
        Settle();
    }
    // A rectangle of the scene's logical screen on the screen.
    RECT OnScreen(const RECT& logical) {
        CMJGameEx& scene = client->m_game;
        const POINT a = scene.LogicalToDevice(POINT{logical.left, logical.top});
        const POINT b = scene.LogicalToDevice(POINT{logical.right, logical.bottom});
        CPoint origin(0, 0);
        View()->ClientToScreen(&origin);
        return RECT{a.x + origin.x, a.y + origin.y, b.x + origin.x, b.y + origin.y};
    }
    // The screen's pixels of a rectangle, as 0x00RRGGBB rows.
    static std::vector<std::uint32_t> ReadScreen(const RECT& r) {
        Canvas shot(r.right - r.left, r.bottom - r.top);
        HDC screen = GetDC(GetDesktopWindow());
        BitBlt(shot.dc, 0, 0, shot.w, shot.h, screen, r.left, r.top, SRCCOPY);
        ReleaseDC(GetDesktopWindow(), screen);
        std::vector<std::uint32_t> px(static_cast<std::size_t>(shot.w) * shot.h);
        for (std::size_t i = 0; i < px.size(); ++i)
            px[i] = shot.bits[i] & 0xFFFFFF;
        return px;
    }
};

// The reference picture's name: the small-screen layout's carry "_small".
std::string PictureName(const FrameSize& size, const char* moment) {
    CGameApp* app = CGameApp::Get();
    return "frame_" + size.Name() + (app && app->IsSmallScreen() ? "_small_" : "_") + moment;
}

TEST_P(FrameLayoutTest, TheWholeTableIsInItsColumnAndTheDrawnTileIsThrownByMouse) {
    const FrameSize size = GetParam();
    // The pointer away from the frame: no tile raised under it.
    OpenAt(size);
    if (HasFatalFailure()) return;
    CGameFrameEx* frame = MainFrame();
    CMJGameEx& scene = client->m_game;

    CRect window, column;
    frame->GetWindowRect(&window);
    View()->GetWindowRect(&column);
    ASSERT_EQ(window.Width(), size.width);
    ASSERT_EQ(window.Height(), size.height);
    EXPECT_TRUE(Inside(column, window)) << RectText(column) << " in " << RectText(window);

    // The side panes: inside the window, beside the column; the operate pane's buttons inside
    // it, apart.
    CWnd* panes[] = {frame->GetOperateView(), frame->GetAdvertView(), frame->GetPlayerView(),
                     frame->GetChatView()};
    for (CWnd* pane : panes) {
        ASSERT_NE(pane, nullptr);
        CRect r;
        pane->GetWindowRect(&r);
        EXPECT_TRUE(Inside(r, window)) << "pane " << RectText(r);
        EXPECT_FALSE(mj_test::Overlap(r, column)) << "pane " << RectText(r);
    }
    CRect operate;
    frame->GetOperateView()->GetWindowRect(&operate);
    std::vector<CRect> buttons;
    for (CWnd* b = frame->GetOperateView()->GetWindow(GW_CHILD); b; b = b->GetWindow(GW_HWNDNEXT)) {
        if (!b->IsWindowVisible()) continue;
        CRect r;
        b->GetWindowRect(&r);
        EXPECT_TRUE(Inside(r, operate)) << "operate button " << RectText(r);
        for (const CRect& other : buttons)
            EXPECT_FALSE(mj_test::Overlap(r, other)) << RectText(r) << " " << RectText(other);
        buttons.push_back(r);
    }
    EXPECT_FALSE(buttons.empty());

    // The table: every shown object inside the logical screen the view shows whole, none of the
    // parts a player reads covering another (the walls, hands, melds, discards, discs, claim
    // and tool bars among them).
    mj_test::TableParts parts(scene, *client);
    for (const std::string& fault :
         parts.OutsideView(scene.GetLogicalWidth(), scene.GetLogicalHeight()))
        ADD_FAILURE() << fault;
    for (const std::string& fault : parts.Overlaps())
        ADD_FAILURE() << fault;
    ASSERT_NE(scene.m_pOpBar, nullptr);
    ASSERT_TRUE(scene.m_pOpBar->GetFrameEntity()->IsVisible()) << "the claim bar is up";

    // Each own standing tile whole on the screen inside the column, none covering another; the
    // drawn tile among them.
    std::vector<RECT> tiles;
    RECT drawn{};
    Entity* drawnTile = nullptr;
    for (int i = 0; i < MJ_HAND_RECORDS; ++i) {
        const TileRecord& r = scene.m_hands[3][i];
        if (!r.bUsed || !r.bStanding) continue;
        TileBinding* binding = scene.Binding(r.nObject);
        ASSERT_TRUE(binding && binding->entity) << "own record " << i;
        const RECT at = OnScreen(mj_test::EntityRect(*binding->entity));
        EXPECT_TRUE(Inside(at, column)) << "own tile " << r.nTile << " " << RectText(at);
        for (const RECT& other : tiles)
            EXPECT_FALSE(mj_test::Overlap(at, other)) << RectText(at) << " " << RectText(other);
        tiles.push_back(at);
        if (i == 0) {
            drawn = at;
            drawnTile = binding->entity;
        }
    }
    ASSERT_EQ(scene.m_hands[3][0].nTile, kDrawnTile);
    const POINT point{(drawn.left + drawn.right) / 2, (drawn.top + drawn.bottom) / 2};
    EXPECT_EQ(WindowFromPoint(point), View()->GetSafeHwnd())
        << "the drawn tile at " << point.x << "," << point.y;

    if (size.picture) {
        // The screen shows the frame's last picture once the drawn tile's pixel there is the
        // view's. The advert pane is a web page of another process: left out.
        HDC present = scene.GetPresentDC();
        CPoint inView = point;
        View()->ScreenToClient(&inView);
        const COLORREF want = GetPixel(present, inView.x, inView.y);
        std::vector<std::uint32_t> shot;
        const auto pixel = [&](POINT p) {
            return shot[static_cast<std::size_t>(p.y - window.top) * size.width +
                        static_cast<std::size_t>(p.x - window.left)];
        };
        const bool shown = Until([&] {
            tavo::ui::PumpPending();
            shot = ReadScreen(window);
            const std::uint32_t c = pixel(point);
            return RGB(c >> 16, (c >> 8) & 0xFF, c & 0xFF) == want;
        });
        EXPECT_TRUE(shown);
        CRect advert;
        frame->GetAdvertView()->GetWindowRect(&advert);
        for (int y = advert.top; y < advert.bottom; ++y)
            for (int x = advert.left; x < advert.right; ++x)
                shot[static_cast<std::size_t>(y - window.top) * size.width +
                     static_cast<std::size_t>(x - window.left)] = 0;
        mj_test::ExpectReferencePicture(PictureName(size, "midhand"), size.width, size.height,
                                        shot);
    }

    // A click at the drawn tile's point through the X server throws it. At a person's pace:
    // the table sees the pointer over the tile (its controls follow the pointer on their
    // frames), then the press, then the release.
    server.ClearRequests();
    const auto xdotool = [](const std::string& args) {
        return std::system(("xdotool " + args).c_str()) == 0;
    };
    // Coming into the window is no move in it, and the toolkit merges quick moves: the pointer
    // moves between the point and its neighbour until the table has seen it there.
    int moves = 0;
    ASSERT_TRUE(Until([&] {
        xdotool("mousemove " + std::to_string(point.x + (moves++ & 1)) + " " +
                std::to_string(point.y));
        AdvanceClock(30);
        tavo::ui::PumpPending();
        return scene.IsMouseOver(drawnTile);
    })) << "the pointer at "
        << point.x << "," << point.y << " is not over the drawn tile";
    ASSERT_TRUE(xdotool("mousedown 1"));
    ASSERT_TRUE(Until([&] {
        AdvanceClock(30);
        return (scene.GetMouseManager()->State().state & MS_LBUTTON) != 0;
    }));
    ASSERT_TRUE(xdotool("mouseup 1"));
    ASSERT_TRUE(Until([&] {
        AdvanceClock(30);
        return !server.Bodies(mjwire::GR_THROW_TILE).empty();
    })) << "no throw after the click at "
        << point.x << "," << point.y;
    mjwire::ThrowBody body;
    const auto bytes = server.Bodies(mjwire::GR_THROW_TILE).front();
    std::string error;
    ASSERT_TRUE(mjwire::Decode(bytes.data(), bytes.size(), &body, &error)) << error;
    ASSERT_EQ(body.tiles.size(), 1u);
    EXPECT_EQ(body.tiles[0], kDrawnTile);
}

// Back at the waiting table after the hand: the start button shown, the names and the last
// hand's wind discs; none of them covers another, and everything lies inside the column.
TEST_P(FrameLayoutTest, TheWaitingTableShowsItsStartButtonClear) {
    OpenAt(GetParam());
    if (HasFatalFailure()) return;
    CMJGameEx& scene = client->m_game;
    scene.ReturnToWaiting();
    scene.PlaceWindMarks();
    Settle();
    ASSERT_TRUE(scene.m_pStartButton && scene.m_pStartButton->entity &&
                scene.m_pStartButton->entity->IsVisible());
    mj_test::TableParts parts(scene, *client);
    int discs = 0;
    for (const mj_test::TablePart& part : parts.Parts())
        discs += part.kind == mj_test::kDisc ? 1 : 0;
    EXPECT_EQ(discs, 4);
    for (const std::string& fault :
         parts.OutsideView(scene.GetLogicalWidth(), scene.GetLogicalHeight()))
        ADD_FAILURE() << fault;
    for (const std::string& fault : parts.Overlaps())
        ADD_FAILURE() << fault;
}

#ifdef TAVO_SMALL_SCREEN_FRAMES
// The program on the 800 x 600 screen: the sizes that fit it, under names of their own.
INSTANTIATE_TEST_SUITE_P(SmallScreenSizes, FrameLayoutTest,
                         testing::Values(FrameSize{800, 600, true}, FrameSize{700, 500, false}),
                         [](const testing::TestParamInfo<FrameSize>& info) {
                             return info.param.Name();
                         });
#else
INSTANTIATE_TEST_SUITE_P(Sizes, FrameLayoutTest,
                         testing::Values(FrameSize{800, 600, true}, FrameSize{900, 650, true},
                                         FrameSize{700, 500, false}, FrameSize{1024, 768, false},
                                         FrameSize{1920, 1080, false}),
                         [](const testing::TestParamInfo<FrameSize>& info) {
                             return info.param.Name();
                         });

// The main window is never made smaller than its least size: neither by the program nor by a
// size forced on its X window (here without a window manager), which comes back to it.
using FrameLeastSizeTest = mj_test::LocalTableClientTest<mj_test::TestGameApp>;

TEST_F(FrameLeastSizeTest, TheMainWindowKeepsItsLeastSize) {
    CGameFrameEx* frame = MainFrame();
    ASSERT_NE(frame, nullptr);
    frame->ShowWindow(SW_RESTORE);
    frame->SetWindowPos(nullptr, 0, 0, 500, 400, SWP_NOZORDER);
    CRect r;
    frame->GetWindowRect(&r);
    EXPECT_EQ(r.Width(), MAIN_WINDOW_MIN_WIDTH);
    EXPECT_EQ(r.Height(), MAIN_WINDOW_MIN_HEIGHT);
    frame->SetWindowPos(nullptr, 0, 0, 800, 600, SWP_NOZORDER);
    ASSERT_EQ(
        std::system(("xdotool search --onlyvisible --pid " + std::to_string(GetCurrentProcessId()) +
                     " '' windowsize %@ 500 400 >/dev/null")
                        .c_str()),
        0);
    // The toolkit's size event carries the forced size to the window, which takes its least
    // size again.
    EXPECT_TRUE(Until([&] {
        frame->GetWindowRect(&r);
        return r.Width() != 800;
    }));
    frame->GetWindowRect(&r);
    EXPECT_EQ(r.Width(), MAIN_WINDOW_MIN_WIDTH);
    EXPECT_EQ(r.Height(), MAIN_WINDOW_MIN_HEIGHT);
}

#endif

}  // namespace
