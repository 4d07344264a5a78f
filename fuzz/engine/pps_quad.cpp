// The engine's own picture and palette files: ".pps" multi-frame images (raw, run-length and
// zlib frames, local or named palettes) and ".quad" palettes, each over the whole input.
#include <cstdint>

#include "engine/render/ImageRecord.h"
#include "engine/render/PpsFormat.h"
#include "platform/win/files.h"

// Fuzz targets write no logs: the game log's lines about broken files go to a program folder
// where no file can be made.
extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    OverrideProgramDirectory("/dev/null");
    return 0;
}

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
