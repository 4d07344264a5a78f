// GIF decoder: palettes, interlacing, animation with disposal methods, odd files.
#include <gtest/gtest.h>

#include <algorithm>

#include "imagecodec/PictureGIF.h"
#include "support.h"

namespace {

// Builds GIF files in memory from index patterns, decodes them, and compares the result with the
// pattern, with ImageMagick or with a second decode of a related file. The frame number, the
// keep-all-frames switch and the escape value are set on the object before Decode, since they
// steer that call. A requested frame is the composite of the images up to it, so many tests read
// an earlier image through a later one. GetPixelIndex counts rows from the bottom, while ToRgba
// and the patterns count from the top.
Decoded DecodeGif(const Bytes& file, int frame = 0) {
    return Decoded(file, PICTURE_FORMAT_GIF, frame);
}

TEST(Gif, SingleImagesMatchImageMagick) {
    struct {
        int colours, width, height;
        // Interlaced rows come in four passes, starting at rows 0, 4, 2 and 1, so the small
        // heights leave passes empty: 4 and 3 rows have no second pass, 5 rows give it just row 4,
        // and 1 row ends after the first.
        bool interlace, local;
    } cases[] = {{2, 13, 7, false, false}, {16, 13, 7, false, false}, {256, 33, 20, false, false},
                 {16, 9, 10, true, false}, {16, 9, 4, true, false},   {16, 9, 3, true, false},
                 {2, 9, 5, true, false},   {256, 7, 1, true, false},  {16, 30, 17, true, true},
                 {4, 11, 6, false, true}};
    std::vector<RefCase> references;
    for (auto& c : cases) {
        const RefImage image = IndexedPattern(c.width, c.height, c.colours);
        GifOptions o;
        o.width = c.width;
        o.height = c.height;
        GifFrame f = GifFrameOf(image);
        f.interlace = c.interlace;
        // Without a control block there is no transparent index, so the whole pattern can be
        // expected opaque.
        f.control = false;
        (c.local ? f.localPalette : o.globalPalette) = image.palette;
        o.frames = {f};
        const Bytes file = MakeGif(o);
        const std::string name = std::to_string(c.colours) + " colours, " +
                                 std::to_string(c.width) + "x" + std::to_string(c.height) +
                                 (c.interlace ? " interlaced" : "");
        references.push_back({name, file, PICTURE_FORMAT_GIF, "gif"});
        auto p = DecodeGif(file);
        EXPECT_EQ(Compare(ToRgba(p), Opaque(image), c.width), "") << name;
    }
    // The reference comparison runs once for the collected cases, after each has been checked
    // against its own pattern.
    ExpectReferences(references);
}

// A 20 x 16 animation over a 16-colour global palette, transparent index 0 throughout: a full
// first image, then two partial ones with transparent holes.
GifOptions Animation(int disposal0, int disposal1) {
    // The disposals of the first two images are the caller's choice, as they decide what the
    // following image is drawn on. The third has no successor, so its disposal is left at the
    // default.
    const RefImage full = IndexedPattern(20, 16, 16);
    GifOptions o;
    o.width = 20;
    o.height = 16;
    o.globalPalette = full.palette;
    o.loops = 0;
    GifFrame a = GifFrameOf(full);
    a.transIndex = 0;
    a.disposal = disposal0;
    a.delay = 10;
    RefImage part = IndexedPattern(8, 6, 16);
    // Every third pixel, counted across row ends, takes the transparent index. Rows are 8 wide, so
    // the holes shift from row to row: columns 0, 3, 6, then 1, 4, 7, then 2, 5.
    for (size_t i = 0; i < part.index.size(); i += 3)
        part.index[i] = 0;
    // Covers columns 3 to 10 and rows 2 to 7 of the screen; the third image covers columns 12 to
    // 16 and rows 9 to 12. They do not overlap, so what the second image leaves behind stays
    // visible in the last frame.
    GifFrame b = GifFrameOf(part, 3, 2);
    b.transIndex = 0;
    b.disposal = disposal1;
    b.delay = 20;
    RefImage small = IndexedPattern(5, 4, 16);
    GifFrame c = GifFrameOf(small, 12, 9);
    c.transIndex = 0;
    c.delay = 30;
    o.frames = {a, b, c};
    return o;
}

TEST(Gif, AnimationFramesMatchImageMagickCoalesced) {
    struct {
        // 0 and 1 leave the image standing, 2 clears its area, 3 brings back what was there
        // before. With {0, 3} the last frame shows the first and third images without the second;
        // with {2, 1} the second is drawn on a cleared screen.
        int disposal0, disposal1;
    } cases[] = {{1, 1}, {0, 3}, {2, 1}, {1, 3}};
    for (auto& c : cases) {
        const Bytes file = MakeGif(Animation(c.disposal0, c.disposal1));
        const auto frames = ReferenceFrames(file, "gif", "-coalesce");
        // Must stop the test on a mismatch, because the loop below indexes three frames.
        ASSERT_EQ(frames.size(), 3u);
        for (int frame = 0; frame < 3; frame++) {
            auto p = DecodeGif(file, frame);
            EXPECT_EQ(Compare(ToRgba(p), frames[frame], 20), "")
                << "disposals " << c.disposal0 << "," << c.disposal1 << " frame " << frame;
        }
    }
}

TEST(Gif, RetrieveAllFramesKeepsEveryComposite) {
    const Bytes file = MakeGif(Animation(1, 1));
    auto first = DecodeGif(file);
    EXPECT_EQ(first.GetNumFrames(), 3);
    // Frames are counted even when they are not kept; without SetRetrieveAllFrames there is no
    // picture to hand out.
    EXPECT_EQ(first.GetFrame(0), nullptr);
    EXPECT_EQ(first.GetFrameDelay(), 10u);

    CPicture all;  // decoded in place: a copy would not carry the frames
    // Asking for the last frame makes the main picture comparable with the last kept one at the
    // end of this test.
    all.SetFrame(2);
    all.SetRetrieveAllFrames(true);
    ASSERT_TRUE(all.Decode(const_cast<BYTE*>(file.data()), static_cast<DWORD>(file.size()), 2));
    ASSERT_EQ(all.GetNumFrames(), 3);
    for (int i = 0; i < 3; i++) {
        auto single = DecodeGif(file, i);
        ASSERT_NE(all.GetFrame(i), nullptr);
        // Each kept frame has to be the full composite, equal to what a separate decode for that
        // frame number gives, and not just the partial image stored in the file.
        EXPECT_EQ(Compare(ToRgba(*all.GetFrame(i)), ToRgba(single), 20), "") << i;
        // The delays were set to 10, 20 and 30, so frame 2 must report 10 * 3 = 30.
        EXPECT_EQ(all.GetFrame(i)->GetFrameDelay(), 10u * (i + 1));
        EXPECT_EQ(all.GetFrame(i)->GetTransIndex(), 0);
    }
    EXPECT_EQ(Compare(ToRgba(all), ToRgba(*all.GetFrame(2)), 20), "");
}

TEST(Gif, SmallImageOnALargerScreen) {
    const RefImage image = IndexedPattern(4, 3, 16);
    GifOptions o;
    o.width = 10;
    o.height = 8;
    o.globalPalette = image.palette;
    GifFrame f = GifFrameOf(image, 5, 2);
    f.transIndex = 7;
    o.frames = {f};
    auto p = DecodeGif(MakeGif(o));
    ASSERT_TRUE(p.IsValid());
    EXPECT_EQ(p.GetWidth(), 10u);
    EXPECT_EQ(p.GetPixelIndex(0, 0), 7);  // outside the image: the transparent index
    EXPECT_EQ(p.GetPixelIndex(9, 7), 7);
    // The image's top row is screen row 2 from the top; counted from the bottom of 8 rows that is
    // 8 - 1 - 2 = 5.
    EXPECT_EQ(p.GetPixelIndex(5, 8 - 1 - 2), image.IndexAt(0, 0) == 7 ? 7 : image.IndexAt(0, 0));
    EXPECT_EQ(p.GetTransIndex(), 7);
}

TEST(Gif, FirstTransparentIndexBeyondThePaletteBecomesZero) {
    const RefImage image = IndexedPattern(4, 4, 2);
    GifOptions o;
    o.width = 4;
    o.height = 4;
    o.globalPalette = image.palette;
    GifFrame f = GifFrameOf(image);
    // Two colours give the valid indices 0 and 1, so 5 names no entry.
    f.transIndex = 5;
    o.frames = {f};
    auto p = DecodeGif(MakeGif(o));
    ASSERT_TRUE(p.IsValid());
    EXPECT_EQ(p.GetBpp(), 1u);
    EXPECT_EQ(p.GetTransIndex(), 0);
}

TEST(Gif, ImagesOutsideTheScreenAreIgnored) {
    const RefImage image = IndexedPattern(6, 6, 16);
    GifOptions o;
    o.width = 6;
    o.height = 6;
    o.globalPalette = image.palette;
    // Eight columns on a screen of six: the image is passed over and not counted, which makes the
    // next one frame 0.
    GifFrame wide = GifFrameOf(IndexedPattern(8, 6, 16));
    o.frames = {wide, GifFrameOf(image)};
    const Bytes file = MakeGif(o);
    auto p = DecodeGif(file);
    ASSERT_TRUE(p.IsValid());
    EXPECT_EQ(p.GetNumFrames(), 1);
    EXPECT_EQ(Compare(ToRgba(p), Opaque(image), 6), "");

    o.frames = {wide};
    auto none = DecodeGif(MakeGif(o));
    EXPECT_FALSE(none.IsValid());  // nothing decoded is no success
}

TEST(Gif, PartialImagesWithoutGlobalTableMakeATrueColourPicture) {
    const RefImage left = IndexedPattern(5, 4, 4);
    RefImage right = IndexedPattern(3, 6, 16);
    GifOptions o;
    o.width = 10;
    o.height = 8;
    GifFrame a = GifFrameOf(left, 0, 1);
    a.localPalette = left.palette;
    a.control = false;
    GifFrame b = GifFrameOf(right, 6, 2);
    b.localPalette = right.palette;
    b.control = false;
    o.frames = {a, b};
    auto p = DecodeGif(MakeGif(o));
    ASSERT_TRUE(p.IsValid());
    // The tables have 4 and 16 entries of their own and there is no global one, so one indexed
    // palette is not assumed for the screen and the colours are stored directly.
    EXPECT_EQ(p.GetBpp(), 24u);
    const std::vector<std::uint32_t> rgba = ToRgba(p);
    // The first image starts at column 0, row 1. For the second, pixel (2, 5) lands at column 6 +
    // 2 = 8, row 2 + 5 = 7. The masks drop alpha, leaving only colour to compare.
    EXPECT_EQ(rgba[1 * 10 + 0] & 0xFFFFFF, left.At(0, 0) & 0xFFFFFF);
    EXPECT_EQ(rgba[7 * 10 + 8] & 0xFFFFFF, right.At(2, 5) & 0xFFFFFF);
}

TEST(Gif, BadControlBlockEndsTheImages) {
    GifOptions o = Animation(1, 1);
    // A GIF control block holds 4 bytes. With 5 announced, reading stops before the second image,
    // and the request for frame 1 yields the composite of frame 0.
    o.frames[1].controlSize = 5;
    auto p = DecodeGif(MakeGif(o), 1);
    ASSERT_TRUE(p.IsValid());
    EXPECT_EQ(Compare(ToRgba(p), ToRgba(DecodeGif(MakeGif(Animation(1, 1)), 0)), 20), "");
}

TEST(Gif, MissingFrameReportsTheCount) {
    const Bytes file = MakeGif(Animation(1, 1));
    CPicture p;
    // Frames count from 0, so 3 is one past the last. The file is still read to its end, which is
    // why the count is right although the decode fails.
    p.SetFrame(3);
    EXPECT_FALSE(p.Decode(const_cast<BYTE*>(file.data()), static_cast<DWORD>(file.size()), 2));
    EXPECT_EQ(p.GetNumFrames(), 3);
    EXPECT_STREQ(p.GetLastError(), "Error: frame not present in GIF file");
    // Not a GIF at all; a GIF whose only image lies outside its screen.
    EXPECT_STREQ(DecodeGif(Bytes(20, 'G')).GetLastError(), "Not a GIF");
    GifOptions outside = Animation(1, 1);
    outside.frames = {outside.frames[1]};
    // The image is 8 wide: 19 + 8 = 27 passes the screen width of 20, so no image is left to
    // decode.
    outside.frames[0].left = 19;
    EXPECT_STREQ(DecodeGif(MakeGif(outside)).GetLastError(),
                 "Error: frame not present in GIF file");
}

TEST(Gif, LaterControlBlocksDoNotLeakIntoTheFirstImage) {
    GifOptions o = Animation(1, 1);
    o.frames[0].control = false;  // image 0 without transparency; later images have index 0
    auto p = DecodeGif(MakeGif(o));
    ASSERT_TRUE(p.IsValid());
    EXPECT_EQ(p.GetTransIndex(), -1);
}

TEST(Gif, CommentLoopsAndDimensions) {
    GifOptions o = Animation(1, 1);
    o.comment = "made here";
    o.loops = 3;
    Bytes file = MakeGif(o);
    CPicMemFile stream(file.data(), static_cast<DWORD>(file.size()));
    // The decoder class is used directly here because the comment and loop count are read from it.
    CPictureGIF gif;
    ASSERT_TRUE(gif.Decode(&stream));
    EXPECT_STREQ(gif.GetComment(), "made here");
    EXPECT_EQ(gif.GetLoops(), 3);

    CPicture dims;
    dims.SetEscape(-1);
    ASSERT_TRUE(dims.Decode(file.data(), static_cast<DWORD>(file.size()), 2));
    EXPECT_EQ(dims.GetWidth(), 20u);
    // With escape -1 the call succeeds after taking the size, but there are no pixels, so the
    // picture does not count as valid.
    EXPECT_FALSE(dims.IsValid());
}

TEST(Gif, KeptFramesAreBoundedByTheMemoryLimit) {
    const Bytes file = MakeGif(Animation(1, 1));
    CPicture::SetMemoryLimit(600);  // one 20 x 16 8-bit frame takes 40 + 1024 + 320 bytes
    CPicture p;
    p.SetFrame(2);
    p.SetRetrieveAllFrames(true);
    const bool ok = p.Decode(const_cast<BYTE*>(file.data()), static_cast<DWORD>(file.size()), 2);
    // The limit is shared by the whole class, so it is put back before the checks and later tests
    // run with the usual one.
    CPicture::SetMemoryLimit(PICTURE_MAX_MEMORY);
    EXPECT_FALSE(ok);
    EXPECT_STREQ(p.GetLastError(), "PICTURE_MAX_MEMORY exceeded");
}

TEST(Gif, LocalTableSmallerThanTheScreens) {
    // A 256-colour screen, then an image with a 4-entry local table: the composite takes the
    // image's entries and keeps the rest of its own (nothing is read past the small table).
    const RefImage full = IndexedPattern(6, 5, 256);
    GifOptions o;
    o.width = 6;
    o.height = 5;
    o.globalPalette = full.palette;
    const RefImage part = IndexedPattern(2, 2, 4);
    GifFrame b = GifFrameOf(part, 1, 1);
    b.localPalette = part.palette;
    o.frames = {GifFrameOf(full), b};
    auto p = DecodeGif(MakeGif(o), 1);
    ASSERT_TRUE(p.IsValid());
    EXPECT_EQ(p.GetBpp(), 8u);
    // Entry 3 is the last of the local table and must have replaced the screen's; entry 200 lies
    // beyond that table and must still be the global colour.
    const RGBQUAD local = p.GetPaletteColor(3);
    EXPECT_EQ(local.rgbRed << 16 | local.rgbGreen << 8 | local.rgbBlue, part.palette[3] & 0xFFFFFF);
    const RGBQUAD kept = p.GetPaletteColor(200);
    EXPECT_EQ(kept.rgbRed << 16 | kept.rgbGreen << 8 | kept.rgbBlue, full.palette[200] & 0xFFFFFF);
}

// An image draws the rows its data reaches and nothing more, so the work of a decode follows
// the file's data, not the sizes it declares: a few bytes for a huge image cost a few rows.
TEST(Gif, OnlyRowsTheDataReachesAreDrawn) {
    const RefImage full = IndexedPattern(8, 6, 4);
    // Keeps the indices of the first `rows` rows but declares `height` rows, giving an image whose
    // data ends early or, for a one-row source, one that claims far more than it holds.
    auto cut = [](const RefImage& image, int rows, int left, int top, int height) {
        GifFrame f = GifFrameOf(image, left, top);
        f.indices.resize(static_cast<size_t>(image.width) * rows);
        f.height = height;
        return f;
    };
    RefImage twos = full;
    // A single index throughout makes the rows drawn by the cut image easy to tell from the
    // pattern below it.
    std::fill(twos.index.begin(), twos.index.end(), 2);
    GifOptions animation{.width = 8, .height = 6, .globalPalette = full.palette};
    animation.frames = {GifFrameOf(full), GifFrameOf(IndexedPattern(4, 3, 4), 2, 1)};
    GifOptions cutShort = animation;
    cutShort.frames[1] = cut(twos, 2, 0, 0, 6);
    // No global table and a first image smaller than the screen: the true-colour form.
    GifOptions trueColour{.width = 10, .height = 8};
    GifFrame a = GifFrameOf(IndexedPattern(6, 5, 4));
    a.localPalette = full.palette;
    GifFrame b = cut(IndexedPattern(4, 3, 4), 1, 6, 5, 3);
    b.localPalette = full.palette;
    trueColour.frames = {a, b};
    // A screen of 0 x 0 takes the size of the first image: 7687 x 15420 with data for one row.
    GifOptions huge;
    // The one row has 7687 pixels; the declared area would be over 118 million.
    huge.frames = {cut(IndexedPattern(7687, 1, 2), 1, 0, 0, 15420)};
    struct {
        const char* name;
        Bytes file;
        int frame;
        // Sum over the images drawn up to the requested frame, counting just the rows with data: 8
        // x 6 + 4 x 3 = 60 for the first case, and 8 x 6 + 8 x 2 = 64 for the cut one.
        std::uint64_t drawn;
    } cases[] = {
        {"animation", MakeGif(animation), 1, 48 + 12},
        {"second image's data ends after two rows", MakeGif(cutShort), 1, 48 + 16},
        {"true colour, data for one row of three", MakeGif(trueColour), 1, 30 + 4},
        {"huge image, a few bytes of data", MakeGif(huge), 0, 7687},
    };
    for (auto& c : cases) {
        CPicMemFile stream(c.file.data(), static_cast<DWORD>(c.file.size()));
        CPictureGIF gif;
        gif.SetFrame(c.frame);
        ASSERT_TRUE(gif.Decode(&stream)) << c.name << ": " << gif.GetLastError();
        EXPECT_EQ(gif.GetPixelsDrawn(), c.drawn) << c.name;
    }

    // Where the cut image has no data, the first image shows through.
    auto p = DecodeGif(MakeGif(cutShort), 1);
    ASSERT_TRUE(p.IsValid());
    for (int y = 0; y < 6; y++) {
        for (int x = 0; x < 8; x++) {
            // 5 - y turns a row counted from the top into one counted from the bottom. Rows 0 and
            // 1 hold the cut image's 2s, rows 2 to 5 the first image.
            EXPECT_EQ(p.GetPixelIndex(x, 5 - y), y < 2 ? 2 : full.IndexAt(x, y)) << x << "," << y;
        }
    }
}

}  // namespace
