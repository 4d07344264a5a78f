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
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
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

// What the process (and the programs it starts meanwhile) writes to its standard error: read
// through a pipe and passed on to the standard error it had, so every line still shows in the
// test's output.
class ErrorOutput {
public:
    ErrorOutput() {
        int data[2], stop[2];
        if (pipe2(data, O_CLOEXEC) != 0) return;
        if (pipe2(stop, O_CLOEXEC) != 0) {
            close(data[0]);
            close(data[1]);
            return;
        }
        std::fflush(stderr);
        saved_ = dup(2);
        dup2(data[1], 2);
        close(data[1]);
        stop_ = stop[1];
        reader_ = std::thread([this, in = data[0], stop = stop[0], out = saved_] {
            char buffer[4096];
            pollfd watch[2] = {{in, POLLIN, 0}, {stop, POLLIN, 0}};
            // Once asked to stop, what is left in the pipe is read without waiting.
            for (bool stopping = false;;) {
                if (poll(watch, 2, stopping ? 0 : -1) < 0) {
                    if (errno == EINTR) continue;
                    break;
                }
                stopping = stopping || watch[1].revents != 0;
                if (!(watch[0].revents & (POLLIN | POLLHUP))) {
                    if (stopping) break;
                    continue;
                }
                const ssize_t n = read(in, buffer, sizeof buffer);
                if (n <= 0) break;
                text_.append(buffer, static_cast<std::size_t>(n));
                for (ssize_t done = 0, w; done < n; done += w)
                    if ((w = write(out, buffer + done, static_cast<std::size_t>(n - done))) <= 0)
                        break;
            }
            close(in);
            close(stop);
        });
    }
    ErrorOutput(const ErrorOutput&) = delete;
    ErrorOutput& operator=(const ErrorOutput&) = delete;
    ~ErrorOutput() { Text(); }
    // Everything written so far; the standard error is the old one from then on.
    const std::string& Text() {
        if (saved_ >= 0) {
            std::fflush(stderr);
            dup2(saved_, 2);
            close(stop_);  // the reader takes what is left and ends
            reader_.join();
            close(saved_);
            saved_ = stop_ = -1;
        }
        return text_;
    }

private:
    int saved_ = -1, stop_ = -1;
    std::thread reader_;
    std::string text_;
};

