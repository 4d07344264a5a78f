// Graphics device interface under its Win32 names: device contexts, bitmaps (with direct
// access to the pixels of a DIB section), fonts, pens, brushes, regions, icons and cursors.
// Everything is drawn in software into 32-bit pixels (0x00RRGGBB, blue first in memory);
// a window's device context draws into the window's backing picture, which reaches the screen
// when the drawing ends. Handles are ids from a table of their own, never pointers: a handle
// that was deleted is recognised and refused.
#pragma once

#include "platform/win/types.h"

// Declares a software drawing interface in the shape of Win32 GDI. Handles point to structs that
// are declared but given no body here, so the compiler tells a pen from a bitmap, while HGDIOBJ
// takes either one. Pen, brush, colours and current position belong to the device context: a
// caller sets or selects them first, and drawing calls such as LineTo and Rectangle read them.
// Pictures move between two contexts through BitBlt and StretchBlt, steered by the raster
// operation codes. Functions ending in A do the work, and inline functions with the plain Win32
// name forward to them.
struct HDC__;
using HDC = HDC__*;
using HGDIOBJ = void*;  // any GDI object, as on Windows
struct HBITMAP__;
using HBITMAP = HBITMAP__*;
struct HBRUSH__;
using HBRUSH = HBRUSH__*;
struct HPEN__;
using HPEN = HPEN__*;
struct HFONT__;
using HFONT = HFONT__*;
struct HRGN__;
using HRGN = HRGN__*;
// HCURSOR is an alias of HICON, so the compiler accepts an icon where a cursor is expected and
// cannot overload on the two.
struct HICON__;
using HICON = HICON__*;
using HCURSOR = HICON;
struct HPALETTE__;
using HPALETTE = HPALETTE__*;

// Raster operations.
constexpr DWORD SRCCOPY = 0x00CC0020;
// The block transfers use just bits 16 to 23 of these codes, as a truth table over pattern, source
// and destination. Here that byte is 0xEE, source OR destination.
constexpr DWORD SRCPAINT = 0x00EE0086;
constexpr DWORD SRCAND = 0x008800C6;
constexpr DWORD SRCINVERT = 0x00660046;
// Byte 0x44: source AND NOT destination.
constexpr DWORD SRCERASE = 0x00440328;
constexpr DWORD NOTSRCCOPY = 0x00330008;
// Byte 0x11: a bit is set where source and destination are both clear.
constexpr DWORD NOTSRCERASE = 0x001100A6;
// Byte 0xC0: pattern AND source; the old destination has no influence.
constexpr DWORD MERGECOPY = 0x00C000CA;
// Byte 0xBB: NOT source OR destination.
constexpr DWORD MERGEPAINT = 0x00BB0226;
constexpr DWORD PATCOPY = 0x00F00021;
// Byte 0xFB: pattern OR NOT source OR destination, so a transfer with it needs all three operands.
constexpr DWORD PATPAINT = 0x00FB0A09;
constexpr DWORD PATINVERT = 0x005A0049;
constexpr DWORD DSTINVERT = 0x00550009;
constexpr DWORD BLACKNESS = 0x00000042;
constexpr DWORD WHITENESS = 0x00FF0062;

constexpr int BLACKONWHITE = 1;
constexpr int WHITEONBLACK = 2;
constexpr int COLORONCOLOR = 3;
// The one mode StretchBlt tests for: it averages when shrinking and blends when enlarging. With
// another mode it takes a single source pixel per destination pixel.
constexpr int HALFTONE = 4;

// Cannot be mistaken for a colour, because the top byte of an RGB value is zero.
constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

constexpr int ALTERNATE = 1;
// The polygon code compares against WINDING, so a different value acts as ALTERNATE.
constexpr int WINDING = 2;

constexpr int GM_COMPATIBLE = 1;
constexpr int GM_ADVANCED = 2;

constexpr int MM_TEXT = 1;

// Stock objects.
constexpr int WHITE_BRUSH = 0;
constexpr int LTGRAY_BRUSH = 1;
constexpr int GRAY_BRUSH = 2;
constexpr int DKGRAY_BRUSH = 3;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;
constexpr int HOLLOW_BRUSH = NULL_BRUSH;
constexpr int WHITE_PEN = 6;
constexpr int BLACK_PEN = 7;
constexpr int NULL_PEN = 8;
constexpr int SYSTEM_FONT = 13;
constexpr int DEFAULT_GUI_FONT = 17;

