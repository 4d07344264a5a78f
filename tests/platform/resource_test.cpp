/*
 * Tests looking up, loading and measuring resources that come from plain files. The fixture makes
 * the type folders and points TAVO_RES_DIR at their parent; a test writes files named by id, then
 * passes the handle from FindResource to LoadResource, LockResource and SizeofResource and
 * compares the bytes. The variable belongs to the whole process, so it is set before the first
 * lookup and cleared after each test.
 */
#include "platform/win/resource.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/platform/temp_folder.h"

namespace {

// Resources are files under the folders of TAVO_RES_DIR, by type folder and id.
class Resources : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(dir_ / "menu");
        std::filesystem::create_directories(dir_ / "bitmap");
        std::filesystem::create_directories(dir_ / "sound");
        setenv("TAVO_RES_DIR", dir_.path().c_str(), 1);
    }
    void TearDown() override { unsetenv("TAVO_RES_DIR"); }
    TempFolder dir_;
};

// Reads little-endian units up to a zero pair and leaves p just behind that pair, at the next
// field. An empty text still moves p by 2.
std::u16string Utf16(const std::uint8_t*& p) {
    std::u16string s;
    while (p[0] || p[1]) {
        // The low byte comes first: 0x0D, 0x54 gives 0x540D.
        s.push_back(static_cast<char16_t>(p[0] | (p[1] << 8)));
        p += 2;
    }
    p += 2;
    return s;
}

TEST_F(Resources, MenuFilesBecomeBinaryMenuTemplates) {
    dir_.Write("menu/9130.menu",
               "# the player list's menu\n"
               "popup \"list\"\n"
               "  item 1900 \"\xE5\x90\x8D\"   # a Chinese name, never grayed\n"
               "  separator\n"
               "  item 1905 \"call\\tF5\" grayed\n"
               "end\n");
    HRSRC res = FindResource(AfxGetResourceHandle(), MAKEINTRESOURCE(9130), RT_MENU);
    ASSERT_NE(res, nullptr);
    auto* p = static_cast<const std::uint8_t*>(LockResource(LoadResource(nullptr, res)));
    ASSERT_NE(p, nullptr);
    const std::uint8_t* end = p + SizeofResource(nullptr, res);
    EXPECT_EQ(p[0] | p[1] | p[2] | p[3], 0);  // the header
    p += 4;
    // A popup entry has flags but no id, so its text starts after 2 bytes; an item has flags and
    // an id, 4 bytes.
    EXPECT_EQ(p[0] | (p[1] << 8), 0x10 | 0x80);  // a popup, the last item of the top level
    p += 2;
    EXPECT_EQ(Utf16(p), u"list");
    EXPECT_EQ(p[0] | (p[1] << 8), 0);
    EXPECT_EQ(p[2] | (p[3] << 8), 1900);
    p += 4;
    EXPECT_EQ(Utf16(p), u"\u540D");
    EXPECT_EQ(p[0] | p[1] | p[2] | p[3], 0);  // the separator: no flags, id 0, empty text
    p += 4;
    EXPECT_EQ(Utf16(p), u"");
    EXPECT_EQ(p[0] | (p[1] << 8), 0x1 | 0x80);  // grayed, the popup's last item
    EXPECT_EQ(p[2] | (p[3] << 8), 1905);
    p += 4;
    EXPECT_EQ(Utf16(p), u"call\tF5");
    // The file's "end" line makes no entry of its own: it shows only as the 0x80 flag on the
    // popup's last item.
    EXPECT_EQ(p, end);
}

TEST_F(Resources, BitmapsLoseTheirFileHeaderAndOtherTypesStayAsTheyAre) {
    // 2 + 12 bytes stand for the file header of 14 bytes, which leaves the 3 bytes of "DIB".
    dir_.Write("bitmap/9162.bmp", std::string("BM") + std::string(12, '\0') + "DIB");
    dir_.Write("sound/9010.wav", "RIFF....WAVE");
    HRSRC bmp = FindResource(nullptr, MAKEINTRESOURCE(9162), RT_BITMAP);
    ASSERT_NE(bmp, nullptr);
    EXPECT_EQ(SizeofResource(nullptr, bmp), 3u);
    EXPECT_EQ(std::memcmp(LockResource(LoadResource(nullptr, bmp)), "DIB", 3), 0);
    HRSRC wav = FindResource(nullptr, MAKEINTRESOURCE(9010), "SOUND");  // any letter case
    ASSERT_NE(wav, nullptr);
    EXPECT_EQ(SizeofResource(nullptr, wav), 12u);
    EXPECT_EQ(FindResource(nullptr, MAKEINTRESOURCE(9011), "sound"), nullptr);
    // This path would lead to sound/9010.wav, which exists, so the null comes from refusing such a
    // name.
    EXPECT_EQ(FindResource(nullptr, "../sound/9010", "sound"), nullptr);
    // Resources stay loaded for the process: freeing one changes nothing.
    EXPECT_EQ(AfxGetInstanceHandle(), AfxGetResourceHandle());
    HGLOBAL data = LoadResource(AfxGetInstanceHandle(), wav);
    EXPECT_FALSE(FreeResource(data));
    EXPECT_EQ(std::memcmp(LockResource(data), "RIFF", 4), 0);
    // Handles that FindResource did not give are refused.
    const auto bogus = reinterpret_cast<HRSRC>(static_cast<UINT_PTR>(0x7FFF));
    EXPECT_EQ(LoadResource(nullptr, bogus), nullptr);
    EXPECT_EQ(LockResource(nullptr), nullptr);
    EXPECT_EQ(SizeofResource(nullptr, bogus), 0u);
}

TEST_F(Resources, TheFoldersOfTheResourceVariableAreSearchedInOrder) {
    TempFolder second;
    std::filesystem::create_directories(second / "sound");
    dir_.Write("sound/9020.wav", "first");
    second.Write("sound/9020.wav", "second");
    second.Write("sound/9021.wav", "only in the second");
    // Replaces the fixture's value by two folders: 9020 is in both and the first wins, 9021 is
    // found by going on to the second.
    setenv("TAVO_RES_DIR", (dir_.path() + ":" + second.path()).c_str(), 1);
    struct Case {
        WORD id;
        const char* expected;
    };
    for (Case c : {Case{9020, "first"}, Case{9021, "only in the second"}}) {
        HRSRC res = FindResource(nullptr, MAKEINTRESOURCE(c.id), "sound");
        ASSERT_NE(res, nullptr) << c.id;
        std::string text(static_cast<const char*>(LockResource(LoadResource(nullptr, res))),
                         SizeofResource(nullptr, res));
        EXPECT_EQ(text, c.expected);
    }
}

TEST_F(Resources, AMalformedMenuFileIsNoResource) {
    dir_.Write("menu/9131.menu", "popup \"skin\"\n  item 20000 \"more\"\n");  // no "end"
    // The file is there, so null means that its text is checked at the lookup already, not first
    // when it is loaded.
    EXPECT_EQ(FindResource(nullptr, MAKEINTRESOURCE(9131), RT_MENU), nullptr);
}

}  // namespace