// The toolkit's complaints in an output: its critical messages and warnings.
std::vector<std::string> ToolkitComplaints(const std::string& output) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < output.size()) {
        std::size_t end = output.find('\n', start);
        if (end == std::string::npos) end = output.size();
        const std::string line = output.substr(start, end - start);
        if (line.find("CRITICAL") != std::string::npos ||
            line.find("WARNING **") != std::string::npos)
            lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// A fixture of the whole frame whose test fails on any complaint of the toolkit in the
// process's output, from the client's start to its end.
template <typename Base>
class Quiet : public Base {
protected:
    void SetUp() override {
        output_ = std::make_unique<ErrorOutput>();
        Base::SetUp();
    }
    void TearDown() override {
        Base::TearDown();
        for (const std::string& line : ToolkitComplaints(output_->Text()))
            ADD_FAILURE() << "the toolkit complained: " << line;
        output_.reset();
    }

private:
    std::unique_ptr<ErrorOutput> output_;
};

using FrameTest = Quiet<mj_test::LocalTableClientTest<mj_test::TestGameApp> >;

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

class FrameLayoutTest : public FrameTest, public testing::WithParamInterface<FrameSize> {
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
        // The own turn to throw (the claim bar stays up) of the hand the table plays, the start
        // button gone as the hand's start takes it.
        scene.SetInputState(INPUT_NONE);
        scene.SetPlaying();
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
    // The hand's result lets the hand go; the table returns to waiting.
    scene.ClearPlaying();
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
// size forced on its X window (here without a window manager), which comes back to it, from a
// larger size as from the least size itself.
using FrameLeastSizeTest = FrameTest;

// The X windows of this process with their sizes, as the X server has them.
std::vector<std::pair<std::string, SIZE> > XWindows() {
    const std::string command = "xdotool search --onlyvisible --pid " +
                                std::to_string(GetCurrentProcessId()) +
                                " '' getwindowgeometry --shell %@ 2>/dev/null";
    std::vector<std::pair<std::string, SIZE> > windows;
    if (FILE* out = popen(command.c_str(), "r")) {
        char line[128];
        int value = 0;
        while (std::fgets(line, sizeof line, out)) {
            if (std::sscanf(line, "WINDOW=%d", &value) == 1)
                windows.emplace_back(std::to_string(value), SIZE{0, 0});
            if (windows.empty()) continue;
            if (std::sscanf(line, "WIDTH=%d", &value) == 1) windows.back().second.cx = value;
            if (std::sscanf(line, "HEIGHT=%d", &value) == 1) windows.back().second.cy = value;
        }
        pclose(out);
    }
    return windows;
}

// The size of the X window `id` ({0, 0} when it is not found).
SIZE XWindowSize(const std::string& id) {
    for (const auto& [window, size] : XWindows())
        if (window == id) return size;
    return SIZE{0, 0};
}

// Runs the UI loop until done() or a time-out; its result (ClientTest::Until of the test).
using UntilFn = std::function<bool(const std::function<bool()>&)>;

// The X window of this process that has the size, once the X server has it ("" when none
// comes).
std::string XWindowOfSize(SIZE want, const UntilFn& until) {
    std::string id;
    until([&] {
        tavo::ui::PumpPending();
        for (const auto& [window, size] : XWindows())
            if (size.cx == want.cx && size.cy == want.cy) id = window;
        return !id.empty();
    });
    return id;
}

TEST_F(FrameLeastSizeTest, TheMainWindowKeepsItsLeastSize) {
    CGameFrameEx* frame = MainFrame();
    ASSERT_NE(frame, nullptr);
    frame->ShowWindow(SW_RESTORE);
    frame->SetWindowPos(nullptr, 0, 0, 500, 400, SWP_NOZORDER);
    CRect r;
    frame->GetWindowRect(&r);
    EXPECT_EQ(r.Width(), MAIN_WINDOW_MIN_WIDTH);
    EXPECT_EQ(r.Height(), MAIN_WINDOW_MIN_HEIGHT);
    // A size forced on the X window, from each of these sizes.
    const SIZE from[] = {{800, 600}, {MAIN_WINDOW_MIN_WIDTH, MAIN_WINDOW_MIN_HEIGHT}};
    for (const SIZE start : from) {
        SCOPED_TRACE(std::to_string(start.cx) + "x" + std::to_string(start.cy));
        frame->SetWindowPos(nullptr, 0, 0, start.cx, start.cy, SWP_NOZORDER);
        // The frame's X window: the one of its size.
        const std::string id =
            XWindowOfSize(start, [this](const std::function<bool()>& done) { return Until(done); });
        ASSERT_FALSE(id.empty());
        ASSERT_EQ(std::system(("xdotool windowsize " + id + " 500 400").c_str()), 0);
        // The toolkit's size event carries the forced size to the window, which takes its
        // least size again, and so does its X window.
        SIZE x{};
        EXPECT_TRUE(Until([&] {
            tavo::ui::PumpPending();
            frame->GetWindowRect(&r);
            x = XWindowSize(id);
            return r.Width() == MAIN_WINDOW_MIN_WIDTH && r.Height() == MAIN_WINDOW_MIN_HEIGHT &&
                   x.cx == MAIN_WINDOW_MIN_WIDTH && x.cy == MAIN_WINDOW_MIN_HEIGHT;
        })) << "the window "
            << r.Width() << "x" << r.Height() << ", its X window " << x.cx << "x" << x.cy;
    }
}

// The bar between the table column and the side column, dragged through the X server to each
// edge of a 1024 x 768 window: it stops where the table keeps SASH_TABLE_LEAST_WIDTH and the
// side column SASH_SIDE_LEAST_WIDTH, and the engine's buffers stay within a few megabytes of
// the undragged table's; dragged back, they are the undragged table's again.
using FrameSashTest = FrameTest;

// The bytes of the engine's screen buffers: the logical picture and its overlay, and the
// device picture.
std::int64_t EngineBufferBytes(CMJGameEx& scene) {
    return 4 * (2 * std::int64_t(scene.GetLogicalWidth()) * scene.GetLogicalHeight() +
                std::int64_t(scene.GetDeviceWidth()) * scene.GetDeviceHeight());
}

TEST_F(FrameSashTest, TheSashKeepsBothColumnsUsableAndTheEngineBuffersSmall) {
    CGameFrameEx* frame = MainFrame();
    ASSERT_NE(frame, nullptr);
    frame->ShowWindow(SW_RESTORE);
    frame->SetWindowPos(nullptr, 0, 0, 1024, 768, SWP_NOZORDER);
    tavo::ui::PumpPending();
    CMJGameEx& scene = client->m_game;
    CSkinSplitterWnd& outer = frame->OuterSplitter();
    const int undraggedWidth = outer.ColumnInfo(0).nCurSize;
    const std::int64_t undragged = EngineBufferBytes(scene);
    ASSERT_GT(undragged, 0);
    CRect window;
    frame->GetWindowRect(&window);
    const auto xdotool = [](const std::string& args) {
        return std::system(("xdotool " + args).c_str()) == 0;
    };
    // Presses the bar's middle, lets go at x (a point of the screen) and waits until the
    // splitter let the mouse go.
    const auto drag = [&](int x) {
        CPoint origin(0, 0);
        outer.ClientToScreen(&origin);
        const int barX = origin.x + 1 + outer.ColumnInfo(0).nCurSize + 2;
        const int y = window.CenterPoint().y;
        if (!xdotool("mousemove " + std::to_string(barX) + " " + std::to_string(y)) ||
            !xdotool("mousedown 1"))
            return false;
        const bool pressed = Until([&] {
            tavo::ui::PumpPending();
            return CWnd::GetCapture() == &outer;
        });
        xdotool("mousemove " + std::to_string(x) + " " + std::to_string(y));
        xdotool("mouseup 1");
        return pressed && Until([&] {
                   tavo::ui::PumpPending();
                   return CWnd::GetCapture() == nullptr;
               });
    };
    struct Edge {
        const char* name;
        int x;
    };
    for (const Edge edge : {Edge{"left", window.left}, Edge{"right", window.right - 1}}) {
        SCOPED_TRACE(edge.name);
        ASSERT_TRUE(drag(edge.x));
        CRect table, side;
        View()->GetWindowRect(&table);
        frame->GetOperateView()->GetWindowRect(&side);
        EXPECT_GE(table.Width(), SASH_TABLE_LEAST_WIDTH);
        EXPECT_GE(side.Width(), SASH_SIDE_LEAST_WIDTH);
        EXPECT_LE(side.right, window.right);
        for (CWnd* pane : {static_cast<CWnd*>(frame->GetChatView()),
                           static_cast<CWnd*>(frame->GetPlayerView())}) {
            CRect r;
            pane->GetWindowRect(&r);
            EXPECT_GE(r.Width(), SASH_SIDE_LEAST_WIDTH);
        }
        EXPECT_LE(EngineBufferBytes(scene), undragged + (8 << 20))
            << scene.GetLogicalWidth() << "x" << scene.GetLogicalHeight();
    }
    // Back where it was: the buffers are the undragged table's.
    CPoint origin(0, 0);
    outer.ClientToScreen(&origin);
    ASSERT_TRUE(drag(origin.x + 1 + undraggedWidth + 2));
    EXPECT_EQ(outer.ColumnInfo(0).nCurSize, undraggedWidth);
    EXPECT_EQ(EngineBufferBytes(scene), undragged);
}

// The chat log shows at least five whole lines at the least window size, the advert pane
// giving way, and at 1024 x 768 the side column's rows keep their own heights.
using FrameChatTest = FrameTest;

// The number of whole lines the log shows: its height in lines of its text.
int ShownLines(CRichEditCtrl& log) {
    std::string text;
    for (int i = 0; i < 4; ++i)
        text += "line\r\n";
    log.SetWindowText(text.c_str());
    log.SendMessage(WM_VSCROLL, SB_TOP);
    CRect client;
    log.GetClientRect(&client);
    POINTL first{};
    log.SendMessage(EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&first), 0);
    for (int i = 1; i < static_cast<int>(text.size()); ++i) {
        POINTL at{};
        log.SendMessage(EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&at), i);
        if (at.y > first.y) return client.Height() / (at.y - first.y);
    }
    return 0;
}

