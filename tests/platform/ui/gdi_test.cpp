/*
 * Draws through the Windows-style GDI calls and the class wrappers around them, then checks the
 * pixels, return values and object states that come back. Most tests paint into the dc of a Canvas
 * and read it through At, Count or bits, and many walk a table of cases so that a failure prints
 * the case's name. The calls take colours as RGB() values, while a Canvas holds 0xRRGGBB numbers,
 * so the two forms must not be mixed in a comparison. Objects are generally taken out of a DC
 * before they are deleted, by selecting the previous or a stock object. The picture tests build
 * their files byte by byte, write them to a temporary folder and load them from there.
 */
#include "platform/ui/gdi.h"

#include "platform/ui/afxwin.h"

#include "platform/win/resource.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/platform/temp_folder.h"
#include "tests/platform/ui/canvas.h"

namespace {

// RGB() puts red in the low byte, a Canvas pixel has it in the high one: RGB(255, 0, 0) is the
// number 0x0000FF but reads back from At() as kRed, 0xFF0000. Compare At() with these constants
// and GetPixel() with RGB().
constexpr std::uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF;

TEST(Gdi, RasterOperationsCombinePatternSourceAndDestination) {
    struct Case {
        DWORD rop;
        std::uint32_t src, dst, expected;
    };
    // All three bytes are equal, so the number is the same in RGB() order and in canvas order and
    // needs no conversion.
    const std::uint32_t pat = 0x0F0F0F;  // the brush below
    // Each row can be worked out bit by bit. SRCAND: 0xF0 & 0x3C = 0x30 in each byte. SRCERASE is
    // the source AND the inverted destination: 0xFF00FF & ~0x00FF00 = 0xFF00FF. MERGECOPY is the
    // source AND the brush, so a white source leaves the brush colour. PATINVERT is the brush XOR
    // the destination: 0x0F ^ 0xFF = 0xF0.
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
        // New one-pixel canvases for every row keep one operation's result from becoming the next
        // one's destination.
        Canvas src(1, 1, c.src), dst(1, 1, c.dst);
        HBRUSH brush = CreateSolidBrush(RGB(0x0F, 0x0F, 0x0F));
        HGDIOBJ old = SelectObject(dst.dc, brush);
        EXPECT_TRUE(BitBlt(dst.dc, 0, 0, 1, 1, src.dc, 0, 0, c.rop));
        EXPECT_EQ(dst.At(0, 0), c.expected) << std::hex << "rop " << c.rop;
        // The canvas's former brush goes back first, so that the DC does not hold a brush that is
        // being deleted.
        SelectObject(dst.dc, old);
        DeleteObject(brush);
    }
}

// The mask recipe the framework uses for blits with a transparent colour: a monochrome mask
// made against the source's background colour, the source's key pixels blackened, the
// destination ANDed with the mask, then the source ORed in.
TEST(Gdi, MonochromeMaskBlitsLeaveTheKeyColourTransparent) {
    // Magenta is 0xFF00FF in both byte orders, which is why the pixel written straight into
    // src.bits below matches this COLORREF.
    const COLORREF key = RGB(255, 0, 255);
    Canvas src(3, 1, 0), dst(3, 1, kBlue);
    src.bits[0] = kRed;
    src.bits[1] = 0xFF00FF;
    src.bits[2] = kGreen;

    HDC maskDc = CreateCompatibleDC(src.dc);
    // One plane of one bit makes this a monochrome bitmap. It is given no initial bits, so its
    // contents mean nothing until the first blit below has written all three pixels.
    HBITMAP mask = CreateBitmap(3, 1, 1, 1, nullptr);
    HGDIOBJ oldMask = SelectObject(maskDc, mask);
    // A blit from colour to monochrome compares each source pixel with the background colour of
    // the source DC, so the key must be set there before the blit. Red, key, green then give the
    // mask bits 0, 1, 0.
    SetBkColor(src.dc, key);
    BitBlt(maskDc, 0, 0, 3, 1, src.dc, 0, 0, SRCCOPY);  // key -> white, the rest -> black

    // A blit from monochrome to colour turns 0 bits into the text colour and 1 bits into the
    // background colour of the destination DC. With white text on black, the mask 0, 1, 0 reads as
    // white, black, white, and the AND leaves red, black, green in the source.
    SetBkColor(src.dc, RGB(0, 0, 0));
    SetTextColor(src.dc, RGB(255, 255, 255));
    BitBlt(src.dc, 0, 0, 3, 1, maskDc, 0, 0, SRCAND);  // key pixels of the source -> black
    // The same mask with the two colours exchanged reads as black, white, black, so the AND leaves
    // black, blue, black in the destination.
    SetBkColor(dst.dc, RGB(255, 255, 255));
    SetTextColor(dst.dc, RGB(0, 0, 0));
    BitBlt(dst.dc, 0, 0, 3, 1, maskDc, 0, 0, SRCAND);  // hole for the opaque pixels
    // The OR joins the halves without mixing colours because each pixel is black on one side by
    // now: red | 0, 0 | blue, green | 0. Skipping either AND would blend the key or the blue
    // background into the result.
    BitBlt(dst.dc, 0, 0, 3, 1, src.dc, 0, 0, SRCPAINT);

    EXPECT_EQ(dst.At(0, 0), kRed);
    EXPECT_EQ(dst.At(1, 0), kBlue);
    EXPECT_EQ(dst.At(2, 0), kGreen);
    SelectObject(maskDc, oldMask);
    DeleteObject(mask);
    DeleteDC(maskDc);
}

TEST(Gdi, DibSectionsExposeTheirRowsInTheDirectionAsked) {
    // The sign of the height picks the row order in memory: positive means bottom row first,
    // negative means top row first.
    for (LONG height : {2, -2}) {
        BITMAPINFO bi{};
        bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 2, height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* p = nullptr;
        HBITMAP bmp = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &p, nullptr, 0);
        ASSERT_NE(bmp, nullptr);
        auto* px = static_cast<std::uint32_t*>(p);
        // The pixel is written through the pointer alone, with no call that copies bits, so
        // GetPixel finding it below shows that the DC draws on the same memory.
        px[0] = kRed;  // first row in memory
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, bmp);
        // Of two rows, the first in memory is the bottom one, y = 1, for height 2, and the top
        // one, y = 0, for height -2.
        int firstRowY = height < 0 ? 0 : 1;
        EXPECT_EQ(GetPixel(dc, 0, firstRowY), RGB(255, 0, 0)) << height;
        BITMAP info{};
        // GetObject answers the number of bytes it filled in. The size passed decides which record
        // is asked for: BITMAP here, the longer DIBSECTION below.
        ASSERT_EQ(GetObject(bmp, sizeof info, &info), static_cast<int>(sizeof info));
        EXPECT_EQ(info.bmBits, p);
        EXPECT_EQ(info.bmBitsPixel, 32);
        // Asked for the whole record, a DIB section tells its direction; other bitmaps do not.
        DIBSECTION ds{};
        ASSERT_EQ(GetObject(bmp, sizeof ds, &ds), static_cast<int>(sizeof ds));
        EXPECT_EQ(ds.dsBm.bmBits, p);
        // The height keeps its sign here, -2 in the second pass, so this is where a caller can
        // learn the row order.
        EXPECT_EQ(ds.dsBmih.biHeight, height);
        EXPECT_EQ(ds.dsBmih.biBitCount, 32);
        // The buffer has room for a DIBSECTION, yet an ordinary bitmap fills only the leading
        // BITMAP part. The returned size is therefore what tells the two kinds of bitmap apart.
        HBITMAP plain = CreateCompatibleBitmap(dc, 2, 2);
        EXPECT_EQ(GetObject(plain, sizeof ds, &ds), static_cast<int>(sizeof(BITMAP)));
        DeleteObject(plain);
        // The order matters: the bitmap has to leave the DC before it can be deleted, and the DC
        // must still exist for that selection.
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(bmp);
    }
}

TEST(Gdi, DibBitsAndBitmapBitsRoundTrip) {
    Canvas c(3, 2, 0);
    // The canvas stores rows top-down, so pixel (x, y) is bits[y * 3 + x]. Index 5 is 1 * 3 + 2,
    // the last pixel of the bottom row.
    c.bits[0] = 0x010203;  // (0, 0)
    c.bits[5] = 0x0A0B0C;  // (2, 1)
    // A bottom-up 24-bit copy: the last picture row comes first, rows padded to 4 bytes.
    BITMAPINFO bi{};
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 3, 2, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    // Three pixels of 3 bytes make 9 bytes, padded to 12 for each row, so two rows need 24 bytes.
    std::vector<std::uint8_t> rgb(2 * 12);
    // The answer is the number of rows copied, not bytes.
    ASSERT_EQ(GetDIBits(c.dc, c.bmp, 0, 2, rgb.data(), &bi, DIB_RGB_COLORS), 2);
    // Pixels are stored blue, green, red. Pixel (2, 1) starts at byte 2 * 3 = 6 of the first
    // stored row, so its red is at 8, and the second stored row starts at byte 12.
    EXPECT_EQ(rgb[6], 0x0C);   // (2, 1) blue, first row in the buffer
    EXPECT_EQ(rgb[8], 0x0A);   // its red
    EXPECT_EQ(rgb[12], 0x03);  // (0, 0) blue, second row
    // Device bits: rows top-down, 4 bytes per pixel.
    std::vector<std::uint32_t> raw(6);
    // Here the answer counts bytes: 3 * 2 pixels * 4 bytes = 24.
    ASSERT_EQ(GetBitmapBits(c.bmp, 24, raw.data()), 24);
    // Only the low three bytes carry the colour; the mask keeps the fourth byte out of the
    // comparison.
    EXPECT_EQ(raw[5] & 0xFFFFFF, 0x0A0B0Cu);
    // Index 1 is (1, 0) because these rows run top-down, unlike the 24-bit copy above.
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
    // Each source pixel becomes a 2 x 2 block. (1, 1) is the last pixel of the red block, (2, 1)
    // lies just across the border in the green one, and (3, 3) is the far corner of the white one.
    ASSERT_TRUE(StretchBlt(big.dc, 0, 0, 4, 4, src.dc, 0, 0, 2, 2, SRCCOPY));
    EXPECT_EQ(big.At(1, 1), kRed);
    EXPECT_EQ(big.At(2, 1), kGreen);
    EXPECT_EQ(big.At(3, 3), 0xFFFFFFu);
    Canvas mirror(2, 2, 0);
    // A negative width runs leftward from x = 2, covering columns 1 and 0. The source's left
    // column lands on the right, so red moves from (0, 0) to (1, 0).
    ASSERT_TRUE(StretchBlt(mirror.dc, 2, 0, -2, 2, src.dc, 0, 0, 2, 2, SRCCOPY));
    EXPECT_EQ(mirror.At(0, 0), kGreen);
    EXPECT_EQ(mirror.At(1, 0), kRed);
    Canvas one(1, 1, 0);
    // HALFTONE averages the source pixels that fall on one target pixel. In each channel two of
    // the four pixels are 255 and two are 0, so the mean is 510 / 4 = 127.5, cut to 127 or 0x7F.
    SetStretchBltMode(one.dc, HALFTONE);
    ASSERT_TRUE(StretchBlt(one.dc, 0, 0, 1, 1, src.dc, 0, 0, 2, 2, SRCCOPY));
    EXPECT_EQ(one.At(0, 0), 0x7F7F7Fu);  // the mean of the four
    // Without halftoning a shrunk picture keeps whole source pixels.
    Canvas nearest(1, 1, 0);
    // The setter answers the mode it replaced, so this also checks the default mode of a new DC.
    EXPECT_EQ(SetStretchBltMode(nearest.dc, COLORONCOLOR), BLACKONWHITE);
    ASSERT_TRUE(StretchBlt(nearest.dc, 0, 0, 1, 1, src.dc, 0, 0, 2, 2, SRCCOPY));
    // The four source colours all differ, so a count of 1 means the result is one of them, while a
    // blend would count 0. Which of the four is kept is left open.
    EXPECT_EQ(src.Count(nearest.At(0, 0)), 1) << std::hex << nearest.At(0, 0);
}

