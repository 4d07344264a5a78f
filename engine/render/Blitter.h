// Drawing images into 32-bit pixel buffers: placed, scaled, rotated, faded, keyed and clipped;
// nearest-neighbour scalers and the point plotter.
#pragma once

#include "engine/base/EntityGeometry.h"
#include "engine/base/PixelBuffer.h"
#include "engine/render/ImageRecord.h"
#include "platform/ui/gdi.h"

#include <cstdint>

// Draws the region (srcX, srcY, srcW, srcH) of image into dest at the item's geometry. alpha 1 or
// more draws at full strength, below 1 fades. backColor 0xff00ff composes over the destination;
// any other value composes over that colour (0x00BBGGRR) with an alpha threshold in bits 24-31.
// Writes the bounding radius into the geometry when it is below 1 and the item is rotated.
void BlitImage(PixelBuffer* dest, EntityGeometry* geometry, ImageRecord image, std::int32_t srcX,
               std::int32_t srcY, std::int32_t srcW, std::int32_t srcH, double alpha,
               std::uint32_t backColor);

// Which of the blitter's paths draw: its general per-pixel loops only; the fast paths (row
// loops, quarter turns walked per row and column) with vector code up to AVX2; or with the best
// vector code the processor has (the default). Every choice gives the same pixels: tests and
// benchmarks switch between them to compare. Not for use while another thread draws.
enum class BlitPaths { General, UpToAvx2, Best };
void SetBlitPaths(BlitPaths paths);

// Nearest-neighbour scaling of a region of 4-byte pixels to a new buffer (delete[]) of
// targetW x targetH pixels; null when a target size is 0 or less.
std::uint8_t* ScaleImage32(const std::uint8_t* src, std::int32_t rowLength, std::int32_t srcHeight,
                           std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                           std::int32_t targetW, std::int32_t targetH);
// The same for palettised pixels: 2 bytes (index, alpha) with IMG_ALPHA in imageFlags, else 1.
std::uint8_t* ScaleImage16(const std::uint8_t* src, std::int32_t rowLength, std::int32_t srcHeight,
                           std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                           std::int32_t targetW, std::int32_t targetH, std::uint32_t imageFlags);

struct BlitPoint {
    std::int32_t x;
    std::int32_t y;
    std::uint8_t blue;
    std::uint8_t green;
    std::uint8_t red;
    std::uint8_t alpha;
    BlitPoint* next;
};

// Plots the points inside the clip rectangle at (x - originX, y - originY).
void BlitPoints(PixelBuffer* dest, std::int32_t originX, std::int32_t originY, std::int32_t left,
                std::int32_t top, std::int32_t right, std::int32_t bottom, const BlitPoint* first,
                double alpha);

// Copies each rectangle (left, top, right, bottom) of the memory context to the same place in the
// window's context.
void BlitDirtyRects(HDC window, HDC memory, const RECT* rects, std::uint32_t count);
