// The screen: back buffer, frame composition, background, depth conversion, hit tests, views.
#include "engine/core/Screen.h"

#include "engine/core/ApplyCallbacks.h"
#include "engine/core/EntityKinds.h"
#include "engine/render/Blitter.h"
#include "engine/render/ResourceManager.h"

#include <algorithm>
#include <cstring>

// Composes frames in a 32-bit pixel buffer and delivers them to a GDI device context. Init sizes
// the view, the back buffer and the layers. After that, item calls and InvalidateRect mark layers
// dirty, and Render gathers the dirty rectangles, lays down the background, draws layers from 1
// upwards and copies the result out. The frame either owns its memory or lies over the pixels of a
// DIB section, so code that frees or swaps a bitmap must detach or re-attach the frame around it.
// The view's centre and half sizes tie together background scrolling, layer coordinates and
// clipping.
void OwnedPixels::Resize(std::int32_t width, std::int32_t height, std::uint32_t bytesPerPixel) {
    width = std::max(0, width);
    height = std::max(0, height);
    std::size_t size = std::size_t(width) * height * bytesPerPixel;
    // Storage is replaced only when the byte count changes, so a call with an equal size keeps the
    // old pixels and must not be relied on to clear them. After Attach the vector is empty, so
    // Resize(0, 0, 4) skips this block and just drops the borrowed pointer below.
    if (bytes.size() != size) {
        // A fresh zeroed block: its pages stay untouched until drawn into (a background that
        // is never composed costs nothing).
        tavo::ZeroedVector<std::uint8_t> fresh(size);
        bytes.swap(fresh);
    }
    buffer.pixels = bytes.empty() ? nullptr : bytes.data();
    buffer.width = width;
    buffer.height = height;
    buffer.bytesPerPixel = bytesPerPixel;
}

// Points the buffer at pixels owned elsewhere and gives up its own storage. Nothing here frees
// them, so whoever owns the block must keep it alive until the next Attach or Resize. The layout
// is taken to be four bytes per pixel with no padding between rows.
void OwnedPixels::Attach(std::uint8_t* pixels, std::int32_t width, std::int32_t height) {
    bytes.clear();
    bytes.shrink_to_fit();
    buffer.pixels = pixels;
    buffer.width = width;
    buffer.height = height;
    buffer.bytesPerPixel = 4;
}

HBITMAP CreateFrameBitmap(HDC dc, std::int32_t width, std::int32_t height, void** bits) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // A negative height makes the DIB top-down, so row 0 is the top row and pixel (x, y) sits at y
    // * width + x, which is how the drawing code here indexes the frame. At 32 bits a row is
    // exactly width * 4 bytes, with no padding.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return CreateDIBSection(dc, &info, DIB_RGB_COLORS, bits, nullptr, 0);
}

Screen::Screen() : m_pResources(ResourceManager::GetInstance()) {
    SetPixelMode(1);
    m_frame.buffer.colorKey = 0xff00ff;
}

Screen::~Screen() {
    Destroy();
}

void Screen::Init(HDC target, std::int32_t width, std::int32_t height) {
    int bits = target ? GetDeviceCaps(target, BITSPIXEL) : 32;
    // Depths other than 16 and 24 are handled as 32, so an 8-bit device also gets 4 bytes per
    // pixel. This must be settled before CreateBackBuffer, which picks the bitmap type and the
    // conversion buffers from it.
    if (bits != 16 && bits != 24) bits = 32;
    m_bitsPerPixel = static_cast<std::uint8_t>(bits);
    m_bytesPerPixel = static_cast<std::uint8_t>(bits / 8);
    std::memset(m_tiles, 0, sizeof(m_tiles));
    m_dwTileCount = 0;
    m_nTileWidth = m_nTileHeight = 0;
    m_dwTilesPerRow = 0;
    m_dwBackFlags = 0;
    SetWorldSize(width, height);
    CreateBackBuffer(target, width, height);
    // The extra 1 is pulled back by ClampView when the width is even: 800 gives 401, and 401 + 400
    // passes 800, so the centre becomes 400. With an odd width of 801 the half is still 400, 401 +
    // 400 just fits, and the centre stays at 401.
    SetViewCenter(width / 2 + 1, height / 2 + 1, 1);
}

void Screen::ReleaseBackBuffer() {
    // The frame may lie over the bitmap deleted below, so it lets go of those pixels first. A
    // frame with its own memory is left as it is.
    if (m_frame.Attached()) m_frame.Resize(0, 0, 4);
    m_pBackBits = nullptr;
    m_nBackWidth = m_nBackHeight = 0;
    if (m_hBackDC) {
        // GDI does not delete a bitmap that is still selected into a device context, so the
        // original one goes back in before the context and then the bitmap are deleted.
        SelectObject(m_hBackDC, m_hOldBitmap);
        DeleteDC(m_hBackDC);
        m_hBackDC = nullptr;
    }
    if (m_hBackBitmap) {
        DeleteObject(m_hBackBitmap);
        m_hBackBitmap = nullptr;
    }
}

