/*
 * Builds image files in memory from known pixels and checks how CPicture decodes them. The pattern
 * functions fill a RefImage, and an encoder per format turns it into bytes, either by hand or
 * through libpng, libjpeg, libtiff or OpenJPEG with callbacks that collect the output in a vector.
 * The checking functions decode those bytes with CPicture and also hand them to ImageMagick's
 * convert command through a temporary file and a pipe. Both results are brought to 0xAARRGGBB
 * pixels, top row first, before Compare looks for the first difference.
 */
#include "support.h"

#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <sstream>

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <openjpeg.h>
#include <tiffio.h>

// Red ramps from left to right and green from top to bottom, so swapped axes, mirrored rows or
// exchanged channels show up as wrong colours. A width of 4 gives red 0, 85, 170 and 255. A side
// of one pixel has no ramp, and the test for it avoids a division by zero.
RefImage ColourPattern(int width, int height, bool withAlpha) {
    RefImage image;
    image.width = width;
    image.height = height;
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            const std::uint32_t r = width > 1 ? x * 255 / (width - 1) : 0;
            const std::uint32_t g = height > 1 ? y * 255 / (height - 1) : 0;
            const std::uint32_t b = ((x + y) * 37 + 11) & 255;
            std::uint32_t a = 255;
            // Every fifth diagonal is fully transparent. Elsewhere the low bit is forced on, so
            // alpha 0 occurs on those diagonals alone.
            if (withAlpha) a = (x + y) % 5 == 0 ? 0 : ((x * 7 + y * 11) & 255) | 1;
            image.rgba.push_back((a << 24) | (r << 16) | (g << 8) | b);
        }
    }
    return image;
}

// Fills the palette, the indexes and the matching opaque pixels together, so encoders can take
// either view of the same picture. Indexes are stored in a byte, so colours must lie between 1 and
// 256.
RefImage IndexedPattern(int width, int height, int colours, bool grey) {
    RefImage image;
    image.width = width;
    image.height = height;
    for (int i = 0; i < colours; i++) {
        std::uint32_t c;
        if (grey) {
            const std::uint32_t v = colours > 1 ? i * 255 / (colours - 1) : 0;
            c = (v << 16) | (v << 8) | v;
        } else {
            // The factors are odd, so each channel takes 256 different values for indexes 0 to 255
            // and no two palette entries share a colour. A wrong index therefore shows as a wrong
            // pixel.
            c = (((i * 53 + 7) & 255) << 16) | (((i * 97 + 30) & 255) << 8) |
                ((i * 151 + 60) & 255);
        }
        image.palette.push_back(c);
    }
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            // Within row y the index advances by 1 + y a pixel. With 4 colours, row 0 runs 0, 1,
            // 2, 3 while row 3 holds 1 throughout, which gives the run-length encoders both
            // literal and repeated stretches.
            const int i = (x + 3 * y + x * y) % colours;
            image.index.push_back(static_cast<std::uint8_t>(i));
            image.rgba.push_back(0xFF000000u | image.palette[i]);
        }
    }
    return image;
}

// ---- BMP ----

namespace {

// Padding is measured on the whole output and not on the row. That works because the output starts
// empty and each earlier call left it at a multiple of 4.
void PutRow(Bytes& out, const Bytes& row) {
    out.insert(out.end(), row.begin(), row.end());
    while (out.size() % 4)
        out.push_back(0);
}

// One row of indexes packed at `bits` a pixel, most significant first, padded to 4 bytes.
Bytes PackRow(const RefImage& image, int y, int bits) {
    Bytes row((image.width * bits + 31) / 32 * 4, 0);
    for (int x = 0; x < image.width; x++) {
        const int bit = x * bits;
        // At 4 bits, pixel 0 is shifted left by 4 into the high nibble and pixel 1 by 0 into the
        // low one. The bytes start at zero because pixels are merged with OR. Depths of 1, 2, 4
        // and 8 fit, since a pixel must not cross a byte boundary.
        row[bit / 8] |= static_cast<std::uint8_t>(image.IndexAt(x, y) << (8 - bits - bit % 8));
    }
    return row;
}

// Writes one row as BMP RLE8: a count and a value for repeats, or 0, a count and the bytes
// themselves for a literal stretch. The count is one byte, hence the limit of 255. The closing
// pair of zeros marks the end of the line.
void Rle8Row(Writer& w, const RefImage& image, int y) {
    const int n = image.width;
    int i = 0;
    while (i < n) {
        int run = 1;
        while (i + run < n && run < 255 && image.IndexAt(i + run, y) == image.IndexAt(i, y))
            run++;
        if (run >= 2) {
            w.U8(run);
            w.U8(image.IndexAt(i, y));
            i += run;
            continue;
        }
        int lit = 1;
        // The literal stretch ends just before two equal neighbours, which the next turn encodes
        // as a run. For 1 2 3 3 it covers 1 and 2 and leaves the pair of 3s.
        while (i + lit < n && lit < 255 &&
               !(i + lit + 1 < n && image.IndexAt(i + lit, y) == image.IndexAt(i + lit + 1, y))) {
            lit++;
        }
        // After a zero byte, the values 0, 1 and 2 are escape codes for end of line, end of bitmap
        // and a position jump. A literal stretch of one or two pixels is therefore written as runs
        // of length one.
        if (lit >= 3) {
            w.U8(0);
            w.U8(lit);
            for (int k = 0; k < lit; k++)
                w.U8(image.IndexAt(i + k, y));
            // Literal stretches must end on a 16-bit boundary, so an odd number of bytes gets a
            // filler that is not part of the count.
            if (lit & 1) w.U8(0);
        } else {
            for (int k = 0; k < lit; k++) {
                w.U8(1);
                w.U8(image.IndexAt(i + k, y));
            }
        }
        i += lit;
    }
    w.U8(0);
    w.U8(0);
}

void Rle4Row(Writer& w, const RefImage& image, int y) {
    const int n = image.width;
    int i = 0;
    while (i < n) {
        // Encoded runs of two alternating nibbles where pixels repeat; literal runs elsewhere.
        int run = 1;
        while (i + run < n && run < 255 && image.IndexAt(i + run, y) == image.IndexAt(i, y))
            run++;
        // With fewer than three pixels left, a literal count would clash with the escape codes 0
        // to 2, so the pixel goes out as a run of one. This also guarantees that the literal
        // branch below has at least 3 pixels to take.
        if (run >= 2 || n - i < 3) {
            const int count = run >= 2 ? run : 1;
            w.U8(count);
            w.U8((image.IndexAt(i, y) << 4) | image.IndexAt(i, y));
            i += count;
            continue;
        }
        int lit = std::min(n - i, 8);
        w.U8(0);
        w.U8(lit);
        int bytes = 0;
        for (int k = 0; k < lit; k += 2) {
            const int hi = image.IndexAt(i + k, y);
            // An odd count leaves the low nibble of the last byte without a pixel, and it is set
            // to zero. Five pixels take 3 bytes, and the filler after the loop brings them to 4.
            const int lo = k + 1 < lit ? image.IndexAt(i + k + 1, y) : 0;
            w.U8((hi << 4) | lo);
            bytes++;
        }
        if (bytes & 1) w.U8(0);
        i += lit;
    }
    w.U8(0);
    w.U8(0);
}

}  // namespace