TEST_F(FrameChatTest, TheChatShowsFiveLinesAtTheLeastWindowSize) {
    CGameFrameEx* frame = MainFrame();
    ASSERT_NE(frame, nullptr);
    frame->ShowWindow(SW_RESTORE);
    struct Case {
        int width, height;
        bool advertWhole;
    };
    for (const Case c : {Case{1024, 768, true}, Case{700, 500, false},
                         Case{MAIN_WINDOW_MIN_WIDTH, MAIN_WINDOW_MIN_HEIGHT, false}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        frame->SetWindowPos(nullptr, 0, 0, c.width, c.height, SWP_NOZORDER);
        tavo::ui::PumpPending();
        CGameChatView* chat = frame->GetChatView();
        ASSERT_NE(chat, nullptr);
        EXPECT_GE(ShownLines(chat->GetLog()), 5);
        // The rows' heights (a pane with a client edge covers the border round it).
        CRect operate, players, advert;
        frame->GetOperateView()->GetWindowRect(&operate);
        frame->GetPlayerView()->GetWindowRect(&players);
        frame->GetAdvertView()->GetWindowRect(&advert);
        EXPECT_EQ(players.Height() - 2, frame->GetGameData()->GetPlayerViewHeight());
        EXPECT_EQ(operate.Height() - 2, frame->GetGameData()->GetOperateViewHeight());
        if (c.advertWhole) {
            EXPECT_EQ(advert.Height() - 2, 175);
        }
    }
}

// The tops of the log's lines of text, top to bottom, in its client area (negative above it):
// the places of its characters (not the empty line after its last line break).
std::vector<int> LineTops(CRichEditCtrl& log) {
    long start = 0, end = 0;
    log.SetSel(-1, -1);
    log.GetSel(start, end);
    std::vector<int> tops;
    for (long pos = 0; pos < end; ++pos) {
        POINTL at{};
        log.SendMessage(EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&at), pos);
        tops.push_back(at.y);
    }
    std::sort(tops.begin(), tops.end());
    tops.erase(std::unique(tops.begin(), tops.end()), tops.end());
    return tops;
}

