/*
 * Reads a BMP stream, or a bare DIB without file header, into the picture. Decode takes the
 * optional file header, lets ReadBitmapInfo normalise the info header, creates the picture, and
 * then reads palette, channel masks and pixels in stream order. ReadBitmapInfo must leave the
 * stream just behind the header, because the palette or masks are read from there. Plain pixels go
 * directly into the pixel area, 16- and 32-bit ones pass through BitfieldsToRgb, and compressed
 * ones through the two run-length decoders. Rows are kept bottom first, so a top-down file is
 * flipped at the end.
 */
#include "imagecodec/PictureBMP.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Assembled byte by byte, so neither the host's byte order nor the alignment of p matters.
WORD Le16(const BYTE* p) {
    return static_cast<WORD>(p[0] | (p[1] << 8));
}

DWORD Le32(const BYTE* p) {
    // The casts come before the shifts, since a high byte of 0x80 or more shifted by 24 would not
    // fit a signed int.
    return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) |
           (static_cast<DWORD>(p[2]) << 16) | (static_cast<DWORD>(p[3]) << 24);
}

// Returns 0 to 255, or -1 when no byte could be read, so the end of the data cannot be mistaken
// for a value.
int ReadByte(CPicFile* stream) {
    BYTE b;
    return stream->Read(&b, 1, 1) == 1 ? b : -1;
}

// Reads n bytes; false when the file ends before all of them came.
bool ReadAll(CPicFile* stream, void* buffer, std::size_t n) {
    return n == 0 || stream->Read(buffer, 1, n) == n;
}

// A file that ends before its palette or pixel data does is damaged, not a smaller picture.
constexpr const char* kCutShort = "BMP file cut short";

LONG DpiFromPels(LONG pels) {
    // An inch is 0.0254 metres, and adding 0.5 before floor rounds to the nearest: 2835 pixels a
    // metre give 72.009, hence 72.
    return CPicture::DpiFromDouble(std::floor(pels * 0.0254 + 0.5));
}

// Skips bytes forwards, in steps the stream's offset type can take.
void SkipBytes(CPicFile* stream, std::uint64_t n) {
    while (n > 0) {
        // long has only 32 bits on some platforms, so a 64-bit distance is split into steps of at
        // most 0x40000000. A seek that fails ends the skipping without a report.
        const long step = n > 0x40000000u ? 0x40000000L : static_cast<long>(n);
        if (!stream->Seek(step, 1)) return;
        n -= static_cast<std::uint64_t>(step);
    }
}

}  // namespace

// Reads 40 bytes whatever the header's real length, then moves the stream to match biSize. Missing
// image size and colour count are filled in, so the caller can rely on both. Height may still be
// negative on return.
bool CPictureBMP::ReadBitmapInfo(CPicFile* stream, BITMAPINFOHEADER* header) {
    if (!stream || !header) return false;
    BYTE raw[40];
    if (stream->Read(raw, 40, 1) != 1) return false;
    std::memcpy(header, raw, sizeof(*header));
    HeaderFromLittleEndian(header);

    if (header->biSize == 12) {
        // OS/2 core header: 16-bit width, height, planes and bit count.
        const WORD width = Le16(raw + 4);
        const WORD height = Le16(raw + 6);
        const WORD planes = Le16(raw + 8);
        const WORD bitCount = Le16(raw + 10);
        // The 40 bytes read also covered data behind the short header, so everything is cleared
        // before the known fields are set. The values were taken from raw beforehand.
        std::memset(header, 0, sizeof(*header));
        // The size stays 12 because Decode uses it to recognise a palette of three-byte entries.
        header->biSize = 12;
        header->biWidth = width;
        header->biHeight = height;
        header->biPlanes = planes;
        header->biBitCount = bitCount;
        header->biCompression = BI_RGB;
        // Only 12 of the 40 bytes belonged to the header; the other 28 are given back, as the
        // palette starts there.
        stream->Seek(-28, 1);
    } else if (header->biSize == 40) {
    } else if (header->biSize == 64) {
        // The remaining 24 of the 64 bytes are not used.
        stream->Seek(24, 1);
    } else if (header->biSize < 40) {
        return false;
    } else {
        // Row length in bytes, rounded up to a multiple of four: 10 pixels of 24 bits are 240
        // bits, which gives 32 bytes. 64-bit arithmetic keeps large widths from wrapping.
        const std::int64_t rowBytes =
            (static_cast<std::int64_t>(header->biBitCount) * header->biWidth + 31) / 32 * 4;
        // A product past 64 bits is past any 32-bit image size too.
        std::int64_t needed;
        const bool huge = __builtin_mul_overflow(rowBytes, header->biHeight, &needed);
        // Other header lengths are accepted only if the fields are plausible: one plane, no
        // explicit colour count, and an image size that covers all rows. A negative height makes
        // needed negative and is refused here.
        if (header->biPlanes != 1 || header->biClrUsed != 0 || huge || needed < 0 ||
            header->biSizeImage < static_cast<std::uint64_t>(needed)) {
            return false;
        }
        // A V4 or V5 header keeps its colour masks right behind the first 40 bytes.
        if (header->biCompression == BI_RGB) SkipBytes(stream, header->biSize - 40);
    }

    if (header->biSizeImage == 0) {
        // Rounds the row up to four bytes as well: 5 pixels of 24 bits give 151 / 8 = 18, and
        // clearing the two low bits leaves 16.
        const std::int64_t rowBytes =
            (static_cast<std::int64_t>(header->biBitCount) * header->biWidth + 31) / 8 &
            ~std::int64_t{3};
        // Sizes past 32 bits are held at the largest one (the picture refuses them anyway).
        std::int64_t size;
        if (__builtin_mul_overflow(rowBytes, header->biHeight, &size)) size = 0xFFFFFFFF;
        // A top-down picture has a negative height and so a negative product; only its magnitude
        // is the size.
        if (size < 0) size = -size;
        header->biSizeImage = size > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<DWORD>(size);
    }
    if (header->biClrUsed == 0 && header->biBitCount <= 8) {
        // A count of zero stands for the full table of the bit depth, so 4 bits mean 16 entries.
        header->biClrUsed = 1u << header->biBitCount;
    }
    return true;
}

