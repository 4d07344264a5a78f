/*
 * Decodes one page of a TIFF, picked by info.frameIndex, with libtiff reading through callbacks on
 * the stream. Decode takes one of three ways. Plain 8-bit RGB strips go through DecodeColourFast,
 * other colour pages through libtiff's RGBA raster, and grey, palette and remaining pages are read
 * as strips or tiles and unpacked here. In this last way each row is brought to the picture's
 * depth, 16-bit samples are reduced to 8 bits, and the orientation tag is applied at the end. The
 * buffers come from Allocate, whose spare bytes the bit readers rely on.
 */
#include "imagecodec/PictureTIF.h"

#include <tiffio.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif
#include <memory>

namespace {

// ---- the stream bridge ----

tmsize_t TiffReadProc(thandle_t h, void* buffer, tmsize_t size) {
    return static_cast<tmsize_t>(
        static_cast<CPicFile*>(h)->Read(buffer, 1, static_cast<size_t>(size)));
}

tmsize_t TiffWriteProc(thandle_t h, void* buffer, tmsize_t size) {
    return static_cast<tmsize_t>(
        static_cast<CPicFile*>(h)->Write(buffer, 1, static_cast<size_t>(size)));
}

toff_t TiffSeekProc(thandle_t h, toff_t offset, int whence) {
    CPicFile* stream = static_cast<CPicFile*>(h);
    if (offset == 0xFFFFFFFF) return 0xFFFFFFFF;
    // Offsets the stream's signed 32-bit positions cannot reach are failures.
    const std::int64_t signedOffset = static_cast<std::int64_t>(offset);
    // A backward relative seek arrives as a huge unsigned value and is negative again as signed:
    // 0xFFFFFFFFFFFFFFF8 is -8.
    if (signedOffset > 0x7FFFFFFF || signedOffset < -0x7FFFFFFFLL) return static_cast<toff_t>(-1);
    if (!stream->Seek(static_cast<long>(signedOffset), whence)) return static_cast<toff_t>(-1);
    if (whence == SEEK_SET) return offset;
    return static_cast<toff_t>(stream->Tell());
}

toff_t TiffSizeProc(thandle_t h) {
    return static_cast<toff_t>(static_cast<CPicFile*>(h)->Size());
}

// TIFFClose calls this, but the stream belongs to Decode's caller and stays open.
int TiffCloseProc(thandle_t) {
    return 0;
}

int TiffMapProc(thandle_t, void**, toff_t*) {
    return 0;
}

void TiffUnmapProc(thandle_t, void*, toff_t) {}

// libtiff's errors and warnings are not printed; the decoder reports its own texts.
int TiffQuiet(TIFF*, void*, const char*, const char*, va_list) {
    // A non-zero answer marks the message as handled, which keeps libtiff from calling its global
    // handler.
    return 1;
}

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <class T>
using Buffer = std::unique_ptr<T[], FreeDeleter>;

// Answers an empty buffer for a zero count, a size over cap or a failed allocation, so callers
// test for it. The memory is zeroed, so bytes that nothing has written yet read as 0.
template <class T>
Buffer<T> Allocate(std::uint64_t count, std::uint64_t cap) {
    if (count == 0 || count * sizeof(T) > cap) return Buffer<T>();
    // A few spare bytes: sample readers look at up to four bytes from a sample's first one.
    return Buffer<T>(static_cast<T*>(std::calloc(static_cast<size_t>(count) * sizeof(T) + 8, 1)));
}

LONG ClampToLong(double v) {
    // NaN is the one value that differs from itself. The range is checked before the cast because
    // converting a double that does not fit is undefined.
    if (!(v == v)) return 0;
    if (v > 0x7FFFFFFF) return 0x7FFFFFFF;
    if (v < -0x7FFFFFFF) return -0x7FFFFFFF;
    return static_cast<LONG>(v);
}

// Reads four bytes whatever the sample size; near the end of a buffer this reaches into the spare
// bytes from Allocate.
DWORD Be32(const BYTE* p) {
    return (static_cast<DWORD>(p[0]) << 24) | (static_cast<DWORD>(p[1]) << 16) |
           (static_cast<DWORD>(p[2]) << 8) | p[3];
}

}  // namespace

CPictureTIF::CPictureTIF(DWORD imagetype)
    : CPicture(imagetype), m_tif(nullptr), m_multipage(false), m_pages(0) {}

