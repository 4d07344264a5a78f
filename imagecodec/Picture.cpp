// The picture object: construction, Create, destruction, copies, moves, frames and the plain
// accessors.
#include "imagecodec/Picture.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Read and written with relaxed ordering: it is a lone number, and no other data is published
// through it.
std::atomic<DWORD> g_memoryLimit{PICTURE_MAX_MEMORY};

// Stores 1 in two bytes and looks at the one with the lowest address, which holds the 1 on a
// little-endian host.
bool HostIsLittleEndian() {
    const WORD probe = 1;
    BYTE first;
    std::memcpy(&first, &probe, 1);
    return first == 1;
}

constexpr double kPelsPerInch = 39.37007874015748;  // per metre, that is

// What a picture without a resolution of its own (or with a nonsense one) takes.
constexpr LONG kDefaultDpi = 96;
// The largest resolution whose pels per metre a bitmap header's LONG can hold.
constexpr LONG kMaxDpi = static_cast<LONG>(0x7FFFFFFF / kPelsPerInch);

// Only for a resolution within 1..kMaxDpi, whose result fits.
LONG PelsPerMeter(LONG dpi) {
    // Adding 0.5 before floor rounds to the nearest: 96 dpi is 3779.53 and becomes 3780.
    return static_cast<LONG>(std::floor(dpi * kPelsPerInch + 0.5));
}

// Frees an array made with new[] and the pictures in it. Null entries are harmless to delete.
void DeletePictures(CPicture** list, LONG count) {
    if (!list) return;
    for (LONG i = 0; i < count; i++)
        delete list[i];
    delete[] list;
}

}  // namespace

DWORD CPicture::GetMemoryLimit() {
    return g_memoryLimit.load(std::memory_order_relaxed);
}

void CPicture::SetMemoryLimit(DWORD bytes) {
    g_memoryLimit.store(bytes, std::memory_order_relaxed);
}

// Must run first in every constructor. It overwrites the pointers without freeing them, and the
// calls that follow test dib and ghostOf, which would otherwise be indeterminate.
void CPicture::Startup(DWORD imagetype) {
    dib = nullptr;
    std::memset(&head, 0, sizeof(head));
    std::memset(&info, 0, sizeof(info));
    selection = nullptr;
    alpha = nullptr;
    layers = nullptr;
    frames = nullptr;
    info.type = imagetype;
    info.jpegQuality = 90.0f;
    info.alphaMax = 255;
    // 0 is a valid palette index, so "none" has to be negative.
    info.transIndex = -1;
    info.enabled = true;
    // These come after dib is cleared and head zeroed, because the setters write to head and, if
    // dib is set, to the block too.
    SetXDPI(kDefaultDpi);
    SetYDPI(kDefaultDpi);
    info.littleEndianHost = HostIsLittleEndian();
}

CPicture::CPicture(DWORD imagetype) {
    Startup(imagetype);
}

CPicture::CPicture(DWORD width, DWORD height, DWORD bpp, DWORD imagetype) {
    Startup(imagetype);
    // A failure shows only as a null dib, so callers test IsValid.
    Create(width, height, bpp, imagetype);
}

CPicture::CPicture(const CPicture& src, bool copypixels, bool copyselection, bool copyalpha) {
    Startup(src.info.type);
    Copy(src, copypixels, copyselection, copyalpha);
}

CPicture::CPicture(BYTE* buffer, DWORD size, DWORD imagetype) {
    Startup(imagetype);
    Decode(buffer, size, imagetype);
}

// For a ghost both calls return at once, so the buffers it shares stay with the picture that owns
// them.
CPicture::~CPicture() {
    DestroyFrames();
    Destroy();
}

bool CPicture::Fail(const char* text) {
    if (text && *text) {
        std::strncpy(info.lastError, text, sizeof(info.lastError) - 1);
        // strncpy adds no terminator when the text fills the space, so the last byte is set by
        // hand.
        info.lastError[sizeof(info.lastError) - 1] = 0;
    }
    return false;
}

