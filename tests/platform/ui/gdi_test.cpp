#include "platform/ui/gdi.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/platform/temp_folder.h"
#include "tests/platform/ui/canvas.h"

namespace {

constexpr std::uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF;

TEST(Gdi, RasterOperationsCombinePatternSourceAndDestination) {
    struct Case {
        DWORD rop;
        std::uint32_t src, dst, expected;
    };
    const std::uint32_t pat = 0x0F0F0F;  // the brush below
    const Case cases[] = {
        {SRCCOPY, 0x123456, 0xABCDEF, 0x123456},
        {SRCAND, 0xF0F0F0, 0x3C3C3C, 0x303030},
        {SRCPAINT, 0xF00000, 0x0000F0, 0xF000F0},
        {SRCINVERT, 0xFFFF00, 0x00FFFF, 0xFF00FF},
        {NOTSRCCOPY, 0x00FF00, 0x123456, 0xFF00FF},
        {SRCERASE, 0xFF00FF, 0x00FF00, 0xFF00FF},
        {MERGECOPY, 0xFFFFFF, 0, pat},
        {PATCOPY, 0x777777, 0x123456, pat},
        {PATINVERT, 0, 0xFFFFFF, 0xF0F0F0},
        {DSTINVERT, 0, 0x00FF00, 0xFF00FF},
        {BLACKNESS, 0xFFFFFF, 0x123456, 0},
        {WHITENESS, 0, 0x123456, 0xFFFFFF},
    };
    for (const Case& c : cases) {
        Canvas src(1, 1, c.src), dst(1, 1, c.dst);
        HBRUSH brush = CreateSolidBrush(RGB(0x0F, 0x0F, 0x0F));
        HGDIOBJ old = SelectObject(dst.dc, brush);
        EXPECT_TRUE(BitBlt(dst.dc, 0, 0, 1, 1, src.dc, 0, 0, c.rop));
        EXPECT_EQ(dst.At(0, 0), c.expected) << std::hex << "rop " << c.rop;
        SelectObject(dst.dc, old);
        DeleteObject(brush);
    }
}

// The mask recipe the framework uses for blits with a transparent colour: a monochrome mask
// made against the source's background colour, the source's key pixels blackened, the
// destination ANDed with the mask, then the source ORed in.
TEST(Gdi, MonochromeMaskBlitsLeaveTheKeyColourTransparent) {
    const COLORREF key = RGB(255, 0, 255);
    Canvas src(3, 1, 0), dst(3, 1, kBlue);
    src.bits[0] = kRed;
    src.bits[1] = 0xFF00FF;
    src.bits[2] = kGreen;

    HDC maskDc = CreateCompatibleDC(src.dc);
    HBITMAP mask = CreateBitmap(3, 1, 1, 1, nullptr);
    HGDIOBJ oldMask = SelectObject(maskDc, mask);
    SetBkColor(src.dc, key);
    BitBlt(maskDc, 0, 0, 3, 1, src.dc, 0, 0, SRCCOPY);  // key -> white, the rest -> black

    SetBkColor(src.dc, RGB(0, 0, 0));
    SetTextColor(src.dc, RGB(255, 255, 255));
    BitBlt(src.dc, 0, 0, 3, 1, maskDc, 0, 0, SRCAND);  // key pixels of the source -> black
    SetBkColor(dst.dc, RGB(255, 255, 255));
    SetTextColor(dst.dc, RGB(0, 0, 0));
    BitBlt(dst.dc, 0, 0, 3, 1, maskDc, 0, 0, SRCAND);  // hole for the opaque pixels
    BitBlt(dst.dc, 0, 0, 3, 1, src.dc, 0, 0, SRCPAINT);

    EXPECT_EQ(dst.At(0, 0), kRed);
    EXPECT_EQ(dst.At(1, 0), kBlue);
    EXPECT_EQ(dst.At(2, 0), kGreen);
    SelectObject(maskDc, oldMask);
    DeleteObject(mask);
    DeleteDC(maskDc);
}

TEST(Gdi, DibSectionsExposeTheirRowsInTheDirectionAsked) {
    for (LONG height : {2, -2}) {
        BITMAPINFO bi{};
        bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 2, height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* p = nullptr;
        HBITMAP bmp = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &p, nullptr, 0);
        ASSERT_NE(bmp, nullptr);
        auto* px = static_cast<std::uint32_t*>(p);
        px[0] = kRed;  // first row in memory
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, bmp);
        int firstRowY = height < 0 ? 0 : 1;
        EXPECT_EQ(GetPixel(dc, 0, firstRowY), RGB(255, 0, 0)) << height;
        BITMAP info{};
        ASSERT_EQ(GetObject(bmp, sizeof info, &info), static_cast<int>(sizeof info));
        EXPECT_EQ(info.bmBits, p);
        EXPECT_EQ(info.bmBitsPixel, 32);
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(bmp);
    }
}

