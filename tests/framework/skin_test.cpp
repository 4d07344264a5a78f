// The skin manager: choosing the active skin, listing the installed ones, reading typed values
// from the active "skin.ini" (missing and damaged files give the defaults).
#include <gtest/gtest.h>

#include <filesystem>

#include "framework/skin/GameSkinManager.h"
#include "platform/skin/skin.h"
#include "tests/framework/FrameworkTestSupport.h"
#include "tests/framework/testgame/TestGame.h"

namespace {

using framework_test::ProgramFolder;
using framework_test::ReadFile;
using framework_test::WriteFile;

// Runs a real skin manager against small ini files written into the program folder. A test lays
// out the "skins" folder and, if needed, "Tavo.ini", calls Load(), then compares what the manager
// reports with the files. The files have to exist before Load(), which picks the skin and fills
// m_skins. The choice also shows outside the manager, in "Tavo.ini", ActiveSkin() and the app
// object, so both the disk and the loaded skin are reset around each test.
class SkinManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::remove_all(ProgramFolder() + "skins");
        std::filesystem::remove(ProgramFolder() + "Tavo.ini");
    }
    void TearDown() override { skins.Unload(); }
    // Built with backslashes from the exe folder because the tests compare paths as exact strings,
    // although the files are written with forward slashes.
    static std::string SkinIni(const std::string& folder) {
        return CGameApp::GetExeDir().str() + "skins\\" + folder + "\\skin.ini";
    }
    CTestGameApp app;
    CGameSkinManager skins;
};

TEST_F(SkinManagerTest, ASavedSkinThatIsGoneGivesWayToTheDefaultSkin) {
    WriteFile(ProgramFolder() + "skins/skin1/skin.ini", "[SKIN]\nName=默认\n");
    WriteFile(ProgramFolder() + "Tavo.ini", "[SKIN]\nPath=\\nowhere\\skin.ini\n");
    // The saved path names no existing file, so Load() falls back to skin1 and writes that choice
    // back over the stale one.
    skins.Load();
    EXPECT_STREQ(skins.GetPath(), SkinIni("skin1").c_str());
    EXPECT_NE(ReadFile(ProgramFolder() + "Tavo.ini").find("skin1"), std::string::npos);
    EXPECT_NE(tavo::skin::ActiveSkin().find("skin1"), std::string::npos);
    EXPECT_STREQ(app.GetSkinIniPath(), SkinIni("skin1").c_str());
}

TEST_F(SkinManagerTest, OnlyFoldersWithASkinIniAreListed) {
    WriteFile(ProgramFolder() + "skins/a/skin.ini", "[SKIN]\nName=甲\n");
    std::filesystem::create_directories(ProgramFolder() + "skins/b");
    WriteFile(ProgramFolder() + "skins/c/skin.ini", "[SKIN]\n");
    WriteFile(ProgramFolder() + "skins/d.ini", "");
    skins.Load();
    // "b" has no skin.ini and "d.ini" is no folder, which leaves a and c, in that order.
    ASSERT_EQ(skins.m_skins.size(), 2u);
    EXPECT_STREQ(skins.m_skins[0], SkinIni("a").c_str());
    EXPECT_STREQ(skins.m_skins[1], SkinIni("c").c_str());
    // No default skin: none is active.
    EXPECT_FALSE(skins.IsLoaded());
    EXPECT_EQ(skins.GetCurrentIndex(), -1);
    EXPECT_STREQ(skins.GetSkinName(skins.m_skins[0]), "甲");
    EXPECT_STREQ(skins.GetSkinName(skins.m_skins[1]), "方案");
    // Saving a path is enough to make it current, with no second Load().
    skins.SavePath(skins.m_skins[1]);
    EXPECT_EQ(skins.GetCurrentIndex(), 1);
    // Only the case of the folder differs from the saved path: the comparison must ignore it.
    CString upper = SkinIni("C").c_str();
    EXPECT_TRUE(skins.IsCurrent(upper));
}

