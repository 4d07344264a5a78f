// Inside of the software GDI, shared by the platform/ui sources (never included above
// platform/). Objects live in a handle table; a handle is the object's id.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/gdi.h"
#include "platform/win/zeroed.h"

namespace tavo::gdi {

// Pixel buffers come zeroed from calloc (platform/win/zeroed.h): a bitmap that its maker fills
// at once is written only by its maker.
using PixelBuffer = tavo::ZeroedVector<std::uint32_t>;

// 32-bit pixels 0x00RRGGBB; pixel (x, y) is row0[y * pitch + x]. The pitch is negative for
// bottom-up DIB sections, so every caller sees rows top-down.
struct Surface {
    int width = 0;
    int height = 0;
    std::uint32_t* row0 = nullptr;
    std::ptrdiff_t pitch = 0;
    PixelBuffer owned;

    Surface() = default;
    Surface(const Surface& o) { *this = o; }
    Surface(Surface&& o) noexcept { *this = std::move(o); }
    Surface& operator=(const Surface& o) {
        if (this == &o) return *this;
        width = o.width;
        height = o.height;
        pitch = o.pitch;
        owned = o.owned;
        row0 = o.row0 && !owned.empty() ? owned.data() + (o.row0 - o.owned.data()) : o.row0;
        return *this;
    }
    Surface& operator=(Surface&& o) noexcept {
        if (this == &o) return *this;
        std::ptrdiff_t offset = o.row0 && !o.owned.empty() ? o.row0 - o.owned.data() : -1;
        width = o.width;
        height = o.height;
        pitch = o.pitch;
        owned = std::move(o.owned);
        row0 = offset >= 0 ? owned.data() + offset : o.row0;
        o.row0 = nullptr;
        o.width = o.height = 0;
        return *this;
    }

    std::uint32_t* Row(int y) const { return row0 + y * pitch; }
    void Allocate(int w, int h, std::uint32_t fill = 0);
    bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
};

// COLORREF (0x00BBGGRR) to and from a pixel (0x00RRGGBB).
inline std::uint32_t ToPixel(COLORREF c) {
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}
inline COLORREF ToColorRef(std::uint32_t p) {
    return ((p >> 16) & 0xFF) | (p & 0xFF00) | ((p & 0xFF) << 16);
}

enum class Kind { Bitmap = 1, Brush, Pen, Font, Region, Icon, Dc };

struct Object {
    explicit Object(Kind k) : kind(k) {}
    virtual ~Object() = default;
    Kind kind;
    bool stock = false;
};

struct Bitmap : Object {
    Bitmap() : Object(Kind::Bitmap) {}
    Surface surface;
    bool mono = false;
    void* dibBits = nullptr;  // DIB section: the caller's view of the pixels
    bool dib = false;
    HDC selectedInto = nullptr;
};

struct Brush : Object {
    Brush() : Object(Kind::Brush) {}
    COLORREF color = 0;
    bool hollow = false;
};

struct Pen : Object {
    Pen() : Object(Kind::Pen) {}
    int style = PS_SOLID;
    int width = 1;
    COLORREF color = 0;
};

struct Font : Object {
    Font() : Object(Kind::Font) {}
    LOGFONTA lf{};
};

// A region: non-overlapping rectangles.
struct Region : Object {
    Region() : Object(Kind::Region) {}
    std::vector<RECT> rects;
};

struct Icon : Object {
    Icon() : Object(Kind::Icon) {}
    Surface color;  // colour pixels; the top byte holds alpha when hasAlpha
    Surface mask;   // 0xFFFFFF where the icon is transparent, 0 where it is drawn
    bool hasAlpha = false;
    bool cursor = false;
    int hotX = 0;
    int hotY = 0;
    int systemId = 0;  // a system cursor or icon (IDC_..., IDI_...), 0 for pictures
};

// What a device context draws into, and what happens when the drawing ends.
struct Dc : Object {
    Dc() : Object(Kind::Dc) {}
    enum class Type { Memory, Window, Screen } type = Type::Memory;
    HBITMAP bitmap = nullptr;   // memory DC: the selected bitmap
    Surface* target = nullptr;  // window and screen DCs: the picture drawn into
    HWND wnd = nullptr;
    std::function<void(Dc&)> onRelease;  // window DCs: show what was drawn
    RECT touched{0, 0, 0, 0};            // bounds of what was drawn since creation