TEST(Gdi, DibBitsAndBitmapBitsRoundTrip) {
    Canvas c(3, 2, 0);
    c.bits[0] = 0x010203;  // (0, 0)
    c.bits[5] = 0x0A0B0C;  // (2, 1)
    // A bottom-up 24-bit copy: the last picture row comes first, rows padded to 4 bytes.
    BITMAPINFO bi{};
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 3, 2, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    std::vector<std::uint8_t> rgb(2 * 12);
    ASSERT_EQ(GetDIBits(c.dc, c.bmp, 0, 2, rgb.data(), &bi, DIB_RGB_COLORS), 2);
    EXPECT_EQ(rgb[6], 0x0C);   // (2, 1) blue, first row in the buffer
    EXPECT_EQ(rgb[8], 0x0A);   // its red
    EXPECT_EQ(rgb[12], 0x03);  // (0, 0) blue, second row
    // Device bits: rows top-down, 4 bytes per pixel.
    std::vector<std::uint32_t> raw(6);
    ASSERT_EQ(GetBitmapBits(c.bmp, 24, raw.data()), 24);
    EXPECT_EQ(raw[5] & 0xFFFFFF, 0x0A0B0Cu);
    raw[1] = 0x00FF00;
    ASSERT_EQ(SetBitmapBits(c.bmp, 24, raw.data()), 24);
    EXPECT_EQ(c.At(1, 0), kGreen);
}

TEST(Gdi, StretchingEnlargesMirrorsAndAverages) {
    Canvas src(2, 2, 0);
    src.bits[0] = 0xFF0000;
    src.bits[1] = 0x00FF00;
    src.bits[2] = 0x0000FF;
    src.bits[3] = 0xFFFFFF;
    Canvas big(4, 4, 0);
    ASSERT_TRUE(StretchBlt(big.dc, 0, 0, 4, 4, src.dc, 0, 0, 2, 2, SRCCOPY));
    EXPECT_EQ(big.At(1, 1), kRed);
    EXPECT_EQ(big.At(2, 1), kGreen);
    EXPECT_EQ(big.At(3, 3), 0xFFFFFFu);
    Canvas mirror(2, 2, 0);
    ASSERT_TRUE(StretchBlt(mirror.dc, 2, 0, -2, 2, src.dc, 0, 0, 2, 2, SRCCOPY));
    EXPECT_EQ(mirror.At(0, 0), kGreen);
    EXPECT_EQ(mirror.At(1, 0), kRed);
    Canvas one(1, 1, 0);
    SetStretchBltMode(one.dc, HALFTONE);
    ASSERT_TRUE(StretchBlt(one.dc, 0, 0, 1, 1, src.dc, 0, 0, 2, 2, SRCCOPY));
    EXPECT_EQ(one.At(0, 0), 0x7F7F7Fu);  // the mean of the four
}

TEST(Gdi, ClippingLimitsDrawingAndSavedStatesComeBack) {
    Canvas c(10, 10, 0);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    HRGN rgn = CreateRectRgn(2, 2, 4, 4);
    int saved = SaveDC(c.dc);
    SelectClipRgn(c.dc, rgn);
    DeleteObject(rgn);  // the DC keeps its own copy
    IntersectClipRect(c.dc, 3, 0, 10, 10);
    RECT all{0, 0, 10, 10};
    FillRect(c.dc, &all, red);
    EXPECT_EQ(c.Count(kRed), 2);  // (3, 2) and (3, 3)
    ASSERT_TRUE(RestoreDC(c.dc, saved));
    FillRect(c.dc, &all, red);
    EXPECT_EQ(c.Count(kRed), 100);
    DeleteObject(red);
}

