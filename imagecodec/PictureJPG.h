// JPEG pictures through libjpeg, with the resolution taken from an EXIF block when present.
#pragma once

#include "imagecodec/ExifReader.h"
#include "imagecodec/Picture.h"

class CPictureJPG : public CPicture {
public:
    explicit CPictureJPG(DWORD imagetype = PICTURE_FORMAT_JPG);
    ~CPictureJPG() override;
    bool Decode(CPicFile* stream);

    // Codec option bits of the JPG option word.
    static constexpr DWORD kGreyScale = 0x80;
    static constexpr DWORD kQuantize = 0x100;
    static constexpr DWORD kDither = 0x200;
    static constexpr DWORD kNoTwoPass = 0x400;
    static constexpr DWORD kNoFancyUpsampling = 0x800;

    const ExifData& GetExifInfo() const { return m_exifinfo; }

private:
    bool ReadExif(CPicFile* stream);

    ExifReader* m_exif;
    ExifData m_exifinfo;
    int m_nDither;
};
