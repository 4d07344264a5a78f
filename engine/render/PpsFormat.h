// The engine's own multi-frame image format ".pps" (its palette files ".quad" are read by
// PaletteRecord::LoadQuad). All numbers are little-endian.
#pragma once

#include "engine/render/ImageRecord.h"

#include <cstdint>

struct PpsHeader {
    char magic[3];  // 'p', 'p', 's'
    std::uint8_t encoding;
    std::uint32_t imageFlags;
    std::uint16_t frameCount;
    std::uint16_t width;
    std::uint16_t frameHeight;
    std::uint32_t colorKey;
    std::uint32_t decodedSize;
    std::uint16_t paletteCount;
};
constexpr std::uint32_t kPpsHeaderSize = 32;

struct PpsFrameHeader {
    std::uint32_t flags;
    std::uint32_t value;
    std::uint32_t firstSize;
    std::uint32_t secondSize;
    std::uint32_t decodedSize;
};
constexpr std::uint32_t kPpsFrameHeaderSize = 20;

constexpr std::uint32_t PPS_INDEXED = 0x1;  // samples are palette indices, else 3-byte colours
constexpr std::uint32_t PPS_ALPHAPLANE = 0x4;
constexpr std::uint32_t PPS_ZLIBFIRST = 0x20;  // encoding 6: the first plane is a zlib stream

// The largest pixel buffer a ".pps" file may ask for.
constexpr std::uint32_t kPpsMaxDecodedSize = 256u << 20;

// Fills image (created by the caller: id, colour key 0xff00ff, IMG_COLORKEY) from the bytes of a
// ".pps" file. Returns the decoded size, or 0 for a file that is not a ".pps" file or is broken
// (truncated, inconsistent sizes, bad streams, palette indexes past the palette); on failure the
// record keeps no buffers. With IMG_GLOBALPAL the palette field holds a new 33-byte copy of the
// palette's name (zero-terminated) for the resource manager to resolve.
std::uint32_t LoadPps(const std::uint8_t* bytes, std::uint32_t size, ImageRecord* image);

// Decodes one plane of run-length data (or inflates it when flags holds PPS_ZLIBFIRST) into dest.
// Values are 1 byte with PPS_INDEXED, else 3. Returns false for a zlib stream that fails.
// *exact (when given) tells whether the data filled dest to the byte and was used up whole.
bool DecodePpsRle(const std::uint8_t* data, std::uint8_t* dest, std::uint32_t dataSize,
                  std::uint32_t destSize, std::uint32_t flags, bool* exact = nullptr);

// Merges a colour (3-byte) or index (1-byte, bits 8) plane with an alpha plane.
void MergeColorAlpha(const std::uint8_t* first, const std::uint8_t* alpha, std::uint8_t* dest,
                     std::uint32_t pixelCount, std::uint32_t bits);
