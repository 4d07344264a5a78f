/*
 * Decodes one icon, picked by info.frameIndex, out of an icon or cursor file. Decode reads the
 * directory, seeks to the chosen entry and hands PNG data to DecodePng; other entries are read
 * strictly in stream order as bitmap header, palette, pixels and one-bit mask. The mask is then
 * turned into transparency in stages, first as alpha, then as a transparent colour or a spare
 * palette index where one will do. With info.escape at -1 Decode stops once the size is known.
 */
#include "imagecodec/PictureICO.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace {

WORD Le16(const BYTE* p) {
    return CPicture::FromLittleEndian16(static_cast<WORD>(p[0] | (p[1] << 8)));
}

DWORD Le32(const BYTE* p) {
    return CPicture::FromLittleEndian32(static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) |
                                        (static_cast<DWORD>(p[2]) << 16) |
                                        (static_cast<DWORD>(p[3]) << 24));
}

// Whether the stream holds a PNG at its position (which it keeps): an icon stored as PNG is
// told by its signature, whatever size the directory gives it.
bool AtPngSignature(CPicFile* stream) {
    static const BYTE kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    const long at = stream->Tell();
    BYTE head[8];
    const bool png = stream->Read(head, 8, 1) == 1 && std::memcmp(head, kSignature, 8) == 0;
    // Whichever decoder runs next expects to start at the first byte of the image data.
    stream->Seek(at, 0);
    return png;
}

}  // namespace

// A PNG-compressed icon goes through the PNG decoder and comes back as this icon.
bool CPictureICO::DecodePng(CPicFile* stream, LONG count) {
    CPicture png;
    png.SetEscape(info.escape);
    if (!png.Decode(stream, PICTURE_FORMAT_PNG)) {
        // Nothing decoded is no success: the PNG decoder's text is the reason.
        return Fail(png.GetLastError());
    }
    Transfer(png);
    // Set after the transfer, so the picture reports the icon file's count and type, whatever came
    // over from the PNG.
    info.frameCount = count;
    SetType(PICTURE_FORMAT_ICO);
    return true;
}

