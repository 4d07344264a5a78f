// Picture files and icons: BMP and ICO decoding, LoadImage, LoadBitmap, LoadIcon, LoadCursor,
// icon drawing and the system icons.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "platform/ui/gdi_internal.h"
#include "platform/win/files.h"
#include "platform/win/resource_files.h"

namespace tavo::gdi {

namespace {

// Reads four bytes, lowest first, one at a time, so p needs no alignment. The cast on p[3] keeps a
// top byte of 0x80 or more from being shifted into the sign bit of an int. There is no length
// here; callers check that four bytes are present.
std::uint32_t U32(const std::uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint16_t U16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

// The number of zero bits below the lowest set bit: 0x03E0 gives 5. The test on mask ends the loop
// at once for 0, which would otherwise never show a set bit.
int Shift(std::uint32_t mask) {
    int s = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++s;
    }
    return s;
}

// One channel of a bit-field pixel, scaled to 8 bits.
std::uint32_t Channel(std::uint32_t v, std::uint32_t mask) {
    // An absent mask, such as the alpha mask of a header without one, yields 0 here; it would
    // otherwise end as a division by zero below.
    if (!mask) return 0;
    int s = Shift(mask);
    std::uint32_t m = mask >> s;
    // The mask's own maximum maps to 255. With mask 0x7C00 the shift is 10 and m is 31, so a
    // channel value of 31 gives 255 and 16 gives 16 * 255 / 31 = 131.
    return ((v >> s) & m) * 255 / m;
}

// Run-length encoded pixels (BI_RLE8 with bpp 8, BI_RLE4 with bpp 4) of a bottom-up picture:
// palette indexes into `indexes` (width * rows, top row first), pixels never written keep index
// 0. Runs and deltas past the picture's edges are cut off; data that stops without the
// end-of-picture mark leaves the rest unwritten. False when it stops inside a delta or an
// absolute run.
bool DecodeRle(const std::uint8_t* p, std::size_t size, int bpp, int width, int rows,
               std::vector<std::uint8_t>& indexes, std::size_t* used) {
    indexes.assign(static_cast<std::size_t>(width) * rows, 0);
    long long x = 0, y = 0;  // y counts rows from the bottom
    // Writes one index at the current position and steps right even when nothing was stored, so a
    // run that crosses the right edge keeps counting without wrapping to the next row. Row y from
    // the bottom lands in row rows - 1 - y of the output.
    auto put = [&](unsigned index) {
        if (x < width && y < rows)
            indexes[static_cast<std::size_t>(rows - 1 - y) * width + static_cast<std::size_t>(x)] =
                static_cast<std::uint8_t>(index);
        ++x;
    };
    std::size_t i = 0;
    while (i + 2 <= size) {
        unsigned count = p[i], value = p[i + 1];
        i += 2;
        if (count > 0) {  // a run of one index (RLE4: two alternating)
            for (unsigned k = 0; k < count; ++k)
                put(bpp == 8 ? value : (k % 2 ? value & 0xF : value >> 4));
            continue;
        }
        if (value == 0) {  // end of line
            x = 0;
            ++y;
        } else if (value == 1) {  // end of picture
            if (used) *used = i;
            return true;
        } else if (value == 2) {  // move right and up
            // The two delta bytes are unsigned, so the position only moves right and up. The
            // skipped pixels keep index 0.
            if (i + 2 > size) return false;
            x += p[i];
            y += p[i + 1];
            i += 2;
        } else {  // value indexes given one by one, padded to a whole word
            // RLE4 packs two indexes in a byte, rounded up: 5 indexes take 3 bytes. One pad byte
            // is then skipped to reach an even count, so i moves on by 4.
            std::size_t bytes = bpp == 8 ? value : (value + 1) / 2;
            if (i + bytes > size) return false;
            for (unsigned k = 0; k < value; ++k)
                put(bpp == 8 ? p[i + k] : (k % 2 ? p[i + k / 2] & 0xF : p[i + k / 2] >> 4));
            i += bytes + (bytes & 1);
        }
        // Once past the top row nothing more can be stored, so decoding ends here without waiting
        // for the end-of-picture mark.
        if (y >= rows) break;
    }
    // The pad byte of a last absolute run may be missing from the data, which would leave i one
    // past size; the cap keeps the reported length inside the buffer.
    if (used) *used = std::min(i, size);
    return true;
}

// A device-independent bitmap: the info header at data, its pixels at bitsOffset (from data).
// rowsOverride: the number of rows to decode (icons store twice the height), 0 = all.
bool DecodeDib(const std::uint8_t* data, std::size_t size, std::size_t bitsOffset, int rowsOverride,
               Surface& out, bool& hasAlpha, std::size_t* endOfBits) {
    // The core header is the shortest one accepted, so 12 bytes must be there before its size
    // field and its dimensions are read. Longer headers are checked against size by their own
    // branch.
    if (size < 12) return false;
    std::uint32_t hdr = U32(data);
    long long w, h;
    int bpp;
    std::uint32_t comp = BI_RGB;
    std::size_t palEntries = 0, palSize = 4;
    std::uint32_t masks[4] = {0, 0, 0, 0};
    if (hdr == 12) {  // the old core header
        w = U16(data + 4);
        h = static_cast<std::int16_t>(U16(data + 6));
        bpp = U16(data + 10);
        palSize = 3;
    } else if (hdr >= 40 && hdr <= size) {
        w = static_cast<std::int32_t>(U32(data + 4));
        h = static_cast<std::int32_t>(U32(data + 8));
        bpp = U16(data + 14);
        comp = U32(data + 16);
        palEntries = U32(data + 32);
        // The three colour masks sit inside headers of 52 bytes or more and directly after a
        // shorter one; in that second case they take 12 bytes that palOffset has to skip. An alpha
        // mask is read only from headers of 56 bytes or more, else it stays 0.
        if (comp == BI_BITFIELDS) {
            if (hdr >= 52) {
                for (int i = 0; i < 3; ++i)
                    masks[i] = U32(data + 40 + 4 * i);
            } else if (size >= hdr + 12) {
                for (int i = 0; i < 3; ++i)
                    masks[i] = U32(data + hdr + 4 * i);
            } else {
                return false;
            }
            if (hdr >= 56) masks[3] = U32(data + 52);
        }
    } else {
        return false;
    }
    bool rle = (comp == BI_RLE8 && bpp == 8) || (comp == BI_RLE4 && bpp == 4);
    if (comp != BI_RGB && comp != BI_BITFIELDS && !rle) return false;
    // The limits come before any size arithmetic: they rule out empty pictures and keep width *
    // rows and the stride small enough for the int casts and allocations below. A negative height
    // is legal and means that the top row is stored first.
    if (w <= 0 || h == 0 || w > 16384 || std::llabs(h) > 16384) return false;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return false;
    if (rle && h < 0) return false;  // run-length pictures are always bottom-up
    bool topDown = h < 0;
    long long rows = topDown ? -h : h;
    // For an icon this keeps the first half of the stored rows, the colour part. The bottom-up
    // flip further down uses the reduced count, so the colour rows still fill the surface exactly.
    if (rowsOverride > 0) rows = std::min<long long>(rows, rowsOverride);
    // A count of 0 in the header stands for the full palette of the depth, 16 entries at 4 bits.
    // The core header has no count field and takes this path too.
    if (bpp <= 8 && palEntries == 0) palEntries = 1u << bpp;
    if (palEntries > 256) return false;
    std::size_t palOffset = hdr + (comp == BI_BITFIELDS && hdr < 52 ? 12 : 0);
    // The table has 256 zeroed entries whatever the file supplies, so an 8-bit index stays in
    // range, and an index beyond a short palette gives black.
    std::uint32_t palette[256] = {};
    if (bpp <= 8) {
        if (palOffset + palEntries * palSize > size) return false;
        for (std::size_t i = 0; i < palEntries; ++i) {
            const std::uint8_t* p = data + palOffset + i * palSize;
            // Entries are stored blue, green, red; the fourth byte of the longer form is ignored.
            // The result is 0xRRGGBB, the layout the other depths are converted to as well.
            palette[i] = (p[2] << 16) | (p[1] << 8) | p[0];
        }
    }
    // Offset 0 means that the pixels follow the header, masks and palette directly, as in icons
    // and in bitmaps without a file header.
    if (bitsOffset == 0) bitsOffset = palOffset + (bpp <= 8 ? palEntries * palSize : 0);
    // Besides refusing an offset past the end, this keeps size - bitsOffset from wrapping below
    // zero in the length checks that follow.
    if (bitsOffset > size) return false;
    if (rle) {
        std::vector<std::uint8_t> indexes;
        std::size_t used = 0;
        if (!DecodeRle(data + bitsOffset, size - bitsOffset, bpp, static_cast<int>(w),
                       static_cast<int>(rows), indexes, &used))
            return false;
        out.Allocate(static_cast<int>(w), static_cast<int>(rows));
        for (long long y = 0; y < rows; ++y) {
            std::uint32_t* px = out.Row(static_cast<int>(y));
            for (long long x = 0; x < w; ++x)
                px[x] = palette[indexes[static_cast<std::size_t>(y * w + x)]];
        }
        hasAlpha = false;
        if (endOfBits) *endOfBits = bitsOffset + used;
        return true;
    }
    // Rows are padded to whole 32-bit units: 3 pixels at 24 bits are 72 bits, (72 + 31) / 32 = 3
    // units, so 12 bytes for 9 bytes of pixels.
    std::size_t stride = ((static_cast<std::size_t>(w) * bpp + 31) / 32) * 4;
    if (stride * rows > size - bitsOffset) return false;
    // Without masks of its own a 16-bit picture is 5-5-5 with the top bit unused. The masks are
    // filled in so that both kinds share the Channel path.
    if (comp == BI_RGB && bpp == 16) {
        masks[0] = 0x7C00;
        masks[1] = 0x03E0;
        masks[2] = 0x001F;
    }
    out.Allocate(static_cast<int>(w), static_cast<int>(rows));
    std::uint32_t alphaSeen = 0;
    for (long long r = 0; r < rows; ++r) {
        const std::uint8_t* row = data + bitsOffset + r * stride;
        // Surfaces hold the top row first, so file row r of a bottom-up picture goes to rows - 1 -
        // r. With 32 rows, file row 0 becomes row 31.
        int y = static_cast<int>(topDown ? r : rows - 1 - r);
        std::uint32_t* px = out.Row(y);
        for (long long x = 0; x < w; ++x) {
            std::uint32_t v = 0;
            switch (bpp) {
                case 1:
                    v = palette[(row[x / 8] >> (7 - x % 8)) & 1];
                    break;
                case 4:
                    v = palette[(row[x / 2] >> (x % 2 ? 0 : 4)) & 0xF];
                    break;
                case 8:
                    v = palette[row[x]];
                    break;
                case 16: {
                    std::uint32_t p = U16(row + 2 * x);
                    v = (Channel(p, masks[0]) << 16) | (Channel(p, masks[1]) << 8) |
                        Channel(p, masks[2]);
                    break;
                }
                case 24:
                    v = (row[3 * x + 2] << 16) | (row[3 * x + 1] << 8) | row[3 * x];
                    break;
                case 32: {
                    std::uint32_t p = U32(row + 4 * x);
                    if (comp == BI_BITFIELDS) {
                        v = (Channel(p, masks[0]) << 16) | (Channel(p, masks[1]) << 8) |
                            Channel(p, masks[2]) | (Channel(p, masks[3]) << 24);
                    } else {
                        v = p;
                    }
                    // Collects the top bytes of the whole picture. Many 32-bit files leave that
                    // byte at 0 throughout; taking it as alpha would make them fully transparent,
                    // so hasAlpha is set only if some pixel has a nonzero one.
                    alphaSeen |= v >> 24;
                    break;
                }
            }
            px[x] = v;
        }
    }
    hasAlpha = bpp == 32 && alphaSeen != 0;
    if (endOfBits) *endOfBits = bitsOffset + stride * rows;
    return true;
}

}  // namespace

// Accepts a picture with or without the 14-byte file header. The pixel offset in that header
// counts from the start of the file while DecodeDib counts from the info header, hence the 14
// subtracted. An offset of exactly 14 becomes 0, which makes DecodeDib work out the position
// itself.
bool DecodeBmp(const std::uint8_t* data, std::size_t size, Surface& out, bool& hasAlpha) {
    if (size >= 14 && data[0] == 'B' && data[1] == 'M') {
        std::uint32_t off = U32(data + 10);
        if (off < 14 || off > size) return false;
        return DecodeDib(data + 14, size - 14, off - 14, 0, out, hasAlpha, nullptr);
    }
    return DecodeDib(data, size, 0, 0, out, hasAlpha, nullptr);
}

// Picks one picture from the directory, decodes its colour half with DecodeDib and then builds the
// mask, in which 0xFFFFFF means transparent and 0 means drawn. wantW and wantH only guide the
// choice: the result keeps its stored size, and scaling is left to the caller.
bool DecodeIco(const std::uint8_t* data, std::size_t size, int wantW, int wantH, IconImage& out) {
    if (size < 6 || U16(data) != 0 || (U16(data + 2) != 1 && U16(data + 2) != 2)) return false;
    int count = U16(data + 4);
    if (count <= 0 || 6 + 16 * static_cast<std::size_t>(count) > size) return false;
    int best = -1;
    long bestScore = 0;
    for (int i = 0; i < count; ++i) {
        const std::uint8_t* e = data + 6 + 16 * i;
        // The size fields are single bytes, so 256 is stored as 0.
        int w = e[0] ? e[0] : 256, h = e[1] ? e[1] : 256;
        std::uint32_t len = U32(e + 8), off = U32(e + 12);
        // Comparing len with size - off, after off has been checked, avoids the overflow that off
        // + len could have. The minimum of 4 bytes is for the signature test below. A bad entry is
        // skipped, and the others can still be used.
        if (off > size || len > size - off || len < 4) continue;
        if (std::memcmp(data + off, "\x89PNG", 4) == 0) continue;  // PNG entries are not read
        int bpp = U16(e + 6);
        long score =
            std::labs(static_cast<long>(w) - wantW) + std::labs(static_cast<long>(h) - wantH);
        // Lower is better, and the factor 64 lets size outweigh depth. Asked for 32x32, a 32x32
        // picture at 32 bits scores -32, one at 8 bits -8, and a 48x48 one at 32 bits 32 * 64 - 32
        // = 2016. On a tie the earlier entry stays.
        score = score * 64 - bpp;
        if (wantW <= 0) score = -bpp - w;  // no size asked: the largest, deepest picture
        if (best < 0 || score < bestScore) {
            best = i;
            bestScore = score;
        }
    }
    if (best < 0) return false;
    const std::uint8_t* e = data + 6 + 16 * best;
    const std::uint8_t* img = data + U32(e + 12);
    std::size_t len = U32(e + 8);
    if (len < 40) return false;
    auto h2 = static_cast<std::int32_t>(U32(img + 8));
    // Colour rows, then as many mask rows; a picture without rows would leave the mask empty
    // under its colour row.
    long long rows64 = std::llabs(static_cast<long long>(h2)) / 2;
    if (rows64 <= 0 || rows64 > 16384) return false;
    int rows = static_cast<int>(rows64);
    std::size_t end = 0;
    // On return end is the offset within img just past the colour rows, which is where the mask
    // begins.
    if (!DecodeDib(img, len, 0, rows, out.color, out.hasAlpha, &end)) return false;
    // The AND mask follows the colour rows: 1 bit per pixel, rows bottom-up.
    int w = out.color.width;
    // The mask starts as all drawn, so an entry whose data ends before the mask rows gives an
    // opaque picture instead of a failure.
    out.mask.Allocate(w, rows, 0);
    std::size_t stride = ((static_cast<std::size_t>(w) + 31) / 32) * 4;
    if (end + stride * rows <= len) {
        for (int r = 0; r < rows; ++r) {
            const std::uint8_t* row = img + end + r * stride;
            std::uint32_t* px = out.mask.Row(rows - 1 - r);
            for (int x = 0; x < w; ++x)
                px[x] = (row[x / 8] >> (7 - x % 8)) & 1 ? 0xFFFFFF : 0;
        }
    }
    if (out.hasAlpha) {
        // A picture with an alpha channel is drawn by its alpha, not by its mask.
        for (int y = 0; y < rows; ++y) {
            // Only pixels with alpha 0 are marked transparent; partly transparent ones count as
            // drawn. DrawIconEx does not use this mask when there is alpha, but GetIconInfo hands
            // it out.
            for (int x = 0; x < w; ++x)
                out.mask.Row(y)[x] = (out.color.Row(y)[x] >> 24) ? 0 : 0xFFFFFF;
        }
    }
    return true;
}

bool ReadProgramFile(LPCSTR path, std::vector<std::uint8_t>& out) {
    return ReadDiskFile(ToDiskPath(path), out);
}

}  // namespace tavo::gdi