// What the log shows: the whole lines in view, whether the last of them is the log's last, and
// the place of its first line (which a reader scrolled up keeps).
struct LogShown {
    int whole = 0;
    bool atEnd = false;
    int first = 0;
};

LogShown ShownOf(CRichEditCtrl& log) {
    CRect client;
    log.GetClientRect(&client);
    const std::vector<int> tops = LineTops(log);
    LogShown shown;
    if (tops.size() < 2) return shown;
    shown.first = tops.front();
    for (std::size_t i = 0; i < tops.size(); ++i) {
        // A line's foot is the next line's top; the last line is as tall as the one before.
        const int foot = i + 1 < tops.size() ? tops[i + 1] : tops[i] + tops[i] - tops[i - 1];
        const bool whole = tops[i] >= 0 && foot <= client.Height();
        shown.whole += whole ? 1 : 0;
        if (i + 1 == tops.size()) shown.atEnd = whole;
    }
    return shown;
}

// A size forced on the frame's X window, as a window manager or `xdotool windowsize` gives
// it: the toolkit's size event carries it to the frame. True once the frame has it.
bool ForceFrameSize(CGameFrameEx* frame, int width, int height, const UntilFn& until) {
    CRect r;
    frame->GetWindowRect(&r);
    const std::string id = XWindowOfSize(SIZE{r.Width(), r.Height()}, until);
    if (id.empty() || std::system(("xdotool windowsize " + id + " " + std::to_string(width) + " " +
                                   std::to_string(height))
                                      .c_str()) != 0)
        return false;
    return until([&] {
        tavo::ui::PumpPending();
        frame->GetWindowRect(&r);
        return r.Width() == width && r.Height() == height;
    });
}