constexpr UINT OBJ_PEN = 1;
constexpr UINT OBJ_BRUSH = 2;
constexpr UINT OBJ_DC = 3;
constexpr UINT OBJ_FONT = 6;
constexpr UINT OBJ_BITMAP = 7;
constexpr UINT OBJ_REGION = 8;
constexpr UINT OBJ_MEMDC = 10;

// GetDeviceCaps.
constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int BITSPIXEL = 12;
constexpr int PLANES = 14;
constexpr int NUMCOLORS = 24;
constexpr int RASTERCAPS = 38;
// Pixels per logical inch, used to turn point sizes into pixels: 9 points at 96 per inch is 9 * 96
// / 72 = 12 pixels.
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;
// The RC_ values are bits to test in what GetDeviceCaps returns for RASTERCAPS, not indices to ask
// for.
constexpr int RC_BITBLT = 0x0001;
constexpr int RC_PALETTE = 0x0100;
constexpr int RC_STRETCHBLT = 0x0800;

constexpr UINT DIB_RGB_COLORS = 0;

constexpr int PS_SOLID = 0;
// Drawn as 18 steps on and 6 off along the line, counted in pixel steps.
constexpr int PS_DASH = 1;
constexpr int PS_DOT = 2;
constexpr int PS_NULL = 5;
constexpr int PS_INSIDEFRAME = 6;

constexpr int RGN_AND = 1;
constexpr int RGN_OR = 2;
constexpr int RGN_XOR = 3;
// The order of the operands matters here: the second region is taken away from the first.
constexpr int RGN_DIFF = 4;
constexpr int RGN_COPY = 5;
// From here to COMPLEXREGION the values are results, though their numbers overlap the modes above:
// 1 is RGN_AND as a mode and NULLREGION as a result. An empty region is therefore nonzero, and
// failure has to be tested against RGN_ERROR.
constexpr int RGN_ERROR = 0;
constexpr int NULLREGION = 1;
constexpr int SIMPLEREGION = 2;
constexpr int COMPLEXREGION = 3;

// Fonts.
constexpr int LF_FACESIZE = 32;
constexpr LONG FW_DONTCARE = 0;
constexpr LONG FW_NORMAL = 400;
constexpr LONG FW_BOLD = 700;
constexpr BYTE ANSI_CHARSET = 0;
constexpr BYTE DEFAULT_CHARSET = 1;
constexpr BYTE GB2312_CHARSET = 134;
constexpr BYTE OUT_DEFAULT_PRECIS = 0;
constexpr BYTE OUT_STROKE_PRECIS = 3;
constexpr BYTE CLIP_DEFAULT_PRECIS = 0;
constexpr BYTE CLIP_STROKE_PRECIS = 2;
constexpr BYTE CLIP_LH_ANGLES = 16;
constexpr BYTE DEFAULT_QUALITY = 0;
constexpr BYTE DRAFT_QUALITY = 1;
constexpr BYTE PROOF_QUALITY = 2;
constexpr BYTE DEFAULT_PITCH = 0;
constexpr BYTE FIXED_PITCH = 1;
constexpr BYTE VARIABLE_PITCH = 2;

// DrawText.
constexpr UINT DT_TOP = 0x0;
// Zero like DT_TOP, so neither can be tested with a bit mask; they apply when no other alignment
// bit is given.
constexpr UINT DT_LEFT = 0x0;
constexpr UINT DT_CENTER = 0x1;
constexpr UINT DT_RIGHT = 0x2;
constexpr UINT DT_VCENTER = 0x4;
constexpr UINT DT_BOTTOM = 0x8;
constexpr UINT DT_WORDBREAK = 0x10;
constexpr UINT DT_SINGLELINE = 0x20;
constexpr UINT DT_EXPANDTABS = 0x40;
constexpr UINT DT_NOCLIP = 0x100;
constexpr UINT DT_CALCRECT = 0x400;
constexpr UINT DT_NOPREFIX = 0x800;
constexpr UINT DT_END_ELLIPSIS = 0x8000;

