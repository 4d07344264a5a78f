// PNG pictures through libpng.
#pragma once

#include "imagecodec/Picture.h"

class CPicturePNG : public CPicture {
public:
    explicit CPicturePNG(DWORD imagetype = PICTURE_FORMAT_PNG) : CPicture(imagetype) {}
    bool Decode(CPicFile* stream);

private:
    // The row must have room for head.biWidth pixels at 4 bits each.
    void Expand2BitTo4Bit(BYTE* row);
};
