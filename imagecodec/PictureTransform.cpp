// Flips, mirrors, quarter turns and the negative of a whole picture. A ghost is read-only, so
// every operation refuses one.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "imagecodec/Picture.h"

namespace {

// Exchanges rows i and rows - 1 - i of a plane of rows of rowBytes bytes.
bool FlipRows(BYTE* plane, std::size_t rowBytes, long rows) {
    // One row of scratch space is enough because rows are swapped in pairs. A zero rowBytes still
    // asks for one byte, since malloc(0) may return null and would then look like a failed
    // allocation. The plane is untouched when this returns false.
    BYTE* buffer = static_cast<BYTE*>(std::malloc(rowBytes ? rowBytes : 1));
    if (!buffer) return false;
    // Stopping at rows / 2 keeps a pair from being swapped back. With 5 rows, 0 and 4 then 1 and 3
    // change places, and the middle row 2 stays where it is.
    for (long i = 0; i < rows / 2; i++) {
        BYTE* a = plane + i * rowBytes;
        BYTE* b = plane + (rows - 1 - i) * rowBytes;
        std::memcpy(buffer, a, rowBytes);
        std::memcpy(a, b, rowBytes);
        std::memcpy(b, buffer, rowBytes);
    }
    std::free(buffer);
    return true;
}

// A plane of width x height bytes with every row reversed, or null.
BYTE* MirroredPlane(const BYTE* plane, long width, long height) {
    // The plane has one byte per pixel and no row padding, so row y starts at y * width. The
    // caller owns the result and must release it with std::free. A row 1 2 3 4 comes out as 4 3 2
    // 1.
    const std::size_t n = static_cast<std::size_t>(width) * height;
    BYTE* out = static_cast<BYTE*>(std::malloc(n ? n : 1));
    if (!out) return nullptr;
    for (long y = 0; y < height; y++) {
        const BYTE* s = plane + y * static_cast<std::size_t>(width);
        BYTE* d = out + y * static_cast<std::size_t>(width);
        for (long x = 0; x < width; x++)
            d[x] = s[width - 1 - x];
    }
    return out;
}

// Side in pixels of the square blocks that Rotate walks through.
constexpr long kBlock = 64;

}  // namespace

// The pixel rows are swapped in place at their stored stride, info.rowBytes, while the alpha and
// selection planes are swapped at GetWidth() bytes a row. The two flags leave either plane
// unflipped if the caller wants that.
bool CPicture::Flip(bool bFlipSelection, bool bFlipAlpha) {
    if (!dib || IsGhost()) return false;
    if (!FlipRows(info.pixels, info.rowBytes, head.biHeight)) return false;
    if (bFlipSelection) FlipSelection();
    if (bFlipAlpha) FlipAlpha();
    return true;
}

bool CPicture::FlipAlpha() {
    if (!alpha || IsGhost()) return false;
    return FlipRows(alpha, GetWidth(), head.biHeight);
}

bool CPicture::FlipSelection() {
    if (!selection || IsGhost()) return false;
    if (!FlipRows(selection, GetWidth(), head.biHeight)) return false;
    // The box counts rows with bottom as the lower, inclusive edge and top as the exclusive one,
    // so the edges trade roles when flipped. At height 100, bottom 10 and top 30 become 70 and 90.
    // The old top is saved because the next line overwrites it.
    const LONG top = info.selectionBox.top;
    info.selectionBox.top = head.biHeight - info.selectionBox.bottom;
    info.selectionBox.bottom = head.biHeight - top;
    return true;
}

bool CPicture::Mirror(bool bMirrorSelection, bool bMirrorAlpha) {
    if (!dib || IsGhost()) return false;
    // The mirrored rows go into a copy, so this picture remains the unmodified source until
    // Transfer. Writing over the source rows would destroy pixels that the second half of each row
    // still has to read.
    std::unique_ptr<CPicture> image(new (std::nothrow) CPicture(*this, false, true, true));
    if (!image || !image->IsValid()) return false;

    const long width = head.biWidth;
    for (long y = 0; y < head.biHeight; y++) {
        const BYTE* src = GetBits(static_cast<DWORD>(y));
        BYTE* dst = image->GetBits(static_cast<DWORD>(y));
        switch (head.biBitCount) {
            case 8:
                for (long x = 0; x < width; x++)
                    dst[x] = src[width - 1 - x];
                break;
            case 24:
                for (long x = 0; x < width; x++) {
                    // Pixels move as whole triples so the channel order inside each one survives.
                    // At width 3, new pixel 0 takes bytes 6 to 8 of the source row.
                    std::memcpy(dst + 3 * x, src + 3 * (width - 1 - x), 3);
                }
                break;
            // Other depths pack several pixels into a byte, so they go through the index accessors
            // instead of byte copies.
            default:
                for (long x = 0; x < width; x++) {
                    image->SetPixelIndex(x, y, GetPixelIndex(width - 1 - x, y));
                }
                break;
        }
    }
    if (bMirrorSelection) image->MirrorSelection();
    if (bMirrorAlpha) image->MirrorAlpha();
    return Transfer(*image);
}