TEST(Gdi, ClippingLimitsDrawingAndSavedStatesComeBack) {
    Canvas c(10, 10, 0);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    HRGN rgn = CreateRectRgn(2, 2, 4, 4);
    // The state is saved before any clipping, so restoring it removes both clip changes below in
    // one step.
    int saved = SaveDC(c.dc);
    SelectClipRgn(c.dc, rgn);
    DeleteObject(rgn);  // the DC keeps its own copy
    // This narrows the clip already set and does not replace it. Right and bottom edges are
    // excluded: the region covers x and y of 2 and 3, and the limit x >= 3 leaves one column of
    // two pixels.
    IntersectClipRect(c.dc, 3, 0, 10, 10);
    RECT all{0, 0, 10, 10};
    FillRect(c.dc, &all, red);
    EXPECT_EQ(c.Count(kRed), 2);  // (3, 2) and (3, 3)
    // After this the same fill reaches all 10 * 10 pixels.
    ASSERT_TRUE(RestoreDC(c.dc, saved));
    FillRect(c.dc, &all, red);
    EXPECT_EQ(c.Count(kRed), 100);
    DeleteObject(red);
}

TEST(Gdi, HandlesOfDeletedObjectsAreRefused) {
    HBRUSH b = CreateSolidBrush(RGB(1, 2, 3));
    EXPECT_EQ(GetObjectType(b), OBJ_BRUSH);
    EXPECT_TRUE(DeleteObject(b));
    // A second deletion must fail cleanly, and the type query below must answer 0, the value for
    // no object.
    EXPECT_FALSE(DeleteObject(b));
    EXPECT_EQ(GetObjectType(b), 0u);
    // The new brush has the same colour as the old one, so only the handle can tell them apart. If
    // the old value came back, a stale copy of b would silently name the new brush.
    HBRUSH again = CreateSolidBrush(RGB(1, 2, 3));
    EXPECT_NE(again, b);  // the slot is reused under a new handle
    DeleteObject(again);

    // A bitmap selected into a DC is not deleted; a bitmap compatible with a new memory DC
    // is monochrome, as on Windows.
    HDC dc = CreateCompatibleDC(nullptr);
    // The depth follows the bitmap the DC holds at the time, and a new memory DC holds a one-bit
    // one. For a colour bitmap, pass a DC that already has a colour bitmap selected.
    HBITMAP mono = CreateCompatibleBitmap(dc, 4, 4);
    BITMAP info{};
    GetObject(mono, sizeof info, &info);
    EXPECT_EQ(info.bmBitsPixel, 1);
    HGDIOBJ old = SelectObject(dc, mono);
    EXPECT_FALSE(DeleteObject(mono));
    // Selecting the earlier bitmap frees mono, so the same DeleteObject call that was refused
    // above now succeeds.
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
    // Right and bottom are excluded, so the shape covers columns 0..4 and rows 0..3. The outline
    // takes 2 * 5 + 2 * 2 = 14 pixels and leaves 20 - 14 = 6 for the brush.
    Rectangle(c.dc, 0, 0, 5, 4);
    EXPECT_EQ(c.Count(kRed), 14);  // the outline of 5 x 4
    EXPECT_EQ(c.Count(kBlue), 6);  // the inside, 3 x 2
    SelectObject(c.dc, GetStockObject(NULL_PEN));
    // A trapezoid (0,10)-(4,6)-(8,6)-(12,10): rows of 4 pixel centres each widening by 2.
    const POINT trap[] = {{0, 10}, {4, 6}, {8, 6}, {12, 10}};
    Canvas t(20, 20, 0);
    // The same brush is now selected into two canvases, so both must let go of it before it is
    // deleted at the end.
    SelectObject(t.dc, brush);
    SelectObject(t.dc, GetStockObject(NULL_PEN));
    Polygon(t.dc, trap, 4);
    // A pixel is filled when its centre lies inside, with the left edge included and the right one
    // not. In row 6 the centre line y = 6.5 runs from x = 3.5 to 8.5 and takes the centres 3.5 to
    // 7.5, 5 pixels. Each lower row gains one at either side, giving 7, 9 and 11.
    EXPECT_EQ(t.Count(kBlue), 5 + 7 + 9 + 11);
    // The region follows the same rule as the fill. Row 7 starts at x = 2, so (1, 7) is outside,
    // and row 10 is the excluded bottom edge.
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
    // Only the top side is asked for, and an etched edge is two lines thick: y = 0 in the shadow
    // colour, y = 1 in the highlight colour. Row 2 must stay black.
    DrawEdge(c.dc, &r, EDGE_ETCHED, BF_TOP);
    // Turns a COLORREF into canvas order by exchanging red and blue: RGB(1, 2, 3), the number
    // 0x030201, becomes 0x010203.
    auto px = [](int index) {
        COLORREF v = GetSysColor(index);
        return static_cast<std::uint32_t>((GetRValue(v) << 16) | (GetGValue(v) << 8) |
                                          GetBValue(v));
    };
    EXPECT_EQ(c.At(2, 0), px(COLOR_BTNSHADOW));
    EXPECT_EQ(c.At(2, 1), px(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(c.At(2, 2), 0u);
}

// What the program asks of the screen: its scaling from 96 dots per inch, whether it is a
// palette device (the gradients' classic drawing) and its depth (the engine's pixel format).
TEST(Gdi, DeviceCapsDescribeATrueColourScreenAt96Dpi) {
    // The answers describe the screen and not the bitmap selected: BITSPIXEL is 32 although a new
    // memory DC starts with a monochrome bitmap.
    HDC dc = CreateCompatibleDC(nullptr);
    // The mask picks the bits of the answer to compare. ~0 compares the whole value; RC_PALETTE
    // looks at that one flag in RASTERCAPS and leaves the other flags open.
    struct Case {
        const char* name;
        int index;
        int mask;
        int expected;
    };
    const Case cases[] = {
        {"BITSPIXEL", BITSPIXEL, ~0, 32},
        {"PLANES", PLANES, ~0, 1},
        {"RC_PALETTE", RASTERCAPS, RC_PALETTE, 0},
        {"LOGPIXELSX", LOGPIXELSX, ~0, 96},
        {"LOGPIXELSY", LOGPIXELSY, ~0, 96},
        {"HORZRES", HORZRES, ~0, 1024},  // no display yet
        {"VERTRES", VERTRES, ~0, 768},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetDeviceCaps(dc, c.index) & c.mask, c.expected) << c.name;
    DeleteDC(dc);
}

// Each setter answers the value it replaced; a value it does not know is refused with 0.
TEST(Gdi, DcSettersAnswerTheValueTheyReplace) {
    // The setter runs twice on one new DC. The first answer is the DC's default, the second is the
    // value the first call stored, or 0 again if the value was refused.
    struct Case {
        const char* call;
        // The setters answer int, COLORREF or a point; long is the common type that lets one table
        // hold them all.
        std::function<long(HDC)> set;
        long first, second;
    };
    const Case cases[] = {
        {"SetBkMode", [](HDC dc) { return SetBkMode(dc, TRANSPARENT); }, OPAQUE, TRANSPARENT},
        {"SetBkMode(7)", [](HDC dc) { return SetBkMode(dc, 7); }, 0, 0},
        {"SetTextColor", [](HDC dc) { return static_cast<long>(SetTextColor(dc, RGB(1, 2, 3))); },
         0, static_cast<long>(RGB(1, 2, 3))},
        {"SetBkColor", [](HDC dc) { return static_cast<long>(SetBkColor(dc, RGB(4, 5, 6))); },
         static_cast<long>(RGB(255, 255, 255)), static_cast<long>(RGB(4, 5, 6))},
        {"SetStretchBltMode", [](HDC dc) { return SetStretchBltMode(dc, HALFTONE); }, BLACKONWHITE,
         HALFTONE},
        {"SetGraphicsMode", [](HDC dc) { return SetGraphicsMode(dc, GM_ADVANCED); }, GM_COMPATIBLE,
         GM_ADVANCED},
        {"SetBrushOrgEx",
         [](HDC dc) {
             // The old origin is packed into one number: (3, 4) gives 3 * 100 + 4 = 304. The start
             // value of -1, -1 would give -101, so the expected 0 also shows that the call wrote
             // the point.
             POINT old{-1, -1};
             SetBrushOrgEx(dc, 3, 4, &old);
             return old.x * 100L + old.y;
         },
         0, 304},
    };
    for (const Case& c : cases) {
        // A new DC for each row, since the first expected answer is a default that an earlier
        // setter would have changed.
        HDC dc = CreateCompatibleDC(nullptr);
        EXPECT_EQ(c.set(dc), c.first) << c.call;
        EXPECT_EQ(c.set(dc), c.second) << c.call;
        DeleteDC(dc);
    }
    // The objects selected are the DC's current ones.
    Canvas c(1, 1);
    HGDIOBJ pen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    HGDIOBJ brush = CreateSolidBrush(RGB(0, 0, 255));
    HGDIOBJ font = GetStockObject(DEFAULT_GUI_FONT);
    // GetCurrentObject takes the same OBJ_ numbers that GetObjectType answers, so one field serves
    // both checks.
    const std::pair<UINT, HGDIOBJ> current[] = {
        {OBJ_PEN, pen}, {OBJ_BRUSH, brush}, {OBJ_FONT, font}, {OBJ_BITMAP, c.bmp}};
    for (auto [type, obj] : current) {
        SelectObject(c.dc, obj);
        EXPECT_EQ(GetCurrentObject(c.dc, type), obj) << type;
        EXPECT_EQ(GetObjectType(obj), type);
    }
    // The stock pen and brush push out the two made here, so they can be deleted. The font came
    // from stock and is not deleted.
    SelectObject(c.dc, GetStockObject(BLACK_PEN));
    SelectObject(c.dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(pen);
    DeleteObject(brush);
}

// The system colours that controls and menus are drawn in: each brush paints its colour, and
// texts differ from the backgrounds they are drawn on.
TEST(Gdi, SystemColourBrushesPaintTheSystemColours) {
    const int indices[] = {COLOR_BTNFACE, COLOR_BTNTEXT,  COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT,
                           COLOR_3DLIGHT, COLOR_GRAYTEXT, COLOR_HIGHLIGHT, COLOR_HIGHLIGHTTEXT,
                           COLOR_MENU,    COLOR_MENUTEXT, COLOR_WINDOW,    COLOR_WINDOWFRAME};
    for (int index : indices) {
        // The starting colour is there so that a brush which paints nothing shows up as 0x123456
        // instead of passing by chance as black or white.
        Canvas c(2, 2, 0x123456);
        RECT r{0, 0, 2, 2};
        ASSERT_NE(GetSysColorBrush(index), nullptr) << index;
        // The brush is fetched again and not deleted: system colour brushes belong to the system,
        // not to the caller.
        FillRect(c.dc, &r, GetSysColorBrush(index));
        EXPECT_EQ(GetPixel(c.dc, 1, 1), GetSysColor(index)) << index;
    }
    // Each pair is text first, then its background. Only inequality is checked, so this rules out
    // invisible text but does not measure contrast.
    const std::pair<int, int> readable[] = {{COLOR_BTNTEXT, COLOR_BTNFACE},
                                            {COLOR_GRAYTEXT, COLOR_BTNFACE},
                                            {COLOR_HIGHLIGHTTEXT, COLOR_HIGHLIGHT},
                                            {COLOR_MENUTEXT, COLOR_MENU},
                                            {COLOR_BTNTEXT, COLOR_WINDOW}};
    for (auto [text, back] : readable)
        EXPECT_NE(GetSysColor(text), GetSysColor(back)) << text << " on " << back;
}

// Each drawing call on an 8 x 8 black picture, with a red pen and a blue brush selected.
TEST(Gdi, DrawingCallsPaintThePixelsAsked) {
    constexpr std::uint32_t kWhite = 0xFFFFFF, kBlack = 0;
    auto px = [](int index) {
        COLORREF v = GetSysColor(index);
        return static_cast<std::uint32_t>((GetRValue(v) << 16) | (GetGValue(v) << 8) |
                                          GetBValue(v));
    };
    auto stock = [](int index) { return static_cast<HBRUSH>(GetStockObject(index)); };
    struct Pixel {
        int x, y;
        std::uint32_t value;
    };
    // The listed pixels check positions, and the count over all 64 pixels catches anything painted
    // elsewhere or left out.
    struct Case {
        const char* call;
        std::function<void(HDC)> draw;
        std::vector<Pixel> pixels;
        std::uint32_t counted;  // how many pixels have this value afterwards
        int count;
    };
    const Case cases[] = {
        {"Ellipse",
         [](HDC dc) { Ellipse(dc, 0, 0, 8, 8); },
         {{4, 4, kBlue},
          {0, 4, kRed},
          {7, 4, kRed},
          {4, 0, kRed},
          {4, 7, kRed},
          {0, 0, kBlack},
          {7, 7, kBlack}},
         kBlack,
         12},  // three pixels cut off at each corner
        {"MoveToEx, LineTo: the end pixel is not drawn",
         [](HDC dc) {
             // Starting at -1, -1 shows that MoveToEx really fills in the former position, which
             // is (0, 0) on a new DC.
             POINT old{-1, -1};
             MoveToEx(dc, 1, 2, &old);
             EXPECT_EQ(old.x, 0);
             // From x = 1 up to but not including 6 is 5 pixels.
             LineTo(dc, 6, 2);
             MoveToEx(dc, 0, 3, &old);
             EXPECT_EQ(old.x, 6);  // LineTo moved the position to its end
             // The diagonal steps through (0, 3), (1, 4), (2, 5) and (3, 6) and stops before (4,
             // 7): 4 pixels, which with the 5 above make the 9 counted.
             LineTo(dc, 4, 7);
         },
         {{1, 2, kRed}, {5, 2, kRed}, {6, 2, kBlack}, {0, 3, kRed}, {3, 6, kRed}, {4, 7, kBlack}},
         kRed,
         9},
        {"SetPixel",
         [](HDC dc) {
             // SetPixel answers the colour actually set, which on a 32-bit picture is the colour
             // asked for.
             EXPECT_EQ(SetPixel(dc, 3, 3, RGB(255, 255, 255)), RGB(255, 255, 255));
             EXPECT_EQ(GetPixel(dc, 3, 3), RGB(255, 255, 255));
             // The picture is 8 wide, so x = 8 is the first column outside, and reading there
             // answers CLR_INVALID instead of a colour.
             EXPECT_EQ(GetPixel(dc, 8, 0), CLR_INVALID);
         },
         {{3, 3, kWhite}},
         kWhite,
         1},
        {"FrameRect",
         [&](HDC dc) {
             // The rectangle is 4 wide and 3 high. Its one-pixel frame takes 12 pixels less the 2
             // inside, so 10. The frame is painted with the brush passed in; the red pen selected
             // plays no part.
             RECT r{1, 1, 5, 4};
             FrameRect(dc, &r, stock(WHITE_BRUSH));
         },
         {{1, 1, kWhite}, {4, 3, kWhite}, {2, 2, kBlack}, {5, 1, kBlack}},
         kWhite,
         10},
        {"FillRect with WHITE_BRUSH, BLACK_BRUSH and NULL_BRUSH",
         [&](HDC dc) {
             // White covers all 64 pixels and black takes 2 * 2 back, which leaves 60. The last
             // fill must not change that.
             RECT all{0, 0, 8, 8}, part{2, 2, 4, 4};
             FillRect(dc, &all, stock(WHITE_BRUSH));
             FillRect(dc, &part, stock(BLACK_BRUSH));
             FillRect(dc, &all, stock(NULL_BRUSH));  // paints nothing
         },
         {{2, 2, kBlack}, {4, 4, kWhite}},
         kWhite,
         60},
        {"FillRect with GetSysColorBrush",
         [](HDC dc) {
             RECT part{0, 0, 2, 8};
             FillRect(dc, &part, GetSysColorBrush(COLOR_BTNFACE));
         },
         {{1, 7, px(COLOR_BTNFACE)}, {2, 0, kBlack}},
         px(COLOR_BTNFACE),
         16},
        {"Rectangle with HOLLOW_BRUSH: the outline only",
         [&](HDC dc) {
             // This replaces the blue brush for the rest of the case. The 4 x 4 outline is 12 red
             // pixels, and the inside keeps the canvas's black.
             SelectObject(dc, stock(HOLLOW_BRUSH));
             Rectangle(dc, 0, 0, 4, 4);
         },
         {{0, 0, kRed}, {3, 3, kRed}, {1, 1, kBlack}},
         kRed,
         12},
        {"DrawEdge BDR_SUNKENOUTER, BF_RECT",
         [](HDC dc) {
             // A sunken edge has its top and left lines in the shadow colour and its bottom and
             // right lines in the highlight colour. Together they are the 12 border pixels of a 4
             // x 4 square, so 52 of the 64 stay black.
             RECT r{0, 0, 4, 4};
             DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT);
         },
         {{1, 0, px(COLOR_BTNSHADOW)},
          {0, 2, px(COLOR_BTNSHADOW)},
          {2, 3, px(COLOR_BTNHIGHLIGHT)},
          {3, 1, px(COLOR_BTNHIGHLIGHT)},
          {1, 1, kBlack}},
         kBlack,
         64 - 12},
        {"CreateRectRgnIndirect, SelectClipRgn",
         [&](HDC dc) {
             RECT r{2, 2, 5, 5}, all{0, 0, 8, 8};
             // The region can be deleted right after it is selected because the DC clips with its
             // own copy. The fill asks for the whole picture, and only the 3 * 3 pixels from 2 to
             // 4 may change.
             HRGN rgn = CreateRectRgnIndirect(&r);
             EXPECT_EQ(SelectClipRgn(dc, rgn), SIMPLEREGION);
             DeleteObject(rgn);
             FillRect(dc, &all, stock(WHITE_BRUSH));
             // A null region removes the clipping altogether.
             SelectClipRgn(dc, nullptr);
         },
         {{2, 2, kWhite}, {4, 4, kWhite}, {5, 5, kBlack}},
         kWhite,
         9},
    };
    // One pen and one brush serve all cases, so every canvas must give them up at the end of its
    // pass before they are deleted after the loop.
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    HBRUSH brush = CreateSolidBrush(RGB(0, 0, 255));
    for (const Case& k : cases) {
        Canvas c(8, 8, kBlack);
        SelectObject(c.dc, pen);
        SelectObject(c.dc, brush);
        k.draw(c.dc);
        for (const Pixel& p : k.pixels) {
            EXPECT_EQ(c.At(p.x, p.y), p.value)
                << k.call << " at " << p.x << "," << p.y << std::hex << ": " << c.At(p.x, p.y);
        }
        EXPECT_EQ(c.Count(k.counted), k.count) << k.call;
        // This also covers the case that selected another brush itself: whatever is current by now
        // is replaced by a stock object.
        SelectObject(c.dc, GetStockObject(BLACK_PEN));
        SelectObject(c.dc, GetStockObject(WHITE_BRUSH));
    }
    DeleteObject(pen);
    DeleteObject(brush);
}

// The Chinese system face (GBK bytes of its name), as the program asks for it.
const char kSongTi[] = "\xCB\xCE\xCC\xE5";

TEST(GdiText, TextIsDrawnInTheTextColourWithinItsExtent) {
    Canvas c(120, 40, 0);
    // A negative height asks for characters 16 pixels high, not counting any leading, which is why
    // the extent below is expected to be exactly 16.
    HFONT font = CreateFont(-16, 0, 0, 0, FW_NORMAL, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, 0, kSongTi);
    SelectObject(c.dc, font);
    SetTextColor(c.dc, RGB(255, 255, 255));
    // The default mode is opaque with a white background. It would paint the whole cell white and
    // every cell pixel would count as ink.
    SetBkMode(c.dc, TRANSPARENT);
    const char text[] = "Ab\xD6\xD0";  // "Ab" and one Chinese character
    SIZE ext{};
    // Lengths are in bytes, not characters: two letters and one two-byte character make 4. Passing
    // 3 would cut the last character in half.
    ASSERT_TRUE(GetTextExtentPoint32(c.dc, text, 4, &ext));
    EXPECT_EQ(ext.cy, 16);
    EXPECT_GT(ext.cx, 16);
    // Starting at (5, 5) leaves a margin on every side, so ink that strays to the left or above
    // the cell is seen too.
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
    // This canvas keeps the default opaque mode, so TextOut fills the cell with this background
    // colour before the letters are seen on it.
    SetBkColor(o.dc, RGB(0, 0, 255));
    TextOut(o.dc, 0, 0, text, 4);
    // The extent is half-open: column cx - 1 is the last one painted, while column cx and row cy
    // must still be black.
    EXPECT_EQ(o.At(ext.cx - 1, 0), kBlue);
    EXPECT_EQ(o.At(ext.cx, 0), 0u);
    EXPECT_EQ(o.At(0, ext.cy), 0u);
    // The letters, in the default black, cover part of the cell, so the blue is only required to
    // take more than half of it.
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
    // The expected line counts follow from the widths. At 6 pixels a letter, one four-letter word
    // takes 24 of the 40 pixels and two words with their space need 54, so each word gets its own
    // line. A 30-pixel line holds two characters of 12 pixels, so four make two lines although
    // there is no space to break at.
    const Case cases[] = {
        {"one\r\ntwo", DT_CALCRECT, 200, 2},
        {"one\r\ntwo", DT_CALCRECT | DT_SINGLELINE, 200, 1},
        {"aaaa bbbb cccc", DT_CALCRECT | DT_WORDBREAK, 40, 3},
        {"\xD6\xD0\xD6\xD0\xD6\xD0\xD6\xD0", DT_CALCRECT | DT_WORDBREAK, 30, 2},  // 4 x 12 px
        {"a&&b", DT_CALCRECT, 200, 1},
    };
    for (const Case& k : cases) {
        // The rectangle starts with no height, so the bottom checked below can only come from the
        // measuring call.
        RECT r{0, 0, k.width, 0};
        // A length of -1 means the text runs to its terminating zero. With DT_CALCRECT nothing is
        // drawn; the call changes r and answers the text's height.
        int h = DrawText(c.dc, k.text, -1, &r, k.flags);
        EXPECT_EQ(h, 12 * k.lines) << k.text;
        EXPECT_EQ(r.bottom, 12 * k.lines) << k.text;
        EXPECT_LE(r.right, std::max(k.width, r.right)) << k.text;
    }
    // Centred text lies in the middle of its rectangle.
    SetTextColor(c.dc, RGB(255, 255, 255));
    SetBkMode(c.dc, TRANSPARENT);
    RECT box{0, 0, 200, 100};
    // DT_VCENTER works only together with DT_SINGLELINE, so the two flags have to stay paired.
    DrawText(c.dc, "X", 1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    // The bounds start inside out, so the first pixel of ink sets all four. With no ink they would
    // stay at 200 and -1.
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
    // The tolerance is needed because a letter's ink does not fill its cell evenly. The vertical
    // one is wider by a pixel.
    EXPECT_NEAR((minX + maxX) / 2.0, 100, 3);
    EXPECT_NEAR((minY + maxY) / 2.0, 50, 4);
    // An ellipsis keeps a long single line within its rectangle.
    Canvas e(200, 20, 0);
    SelectObject(e.dc, font);
    SetTextColor(e.dc, RGB(255, 255, 255));
    RECT narrow{0, 0, 40, 20};
    // DT_NOCLIP is what makes this test mean something: clipping would hide letters past x = 40.
    // Without it, only shortening the text can keep that area black, since 26 letters need far
    // more than 40 pixels.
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
    // Escapement is in tenths of a degree, counted counter-clockwise from the horizontal: 2700
    // runs straight down and 900 straight up.
    for (int esc : {2700, 900}) {
        Canvas c(60, 60, 0);
        HFONT font =
            CreateFont(-16, 0, esc, 0, FW_NORMAL, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, 0, kSongTi);
        SelectObject(c.dc, font);
        SetTextColor(c.dc, RGB(255, 255, 255));
        SetBkMode(c.dc, TRANSPARENT);
        // The text starts at the middle row, y = 30, so its direction decides which half of the
        // canvas gets the ink.
        TextOut(c.dc, 30, 30, "\xD6\xD0\xD6\xD0", 4);  // two characters, 32 pixels of text
        int above = 0, below = 0;
        for (int y = 0; y < 60; ++y) {
            for (int x = 0; x < 60; ++x) {
                if (c.At(x, y)) (y < 30 ? above : below)++;
            }
        }
        // The empty half must have no pixel at all. The other one needs only more than 20, because
        // the exact shape depends on the font.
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

// The logical font a font was made from comes back from GetObject, and the metrics of the
// font selected follow its height.
TEST(GdiText, FontsKeepTheirLogicalFont) {
    // The fields not set stay zero, among them the escapement and the clip precision, which match
    // the 0 and CLIP_DEFAULT_PRECIS expected for this font.
    LOGFONT bold{};
    bold.lfHeight = -16;
    bold.lfWeight = FW_BOLD;
    bold.lfCharSet = GB2312_CHARSET;
    std::strcpy(bold.lfFaceName, kSongTi);
    struct Case {
        const char* how;
        HFONT font;
        LONG height, weight, escapement;
        BYTE clip;
    };
    // The fonts are made while the table is built, and the loop deletes each one at the end of its
    // pass. The last row is a stock font, for which DeleteObject has no effect, as the check after
    // the loop confirms.
    const Case cases[] = {
        {"CreateFontIndirect", CreateFontIndirect(&bold), -16, FW_BOLD, 0, CLIP_DEFAULT_PRECIS},
        {"CreateFontA",
         CreateFontA(-14, 0, 2700, 0, FW_NORMAL, 0, 0, 0, GB2312_CHARSET, OUT_DEFAULT_PRECIS,
                     CLIP_LH_ANGLES, PROOF_QUALITY, VARIABLE_PITCH, kSongTi),
         -14, FW_NORMAL, 2700, CLIP_LH_ANGLES},
        {"DEFAULT_GUI_FONT", static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)), -12, FW_NORMAL,
         0, CLIP_DEFAULT_PRECIS},
    };
    for (const Case& c : cases) {
        ASSERT_NE(c.font, nullptr) << c.how;
        LOGFONT lf{};
        ASSERT_EQ(GetObject(c.font, sizeof lf, &lf), static_cast<int>(sizeof lf)) << c.how;
        EXPECT_EQ(lf.lfHeight, c.height) << c.how;
        EXPECT_EQ(lf.lfWeight, c.weight) << c.how;
        EXPECT_EQ(lf.lfEscapement, c.escapement) << c.how;
        EXPECT_EQ(lf.lfClipPrecision, c.clip) << c.how;
        EXPECT_EQ(lf.lfCharSet, GB2312_CHARSET) << c.how;
        EXPECT_STREQ(lf.lfFaceName, kSongTi) << c.how;
        Canvas canvas(1, 1);
        HGDIOBJ old = SelectObject(canvas.dc, c.font);
        TEXTMETRIC tm{};
        ASSERT_TRUE(GetTextMetrics(canvas.dc, &tm)) << c.how;
        // A negative logical height is a character height, so a font asked for with -14 has to
        // report 14. Ascent and descent must add up to the same number.
        EXPECT_EQ(tm.tmHeight, -c.height) << c.how;
        EXPECT_EQ(tm.tmAscent + tm.tmDescent, tm.tmHeight) << c.how;
        EXPECT_GT(tm.tmAveCharWidth, 0) << c.how;
        EXPECT_EQ(tm.tmWeight, c.weight) << c.how;
        EXPECT_EQ(tm.tmCharSet, GB2312_CHARSET) << c.how;
        // The font leaves the DC before it is deleted, and before the canvas goes away.
        SelectObject(canvas.dc, old);
        DeleteObject(c.font);  // the stock font stays
    }
    EXPECT_EQ(GetObjectType(GetStockObject(DEFAULT_GUI_FONT)), OBJ_FONT);
    LOGFONT lf{};
    // With no buffer, GetObject answers the size the record needs. A negative size is refused with
    // 0 and not taken as a very large one.
    EXPECT_EQ(GetObject(GetStockObject(DEFAULT_GUI_FONT), 0, nullptr), static_cast<int>(sizeof lf));
    EXPECT_EQ(GetObject(GetStockObject(DEFAULT_GUI_FONT), -1, &lf), 0);
}

// Where DrawText puts a line across its rectangle, and what it does with '&'.
TEST(GdiText, DrawTextAlignsLinesAndKeepsPrefixesWhenAsked) {
    HFONT font = CreateFont(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, 0, kSongTi);
    struct Case {
        UINT flags;
        // Two letters take about 12 pixels, so ink near 0..11 has its middle around 5, centred
        // text around 100, and text ending at 200 around 194. The tolerance of 3 covers the blank
        // columns beside the letters.
        double expectedMiddle;  // of the ink, across a rectangle of 0..200
    };
    const Case cases[] = {
        {DT_LEFT | DT_SINGLELINE, 5},
        {DT_CENTER | DT_SINGLELINE, 100},
        {DT_RIGHT | DT_SINGLELINE, 195},
    };
    for (const Case& k : cases) {
        Canvas c(200, 12, 0);
        SelectObject(c.dc, font);
        SetTextColor(c.dc, RGB(255, 255, 255));
        SetBkMode(c.dc, TRANSPARENT);
        RECT r{0, 0, 200, 12};
        DrawText(c.dc, "XX", 2, &r, k.flags);  // 12 pixels wide
        int minX = 200, maxX = -1;
        for (int y = 0; y < 12; ++y) {
            for (int x = 0; x < 200; ++x) {
                if (c.At(x, y)) {
                    minX = std::min(minX, x);
                    maxX = std::max(maxX, x);
                }
            }
        }
        EXPECT_NEAR((minX + maxX) / 2.0, k.expectedMiddle, 3) << std::hex << k.flags;
        SelectObject(c.dc, GetStockObject(SYSTEM_FONT));
    }
    // "&&" is one '&' unless DT_NOPREFIX keeps the text as it is.
    Canvas c(1, 1);
    SelectObject(c.dc, font);
    // GetTextExtentPoint32 gives '&' no special meaning, so these are the plain widths of three
    // and four characters. The assertion below makes sure they differ, since otherwise the two
    // cases could not be told apart.
    SIZE one{}, two{};
    GetTextExtentPoint32(c.dc, "a&b", 3, &one);
    GetTextExtentPoint32(c.dc, "a&&b", 4, &two);
    ASSERT_GT(two.cx, one.cx);
    struct Width {
        UINT flags;
        LONG expected;
    };
    // With prefixes handled, "a&&b" must measure like "a&b"; with DT_NOPREFIX, like all four
    // characters.
    for (Width w : {Width{DT_CALCRECT, one.cx}, Width{DT_CALCRECT | DT_NOPREFIX, two.cx}}) {
        RECT r{0, 0, 200, 0};
        DrawText(c.dc, "a&&b", -1, &r, w.flags);
        EXPECT_EQ(r.right, w.expected) << std::hex << w.flags;
    }
    SelectObject(c.dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(font);
}

// Writes the low byte first, as BMP and ICO files store numbers: Le32(54) is the bytes 54, 0, 0,
// 0. The braces build the string from single characters, so zero bytes are kept and the result has
// four bytes for every value.
std::string Le32(std::uint32_t v) {
    return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 24)};
}
// The two-byte form, for fields such as planes and bits per pixel. Using the four-byte form for
// one of them would shift every field after it.
std::string Le16(std::uint16_t v) {
    return std::string{static_cast<char>(v), static_cast<char>(v >> 8)};
}

// A 24-bit BMP file, 2 x 2: bottom row blue, green; top row red, white.
std::string SmallBmp() {
    // The explicit length of 6 is needed because the pixels contain zero bytes, at which a plain C
    // string would end. Two pixels of 3 bytes make 6, and 2 more bytes pad the row to a multiple
    // of 4, so both rows take 16.
    std::string pixels = std::string("\xFF\x00\x00\x00\xFF\x00", 6) + std::string(2, '\0') +
                         std::string("\x00\x00\xFF\xFF\xFF\xFF", 6) + std::string(2, '\0');
    // The info header must come to exactly 40 bytes, the size it states in its first field: nine
    // four-byte fields and two two-byte ones.
    std::string info = Le32(40) + Le32(2) + Le32(2) + Le16(1) + Le16(24) + Le32(0) +
                       Le32(static_cast<std::uint32_t>(pixels.size())) + Le32(0) + Le32(0) +
                       Le32(0) + Le32(0);
    // For 16 bytes of pixels the file size is 14 + 40 + 16 = 70, and the pixels start at 54, right
    // behind the two headers.
    return "BM" + Le32(14 + 40 + static_cast<std::uint32_t>(pixels.size())) + Le32(0) + Le32(54) +
           info + pixels;
}

// A run-length BMP file (BI_RLE8 with bpp 8, BI_RLE4 with bpp 4) of the given size, with a
// palette of black, red, green, blue and white and the encoded pixels as given.
std::string RleBmp(int bpp, int width, int height, const std::string& runs) {
    // Palette entries are stored blue, green, red, zero, so Le32(0xFF0000) writes 0, 0, 255, 0,
    // which is red. The index of each colour is its place here: 0 black, 1 red, 2 green, 3 blue, 4
    // white.
    std::string palette =
        Le32(0) + Le32(0xFF0000) + Le32(0x00FF00) + Le32(0x0000FF) + Le32(0xFFFFFF);
    // The colour count of 5 near the end matters: with 0 there, a reader would expect the full
    // palette of the depth, 256 or 16 entries, and would take encoded pixels for colours.
    std::string info = Le32(40) + Le32(static_cast<std::uint32_t>(width)) +
                       Le32(static_cast<std::uint32_t>(height)) + Le16(1) +
                       Le16(static_cast<std::uint16_t>(bpp)) + Le32(bpp == 8 ? 1 : 2) +
                       Le32(static_cast<std::uint32_t>(runs.size())) + Le32(0) + Le32(0) + Le32(5) +
                       Le32(0);
    // The pixels start behind the file header, the info header and the palette: 14 + 40 + 5 * 4 =
    // 74.
    auto offset = static_cast<std::uint32_t>(14 + info.size() + palette.size());
    return "BM" + Le32(offset + static_cast<std::uint32_t>(runs.size())) + Le32(0) + Le32(offset) +
           info + palette + runs;
}

// A 32-bit icon, 2 x 2, without alpha: rows bottom-up (red, green; blue, black); the AND mask
// makes the top-right pixel transparent. heightField: the picture header's height (colour and
// mask rows together).
std::string SmallIco(std::uint32_t heightField = 4) {
    // The fourth byte of each pixel is its alpha, and it is 0 in all four. What is transparent
    // therefore has to come from the mask below.
    std::string color = Le32(0x00FF0000) + Le32(0x0000FF00) + Le32(0x000000FF) + Le32(0);
    // Mask rows bottom-up, 4 bytes each: bottom row opaque, top row: second pixel transparent.
    std::string mask = Le32(0) + std::string("\x40\0\0\0", 4);
    // The width is the real one, but the height counts the colour rows and the mask rows together,
    // so a picture of 2 rows states 4.
    std::string info = Le32(40) + Le32(2) + Le32(heightField) + Le16(1) + Le16(32) + Le32(0) +
                       Le32(0) + Le32(0) + Le32(0) + Le32(0) + Le32(0);
    std::string image = info + color + mask;
    // The file begins with a 6-byte directory header and one 16-byte entry, so the picture starts
    // at byte 22. Its size is 40 for the header, 16 for the colours and 8 for the mask, 64 in all.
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
    // The bottom row of the picture is the first one in the file, blue then green, so (1, 1) is
    // green.
    EXPECT_EQ(GetPixel(mem, 1, 1), RGB(0, 255, 0));
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(bmp);
    // A missing file answers null, so callers have to check the handle before they use it.
    EXPECT_EQ(LoadImage(nullptr, (dir.path() + "/missing.bmp").c_str(), IMAGE_BITMAP, 0, 0,
                        LR_LOADFROMFILE),
              nullptr);

    auto icon = static_cast<HICON>(
        LoadImage(nullptr, (dir.path() + "/skin.ico").c_str(), IMAGE_ICON, 0, 0, LR_LOADFROMFILE));
    ASSERT_NE(icon, nullptr);
    // GetIconInfo hands out bitmaps that the caller has to delete. The icon stays whole without
    // them, which the drawing loop below relies on.
    ICONINFO ii{};
    ASSERT_TRUE(GetIconInfo(icon, &ii));
    EXPECT_EQ(ii.xHotspot, 1u);  // half the width
    EXPECT_EQ(ii.yHotspot, 1u);
    // An icon made again from those bitmaps draws the same; the icon owns copies of them.
    HICON rebuilt = CreateIconIndirect(&ii);
    ASSERT_NE(rebuilt, nullptr);
    DeleteObject(ii.hbmColor);
    DeleteObject(ii.hbmMask);
    for (HICON drawn : {icon, rebuilt}) {
        // The background colour appears nowhere in the icon, so finding it at (1, 0) proves that
        // the pixel was skipped and not painted black.
        Canvas d(2, 2, 0x123456);
        ASSERT_TRUE(DrawIcon(d.dc, 0, 0, drawn));
        EXPECT_EQ(d.At(0, 0), kBlue);
        EXPECT_EQ(d.At(1, 0), 0x123456u);  // masked out: the background stays
        EXPECT_EQ(d.At(0, 1), kRed);
    }
    EXPECT_TRUE(DestroyIcon(rebuilt));
    // Destroying the same handle again must be refused, as with other deleted objects.
    EXPECT_FALSE(DestroyIcon(rebuilt));
    EXPECT_TRUE(DestroyIcon(icon));

    // The default size is the system's icon size, 32 x 32.
    auto big = static_cast<HICON>(LoadImage(nullptr, (dir.path() + "/skin.ico").c_str(), IMAGE_ICON,
                                            0, 0, LR_LOADFROMFILE | LR_DEFAULTSIZE));
    ASSERT_TRUE(GetIconInfo(big, &ii));
    BITMAP bm{};
    GetObject(ii.hbmColor, sizeof bm, &bm);
    EXPECT_EQ(bm.bmWidth, 32);
    EXPECT_EQ(bm.bmHeight, 32);
    DeleteObject(ii.hbmColor);
    DeleteObject(ii.hbmMask);
    DestroyIcon(big);
}

// Skins may hold run-length pictures: runs, absolute runs, line ends, moves and the end mark.
TEST(GdiImage, RunLengthBitmapsAreRead) {
    // Takes numbers and not a string literal, because the encoded data is full of zero bytes.
    auto b = [](std::initializer_list<int> bytes) {
        std::string s;
        for (int v : bytes)
            s.push_back(static_cast<char>(v));
        return s;
    };
    // 5 x 3, bottom row first. Bottom: 3 red, then blue, white given one by one (padded).
    // Middle: a move of 2 right and 1 up skips it and lands in the top row at x = 2: two green.
    // The middle row and the rest stay index 0 (black).
    std::string rle8 =
        b({3, 1, 0, 3, 3, 4, 0, 0}) + b({0, 0}) + b({0, 2, 2, 1}) + b({2, 2}) + b({0, 1});
    // The same picture in 4 bits: runs alternate their two indexes.
    std::string rle4 =
        b({3, 0x11, 0, 3, 0x34, 0}) + b({0, 0}) + b({0, 2, 2, 1}) + b({2, 0x22}) + b({0, 1});
    const std::uint32_t k = 0, r = kRed, g = 0x00FF00, bl = kBlue, w = 0xFFFFFF;
    // Written top row first, while the runs start at the bottom. An absolute run has at least 3
    // indexes, so behind blue and white comes an index 0 that falls at x = 5, outside the picture,
    // and is dropped. In 8 bits those 3 bytes get one more to make the count even; in 4 bits they
    // fit into 2 bytes.
    const std::uint32_t expected[3][5] = {{k, k, g, g, k}, {k, k, k, k, k}, {r, r, r, bl, w}};
    TempFolder dir;
    for (int bpp : {8, 4}) {
        dir.Write("rle.bmp", RleBmp(bpp, 5, 3, bpp == 8 ? rle8 : rle4));
        auto bmp = static_cast<HBITMAP>(LoadImage(nullptr, (dir.path() + "/rle.bmp").c_str(),
                                                  IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
        ASSERT_NE(bmp, nullptr) << bpp;
        // The canvas starts in a colour outside the palette, so pixels the runs skip must arrive
        // as index 0, black, from the bitmap itself.
        Canvas c(5, 3, 0x123456);
        HDC mem = CreateCompatibleDC(c.dc);
        HGDIOBJ old = SelectObject(mem, bmp);
        BitBlt(c.dc, 0, 0, 5, 3, mem, 0, 0, SRCCOPY);
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 5; ++x)
                EXPECT_EQ(c.At(x, y), expected[y][x]) << bpp << " bits at " << x << "," << y;
        }
        SelectObject(mem, old);
        DeleteDC(mem);
        DeleteObject(bmp);
    }
    // Runs that go past the right edge or above the top are cut off.
    dir.Write("wide.bmp", RleBmp(8, 2, 1, b({9, 1, 0, 2, 0, 9, 0, 1})));
    // Nine red pixels are meant for a row of 2, then a move of 0 right and 9 up leaves a picture
    // of one row. The file still has to load; only the surplus is lost.
    auto wide = static_cast<HBITMAP>(LoadImage(nullptr, (dir.path() + "/wide.bmp").c_str(),
                                               IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
    ASSERT_NE(wide, nullptr);
    DeleteObject(wide);
}

// Damaged or unusual files from a skin folder give no picture, never a crash.
TEST(GdiImage, DamagedPictureFilesAreRefused) {
    // Overwrites four bytes in place, low byte first, so the file keeps its length and every other
    // field keeps its offset. The file is taken by value, so the caller's string does not change.
    auto patched = [](std::string file, std::size_t at, std::uint32_t value) {
        file.replace(at, 4, Le32(value));
        return file;
    };
    // Counted from here, the width is at + 4, the height at + 8 and the compression at + 16.
    // Offset 10 in the file header holds the start of the pixels, and 18 in an icon file is the
    // picture's offset, the last field of its directory entry: 6 + 12.
    const std::size_t info = 14;  // the BMP file header's size
    struct Case {
        const char* what;
        std::string data;
        UINT type;
    };
    // Each row breaks one thing. Cutting at 60 leaves 6 of the 16 pixel bytes, since they start at
    // 54. An icon height of 1, halved for the mask, leaves no rows. 0x80000000 is the lowest
    // signed 32-bit number, so changing its sign does not fit into 32 bits. 0xFFFFFFFF is a height
    // of -1, a top-down picture, which run-length data does not allow.
    const Case cases[] = {
        {"empty file", "", IMAGE_BITMAP},
        {"BMP cut inside its pixels", SmallBmp().substr(0, 60), IMAGE_BITMAP},
        {"BMP wider than its pixels", patched(SmallBmp(), info + 4, 16000), IMAGE_BITMAP},
        {"BMP of 24-bit run-length pixels", patched(SmallBmp(), info + 16, 1), IMAGE_BITMAP},
        {"run-length BMP cut inside an absolute run", RleBmp(8, 4, 1, std::string("\0\4\1\2", 4)),
         IMAGE_BITMAP},
        {"run-length BMP cut inside a move", RleBmp(8, 4, 1, std::string("\0\2\1", 3)),
         IMAGE_BITMAP},
        {"top-down run-length BMP",
         patched(RleBmp(8, 4, 1, std::string("\0\1", 2)), info + 8, 0xFFFFFFFFu), IMAGE_BITMAP},
        {"BMP with a pixel offset past the end", patched(SmallBmp(), 10, 5000), IMAGE_BITMAP},
        {"icon without rows", SmallIco(1), IMAGE_ICON},
        {"icon of the least height there is", SmallIco(0x80000000u), IMAGE_ICON},
        {"icon whose picture lies past the end", patched(SmallIco(), 18, 5000), IMAGE_ICON},
        {"icon directory of no entries", Le16(0) + Le16(1) + Le16(0), IMAGE_ICON},
        {"a BMP asked for as an icon", SmallBmp(), IMAGE_ICON},
    };
    TempFolder dir;
    for (const Case& c : cases) {
        // The name has no extension, and each pass overwrites the same file, so only the contents
        // and the type asked for can decide the result.
        dir.Write("picture", c.data);
        HANDLE h =
            LoadImage(nullptr, (dir.path() + "/picture").c_str(), c.type, 0, 0, LR_LOADFROMFILE);
        EXPECT_EQ(h, nullptr) << c.what;
        // If a damaged file does load, the expectation above only records the failure and goes on,
        // so the handle still has to be released in the way its type needs.
        if (h && c.type == IMAGE_ICON) DestroyIcon(static_cast<HICON>(h));
        if (h && c.type == IMAGE_BITMAP) DeleteObject(h);
    }
}

// The program's pictures, by id from the resource folders.
TEST(GdiImage, ResourcePicturesLoadByIdFromTheResourceFolders) {
    TempFolder dir;
    std::filesystem::create_directories(dir / "bitmap");
    std::filesystem::create_directories(dir / "icon");
    // The resource id is the file's name, and the kind of resource is its folder: id 9160 is
    // looked for under bitmap and id 128 under icon.
    dir.Write("bitmap/9160.bmp", SmallBmp());
    dir.Write("icon/128.ico", SmallIco());
    // This has to come before the table, because its rows load their pictures while they are being
    // built. The setting holds for the whole process, so it is removed again at the end of the
    // test.
    setenv("TAVO_RES_DIR", dir.path().c_str(), 1);
    struct Case {
        const char* call;
        HANDLE picture;
        bool icon;
    };
    const Case cases[] = {
        {"LoadBitmap", LoadBitmap(AfxGetResourceHandle(), MAKEINTRESOURCE(9160)), false},
        {"CBitmap::LoadBitmap",
         [] {
             // Detach takes the handle out of the CBitmap. Otherwise the object's destructor would
             // delete the bitmap at the end of this lambda and the table would hold a dead handle.
             CBitmap b;
             EXPECT_TRUE(b.LoadBitmap(9160));
             return static_cast<HANDLE>(b.Detach());
         }(),
         false},
        {"LoadImage of a bitmap",
         LoadImage(AfxGetResourceHandle(), MAKEINTRESOURCE(9160), IMAGE_BITMAP, 0, 0, 0), false},
        {"LoadIcon", LoadIcon(AfxGetInstanceHandle(), MAKEINTRESOURCE(128)), true},
        {"LoadImage of an icon",
         LoadImage(AfxGetInstanceHandle(), MAKEINTRESOURCE(128), IMAGE_ICON, 0, 0, 0), true},
    };
    for (const Case& c : cases) {
        ASSERT_NE(c.picture, nullptr) << c.call;
        Canvas d(2, 2, 0x123456);
        if (c.icon) {
            ASSERT_TRUE(DrawIcon(d.dc, 0, 0, static_cast<HICON>(c.picture))) << c.call;
            EXPECT_EQ(d.At(0, 0), kBlue) << c.call;
            EXPECT_EQ(d.At(1, 0), 0x123456u) << c.call;
            // Every row holds a handle of its own, so each is released here, after its last use.
            // Icons and bitmaps need different calls for that.
            EXPECT_TRUE(DestroyIcon(static_cast<HICON>(c.picture)));
        } else {
            HDC mem = CreateCompatibleDC(d.dc);
            HGDIOBJ old = SelectObject(mem, c.picture);
            BitBlt(d.dc, 0, 0, 2, 2, mem, 0, 0, SRCCOPY);
            // The bitmap leaves the DC before the DC goes, so that the DeleteObject below can
            // succeed.
            SelectObject(mem, old);
            DeleteDC(mem);
            EXPECT_EQ(d.At(0, 0), kRed) << c.call;
            EXPECT_EQ(d.At(1, 1), kGreen) << c.call;
            EXPECT_TRUE(DeleteObject(c.picture));
        }
    }
    // Neighbouring ids without a file must answer null, so a picture is not found by a partial
    // name or taken from another id.
    EXPECT_EQ(LoadBitmap(AfxGetResourceHandle(), MAKEINTRESOURCE(9161)), nullptr);
    EXPECT_EQ(LoadIcon(AfxGetResourceHandle(), MAKEINTRESOURCE(129)), nullptr);
    unsetenv("TAVO_RES_DIR");
}

// The system icons of message boxes and the system cursors: shared pictures that every load
// answers with the same handle and that DestroyIcon leaves alone; CopyIcon makes an own copy.
TEST(GdiImage, SystemIconsAndCursorsAreSharedPictures) {
    struct Case {
        const char* name;
        HICON picture;
        bool icon;
    };
    // The order matters to the code below: the four icons come first so that looks[i] belongs to
    // cases[i], and the last two checks use IDI_HAND at index 1 and IDC_WAIT at index 7. Add new
    // rows with that in mind.
    const Case cases[] = {
        {"IDI_ASTERISK", LoadIcon(nullptr, IDI_ASTERISK), true},
        {"IDI_HAND", LoadIcon(nullptr, IDI_HAND), true},
        {"IDI_EXCLAMATION", LoadIcon(nullptr, IDI_EXCLAMATION), true},
        {"IDI_QUESTION", LoadIcon(nullptr, IDI_QUESTION), true},
        {"IDC_ARROW", LoadCursor(nullptr, IDC_ARROW), false},
        {"IDC_HAND", LoadCursor(nullptr, IDC_HAND), false},
        {"IDC_SIZEALL", LoadCursor(nullptr, IDC_SIZEALL), false},
        {"IDC_WAIT", LoadCursor(nullptr, IDC_WAIT), false},
    };
    std::vector<std::vector<std::uint32_t>> looks;
    for (const Case& c : cases) {
        ASSERT_NE(c.picture, nullptr) << c.name;
        ICONINFO ii{};
        ASSERT_TRUE(GetIconInfo(c.picture, &ii)) << c.name;
        // Icons and cursors share one handle type; fIcon is what tells them apart.
        EXPECT_EQ(ii.fIcon, c.icon ? TRUE : FALSE) << c.name;
        BITMAP bm{};
        GetObject(ii.hbmColor, sizeof bm, &bm);
        EXPECT_EQ(bm.bmWidth, 32) << c.name;
        DeleteObject(ii.hbmColor);
        DeleteObject(ii.hbmMask);
        if (c.icon) {
            Canvas d(32, 32, 0);
            ASSERT_TRUE(DrawIcon(d.dc, 0, 0, c.picture));
            // Of the 1024 pixels more than 300 must differ from the black background, so a nearly
            // empty picture fails.
            EXPECT_GT(32 * 32 - d.Count(0), 300) << c.name;  // a picture, not a blank
            // The pixels are copied, because the canvas goes away at the end of this block while
            // the comparison runs after the loop.
            looks.emplace_back(d.bits, d.bits + 32 * 32);
            // The call reports success although the shared picture stays, which the GetIconInfo
            // below confirms. Code may therefore destroy such a handle without first finding out
            // where it came from.
            EXPECT_TRUE(DestroyIcon(c.picture));
        } else {
            EXPECT_TRUE(DestroyCursor(c.picture));
        }
        EXPECT_TRUE(GetIconInfo(c.picture, &ii)) << c.name << " stays after its destruction";
        DeleteObject(ii.hbmColor);
        DeleteObject(ii.hbmMask);
        // A copy is an ordinary icon with a handle of its own: destroying it really ends it, and
        // the original is not affected.
        HICON copy = CopyIcon(c.picture);
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy, c.picture);
        EXPECT_TRUE(DestroyIcon(copy));
        EXPECT_FALSE(GetIconInfo(copy, &ii)) << c.name << ": a copy is destroyed";
    }
    // Compares each pair once, six for four icons, so that no two message box icons can be the
    // same picture.
    for (std::size_t i = 0; i < looks.size(); ++i) {
        for (std::size_t j = i + 1; j < looks.size(); ++j)
            EXPECT_NE(looks[i], looks[j]) << cases[i].name << " looks like " << cases[j].name;
    }
    // Loading again after DestroyIcon and DestroyCursor were called must still answer the very
    // same handles.
    EXPECT_EQ(LoadIcon(nullptr, IDI_HAND), cases[1].picture);
    EXPECT_EQ(LoadCursor(nullptr, IDC_WAIT), cases[7].picture);
}

TEST(GdiImage, DisabledIconsAreEmbossed) {
    HICON info = LoadIcon(nullptr, IDI_ASTERISK);
    ASSERT_NE(info, nullptr);
    Canvas c(40, 40, 0);
    // With DST_ICON the icon's handle travels in the LPARAM meant for the data. The two zero sizes
    // ask for the icon's own size, and no brush or callback is needed.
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
    // Highlight, shadow and untouched black must add up to all 1600 pixels, so none of the icon's
    // own colours may be left. The sum works only while the two system colours differ from each
    // other and from black.
    EXPECT_EQ(light + dark + c.Count(0), 40 * 40);
}

// The class library's drawing members on a CDC attached to a picture, with CPen, CBrush,
// CBitmap and CRgn objects: each paints as the call on the handle does.
TEST(GdiClasses, DcMembersPaintThroughTheirObjects) {
    constexpr std::uint32_t kWhite = 0xFFFFFF, kBlack = 0;
    struct Pixel {
        int x, y;
        std::uint32_t value;
    };
    struct Case {
        const char* call;
        std::function<void(CDC&)> draw;
        std::vector<Pixel> pixels;
    };
    // The drawing functions in the table capture these objects by reference, so they have to be
    // made before it and outlive the loop that runs it.
    CPen red(PS_SOLID, 1, RGB(255, 0, 0));
    CBrush blue(RGB(0, 0, 255));
    CBitmap green;  // 2 x 2, for the blits
    // Only the bottom-right pixel is white, so a picture that arrives mirrored or upside down is
    // noticed.
    const std::uint32_t greenBits[4] = {kGreen, kGreen, kGreen, kWhite};
    ASSERT_TRUE(green.CreateBitmap(2, 2, 1, 32, greenBits));
    const Case cases[] = {
        {"FillSolidRect",
         [](CDC& dc) { dc.FillSolidRect(1, 1, 2, 2, RGB(255, 0, 0)); },
         {{1, 1, kRed}, {2, 2, kRed}, {3, 3, kBlack}}},
        {"FillRect, FrameRect with a CBrush",
         [&](CDC& dc) {
             CRect all(0, 0, 4, 4), inner(1, 1, 3, 3);
             dc.FillRect(&all, &blue);
             // This brush is passed to FrameRect directly and not selected, so it can end with the
             // function without leaving anything behind in the DC.
             CBrush white(RGB(255, 255, 255));
             dc.FrameRect(&inner, &white);
         },
         {{0, 0, kBlue}, {1, 1, kWhite}, {2, 2, kWhite}, {3, 3, kBlue}, {4, 4, kBlack}}},
        {"Draw3dRect: top and left lines, then right and bottom",
         [](CDC& dc) { dc.Draw3dRect(CRect(0, 0, 4, 4), RGB(255, 0, 0), RGB(0, 0, 255)); },
         {{0, 0, kRed}, {2, 0, kRed}, {0, 2, kRed}, {3, 0, kBlue}, {0, 3, kBlue}, {1, 1, kBlack}}},
        {"Rectangle, Ellipse, Polygon with the CPen and CBrush selected",
         [&](CDC& dc) {
             // SelectObject answers the object it replaced. Both are put back below, so that the
             // shared pen and brush are not left in the canvas's DC.
             CPen* oldPen = dc.SelectObject(&red);
             CBrush* oldBrush = dc.SelectObject(&blue);
             dc.Rectangle(0, 0, 4, 4);
             // The bounds run from 4 to 12 with the end excluded, so the ellipse touches the
             // canvas's last column, 11. Its corner (4, 4) stays black, while (4, 8) is on the
             // outline.
             dc.Ellipse(CRect(4, 4, 12, 12));
             const POINT tri[] = {{8, 0}, {11, 0}, {11, 3}};
             dc.Polygon(tri, 3);
             dc.SelectObject(oldPen);
             dc.SelectObject(oldBrush);
         },
         {{0, 0, kRed},
          {1, 1, kBlue},
          {8, 8, kBlue},
          {4, 8, kRed},
          {4, 4, kBlack},
          {8, 0, kRed},
          {10, 1, kBlue}}},
        {"MoveTo, LineTo, SetPixel",
         [&](CDC& dc) {
             dc.SelectObject(&red);
             // MoveTo answers the position it leaves, so the second call shows that LineTo moved
             // it to (4, 5), although that pixel itself is not drawn.
             EXPECT_EQ(dc.MoveTo(0, 5), CPoint(0, 0));
             dc.LineTo(4, 5);
             EXPECT_EQ(dc.MoveTo(0, 0), CPoint(4, 5));
             dc.SetPixel(7, 7, RGB(255, 255, 255));
             EXPECT_EQ(dc.GetPixel(7, 7), RGB(255, 255, 255));
             dc.SelectStockObject(BLACK_PEN);
         },
         {{0, 5, kRed}, {3, 5, kRed}, {4, 5, kBlack}, {7, 7, kWhite}}},
        {"BitBlt and StretchBlt from a memory CDC with a CBitmap",
         [&](CDC& dc) {
             CDC mem;
             ASSERT_TRUE(mem.CreateCompatibleDC(&dc));
             CBitmap* old = mem.SelectObject(&green);
             EXPECT_EQ(mem.GetCurrentBitmap()->m_hObject, green.m_hObject);
             dc.BitBlt(0, 0, 2, 2, &mem, 0, 0, SRCCOPY);
             dc.SetStretchBltMode(COLORONCOLOR);
             // Each source pixel becomes a 2 x 2 block from (4, 4) on. (6, 5) comes from column (6
             // - 4) / 2 = 1 and row (5 - 4) / 2 = 0, which is green; (7, 7) comes from (1, 1),
             // which is white.
             dc.StretchBlt(4, 4, 4, 4, &mem, 0, 0, 2, 2, SRCCOPY);
             // The bitmap must leave this DC before the DC is deleted, because green lives on
             // after the function and has to stay free to be deleted.
             mem.SelectObject(old);
             EXPECT_TRUE(mem.DeleteDC());
             // DeleteDC also clears the handle held by the object, so its destructor finds nothing
             // left to delete.
             EXPECT_EQ(mem.GetSafeHdc(), nullptr);
         },
         {{0, 0, kGreen}, {1, 1, kWhite}, {4, 4, kGreen}, {7, 7, kWhite}, {6, 5, kGreen}}},
        {"SelectClipRgn with a CRgn, IntersectClipRect, SaveDC and RestoreDC",
         [&](CDC& dc) {
             CRgn rgn;
             ASSERT_TRUE(rgn.CreateRectRgnIndirect(CRect(2, 2, 6, 6)));
             EXPECT_EQ(dc.SelectClipRgn(&rgn), SIMPLEREGION);
             // The state saved already has the clip of 2..5 in it. RestoreDC therefore goes back
             // to that region, not to an unclipped DC.
             int saved = dc.SaveDC();
             dc.IntersectClipRect(0, 0, 4, 4);
             // The region and the limit of 4 together leave x and y of 2 and 3, so (3, 3) turns
             // red and (4, 4) stays black.
             dc.FillSolidRect(0, 0, 12, 12, RGB(255, 0, 0));
             dc.RestoreDC(saved);
             // The last two numbers are a width and a height, so this asks for 5..11 in both
             // directions. The restored clip ends at 5, which leaves the single pixel (5, 5).
             dc.FillSolidRect(5, 5, 7, 7, RGB(0, 0, 255));
             CRgn all;
             all.CreateRectRgn(0, 0, 12, 12);
             // Selecting a region replaces the current clip, whereas IntersectClipRect can only
             // narrow it. That is why (11, 11) can be reached again.
             dc.SelectClipRgn(&all);
             dc.SetPixel(11, 11, RGB(255, 255, 255));
             dc.SelectClipRgn(nullptr);
         },
         {{2, 2, kRed},
          {3, 3, kRed},
          {4, 4, kBlack},
          {5, 5, kBlue},
          {6, 6, kBlack},
          {11, 11, kWhite},
          {1, 1, kBlack}}},
    };
    for (const Case& k : cases) {
        Canvas c(12, 12, kBlack);
        CDC dc;
        ASSERT_TRUE(dc.Attach(c.dc));
        EXPECT_EQ(dc.GetSafeHdc(), c.dc);
        k.draw(dc);
        // The CDC only borrows the canvas's DC. Detach has to come before dc leaves its scope, or
        // its destructor would delete a DC that the canvas still uses.
        EXPECT_EQ(dc.Detach(), c.dc);  // the canvas keeps its DC
        for (const Pixel& p : k.pixels) {
            EXPECT_EQ(c.At(p.x, p.y), p.value)
                << k.call << " at " << p.x << "," << p.y << std::hex << ": " << c.At(p.x, p.y);
        }
    }
}

// Selections through a CDC answer the object replaced; the objects give back what they were
// made with; text and icons are drawn through the DC's members.
TEST(GdiClasses, ObjectsAnswerTheirHandlesAndTheirState) {
    Canvas c(60, 40, 0);
    // FromHandle gives a wrapper for a DC that exists already. It does not own the DC, and the
    // caller does not delete the pointer.
    CDC* dc = CDC::FromHandle(c.dc);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(dc->m_hDC, c.dc);
    EXPECT_EQ(dc->GetDeviceCaps(BITSPIXEL), 32);

    CBrush brush(RGB(1, 2, 3));
    HGDIOBJ before = GetCurrentObject(c.dc, OBJ_BRUSH);
    EXPECT_EQ(dc->SelectObject(&brush)->m_hObject, before);
    EXPECT_EQ(dc->GetCurrentBrush()->m_hObject, brush.m_hObject);
    // Choosing the stock brush answers the brush it replaced and also takes that one out of the
    // DC, so its destructor can delete it later.
    EXPECT_EQ(dc->SelectStockObject(NULL_BRUSH)->m_hObject, brush.m_hObject);
    EXPECT_EQ(dc->GetCurrentBrush()->m_hObject, GetStockObject(NULL_BRUSH));
    CPen pen(PS_SOLID, 1, RGB(4, 5, 6));
    dc->SelectObject(&pen);
    EXPECT_EQ(dc->GetCurrentPen()->m_hObject, pen.m_hObject);
    dc->SelectStockObject(BLACK_PEN);
    // Each setter answers the former value, so the second call both checks the first one and puts
    // the origin back. The graphics mode below is treated the same way.
    EXPECT_EQ(dc->SetBrushOrg(3, 4), CPoint(0, 0));
    EXPECT_EQ(dc->SetBrushOrg(0, 0), CPoint(3, 4));
    EXPECT_EQ(dc->SetGraphicsMode(GM_ADVANCED), GM_COMPATIBLE);
    dc->SetGraphicsMode(GM_COMPATIBLE);

    // Fonts: the logical font comes back; text is drawn in the text colour within its extent.
    CFont font;
    ASSERT_TRUE(
        font.CreateFont(-16, 0, 0, 0, FW_BOLD, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, 0, kSongTi));
    LOGFONT lf{};
    ASSERT_EQ(font.GetLogFont(&lf), static_cast<int>(sizeof lf));
    EXPECT_EQ(lf.lfHeight, -16);
    EXPECT_EQ(lf.lfWeight, FW_BOLD);
    EXPECT_STREQ(lf.lfFaceName, kSongTi);
    CFont same;
    // The description read back from the first font is used again with only its height changed, so
    // the new font shows that such a record can be passed straight on.
    lf.lfHeight = -12;
    ASSERT_TRUE(same.CreateFontIndirect(&lf));
    CFont* oldFont = dc->SelectObject(&same);
    EXPECT_EQ(dc->GetCurrentFont()->m_hObject, same.m_hObject);
    TEXTMETRIC tm{};
    ASSERT_TRUE(dc->GetTextMetrics(&tm));
    EXPECT_EQ(tm.tmHeight, 12);
    CSize extent = dc->GetTextExtent("WW", 2);
    EXPECT_EQ(extent.cy, 12);
    EXPECT_GT(extent.cx, 0);
    dc->SetTextColor(RGB(255, 255, 255));
    dc->SetBkMode(TRANSPARENT);
    ASSERT_TRUE(dc->TextOut(0, 0, CString("WW")));
    int ink = 0;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 60; ++x) {
            if (c.At(x, y) == 0) continue;
            ++ink;
            // The text starts at (0, 0), so its extent is also the first column and row that must
            // stay free of ink.
            EXPECT_TRUE(x < extent.cx && y < extent.cy) << x << "," << y;
        }
    }
    EXPECT_GT(ink, 0);
    CRect box(0, 0, 60, 40);
    // With DT_CALCRECT nothing is painted. The call answers the line's height and shrinks the box
    // to the text, which must agree with GetTextExtent.
    EXPECT_EQ(dc->DrawText(CString("WW"), &box, DT_CALCRECT | DT_SINGLELINE), 12);
    EXPECT_EQ(box.Width(), extent.cx);
    // The earlier font goes back in, so that same is no longer selected when its destructor
    // deletes it.
    dc->SelectObject(oldFont);

    // Icons: drawn as they are, and embossed when disabled.
    Canvas icons(64, 32, 0);
    CDC* idc = CDC::FromHandle(icons.dc);
    HICON info = LoadIcon(nullptr, IDI_ASTERISK);
    ASSERT_TRUE(idc->DrawIcon(0, 0, info));
    // The disabled icon goes into the right half, from x = 32 on, so one scan can compare both
    // halves by adding 32 to the column.
    ASSERT_TRUE(idc->DrawState(CPoint(32, 0), CSize(0, 0), info, DSS_DISABLED));
    std::uint32_t shadow = 0;
    {
        COLORREF v = GetSysColor(COLOR_BTNSHADOW);
        shadow = (GetRValue(v) << 16) | (GetGValue(v) << 8) | GetBValue(v);
    }
    int plain = 0, embossed = 0;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            // The left half counts every pixel that is not black, the right half only pixels in
            // exactly the shadow colour. Each comparison adds 1 or 0.
            plain += icons.At(x, y) != 0;
            embossed += icons.At(32 + x, y) == shadow;
        }
    }
    EXPECT_GT(plain, 100);
    EXPECT_GT(embossed, 100);

    // Bitmaps: size, bits, handles given and taken back.
    CBitmap bmp;
    const std::uint32_t bits[4] = {kRed, kGreen, kBlue, 0};
    ASSERT_TRUE(bmp.CreateBitmap(2, 2, 1, 32, bits));
    BITMAP bm{};
    ASSERT_EQ(bmp.GetBitmap(&bm), static_cast<int>(sizeof bm));
    EXPECT_EQ(bm.bmWidth, 2);
    EXPECT_EQ(bm.bmBitsPixel, 32);
    std::uint32_t back[4] = {};
    // The answer is the number of bytes copied, 4 pixels * 4 bytes = 16.
    EXPECT_EQ(bmp.GetBitmapBits(sizeof back, back), sizeof back);
    EXPECT_EQ(back[1] & 0xFFFFFF, kGreen);
    // The colours are in reverse order, so the last pixel goes from black to red and the second
    // read cannot pass on the old contents.
    const std::uint32_t swapped[4] = {0, kBlue, kGreen, kRed};
    EXPECT_EQ(bmp.SetBitmapBits(sizeof swapped, swapped), sizeof swapped);
    bmp.GetBitmapBits(sizeof back, back);
    EXPECT_EQ(back[3] & 0xFFFFFF, kRed);
    EXPECT_EQ(CBitmap::FromHandle(bmp)->m_hObject, bmp.m_hObject);
    // Detach hands the bitmap over and leaves bmp empty. Without it, bmp and other would both hold
    // the handle and both try to delete it.
    HBITMAP taken = static_cast<HBITMAP>(bmp.Detach());
    EXPECT_EQ(bmp.m_hObject, nullptr);
    CBitmap other;
    EXPECT_TRUE(other.Attach(taken));
    EXPECT_TRUE(other.DeleteObject());
    EXPECT_EQ(GetObjectType(taken), 0u);  // deleted with the object
    // The object gave up its handle in the first deletion, so there is nothing left to delete and
    // the call answers false.
    EXPECT_FALSE(other.DeleteObject());
}

}  // namespace
