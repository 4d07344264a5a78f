#include "imagecodec/PictureJAS.h"

#include <openjpeg.h>

#include <cstdint>
#include <cstring>

namespace {

OPJ_SIZE_T StreamRead(void* buffer, OPJ_SIZE_T count, void* user) {
    const size_t n = static_cast<CPicFile*>(user)->Read(buffer, 1, count);
    return n ? n : static_cast<OPJ_SIZE_T>(-1);
}

OPJ_OFF_T StreamSkip(OPJ_OFF_T count, void* user) {
    CPicFile* stream = static_cast<CPicFile*>(user);
    if (count > 0x7FFFFFFF || count < -0x7FFFFFFF) return -1;
    return stream->Seek(static_cast<long>(count), 1) ? count : -1;
}

OPJ_BOOL StreamSeek(OPJ_OFF_T position, void* user) {
    if (position < 0 || position > 0x7FFFFFFF) return OPJ_FALSE;
    return static_cast<CPicFile*>(user)->Seek(static_cast<long>(position), 0) ? OPJ_TRUE
                                                                              : OPJ_FALSE;
}

// OpenJPEG's messages are not printed; the decoder reports its own texts.
void Quiet(const char*, void*) {}

struct Release {
    opj_stream_t* stream = nullptr;
    opj_codec_t* codec = nullptr;
    opj_image_t* image = nullptr;
    ~Release() {
        if (image) opj_image_destroy(image);
        if (codec) opj_destroy_codec(codec);
        if (stream) opj_stream_destroy(stream);
    }
};

const BYTE kJp2Signature[12] = {0, 0, 0, 12, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
const BYTE kCodeStreamStart[4] = {0xFF, 0x4F, 0xFF, 0x51};

std::uint32_t Be32(const BYTE* p) {
    return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
           (static_cast<std::uint32_t>(p[2]) << 8) | p[3];
}

// Bytes OpenJPEG keeps for every tile and component as soon as it has read the size marker
// (coding and quantisation parameters), before any pixel is decoded; a little above its own.
constexpr std::uint64_t kTileComponentCost = 1536;

// Reads the size marker of the code stream (inside the "jp2c" box of a JP2 file) and tells
// whether what OpenJPEG would set up for it stays within the memory limit: a header of a few
// bytes may claim 65535 tiles of 16384 components each. Marker fields OpenJPEG refuses on its
// own (sizes of 0, offsets past the sizes) pass here. The stream is put back where it was.
const char* CheckSizeMarker(CPicFile* stream, bool jp2, std::uint64_t limit) {
    const long start = stream->Tell();
    const char* verdict = nullptr;
    if (jp2) {
        // Top-level boxes: length (1: a 64-bit length follows; 0: to the end) and type.
        for (;;) {
            BYTE box[16];
            if (stream->Read(box, 1, 8) != 8) break;
            std::uint64_t length = Be32(box);
            std::uint64_t header = 8;
            if (length == 1) {
                if (stream->Read(box + 8, 1, 8) != 8) break;
                length = (static_cast<std::uint64_t>(Be32(box + 8)) << 32) | Be32(box + 12);
                header = 16;
            }
            if (std::memcmp(box + 4, "jp2c", 4) == 0) {
                jp2 = false;
                break;
            }
            if (length < header || length - header > 0x7FFFFFFF ||
                !stream->Seek(static_cast<long>(length - header), 1)) {
                break;
            }
        }
    }
    BYTE siz[40];
    if (!jp2 && stream->Read(siz, 1, sizeof(siz)) == sizeof(siz) && siz[2] == 0xFF &&
        siz[3] == 0x51) {
        const std::uint32_t xsiz = Be32(siz + 8), ysiz = Be32(siz + 12);
        const std::uint32_t xtsiz = Be32(siz + 24), ytsiz = Be32(siz + 28);
        const std::uint32_t xtosiz = Be32(siz + 32), ytosiz = Be32(siz + 36);
        BYTE csiz[2];
        const unsigned components =
            stream->Read(csiz, 1, 2) == 2 ? static_cast<unsigned>(csiz[0] << 8 | csiz[1]) : 0;
        if (components > 64) {
            verdict = "error: too many components";
        } else if (xtsiz && ytsiz && xsiz > xtosiz && ysiz > ytosiz) {
            const std::uint64_t tiles = ((xsiz - xtosiz) + std::uint64_t{xtsiz} - 1) / xtsiz *
                                        (((ysiz - ytosiz) + std::uint64_t{ytsiz} - 1) / ytsiz);
            if (tiles * components * kTileComponentCost > limit) {
                verdict = "PICTURE_MAX_MEMORY exceeded";
            }
        }
    }
    stream->Seek(start, 0);
    return verdict;
}

BYTE Clamp(int v) {
    return static_cast<BYTE>(v < 0 ? 0 : v > 255 ? 255 : v);
}

}  // namespace

bool CPictureJAS::Decode(CPicFile* stream, DWORD) {
    if (!stream) return false;

    // The container is told by its first bytes: a JP2 signature box or a code stream start.
    const long start = stream->Tell();
    BYTE magic[12] = {};
    const size_t got = stream->Read(magic, 1, sizeof(magic));
    stream->Seek(start, 0);
    OPJ_CODEC_FORMAT format;
    DWORD type;
    if (got == 12 && std::memcmp(magic, kJp2Signature, 12) == 0) {
        format = OPJ_CODEC_JP2;
        type = PICTURE_FORMAT_JP2;
    } else if (got >= 4 && std::memcmp(magic, kCodeStreamStart, 4) == 0) {
        format = OPJ_CODEC_J2K;
        type = PICTURE_FORMAT_JPC;
    } else {
        return Fail("error: unknowm format");
    }

    if (const char* refused = CheckSizeMarker(stream, format == OPJ_CODEC_JP2, GetMemoryLimit())) {
        return Fail(refused);
    }

    Release r;
    r.stream = opj_stream_create(65536, OPJ_TRUE);
    if (!r.stream) return Fail("error: cannot open standard input");
    opj_stream_set_user_data(r.stream, stream, nullptr);
    const long size = stream->Size();
    opj_stream_set_user_data_length(r.stream,
                                    static_cast<OPJ_UINT64>(size > start ? size - start : 0));
    opj_stream_set_read_function(r.stream, StreamRead);
    opj_stream_set_skip_function(r.stream, StreamSkip);
    opj_stream_set_seek_function(r.stream, StreamSeek);

    r.codec = opj_create_decompress(format);
    if (!r.codec) return Fail("cannot initialize jasper");
    opj_set_info_handler(r.codec, Quiet, nullptr);
    opj_set_warning_handler(r.codec, Quiet, nullptr);
    opj_set_error_handler(r.codec, Quiet, nullptr);
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    if (!opj_setup_decoder(r.codec, &parameters) || !opj_read_header(r.stream, r.codec, &r.image) ||
        !r.image || r.image->numcomps == 0) {
        return Fail("error: cannot load image data");
    }

    const opj_image_comp_t& first = r.image->comps[0];
    const DWORD width = first.w, height = first.h;
    const int precision = static_cast<int>(first.prec);
    if (info.escape == -1) {
        head.biWidth = static_cast<LONG>(width);
        head.biHeight = static_cast<LONG>(height);
        info.type = type;
        Fail("output dimensions returned");
        return true;
    }
    const OPJ_UINT32 count = r.image->numcomps;
    if (count > 64) return Fail("error: too many components");

    // OpenJPEG holds every sample as a 32-bit number and keeps its code blocks (up to 64 x 64
    // samples) and their bookkeeping besides; a thin picture costs it as much as one that fills
    // whole blocks. Bound that before decoding, with room for the library's own structures, so
    // that a header claiming a large picture without the data behind it cannot cost gigabytes.
    std::uint64_t samples = 0;
    for (OPJ_UINT32 c = 0; c < count; c++) {
        const std::uint64_t w = (static_cast<std::uint64_t>(r.image->comps[c].w) + 63) & ~63ull;
        const std::uint64_t h = (static_cast<std::uint64_t>(r.image->comps[c].h) + 63) & ~63ull;
        samples += w * h;
    }
    if (samples * 4 * 8 > 4ull * GetMemoryLimit()) return Fail("PICTURE_MAX_MEMORY exceeded");
    if (!opj_decode(r.codec, r.stream, r.image) || !opj_end_decompress(r.codec, r.stream)) {
        return Fail("error: cannot load image data");
    }
    for (OPJ_UINT32 c = 0; c < count; c++) {
        if (!r.image->comps[c].data) return Fail("error: cannot load image data");
    }
    const int shift = precision > 8 ? precision - 8 : 0;

    const opj_image_comp_t* comps = r.image->comps;
    auto alike = [&](OPJ_UINT32 a, OPJ_UINT32 b) {
        return comps[a].w == comps[b].w && comps[a].h == comps[b].h &&
               comps[a].prec == comps[b].prec;
    };
    // Three or more components of up to 8 bits are brought to sRGB: YCC and CMYK are
    // converted, any further component (such as alpha) is dropped.
    const bool convert = count > 2 && precision <= 8;
    const OPJ_COLOR_SPACE space = r.image->color_space;
    const bool ycc = convert && (space == OPJ_CLRSPC_SYCC || space == OPJ_CLRSPC_EYCC);
    const bool cmyk = convert && space == OPJ_CLRSPC_CMYK && count >= 4;
    const bool colour = (convert && (ycc || (alike(0, 1) && alike(0, 2)))) ||
                        (count == 3 && alike(0, 1) && alike(0, 2));

    if (colour) {
        if (!Create(width, height, 24, type)) return Fail("");
        // A component's sample for picture pixel (x, y), subsampled components included.
        auto sample = [&](OPJ_UINT32 c, DWORD x, DWORD y) -> int {
            const opj_image_comp_t& k = comps[c];
            DWORD kx = x, ky = y;
            if (k.w != width && width)
                kx = static_cast<DWORD>(static_cast<std::uint64_t>(x) * k.w / width);
            if (k.h != height && height)
                ky = static_cast<DWORD>(static_cast<std::uint64_t>(y) * k.h / height);
            if (kx >= k.w || ky >= k.h) return 0;
            return k.data[static_cast<size_t>(ky) * k.w + kx];
        };
        const bool direct = !ycc && !cmyk && alike(0, 1) && alike(0, 2);
        for (DWORD y = 0; y < height; y++) {
            if (info.escape) return false;
            BYTE* row = GetBits(height - 1 - y);
            if (direct) {
                const OPJ_INT32* red = comps[0].data + static_cast<size_t>(y) * width;
                const OPJ_INT32* green = comps[1].data + static_cast<size_t>(y) * width;
                const OPJ_INT32* blue = comps[2].data + static_cast<size_t>(y) * width;
                for (DWORD x = 0; x < width; x++) {
                    row[3 * x] = static_cast<BYTE>(blue[x] >> shift);
                    row[3 * x + 1] = static_cast<BYTE>(green[x] >> shift);
                    row[3 * x + 2] = static_cast<BYTE>(red[x] >> shift);
                }
                continue;
            }
            for (DWORD x = 0; x < width; x++) {
                int red, green, blue;
                if (ycc) {
                    const int half = 1 << (precision - 1);
                    const int yv = sample(0, x, y), cb = sample(1, x, y) - half,
                              cr = sample(2, x, y) - half;
                    red = yv + static_cast<int>(1.402 * cr);
                    green = yv - static_cast<int>(0.344 * cb + 0.714 * cr);
                    blue = yv + static_cast<int>(1.772 * cb);
                } else if (cmyk) {
                    const int top = (1 << precision) - 1;
                    const int k = top - sample(3, x, y);
                    red = (top - sample(0, x, y)) * k / (top ? top : 1);
                    green = (top - sample(1, x, y)) * k / (top ? top : 1);
                    blue = (top - sample(2, x, y)) * k / (top ? top : 1);
                } else {
                    red = sample(0, x, y);
                    green = sample(1, x, y);
                    blue = sample(2, x, y);
                }
                row[3 * x] = Clamp(blue);
                row[3 * x + 1] = Clamp(green);
                row[3 * x + 2] = Clamp(red);
            }
        }
        return true;
    }

    info.frameCount = static_cast<LONG>(count);
    if (info.frameIndex < 0 || info.frameIndex >= info.frameCount) return Fail("wrong frame!");
    const opj_image_comp_t& k = comps[info.frameIndex];
    if (!Create(k.w, k.h, k.prec < 8 ? k.prec : 8, type)) return Fail("");
    SetGrayPalette();
    for (DWORD y = 0; y < k.h; y++) {
        if (info.escape) return false;
        const OPJ_INT32* src = k.data + static_cast<size_t>(y) * k.w;
        for (DWORD x = 0; x < k.w; x++) {
            SetPixelIndex(static_cast<long>(x), static_cast<long>(k.h - 1 - y),
                          static_cast<BYTE>(src[x] >> shift));
        }
    }
    return true;
}
