// The skins and sounds of the art list load through the client's own loaders: the framework's
// skin manager and the engine's sound player (SDL_mixer with the dummy driver). The program
// folder is a fresh one whose "skins" and "sound" lead into the build's art folder, so that
// what the client writes (its INI file) stays out of the build tree.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "engine/core/SoundPlayer.h"
#include "engine/render/ResourceManager.h"
#include "framework/GameApp.h"
#include "framework/skin/GameSkinManager.h"
#include "platform/media/media.h"
#include "platform/skin/skin.h"
#include "platform/ui/gdi.h"
#include "platform/win/win.h"
#include "tests/art/art_list.h"
#include "tests/platform/temp_folder.h"

namespace {

using artlist::Entry;
namespace fs = std::filesystem;

SIZE BitmapSize(HBITMAP bmp) {
    BITMAP b{};
    GetObject(bmp, sizeof b, &b);
    return {b.bmWidth, b.bmHeight};
}

// A list folder ("sound/Classic/") in the program's form ("sound\Classic\").
std::string ProgramFolder(std::string folder) {
    for (char& c : folder)
        if (c == '/') c = '\\';
    return folder;
}

class ArtClient : public testing::Test {
protected:
    void SetUp() override {
        for (const char* data : {"skins", "sound"})
            fs::create_directory_symlink(artlist::ArtDir() + data, program / data);
        // The sample library is switched on only when its file lies in the program folder.
        program.Write("bass.dll", "");
        OverrideProgramDirectory(program.path().c_str());
        setenv("TAVO_RES_DIR", (artlist::ArtDir() + "res").c_str(), 1);
    }
    void TearDown() override {
        PlaySound(nullptr, nullptr, 0);
        unsetenv("TAVO_RES_DIR");
        OverrideProgramDirectory(nullptr);
    }
    TempFolder program;
};

}  // namespace

