// Decoding a 1024 x 768 colour picture stored as PNG, JPEG, TIFF and JPEG-2000: through CPicture
// (stream, decoder, bottom-up DIB) against the bare library decoding the same bytes into a plain
// buffer, in one run. The files are written here through the same libraries' encoders.
#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <openjpeg.h>
#include <png.h>
#include <tiffio.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "bench/ThreadClock.h"
#include "imagecodec/Picture.h"

namespace {

using Bytes = std::vector<unsigned char>;

// The encoders, the output buffers and the width check in DecodeOurs all use this size. The bare
// decoders place rows by the size stored in the file, so the buffer of 1024 * 768 * 3 = 2359296
// bytes has to belong to the same picture.
constexpr int kWidth = 1024;
constexpr int kHeight = 768;

// A photograph-like picture: smooth gradients with waves and a little noise, top row first,
// red, green, blue a pixel.
Bytes Scene() {
    Bytes rgb(static_cast<size_t>(kWidth) * kHeight * 3);
    // A fixed seed, so each run encodes the same picture and file sizes stay comparable.
    unsigned noise = 12345;
    for (int y = 0; y < kHeight; y++) {
        for (int x = 0; x < kWidth; x++) {
            noise = noise * 1103515245u + 12345u;
            // Bits 16 to 19 give 0..15, shifted to -8..7.
            const int n = static_cast<int>((noise >> 16) & 15) - 8;
            const double wave = 40 * std::sin(x / 37.0) * std::cos(y / 23.0);
            unsigned char* p = &rgb[(static_cast<size_t>(y) * kWidth + x) * 3];
            // Red rises from left to right: x = 512 gives 130560 / 1024 = 127 before noise and
            // wave. The clamp is needed at the edges, where x = 0 with n = -8 would be negative
            // and could not be converted to a byte.
            p[0] = static_cast<unsigned char>(std::clamp(x * 255 / kWidth + n + wave, 0.0, 255.0));
            p[1] = static_cast<unsigned char>(std::clamp(y * 255 / kHeight + n - wave, 0.0, 255.0));
            // Stays within 80..175 (128 - 40 - 8 to 128 + 40 + 7), so the clamp does not change
            // it.
            p[2] = static_cast<unsigned char>(std::clamp(128 + wave + n, 0.0, 255.0));
        }
    }
    return rgb;
}

// Takes the whole file and removes it, so a path can be read once. A file that cannot be opened
// gives empty bytes.
Bytes ReadFile(const std::string& path) {
    Bytes data;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        unsigned char chunk[65536];
        for (size_t n; (n = std::fread(chunk, 1, sizeof(chunk), f)) > 0;)
            data.insert(data.end(), chunk, chunk + n);
        std::fclose(f);
    }
    std::remove(path.c_str());
    return data;
}

// The process id keeps two runs at the same time from sharing a file.
std::string TempPath(const char* suffix) {
    return "/tmp/imagecodec_bench_" + std::to_string(getpid()) + suffix;
}

// ---- encoders ----

Bytes EncodePng(const Bytes& rgb) {
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    image.width = kWidth;
    image.height = kHeight;
    image.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    // With no buffer this call only works out the size; the second one writes. A row stride of 0
    // means rows packed without padding, as Scene lays them.
    png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr);
    Bytes out(size);
    png_image_write_to_memory(&image, out.data(), &size, 0, rgb.data(), 0, nullptr);
    out.resize(size);
    return out;
}

Bytes EncodeJpeg(const Bytes& rgb) {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    // The error manager has to be set before the compressor is created, since creating it can
    // already report an error. The standard one ends the process on a fatal error, so no failure
    // comes back from here.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    // Null and 0 make the library allocate the output itself and grow it; the buffer is then ours
    // to free.
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &mem, &size);
    c.image_width = kWidth;
    c.image_height = kHeight;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space, so it is set first. They also set a quality,
    // so ours comes after.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 90, TRUE);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<unsigned char*>(&rgb[c.next_scanline * kWidth * 3]);
        jpeg_write_scanlines(&c, &row, 1);
    }
    // Finishing writes out the last bytes and sets mem and size, so the copy has to wait for it.
    jpeg_finish_compress(&c);
    Bytes out(mem, mem + size);
    jpeg_destroy_compress(&c);
    std::free(mem);
    return out;
}

