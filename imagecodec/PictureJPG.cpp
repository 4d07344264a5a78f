#include "imagecodec/PictureJPG.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <jerror.h>
#include <jpeglib.h>

// libjpeg reports errors through JpegErrorExit, which longjmps back into Decode. Between the
// setjmp and the libjpeg calls no object with a destructor is alive, and the source manager's
// hooks hold none either.

namespace {

// The library decodes with its fast Huffman path only while a few kilobytes of input are left in
// the buffer (about 3 KB for common pictures), so a larger buffer keeps most of the decode on it.
constexpr size_t kInputBufferSize = 65536;

// More scans than any real progressive file has: a file made of endless tiny scans would
// otherwise keep the decoder busy for a very long time.
constexpr int kMaxScans = 1000;

struct JpegStreamSource {
    jpeg_source_mgr pub;
    CPicFile* stream;
    JOCTET* buffer;
    boolean startOfFile;
};

struct JpegErrorManager {
    jpeg_error_mgr pub;
    jmp_buf jump;
    char* text;
};

void InitSource(j_decompress_ptr cinfo) {
    reinterpret_cast<JpegStreamSource*>(cinfo->src)->startOfFile = TRUE;
}

boolean FillInputBuffer(j_decompress_ptr cinfo) {
    auto* src = reinterpret_cast<JpegStreamSource*>(cinfo->src);
    size_t n = src->stream->Read(src->buffer, 1, kInputBufferSize);
    if (n == 0) {
        if (src->startOfFile) ERREXIT(cinfo, JERR_INPUT_EMPTY);
        WARNMS(cinfo, JWRN_JPEG_EOF);
        // A fake end-of-image marker ends a file cut short.
        src->buffer[0] = 0xFF;
        src->buffer[1] = JPEG_EOI;
        n = 2;
    }
    src->pub.next_input_byte = src->buffer;
    src->pub.bytes_in_buffer = n;
    src->startOfFile = FALSE;
    return TRUE;
}

void SkipInputData(j_decompress_ptr cinfo, long n) {
    auto* src = reinterpret_cast<JpegStreamSource*>(cinfo->src);
    if (n <= 0) return;
    while (n > static_cast<long>(src->pub.bytes_in_buffer)) {
        n -= static_cast<long>(src->pub.bytes_in_buffer);
        FillInputBuffer(cinfo);
    }
    src->pub.next_input_byte += n;
    src->pub.bytes_in_buffer -= static_cast<size_t>(n);
}

void TermSource(j_decompress_ptr) {}

void JpegErrorExit(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    char message[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, message);
    std::strncpy(err->text, message, 255);
    err->text[255] = 0;
    longjmp(err->jump, 1);
}

// Warnings (a file cut short, for one) are not errors, and the library prints nothing.
void JpegOutputMessage(j_common_ptr) {}

void JpegProgress(j_common_ptr cinfo) {
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (cinfo->is_decompressor && d->input_scan_number > kMaxScans) {
        std::snprintf(reinterpret_cast<JpegErrorManager*>(cinfo->err)->text, 256,
                      "Too many scans in JPEG file");
        longjmp(reinterpret_cast<JpegErrorManager*>(cinfo->err)->jump, 1);
    }
}

}  // namespace

CPictureJPG::CPictureJPG(DWORD imagetype) : CPicture(imagetype), m_exif(nullptr), m_nDither(0) {
    std::memset(&m_exifinfo, 0, sizeof(m_exifinfo));
}

CPictureJPG::~CPictureJPG() {
    delete m_exif;
}

bool CPictureJPG::ReadExif(CPicFile* stream) {
    delete m_exif;
    m_exif = new (std::nothrow) ExifReader(&m_exifinfo);
    if (!m_exif) return false;
    const long position = stream->Tell();
    m_exif->DecodeExif(stream, ExifReader::kReadExif);
    stream->Seek(position, 0);
    return m_exifinfo.IsExif;
}