using namespace tavo::gdi;

namespace {

// Takes over the pixels of img and registers the icon; the handle returned refers to that object.
// The hot spot defaults to the centre, and its size is read from ic because img has already been
// moved from. CreateIconIndirect replaces the hot spot for cursors.
HICON NewIcon(IconImage&& img, bool cursor, int systemId = 0) {
    auto ic = std::make_unique<Icon>();
    ic->color = std::move(img.color);
    ic->mask = std::move(img.mask);
    ic->hasAlpha = img.hasAlpha;
    ic->cursor = cursor;
    ic->hotX = ic->color.width / 2;
    ic->hotY = ic->color.height / 2;
    ic->systemId = systemId;
    return reinterpret_cast<HICON>(Register(std::move(ic)));
}

// Nearest-pixel scaling: each target pixel takes one source pixel whole. Going from 32 to 48 wide,
// x = 47 reads 47 * 32 / 48 = 31, the last column. Nothing is blended, so a mask keeps its two
// values and colour pixels keep their alpha byte.
Surface Scaled(const Surface& src, int w, int h) {
    Surface out;
    out.Allocate(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            out.Row(y)[x] = src.Row(y * src.height / h)[x * src.width / w];
        }
    }
    return out;
}

HBITMAP BitmapFrom(Surface&& s, bool dib) {
    auto b = std::make_unique<Bitmap>();
    b->dib = dib;
    if (!dib) {
        b->surface = std::move(s);
    } else {
        // A DIB section's bits are bottom-up, as the caller of GetObject expects.
        Surface& d = b->surface;
        d.width = s.width;
        d.height = s.height;
        d.owned.resize(static_cast<std::size_t>(s.width) * s.height);
        // The negative pitch lets Row(0) still be the top row while memory starts with the bottom
        // one. For 4x3 pixels row0 is at element 8 and the pitch is -4, so Row(2) is at element 0.
        // The buffer has to be sized first, since row0 and dibBits point into it.
        d.pitch = -static_cast<std::ptrdiff_t>(s.width);
        d.row0 = d.owned.data() + (s.height > 0 ? (s.height - 1) * s.width : 0);
        for (int y = 0; y < s.height; ++y)
            std::copy(s.Row(y), s.Row(y) + s.width, d.Row(y));
        b->dibBits = d.owned.data();
    }
    return reinterpret_cast<HBITMAP>(Register(std::move(b)));
}