void* CPicture::Create(DWORD width, DWORD height, DWORD bpp, DWORD imagetype) {
    return CreateBlock(width, height, bpp, imagetype, true);
}

void* CPicture::CreateForFullRows(DWORD width, DWORD height, DWORD bpp, DWORD imagetype) {
    return CreateBlock(width, height, bpp, imagetype, false);
}

// Builds one block holding the header, the palette and the pixels, in that order. The old picture
// is released first, so it is gone even if the new size is refused. A ghost is left untouched and
// gets null.
void* CPicture::CreateBlock(DWORD width, DWORD height, DWORD bpp, DWORD imagetype,
                            bool zeroPixels) {
    if (!Destroy()) return nullptr;
    if (width == 0 || height == 0) {
        Fail("CPicture::Create : width and height must be greater than zero");
        return nullptr;
    }
    // Rounds the depth up to a supported one: 2 becomes 4 and 5 becomes 8. Anything above 8
    // becomes 24, including 32.
    if (bpp <= 1) {
        bpp = 1;
    } else if (bpp <= 4) {
        bpp = 4;
    } else if (bpp <= 8) {
        bpp = 8;
    } else {
        bpp = 24;
    }
    // The padded size is computed in 64 bits before anything is allocated, so that no size
    // field can wrap; sizes that a signed 32-bit width or height cannot hold are refused too.
    const std::uint64_t rowBytes = ((static_cast<std::uint64_t>(width) * bpp + 31) >> 5) << 2;
    const std::uint64_t imageBytes = rowBytes * height;
    if (imageBytes > GetMemoryLimit() || width > 0x7FFFFFFFu || height > 0x7FFFFFFFu) {
        Fail("PICTURE_MAX_MEMORY exceeded");
        return nullptr;
    }

    // The palette length must be set before the allocation, because GetSize and GetBits both count
    // 4 bytes per entry.
    switch (bpp) {
        case 1:
            head.biClrUsed = 2;
            break;
        case 4:
            head.biClrUsed = 16;
            break;
        case 8:
            head.biClrUsed = 256;
            break;
        default:
            head.biClrUsed = 0;
            break;
    }
    info.rowBytes = static_cast<DWORD>(rowBytes);
    info.type = imagetype;
    head.biSize = sizeof(BITMAPINFOHEADER);
    head.biWidth = static_cast<LONG>(width);
    head.biHeight = static_cast<LONG>(height);
    head.biPlanes = 1;
    head.biBitCount = static_cast<WORD>(bpp);
    head.biCompression = BI_RGB;
    head.biSizeImage = static_cast<DWORD>(imageBytes);

    // The whole block is zeroed: pixels that a short file does not supply read as 0. A decoder
    // that writes every row's pixels itself saves the pass over the pixels.
    dib = zeroPixels ? std::calloc(1, GetSize()) : std::malloc(GetSize());
    if (!dib) {
        Fail("CPicture::Create can't allocate memory");
        return nullptr;
    }
    // Clears the header and palette, which is all that precedes the pixels.
    if (!zeroPixels) std::memset(dib, 0, GetSize() - head.biSizeImage);
    // The header goes in before GetBits is called, since GetBits reads biSize from the block
    // itself.
    std::memcpy(dib, &head, sizeof(head));
    info.pixels = GetBits();
    if (!zeroPixels) {
        // Bytes of a row that carry pixels, without the padding. A 1-bit row 10 pixels wide uses 2
        // of its 4 bytes, so 2 are cleared here.
        const std::uint64_t used = (static_cast<std::uint64_t>(width) * bpp + 7) / 8;
        for (DWORD y = 0; y < height && used < rowBytes; ++y)
            std::memset(info.pixels + y * rowBytes + used, 0, static_cast<size_t>(rowBytes - used));
    }
    return dib;
}

