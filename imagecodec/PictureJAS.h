// JPEG-2000 pictures (JP2 files and raw code streams) through OpenJPEG.
#pragma once

#include "imagecodec/Picture.h"

class CPictureJAS : public CPicture {
public:
    explicit CPictureJAS(DWORD imagetype = PICTURE_FORMAT_UNKNOWN) : CPicture(imagetype) {}
    // imagetype is not consulted: the type comes from the data (JP2 11, code stream 12).
    bool Decode(CPicFile* stream, DWORD imagetype);
};
