// The engine in its host view inside a visible main window (under Xvfb): frames on the view's
// timers, a button clicked through the window, the picture read back from the window.
#include "engine/core/Controls.h"
#include "engine/core/ZRGameTableView.h"
#include "engine_scene.h"
#include "framework/wire/WireIds.h"
#include "platform/ui/uithread.h"

namespace {

constexpr std::uint32_t kClickCode = 4242;

class ButtonScene : public TestScene {
public:
    AdvancedButton* button = nullptr;
    void StartGame() override {
        TestScene::StartGame();
        button = CreateAdvancedButton(kClickCode, 120, 100, 80, 40, 1);
        button->SetFillColor(RGB(255, 0, 0), 0);
        button->SetCaptionCentered("开始", 0, 0, 1, 0);
    }
    void OnLayout() override { hooks.push_back("Layout"); }
};

std::uint32_t WindowPixel(CWnd* view, int x, int y) {
    CClientDC dc(view);
    COLORREF c = dc.GetPixel(x, y);
    return (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
}

TEST(HostView, RunsTheSceneAndAnswersAClickThroughTheWindow) {
    ASSERT_TRUE(tavo::ui::InitUi());
    tavo::ui::ClearQuitForTesting();
    CWinApp app("engine host");
    ButtonScene scene;
    auto* frame = new CFrameWnd;
    ASSERT_TRUE(frame->Create(nullptr, "engine", WS_OVERLAPPEDWINDOW, CRect(0, 0, 400, 300)));
    app.m_pMainWnd = frame;
    auto* view = new CZRGameTableView;
    ASSERT_TRUE(view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 400, 300), frame,
                             AFX_IDW_PANE_FIRST, nullptr));
    view->SetScreenOnInitialUpdate(1);
    ASSERT_EQ(view->SetGame(&scene), 1u);
    view->OnInitialUpdate();
    EXPECT_TRUE(scene.IsScreenReady());
    frame->ShowWindow(SW_SHOW);
    frame->RecalcLayout();
    view->SendMessage(WM_GAME_TABLE_ENTERED);
    EXPECT_TRUE(view->IsStarted());
    ASSERT_GE(scene.hooks.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(scene.hooks.begin(), scene.hooks.begin() + 3),
              (std::vector<std::string>{"InitData", "StartGame", "Layout"}));

    // The button shows at its normal alpha (0.8 of red over the black table).
    auto reddish = [&] {
        std::uint32_t c = WindowPixel(view, 100, 90);
        return (c >> 16) > 150 && (c & 0xFFFF) < 0x2020;
    };
    ASSERT_TRUE(tavo::ui::RunLoopUntil(reddish, 60000)) << std::hex << WindowPixel(view, 100, 90);
    // Once nothing moves the frame timer sleeps until something changes.
    ASSERT_TRUE(tavo::ui::RunLoopUntil([&] { return !view->IsFrameTimerArmed(); }, 60000));

    // A click through the window reaches the engine's button and the game.
    scene.onGameEvent = [](TestScene& s, const EventRecord& e) {
        if (e.code == kClickCode) static_cast<ButtonScene&>(s).button->Hide();
    };
    HWND hwnd = view->GetSafeHwnd();
    tavo::ui::SimulateMouseForTesting(hwnd, WM_MOUSEMOVE, 120, 100, 0);
    tavo::ui::SimulateMouseForTesting(hwnd, WM_LBUTTONDOWN, 120, 100, MK_LBUTTON);
    tavo::ui::SimulateMouseForTesting(hwnd, WM_LBUTTONUP, 120, 100, 0);
    ASSERT_TRUE(tavo::ui::RunLoopUntil(
        [&] {
            for (const EventRecord& e : scene.events)
                if (e.code == kClickCode) return true;
            return false;
        },
        60000));
    // The game hid the button: the window shows the table again.
    ASSERT_TRUE(
        tavo::ui::RunLoopUntil([&] { return WindowPixel(view, 100, 90) < 0x101010; }, 60000))
        << std::hex << WindowPixel(view, 100, 90);
    EXPECT_GE(std::count(scene.hooks.begin(), scene.hooks.end(), "BeforeRender"), 2);

    frame->DestroyWindow();
    EXPECT_EQ(scene.hooks.back(), "Exit");
    EXPECT_FALSE(scene.IsScreenReady());
}

}  // namespace
