// Palette, pixel, transparency, alpha and selection access of the picture object.
#include <cstdlib>
#include <cstring>

#include "imagecodec/Picture.h"

namespace {

// v shifted right by s bits, or left by -s bits; 0 once every bit has left.
DWORD ShiftBits(DWORD v, int s) {
    // Shifting a 32-bit value by 32 or more is undefined in C++, so such amounts are answered with
    // 0 before the shift.
    if (s >= 0) return s < 32 ? v >> s : 0;
    return -s < 32 ? v << -s : 0;
}

// Each pass of v &= v - 1 clears the lowest set bit, so the loop runs once per set bit: 0x7C00
// takes five passes and gives 5. A mask of 0 gives 0.
int CountBits(DWORD v) {
    int n = 0;
    for (; v; v &= v - 1)
        n++;
    return n;
}

// The byte of a 32-bit pixel that a byte-aligned channel mask selects.
int MaskByte(DWORD mask) {
    // Counts how many whole bytes lie below the top of the mask. 0xFF0000 is still nonzero after
    // shifts by 8 and 16 but not by 24, which gives byte 2; 0xFF gives byte 0, and so does an
    // empty mask.
    int n = 0;
    for (int s = 8; s <= 24; s += 8) {
        if (mask >> s) n++;
    }
    return n;
}

}  // namespace

// ---- palette ----

RGBQUAD* CPicture::GetPalette() const {
    // The colour table lies directly behind the info header inside the dib block, so the pointer
    // is owned by the picture and must not be freed. Null means either no dib or a picture without
    // palette, and the palette methods below use it as their test for both.
    if (!dib || head.biClrUsed == 0) return nullptr;
    return reinterpret_cast<RGBQUAD*>(static_cast<BYTE*>(dib) + sizeof(BITMAPINFOHEADER));
}

// An index past the table, or a picture without palette, yields all zero instead of reading beyond
// the entries.
RGBQUAD CPicture::GetPaletteColor(BYTE idx) const {
    RGBQUAD c{0, 0, 0, 0};
    RGBQUAD* pal = GetPalette();
    if (pal && idx < head.biClrUsed) c = pal[idx];
    return c;
}

void CPicture::SetPaletteColor(BYTE idx, BYTE r, BYTE g, BYTE b, BYTE alphaValue) {
    RGBQUAD* pal = GetPalette();
    if (!pal || idx >= head.biClrUsed) return;
    pal[idx].rgbBlue = b;
    pal[idx].rgbGreen = g;
    pal[idx].rgbRed = r;
    pal[idx].rgbReserved = alphaValue;
    // The colour remembered by GetNearestIndex was matched against the old entries, so a palette
    // change has to drop it.
    info.cacheValid = false;
}

// Fills the first n entries from separate channel arrays, with n cut to the table size. The
// entries behind them and every rgbReserved byte keep their values.
void CPicture::SetPalette(DWORD n, const BYTE* r, const BYTE* g, const BYTE* b) {
    RGBQUAD* pal = GetPalette();
    if (!r || !pal) return;
    // The order of these two fallbacks matters: b falls back to g after g may itself have become
    // r. Passing r alone therefore gives a gray palette.
    if (!g) g = r;
    if (!b) b = g;
    if (n > head.biClrUsed) n = head.biClrUsed;
    for (DWORD i = 0; i < n; i++) {
        pal[i].rgbBlue = b[i];
        pal[i].rgbGreen = g[i];
        pal[i].rgbRed = r[i];
    }
    info.cacheValid = false;
}

// Same limits as the channel array form: surplus colours are dropped, and rgbReserved is left as
// it was.
void CPicture::SetPalette(const PictureRgb* rgb, DWORD n) {
    RGBQUAD* pal = GetPalette();
    if (!rgb || !pal) return;
    if (n > head.biClrUsed) n = head.biClrUsed;
    for (DWORD i = 0; i < n; i++) {
        pal[i].rgbBlue = rgb[i].b;
        pal[i].rgbGreen = rgb[i].g;
        pal[i].rgbRed = rgb[i].r;
    }
    info.cacheValid = false;
}

