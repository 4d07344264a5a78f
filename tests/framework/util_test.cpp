// The client utility functions, the machine identifier with the platform's paths, and the wait
// bar's band colours.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "framework/ClientUtil.h"
#include "framework/MachineId.h"
#include "framework/widgets/WaitBar.h"
#include "tests/platform/temp_folder.h"
#include "tests/platform/ui/canvas.h"

namespace {

TEST(ClientUtil, SplitBarCutsFieldsInPlace) {
    struct Case {
        const char* text;
        int max;
        std::vector<std::string> fields;
        const char* rest;  // null: none
    };
    // With a maximum of 1, "a||b" yields "a" and leaves "|b": the bar that ended the field is used
    // up, the next one belongs to the rest. Empty fields count, also at the end, and an empty text
    // is one empty field.
    const Case cases[] = {
        {"a||b", 10, {"a", "", "b"}, nullptr}, {"a||b", 1, {"a"}, "|b"},
        {"a|b|", 10, {"a", "b", ""}, nullptr}, {"", 10, {""}, nullptr},
        {"abc", 10, {"abc"}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The fields are pointers into the text and are ended in place, so each case needs a
        // writable copy of its literal.
        std::string text = c.text;
        char* fields[10] = {};
        // Starts as a non-null value that is never dereferenced, so a null seen below must have
        // been written by SplitBar.
        char* rest = reinterpret_cast<char*>(1);
        const int n = SplitBar(text.data(), fields, c.max, &rest);
        // Fatal on a mismatch, because the loop after it indexes the expected fields by n.
        ASSERT_EQ(n, static_cast<int>(c.fields.size()));
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(fields[i], c.fields[i]);
        if (c.rest) {
            ASSERT_NE(rest, nullptr);
            EXPECT_STREQ(rest, c.rest);
        } else {
            EXPECT_EQ(rest, nullptr);
        }
    }
    char* fields[2] = {};
    char* rest = nullptr;
    EXPECT_EQ(SplitBar(nullptr, fields, 2, &rest), 0);
}

TEST(ClientUtil, TrimBlanksRemovesOnlyBlanks) {
    char a[] = "  ab  ";
    EXPECT_STREQ(TrimBlanks(a), "ab");
    char b[] = "    ";
    EXPECT_STREQ(TrimBlanks(b), "");
    // A tab is not a blank here, so it stays and also shields nothing behind it from being kept.
    char c[] = "\tab\t";
    EXPECT_STREQ(TrimBlanks(c), "\tab\t");
}

TEST(ClientUtil, WealthTitlesByTheirBounds) {
    // The pairs sit on both sides of a bound: 99 and 100, 1599 and 1600, 26214399 and 26214400. A
    // bound itself already earns the higher title, and debt has a title apart from zero.
    const std::pair<int, const char*> cases[] = {
        {99, "待业"},           {100, "临时工"},          {-1, "负债"},   {0, "待业"},
        {26214400, "世界首富"}, {26214399, "超级大富豪"}, {1600, "主管"}, {1599, "副主管"},
    };
    for (const auto& [silver, title] : cases) {
        char out[32] = {};
        GetWealthTitle(silver, out);
        EXPECT_STREQ(out, title) << silver;
    }
}

TEST(ClientUtil, ParseColorReadsOneToThreeNumbers) {
    EXPECT_EQ(ParseColor("10 20 30", 7), RGB(10, 20, 30));
    // A single number serves all three channels, and each keeps only its low byte: 300 - 256 = 44.
    EXPECT_EQ(ParseColor("300", 7), RGB(44, 44, 44));
    // A missing third number repeats the second.
    EXPECT_EQ(ParseColor("10 20", 7), RGB(10, 20, 20));
    EXPECT_EQ(ParseColor("10   20  30 ", 7), RGB(10, 20, 30));
    EXPECT_EQ(ParseColor("", 7u), 7u);
    // The default is for empty text only; words that are not numbers read as zero and give black.
    EXPECT_EQ(ParseColor("x y", 7), RGB(0, 0, 0));
}

TEST(ClientUtil, UrlsAndScaling) {
    CString a = "HTTP://x";
    EnsureHttpPrefix(a);
    EXPECT_STREQ(a, "HTTP://x");
    CString b = "x.test/a";
    EnsureHttpPrefix(b);
    EXPECT_STREQ(b, "http://x.test/a");
    CString c = "ftp://x";
    EnsureHttpPrefix(c);
    EXPECT_STREQ(c, "http://ftp://x");
    EXPECT_TRUE(IsWebUrl("https://a"));
    EXPECT_TRUE(IsWebUrl("HTTP://a"));
    EXPECT_FALSE(IsWebUrl("file:///etc/passwd"));
    EXPECT_FALSE(IsWebUrl("javascript:x"));
    // The screen of this platform has 96 dots per inch.
    EXPECT_EQ(ScaleX(160), 160);
    EXPECT_EQ(ScaleY(12), 12);
    EXPECT_STREQ(IntToString(-42), "-42");
}

TEST(ClientUtil, TileBitmapStartsOnTheGridAndFillsWithoutABitmap) {
    Canvas target(20, 20);
    Canvas tile(4, 4);
    // Each tile pixel encodes its own position, red as 10x and green as 10y, so a colour read back
    // tells which tile pixel was drawn.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            SetPixel(tile.dc, x, y, RGB(x * 10, y * 10, 0));
    SelectObject(tile.dc, tile.old);  // the picture is tiled from a DC of its own
    CDC* dc = CDC::FromHandle(target.dc);
    // The corner is deliberately off the 4-pixel grid. Tiling from the corner would put tile pixel
    // (0, 0) there, while the grid gives (3 mod 4, 5 mod 4) = (3, 1), which is RGB(30, 10, 0).
    RECT r{3, 5, 11, 13};
    TileBitmap(dc, &r, tile.bmp, RGB(1, 2, 3));
    // Pixel (x, y) of the rectangle shows the tile's pixel (x mod 4, y mod 4).
    EXPECT_EQ(GetPixel(target.dc, 3, 5), RGB(30, 10, 0));
    // The last pixel inside, since right and bottom are exclusive: (10 mod 4, 12 mod 4) = (2, 0).
    EXPECT_EQ(GetPixel(target.dc, 10, 12), RGB(20, 0, 0));
    EXPECT_EQ(GetPixel(target.dc, 2, 5), RGB(0, 0, 0));  // outside
    RECT f{0, 0, 2, 2};
    TileBitmap(dc, &f, nullptr, RGB(1, 2, 3));
    EXPECT_EQ(GetPixel(target.dc, 1, 1), RGB(1, 2, 3));
}

TEST(ClientUtil, TransparentBltKeepsTheDestinationUnderTheKeyColour) {
    // The destination colour occurs nowhere in the source, so finding it afterwards proves the
    // pixel was left alone.
    Canvas dst(4, 1, 0x090909);
    Canvas src(4, 1);
    SetPixel(src.dc, 0, 0, RGB(255, 0, 255));
    SetPixel(src.dc, 1, 0, RGB(10, 20, 30));
    SetPixel(src.dc, 2, 0, RGB(255, 0, 255));
    // Black is an ordinary colour here and must be copied; only an exact match with the key is
    // skipped.
    SetPixel(src.dc, 3, 0, RGB(0, 0, 0));
    TransparentBlt(dst.dc, 0, 0, 4, 1, src.dc, 0, 0, RGB(255, 0, 255));
    EXPECT_EQ(GetPixel(dst.dc, 0, 0), RGB(9, 9, 9));
    EXPECT_EQ(GetPixel(dst.dc, 1, 0), RGB(10, 20, 30));
    EXPECT_EQ(GetPixel(dst.dc, 2, 0), RGB(9, 9, 9));
    EXPECT_EQ(GetPixel(dst.dc, 3, 0), RGB(0, 0, 0));
}

// --- The machine identifier ---

class MachineIdTest : public ::testing::Test {
protected:
    void SetUp() override {
        OverrideSystemDirectory(system.path().c_str());
        SetNetClassDirectory(net.path().c_str());
    }
    void TearDown() override {
        // The overrides outlive the fixture object, so they are cleared to keep later tests from
        // looking in these folders.
        SetNetClassDirectory(nullptr);
        OverrideSystemDirectory(nullptr);
    }
    // An interface of the adapter scan: an Ethernet one has a device entry.
    void Adapter(const std::string& name, int index, int type, const std::string& address,
                 bool device) {
        // Lays out one folder per interface with small text files, the way Linux presents
        // /sys/class/net.
        std::filesystem::create_directories(net / name);
        net.Write(name + "/ifindex", std::to_string(index) + "\n");
        net.Write(name + "/type", std::to_string(type) + "\n");
        net.Write(name + "/address", address + "\n");
        if (device) std::filesystem::create_directories(net / (name + "/device"));
    }
    std::string Id() {
        char id[32];
        // Filled with a non-zero character so that a missing terminator shows up; the check below
        // allows at most 31 characters plus the zero.
        std::memset(id, 'x', sizeof(id));
        GetMachineId(id);
        EXPECT_LT(std::strlen(id), 32u);
        return id;
    }

    TempFolder system, net;
};

TEST_F(MachineIdTest, EthernetAddressesMakeTheIdentifier) {
    Adapter("lo", 1, 772, "00:00:00:00:00:00", false);
    Adapter("eth0", 2, 1, "00:1a:2b:3c:4d:5e", true);
    EXPECT_EQ(Id(), "001a2b3c4d5e0000000000000000000");
    // Never written to the platform file.
    EXPECT_FALSE(std::filesystem::exists(system / "nirk.ini"));
    Adapter("eth1", 3, 1, "aa:bb:cc:dd:ee:ff", true);
    Adapter("eth2", 4, 1, "11:22:33:44:55:66", true);
    // Addresses are joined in interface order without colons and cut at 31 characters: 12 + 12
    // leave room for 7 digits of the third.
    EXPECT_EQ(Id(), "001a2b3c4d5eaabbccddeeff1122334");
}

TEST_F(MachineIdTest, WithoutEthernetTheStoredIdentifierIsUsedOrMade) {
    Adapter("lo", 1, 772, "00:00:00:00:00:00", false);
    Adapter("wlan0", 2, 1, "12:34:56:78:9a:bc", true);
    // In type and device entry wlan0 looks just like the Ethernet adapters above; this folder is
    // what marks it as wireless and keeps its address out.
    std::filesystem::create_directories(net / "wlan0/wireless");
    const std::string made = Id();
    EXPECT_EQ(made.size(), 30u);
    EXPECT_NE(system.Read("nirk.ini").find("UniqueID=" + made), std::string::npos);
    // The second call must find the stored identifier instead of making another.
    EXPECT_EQ(Id(), made);
    // The blanks around the value are not part of the identifier, while the one inside it is.
    system.Write("nirk.ini", "[SYSTEM]\nUniqueID=  stored id  \nExePath=\\opt\\hall\\hall\n");
    EXPECT_EQ(Id(), "stored id");
    EXPECT_STREQ(GetPlatformExePath(), "\\opt\\hall\\hall");
    // The folder keeps its final backslash, which the two paths below are built on.
    EXPECT_STREQ(GetPlatformDir(), "\\opt\\hall\\");
    EXPECT_STREQ(GetAdvertDomainFile(), "\\opt\\hall\\Share\\advert\\domain.dat");
    EXPECT_STREQ(GetFaceDir(), "\\opt\\hall\\Share\\Image\\face\\");
}

// --- The wait bar ---

TEST(WaitBar, BandsStepTowardTheEndColourAndRotate) {
    CWaitBar bar;
    bar.SetColors(RGB(0, 0, 0), RGB(255, 255, 255));
    // Three steps lead from one colour to the other, here 255 / 3 = 85 each. Band 0 has the end
    // colour, band 3 the start colour, and bands 4 and 5 climb back, so the pattern joins up when
    // it rotates.
    const COLORREF expected[6] = {RGB(255, 255, 255), RGB(170, 170, 170), RGB(85, 85, 85),
                                  RGB(0, 0, 0),       RGB(85, 85, 85),    RGB(170, 170, 170)};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(bar.GetBandColor(i), expected[i]) << i;
    // The defaults of the status window: one step never passes the end colour.
    bar.SetColors(0x1A462E, 0x429473);
    EXPECT_EQ(bar.GetBandColor(3), 0x1A462Eu);
    // Red is the low byte of a COLORREF: it runs from 0x2E = 46 to 0x73 = 115, in steps of 69 / 3
    // = 23.
    for (int i = 0; i < 6; ++i) {
        EXPECT_LE(GetRValue(bar.GetBandColor(i)), GetRValue(0x429473));
        EXPECT_GE(GetRValue(bar.GetBandColor(i)), GetRValue(0x1A462E));
    }
    // Equal colours make every step zero, so all bands must match.
    bar.SetColors(RGB(7, 8, 9), RGB(7, 8, 9));
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(bar.GetBandColor(i), RGB(7, 8, 9));
}

}  // namespace
