// Reads the marker sections at the head of a JPEG file and the EXIF block among them.
#pragma once

#include "imagecodec/PicFile.h"
#include "imagecodec/PicTypes.h"

struct ExifData {
    char Version[5];
    char CameraMake[32];
    char CameraModel[40];
    char DateTime[20];
    LONG Height;
    LONG Width;
    LONG Orientation;
    LONG IsColor;
    LONG Process;
    LONG Flash;
    float FocalLength;
    float ExposureTime;
    float FNumber;
    float Distance;
    float SensorWidth;
    float ExposureBias;
    LONG WhiteBalance;
    LONG MeteringMode;
    LONG ExposureProgram;
    LONG IsoEquivalent;
    LONG CompressionLevel;
    float FocalPlaneResX;
    float FocalPlaneResY;
    float FocalPlaneUnits;  // inches per unit
    float ResolutionX;
    float ResolutionY;
    float ResolutionUnit;  // inches per unit
    float Brightness;
    char Comments[1000];
    BYTE* ThumbnailPointer;  // inside the reader's copy of the EXIF section
    DWORD ThumbnailSize;
    bool IsExif;
};

class ExifReader {
public:
    // Over a caller's record (not owned), or over a zeroed record of its own.
    explicit ExifReader(ExifData* info = nullptr);
    ~ExifReader();
    ExifReader(const ExifReader&) = delete;
    ExifReader& operator=(const ExifReader&) = delete;

    static constexpr int kReadExif = 1;   // read the EXIF block and comments
    static constexpr int kReadImage = 2;  // keep the compressed image data too

    bool DecodeExif(CPicFile* stream, int readMode = kReadExif);
    // payload: the APP1 section after its two length bytes; length: its bytes.
    bool ProcessExif(BYTE* payload, DWORD length);

    const ExifData* GetInfo() const { return m_exifinfo; }
    const char* GetLastError() const { return m_szLastError; }

private:
    struct Section {
        BYTE* Data;
        int Type;
        DWORD Size;
    };
    static constexpr int kMaxSections = 20;

    bool ProcessExifDir(BYTE* dir, BYTE* base, DWORD blockLength, int nesting);
    void ProcessComment(const BYTE* section, DWORD length);
    void ProcessFrameHeader(const BYTE* section, DWORD length, int marker);
    double ConvertAnyFormat(const BYTE* value, int format) const;
    int ReadU16(const BYTE* p) const;
    DWORD ReadU32(const BYTE* p) const;
    LONG ReadS32(const BYTE* p) const;
    void SetError(const char* text);

    ExifData* m_exifinfo;
    char m_szLastError[256];
    LONG m_exifImageWidth;
    int m_motorolaOrder;
    Section m_sections[kMaxSections];
    int m_sectionsRead;
    bool m_freeinfo;
    // State of one ProcessExif: the thumbnail tags and the directories still allowed.
    DWORD m_thumbOffset;
    DWORD m_thumbSize;
    int m_dirBudget;
    // Inside a directory reached through a "next directory" link (the thumbnail's, IFD1): only
    // the thumbnail's own tags are taken there, so the picture's values are never replaced.
    bool m_inThumbnailDir = false;
};
