/*
 * Decodes a PNG stream into a bottom-up picture by driving libpng's row reader. Bytes come from
 * the stream behind libpng's io pointer, and an error text goes into info.lastError before control
 * jumps back to the setjmp in Decode. Decode sizes the picture, sets resolution, palette and
 * transparency, and then reads the rows through one buffer, where 16-bit samples keep their high
 * byte. Interlaced files are gone over once per pass, and what the picture holds so far is put
 * back into the buffer first.
 */
#include "imagecodec/PicturePNG.h"

#include <png.h>

#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <cstring>

// libpng reports errors through ErrorExit, which longjmps back into Decode. Nothing between
// the setjmp and a libpng call holds an object with a destructor, and the callbacks below
// hold none either, so the jump skips no clean-up.

namespace {

void PngReadData(png_structp png, png_bytep data, size_t length) {
    CPicFile* stream = static_cast<CPicFile*>(png_get_io_ptr(png));
    if (!stream || stream->Read(data, 1, length) != length) png_error(png, "Read Error");
}

// An empty message keeps the text already stored.
void PngErrorExit(png_structp png, png_const_charp message) {
    char* text = static_cast<char*>(png_get_error_ptr(png));
    if (text && message && *message) {
        // strncpy leaves no terminator when the message has 255 characters or more, so the text
        // behind the error pointer must have room for 256 bytes.
        std::strncpy(text, message, 255);
        text[255] = 0;
    }
    png_longjmp(png, 1);
}

// Warnings are not errors; the decoder has nowhere to show them.
void PngWarning(png_structp, png_const_charp) {}

}  // namespace

// Widens a row of packed 2-bit pixels to 4-bit pixels in place. Going from the last pixel to the
// first keeps unread pixels intact, because pixel x is written at byte x / 2, which is never
// before byte x / 4 where it was read. The byte 0x1B holds 0, 1, 2, 3 and becomes 0x01 0x23.
void CPicturePNG::Expand2BitTo4Bit(BYTE* row) {
    for (long x = head.biWidth - 1; x >= 0; x--) {
        const BYTE v = static_cast<BYTE>((row[x >> 2] >> (6 - 2 * (x & 3))) & 3);
        BYTE& d = row[x >> 1];
        d = (x & 1) ? static_cast<BYTE>((d & 0xF0) | v) : static_cast<BYTE>((d & 0x0F) | (v << 4));
    }
}

