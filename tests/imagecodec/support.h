// Test support: reference pictures, byte writers, fixture encoders, reading a decoded picture
// back as top-down RGBA, and ImageMagick as an independent decoder to compare with.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imagecodec/Picture.h"

using Bytes = std::vector<std::uint8_t>;

// A picture decoded from bytes with frame `frame` selected (and every frame kept when `all`).
struct Decoded : CPicture {
    Decoded(const Bytes& file, DWORD type, int frame = 0, bool all = false) {
        SetFrame(frame);
        SetRetrieveAllFrames(all);
        Decode(const_cast<BYTE*>(file.data()), static_cast<DWORD>(file.size()), type);
    }
};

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
// Every frame of ImageMagick's decode of one file (with options such as -coalesce).
std::vector<std::vector<std::uint32_t>> ReferenceFrames(const Bytes& file,
                                                        const std::string& format,
                                                        const std::string& options);

// One picture file to compare with ImageMagick.
struct RefCase {
    std::string name;
    Bytes file;
    DWORD type;
    std::string format;  // ImageMagick's name of the format
    int tolerance = 0;
    bool compareAlpha = true;
    int frame = 0;
};
// Decodes every case and compares it with ImageMagick's decode; ImageMagick reads all of them
// in one run (with the same options for all), which keeps the tests quick.
void ExpectReferences(const std::vector<RefCase>& cases, const std::string& options = "");

// The RGBA of the reference image's pixels, for exact expectations.
std::vector<std::uint32_t> Opaque(const RefImage& image);

// ---- EXIF blocks ----
struct ExifEntry {
    int tag;
    int format;  // 2 ASCII, 3 SHORT, 4 LONG, 5 RATIONAL, 7 UNDEFINED, 11 FLOAT, 12 DOUBLE
    std::vector<std::uint32_t> numbers;  // SHORT, LONG; RATIONAL as numerator, denominator pairs
    std::string text;                    // ASCII (a zero byte is added)
    Bytes raw;                           // UNDEFINED
};
struct ExifBlock {
    bool motorola = false;
    std::vector<ExifEntry> ifd0;
    std::vector<ExifEntry> sub;   // reached through tag 0x8769 when not empty
    Bytes thumbnail;              // in a second directory with tags 0x0201, 0x0202 when not empty
    std::vector<ExifEntry> ifd1;  // further tags of that second directory
};
// The APP1 payload: "Exif\0\0" and the TIFF-structured block.
Bytes MakeExif(const ExifBlock& block);

// ---- JPEG (through libjpeg) ----
struct JpegOptions {
    bool grey = false;
    bool cmyk = false;  // four components, stored as given (an Adobe marker is written)
    bool progressive = false;
    int quality = 90;
    int densityUnit = -1;  // -1: libjpeg's default JFIF header
    int xDensity = 1, yDensity = 1;
    Bytes exif;           // APP1 payload, when not empty
    std::string comment;  // COM section, when not empty
};
// CMYK pictures take their four bytes from the pattern's red, green, blue and alpha.
Bytes MakeJpeg(const RefImage& image, const JpegOptions& options);

// ---- GIF ----
struct GifFrame {
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<std::uint8_t> indices;        // top-down
    std::vector<std::uint32_t> localPalette;  // none when empty
    bool interlace = false;
    bool control = true;  // a graphic control extension before the image
    int controlSize = 4;
    int disposal = 0;
    int delay = 0;
    int transIndex = -1;
};
// A frame showing `image` (its indices) at (left, top), with the defaults above.
GifFrame GifFrameOf(const RefImage& image, int left = 0, int top = 0);
struct GifOptions {
    int width = 0, height = 0;
    std::vector<std::uint32_t> globalPalette;  // none when empty
    int loops = -1;                            // a NETSCAPE2.0 extension when >= 0
    std::string comment;
    std::vector<GifFrame> frames;
};
Bytes MakeGif(const GifOptions& options);

// ---- TGA ----
struct TgaOptions {
    int type = 2;    // 1 colour-mapped, 2 true colour, 3 grey; 9, 10, 11 run-length encoded
    int depth = 24;  // 8 (types 1, 3), 15, 16, 24, 32
    bool topDown = false;
    bool rightToLeft = false;
    int idLength = 0;
    int mapEntryBits = 24;  // colour-map entries of 15, 16, 24 or 32 bits
    int mapFirst = 0;       // the first entry stored: the map holds palette[mapFirst..]
};
// Run-length data runs on across row ends; 15/16-bit pixels keep the top five bits.
Bytes MakeTga(const RefImage& image, const TgaOptions& options);

// ---- ICO ----
struct IcoImage {
    RefImage image;          // indexed for 1, 4 and 8 bits
    int bits = 8;            // 1, 4, 8, 24, 32
    std::vector<bool> mask;  // top-down, true = transparent; empty = nothing masked
    Bytes png;               // a PNG-compressed icon (directory size that of image) when not empty
    bool allMasked = false;  // every mask byte 0xFF
};
Bytes MakeIco(const std::vector<IcoImage>& icons);

// ---- WBMP ----
// Pixels from the red channel: above 127 white.
Bytes MakeWbmp(const RefImage& image);

// ---- TIFF (through libtiff) ----
struct TiffPage {
    int width = 0, height = 0;
    int photometric = 2;  // 0 min-is-white, 1 min-is-black, 2 RGB, 3 palette, 8 CIELab
    int bps = 8, spp = 3;
    int compression = 1;                  // 1 none, 5 LZW, 8 deflate, 32773 PackBits
    std::vector<std::uint32_t> samples;   // top-down, spp values a pixel
    std::vector<std::uint16_t> colormap;  // red, then green, then blue arrays of 2^bps entries
    int tileWidth = 0, tileLength = 0;    // tiled when not 0
    int rowsPerStrip = 0;                 // 0: libtiff's default
    int orientation = 1;
    int extraSamples = -1;  // an ExtraSamples tag (1 associated, 2 unassociated alpha)
    float xResolution = 0, yResolution = 0;
    int resolutionUnit = 2;
};
// Samples of bps other than 8, 16 and 32 are packed from the most significant bit.
Bytes MakeTiff(const std::vector<TiffPage>& pages);
// The pattern's colours (and alpha with spp 4) as 8-bit samples.
std::vector<std::uint32_t> RgbSamples(const RefImage& image, int spp);
// The pattern's red channel scaled to bps bits.
std::vector<std::uint32_t> GreySamples(const RefImage& image, int bps);

// ---- JPEG-2000 (through OpenJPEG) ----
struct J2kOptions {
    bool jp2 = true;     // a JP2 file, else a raw code stream
    int components = 3;  // 1 grey, 3 RGB (or YCC), 4 with alpha or CMYK
    int precision = 8;
    int colorSpace = 1;  // OPJ_COLOR_SPACE: 1 sRGB, 2 grey, 3 sYCC, 5 CMYK
    bool lossless = true;
};
// Samples from the pattern's channels (red, green, blue, alpha), scaled to the precision.
Bytes MakeJ2k(const RefImage& image, const J2kOptions& options);