bool CPictureBMP::Decode(CPicFile* stream) {
    if (!stream) return false;
    // The pixel offset in the file header counts from here, so a BMP need not begin at the start
    // of the stream.
    const long start = stream->Tell();

    BYTE fileHeader[14];
    if (stream->Read(fileHeader, 14, 1) == 0) return Fail("Not a BMP");
    DWORD offBits = FromLittleEndian32(Le32(fileHeader + 10));
    // These are the letters BM read as a little-endian number.
    if (Le16(fileHeader) != 0x4D42) {
        // A bare DIB: the info header starts right away and the pixels follow the palette.
        offBits = 0;
        stream->Seek(start, 0);
    }

    BITMAPINFOHEADER bmp;
    if (!ReadBitmapInfo(stream, &bmp)) return Fail("Error reading BMP info");
    bool topDown = false;
    if (bmp.biHeight < 0) {
        // The smallest 32-bit value has no positive counterpart, so negating it would overflow.
        if (bmp.biHeight == INT32_MIN) return Fail("Error reading BMP info");
        topDown = true;
        bmp.biHeight = -bmp.biHeight;
    }

    // With escape at -1 only the dimensions are wanted. They are stored without creating any pixel
    // memory, and the result is success even though a message is set through Fail.
    if (info.escape == -1) {
        head.biWidth = bmp.biWidth;
        head.biHeight = bmp.biHeight;
        info.type = PICTURE_FORMAT_BMP;
        Fail("output dimensions returned");
        return true;
    }

    if (!Create(static_cast<DWORD>(bmp.biWidth), static_cast<DWORD>(bmp.biHeight), bmp.biBitCount,
                PICTURE_FORMAT_BMP)) {
        return false;
    }
    SetXDPI(DpiFromPels(bmp.biXPelsPerMeter));
    SetYDPI(DpiFromPels(bmp.biYPelsPerMeter));
    if (info.escape) return Fail("Cancelled");

    if (RGBQUAD* pal = GetPalette()) {
        // At most the picture's 2, 16 or 256 entries are kept; further stored ones are skipped.
        const DWORD stored = bmp.biClrUsed;
        const DWORD kept = stored < head.biClrUsed ? stored : head.biClrUsed;
        const std::uint64_t skipped = stored - kept;
        BYTE* raw = reinterpret_cast<BYTE*>(pal);
        if (bmp.biSize == 12) {
            // The three-byte entries are read into the front of the palette memory itself and
            // spread out to four bytes afterwards.
            if (!ReadAll(stream, raw, 3 * kept)) return Fail(kCutShort);
            SkipBytes(stream, skipped * 3);
            // Runs from the last entry down, because entry i moves from offset 3 * i up to 4 * i.
            // Going upwards, writing entry 1 at bytes 4 to 7 would destroy entry 2, which still
            // waits at bytes 6 to 8.
            for (long i = static_cast<long>(head.biClrUsed) - 1; i >= 0; i--) {
                const BYTE b = raw[3 * i], g = raw[3 * i + 1], r = raw[3 * i + 2];
                pal[i] = RGBQUAD{b, g, r, 0};
            }
        } else {
            if (!ReadAll(stream, raw, 4 * kept)) return Fail(kCutShort);
            SkipBytes(stream, skipped * 4);
            // The fourth byte stored in the file is not kept as alpha.
            for (DWORD i = 0; i < head.biClrUsed; i++)
                pal[i].rgbReserved = 0;
        }
        // The entries were written directly, past the SetPalette methods, so the nearest colour
        // cache must be dropped here.
        info.cacheValid = false;
    }
    if (info.escape) return Fail("Cancelled");

    auto seekToData = [&] {
        // An offset of 0 leaves the stream where it is, directly behind the header, palette or
        // masks.
        if (offBits) stream->Seek(start + static_cast<long>(offBits), 0);
    };
    // Must run before seekToData, since the masks follow the header and the seek would jump past
    // them. Without BI_BITFIELDS nothing is read and the caller's default masks stay in force.
    auto readMasks = [&](DWORD& r, DWORD& g, DWORD& b) {
        if (bmp.biCompression != BI_BITFIELDS) return true;
        BYTE m[12];
        if (!ReadAll(stream, m, 12)) return false;
        r = Le32(m);
        g = Le32(m + 4);
        b = Le32(m + 8);
        return true;
    };
    // The file's own image size may claim more than the picture holds.
    const DWORD pixelBytes =
        bmp.biSizeImage < head.biSizeImage ? bmp.biSizeImage : head.biSizeImage;
    const std::size_t width = GetWidth(), height = GetHeight();

    switch (bmp.biBitCount) {
        case 32: {
            DWORD rm = 0xFF0000, gm = 0xFF00, bm = 0xFF;
            if (!readMasks(rm, gm, bm)) return Fail(kCutShort);
            seekToData();
            if (bmp.biCompression != BI_RGB && bmp.biCompression != BI_BITFIELDS) {
                return Fail("unknown compression");
            }
            const std::size_t bytes = width * height * 4;
            // Four bytes a pixel do not fit in the picture's three-byte rows, so this depth needs
            // a buffer of its own, freed on each way out.
            BYTE* buffer = static_cast<BYTE*>(std::calloc(bytes, 1));
            if (!buffer) return Fail("can't allocate memory");
            if (!ReadAll(stream, buffer, bytes)) {
                std::free(buffer);
                return Fail(kCutShort);
            }
            // Only uncompressed data has its fourth byte taken as alpha. If the plane cannot be
            // created, the colours are still decoded.
            if (bmp.biCompression == BI_RGB && CreateAlpha()) {
                bool anyAlpha = false;
                for (std::size_t i = 0; i < width * height; i++) {
                    alpha[i] = buffer[4 * i + 3];
                    anyAlpha |= alpha[i] != 0;
                }
                // A fourth byte that is zero throughout is treated as unused: inverting turns
                // every 0 into 255, so the picture becomes opaque instead of invisible.
                if (!anyAlpha) InvertAlpha();
            }
            BitfieldsToRgb(buffer, rm, gm, bm, 32);
            std::free(buffer);
            break;
        }
        case 24:
            seekToData();
            if (bmp.biCompression != BI_RGB) return Fail("unknown compression");
            if (!ReadAll(stream, info.pixels, pixelBytes)) return Fail(kCutShort);
            break;
        case 16: {
            DWORD rm = 0x7C00, gm = 0x03E0, bm = 0x001F;
            if (!readMasks(rm, gm, bm)) return Fail(kCutShort);
            seekToData();
            // The packed rows are read into the pixel area and widened in place. A row of 5 pixels
            // takes 12 bytes as read and 15 bytes of colour afterwards.
            if (!ReadAll(stream, info.pixels, (width + 1) / 2 * 4 * height)) return Fail(kCutShort);
            BitfieldsToRgb(info.pixels, rm, gm, bm, 16);
            break;
        }
        case 1:
        case 4:
        case 8:
            seekToData();
            switch (bmp.biCompression) {
                case BI_RGB:
                    if (!ReadAll(stream, info.pixels, pixelBytes)) return Fail(kCutShort);
                    break;
                case BI_RLE8:
                    DecodeRle8(stream);
                    break;
                case BI_RLE4:
                    DecodeRle4(stream);
                    break;
                default:
                    return Fail("compression type not supported");
            }
            break;
        default:
            break;
    }

    if (topDown) Flip(false, true);
    return true;
}