// Releases the pixels, planes and layers but keeps the frames, head and the rest of info. This
// lets Create replace the pixels of a picture that holds frames.
bool CPicture::Destroy() {
    if (IsGhost()) return false;
    DeletePictures(layers, info.layerCount);
    layers = nullptr;
    info.layerCount = 0;
    std::free(selection);
    selection = nullptr;
    std::free(alpha);
    alpha = nullptr;
    std::free(dib);
    dib = nullptr;
    info.pixels = nullptr;
    return true;
}

bool CPicture::DestroyFrames() {
    if (IsGhost()) return false;
    if (frames) {
        DeletePictures(frames, info.frameCount);
        frames = nullptr;
        info.frameCount = 0;
    }
    return true;
}

// Makes an independent copy, except that copying a ghost yields another ghost of it. The source's
// frames are not copied.
bool CPicture::Copy(const CPicture& src, bool copypixels, bool copyselection, bool copyalpha) {
    if (&src == this) return true;
    if (src.IsGhost()) return Ghost(&src);
    if (IsGhost()) return false;  // a ghost is read-only: its buffers belong to another

    const LONG ownFrameCount = info.frameCount;
    info = src.info;
    // Create does not set the resolution fields of head, so the source's values survive and reach
    // the new block with its header.
    head = src.head;
    info.pixels = nullptr;
    // The frame array is not touched, so its count stays with it.
    if (frames) info.frameCount = ownFrameCount;
    if (!Create(src.GetWidth(), src.GetHeight(), src.GetBpp(), src.info.type)) return false;

    if (copypixels && src.dib) {
        // Create has just built the same geometry from the source's size and depth, so one copy
        // covers header, palette and pixels.
        std::memcpy(dib, src.dib, GetSize());
    } else if (src.GetPalette()) {
        SetPalette(src.GetPalette(), 256);
    }
    // Both planes hold one byte per pixel, with no padding at the row ends.
    const std::size_t plane = static_cast<std::size_t>(GetWidth()) * GetHeight();
    if (copyselection && src.selection) {
        selection = static_cast<BYTE*>(std::malloc(plane));
        if (selection) std::memcpy(selection, src.selection, plane);
    }
    if (copyalpha && src.alpha) {
        alpha = static_cast<BYTE*>(std::malloc(plane));
        // If the allocation fails the copy simply lacks this plane, and the result is still true.
        if (alpha) std::memcpy(alpha, src.alpha, plane);
    }
    return true;
}

// Moves the buffers without copying pixels. The target's own buffers are freed first, and a ghost
// as target is refused.
bool CPicture::Transfer(CPicture& from, bool transferFrames) {
    if (&from == this) return true;
    if (!Destroy()) return false;
    // The counts are saved here because info is overwritten below on both sides.
    CPicture** ownFrames = frames;
    const LONG ownFrameCount = info.frameCount;
    const LONG fromFrameCount = from.info.frameCount;

    head = from.head;
    info = from.info;
    dib = from.dib;
    selection = from.selection;
    alpha = from.alpha;
    layers = from.layers;

    // Emptying the source keeps its destructor from freeing buffers that now belong to this
    // object.
    std::memset(&from.head, 0, sizeof(from.head));
    std::memset(&from.info, 0, sizeof(from.info));
    from.dib = nullptr;
    from.selection = nullptr;
    from.alpha = nullptr;
    from.layers = nullptr;

    if (transferFrames) {
        DeletePictures(ownFrames, ownFrameCount);
        frames = from.frames;
        from.frames = nullptr;
        info.frameCount = fromFrameCount;
    } else {
        // Each object keeps its own frame array with the count that goes with it.
        if (frames) info.frameCount = ownFrameCount;
        if (from.frames) from.info.frameCount = fromFrameCount;
    }
    return true;
}