bool CPictureJPG::Decode(CPicFile* stream) {
    if (!stream) return false;
    const bool isExif = ReadExif(stream);

    jpeg_decompress_struct cinfo;
    JpegErrorManager jerr;
    JpegStreamSource source;
    jpeg_progress_mgr progress;
    JOCTET* volatile input = nullptr;
    cinfo.err = jpeg_std_error(&jerr.pub);
    jerr.pub.error_exit = JpegErrorExit;
    jerr.pub.output_message = JpegOutputMessage;
    jerr.text = info.lastError;
    if (setjmp(jerr.jump)) {
        jpeg_destroy_decompress(&cinfo);
        std::free(input);
        return false;
    }

    jpeg_create_decompress(&cinfo);
    input = static_cast<JOCTET*>(std::malloc(kInputBufferSize));
    if (!input) {
        jpeg_destroy_decompress(&cinfo);
        return Fail("can't allocate memory");
    }
    source.buffer = input;
    source.stream = stream;
    source.startOfFile = TRUE;
    source.pub.init_source = InitSource;
    source.pub.fill_input_buffer = FillInputBuffer;
    source.pub.skip_input_data = SkipInputData;
    source.pub.resync_to_restart = jpeg_resync_to_restart;
    source.pub.term_source = TermSource;
    source.pub.bytes_in_buffer = 0;
    source.pub.next_input_byte = nullptr;
    cinfo.src = &source.pub;
    progress.progress_monitor = JpegProgress;
    cinfo.progress = &progress;
    // libjpeg may hold a whole progressive image in memory; it refuses more than this.
    cinfo.mem->max_memory_to_use = 4L * GetMemoryLimit();

    jpeg_read_header(&cinfo, TRUE);

    const DWORD options = GetCodecOption(PICTURE_FORMAT_JPG);
    if (options & kGreyScale) cinfo.out_color_space = JCS_GRAYSCALE;
    if (options & kQuantize) {
        cinfo.quantize_colors = TRUE;
        cinfo.desired_number_of_colors = GetJpegQuality();
    }
    if (options & kDither) cinfo.dither_mode = static_cast<J_DITHER_MODE>(m_nDither);
    if (options & kNoTwoPass) cinfo.two_pass_quantize = FALSE;
    if (options & kNoFancyUpsampling) cinfo.do_fancy_upsampling = FALSE;
    cinfo.scale_num = 1;
    cinfo.scale_denom = GetJpegScale() ? GetJpegScale() : 1;

    if (info.escape == -1) {
        jpeg_calc_output_dimensions(&cinfo);
        head.biWidth = static_cast<LONG>(cinfo.output_width);
        head.biHeight = static_cast<LONG>(cinfo.output_height);
        info.type = PICTURE_FORMAT_JPG;
        jpeg_destroy_decompress(&cinfo);
        std::free(input);
        return true;
    }

    // Three-component pictures come out of libjpeg in the DIB's blue, green, red order, the
    // same pixels as RGB output with red and blue exchanged afterwards.
    const bool bgr = !cinfo.quantize_colors && cinfo.out_color_space != JCS_GRAYSCALE &&
                     cinfo.num_components == 3 &&
                     (cinfo.jpeg_color_space == JCS_YCbCr || cinfo.jpeg_color_space == JCS_RGB);
    if (bgr) cinfo.out_color_space = JCS_EXT_BGR;

    jpeg_calc_output_dimensions(&cinfo);
    const unsigned long long samples = static_cast<unsigned long long>(cinfo.output_width) *
                                       cinfo.output_height * cinfo.out_color_components;
    if (samples > GetMemoryLimit()) {
        jpeg_destroy_decompress(&cinfo);
        std::free(input);
        return Fail("PICTURE_MAX_MEMORY exceeded");
    }

    jpeg_start_decompress(&cinfo);
    // Rows of samples go straight into the picture where its pixels are the library's output;
    // the library then writes every row, so they need no zeroing first.
    const bool direct = bgr || cinfo.out_color_space == JCS_GRAYSCALE || cinfo.quantize_colors;
    const DWORD bits = 8 * cinfo.output_components;
    if (!(direct
              ? CreateForFullRows(cinfo.output_width, cinfo.output_height, bits, PICTURE_FORMAT_JPG)
              : Create(cinfo.output_width, cinfo.output_height, bits, PICTURE_FORMAT_JPG))) {
        longjmp(jerr.jump, 1);
    }

    if (isExif && m_exifinfo.ResolutionX != 0 && m_exifinfo.ResolutionUnit != 0) {
        // Divided as floats, as always: inf where that overflows, which is out of range.
        const float unit = m_exifinfo.ResolutionUnit;
        SetXDPI(DpiFromDouble(m_exifinfo.ResolutionX / unit));
        if (m_exifinfo.ResolutionY != 0) SetYDPI(DpiFromDouble(m_exifinfo.ResolutionY / unit));
    } else if (cinfo.density_unit == 0) {
        if (cinfo.X_density > 0 && cinfo.Y_density > 0) {
            SetYDPI(
                DpiFromDouble(static_cast<double>(GetXDPI()) * cinfo.Y_density / cinfo.X_density));
        }
    } else if (cinfo.density_unit == 2) {
        SetXDPI(DpiFromDouble(cinfo.X_density * 2.54 + 0.5));
        SetYDPI(DpiFromDouble(cinfo.Y_density * 2.54 + 0.5));
    } else {
        SetXDPI(cinfo.X_density);
        SetYDPI(cinfo.Y_density);
    }

    if (cinfo.out_color_space == JCS_GRAYSCALE) {
        SetGrayPalette();
        head.biClrUsed = 256;
    } else if (cinfo.quantize_colors) {
        const int n = cinfo.actual_number_of_colors < 256 ? cinfo.actual_number_of_colors : 256;
        SetPalette(static_cast<DWORD>(n), cinfo.colormap[0], cinfo.colormap[1], cinfo.colormap[2]);
    }

    const size_t rowSize = static_cast<size_t>(cinfo.output_width) * cinfo.output_components;
    JSAMPARRAY buffer = nullptr;
    if (!direct) {
        buffer = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                            static_cast<JDIMENSION>(rowSize), 1);
    }
    const bool cmyk = cinfo.output_components == 4 && !cinfo.quantize_colors;
    while (cinfo.output_scanline < cinfo.output_height) {
        if (info.escape) longjmp(jerr.jump, 1);
        BYTE* row = GetBits(cinfo.output_height - 1 - cinfo.output_scanline);
        if (direct) {
            // Rows go straight into the picture: a row of samples fits its padded row.
            JSAMPROW target = row;
            jpeg_read_scanlines(&cinfo, &target, 1);
            continue;
        }
        jpeg_read_scanlines(&cinfo, buffer, 1);
        const BYTE* src = buffer[0];
        if (cmyk) {
            // Inverted CMYK as Adobe applications store it.
            for (size_t x = 0, o = 0; o + 3 <= info.rowBytes && x + 4 <= rowSize; x += 4, o += 3) {
                const unsigned k = src[x + 3];
                row[o] = static_cast<BYTE>(src[x + 2] * k / 255);
                row[o + 1] = static_cast<BYTE>(src[x + 1] * k / 255);
                row[o + 2] = static_cast<BYTE>(src[x] * k / 255);
            }
        } else {
            std::memcpy(row, src, rowSize < info.rowBytes ? rowSize : info.rowBytes);
        }
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    std::free(input);
    return true;
}