    HFONT font = nullptr;
    HPEN pen = nullptr;
    HBRUSH brush = nullptr;
    COLORREF textColor = 0;
    COLORREF bkColor = 0xFFFFFF;
    int bkMode = OPAQUE;
    int stretchMode = BLACKONWHITE;
    int polyFillMode = ALTERNATE;
    int graphicsMode = GM_COMPATIBLE;
    POINT brushOrg{0, 0};
    POINT pos{0, 0};
    bool clipped = false;
    std::vector<RECT> clip;      // when clipped: the drawable rectangles, in DC coordinates
    std::vector<RECT> baseClip;  // window DCs from a paint: the update area (always applied)
    bool hasBaseClip = false;

    struct Saved;
    std::vector<std::shared_ptr<Saved>> saved;
};

// The handle table.
HGDIOBJ Register(std::unique_ptr<Object> obj);
Object* Lookup(const void* handle);
template <class T>
T* LookupAs(const void* handle, Kind kind) {
    Object* o = Lookup(handle);
    return o && o->kind == kind ? static_cast<T*>(o) : nullptr;
}
inline Bitmap* GetBitmap(const void* h) {
    return LookupAs<Bitmap>(h, Kind::Bitmap);
}
inline Brush* GetBrush(const void* h) {
    return LookupAs<Brush>(h, Kind::Brush);
}
inline Pen* GetPen(const void* h) {
    return LookupAs<Pen>(h, Kind::Pen);
}
inline Font* GetFont(const void* h) {
    return LookupAs<Font>(h, Kind::Font);
}
inline Region* GetRegion(const void* h) {
    return LookupAs<Region>(h, Kind::Region);
}
inline Icon* GetIcon(const void* h) {
    return LookupAs<Icon>(h, Kind::Icon);
}
inline Dc* GetDc(const void* h) {
    return LookupAs<Dc>(h, Kind::Dc);
}
void Unregister(const void* handle);

// The surface a DC draws into (its selected bitmap, or its window picture).
Surface* TargetOf(Dc& dc);
bool IsMono(Dc& dc);

// A DC that draws into a picture held elsewhere (a window's backing picture, the screen).
HDC CreateSurfaceDC(Dc::Type type, Surface* target, HWND wnd, std::function<void(Dc&)> onRelease);
void ReleaseSurfaceDC(HDC dc);  // calls onRelease, then deletes the DC
void SetBaseClip(HDC dc, const std::vector<RECT>& rects);

// A new bitmap with its own pixels.
HBITMAP NewBitmap(int width, int height, bool mono, std::uint32_t fill = 0);

// Rectangles that lie inside the DC's picture and clip area, for a wanted rectangle.
std::vector<RECT> ClipRects(Dc& dc, const RECT& want);
void Touch(Dc& dc, const RECT& r);

// The pixel a colour becomes on the DC's picture (black or white on a monochrome picture).
std::uint32_t PixelFor(Dc& dc, COLORREF c);

// Fills the rectangles of the DC's clip area inside r with a pixel.
void FillPixels(Dc& dc, const RECT& r, std::uint32_t pixel);

// Decoded picture files (BMP, ICO); false when the data is not such a file.
bool DecodeBmp(const std::uint8_t* data, std::size_t size, Surface& out, bool& hasAlpha);
struct IconImage {
    Surface color;
    Surface mask;
    bool hasAlpha = false;
};
bool DecodeIco(const std::uint8_t* data, std::size_t size, int wantW, int wantH, IconImage& out);

// Reads a whole file of at most 64 MiB named by a program path (GBK, backslashes allowed).
bool ReadProgramFile(LPCSTR path, std::vector<std::uint8_t>& out);

// Screen size in pixels: the display's once windows are up, 1024 x 768 before.
SIZE ScreenSize();
void SetScreenSize(SIZE s);

}  // namespace tavo::gdi
