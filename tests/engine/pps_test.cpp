/*
 * Builds pps files in memory, loads them and compares the result, then does the same for the
 * run-length decoder and the quad palette loader. A Pps value describes a file, Write turns it
 * into bytes, and Loaded passes them to LoadPps and holds the record until it goes out of scope.
 * The colour cases share one 2x2 picture, so different encodings are held against the same pixels.
 * Broken files come from patching or cutting a good one, or from planes holding the wrong amount
 * of data.
 */
#include "engine/render/PpsFormat.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

void Put16(Bytes& b, std::uint32_t v) {
    b.push_back(v & 0xff);
    b.push_back((v >> 8) & 0xff);
}
void Put32(Bytes& b, std::uint32_t v) {
    Put16(b, v & 0xffff);
    Put16(b, v >> 16);
}

Bytes Zlib(const Bytes& data) {
    // compressBound gives the worst-case size and compress lowers it to the real one. The trim
    // matters because Write stores the vector's size as the plane size.
    uLongf size = compressBound(data.size());
    Bytes out(size);
    compress(out.data(), &size, data.data(), data.size());
    out.resize(size);
    return out;
}

// Run-length data made of short literals (kind 1) of up to 63 values.
Bytes RleLiterals(const Bytes& values, std::uint32_t valueSize) {
    Bytes out;
    std::size_t count = values.size() / valueSize;
    for (std::size_t i = 0; i < count;) {
        std::size_t n = std::min<std::size_t>(63, count - i);
        // The count sits in the upper six bits, hence the limit of 63: four values give 4 << 2 | 1
        // = 0x11. It counts values, so with a valueSize of 3 twelve bytes follow.
        out.push_back(static_cast<std::uint8_t>(n << 2 | 1));
        out.insert(out.end(), values.begin() + i * valueSize, values.begin() + (i + n) * valueSize);
        i += n;
    }
    return out;
}

// One frame with its planes already encoded. Nothing ties decoded to the planes, so a test can
// claim a wrong size on purpose.
struct Frame {
    std::uint32_t flags;
    std::uint32_t value;
    Bytes first, second;
    std::uint32_t decoded;
};

struct Pps {
    std::uint8_t encoding = 1;
    std::uint32_t flags = IMG_COLORKEY;
    std::uint16_t width = 2, height = 2;
    std::uint32_t key = 0xff00ff;
    std::uint16_t paletteCount = 0;
    Bytes palette;  // entries, or the 32-byte name
    std::vector<Frame> frames;
    std::uint32_t trailer = 0;

    // The header is 32 bytes, with the frame count at 8, width at 10, total at 20 and paletteCount
    // at 28; a frame header is 20. RefusesBrokenFiles patches by these offsets, so moving a field
    // here breaks it.
    Bytes Write() const {
        std::uint32_t total = 0;
        for (const Frame& f : frames)
            total += f.decoded;
        Bytes b = {'p', 'p', 's', encoding};
        Put32(b, flags);
        Put16(b, static_cast<std::uint32_t>(frames.size()));
        Put16(b, width);
        Put16(b, height);
        Put16(b, 0);
        Put32(b, key);
        Put32(b, total);
        Put32(b, 0);
        Put16(b, paletteCount);
        Put16(b, 0);
        b.insert(b.end(), palette.begin(), palette.end());
        for (const Frame& f : frames) {
            Put32(b, f.flags);
            Put32(b, f.value);
            Put32(b, f.first.size());
            Put32(b, f.second.size());
            Put32(b, f.decoded);
            b.insert(b.end(), f.first.begin(), f.first.end());
            b.insert(b.end(), f.second.begin(), f.second.end());
        }
        if (flags & IMG_TRAILER) Put32(b, trailer);
        return b;
    }
};

// The file is often a temporary that is gone once the constructor returns, so Pixels depends on
// the record having its own copy of the data.
struct Loaded {
    std::uint32_t result;
    ImageRecord image;
    Loaded(const Bytes& file) : image{} {
        image.colorKey = IMG_MAGENTA;
        image.flags = IMG_COLORKEY;
        result = LoadPps(file.data(), static_cast<std::uint32_t>(file.size()), &image);
    }
    ~Loaded() {
        // With a global palette this class must free the name itself, and before FreeImageRecord,
        // while the flags and the pointer are still as loaded.
        if (image.flags & IMG_GLOBALPAL) delete[] image.palette;  // the name copy
        FreeImageRecord(&image);
    }
    Bytes Pixels() const { return Bytes(image.pixels, image.pixels + image.dataSize); }
};

