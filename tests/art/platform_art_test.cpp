// The sounds, icons, numbered bitmap, skins, faces and portraits of the art list load through the
// window, skin and sound layers as the client reaches them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "platform/media/media.h"
#include "platform/skin/skin.h"
#include "platform/ui/gdi.h"
#include "platform/win/resource.h"
#include "platform/win/win.h"
#include "tests/art/art_list.h"

namespace {

using artlist::Entry;

std::uint32_t Le32(const std::string& b, std::size_t at) {
    return std::uint32_t(std::uint8_t(b[at])) | std::uint32_t(std::uint8_t(b[at + 1])) << 8 |
           std::uint32_t(std::uint8_t(b[at + 2])) << 16 |
           std::uint32_t(std::uint8_t(b[at + 3])) << 24;
}
std::uint32_t Le16(const std::string& b, std::size_t at) {
    return std::uint32_t(std::uint8_t(b[at])) | std::uint32_t(std::uint8_t(b[at + 1])) << 8;
}

// The length in milliseconds of a 16-bit mono 22050 Hz PCM WAVE file, from its chunks; -1 when
// the file is not one.
int WaveMilliseconds(const std::string& b) {
    if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0) return -1;
    if (Le32(b, 4) + 8 != b.size()) return -1;
    bool format = false;
    for (std::size_t at = 12; at + 8 <= b.size();) {
        std::string tag = b.substr(at, 4);
        std::uint32_t size = Le32(b, at + 4);
        if (at + 8 + size > b.size()) return -1;
        if (tag == "fmt ") {
            format = size >= 16 && Le16(b, at + 8) == 1 && Le16(b, at + 10) == 1 &&
                     Le32(b, at + 12) == 22050 && Le16(b, at + 22) == 16;
        } else if (tag == "data") {
            return format && size > 0 ? int(std::uint64_t(size / 2) * 1000 / 22050) : -1;
        }
        at += 8 + size + (size & 1);
    }
    return -1;
}

// The first MPEG audio frame header: MPEG-2 layer III, 22050 Hz, mono, 64 kbit/s.
bool IsMp3OfTheList(const std::string& b) {
    if (b.size() < 4 || b.compare(0, 3, "ID3") == 0) return false;
    auto h = [&](int i) { return std::uint8_t(b[i]); };
    bool sync = h(0) == 0xFF && (h(1) & 0xE0) == 0xE0;
    bool mpeg2 = ((h(1) >> 3) & 3) == 2, layer3 = ((h(1) >> 1) & 3) == 1;
    bool bitrate64 = (h(2) >> 4) == 8, rate22050 = ((h(2) >> 2) & 3) == 0;
    bool mono = (h(3) >> 6) == 3;
    return sync && mpeg2 && layer3 && bitrate64 && rate22050 && mono;
}

std::string Mci(const std::string& command) {
    char reply[64] = {};
    MCIERROR e = mciSendString(command.c_str(), reply, sizeof reply, nullptr);
    return e ? "error " + std::to_string(e) : std::string(reply);
}

SIZE BitmapSize(HBITMAP bmp) {
    BITMAP b{};
    GetObject(bmp, sizeof b, &b);
    return {b.bmWidth, b.bmHeight};
}

SIZE IconSize(HICON icon) {
    ICONINFO info{};
    if (!GetIconInfo(icon, &info)) return {0, 0};
    SIZE s = BitmapSize(info.hbmColor ? info.hbmColor : info.hbmMask);
    if (info.hbmColor) DeleteObject(info.hbmColor);
    if (info.hbmMask) DeleteObject(info.hbmMask);
    return s;
}

class ArtResources : public testing::Test {
protected:
    void SetUp() override { setenv("TAVO_RES_DIR", (artlist::ArtDir() + "res").c_str(), 1); }
    void TearDown() override {
        PlaySound(nullptr, nullptr, 0);
        unsetenv("TAVO_RES_DIR");
    }
};

}  // namespace