void CPicture::SetPalette(const RGBQUAD* src, DWORD n) {
    RGBQUAD* pal = GetPalette();
    if (!src || !pal) return;
    // The count is widened before the multiplication so that a large n cannot wrap around in 32
    // bits and slip under the size limit.
    std::size_t bytes = static_cast<std::size_t>(n) * 4;
    if (bytes > GetPaletteSize()) bytes = GetPaletteSize();
    // Whole entries are copied, rgbReserved included. memmove allows src to point into this same
    // palette.
    std::memmove(pal, src, bytes);
    info.cacheValid = false;
}

void CPicture::SetGrayPalette() {
    RGBQUAD* pal = GetPalette();
    // One entry alone would make the divisor below zero.
    if (!pal || head.biClrUsed < 2) return;
    // Whole-number step between neighbouring grays: 2 entries give 255, 16 give 17 and 256 give 1,
    // and in these three cases the last entry lands exactly on 255.
    const DWORD step = 255 / (head.biClrUsed - 1);
    for (DWORD i = 0; i < head.biClrUsed; i++) {
        BYTE v = static_cast<BYTE>(step * i);
        pal[i].rgbBlue = pal[i].rgbGreen = pal[i].rgbRed = v;
    }
    info.cacheValid = false;
}

// True only if each entry's three channels equal its own index, so that a pixel index can be read
// directly as a gray level; CopyAlpha depends on this. An evenly stepped 16-entry ramp fails,
// because its entry 1 is 17 and not 1.
bool CPicture::IsGrayScale() const {
    RGBQUAD* pal = GetPalette();
    if (!pal) return false;
    for (DWORD i = 0; i < head.biClrUsed; i++) {
        if (pal[i].rgbBlue != i || pal[i].rgbGreen != i || pal[i].rgbRed != i) return false;
    }
    return true;
}

// Limits how many leading entries GetNearestIndex searches. 0 stands for the whole table, and
// counts above 256 are turned into 0. Other counts are cut to what the bit depth can index, so 20
// becomes 16 at 4 bits; at depths without a palette they are ignored.
void CPicture::SetClrImportant(DWORD n) {
    if (n == 0 || n > 256) {
        n = 0;
    } else {
        switch (head.biBitCount) {
            case 1:
                n = n < 2 ? n : 2;
                break;
            case 4:
                n = n < 16 ? n : 16;
                break;
            case 8:
                break;
            default:
                return;
        }
    }
    head.biClrImportant = n;
    // The header exists twice, as the head member and at the start of the dib block, and both
    // copies have to agree.
    if (dib) static_cast<BITMAPINFOHEADER*>(dib)->biClrImportant = n;
}

// Finds the palette entry with the smallest squared distance in blue, green and red. The last
// colour and its answer are kept, which spares the search when neighbouring pixels share a colour.
// On a tie the lower index wins.
BYTE CPicture::GetNearestIndex(RGBQUAD c) {
    RGBQUAD* pal = GetPalette();
    if (!pal) return 0;
    // The comparison covers all four bytes, so the same colour with another rgbReserved is
    // searched again, although that byte plays no part in the distance.
    if (info.cacheValid && std::memcmp(&info.cacheColor, &c, sizeof(c)) == 0) {
        return info.cacheIndex;
    }
    info.cacheColor = c;
    info.cacheValid = true;
    DWORD m = head.biClrImportant ? head.biClrImportant : head.biClrUsed;
    if (m > head.biClrUsed) m = head.biClrUsed;
    int best = 0;
    // Larger than any possible distance, which is at most 3 * 255 * 255 = 195075, so the first
    // entry examined is always accepted.
    long distance = 200000;
    for (DWORD i = 0; i < m; i++) {
        long db = pal[i].rgbBlue - c.rgbBlue;
        long dg = pal[i].rgbGreen - c.rgbGreen;
        long dr = pal[i].rgbRed - c.rgbRed;
        long k = db * db + dg * dg + dr * dr;
        // Nothing can be closer than an exact match, so the search ends here.
        if (k == 0) {
            best = static_cast<int>(i);
            break;
        }
        if (k < distance) {
            best = static_cast<int>(i);
            distance = k;
        }
    }
    info.cacheIndex = static_cast<BYTE>(best);
    return info.cacheIndex;
}

// ---- pixels ----

BYTE CPicture::GetPixelIndex(long x, long y) const {
    if (!dib || head.biClrUsed == 0) return 0;
    if (!IsInside(x, y)) {
        if (info.transIndex >= 0) return static_cast<BYTE>(info.transIndex);
        return *info.pixels;
    }
    return GetPixelIndexUnchecked(x, y);
}