// Rebuilds the back buffer and then everything sized after it. Without a target there is no
// context or bitmap, and SetSize gives the frame memory of its own, so composing still works.
void Screen::CreateBackBuffer(HDC target, std::int32_t width, std::int32_t height) {
    ReleaseBackBuffer();
    if (target) {
        m_hBackDC = CreateCompatibleDC(target);
        SetGraphicsMode(m_hBackDC, GM_ADVANCED);
        // A 32-bit DIB section: on a 32-bit device the frame is composed in its pixels, so the
        // frame reaches the back buffer without a copy.
        void* bits = nullptr;
        if (m_bytesPerPixel == 4)
            m_hBackBitmap =
                CreateFrameBitmap(target, std::max(1, width), std::max(1, height), &bits);
        // When the device is not 32-bit, or the DIB section could not be made, a device-compatible
        // bitmap is used instead. m_pBackBits then stays null, which is what sends AttachFrame to
        // private memory and makes Render copy the frame through WriteBitmapBits.
        if (m_hBackBitmap && bits) {
            m_pBackBits = static_cast<std::uint8_t*>(bits);
            // The size is kept as it was created, at least 1 by 1. A view of width 0 therefore
            // does not match the stored 1, and AttachFrame does not lay an empty frame over the
            // bitmap.
            m_nBackWidth = std::max(1, width);
            m_nBackHeight = std::max(1, height);
        } else {
            m_hBackBitmap = CreateCompatibleBitmap(target, std::max(1, width), std::max(1, height));
        }
        m_hOldBitmap = SelectObject(m_hBackDC, m_hBackBitmap);
        SetBkMode(m_hBackDC, TRANSPARENT);
    }
    SetSize(width, height);
}

// Returns true when the size differed and the back buffer was rebuilt. Pointers into the old frame
// are invalid after that.
bool Screen::CheckBackBuffer(HDC target, std::int32_t width, std::int32_t height) {
    if (width == m_view.width && height == m_view.height) return false;
    CreateBackBuffer(target, width, height);
    return true;
}

// The order matters: the half sizes feed ClampView, the clamped view feeds the layers, and the
// background is composed last, once its buffer has the new size. The conversion buffers are kept
// only for 16-bit and 24-bit devices. The world size is not changed here.
void Screen::SetSize(std::int32_t width, std::int32_t height) {
    m_view.width = width;
    m_view.height = height;
    m_view.halfWidth = width / 2;
    m_view.halfHeight = height / 2;
    ClampView();
    for (int i = 0; i < kLayers; ++i)
        InitLayerView(i, width, height);
    AttachFrame(width, height);
    m_background.Resize(width, height, 4);
    if (m_bytesPerPixel == 2) m_frame16.Resize(width, height, 2);
    if (m_bytesPerPixel == 3) m_frame24.Resize(width, height, 3);
    if (m_dwBackFlags & 1) ComposeBackground(&m_background.buffer);
}

// Lays the frame over the DIB section when the sizes agree exactly, because the drawing code uses
// the frame width as the row length. Otherwise the frame gets its own block.
void Screen::AttachFrame(std::int32_t width, std::int32_t height) {
    if (m_pBackBits && width == m_nBackWidth && height == m_nBackHeight) {
        m_frame.Attach(m_pBackBits, width, height);
    } else {
        m_frame.Resize(width, height, 4);
    }
}

void Screen::InitLayerView(int layer, std::int32_t width, std::int32_t height) {
    // Layers 0 to 2 share the scrolling view. Later layers get a fixed one whose world is the
    // screen itself: for 800 by 600 the centre is (400, 300), so the left and top edges are at 0
    // and moving the view does not shift them.
    if (layer < 3) {
        m_layers[layer].SetView(m_view);
        return;
    }
    ScreenView fixed = m_view;
    fixed.centerX = m_view.halfWidth;
    fixed.centerY = m_view.halfHeight;
    fixed.worldWidth = width;
    fixed.worldHeight = height;
    m_layers[layer].SetClip(RECT{0, 0, width, height});
    m_layers[layer].SetView(fixed);
}

// Releases the back buffer first so that the frame no longer borrows its pixels, then frees the
// buffers. Clearing alone would keep the vectors' capacity, hence the shrink. Handles and pointers
// are reset, so a second call finds nothing to release.
void Screen::Destroy() {
    ReleaseBackBuffer();
    for (OwnedPixels* p : {&m_frame, &m_background, &m_frame16, &m_frame24}) {
        p->bytes.clear();
        p->bytes.shrink_to_fit();
        p->buffer.pixels = nullptr;
    }
}

