// Windows and OS/2 bitmaps and bare DIBs.
#pragma once

#include "imagecodec/Picture.h"

class CPictureBMP : public CPicture {
public:
    explicit CPictureBMP(DWORD imagetype = PICTURE_FORMAT_BMP) : CPicture(imagetype) {}
    bool Decode(CPicFile* stream);

    // Reads an info, core, OS/2 or larger header and completes its image size and colour count.
    static bool ReadBitmapInfo(CPicFile* stream, BITMAPINFOHEADER* header);

private:
    void DecodeRle8(CPicFile* stream);
    void DecodeRle4(CPicFile* stream);
};
