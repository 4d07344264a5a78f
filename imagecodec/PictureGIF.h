// GIF pictures (87a and 89a): every image drawn over the screen as a viewer shows it.
#pragma once

#include <cstdint>
#include <vector>

#include "imagecodec/Picture.h"

class CPictureGIF : public CPicture {
public:
    explicit CPictureGIF(DWORD imagetype = PICTURE_FORMAT_GIF);
    bool Decode(CPicFile* stream);

    const char* GetComment() const { return m_comment; }
    LONG GetLoops() const { return m_loops; }
    // The pixels the last Decode drew over the screen: of each image only the rows its data
    // reached, so a small file costs little whatever size its images declare.
    std::uint64_t GetPixelsDrawn() const { return m_pixelsDrawn; }

private:
    struct ScreenDescriptor {
        char header[6];
        WORD width;
        WORD height;
        BYTE flags;
        BYTE background;
        BYTE aspect;
    };
    struct ImageDescriptor {
        WORD left;
        WORD top;
        WORD width;
        WORD height;
        BYTE flags;
    };
    struct ColorTable {
        short colres;
        short count;
        PictureRgb entries[256];
    };
    struct GraphicControl {
        BYTE flags;
        WORD delay;
        BYTE transIndex;
    };
    // Stores decoded rows into a picture from its top row down, marking in `stored` (one
    // flag a picture row, from the bottom as the picture counts them) each row it fills.
    struct RowIterator {
        long column;
        long row;
        BYTE* address;
        CPicture* image;
        std::vector<bool>* stored;
        void Start(CPicture* p, std::vector<bool>* rows);
        void SetY(long y);
        void Store(const BYTE* line, long n);
        bool Previous();
        bool Usable() const;
    };

    static bool ReadImageDescriptor(CPicFile* stream, ImageDescriptor& d);
    static bool Fits(const ImageDescriptor& d, const ScreenDescriptor& s);
    bool DecodeExtension(CPicFile* stream);
    LONG CountFrames(CPicFile* stream, const ColorTable& table, ScreenDescriptor& screen);
    void ResetInput(bool interlaced, long height);
    void Reposition(CPicFile* stream, long start, long badCodes);
    short DecodeLzw(CPicFile* stream, RowIterator* iter, long lineWidth, long& badCodes);
    void InitExpansion(short size);
    short GetNextCode(CPicFile* stream);
    short GetByte(CPicFile* stream);
    short OutputLine(RowIterator* iter, BYTE* pixels, long length);
    static std::uint64_t ComposeFrame(CPicture& background, CPicture& frame,
                                      const ImageDescriptor& d, const std::vector<bool>& stored);
    static long SeekNextImage(CPicFile* stream, long position);

    static constexpr int kBufferSize = 16384;
    static constexpr int kBufferUsed = 16383;
    static constexpr int kMaxCodes = 4096;

    GraphicControl m_gce;
    // interlace state
    long m_interlaced, m_iypos, m_istep, m_iheight, m_ipass;
    // input buffer
    long m_ibf, m_ibfmax;
    BYTE m_buf[kBufferSize];
    // LZW state
    short m_currSize, m_clear, m_ending, m_newcodes, m_topSlot, m_slot, m_navailBytes, m_nbitsLeft;
    BYTE m_b1;
    BYTE m_byteBuff[257];
    BYTE* m_pbytes;
    BYTE m_stack[kMaxCodes];
    BYTE m_suffix[kMaxCodes];
    WORD m_prefix[kMaxCodes];
    char m_comment[256];
    LONG m_loops;
    std::uint64_t m_pixelsDrawn = 0;
};