CPictureTIF::~CPictureTIF() {
    if (m_tif) TIFFClose(m_tif);
}

// The handle keeps the bare stream pointer, so the stream must outlive it. Null means that the
// options could not be allocated or that libtiff refused the stream; otherwise the caller closes
// the handle.
TIFF* CPictureTIF::OpenTiffStream(CPicFile* stream, const char* mode) {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options) return nullptr;
    // libtiff bounds each of its own allocations by the same limit as our pictures.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, static_cast<tmsize_t>(GetMemoryLimit()));
    TIFFOpenOptionsSetErrorHandlerExtR(options, TiffQuiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, TiffQuiet, nullptr);
    TIFF* m = TIFFClientOpenExt("TIFF IMAGE", mode, static_cast<thandle_t>(stream), TiffReadProc,
                                TiffWriteProc, TiffSeekProc, TiffCloseProc, TiffSizeProc,
                                TiffMapProc, TiffUnmapProc, options);
    TIFFOpenOptionsFree(options);
    return m;
}

RGBQUAD CPictureTIF::LabToRgb(BYTE l, signed char a, signed char b) {
    // Lab to XYZ to sRGB. l covers 0 to 255 for a lightness of 0 to 100, so 255 gives fy = (100 +
    // 16) / 116 = 1. The factors 0.95047 and 1.0883 are the D65 white point; the cube is used for
    // dark values too, without the standard's linear part.
    const double fy = (l * 0.3921568627450981 + 16) * 0.008620689655172414;
    const double y = fy * fy * fy;
    const double fx = fy + 0.002 * a, fz = fy - 0.005 * b;
    const double x = 0.95047 * fx * fx * fx;
    const double z = 1.0883 * fz * fz * fz;
    double rgb[3] = {3.240479 * x - 1.53715 * y - 0.498535 * z,
                     -0.969256 * x + 1.875992 * y + 0.041556 * z,
                     0.055648 * x - 0.204043 * y + 1.057311 * z};
    BYTE out[3];
    for (int i = 0; i < 3; i++) {
        double c = rgb[i];
        c = c <= 0.00304 ? 12.92 * c : 1.055 * std::pow(c, 0.41667) - 0.055;
        c = std::trunc(c * 255);
        // Colours outside the sRGB range come out below 0 or above 255 and are clamped before the
        // cast.
        out[i] = static_cast<BYTE>(c < 0 ? 0 : c > 255 ? 255 : c);
    }
    return RGBQUAD{out[2], out[1], out[0], 0};
}

// columns and both skews count bytes, not pixels; a skew is what lies between the end of one
// copied row and the start of the next.
void CPictureTIF::CopyTiffTile(BYTE* dst, const BYTE* src, DWORD rows, DWORD columns, DWORD dstSkew,
                               DWORD srcSkew) {
    for (DWORD r = 0; r < rows; r++) {
        std::memcpy(dst, src, columns);
        dst += columns + dstSkew;
        src += columns + srcSkew;
    }
}

// Unpacks count samples into one byte each. Up to 8 bits the value is kept as it is, above that
// only its top 8 bits. At 2 bits, sample 5 starts at bit 10: byte 1, o = 2, and the shift of 16 -
// 2 - 2 = 12 brings it down.
void CPictureTIF::MoveTiffBits(BYTE* dst, const BYTE* src, DWORD count, int bpp) {
    std::uint64_t offset = 0;  // in bits
    for (DWORD i = 0; i < count; i++) {
        const BYTE* p = src + offset / 8;
        const int o = static_cast<int>(offset % 8);
        if (bpp <= 8) {
            const unsigned two = (p[0] << 8) | p[1];
            dst[i] = static_cast<BYTE>((two >> (16 - o - bpp)) & ((1u << bpp) - 1));
        } else if (bpp < 32) {
            dst[i] = static_cast<BYTE>(Be32(p) >> (24 - o));
        } else {
            DWORD v;
            std::memcpy(&v, p, 4);
            dst[i] = static_cast<BYTE>(v >> 24);
        }
        offset += static_cast<std::uint64_t>(bpp);
    }
}