Bytes EncodeTiff(const Bytes& rgb) {
    const std::string path = TempPath(".tif");
    TIFF* t = TIFFOpen(path.c_str(), "w");
    if (!t) return {};
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, kWidth);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, kHeight);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    // The default strip size is worked out from the bytes in a row, so width, samples and bits
    // have to be set by now.
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(t, 0));
    for (int y = 0; y < kHeight; y++)
        TIFFWriteScanline(t, const_cast<unsigned char*>(&rgb[y * kWidth * 3]), y, 0);
    // Closing writes the last strip and the directory; read earlier, the file would be incomplete.
    TIFFClose(t);
    return ReadFile(path);
}

Bytes EncodeJp2(const Bytes& rgb) {
    opj_image_cmptparm_t parms[3];
    std::memset(parms, 0, sizeof(parms));
    for (auto& p : parms) {
        // A step of 1 both ways: no component is subsampled.
        p.dx = p.dy = 1;
        p.w = kWidth;
        p.h = kHeight;
        p.prec = 8;
    }
    opj_image_t* image = opj_image_create(3, parms, OPJ_CLRSPC_SRGB);
    // The image's extent is not taken from the component sizes and has to be set as well; x0 and
    // y0 stay 0.
    image->x1 = kWidth;
    image->y1 = kHeight;
    for (int c = 0; c < 3; c++) {
        // From interleaved bytes to one plane per colour: the green of pixel 2 comes from byte 2 *
        // 3 + 1 = 7.
        for (size_t i = 0; i < static_cast<size_t>(kWidth) * kHeight; i++)
            image->comps[c].data[i] = rgb[i * 3 + c];
    }
    opj_cparameters_t p;
    opj_set_default_encoder_parameters(&p);
    p.tcp_numlayers = 1;
    // A ratio of 20 to 1: 2359296 bytes of samples aim at about 118000.
    p.tcp_rates[0] = 20;  // a lossy file, as pictures are usually stored
    p.cp_disto_alloc = 1;
    p.irreversible = 1;
    p.tcp_mct = 1;
    const std::string path = TempPath(".jp2");
    opj_codec_t* codec = opj_create_compress(OPJ_CODEC_JP2);
    opj_setup_encoder(codec, &p, image);
    opj_stream_t* stream = opj_stream_create_default_file_stream(path.c_str(), OPJ_FALSE);
    // The chain stops at the first step that fails; the result is kept because the clean-up below
    // runs either way.
    const bool ok = stream && opj_start_compress(codec, image, stream) &&
                    opj_encode(codec, stream) && opj_end_compress(codec, stream);
    // Destroying the stream closes the file, so it comes before ReadFile.
    if (stream) opj_stream_destroy(stream);
    opj_destroy_codec(codec);
    opj_image_destroy(image);
    // Read even after a failure, since reading is also what removes the temporary file.
    Bytes out = ReadFile(path);
    return ok ? out : Bytes();
}

// ---- the bare libraries, from memory into a plain top-down buffer ----

struct Source {
    // Borrowed: the bytes have to outlive the decode that reads them.
    const Bytes* data;
    size_t pos;
};

void PngRead(png_structp png, png_bytep out, size_t n) {
    Source* s = static_cast<Source*>(png_get_io_ptr(png));
    // libpng has no short reads, so too few bytes left is an error. png_error does not return: it
    // jumps back to the setjmp in BarePng.
    if (n > s->data->size() - s->pos) png_error(png, "Read Error");
    std::memcpy(out, s->data->data() + s->pos, n);
    s->pos += n;
}

bool BarePng(const Bytes& file, Bytes& out) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    Source source{&file, 0};
    // Set before the first call that reads, so an error in the header lands here too. png and info
    // are not changed after this point and still hold good after the jump.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &source, PngRead);
    png_read_info(png, info);
    // Blue first, the order of a DIB, so the library does the same swap a DIB needs. It has to be
    // asked for before the update below, which fixes the row layout.
    png_set_bgr(png);
    png_read_update_info(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    for (png_uint_32 y = 0; y < height; y++)
        png_read_row(png, &out[y * rowBytes], nullptr);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

bool BareJpeg(const Bytes& file, Bytes& out) {
    jpeg_decompress_struct d;
    jpeg_error_mgr err;
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&d, TRUE);
    // Reading the header picks a default output colour space, so the choice comes after it and
    // before decompression starts.
    d.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&d);
    const size_t rowBytes = static_cast<size_t>(d.output_width) * 3;
    // jpeg_read_scanlines advances output_scanline, which both ends the loop and places the next
    // row.
    while (d.output_scanline < d.output_height) {
        JSAMPROW row = &out[d.output_scanline * rowBytes];
        jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    // Reached only after a finished decode, as the standard error manager ends the process on a
    // fatal error.
    return true;
}