// Run-length encoded 8-bit data. A row outside the picture keeps the last row used, and no
// byte is written outside the pixel area.
void CPictureBMP::DecodeRle8(CPicFile* stream) {
    const long height = head.biHeight;
    const std::int64_t area = head.biSizeImage;
    std::int64_t c = 0;
    long r = 0;
    std::int64_t rowStart = 0;  // offset of the row in use inside the pixel area
    auto takeRow = [&] {
        // Called only when pixels are about to be written, so line ends and jumps may move r past
        // the last row without changing rowStart.
        if (r >= 0 && r < height) rowStart = static_cast<std::int64_t>(r) * info.rowBytes;
    };
    for (;;) {
        const int status = ReadByte(stream);
        if (status < 0) return;
        if (status == 0) {
            const int code = ReadByte(stream);
            // Code 1 marks the end of the picture. Running out of data ends decoding in the same
            // way, and the pixels written so far stay.
            if (code < 0 || code == 1) return;
            if (code == 0) {
                c = 0;
                r++;
            } else if (code == 2) {
                const int dx = ReadByte(stream);
                const int dy = ReadByte(stream);
                if (dx < 0 || dy < 0) return;
                // The pixels jumped over are not written and keep their earlier content.
                c += dx;
                r += dy;
            } else {
                takeRow();
                for (int i = 0; i < code; i++) {
                    const int v = ReadByte(stream);
                    if (v < 0) return;
                    const std::int64_t at = rowStart + c + i;
                    if (at >= 0 && at < area) info.pixels[at] = static_cast<BYTE>(v);
                }
                // Literal data is padded to an even number of bytes, so 3 literals are followed by
                // one filler byte.
                if (code & 1) ReadByte(stream);
                c += code;
            }
        } else {
            takeRow();
            const int v = ReadByte(stream);
            if (v < 0) return;
            // A run stops at the end of the row: with 8 bytes a row and c at 6, a run of 5 writes
            // two bytes and drops the rest.
            for (int i = 0; i < status && c < info.rowBytes; i++) {
                const std::int64_t at = rowStart + c++;
                if (at >= 0 && at < area) info.pixels[at] = static_cast<BYTE>(v);
            }
        }
    }
}

