// The decode entry points: pick the format class for a type id (or try each in turn), run its
// decoder on a stream and move the result into this object.
#include <cstring>
#include <memory>
#include <new>

#include "imagecodec/Picture.h"
#include "imagecodec/PictureBMP.h"
#include "imagecodec/PictureGIF.h"
#include "imagecodec/PictureICO.h"
#include "imagecodec/PictureJAS.h"
#include "imagecodec/PictureJPG.h"
#include "imagecodec/PicturePNG.h"
#include "imagecodec/PictureTGA.h"
#include "imagecodec/PictureTIF.h"
#include "imagecodec/PictureWBMP.h"

namespace {

constexpr const char* kUnknownFormat = "Decode: Unknown or wrong format";

}  // namespace

bool CPicture::Decode(BYTE* buffer, DWORD size, DWORD imagetype) {
    CPicMemFile stream(buffer, size);
    return Decode(&stream, imagetype);
}

namespace {

// Gives the dispatch access to a decoder's protected state without widening the interface.
template <class Format>
struct Decoder : Format {
    explicit Decoder(DWORD type) : Format(type) {}
    ImageInfo& Info() { return this->info; }
    using CPicture::Fail;
    void Prepare(const CPicture& from) {
        this->CopyInfo(from);
        // The decoder owns nothing of the caller's: no pixel pointer, no ghost link.
        this->info.pixels = nullptr;
        this->info.ghostOf = nullptr;
    }
};

template <class Format>
bool RunDecoder(Decoder<Format>& decoder, CPicFile* stream, DWORD type) {
    if constexpr (requires { decoder.Decode(stream, type); }) {
        return decoder.Decode(stream, type);
    } else {
        (void)type;
        return decoder.Decode(stream);
    }
}

}  // namespace

// One attempt: a fresh decoder object of the format class receives this object's settings,
// decodes, and on success its picture (frames included) moves into this object. On failure
// with keepFailure, its text (and for multi-image formats the count it found: icons, frames,
// pages or components) is kept.
template <class Format>
bool CPicture::TryDecoder(CPicFile* stream, DWORD ctorType, bool keepFailure, bool keepCount) {
    std::unique_ptr<Decoder<Format>> decoder(new (std::nothrow) Decoder<Format>(ctorType));
    if (!decoder) return Fail("can't allocate memory");
    decoder->Prepare(*this);
    bool ok;
    try {
        ok = RunDecoder(*decoder, stream, ctorType);
    } catch (...) {
        // Nothing throws out of the library, whatever a decoder's helpers raise.
        ok = decoder->Fail("can't allocate memory");
    }
    if (ok) return Transfer(*decoder);
    if (keepFailure) {
        std::memcpy(info.lastError, decoder->Info().lastError, sizeof(info.lastError));
        if (keepCount) info.frameCount = decoder->Info().frameCount;
    }
    return false;
}

bool CPicture::Decode(CPicFile* stream, DWORD imagetype) {
    if (!stream) return Fail("null file handler");
    switch (imagetype) {
        case PICTURE_FORMAT_UNKNOWN: {
            const long start = stream->Tell();
            bool first = true;
            auto again = [&] {
                if (!first) stream->Seek(start, 0);
                first = false;
            };
            again();
            if (TryDecoder<CPictureBMP>(stream, PICTURE_FORMAT_BMP, false, false)) return true;
            again();
            if (TryDecoder<CPictureJPG>(stream, PICTURE_FORMAT_JPG, false, false)) return true;
            again();
            if (TryDecoder<CPictureICO>(stream, PICTURE_FORMAT_ICO, false, false)) return true;
            again();
            if (TryDecoder<CPictureGIF>(stream, PICTURE_FORMAT_GIF, false, false)) return true;
            again();
            if (TryDecoder<CPicturePNG>(stream, PICTURE_FORMAT_PNG, false, false)) return true;
            again();
            if (TryDecoder<CPictureTIF>(stream, PICTURE_FORMAT_TIF, false, false)) return true;
            again();
            if (TryDecoder<CPictureTGA>(stream, PICTURE_FORMAT_TGA, false, false)) return true;
            again();
            if (TryDecoder<CPictureWBMP>(stream, PICTURE_FORMAT_WBMP, false, false)) return true;
            again();
            if (TryDecoder<CPictureJAS>(stream, PICTURE_FORMAT_UNKNOWN, false, false)) return true;
            return Fail(kUnknownFormat);
        }
        case PICTURE_FORMAT_BMP:
            return TryDecoder<CPictureBMP>(stream, imagetype, true, false);
        case PICTURE_FORMAT_ICO:
            return TryDecoder<CPictureICO>(stream, imagetype, true, true);
        case PICTURE_FORMAT_TIF:
            return TryDecoder<CPictureTIF>(stream, imagetype, true, true);
        case PICTURE_FORMAT_TGA:
            return TryDecoder<CPictureTGA>(stream, imagetype, true, false);
        case PICTURE_FORMAT_WBMP:
            return TryDecoder<CPictureWBMP>(stream, imagetype, true, false);
        case PICTURE_FORMAT_GIF:
            return TryDecoder<CPictureGIF>(stream, imagetype, true, true);
        case PICTURE_FORMAT_JPG:
            return TryDecoder<CPictureJPG>(stream, imagetype, true, false);
        case PICTURE_FORMAT_PNG:
            return TryDecoder<CPicturePNG>(stream, imagetype, true, false);
        case PICTURE_FORMAT_JP2:
        case PICTURE_FORMAT_JPC:
            return TryDecoder<CPictureJAS>(stream, imagetype, true, true);
        default:
            return Fail(kUnknownFormat);
    }
}
