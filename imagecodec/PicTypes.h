// The Windows bitmap structures and scalar types that the picture object and its decoders use.
// imagecodec stands on the C++ library alone, so it declares them itself. The scalar names are
// declared with the very same types as the platform layer's (a repeated alias of the same type
// is allowed), and the structures sit behind TAVO_DIB_TYPES_DEFINED so that a translation unit
// may also see another declaration of them guarded by the same macro.
#pragma once

#include <cstdint>

using BOOL = int;
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;

#ifndef TAVO_DIB_TYPES_DEFINED
#define TAVO_DIB_TYPES_DEFINED

// One palette entry: blue, green, red and a reserved byte (alpha where a caller says so).
struct RGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};

// One palette entry of an OS/2 bitmap: blue, green, red.
struct RGBTRIPLE {
    BYTE rgbtBlue;
    BYTE rgbtGreen;
    BYTE rgbtRed;
};

// The 40-byte header of a device-independent bitmap.
struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};

constexpr DWORD BI_RGB = 0;
constexpr DWORD BI_RLE8 = 1;
constexpr DWORD BI_RLE4 = 2;
constexpr DWORD BI_BITFIELDS = 3;

#endif  // TAVO_DIB_TYPES_DEFINED

static_assert(sizeof(RGBQUAD) == 4 && sizeof(RGBTRIPLE) == 3);
static_assert(sizeof(BITMAPINFOHEADER) == 40);