// The caller guarantees that the pixels exist and that x and y are inside. Depths other than 1, 4
// and 8 have no index and return 0.
BYTE CPicture::GetPixelIndexUnchecked(long x, long y) const {
    const BYTE* row = info.pixels + static_cast<std::size_t>(y) * info.rowBytes;
    switch (head.biBitCount) {
        case 8:
            return row[x];
        case 4: {
            BYTE pos = row[x >> 1];
            // Two pixels share a byte, with the even x in the high nibble.
            return static_cast<BYTE>((x & 1) ? (pos & 0x0F) : (pos >> 4));
        }
        case 1:
            // The leftmost pixel is the highest bit: x = 10 reads byte 1 shifted right by 5.
            return static_cast<BYTE>((row[x >> 3] >> (7 - (x & 7))) & 1);
        default:
            return 0;
    }
}

RGBQUAD CPicture::GetPixelColor(long x, long y, bool bGetAlpha) const {
    // A position outside the picture gets the transparent colour if one is set, otherwise the
    // colour of pixel (0, 0). Without a dib there is no pixel to fall back on, so the stored
    // transColor is returned.
    if (!dib || !IsInside(x, y)) {
        if (info.transIndex >= 0) {
            if (head.biBitCount < 24) return GetPaletteColor(static_cast<BYTE>(info.transIndex));
            return info.transColor;
        }
        if (dib) return GetPixelColorUnchecked(0, 0, true);
        return info.transColor;
    }
    return GetPixelColorUnchecked(x, y, bGetAlpha);
}

RGBQUAD CPicture::GetPixelColorUnchecked(long x, long y, bool bGetAlpha) const {
    RGBQUAD rgb;
    // biClrUsed decides the pixel layout: nonzero means indices into the palette, zero means three
    // bytes a pixel in the order blue, green, red.
    if (head.biClrUsed) {
        rgb = GetPaletteColor(GetPixelIndexUnchecked(x, y));
    } else {
        const BYTE* p = info.pixels + static_cast<std::size_t>(y) * info.rowBytes + x * 3;
        rgb.rgbBlue = p[0];
        rgb.rgbGreen = p[1];
        rgb.rgbRed = p[2];
        rgb.rgbReserved = 0;
    }
    // With an alpha plane this replaces whatever the palette entry held in rgbReserved.
    if (alpha && bGetAlpha) rgb.rgbReserved = GetAlphaUnchecked(x, y);
    return rgb;
}

void CPicture::SetPixelIndex(long x, long y, BYTE i) {
    if (!dib || head.biClrUsed == 0 || !IsInside(x, y)) return;
    SetPixelIndexUnchecked(x, y, i);
}

void CPicture::SetPixelIndexUnchecked(long x, long y, BYTE i) {
    BYTE* row = info.pixels + static_cast<std::size_t>(y) * info.rowBytes;
    switch (head.biBitCount) {
        case 8:
            row[x] = i;
            break;
        case 4: {
            // The byte also holds a neighbouring pixel, so only one nibble is replaced, and bits
            // of i above the low four are dropped.
            BYTE& pos = row[x >> 1];
            if (x & 1) {
                pos = static_cast<BYTE>((pos & 0xF0) | (i & 0x0F));
            } else {
                pos = static_cast<BYTE>((pos & 0x0F) | ((i & 0x0F) << 4));
            }
            break;
        }
        case 1: {
            BYTE& pos = row[x >> 3];
            // Pixel x & 7 counts from the top bit, so x = 3 gives the mask 0x10; the other seven
            // pixels of the byte stay untouched.
            const BYTE mask = static_cast<BYTE>(0x80 >> (x & 7));
            pos = static_cast<BYTE>((i & 1) ? (pos | mask) : (pos & ~mask));
            break;
        }
        default:
            break;
    }
}

void CPicture::SetPixelColor(long x, long y, RGBQUAD c, bool bSetAlpha) {
    if (!dib || !IsInside(x, y)) return;
    SetPixelColorUnchecked(x, y, c, bSetAlpha);
}

void CPicture::SetPixelColorUnchecked(long x, long y, RGBQUAD c, bool bSetAlpha) {
    if (head.biClrUsed) {
        // A palette picture can store only the closest existing entry, so reading the pixel back
        // may give a different colour.
        SetPixelIndexUnchecked(x, y, GetNearestIndex(c));
    } else {
        BYTE* p = info.pixels + static_cast<std::size_t>(y) * info.rowBytes + x * 3;
        p[0] = c.rgbBlue;
        p[1] = c.rgbGreen;
        p[2] = c.rgbRed;
    }
    if (bSetAlpha) SetAlpha(x, y, c.rgbReserved);
}