// The system icons, drawn once: a coloured disc (a triangle for the exclamation) with a sign.
IconImage SystemIconImage(int id) {
    IconImage img;
    const int n = 32;
    img.color.Allocate(n, n, 0);
    img.mask.Allocate(n, n, 0xFFFFFF);
    std::uint32_t fill = 0x2060D0, sign = 0xFFFFFF;
    if (id == 32513) fill = 0xD02020;                   // hand: red
    if (id == 32515) fill = 0xF0C800, sign = 0x000000;  // exclamation: yellow
    if (id == 32512) fill = 0xE0E0E0, sign = 0x2060D0;  // application
    // Painting a pixel also clears its mask, so the icon's shape is whatever was painted and the
    // rest stays transparent. Points outside the 32x32 square are dropped.
    auto set = [&](int x, int y, std::uint32_t v) {
        if (x < 0 || y < 0 || x >= n || y >= n) return;
        img.color.Row(y)[x] = v;
        img.mask.Row(y)[x] = 0;
    };
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            // Distances are taken from pixel centres, which keeps the shape symmetric about the
            // middle: columns 15 and 16 give -0.5 and 0.5. The triangle widens by 0.55 on each
            // side per row, from nothing at row 2 to 14.85 at row 29.
            double dx = x + 0.5 - n / 2.0, dy = y + 0.5 - n / 2.0;
            bool in = id == 32515 ? (y >= 2 && y < 30 && std::abs(dx) <= (y - 2) * 0.55)
                                  : dx * dx + dy * dy <= 14.5 * 14.5;
            if (in) set(x, y, fill);
        }
    }
    auto bar = [&](int x0, int y0, int x1, int y1) {
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x)
                set(x, y, sign);
        }
    };
    switch (id) {
        case 32516:
            bar(14, 7, 18, 11);
            bar(14, 13, 18, 25);
            break;  // i
        case 32515:
            bar(14, 10, 18, 22);
            bar(14, 24, 18, 28);
            break;   // !
        case 32514:  // ?
            bar(11, 7, 21, 10);
            bar(18, 10, 21, 15);
            bar(14, 15, 21, 18);
            bar(14, 18, 17, 21);
            bar(14, 23, 17, 26);
            break;
        case 32513:  // x
            // Two-by-two squares step along both diagonals, one pixel per turn, and overlap into
            // two solid strokes.
            for (int k = 0; k < 14; ++k) {
                bar(9 + k, 9 + k, 11 + k, 11 + k);
                bar(21 - k, 9 + k, 23 - k, 11 + k);
            }
            break;
        default:
            bar(8, 10, 24, 22);
            break;
    }
    return img;
}

