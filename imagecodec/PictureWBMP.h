// Wireless bitmaps of type 0: one bit a pixel, black and white.
#pragma once

#include "imagecodec/Picture.h"

class CPictureWBMP : public CPicture {
public:
    explicit CPictureWBMP(DWORD imagetype = PICTURE_FORMAT_WBMP) : CPicture(imagetype) {}
    bool Decode(CPicFile* stream);

private:
    struct WbmpHeader {
        DWORD type;
        BYTE fixHeader;
        DWORD width;
        DWORD height;
    };
    static bool ReadOctet(CPicFile* stream, DWORD* value);
};