std::uint32_t Screen::SetPixelMode(std::uint32_t mode) {
    static const struct {
        std::uint32_t mode, a, b, c;
    } modes[] = {{0, 0, 256, 2}, {1, 2, 512, 2}, {2, 2, 256, 2},
                 {4, 2, 256, 4}, {8, 2, 256, 8}, {4096, 1, 256, 8}};
    // Looks the mode up by value, so mode 4 stores 2, 256 and 4. An unknown mode leaves the
    // earlier settings in place, and the result is 0 either way, so a caller cannot tell the two
    // apart.
    for (const auto& m : modes) {
        if (m.mode == mode) {
            m_pixelMode[0] = m.a;
            m_pixelMode[1] = m.b;
            m_pixelMode[2] = m.c;
        }
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Background.

std::uint32_t Screen::SetBackImage(std::uint32_t imageId, std::int32_t srcX, std::int32_t srcY,
                                   std::int32_t width, std::int32_t height, std::uint32_t flags) {
    ImageRecord* image = m_pResources->GetImage(imageId);
    // Everything is checked before any state changes, so a rejected image returns 0 and leaves the
    // current background in use. Palettised images are refused.
    if (!image || IsPalettised(*image) || !ImageSizeIsConsistent(*image) || srcX < 0 || srcY < 0)
        return 0;
    // The requested area is cut to what the image holds past the source corner: a 640-wide image
    // with srcX 100 and width 1000 leaves 540. A corner beyond the image edge gives a negative
    // size and is refused.
    std::int32_t usableH = std::min<std::int32_t>(image->frameHeight - srcY, height);
    std::int32_t usableW = std::min<std::int32_t>(image->width - srcX, width);
    if (usableH < 0 || usableW < 0) return 0;
    // The world becomes exactly the view, with the view centred in it, so a single-image
    // background leaves no room to scroll.
    m_view.centerX = m_view.halfWidth;
    m_view.centerY = m_view.halfHeight;
    SetWorldSize(m_view.width, m_view.height);
    m_tiles[0] = BackgroundTile{imageId, srcX, srcY, usableW, usableH, image->pixels};
    m_dwBackFlags = flags;
    m_dwBackMode = 2;
    m_dwTileCount = 1;
    m_dwTilesPerRow = 1;
    m_nTileWidth = image->width - srcX;
    m_nTileHeight = image->frameHeight - srcY;
    // Bit 0 of the flags means that the background is kept composed in its own buffer. It is
    // composed now so that the redraw requested next finds the new picture there.
    if (flags & 1) ComposeBackground(&m_background.buffer);
    InvalidateRect(0, 0, m_view.width, m_view.height);
    return 999999;
}

// Needed after a change made without recomposing, such as SetViewCenter with recompose 0. Without
// the cached buffer there is nothing to refresh, since the background is then composed directly
// into the frame.
void Screen::RefreshBackground() {
    if (m_dwBackFlags & 1) ComposeBackground(&m_background.buffer);
}

std::uint32_t Screen::DrawBackground() {
    // The sizes are compared because the copy below takes its byte count from the frame; a
    // background buffer of another size falls back to composing in place.
    if ((m_dwBackFlags & 1) && m_background.Size() == m_frame.Size()) {
        if (m_frame.buffer.pixels)
            std::memcpy(m_frame.buffer.pixels, m_background.buffer.pixels, m_frame.Size());
    } else {
        ComposeBackground(&m_frame.buffer);
    }
    return 999999;
}

void Screen::DrawBackgroundIn(const std::vector<RECT>& rects) {
    // Only the dirty rectangles reach the target, so only they need their background: a
    // solid colour or the composed background buffer is put there; other modes compose whole.
    bool composed = (m_dwBackFlags & 1) && m_background.Size() == m_frame.Size();
    // Modes that must be composed cannot be limited to rectangles here, so they repaint the whole
    // frame. That is harmless for the output, as a partial frame still sends just the dirty
    // rectangles to the target.
    if (!composed && m_dwBackMode != 4) {
        DrawBackground();
        return;
    }
    PixelBuffer& frame = m_frame.buffer;
    if (!frame.pixels) return;
    // A COLORREF holds red in its low byte, while the frame wants blue there, so the two are
    // swapped and the top byte is set to opaque. Pure red 0x000000FF becomes 0xFFFF0000.
    std::uint32_t fill = 0xFF000000u | (m_backColor & 0xFF) << 16 | (m_backColor & 0xFF00) |
                         (m_backColor >> 16 & 0xFF);
    auto* px = reinterpret_cast<std::uint32_t*>(frame.pixels);
    const auto* back = reinterpret_cast<const std::uint32_t*>(m_background.buffer.pixels);
    for (const RECT& r : rects) {
        // Dirty rectangles may reach past the frame, so they are cut to it before any row address
        // is formed. Right and bottom are exclusive, and a rectangle that ends up empty is
        // skipped.
        std::int32_t left = std::max<std::int32_t>(0, r.left);
        std::int32_t right = std::min<std::int32_t>(frame.width, r.right);
        std::int32_t top = std::max<std::int32_t>(0, r.top);
        std::int32_t bottom = std::min<std::int32_t>(frame.height, r.bottom);
        if (left >= right || top >= bottom) continue;
        for (std::int32_t y = top; y < bottom; ++y) {
            std::size_t row = std::size_t(y) * frame.width;
            if (composed) {
                std::memcpy(px + row + left, back + row + left, std::size_t(right - left) * 4);
            } else {
                std::fill(px + row + left, px + row + right, fill);
            }
        }
    }
}

namespace {
void ZeroFill(PixelBuffer* target) {
    if (target->pixels)
        std::memset(target->pixels, 0,
                    std::size_t(target->width) * target->height * target->bytesPerPixel);
}
}  // namespace

// Paints the current background mode into a 32-bit target, either the cached buffer or the frame
// itself. Modes 2 and 5 draw images placed around the view centre, mode 4 fills with one colour,
// and the remaining modes lay out a grid of tiles in world coordinates.
void Screen::ComposeBackground(PixelBuffer* target) {
    if (!target->pixels) return;
    EntityGeometry full{};
    full.screenX = m_view.halfWidth;
    full.screenY = m_view.halfHeight;
    full.width = m_view.width;
    full.height = m_view.height;
    // The image is looked up by id at each draw, and a missing or palettised one draws nothing.
    // The width and height passed in set the destination size, separately from the tile's source
    // area.
    auto drawTile = [&](const BackgroundTile& tile, std::int32_t w, std::int32_t h) {
        ImageRecord* image = m_pResources->GetImage(tile.imageId);
        if (!image || IsPalettised(*image)) return;
        EntityGeometry g = full;
        g.width = w;
        g.height = h;
        BlitImage(target, &g, *image, tile.srcX, tile.srcY, tile.width, tile.height, 1.0, 0xff00ff);
    };
    switch (m_dwBackMode) {
        case 2:
            if (!m_dwTileCount) return ZeroFill(target);
            drawTile(m_tiles[0], m_view.width, m_view.height);
            return;
        case 5:
            if (m_dwTileCount != 2) return ZeroFill(target);
            drawTile(m_tiles[0], m_view.width, m_view.height);
            // The second image is drawn over the first, around the same centre, at the tile size
            // rather than the view size.
            drawTile(m_tiles[1], m_nTileWidth, m_nTileHeight);
            return;
        case 4:
            FillRectColor(target, &full, m_backColor);
            return;
        default:
            break;
    }
    // Besides covering an empty grid, this guards the divisions below, which would fail on a tile
    // width or height of zero.
    if (!m_dwTileCount || m_nTileWidth <= 0 || m_nTileHeight <= 0) return ZeroFill(target);
    std::int32_t left = m_view.centerX - m_view.halfWidth, top = m_view.centerY - m_view.halfHeight;
    std::int32_t right = m_view.centerX + m_view.halfWidth,
                 bottom = m_view.centerY + m_view.halfHeight;
    // Visits the cells that the view touches. With tiles 100 high and a view from 150 to 450, rows
    // 1 to 4 are visited.
    for (std::int32_t r = top / m_nTileHeight; r <= bottom / m_nTileHeight; ++r) {
        for (std::int32_t c = left / m_nTileWidth; c <= right / m_nTileWidth; ++c) {
            // Tiles are stored row by row: with 3 per row, row 1 and column 2 give index 5. The
            // product is taken in 64 bits so a large row number cannot overflow before the range
            // check, which also stops reads beyond record 99.
            std::int64_t index = std::int64_t(r) * m_dwTilesPerRow + c;
            // Cells on records that were never filled are skipped.
            if (r < 0 || c < 0 || index >= std::int64_t(m_dwTileCount) || index >= 100) continue;
            const BackgroundTile& tile = m_tiles[index];
            ImageRecord* image = m_pResources->GetImage(tile.imageId);
            if (!image || IsPalettised(*image) || !ImageSizeIsConsistent(*image)) continue;
            std::int32_t cellL = c * m_nTileWidth, cellT = r * m_nTileHeight;
            std::int32_t x0 = std::max(left, cellL), x1 = std::min(right, cellL + tile.width);
            std::int32_t y0 = std::max(top, cellT), y1 = std::min(bottom, cellT + tile.height);
            for (std::int32_t y = y0; y < y1; ++y) {
                // Converts one world row to a target row and an image row. The image limit spans
                // the frames stacked below one another, so a tile may start inside a later frame.
                std::int32_t ty = y - top, sy = tile.srcY + y - cellT;
                if (ty < 0 || ty >= target->height || sy >= image->frameHeight * image->frameCount)
                    continue;
                std::int32_t tx0 = std::max(0, x0 - left);
                std::int32_t tx1 = std::min(target->width, x1 - left);
                // Maps the first visible column back into the image. With left 150, a cell
                // starting at 100 and srcX 0, target column 0 reads image column 50. The count is
                // then cut at the image's right edge, so the copy does not run on into the next
                // row.
                std::int32_t sx0 = tile.srcX + (tx0 + left) - cellL;
                std::int32_t n = std::min(tx1 - tx0, image->width - sx0);
                if (n <= 0 || sx0 < 0) continue;
                std::memcpy(target->pixels + (std::size_t(ty) * target->width + tx0) * 4,
                            image->pixels + (std::size_t(sy) * image->width + sx0) * 4,
                            std::size_t(n) * 4);
            }
        }
    }
}

void FillRectColor(PixelBuffer* buffer, EntityGeometry* g, COLORREF color) {
    if (!buffer || !buffer->pixels || buffer->bytesPerPixel != 4) return;
    std::uint32_t pixel =
        0xFF000000u | (color & 0xFF) << 16 | (color & 0xFF00) | (color >> 16 & 0xFF);
    std::int32_t left, top, right, bottom;
    if (g->angle == 0.0) {
        // screenX and screenY are the centre, with the half size rounded up. Width 5 at centre 10
        // gives left 7 and right 12, which covers columns 7 to 11.
        left = g->screenX - (g->width + 1) / 2;
        top = g->screenY - (g->height + 1) / 2;
        right = left + g->width;
        bottom = top + g->height;
    } else {
        // A radius below 1 counts as not yet known; it is computed here and stored in the caller's
        // geometry. A turned rectangle is then filled as the upright square around its centre, two
        // radii on a side.
        if (g->radius < 1)
            g->radius = static_cast<std::int32_t>(BoundingRadius(g->width, g->height));
        left = g->screenX - g->radius;
        top = g->screenY - g->radius;
        right = g->screenX + g->radius;
        bottom = g->screenY + g->radius;
    }
    left = std::max(0, left);
    top = std::max(0, top);
    right = std::min(buffer->width, right);
    bottom = std::min(buffer->height, bottom);
    if (left >= right || top >= bottom) return;
    auto* px = reinterpret_cast<std::uint32_t*>(buffer->pixels);
    for (std::int32_t y = top; y < bottom; ++y)
        std::fill(px + std::size_t(y) * buffer->width + left,
                  px + std::size_t(y) * buffer->width + right, pixel);
}

// ---------------------------------------------------------------------------------------------
// View.

void Screen::SetWorldSize(std::int32_t width, std::int32_t height) {
    m_view.worldWidth = width;
    m_view.worldHeight = height;
    // A smaller world can leave the centre out of range, so it is clamped at once. Layers from 3
    // up are left alone because their clip follows the screen size.
    ClampView();
    for (int i = 0; i < 3; ++i)
        m_layers[i].SetClip(RECT{0, 0, width, height});
}

// The far edge is corrected first and the near edge last, so the near edge wins when the world is
// smaller than the view. With half 400 and world 500, a centre of 401 drops to 100 and then rises
// to 400, and the view starts at 0.
void Screen::ClampView() {
    if (m_view.centerX + m_view.halfWidth > m_view.worldWidth)
        m_view.centerX = m_view.worldWidth - m_view.halfWidth;
    if (m_view.centerX - m_view.halfWidth < 0) m_view.centerX = m_view.halfWidth;
    if (m_view.centerY + m_view.halfHeight > m_view.worldHeight)
        m_view.centerY = m_view.worldHeight - m_view.halfHeight;
    if (m_view.centerY - m_view.halfHeight < 0) m_view.centerY = m_view.halfHeight;
}

void Screen::SetViewCenter(std::int32_t x, std::int32_t y, std::uint32_t recompose) {
    m_view.centerX = x;
    m_view.centerY = y;
    ClampView();
    // Composing comes after the clamp because tile positions depend on the final centre. A caller
    // that passes 0 saves this work but leaves the cached picture at the old position.
    if (recompose && (m_dwBackFlags & 1)) ComposeBackground(&m_background.buffer);
    for (int i = 0; i < 3; ++i)
        m_layers[i].SetCenter(m_view);
}

void Screen::MoveView(std::int32_t dx, std::int32_t dy) {
    // The step starts from the clamped centre, so pushing against a world edge does not build up
    // an offset that must be undone when moving back.
    SetViewCenter(m_view.centerX + dx, m_view.centerY + dy, 1);
}

POINT Screen::ScreenToWorld(int layer, std::int32_t x, std::int32_t y) const {
    // An unknown layer returns the point unchanged, so callers get no sign of the error.
    if (layer < 0 || layer >= kLayers) return POINT{x, y};
    return m_layers[layer].ScreenToWorld(x, y);
}

POINT Screen::WorldToScreen(int layer, std::int32_t x, std::int32_t y) const {
    if (layer < 0 || layer >= kLayers) return POINT{x, y};
    return m_layers[layer].WorldToScreen(x, y);
}

bool Screen::WorldRectToScreen(int layer, RECT* rect) const {
    if (layer < 0 || layer >= kLayers) return false;
    return m_layers[layer].WorldRectToScreen(rect);
}

// ---------------------------------------------------------------------------------------------
// Items.

#define LAYER_OK(layer) ((layer) >= 0 && (layer) < kLayers)

std::uint32_t Screen::AddItem(int layer, const char* name, std::uint32_t entityId,
                              EntityGeometry* geometry, double alpha, std::uint32_t visible,
                              EntityKindData* kind) {
    // A bad layer number gives 0 here, and the item calls below ignore it or return 0 or false, so
    // the layer array is not indexed out of range.
    if (!LAYER_OK(layer)) return 0;
    return m_layers[layer].AddItem(name, entityId, geometry, alpha, visible, kind);
}

void Screen::UpdateItem(int layer, std::uint32_t itemId, std::uint32_t visibility,
                        std::int32_t frontBase, double alpha, EntityGeometry* geometry) {
    // The layer takes frontBase before visibility, the reverse of this method's order. Both are
    // integers, so swapping them by mistake would still compile; RefreshItem reorders them in the
    // same way.
    if (LAYER_OK(layer)) m_layers[layer].UpdateItem(itemId, frontBase, visibility, alpha, geometry);
}

void Screen::RefreshItem(int layer, std::uint32_t itemId, std::uint32_t visibility,
                         std::int32_t frontBase, double alpha) {
    if (LAYER_OK(layer)) m_layers[layer].RefreshItem(itemId, frontBase, visibility, alpha);
}

void Screen::RemoveItem(int layer, std::uint32_t itemId) {
    if (LAYER_OK(layer)) m_layers[layer].RemoveItem(itemId);
}

void Screen::RedrawItem(int layer, std::uint32_t itemId) {
    if (LAYER_OK(layer)) m_layers[layer].RedrawItem(itemId);
}

void Screen::SetItemKind(int layer, std::uint32_t itemId, EntityKindData* kind) {
    if (LAYER_OK(layer)) m_layers[layer].SetItemKind(itemId, kind);
}

bool Screen::SetItemHitTest(int layer, std::uint32_t itemId, std::uint32_t on) {
    return LAYER_OK(layer) && m_layers[layer].SetItemHitTest(itemId, on);
}

std::uint32_t Screen::GetItemEntityId(int layer, std::uint32_t itemId) {
    return LAYER_OK(layer) ? m_layers[layer].GetItemEntityId(itemId) : 0;
}

// ---------------------------------------------------------------------------------------------
// Frame.

bool Screen::IsDirty() const {
    for (const ScreenLayer& layer : m_layers) {
        if (layer.IsDirty()) return true;
    }
    return false;
}

void Screen::InvalidateRect(std::int32_t left, std::int32_t top, std::int32_t right,
                            std::int32_t bottom) {
    EntityGeometry g{};
    g.width = right - left;
    g.height = bottom - top;
    // Rounds the half size up just as FillRectColor does, so that subtracting it gives back the
    // same edge: 10 to 15 is width 5 and centre 13, and 13 - 3 is 10.
    g.screenX = left + (g.width + 1) / 2;
    g.screenY = top + (g.height + 1) / 2;
    // The area is recorded on layer 0, which Render's drawing loop skips. IsDirty and
    // CollectDirtyRects do include that layer, so it can request a redraw without drawing
    // anything.
    m_layers[0].Invalidate(g);
    m_dwRendered = 1;
}

void Screen::InvalidateAll() {
    InvalidateRect(0, 0, m_frame.buffer.width, m_frame.buffer.height);
}

std::uint32_t Screen::HitTest(std::int32_t x, std::int32_t y) {
    // Goes against the drawing order, so the item painted last, on top, is found first. The first
    // non-zero id ends the search, and 0 means nothing was hit.
    for (int layer = 4; layer >= 1; --layer) {
        if (std::uint32_t id = m_layers[layer].HitTest(x, y)) return id;
    }
    return 0;
}

void Screen::CollectDirtyRects() {
    m_dirtyList.clear();
    if (m_dwFullRedraw) {
        m_dirtyList.push_back(RECT{0, 0, m_view.width, m_view.height});
        // One rectangle already covers the view, but the layers still go through their merge, with
        // the results thrown away.
        for (ScreenLayer& layer : m_layers) {
            std::vector<RECT> ignored;
            layer.MergeDirtyRects(ignored);
        }
        return;
    }
    for (ScreenLayer& layer : m_layers)
        layer.MergeDirtyRects(m_dirtyList);
}

// Returns -1 without touching the target when no layer is dirty, and 0 once a frame has been
// composed. The full-redraw flag alone does not start a frame, because IsDirty asks the layers
// only.
std::int32_t Screen::Render(std::uint32_t now, HDC target) {
    m_dwFrameTime = now;
    if (!IsDirty()) return -1;
    ++m_composeCount;
    CollectDirtyRects();
    HBITMAP targetBitmap =
        target ? static_cast<HBITMAP>(GetCurrentObject(target, OBJ_BITMAP)) : nullptr;
    BITMAP info{};
    if (targetBitmap && GetObject(targetBitmap, sizeof(info), &info))
        CheckBackBuffer(target, info.bmWidth, info.bmHeight);
    // A frame whose whole view changed is composed straight in the target when its pixels are
    // the frame's own layout, so it needs no copy from the back buffer afterwards.
    std::uint8_t* direct = DirectTarget(targetBitmap);
    if (direct) m_frame.Attach(direct, m_view.width, m_view.height);
    if (m_dwBackMode == 1 && target && m_hBackDC) {
        // In mode 1 the target's present picture serves as the background, so it is copied in
        // before any layer is drawn over it.
        BitBlt(m_hBackDC, 0, 0, m_view.width, m_view.height, target, 0, 0, SRCCOPY);
        CaptureBackground();
    } else if (m_dwFullRedraw) {
        DrawBackground();
    } else {
        DrawBackgroundIn(m_dirtyList);
    }
    for (int layer = 1; layer < kLayers; ++layer)
        DrawLayer(layer);
    if (direct) {
        // Puts the frame back over the back buffer, since the target's pixels belong to the
        // caller. The back buffer misses this picture, but a later partial frame repaints the
        // background and items in its dirty rectangles and copies just those.
        m_frame.Attach(m_pBackBits, m_view.width, m_view.height);
    } else if (m_dwFullRedraw) {
        if (targetBitmap) WriteBitmapBits(targetBitmap);
    } else if (m_hBackBitmap && target) {
        // A frame over the DIB section is already in the back bitmap; one with its own memory must
        // be written there before the rectangles are copied out.
        if (!m_frame.Attached()) WriteBitmapBits(m_hBackBitmap);
        BlitDirtyRects(target, m_hBackDC, m_dirtyList.data(),
                       static_cast<std::uint32_t>(m_dirtyList.size()));
    }
    m_dwRendered = 1;
    return 0;
}

std::uint8_t* Screen::DirectTarget(HBITMAP targetBitmap) const {
    // Only while the frame lies over the back buffer's 32-bit pixels, and not in the mode that
    // starts from the target's own picture.
    if (!targetBitmap || m_dwBackMode == 1 || !m_pBackBits || m_frame.buffer.pixels != m_pBackBits)
        return nullptr;
    // One rectangle has to cover the view by itself. Two halves that cover it together do not
    // count, and such a frame goes through the back buffer.
    bool whole = m_dwFullRedraw != 0;
    for (const RECT& r : m_dirtyList) {
        whole = whole ||
                (r.left <= 0 && r.top <= 0 && r.right >= m_view.width && r.bottom >= m_view.height);
    }
    DIBSECTION ds{};
    // GetObject fills a whole DIBSECTION only for a DIB section. An ordinary bitmap returns a
    // smaller size and is turned down, as it has no pixels to draw into.
    if (!whole || GetObject(targetBitmap, sizeof(ds), &ds) != sizeof(ds)) return nullptr;
    // The frame is addressed with rows of width * 4 bytes from the top down, so the bitmap must
    // match exactly: at 800 pixels its rows must be 3200 bytes.
    bool sameLayout = ds.dsBm.bmBits && ds.dsBm.bmBitsPixel == 32 && ds.dsBmih.biHeight < 0 &&
                      ds.dsBm.bmWidth == m_view.width && ds.dsBm.bmHeight == m_view.height &&
                      ds.dsBm.bmWidthBytes == m_view.width * 4;
    return sameLayout ? static_cast<std::uint8_t*>(ds.dsBm.bmBits) : nullptr;
}

void Screen::DrawLayer(int layer) {
    ScreenLayer& l = m_layers[layer];
    if (m_dwFullRedraw) {
        l.BuildFullDrawList();
    } else {
        l.BuildDrawList(m_dirtyList);
    }
    // Drawing may advance sequences but never removes items, so the list stays as built.
    for (std::size_t i = 0; i < l.DrawList().size(); ++i) {
        const RenderItem& item = l.DrawList()[i];
        DrawItem(item, item.kind, item.geometry, item.alpha);
    }
    l.ClearDrawList();
}

// The kind value decides what the data pointer is cast to, so the two must be set together. An
// item with no kind, data or image draws nothing.
void Screen::DrawItem(const RenderItem& item, const EntityKindData* kind, EntityGeometry* geometry,
                      double alpha) {
    if (!kind) return;
    switch (kind->kind) {
        case BIT_SINGLE: {
            const auto* data = static_cast<const ImageEntityData*>(kind->data);
            if (!data || !data->imageId) return;
            ImageRecord* image = m_pResources->GetImage(data->imageId);
            if (!image) return;
            BlitImage(&m_frame.buffer, geometry, *image, data->srcX, data->srcY, data->width,
                      data->height, alpha, data->backColor);
            return;
        }
        case BIT_SEQUENCE:
            DrawSequence(kind, geometry, alpha);
            return;
        case BIT_POINTS:
            DrawPointSet(kind, geometry, alpha);
            return;
        case BIT_MIRROR: {
            const auto* data = static_cast<const MirrorData*>(kind->data);
            if (!data || !LAYER_OK(data->layer)) return;
            RenderItem* mirrored = m_layers[data->layer].FindItem(data->itemId);
            // A mirror of a mirror is never drawn (no chains), and a missing item draws nothing.
            if (!mirrored || !mirrored->kind || mirrored->kind->kind == BIT_MIRROR) return;
            // The mirror borrows the other item's kind and data but keeps its own geometry and
            // alpha, so one picture can appear at another place, even from another layer. The
            // check above also limits this recursion to one step.
            DrawItem(item, mirrored->kind, geometry, alpha);
            return;
        }
        case BIT_PLANE:
            DrawPlane(kind, geometry, alpha);
            return;
        case BIT_PARTICLE:
            // Particles carry their own positions and alpha, so the item's geometry and alpha are
            // not used.
            DrawParticles(kind);
            return;
        default:
            return;
    }
}

// Wraps the canvas in a temporary image record so that it can go through the ordinary image path.
// The pixels are borrowed, not copied, and the record is rebuilt for each draw.
void Screen::DrawPlane(const EntityKindData* kind, EntityGeometry* geometry, double alpha) {
    const auto* canvas = static_cast<const PlaneCanvas*>(kind->data);
    if (!canvas || !canvas->pixels) return;
    m_planeImage = ImageRecord{};
    m_planeImage.width = static_cast<std::uint16_t>(canvas->width);
    m_planeImage.frameHeight = static_cast<std::uint16_t>(canvas->height);
    m_planeImage.frameCount = 1;
    m_planeImage.pixels = reinterpret_cast<std::uint8_t*>(canvas->pixels);
    m_planeImage.dataSize = std::uint32_t(canvas->width) * canvas->height * 4;
    m_planeImage.flags = IMG_ALPHA;
    BlitImage(&m_frame.buffer, geometry, m_planeImage, 0, 0, canvas->width, canvas->height, alpha,
              canvas->drawKey);
}

void Screen::DrawSequence(const EntityKindData* kind, EntityGeometry* geometry, double alpha) {
    auto* state = static_cast<SequenceState*>(kind->data);
    if (!state) return;
    // Advancing comes before the image is read, so the frame shown is the current one. The time is
    // fixed once per Render, so a sequence also drawn through a mirror gets the same time both
    // times.
    if (state->flags & SEQ_ADVANCE_ON_DRAW) AdvanceSequence(state, m_dwFrameTime);
    if (!state->imageId) return;
    ImageRecord* image = m_pResources->GetImage(state->imageId);
    if (!image) return;
    BlitImage(&m_frame.buffer, geometry, *image, state->x, state->y, state->width, state->height,
              alpha, 0xff00ff);
}

void Screen::DrawPointSet(const EntityKindData* kind, EntityGeometry* geometry, double alpha) {
    const auto* data = static_cast<const PointSetData*>(kind->data);
    if (!data || !data->first) return;
    std::int32_t left = m_view.centerX - m_view.halfWidth, top = m_view.centerY - m_view.halfHeight;
    RECT area{left, top, left + m_frame.buffer.width, top + m_frame.buffer.height};
    // The area is in world coordinates, and so is the item's clip. Their overlap is what gets
    // drawn, and an empty overlap ends the call.
    if (geometry->drawFlags & GEO_CLIP) {
        area.left = std::max(area.left, geometry->clipLeft);
        area.top = std::max(area.top, geometry->clipTop);
        area.right = std::min(area.right, geometry->clipRight);
        area.bottom = std::min(area.bottom, geometry->clipBottom);
        if (area.left >= area.right || area.top >= area.bottom) return;
    }
    BlitPoints(&m_frame.buffer, left, top, area.left, area.top, area.right, area.bottom,
               data->first, alpha);
}

void Screen::DrawParticles(const EntityKindData* kind) {
    const auto* emitter = static_cast<const ParticleEmitter*>(kind->data);
    if (!emitter || !emitter->pixels || emitter->width <= 0 || emitter->height <= 0) return;
    ImageRecord region{};
    region.width = static_cast<std::uint16_t>(emitter->width);
    region.frameHeight = static_cast<std::uint16_t>(emitter->height);
    region.frameCount = 1;
    region.pixels = reinterpret_cast<std::uint8_t*>(emitter->pixels);
    region.dataSize = std::uint32_t(emitter->width) * emitter->height * 4;
    region.flags = IMG_ALPHA;
    // A source without the alpha flag is drawn at full strength, whatever alpha the particle
    // holds.
    bool blend = (emitter->sourceFlags & IMG_ALPHA) != 0;
    std::int32_t hw = (emitter->width + 1) / 2, hh = (emitter->height + 1) / 2;
    for (const Particle* p = emitter->first; p; p = p->next) {
        // The particle position is its centre. The top left corner is converted through the
        // emitter's layer, and the same half size is added back, so the rounding cancels: width 5
        // takes off 3 and returns 3.
        POINT at = WorldToScreen(emitter->layer, p->originX + p->offsetX - hw,
                                 p->originY + p->offsetY - hh);
        EntityGeometry g{};
        g.angle = static_cast<double>(static_cast<std::int32_t>(p->angle));
        g.screenX = at.x + hw;
        g.screenY = at.y + hh;
        g.width = emitter->width;
        g.height = emitter->height;
        BlitImage(&m_frame.buffer, &g, region, 0, 0, emitter->width, emitter->height,
                  blend ? p->alpha : 1.0, 0xff00ff);
    }
}

// Converts the frame to the device depth and writes it into the bitmap. A conversion buffer is
// used only if its size fits the current frame; otherwise the 32-bit pixels are passed on as they
// are.
void Screen::WriteBitmapBits(HBITMAP bitmap) {
    std::size_t pixels = std::size_t(m_frame.buffer.width) * m_frame.buffer.height;
    if (!pixels || !m_frame.buffer.pixels) return;
    const std::uint8_t* frame = m_frame.buffer.pixels;
    const auto* src = reinterpret_cast<const std::uint32_t*>(frame);
    if (m_bytesPerPixel == 2 && m_frame16.bytes.size() == pixels * 2) {
        auto* out = reinterpret_cast<std::uint16_t*>(m_frame16.bytes.data());
        for (std::size_t i = 0; i < pixels; ++i)
            out[i] = PixelTo16(src[i]);
        SetBitmapBits(bitmap, static_cast<DWORD>(pixels * 2), out);
    } else if (m_bytesPerPixel == 3 && m_frame24.bytes.size() == pixels * 3) {
        std::uint8_t* out = m_frame24.bytes.data();
        for (std::size_t i = 0; i < pixels; ++i)
            std::memcpy(out + i * 3, frame + i * 4, 3);
        SetBitmapBits(bitmap, static_cast<DWORD>(pixels * 3), out);
    } else {
        SetBitmapBits(bitmap, static_cast<DWORD>(pixels * 4), frame);
    }
}

void Screen::ReadBitmapBits(HBITMAP bitmap, std::int32_t width, std::int32_t height,
                            OwnedPixels* buffer) {
    std::size_t pixels = std::size_t(std::max(0, width)) * std::max(0, height);
    if (buffer->bytes.size() != pixels * 4) buffer->Resize(width, height, 4);
    if (!pixels) return;
    // The platform's bitmaps are 32-bit whatever the device reports, so they are read as such.
    GetBitmapBits(bitmap, static_cast<LONG>(pixels * 4), buffer->bytes.data());
    auto* px = reinterpret_cast<std::uint32_t*>(buffer->bytes.data());
    for (std::size_t i = 0; i < pixels; ++i)
        px[i] &= 0x00FFFFFFu;
    buffer->buffer.bytesPerPixel = 4;
}

void Screen::CaptureBackground() {
    if (m_frame.Attached()) {
        // The frame is the back buffer: the target's pixels are there already.
        auto* px = reinterpret_cast<std::uint32_t*>(m_frame.buffer.pixels);
        for (std::size_t i = 0, n = m_frame.Size() / 4; i < n; ++i)
            px[i] &= 0x00FFFFFFu;
        return;
    }
    if (m_hBackBitmap) ReadBitmapBits(m_hBackBitmap, m_view.width, m_view.height, &m_frame);
}