// Assembles the pixels first, then the info header with masks and palette, then the file header,
// because the later parts need the sizes of the earlier ones. Without the file header the result
// is a bare DIB that starts at the info header.
Bytes MakeBmp(const RefImage& image, const BmpOptions& o) {
    const bool indexed = o.bits <= 8;
    const int paletteSize = indexed ? 1 << o.bits : 0;
    // A stored count of zero or more overrides the full palette of 2^bits entries. This allows
    // files with a short table, and claimColours decides separately whether the header admits to
    // the count.
    const int stored = o.storedColours >= 0 ? o.storedColours : paletteSize;
    const int rowBytes = (image.width * o.bits + 31) / 32 * 4;

    // Pixel data first, to know its size.
    Bytes pixels;
    std::vector<int> order;
    // BMP rows run from the bottom up unless the height in the header is negative. This order and
    // the sign written below both depend on topDown and must agree.
    for (int r = 0; r < image.height; r++)
        order.push_back(o.topDown ? r : image.height - 1 - r);
    if (o.compression == BI_RLE8 || o.compression == BI_RLE4) {
        Writer w;
        for (int y : order) {
            if (o.compression == BI_RLE8) {
                Rle8Row(w, image, y);
            } else {
                Rle4Row(w, image, y);
            }
        }
        // The codes 0 and 1 mark the end of the bitmap and follow the last row's own end-of-line
        // pair.
        w.U8(0);
        w.U8(1);
        pixels = w.data;
    } else {
        for (int y : order) {
            Bytes row;
            if (indexed) {
                row = PackRow(image, y, o.bits);
            } else {
                for (int x = 0; x < image.width; x++) {
                    const std::uint32_t c = image.At(x, y);
                    const unsigned r = (c >> 16) & 255, g = (c >> 8) & 255, b = c & 255;
                    if (o.bits == 16) {
                        // Pure red 255 becomes 31 << 11 = 0xF800 in the 5-6-5 layout and 31 << 10
                        // = 0x7C00 in 5-5-5. These are the same values as the red masks used
                        // further down, so pixels and masks must be changed together.
                        unsigned v = o.rgb565 ? ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3)
                                              : ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
                        row.push_back(v & 255);
                        row.push_back(v >> 8);
                    } else {
                        row.push_back(b);
                        row.push_back(g);
                        row.push_back(r);
                        if (o.bits == 32) row.push_back(c >> 24);
                    }
                }
            }
            PutRow(pixels, row);
        }
    }

    Writer h;
    // The 12-byte header has 16-bit sizes and no compression, size or colour count fields. Its
    // palette entries are 3 bytes long instead of 4, which the palette loop takes into account.
    if (o.headerSize == 12) {
        h.U32(12);
        h.U16(image.width);
        h.U16(image.height);
        h.U16(1);
        h.U16(o.bits);
    } else {
        h.U32(o.headerSize);
        h.U32(image.width);
        h.U32(o.topDown ? static_cast<std::uint32_t>(-image.height) : image.height);
        h.U16(1);
        h.U16(o.bits);
        h.U32(o.compression);
        h.U32(o.compression == BI_RLE8 || o.compression == BI_RLE4
                  ? static_cast<std::uint32_t>(pixels.size())
                  : static_cast<std::uint32_t>(rowBytes * image.height));
        h.U32(2835);
        h.U32(2835);
        h.U32(o.claimColours ? stored : 0);
        h.U32(0);
        const bool masks = o.compression == BI_BITFIELDS;
        const std::uint32_t rm = o.bits == 16 ? (o.rgb565 ? 0xF800 : 0x7C00) : 0xFF0000;
        const std::uint32_t gm = o.bits == 16 ? (o.rgb565 ? 0x07E0 : 0x03E0) : 0x00FF00;
        const std::uint32_t bm = o.bits == 16 ? 0x001F : 0x0000FF;
        // Headers of 108 bytes and more hold the channel masks as fields of their own, whatever
        // the compression. With the 40-byte header the masks follow behind it, and only for
        // BI_BITFIELDS. The palette comes after them in both cases.
        if (o.headerSize >= 108) {
            h.U32(rm);
            h.U32(gm);
            h.U32(bm);
            h.U32(o.bits == 32 ? 0xFF000000u : 0);
            // The colour space tag is the number whose characters read sRGB from the highest byte
            // down, so in little-endian order the bytes come out reversed.
            h.Put("BGRs");
            while (h.data.size() < static_cast<size_t>(o.headerSize))
                h.U8(0);
        } else {
            while (h.data.size() < static_cast<size_t>(o.headerSize))
                h.U8(0);
            if (masks) {
                h.U32(rm);
                h.U32(gm);
                h.U32(bm);
            }
        }
    }
    for (int i = 0; i < stored; i++) {
        // Entries beyond the picture's palette are written as black, so the table has the promised
        // length even when the picture uses fewer colours.
        const std::uint32_t c = i < static_cast<int>(image.palette.size()) ? image.palette[i] : 0;
        h.U8(c & 255);
        h.U8((c >> 8) & 255);
        h.U8((c >> 16) & 255);
        if (o.headerSize != 12) h.U8(0);
    }

    Writer f;
    if (o.fileHeader) {
        // The pixels start after the 14-byte file header, the info header, the masks and the
        // palette. For a 40-byte header with 256 stored colours and no masks this is 14 + 40 +
        // 1024 = 1078.
        const std::uint32_t off = 14 + static_cast<std::uint32_t>(h.data.size());
        f.Put("BM");
        f.U32(off + static_cast<std::uint32_t>(pixels.size()));
        f.U16(0);
        f.U16(0);
        f.U32(off);
    }
    f.Put(h.data);
    f.Put(pixels);
    return f.data;
}

// ---- PNG ----

namespace {

void PngWrite(png_structp png, png_bytep data, size_t length) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// There is nothing to flush in a vector, but the callback has to exist: given a null pointer,
// libpng may install its default flush, which treats the I/O pointer as a FILE.
void PngFlush(png_structp) {}

}  // namespace