// DrawEdge.
constexpr UINT BDR_RAISEDOUTER = 0x1;
constexpr UINT BDR_SUNKENOUTER = 0x2;
// The outer and inner bits choose two separate one-pixel lines, the inner drawn within the outer.
// If the raised and the sunken bit of the same line are both set, DrawEdge takes raised.
constexpr UINT BDR_RAISEDINNER = 0x4;
constexpr UINT BDR_SUNKENINNER = 0x8;
constexpr UINT EDGE_RAISED = BDR_RAISEDOUTER | BDR_RAISEDINNER;
constexpr UINT EDGE_SUNKEN = BDR_SUNKENOUTER | BDR_SUNKENINNER;
// Sunken outside and raised inside, which looks like a groove; EDGE_BUMP is the reverse, a ridge.
constexpr UINT EDGE_ETCHED = BDR_SUNKENOUTER | BDR_RAISEDINNER;
constexpr UINT EDGE_BUMP = BDR_RAISEDOUTER | BDR_SUNKENINNER;
// A side whose bit is missing gets no line and is not moved inwards either.
constexpr UINT BF_LEFT = 0x1;
constexpr UINT BF_TOP = 0x2;
constexpr UINT BF_RIGHT = 0x4;
constexpr UINT BF_BOTTOM = 0x8;
constexpr UINT BF_RECT = 0xF;
// Fills what is left inside the lines with the button face colour.
constexpr UINT BF_MIDDLE = 0x800;
// Hands the remaining inner rectangle back through the caller's RECT: 0,0,100,20 with EDGE_RAISED
// and BF_RECT becomes 2,2,98,18.
constexpr UINT BF_ADJUST = 0x2000;
// Replaces the raised and sunken colours; the outer line is then drawn even if the edge value has
// no outer bit.
constexpr UINT BF_FLAT = 0x4000;

// DrawState.
constexpr UINT DST_TEXT = 0x1;
constexpr UINT DST_ICON = 0x3;
constexpr UINT DST_BITMAP = 0x4;
constexpr UINT DSS_NORMAL = 0x0;
constexpr UINT DSS_DISABLED = 0x20;

// LoadImage.
constexpr UINT IMAGE_BITMAP = 0;
constexpr UINT IMAGE_ICON = 1;
constexpr UINT IMAGE_CURSOR = 2;
constexpr UINT LR_DEFAULTCOLOR = 0x0;
constexpr UINT LR_LOADFROMFILE = 0x10;
constexpr UINT LR_DEFAULTSIZE = 0x40;
constexpr UINT LR_CREATEDIBSECTION = 0x2000;
constexpr UINT LR_SHARED = 0x8000;
constexpr UINT DI_NORMAL = 0x3;

// System cursors and icons (resource ids, passed through MAKEINTRESOURCE).
#define IDC_ARROW MAKEINTRESOURCE(32512)
#define IDC_IBEAM MAKEINTRESOURCE(32513)
#define IDC_WAIT MAKEINTRESOURCE(32514)
#define IDC_CROSS MAKEINTRESOURCE(32515)
#define IDC_SIZEWE MAKEINTRESOURCE(32644)
#define IDC_SIZENS MAKEINTRESOURCE(32645)
#define IDC_SIZEALL MAKEINTRESOURCE(32646)
#define IDC_NO MAKEINTRESOURCE(32648)
#define IDC_HAND MAKEINTRESOURCE(32649)
// Icon and cursor ids share numbers, 32512 being both IDC_ARROW and IDI_APPLICATION, so the
// loading function decides which is meant.
#define IDI_APPLICATION MAKEINTRESOURCE(32512)
#define IDI_HAND MAKEINTRESOURCE(32513)
#define IDI_QUESTION MAKEINTRESOURCE(32514)
#define IDI_EXCLAMATION MAKEINTRESOURCE(32515)
#define IDI_ASTERISK MAKEINTRESOURCE(32516)