// Run-length encoded 4-bit data: pixels fill the high nibble, then the low one.
void CPictureBMP::DecodeRle4(CPicFile* stream) {
    const long height = head.biHeight;
    const std::int64_t area = head.biSizeImage;
    std::int64_t c = 0;
    long r = 0;
    bool low = false;
    std::int64_t rowStart = 0;
    auto takeRow = [&] {
        if (r >= 0 && r < height) rowStart = static_cast<std::int64_t>(r) * info.rowBytes;
    };
    auto put = [&](int v) {
        const std::int64_t at = rowStart + c;
        if (at >= 0 && at < area) {
            BYTE& b = info.pixels[at];
            // The high nibble is assigned, which clears the low one, and the low nibble is then
            // merged in. The low flag outlives a run, so a run of odd length leaves the next one
            // to continue in the same byte.
            b = low ? static_cast<BYTE>(b | (v & 15)) : static_cast<BYTE>((v & 15) << 4);
        }
        if (low) c++;
        low = !low;
    };
    for (;;) {
        const int status = ReadByte(stream);
        if (status < 0) return;
        if (status == 0) {
            const int code = ReadByte(stream);
            if (code < 0 || code == 1) return;
            if (code == 0) {
                c = 0;
                r++;
                low = false;
            } else if (code == 2) {
                const int dx = ReadByte(stream);
                const int dy = ReadByte(stream);
                if (dx < 0 || dy < 0) return;
                c += dx / 2;
                r += dy;
            } else {
                int data = ReadByte(stream);
                if (data < 0) return;
                takeRow();
                for (int i = 0; i < code; i++) {
                    put((i & 1) ? data & 15 : data >> 4);
                    // A new byte is fetched after every second pixel, but only if more pixels
                    // follow: 5 pixels use three bytes, 4 pixels use two.
                    if ((i & 1) && i != code - 1) {
                        data = ReadByte(stream);
                        if (data < 0) return;
                    }
                }
                // Tests whether the number of data bytes, (code + 1) / 2, is odd and so followed
                // by a filler byte. 5 pixels take three bytes and a filler, while 3 or 4 pixels
                // take two and none.
                if ((code + 1) & 2) ReadByte(stream);
            }
        } else {
            takeRow();
            const int data = ReadByte(stream);
            if (data < 0) return;
            // A run alternates between the two nibbles of its data byte, high one first: 0xAB with
            // a count of 3 gives A, B, A.
            for (int i = 0; i < status; i++)
                put((i & 1) ? data & 15 : data >> 4);
        }
    }
}
