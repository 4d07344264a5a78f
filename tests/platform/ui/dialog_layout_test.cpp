/*
 * Checks the text format of dialog layouts, from parsing to lookup as a resource and conversion to
 * pixels. ParseDialogLayout fills a DialogLayout or returns false with a message naming the line;
 * LoadDialogLayout first finds the text by its resource id and puts that id before the message.
 * The tests cover a good layout, a table of faults, randomly damaged text, files in a temporary
 * resource folder, and the scaling of dialog units by the font's base units.
 */
#include "platform/ui/dialog_layout.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/win/resource.h"
#include "tests/platform/temp_folder.h"

using tavo::ui::DialogLayout;
using tavo::ui::ParseDialogLayout;

namespace {

TEST(DialogLayout, ReadsTheDialogAndItsControlsInOrder) {
    // The text puts several rules side by side: comments after '#', but not inside quotes, escapes
    // in quoted text, styles joined by '|' as names or numbers, and optional style and extended
    // style at the end of a control.
    const char* text =
        "# the message box\n"
        "dialog 186 95\n"
        "caption \"\xE6\xB8\xB8\xE6\x88\x8F\"   # 'game'\n"
        "font 9 \"SimSun\"\n"
        "style WS_POPUP|WS_CAPTION|0x80\n"
        "control Static 1010 \"line one\\r\\nsays \\\"hi\\\" # not a comment\" 40 12 136 40\n"
        "control Button 1 \"OK\" 70 74 50 14 BS_DEFPUSHBUTTON|WS_TABSTOP\n"
        "control Static -1 \"\" 0 0 1 1 SS_NOTIFY|~WS_VISIBLE WS_EX_TRANSPARENT\n";
    DialogLayout d;
    std::string error;
    ASSERT_TRUE(ParseDialogLayout(text, d, error)) << error;
    EXPECT_EQ(d.width, 186);
    EXPECT_EQ(d.height, 95);
    // The file is UTF-8, while the parsed caption holds GBK bytes.
    EXPECT_EQ(d.caption, "\xD3\xCE\xCF\xB7");  // GBK
    EXPECT_EQ(d.face, "SimSun");
    EXPECT_EQ(d.pointSize, 9);
    // 0x80 in the text is the value of DS_MODALFRAME.
    EXPECT_EQ(d.style, WS_POPUP | WS_CAPTION | DS_MODALFRAME);
    ASSERT_EQ(d.controls.size(), 3u);
    EXPECT_EQ(d.controls[0].className, "Static");
    EXPECT_EQ(d.controls[0].id, 1010);
    EXPECT_EQ(d.controls[0].text, "line one\r\nsays \"hi\" # not a comment");
    // No style was given, so these two are the defaults that each control starts with.
    EXPECT_EQ(d.controls[0].style, WS_CHILD | WS_VISIBLE);
    EXPECT_EQ(d.controls[0].rect.left, 40);
    // A control is written as x, y, width, height but kept as edges: top 12 plus height 40 gives
    // bottom 52.
    EXPECT_EQ(d.controls[0].rect.bottom, 52);
    EXPECT_EQ(d.controls[1].style, WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON | WS_TABSTOP);
    EXPECT_EQ(d.controls[2].id, IDC_STATIC);
    // ~WS_VISIBLE in the text takes the default WS_VISIBLE away again.
    EXPECT_EQ(d.controls[2].style, WS_CHILD | SS_NOTIFY);
    EXPECT_EQ(d.controls[2].exStyle, WS_EX_TRANSPARENT);
}

// A faulty layout is refused with the line and the fault, never a crash.
TEST(DialogLayout, FaultyLayoutsAreRefusedWithTheLineAndTheFault) {
    struct Case {
        std::string text;
        std::string error;
    };
    // Each text has one fault, and the exact message is compared. The last row gives its length,
    // 11, so that the zero byte becomes part of the string instead of ending it.
    const Case cases[] = {
        {"", "no 'dialog <width> <height>' line"},
        {"caption \"x\"\n", "line 1: the layout must start with 'dialog <width> <height>'"},
        {"dialog 10\n", "line 1: 'dialog' takes 2 values"},
        {"dialog 10 abc\n", "line 1: bad height 'abc'"},
        {"dialog 10 -5\n", "line 1: bad height '-5'"},
        {"dialog 10 99999999999999999999\n", "line 1: bad height '99999999999999999999'"},
        {"dialog 4001 10\n", "line 1: bad width '4001'"},
        {"dialog 1 1\ndialog 1 1\n", "line 2: a second 'dialog' line"},
        {"dialog 1 1\ncaption \"open\n", "line 2: a text without its closing quote"},
        {"dialog 1 1\ncaption \"a\\qb\"\n", "line 2: unknown escape '\\q' in a text"},
        {"dialog 1 1\ncaption plain\n", "line 2: a quoted text expected"},
        {"dialog 1 1\nfont 0 \"x\"\n", "line 2: bad point size '0'"},
        {"dialog 1 1\nwindow 1\n", "line 2: unknown statement 'window'"},
        {"dialog 1 1\ncontrol Button 1 \"a\" 0 0 10\n", "line 2: 'control' takes 7 to 9 values"},
        {"dialog 1 1\ncontrol Button 70000 \"a\" 0 0 1 1\n", "line 2: bad control id '70000'"},
        {"dialog 1 1\ncontrol \"B\" 1 \"a\" 0 0 1 1\n", "line 2: a control class name expected"},
        {"dialog 1 1\ncontrol Button 1 \"a\" 0 0 1 1 BS_FOO\n",
         "line 2: unknown style name 'BS_FOO'"},
        {"dialog 1 1\ncontrol Button 1 \"a\" 0 0 1 1 WS_TABSTOP|\n",
         "line 2: unknown style name ''"},
        {std::string("dialog 1 1\0", 11), "not a text file"},
    };
    for (const Case& c : cases) {
        // Fresh for each case, so that no message or value is carried over from the one before.
        DialogLayout d;
        std::string error;
        EXPECT_FALSE(ParseDialogLayout(c.text, d, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
    std::string many = "dialog 1 1\n";
    for (int i = 0; i < 1025; ++i)
        many += "control Static -1 \"\" 0 0 1 1\n";
    DialogLayout d;
    std::string error;
    EXPECT_FALSE(ParseDialogLayout(many, d, error));
    EXPECT_EQ(error, "line 1026: more than 1024 controls");
}

// Damaged files (bytes changed, cut short) give an answer, never a crash.
TEST(DialogLayout, DamagedLayoutsNeverCrashTheReader) {
    const std::string good =
        "dialog 186 95\ncaption \"x\"\nfont 9 \"SimSun\"\n"
        "control Button 1 \"OK\\r\\n\" 70 74 50 14 BS_DEFPUSHBUTTON|WS_TABSTOP 0x200\n";
    // A fixed seed makes the 2000 rounds the same in each run, so a failure can be repeated.
    std::uint32_t seed = 12345;
    // A linear congruential generator, where unsigned overflow is the intended modulus. Its low
    // bits repeat quickly, hence the shift by 8 when a byte is taken.
    auto next = [&] { return seed = seed * 1103515245u + 12345u; };
    for (int round = 0; round < 2000; ++round) {
        std::string text = good;
        for (int k = 0; k < 3; ++k)
            text[next() % text.size()] = static_cast<char>(next() >> 8);
        // Modulo size + 1, so that both the empty and the uncut text can come up.
        text.resize(next() % (text.size() + 1));
        DialogLayout d;
        std::string error;
        bool ok = ParseDialogLayout(text, d, error);
        // Damage may still leave a valid layout, so the result itself is open; but success must go
        // with an empty message and failure with a filled one.
        EXPECT_EQ(ok, error.empty()) << text;
    }
}

TEST(DialogLayout, LayoutsAreFoundAsDialogResourcesByTheirId) {
    TempFolder dir;
    std::filesystem::create_directories(dir / "dialog");
    dir.Write("dialog/7301.dlg", "dialog 20 10\ncontrol Edit 5 \"\" 1 2 3 4\n");
    dir.Write("dialog/7302.dlg", "dialog 20\n");
    // Points the resource lookup at this folder; it is unset at the end so that later tests search
    // as before.
    setenv("TAVO_RES_DIR", dir.path().c_str(), 1);
    HRSRC res = FindResource(nullptr, MAKEINTRESOURCE(7301), RT_DIALOG);
    ASSERT_NE(res, nullptr);
    // 13 bytes for the first line and 26 for the second, newlines included.
    EXPECT_EQ(SizeofResource(nullptr, res), 39u);  // the file as it is

    DialogLayout d;
    std::string error;
    ASSERT_TRUE(tavo::ui::LoadDialogLayout(MAKEINTRESOURCE(7301), d, error)) << error;
    ASSERT_EQ(d.controls.size(), 1u);
    EXPECT_EQ(d.controls[0].className, "Edit");
    // 7302 exists but is faulty, and 7303 does not exist: the two failures must be told apart by
    // their messages.
    EXPECT_FALSE(tavo::ui::LoadDialogLayout(MAKEINTRESOURCE(7302), d, error));
    EXPECT_EQ(error, "dialog layout 7302, line 1: 'dialog' takes 2 values");
    EXPECT_FALSE(tavo::ui::LoadDialogLayout(MAKEINTRESOURCE(7303), d, error));
    EXPECT_EQ(error, "dialog layout 7303: not found in the resource folders");
    unsetenv("TAVO_RES_DIR");
}

TEST(DialogLayout, DialogUnitsScaleWithTheFontsBaseUnits) {
    // Horizontally a unit is a quarter of the base width, vertically an eighth of the base height:
    // 54 * 6 / 4 = 81 and 22 * 12 / 8 = 33.
    RECT px = tavo::ui::DialogUnitsToPixels(RECT{4, 8, 54, 22}, SIZE{6, 12});
    EXPECT_EQ(px.left, 6);
    EXPECT_EQ(px.top, 12);
    EXPECT_EQ(px.right, 81);
    EXPECT_EQ(px.bottom, 33);
    // A layout without a font statement must still give usable base units.
    DialogLayout d;
    SIZE base = tavo::ui::DialogBaseUnits(d);
    EXPECT_GT(base.cx, 0);
    EXPECT_GT(base.cy, 0);
}

}  // namespace