// Turns this object into a view that shares all the buffers, so the source must outlive it. The
// pointers are a snapshot: if the source later recreates its block, the view still holds the old
// addresses.
bool CPicture::Ghost(const CPicture* from) {
    if (!from || from == this) return false;
    if (!IsGhost()) {
        DestroyFrames();
        Destroy();
    }
    head = from->head;
    info = from->info;
    dib = from->dib;
    selection = from->selection;
    alpha = from->alpha;
    layers = from->layers;
    frames = from->frames;
    // Set after info is copied, which would overwrite it. From here on Destroy and DestroyFrames
    // refuse to free anything.
    info.ghostOf = const_cast<CPicture*>(from);
    return true;
}

void CPicture::CopyInfo(const CPicture& src) {
    // With a block present this does nothing, because info holds the row size and pixel pointer
    // that describe that block.
    if (!dib) info = src.info;
}

// Fills the padding along with the pixels. At 8 bits value is a palette index; at 24 bits it goes
// into every colour byte, giving a grey.
void CPicture::Clear(BYTE value) {
    if (!dib) return;
    if (head.biBitCount == 1) {
        // One byte holds eight pixels, so any non-zero value must set all eight bits.
        if (value) value = 255;
    } else if (head.biBitCount == 4) {
        // Multiplying by 17 repeats the low four bits in both halves of the byte: 5 becomes 85,
        // which is 0x55.
        value = static_cast<BYTE>((value & 15) * 17);
    }
    std::memset(info.pixels, value, head.biSizeImage);
}

// A negative n selects the last frame. The frame still belongs to this picture, so the caller must
// not delete it.
CPicture* CPicture::GetFrame(long n) const {
    if (!frames || info.frameCount <= 0) return nullptr;
    if (n >= info.frameCount) return nullptr;
    if (n < 0) n = info.frameCount - 1;
    return frames[n];
}

// Maps the sparse format numbers to slots 1 to 10 of codecOptions; JP2, for example, is format 11
// and slot 9. Slot 0 stands for types without an entry here, such as PCX.
DWORD CPicture::CodecIndex(DWORD type) {
    switch (type) {
        case PICTURE_FORMAT_BMP:
            return 1;
        case PICTURE_FORMAT_GIF:
            return 2;
        case PICTURE_FORMAT_JPG:
            return 3;
        case PICTURE_FORMAT_PNG:
            return 4;
        case PICTURE_FORMAT_ICO:
            return 5;
        case PICTURE_FORMAT_TIF:
            return 6;
        case PICTURE_FORMAT_TGA:
            return 7;
        case PICTURE_FORMAT_WBMP:
            return 8;
        case PICTURE_FORMAT_JP2:
            return 9;
        case PICTURE_FORMAT_JPC:
            return 10;
        default:
            return 0;
    }
}

bool CPicture::SetType(DWORD type) {
    if (type != PICTURE_FORMAT_UNKNOWN && CodecIndex(type) != 0) {
        info.type = type;
        return true;
    }
    // A refused type does not keep the previous one: it resets the picture to unknown.
    info.type = 0;
    return false;
}

// The pixels follow the header and palette, so for an 8-bit picture they start at 40 + 4 * 256 =
// 1064.
BYTE* CPicture::GetBits(DWORD row) const {
    if (!dib) return nullptr;
    const DWORD stored = static_cast<const BITMAPINFOHEADER*>(dib)->biSize;
    BYTE* bits = static_cast<BYTE*>(dib) + stored + 4 * head.biClrUsed;
    if (row == 0) return bits;
    if (row >= static_cast<DWORD>(head.biHeight)) return nullptr;
    return bits + static_cast<std::size_t>(row) * info.rowBytes;
}

// Computed from head alone, so it gives the block's size even before the block is allocated.
DWORD CPicture::GetSize() const {
    return head.biSize + head.biSizeImage + 4 * head.biClrUsed;
}

