// Decoding picture files into image records through the image codec library.
#pragma once

#include "engine/render/ImageRecord.h"

#include <cstdint>

class ImageLoader {
public:
    // Reads the whole file and decodes it; non-zero on success.
    int LoadFile(const char* path, const char* extension, ImageRecord* image);
    // Decodes bytes of the type named by extension (".bmp", ".png", ...). Bytes the codec cannot
    // decode still succeed (with an empty image); an unknown extension fails.
    int LoadMemory(std::uint8_t* bytes, std::uint32_t size, const char* extension,
                   ImageRecord* image);
};