// Guards g_system, which keeps the shared handles given out by SystemIcon.
std::mutex g_systemLock;
std::map<int, HICON> g_system;

// Returns the same handle for repeated requests, creating it on the first. The lock is held from
// the lookup to the insertion, so two threads cannot both create an icon for one key.
HICON SystemIcon(int id, bool cursor) {
    std::lock_guard<std::mutex> g(g_systemLock);
    // Icons and cursors share numbers such as 32512, so cursors are stored under the negated id to
    // keep them apart.
    int key = cursor ? -id : id;
    auto it = g_system.find(key);
    if (it != g_system.end()) return it->second;
    IconImage img;
    if (cursor) {
        // A system cursor has no picture: with colour 0 and a mask of all ones, drawing it leaves
        // the target unchanged. The id is kept in systemId.
        img.color.Allocate(32, 32, 0);
        img.mask.Allocate(32, 32, 0xFFFFFF);
    } else {
        img = SystemIconImage(id);
    }
    HICON h = NewIcon(std::move(img), cursor, id);
    // The stock mark makes DestroyIcon leave the object registered. Without it one caller's
    // destroy would leave a dead handle in g_system for the next.
    if (Icon* ic = GetIcon(h)) ic->stock = true;
    g_system[key] = h;
    return h;
}

