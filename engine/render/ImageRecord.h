// The engine's loaded image (all frames stacked vertically, palette, colour key, alpha) and the
// named palettes that images share.
#pragma once

#include <cstdint>

constexpr std::uint32_t IMG_COLORKEY = 1;     // keyed pixels are transparent
constexpr std::uint32_t IMG_GLOBALPAL = 2;    // palettised, palette of a named PaletteRecord
constexpr std::uint32_t IMG_LOCALPAL = 4;     // palettised, palette owned by the image
constexpr std::uint32_t IMG_ALPHA = 8;        // pixels carry alpha
constexpr std::uint32_t IMG_FRAMETABLE = 16;  // the frame table is present
constexpr std::uint32_t IMG_TRAILER = 32;     // the trailer values are present

constexpr std::uint32_t IMG_NOKEYINDEX = 256;  // a palette colour key that keys nothing
constexpr std::uint32_t IMG_MAGENTA = 0xff00ff;

// Pixels: true colour 4 bytes (blue, green, red, alpha); palettised 1 byte (index), or 2 bytes
// (index, alpha) with IMG_ALPHA. Rows run top to bottom without gaps. An owned palette always
// has room for 256 entries, so that any 8-bit index stays inside it.
struct ImageRecord {
    std::uint32_t resId;
    std::uint16_t width;
    std::uint16_t frameHeight;
    std::uint8_t* pixels;    // new[]
    std::uint32_t dataSize;  // bytes in pixels
    std::uint32_t colorKey;  // 0x00BBGGRR, or a palette index (above 255: none)
    std::uint16_t frameCount;
    std::uint32_t flags;
    std::uint8_t* palette;  // red, green, blue per entry
    std::uint16_t paletteCount;
    std::uint32_t* frameTable;  // new[], one value per frame
    std::uint16_t trailer1;
    std::uint16_t trailer2;
};

inline bool IsPalettised(const ImageRecord& image) {
    return (image.flags & (IMG_GLOBALPAL | IMG_LOCALPAL)) != 0;
}
// Bytes per pixel of the image's layout.
inline std::uint32_t ImageBytesPerPixel(std::uint32_t flags) {
    if (flags & (IMG_GLOBALPAL | IMG_LOCALPAL)) return (flags & IMG_ALPHA) ? 2 : 1;
    return 4;
}
// Whether the pixel buffer holds width x frameHeight x frameCount pixels of the image's layout.
bool ImageSizeIsConsistent(const ImageRecord& image);

// Frees the frame table, an owned palette and the pixels, then zeroes every field. Null is
// ignored.
void FreeImageRecord(ImageRecord* image);

// The image extension (".pps", ".bmp", ...) whose RSHash is key; "" when none.
const char* GetImageExtension(std::uint32_t key);

// Keys an image to a colour 0x00BBGGRR: true-colour pixels of that colour get alpha 0 (and
// other pixels with alpha 0 get 255); a palettised image keys the nearest palette index.
void KeyImageToColor(ImageRecord* image, std::uint32_t key);

struct PaletteRecord {
    char name[32];
    std::uint8_t entries[256 * 3];
    std::uint32_t count;

    void Set(const std::uint8_t* rgb, std::uint32_t entryCount, const char* paletteName);
    // Fills the record from the bytes of a ".quad" file; at most 256 entries. Returns 0.
    int LoadQuad(const std::uint8_t* bytes, std::uint32_t size);
    std::uint32_t FindColor(std::uint32_t colorref) const;
    std::uint32_t FindNearest(int red, int green, int blue) const;
    const std::uint8_t* GetRgb() const { return entries; }
};
