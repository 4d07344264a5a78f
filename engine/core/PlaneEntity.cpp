// The plane entity: a 32-bit canvas with text, images, rectangles, borders and pixels.
#include "engine/base/EngineUtil.h"
#include "engine/core/EntityKinds.h"
#include "engine/core/ScreenLayer.h"
#include "engine/render/Blitter.h"
#include "engine/render/ResourceManager.h"
#include "platform/win/gbk.h"

#include <algorithm>
#include <cstring>

namespace {
// Keeps a 32-bit pixel canvas in the entity's kind data and draws on it in software. Init
// allocates the canvas, and the other methods reach it through Canvas() and mostly do nothing
// while there is none. Colours arrive as COLORREF and pass through ConvertColor, which gives the
// key colour alpha 0. Text and images are written straight to the pixels by other classes, so
// those paths end in ApplyColorKey, which makes key pixels transparent and refreshes the entity.
void DestroyCanvas(void* data, std::uint32_t size) {
    if (!size) return;
    auto* canvas = static_cast<PlaneCanvas*>(data);
    // A byteSize of 0 marks pixels that the canvas does not own; Resize follows the same rule.
    if (canvas->byteSize) delete[] canvas->pixels;
    delete canvas;
}

// A view onto the canvas pixels, not a copy, so it must not be kept across a Resize, which
// replaces them.
PixelBuffer CanvasBuffer(PlaneCanvas* canvas) {
    return PixelBuffer{reinterpret_cast<std::uint8_t*>(canvas->pixels), canvas->width,
                       canvas->height, 4, canvas->colorKey};
}
}  // namespace

PlaneEntity::PlaneEntity() : Entity(BIT_PLANE, DestroyCanvas) {}