bool CPicture::IsInside(long x, long y) const {
    return y >= 0 && y < head.biHeight && x >= 0 && x < head.biWidth;
}

LONG CPicture::DpiFromDouble(double dpi) {
    // Written so that NaN fails the test too.
    if (!(dpi >= 1 && dpi < kMaxDpi + 1.0)) return 0;
    return static_cast<LONG>(dpi);
}

// Keeps three places in step: info, head and, when a block exists, the header stored inside it.
void CPicture::SetXDPI(LONG dpi) {
    if (dpi <= 0 || dpi > kMaxDpi) dpi = kDefaultDpi;
    info.dpiX = dpi;
    head.biXPelsPerMeter = PelsPerMeter(dpi);
    if (dib) static_cast<BITMAPINFOHEADER*>(dib)->biXPelsPerMeter = head.biXPelsPerMeter;
}

void CPicture::SetYDPI(LONG dpi) {
    if (dpi <= 0 || dpi > kMaxDpi) dpi = kDefaultDpi;
    info.dpiY = dpi;
    head.biYPelsPerMeter = PelsPerMeter(dpi);
    if (dib) static_cast<BITMAPINFOHEADER*>(dib)->biYPelsPerMeter = head.biYPelsPerMeter;
}

// A type without a slot, including the default 0, falls back to this picture's own type. If that
// has none either, slot 0 is used.
DWORD CPicture::GetCodecOption(DWORD type) const {
    DWORD index = CodecIndex(type);
    if (index == 0) index = CodecIndex(info.type);
    return info.codecOptions[index];
}

// Chooses the slot as GetCodecOption does, so a value set with some type is read back with the
// same type.
bool CPicture::SetCodecOption(DWORD opt, DWORD type) {
    DWORD index = CodecIndex(type);
    if (index == 0) index = CodecIndex(info.type);
    info.codecOptions[index] = opt;
    return true;
}

BYTE CPicture::GetJpegQuality() const {
    // The cast truncates, so adding 0.5 rounds to the nearest: 89.6 gives 90.
    return static_cast<BYTE>(info.jpegQuality + 0.5f);
}

// Swapping is its own inverse, so the same call also converts from host order to little-endian.
WORD CPicture::FromLittleEndian16(WORD v) {
    if (HostIsLittleEndian()) return v;
    return static_cast<WORD>((v >> 8) | (v << 8));
}

DWORD CPicture::FromLittleEndian32(DWORD v) {
    if (HostIsLittleEndian()) return v;
    // Moves each byte to its mirrored place: 0x12345678 becomes 0x78563412.
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

// Converts in place, so it must run once per header: on a big-endian host a second call would undo
// the first. The signed fields pass through DWORD so that the shifts work on unsigned values.
void CPicture::HeaderFromLittleEndian(BITMAPINFOHEADER* h) {
    h->biSize = FromLittleEndian32(h->biSize);
    h->biWidth = static_cast<LONG>(FromLittleEndian32(static_cast<DWORD>(h->biWidth)));
    h->biHeight = static_cast<LONG>(FromLittleEndian32(static_cast<DWORD>(h->biHeight)));
    h->biPlanes = FromLittleEndian16(h->biPlanes);
    h->biBitCount = FromLittleEndian16(h->biBitCount);
    h->biCompression = FromLittleEndian32(h->biCompression);
    h->biSizeImage = FromLittleEndian32(h->biSizeImage);
    h->biXPelsPerMeter =
        static_cast<LONG>(FromLittleEndian32(static_cast<DWORD>(h->biXPelsPerMeter)));
    h->biYPelsPerMeter =
        static_cast<LONG>(FromLittleEndian32(static_cast<DWORD>(h->biYPelsPerMeter)));
    h->biClrUsed = FromLittleEndian32(h->biClrUsed);
    h->biClrImportant = FromLittleEndian32(h->biClrImportant);
}
