// Reading the screen (the desktop window's DC): the X server's root window through Xlib.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <mutex>

#include "platform/ui/wnd_internal.h"

namespace tavo::ui {

// Copies the area from the root window into out as 0xRRGGBB pixels. A false return comes before
// out is allocated, so out keeps what it held. The mutex covers the whole call because all callers
// share one connection, kept open between calls.
bool ReadScreen(const RECT& area, gdi::Surface& out) {
    static std::mutex mutex;
    static Display* display = nullptr;
    std::lock_guard lock(mutex);
    // A failed open leaves the pointer null, so the next call tries again.
    if (!display) display = XOpenDisplay(nullptr);
    if (!display) return false;
    int w = area.right - area.left, h = area.bottom - area.top;
    if (w <= 0 || h <= 0) return false;
    Window root = DefaultRootWindow(display);
    XSync(display, False);
    XImage* img = XGetImage(display, root, area.left, area.top, static_cast<unsigned>(w),
                            static_cast<unsigned>(h), AllPlanes, ZPixmap);
    if (!img) return false;
    out.Allocate(w, h, 0);
    // Pixels already laid out as 0xRRGGBB in 32 bits are copied whole; other layouts go through
    // XGetPixel below.
    bool direct = img->bits_per_pixel == 32 && img->red_mask == 0xFF0000 &&
                  img->green_mask == 0xFF00 && img->blue_mask == 0xFF &&
                  img->byte_order == LSBFirst;
    for (int y = 0; y < h && direct; ++y) {
        // Rows are bytes_per_line apart, which may exceed the pixels' own width.
        const auto* src =
            reinterpret_cast<const std::uint32_t*>(img->data + y * img->bytes_per_line);
        std::uint32_t* row = out.Row(y);
        for (int x = 0; x < w; ++x)
            row[x] = src[x] & 0xFFFFFF;
    }
    for (int y = 0; y < h && !direct; ++y) {
        std::uint32_t* row = out.Row(y);
        for (int x = 0; x < w; ++x) {
            unsigned long p = XGetPixel(img, x, y);
            // Shifting by the mask's trailing zeros brings a channel down to bit 0: with green
            // mask 0xFF00, 0x123456 gives 0x3400, then 0x34.
            std::uint32_t r =
                static_cast<std::uint32_t>((p & img->red_mask) >> __builtin_ctzl(img->red_mask));
            std::uint32_t g = static_cast<std::uint32_t>((p & img->green_mask) >>
                                                         __builtin_ctzl(img->green_mask));
            std::uint32_t b =
                static_cast<std::uint32_t>((p & img->blue_mask) >> __builtin_ctzl(img->blue_mask));
            row[x] = (r << 16) | (g << 8) | b;
        }
    }
    // Frees the pixel data along with the structure.
    XDestroyImage(img);
    return true;
}

}  // namespace tavo::ui
