// The placement of an entity on the screen, as the entity keeps it and as the screen layers and
// the blitter read it: sixteen 32-bit words.
#pragma once

#include <cstdint>

// Draw flags of an entity's geometry.
constexpr std::uint32_t GEO_CLIP = 0x2;          // the clip rectangle applies
constexpr std::uint32_t GEO_HITPIXEL = 0x4;      // pixel-accurate hit test
constexpr std::uint32_t GEO_ONOPAQUE = 0x8;      // draw only over opaque destination pixels
constexpr std::uint32_t GEO_SMOOTH = 0x20;       // bilinear sampling when rotated
constexpr std::uint32_t GEO_SILHOUETTE = 0x800;  // inverse silhouette of a keyed image
constexpr std::uint32_t GEO_ONSCREEN = 0x10000010;

struct EntityGeometry {
    double angle;          // degrees
    std::int32_t screenX;  // drawing centre in the destination (filled by the screen layer)
    std::int32_t screenY;
    std::int32_t reserved;  // stays 0
    std::int32_t x;         // the entity's own centre (world)
    std::int32_t y;
    std::int32_t z;
    std::int32_t width;
    std::int32_t height;
    std::int32_t radius;  // bounding radius
    std::uint32_t drawFlags;
    std::int32_t clipLeft;
    std::int32_t clipTop;
    std::int32_t clipRight;
    std::int32_t clipBottom;
};
static_assert(sizeof(EntityGeometry) == 64);