// The accepted numbers have gaps: 32516 and 32647, for example, are refused, and LoadCursorA then
// returns null.
bool IsSystemCursorId(ULONG_PTR id) {
    switch (id) {
        case 32512:
        case 32513:
        case 32514:
        case 32515:
        case 32644:
        case 32645:
        case 32646:
        case 32648:
        case 32649:
        case 32650:
            return true;
        default:
            return false;
    }
}

}  // namespace

// Builds the icon from the pixels of the two bitmaps, which stay registered and remain the
// caller's to delete. The colour bitmap sets the size; where the mask is smaller, the uncovered
// pixels stay transparent.
HICON CreateIconIndirect(const ICONINFO* info) {
    if (!info || !info->hbmMask) return nullptr;
    Bitmap* mask = GetBitmap(info->hbmMask);
    Bitmap* color = GetBitmap(info->hbmColor);
    if (!mask || !color) return nullptr;  // monochrome cursors are not used
    IconImage img;
    int w = color->surface.width, h = color->surface.height;
    img.color.Allocate(w, h);
    img.mask.Allocate(w, h, 0xFFFFFF);
    std::uint32_t alpha = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            std::uint32_t v = color->surface.Row(y)[x];
            img.color.Row(y)[x] = v;
            alpha |= v >> 24;
            if (y < mask->surface.height && x < mask->surface.width) {
                img.mask.Row(y)[x] = mask->surface.Row(y)[x] & 0xFFFFFF ? 0xFFFFFF : 0;
            }
        }
    }
    // A nonzero top byte counts as alpha only in a DIB; in another bitmap it is ignored and the
    // mask decides. GetIconInfo returns its colour bitmap as a DIB, so an alpha icon taken apart
    // there and rebuilt here keeps its alpha.
    img.hasAlpha = alpha != 0 && color->dib;
    HICON ic = NewIcon(std::move(img), !info->fIcon);
    if (Icon* p = GetIcon(ic); p && !info->fIcon) {
        p->hotX = static_cast<int>(info->xHotspot);
        p->hotY = static_cast<int>(info->yHotspot);
    }
    return ic;
}

