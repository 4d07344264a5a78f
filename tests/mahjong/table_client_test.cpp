// The table of the client in the test's process, entered against the game server in the same
// process: the clock's last-second sounds on the table view's clock timer, and the screenshot of
// the screen written as a JPEG file into the program folder's "temp" folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <utility>

#include "mahjong/MJGameFrameWnd.h"
#include "mahjong/MJGameTableView.h"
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

}  // namespace
