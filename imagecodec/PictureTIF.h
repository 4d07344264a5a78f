// One page of a TIFF file through libtiff.
#pragma once

#include "imagecodec/Picture.h"

struct tiff;

class CPictureTIF : public CPicture {
public:
    explicit CPictureTIF(DWORD imagetype = PICTURE_FORMAT_TIF);
    ~CPictureTIF() override;
    bool Decode(CPicFile* stream);

    // libtiff over one of our streams; the stream stays the caller's.
    static tiff* OpenTiffStream(CPicFile* stream, const char* mode);

    // CIE L*a*b* (L 0..255, a and b signed) to sRGB.
    static RGBQUAD LabToRgb(BYTE l, signed char a, signed char b);

private:
    bool DecodeColourFast(tiff* m, DWORD width, DWORD height);
    static void CopyTiffTile(BYTE* dst, const BYTE* src, DWORD rows, DWORD columns, DWORD dstSkew,
                             DWORD srcSkew);
    static void MoveTiffBits(BYTE* dst, const BYTE* src, DWORD count, int bpp);
    static void MoveTiffPaletteBits(BYTE* dst, const BYTE* src, DWORD count, int bpp,
                                    const RGBQUAD* palette);

    tiff* m_tif;
    bool m_multipage;
    int m_pages;
};
