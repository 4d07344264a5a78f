// Truevision TGA pictures, raw or run-length encoded.
#pragma once

#include "imagecodec/Picture.h"

class CPictureTGA : public CPicture {
public:
    explicit CPictureTGA(DWORD imagetype = PICTURE_FORMAT_TGA) : CPicture(imagetype) {}
    bool Decode(CPicFile* stream);

private:
    // Filled field by field from the raw bytes, so padding in this struct does not matter.
    struct TgaHeader {
        BYTE idLength;
        BYTE colorMapType;
        BYTE imageType;
        WORD colorMapFirst;
        WORD colorMapLength;
        BYTE colorMapEntrySize;
        WORD xOrigin;
        WORD yOrigin;
        WORD width;
        WORD height;
        BYTE pixelDepth;
        // 0x20 means the top row comes first, 0x10 that rows run from right to left.
        BYTE descriptor;
    };
    void ExpandRawLine(BYTE* dest, const TgaHeader& h, CPicFile* stream, long count, long y,
                       long x0);
    // Answers the leftover to pass in for the next row; the first row gets 255.
    BYTE ExpandRleLine(BYTE* dest, const TgaHeader& h, CPicFile* stream, long width, long y,
                       BYTE leftover);
};