// Turns packed indices into 24-bit pixels. palette needs 1 << bpp entries, as any value of that
// many bits can occur in the file. At 12 bits, sample 1 starts in byte 1 at o = 4; the shift is 40
// - 4 - 12 = 24, and the mask 0xFFF keeps the low half of byte 1 and all of byte 2.
void CPictureTIF::MoveTiffPaletteBits(BYTE* dst, const BYTE* src, DWORD count, int bpp,
                                      const RGBQUAD* palette) {
    std::uint64_t offset = 0;
    for (DWORD i = 0; i < count; i++) {
        DWORD index;
        if (bpp == 16) {
            // libtiff hands 16-bit samples over in host order.
            WORD v;
            std::memcpy(&v, src + 2 * static_cast<size_t>(i), 2);
            index = v;
        } else {
            // Samples are packed from the most significant bit.
            const BYTE* p = src + offset / 8;
            const int o = static_cast<int>(offset % 8);
            const std::uint64_t five = (static_cast<std::uint64_t>(Be32(p)) << 8) | p[4];
            index = static_cast<DWORD>((five >> (40 - o - bpp)) & ((1ull << bpp) - 1));
            offset += static_cast<std::uint64_t>(bpp);
        }
        const RGBQUAD& c = palette[index];
        dst[3 * i] = c.rgbBlue;
        dst[3 * i + 1] = c.rgbGreen;
        dst[3 * i + 2] = c.rgbRed;
    }
}

namespace {

#if defined(__x86_64__)
// Four pixels a step with a byte shuffle, on processors with SSSE3 (chosen at run time). Each
// step stores 16 bytes of which the next step overwrites the last 4, so the steps stop while 16
// bytes remain; answers the pixels done.
__attribute__((target("ssse3"))) DWORD CopySwappingSsse3(BYTE* d, const BYTE* s, DWORD width) {
    // The last four positions map to themselves. When d is s, this leaves the next step's first
    // bytes as they were until it loads them.
    const __m128i order = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 12, 13, 14, 15);
    DWORD x = 0;
    // Six pixels are 18 bytes and five only 15, so six is the least that allows a 16-byte store. A
    // width of 10 runs at x = 0 and 4 and answers 8.
    for (; x + 6 <= width; x += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 3 * x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 3 * x), _mm_shuffle_epi8(v, order));
    }
    return x;
}
#endif

// A row of width RGB pixels as the DIB's blue, green, red.
void CopySwappingRedBlue(BYTE* d, const BYTE* s, DWORD width) {
    DWORD x = 0;
#if defined(__x86_64__)
    static const bool ssse3 = __builtin_cpu_supports("ssse3");
    if (ssse3) x = CopySwappingSsse3(d, s, width);
#endif
    // (Read before written: d may be s.)
    for (; x < width; x++) {
        const BYTE red = s[3 * x], green = s[3 * x + 1], blue = s[3 * x + 2];
        d[3 * x] = blue;
        d[3 * x + 1] = green;
        d[3 * x + 2] = red;
    }
}

// Rows of a strip decoded in place, top row first, turned into the DIB's bottom-up order with red
// and blue exchanged; spare holds one row.
void TurnSwappingRedBlue(BYTE* block, DWORD rows, DWORD width, BYTE* spare) {
    const std::size_t rowSize = 3 * static_cast<std::size_t>(width);
    // rows must be at least 1, or bottom wraps round. Of 5 rows, 0 and 4 then 1 and 3 change
    // places, and row 2 is swapped within itself; an even count has no middle row.
    DWORD top = 0, bottom = rows - 1;
    for (; top < bottom; top++, bottom--) {
        BYTE* a = block + top * rowSize;
        BYTE* b = block + bottom * rowSize;
        std::memcpy(spare, a, rowSize);
        CopySwappingRedBlue(a, b, width);
        CopySwappingRedBlue(b, spare, width);
    }
    if (top == bottom) {
        BYTE* middle = block + top * rowSize;
        CopySwappingRedBlue(middle, middle, width);
    }
}

}  // namespace

