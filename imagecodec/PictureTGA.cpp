/*
 * Decodes TGA pictures. Decode reads and checks the 18-byte header, creates the picture, loads the
 * colour map if there is one and then fills one row after another, either from raw pixels or from
 * run-length packets. A packet may cross a row end, so what is left of it travels from row to row
 * as a packet header. Pixels of 15, 16 and 32 bits become three bytes of colour, with the alpha of
 * 32-bit pixels kept apart. Mirroring and turning the alpha come last, once the rows are in.
 */
#include "imagecodec/PictureTGA.h"

namespace {

WORD Le16(const BYTE* p) {
    return CPicture::FromLittleEndian16(static_cast<WORD>(p[0] | (p[1] << 8)));
}

// One stored pixel of 15, 16, 24 or 32 bits as blue, green, red, alpha.
bool ReadPixel(CPicFile* stream, int depth, BYTE out[4]) {
    // The default alpha stays in place for 24-bit pixels, whose read fills three bytes.
    BYTE raw[4] = {0, 0, 0, 255};
    bool ok;
    if (depth == 15 || depth == 16) {
        ok = stream->Read(raw, 2, 1) == 1;
        const unsigned p = raw[0] | (raw[1] << 8);
        // Each 5-bit part is moved to the top of its byte and bit 15 is ignored: 0x7FFF gives 248
        // for all three colours.
        out[0] = static_cast<BYTE>((p & 0x1F) << 3);
        out[1] = static_cast<BYTE>((p >> 2) & 0xF8);
        out[2] = static_cast<BYTE>((p >> 7) & 0xF8);
        out[3] = 255;
        return ok;
    }
    ok = stream->Read(raw, static_cast<size_t>(depth / 8), 1) == 1;
    for (int i = 0; i < 4; i++)
        out[i] = raw[i];
    return ok;
}

}  // namespace

void CPictureTGA::ExpandRawLine(BYTE* dest, const TgaHeader& h, CPicFile* stream, long count,
                                long y, long x0) {
    switch (h.pixelDepth) {
        case 8:
            stream->Read(dest, 1, static_cast<size_t>(count));
            break;
        case 24:
            stream->Read(dest, 3, static_cast<size_t>(count));
            break;
        default:
            for (long i = 0; i < count; i++) {
                BYTE px[4];
                ReadPixel(stream, h.pixelDepth, px);
                dest[3 * i] = px[0];
                dest[3 * i + 1] = px[1];
                dest[3 * i + 2] = px[2];
                if (h.pixelDepth == 32) SetAlpha(x0 + i, y, px[3]);
            }
            break;
    }
}

// Fills one row and answers the header of the packet part that belongs to the next row, or 255 for
// none. 255 cannot be a real remainder: a packet has at most 128 pixels and at least one is used
// here, so a run leaves at most 254 and a raw packet at most 126.
BYTE CPictureTGA::ExpandRleLine(BYTE* dest, const TgaHeader& h, CPicFile* stream, long width,
                                long y, BYTE leftover) {
    const long bytes = h.pixelDepth == 8 ? 1 : 3;
    for (long x = 0; x < width;) {
        BYTE header;
        if (leftover != 255) {
            header = leftover;
            leftover = 255;
        } else {
            // If the read fails, the zero header counts as one raw pixel, so x still advances and
            // the loop ends.
            header = 0;
            stream->Read(&header, 1, 1);
        }
        long count;
        if (header & 0x80) {
            count = (header & 0x7F) + 1;
            long remembered = -1;
            if (x + count > width) {
                // The run goes on in the next row: a run header for the rest, and the value
                // is read again there.
                leftover = static_cast<BYTE>(count - (width - x) - 1 + 128);
                // With two pixels of room, a run of 6 leaves 6 - 2 - 1 + 128 = 131, a run of 4.
                // The position of the value is kept so that the Seek below can return to it.
                remembered = stream->Tell();
                count = width - x;
            }
            BYTE px[4] = {0, 0, 0, 255};
            if (h.pixelDepth == 8) {
                stream->Read(px, 1, 1);
            } else {
                ReadPixel(stream, h.pixelDepth, px);
            }
            for (long i = 0; i < count; i++) {
                if (bytes == 1) {
                    dest[i] = px[0];
                } else {
                    dest[3 * i] = px[0];
                    dest[3 * i + 1] = px[1];
                    dest[3 * i + 2] = px[2];
                    if (h.pixelDepth == 32) SetAlpha(x + i, y, px[3]);
                }
            }
            if (remembered >= 0) stream->Seek(remembered, 0);
        } else {
            count = header + 1;
            if (x + count > width) {
                // No seek is needed here: the stream will stand at the first pixel not yet read,
                // where the next row continues.
                leftover = static_cast<BYTE>(count - (width - x) - 1);
                count = width - x;
            }
            ExpandRawLine(dest, h, stream, count, y, x);
        }
        dest += bytes * count;
        x += count;
    }
    return leftover;
}