// System colours.
constexpr int COLOR_MENU = 4;
// Fill functions also accept a colour index plus one cast to HBRUSH: COLOR_WINDOW becomes the
// handle value 6. The one is added so that index 0 does not turn into a null handle.
constexpr int COLOR_WINDOW = 5;
constexpr int COLOR_WINDOWFRAME = 6;
constexpr int COLOR_MENUTEXT = 7;
constexpr int COLOR_WINDOWTEXT = 8;
constexpr int COLOR_HIGHLIGHT = 13;
constexpr int COLOR_HIGHLIGHTTEXT = 14;
constexpr int COLOR_BTNFACE = 15;
constexpr int COLOR_3DFACE = COLOR_BTNFACE;
constexpr int COLOR_BTNSHADOW = 16;
constexpr int COLOR_3DSHADOW = COLOR_BTNSHADOW;
constexpr int COLOR_GRAYTEXT = 17;
constexpr int COLOR_BTNTEXT = 18;
constexpr int COLOR_BTNHIGHLIGHT = 20;
constexpr int COLOR_BTNHILIGHT = COLOR_BTNHIGHLIGHT;
constexpr int COLOR_3DHILIGHT = COLOR_BTNHIGHLIGHT;
constexpr int COLOR_3DDKSHADOW = 21;
constexpr int COLOR_3DLIGHT = 22;
constexpr int COLOR_INFOTEXT = 23;
constexpr int COLOR_INFOBK = 24;

struct BITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    // Distance between rows in bytes, padding included; step through rows with this and not with
    // width times pixel size.
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    LPVOID bmBits;
};

// The bitmap structures the picture library declares too (imagecodec/PicTypes.h), behind the
// same macro: a source file may see both headers.
#ifndef TAVO_DIB_TYPES_DEFINED
#define TAVO_DIB_TYPES_DEFINED
// The field order and widths follow the bitmap file format, so members must not be added or moved.
struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight;  // negative: rows top-down
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    // Zero stands for the full table of the bit depth, such as 256 entries at 8 bits.
    DWORD biClrUsed;
    DWORD biClrImportant;
};
// Stops the build if a type has another width, for example a LONG of 64 bits, which would shift
// the fields after it.
static_assert(sizeof(BITMAPINFOHEADER) == 40);

// Blue comes first, as in the 32-bit pixels, while a COLORREF holds red in its lowest byte; the
// two cannot be copied into one another unchanged.
struct RGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};

// Three bytes without padding, but rows of a 24-bit DIB are padded to a multiple of four: 3 pixels
// take 9 bytes and occupy 12.
struct RGBTRIPLE {
    BYTE rgbtBlue;
    BYTE rgbtGreen;
    BYTE rgbtRed;
};

constexpr DWORD BI_RGB = 0;
constexpr DWORD BI_RLE8 = 1;
constexpr DWORD BI_RLE4 = 2;
constexpr DWORD BI_BITFIELDS = 3;
#endif  // TAVO_DIB_TYPES_DEFINED

// The colour table is declared with one entry, so a longer one needs a larger allocation: 256
// entries take 40 + 256 * 4 = 1064 bytes, not sizeof(BITMAPINFO).
struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};

// What GetObject gives of a DIB section when asked for this size (other bitmaps: a BITMAP).
struct DIBSECTION {
    // Stands first, so the start of the structure can be read as a plain BITMAP.
    BITMAP dsBm;
    BITMAPINFOHEADER dsBmih;
    DWORD dsBitfields[3];
    HANDLE dshSection;
    DWORD dsOffset;
};

struct LOGFONTA {
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    // The terminating zero is part of the 32 bytes, leaving 31 for the name, or 15 two-byte GBK
    // characters.
    CHAR lfFaceName[LF_FACESIZE];
};
using LOGFONT = LOGFONTA;
using LPLOGFONT = LOGFONTA*;

struct TEXTMETRICA {
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    // Already contained in tmHeight, whereas tmExternalLeading is extra space to add between
    // lines.
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    BYTE tmFirstChar;
    BYTE tmLastChar;
    BYTE tmDefaultChar;
    BYTE tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
};
using TEXTMETRIC = TEXTMETRICA;

struct ICONINFO {
    // TRUE for an icon, FALSE for a cursor; the hotspot matters for a cursor.
    BOOL fIcon;
    DWORD xHotspot;
    DWORD yHotspot;
    HBITMAP hbmMask;
    HBITMAP hbmColor;
};
using PICONINFO = ICONINFO*;

