// CPicture: a decoded picture held as a Windows device-independent bitmap (DIB), with its
// decoding state, an optional alpha plane, an optional selection plane and, for GIF files
// decoded with every frame kept, an array of frame pictures.
//
// Rows are counted from the bottom: row 0 is the bottom row of the picture and every (x, y)
// of this class has y growing upwards. Callers that think top-down use y = height - 1 - row.
// Failures return false or null and leave a text in GetLastError(); nothing throws.
#pragma once

#include <cstddef>
#include <cstdint>

#include "imagecodec/PicFile.h"
#include "imagecodec/PicTypes.h"

enum ImageFormat : DWORD {
    PICTURE_FORMAT_UNKNOWN = 0,
    PICTURE_FORMAT_BMP = 1,
    PICTURE_FORMAT_GIF = 2,
    PICTURE_FORMAT_JPG = 3,
    PICTURE_FORMAT_PNG = 4,
    PICTURE_FORMAT_ICO = 5,
    PICTURE_FORMAT_TIF = 6,
    PICTURE_FORMAT_TGA = 7,
    PICTURE_FORMAT_PCX = 8,
    PICTURE_FORMAT_WBMP = 9,
    PICTURE_FORMAT_WMF = 10,
    PICTURE_FORMAT_JP2 = 11,
    PICTURE_FORMAT_JPC = 12,
    PICTURE_FORMAT_MNG = 17,
};

// The largest pixel area Create accepts, in bytes.
constexpr DWORD PICTURE_MAX_MEMORY = 1u << 28;

// A palette colour as red, green, blue bytes (the order PNG and GIF files store).
struct PictureRgb {
    BYTE r;
    BYTE g;
    BYTE b;
};

struct PictureRect {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};

class CPicture;

struct ImageInfo {
    DWORD rowBytes;       // bytes of one pixel row, padded to 4
    BYTE* pixels;         // first pixel byte inside the DIB
    CPicture* ghostOf;    // set: this object is a read-only view of that picture
    CPicture* parent;     // parent of a layer (never set here)
    DWORD type;           // ImageFormat
    char lastError[256];  // text of the last failure
    LONG progress;        // percentage reported by the quarter turns
    LONG escape;          // -1: dimensions only; other non-zero: cancel
    LONG transIndex;      // transparent palette index, -1 none
    RGBQUAD transColor;   // transparent colour of a true-colour picture
    float jpegQuality;    // 0..100
    BYTE jpegScale;       // JPEG scale denominator, 0 full size
    LONG frameIndex;      // frame, page or component to decode
    LONG frameCount;      // frames, pages or components found
    DWORD frameDelay;     // delay of the current frame, 1/100 s
    LONG dpiX;
    LONG dpiY;
    PictureRect selectionBox;
    BYTE alphaMax;
    bool paletteAlpha;  // the palette's reserved bytes are alpha values
    bool enabled;
    LONG offsetX;
    LONG offsetY;
    DWORD codecOptions[11];  // per-format option words
    RGBQUAD cacheColor;      // nearest-index cache
    BYTE cacheIndex;
    bool cacheValid;
    LONG layerCount;
    DWORD flags;
    BYTE disposal;   // disposal method of the last GIF graphic control
    bool allFrames;  // keep every GIF frame while decoding
    bool littleEndianHost;
};

class CPicture {
public:
    explicit CPicture(DWORD imagetype = 0);
    CPicture(DWORD width, DWORD height, DWORD bpp, DWORD imagetype);
    CPicture(const CPicture& src, bool copypixels = true, bool copyselection = true,
             bool copyalpha = true);
    // Decodes the buffer (not copied, not kept) as the given type; test IsValid afterwards.
    CPicture(BYTE* buffer, DWORD size, DWORD imagetype);
    CPicture& operator=(const CPicture&) = delete;
    virtual ~CPicture();

    // ---- object, creation and moves ----
    void* Create(DWORD width, DWORD height, DWORD bpp, DWORD imagetype);
    bool Destroy();
    bool DestroyFrames();
    bool Copy(const CPicture& src, bool copypixels = true, bool copyselection = true,
              bool copyalpha = true);
    bool Transfer(CPicture& from, bool transferFrames = true);
    bool Ghost(const CPicture* from);
    void CopyInfo(const CPicture& src);
    void Clear(BYTE value = 0);

    // The largest pixel area that Create accepts (PICTURE_MAX_MEMORY unless lowered), shared by
    // the whole process; the decoders bound their own buffers by it too.
    static DWORD GetMemoryLimit();
    static void SetMemoryLimit(DWORD bytes);

    // ---- frames ----
    LONG GetNumFrames() const { return info.frameCount; }
    void SetFrame(LONG n) { info.frameIndex = n; }
    DWORD GetFrameDelay() const { return info.frameDelay; }
    void SetRetrieveAllFrames(bool all) { info.allFrames = all; }
    void SetDisposalMethod(BYTE m) { info.disposal = m; }
    CPicture* GetFrame(long n) const;

