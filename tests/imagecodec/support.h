// Test support: reference pictures, byte writers, fixture encoders, reading a decoded picture
// back as top-down RGBA, and ImageMagick as an independent decoder to compare with.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imagecodec/Picture.h"

using Bytes = std::vector<std::uint8_t>;

// Reads and writes the picture object's state, which the library keeps protected.
struct Peek : CPicture {
    static ImageInfo& Info(const CPicture& p) { return const_cast<CPicture&>(p).*(&Peek::info); }
    static BITMAPINFOHEADER& Head(const CPicture& p) {
        return const_cast<CPicture&>(p).*(&Peek::head);
    }
    // Gives the picture `count` frames of w x h 8-bit pictures, frame i cleared to i.
    static void MakeFrames(CPicture& p, int count, DWORD w = 2, DWORD h = 2) {
        CPicture** list = new CPicture*[count];
        for (int i = 0; i < count; i++) {
            list[i] = new CPicture(w, h, 8, 0);
            list[i]->Clear(static_cast<BYTE>(i));
        }
        p.*(&Peek::frames) = list;
        Info(p).frameCount = count;
    }
};

// A picture to encode: top-down rows, colours 0xAARRGGBB. Indexed pictures also carry their
// palette (0x00RRGGBB) and one index a pixel.
struct RefImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> rgba;
    std::vector<std::uint8_t> index;
    std::vector<std::uint32_t> palette;

    std::uint32_t At(int x, int y) const { return rgba[static_cast<size_t>(y) * width + x]; }
    std::uint8_t IndexAt(int x, int y) const { return index[static_cast<size_t>(y) * width + x]; }
};

// A true-colour pattern with varied colours; with alpha, a varied alpha channel too.
RefImage ColourPattern(int width, int height, bool withAlpha = false);
// An indexed pattern over a palette of `colours` entries (grey when grey is set).
RefImage IndexedPattern(int width, int height, int colours, bool grey = false);

// Little-endian writer.
struct Writer {
    Bytes data;
    void U8(unsigned v) { data.push_back(static_cast<std::uint8_t>(v)); }
    void U16(unsigned v) {
        U8(v & 0xFF);
        U8((v >> 8) & 0xFF);
    }
    void U32(std::uint32_t v) {
        U16(v & 0xFFFF);
        U16(v >> 16);
    }
    void Put(const Bytes& b) { data.insert(data.end(), b.begin(), b.end()); }
    void Put(const char* s) {
        while (*s)
            U8(static_cast<unsigned char>(*s++));
    }
    void PutU16At(size_t at, unsigned v) {
        data[at] = static_cast<std::uint8_t>(v);
        data[at + 1] = static_cast<std::uint8_t>(v >> 8);
    }
    void PutU32At(size_t at, std::uint32_t v) {
        PutU16At(at, v & 0xFFFF);
        PutU16At(at + 2, v >> 16);
    }
};

// ---- BMP ----
struct BmpOptions {
    int bits = 24;  // 1, 4, 8, 16, 24, 32
    std::uint32_t compression = BI_RGB;
    bool topDown = false;
    int headerSize = 40;        // 12 (OS/2 core), 40, 64, 108, 124
    bool fileHeader = true;     // false: a bare DIB
    int storedColours = -1;     // palette entries stored (-1: as many as the image has)
    bool claimColours = false;  // write storedColours into biClrUsed
    bool rgb565 = false;        // 16 bits with 5-6-5 masks (BI_BITFIELDS)
};
Bytes MakeBmp(const RefImage& image, const BmpOptions& options);

// ---- PNG (through libpng) ----
struct PngOptions {
    int colorType = 2;  // 0 grey, 2 RGB, 3 palette, 4 grey+alpha, 6 RGBA
    int bitDepth = 8;
    bool interlace = false;
    std::vector<std::uint8_t> transAlpha;  // palette alpha table
    bool transGrey = false;                // grey transparent value = transValue
    bool transRgb = false;                 // RGB transparent colour = transRgbValue (0xRRGGBB)
    unsigned transValue = 0;
    std::uint32_t transRgbValue = 0;
    int physUnit = -1;  // -1 no pHYs chunk
    std::uint32_t physX = 0, physY = 0;
};
// Grey images use the red channel of the pattern; 16-bit samples are v * 256 + (255 - v).
Bytes MakePng(const RefImage& image, const PngOptions& options);

// ---- reading back ----
// The picture as top-down RGBA (0xAARRGGBB). Alpha is 0 for transparent pixels (alpha plane,
// palette alpha, transparent index or transparent colour), else 255.
std::vector<std::uint32_t> ToRgba(const CPicture& picture);

// ImageMagick's decode of the bytes (frame `frame`), top-down RGBA; empty when it fails.
std::vector<std::uint32_t> Reference(const Bytes& file, const std::string& format, int frame = 0,
                                     const std::string& options = "", int* width = nullptr,
                                     int* height = nullptr);

// Compares two RGBA pictures: channels within `tolerance` (alpha only when compareAlpha);
// pixels transparent in both are equal whatever their colour. Returns a description of the first
// mismatch, or an empty string.
std::string Compare(const std::vector<std::uint32_t>& ours,
                    const std::vector<std::uint32_t>& reference, int width, int tolerance = 0,
                    bool compareAlpha = true);

std::string TempPath(const std::string& name);

// Decodes `file` as `type` (with frame `frame` selected) and compares the picture with
// ImageMagick's decode of the same bytes.
::testing::AssertionResult MatchesReference(const Bytes& file, DWORD type,
                                            const std::string& format, int tolerance = 0,
                                            bool compareAlpha = true, int frame = 0,
                                            const std::string& options = "");
// The RGBA of the reference image's pixels, for exact expectations.
std::vector<std::uint32_t> Opaque(const RefImage& image);
