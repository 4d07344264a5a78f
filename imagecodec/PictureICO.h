// One icon of a Windows icon or cursor file; its AND mask becomes transparency.
#pragma once

#include "imagecodec/Picture.h"

class CPictureICO : public CPicture {
public:
    explicit CPictureICO(DWORD imagetype = PICTURE_FORMAT_ICO) : CPicture(imagetype) {}
    bool Decode(CPicFile* stream);

private:
    struct IconDirEntry {
        BYTE width;
        BYTE height;
        BYTE colorCount;
        BYTE reserved;
        WORD planes;
        WORD bitCount;
        DWORD bytesInRes;
        DWORD imageOffset;
    };
    bool DecodePng(CPicFile* stream, LONG count);
};