Bytes MakePng(const RefImage& image, const PngOptions& o) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back to this point, so the jump target has to be set before
    // the first call that can fail. The test is then marked as failed and the caller gets an empty
    // file.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        ADD_FAILURE() << "libpng could not write the fixture";
        return {};
    }
    png_set_write_fn(png, &out, PngWrite, PngFlush);
    png_set_IHDR(png, info, image.width, image.height, o.bitDepth, o.colorType,
                 o.interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (o.colorType == 3) {
        std::vector<png_color> pal;
        for (std::uint32_t c : image.palette) {
            pal.push_back({static_cast<png_byte>(c >> 16), static_cast<png_byte>(c >> 8),
                           static_cast<png_byte>(c)});
        }
        png_set_PLTE(png, info, pal.data(), static_cast<int>(pal.size()));
        // The tRNS chunk of a palette image holds one alpha byte per entry, starting at entry 0.
        // It may be shorter than the palette, and entries without a byte count as opaque.
        if (!o.transAlpha.empty()) {
            png_set_tRNS(png, info, o.transAlpha.data(), static_cast<int>(o.transAlpha.size()),
                         nullptr);
        }
    }
    // For grey and RGB images tRNS names a single colour that counts as transparent. Both forms
    // share one structure, and libpng takes the fields that suit the colour type.
    if (o.transGrey || o.transRgb) {
        png_color_16 c{};
        c.gray = static_cast<png_uint_16>(o.transValue);
        c.red = static_cast<png_uint_16>((o.transRgbValue >> 16) & 255);
        c.green = static_cast<png_uint_16>((o.transRgbValue >> 8) & 255);
        c.blue = static_cast<png_uint_16>(o.transRgbValue & 255);
        png_set_tRNS(png, info, nullptr, 1, &c);
    }
    if (o.physUnit >= 0) png_set_pHYs(png, info, o.physX, o.physY, o.physUnit);
    png_write_info(png, info);

    const int channels = o.colorType == 0 || o.colorType == 3 ? 1
                         : o.colorType == 4                   ? 2
                         : o.colorType == 2                   ? 3
                                                              : 4;
    // The largest value of a packed sample. At 2 bits it is 3, so a grey of 170 becomes 170 * 3 /
    // 255 = 2. At 8 and 16 bits it is 255.
    const int maxSample = (1 << (o.bitDepth < 8 ? o.bitDepth : 8)) - 1;
    std::vector<Bytes> rows;
    for (int y = 0; y < image.height; y++) {
        std::vector<unsigned> samples;
        for (int x = 0; x < image.width; x++) {
            const std::uint32_t c = image.At(x, y);
            const unsigned r = (c >> 16) & 255, g = (c >> 8) & 255, b = c & 255, a = c >> 24;
            if (o.colorType == 3) {
                samples.push_back(image.IndexAt(x, y));
            } else if (o.colorType == 0 || o.colorType == 4) {
                samples.push_back(o.bitDepth < 8 ? r * maxSample / 255 : r);
                if (o.colorType == 4) samples.push_back(a);
            } else {
                samples.push_back(r);
                samples.push_back(g);
                samples.push_back(b);
                if (o.colorType == 6) samples.push_back(a);
            }
        }
        Bytes row;
        if (o.bitDepth == 16) {
            // PNG puts the high byte of a 16-bit sample first. The low byte is the complement, so
            // 200 becomes C8 37, and a decoder that picks the wrong byte returns 55 instead of
            // 200.
            for (unsigned v : samples) {
                row.push_back(static_cast<std::uint8_t>(v));
                row.push_back(static_cast<std::uint8_t>(255 - v));
            }
        } else if (o.bitDepth == 8) {
            for (unsigned v : samples)
                row.push_back(static_cast<std::uint8_t>(v));
        } else {
            // Samples are packed from the high bit down, and a row ends at a whole byte without
            // further padding. Three 4-bit samples take (12 + 7) / 8 = 2 bytes.
            row.assign((samples.size() * o.bitDepth + 7) / 8, 0);
            for (size_t i = 0; i < samples.size(); i++) {
                const size_t bit = i * o.bitDepth;
                row[bit / 8] |= static_cast<std::uint8_t>(samples[i] << (8 - o.bitDepth - bit % 8));
            }
        }
        rows.push_back(row);
    }
    (void)channels;
    // The pointers reach into the buffers of rows, which must stay unchanged until the image is
    // written. The whole picture is passed at once because png_write_image then runs the Adam7
    // passes by itself.
    std::vector<png_bytep> pointers;
    for (Bytes& r : rows)
        pointers.push_back(r.data());
    png_write_image(png, pointers.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// ---- reading back ----

std::vector<std::uint32_t> ToRgba(const CPicture& picture) {
    std::vector<std::uint32_t> out;
    const long w = picture.GetWidth(), h = picture.GetHeight();
    // GetPixelColor is called on a non-const object, hence the cast.
    CPicture& p = const_cast<CPicture&>(picture);
    const RGBQUAD trans = picture.GetTransColor();
    for (long r = 0; r < h; r++) {
        // CPicture counts rows from the bottom. For a height of 3, output rows 0, 1 and 2 come
        // from y = 2, 1 and 0.
        const long y = h - 1 - r;
        for (long x = 0; x < w; x++) {
            const RGBQUAD c = p.GetPixelColor(x, y, false);
            std::uint32_t a = 255;
            // Transparency is looked up in a fixed order: an alpha channel wins, then alpha stored
            // in the palette, then the transparent index for pictures below 24 bits. For the rest
            // it is the transparent colour, compared by its three channels without the reserved
            // byte. A pixel that matches none of them is opaque.
            if (picture.HasAlpha()) {
                a = picture.GetAlpha(x, y);
            } else if (picture.GetBpp() < 24) {
                if (Peek::Info(picture).paletteAlpha) {
                    a = c.rgbReserved;
                } else if (picture.IsTransparent() &&
                           picture.GetPixelIndex(x, y) == picture.GetTransIndex()) {
                    a = 0;
                }
            } else if (picture.IsTransparent() && c.rgbBlue == trans.rgbBlue &&
                       c.rgbGreen == trans.rgbGreen && c.rgbRed == trans.rgbRed) {
                a = 0;
            }
            out.push_back((a << 24) | (c.rgbRed << 16) | (c.rgbGreen << 8) | c.rgbBlue);
        }
    }
    return out;
}

std::string TempPath(const std::string& name) {
    // The process id keeps test programs that run side by side apart, and the atomic counter does
    // the same for calls within one process, even from several threads. The file itself is not
    // created here.
    static std::atomic<int> counter{0};
    std::ostringstream s;
    s << ::testing::TempDir() << "imagecodec_" << getpid() << "_" << counter++ << "_" << name;
    return s.str();
}

// Returns the pixels of one frame as ImageMagick sees them, or an empty vector if the file cannot
// be written, the command yields nothing or its output is cut short. Callers must treat an empty
// result as a failure. The sizes are set only on success, and either pointer may be null.
std::vector<std::uint32_t> Reference(const Bytes& file, const std::string& format, int frame,
                                     const std::string& options, int* width, int* height) {
    const std::string path = TempPath("ref." + format);
    {
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) return {};
        std::fwrite(file.data(), 1, file.size(), f);
        std::fclose(f);
    }
    // With options (such as -coalesce) every frame is converted and frame `frame` is picked;
    // otherwise only that frame is read.
    const std::string selector = options.empty() ? "[" + std::to_string(frame) + "]" : "";
    // The options go to the shell unquoted so that they can hold several words. Depth 8 makes
    // every sample one byte, which the parser below relies on. Messages are thrown away, so a
    // failure shows up as missing output.
    const std::string command = "convert '" + format + ":" + path + selector + "' " + options +
                                " -depth 8 pam:- 2>/dev/null";
    FILE* p = popen(command.c_str(), "r");
    Bytes out;
    if (p) {
        std::uint8_t buffer[65536];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof(buffer), p)) > 0) {
            out.insert(out.end(), buffer, buffer + n);
        }
        pclose(p);
    }
    std::remove(path.c_str());

    // One PAM image after the other: "P7\n", KEY VALUE lines until ENDHDR, then the samples.
    size_t pos = 0;
    for (int index = 0; pos < out.size(); index++) {
        int w = 0, h = 0, depth = 0;
        while (pos < out.size()) {
            size_t end = pos;
            while (end < out.size() && out[end] != '\n')
                end++;
            std::string line(out.begin() + pos, out.begin() + end);
            pos = end + 1;
            std::istringstream s(line);
            std::string key;
            s >> key;
            if (key == "WIDTH") s >> w;
            if (key == "HEIGHT") s >> h;
            if (key == "DEPTH") s >> depth;
            if (key == "ENDHDR") break;
        }
        // A header without one of the three keys leaves a zero, which is refused together with
        // truncated samples. A picture of 2 by 2 with depth 4 needs 16 bytes after ENDHDR.
        const size_t bytes = static_cast<size_t>(w) * h * depth;
        if (w <= 0 || h <= 0 || depth < 1 || out.size() < pos + bytes) return {};
        // Without options the output holds just the selected frame, so the first image is the
        // right one whatever number was asked for. With options the images are counted up to the
        // wanted frame.
        if (options.empty() || index == frame) {
            if (width) *width = w;
            if (height) *height = h;
            std::vector<std::uint32_t> rgba;
            for (int i = 0; i < w * h; i++) {
                const std::uint8_t* s = out.data() + pos + static_cast<size_t>(i) * depth;
                std::uint32_t r, g, b, a = 255;
                // Depth 1 is grey, 2 is grey with alpha, 3 is RGB and 4 is RGB with alpha. Grey is
                // copied to all three channels and a missing alpha counts as opaque, so the result
                // has the same form as that of ToRgba.
                if (depth <= 2) {
                    r = g = b = s[0];
                    if (depth == 2) a = s[1];
                } else {
                    r = s[0];
                    g = s[1];
                    b = s[2];
                    if (depth == 4) a = s[3];
                }
                rgba.push_back((a << 24) | (r << 16) | (g << 8) | b);
            }
            return rgba;
        }
        pos += bytes;
    }
    return {};
}

// Returns an empty string when all pixels agree, otherwise a description of the first one that
// differs. The width only serves to turn an index into coordinates: index 7 in a picture 5 wide is
// pixel (2, 1).
std::string Compare(const std::vector<std::uint32_t>& ours,
                    const std::vector<std::uint32_t>& reference, int width, int tolerance,
                    bool compareAlpha) {
    if (ours.size() != reference.size()) {
        return "sizes differ: " + std::to_string(ours.size()) + " vs " +
               std::to_string(reference.size());
    }
    for (size_t i = 0; i < ours.size(); i++) {
        const std::uint32_t a = ours[i], b = reference[i];
        const unsigned aa = a >> 24, ba = b >> 24;
        // A pixel that is fully transparent on both sides has no visible colour, and decoders are
        // free to leave different values there. This exemption applies only when alpha is part of
        // the comparison.
        if (compareAlpha && aa == 0 && ba == 0) continue;
        bool same = true;
        // The channels are visited from blue upwards, and stopping at 24 bits leaves alpha out.
        // The tolerance holds for each channel by itself: with 1, the values 128 and 129 match but
        // 128 and 130 do not.
        for (int s = 0; s < (compareAlpha ? 32 : 24) && same; s += 8) {
            const int d = static_cast<int>((a >> s) & 255) - static_cast<int>((b >> s) & 255);
            same = d <= tolerance && d >= -tolerance;
        }
        if (!same) {
            char text[160];
            std::snprintf(text, sizeof(text),
                          "pixel (%d, %d) from the top: ours %08X, reference %08X",
                          static_cast<int>(i % width), static_cast<int>(i / width), a, b);
            return text;
        }
    }
    return "";
}

::testing::AssertionResult MatchesReference(const Bytes& file, DWORD type,
                                            const std::string& format, int tolerance,
                                            bool compareAlpha, int frame,
                                            const std::string& options) {
    CPicture picture;
    // The frame has to be chosen before decoding, because Decode works on the selected one.
    picture.SetFrame(frame);
    if (!picture.Decode(const_cast<BYTE*>(file.data()), static_cast<DWORD>(file.size()), type)) {
        return ::testing::AssertionFailure() << "decode failed: " << picture.GetLastError();
    }
    int w = 0, h = 0;
    const std::vector<std::uint32_t> reference = Reference(file, format, frame, options, &w, &h);
    if (reference.empty()) return ::testing::AssertionFailure() << "ImageMagick could not decode";
    // Compare checks just the number of pixels, so 2 by 3 and 3 by 2 would pass its size test. The
    // sides are therefore compared here first.
    if (static_cast<DWORD>(w) != picture.GetWidth() ||
        static_cast<DWORD>(h) != picture.GetHeight()) {
        return ::testing::AssertionFailure()
               << "size " << picture.GetWidth() << "x" << picture.GetHeight() << ", reference " << w
               << "x" << h;
    }
    const std::string diff = Compare(ToRgba(picture), reference, w, tolerance, compareAlpha);
    if (!diff.empty()) return ::testing::AssertionFailure() << diff;
    return ::testing::AssertionSuccess();
}

// The expected pixels for formats that carry no alpha: the colours stay and alpha is forced to
// 255.
std::vector<std::uint32_t> Opaque(const RefImage& image) {
    std::vector<std::uint32_t> out;
    for (std::uint32_t c : image.rgba)
        out.push_back(c | 0xFF000000u);
    return out;
}

// ---- EXIF ----

