/*
 * Decodes a type 0 wireless bitmap: a header of variable-length integers read by ReadOctet, then
 * packed one-bit rows stored straight into the picture that Create sets up.
 */
#include "imagecodec/PictureWBMP.h"

bool CPictureWBMP::ReadOctet(CPicFile* stream, DWORD* value) {
    *value = 0;
    if (stream->Eof()) return false;
    // Each byte carries seven bits, highest group first, and a set top bit means another follows:
    // 0x82 0x2C gives 2 * 128 + 44 = 300.
    for (;;) {
        const long c = stream->GetC();
        *value = (*value << 7) | static_cast<DWORD>(c & 0x7F);
        if (!(c & 0x80)) return true;
        if (stream->Eof()) return false;
    }
}

bool CPictureWBMP::Decode(CPicFile* stream) {
    if (!stream) return false;
    WbmpHeader h;
    DWORD fix = 0;
    ReadOctet(stream, &h.type);
    ReadOctet(stream, &fix);
    h.fixHeader = static_cast<BYTE>(fix);
    ReadOctet(stream, &h.width);
    ReadOctet(stream, &h.height);
    if (stream->Eof()) return Fail("Not a WBMP");
    if (h.type != 0) return Fail("Unsupported WBMP type");
    head.biWidth = static_cast<LONG>(h.width);
    head.biHeight = static_cast<LONG>(h.height);
    if (head.biWidth <= 0 || head.biHeight <= 0) return Fail("Corrupted WBMP");
    // An escape of -1 asks for the dimensions only, so no pixels are allocated or read.
    if (info.escape == -1) {
        info.type = PICTURE_FORMAT_WBMP;
        return true;
    }
    if (!Create(h.width, h.height, 1, PICTURE_FORMAT_WBMP)) return Fail("WBMP Create failed");
    SetGrayPalette();
    const size_t rowBytes = (h.width + 7) / 8;
    // Rows a short file does not supply stay 0; the loop stops at the end of the data.
    for (long y = static_cast<long>(h.height) - 1; y >= 0 && !stream->Eof(); y--) {
        stream->Read(GetBits(static_cast<DWORD>(y)), rowBytes, 1);
    }
    return true;
}