// Every sound is a WAVE or MP3 file of the listed format, and the sound layer (SDL_mixer with the
// dummy driver) opens it as music and reports its length.
TEST_F(ArtResources, EverySoundIsValidAndOpensInTheSoundLayer) {
    std::vector<Entry> sounds = artlist::Of(artlist::Load(), artlist::Table::kSounds);
    ASSERT_GT(sounds.size(), 200u);
    for (const Entry& e : sounds) {
        SCOPED_TRACE(e.folder + e.name);
        std::string disk = artlist::ArtDir() + e.folder + e.name;
        std::string bytes = artlist::ReadFile(disk);
        ASSERT_FALSE(bytes.empty()) << "missing";
        int expected = -1;
        if (e.name.ends_with(".wav")) {
            ASSERT_EQ(e.format.rfind("WAV", 0), 0u);
            expected = WaveMilliseconds(bytes);
            ASSERT_GT(expected, 20) << "not a 16-bit mono 22050 Hz PCM WAVE file";
        } else {
            ASSERT_EQ(e.format.rfind("MP3", 0), 0u);
            ASSERT_TRUE(IsMp3OfTheList(bytes));
        }
        std::string path = FromDiskPath(disk);
        ASSERT_EQ(Mci("open " + path), "");
        int length = std::atoi(Mci("status " + path + " length").c_str());
        if (expected >= 0) {
            EXPECT_NEAR(length, expected, 2);
        } else {
            EXPECT_GT(length, 20000) << "the music lasts less than 20 s";
        }
        EXPECT_EQ(Mci("close " + path), "");
    }
}

// The SOUND resources play by id, as the framework and the engine's buttons play them.
TEST_F(ArtResources, SoundResourcesPlayById) {
    int played = 0;
    for (const Entry& e : artlist::Of(artlist::Load(), artlist::Table::kSounds)) {
        if (e.folder != "res/sound/") continue;
        int id = std::atoi(e.name.c_str());
        EXPECT_TRUE(
            PlaySound(MAKEINTRESOURCE(id), AfxGetInstanceHandle(), SND_RESOURCE | SND_ASYNC))
            << id;
        HRSRC res = FindResource(AfxGetResourceHandle(), MAKEINTRESOURCE(id), "SOUND");
        ASSERT_NE(res, nullptr) << id;
        EXPECT_TRUE(sndPlaySound(static_cast<LPCSTR>(LockResource(LoadResource(nullptr, res))),
                                 SND_ASYNC | SND_NODEFAULT | SND_MEMORY))
            << id;
        ++played;
    }
    EXPECT_EQ(played, 16 + 9);
}

// The icons and the numbered bitmap load by id at their listed sizes.
TEST_F(ArtResources, IconsAndTheBitmapLoadById) {
    for (const Entry& e : artlist::Of(artlist::Load(), artlist::Table::kPictures)) {
        if (e.folder.rfind("res/", 0) != 0) continue;
        SCOPED_TRACE(e.name);
        LPCSTR id = MAKEINTRESOURCE(std::atoi(e.name.c_str()));
        if (e.name.ends_with(".bmp")) {
            HBITMAP bmp = LoadBitmap(AfxGetResourceHandle(), id);
            ASSERT_NE(bmp, nullptr);
            SIZE s = BitmapSize(bmp);
            EXPECT_EQ(s.cx, e.size[0]);
            EXPECT_EQ(s.cy, e.size[1]);
            DeleteObject(bmp);
            continue;
        }
        ASSERT_EQ(int(e.size.size()), e.cells) << "one size per picture of the icon";
        HICON icon = LoadIcon(AfxGetResourceHandle(), id);
        ASSERT_NE(icon, nullptr);
        DestroyIcon(icon);
        for (int size : e.size) {
            auto* sized = static_cast<HICON>(
                LoadImage(AfxGetInstanceHandle(), id, IMAGE_ICON, size, size, 0));
            ASSERT_NE(sized, nullptr) << size;
            SIZE s = IconSize(sized);
            EXPECT_EQ(s.cx, size);
            EXPECT_EQ(s.cy, size);
            DestroyIcon(sized);
        }
    }
}