bool CPictureTGA::Decode(CPicFile* stream) {
    if (!stream) return false;
    BYTE raw[18];
    if (stream->Read(raw, 18, 1) == 0) return Fail("Not a TGA");
    TgaHeader h;
    h.idLength = raw[0];
    h.colorMapType = raw[1];
    h.imageType = raw[2];
    h.colorMapFirst = Le16(raw + 3);
    h.colorMapLength = Le16(raw + 5);
    h.colorMapEntrySize = raw[7];
    h.xOrigin = Le16(raw + 8);
    h.yOrigin = Le16(raw + 10);
    h.width = Le16(raw + 12);
    h.height = Le16(raw + 14);
    h.pixelDepth = raw[16];
    h.descriptor = raw[17];

    bool rle;
    switch (h.imageType) {
        case 1:
        case 2:
        case 3:
            rle = false;
            break;
        case 9:
        case 10:
        case 11:
            rle = true;
            break;
        default:
            return Fail("Unknown TGA image type");
    }
    if (h.width == 0 || h.height == 0 || h.pixelDepth == 0 || h.colorMapLength > 256) {
        return Fail("bad TGA header");
    }
    if (h.colorMapType != 0 && h.colorMapEntrySize != 15 && h.colorMapEntrySize != 16 &&
        h.colorMapEntrySize != 24 && h.colorMapEntrySize != 32) {
        return Fail("bad TGA header");
    }
    if (h.pixelDepth != 8 && h.pixelDepth != 15 && h.pixelDepth != 16 && h.pixelDepth != 24 &&
        h.pixelDepth != 32) {
        return Fail("bad TGA header");
    }
    if (info.escape == -1) {
        head.biWidth = h.width;
        head.biHeight = h.height;
        info.type = PICTURE_FORMAT_TGA;
        return true;
    }
    if (h.idLength) stream->Seek(h.idLength, 1);

    Create(h.width, h.height, h.pixelDepth, PICTURE_FORMAT_TGA);
    if (h.pixelDepth == 32) CreateAlpha();
    if (!IsValid()) return Fail("TGA Create failed");
    if (info.escape) return Fail("Cancelled");

    if (h.colorMapType != 0) {
        // Stored entry i is palette entry (first entry + i); each entry is as wide as the
        // header says (15 and 16 bits: 5-5-5 words, 24: blue, green, red, 32: and alpha).
        // Entries a short file does not hold stay black; entries past 255 are read and
        // dropped so that the pixels start where they are.
        for (int i = 0; i < h.colorMapLength; i++) {
            BYTE px[4] = {0, 0, 0, 255};
            if (!ReadPixel(stream, h.colorMapEntrySize, px)) break;
            const int index = h.colorMapFirst + i;
            if (index < 256) {
                SetPaletteColor(static_cast<BYTE>(index), px[2], px[1], px[0]);
            }
        }
    }
    // Greyscale types use a grey ramp, even if a colour map was read above.
    if (h.imageType == 3 || h.imageType == 11) SetGrayPalette();

    const bool topDown = (h.descriptor & 0x20) != 0;
    BYTE leftover = 255;
    for (long y = 0; y < h.height; y++) {
        if (info.escape) return Fail("Cancelled");
        if (stream->Eof()) return Fail("corrupted TGA");
        // The picture is bottom-up: of 4 rows stored top first, row 0 goes to picture row 3.
        BYTE* row = GetBits(static_cast<DWORD>(topDown ? h.height - 1 - y : y));
        if (rle) {
            leftover = ExpandRleLine(row, h, stream, h.width, y, leftover);
        } else {
            ExpandRawLine(row, h, stream, h.width, y, 0);
        }
    }
    if (h.descriptor & 0x10) Mirror(false, true);
    // SetAlpha was given the file's row number, not the turned one, so the alpha plane of a
    // top-down file is still upside down here.
    if (topDown && h.pixelDepth == 32) FlipAlpha();
    return true;
}
