// GDI objects: the handle table, bitmaps, pens, brushes, fonts, regions, device contexts and
// their state.
#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "platform/ui/gdi_internal.h"
#include "platform/ui/region.h"

namespace tavo::gdi {

// Negative sizes become 0. Afterwards row0 points at the first pixel and the pitch equals the
// width, so rows lie top-down; a maker that wants another layout, such as CreateDIBSection, must
// set row0 and pitch after this call. Pointers into the former buffer become invalid.
void Surface::Allocate(int w, int h, std::uint32_t fill) {
    width = std::max(0, w);
    height = std::max(0, h);
    // The cast comes before the multiplication, so the product is formed in size_t and not in int.
    const std::size_t count = static_cast<std::size_t>(width) * height;
    if (fill == 0) {
        // A fresh buffer: zero from the allocator, not written again.
        PixelBuffer fresh;
        fresh.resize(count);
        // The old buffer moves into fresh and is freed at the end of this block.
        owned.swap(fresh);
    } else {
        owned.assign(count, fill);
    }
    row0 = owned.data();
    pitch = width;
}

namespace {

// Handles are (generation << 20) | slot + 1, so a handle of a deleted object never names the
// object that later takes its slot.
constexpr std::uint32_t kSlotBits = 20;
// The mask is 0xFFFFF. Storing slot + 1 keeps the low bits of an issued handle from being 0, so
// slot 0 can't produce a null handle.
constexpr std::uint32_t kSlotMask = (1u << kSlotBits) - 1;

// The lock guards the two vectors and not the objects. A pointer from Lookup is used after the
// lock is dropped and holds good until its handle is unregistered. Growing the slot vector doesn't
// move the objects, since a slot holds them through a unique_ptr.
struct Table {
    std::mutex lock;
    struct Slot {
        std::unique_ptr<Object> obj;
        // Goes up by one when the slot's object is removed. The low 11 bits go into the handle,
        // which with the 20 slot bits keeps a handle within 31 bits.
        std::uint32_t generation = 1;
    };
    std::vector<Slot> slots;
    std::vector<std::uint32_t> freeSlots;
};

Table& TheTable() {
    static Table* t = new Table;  // lives until the process ends: objects outlive statics
    return *t;
}

}  // namespace

// Takes ownership of the object and reuses the slot freed last before adding a new one. The first
// object gets slot 0 and generation 1, handle 0x100001; if it is deleted and the slot is taken
// again, the next handle is 0x200001.
HGDIOBJ Register(std::unique_ptr<Object> obj) {
    Table& t = TheTable();
    std::lock_guard<std::mutex> g(t.lock);
    std::uint32_t slot;
    if (!t.freeSlots.empty()) {
        slot = t.freeSlots.back();
        t.freeSlots.pop_back();
    } else {
        // Slot + 1 has to fit in 20 bits, so the last slot is kSlotMask - 1. When the table is
        // full the caller gets null and the object passed in is destroyed.
        if (t.slots.size() >= kSlotMask) return nullptr;
        slot = static_cast<std::uint32_t>(t.slots.size());
        t.slots.emplace_back();
    }
    t.slots[slot].obj = std::move(obj);
    std::uint32_t id = ((t.slots[slot].generation & 0x7FF) << kSlotBits) | (slot + 1);
    return reinterpret_cast<HGDIOBJ>(static_cast<UINT_PTR>(id));
}

// Turns a handle into its object, or null when the handle is zero, its slot is empty or its
// generation is out of date. The table keeps ownership, so callers must not delete the result.
Object* Lookup(const void* handle) {
    auto id = static_cast<std::uint32_t>(reinterpret_cast<UINT_PTR>(handle));
    // The id above holds just the low 32 bits, so a larger value is turned away here before it
    // could match a real handle by its low half.
    if (id == 0 || reinterpret_cast<UINT_PTR>(handle) > 0xFFFFFFFFu) return nullptr;
    // If the low 20 bits are 0, the subtraction wraps to 0xFFFFFFFF and the bounds check below
    // rejects it.
    std::uint32_t slot = (id & kSlotMask) - 1;
    Table& t = TheTable();
    std::lock_guard<std::mutex> g(t.lock);
    if (slot >= t.slots.size() || !t.slots[slot].obj) return nullptr;
    if ((t.slots[slot].generation & 0x7FF) != (id >> kSlotBits)) return nullptr;
    return t.slots[slot].obj.get();
}

// Does nothing for a stale or unknown handle, so a second call with the same handle doesn't free
// the slot twice.
void Unregister(const void* handle) {
    auto id = static_cast<std::uint32_t>(reinterpret_cast<UINT_PTR>(handle));
    std::uint32_t slot = (id & kSlotMask) - 1;
    // Declared outside the locked block so that the object is destroyed after the lock is
    // released. The mutex isn't recursive: a destructor that came back to the table while it was
    // held would deadlock.
    std::unique_ptr<Object> dead;
    Table& t = TheTable();
    {
        std::lock_guard<std::mutex> g(t.lock);
        if (slot >= t.slots.size() || !t.slots[slot].obj) return;
        if ((t.slots[slot].generation & 0x7FF) != (id >> kSlotBits)) return;
        dead = std::move(t.slots[slot].obj);
        // From here on the handles given out for the old object fail the generation check, even
        // once the slot is filled again.
        t.slots[slot].generation++;
        t.freeSlots.push_back(slot);
    }
}

namespace {

// Registers a stock object, stores its handle in h and returns the object so that the caller can
// fill in its fields. The stock flag is what makes DeleteObject keep it.
template <class T>
T* MakeStock(HGDIOBJ& h) {
    auto o = std::make_unique<T>();
    o->stock = true;
    T* p = o.get();
    h = Register(std::move(o));
    return p;
}

struct Stock {
    // Indexed by the stock object constants. Entries that TheStock doesn't fill stay null, and
    // GetStockObject returns them as null.
    HGDIOBJ objects[20] = {};
    HBITMAP defaultBitmap = nullptr;  // the 1 x 1 monochrome bitmap of a new memory DC
    HBRUSH sysBrushes[32] = {};
};

const char kDefaultFace[] = "\xCB\xCE\xCC\xE5";  // the Chinese system font's name, in GBK

// Built on the first call and kept until the process ends. Building it calls Register, so it must
// not be called with the table lock held.
Stock& TheStock() {
    static Stock* s = [] {
        auto* st = new Stock;
        const COLORREF brushColors[] = {0xFFFFFF, 0xC0C0C0, 0x808080, 0x404040, 0x000000};
        // The loop index serves both as stock index and as position in brushColors, so the colours
        // must stay in the order of the brush constants.
        for (int i = 0; i <= BLACK_BRUSH; ++i) {
            MakeStock<Brush>(st->objects[i])->color = brushColors[i];
        }
        MakeStock<Brush>(st->objects[NULL_BRUSH])->hollow = true;
        MakeStock<Pen>(st->objects[WHITE_PEN])->color = 0xFFFFFF;
        MakeStock<Pen>(st->objects[BLACK_PEN])->color = 0;
        MakeStock<Pen>(st->objects[NULL_PEN])->style = PS_NULL;
        for (int index : {SYSTEM_FONT, DEFAULT_GUI_FONT}) {
            Font* f = MakeStock<Font>(st->objects[index]);
            // By the Windows convention a negative height gives the character height, here 12
            // pixels, and not the height of the whole cell.
            f->lf.lfHeight = -12;
            f->lf.lfWeight = FW_NORMAL;
            f->lf.lfCharSet = GB2312_CHARSET;
            f->lf.lfPitchAndFamily = VARIABLE_PITCH;
            // The size includes the terminating zero of the array.
            std::memcpy(f->lf.lfFaceName, kDefaultFace, sizeof kDefaultFace);
        }
        auto bmp = std::make_unique<Bitmap>();
        bmp->stock = true;
        bmp->mono = true;
        bmp->surface.Allocate(1, 1, 0);
        st->defaultBitmap = reinterpret_cast<HBITMAP>(Register(std::move(bmp)));
        return st;
    }();
    return *s;
}

}  // namespace

// Returns null for a negative size or for more than 2^28 pixels, which is 1 GiB at four bytes a
// pixel; 16384 x 16384 is just allowed. Zero sizes pass. A monochrome bitmap is also stored with
// 32 bits per pixel, and the mono flag alone marks it.
HBITMAP NewBitmap(int width, int height, bool mono, std::uint32_t fill) {
    if (width < 0 || height < 0 || static_cast<long long>(width) * height > (1LL << 28)) {
        return nullptr;
    }
    auto b = std::make_unique<Bitmap>();
    b->mono = mono;
    b->surface.Allocate(width, height, fill);
    return reinterpret_cast<HBITMAP>(Register(std::move(b)));
}

// A memory DC finds its bitmap again through the handle on each call, so the result is null if
// that bitmap is gone. Callers have to check for null.
Surface* TargetOf(Dc& dc) {
    if (dc.type != Dc::Type::Memory) return dc.target;
    Bitmap* b = GetBitmap(dc.bitmap);
    return b ? &b->surface : nullptr;
}

bool IsMono(Dc& dc) {
    if (dc.type != Dc::Type::Memory) return false;
    Bitmap* b = GetBitmap(dc.bitmap);
    return b && b->mono;
}

std::uint32_t PixelFor(Dc& dc, COLORREF c) {
    std::uint32_t p = ToPixel(c);
    if (!IsMono(dc)) return p;
    // The channels add up to at most 765, and 384 is three times 128: grey 128 gives 384 and
    // becomes white, grey 127 gives 381 and becomes black. TransferDIB uses the same limit.
    int sum = static_cast<int>((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF);
    return sum >= 384 ? 0xFFFFFF : 0;
}

using region::Empty;
using region::Intersect;

// Starts from the picture's bounds and then narrows by the paint area and the selected clip. The
// result lies inside the pixel buffer as long as the intersections do, which lets FillPixels write
// without checks of its own. An empty result means there is nothing to draw.
std::vector<RECT> ClipRects(Dc& dc, const RECT& want) {
    Surface* s = TargetOf(dc);
    std::vector<RECT> out;
    if (!s) return out;
    RECT r = Intersect(want, RECT{0, 0, s->width, s->height});
    if (Empty(r)) return out;
    out.push_back(r);
    // The flag is tested and not the list: a base clip that is set but empty lets nothing through.
    // It applies even after SelectClipRgn has removed the DC's own clip.
    if (dc.hasBaseClip) out = region::Intersect(out, dc.baseClip);
    if (dc.clipped) out = region::Intersect(out, dc.clip);
    return out;
}

void Touch(Dc& dc, const RECT& r) {
    if (Empty(r)) return;
    // An empty bound is replaced and not merged, as merging with 0, 0, 0, 0 would stretch the
    // bounds to the top left corner. Merging 10, 10, 20, 20 with 30, 5, 40, 15 gives 10, 5, 40,
    // 20.
    if (Empty(dc.touched)) {
        dc.touched = r;
    } else {
        dc.touched.left = std::min(dc.touched.left, r.left);
        dc.touched.top = std::min(dc.touched.top, r.top);
        dc.touched.right = std::max(dc.touched.right, r.right);
        dc.touched.bottom = std::max(dc.touched.bottom, r.bottom);
    }
}

// Expects a finished pixel and not a COLORREF; PixelFor makes the conversion. Just the clipped
// parts are written and added to the touched bounds.
void FillPixels(Dc& dc, const RECT& r, std::uint32_t pixel) {
    Surface* s = TargetOf(dc);
    if (!s) return;
    for (const RECT& c : ClipRects(dc, r)) {
        for (int y = c.top; y < c.bottom; ++y) {
            // Going through Row makes this work for bottom-up surfaces too. The right edge is
            // exclusive.
            std::fill(s->Row(y) + c.left, s->Row(y) + c.right, pixel);
        }
        Touch(dc, c);
    }
}

// The DC borrows target and doesn't free it, so the picture must outlive the DC. TargetOf ignores
// target for a memory DC, so this is meant for the window and screen types.
HDC CreateSurfaceDC(Dc::Type type, Surface* target, HWND wnd, std::function<void(Dc&)> onRelease) {
    auto dc = std::make_unique<Dc>();
    dc->type = type;
    dc->target = target;
    dc->wnd = wnd;
    dc->onRelease = std::move(onRelease);
    Stock& st = TheStock();
    dc->font = reinterpret_cast<HFONT>(st.objects[SYSTEM_FONT]);
    dc->pen = reinterpret_cast<HPEN>(st.objects[BLACK_PEN]);
    dc->brush = reinterpret_cast<HBRUSH>(st.objects[WHITE_BRUSH]);
    return reinterpret_cast<HDC>(Register(std::move(dc)));
}

void ReleaseSurfaceDC(HDC h) {
    Dc* dc = GetDc(h);
    if (!dc) return;
    // Runs before Unregister, while the handle still works and the callback can read the touched
    // bounds and the target.
    if (dc->onRelease) dc->onRelease(*dc);
    Unregister(h);
}

void SetBaseClip(HDC h, const std::vector<RECT>& rects) {
    if (Dc* dc = GetDc(h)) {
        // Replaces the earlier base clip with a copy, so the caller's list may change afterwards.
        dc->baseClip = rects;
        dc->hasBaseClip = true;
    }
}

namespace {
SIZE g_screen{1024, 768};
std::mutex g_screenLock;
}  // namespace

// Returns a copy made under the lock, so width and height come from the same SetScreenSize call.
SIZE ScreenSize() {
    std::lock_guard<std::mutex> g(g_screenLock);
    return g_screen;
}
void SetScreenSize(SIZE s) {
    std::lock_guard<std::mutex> g(g_screenLock);
    g_screen = s;
}

}  // namespace tavo::gdi

using namespace tavo::gdi;
namespace region = tavo::region;

// The part of a DC's state that SaveDC stores and RestoreDC puts back. The base clip and the
// touched bounds are left out, so they carry on unchanged through a restore. The initialiser in
// SaveDC relies on the order of these fields.
struct Dc::Saved {
    HFONT font;
    HPEN pen;
    HBRUSH brush;
    HBITMAP bitmap;
    COLORREF textColor, bkColor;
    int bkMode, stretchMode, polyFillMode, graphicsMode;
    POINT brushOrg, pos;
    bool clipped;
    std::vector<RECT> clip;
};

// The new DC starts with the shared 1 x 1 monochrome bitmap. Until another bitmap is selected,
// CreateCompatibleBitmap on this DC therefore makes monochrome bitmaps; pass a window or screen DC
// to get colour.
HDC CreateCompatibleDC(HDC) {
    auto dc = std::make_unique<Dc>();
    Stock& st = TheStock();
    dc->bitmap = st.defaultBitmap;
    dc->font = reinterpret_cast<HFONT>(st.objects[SYSTEM_FONT]);
    dc->pen = reinterpret_cast<HPEN>(st.objects[BLACK_PEN]);
    dc->brush = reinterpret_cast<HBRUSH>(st.objects[WHITE_BRUSH]);
    return reinterpret_cast<HDC>(Register(std::move(dc)));
}

BOOL DeleteDC(HDC h) {
    Dc* dc = GetDc(h);
    if (!dc) return FALSE;
    // Window and screen DCs take this way so that their onRelease callback still runs.
    if (dc->type != Dc::Type::Memory) {
        ReleaseSurfaceDC(h);
        return TRUE;
    }
    if (Bitmap* b = GetBitmap(dc->bitmap)) {
        // Without this the bitmap would still count as selected into a dead DC: DeleteObject would
        // refuse it, and so would SelectObject for another DC.
        if (b->selectedInto == h) b->selectedInto = nullptr;
    }
    Unregister(h);
    return TRUE;
}

int SaveDC(HDC h) {
    Dc* dc = GetDc(h);
    if (!dc) return 0;
    auto s = std::make_shared<Dc::Saved>(
        Dc::Saved{dc->font, dc->pen, dc->brush, dc->bitmap, dc->textColor, dc->bkColor, dc->bkMode,
                  dc->stretchMode, dc->polyFillMode, dc->graphicsMode, dc->brushOrg, dc->pos,
                  dc->clipped, dc->clip});
    dc->saved.push_back(s);
    // The depth after the push is the level number that RestoreDC takes, counted from 1.
    return static_cast<int>(dc->saved.size());
}

BOOL RestoreDC(HDC h, int which) {
    Dc* dc = GetDc(h);
    if (!dc) return FALSE;
    int n = static_cast<int>(dc->saved.size());
    // A positive number names a level and a negative one counts back from the newest. With three
    // saved states, -1 gives index 2 and 1 gives index 0; 0 gives -1 and is refused below.
    int index = which < 0 ? n + which : which - 1;
    if (index < 0 || index >= n) return FALSE;
    // Holds the state alive, because the resize below drops this entry along with the newer ones.
    std::shared_ptr<Dc::Saved> s = dc->saved[index];
    dc->saved.resize(index);
    dc->font = s->font;
    dc->pen = s->pen;
    dc->brush = s->brush;
    // Goes through SelectObject so that the selectedInto marks of both bitmaps follow. That call
    // also clears the clip, so the saved clip has to be put back after it.
    if (dc->type == Dc::Type::Memory && s->bitmap != dc->bitmap) SelectObject(h, s->bitmap);
    dc->textColor = s->textColor;
    dc->bkColor = s->bkColor;
    dc->bkMode = s->bkMode;
    dc->stretchMode = s->stretchMode;
    dc->polyFillMode = s->polyFillMode;
    dc->graphicsMode = s->graphicsMode;
    dc->brushOrg = s->brushOrg;
    dc->pos = s->pos;
    dc->clipped = s->clipped;
    dc->clip = s->clip;
    return TRUE;
}

// The DC isn't looked at, so the answers are the same for memory and window DCs and for an invalid
// handle. Size comes from ScreenSize; the rest describes a 32-bit display at 96 dpi.
int GetDeviceCaps(HDC, int index) {
    SIZE screen = ScreenSize();
    switch (index) {
        case HORZRES:
            return screen.cx;
        case VERTRES:
            return screen.cy;
        case BITSPIXEL:
            return 32;
        case PLANES:
            return 1;
        case NUMCOLORS:
            return -1;
        case RASTERCAPS:
            return RC_BITBLT | RC_STRETCHBLT;
        case LOGPIXELSX:
        case LOGPIXELSY:
            return 96;
        default:
            return 0;
    }
}

// Puts an object into the DC and returns the previous one of that kind, which callers select again
// when they finish. Null means failure, and the DC is then unchanged.
HGDIOBJ SelectObject(HDC h, HGDIOBJ obj) {
    Dc* dc = GetDc(h);
    Object* o = Lookup(obj);
    if (!dc || !o) return nullptr;
    switch (o->kind) {
        case Kind::Bitmap: {
            if (dc->type != Dc::Type::Memory) return nullptr;
            auto* b = static_cast<Bitmap*>(o);
            if (b->selectedInto && b->selectedInto != h) return nullptr;  // one DC at a time
            HBITMAP old = dc->bitmap;
            // The old bitmap is let go before the new one is marked. In this order, selecting the
            // bitmap that is already in the DC leaves it marked.
            if (Bitmap* ob = GetBitmap(old)) {
                if (ob->selectedInto == h) ob->selectedInto = nullptr;
            }
            // The stock bitmap isn't marked because many memory DCs hold it at once; a mark would
            // make the check above refuse it to the next DC.
            if (!b->stock) b->selectedInto = h;
            dc->bitmap = reinterpret_cast<HBITMAP>(obj);
            // A new bitmap starts unclipped, so a clip must be set after the bitmap is selected.
            dc->clipped = false;
            dc->clip.clear();
            return reinterpret_cast<HGDIOBJ>(old);
        }
        case Kind::Brush: {
            HGDIOBJ old = reinterpret_cast<HGDIOBJ>(dc->brush);
            // The DC stores the handle and not the object. Once the brush is deleted, GetBrush
            // gives null for it; pens and fonts work the same way.
            dc->brush = reinterpret_cast<HBRUSH>(obj);
            return old;
        }
        case Kind::Pen: {
            HGDIOBJ old = reinterpret_cast<HGDIOBJ>(dc->pen);
            dc->pen = reinterpret_cast<HPEN>(obj);
            return old;
        }
        case Kind::Font: {
            HGDIOBJ old = reinterpret_cast<HGDIOBJ>(dc->font);
            dc->font = reinterpret_cast<HFONT>(obj);
            return old;
        }
        case Kind::Region: {
            SelectClipRgn(h, reinterpret_cast<HRGN>(obj));
            // As on Windows, a region gives back a region code and not the previous object, so
            // this value must not be selected again.
            return reinterpret_cast<HGDIOBJ>(static_cast<UINT_PTR>(SIMPLEREGION));
        }
        default:
            return nullptr;
    }
}

HGDIOBJ GetCurrentObject(HDC h, UINT type) {
    Dc* dc = GetDc(h);
    if (!dc) return nullptr;
    switch (type) {
        case OBJ_BITMAP:
            // Null for window and screen DCs, which draw into a picture and have no selected
            // bitmap.
            return reinterpret_cast<HGDIOBJ>(dc->bitmap);
        case OBJ_BRUSH:
            return reinterpret_cast<HGDIOBJ>(dc->brush);
        case OBJ_PEN:
            return reinterpret_cast<HGDIOBJ>(dc->pen);
        case OBJ_FONT:
            return reinterpret_cast<HGDIOBJ>(dc->font);
        default:
            return nullptr;
    }
}

DWORD GetObjectType(HGDIOBJ obj) {
    Object* o = Lookup(obj);
    if (!o) return 0;
    switch (o->kind) {
        case Kind::Bitmap:
            return OBJ_BITMAP;
        case Kind::Brush:
            return OBJ_BRUSH;
        case Kind::Pen:
            return OBJ_PEN;
        case Kind::Font:
            return OBJ_FONT;
        case Kind::Region:
            return OBJ_REGION;
        case Kind::Dc:
            return static_cast<Dc*>(o)->type == Dc::Type::Memory ? OBJ_MEMDC : OBJ_DC;
        default:
            return 0;
    }
}

BOOL DeleteObject(HGDIOBJ obj) {
    Object* o = Lookup(obj);
    // DCs have to go through DeleteDC, which unmarks the bitmap or runs onRelease.
    if (!o || o->kind == Kind::Dc || o->kind == Kind::Icon) return FALSE;
    // Reports success but keeps the object, so code that deletes what GetStockObject or a
    // zero-size CreateCompatibleBitmap gave it does no harm.
    if (o->stock) return TRUE;
    if (o->kind == Kind::Bitmap && static_cast<Bitmap*>(o)->selectedInto) {
        return FALSE;  // still selected into a DC, as on Windows
    }
    Unregister(obj);
    return TRUE;
}

// With a null out it returns the size needed; otherwise the number of bytes written, or 0 on
// failure.
int GetObjectA(HGDIOBJ obj, int size, LPVOID out) {
    Object* o = Lookup(obj);
    if (!o) return 0;
    switch (o->kind) {
        case Kind::Bitmap: {
            auto* b = static_cast<Bitmap*>(o);
            if (!out) return sizeof(BITMAP);
            if (size < static_cast<int>(sizeof(BITMAP))) return 0;
            BITMAP bm{};
            bm.bmWidth = b->surface.width;
            bm.bmHeight = b->surface.height;
            bm.bmPlanes = 1;
            bm.bmBitsPixel = b->mono ? 1 : 32;
            // Monochrome rows are padded to 16 bits: a width of 16 takes 2 bytes and a width of 17
            // takes 4. This describes the layout used by GetBitmapBits and SetBitmapBits, not the
            // 32-bit storage.
            bm.bmWidthBytes = b->mono ? ((b->surface.width + 15) / 16) * 2 : b->surface.width * 4;
            bm.bmBits = b->dibBits;
            // A DIB section answers with the long structure when the buffer has room for it, and
            // otherwise with the plain BITMAP.
            if (b->dib && size >= static_cast<int>(sizeof(DIBSECTION))) {
                DIBSECTION ds{};
                ds.dsBm = bm;
                ds.dsBmih.biSize = sizeof(BITMAPINFOHEADER);
                ds.dsBmih.biWidth = b->surface.width;
                // The sign of the pitch tells the row order: a positive pitch is top-down, which a
                // DIB header shows as a negative height.
                ds.dsBmih.biHeight = b->surface.pitch > 0 ? -b->surface.height : b->surface.height;
                ds.dsBmih.biPlanes = 1;
                ds.dsBmih.biBitCount = 32;
                ds.dsBmih.biCompression = BI_RGB;
                ds.dsBmih.biSizeImage = static_cast<DWORD>(bm.bmWidthBytes * bm.bmHeight);
                std::memcpy(out, &ds, sizeof ds);
                return sizeof(DIBSECTION);
            }
            std::memcpy(out, &bm, sizeof bm);
            return sizeof(BITMAP);
        }
        case Kind::Font: {
            auto* f = static_cast<Font*>(o);
            if (!out) return sizeof(LOGFONTA);
            if (size <= 0) return 0;
            // A short buffer gets the first part of the structure, unlike bitmaps, where it is an
            // error.
            int n = std::min<int>(size, sizeof(LOGFONTA));
            std::memcpy(out, &f->lf, n);
            return n;
        }
        default:
            return 0;
    }
}

HGDIOBJ GetStockObject(int index) {
    // The limit must match the length of Stock::objects.
    if (index < 0 || index >= 20) return nullptr;
    return TheStock().objects[index];
}

COLORREF SetTextColor(HDC h, COLORREF c) {
    Dc* dc = GetDc(h);
    if (!dc) return 0xFFFFFFFF;
    COLORREF old = dc->textColor;
    // Dropping the top byte keeps a stored colour from being equal to 0xFFFFFFFF, the error value.
    // SetBkColor does the same.
    dc->textColor = c & 0xFFFFFF;
    return old;
}
COLORREF GetTextColor(HDC h) {
    Dc* dc = GetDc(h);
    return dc ? dc->textColor : 0xFFFFFFFF;
}
COLORREF SetBkColor(HDC h, COLORREF c) {
    Dc* dc = GetDc(h);
    if (!dc) return 0xFFFFFFFF;
    COLORREF old = dc->bkColor;
    dc->bkColor = c & 0xFFFFFF;
    return old;
}
COLORREF GetBkColor(HDC h) {
    Dc* dc = GetDc(h);
    return dc ? dc->bkColor : 0xFFFFFFFF;
}
int SetBkMode(HDC h, int mode) {
    Dc* dc = GetDc(h);
    // An unknown mode is refused and the old one kept. Both valid modes are nonzero, so 0 clearly
    // means failure.
    if (!dc || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
    int old = dc->bkMode;
    dc->bkMode = mode;
    return old;
}
int GetBkMode(HDC h) {
    Dc* dc = GetDc(h);
    return dc ? dc->bkMode : 0;
}
int SetStretchBltMode(HDC h, int mode) {
    Dc* dc = GetDc(h);
    if (!dc || mode < BLACKONWHITE || mode > HALFTONE) return 0;
    int old = dc->stretchMode;
    dc->stretchMode = mode;
    return old;
}
int GetStretchBltMode(HDC h) {
    Dc* dc = GetDc(h);
    return dc ? dc->stretchMode : 0;
}
BOOL SetBrushOrgEx(HDC h, int x, int y, LPPOINT old) {
    Dc* dc = GetDc(h);
    if (!dc) return FALSE;
    if (old) *old = dc->brushOrg;
    dc->brushOrg = POINT{x, y};
    return TRUE;
}
int SetGraphicsMode(HDC h, int mode) {
    Dc* dc = GetDc(h);
    if (!dc || (mode != GM_COMPATIBLE && mode != GM_ADVANCED)) return 0;
    int old = dc->graphicsMode;
    dc->graphicsMode = mode;
    return old;
}
int SetPolyFillMode(HDC h, int mode) {
    Dc* dc = GetDc(h);
    if (!dc || (mode != ALTERNATE && mode != WINDING)) return 0;
    int old = dc->polyFillMode;
    dc->polyFillMode = mode;
    return old;
}
int SetMapMode(HDC h, int mode) {
    // Only the text mode (one unit is one pixel) exists here.
    return GetDc(h) && mode == MM_TEXT ? MM_TEXT : 0;
}

HBITMAP CreateCompatibleBitmap(HDC h, int width, int height) {
    Dc* dc = GetDc(h);
    if (!dc) return nullptr;
    if (width == 0 || height == 0) {
        // Windows answers a zero size with the 1 x 1 monochrome stock bitmap.
        return TheStock().defaultBitmap;
    }
    // The bitmap takes its kind from what the DC draws into at the moment: monochrome for a
    // monochrome bitmap, 32-bit otherwise.
    return NewBitmap(width, height, IsMono(*dc));
}

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bpp, const void* bits) {
    if (planes != 1 || (bpp != 1 && bpp != 32)) return nullptr;
    HBITMAP h = NewBitmap(width, height, bpp == 1);
    if (h && bits) {
        // The caller's rows are packed as SetBitmapBits reads them: padded to 16 bits for
        // monochrome, four bytes a pixel for colour.
        std::size_t rowBytes = bpp == 1 ? ((width + 15) / 16) * 2 : width * 4;
        SetBitmapBits(h, static_cast<DWORD>(rowBytes * height), bits);
    }
    return h;
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, HANDLE, DWORD) {
    // Cleared first, so the caller sees null after a failure on the paths below.
    if (bits) *bits = nullptr;
    if (!info || usage != DIB_RGB_COLORS) return nullptr;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    if (h.biBitCount != 32 || (h.biCompression != BI_RGB && h.biCompression != BI_BITFIELDS) ||
        h.biWidth <= 0 || h.biHeight == 0 || h.biPlanes != 1) {
        return nullptr;
    }
    long long w = h.biWidth;
    // Widened before the sign changes, because the lowest 32-bit value has no positive counterpart
    // in 32 bits.
    long long ht = h.biHeight < 0 ? -static_cast<long long>(h.biHeight) : h.biHeight;
    if (w * ht > (1LL << 28)) return nullptr;
    auto b = std::make_unique<Bitmap>();
    b->dib = true;
    Surface& s = b->surface;
    s.width = static_cast<int>(w);
    s.height = static_cast<int>(ht);
    s.Allocate(static_cast<int>(w), static_cast<int>(ht));
    // The caller keeps drawing through this pointer, so the buffer must not be reallocated while
    // the bitmap lives.
    b->dibBits = s.owned.data();
    if (h.biHeight < 0) {
        s.row0 = s.owned.data();
        s.pitch = s.width;
    } else {
        // In a bottom-up section the first row in memory is the bottom one. For 2 x 3 pixels row0
        // is data + 4 and the pitch is -2, so Row(2) lands on data + 0.
        s.row0 = s.owned.data() + (s.height - 1) * static_cast<std::ptrdiff_t>(s.width);
        s.pitch = -static_cast<std::ptrdiff_t>(s.width);
    }
    if (bits) *bits = b->dibBits;
    return reinterpret_cast<HBITMAP>(Register(std::move(b)));
}

namespace {

// Copies rows between a bitmap and a caller's DIB buffer of 24 or 32 bits per pixel.
int TransferDIB(Bitmap* b, UINT start, UINT lines, void* bits, const BITMAPINFOHEADER& h,
                bool toCaller) {
    Surface& s = b->surface;
    // The width must match the bitmap exactly, as nothing is scaled. Of the height just the sign
    // is used, for the row order.
    if (h.biWidth != s.width || (h.biBitCount != 24 && h.biBitCount != 32)) return 0;
    bool topDown = h.biHeight < 0;
    int bpp = h.biBitCount / 8;
    // DIB rows are padded to four bytes: 3 pixels of 24 bits take 9 bytes and a stride of 12, and
    // 5 pixels take 15 and a stride of 16.
    std::size_t stride = ((static_cast<std::size_t>(s.width) * bpp + 3) / 4) * 4;
    int done = 0;
    for (UINT i = 0; i < lines; ++i) {
        int dibRow = static_cast<int>(start + i);  // DIB rows count from the bottom
        // Asking for more lines than remain is allowed; the copy ends at the picture's edge and
        // the result counts the rows done.
        if (dibRow >= s.height) break;
        // In a bitmap 10 rows high, DIB row 0 is y = 9 when bottom-up and y = 0 when top-down.
        int y = topDown ? dibRow : s.height - 1 - dibRow;
        // Counts by i and not by dibRow: the buffer's first row belongs to line start.
        auto* row = static_cast<std::uint8_t*>(bits) + i * stride;
        std::uint32_t* px = s.Row(y);
        for (int x = 0; x < s.width; ++x) {
            std::uint8_t* p = row + x * bpp;
            if (toCaller) {
                std::uint32_t v = b->mono ? (px[x] ? 0xFFFFFF : 0) : px[x];
                // DIB bytes run blue, green, red, which is the pixel 0x00RRGGBB from its low byte
                // up.
                p[0] = v & 0xFF;
                p[1] = (v >> 8) & 0xFF;
                p[2] = (v >> 16) & 0xFF;
                if (bpp == 4) p[3] = 0;
            } else {
                std::uint32_t v = p[0] | (p[1] << 8) | (p[2] << 16);
                if (b->mono) v = (p[0] + p[1] + p[2]) >= 384 ? 0xFFFFFF : 0;
                px[x] = v;
            }
        }
        ++done;
    }
    return done;
}

}  // namespace

int GetDIBits(HDC, HBITMAP bmp, UINT start, UINT lines, LPVOID bits, BITMAPINFO* info, UINT) {
    Bitmap* b = GetBitmap(bmp);
    if (!b || !info) return 0;
    BITMAPINFOHEADER& h = info->bmiHeader;
    // Without a buffer this is a query that fills in the header. A bit count set by the caller is
    // kept and used for the image size; 0 becomes 32.
    if (!bits) {
        h.biWidth = b->surface.width;
        h.biHeight = b->surface.height;
        h.biPlanes = 1;
        if (h.biBitCount == 0) h.biBitCount = 32;
        h.biCompression = BI_RGB;
        h.biSizeImage = static_cast<DWORD>(((b->surface.width * (h.biBitCount / 8) + 3) / 4) * 4 *
                                           b->surface.height);
        return 1;
    }
    return TransferDIB(b, start, lines, bits, h, true);
}

int SetDIBits(HDC, HBITMAP bmp, UINT start, UINT lines, const void* bits, const BITMAPINFO* info,
              UINT) {
    Bitmap* b = GetBitmap(bmp);
    if (!b || !info || !bits) return 0;
    // The cast is sound because TransferDIB just reads the buffer when toCaller is false.
    return TransferDIB(b, start, lines, const_cast<void*>(bits), info->bmiHeader, false);
}

LONG GetBitmapBits(HBITMAP bmp, LONG bytes, LPVOID out) {
    Bitmap* b = GetBitmap(bmp);
    if (!b || !out || bytes <= 0) return 0;
    Surface& s = b->surface;
    auto* dst = static_cast<std::uint8_t*>(out);
    LONG done = 0;
    if (b->mono) {
        LONG rowBytes = ((s.width + 15) / 16) * 2;
        // Monochrome output stops at the last whole row that fits, while the 32-bit path below may
        // end in the middle of a row.
        for (int y = 0; y < s.height && done + rowBytes <= bytes; ++y) {
            std::memset(dst + done, 0, rowBytes);
            for (int x = 0; x < s.width; ++x) {
                // The leftmost pixel is the highest bit: x = 9 sets 0x40 in byte 1 of the row.
                if (s.Row(y)[x]) dst[done + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
            }
            done += rowBytes;
        }
        return done;
    }
    LONG rowBytes = s.width * 4;
    for (int y = 0; y < s.height && done < bytes; ++y) {
        LONG n = std::min(rowBytes, bytes - done);
        std::memcpy(dst + done, s.Row(y), n);
        done += n;
    }
    return done;
}

LONG SetBitmapBits(HBITMAP bmp, DWORD bytes, const void* bits) {
    Bitmap* b = GetBitmap(bmp);
    if (!b || !bits) return 0;
    Surface& s = b->surface;
    auto* src = static_cast<const std::uint8_t*>(bits);
    LONG done = 0;
    // Capped so that the count doesn't turn negative as a LONG.
    auto total = static_cast<LONG>(std::min<DWORD>(bytes, 0x7FFFFFFF));
    if (b->mono) {
        LONG rowBytes = ((s.width + 15) / 16) * 2;
        for (int y = 0; y < s.height && done + rowBytes <= total; ++y) {
            for (int x = 0; x < s.width; ++x) {
                // Reads the bit order that GetBitmapBits writes, so data from one can go back
                // through the other.
                bool on = src[done + x / 8] & (0x80 >> (x % 8));
                s.Row(y)[x] = on ? 0xFFFFFF : 0;
            }
            done += rowBytes;
        }
        return done;
    }
    LONG rowBytes = s.width * 4;
    for (int y = 0; y < s.height && done < total; ++y) {
        LONG n = std::min(rowBytes, total - done);
        std::memcpy(s.Row(y), src + done, n);
        done += n;
    }
    return done;
}

HBRUSH CreateSolidBrush(COLORREF color) {
    auto b = std::make_unique<Brush>();
    b->color = color & 0xFFFFFF;
    return reinterpret_cast<HBRUSH>(Register(std::move(b)));
}

HPEN CreatePen(int style, int width, COLORREF color) {
    auto p = std::make_unique<Pen>();
    p->style = style;
    // A width of 0 means a one-pixel line, as on Windows; negative widths are treated alike.
    p->width = std::max(1, width);
    p->color = color & 0xFFFFFF;
    return reinterpret_cast<HPEN>(Register(std::move(p)));
}

HFONT CreateFontIndirectA(const LOGFONTA* lf) {
    if (!lf) return nullptr;
    auto f = std::make_unique<Font>();
    f->lf = *lf;
    // The caller's name may fill the whole array, so a terminator is forced before the font is
    // used.
    f->lf.lfFaceName[LF_FACESIZE - 1] = 0;
    return reinterpret_cast<HFONT>(Register(std::move(f)));
}

HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                  DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, LPCSTR face) {
    LOGFONTA lf{};
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfEscapement = escapement;
    lf.lfOrientation = orientation;
    lf.lfWeight = weight;
    lf.lfItalic = static_cast<BYTE>(italic);
    lf.lfUnderline = static_cast<BYTE>(underline);
    lf.lfStrikeOut = static_cast<BYTE>(strikeOut);
    lf.lfCharSet = static_cast<BYTE>(charSet);
    lf.lfOutPrecision = static_cast<BYTE>(outPrecision);
    lf.lfClipPrecision = static_cast<BYTE>(clipPrecision);
    lf.lfQuality = static_cast<BYTE>(quality);
    lf.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
    // Copies one byte less than the array holds; the structure began as zeros, so the name stays
    // terminated.
    if (face) std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    return CreateFontIndirectA(&lf);
}

namespace {
// Takes the rectangles as they are, so callers must pass ones that don't overlap.
HRGN NewRegion(std::vector<RECT> rects) {
    auto r = std::make_unique<Region>();
    r->rects = std::move(rects);
    return reinterpret_cast<HRGN>(Register(std::move(r)));
}
}  // namespace

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
    // Swapped corners are put in order, so 10, 10, 0, 0 gives the same region as 0, 0, 10, 10.
    RECT r{std::min(left, right), std::min(top, bottom), std::max(left, right),
           std::max(top, bottom)};
    std::vector<RECT> rects;
    // An empty region is stored as no rectangles, which is what the NULLREGION tests look for.
    if (!Empty(r)) rects.push_back(r);
    return NewRegion(std::move(rects));
}

