// Image lists over the software GDI: each picture is kept as an icon of the list's size (colour
// pixels and a transparency mask), so drawing one is drawing that icon.
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/ui/ctlconst.h"
#include "platform/ui/gdi_internal.h"

using namespace tavo::gdi;

namespace {

// One list: the picture size, the creation flags and the icons in the order callers index them.
// Each picture is an icon of exactly cx by cy, so taking one out of the middle moves the later
// ones down by one index.
struct ImageList {
    int cx = 0;
    int cy = 0;
    UINT flags = 0;
    std::vector<HICON> images;  // icons of this list (destroyed with it)
};

// The handle table. A handle is a number from next, not a pointer, so a destroyed list's handle is
// simply not found. Counting starts at 1, which keeps the null handle from matching a list.
struct Lists {
    std::mutex lock;
    std::map<UINT_PTR, std::unique_ptr<ImageList>> byId;
    UINT_PTR next = 1;
};

// Allocated once and never deleted, so the table still exists while static objects are torn down
// at exit.
Lists& TheLists() {
    static Lists* l = new Lists;
    return *l;
}

// Lists are used on the UI thread; the table lock guards only the lookup.
ImageList* Find(HIMAGELIST h) {
    Lists& l = TheLists();
    std::lock_guard<std::mutex> g(l.lock);
    auto it = l.byId.find(reinterpret_cast<UINT_PTR>(h));
    return it == l.byId.end() ? nullptr : it->second.get();
}

// Makes a blank picture and registers it. The new handle belongs to the caller, which must put it
// in a list or destroy it.
HICON NewPicture(const ImageList& list) {
    auto ic = std::make_unique<Icon>();
    ic->color.Allocate(list.cx, list.cy, 0);
    ic->mask.Allocate(list.cx, list.cy, 0);
    ic->hotX = list.cx / 2;
    ic->hotY = list.cy / 2;
    return reinterpret_cast<HICON>(Register(std::move(ic)));
}

// Cuts a bitmap into pictures; transparent(x, y, pixel) says which source pixels are not drawn.
template <class Transparent>
int AddPictures(HIMAGELIST h, HBITMAP bitmap, Transparent transparent) {
    ImageList* list = Find(h);
    Bitmap* bmp = GetBitmap(bitmap);
    // A bitmap narrower than one picture is refused; a shorter one is accepted, and the rows it
    // lacks stay as NewPicture left them.
    if (!list || !bmp || list->cx <= 0 || bmp->surface.width < list->cx) return -1;
    const Surface& src = bmp->surface;
    int first = static_cast<int>(list->images.size());
    // Only whole pictures are cut: a bitmap 70 wide with cx 16 gives 4, and its last 6 columns are
    // ignored.
    for (int n = 0; n < src.width / list->cx; ++n) {
        HICON icon = NewPicture(*list);
        Icon* ic = GetIcon(icon);
        for (int y = 0; y < list->cy && y < src.height; ++y) {
            for (int x = 0; x < list->cx; ++x) {
                int sx = n * list->cx + x;
                std::uint32_t v = src.Row(y)[sx] & 0xFFFFFF;
                // Without ILC_MASK the test is not even asked, and every pixel is drawn.
                bool clear = (list->flags & ILC_MASK) && transparent(sx, y, v);
                // A transparent pixel is black in the colour picture, white in the mask.
                ic->color.Row(y)[x] = clear ? 0 : v;
                ic->mask.Row(y)[x] = clear ? 0xFFFFFF : 0;
            }
        }
        list->images.push_back(icon);
    }
    return first;
}

}  // namespace

HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int, int) {
    // The last two arguments are ignored, as the vector grows by itself.
    if (cx <= 0 || cy <= 0 || cx > 4096 || cy > 4096) return nullptr;
    auto list = std::make_unique<ImageList>();
    list->cx = cx;
    list->cy = cy;
    list->flags = flags;
    Lists& l = TheLists();
    std::lock_guard<std::mutex> g(l.lock);
    UINT_PTR id = l.next++;
    l.byId[id] = std::move(list);
    return reinterpret_cast<HIMAGELIST>(id);
}