namespace {

// Appends numbers in the byte order of the EXIF block, high byte first for Motorola. A 32-bit
// value is built from two 16-bit halves whose order depends on the same flag: 0x12345678 becomes
// 12 34 56 78, or 78 56 34 12 in the other order.
struct ExifWriter {
    bool motorola;
    Bytes data;
    void U16(unsigned v) {
        if (motorola) {
            data.push_back(static_cast<std::uint8_t>(v >> 8));
            data.push_back(static_cast<std::uint8_t>(v));
        } else {
            data.push_back(static_cast<std::uint8_t>(v));
            data.push_back(static_cast<std::uint8_t>(v >> 8));
        }
    }
    void U32(std::uint32_t v) {
        if (motorola) {
            U16(v >> 16);
            U16(v & 0xFFFF);
        } else {
            U16(v & 0xFFFF);
            U16(v >> 16);
        }
    }
    // Overwrites four bytes that have already been written, using the same byte order as the rest.
    // It does not enlarge the data, so the place must have been reserved earlier, usually with a
    // zero.
    void U32At(size_t at, std::uint32_t v) {
        ExifWriter w{motorola, {}};
        w.U32(v);
        std::copy(w.data.begin(), w.data.end(), data.begin() + at);
    }
};

// Turns an entry into its value bytes and sets count to the number of components, which is what a
// directory entry stores, not the number of bytes.
Bytes EncodeValue(const ExifEntry& e, bool motorola, std::uint32_t& count) {
    ExifWriter w{motorola, {}};
    switch (e.format) {
        case 2:
            for (char c : e.text)
                w.data.push_back(static_cast<std::uint8_t>(c));
            // The terminating zero belongs to an ASCII value and is counted: "abc" gives 4 bytes
            // and still fits into the entry itself.
            w.data.push_back(0);
            count = static_cast<std::uint32_t>(w.data.size());
            break;
        case 3:
            for (auto v : e.numbers)
                w.U16(v);
            count = static_cast<std::uint32_t>(e.numbers.size());
            break;
        case 4:
            for (auto v : e.numbers)
                w.U32(v);
            count = static_cast<std::uint32_t>(e.numbers.size());
            break;
        case 5:
            for (auto v : e.numbers)
                w.U32(v);
            // A rational is a numerator followed by a denominator, so {72, 1} makes 8 bytes but
            // counts as one component.
            count = static_cast<std::uint32_t>(e.numbers.size() / 2);
            break;
        case 11:
        case 12:  // FLOAT and DOUBLE: raw bytes of whole components
            // Raw bytes are copied as they are, so the test has to supply them in the byte order
            // of the block.
            w.data = e.raw;
            count = static_cast<std::uint32_t>(e.raw.size() / (e.format == 11 ? 4 : 8));
            break;
        default:
            w.data = e.raw;
            count = static_cast<std::uint32_t>(e.raw.size());
            break;
    }
    return w.data;
}

// Writes a directory at the end of w (offsets from the TIFF header at tiff), its large values
// right behind it; returns the offset of its next-directory link.
size_t WriteDirectory(ExifWriter& w, size_t tiff, const std::vector<ExifEntry>& entries) {
    const size_t start = w.data.size();
    // A directory is a 2-byte count, 12 bytes per entry and a 4-byte link. With two entries at
    // TIFF offset 8, the first large value lands at 8 + 2 + 24 + 4 = 38.
    const size_t dataStart = start + 2 + 12 * entries.size() + 4;
    Bytes values;
    w.U16(static_cast<unsigned>(entries.size()));
    for (const ExifEntry& e : entries) {
        std::uint32_t count = 0;
        Bytes v = EncodeValue(e, w.motorola, count);
        w.U16(e.tag);
        w.U16(e.format);
        w.U32(count);
        // Values of up to four bytes sit in the entry itself, left-aligned and filled with zeros.
        // Longer ones are collected in values, and the entry holds their offset from the TIFF
        // header instead.
        if (v.size() <= 4) {
            v.resize(4, 0);
            w.data.insert(w.data.end(), v.begin(), v.end());
        } else {
            w.U32(static_cast<std::uint32_t>(dataStart + values.size() - tiff));
            values.insert(values.end(), v.begin(), v.end());
            // Padding keeps the next value at an even distance from the start of the value area.
            // The filler byte is not included in the entry's count.
            if (values.size() & 1) values.push_back(0);
        }
    }
    // A link of zero means that no directory follows. Its position is returned as an index into
    // the buffer, not as a TIFF offset, so that MakeExif can patch it later.
    const size_t link = w.data.size();
    w.U32(0);
    w.data.insert(w.data.end(), values.begin(), values.end());
    return link;
}

}  // namespace

Bytes MakeExif(const ExifBlock& block) {
    ExifWriter w{block.motorola, {}};
    for (char c : std::string("Exif"))
        w.data.push_back(static_cast<std::uint8_t>(c));
    w.data.push_back(0);
    w.data.push_back(0);
    // Offsets in the block count from here, behind the six bytes of "Exif" and two zeros. The
    // header that follows is 8 bytes long, so the first directory starts at offset 8.
    const size_t tiff = w.data.size();
    w.data.push_back(block.motorola ? 'M' : 'I');
    w.data.push_back(block.motorola ? 'M' : 'I');
    w.U16(0x2A);
    w.U32(8);
    std::vector<ExifEntry> ifd0 = block.ifd0;
    size_t subPointer = 0;
    // The pointer is added with the value 0, since the place of the sub-directory is known only
    // once the main directory and its values have been written. It must stay the last entry for
    // the patch below to hit it.
    if (!block.sub.empty()) ifd0.push_back({0x8769, 4, {0}, "", {}});
    const size_t link0 = WriteDirectory(w, tiff, ifd0);
    if (!block.sub.empty()) {
        // The pointer entry is the last one: patch its value with the sub-directory's offset.
        subPointer = link0 - 4;
        w.U32At(subPointer, static_cast<std::uint32_t>(w.data.size() - tiff));
        WriteDirectory(w, tiff, block.sub);
    }
    if (!block.thumbnail.empty()) {
        // The thumbnail directory is announced through the link of the first one, which must be
        // patched before anything more is appended. Without a thumbnail the link stays zero and
        // the extra ifd1 entries are not written.
        w.U32At(link0, static_cast<std::uint32_t>(w.data.size() - tiff));
        const size_t at = w.data.size();
        std::vector<ExifEntry> ifd1 = {
            {0x0201, 4, {0}, "", {}},
            {0x0202, 4, {static_cast<std::uint32_t>(block.thumbnail.size())}, "", {}}};
        ifd1.insert(ifd1.end(), block.ifd1.begin(), block.ifd1.end());
        WriteDirectory(w, tiff, ifd1);
        // Fills in the thumbnail's offset. The first entry starts 2 bytes into the directory,
        // behind the count, and its value comes 8 bytes later, after tag, format and component
        // count. The offset entry must therefore remain the first in ifd1.
        w.U32At(at + 2 + 8, static_cast<std::uint32_t>(w.data.size() - tiff));
        w.data.insert(w.data.end(), block.thumbnail.begin(), block.thumbnail.end());
    }
    return w.data;
}

// ---- JPEG ----

namespace {

// The libjpeg part has to be the first member: the callbacks get a pointer to it and cast that
// back to the whole structure.
struct JpegSink {
    jpeg_destination_mgr pub;
    Bytes* out;
    std::uint8_t buffer[4096];
};

void SinkInit(j_compress_ptr c) {
    auto* s = reinterpret_cast<JpegSink*>(c->dest);
    s->pub.next_output_byte = s->buffer;
    s->pub.free_in_buffer = sizeof(s->buffer);
}

// libjpeg calls this when the buffer is full and expects all of it to be written, whatever the
// free count says. Both fields must be reset before returning, or the encoder would go on writing
// behind the buffer.
boolean SinkEmpty(j_compress_ptr c) {
    auto* s = reinterpret_cast<JpegSink*>(c->dest);
    s->out->insert(s->out->end(), s->buffer, s->buffer + sizeof(s->buffer));
    s->pub.next_output_byte = s->buffer;
    s->pub.free_in_buffer = sizeof(s->buffer);
    return TRUE;
}

// The last piece is usually shorter than the buffer. With 96 bytes still free out of 4096, 4000
// are appended.
void SinkTerm(j_compress_ptr c) {
    auto* s = reinterpret_cast<JpegSink*>(c->dest);
    s->out->insert(s->out->end(), s->buffer,
                   s->buffer + (sizeof(s->buffer) - s->pub.free_in_buffer));
}

}  // namespace

