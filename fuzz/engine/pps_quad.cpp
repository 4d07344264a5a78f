// The engine's own picture and palette files: ".pps" multi-frame images (raw, run-length and
// zlib frames, local or named palettes) and ".quad" palettes, each over the whole input.
#include <cstdint>

#include "engine/render/ImageRecord.h"
#include "engine/render/PpsFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 0xFFFFFFFFu) return 0;
    const auto n = static_cast<std::uint32_t>(size);
    // As the resource manager makes the record before it loads the file.
    ImageRecord image{};
    image.colorKey = IMG_MAGENTA;
    image.flags = IMG_COLORKEY;
    LoadPps(data, n, &image);
    if (image.flags & IMG_GLOBALPAL) delete[] image.palette;  // the palette's name copy
    FreeImageRecord(&image);
    PaletteRecord palette{};
    palette.LoadQuad(data, n);
    return 0;
}