TEST(Gdi, HandlesOfDeletedObjectsAreRefused) {
    HBRUSH b = CreateSolidBrush(RGB(1, 2, 3));
    EXPECT_EQ(GetObjectType(b), OBJ_BRUSH);
    EXPECT_TRUE(DeleteObject(b));
    EXPECT_FALSE(DeleteObject(b));
    EXPECT_EQ(GetObjectType(b), 0u);
    HBRUSH again = CreateSolidBrush(RGB(1, 2, 3));
    EXPECT_NE(again, b);  // the slot is reused under a new handle
    DeleteObject(again);

    // A bitmap selected into a DC is not deleted; a bitmap compatible with a new memory DC
    // is monochrome, as on Windows.
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP mono = CreateCompatibleBitmap(dc, 4, 4);
    BITMAP info{};
    GetObject(mono, sizeof info, &info);
    EXPECT_EQ(info.bmBitsPixel, 1);
    HGDIOBJ old = SelectObject(dc, mono);
    EXPECT_FALSE(DeleteObject(mono));
    SelectObject(dc, old);
    EXPECT_TRUE(DeleteObject(mono));
    DeleteDC(dc);
}

TEST(Gdi, ShapesFillAndOutlineByPenAndBrush) {
    Canvas c(20, 20, 0);
    HBRUSH brush = CreateSolidBrush(RGB(0, 0, 255));
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    SelectObject(c.dc, brush);
    SelectObject(c.dc, pen);
    Rectangle(c.dc, 0, 0, 5, 4);
    EXPECT_EQ(c.Count(kRed), 14);  // the outline of 5 x 4
    EXPECT_EQ(c.Count(kBlue), 6);  // the inside, 3 x 2
    SelectObject(c.dc, GetStockObject(NULL_PEN));
    // A trapezoid (0,10)-(4,6)-(8,6)-(12,10): rows of 4 pixel centres each widening by 2.
    const POINT trap[] = {{0, 10}, {4, 6}, {8, 6}, {12, 10}};
    Canvas t(20, 20, 0);
    SelectObject(t.dc, brush);
    SelectObject(t.dc, GetStockObject(NULL_PEN));
    Polygon(t.dc, trap, 4);
    EXPECT_EQ(t.Count(kBlue), 5 + 7 + 9 + 11);
    HRGN rgn = CreatePolygonRgn(trap, 4, ALTERNATE);
    EXPECT_TRUE(PtInRegion(rgn, 6, 7));
    EXPECT_FALSE(PtInRegion(rgn, 1, 7));
    EXPECT_FALSE(PtInRegion(rgn, 6, 10));
    DeleteObject(rgn);
    SelectObject(c.dc, GetStockObject(WHITE_BRUSH));
    SelectObject(t.dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(brush);
    DeleteObject(pen);
}

TEST(Gdi, EtchedTopEdgeIsAShadowLineOverALightLine) {
    Canvas c(4, 4, 0);
    RECT r{0, 0, 4, 4};
    DrawEdge(c.dc, &r, EDGE_ETCHED, BF_TOP);
    auto px = [](int index) {
        COLORREF v = GetSysColor(index);
        return static_cast<std::uint32_t>((GetRValue(v) << 16) | (GetGValue(v) << 8) |
                                          GetBValue(v));
    };
    EXPECT_EQ(c.At(2, 0), px(COLOR_BTNSHADOW));
    EXPECT_EQ(c.At(2, 1), px(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(c.At(2, 2), 0u);
}

// The Chinese system face (GBK bytes of its name), as the program asks for it.
const char kSongTi[] = "\xCB\xCE\xCC\xE5";

TEST(GdiText, TextIsDrawnInTheTextColourWithinItsExtent) {
    Canvas c(120, 40, 0);
    HFONT font = CreateFont(-16, 0, 0, 0, FW_NORMAL, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, 0, kSongTi);
    SelectObject(c.dc, font);
    SetTextColor(c.dc, RGB(255, 255, 255));
    SetBkMode(c.dc, TRANSPARENT);
    const char text[] = "Ab\xD6\xD0";  // "Ab" and one Chinese character
    SIZE ext{};
    ASSERT_TRUE(GetTextExtentPoint32(c.dc, text, 4, &ext));
    EXPECT_EQ(ext.cy, 16);
    EXPECT_GT(ext.cx, 16);
    ASSERT_TRUE(TextOut(c.dc, 5, 5, text, 4));
    int inside = 0, outside = 0;
    for (int y = 0; y < c.h; ++y) {
        for (int x = 0; x < c.w; ++x) {
            bool in = x >= 5 && x < 5 + ext.cx && y >= 5 && y < 5 + ext.cy;
            if (c.At(x, y) != 0) (in ? inside : outside)++;
        }
    }
    EXPECT_GT(inside, 20);
    EXPECT_EQ(outside, 0);
    // An opaque background fills the whole cell, and nothing outside it.
    Canvas o(120, 40, 0);
    SelectObject(o.dc, font);
    SetBkColor(o.dc, RGB(0, 0, 255));
    TextOut(o.dc, 0, 0, text, 4);
    EXPECT_EQ(o.At(ext.cx - 1, 0), kBlue);
    EXPECT_EQ(o.At(ext.cx, 0), 0u);
    EXPECT_EQ(o.At(0, ext.cy), 0u);
    EXPECT_GT(o.Count(kBlue), ext.cx * ext.cy / 2);
    SelectObject(c.dc, GetStockObject(SYSTEM_FONT));
    SelectObject(o.dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(font);
}

TEST(GdiText, DrawTextLaysOutLinesAsTheFlagsAsk) {
    Canvas c(200, 100, 0);
    HFONT font = CreateFont(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, 0, kSongTi);
    SelectObject(c.dc, font);
    struct Case {
        const char* text;
        UINT flags;
        int width;
        int lines;
    };
    const Case cases[] = {
        {"one\r\ntwo", DT_CALCRECT, 200, 2},
        {"one\r\ntwo", DT_CALCRECT | DT_SINGLELINE, 200, 1},
        {"aaaa bbbb cccc", DT_CALCRECT | DT_WORDBREAK, 40, 3},
        {"\xD6\xD0\xD6\xD0\xD6\xD0\xD6\xD0", DT_CALCRECT | DT_WORDBREAK, 30, 2},  // 4 x 12 px
        {"a&&b", DT_CALCRECT, 200, 1},
    };
    for (const Case& k : cases) {
        RECT r{0, 0, k.width, 0};
        int h = DrawText(c.dc, k.text, -1, &r, k.flags);
        EXPECT_EQ(h, 12 * k.lines) << k.text;
        EXPECT_EQ(r.bottom, 12 * k.lines) << k.text;
        EXPECT_LE(r.right, std::max(k.width, r.right)) << k.text;
    }
    // Centred text lies in the middle of its rectangle.
    SetTextColor(c.dc, RGB(255, 255, 255));
    SetBkMode(c.dc, TRANSPARENT);
    RECT box{0, 0, 200, 100};
    DrawText(c.dc, "X", 1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    int minX = 200, maxX = -1, minY = 100, maxY = -1;
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 200; ++x) {
            if (c.At(x, y) != 0) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
        }
    }
    EXPECT_NEAR((minX + maxX) / 2.0, 100, 3);
    EXPECT_NEAR((minY + maxY) / 2.0, 50, 4);
    // An ellipsis keeps a long single line within its rectangle.
    Canvas e(200, 20, 0);
    SelectObject(e.dc, font);
    SetTextColor(e.dc, RGB(255, 255, 255));
    RECT narrow{0, 0, 40, 20};
    DrawText(e.dc, "abcdefghijklmnopqrstuvwxyz", -1, &narrow,
             DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOCLIP);
    for (int y = 0; y < 20; ++y) {
        for (int x = 40; x < 200; ++x)
            ASSERT_EQ(e.At(x, y), 0u) << x;
    }
    SelectObject(c.dc, GetStockObject(SYSTEM_FONT));
    SelectObject(e.dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(font);
}

TEST(GdiText, TurnedFontsRunDownwardAndUpward) {
    for (int esc : {2700, 900}) {
        Canvas c(60, 60, 0);
        HFONT font =
            CreateFont(-16, 0, esc, 0, FW_NORMAL, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, 0, kSongTi);
        SelectObject(c.dc, font);
        SetTextColor(c.dc, RGB(255, 255, 255));
        SetBkMode(c.dc, TRANSPARENT);
        TextOut(c.dc, 30, 30, "\xD6\xD0\xD6\xD0", 4);  // two characters, 32 pixels of text
        int above = 0, below = 0;
        for (int y = 0; y < 60; ++y) {
            for (int x = 0; x < 60; ++x) {
                if (c.At(x, y)) (y < 30 ? above : below)++;
            }
        }
        if (esc == 2700) {
            EXPECT_EQ(above, 0);
            EXPECT_GT(below, 20);
        } else {
            EXPECT_GT(above, 20);
            EXPECT_EQ(below, 0);
        }
        SelectObject(c.dc, GetStockObject(SYSTEM_FONT));
        DeleteObject(font);
    }
}

std::string Le32(std::uint32_t v) {
    return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 24)};
}
std::string Le16(std::uint16_t v) {
    return std::string{static_cast<char>(v), static_cast<char>(v >> 8)};
}

// A 24-bit BMP file, 2 x 2: bottom row blue, green; top row red, white.
std::string SmallBmp() {
    std::string pixels = std::string("\xFF\x00\x00\x00\xFF\x00", 6) + std::string(2, '\0') +
                         std::string("\x00\x00\xFF\xFF\xFF\xFF", 6) + std::string(2, '\0');
    std::string info = Le32(40) + Le32(2) + Le32(2) + Le16(1) + Le16(24) + Le32(0) +
                       Le32(static_cast<std::uint32_t>(pixels.size())) + Le32(0) + Le32(0) +
                       Le32(0) + Le32(0);
    return "BM" + Le32(14 + 40 + static_cast<std::uint32_t>(pixels.size())) + Le32(0) + Le32(54) +
           info + pixels;
}

// A 32-bit icon, 2 x 2, without alpha: rows bottom-up (red, green; blue, black); the AND mask
// makes the top-right pixel transparent.
std::string SmallIco() {
    std::string color = Le32(0x00FF0000) + Le32(0x0000FF00) + Le32(0x000000FF) + Le32(0);
    // Mask rows bottom-up, 4 bytes each: bottom row opaque, top row: second pixel transparent.
    std::string mask = Le32(0) + std::string("\x40\0\0\0", 4);
    std::string info = Le32(40) + Le32(2) + Le32(4) + Le16(1) + Le16(32) + Le32(0) + Le32(0) +
                       Le32(0) + Le32(0) + Le32(0) + Le32(0);
    std::string image = info + color + mask;
    return Le16(0) + Le16(1) + Le16(1) + std::string("\x02\x02\x00\x00", 4) + Le16(1) + Le16(32) +
           Le32(static_cast<std::uint32_t>(image.size())) + Le32(22) + image;
}

TEST(GdiImage, PictureFilesLoadAsBitmapsAndIcons) {
    TempFolder dir;
    dir.Write("Face.BMP", SmallBmp());
    dir.Write("skin.ico", SmallIco());
    // Program paths use backslashes and any letter case.
    std::string bmpPath = dir.path() + "\\face.bmp";
    auto bmp = static_cast<HBITMAP>(
        LoadImage(nullptr, bmpPath.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
    ASSERT_NE(bmp, nullptr);
    Canvas c(2, 2, 0);
    HDC mem = CreateCompatibleDC(c.dc);
    HGDIOBJ old = SelectObject(mem, bmp);
    // The file's rows are bottom-up: its last row is the picture's top row.
    EXPECT_EQ(GetPixel(mem, 0, 0), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(mem, 1, 1), RGB(0, 255, 0));
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(bmp);
    EXPECT_EQ(LoadImage(nullptr, (dir.path() + "/missing.bmp").c_str(), IMAGE_BITMAP, 0, 0,
                        LR_LOADFROMFILE),
              nullptr);

    auto icon = static_cast<HICON>(
        LoadImage(nullptr, (dir.path() + "/skin.ico").c_str(), IMAGE_ICON, 0, 0, LR_LOADFROMFILE));
    ASSERT_NE(icon, nullptr);
    ICONINFO ii{};
    ASSERT_TRUE(GetIconInfo(icon, &ii));
    EXPECT_EQ(ii.xHotspot, 1u);  // half the width
    EXPECT_EQ(ii.yHotspot, 1u);
    DeleteObject(ii.hbmColor);
    DeleteObject(ii.hbmMask);
    Canvas d(2, 2, 0x123456);
    ASSERT_TRUE(DrawIcon(d.dc, 0, 0, icon));
    EXPECT_EQ(d.At(0, 0), kBlue);
    EXPECT_EQ(d.At(1, 0), 0x123456u);  // masked out: the background stays
    EXPECT_EQ(d.At(0, 1), kRed);
    DestroyIcon(icon);
}

TEST(GdiImage, DisabledIconsAreEmbossed) {
    HICON info = LoadIcon(nullptr, IDI_ASTERISK);
    ASSERT_NE(info, nullptr);
    Canvas c(40, 40, 0);
    ASSERT_TRUE(DrawState(c.dc, nullptr, nullptr, reinterpret_cast<LPARAM>(info), 0, 0, 0, 0, 0,
                          DST_ICON | DSS_DISABLED));
    auto px = [](int index) {
        COLORREF v = GetSysColor(index);
        return static_cast<std::uint32_t>((GetRValue(v) << 16) | (GetGValue(v) << 8) |
                                          GetBValue(v));
    };
    int light = c.Count(px(COLOR_BTNHIGHLIGHT)), dark = c.Count(px(COLOR_BTNSHADOW));
    EXPECT_GT(dark, 100);
    EXPECT_GT(light, 0);
    EXPECT_EQ(light + dark + c.Count(0), 40 * 40);
}

}  // namespace
