#include "platform/skin/skin.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/win/module.h"
#include "platform/win/window.h"
#include "tests/platform/temp_folder.h"

namespace {

// A 32-bit bottom-up BMP file of one colour (0x00RRGGBB).
std::string Bmp(int w, int h, std::uint32_t pixel) {
    std::string out;
    auto put = [&](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    std::uint32_t image = static_cast<std::uint32_t>(w * h * 4);
    out += "BM";
    put(14 + 40 + image, 4);
    put(0, 4);
    put(14 + 40, 4);
    put(40, 4);
    put(w, 4);
    put(h, 4);
    put(1, 2);
    put(32, 2);
    put(0, 4);
    put(image, 4);
    put(0, 4);
    put(0, 4);
    put(0, 4);
    put(0, 4);
    for (int i = 0; i < w * h; ++i)
        put(pixel, 4);
    return out;
}

SIZE SizeOf(HBITMAP bmp) {
    BITMAP b{};
    GetObject(bmp, sizeof b, &b);
    return {b.bmWidth, b.bmHeight};
}

// The library as the program reaches it: loaded by name, functions by ordinal.
struct SkinLibrary {
    HMODULE module = LoadLibrary("zuDuze.dll");
    template <class F>
    F At(WORD ordinal) {
        return reinterpret_cast<F>(GetProcAddress(module, MAKEINTRESOURCE(ordinal)));
    }
    BOOL Load(const std::string& ini) { return At<ZdskinLoadProc>(3)(ini.c_str(), 1); }
    BOOL Switch(const std::string& ini) { return At<ZdskinLoadProc>(5)(ini.c_str(), 1); }
    BOOL Unload() { return At<ZdskinUnloadProc>(2)(); }
    ~SkinLibrary() {
        Unload();
        FreeLibrary(module);
    }
};

// Two skins: "a" with three pictures (one in a sub-folder, one missing, one not a picture) and
// a dialog background; "b" with one picture of another size and no dialog background.
class SkinTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(dir / "a/sub");
        std::filesystem::create_directories(dir / "b");
        dir.Write("a/skin.ini",
                  "[SKIN]\r\nName=A\r\n[BitmapResource]\r\nSplitterVerBK=split.bmp\r\n"
                  "OperateBK = sub\\OP.BMP \r\nMJ_HU=gone.bmp\r\nCLOCK=broken.bmp\r\n"
                  "DialogBK=tile.bmp\r\n");
        dir.Write("a/split.bmp", Bmp(8, 20, 0x112233));
        dir.Write("a/sub/op.bmp", Bmp(30, 4, 0x445566));
        dir.Write("a/broken.bmp", "BM not a picture");
        dir.Write("a/tile.bmp", Bmp(3, 2, 0x00FF00));
        dir.Write("b/skin.ini", "[BitmapResource]\r\nSplitterVerBK=v.bmp\r\n");
        dir.Write("b/v.bmp", Bmp(5, 5, 0x0000FF));
    }
    TempFolder dir;
    SkinLibrary lib;
    std::string a = dir / "a/skin.ini";
    std::string b = dir / "b/skin.ini";
};