// Each successful call registers two new bitmaps, which the caller has to delete. The mask is
// marked mono although its surface holds 32-bit pixels of 0 or 0xFFFFFF.
BOOL GetIconInfo(HICON icon, ICONINFO* out) {
    Icon* ic = GetIcon(icon);
    if (!ic || !out) return FALSE;
    out->fIcon = ic->cursor ? FALSE : TRUE;
    out->xHotspot = static_cast<DWORD>(ic->hotX);
    out->yHotspot = static_cast<DWORD>(ic->hotY);
    Surface c = ic->color, m = ic->mask;
    out->hbmColor = BitmapFrom(std::move(c), true);
    HBITMAP mask = BitmapFrom(std::move(m), false);
    if (Bitmap* b = GetBitmap(mask)) b->mono = true;
    out->hbmMask = mask;
    return TRUE;
}

BOOL DestroyIcon(HICON icon) {
    Icon* ic = GetIcon(icon);
    if (!ic) return FALSE;
    // For a shared system icon this reports success but does nothing, because g_system still holds
    // the handle.
    if (!ic->stock) Unregister(icon);
    return TRUE;
}

BOOL DestroyCursor(HCURSOR cursor) {
    return DestroyIcon(cursor);
}

HICON CopyIcon(HICON icon) {
    Icon* ic = GetIcon(icon);
    if (!ic) return nullptr;
    auto copy = std::make_unique<Icon>(*ic);
    // A copy of a system icon belongs to the caller, so it must not inherit the mark that stops
    // DestroyIcon from releasing it.
    copy->stock = false;
    return reinterpret_cast<HICON>(Register(std::move(copy)));
}

