// What every picture decoder's target does with its input: a whole decode (every frame kept),
// and a decode of the dimensions only. Pictures are held to 16 MiB of pixels, so that a header
// that asks for a huge picture is refused as it would be for less memory.
#pragma once

#include <cstdint>
#include <vector>

#include "imagecodec/Picture.h"

inline int FuzzPicture(const std::uint8_t* data, std::size_t size, DWORD type) {
    static const bool limited = (CPicture::SetMemoryLimit(16u << 20), true);
    (void)limited;
    std::vector<BYTE> bytes(data, data + size);
    {
        CPicture picture;
        picture.SetRetrieveAllFrames(true);
        picture.SetFrame(static_cast<LONG>(size % 3));  // icon and page numbers
        picture.Decode(bytes.data(), static_cast<DWORD>(bytes.size()), type);
    }
    {
        CPicture dimensions;
        dimensions.SetEscape(-1);
        dimensions.Decode(bytes.data(), static_cast<DWORD>(bytes.size()), type);
    }
    return 0;
}