HRGN CreateRectRgnIndirect(const RECT* r) {
    return r ? CreateRectRgn(r->left, r->top, r->right, r->bottom) : nullptr;
}

// Replaces the rectangles of dst, which must already exist. The result is built apart and moved in
// at the end, so dst may also be one of the sources. RGN_COPY doesn't look at b.
int CombineRgn(HRGN dst, HRGN a, HRGN b, int mode) {
    Region* d = GetRegion(dst);
    Region* ra = GetRegion(a);
    Region* rb = GetRegion(b);
    if (!d || !ra || (mode != RGN_COPY && !rb)) return RGN_ERROR;
    std::vector<RECT> out;
    switch (mode) {
        case RGN_AND:
            out = region::Intersect(ra->rects, rb->rects);
            break;
        case RGN_OR:
            out = region::Union(ra->rects, rb->rects);
            break;
        case RGN_DIFF:
            out = region::Subtract(ra->rects, rb->rects);
            break;
        case RGN_XOR:
            // The two differences have no point in common, so their union is what lies in exactly
            // one of the regions.
            out = region::Union(region::Subtract(ra->rects, rb->rects),
                                region::Subtract(rb->rects, ra->rects));
            break;
        case RGN_COPY:
            out = ra->rects;
            break;
        default:
            return RGN_ERROR;
    }
    d->rects = std::move(out);
    if (d->rects.empty()) return NULLREGION;
    return d->rects.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

BOOL PtInRegion(HRGN rgn, int x, int y) {
    Region* r = GetRegion(rgn);
    if (!r) return FALSE;
    for (const RECT& c : r->rects) {
        // Right and bottom edges are outside: a region from 0 to 10 contains 9 but not 10.
        if (x >= c.left && x < c.right && y >= c.top && y < c.bottom) return TRUE;
    }
    return FALSE;
}

int GetRgnBox(HRGN rgn, LPRECT out) {
    Region* r = GetRegion(rgn);
    if (!r || !out) return RGN_ERROR;
    *out = RECT{0, 0, 0, 0};
    if (r->rects.empty()) return NULLREGION;
    RECT box = r->rects[0];
    for (const RECT& c : r->rects) {
        box.left = std::min(box.left, c.left);
        box.top = std::min(box.top, c.top);
        box.right = std::max(box.right, c.right);
        box.bottom = std::max(box.bottom, c.bottom);
    }
    *out = box;
    return r->rects.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

int OffsetRgn(HRGN rgn, int dx, int dy) {
    Region* r = GetRegion(rgn);
    if (!r) return RGN_ERROR;
    for (RECT& c : r->rects) {
        c.left += dx;
        c.right += dx;
        c.top += dy;
        c.bottom += dy;
    }
    return r->rects.empty() ? NULLREGION : (r->rects.size() == 1 ? SIMPLEREGION : COMPLEXREGION);
}

int SelectClipRgn(HDC h, HRGN rgn) {
    Dc* dc = GetDc(h);
    if (!dc) return RGN_ERROR;
    // A null region removes the clip, while an empty one sets a clip that lets nothing through.
    // The base clip of a paint stays in both cases.
    if (!rgn) {
        dc->clipped = false;
        dc->clip.clear();
        return SIMPLEREGION;
    }
    Region* r = GetRegion(rgn);
    if (!r) return RGN_ERROR;
    dc->clipped = true;
    dc->clip = r->rects;  // a copy: the region may be deleted afterwards
    return dc->clip.empty() ? NULLREGION : SIMPLEREGION;
}

int IntersectClipRect(HDC h, int left, int top, int right, int bottom) {
    Dc* dc = GetDc(h);
    if (!dc) return RGN_ERROR;
    std::vector<RECT> want{RECT{left, top, right, bottom}};
    if (dc->clipped) {
        dc->clip = region::Intersect(dc->clip, want);
    } else {
        // Without a clip so far, the rectangle becomes the clip. An empty one is stored as an
        // empty list with the flag set, so that nothing is drawn.
        dc->clip = Empty(want[0]) ? std::vector<RECT>{} : want;
        dc->clipped = true;
    }
    return dc->clip.empty() ? NULLREGION : SIMPLEREGION;
}

int GetClipBox(HDC h, LPRECT out) {
    Dc* dc = GetDc(h);
    Surface* s = dc ? TargetOf(*dc) : nullptr;
    if (!s || !out) return RGN_ERROR;
    // Uses ClipRects, so the box takes in the picture's bounds and the base clip as well as the
    // selected clip.
    std::vector<RECT> rects = ClipRects(*dc, RECT{0, 0, s->width, s->height});
    *out = RECT{0, 0, 0, 0};
    if (rects.empty()) return NULLREGION;
    RECT box = rects[0];
    for (const RECT& c : rects) {
        box.left = std::min(box.left, c.left);
        box.top = std::min(box.top, c.top);
        box.right = std::max(box.right, c.right);
        box.bottom = std::max(box.bottom, c.bottom);
    }
    *out = box;
    return rects.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}