bool CPicture::MirrorAlpha() {
    if (!alpha || IsGhost()) return false;
    BYTE* plane = MirroredPlane(alpha, head.biWidth, head.biHeight);
    if (!plane) return false;
    // The old plane is released only once the mirrored one exists, so a failed allocation leaves
    // the picture with its alpha intact.
    std::free(alpha);
    alpha = plane;
    return true;
}

bool CPicture::MirrorSelection() {
    if (!selection || IsGhost()) return false;
    BYTE* plane = MirroredPlane(selection, head.biWidth, head.biHeight);
    if (!plane) return false;
    std::free(selection);
    selection = plane;
    // Same exchange as in FlipSelection, across the width: at width 100, left 10 and right 30
    // become 70 and 90.
    const LONG left = info.selectionBox.left;
    info.selectionBox.left = head.biWidth - info.selectionBox.right;
    info.selectionBox.right = head.biWidth - left;
    return true;
}

bool CPicture::RotateLeft(CPicture* destination) {
    return Rotate(destination, true);
}

bool CPicture::RotateRight(CPicture* destination) {
    return Rotate(destination, false);
}

// A quarter turn. Left: new (x, y) = old (y, newWidth - 1 - x); right: new (x, y) =
// old (newHeight - 1 - y, x). The destination is visited in 64 x 64 blocks.
bool CPicture::Rotate(CPicture* destination, bool left) {
    if (!dib || IsGhost()) return false;
    const long newWidth = head.biHeight;
    const long newHeight = head.biWidth;
    std::unique_ptr<CPicture> image(new (std::nothrow) CPicture());
    if (!image) return false;
    image->CopyInfo(*this);
    // The header copied from this picture must not carry its pixel pointer or ghost link into the
    // new one, which gets its own pixels from Create.
    image->info.ghostOf = nullptr;
    image->info.pixels = nullptr;
    if (!image->Create(static_cast<DWORD>(newWidth), static_cast<DWORD>(newHeight), head.biBitCount,
                       info.type)) {
        return false;
    }
    if (GetPalette()) image->SetPalette(GetPalette(), 256);
    if (alpha && !image->CreateAlpha()) return false;
    if (selection && !image->CreateSelection()) return false;

    // Old coordinates of new pixel (x, y).
    auto oldX = [&](long x, long y) {
        (void)x;
        return left ? y : newHeight - 1 - y;
    };
    auto oldY = [&](long x, long y) {
        (void)y;
        return left ? newWidth - 1 - x : x;
    };

    if (head.biBitCount == 1) {
        // The one-bit path runs from old pixel to new and writes only the ones, so the target has
        // to start as all zeros. That lets a zero source byte be skipped, eight pixels at a time.
        image->Clear(0);
        const long width = head.biWidth;
        for (long sy = 0; sy < head.biHeight; sy++) {
            const BYTE* row = GetBits(static_cast<DWORD>(sy));
            // The condition takes in a partly filled last byte: at width 10, bytes 0 and 1 are
            // visited. The leftmost pixel of a byte is its highest bit.
            for (long byte = 0; byte * 8 < width; byte++) {
                const BYTE bits = row[byte];
                if (!bits) continue;
                for (int bit = 0; bit < 8; bit++) {
                    const long sx = byte * 8 + bit;
                    // Padding bits past the last pixel have no place in the new picture.
                    if (sx >= width || !(bits & (0x80 >> bit))) continue;
                    // Forward form of the mapping, the inverse of oldX and oldY. For a 4 x 3
                    // picture turned left, old (1, 0) goes to new (2, 1), and oldX and oldY lead
                    // from (2, 1) back to (1, 0).
                    const long nx = left ? newWidth - 1 - sy : sy;
                    const long ny = left ? sx : newHeight - 1 - sx;
                    image->SetPixelIndexUnchecked(nx, ny, 1);
                }
            }
        }
    } else {
        const auto copyPixel = [&](long x, long y) {
            if (head.biBitCount == 24) {
                std::memcpy(image->GetPixelPointerUnchecked(x, y),
                            GetPixelPointerUnchecked(oldX(x, y), oldY(x, y)), 3);
            } else {
                image->SetPixelIndexUnchecked(x, y, GetPixelIndexUnchecked(oldX(x, y), oldY(x, y)));
            }
        };
        // Walking one picture by rows means walking the other by columns. Small blocks keep the
        // lines touched in both close enough to be reused from the cache. The min calls trim the
        // last blocks at the edges.
        for (long by = 0; by < newHeight; by += kBlock) {
            for (long bx = 0; bx < newWidth; bx += kBlock) {
                const long ey = std::min(by + kBlock, newHeight);
                const long ex = std::min(bx + kBlock, newWidth);
                if (left) {
                    // With x fixed, a left turn reads along one source row as y grows, so y is the
                    // inner loop. The right turn below instead writes along one destination row.
                    for (long x = bx; x < ex; x++) {
                        info.progress = static_cast<LONG>(100 * x / newWidth);
                        for (long y = by; y < ey; y++) {
                            copyPixel(x, y);
                        }
                    }
                } else {
                    for (long y = by; y < ey; y++) {
                        info.progress = static_cast<LONG>(100 * y / newHeight);
                        for (long x = bx; x < ex; x++) {
                            copyPixel(x, y);
                        }
                    }
                }
            }
        }
    }

    if (alpha || selection) {
        for (long y = 0; y < newHeight; y++) {
            for (long x = 0; x < newWidth; x++) {
                // Both planes are unpadded, so the offsets use the plain widths: the old one for
                // reading, the new one for writing.
                const std::size_t from =
                    oldX(x, y) + static_cast<std::size_t>(oldY(x, y)) * head.biWidth;
                const std::size_t to = x + static_cast<std::size_t>(y) * newWidth;
                if (alpha) image->alpha[to] = alpha[from];
                if (selection) image->selection[to] = selection[from];
            }
        }
    }
    if (selection) {
        const PictureRect box = info.selectionBox;
        PictureRect& out = image->info.selectionBox;
        // The box is turned by its edges, keeping bottom below top. For a left turn with newWidth
        // 100, left 10, right 40, bottom 20, top 50 become left 50, right 80, bottom 10, top 40.
        if (left) {
            out.left = newWidth - box.top;
            out.top = box.right;
            out.right = newWidth - box.bottom;
            out.bottom = box.left;
        } else {
            out.left = box.bottom;
            out.top = newHeight - box.left;
            out.right = box.top;
            out.bottom = newHeight - box.right;
        }
    }

    // With a destination the result goes there and this picture keeps its pixels; without one the
    // result replaces this picture.
    if (destination) return destination->Transfer(*image);
    return Transfer(*image);
}