// Colour planes: 3 bytes per pixel blue, green, red.
const Bytes kColors = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
const Bytes kAlpha = {0, 85, 170, 255};
const Bytes kColorPixels = {1, 2, 3, 0, 4, 5, 6, 85, 7, 8, 9, 170, 10, 11, 12, 255};
const Bytes kOpaquePixels = {1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255};

}  // namespace

TEST(PpsFormat, ReadsEachEncodingOfAColourFrame) {
    // A 2x2 frame of 4-byte pixels decodes to 16 bytes. Frame flag 4 goes with an alpha plane;
    // 0x24 adds 0x20, which in encoding 6 makes the first plane zlib instead of run-length.
    // Encodings 2 and 9 still report 16 but leave the pixels zero, so the result alone does not
    // prove that anything was decoded.
    struct Case {
        const char* name;
        std::uint8_t encoding;
        Frame frame;
        Bytes expect;
    } cases[] = {
        {"raw", 1, {0, 0, kColorPixels, {}, 16}, kColorPixels},
        {"rle without alpha", 3, {0, 0, RleLiterals(kColors, 3), {}, 16}, kOpaquePixels},
        {"rle with rle alpha",
         3,
         {4, 0, RleLiterals(kColors, 3), RleLiterals(kAlpha, 1), 16},
         kColorPixels},
        {"rle with zlib alpha", 4, {4, 0, RleLiterals(kColors, 3), Zlib(kAlpha), 16}, kColorPixels},
        {"rle without alpha, encoding 4",
         4,
         {0, 0, RleLiterals(kColors, 3), {}, 16},
         kOpaquePixels},
        {"zlib both", 5, {4, 0, Zlib(kColors), Zlib(kAlpha), 16}, kColorPixels},
        {"zlib first by flag", 6, {0x24, 0, Zlib(kColors), Zlib(kAlpha), 16}, kColorPixels},
        {"rle first without flag",
         6,
         {4, 0, RleLiterals(kColors, 3), Zlib(kAlpha), 16},
         kColorPixels},
        {"nothing decoded", 2, {0, 0, kColorPixels, {}, 16}, Bytes(16, 0)},
        {"unknown encoding", 9, {0, 0, kColorPixels, {}, 16}, Bytes(16, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pps pps;
        pps.encoding = c.encoding;
        pps.frames = {c.frame};
        Loaded l(pps.Write());
        ASSERT_EQ(l.result, 16u);
        EXPECT_EQ(l.Pixels(), c.expect);
    }
}

TEST(PpsFormat, StacksFramesAndKeepsFrameValuesAndTrailer) {
    Pps pps;
    pps.flags = IMG_COLORKEY | IMG_FRAMETABLE | IMG_TRAILER;
    pps.width = 10;
    pps.height = 20;
    pps.trailer = 0x00050007;
    for (std::uint8_t f = 0; f < 3; ++f) {
        // 10 x 20 pixels of 4 bytes make 800. A frame is filled with its own number, so byte 799
        // must still be 0 and byte 2399, the last of frame 2, must be 2.
        pps.frames.push_back({0, 100u + f, Bytes(800, f), {}, 800});
    }
    Loaded l(pps.Write());
    ASSERT_EQ(l.result, 2400u);
    EXPECT_EQ(l.image.dataSize, 2400u);
    EXPECT_EQ(l.image.frameCount, 3);
    EXPECT_EQ(l.image.pixels[799], 0);
    EXPECT_EQ(l.image.pixels[800], 1);  // frame 1 starts at byte 800
    EXPECT_EQ(l.image.pixels[2399], 2);
    EXPECT_EQ(l.image.frameTable[2], 102u);
    EXPECT_EQ(l.image.trailer1, 5);
    EXPECT_EQ(l.image.trailer2, 7);
}

TEST(PpsFormat, ReadsPalettisedFrames) {
    Pps local;
    local.flags = IMG_COLORKEY | IMG_LOCALPAL;
    local.paletteCount = 3;
    local.palette = {255, 0, 0, 0, 255, 0, 0, 0, 255};
    local.key = 1;
    local.encoding = 3;
    local.frames = {{1, 0, RleLiterals({0, 1, 2, 2}, 1), {}, 4}};
    Loaded l(local.Write());
    ASSERT_EQ(l.result, 4u);
    EXPECT_EQ(l.Pixels(), (Bytes{0, 1, 2, 2}));
    EXPECT_EQ(l.image.paletteCount, 3);
    EXPECT_EQ(l.image.palette[8], 255);

    // With alpha: index then alpha; a global palette without IMG_COLORKEY keys nothing.
    Pps global;
    global.flags = IMG_GLOBALPAL | IMG_ALPHA;
    global.paletteCount = 4;
    global.palette = Bytes(32, 0);
    std::memcpy(global.palette.data(), "tiles", 5);
    global.key = 3;
    global.encoding = 4;
    global.frames = {{5, 0, RleLiterals({3, 2, 1, 0}, 1), Zlib(kAlpha), 8}};
    Loaded g(global.Write());
    ASSERT_EQ(g.result, 8u);
    EXPECT_EQ(g.Pixels(), (Bytes{3, 0, 2, 85, 1, 170, 0, 255}));
    // A one-byte index cannot reach 256, so no pixel matches the key. The stored key 3 is ignored.
    EXPECT_EQ(g.image.colorKey, 256u);
    EXPECT_STREQ(reinterpret_cast<const char*>(g.image.palette), "tiles");
}

TEST(PpsFormat, DecodesRunLengthOpcodes) {
    // The low two bits of an opcode select short run, short literal, long run or long literal (0
    // to 3), and the upper six are n. Long forms read m from the next byte and count n + 64 * m,
    // so 0xFE, 255 means 63 + 16320 = 16383 values. A run of length 0 still uses up its value: the
    // 9 is skipped and 0x05 is the next opcode.
    struct Case {
        const char* name;
        Bytes data;
        std::uint32_t valueSize;
        Bytes expect;  // the first bytes written; the rest stays 0
        std::uint32_t written;
    } cases[] = {
        {"run of length 0 writes nothing", {0x00, 9, 0x05, 7}, 1, {7}, 1},
        {"short run", {0x0C, 4}, 1, {4, 4, 4}, 3},
        {"long run m=1 n=0", {0x02, 1, 6}, 1, Bytes(64, 6), 64},
        {"colour run", {0x08, 1, 2, 3}, 3, {1, 2, 3, 1, 2, 3}, 6},
        {"literal cut by the data end", {0x0D, 1, 2}, 1, {1, 2}, 2},
        {"run cut by the destination", {0xFE, 255, 8}, 1, Bytes(100, 8), 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes out(100, 0);
        ASSERT_TRUE(DecodePpsRle(c.data.data(), out.data(), c.data.size(), out.size(),
                                 c.valueSize == 1 ? PPS_INDEXED : 0));
        Bytes expect = c.expect;
        expect.resize(100, 0);
        EXPECT_EQ(out, expect);
    }
    // 0xFF with m = 255: a long literal of 16383 values.
    Bytes data = {0xFF, 255};
    for (int i = 0; i < 16383; ++i)
        data.push_back(static_cast<std::uint8_t>(i));
    // The last byte is 16382 & 0xff = 254, so a literal one value too short would leave a 0 there
    // and show up.
    Bytes out(16383);
    ASSERT_TRUE(DecodePpsRle(data.data(), out.data(), data.size(), out.size(), PPS_INDEXED));
    EXPECT_EQ(out[16382], static_cast<std::uint8_t>(16382));
}

TEST(PpsFormat, RefusesBrokenFiles) {
    auto good = [] {
        Pps pps;
        pps.flags = IMG_COLORKEY | IMG_TRAILER;
        pps.encoding = 5;
        pps.frames = {{4, 0, Zlib(kColors), Zlib(kAlpha), 16}};
        return pps;
    };
    // The unchanged file has to load, or the cases below could fail for a reason other than the
    // one they name.
    ASSERT_EQ(Loaded(good().Write()).result, 16u);
    auto patched = [&](std::size_t offset, std::uint32_t value) {
        Bytes b = good().Write();
        // Copies in host byte order, which matches Put32 on a little-endian machine. Offset 8
        // covers frame count and width together, so 0x00020000 is a count of 0 with the width
        // still 2.
        std::memcpy(b.data() + offset, &value, 4);
        return b;
    };
    auto cut = [&](std::size_t size) {
        Bytes b = good().Write();
        b.resize(size);
        return b;
    };
    const std::size_t frame = kPpsHeaderSize;
    Bytes withBadIndex = [] {
        Pps pps;
        pps.flags = IMG_COLORKEY | IMG_LOCALPAL;
        pps.paletteCount = 2;
        pps.palette = Bytes(6, 0);
        pps.key = 7;
        pps.frames = {{1, 0, {0, 1, 7, 2}, {}, 4}};  // 7 is keyed, 2 is past the palette
        return pps.Write();
    }();
    Bytes corrupt = good().Write();
    // Three bytes into the plane is past the two-byte zlib header, inside the compressed data.
    corrupt[frame + kPpsFrameHeaderSize + 3] ^= 0xFF;
    // Planes whose data disagrees with the size they stand for.
    const Bytes fewColors(kColors.begin(), kColors.end() - 3);
    const Bytes fewAlpha(kAlpha.begin(), kAlpha.end() - 1);
    auto colourFrame = [](std::uint8_t encoding, Frame f) {
        Pps pps;
        pps.encoding = encoding;
        pps.frames = {f};
        return pps.Write();
    };
    Bytes longRun = RleLiterals(kColors, 3);
    longRun.insert(longRun.end(), {0x04, 1, 2, 3});  // one pixel more than the frame holds

    // cut(20) ends inside the file header and cut(40) inside the first frame header. A plane size
    // of 0xFFFFFFF0 added to the plane's start at 52 would wrap to 36 in 32 bits and seem to fit.
    struct Case {
        const char* name;
        Bytes file;
    } cases[] = {
        {"no magic", Bytes{'p', 'p', 'x', 1}},
        {"header cut", cut(20)},
        {"frame header cut", cut(40)},
        {"trailer cut", cut(good().Write().size() - 2)},
        {"frame count 0", patched(8, 0x00020000)},
        {"frame count huge", patched(8, 0x0002FFFF)},
        {"decoded size too big", patched(20, 0x7FFFFFFF)},
        {"first plane past the end", patched(frame + 8, 1000)},
        {"plane sizes overflow", patched(frame + 8, 0xFFFFFFF0)},
        {"frame size not the image's", patched(frame + 16, 12)},
        {"frame layout not the image's", patched(frame, 5)},
        {"corrupt zlib stream", corrupt},
        {"palette index past the palette", withBadIndex},
        {"raw plane short",
         colourFrame(1, {0, 0, Bytes(kColorPixels.begin(), kColorPixels.end() - 1), {}, 16})},
        {"run-length colours short", colourFrame(3, {0, 0, RleLiterals(fewColors, 3), {}, 16})},
        {"run-length colours too many", colourFrame(3, {0, 0, longRun, {}, 16})},
        {"run-length alpha short",
         colourFrame(3, {4, 0, RleLiterals(kColors, 3), RleLiterals(fewAlpha, 1), 16})},
        {"zlib colours short", colourFrame(5, {0, 0, Zlib(fewColors), {}, 16})},
        {"zlib alpha short", colourFrame(5, {4, 0, Zlib(kColors), Zlib(fewAlpha), 16})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Loaded l(c.file);
        EXPECT_EQ(l.result, 0u);
        EXPECT_EQ(l.image.pixels, nullptr);
        EXPECT_EQ(l.image.palette, nullptr);
        EXPECT_EQ(l.image.colorKey, IMG_MAGENTA);  // the record is left as it was
    }
}

TEST(QuadPalette, ReadsNameAndEntries) {
    Bytes file(32, 0);
    std::memcpy(file.data(), "wood", 4);
    Put16(file, 3);
    for (std::uint8_t v = 1; v <= 9; ++v)
        file.push_back(v);
    PaletteRecord palette{};
    palette.LoadQuad(file.data(), static_cast<std::uint32_t>(file.size()));
    EXPECT_STREQ(palette.name, "wood");
    EXPECT_EQ(palette.count, 3u);
    EXPECT_EQ(palette.entries[8], 9);

    // 200 entries would need 600 bytes where 9 are left, so the count comes out as 9 / 3 = 3.
    file[32] = 200;  // more entries than the file holds: only those present are taken
    palette.LoadQuad(file.data(), static_cast<std::uint32_t>(file.size()));
    EXPECT_EQ(palette.count, 3u);
}