Bytes MakeJpeg(const RefImage& image, const JpegOptions& o) {
    Bytes out;
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    JpegSink sink;
    sink.out = &out;
    sink.pub.init_destination = SinkInit;
    sink.pub.empty_output_buffer = SinkEmpty;
    sink.pub.term_destination = SinkTerm;
    c.dest = &sink.pub;
    c.image_width = image.width;
    c.image_height = image.height;
    c.input_components = o.grey ? 1 : o.cmyk ? 4 : 3;
    // The input colour space must be known before jpeg_set_defaults, which derives the colour
    // space of the file from it. Quality, progression and density come afterwards because the
    // defaults would overwrite them.
    c.in_color_space = o.grey ? JCS_GRAYSCALE : o.cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, o.quality, TRUE);
    if (o.progressive) jpeg_simple_progression(&c);
    if (o.densityUnit >= 0) {
        c.density_unit = static_cast<UINT8>(o.densityUnit);
        c.X_density = static_cast<UINT16>(o.xDensity);
        c.Y_density = static_cast<UINT16>(o.yDensity);
    }
    // The EXIF block should directly follow the start of the file, where the JFIF header would
    // otherwise stand. Density lives in the JFIF header, so it is not stored when EXIF data is
    // given.
    if (!o.exif.empty()) c.write_JFIF_header = FALSE;
    jpeg_start_compress(&c, TRUE);
    // Extra markers are accepted only between jpeg_start_compress and the first scanline.
    if (!o.exif.empty()) {
        jpeg_write_marker(&c, JPEG_APP0 + 1, o.exif.data(), static_cast<unsigned>(o.exif.size()));
    }
    if (!o.comment.empty()) {
        jpeg_write_marker(&c, JPEG_COM, reinterpret_cast<const JOCTET*>(o.comment.data()),
                          static_cast<unsigned>(o.comment.size()));
    }
    std::vector<JSAMPLE> row(static_cast<size_t>(image.width) * c.input_components);
    for (int y = 0; y < image.height; y++) {
        for (int x = 0; x < image.width; x++) {
            const std::uint32_t v = image.At(x, y);
            JSAMPLE* p = row.data() + static_cast<size_t>(x) * c.input_components;
            // Grey pictures take the red channel. For CMYK the four bytes of a pixel are used as
            // ink values as they are: red as cyan, green as magenta, blue as yellow and alpha as
            // black.
            p[0] = static_cast<JSAMPLE>(v >> 16);
            if (!o.grey) {
                p[1] = static_cast<JSAMPLE>(v >> 8);
                p[2] = static_cast<JSAMPLE>(v);
                if (o.cmyk) p[3] = static_cast<JSAMPLE>(v >> 24);
            }
        }
        JSAMPROW rp = row.data();
        jpeg_write_scanlines(&c, &rp, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    return out;
}

// ---- GIF ----

namespace {

// Packs codes of varying width from the low bit up, as GIF requires. Fewer than 8 bits stay behind
// after each call and a code has at most 12, so the accumulator holds no more than 19 bits. Flush
// pads the rest with zero bits.
struct BitWriter {
    Bytes data;
    std::uint32_t acc = 0;
    int bits = 0;
    void Put(unsigned code, int size) {
        acc |= code << bits;
        bits += size;
        while (bits >= 8) {
            data.push_back(static_cast<std::uint8_t>(acc));
            acc >>= 8;
            bits -= 8;
        }
    }
    void Flush() {
        if (bits > 0) data.push_back(static_cast<std::uint8_t>(acc));
        acc = 0;
        bits = 0;
    }
};

// LZW data of a GIF image: minimum code size byte, sub-blocks, terminator.
Bytes GifLzw(const std::vector<std::uint8_t>& pixels, int minCodeSize) {
    const int clear = 1 << minCodeSize, end = clear + 1;
    // Maps a known string, given by its code, and the next pixel to the code of the longer string,
    // with -1 for none. Single pixels are their own codes, so pixel values must be below 1 <<
    // minCodeSize.
    std::vector<int> table(4096 * 256, -1);
    BitWriter w;
    int size = minCodeSize + 1, next = end + 1;
    w.Put(clear, size);
    int prefix = pixels.empty() ? 0 : pixels[0];
    for (size_t i = 1; i < pixels.size(); i++) {
        const int c = pixels[i];
        const int known = table[prefix * 256 + c];
        if (known >= 0) {
            prefix = known;
            continue;
        }
        // The longest known string ends here. Its code is written, the string plus the new pixel
        // gets the next free code, and matching starts again from that pixel alone.
        w.Put(prefix, size);
        // Codes end at 4095. Once the table is full, a clear code in the current width tells the
        // decoder to start over, and table, width and next code return to their initial state
        // together.
        if (next == 4096) {
            w.Put(clear, size);
            std::fill(table.begin(), table.end(), -1);
            size = minCodeSize + 1;
            next = end + 1;
        } else {
            table[prefix * 256 + c] = next++;
            // The decoder adds each entry one code later than the encoder, so the width grows only
            // when next exceeds the limit. Starting with 3-bit codes, entry 8 raises next to 9,
            // and the following code is the first with 4 bits.
            if (next > (1 << size) && size < 12) size++;
        }
        prefix = c;
    }
    w.Put(prefix, size);
    w.Put(end, size);
    w.Flush();
    Bytes out = {static_cast<std::uint8_t>(minCodeSize)};
    // Each sub-block has a length byte in front and holds at most 255 bytes. A stream of 600 bytes
    // is split into 255, 255 and 90.
    for (size_t i = 0; i < w.data.size(); i += 255) {
        const size_t n = std::min<size_t>(255, w.data.size() - i);
        out.push_back(static_cast<std::uint8_t>(n));
        out.insert(out.end(), w.data.begin() + i, w.data.begin() + i + n);
    }
    out.push_back(0);
    return out;
}

// Colour tables have a power of two as their size, with 2 entries as the smallest. Five colours
// need 3 bits and thus a table of 8, which PutTable fills up with black.
int TableBits(size_t entries) {
    int bits = 1;
    while ((1u << bits) < entries)
        bits++;
    return bits;
}

void PutTable(Writer& w, const std::vector<std::uint32_t>& palette, int bits) {
    for (int i = 0; i < (1 << bits); i++) {
        const std::uint32_t c = i < static_cast<int>(palette.size()) ? palette[i] : 0;
        w.U8((c >> 16) & 255);
        w.U8((c >> 8) & 255);
        w.U8(c & 255);
    }
}

}  // namespace

// The picture must have indexes, as those from IndexedPattern do; ColourPattern leaves them empty.
GifFrame GifFrameOf(const RefImage& image, int left, int top) {
    GifFrame f;
    f.left = left;
    f.top = top;
    f.width = image.width;
    f.height = image.height;
    f.indices = image.index;
    return f;
}

Bytes MakeGif(const GifOptions& o) {
    Writer w;
    w.Put("GIF89a");
    w.U16(o.width);
    w.U16(o.height);
    const int globalBits = o.globalPalette.empty() ? 1 : TableBits(o.globalPalette.size());
    // The top bit announces the global table, and its size is stored as bits minus one, here next
    // to the colour resolution in the same form. Sixteen colours give 0x80 | 0x30 | 0x03 = 0xB3.
    w.U8(o.globalPalette.empty() ? 0 : 0x80 | ((globalBits - 1) << 4) | (globalBits - 1));
    w.U8(0);
    w.U8(0);
    if (!o.globalPalette.empty()) PutTable(w, o.globalPalette, globalBits);
    // The loop count travels in an application extension: an 11-byte identifier, then a sub-block
    // of 3 bytes with the id 1 and the count. A negative value leaves the extension out, which
    // differs from storing a count of 0.
    if (o.loops >= 0) {
        w.U8('!');
        w.U8(0xFF);
        w.U8(11);
        w.Put("NETSCAPE2.0");
        w.U8(3);
        w.U8(1);
        w.U16(o.loops);
        w.U8(0);
    }
    if (!o.comment.empty()) {
        w.U8('!');
        w.U8(0xFE);
        // The text goes into a single sub-block whose length is one byte, so a comment must not
        // exceed 255 characters.
        w.U8(static_cast<unsigned>(o.comment.size()));
        w.Put(o.comment.c_str());
        w.U8(0);
    }
    for (const GifFrame& f : o.frames) {
        if (f.control) {
            w.U8('!');
            w.U8(0xF9);
            w.U8(f.controlSize);
            // The disposal method starts at bit 2, and bit 0 says whether the transparent index
            // counts. Disposal 2 with a transparent colour gives 9.
            w.U8((f.disposal << 2) | (f.transIndex >= 0 ? 1 : 0));
            w.U16(f.delay);
            w.U8(f.transIndex >= 0 ? f.transIndex : 0);
            // Flags, delay and index make up the regular 4 bytes. A larger controlSize is filled
            // with zeros so that the block is as long as its size byte says.
            for (int i = 4; i < f.controlSize; i++)
                w.U8(0);
            w.U8(0);
        }
        w.U8(',');
        w.U16(f.left);
        w.U16(f.top);
        w.U16(f.width);
        w.U16(f.height);
        const int localBits = f.localPalette.empty() ? 0 : TableBits(f.localPalette.size());
        w.U8((f.localPalette.empty() ? 0 : 0x80 | (localBits - 1)) | (f.interlace ? 0x40 : 0));
        if (!f.localPalette.empty()) PutTable(w, f.localPalette, localBits);
        std::vector<std::uint8_t> order;
        if (f.interlace) {
            // Interlaced rows are stored in four passes. For a height of 8 the order is 0, then 4,
            // then 2 and 6, then 1, 3, 5 and 7.
            const int starts[4] = {0, 4, 2, 1}, steps[4] = {8, 8, 4, 2};
            for (int pass = 0; pass < 4; pass++) {
                for (int y = starts[pass]; y < f.height; y += steps[pass]) {
                    order.insert(order.end(), f.indices.begin() + y * f.width,
                                 f.indices.begin() + (y + 1) * f.width);
                }
            }
        } else {
            order = f.indices;
        }
        // GIF does not allow a minimum code size below 2, even when the table has only two
        // colours.
        const int bits = std::max(2, f.localPalette.empty() ? globalBits : localBits);
        w.Put(GifLzw(order, bits));
    }
    w.U8(';');
    return w.data;
}

// ---- TGA ----

Bytes MakeTga(const RefImage& image, const TgaOptions& o) {
    Writer w;
    // Types 1 and 9 use a colour map. Types from 9 on are run-length coded, which decides the form
    // of the output at the end.
    const bool mapped = o.type == 1 || o.type == 9;
    w.U8(o.idLength);
    w.U8(mapped ? 1 : 0);
    w.U8(o.type);
    w.U16(mapped ? o.mapFirst : 0);
    // Only entries from mapFirst on are stored, while the pixels keep their original indexes. With
    // 16 colours and mapFirst 4, the map holds 12 entries, and index 4 refers to the first of
    // them.
    w.U16(mapped ? static_cast<unsigned>(image.palette.size()) - o.mapFirst : 0);
    w.U8(mapped ? o.mapEntryBits : 0);
    w.U16(0);
    w.U16(0);
    w.U16(image.width);
    w.U16(image.height);
    w.U8(o.depth);
    // The low bits give the number of alpha bits. The two direction flags must match the order in
    // which the pixel loop below visits rows and columns.
    w.U8((o.depth == 32 ? 8 : 0) | (o.topDown ? 0x20 : 0) | (o.rightToLeft ? 0x10 : 0));
    for (int i = 0; i < o.idLength; i++)
        w.U8('i');
    if (mapped) {
        for (size_t i = static_cast<size_t>(o.mapFirst); i < image.palette.size(); i++) {
            const std::uint32_t c = image.palette[i];
            if (o.mapEntryBits == 15 || o.mapEntryBits == 16) {
                // Keeps the five highest bits of each channel: white becomes 0x7FFF, and the top
                // bit stays 0.
                const unsigned v =
                    (((c >> 19) & 31) << 10) | (((c >> 11) & 31) << 5) | ((c >> 3) & 31);
                w.U16(v);
                continue;
            }
            w.U8(c & 255);
            w.U8((c >> 8) & 255);
            w.U8((c >> 16) & 255);
            if (o.mapEntryBits == 32) w.U8(255);
        }
    }
    std::vector<Bytes> pixels;
    for (int r = 0; r < image.height; r++) {
        const int y = o.topDown ? r : image.height - 1 - r;
        for (int i = 0; i < image.width; i++) {
            const int x = o.rightToLeft ? image.width - 1 - i : i;
            const std::uint32_t c = image.At(x, y);
            Bytes p;
            if (o.depth == 8) {
                // An 8-bit picture without a map is grey and takes the red channel.
                p.push_back(mapped ? image.IndexAt(x, y) : static_cast<std::uint8_t>(c >> 16));
            } else if (o.depth == 15 || o.depth == 16) {
                const unsigned v =
                    (((c >> 19) & 31) << 10) | (((c >> 11) & 31) << 5) | ((c >> 3) & 31);
                p.push_back(v & 255);
                p.push_back(v >> 8);
            } else {
                p.push_back(c & 255);
                p.push_back((c >> 8) & 255);
                p.push_back((c >> 16) & 255);
                if (o.depth == 32) p.push_back(c >> 24);
            }
            pixels.push_back(p);
        }
    }
    if (o.type < 9) {
        for (const Bytes& p : pixels)
            w.Put(p);
        return w.data;
    }
    // The pixels form one flat list, so a packet can continue from one row into the next. Whole
    // pixels are compared and not single bytes, whatever the depth.
    for (size_t i = 0; i < pixels.size();) {
        size_t run = 1;
        while (i + run < pixels.size() && run < 128 && pixels[i + run] == pixels[i])
            run++;
        if (run >= 2) {
            // The packet length is stored minus one in seven bits, hence the limit of 128 pixels.
            // A run of 5 starts with 0x84 and is followed by one pixel, while 3 different pixels
            // start with 0x02 and follow in full.
            w.U8(0x80 | (run - 1));
            w.Put(pixels[i]);
            i += run;
            continue;
        }
        size_t raw = 1;
        while (i + raw < pixels.size() && raw < 128 &&
               !(i + raw + 1 < pixels.size() && pixels[i + raw] == pixels[i + raw + 1])) {
            raw++;
        }
        w.U8(raw - 1);
        for (size_t k = 0; k < raw; k++)
            w.Put(pixels[i + k]);
        i += raw;
    }
    return w.data;
}

// ---- ICO ----

Bytes MakeIco(const std::vector<IcoImage>& icons) {
    std::vector<Bytes> blobs;
    for (const IcoImage& icon : icons) {
        // A PNG goes in unchanged, with its own header. Other images are built as a DIB without a
        // file header.
        if (!icon.png.empty()) {
            blobs.push_back(icon.png);
            continue;
        }
        const RefImage& im = icon.image;
        Writer b;
        b.U32(40);
        b.U32(im.width);
        // The height in the header covers the colour rows and the mask rows together, so a
        // 16-pixel icon says 32.
        b.U32(im.height * 2);
        b.U16(1);
        b.U16(icon.bits);
        b.U32(0);
        b.U32(0);
        b.U32(0);
        b.U32(0);
        b.U32(0);
        b.U32(0);
        if (icon.bits <= 8) {
            // The colour count in the header is 0, which stands for a full table, so all 2^bits
            // entries have to be written even if the picture has fewer.
            for (int i = 0; i < (1 << icon.bits); i++) {
                const std::uint32_t c = i < static_cast<int>(im.palette.size()) ? im.palette[i] : 0;
                b.U32(c & 0xFFFFFF);
            }
        }
        for (int y = im.height - 1; y >= 0; y--) {
            Bytes row;
            if (icon.bits <= 8) {
                row = PackRow(im, y, icon.bits);
            } else {
                for (int x = 0; x < im.width; x++) {
                    const std::uint32_t c = im.At(x, y);
                    row.push_back(c & 255);
                    row.push_back((c >> 8) & 255);
                    row.push_back((c >> 16) & 255);
                    if (icon.bits == 32) row.push_back(c >> 24);
                }
                while (row.size() % 4)
                    row.push_back(0);
            }
            b.Put(row);
        }
        // The mask has one bit a pixel, and its rows are padded to 4 bytes: a width of 16 needs 2
        // bytes but takes 4. A set bit marks a transparent pixel. The mask array runs from the top
        // row down, while the file stores both parts from the bottom up.
        const int maskRow = (im.width + 31) / 32 * 4;
        for (int y = im.height - 1; y >= 0; y--) {
            Bytes row(maskRow, icon.allMasked ? 0xFF : 0);
            for (int x = 0; x < im.width && !icon.mask.empty(); x++) {
                if (icon.mask[static_cast<size_t>(y) * im.width + x]) row[x / 8] |= 0x80 >> (x % 8);
            }
            b.Put(row);
        }
        blobs.push_back(b.data);
    }
    Writer w;
    w.U16(0);
    w.U16(1);
    w.U16(static_cast<unsigned>(icons.size()));
    // The images follow the 6-byte header and one 16-byte entry each. With two icons the first
    // image starts at 38 and the second right after it, in the same order as the entries.
    std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(icons.size());
    for (size_t i = 0; i < icons.size(); i++) {
        // The directory's byte sizes: 256 is written as 0, and so is a PNG's unknown size.
        w.U8(icons[i].image.width & 255);
        w.U8(icons[i].image.height & 255);
        w.U8(0);
        w.U8(0);
        w.U16(1);
        w.U16(icons[i].bits);
        w.U32(static_cast<std::uint32_t>(blobs[i].size()));
        w.U32(offset);
        offset += static_cast<std::uint32_t>(blobs[i].size());
    }
    for (const Bytes& b : blobs)
        w.Put(b);
    return w.data;
}

// ---- WBMP ----

namespace {

// Writes a number in groups of seven bits, highest group first, with the top bit set on all bytes
// but the last. 300 is 2 * 128 + 44 and becomes 82 2C. The loop runs at least once, so 0 still
// yields a byte.
void MultiByte(Writer& w, std::uint32_t v) {
    Bytes groups;
    do {
        groups.insert(groups.begin(), static_cast<std::uint8_t>(v & 0x7F));
        v >>= 7;
    } while (v);
    for (size_t i = 0; i + 1 < groups.size(); i++)
        groups[i] |= 0x80;
    w.Put(groups);
}

}  // namespace

Bytes MakeWbmp(const RefImage& image) {
    Writer w;
    w.U8(0);
    w.U8(0);
    MultiByte(w, image.width);
    MultiByte(w, image.height);
    for (int y = 0; y < image.height; y++) {
        Bytes row((image.width + 7) / 8, 0);
        for (int x = 0; x < image.width; x++) {
            // A set bit means white. Red above 127 decides, so the pattern should be black and
            // white for the picture to survive. Rows are padded to whole bytes only.
            if (((image.At(x, y) >> 16) & 255) > 127) row[x / 8] |= 0x80 >> (x % 8);
        }
        w.Put(row);
    }
    return w.data;
}

// ---- TIFF ----

namespace {

// The file that libtiff reads and writes through the callbacks below. The position may lie beyond
// the end of the data, as with a real file.
struct MemTiff {
    Bytes data;
    std::uint64_t pos = 0;
};

// Reads stop at the end of the data and return the shorter count, or 0 behind the end. Reading is
// needed while writing too, because libtiff goes back to link one directory to the next.
tmsize_t MemRead(thandle_t h, void* buf, tmsize_t size) {
    auto* m = static_cast<MemTiff*>(h);
    const std::uint64_t n =
        std::min<std::uint64_t>(size, m->pos < m->data.size() ? m->data.size() - m->pos : 0);
    std::memcpy(buf, m->data.data() + m->pos, n);
    m->pos += n;
    return static_cast<tmsize_t>(n);
}

tmsize_t MemWrite(thandle_t h, void* buf, tmsize_t size) {
    auto* m = static_cast<MemTiff*>(h);
    // The vector grows only when the write passes its end, so patches to earlier places keep the
    // rest. A gap left by a seek is filled with zeros.
    if (m->pos + size > m->data.size()) m->data.resize(m->pos + size);
    std::memcpy(m->data.data() + m->pos, buf, size);
    m->pos += size;
    return size;
}

toff_t MemSeek(thandle_t h, toff_t off, int whence) {
    auto* m = static_cast<MemTiff*>(h);
    if (whence == SEEK_SET) m->pos = off;
    if (whence == SEEK_CUR) m->pos += off;
    if (whence == SEEK_END) m->pos = m->data.size() + off;
    return m->pos;
}

// Nothing is released here, since the buffer belongs to MakeTiff and is still needed after the
// handle is closed.
int MemClose(thandle_t) {
    return 0;
}

toff_t MemSize(thandle_t h) {
    return static_cast<MemTiff*>(h)->data.size();
}

// Returning 0 says that the data cannot be mapped, so libtiff uses the read callback instead.
int MemMap(thandle_t, void**, toff_t*) {
    return 0;
}

void MemUnmap(thandle_t, void*, toff_t) {}

// One row of samples in libtiff's memory layout.
Bytes PackSamples(const std::vector<std::uint32_t>& s, size_t first, size_t count, int bps) {
    Bytes row;
    if (bps == 8) {
        for (size_t i = 0; i < count; i++)
            row.push_back(static_cast<std::uint8_t>(s[first + i]));
    } else if (bps == 16) {
        for (size_t i = 0; i < count; i++) {
            // libtiff takes 16-bit samples in the byte order of the machine and does any swapping
            // itself, so the bytes are copied as they lie in memory.
            const std::uint16_t v = static_cast<std::uint16_t>(s[first + i]);
            row.insert(row.end(), reinterpret_cast<const std::uint8_t*>(&v),
                       reinterpret_cast<const std::uint8_t*>(&v) + 2);
        }
    } else {
        row.assign((count * bps + 7) / 8, 0);
        for (size_t i = 0; i < count; i++) {
            // Other depths are written bit by bit, highest bit first, so samples may cross byte
            // boundaries. At 4 bits, 5 and 10 become 0x5A; at 12 bits, two samples fill 3 bytes.
            for (int b = 0; b < bps; b++) {
                if ((s[first + i] >> (bps - 1 - b)) & 1) {
                    const size_t bit = i * bps + b;
                    row[bit / 8] |= static_cast<std::uint8_t>(0x80 >> (bit % 8));
                }
            }
        }
    }
    return row;
}

}  // namespace

std::vector<std::uint32_t> RgbSamples(const RefImage& image, int spp) {
    std::vector<std::uint32_t> s;
    for (std::uint32_t c : image.rgba) {
        s.push_back((c >> 16) & 255);
        s.push_back((c >> 8) & 255);
        s.push_back(c & 255);
        if (spp == 4) s.push_back(c >> 24);
    }
    return s;
}

std::vector<std::uint32_t> GreySamples(const RefImage& image, int bps) {
    std::vector<std::uint32_t> s;
    // Scales the red channel to the full range of the depth: at 4 bits, 128 becomes 128 * 15 / 255
    // = 7 and 255 becomes 15. The 64-bit type keeps the product from overflowing at large depths.
    const std::uint64_t top = (1ull << bps) - 1;
    for (std::uint32_t c : image.rgba)
        s.push_back(static_cast<std::uint32_t>(((c >> 16) & 255) * top / 255));
    return s;
}

Bytes MakeTiff(const std::vector<TiffPage>& pages) {
    MemTiff mem;
    TIFF* t = TIFFClientOpen("fixture", "w", &mem, MemRead, MemWrite, MemSeek, MemClose, MemSize,
                             MemMap, MemUnmap);
    // TIFFWriteDirectory closes a page and starts the next with fresh fields, so every tag has to
    // be set again for each page, and before its pixels are written.
    for (const TiffPage& p : pages) {
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, p.width);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, p.height);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, p.bps);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, p.spp);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, p.photometric);
        TIFFSetField(t, TIFFTAG_COMPRESSION, p.compression);
        TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(t, TIFFTAG_ORIENTATION, p.orientation);
        if (pages.size() > 1) TIFFSetField(t, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        if (p.extraSamples >= 0) {
            const uint16_t extra = static_cast<uint16_t>(p.extraSamples);
            TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &extra);
        }
        if (p.xResolution > 0) {
            TIFFSetField(t, TIFFTAG_XRESOLUTION, p.xResolution);
            TIFFSetField(t, TIFFTAG_YRESOLUTION, p.yResolution);
            TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, p.resolutionUnit);
        }
        if (!p.colormap.empty()) {
            // The colormap holds all red values, then all green, then all blue, and libtiff wants
            // a pointer to each third.
            const size_t n = p.colormap.size() / 3;
            TIFFSetField(t, TIFFTAG_COLORMAP, p.colormap.data(), p.colormap.data() + n,
                         p.colormap.data() + 2 * n);
        }
        const size_t rowSamples = static_cast<size_t>(p.width) * p.spp;
        if (p.tileWidth) {
            TIFFSetField(t, TIFFTAG_TILEWIDTH, p.tileWidth);
            TIFFSetField(t, TIFFTAG_TILELENGTH, p.tileLength);
            for (int ty = 0; ty < p.height; ty += p.tileLength) {
                for (int tx = 0; tx < p.width; tx += p.tileWidth) {
                    Bytes tile;
                    for (int y = ty; y < ty + p.tileLength; y++) {
                        std::vector<std::uint32_t> s(static_cast<size_t>(p.tileWidth) * p.spp, 0);
                        // Tiles at the right and bottom edge have full size too, and the part
                        // outside the picture stays zero. With a width of 20 and tiles of 16, the
                        // second tile holds 4 real columns and 12 empty ones.
                        for (int x = tx; x < tx + p.tileWidth && y < p.height && x < p.width; x++) {
                            for (int k = 0; k < p.spp; k++) {
                                s[static_cast<size_t>(x - tx) * p.spp + k] =
                                    p.samples[y * rowSamples + x * p.spp + k];
                            }
                        }
                        const Bytes r = PackSamples(s, 0, s.size(), p.bps);
                        tile.insert(tile.end(), r.begin(), r.end());
                    }
                    TIFFWriteTile(t, tile.data(), tx, ty, 0, 0);
                }
            }
        } else {
            // The default strip size depends on the row length, so width, depth and samples per
            // pixel must already be set at this point.
            TIFFSetField(t, TIFFTAG_ROWSPERSTRIP,
                         p.rowsPerStrip ? p.rowsPerStrip : TIFFDefaultStripSize(t, 0));
            for (int y = 0; y < p.height; y++) {
                // Each row is packed into a buffer of its own, since libtiff takes it as non-const
                // and may change it while encoding.
                Bytes r = PackSamples(p.samples, y * rowSamples, rowSamples, p.bps);
                TIFFWriteScanline(t, r.data(), y, 0);
            }
        }
        TIFFWriteDirectory(t);
    }
    // Closing flushes what libtiff still holds, so the data is complete only after this call.
    TIFFClose(t);
    return mem.data;
}