// Draws with the alpha channel if the icon has one, otherwise with its mask. A width or height of
// 0 or less means the icon's own size in that direction. The frame step, the brush and the flags
// are ignored.
BOOL DrawIconEx(HDC h, int x, int y, HICON icon, int w, int ht, UINT, HBRUSH, UINT) {
    Dc* dc = GetDc(h);
    Icon* ic = GetIcon(icon);
    if (!dc || !ic) return FALSE;
    Surface* s = TargetOf(*dc);
    if (!s) return FALSE;
    const Surface* color = &ic->color;
    const Surface* mask = &ic->mask;
    Surface sc, sm;
    // Scaled copies are made only if the size differs; otherwise the pointers stay on the icon's
    // own surfaces. Colour and mask are scaled to the same size because the loops below index both
    // with the same coordinates.
    if ((w > 0 && w != ic->color.width) || (ht > 0 && ht != ic->color.height)) {
        sc = Scaled(ic->color, w > 0 ? w : ic->color.width, ht > 0 ? ht : ic->color.height);
        sm = Scaled(ic->mask, sc.width, sc.height);
        color = &sc;
        mask = &sm;
    }
    for (const RECT& c : ClipRects(*dc, RECT{x, y, x + color->width, y + color->height})) {
        for (int yy = c.top; yy < c.bottom; ++yy) {
            std::uint32_t* d = s->Row(yy);
            const std::uint32_t* cr = color->Row(yy - y);
            const std::uint32_t* mr = mask->Row(yy - y);
            for (int xx = c.left; xx < c.right; ++xx) {
                std::uint32_t v = cr[xx - x];
                if (ic->hasAlpha) {
                    std::uint32_t a = v >> 24, o = d[xx];
                    std::uint32_t out = 0;
                    for (int sh = 0; sh <= 16; sh += 8) {
                        std::uint32_t cs = (v >> sh) & 0xFF, cd = (o >> sh) & 0xFF;
                        // The colour is not premultiplied, so it is weighted by alpha here; 127
                        // makes the division round to nearest. White at alpha 128 over black gives
                        // (255 * 128 + 127) / 255 = 128.
                        out |= ((cs * a + cd * (255 - a) + 127) / 255) << sh;
                    }
                    d[xx] = out;
                } else {
                    // The mask is ANDed and the colour XORed. Mask 0 replaces the pixel with the
                    // colour; a mask of all ones with colour 0 keeps the pixel, and with a white
                    // colour inverts it.
                    d[xx] = ((d[xx] & mr[xx - x]) ^ v) & 0xFFFFFF;
                }
            }
        }
        Touch(*dc, c);
    }
    return TRUE;
}

BOOL DrawIcon(HDC dc, int x, int y, HICON icon) {
    return DrawIconEx(dc, x, y, icon, 0, 0, 0, nullptr, DI_NORMAL);
}

BOOL DrawStateA(HDC h, HBRUSH, void*, LPARAM data, WPARAM, int x, int y, int w, int ht,
                UINT flags) {
    Dc* dc = GetDc(h);
    if (!dc) return FALSE;
    UINT type = flags & 0xF;
    if (type != DST_ICON) return FALSE;  // the program draws icons only
    auto icon = reinterpret_cast<HICON>(data);
    Icon* ic = GetIcon(icon);
    if (!ic) return FALSE;
    // The enabled icon takes the normal path, and w and ht apply only there: the embossed form
    // below is drawn at the icon's own size.
    if (!(flags & DSS_DISABLED)) return DrawIconEx(h, x, y, icon, w, ht, 0, nullptr, DI_NORMAL);
    // Disabled: the icon's darker pixels as an embossed shape, a light copy one pixel lower
    // right under a shadow-coloured one.
    auto shape = [&](int px, int py) {
        std::uint32_t v = ic->color.Row(py)[px];
        bool drawn = ic->hasAlpha ? (v >> 24) >= 128 : ic->mask.Row(py)[px] == 0;
        int lum = (((v >> 16) & 0xFF) * 30 + ((v >> 8) & 0xFF) * 59 + (v & 0xFF) * 11) / 100;
        return drawn && lum < 0xC0;
    };
    std::uint32_t light = PixelFor(*dc, GetSysColor(COLOR_BTNHIGHLIGHT));
    std::uint32_t dark = PixelFor(*dc, GetSysColor(COLOR_BTNSHADOW));
    // The light copy goes first, shifted by one pixel, so that the dark pass covers it where they
    // overlap and only a light edge remains.
    for (int pass = 0; pass < 2; ++pass) {
        int off = pass == 0 ? 1 : 0;
        for (int py = 0; py < ic->color.height; ++py) {
            for (int px = 0; px < ic->color.width; ++px) {
                if (shape(px, py)) {
                    FillPixels(*dc,
                               RECT{x + px + off, y + py + off, x + px + off + 1, y + py + off + 1},
                               pass == 0 ? light : dark);
                }
            }
        }
    }
    return TRUE;
}