tmsize_t TiffRead(thandle_t h, void* buffer, tmsize_t n) {
    Source* s = static_cast<Source*>(h);
    const size_t left = s->data->size() - s->pos;
    // Near the end fewer bytes are given than asked for: with 100 left, a request for 4096 returns
    // 100 and the next one 0.
    const size_t k = static_cast<size_t>(n) < left ? static_cast<size_t>(n) : left;
    std::memcpy(buffer, s->data->data() + s->pos, k);
    s->pos += k;
    return static_cast<tmsize_t>(k);
}
tmsize_t TiffWrite(thandle_t, void*, tmsize_t) {
    return 0;
}
toff_t TiffSeek(thandle_t h, toff_t offset, int whence) {
    Source* s = static_cast<Source*>(h);
    if (whence == SEEK_SET) s->pos = offset;
    if (whence == SEEK_CUR) s->pos += offset;
    if (whence == SEEK_END) s->pos = s->data->size() + offset;
    return s->pos;
}
// Nothing to close: the Source lives on BareTiff's stack.
int TiffClose(thandle_t) {
    return 0;
}
toff_t TiffSize(thandle_t h) {
    return static_cast<Source*>(h)->data->size();
}
// 0 says the file cannot be mapped, so the data comes through TiffRead.
int TiffMap(thandle_t, void**, toff_t*) {
    return 0;
}
void TiffUnmap(thandle_t, void*, toff_t) {}

bool BareTiff(const Bytes& file, Bytes& out) {
    Source source{&file, 0};
    TIFF* t = TIFFClientOpen("bench", "rm", &source, TiffRead, TiffWrite, TiffSeek, TiffClose,
                             TiffSize, TiffMap, TiffUnmap);
    if (!t) return false;
    // The decoded size of a full strip. The last strip may hold fewer rows, so the position moves
    // on by the count returned, not by this size.
    const tmsize_t stripSize = TIFFStripSize(t);
    const tstrip_t strips = TIFFNumberOfStrips(t);
    tmsize_t at = 0;
    for (tstrip_t s = 0; s < strips; s++) {
        const tmsize_t n = TIFFReadEncodedStrip(t, s, &out[static_cast<size_t>(at)], stripSize);
        if (n < 0) break;
        at += n;
    }
    TIFFClose(t);
    return true;
}

OPJ_SIZE_T J2kRead(void* buffer, OPJ_SIZE_T n, void* user) {
    Source* s = static_cast<Source*>(user);
    const size_t left = s->data->size() - s->pos;
    // OpenJPEG takes -1 as the end of the stream, not 0.
    if (left == 0) return static_cast<OPJ_SIZE_T>(-1);
    const size_t k = n < left ? n : left;
    std::memcpy(buffer, s->data->data() + s->pos, k);
    s->pos += k;
    return k;
}
OPJ_OFF_T J2kSkip(OPJ_OFF_T n, void* user) {
    static_cast<Source*>(user)->pos += static_cast<size_t>(n);
    return n;
}
OPJ_BOOL J2kSeek(OPJ_OFF_T n, void* user) {
    static_cast<Source*>(user)->pos = static_cast<size_t>(n);
    return OPJ_TRUE;
}

// OpenJPEG's own output is its planes of 32-bit samples; the bare run stops there.
bool BareJp2(const Bytes& file, Bytes&) {
    Source source{&file, 0};
    opj_stream_t* stream = opj_stream_create(65536, OPJ_TRUE);
    // No free function: the Source is a local and must not be released by the stream.
    opj_stream_set_user_data(stream, &source, nullptr);
    // The callbacks offer no way to ask for the length, so it is told here.
    opj_stream_set_user_data_length(stream, file.size());
    opj_stream_set_read_function(stream, J2kRead);
    opj_stream_set_skip_function(stream, J2kSkip);
    opj_stream_set_seek_function(stream, J2kSeek);
    opj_codec_t* codec = opj_create_decompress(OPJ_CODEC_JP2);
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    // Stays null if the header cannot be read, which the clean-up checks.
    opj_image_t* image = nullptr;
    const bool ok = opj_setup_decoder(codec, &parameters) &&
                    opj_read_header(stream, codec, &image) && opj_decode(codec, stream, image) &&
                    opj_end_decompress(codec, stream);
    benchmark::DoNotOptimize(image);
    if (image) opj_image_destroy(image);
    opj_destroy_codec(codec);
    opj_stream_destroy(stream);
    return ok;
}