// Device contexts.
HDC CreateCompatibleDC(HDC dc);
BOOL DeleteDC(HDC dc);
int SaveDC(HDC dc);
BOOL RestoreDC(HDC dc, int saved);
int GetDeviceCaps(HDC dc, int index);
HGDIOBJ SelectObject(HDC dc, HGDIOBJ obj);
HGDIOBJ GetCurrentObject(HDC dc, UINT type);
BOOL DeleteObject(HGDIOBJ obj);
int GetObjectA(HGDIOBJ obj, int size, LPVOID out);
// An inline function and not a macro, so members elsewhere that are also called GetObject keep
// their name.
inline int GetObject(HGDIOBJ obj, int size, LPVOID out) {
    return GetObjectA(obj, size, out);
}
HGDIOBJ GetStockObject(int index);
DWORD GetObjectType(HGDIOBJ obj);

// Besides text, this colour and the background colour tint a monochrome bitmap copied to a colour
// context: zero pixels take the text colour, the others the background colour.
COLORREF SetTextColor(HDC dc, COLORREF color);
COLORREF GetTextColor(HDC dc);
COLORREF SetBkColor(HDC dc, COLORREF color);
COLORREF GetBkColor(HDC dc);
int SetBkMode(HDC dc, int mode);
int GetBkMode(HDC dc);
int SetStretchBltMode(HDC dc, int mode);
int GetStretchBltMode(HDC dc);
BOOL SetBrushOrgEx(HDC dc, int x, int y, LPPOINT old);
int SetGraphicsMode(HDC dc, int mode);
// Applies to Polygon; CreatePolygonRgn takes its own mode as an argument.
int SetPolyFillMode(HDC dc, int mode);
int SetMapMode(HDC dc, int mode);

// Bitmaps.
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                         DWORD offset);
int GetDIBits(HDC dc, HBITMAP bmp, UINT start, UINT lines, LPVOID bits, BITMAPINFO* info,
              UINT usage);
int SetDIBits(HDC dc, HBITMAP bmp, UINT start, UINT lines, const void* bits, const BITMAPINFO* info,
              UINT usage);
LONG GetBitmapBits(HBITMAP bmp, LONG bytes, LPVOID out);
LONG SetBitmapBits(HBITMAP bmp, DWORD bytes, const void* bits);

// Pens, brushes, fonts, regions.
HBRUSH CreateSolidBrush(COLORREF color);
HPEN CreatePen(int style, int width, COLORREF color);
HFONT CreateFontIndirectA(const LOGFONTA* lf);
inline HFONT CreateFontIndirect(const LOGFONTA* lf) {
    return CreateFontIndirectA(lf);
}
HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                  DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, LPCSTR face);
// Height comes before width, the reverse of the bitmap functions, and both are int, so a swap
// compiles unnoticed.
inline HFONT CreateFont(int height, int width, int escapement, int orientation, int weight,
                        DWORD italic, DWORD underline, DWORD strikeOut, DWORD charSet,
                        DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                        DWORD pitchAndFamily, LPCSTR face) {
    return CreateFontA(height, width, escapement, orientation, weight, italic, underline, strikeOut,
                       charSet, outPrecision, clipPrecision, quality, pitchAndFamily, face);
}
HRGN CreateRectRgn(int left, int top, int right, int bottom);
HRGN CreateRectRgnIndirect(const RECT* r);
HRGN CreatePolygonRgn(const POINT* points, int count, int fillMode);
int CombineRgn(HRGN dst, HRGN a, HRGN b, int mode);
BOOL FillRgn(HDC dc, HRGN rgn, HBRUSH brush);
BOOL PtInRegion(HRGN rgn, int x, int y);
int GetRgnBox(HRGN rgn, LPRECT out);
int OffsetRgn(HRGN rgn, int dx, int dy);
int SelectClipRgn(HDC dc, HRGN rgn);
int IntersectClipRect(HDC dc, int left, int top, int right, int bottom);
int GetClipBox(HDC dc, LPRECT out);