TEST_F(SkinTest, BitmapsComeByNameFromTheActiveSkin) {
    EXPECT_EQ(zdskinGetBitmapRes("SplitterVerBK"), nullptr);  // no skin yet
    ASSERT_TRUE(lib.Load(a));
    EXPECT_EQ(tavo::skin::ActiveSkin(), a);
    struct Case {
        const char* name;
        LONG w, h;  // 0: no bitmap
    };
    const Case cases[] = {
        {"SplitterVerBK", 8, 20}, {"splitterverbk", 8, 20},
        {"OperateBK", 30, 4},     {"MJ_HU", 0, 0},  // the file is missing
        {"CLOCK", 0, 0},                            // not a picture
        {"TableCloth", 0, 0},     {"", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HBITMAP bmp = zdskinGetBitmapRes(c.name);
        if (!c.w) {
            EXPECT_EQ(bmp, nullptr);
            continue;
        }
        ASSERT_NE(bmp, nullptr);
        EXPECT_EQ(SizeOf(bmp).cx, c.w);
        EXPECT_EQ(SizeOf(bmp).cy, c.h);
        EXPECT_EQ(zdskinGetBitmapRes(c.name), bmp);  // the library keeps it
    }
    EXPECT_EQ(zdskinGetBitmapRes(nullptr), nullptr);
}

TEST_F(SkinTest, SwitchingReleasesTheOldSkinsBitmaps) {
    ASSERT_TRUE(lib.Load(a));
    HBITMAP old = zdskinGetBitmapRes("SplitterVerBK");
    HBITMAP selected = zdskinGetBitmapRes("OperateBK");
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ before = SelectObject(dc, selected);  // a caller still draws with it

    ASSERT_TRUE(lib.Switch(b));
    EXPECT_EQ(GetObjectType(old), 0u);               // deleted
    EXPECT_EQ(GetObjectType(selected), OBJ_BITMAP);  // kept while selected
    HBITMAP now = zdskinGetBitmapRes("SplitterVerBK");
    EXPECT_EQ(SizeOf(now).cx, 5);
    EXPECT_EQ(zdskinGetBitmapRes("OperateBK"), nullptr);
    SelectObject(dc, before);
    DeleteDC(dc);

    // A caller that deleted its bitmap gets a new one.
    DeleteObject(now);
    HBITMAP again = zdskinGetBitmapRes("SplitterVerBK");
    EXPECT_EQ(GetObjectType(again), OBJ_BITMAP);

    ASSERT_TRUE(lib.Unload());
    EXPECT_EQ(GetObjectType(again), 0u);
    EXPECT_EQ(GetObjectType(selected), 0u);  // released once free
    EXPECT_EQ(zdskinGetBitmapRes("SplitterVerBK"), nullptr);
    EXPECT_EQ(tavo::skin::ActiveSkin(), "");

    // A skin in a folder with a Chinese name, given as a program path (GBK).
    std::filesystem::create_directories(dir / "\xE7\x9A\xAE\xE8\x82\xA4");  // 皮肤 in UTF-8
    dir.Write("\xE7\x9A\xAE\xE8\x82\xA4/skin.ini", "[BitmapResource]\r\nCLOCK=c.bmp\r\n");
    dir.Write("\xE7\x9A\xAE\xE8\x82\xA4/c.bmp", Bmp(3, 3, 0));
    ASSERT_TRUE(lib.Load(dir.path() + "\\\xC6\xA4\xB7\xF4\\skin.ini"));  // 皮肤 in GBK
    EXPECT_EQ(SizeOf(zdskinGetBitmapRes("CLOCK")).cx, 3);
    ASSERT_TRUE(lib.Unload());

    // A skin that is not there leaves none active.
    EXPECT_FALSE(lib.Load(dir / "missing/skin.ini"));
    EXPECT_FALSE(lib.Switch(dir.path()));  // a folder, not a file
    EXPECT_EQ(tavo::skin::ActiveSkin(), "");
}

int g_classErases = 0;
LRESULT CALLBACK PlainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_ERASEBKGND) {
        ++g_classErases;
        return 0;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

HWND PlainWindow() {
    WNDCLASS wc{};
    wc.lpfnWndProc = &PlainProc;
    wc.lpszClassName = "SkinTestWindow";
    RegisterClass(&wc);
    return CreateWindow("SkinTestWindow", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
}

TEST_F(SkinTest, TheLibraryErasesADialogWithTheSkinsBackground) {
    HWND dialog = PlainWindow();
    HBITMAP canvas = CreateBitmap(7, 5, 1, 32, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ before = SelectObject(dc, canvas);
    auto erase = [&] {
        SetPixel(dc, 6, 4, 0xFFFFFF);
        return SendMessage(dialog, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    };
    g_classErases = 0;

    ASSERT_TRUE(lib.Load(a));
    ASSERT_TRUE(zdskinSetDialogEraseBkgnd(dialog, 1));
    EXPECT_TRUE(tavo::skin::StateOf(dialog).eraseDialog);
    EXPECT_EQ(erase(), 1);
    EXPECT_EQ(GetPixel(dc, 6, 4), RGB(0, 255, 0));  // tiled to the far corner
    EXPECT_EQ(g_classErases, 0);

    ASSERT_TRUE(lib.Switch(b));  // no dialog background: the dialog erases itself
    EXPECT_EQ(erase(), 0);
    EXPECT_EQ(GetPixel(dc, 6, 4), RGB(255, 255, 255));
    EXPECT_EQ(g_classErases, 1);

    ASSERT_TRUE(lib.Switch(a));
    ASSERT_TRUE(zdskinSetDialogEraseBkgnd(dialog, 0));
    EXPECT_EQ(erase(), 0);
    EXPECT_EQ(g_classErases, 2);

    ASSERT_TRUE(zdskinSetDialogEraseBkgnd(dialog, 1));
    DestroyWindow(dialog);
    EXPECT_FALSE(tavo::skin::StateOf(dialog).eraseDialog);
    EXPECT_FALSE(zdskinSetDialogEraseBkgnd(dialog, 1));  // gone

    SelectObject(dc, before);
    DeleteDC(dc);
    DeleteObject(canvas);
}

TEST_F(SkinTest, WindowCallsByOrdinalAreRecordedPerWindow) {
    HWND frame = PlainWindow();
    HWND view = PlainWindow();
    ASSERT_TRUE(lib.Load(a));
    EXPECT_TRUE(lib.At<ZdskinFrameProc>(12)(frame, 0x80));
    EXPECT_TRUE(lib.At<ZdskinButtonProc>(37)(view, 0));
    EXPECT_TRUE(lib.At<ZdskinWindowProc>(39)(view));
    EXPECT_TRUE(tavo::skin::StateOf(frame).frame);
    EXPECT_FALSE(tavo::skin::StateOf(frame).hiding);
    EXPECT_TRUE(tavo::skin::StateOf(view).buttonFont);
    EXPECT_TRUE(tavo::skin::StateOf(view).hiding);

    using SetDc = BOOL (*)(HWND, HDC);
    auto setDc = reinterpret_cast<SetDc>(GetProcAddress(lib.module, "zdskinSetBackgroundDC"));
    ASSERT_NE(setDc, nullptr);
    HDC memory = CreateCompatibleDC(nullptr);
    EXPECT_TRUE(setDc(view, memory));
    EXPECT_EQ(tavo::skin::StateOf(view).backgroundDc, memory);
    EXPECT_FALSE(tavo::skin::StateOf(view).hiding);  // painted again: shown
    DeleteDC(memory);
    EXPECT_EQ(tavo::skin::StateOf(view).backgroundDc, nullptr);

    // Unknown names, ordinals and windows.
    EXPECT_EQ(GetProcAddress(lib.module, MAKEINTRESOURCE(4)), nullptr);
    EXPECT_EQ(GetProcAddress(lib.module, "zdskinNothing"), nullptr);
    EXPECT_FALSE(lib.At<ZdskinWindowProc>(39)(nullptr));
    DestroyWindow(frame);
    DestroyWindow(view);
    EXPECT_FALSE(tavo::skin::StateOf(frame).frame);
}

}  // namespace

namespace {

// Libraries resolved by name only answer an ordinal with nothing (and do not read it as a name).
TEST(Libraries, AnOrdinalOfALibraryWithoutOrdinalsFindsNothing) {
    TempFolder dir;
    dir.Write("bass.dll", "");
    HMODULE bass = LoadLibrary((dir / "bass.dll").c_str());
    ASSERT_NE(bass, nullptr);
    EXPECT_EQ(GetProcAddress(bass, MAKEINTRESOURCE(1)), nullptr);
    EXPECT_NE(GetProcAddress(bass, "BASS_Init"), nullptr);
    FreeLibrary(bass);
}

// Each platform library linked brings its built-in libraries: the window layer the rich edit
// control, the skin library its own (also in a program that never calls it directly).
TEST(Libraries, LinkedPlatformLibrariesRegisterTheirs) {
    for (const char* name : {"RICHED20.DLL", "zuDuze.dll"})
        EXPECT_NE(LoadLibrary(name), nullptr) << name;
}

}  // namespace