BYTE* CPicture::GetPixelPointerUnchecked(long x, long y) const {
    // Pixels of a palette picture may share a byte and have no three-byte form to point at, so
    // callers must expect null.
    if (head.biClrUsed) return nullptr;
    return info.pixels + static_cast<std::size_t>(y) * info.rowBytes + x * 3;
}

void CPicture::SwapRedBlue(BYTE* buffer, DWORD length) {
    if (!buffer || head.biClrUsed) return;
    // Both limits keep the swap within one row's real pixels: row padding is not touched, and the
    // loop condition leaves an incomplete pixel at the end alone.
    if (length > info.rowBytes) length = info.rowBytes;
    const DWORD width3 = 3 * GetWidth();
    if (length > width3) length = width3;
    for (DWORD i = 0; i + 2 < length; i += 3) {
        BYTE t = buffer[i];
        buffer[i] = buffer[i + 2];
        buffer[i + 2] = t;
    }
}

void CPicture::BitfieldsToRgb(const BYTE* src, DWORD redmask, DWORD greenmask, DWORD bluemask,
                              BYTE bpp) {
    if (!dib || !src) return;
    const long width = head.biWidth;
    const long height = head.biHeight;
    if (bpp == 16) {
        // The channel widths give the shifts that bring each channel to the top of a byte. With
        // 5-6-5 masks blue moves left by 3, green right by 3 and red right by 8, so full channels
        // become 0xF8, 0xFC and 0xF8.
        const int rc = CountBits(redmask & 0xFFFF);
        const int gc = CountBits(greenmask & 0xFFFF);
        const int bc = CountBits(bluemask & 0xFFFF);
        // Source rows are padded to four bytes: a width of 5 takes 12 bytes, not 10.
        const std::size_t srcRow = static_cast<std::size_t>((width + 1) / 2) * 4;
        // Top row first and right to left: the 16-bit rows may lie in the pixel area itself.
        for (long y = height - 1; y >= 0; y--) {
            const BYTE* s = src + y * srcRow;
            BYTE* d = info.pixels + static_cast<std::size_t>(y) * info.rowBytes;
            for (long x = width - 1; x >= 0; x--) {
                // Both source bytes are taken before any write, because near the start of the area
                // the three output bytes overlap them.
                const DWORD w = static_cast<DWORD>(s[2 * x] | (s[2 * x + 1] << 8));
                const BYTE b = static_cast<BYTE>(ShiftBits(w & bluemask, -(8 - rc)));
                const BYTE g = static_cast<BYTE>(ShiftBits(w & greenmask, rc + gc - 8));
                const BYTE r = static_cast<BYTE>(ShiftBits(w & redmask, rc + gc + bc - 8));
                d[3 * x] = b;
                d[3 * x + 1] = g;
                d[3 * x + 2] = r;
            }
        }
    } else if (bpp == 32) {
        const int rb = MaskByte(redmask);
        const int gb = MaskByte(greenmask);
        const int bb = MaskByte(bluemask);
        const std::size_t srcRow = static_cast<std::size_t>(width) * 4;
        for (long y = height - 1; y >= 0; y--) {
            const BYTE* s = src + y * srcRow;
            BYTE* d = info.pixels + static_cast<std::size_t>(y) * info.rowBytes;
            for (long x = width - 1; x >= 0; x--) {
                d[3 * x] = s[4 * x + bb];
                d[3 * x + 1] = s[4 * x + gb];
                d[3 * x + 2] = s[4 * x + rb];
            }
        }
    }
}

// ---- transparency ----

void CPicture::SetTransIndex(long idx) {
    // A negative idx passes through and switches transparency off. One beyond the palette becomes
    // 0; without a palette that is the fate of every idx from 0 up, which still marks transColor
    // as in use.
    info.transIndex = idx < static_cast<long>(head.biClrUsed) ? static_cast<LONG>(idx) : 0;
}

RGBQUAD CPicture::GetTransColor() const {
    if (head.biBitCount < 24 && info.transIndex >= 0) {
        return GetPaletteColor(static_cast<BYTE>(info.transIndex));
    }
    return info.transColor;
}