// Each framework skin through the skin manager as the frame, the status window, the advert
// panel and the game layer reach it: the first start picks skins\skin1\skin.ini, a saved choice
// loads the other; every key the client reads is written, the operation buttons are 64 x 24, the
// two skins' table colours differ, and every bitmap name the game asks for names a file (and a
// bitmap of the skin library) of its listed size.
TEST_F(ArtClient, TheSkinManagerServesEverySkin) {
    CGameApp app("ArtClient", 0, 1, 0);
    std::vector<std::string> skins = artlist::Placeholder("<skin>");
    ASSERT_GE(skins.size(), 2u);
    ASSERT_EQ(skins[0], "skin1") << "the skin of a first start";
    std::set<std::string> inis;
    for (const std::string& skin : skins)
        inis.insert((CGameApp::GetExeDir() + ("skins\\" + skin + "\\skin.ini").c_str()).str());
    std::vector<Entry> bitmaps = artlist::Of(artlist::Load(), artlist::Table::kSkinBitmaps);

    // section, key, whether the value is a colour
    const struct {
        const char *section, *key;
        bool colour;
    } keys[] = {
        {"SKIN", "Name", false},           {"DLGBAR", "AdvertLeft", false},
        {"DLGBAR", "AdvertTop", false},    {"DLGBAR", "BTNWidth", false},
        {"DLGBAR", "BTNHeight", false},    {"SPLITTER", "VerWidth", false},
        {"SPLITTER", "HorHeight", false},  {"FRAMECOLOR", "LeftIn", true},
        {"FRAMECOLOR", "LeftOut", true},   {"FRAMECOLOR", "RightIn", true},
        {"FRAMECOLOR", "RightOut", true},  {"CommColors", "TableColor", true},
        {"CommColors", "WaitBarfg", true}, {"CommColors", "WaitBarbg", true},
    };
    std::map<std::string, COLORREF> tableColours;
    std::set<std::string> names;
    for (std::size_t i = 0; i < skins.size(); ++i) {
        SCOPED_TRACE(skins[i]);
        const CString ini = CGameApp::GetExeDir() + ("skins\\" + skins[i] + "\\skin.ini").c_str();
        CGameSkinManager manager;
        if (i > 0) manager.SavePath(ini);  // as the frame keeps a chosen skin
        manager.Load();
        EXPECT_STREQ(manager.GetPath(), ini);
        EXPECT_NE(tavo::skin::ActiveSkin(), "");
        std::set<std::string> listed;
        for (const auto& [index, path] : manager.m_skins)
            listed.insert(path.str());
        EXPECT_EQ(listed, inis) << "the table styles' folders hold no skin.ini";
        names.insert(manager.GetSkinName(ini).str());
        HICON icon = manager.LoadSkinIcon(ini);
        EXPECT_NE(icon, nullptr);
        if (icon) DestroyIcon(icon);

        for (const auto& k : keys) {
            char value[260] = {};
            GetPrivateProfileString(k.section, k.key, "", value, sizeof value, manager.GetPath());
            EXPECT_NE(std::string(value), "") << k.section << " " << k.key;
            if (k.colour) {  // parsed from the file, not the caller's default
                EXPECT_EQ(manager.GetColor(k.section, k.key, 1),
                          manager.GetColor(k.section, k.key, 2))
                    << k.section << " " << k.key;
            }
        }
        EXPECT_EQ(manager.GetButtonWidth(), 64);
        EXPECT_EQ(manager.GetButtonHeight(), 24);
        tableColours[skins[i]] = manager.GetColor("CommColors", "TableColor", 0);

        int served = 0;
        for (const Entry& e : bitmaps) {
            if (e.folder != "skins/" + skins[i] + "/") continue;
            const CString file = manager.GetBitmapResource(e.name.c_str());
            ASSERT_STRNE(file, manager.GetSkinDir()) << e.name << " is not in [BitmapResource]";
            auto* bmp =
                static_cast<HBITMAP>(LoadImage(nullptr, file, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
            ASSERT_NE(bmp, nullptr) << file.str();
            SIZE s = BitmapSize(bmp);
            EXPECT_EQ(s.cx, e.size[0]) << e.name;
            EXPECT_EQ(s.cy, e.size[1]) << e.name;
            DeleteObject(bmp);
            // The skin library that the manager loaded hands out the same picture.
            HBITMAP shared = zdskinGetBitmapRes(e.name.c_str());
            ASSERT_NE(shared, nullptr) << e.name;
            EXPECT_EQ(BitmapSize(shared).cx, e.size[0]) << e.name;
            ++served;
        }
        EXPECT_EQ(served, 27 + 12);
        manager.Unload();
    }
    EXPECT_EQ(names.size(), skins.size()) << "each skin has a name of its own";
    EXPECT_FALSE(names.count("方案")) << "a skin without a name";
    EXPECT_NE(tableColours["skin1"], tableColours["skin2"]);
}

// Every sound through the engine's sound player as the table scene plays it: each style's music
// by the MCI strings from its sound folder, the voices as effects from their files and the
// SOUND resources by id. Effects go through the sample library (its file lies in the program
// folder), which keeps each sample it could load; art_platform_tests covers the wave
// functions, which report nothing back to the player.
TEST_F(ArtClient, TheSoundPlayerPlaysEverySound) {
    ResourceManager* resources = ResourceManager::GetInstance();
    resources->AddRef();
    SoundPlayer player;
    ASSERT_NE(player.EnableBass(), nullptr);
    const std::string programDir = FromDiskPath(program.path()) + "\\";
    int music = 0, effects = 0, systemSounds = 0;
    for (const Entry& e : artlist::Of(artlist::Load(), artlist::Table::kSounds)) {
        SCOPED_TRACE(e.folder + e.name);
        const std::size_t before = resources->m_samples.size();
        if (e.folder == "res/sound/") {
            player.PlaySystemEffect(static_cast<std::uint32_t>(std::atoi(e.name.c_str())), "sound");
            EXPECT_EQ(resources->m_samples.size(), before + 1) << "not loaded";
            ++systemSounds;
        } else if (e.name.ends_with(".mp3")) {
            player.SetSoundPath((programDir + ProgramFolder(e.folder)).c_str());
            player.OpenMusic(e.name.c_str());
            EXPECT_GT(std::atoi(player.GetReply()), 20000) << "its length in ms";
            player.PlayMusic();
            char mode[32] = {};
            EXPECT_EQ(
                mciSendString((std::string("status ") + player.GetMusicPath() + " mode").c_str(),
                              mode, sizeof mode, nullptr),
                0u);
            EXPECT_STREQ(mode, "playing");
            player.CloseMusic();
            ++music;
        } else {
            player.PlayEffect((ProgramFolder(e.folder) + e.name).c_str());
            EXPECT_EQ(resources->m_samples.size(), before + 1) << "not loaded";
            ++effects;
        }
    }
    EXPECT_EQ(music, 2);
    EXPECT_EQ(systemSounds, 16 + 9);
    EXPECT_EQ(effects, 4 * (11 + 42));
    resources->Release();
}