// The chat through resizes of the window forced on its X window, mid-hand: a log at its end
// stays at its end (its newest lines, the hand's banker and points, in view) and shows five
// whole lines of the table's text at the least size; a reader scrolled up keeps their place
// through new lines and resizes.
TEST_F(FrameChatTest, TheChatKeepsItsEndThroughResizes) {
    CGameFrameEx* frame = MainFrame();
    ASSERT_NE(frame, nullptr);
    frame->ShowWindow(SW_RESTORE);
    frame->SetWindowPos(nullptr, 0, 0, 1024, 768, SWP_NOZORDER);
    tavo::ui::PumpPending();
    CGameChatView* chat = frame->GetChatView();
    ASSERT_NE(chat, nullptr);
    CChatRichEdit& log = chat->GetLog();
    int hand = 0;
    const auto appendHand = [&] {
        CString text;
        ++hand;
        text.Format("【第%d局】庄：<c=255>南山松 <>\r\n         番：<c=255>%d<> 分\r\n", hand,
                    hand);
        chat->SendMessage(WM_GAME_CHAT_APPEND, reinterpret_cast<WPARAM>(text.GetString()), 0);
        tavo::ui::PumpPending();
    };
    const auto until = [this](const std::function<bool()>& done) { return Until(done); };
    // The table's entry lines and the first hand's: all in view at 1024 x 768.
    appendHand();
    EXPECT_TRUE(ShownOf(log).atEnd);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_TRUE(ForceFrameSize(frame, MAIN_WINDOW_MIN_WIDTH, MAIN_WINDOW_MIN_HEIGHT, until));
        const LogShown shown = ShownOf(log);
        EXPECT_TRUE(shown.atEnd);
        EXPECT_GE(shown.whole, 5);
        appendHand();
        EXPECT_TRUE(ShownOf(log).atEnd);
        ASSERT_TRUE(ForceFrameSize(frame, 1024, 768, until));
        EXPECT_TRUE(ShownOf(log).atEnd);
        for (int i = 0; i < 4; ++i)
            appendHand();
        EXPECT_TRUE(ShownOf(log).atEnd);
    }
    // A reader two lines below the top: new lines and a resize that keeps the column's width
    // leave the view where it is.
    log.SendMessage(WM_VSCROLL, SB_TOP);
    log.SendMessage(WM_VSCROLL, SB_LINEDOWN);
    log.SendMessage(WM_VSCROLL, SB_LINEDOWN);
    const int first = ShownOf(log).first;
    EXPECT_LT(first, 0);
    appendHand();
    EXPECT_EQ(ShownOf(log).first, first);
    ASSERT_TRUE(ForceFrameSize(frame, 1024, 600, until));
    EXPECT_EQ(ShownOf(log).first, first);
    ASSERT_TRUE(ForceFrameSize(frame, 1024, 768, until));
    EXPECT_EQ(ShownOf(log).first, first);
    EXPECT_FALSE(ShownOf(log).atEnd);
}

#endif

}  // namespace
