// Image records, named palettes and colour keying.
#include "engine/render/ImageRecord.h"

#include "engine/base/EngineUtil.h"

#include <cstdlib>
#include <cstring>

// Checks, frees and keys image records, and fills and searches palettes of up to 256 colours. An
// image's flags decide its pixel layout and which buffers it owns. KeyImageToColor joins the two
// halves: for a palettised image it copies the palette into a temporary PaletteRecord and lets
// FindColor, and through it FindNearest, choose the key index.
bool ImageSizeIsConsistent(const ImageRecord& image) {
    std::uint64_t need = std::uint64_t{image.width} * image.frameHeight * image.frameCount *
                         ImageBytesPerPixel(image.flags);
    return image.pixels && image.frameCount >= 1 && need <= image.dataSize;
}

void FreeImageRecord(ImageRecord* image) {
    if (!image) return;
    if (image->flags & IMG_FRAMETABLE) delete[] image->frameTable;
    if ((image->flags & IMG_LOCALPAL) && !(image->flags & IMG_GLOBALPAL)) delete[] image->palette;
    delete[] image->pixels;
    *image = ImageRecord{};
}

const char* GetImageExtension(std::uint32_t key) {
    static const char* const kExtensions[] = {".pps", ".bmp", ".png", ".gif", ".jpg",  ".ico",
                                              ".tga", ".tif", ".mng", ".pcx", ".wbmp", ".wmf"};
    // The hash is not turned back into text; known extensions are hashed until one matches.
    for (const char* ext : kExtensions) {
        if (RSHash(ext) == key) return ext;
    }
    return "";
}

void KeyImageToColor(ImageRecord* image, std::uint32_t key) {
    image->flags |= IMG_COLORKEY;
    std::uint32_t count = std::uint32_t{image->width} * image->frameHeight * image->frameCount;
    if (!IsPalettised(*image)) {
        image->flags |= IMG_ALPHA;
        image->colorKey = key;
        // Flags and key stay changed even when the buffer is too small to walk.
        if (!ImageSizeIsConsistent(*image)) return;
        for (std::uint32_t i = 0; i < count; ++i) {
            std::uint8_t* px = image->pixels + i * 4;
            // Blue goes highest, as in key: blue 1, green 2, red 3 give 0x010203.
            std::uint32_t bgr = px[0] * 65536u + px[1] * 256u + px[2];
            if (bgr == key) {
                px[3] = 0;
            } else if (px[3] == 0) {
                // Pixels hidden by an earlier key show again; partial alpha is kept.
                px[3] = 255;
            }
        }
        return;
    }
    PaletteRecord palette;
    palette.Set(image->palette, image->paletteCount, "");
    image->colorKey = palette.FindColor(key);
    // One-byte pixels hold no alpha, so for them the key index is enough.
    if (!(image->flags & IMG_ALPHA) || !ImageSizeIsConsistent(*image)) return;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint8_t* px = image->pixels + i * 2;
        if (px[0] == image->colorKey) {
            px[1] = 0;
        } else if (px[1] == 0) {
            px[1] = 255;
        }
    }
}

void PaletteRecord::Set(const std::uint8_t* rgb, std::uint32_t entryCount,
                        const char* paletteName) {
    std::memset(name, 0, sizeof(name));
    // At most 31 bytes are copied, which keeps the final zero.
    if (paletteName) std::memcpy(name, paletteName, strnlen(paletteName, sizeof(name) - 1));
    count = entryCount > 256 ? 256 : entryCount;
    std::memset(entries, 0, sizeof(entries));
    if (rgb) std::memcpy(entries, rgb, count * 3);
}

int PaletteRecord::LoadQuad(const std::uint8_t* bytes, std::uint32_t size) {
    if (!bytes || size < 34) return 0;
    char quadName[33] = {};
    std::memcpy(quadName, bytes, 32);
    std::uint32_t n = bytes[32] | (bytes[33] << 8);
    // Entries past the end of the file are not there: take only those present.
    std::uint32_t present = (size - 34) / 3;
    // A size of 64 holds (64 - 34) / 3 = 10 entries, so a stated count of 16 is cut to 10.
    Set(bytes + 34, n < present ? n : present, quadName);
    return 0;
}

std::uint32_t PaletteRecord::FindColor(std::uint32_t colorref) const {
    return FindNearest(colorref & 0xff, (colorref >> 8) & 0xff, (colorref >> 16) & 0xff);
}

std::uint32_t PaletteRecord::FindNearest(int red, int green, int blue) const {
    // Cubing punishes one large difference more than several small ones: 10, 0, 0 gives 1000, but
    // 6, 6, 6 only 648.
    auto cube = [](int d) { return std::abs(d) * std::abs(d) * std::abs(d); };
    std::uint32_t best = 0;
    // Entries at this distance or beyond are not chosen; if no entry is closer, the result is
    // index 0.
    int bestDistance = 1000000;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t* e = entries + i * 3;
        if (e[0] == red && e[1] == green && e[2] == blue) return i;
        int distance = cube(e[0] - red) + cube(e[1] - green) + cube(e[2] - blue);
        // On a tie the lower index stays.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return best;
}