// 8-bit contiguous RGB pages in the usual orientation: the strips go straight into the rows,
// red and blue exchanged, the same pixels as through libtiff's RGBA reader. Where the rows have
// no padding, each strip is decoded into its own rows of the picture (which hold it upside down)
// and turned there while it is still in the cache; otherwise through a strip buffer.
bool CPictureTIF::DecodeColourFast(TIFF* m, DWORD width, DWORD height) {
    const tmsize_t stripSize = TIFFStripSize(m);
    uint32_t rowsPerStrip = height;
    TIFFGetFieldDefaulted(m, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    // A missing tag or a strip taller than the picture means one strip for all rows; 0 would keep
    // the loop below from advancing.
    if (rowsPerStrip == 0 || rowsPerStrip > height) rowsPerStrip = height;
    const std::uint64_t rowSize = 3ull * width;
    const bool inPlace = info.rowBytes == rowSize;
    Buffer<BYTE> strip =
        Allocate<BYTE>(inPlace ? rowSize : rowSize * rowsPerStrip, 4ull * GetMemoryLimit());
    if (stripSize <= 0 || !strip) return Fail("No space for raster buffer");
    for (DWORD ys = 0; ys < height; ys += rowsPerStrip) {
        if (info.escape) return Fail("Cancelled");
        const DWORD rows = rowsPerStrip < height - ys ? rowsPerStrip : height - ys;
        const tmsize_t want = static_cast<tmsize_t>(rowSize * rows);
        if (inPlace) {
            // The strip's last row is the lowest in the picture. With height 100, ys 32 and 16
            // rows the block is picture rows 52 to 67, and file row 32 ends up in row 67 after
            // turning.
            BYTE* block = GetBits(height - ys - rows);
            const tmsize_t got = TIFFReadEncodedStrip(m, TIFFComputeStrip(m, ys, 0), block, want);
            if (got < 0) return Fail("Corrupted TIFF file!");
            // What a short strip does not supply reads as 0.
            if (got < want) std::memset(block + got, 0, static_cast<size_t>(want - got));
            // Turning comes after the zero fill, because until then the block is in file order and
            // the missing bytes are at its end.
            TurnSwappingRedBlue(block, rows, width, strip.get());
            continue;
        }
        const tmsize_t got = TIFFReadEncodedStrip(m, TIFFComputeStrip(m, ys, 0), strip.get(), want);
        if (got < 0) return Fail("Corrupted TIFF file!");
        for (DWORD k = 0; k < rows; k++)
            CopySwappingRedBlue(GetBits(height - 1 - (ys + k)), strip.get() + k * rowSize, width);
    }
    return true;
}

bool CPictureTIF::Decode(CPicFile* stream) {
    if (!stream) return false;
    TIFF* m = OpenTiffStream(stream, "rb");
    if (!m) return Fail("Error encountered while opening TIFF file");
    // Closes the handle on every return below; it is declared before the buffers and so goes after
    // them.
    struct Closer {
        TIFF* m;
        ~Closer() { TIFFClose(m); }
    } closer{m};

    info.frameCount = static_cast<LONG>(TIFFNumberOfDirectories(m));
    if (info.frameIndex < 0 || !TIFFSetDirectory(m, static_cast<tdir_t>(info.frameIndex))) {
        return Fail("Error: page not present in TIFF file");
    }

    // TIFFGetField leaves its target alone when a tag is missing, so these initial values are the
    // defaults. rowsPerStrip starts at the largest value, which is cut to height further down.
    uint32_t width = 0, height = 0, rowsPerStrip = 0xFFFFFFFF;
    uint16_t spp = 1, bps = 1, photometric = 0, orientation = 1, compression = 1;
    TIFFGetField(m, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(m, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetField(m, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetField(m, TIFFTAG_BITSPERSAMPLE, &bps);
    TIFFGetField(m, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    TIFFGetField(m, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetField(m, TIFFTAG_ORIENTATION, &orientation);
    TIFFGetField(m, TIFFTAG_COMPRESSION, &compression);

    if (info.escape == -1) {
        head.biWidth = static_cast<LONG>(width);
        head.biHeight = static_cast<LONG>(height);
        info.type = PICTURE_FORMAT_TIF;
        Fail("output dimensions returned");
        return true;
    }

    uint16_t unit = RESUNIT_INCH;
    TIFFGetFieldDefaulted(m, TIFFTAG_RESOLUTIONUNIT, &unit);
    float resolution = 0;
    if (TIFFGetField(m, TIFFTAG_XRESOLUTION, &resolution)) {
        double v = resolution;
        // Per centimetre to per inch with half a unit for rounding: 28.35 becomes 72.509.
        if (unit == RESUNIT_CENTIMETER) v = v * 2.54 + 0.5;
        SetXDPI(DpiFromDouble(v));
    }
    if (TIFFGetField(m, TIFFTAG_YRESOLUTION, &resolution)) {
        double v = resolution;
        if (unit == RESUNIT_CENTIMETER) v = v * 2.54 + 0.5;
        SetYDPI(DpiFromDouble(v));
    }
    float position = 0;
    if (TIFFGetField(m, TIFFTAG_XPOSITION, &position)) info.offsetX = ClampToLong(position);
    if (TIFFGetField(m, TIFFTAG_YPOSITION, &position)) info.offsetY = ClampToLong(position);

    info.transIndex = -1;
    if (rowsPerStrip > height) {
        rowsPerStrip = height;
        TIFFSetField(m, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
    }

    const bool colour = photometric == PHOTOMETRIC_RGB || photometric == PHOTOMETRIC_SEPARATED ||
                        photometric == PHOTOMETRIC_YCBCR || photometric == PHOTOMETRIC_LOGL ||
                        photometric == PHOTOMETRIC_LOGLUV;
    const bool greyOrPalette = photometric == PHOTOMETRIC_MINISWHITE ||
                               photometric == PHOTOMETRIC_MINISBLACK ||
                               photometric == PHOTOMETRIC_PALETTE;
    // A DIB palette ends at 256 entries, so pages with longer palettes are resolved to 24-bit
    // colour.
    const bool largePalette = photometric == PHOTOMETRIC_PALETTE && bps > 8;
    DWORD depth;
    if (colour || largePalette) {
        depth = 24;
    } else if (greyOrPalette && bps == 1) {
        depth = 1;
    } else if (bps == 4) {
        depth = 4;
    } else {
        // Pages that are neither colour nor 1 or 4 bits start at 8 bits; 8-bit Lab pages land here
        // too and are made 24-bit when their first row is stored.
        depth = 8;
    }

    if (info.escape) return Fail("Cancelled");
    uint16_t planar = PLANARCONFIG_CONTIG;
    TIFFGetFieldDefaulted(m, TIFFTAG_PLANARCONFIG, &planar);
    // The fast colour path writes every row, so its picture needs no zeroing first.
    const bool colourFast = colour && photometric == PHOTOMETRIC_RGB && bps == 8 && spp == 3 &&
                            planar == PLANARCONFIG_CONTIG && orientation == ORIENTATION_TOPLEFT &&
                            !TIFFIsTiled(m);
    if (!(colourFast ? CreateForFullRows(width, height, depth, PICTURE_FORMAT_TIF)
                     : Create(width, height, depth, PICTURE_FORMAT_TIF))) {
        return Fail("CPictureTIF can't create image");
    }
    if (spp == 4 || (spp == 2 && bps == 8)) CreateAlpha();
    SetCodecOption(compression);
    const std::uint64_t cap = 4ull * GetMemoryLimit();

    if (colour) {
        if (colourFast) return DecodeColourFast(m, width, height);
        Buffer<uint32_t> raster =
            Allocate<uint32_t>(static_cast<std::uint64_t>(width) * height, cap);
        if (!raster) return Fail("No space for raster buffer");
        // The raster comes with the bottom row first, like the picture, so row y goes to row y.
        if (!TIFFReadRGBAImage(m, width, height, raster.get(), 1)) {
            return Fail("Corrupted TIFF file!");
        }
        for (DWORD y = 0; y < height; y++) {
            if (info.escape) return Fail("Cancelled");
            const uint32_t* src = raster.get() + static_cast<size_t>(y) * width;
            BYTE* dst = GetBits(y);
            for (DWORD x = 0; x < width; x++) {
                const uint32_t v = src[x];
                dst[3 * x] = static_cast<BYTE>(v >> 16);
                dst[3 * x + 1] = static_cast<BYTE>(v >> 8);
                dst[3 * x + 2] = static_cast<BYTE>(v);
                if (spp == 4)
                    SetAlpha(static_cast<long>(x), static_cast<long>(y),
                             static_cast<BYTE>(v >> 24));
            }
        }
        // Colour pages leave here, so the orientation switch at the end does not touch them.
        return true;
    }

    // ---- palette ----
    Buffer<RGBQUAD> palette;
    if (largePalette) {
        // Below this limit the table has at most 1 << 24 entries of 4 bytes, 64 MB, and cap may
        // still refuse it.
        if (bps >= 25) return Fail("Too big palette to handle");
        palette = Allocate<RGBQUAD>(1ull << bps, cap);
    } else {
        palette = Allocate<RGBQUAD>(256, cap);
    }
    if (!palette) return Fail("Unable to allocate TIFF palette");
    const int b = bps < 8 ? bps : 8;
    const DWORD entries = 1u << b;
    if ((photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK) &&
        bps == 1) {
        RGBQUAD& white = palette[photometric == PHOTOMETRIC_MINISBLACK ? 1 : 0];
        white.rgbBlue = white.rgbGreen = white.rgbRed = 255;
    } else if (photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK) {
        // The grey ramp: 4 bits give a step of 255 / 15 = 17, 8 bits a step of 1. The test keeps a
        // single entry from dividing by zero.
        const DWORD step = entries > 1 ? 255 / (entries - 1) : 0;
        for (DWORD i = 0; i < entries; i++) {
            BYTE v = static_cast<BYTE>(step * i);
            if (photometric == PHOTOMETRIC_MINISWHITE) v = static_cast<BYTE>(255 - v);
            palette[i].rgbBlue = palette[i].rgbGreen = palette[i].rgbRed = v;
        }
    } else if (photometric == PHOTOMETRIC_PALETTE) {
        uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
        if (TIFFGetField(m, TIFFTAG_COLORMAP, &red, &green, &blue) && red && green && blue) {
            const DWORD n = largePalette ? (1u << bps) : entries;
            // Colour maps should hold 16-bit values, but some files store 8-bit ones. If no value
            // reaches 256 they are taken as they are; otherwise 65535 becomes 255 and 32768
            // becomes 127.
            bool small = !largePalette;
            for (DWORD i = 0; i < n && small; i++)
                small = red[i] < 256 && green[i] < 256 && blue[i] < 256;
            for (DWORD i = 0; i < n; i++) {
                palette[i].rgbRed = static_cast<BYTE>(small ? red[i] : red[i] * 255u / 65535u);
                palette[i].rgbGreen =
                    static_cast<BYTE>(small ? green[i] : green[i] * 255u / 65535u);
                palette[i].rgbBlue = static_cast<BYTE>(small ? blue[i] : blue[i] * 255u / 65535u);
            }
        }
    }
    if (!largePalette) SetPalette(palette.get(), entries);

    // ---- buffers ----
    const bool tiled = TIFFIsTiled(m) != 0;
    std::uint64_t line = (static_cast<std::uint64_t>(spp) * bps * width + 7) / 8;
    std::uint64_t bitsize = static_cast<std::uint64_t>(TIFFScanlineSize64(m));
    if (bitsize < static_cast<std::uint64_t>(head.biSizeImage) * spp) {
        bitsize = static_cast<std::uint64_t>(head.biSizeImage) * spp;
    }
    if (bps > 8 && bps != 16) bitsize *= (bps + 7) / 8;
    uint32_t tileWidth = 0, tileLength = 0;
    Buffer<BYTE> tileBuffer;
    std::uint64_t tileSize = 0;
    if (tiled) {
        TIFFGetField(m, TIFFTAG_TILEWIDTH, &tileWidth);
        TIFFGetField(m, TIFFTAG_TILELENGTH, &tileLength);
        if (tileWidth == 0 || tileLength == 0) return Fail("Corrupted tiled TIFF file!");
        rowsPerStrip = tileLength;
        tileSize = static_cast<std::uint64_t>(TIFFTileSize64(m));
        // A row of tiles is gathered into picture rows: as many rows as a tile has, or as the
        // picture has when a tile is taller. A tile takes at most what a picture may: a header
        // claiming tiles far larger than its picture costs no more than that.
        const std::uint64_t tileRows = tileLength < height ? tileLength : height;
        bitsize = tileRows * static_cast<std::uint64_t>(TIFFScanlineSize64(m));
        tileBuffer = Allocate<BYTE>(tileSize, GetMemoryLimit());
        if (!tileBuffer) return Fail("CPictureTIF can't allocate memory");
    }
    // A step of 0 would never end the strip loop.
    if (rowsPerStrip == 0) rowsPerStrip = height;
    // 16-bit strips are read into strip and reduced to one byte a sample in reduced. From then on
    // line is the length of a reduced row and wideLine that of a row as read.
    const bool wide = !tiled && bps == 16;
    std::uint64_t stripBytes = wide ? 2 * bitsize : bitsize;
    Buffer<BYTE> strip = Allocate<BYTE>(stripBytes, cap);
    Buffer<BYTE> reduced;
    Buffer<BYTE> shifts;
    const std::uint64_t wideLine = line;
    if (wide) {
        reduced = Allocate<BYTE>(bitsize, cap);
        shifts = Allocate<BYTE>(height, cap);
        line = static_cast<std::uint64_t>(spp) * width;
        // 8 is the largest shift, so rows that are never read do not lower the minimum taken at
        // the end.
        if (shifts) std::memset(shifts.get(), 8, height);
    }
    if (!strip || (wide && (!reduced || !shifts))) return Fail("CPictureTIF can't allocate memory");
    BYTE* const bits = wide ? reduced.get() : strip.get();
    const std::uint64_t bitsBytes = wide ? bitsize : stripBytes;
    const bool packedSpill = spp == 2;

    // ---- strips ----
    for (std::uint64_t ys = 0; ys < height; ys += rowsPerStrip) {
        if (info.escape) return Fail("Cancelled");
        const DWORD nrow =
            static_cast<DWORD>(rowsPerStrip < height - ys ? rowsPerStrip : height - ys);
        if (!tiled) {
            // A strip that does not fit or cannot be read ends the loop but not the decoding: the
            // rows stored so far are kept and Decode still answers true. A bad tile, in contrast,
            // fails the whole page.
            const std::uint64_t want = nrow * wideLine;
            if (want > stripBytes) break;
            if (TIFFReadEncodedStrip(m, TIFFComputeStrip(m, static_cast<uint32_t>(ys), 0),
                                     strip.get(), static_cast<tmsize_t>(want)) == -1) {
                break;
            }
        } else {
            const std::uint64_t imagew = static_cast<std::uint64_t>(TIFFScanlineSize64(m));
            const std::uint64_t tilew = static_cast<std::uint64_t>(TIFFTileRowSize64(m));
            if (tilew == 0 || tilew > imagew + tilew || nrow * tilew > tileSize ||
                static_cast<std::uint64_t>(nrow) * imagew > stripBytes) {
                return Fail("Corrupted tiled TIFF file!");
            }
            const std::uint64_t iskew = imagew - (tilew < imagew ? tilew : imagew);
            std::uint64_t colb = 0;
            for (uint32_t col = 0; col < width && colb < imagew; col += tileWidth) {
                if (TIFFReadTile(m, tileBuffer.get(), col, static_cast<uint32_t>(ys), 0, 0) < 0) {
                    return Fail("Corrupted tiled TIFF file!");
                }
                // The last tile may stick out to the right, and only the part inside is copied.
                // With 100 bytes a row and 64 a tile, the second tile copies 36, skips 28 in the
                // tile and 64 in the picture.
                if (colb + tilew > imagew) {
                    const std::uint64_t owidth = imagew - colb;
                    const std::uint64_t oskew = tilew - owidth;
                    CopyTiffTile(bits + colb, tileBuffer.get(), nrow, static_cast<DWORD>(owidth),
                                 static_cast<DWORD>(imagew - owidth), static_cast<DWORD>(oskew));
                } else {
                    CopyTiffTile(bits + colb, tileBuffer.get(), nrow, static_cast<DWORD>(tilew),
                                 static_cast<DWORD>(iskew), 0);
                }
                colb += tilew;
            }
        }

        for (DWORD k = 0; k < nrow; k++) {
            const long yi = static_cast<long>(height - 1 - (ys + k));
            BYTE* row = bits + k * line;
            BYTE* image = GetBits(static_cast<DWORD>(yi));
            if (k * line + line > bitsBytes) break;
            if (bps == 16 && !largePalette) {
                if (tiled) {
                    // The samples are in host order, so the second byte is the high one on a
                    // little-endian processor. Moving forward in place works because 2 * x + 1 is
                    // always past x.
                    for (DWORD x = 0; x < width && 2ull * x + 1 < line; x++)
                        row[x] = row[2 * x + 1];
                } else {
                    // Keep the significant byte of each sample: the row's largest sample
                    // decides the shift, evened out over the page below.
                    const BYTE* src = strip.get() + k * wideLine;
                    const std::uint64_t samples = static_cast<std::uint64_t>(spp) * width;
                    // The high bytes are ORed together, which gives the highest bit that occurs.
                    // If the row goes up to 0x0FFF, hi is 0x0F, shift is 4 and v >> 4 makes that
                    // sample 0xFF. With hi 0 the shift stays 8 and the low byte is used.
                    unsigned hi = 0;
                    for (std::uint64_t i = 0; i < samples; i++) {
                        WORD v;
                        std::memcpy(&v, src + 2 * i, 2);
                        hi |= v >> 8;
                    }
                    int shift = 8;
                    if (hi) {
                        shift = 0;
                        while (!(hi & 0x80)) {
                            hi <<= 1;
                            shift++;
                        }
                    }
                    shifts[yi] = static_cast<BYTE>(shift);
                    for (std::uint64_t i = 0; i < samples; i++) {
                        WORD v;
                        std::memcpy(&v, src + 2 * i, 2);
                        row[i] = static_cast<BYTE>(v >> (8 - shift));
                    }
                }
            }
            if (spp == 1 && !largePalette) {
                if (bps == depth || bps == 16) {
                    const std::uint64_t room = bitsBytes - k * line;
                    std::memcpy(image, row,
                                static_cast<size_t>(info.rowBytes < room ? info.rowBytes : room));
                } else {
                    MoveTiffBits(image, row, width, bps);
                }
            } else if (spp == 1) {
                // An index needs all its 16 bits, so wide pages take it from the strip as read;
                // reduced is not filled for them.
                const BYTE* src = wide ? strip.get() + k * wideLine : row;
                MoveTiffPaletteBits(image, src, width, bps, palette.get());
            } else if (packedSpill) {
                if (!HasAlpha()) CreateAlpha();
                long x = 0, y = yi;
                // Each pair of bytes is an index and its alpha; after width pairs the place moves
                // one row down, which is y - 1 in a bottom-up picture.
                for (std::uint64_t i = 0; i + 1 < line; i += 2) {
                    SetPixelIndex(x, y, row[i]);
                    SetAlpha(x, y, row[i + 1]);
                    if (++x == static_cast<long>(width)) {
                        x = 0;
                        y--;
                    }
                }
            } else if (spp >= 3) {
                // The first row with three or more samples replaces the picture by a 24-bit one,
                // and later rows find that in place. The alpha plane and the row pointer belonged
                // to the old picture, so both are set up again.
                if (GetBpp() != 24) {
                    if (!Create(width, height, 24, PICTURE_FORMAT_TIF)) {
                        return Fail("CPictureTIF can't create image");
                    }
                    if (spp == 4) CreateAlpha();
                    image = GetBits(static_cast<DWORD>(yi));
                }
                // Only rows of a byte a sample hold the samples this reads.
                if (static_cast<std::uint64_t>(spp) * width > line) continue;
                for (DWORD x = 0; x < width; x++) {
                    const BYTE* s = row + static_cast<size_t>(spp) * x;
                    SetPixelColor(static_cast<long>(x), yi,
                                  LabToRgb(s[0], static_cast<signed char>(s[1]),
                                           static_cast<signed char>(s[2])),
                                  false);
                    if (spp == 4) SetAlpha(static_cast<long>(x), yi, s[3]);
                }
            }
        }
    }

    // Each row was shifted by its own amount, which would make dark rows too bright beside the
    // others. Shifting back by the difference to the least gives one scale: with shifts 4 and 2,
    // the first row ends as v >> 4 >> 2 and the second as v >> 6.
    if (wide && spp == 1 && !largePalette) {
        BYTE least = 8;
        for (DWORD y = 0; y < height; y++)
            least = shifts[y] < least ? shifts[y] : least;
        for (DWORD y = 0; y < height; y++) {
            const int s = shifts[y] - least;
            if (s <= 0) continue;
            BYTE* image = GetBits(y);
            for (DWORD x = 0; x < width; x++)
                image[x] = static_cast<BYTE>(image[x] >> s);
        }
    }

    // The rows were stored as if the first were the top one, and the tag says where it really
    // belongs. The last four cases also exchange width and height; LEFTTOP is a transposition,
    // done as a quarter turn to the right and a mirroring.
    switch (orientation) {
        case ORIENTATION_TOPRIGHT:
            Mirror(false, true);
            break;
        case ORIENTATION_BOTRIGHT:
            Flip(false, true);
            Mirror(false, true);
            break;
        case ORIENTATION_BOTLEFT:
            Flip(false, true);
            break;
        case ORIENTATION_LEFTTOP:
            RotateRight();
            Mirror(false, true);
            break;
        case ORIENTATION_RIGHTTOP:
            RotateRight();
            break;
        case ORIENTATION_RIGHTBOT:
            RotateLeft();
            Mirror(false, true);
            break;
        case ORIENTATION_LEFTBOT:
            RotateLeft();
            break;
        default:
            break;
    }
    return true;
}