// Without a module only the numbered system icons exist, and their handles are shared. With one,
// each call reads the icon resource again and registers a new icon, which the caller destroys. The
// picture nearest to 32x32 is used at its stored size.
HICON LoadIconA(HINSTANCE module, LPCSTR name) {
    if (!module) {
        if (!IS_INTRESOURCE(name)) return nullptr;
        auto id = static_cast<int>(reinterpret_cast<ULONG_PTR>(name));
        if (id < 32512 || id > 32517) return nullptr;
        // 32517 has no drawing of its own and shares the icon, and the handle, of 32512.
        return SystemIcon(id == 32517 ? 32512 : id, false);
    }
    std::vector<std::uint8_t> data;
    if (!tavo::res::ReadResourceFile("icon", name, data)) return nullptr;
    IconImage img;
    if (!DecodeIco(data.data(), data.size(), 32, 32, img)) return nullptr;
    return NewIcon(std::move(img), false);
}

HCURSOR LoadCursorA(HINSTANCE module, LPCSTR name) {
    if (module || !IS_INTRESOURCE(name)) return nullptr;  // the program has no cursor files
    auto id = reinterpret_cast<ULONG_PTR>(name);
    if (!IsSystemCursorId(id)) return nullptr;
    return SystemIcon(static_cast<int>(id), true);
}

// The module is ignored and the resource is found by name alone. The result is a plain bitmap, not
// a DIB section, and the alpha flag is dropped.
HBITMAP LoadBitmapA(HINSTANCE, LPCSTR name) {
    std::vector<std::uint8_t> data;
    if (!tavo::res::ReadResourceFile("bitmap", name, data)) return nullptr;
    Surface s;
    bool alpha = false;
    if (!DecodeBmp(data.data(), data.size(), s, alpha)) return nullptr;
    return BitmapFrom(std::move(s), false);
}

// The source is chosen in order: a file if the flag asks for one, then a system icon or cursor for
// a numbered name without a module, then a resource. System pictures are returned as they are,
// shared, with cx, cy and flags unused; the other paths register a new object on each call.
HANDLE LoadImageA(HINSTANCE module, LPCSTR name, UINT type, int cx, int cy, UINT flags) {
    std::vector<std::uint8_t> data;
    if (flags & LR_LOADFROMFILE) {
        // A numbered name is a small integer in a pointer, not text, so it is refused before
        // anything reads it as a path.
        if (!name || IS_INTRESOURCE(name) || !ReadProgramFile(name, data)) return nullptr;
    } else if (!module && IS_INTRESOURCE(name)) {
        if (type == IMAGE_ICON) return LoadIconA(nullptr, name);
        if (type == IMAGE_CURSOR) return LoadCursorA(nullptr, name);
        return nullptr;
    } else if (!tavo::res::ReadResourceFile(type == IMAGE_BITMAP ? "bitmap" : "icon", name, data)) {
        return nullptr;
    }
    if (type == IMAGE_BITMAP) {
        Surface s;
        bool alpha = false;
        if (!DecodeBmp(data.data(), data.size(), s, alpha)) return nullptr;
        // A size of 0 keeps the stored one in that direction alone: a 100x50 bitmap asked for with
        // cx 200 and cy 0 becomes 200x50.
        if ((cx > 0 && cx != s.width) || (cy > 0 && cy != s.height)) {
            s = Scaled(s, cx > 0 ? cx : s.width, cy > 0 ? cy : s.height);
        }
        return BitmapFrom(std::move(s), (flags & LR_CREATEDIBSECTION) != 0);
    }
    if (type == IMAGE_ICON || type == IMAGE_CURSOR) {
        int w = cx, h = cy;
        // With the default-size flag, one zero is enough to make both sides 32. Without it zeros
        // stay, so w = 0 lets DecodeIco choose by its own measure and the scaling below is
        // skipped.
        if ((w == 0 || h == 0) && (flags & LR_DEFAULTSIZE)) w = h = 32;
        IconImage img;
        if (!DecodeIco(data.data(), data.size(), w, h, img)) return nullptr;
        // DecodeIco returns the closest stored picture, not an exact fit. Colour and mask are
        // scaled together so that they keep matching pixel for pixel.
        if (w > 0 && h > 0 && (img.color.width != w || img.color.height != h)) {
            img.color = Scaled(img.color, w, h);
            img.mask = Scaled(img.mask, w, h);
        }
        return NewIcon(std::move(img), type == IMAGE_CURSOR);
    }
    return nullptr;
}