bool CPicture::Negative() {
    if (!dib || IsGhost()) return false;
    const PictureRect& box = info.selectionBox;
    if (head.biBitCount == 24) {
        if (selection) {
            // The box is clamped to the picture before the loops, because the unchecked accessors
            // rely on valid coordinates. IsInSelection then decides pixel by pixel inside it.
            for (long y = std::max<long>(box.bottom, 0); y < std::min<long>(box.top, head.biHeight);
                 y++) {
                for (long x = std::max<long>(box.left, 0);
                     x < std::min<long>(box.right, head.biWidth); x++) {
                    if (!IsInSelection(x, y)) continue;
                    RGBQUAD c = GetPixelColorUnchecked(x, y, false);
                    c.rgbBlue = static_cast<BYTE>(255 - c.rgbBlue);
                    c.rgbGreen = static_cast<BYTE>(255 - c.rgbGreen);
                    c.rgbRed = static_cast<BYTE>(255 - c.rgbRed);
                    SetPixelColorUnchecked(x, y, c, false);
                }
            }
        } else {
            for (DWORD i = 0; i < head.biSizeImage; i++) {
                info.pixels[i] = static_cast<BYTE>(255 - info.pixels[i]);
            }
        }
        // The transparent colour is inverted too, so inverted pixels that matched it still match.
        info.transColor.rgbBlue = static_cast<BYTE>(255 - info.transColor.rgbBlue);
        info.transColor.rgbGreen = static_cast<BYTE>(255 - info.transColor.rgbGreen);
        info.transColor.rgbRed = static_cast<BYTE>(255 - info.transColor.rgbRed);
        return true;
    }
    // In a colour palette picture the indices stay as they are and the palette entries are
    // inverted.
    if (!IsGrayScale()) {
        RGBQUAD* pal = GetPalette();
        for (DWORD i = 0; pal && i < head.biClrUsed; i++) {
            pal[i].rgbBlue = static_cast<BYTE>(255 - pal[i].rgbBlue);
            pal[i].rgbGreen = static_cast<BYTE>(255 - pal[i].rgbGreen);
            pal[i].rgbRed = static_cast<BYTE>(255 - pal[i].rgbRed);
        }
        info.cacheValid = false;
        return true;
    }
    if (!selection) {
        for (DWORD i = 0; i < head.biSizeImage; i++) {
            // 255 minus a byte flips all its bits, so packed indices are negated together: 0x3A
            // becomes 0xC5, turning 4-bit indices 3 and 10 into 12 and 5.
            info.pixels[i] = static_cast<BYTE>(255 - info.pixels[i]);
        }
    } else {
        for (long y = std::max<long>(box.bottom, 0); y < std::min<long>(box.top, head.biHeight);
             y++) {
            for (long x = std::max<long>(box.left, 0); x < std::min<long>(box.right, head.biWidth);
                 x++) {
                if (IsInSelection(x, y)) {
                    SetPixelIndexUnchecked(x, y,
                                           static_cast<BYTE>(255 - GetPixelIndexUnchecked(x, y)));
                }
            }
        }
    }
    return true;
}