// Drawing.
BOOL MoveToEx(HDC dc, int x, int y, LPPOINT old);
// Leaves the end pixel undrawn and makes it the current position, so that a following LineTo
// starts by painting it.
BOOL LineTo(HDC dc, int x, int y);
BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);
BOOL Ellipse(HDC dc, int left, int top, int right, int bottom);
BOOL Polygon(HDC dc, const POINT* points, int count);
// Neither reads nor moves the current position, and leaves out the very last point.
BOOL Polyline(HDC dc, const POINT* points, int count);
COLORREF SetPixel(HDC dc, int x, int y, COLORREF color);
COLORREF GetPixel(HDC dc, int x, int y);  // CLR_INVALID outside the picture
int FillRect(HDC dc, const RECT* r, HBRUSH brush);
int FrameRect(HDC dc, const RECT* r, HBRUSH brush);
BOOL DrawEdge(HDC dc, LPRECT r, UINT edge, UINT flags);
// A negative width or height extends left or up from x, y.
BOOL PatBlt(HDC dc, int x, int y, int w, int h, DWORD rop);
// The source context may be null if the operation does not use a source, as with BLACKNESS.
BOOL BitBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, DWORD rop);
BOOL StretchBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh,
                DWORD rop);

// Text. Strings are GBK bytes.
BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int length);
inline BOOL TextOut(HDC dc, int x, int y, LPCSTR text, int length) {
    return TextOutA(dc, x, y, text, length);
}
int DrawTextA(HDC dc, LPCSTR text, int length, LPRECT r, UINT format);
inline int DrawText(HDC dc, LPCSTR text, int length, LPRECT r, UINT format) {
    return DrawTextA(dc, text, length, r, format);
}
BOOL GetTextExtentPoint32A(HDC dc, LPCSTR text, int length, SIZE* out);
inline BOOL GetTextExtentPoint32(HDC dc, LPCSTR text, int length, SIZE* out) {
    return GetTextExtentPoint32A(dc, text, length, out);
}
BOOL GetTextMetricsA(HDC dc, TEXTMETRICA* out);
inline BOOL GetTextMetrics(HDC dc, TEXTMETRICA* out) {
    return GetTextMetricsA(dc, out);
}

// Icons and cursors.
HICON CreateIconIndirect(const ICONINFO* info);
BOOL GetIconInfo(HICON icon, ICONINFO* out);
BOOL DestroyIcon(HICON icon);
BOOL DestroyCursor(HCURSOR cursor);
HICON CopyIcon(HICON icon);
BOOL DrawIcon(HDC dc, int x, int y, HICON icon);
BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int w, int h, UINT step, HBRUSH flicker,
                UINT flags);
BOOL DrawStateA(HDC dc, HBRUSH brush, void* callback, LPARAM data, WPARAM wData, int x, int y,
                int w, int h, UINT flags);
inline BOOL DrawState(HDC dc, HBRUSH brush, void* callback, LPARAM data, WPARAM wData, int x, int y,
                      int w, int h, UINT flags) {
    return DrawStateA(dc, brush, callback, data, wData, x, y, w, h, flags);
}
HICON LoadIconA(HINSTANCE module, LPCSTR name);
inline HICON LoadIcon(HINSTANCE module, LPCSTR name) {
    return LoadIconA(module, name);
}
HCURSOR LoadCursorA(HINSTANCE module, LPCSTR name);
inline HCURSOR LoadCursor(HINSTANCE module, LPCSTR name) {
    return LoadCursorA(module, name);
}
HBITMAP LoadBitmapA(HINSTANCE module, LPCSTR name);
inline HBITMAP LoadBitmap(HINSTANCE module, LPCSTR name) {
    return LoadBitmapA(module, name);
}
HANDLE LoadImageA(HINSTANCE module, LPCSTR name, UINT type, int cx, int cy, UINT flags);
inline HANDLE LoadImage(HINSTANCE module, LPCSTR name, UINT type, int cx, int cy, UINT flags) {
    return LoadImageA(module, name, type, cx, cy, flags);
}

// System colours (a fixed light scheme) and their brushes.
DWORD GetSysColor(int index);
// The same brush is returned for repeated calls with one index, so it is shared and does not
// belong to the caller. An index outside 0 to 31 gives null.
HBRUSH GetSysColorBrush(int index);
