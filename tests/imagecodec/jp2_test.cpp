// JPEG-2000 decoder: JP2 files and code streams, colour and grey components.
#include <gtest/gtest.h>

#include "support.h"

namespace {

// Encodes generated patterns as JPEG-2000 in memory, decodes them and checks type, depth, pixels
// and error text. The jp2 option chooses between the boxed file and the bare code stream, which
// have different type values. Reference cases are collected into one list for a single
// ExpectReferences call, while the later tests query the Decoded object directly. The failure
// cases cut a good stream or overwrite its header fields at fixed offsets, so they depend on the
// byte layout that MakeJ2k writes.
TEST(Jp2, MatchesImageMagick) {
    struct {
        const char* name;
        J2kOptions o;
        const char* format;
        int tolerance;
    } cases[] = {{"jp2_rgb", {}, "jp2", 0},
                 {"j2k_rgb", {.jp2 = false}, "j2k", 0},
                 {"jp2_grey", {.components = 1, .colorSpace = 2}, "jp2", 0},
                 {"jp2_lossy", {.lossless = false}, "jp2", 1}};
    std::vector<RefCase> references;
    for (auto& c : cases) {
        const DWORD type = c.o.jp2 ? PICTURE_FORMAT_JP2 : PICTURE_FORMAT_JPC;
        references.push_back(
            {c.name, MakeJ2k(ColourPattern(37, 21), c.o), type, c.format, c.tolerance});
    }
    ExpectReferences(references);
}

TEST(Jp2, TypeComesFromTheData) {
    const Bytes stream = MakeJ2k(ColourPattern(8, 6), {.jp2 = false});
    // The caller asks for JP2 but the bytes are a bare code stream: decoding still succeeds, and
    // the type reported is the one found.
    Decoded asked(stream, PICTURE_FORMAT_JP2);
    ASSERT_TRUE(asked.IsValid()) << asked.GetLastError();
    EXPECT_EQ(asked.GetType(), PICTURE_FORMAT_JPC);
    Decoded any(MakeJ2k(ColourPattern(8, 6), {}), PICTURE_FORMAT_UNKNOWN);
    ASSERT_TRUE(any.IsValid()) << any.GetLastError();
    EXPECT_EQ(any.GetType(), PICTURE_FORMAT_JP2);
    EXPECT_EQ(any.GetBpp(), 24u);
    EXPECT_EQ(Compare(ToRgba(any), Opaque(ColourPattern(8, 6)), 8), "");  // top row first
}

TEST(Jp2, GreyComponents) {
    const RefImage image = ColourPattern(9, 5);
    Decoded twelve(MakeJ2k(image, {.components = 1, .precision = 12, .colorSpace = 2}),
                   PICTURE_FORMAT_JP2);
    ASSERT_TRUE(twelve.IsValid()) << twelve.GetLastError();
    EXPECT_EQ(twelve.GetBpp(), 8u);
    // At counts rows from the top and GetPixelIndex from the bottom, so row 0 here is row 4 of
    // five there. A red of 100 becomes 100 * 4095 / 255 = 1605 in twelve bits, and the shift by 4
    // brings it back to 100.
    const std::uint32_t red = (image.At(4, 0) >> 16) & 255;
    EXPECT_EQ(twelve.GetPixelIndex(4, 4), (red * 4095 / 255) >> 4);

    Decoded two(MakeJ2k(image, {.components = 1, .precision = 2, .colorSpace = 2}),
                PICTURE_FORMAT_JP2);
    ASSERT_TRUE(two.IsValid());
    EXPECT_EQ(two.GetBpp(), 4u);
    // The two-bit sample is the index itself, unscaled: red 200 gives 200 * 3 / 255 = 2. The
    // 16-entry palette rises in steps of 17, hence 17 for entry 1.
    EXPECT_EQ(two.GetPixelIndex(8, 4), (((image.At(8, 0) >> 16) & 255) * 3 / 255));
    EXPECT_EQ(two.GetPaletteColor(1).rgbRed, 17);

    // Frame 1 lies past the single grey component; the frame count is still reported after the
    // failure.
    Decoded wrong(MakeJ2k(image, {.components = 1, .colorSpace = 2}), PICTURE_FORMAT_JP2, 1);
    EXPECT_FALSE(wrong.IsValid());
    EXPECT_STREQ(wrong.GetLastError(), "wrong frame!");
    EXPECT_EQ(wrong.GetNumFrames(), 1);
}

TEST(Jp2, FourComponentsBecomeColour) {
    const RefImage image = ColourPattern(9, 5, true);
    Decoded rgba(MakeJ2k(image, {.components = 4}), PICTURE_FORMAT_JP2);
    ASSERT_TRUE(rgba.IsValid()) << rgba.GetLastError();
    EXPECT_EQ(rgba.GetBpp(), 24u);
    EXPECT_EQ(Compare(ToRgba(rgba), Opaque(image), 9), "");
    // Twelve-bit components are not converted: each is a grey page of its own.
    Decoded deep(MakeJ2k(image, {.components = 4, .precision = 12}), PICTURE_FORMAT_JP2, 3);
    ASSERT_TRUE(deep.IsValid()) << deep.GetLastError();
    EXPECT_EQ(deep.GetBpp(), 8u);
    EXPECT_EQ(deep.GetNumFrames(), 4);
}

TEST(Jp2, FailuresAndDimensions) {
    Decoded junk(Bytes(40, 7), PICTURE_FORMAT_JP2);
    EXPECT_STREQ(junk.GetLastError(), "error: unknowm format");
    Bytes cut = MakeJ2k(ColourPattern(16, 16), {});
    cut.resize(60);
    Decoded broken(cut, PICTURE_FORMAT_JP2);
    EXPECT_FALSE(broken.IsValid());
    EXPECT_STREQ(broken.GetLastError(), "error: cannot load image data");

    const Bytes stream = MakeJ2k(ColourPattern(13, 7), {.jp2 = false});
    // Size markers that would have OpenJPEG set up more than the memory limit before decoding
    // a pixel: 65025 tiles of one sample each, and one tile of 20000 x 20000 samples. More
    // than 64 components are refused before anything is set up.
    auto marker = [](Bytes b, size_t at, std::uint32_t v) {
        // Code stream fields are big-endian: 255 is written as 0, 0, 0, 255.
        for (int i = 0; i < 4; i++)
            b[at + i] = static_cast<BYTE>(v >> (24 - 8 * i));
        return b;
    };
    const Bytes tiles =
        marker(marker(marker(marker(stream, 8, 255), 12, 255), 24, 1), 28, 1);  // sizes, tile sizes
    const Bytes large =
        marker(marker(marker(marker(stream, 8, 20000), 12, 20000), 24, 20000), 28, 20000);
    for (const Bytes& b : {tiles, large}) {
        Decoded big(b, PICTURE_FORMAT_JPC);
        EXPECT_FALSE(big.IsValid());
        EXPECT_STREQ(big.GetLastError(), "PICTURE_MAX_MEMORY exceeded");
    }
    Bytes many = stream;
    // The component count is a 16-bit big-endian field at offset 40, so these two bytes make it
    // 70.
    many[40] = 0;
    many[41] = 70;
    Decoded components(many, PICTURE_FORMAT_JPC);
    EXPECT_STREQ(components.GetLastError(), "error: too many components");

    CPicture dims;
    dims.SetEscape(-1);
    // With escape -1 Decode returns true once type and size are known, but there are no pixels, so
    // IsValid stays false.
    ASSERT_TRUE(
        dims.Decode(const_cast<BYTE*>(stream.data()), static_cast<DWORD>(stream.size()), 12));
    EXPECT_EQ(dims.GetType(), PICTURE_FORMAT_JPC);
    EXPECT_EQ(dims.GetWidth(), 13u);
    EXPECT_FALSE(dims.IsValid());
}

}  // namespace