// The name in the skin menu is the value without the blanks around it; a name of blanks only
// is no name.
TEST_F(SkinManagerTest, SkinNamesAreTrimmed) {
    const struct {
        const char* ini;
        const char* name;
    } cases[] = {
        {"[SKIN]\nName=\"  甲乙 \"\n", "甲乙"},
        {"[SKIN]\nName=甲 乙\n", "甲 乙"},
        {"[SKIN]\nName=\"   \"\n", "方案"},
        {"[SKIN]\nName=\n", "方案"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ini);
        // Each round overwrites the same file, so a name cached by path would fail here.
        WriteFile(ProgramFolder() + "skins/t/skin.ini", c.ini);
        EXPECT_STREQ(skins.GetSkinName(SkinIni("t").c_str()), c.name);
    }
}

TEST_F(SkinManagerTest, TypedValuesOfTheActiveSkin) {
    WriteFile(ProgramFolder() + "skins/skin1/skin.ini",
              "[CommColors]\nWaitBarfg = 255 0 0 \nWaitBarbg=128\n[SPLITTER]\nVerWidth=5\n"
              "[BitmapResource]\nTableCloth = cloth.bmp \n");
    skins.Load();
    // A COLORREF keeps red in the low byte: "255 0 0" becomes 0x0000FF. A single number fills all
    // three channels, so 128 becomes 0x808080.
    EXPECT_EQ(skins.GetColor("CommColors", "WaitBarfg", 1), 0x0000FFu);
    EXPECT_EQ(skins.GetColor("CommColors", "WaitBarbg", 1), 0x808080u);
    EXPECT_EQ(skins.GetColor("CommColors", "TableColor", 0x004000), 0x004000u);
    EXPECT_EQ(skins.GetSplitterWidth(), 5);
    EXPECT_EQ(skins.GetSplitterHeight(), 6);
    EXPECT_EQ(skins.GetAdvertLeft(), 3);
    EXPECT_STREQ(skins.GetBitmapResource("TableCloth"), skins.GetSkinDir() + "cloth.bmp");
    // A missing key yields the skin folder alone, not an empty string.
    EXPECT_STREQ(skins.GetBitmapResource("Missing"), skins.GetSkinDir());
    COLORREF frame[4];
    skins.GetFrameColors(frame);
    EXPECT_EQ(frame[0], 0u);
    EXPECT_EQ(frame[1], 0x808080u);
    EXPECT_EQ(frame[2], 0xC8D0D4u);
    EXPECT_EQ(frame[3], 0xFFFFFFu);
}

TEST_F(SkinManagerTest, DamagedOrMissingSkinFilesGiveTheDefaults) {
    std::string garbage(600, '\0');
    // 37 is odd, so the products run through all 256 byte values, zeros and line breaks included,
    // before repeating.
    for (std::size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = static_cast<char>(i * 37);
    garbage += "\n[CommColors\nWaitBarfg=\n[\n=\n";
    WriteFile(ProgramFolder() + "skins/skin1/skin.ini", garbage);
    skins.Load();
    // Being loaded depends on the file being there, not on its content.
    EXPECT_TRUE(skins.IsLoaded());
    EXPECT_EQ(skins.GetColor("CommColors", "WaitBarfg", 0x1A462E), 0x1A462Eu);
    EXPECT_EQ(skins.GetButtonWidth(), 0);
    skins.Unload();
    // Without any skin: nothing is loaded, every value is its default, paths are empty.
    std::filesystem::remove_all(ProgramFolder() + "skins");
    // A fresh manager carries over no members from the skin loaded above.
    CGameSkinManager none;
    none.Load();
    EXPECT_FALSE(none.IsLoaded());
    EXPECT_EQ(tavo::skin::ActiveSkin(), "");
    EXPECT_STREQ(none.GetBitmapResource("TableCloth"), "");
    EXPECT_EQ(none.GetSplitterWidth(), 8);
    EXPECT_TRUE(none.m_skins.empty());
}

}  // namespace