    // ---- plain accessors ----
    DWORD GetWidth() const { return static_cast<DWORD>(head.biWidth); }
    DWORD GetHeight() const { return static_cast<DWORD>(head.biHeight); }
    DWORD GetBpp() const { return head.biBitCount; }
    DWORD GetRowBytes() const { return info.rowBytes; }
    DWORD GetType() const { return info.type; }
    bool SetType(DWORD type);
    void* GetDIB() const { return dib; }
    bool IsValid() const { return dib != nullptr; }
    BYTE* GetBits(DWORD row = 0) const;
    DWORD GetSize() const;
    bool IsInside(long x, long y) const;
    LONG GetXDPI() const { return info.dpiX; }
    LONG GetYDPI() const { return info.dpiY; }
    // Dots per inch. A resolution that is not positive, or too large for the bitmap header's
    // pels per metre (past 54,546,084), is unknown: such a picture takes 96, as one whose file
    // gives no resolution does.
    void SetXDPI(LONG dpi);
    void SetYDPI(LONG dpi);
    // A resolution a decoder computed from a file's value and unit, truncated towards zero; 0
    // (unknown) when it is not a number or out of the range above, instead of a conversion that
    // would be undefined.
    static LONG DpiFromDouble(double dpi);
    DWORD GetCodecOption(DWORD type = 0) const;
    bool SetCodecOption(DWORD opt, DWORD type = 0);
    BYTE GetJpegQuality() const;
    BYTE GetJpegScale() const { return info.jpegScale; }
    void SetEscape(LONG v) { info.escape = v; }
    const char* GetLastError() const { return info.lastError; }

    static WORD FromLittleEndian16(WORD v);
    static DWORD FromLittleEndian32(DWORD v);
    static void HeaderFromLittleEndian(BITMAPINFOHEADER* h);

    // ---- palette ----
    DWORD GetPaletteSize() const { return head.biClrUsed * 4; }
    RGBQUAD* GetPalette() const;
    RGBQUAD GetPaletteColor(BYTE idx) const;
    void SetPaletteColor(BYTE idx, BYTE r, BYTE g, BYTE b, BYTE alpha = 0);
    void SetPalette(DWORD n, const BYTE* r, const BYTE* g = nullptr, const BYTE* b = nullptr);
    void SetPalette(const PictureRgb* rgb, DWORD n = 256);
    void SetPalette(const RGBQUAD* pal, DWORD n = 256);
    void SetGrayPalette();
    bool IsGrayScale() const;
    void SetClrImportant(DWORD n);
    BYTE GetNearestIndex(RGBQUAD c);

    // ---- pixels ----
    BYTE GetPixelIndex(long x, long y) const;
    BYTE GetPixelIndexUnchecked(long x, long y) const;
    RGBQUAD GetPixelColor(long x, long y, bool bGetAlpha = true) const;
    RGBQUAD GetPixelColorUnchecked(long x, long y, bool bGetAlpha = true) const;
    void SetPixelIndex(long x, long y, BYTE i);
    void SetPixelIndexUnchecked(long x, long y, BYTE i);
    void SetPixelColor(long x, long y, RGBQUAD c, bool bSetAlpha = false);
    void SetPixelColorUnchecked(long x, long y, RGBQUAD c, bool bSetAlpha = false);
    BYTE* GetPixelPointerUnchecked(long x, long y) const;
    void SwapRedBlue(BYTE* buffer, DWORD length);
    void BitfieldsToRgb(const BYTE* src, DWORD redmask, DWORD greenmask, DWORD bluemask, BYTE bpp);

    // ---- transparency ----
    bool IsTransparent() const { return info.transIndex >= 0; }
    LONG GetTransIndex() const { return info.transIndex; }
    void SetTransIndex(long idx);
    RGBQUAD GetTransColor() const;
    void SetTransColor(RGBQUAD c);

    // ---- alpha plane (255 opaque) ----
    bool HasAlpha() const { return alpha != nullptr; }
    bool CreateAlpha();
    void DeleteAlpha();
    void InvertAlpha();
    void SetAlpha(long x, long y, BYTE level);
    BYTE GetAlpha(long x, long y) const;
    BYTE GetAlphaUnchecked(long x, long y) const;
    bool CopyAlpha(const CPicture& from);

    // ---- selection plane ----
    bool HasSelection() const { return selection != nullptr; }
    bool CreateSelection();
    void DeleteSelection();
    bool IsInSelection(long x, long y) const;
    void SetSelection(long x, long y, BYTE level);
    BYTE GetSelectionUnchecked(long x, long y) const;

    // ---- decoding ----
    bool Decode(BYTE* buffer, DWORD size, DWORD imagetype);
    bool Decode(CPicFile* stream, DWORD imagetype);

    // ---- transformations ----
    bool Flip(bool bFlipSelection = false, bool bFlipAlpha = true);
    bool Mirror(bool bMirrorSelection = false, bool bMirrorAlpha = true);
    bool RotateLeft(CPicture* destination = nullptr);
    bool RotateRight(CPicture* destination = nullptr);
    bool Negative();
    bool FlipAlpha();
    bool MirrorAlpha();
    bool FlipSelection();
    bool MirrorSelection();

protected:
    void Startup(DWORD imagetype);
    // Create for a decoder that writes the first 3 * width (24 bits) or width * bpp / 8 bytes of
    // every row itself: the pixels are not zeroed first, only the header, palette and the padding
    // at each row's end are.
    void* CreateForFullRows(DWORD width, DWORD height, DWORD bpp, DWORD imagetype);
    void* CreateBlock(DWORD width, DWORD height, DWORD bpp, DWORD imagetype, bool zeroPixels);
    // Copies a failure text into lastError (at most 255 characters); an empty text keeps the
    // one already stored. Always returns false.
    bool Fail(const char* text);
    bool IsGhost() const { return info.ghostOf != nullptr; }
    static DWORD CodecIndex(DWORD type);
    bool Rotate(CPicture* destination, bool left);
    template <class Format>
    bool TryDecoder(CPicFile* stream, DWORD ctorType, bool keepFailure, bool keepCount);

    void* dib;
    BITMAPINFOHEADER head;
    ImageInfo info;
    BYTE* selection;
    BYTE* alpha;
    CPicture** layers;
    CPicture** frames;
};
