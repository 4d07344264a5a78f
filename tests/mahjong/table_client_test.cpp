// The table of the client in the test's process, entered against the game server in the same
// process: the clock's last-second sounds on the table view's clock timer, the screenshot of
// the screen written as a JPEG file into the program folder's "temp" folder, and the main window
// closed under the settings dialog.
#include <gtest/gtest.h>

#include <filesystem>
#include <utility>

#include "mahjong/GameDialogs.h"
#include "mahjong/MJGameFrameWnd.h"
#include "mahjong/MJGameTableView.h"
#include "mahjong/MJOperateView.h"
#include "platform/ui/uithread.h"
#include "tests/framework/ClientFixture.h"
#include "tests/framework/FrameworkTestSupport.h"
#include "tests/mahjong/LocalServer.h"
#include "tests/mahjong/LocalTableClient.h"
#include "tests/mahjong/TableFixture.h"

namespace {

// The application that keeps the sounds it is asked to play.
class SoundApp : public mj_test::TestGameApp {
public:
    std::vector<std::pair<int, int>> sounds;
    void PlaySound(int soundId, int flags) override { sounds.emplace_back(soundId, flags); }
};

class TableClientTest : public mj_test::LocalTableClientTest<SoundApp> {
protected:
    void Second() {
        AdvanceTickCountForTesting(1000);
        tavo::ui::PumpPending();
    }
    std::vector<int> Sounds() const {
        std::vector<int> ids;
        for (const auto& [id, flags] : client->sounds)
            if (id >= 29000 && id <= 29005 && flags == 1) ids.push_back(id);
        return ids;
    }
};

// From 7 seconds the ticks leave 6 silently, then sound 29005 down to 29000 at 0; in the claim
// window after a throw (the sound flag off) the same seconds pass silently.
TEST_F(TableClientTest, TheClocksLastSecondsSound) {
    // The seconds pass only by Second(): a slow run must not add one of its own.
    FreezeClock();
    CMJGameEx& scene = client->m_game;
    scene.m_clock.soundOn = 1;
    scene.SetClockSeconds(7);
    View()->StartGameTimer();
    for (int tick = 0; tick < 7; ++tick)
        Second();
    EXPECT_EQ(Sounds(), (std::vector<int>{29005, 29004, 29003, 29002, 29001, 29000}));
    EXPECT_EQ(scene.GetClockSeconds(), 0);
    client->sounds.clear();
    scene.m_clock.soundOn = 0;
    scene.SetClockSeconds(7);
    for (int tick = 0; tick < 7; ++tick)
        Second();
    EXPECT_TRUE(Sounds().empty());
}

// "Tavo_1001_2024307_90503.jpg" for 09:05:03 on 7 March 2024: the whole screen, readable as a
// JPEG by the image codec library.
TEST_F(TableClientTest, AScreenshotIsAJpegOfTheScreen) {
    SetLocalTimeHook([](SYSTEMTIME* t) {
        *t = SYSTEMTIME{};
        t->wYear = 2024;
        t->wMonth = 3;
        t->wDay = 7;
        t->wHour = 9;
        t->wMinute = 5;
        t->wSecond = 3;
    });
    client->m_game.OnGameEvent(EventRecord{MJEV_SCREENSHOT, nullptr, 0});
    SetLocalTimeHook(nullptr);
    const std::string file = framework_test::ProgramFolder() + "temp/Tavo_1001_2024307_90503.jpg";
    ASSERT_TRUE(std::filesystem::exists(file));
    int w = 0, h = 0;
    std::vector<std::uint32_t> px;
    ASSERT_TRUE(mj_test::ReadJpeg(file, &w, &h, &px));
    EXPECT_EQ(w, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(h, GetSystemMetrics(SM_CYSCREEN));
    std::filesystem::remove(file);
}

// While the settings button's dialog is up (its loop runs inside the handlers of the button
// and of the operate view), a table-ending text's count-down box runs out and its close ends
// the main window at the waiting table: the dialog goes with its owner, and the handlers return
// into their objects, which the window layer deletes only then (on the sanitizer build a
// deletion under them is a heap-use-after-free).
class SettingsApp : public mj_test::TestGameApp {
public:
    int buttonWidthAfterTheDialog = 0;
    void ShowSettings() override {
        auto* frame = dynamic_cast<CGameFrameEx*>(m_pMainWnd);
        CMJOperateView* view = frame ? frame->GetOperateView() : nullptr;
        TestGameApp::ShowSettings();
        // The view's handler goes on with its object.
        if (view) buttonWidthAfterTheDialog = view->GetButtonWidth();
    }
};
using SettingsCloseTest = mj_test::LocalTableClientTest<SettingsApp>;

struct UnderTheDialog {
    SettingsApp* client = nullptr;
    HWND frame = nullptr;
    HWND dialog = nullptr;
    int ticks = 0;
    bool forced = false;
};
UnderTheDialog g_under;

// Ticks in whatever loop runs (the dialog's): once the dialog is up, the box opens and its
// seconds pass on the moved clock. Bounded: a main window still up after many ticks is
// destroyed, which ends the dialog with it, so that the test fails rather than waits.
void CALLBACK RunTheBoxOutUnderTheDialog(HWND, UINT, UINT_PTR, DWORD) {
    UnderTheDialog& u = g_under;
    if (!::IsWindow(u.frame)) return;
    if (++u.ticks > 3000) {
        u.forced = true;
        ::DestroyWindow(u.frame);
        return;
    }
    if (!u.dialog) {
        CWnd* active = CWnd::FromHandlePermanent(::GetActiveWindow());
        if (!dynamic_cast<CGameSetDlg*>(active)) return;
        u.dialog = active->GetSafeHwnd();
        int seconds = 30;
        u.client->MessageBoxModeless("本桌已达到局数上限", "确定", "取消", &seconds, 0x41, 0, 0, 0,
                                     0);
        return;
    }
    AdvanceTickCountForTesting(1000);
}

TEST_F(SettingsCloseTest, TheMainWindowClosingUnderTheSettingsDialogLeavesItsHandlersTheirObjects) {
    CMJOperateView* view = MainFrame()->GetOperateView();
    const int buttonWidth = view->GetButtonWidth();
    const HWND button = view->GetDlgItem(IDC_OPERATE_SETTINGS)->GetSafeHwnd();
    g_under = UnderTheDialog{client.get(), MainFrame()->GetSafeHwnd()};
    const UINT_PTR timer = ::SetTimer(nullptr, 0, 10, RunTheBoxOutUnderTheDialog);
    // The click: the button's handler sends its command to the view, whose handler runs the
    // dialog; both return once the dialog's loop has ended.
    ::SendMessage(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
    ::SendMessage(button, WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
    ::KillTimer(nullptr, timer);
    EXPECT_NE(g_under.dialog, nullptr) << "the settings dialog did not show";
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_FALSE(g_under.forced) << "the main window did not close under the dialog";
    EXPECT_FALSE(::IsWindow(g_under.frame));
    EXPECT_EQ(client->buttonWidthAfterTheDialog, buttonWidth);
    EXPECT_NE(HallEvent("exit 1001"), "");
}

}  // namespace