// ---- the runs ----

struct Format {
    const char* name;
    DWORD type;
    Bytes (*encode)(const Bytes&);
    // False when the library refuses the file. The second argument is a buffer already large
    // enough for the picture.
    bool (*bare)(const Bytes&, Bytes&);
};

// The position in this table is the format number that FileOf and the three runs take.
const Format kFormats[] = {{"Png", PICTURE_FORMAT_PNG, EncodePng, BarePng},
                           {"Jpeg", PICTURE_FORMAT_JPG, EncodeJpeg, BareJpeg},
                           {"Tiff", PICTURE_FORMAT_TIF, EncodeTiff, BareTiff},
                           {"Jp2", PICTURE_FORMAT_JP2, EncodeJp2, BareJp2}};

const Bytes& FileOf(size_t format) {
    static const Bytes scene = Scene();
    // Sized once and not resized, so references handed out stay valid. Each file is encoded at its
    // first use, before the timed loop, and then shared by the runs of its format.
    static std::vector<Bytes> files(std::size(kFormats));
    Bytes& file = files[format];
    if (file.empty()) file = kFormats[format].encode(scene);
    return file;
}

// One decode through CPicture; the error text when it fails.
const char* DecodeOurs(const Format& f, const Bytes& file) {
    // A new picture each time, so its set-up and release count as part of our decode.
    CPicture picture;
    if (!picture.Decode(const_cast<BYTE*>(file.data()), static_cast<DWORD>(file.size()), f.type) ||
        picture.GetWidth() != kWidth) {
        // Static because the text has to outlive the picture; the next failure overwrites it.
        static char text[256];
        std::snprintf(text, sizeof(text), "%s", picture.GetLastError());
        return text;
    }
    benchmark::DoNotOptimize(picture.GetBits());
    return nullptr;
}

void Ours(benchmark::State& state, size_t format) {
    const Bytes& file = FileOf(format);
    for (auto _ : state) {
        if (const char* error = DecodeOurs(kFormats[format], file)) {
            state.SkipWithError(error);
            break;
        }
    }
    state.SetLabel(std::to_string(file.size()) + " bytes");
}

void Bare(benchmark::State& state, size_t format) {
    const Format& f = kFormats[format];
    const Bytes& file = FileOf(format);
    // Allocated once outside the loop, so the bare time holds no allocation of the output.
    Bytes out(static_cast<size_t>(kWidth) * kHeight * 3);
    for (auto _ : state) {
        if (!f.bare(file, out)) {
            state.SkipWithError("the library refused the file");
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
}

// Ours and the bare library in turn within each iteration, timed by the thread's processor
// time: on a busy machine the two see the same conditions. The counter "ratio" is our fastest
// decode over the library's fastest.
void Ratio(benchmark::State& state, size_t format) {
    const Format& f = kFormats[format];
    const Bytes& file = FileOf(format);
    Bytes out(static_cast<size_t>(kWidth) * kHeight * 3);
    // Larger than any real decode, so the first iteration replaces both.
    double ours = 1e9, bare = 1e9;
    for (auto _ : state) {
        const double start = ThreadSeconds();
        if (const char* error = DecodeOurs(f, file)) {
            state.SkipWithError(error);
            break;
        }
        const double middle = ThreadSeconds();
        f.bare(file, out);
        benchmark::DoNotOptimize(out.data());
        const double end = ThreadSeconds();
        // The fastest run is the one least disturbed: 10.5 ms for ours against 10 ms gives a ratio
        // of 1.05.
        ours = std::min(ours, middle - start);
        bare = std::min(bare, end - middle);
    }
    state.counters["ours_ms"] = ours * 1e3;
    state.counters["bare_ms"] = bare * 1e3;
    state.counters["ratio"] = bare > 0 ? ours / bare : 0;
    // At most: JPEG and TIFF within 5 % of the library.
    if (f.type == PICTURE_FORMAT_JPG || f.type == PICTURE_FORMAT_TIF) state.counters["goal"] = 1.05;
}

// The initialiser runs before main, so the runs are registered by the time the library looks for
// them. Names come out as "DecodePng/Ours".
const bool registered = [] {
    for (size_t i = 0; i < std::size(kFormats); i++) {
        const std::string name = std::string("Decode") + kFormats[i].name;
        benchmark::RegisterBenchmark((name + "/Ours").c_str(), Ours, i)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((name + "/Bare").c_str(), Bare, i)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((name + "/Ratio").c_str(), Ratio, i)
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

}  // namespace
