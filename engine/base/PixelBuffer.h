// A block of pixels the engine draws into: the frame, the background, a plane's canvas.
#pragma once

#include <cstdint>

struct PixelBuffer {
    std::uint8_t* pixels;  // rows top to bottom, width * bytesPerPixel bytes each
    std::int32_t width;
    std::int32_t height;
    std::uint32_t bytesPerPixel;  // 4 for every buffer the blitter writes (blue, green, red, alpha)
    std::uint32_t colorKey;       // 0xff00ff
};
