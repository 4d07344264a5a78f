// EXIF reader: the block's tags, byte orders, bounds and the marker walk.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "imagecodec/ExifReader.h"
#include "support.h"

namespace {

ExifEntry Short(int tag, std::uint32_t v) {
    return {tag, 3, {v}, "", {}};
}
ExifEntry Rational(int tag, std::uint32_t n, std::uint32_t d) {
    return {tag, 5, {n, d}, "", {}};
}

// Runs the reader over a small JPEG carrying the given APP1 payload.
struct Read {
    ExifData data{};
    ExifReader reader{&data};
    bool ok;
    explicit Read(const Bytes& exif, const std::string& comment = "") {
        Bytes file = MakeJpeg(ColourPattern(8, 8), {.exif = exif, .comment = comment});
        CPicMemFile stream(file.data(), static_cast<DWORD>(file.size()));
        ok = reader.DecodeExif(&stream);
    }
};

TEST(Exif, WithoutApp1) {
    Bytes file = MakeJpeg(ColourPattern(8, 8), {});
    CPicMemFile stream(file.data(), static_cast<DWORD>(file.size()));
    ExifData data{};
    ExifReader reader(&data);
    EXPECT_TRUE(reader.DecodeExif(&stream));
    EXPECT_FALSE(data.IsExif);
    EXPECT_EQ(data.Width, 8);
    EXPECT_EQ(data.IsColor, 1);
    EXPECT_EQ(data.Process, 0xC0);
}

TEST(Exif, TagsInBothByteOrders) {
    for (bool motorola : {false, true}) {
        ExifBlock b;
        b.motorola = motorola;
        b.ifd0 = {{0x010F, 2, {}, "Lanmoor Camera Works Ltd of the North", {}},
                  Rational(0x011A, 72, 1),
                  Rational(0x011B, 144, 2),
                  Short(0x0128, 2),
                  Short(0x0112, 6)};
        b.sub = {Short(0x8827, 2),
                 Rational(0x829D, 28, 10),
                 {0x9286,
                  7,
                  {},
                  "",
                  {'A', 'S', 'C', 'I', 'I', 0, 0, 0, 'H', 'e', 'l', 'l', 'o', ' ', ' '}},
                 {0xA002, 4, {640}, "", {}},
                 Rational(0xA20E, 1000, 1),
                 Short(0xA210, 2)};
        b.thumbnail = {0xFF, 0xD8, 1, 2, 3, 0xFF, 0xD9};
        Read r(MakeExif(b));
        EXPECT_TRUE(r.ok);
        ASSERT_TRUE(r.data.IsExif) << r.reader.GetLastError();
        EXPECT_STREQ(r.data.CameraMake, "Lanmoor Camera Works Ltd of the");  // 31 characters
        EXPECT_FLOAT_EQ(r.data.ResolutionX, 72.0f);
        EXPECT_FLOAT_EQ(r.data.ResolutionY, 72.0f);
        EXPECT_FLOAT_EQ(r.data.ResolutionUnit, 1.0f);
        EXPECT_EQ(r.data.Orientation, 6);
        EXPECT_EQ(r.data.IsoEquivalent, 400);
        EXPECT_FLOAT_EQ(r.data.FNumber, 2.8f);
        EXPECT_STREQ(r.data.Comments, "Hello");
        EXPECT_FLOAT_EQ(r.data.SensorWidth, 0.64f);
        ASSERT_EQ(r.data.ThumbnailSize, 7u);
        EXPECT_EQ(r.data.ThumbnailPointer[0], 0xFF);
        EXPECT_EQ(r.data.ThumbnailPointer[6], 0xD9);
    }
}

// The thumbnail's directory carries its own resolution and orientation: the picture's stay.
TEST(Exif, ThumbnailDirectoryLeavesThePicturesTags) {
    ExifBlock b;
    b.ifd0 = {Rational(0x011A, 300, 1), Rational(0x011B, 300, 1), Short(0x0128, 2),
              Short(0x0112, 1)};
    b.thumbnail = {0xFF, 0xD8, 0xFF, 0xD9};
    b.ifd1 = {Rational(0x011A, 200, 1), Rational(0x011B, 200, 1), Short(0x0128, 3),
              Short(0x0112, 8)};
    Read r(MakeExif(b));
    ASSERT_TRUE(r.data.IsExif) << r.reader.GetLastError();
    EXPECT_FLOAT_EQ(r.data.ResolutionX, 300.0f);
    EXPECT_FLOAT_EQ(r.data.ResolutionY, 300.0f);
    EXPECT_FLOAT_EQ(r.data.ResolutionUnit, 1.0f);
    EXPECT_EQ(r.data.Orientation, 1);
    EXPECT_EQ(r.data.ThumbnailSize, 4u);
    // And a JPEG carrying it is taken as 300 dpi.
    CPicture p;
    Bytes jpeg = MakeJpeg(ColourPattern(8, 8), {.exif = MakeExif(b)});
    ASSERT_TRUE(p.Decode(jpeg.data(), static_cast<DWORD>(jpeg.size()), PICTURE_FORMAT_JPG));
    EXPECT_EQ(p.GetXDPI(), 300);
}

// A thumbnail offset that reads negative as an int (0xFFFFFF00, size 0x200) points nowhere: no
// thumbnail, and the picture's tags of the first directory stay, wherever the entries sit.
TEST(Exif, BadThumbnailOffsetKeepsTheFirstDirectorysTags) {
    const std::vector<ExifEntry> resolution = {Rational(0x011A, 72, 1), Rational(0x011B, 72, 1),
                                               Short(0x0128, 2)};
    const ExifEntry offset{0x0201, 4, {0xFFFFFF00u}, "", {}};
    const ExifEntry size{0x0202, 4, {0x200}, "", {}};
    struct {
        const char* name;
        std::vector<ExifEntry> ifd0;
        std::vector<ExifEntry> ifd1;
    } cases[] = {
        {"in the first directory", {resolution[0], resolution[1], resolution[2], offset, size}, {}},
        {"in the second directory", resolution, {offset, size}},
        {"before the resolution", {offset, size, resolution[0], resolution[1], resolution[2]}, {}},
    };
    for (bool motorola : {false, true}) {
        for (auto& c : cases) {
            SCOPED_TRACE(c.name);
            ExifBlock b;
            b.motorola = motorola;
            b.ifd0 = c.ifd0;
            if (!c.ifd1.empty()) {
                b.thumbnail = {0xFF, 0xD8, 0xFF, 0xD9};
                b.ifd1 = c.ifd1;  // read after the block's own 0x0201, 0x0202
            }
            Read r(MakeExif(b));
            ASSERT_TRUE(r.data.IsExif) << r.reader.GetLastError();
            EXPECT_FLOAT_EQ(r.data.ResolutionX, 72.0f);
            EXPECT_FLOAT_EQ(r.data.ResolutionY, 72.0f);
            EXPECT_EQ(r.data.ThumbnailPointer, nullptr);
            EXPECT_EQ(r.data.ThumbnailSize, 0u);

            CPicture p;
            Bytes jpeg = MakeJpeg(ColourPattern(8, 8), {.exif = MakeExif(b)});
            ASSERT_TRUE(p.Decode(jpeg.data(), static_cast<DWORD>(jpeg.size()), PICTURE_FORMAT_JPG));
            EXPECT_EQ(p.GetXDPI(), 72);
            EXPECT_EQ(p.GetYDPI(), 72);
        }
    }
}

// A DOUBLE can hold any number: one far out of an int's range (or NaN) is held at the range's
// end, or taken as 0, rather than converted (undefined, and a negative width on this machine).
TEST(Exif, NumbersOutOfRangeAreHeldAtTheirLimits) {
    auto doubleBytes = [](double v) {
        Bytes b(8);
        std::memcpy(b.data(), &v, 8);  // little-endian, as the block is
        return b;
    };
    ExifBlock b;
    b.sub = {{0xA002, 12, {}, "", doubleBytes(1e300)},
             {0x8827, 12, {}, "", doubleBytes(std::nan(""))},
             Rational(0xA20E, 1, 1),
             Short(0xA210, 2)};
    Read r(MakeExif(b));
    ASSERT_TRUE(r.data.IsExif) << r.reader.GetLastError();
    EXPECT_FLOAT_EQ(r.data.SensorWidth, 2147483647.0f);
    EXPECT_EQ(r.data.IsoEquivalent, 0);
}

TEST(Exif, BadOrientationIsNotFatal) {
    ExifBlock b;
    b.ifd0 = {Short(0x0112, 9), Rational(0x011A, 300, 1)};
    Read r(MakeExif(b));
    EXPECT_TRUE(r.data.IsExif);
    EXPECT_EQ(r.data.Orientation, 0);
    EXPECT_STREQ(r.reader.GetLastError(), "Undefined rotation value");
    EXPECT_FLOAT_EQ(r.data.ResolutionX, 300.0f);
}

// Patches the 32-bit little-endian value at `at` of the TIFF block (after "Exif\0\0").
Bytes Patched(Bytes exif, size_t at, std::uint32_t v) {
    Writer w{exif};
    w.PutU32At(6 + at, v);
    return w.data;
}

TEST(Exif, RefusedBlocks) {
    ExifBlock b;
    b.ifd0 = {{0x010F, 2, {}, "a long camera make", {}}};
    const Bytes good = MakeExif(b);
    // IFD0 at 8: count at 8, entry at 10: tag, format, count at 14, offset at 18.
    struct {
        Bytes exif;
        const char* error;
    } cases[] = {
        {Patched(good, 18, 0xFFFFFFF0u), "Illegal pointer offset value in EXIF."},
        {Patched(good, 14, 0x40000000u), "Illegal pointer offset value in EXIF."},
        {Patched(good, 12, 0x001300FFu), "Illegal format code in EXIF dir"},
        {Patched(good, 8, 0x0000FFFFu), "Illegally sized directory"},
        {Patched(good, 4, 0x00FFFFFFu), "Illegal subdirectory link"},
        {Patched(good, 0, 0x002A5858u), "Invalid Exif alignment marker."},
        {Patched(good, 0, 0x002B4949u), "Invalid Exif start (1)"},
    };
    for (auto& c : cases) {
        Read r(c.exif);
        EXPECT_FALSE(r.data.IsExif) << c.error;
        EXPECT_STREQ(r.reader.GetLastError(), c.error);
    }
}

TEST(Exif, DirectoryChainsAreBounded) {
    // Six directories linked one after the other: the sixth is beyond the nesting limit.
    Bytes exif = MakeExif({});
    Writer w{exif};
    const size_t base = 6;
    w.data.resize(base + 8);
    for (int i = 0; i < 6; i++) {
        w.U16(0);
        w.U32(i < 5 ? static_cast<std::uint32_t>(w.data.size() + 4 - base) : 0);
    }
    Read chain(w.data);
    EXPECT_TRUE(chain.data.IsExif);
    EXPECT_STREQ(chain.reader.GetLastError(),
                 "Maximum directory nesting exceeded (corrupt exif header)");

    // Directories whose 200 entries all link to one directory would fan out to 200^4 visits;
    // the reader stops after a bounded number of directories (a hang fails by time-out).
    Writer f;
    f.Put("Exif");
    f.U16(0);
    f.Put("II");
    f.U16(0x2A);
    f.U32(8);
    const std::uint32_t other = 8 + 2 + 200 * 12 + 4;
    for (int d = 0; d < 2; d++) {
        f.U16(200);
        for (int i = 0; i < 200; i++) {
            f.U16(0x8769);
            f.U16(4);
            f.U32(1);
            f.U32(other);
        }
        f.U32(0);
    }
    Read fan(f.data);
    EXPECT_TRUE(fan.data.IsExif);
}

TEST(Exif, CommentSection) {
    Read r(MakeExif({}), std::string("one\r\ntwo\x01") + "\tend");
    EXPECT_STREQ(r.data.Comments, "one\ntwo?\tend");
}

TEST(Exif, MarkerWalk) {
    const Bytes sevenPads = {0xFF, 0xD8, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xE0, 0, 2};
    const Bytes noSoi = {0xFF, 0xD9};
    const Bytes shortSection = {0xFF, 0xD8, 0xFF, 0xE1, 0x10, 0x00, 'E', 'x'};
    const Bytes badLength = {0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x01};
    const Bytes endOfImage = {0xFF, 0xD8, 0xFF, 0xD9, 0x00, 0x02};
    struct {
        const Bytes* file;
        const char* error;
    } cases[] = {{&sevenPads, ""},
                 {&noSoi, ""},
                 {&shortSection, "Premature end of file?"},
                 {&badLength, "invalid marker"},
                 {&endOfImage, ""}};
    for (auto& c : cases) {
        Bytes file = *c.file;
        CPicMemFile stream(file.data(), static_cast<DWORD>(file.size()));
        ExifReader reader;
        EXPECT_FALSE(reader.DecodeExif(&stream));
        EXPECT_STREQ(reader.GetLastError(), c.error);
    }
    Bytes many = {0xFF, 0xD8};
    for (int i = 0; i < 21; i++)
        many.insert(many.end(), {0xFF, 0xE2, 0x00, 0x02});
    CPicMemFile stream(many.data(), static_cast<DWORD>(many.size()));
    ExifReader reader;
    EXPECT_FALSE(reader.DecodeExif(&stream));
    EXPECT_STREQ(reader.GetLastError(), "Too many sections in jpg file");
}

}  // namespace