void CPicture::SetTransColor(RGBQUAD c) {
    c.rgbReserved = 0;
    info.transColor = c;
}

// ---- alpha plane ----

bool CPicture::CreateAlpha() {
    // The plane holds one byte per pixel with no row padding, unlike the pixel rows. A new one
    // starts fully opaque at 255, while an existing one is kept with its values.
    if (!alpha) {
        const std::size_t n = static_cast<std::size_t>(GetWidth()) * GetHeight();
        if (n == 0) return false;
        alpha = static_cast<BYTE*>(std::malloc(n));
        if (alpha) std::memset(alpha, 255, n);
    }
    return alpha != nullptr;
}

void CPicture::DeleteAlpha() {
    std::free(alpha);
    alpha = nullptr;
}

void CPicture::InvertAlpha() {
    if (!alpha) return;
    const std::size_t n = static_cast<std::size_t>(GetWidth()) * GetHeight();
    for (std::size_t i = 0; i < n; i++)
        alpha[i] = static_cast<BYTE>(255 - alpha[i]);
}

void CPicture::SetAlpha(long x, long y, BYTE level) {
    // Without a plane this does nothing, which lets SetPixelColorUnchecked call it for any
    // picture.
    if (alpha && IsInside(x, y)) alpha[x + static_cast<std::size_t>(y) * head.biWidth] = level;
}

BYTE CPicture::GetAlpha(long x, long y) const {
    if (alpha && IsInside(x, y)) return alpha[x + static_cast<std::size_t>(y) * head.biWidth];
    return 0;
}

BYTE CPicture::GetAlphaUnchecked(long x, long y) const {
    return alpha[x + static_cast<std::size_t>(y) * head.biWidth];
}

bool CPicture::CopyAlpha(const CPicture& from) {
    // The source must have the identity gray palette, since its pixel indices are taken over as
    // alpha levels.
    if (!from.IsGrayScale() || from.GetWidth() != GetWidth() || from.GetHeight() != GetHeight()) {
        return false;
    }
    const std::size_t width = GetWidth();
    const std::size_t plane = width * GetHeight();
    if (!alpha) alpha = static_cast<BYTE*>(std::malloc(plane));
    if (!alpha || !from.dib) return false;
    for (long y = 0; y < head.biHeight; y++) {
        BYTE* dst = alpha + y * width;
        if (from.head.biBitCount == 8) {
            // Copied row by row because pixel rows may carry padding that the alpha plane does not
            // have.
            std::memcpy(dst, from.GetBits(static_cast<DWORD>(y)), width);
        } else {
            // Rows of fewer than 8 bits a pixel are shorter than the plane's rows.
            for (std::size_t x = 0; x < width; x++) {
                dst[x] = from.GetPixelIndexUnchecked(static_cast<long>(x), y);
            }
        }
    }
    return true;
}

// ---- selection plane ----

bool CPicture::CreateSelection() {
    // Any earlier selection is dropped first, which also resets the box. The new plane is zeroed,
    // so no pixel is selected until SetSelection marks it.
    DeleteSelection();
    const std::size_t n = static_cast<std::size_t>(GetWidth()) * GetHeight();
    if (n == 0) return false;
    selection = static_cast<BYTE*>(std::calloc(n, 1));
    return selection != nullptr;
}

void CPicture::DeleteSelection() {
    std::free(selection);
    selection = nullptr;
    // With left at the width and right at 0 the box is inverted and encloses no column.
    info.selectionBox.left = head.biWidth;
    info.selectionBox.top = 0;
    info.selectionBox.right = 0;
    info.selectionBox.bottom = head.biHeight;
}

bool CPicture::IsInSelection(long x, long y) const {
    // No selection plane means that the whole picture counts as selected. With a plane, x and y
    // are not checked here and must be inside.
    if (!selection) return true;
    return selection[x + static_cast<std::size_t>(y) * head.biWidth] != 0;
}

void CPicture::SetSelection(long x, long y, BYTE level) {
    // Only the plane changes; selectionBox is not adjusted here.
    if (selection && IsInside(x, y)) {
        selection[x + static_cast<std::size_t>(y) * head.biWidth] = level;
    }
}

BYTE CPicture::GetSelectionUnchecked(long x, long y) const {
    return selection[x + static_cast<std::size_t>(y) * head.biWidth];
}