// ---- JPEG-2000 ----

namespace {

struct J2kSink {
    Bytes data;
    std::uint64_t pos = 0;
};

OPJ_SIZE_T J2kWrite(void* buffer, OPJ_SIZE_T n, void* user) {
    auto* s = static_cast<J2kSink*>(user);
    if (s->pos + n > s->data.size()) s->data.resize(s->pos + n);
    std::memcpy(s->data.data() + s->pos, buffer, n);
    s->pos += n;
    return n;
}

// A skip moves the position without delivering bytes. Growing the data at once keeps the position
// within it, and the gap reads as zero until something is written there.
OPJ_OFF_T J2kSkip(OPJ_OFF_T n, void* user) {
    auto* s = static_cast<J2kSink*>(user);
    s->pos += n;
    if (s->pos > s->data.size()) s->data.resize(s->pos);
    return n;
}

OPJ_BOOL J2kSeek(OPJ_OFF_T n, void* user) {
    auto* s = static_cast<J2kSink*>(user);
    s->pos = n;
    if (s->pos > s->data.size()) s->data.resize(s->pos);
    return OPJ_TRUE;
}

}  // namespace

Bytes MakeJ2k(const RefImage& image, const J2kOptions& o) {
    opj_image_cmptparm_t parms[4];
    // Zeroed parameters also mean unsigned samples and no offset, so only step, size and precision
    // need values.
    std::memset(parms, 0, sizeof(parms));
    for (int c = 0; c < o.components; c++) {
        parms[c].dx = parms[c].dy = 1;
        parms[c].w = image.width;
        parms[c].h = image.height;
        parms[c].prec = o.precision;
    }
    opj_image_t* img =
        opj_image_create(o.components, parms, static_cast<OPJ_COLOR_SPACE>(o.colorSpace));
    // The image area is not derived from the components. Its lower right corner has to be set
    // here, while the upper left one stays at 0.
    img->x1 = image.width;
    img->y1 = image.height;
    // Components are taken in the order red, green, blue, alpha, so a picture with one component
    // holds the red channel.
    const int shifts[4] = {16, 8, 0, 24};
    for (int c = 0; c < o.components; c++) {
        for (int i = 0; i < image.width * image.height; i++) {
            const std::uint32_t v = (image.rgba[i] >> shifts[c]) & 255;
            // Scales 0 to 255 onto the range of the precision. At 4 bits, 255 becomes 15 and 128
            // becomes 7.
            img->comps[c].data[i] = static_cast<OPJ_INT32>(v * ((1u << o.precision) - 1) / 255);
        }
    }
    opj_cparameters_t p;
    opj_set_default_encoder_parameters(&p);
    p.tcp_numlayers = 1;
    // A rate of 0 asks for no reduction, while 20 aims at a twentieth of the raw size. Lossless
    // output also needs the reversible wavelet, so both settings follow the same flag.
    p.tcp_rates[0] = o.lossless ? 0 : 20;
    p.cp_disto_alloc = 1;
    p.irreversible = o.lossless ? 0 : 1;
    // The colour transform mixes the first three components, so it needs at least three and makes
    // sense only for RGB data, which is colour space 1.
    p.tcp_mct = o.components >= 3 && o.colorSpace == 1 ? 1 : 0;
    // Small pictures hold fewer resolution levels than the default six.
    const int smaller = std::min(image.width, image.height);
    p.numresolution = 1;
    // Each further level halves the picture, so the shorter side must be at least 2 to the power
    // of the halvings. A side of 8 ends at 4 levels, and a side of 1 stays at one.
    while (p.numresolution < 6 && (1 << p.numresolution) <= smaller)
        p.numresolution++;
    opj_codec_t* codec = opj_create_compress(o.jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
    opj_setup_encoder(codec, &p, img);
    J2kSink sink;
    opj_stream_t* stream = opj_stream_create(65536, OPJ_FALSE);
    opj_stream_set_user_data(stream, &sink, nullptr);
    opj_stream_set_write_function(stream, J2kWrite);
    opj_stream_set_skip_function(stream, J2kSkip);
    opj_stream_set_seek_function(stream, J2kSeek);
    // The steps depend on each other, and the first failure skips the rest. Stream, codec and
    // image are released in either case, and a failure is reported to the test while the bytes
    // written so far are returned.
    const bool ok = opj_start_compress(codec, img, stream) && opj_encode(codec, stream) &&
                    opj_end_compress(codec, stream);
    opj_stream_destroy(stream);
    opj_destroy_codec(codec);
    opj_image_destroy(img);
    if (!ok) ADD_FAILURE() << "OpenJPEG could not write the fixture";
    return sink.data;
}

namespace {

// Splits ImageMagick's PAM output into images (w, h, RGBA).
struct PamImage {
    int width = 0, height = 0;
    std::vector<std::uint32_t> rgba;
};

// Reads all images in the output. At the first incomplete one it stops and returns those before
// it, so a caller notices trouble by the number of images.
std::vector<PamImage> ParsePam(const Bytes& out) {
    std::vector<PamImage> images;
    size_t pos = 0;
    while (pos < out.size()) {
        PamImage image;
        int depth = 0;
        while (pos < out.size()) {
            size_t end = pos;
            while (end < out.size() && out[end] != '\n')
                end++;
            std::istringstream line(std::string(out.begin() + pos, out.begin() + end));
            pos = end + 1;
            std::string key;
            line >> key;
            if (key == "WIDTH") line >> image.width;
            if (key == "HEIGHT") line >> image.height;
            if (key == "DEPTH") line >> depth;
            if (key == "ENDHDR") break;
        }
        const size_t bytes = static_cast<size_t>(image.width) * image.height * depth;
        if (image.width <= 0 || image.height <= 0 || depth < 1 || out.size() < pos + bytes) break;
        for (int i = 0; i < image.width * image.height; i++) {
            const std::uint8_t* s = out.data() + pos + static_cast<size_t>(i) * depth;
            std::uint32_t r = s[0], g = s[0], b = s[0], a = 255;
            if (depth == 2) a = s[1];
            if (depth >= 3) {
                g = s[1];
                b = s[2];
            }
            if (depth == 4) a = s[3];
            image.rgba.push_back((a << 24) | (r << 16) | (g << 8) | b);
        }
        pos += bytes;
        images.push_back(std::move(image));
    }
    return images;
}

}  // namespace

// Checks many files with a single run of convert, which is much cheaper than starting it for each.
// A case that fails to decode or has the wrong size is reported under its name, and the loop goes
// on with the next.
void ExpectReferences(const std::vector<RefCase>& cases, const std::string& options) {
    std::vector<std::string> paths;
    std::string command = "convert";
    for (const RefCase& c : cases) {
        paths.push_back(TempPath("batch." + c.format));
        FILE* f = std::fopen(paths.back().c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(c.file.data(), 1, c.file.size(), f);
        std::fclose(f);
        // Each file is given with its format, because the decoder should not have to guess it, and
        // with one frame number, so that every case yields one image.
        command += " '" + c.format + ":" + paths.back() + "[" + std::to_string(c.frame) + "]'";
    }
    command += " " + options + " -depth 8 pam:- 2>/dev/null";
    Bytes out;
    if (FILE* p = popen(command.c_str(), "r")) {
        std::uint8_t buffer[65536];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof(buffer), p)) > 0)
            out.insert(out.end(), buffer, buffer + n);
        pclose(p);
    }
    for (const std::string& path : paths)
        std::remove(path.c_str());
    const std::vector<PamImage> images = ParsePam(out);
    // Images and cases are paired by position. If one file gave no image, all later pairs would be
    // shifted, so the comparison is not started at all.
    ASSERT_EQ(images.size(), cases.size()) << "ImageMagick did not decode every file";

    for (size_t i = 0; i < cases.size(); i++) {
        const RefCase& c = cases[i];
        Decoded picture(c.file, c.type, c.frame);
        if (!picture.IsValid()) {
            ADD_FAILURE() << c.name << ": decode failed: " << picture.GetLastError();
            continue;
        }
        const PamImage& ref = images[i];
        if (static_cast<DWORD>(ref.width) != picture.GetWidth() ||
            static_cast<DWORD>(ref.height) != picture.GetHeight()) {
            ADD_FAILURE() << c.name << ": size " << picture.GetWidth() << "x" << picture.GetHeight()
                          << ", reference " << ref.width << "x" << ref.height;
            continue;
        }
        EXPECT_EQ(Compare(ToRgba(picture), ref.rgba, ref.width, c.tolerance, c.compareAlpha), "")
            << c.name;
    }
}

// Returns every frame that ImageMagick produces after applying the options, in file order and
// without sizes. The vector is empty if the file could not be written or converted.
std::vector<std::vector<std::uint32_t>> ReferenceFrames(const Bytes& file,
                                                        const std::string& format,
                                                        const std::string& options) {
    const std::string path = TempPath("frames." + format);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return {};
    std::fwrite(file.data(), 1, file.size(), f);
    std::fclose(f);
    const std::string command =
        "convert '" + format + ":" + path + "' " + options + " -depth 8 pam:- 2>/dev/null";
    Bytes out;
    if (FILE* p = popen(command.c_str(), "r")) {
        std::uint8_t buffer[65536];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof(buffer), p)) > 0)
            out.insert(out.end(), buffer, buffer + n);
        pclose(p);
    }
    std::remove(path.c_str());
    std::vector<std::vector<std::uint32_t>> frames;
    for (PamImage& image : ParsePam(out))
        frames.push_back(std::move(image.rgba));
    return frames;
}