// COLORREF holds red in its low byte, while the canvas holds blue there, so the two are swapped:
// orange, RGB(255, 128, 0), is 0x000080FF and becomes 0xFFFF8000. The key colour keeps its rgb but
// gets alpha 0.
std::uint32_t PlaneEntity::ConvertColor(COLORREF c, COLORREF key) {
    std::uint32_t rgb = (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
    return c == key ? rgb : 0xFF000000u | rgb;
}

PlaneCanvas* PlaneEntity::Canvas() const {
    return m_pKindData ? static_cast<PlaneCanvas*>(m_pKindData->data) : nullptr;
}

void PlaneEntity::Init(std::int32_t width, std::int32_t height, COLORREF background) {
    // Sizes are bounded so that a canvas never asks for an impossible block.
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return;
    auto* canvas = new PlaneCanvas{};
    canvas->width = width;
    canvas->height = height;
    canvas->byteSize = static_cast<std::uint32_t>(width) * height * 4;
    canvas->pixels = new std::uint32_t[std::size_t(width) * height]();
    canvas->background = background;
    canvas->colorKey = 0xff00ff;
    canvas->drawKey = 0xff00ff;
    std::strcpy(canvas->style.face, "宋体");
    // The default text size follows the canvas: a height of 32 gives 16.
    canvas->style.size = height / 2;
    canvas->style.fullAdvance = height / 2;
    canvas->style.weight = 400;
    canvas->style.wrap = 1;
    auto* kind = new EntityKindData{BIT_PLANE, 0, sizeof(PlaneCanvas), width, height, canvas, 2};
    ReplaceKindData(kind);
    m_dwInitialised = 1;
    // The qualified call runs the base class version, whatever an override does. Clear comes last
    // because it finds the canvas through the kind data installed above.
    Entity::SetSize(width, height);
    Clear();
}

void PlaneEntity::Clear() {
    PlaneCanvas* c = Canvas();
    if (!c || !c->pixels) return;
    std::size_t n = std::size_t(c->width) * c->height;
    // A background equal to the key is written as plain zeros, not as the key's rgb with alpha 0,
    // so cleared pixels are transparent black.
    if (c->background == c->colorKey) {
        std::memset(c->pixels, 0, n * 4);
    } else {
        std::fill(c->pixels, c->pixels + n, ConvertColor(c->background, c->colorKey));
    }
}

// Clearing wipes whatever was drawn, so the background has to be set before drawing.
void PlaneEntity::SetBackground(COLORREF color) {
    if (PlaneCanvas* c = Canvas()) c->background = color;
    Clear();
}

void PlaneEntity::ReplaceColor(COLORREF from, COLORREF to) {
    PlaneCanvas* c = Canvas();
    if (!c || !c->pixels) return;
    std::uint32_t a = ConvertColor(from, c->colorKey), b = ConvertColor(to, c->colorKey);
    // Compares all 32 bits, alpha included, so only exact matches change: opaque red is replaced,
    // while a half-transparent red from a blended edge stays.
    std::replace(c->pixels, c->pixels + std::size_t(c->width) * c->height, a, b);
}

void PlaneEntity::SetKeyColor(COLORREF color) {
    if (PlaneCanvas* c = Canvas()) c->drawKey = color;
}

void PlaneEntity::SetBorder(COLORREF color) {
    PlaneCanvas* c = Canvas();
    if (!c) return;
    // Draws a frame one pixel wide on the outermost rows and columns. Nothing is refreshed here,
    // unlike in DrawRect.
    for (std::int32_t x = 0; x < c->width; ++x) {
        SetPixel(x, 0, color);
        SetPixel(x, c->height - 1, color);
    }
    for (std::int32_t y = 0; y < c->height; ++y) {
        SetPixel(0, y, color);
        SetPixel(c->width - 1, y, color);
    }
}

void PlaneEntity::SetPixel(std::int32_t x, std::int32_t y, COLORREF color) {
    PlaneCanvas* c = Canvas();
    // Points off the canvas are ignored, so callers need not clip. Drawing in the key colour makes
    // the pixel transparent.
    if (!c || !c->pixels || x < 0 || y < 0 || x >= c->width || y >= c->height) return;
    c->pixels[std::size_t(y) * c->width + x] = ConvertColor(color, c->colorKey);
}

void PlaneEntity::ApplyColorKey() {
    PlaneCanvas* c = Canvas();
    if (m_dwInitialised && c && c->pixels) {
        std::uint32_t key = ConvertColor(c->colorKey, c->colorKey);  // the key's rgb, alpha 0
        std::size_t n = std::size_t(c->width) * c->height;
        for (std::size_t i = 0; i < n; ++i) {
            // Alpha is left out of the comparison because drawing can leave key pixels opaque:
            // with the key 0xFF00FF, 0xFFFF00FF becomes 0x00FF00FF.
            if ((c->pixels[i] & 0x00FFFFFFu) == key) c->pixels[i] = key;
        }
    }
    Refresh();
}

void PlaneEntity::Resize(std::int32_t width, std::int32_t height) {
    PlaneCanvas* c = Canvas();
    if (!c || width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return;
    // An unchanged size returns early and keeps the pixels as they are, without a rescale.
    if (width == c->width && height == c->height) return;
    // The old picture is stretched to the new size, so its block may be freed only after this
    // call. If no scaled block results, the canvas becomes zeroed, that is transparent.
    std::uint8_t* scaled = c->pixels
                               ? ScaleImage32(reinterpret_cast<std::uint8_t*>(c->pixels), c->width,
                                              c->height, 0, 0, c->width, c->height, width, height)
                               : nullptr;
    if (!scaled) scaled = new std::uint8_t[std::size_t(width) * height * 4]();
    if (c->byteSize) delete[] c->pixels;
    // ScaleImage32 answers a new[] block of bytes; the canvas keeps it as 32-bit pixels.
    c->pixels = reinterpret_cast<std::uint32_t*>(scaled);
    c->width = width;
    c->height = height;
    c->byteSize = static_cast<std::uint32_t>(width) * height * 4;
    // The kind data holds its own copy of the size and must stay in step with the canvas.
    m_pKindData->width = width;
    m_pKindData->height = height;
}

std::uint32_t* PlaneEntity::GetPixels() const {
    PlaneCanvas* c = Canvas();
    return c ? c->pixels : nullptr;
}

// Only the pointer is stored, so the renderer must live as long as this plane draws or measures
// text with it. Null brings back the temporary renderer. With copyStyle set, the canvas takes over
// the renderer's current style.
void PlaneEntity::SetTextRenderer(TextRenderer* renderer, std::uint32_t copyStyle) {
    PlaneCanvas* c = Canvas();
    if (!c) return;
    c->renderer = renderer;
    if (copyStyle && renderer) renderer->GetStyle(c->style);
}

void PlaneEntity::SetColor(COLORREF color) {
    if (PlaneCanvas* c = Canvas()) c->style.color = color;
}

// A null face keeps the present one. The style's fullAdvance is not changed, so it keeps its
// earlier value when the size changes.
void PlaneEntity::SetFont(std::int32_t size, std::int32_t weight, const char* face) {
    PlaneCanvas* c = Canvas();
    if (!c) return;
    c->style.size = size;
    c->style.weight = weight;
    if (face) GbkCopy(c->style.face, sizeof(c->style.face), face);  // at most 31 bytes
}

void PlaneEntity::DrawText(std::int32_t x, std::int32_t y, const char* text) {
    PlaneCanvas* c = Canvas();
    if (!c || !c->pixels || !text) return;
    if (c->renderer) {
        TextStyle saved;
        // The renderer may be shared, so its style is saved, replaced by the canvas style for this
        // call and then put back.
        c->renderer->GetStyle(saved);
        c->renderer->SetStyle(c->style);
        c->renderer->DrawText(c->pixels, c->width, c->height, x, y, text, m_dwId);
        c->renderer->SetStyle(saved);
    } else {
        TextRenderer temporary;
        temporary.Create();
        temporary.SetStyle(c->style);
        temporary.DrawText(c->pixels, c->width, c->height, x, y, text, m_dwId);
        temporary.Destroy();
    }
    ApplyColorKey();
}

void PlaneEntity::FitToText(const char* text) {
    PlaneCanvas* c = Canvas();
    if (!c || !text) return;
    std::int32_t w = 0, h = 0;
    TextRenderer temporary;
    TextRenderer* renderer = c->renderer;
    if (!renderer) {
        temporary.Create();
        renderer = &temporary;
    }
    TextStyle saved;
    renderer->GetStyle(saved);
    renderer->SetStyle(c->style);
    renderer->MeasureText(0, 0, text, &w, &h);
    renderer->SetStyle(saved);
    // Resize stretches the existing picture to the measured size; the text itself is not drawn
    // here. A measured width or height of 0 is refused, which leaves the canvas as it was.
    Resize(w, h);
    ApplyColorKey();
}

void PlaneEntity::DrawImage(std::int32_t x, std::int32_t y, const ImageFrame& frame,
                            std::int32_t tw, std::int32_t th, double angle, double alpha,
                            COLORREF key) {
    PlaneCanvas* c = Canvas();
    if (!c || !c->pixels || !frame.imageId) return;
    ImageRecord* image = ResourceManager::GetInstance()->GetImage(frame.imageId);
    if (!image) return;
    // A target size of 0 stands for the full canvas size in that direction.
    if (tw == 0) tw = c->width;
    if (th == 0) th = c->height;
    EntityGeometry g{};
    g.angle = angle;
    // The geometry is placed by its centre, while x and y name the top left corner. Odd sizes
    // round up: x 10 with width 5 gives 13, and with width 4 gives 12.
    g.x = g.screenX = x + (tw + 1) / 2;
    g.y = g.screenY = y + (th + 1) / 2;
    g.width = tw;
    g.height = th;
    g.radius = static_cast<std::int32_t>(BoundingRadius(tw, th));
    RECT bounds;
    GeometryBounds(&bounds, &g);
    // Skips the blit when the bounds computed for the rotated image miss the canvas entirely.
    if (bounds.right < 0 || bounds.left >= c->width || bounds.top >= c->height || bounds.bottom < 0)
        return;
    PixelBuffer target = CanvasBuffer(c);
    BlitImage(&target, &g, *image, frame.x, frame.y, frame.width, frame.height, alpha, key);
    ApplyColorKey();
}

void PlaneEntity::DrawRect(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                           std::uint32_t filled) {
    PlaneCanvas* c = Canvas();
    if (!c) return;
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    // Corners are inclusive and may come in any order. Clamping moves the edges, so the outline of
    // a rectangle that sticks out is drawn along the canvas border.
    x1 = std::max(0, x1);
    y1 = std::max(0, y1);
    x2 = std::min(c->width - 1, x2);
    y2 = std::min(c->height - 1, y2);
    // Also rejects a rectangle one pixel wide or high: from (3, 3) to (3, 9) nothing is drawn.
    if (x1 >= x2 || y1 >= y2) return;
    // Shares its colour with text, as set by SetColor.
    COLORREF color = c->style.color;
    if (filled) {
        for (std::int32_t y = y1; y <= y2; ++y)
            for (std::int32_t x = x1; x <= x2; ++x)
                SetPixel(x, y, color);
    } else {
        for (std::int32_t x = x1; x <= x2; ++x) {
            SetPixel(x, y1, color);
            SetPixel(x, y2, color);
        }
        for (std::int32_t y = y1; y <= y2; ++y) {
            SetPixel(x1, y, color);
            SetPixel(x2, y, color);
        }
    }
    // A plain refresh is enough, because SetPixel has already given key-coloured pixels alpha 0.
    Refresh();
}
