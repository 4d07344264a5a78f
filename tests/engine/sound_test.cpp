// The sound player: music through the MCI strings, effects through the wave functions or the
// sample library (the platform's, present or absent, and an older one through a fake table).
// Each test process has a program folder of its own, where "bass.dll" may or may not lie.
#include "engine/base/EngineUtil.h"
#include "engine/core/SoundPlayer.h"
#include "engine/render/ResourceManager.h"
#include "engine/render/SampleLibrary.h"
#include "platform/media/media.h"
#include "platform/win/win.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A WAVE file of n milliseconds of 8-bit silence at 8000 Hz.
std::string Wave(int ms) {
    std::uint32_t samples = 8 * static_cast<std::uint32_t>(ms);
    auto u32 = [](std::uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [](std::uint16_t v) { return std::string(reinterpret_cast<const char*>(&v), 2); };
    std::string data(samples, '\x80');
    return "RIFF" + u32(36 + samples) + "WAVEfmt " + u32(16) + u16(1) + u16(1) + u32(8000) +
           u32(8000) + u16(1) + u16(8) + "data" + u32(samples) + data;
}

class SoundTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        static std::string dir = [] {
            std::string pattern = (fs::temp_directory_path() / "tavo-sound-XXXXXX").string();
            return std::string(mkdtemp(pattern.data()));
        }();
        s_dir = dir;
        OverrideProgramDirectory(dir.c_str());
        fs::create_directories(fs::path(dir) / "res" / "sound");
        std::ofstream(fs::path(dir) / "res" / "sound" / "29010.wav", std::ios::binary) << Wave(30);
        std::ofstream(fs::path(dir) / "click.wav", std::ios::binary) << Wave(30);
        setenv("TAVO_RES_DIR", (fs::path(dir) / "res").c_str(), 1);
    }
    void SetUp() override {
        fs::remove(fs::path(s_dir) / "bass.dll");
        ResourceManager::GetInstance()->AddRef();
    }
    void TearDown() override {
        player.CloseMusic();
        ResourceManager::GetInstance()->Release();  // unloads the library
        SetSampleLibraryLoaderForTesting(nullptr);
    }
    void PutLibrary() { std::ofstream(fs::path(s_dir) / "bass.dll") << ""; }
    ResourceManager* Resources() { return ResourceManager::GetInstance(); }

    static std::string s_dir;
    SoundPlayer player;
};
std::string SoundTest::s_dir;

TEST_F(SoundTest, MusicOpensPlaysAndRestartsWhenItHasStopped) {
    fs::create_directories(fs::path(s_dir) / "sound");
    std::ofstream(fs::path(s_dir) / "sound" / "default.wav", std::ios::binary) << Wave(2000);
    player.PlayMusic();  // nothing open: nothing happens
    EXPECT_FALSE(player.IsPlaying());
    player.SetSoundPath("sound\\");
    player.OpenMusic("default.wav");
    EXPECT_STREQ(player.GetMusicPath(), "sound\\default.wav");
    EXPECT_TRUE(player.IsOpen());
    player.PlayMusic();
    EXPECT_TRUE(player.IsPlaying());
    auto mode = [&] {
        char reply[32] = {};
        std::string status = std::string("status ") + player.GetMusicPath() + " mode";
        mciSendStringA(status.c_str(), reply, sizeof(reply), nullptr);
        return std::string(reply);
    };
    EXPECT_EQ(mode(), "playing");
    player.RewindMusic();  // stops it at the start
    for (int i = 0; i < 100; ++i)
        player.Update();
    EXPECT_EQ(mode(), "stopped");  // the mode has not been asked yet
    player.Update();               // the 101st pass asks, and plays it again
    EXPECT_EQ(mode(), "playing");
    EXPECT_TRUE(player.IsPlaying());
    player.CloseMusic();
    EXPECT_FALSE(player.IsOpen());
    // A music path longer than its field is cut, never overrun.
    player.SetSoundPath(std::string(400, 'd').c_str());
    player.OpenMusic(std::string(400, 'm').c_str());
    EXPECT_EQ(std::string(player.GetMusicPath()).size(), 259u);
}

// Passes of the pump come as far apart as the host's frame timer sleeps: the music's check
// counts their milliseconds, and tells the host when it is next due.
TEST_F(SoundTest, LoopingMusicIsCheckedByMillisecondsOfPumpTime) {
    fs::create_directories(fs::path(s_dir) / "sound");
    std::ofstream(fs::path(s_dir) / "sound" / "default.wav", std::ios::binary) << Wave(2000);
    EXPECT_EQ(player.UntilNextPoll(), INFINITE);
    player.SetSoundPath("sound\\");
    player.OpenMusic("default.wav");
    player.PlayMusic();
    EXPECT_EQ(player.UntilNextPoll(), 101u);
    player.RewindMusic();  // stops it at the start
    player.Update(60);
    EXPECT_EQ(player.UntilNextPoll(), 41u);
    char reply[32] = {};
    std::string status = std::string("status ") + player.GetMusicPath() + " mode";
    mciSendStringA(status.c_str(), reply, sizeof(reply), nullptr);
    EXPECT_STREQ(reply, "stopped");
    player.Update(41);  // due: asked, and played again
    mciSendStringA(status.c_str(), reply, sizeof(reply), nullptr);
    EXPECT_STREQ(reply, "playing");
    EXPECT_EQ(player.UntilNextPoll(), 101u);
    player.CloseMusic();
    EXPECT_EQ(player.UntilNextPoll(), INFINITE);
}