bool CPictureICO::Decode(CPicFile* stream) {
    if (!stream) return false;
    // The directory's image offsets count from here, which need not be the start of the stream.
    const long start = stream->Tell();
    const LONG page = info.frameIndex;

    BYTE dir[6];
    if (stream->Read(dir, 6, 1) != 1) return Fail("Not an ICO");
    const WORD reserved = Le16(dir), type = Le16(dir + 2), count = Le16(dir + 4);
    if (reserved != 0 || (type != 1 && type != 2)) return Fail("Not an ICO");
    info.frameCount = count;
    std::unique_ptr<BYTE[]> raw(new (std::nothrow) BYTE[16 * static_cast<size_t>(count) + 1]);
    if (!raw) return Fail("can't allocate memory");
    if (count && stream->Read(raw.get(), 16, count) != count)
        return Fail("Corrupted ICO directory");
    // An empty directory ends here too, as no index is below a count of 0.
    if (page < 0 || page >= count) return Fail("Error: icon not present in ICO file");
    const BYTE* e = raw.get() + 16 * page;
    IconDirEntry entry{e[0], e[1], e[2], e[3], Le16(e + 4), Le16(e + 6), Le32(e + 8), Le32(e + 12)};

    // A directory size of 0 stands for 256.
    const DWORD entryWidth = entry.width ? entry.width : 256;
    const DWORD entryHeight = entry.height ? entry.height : 256;
    if (info.escape == -1) {
        head.biWidth = static_cast<LONG>(entryWidth);
        head.biHeight = static_cast<LONG>(entryHeight);
        stream->Seek(start + static_cast<long>(entry.imageOffset), 0);
        // A PNG's own size replaces the directory's; if the PNG can't be decoded, the directory's
        // size stands and the call still succeeds.
        if (AtPngSignature(stream)) {
            CPicture png;
            png.SetEscape(-1);
            if (png.Decode(stream, PICTURE_FORMAT_PNG)) {
                Transfer(png);
                info.frameCount = count;
            }
        }
        info.type = PICTURE_FORMAT_ICO;
        return true;
    }

    stream->Seek(start + static_cast<long>(entry.imageOffset), 0);
    if (AtPngSignature(stream)) return DecodePng(stream, count);

    BYTE rawHeader[40];
    BITMAPINFOHEADER bih;
    std::memset(&bih, 0, sizeof(bih));
    if (stream->Read(rawHeader, 40, 1) == 1) std::memcpy(&bih, rawHeader, 40);
    HeaderFromLittleEndian(&bih);
    const DWORD c = bih.biBitCount;
    // The size comes from the directory because the header's height covers pixels and mask
    // together: 64 for an icon 32 high.
    if (!Create(entryWidth, entryHeight, c, PICTURE_FORMAT_ICO)) return false;
    info.frameCount = count;

    // Palette: the stored count, or the picture's own; at most 256 entries are kept.
    const DWORD own = GetPaletteSize() / 4;
    const DWORD stored = bih.biClrUsed ? bih.biClrUsed : own;
    RGBQUAD palette[256];
    std::memset(palette, 0, sizeof(palette));
    const DWORD kept = stored < 256 ? stored : 256;
    stream->Read(palette, 4, kept);
    // Surplus entries must be passed over or the pixels would be read from the wrong place: with
    // 300 stored, 256 are kept and 4 * 44 = 176 bytes skipped.
    if (stored > kept) {
        const std::uint64_t skip = 4ull * (stored - kept);
        stream->Seek(skip > 0x7FFFFFFF ? 0x7FFFFFFFL : static_cast<long>(skip), 1);
    }
    // Entries the file doesn't supply stay black from the memset.
    SetPalette(palette, own);

    const long width = static_cast<long>(GetWidth()), height = static_cast<long>(GetHeight());
    if (c > 24) {
        const size_t bytes = static_cast<size_t>(width) * height * 4;
        // Zeroed, so pixels missing from a short file come out black with alpha 0.
        std::unique_ptr<BYTE[]> data(new (std::nothrow) BYTE[bytes]());
        if (!data || !CreateAlpha()) return Fail("can't allocate memory");
        stream->Read(data.get(), 1, bytes);
        for (long y = 0; y < height; y++) {
            BYTE* row = GetBits(static_cast<DWORD>(y));
            const BYTE* src = data.get() + static_cast<size_t>(y) * width * 4;
            for (long x = 0; x < width; x++) {
                row[3 * x] = src[4 * x];
                row[3 * x + 1] = src[4 * x + 1];
                row[3 * x + 2] = src[4 * x + 2];
                SetAlpha(x, y, src[4 * x + 3]);
            }
        }
    } else {
        stream->Read(info.pixels, 1, head.biSizeImage);
    }

    // Mask rows are padded to 32 bits: a width of 48 gives 79 / 32 = 2 words, 8 bytes.
    const size_t maskRow = static_cast<size_t>((width + 31) / 32) * 4;
    std::unique_ptr<BYTE[]> mask(new (std::nothrow) BYTE[maskRow * height]);
    // Without a complete mask the icon is kept as decoded so far.
    if (!mask || stream->Read(mask.get(), maskRow * height, 1) != 1) return true;
    auto masked = [&](long x, long y) {
        // The leftmost pixel is the high bit: x = 10 is in byte 1, shifted right by 5.
        return (mask[static_cast<size_t>(y) * maskRow + x / 8] >> (7 - (x & 7))) & 1;
    };

    bool allSet = true;
    for (size_t i = 0; i < maskRow * height && allSet; i++)
        allSet = mask[i] == 0xFF;
    // Such a mask would hide the whole icon, so index 0 is made transparent and the picture
    // inverted instead. Padding bits count as well: one clear padding bit sends the icon down the
    // normal path.
    if (allSet) {
        SetTransIndex(0);
        Negative();
        return true;
    }

    // Alpha: masked pixels transparent.
    const bool hadAlpha = HasAlpha();
    bool needAlpha = false;
    if (CreateAlpha()) {
        for (long y = 0; y < height; y++) {
            for (long x = 0; x < width; x++) {
                if (masked(x, y)) {
                    SetAlpha(x, y, 0);
                    needAlpha = true;
                }
            }
        }
        // Drops only a channel made here that masked nothing; alpha read from 32-bit pixels
        // survives an empty mask.
        if (!hadAlpha && !needAlpha) DeleteAlpha();
    }

    // One colour under the whole mask makes it a transparent colour instead.
    int colours = 0;
    RGBQUAD ct{0, 0, 0, 0};
    BYTE index = 0;
    for (long y = 0; y < height; y++) {
        for (long x = 0; x < width; x++) {
            if (!masked(x, y)) continue;
            const RGBQUAD pc = GetPixelColor(x, y, false);
            if (colours == 0) {
                ct = pc;
                index = GetPixelIndex(x, y);
                colours = 1;
            } else if (std::memcmp(&pc, &ct, sizeof(pc)) != 0) {
                // Counts pixels unlike the first masked one, not distinct colours; all that
                // matters is whether the total stays at 1.
                colours++;
            }
        }
    }
    if (colours == 1) {
        SetTransColor(ct);
        // Provisional for palette icons: the step below replaces it if it finds a free index.
        SetTransIndex(index);
        DeleteAlpha();
    }

    // Palette icons: an index no pixel uses becomes the transparent one.
    if (c <= 8) {
        bool used[256] = {};
        for (long y = 0; y < height; y++) {
            for (long x = 0; x < width; x++)
                used[GetPixelIndex(x, y)] = true;
        }
        long free = -1;
        // Searches from the top, so with 16 colours and pixels using 0 to 14, free becomes 15.
        for (long i = static_cast<long>(head.biClrUsed) - 1; i >= 0; i--) {
            if (!used[i]) {
                free = i;
                break;
            }
        }
        // With every index taken, the alpha or transparent colour set above remains the result.
        if (free < 0) return true;
        bool set = false;
        for (long y = 0; y < height; y++) {
            for (long x = 0; x < width; x++) {
                if (masked(x, y)) {
                    // Moving masked pixels to an index of their own keeps visible pixels of the
                    // same colour opaque.
                    SetPixelIndex(x, y, static_cast<BYTE>(free));
                    set = true;
                }
            }
        }
        if (set) SetTransIndex(free);
        DeleteAlpha();
    }
    return true;
}