BOOL ImageList_Destroy(HIMAGELIST h) {
    // The list is taken out of the table under the lock, but its icons are destroyed after the
    // lock is released.
    std::unique_ptr<ImageList> list;
    {
        Lists& l = TheLists();
        std::lock_guard<std::mutex> g(l.lock);
        auto it = l.byId.find(reinterpret_cast<UINT_PTR>(h));
        if (it == l.byId.end()) return FALSE;
        list = std::move(it->second);
        l.byId.erase(it);
    }
    for (HICON icon : list->images)
        DestroyIcon(icon);
    return TRUE;
}

int ImageList_GetImageCount(HIMAGELIST h) {
    ImageList* list = Find(h);
    return list ? static_cast<int>(list->images.size()) : 0;
}

BOOL ImageList_GetIconSize(HIMAGELIST h, int* cx, int* cy) {
    ImageList* list = Find(h);
    if (!list) return FALSE;
    if (cx) *cx = list->cx;
    if (cy) *cy = list->cy;
    return TRUE;
}

// A non-black mask pixel means transparent. The mask is read at the same position as the whole
// source bitmap, not per picture; with no mask, or outside a smaller one, the pixel is drawn.
int ImageList_Add(HIMAGELIST h, HBITMAP bitmap, HBITMAP mask) {
    Bitmap* m = GetBitmap(mask);
    return AddPictures(h, bitmap, [m](int x, int y, std::uint32_t) {
        return m && m->surface.Contains(x, y) && (m->surface.Row(y)[x] & 0xFFFFFF) != 0;
    });
}

// The colour is converted to the surface's pixel form first, so that it can be compared with
// source pixels directly.
int ImageList_AddMasked(HIMAGELIST h, HBITMAP bitmap, COLORREF maskColor) {
    std::uint32_t key = ToPixel(maskColor);
    return AddPictures(h, bitmap, [key](int, int, std::uint32_t v) { return v == key; });
}

// Stores a scaled copy, so the caller keeps its own icon. Index -1 appends; an index equal to the
// count is refused.
int ImageList_ReplaceIcon(HIMAGELIST h, int index, HICON icon) {
    ImageList* list = Find(h);
    Icon* src = GetIcon(icon);
    if (!list || !src || index < -1 || index >= static_cast<int>(list->images.size())) return -1;
    HICON picture = NewPicture(*list);
    Icon* ic = GetIcon(picture);
    ic->hasAlpha = src->hasAlpha;
    int sw = src->color.width, sh = src->color.height;
    for (int y = 0; y < list->cy && sh > 0; ++y) {
        for (int x = 0; x < list->cx && sw > 0; ++x) {
            // Nearest-pixel scaling: from a source 32 wide to a picture 16 wide, x = 5 reads
            // column 10.
            int sx = x * sw / list->cx, sy = y * sh / list->cy;
            ic->color.Row(y)[x] = src->color.Row(sy)[sx];
            ic->mask.Row(y)[x] = src->mask.Contains(sx, sy) ? src->mask.Row(sy)[sx] : 0;
        }
    }
    if (index == -1) {
        list->images.push_back(picture);
        return static_cast<int>(list->images.size()) - 1;
    }
    // The old picture goes only after the copy is complete, because the source icon may be that
    // very picture.
    DestroyIcon(list->images[index]);
    list->images[index] = picture;
    return index;
}

// Index -1 empties the list but keeps its handle valid; otherwise later pictures move down by one.
BOOL ImageList_Remove(HIMAGELIST h, int index) {
    ImageList* list = Find(h);
    if (!list || index < -1 || index >= static_cast<int>(list->images.size())) return FALSE;
    if (index == -1) {
        for (HICON icon : list->images)
            DestroyIcon(icon);
        list->images.clear();
        return TRUE;
    }
    DestroyIcon(list->images[index]);
    list->images.erase(list->images.begin() + index);
    return TRUE;
}

BOOL ImageList_Draw(HIMAGELIST h, int index, HDC dc, int x, int y, UINT) {
    ImageList* list = Find(h);
    if (!list || index < 0 || index >= static_cast<int>(list->images.size())) return FALSE;
    return DrawIconEx(dc, x, y, list->images[index], 0, 0, 0, nullptr, DI_NORMAL);
}

// Hands out a copy, which the caller must destroy; the list's own icon is unaffected by that.
HICON ImageList_GetIcon(HIMAGELIST h, int index, UINT) {
    ImageList* list = Find(h);
    if (!list || index < 0 || index >= static_cast<int>(list->images.size())) return nullptr;
    return CopyIcon(list->images[index]);
}