TEST_F(SoundTest, WithoutTheLibraryEffectsUseTheWaveFunctions) {
    EXPECT_EQ(player.EnableBass(), nullptr);
    EXPECT_FALSE(player.UsesBass());
    player.PlayEffect("click.wav");
    player.PlaySystemEffect(29010, "sound");
    EXPECT_EQ(player.GetSample("click.wav"), 0u);
    EXPECT_TRUE(Resources()->m_samples.empty());
}

TEST_F(SoundTest, TheLibraryLoadsWhenItsFileIsThereAndCachesSamples) {
    PutLibrary();
    ASSERT_NE(player.EnableBass(), nullptr);
    EXPECT_TRUE(player.UsesBass());
    EXPECT_EQ(Resources()->GetBassFlags() & 3u, 1u);  // the newer interface
    player.PlaySystemEffect(29010, "sound");
    player.PlaySystemEffect(29010, "sound");
    ASSERT_EQ(Resources()->m_samples.size(), 1u);
    EXPECT_EQ(Resources()->m_samples.begin()->first, "系统音效29010sound.sound");
    EXPECT_NE(player.GetSample("click.wav"), 0u);
    EXPECT_EQ(Resources()->LoadSample("picture.bmp"), 0u);
    Resources()->FreeBass();
    EXPECT_EQ(Resources()->GetBassFlags() & 1u, 0u);
    EXPECT_TRUE(Resources()->m_samples.empty());
}

// An older library through a fake table of functions.
struct Fake {
    static inline std::vector<std::string> calls;
    static inline std::vector<int> volumes;
    static BOOL Init(int, DWORD, DWORD, HWND) {
        calls.push_back("init");
        return TRUE;
    }
    static BOOL Start() {
        calls.push_back("start");
        return TRUE;
    }
    static DWORD Load(BOOL mem, const void*, DWORD, DWORD length, DWORD max, DWORD flags) {
        calls.push_back(mem ? "load memory " + std::to_string(length) : "load file");
        return max == 3 && flags == 0x20000 ? 77 : 0;
    }
    static DWORD PlayEx(DWORD sample, DWORD start, int freq, int volume, int pan, BOOL loop) {
        if (sample == 77 && start == 0 && freq == -1 && pan == -101 && loop == -1)
            volumes.push_back(volume);
        return 1;
    }
    static BOOL Stop() {
        calls.push_back("stop");
        return TRUE;
    }
    static BOOL Free() {
        calls.push_back("free");
        return TRUE;
    }
    static HMODULE Load(const char*) { return reinterpret_cast<HMODULE>(0x1234); }
    static void* Resolve(HMODULE, const char* name) {
        std::string n = name;
        if (n == "BASS_Init") return reinterpret_cast<void*>(&Fake::Init);
        if (n == "BASS_Start") return reinterpret_cast<void*>(&Fake::Start);
        if (n == "BASS_SampleLoad")
            return reinterpret_cast<void*>(
                static_cast<DWORD (*)(BOOL, const void*, DWORD, DWORD, DWORD, DWORD)>(&Fake::Load));
        if (n == "BASS_SamplePlayEx") return reinterpret_cast<void*>(&Fake::PlayEx);
        if (n == "BASS_Stop") return reinterpret_cast<void*>(&Fake::Stop);
        if (n == "BASS_Free") return reinterpret_cast<void*>(&Fake::Free);
        return nullptr;
    }
    static BOOL Unload(HMODULE) {
        calls.push_back("unload");
        return TRUE;
    }
};

TEST_F(SoundTest, TheOlderInterfacePlaysWithTheEffectVolume) {
    Fake::calls.clear();
    Fake::volumes.clear();
    SampleLibraryLoader loader{Fake::Load, Fake::Resolve, Fake::Unload};
    SetSampleLibraryLoaderForTesting(&loader);
    PutLibrary();
    ASSERT_NE(player.EnableBass(), nullptr);
    EXPECT_EQ(Resources()->GetBassFlags() & 3u, 3u);
    // A name without extension is the registered resource of that stem and ".sound".
    ASSERT_NE(Resources()->AddRes("click.wav", "click", ".sound", 0, 0), 0u);
    player.PlayEffect("click");
    player.PlayEffect("click");
    player.SetMute(1);
    player.PlayEffect("click");
    player.SetMute(0);
    EXPECT_EQ(Fake::volumes, (std::vector<int>{50, 50}));
    Resources()->FreeBass();
    std::vector<std::string> expected = {
        "init", "start", "load memory " + std::to_string(Wave(30).size()),
        "stop", "free",  "unload"};
    EXPECT_EQ(Fake::calls, expected);
}

}  // namespace