// Each framework skin loads in the skin library, which hands out every bitmap the game asks
// for, at its listed size; skin.ini sets the operation buttons' size and names the skin.
TEST(ArtSkins, EverySkinHandsOutTheGamesBitmaps) {
    std::vector<Entry> all = artlist::Load();
    std::vector<std::string> skins = artlist::Placeholder("<skin>");
    ASSERT_GE(skins.size(), 2u);
    for (const std::string& skin : skins) {
        SCOPED_TRACE(skin);
        std::string ini = FromDiskPath(artlist::ArtDir() + "skins/" + skin + "/skin.ini");
        EXPECT_GT(GetPrivateProfileInt("DLGBAR", "BTNWidth", 0, ini.c_str()), 0u);
        EXPECT_GT(GetPrivateProfileInt("DLGBAR", "BTNHeight", 0, ini.c_str()), 0u);
        char name[256] = {};
        GetPrivateProfileString("SKIN", "Name", "", name, sizeof name, ini.c_str());
        EXPECT_NE(std::string(name), "");
        ASSERT_TRUE(zdskinLoad(ini.c_str(), 1));
        int names = 0;
        for (const Entry& e : artlist::Of(all, artlist::Table::kSkinBitmaps)) {
            if (e.folder != "skins/" + skin + "/") continue;
            HBITMAP bmp = zdskinGetBitmapRes(e.name.c_str());
            ASSERT_NE(bmp, nullptr) << e.name;
            SIZE s = BitmapSize(bmp);
            EXPECT_EQ(s.cx, e.size[0]) << e.name;
            EXPECT_EQ(s.cy, e.size[1]) << e.name;
            ++names;
        }
        EXPECT_EQ(names, 27 + 12);
        EXPECT_TRUE(zdskinUnload());
    }
}

// The faces and portraits of the hall's folder load from their files at their listed sizes;
// every face has its remark.
TEST(ArtPlatformFolder, FacesAndPortraitsLoadFromFile) {
    std::string faceIni = FromDiskPath(artlist::ArtDir() + "platform/Share/Image/face/face.ini");
    int faces = 0, portraits = 0;
    for (const Entry& e : artlist::Of(artlist::Load(), artlist::Table::kPictures)) {
        if (e.folder.rfind("platform/", 0) != 0) continue;
        SCOPED_TRACE(e.name);
        std::string path = FromDiskPath(artlist::ArtDir() + e.folder + e.name);
        auto* bmp = static_cast<HBITMAP>(
            LoadImage(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
        ASSERT_NE(bmp, nullptr);
        SIZE s = BitmapSize(bmp);
        EXPECT_EQ(s.cx, e.size[0]);
        EXPECT_EQ(s.cy, e.size[1]);
        DeleteObject(bmp);
        if (e.folder.ends_with("face/")) {
            ++faces;
            char remark[256] = {};
            GetPrivateProfileString("Remark", std::to_string(std::atoi(e.name.c_str())).c_str(), "",
                                    remark, sizeof remark, faceIni.c_str());
            EXPECT_NE(std::string(remark), "");
        } else {
            ++portraits;
        }
    }
    EXPECT_GE(faces, 20);
    EXPECT_GE(portraits, 8);
}

// The game INI names table styles whose folders exist, and the sound folder offers voice
// folders of both groups ("0..." and "1...") with every action and tile voice.
TEST(ArtProgramFolder, StylesAndVoiceFoldersAreWhereTheClientLooks) {
    std::string ini = FromDiskPath(artlist::ArtDir() + "Tavo.ini");
    std::set<std::string> styles;
    for (const char* key : {"Style0", "Style1", "Style2"}) {
        char style[256] = {};
        GetPrivateProfileString("SKIN", key, "Classic", style, sizeof style, ini.c_str());
        styles.insert(style);
        EXPECT_TRUE(std::filesystem::is_regular_file(artlist::ArtDir() + "skins/" + style +
                                                     "/TableCloth0.bmp"))
            << style;
        EXPECT_TRUE(
            std::filesystem::is_regular_file(artlist::ArtDir() + "sound/" + style + "/default.mp3"))
            << style;
    }
    EXPECT_GE(styles.size(), 2u);
    std::set<char> groups;
    for (const auto& dir : std::filesystem::directory_iterator(artlist::ArtDir() + "sound")) {
        std::string name = dir.path().filename().string();
        if (!dir.is_directory() || (name[0] != '0' && name[0] != '1')) continue;
        groups.insert(name[0]);
        for (const char* voice : {"peng0.wav", "gang2.wav", "hua1.wav", "1.wav", "37.wav"})
            EXPECT_TRUE(std::filesystem::is_regular_file(dir.path() / voice)) << name << voice;
    }
    EXPECT_EQ(groups, (std::set<char>{'0', '1'}));
}