bool CPicturePNG::Decode(CPicFile* stream) {
    if (!stream) return false;
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, info.lastError, PngErrorExit, PngWarning);
    if (!png) return Fail("Failed to create PNG structure");
    png_infop pinfo = png_create_info_struct(png);
    if (!pinfo) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return Fail("Failed to initialize PNG info structure");
    }

    // Changed after the setjmp and read after the jump, so it must be volatile to have a defined
    // value there. While it is null, the free does nothing.
    BYTE* volatile rowBuffer = nullptr;
    if (setjmp(png_jmpbuf(png))) {
        std::free(rowBuffer);
        png_destroy_read_struct(&png, &pinfo, nullptr);
        return false;
    }

    png_set_read_fn(png, stream, PngReadData);
    png_read_info(png, pinfo);

    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colorType = 0, interlace = 0;
    png_get_IHDR(png, pinfo, &width, &height, &bitDepth, &colorType, &interlace, nullptr, nullptr);

    if (info.escape == -1) {
        head.biWidth = static_cast<LONG>(width);
        head.biHeight = static_cast<LONG>(height);
        info.type = PICTURE_FORMAT_PNG;
        png_destroy_read_struct(&png, &pinfo, nullptr);
        return true;
    }

    int channels;
    switch (colorType) {
        case PNG_COLOR_TYPE_GRAY:
        case PNG_COLOR_TYPE_PALETTE:
            channels = 1;
            break;
        case PNG_COLOR_TYPE_RGB:
            channels = 3;
            break;
        case PNG_COLOR_TYPE_GRAY_ALPHA:
            channels = 2;
            break;
        case PNG_COLOR_TYPE_RGB_ALPHA:
            channels = 4;
            break;
        default:
            png_error(png, "unknown PNG color type");
    }
    // Bits per pixel in the file against bits in the picture: alpha goes to its own plane and
    // 16-bit samples shrink to 8. RGBA at 16 bits has pixelDepth 64 and depth 24; grey with alpha
    // at 8 bits has 16 and 8.
    const int pixelDepth = bitDepth * channels;
    int depth = pixelDepth;
    if (channels == 1 && pixelDepth > 8) depth = 8;
    if (channels == 2) depth = 8;
    if (channels >= 3) depth = 24;
    if (!Create(width, height, static_cast<DWORD>(depth), PICTURE_FORMAT_PNG)) {
        png_destroy_read_struct(&png, &pinfo, nullptr);
        return false;
    }

    png_uint_32 resX = 0, resY = 0;
    int unit = 0;
    if (png_get_pHYs(png, pinfo, &resX, &resY, &unit)) {
        if (unit == PNG_RESOLUTION_UNKNOWN) {
            SetXDPI(DpiFromDouble(resX));
            SetYDPI(DpiFromDouble(resY));
        } else if (unit == PNG_RESOLUTION_METER) {
            // Pixels per metre to pixels per inch, rounded: 2835 * 0.0254 is 72.009, which gives
            // 72.
            SetXDPI(DpiFromDouble(std::floor(resX * 0.0254 + 0.5)));
            SetYDPI(DpiFromDouble(std::floor(resY * 0.0254 + 0.5)));
        }
    }

    png_colorp palette = nullptr;
    int paletteCount = 0;
    if (png_get_PLTE(png, pinfo, &palette, &paletteCount) && paletteCount > 0) {
        PictureRgb entries[256];
        const int n = paletteCount < 256 ? paletteCount : 256;
        for (int i = 0; i < n; i++)
            entries[i] = {palette[i].red, palette[i].green, palette[i].blue};
        SetPalette(entries, static_cast<DWORD>(n));
        SetClrImportant(static_cast<DWORD>(paletteCount));
    } else if (bitDepth == 2) {
        for (int i = 0; i < 4; i++) {
            const BYTE v = static_cast<BYTE>(85 * i);
            SetPaletteColor(static_cast<BYTE>(i), v, v, v, 0);
        }
    } else {
        SetGrayPalette();
    }

    png_bytep transAlpha = nullptr;
    int transCount = 0;
    png_color_16p transColor = nullptr;
    png_get_tRNS(png, pinfo, &transAlpha, &transCount, &transColor);
    const int shift = bitDepth == 16 ? 8 : 0;
    if (transCount == 1) {
        if (colorType == PNG_COLOR_TYPE_PALETTE) {
            info.transIndex = transColor ? transColor->index : 0;
        } else if (transColor) {
            info.transIndex = transColor->gray >> shift;
        }
    } else if (transCount > 1 && GetPalette() && transAlpha) {
        RGBQUAD* pal = GetPalette();
        // Entries past the end of the tRNS list are opaque, as the PNG standard has it, hence 255.
        for (DWORD i = 0; i < head.biClrUsed; i++) {
            pal[i].rgbReserved = i < static_cast<DWORD>(transCount) ? transAlpha[i] : 255;
        }
        info.paletteAlpha = true;
    }
    if (channels == 3 && transColor && png_get_valid(png, pinfo, PNG_INFO_tRNS)) {
        info.transColor.rgbRed = static_cast<BYTE>(transColor->red >> shift);
        info.transColor.rgbGreen = static_cast<BYTE>(transColor->green >> shift);
        info.transColor.rgbBlue = static_cast<BYTE>(transColor->blue >> shift);
        info.transColor.rgbReserved = 0;
        info.transIndex = 0;
    }

    if (channels == 2 || channels == 4) CreateAlpha();
    // Transformations must be requested before png_read_update_info, which settles the row size
    // asked for below.
    if (colorType & PNG_COLOR_MASK_COLOR) png_set_bgr(png);

    // The empty message leaves lastError as it is and takes the common clean-up path behind the
    // setjmp.
    if (info.escape) png_error(png, "");
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, pinfo);
    const size_t pngRowBytes = png_get_rowbytes(png, pinfo);
    rowBuffer = static_cast<BYTE*>(std::calloc(pngRowBytes + 8, 1));
    if (!rowBuffer) png_error(png, "can't allocate memory");
    BYTE* const row = rowBuffer;
    SetCodecOption(passes > 1 ? 1 : 0, PICTURE_FORMAT_PNG);

    const size_t offset = static_cast<size_t>(bitDepth / 8);  // bytes per sample
    const size_t step = static_cast<size_t>(pixelDepth / 8);  // bytes per pixel
    // Picture rows can be padded and 16-bit file rows are twice as long, so the shorter of the two
    // bounds each memcpy.
    const size_t copyBytes = pngRowBytes < info.rowBytes ? pngRowBytes : info.rowBytes;
    const long w = static_cast<long>(width);
    for (int pass = 0; pass < passes; pass++) {
        for (long r = 0; r < static_cast<long>(height); r++) {
            if (info.escape) png_error(png, "");
            // The picture is stored bottom-up: file row 0 goes to row height - 1.
            const long y = static_cast<long>(height) - 1 - r;
            BYTE* imageRow = GetBits(static_cast<DWORD>(y));
            if (alpha) {
                // libpng writes only the pixels of the current pass into the buffer, so those of
                // earlier passes must be loaded back first. For 16-bit samples only the high byte,
                // which PNG stores first, is restored, as only that one is read below.
                if (pass > 0) {
                    for (long x = 0; x < w; x++) {
                        BYTE* p = row + x * step;
                        if (channels == 2) {
                            p[0] = GetPixelIndexUnchecked(x, y);
                            p[offset] = GetAlphaUnchecked(x, y);
                        } else {
                            const BYTE* q = imageRow + 3 * x;
                            p[0] = q[0];
                            p[offset] = q[1];
                            p[2 * offset] = q[2];
                            p[3 * offset] = GetAlphaUnchecked(x, y);
                        }
                    }
                }
                png_read_row(png, row, nullptr);
                for (long x = 0; x < w; x++) {
                    const BYTE* p = row + x * step;
                    if (channels == 2) {
                        SetPixelIndexUnchecked(x, y, p[0]);
                        alpha[x + static_cast<size_t>(y) * w] = p[offset];
                    } else {
                        BYTE* q = imageRow + 3 * x;
                        q[0] = p[0];
                        q[1] = p[offset];
                        q[2] = p[2 * offset];
                        alpha[x + static_cast<size_t>(y) * w] = p[3 * offset];
                    }
                }
            } else {
                const size_t samples = static_cast<size_t>(w) * static_cast<size_t>(channels);
                if (pass > 0) {
                    std::memcpy(row, imageRow, copyBytes);
                    if (offset == 2) {
                        // Spread from the end, so that no sample is overwritten before it has
                        // moved.
                        for (size_t i = samples; i-- > 0;)
                            row[i * 2] = row[i];
                    }
                }
                png_read_row(png, row, nullptr);
                if (offset == 2) {
                    for (size_t i = 0; i < samples; i++)
                        row[i] = row[i * 2];
                }
                std::memcpy(imageRow, row, copyBytes);
                // Not before the last pass: earlier passes hand the row back to libpng, which
                // needs it still packed at 2 bits.
                if (bitDepth == 2 && pass == passes - 1) Expand2BitTo4Bit(imageRow);
            }
        }
    }

    std::free(rowBuffer);
    // png_read_end can still fail and jump to the handler above, which would free the buffer a
    // second time were it not null.
    rowBuffer = nullptr;
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &pinfo, nullptr);
    return true;
}
