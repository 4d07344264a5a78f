#include "support.h"

#include <png.h>
#include <unistd.h>

#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <sstream>

#include <gtest/gtest.h>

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
            if (withAlpha) a = (x + y) % 5 == 0 ? 0 : ((x * 7 + y * 11) & 255) | 1;
            image.rgba.push_back((a << 24) | (r << 16) | (g << 8) | b);
        }
    }
    return image;
}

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
            c = (((i * 53 + 7) & 255) << 16) | (((i * 97 + 30) & 255) << 8) |
                ((i * 151 + 60) & 255);
        }
        image.palette.push_back(c);
    }
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            const int i = (x + 3 * y + x * y) % colours;
            image.index.push_back(static_cast<std::uint8_t>(i));
            image.rgba.push_back(0xFF000000u | image.palette[i]);
        }
    }
    return image;
}

// ---- BMP ----

namespace {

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
        row[bit / 8] |= static_cast<std::uint8_t>(image.IndexAt(x, y) << (8 - bits - bit % 8));
    }
    return row;
}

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
        while (i + lit < n && lit < 255 &&
               !(i + lit + 1 < n && image.IndexAt(i + lit, y) == image.IndexAt(i + lit + 1, y))) {
            lit++;
        }
        if (lit >= 3) {
            w.U8(0);
            w.U8(lit);
            for (int k = 0; k < lit; k++)
                w.U8(image.IndexAt(i + k, y));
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

Bytes MakeBmp(const RefImage& image, const BmpOptions& o) {
    const bool indexed = o.bits <= 8;
    const int paletteSize = indexed ? 1 << o.bits : 0;
    const int stored = o.storedColours >= 0 ? o.storedColours : paletteSize;
    const int rowBytes = (image.width * o.bits + 31) / 32 * 4;

    // Pixel data first, to know its size.
    Bytes pixels;
    std::vector<int> order;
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
        if (o.headerSize >= 108) {
            h.U32(rm);
            h.U32(gm);
            h.U32(bm);
            h.U32(o.bits == 32 ? 0xFF000000u : 0);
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
        const std::uint32_t c = i < static_cast<int>(image.palette.size()) ? image.palette[i] : 0;
        h.U8(c & 255);
        h.U8((c >> 8) & 255);
        h.U8((c >> 16) & 255);
        if (o.headerSize != 12) h.U8(0);
    }

    Writer f;
    if (o.fileHeader) {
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

void PngFlush(png_structp) {}

}  // namespace

Bytes MakePng(const RefImage& image, const PngOptions& o) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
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
        if (!o.transAlpha.empty()) {
            png_set_tRNS(png, info, o.transAlpha.data(), static_cast<int>(o.transAlpha.size()),
                         nullptr);
        }
    }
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
            for (unsigned v : samples) {
                row.push_back(static_cast<std::uint8_t>(v));
                row.push_back(static_cast<std::uint8_t>(255 - v));
            }
        } else if (o.bitDepth == 8) {
            for (unsigned v : samples)
                row.push_back(static_cast<std::uint8_t>(v));
        } else {
            row.assign((samples.size() * o.bitDepth + 7) / 8, 0);
            for (size_t i = 0; i < samples.size(); i++) {
                const size_t bit = i * o.bitDepth;
                row[bit / 8] |= static_cast<std::uint8_t>(samples[i] << (8 - o.bitDepth - bit % 8));
            }
        }
        rows.push_back(row);
    }
    (void)channels;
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
    CPicture& p = const_cast<CPicture&>(picture);
    const RGBQUAD trans = picture.GetTransColor();
    for (long r = 0; r < h; r++) {
        const long y = h - 1 - r;
        for (long x = 0; x < w; x++) {
            const RGBQUAD c = p.GetPixelColor(x, y, false);
            std::uint32_t a = 255;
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
    static std::atomic<int> counter{0};
    std::ostringstream s;
    s << ::testing::TempDir() << "imagecodec_" << getpid() << "_" << counter++ << "_" << name;
    return s.str();
}

std::vector<std::uint32_t> Reference(const Bytes& file, const std::string& format, int frame,
                                     const std::string& options, int* width, int* height) {
    const std::string path = TempPath("ref." + format);
    {
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) return {};
        std::fwrite(file.data(), 1, file.size(), f);
        std::fclose(f);
    }
    const std::string command = "convert '" + format + ":" + path + "[" + std::to_string(frame) +
                                "]' " + options + " -depth 8 pam:- 2>/dev/null";
    FILE* p = popen(command.c_str(), "r");
    Bytes out;
    if (p) {
        std::uint8_t buffer[65536];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof(buffer), p)) > 0)
            out.insert(out.end(), buffer, buffer + n);
        pclose(p);
    }
    std::remove(path.c_str());

    // PAM header: "P7\n", then KEY VALUE lines until ENDHDR.
    std::string header;
    size_t pos = 0;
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
    if (width) *width = w;
    if (height) *height = h;
    std::vector<std::uint32_t> rgba;
    if (w <= 0 || h <= 0 || depth < 1 || out.size() < pos + static_cast<size_t>(w) * h * depth) {
        return rgba;
    }
    for (int i = 0; i < w * h; i++) {
        const std::uint8_t* s = out.data() + pos + static_cast<size_t>(i) * depth;
        std::uint32_t r, g, b, a = 255;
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
        if (compareAlpha && aa == 0 && ba == 0) continue;
        bool same = true;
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
    picture.SetFrame(frame);
    if (!picture.Decode(const_cast<BYTE*>(file.data()), static_cast<DWORD>(file.size()), type)) {
        return ::testing::AssertionFailure() << "decode failed: " << picture.GetLastError();
    }
    int w = 0, h = 0;
    const std::vector<std::uint32_t> reference = Reference(file, format, frame, options, &w, &h);
    if (reference.empty()) return ::testing::AssertionFailure() << "ImageMagick could not decode";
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

std::vector<std::uint32_t> Opaque(const RefImage& image) {
    std::vector<std::uint32_t> out;
    for (std::uint32_t c : image.rgba)
        out.push_back(c | 0xFF000000u);
    return out;
}
