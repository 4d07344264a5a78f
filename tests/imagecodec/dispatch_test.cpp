// Decode dispatch: type ids, trying every decoder, failures that keep the object.
#include <gtest/gtest.h>

#include "imagecodec/Picture.h"
#include "support.h"

namespace {

// Checks how Decode picks a decoder from the type id and what a CPicture holds afterwards. Files
// built in memory go in through a stream or through a buffer with its size. A failed call sets the
// error text but leaves the earlier picture and its type in place, while a successful one replaces
// both, alpha included.
Bytes SomePng() {
    PngOptions o;
    return MakePng(ColourPattern(5, 4), o);
}

TEST(Dispatch, UnknownTypeTriesEachDecoderFromTheSamePosition) {
    const Bytes png = SomePng();
    Bytes file = {'j', 'u', 'n', 'k'};
    file.insert(file.end(), png.begin(), png.end());
    CPicMemFile stream(file.data(), static_cast<DWORD>(file.size()));
    // Decoding has to begin at offset 4, where the PNG signature sits. A decoder that rewound the
    // stream to 0 after a failed try would leave the next one looking at "junk".
    stream.Seek(4, 0);
    CPicture p;
    ASSERT_TRUE(p.Decode(&stream, PICTURE_FORMAT_UNKNOWN)) << p.GetLastError();
    EXPECT_EQ(p.GetType(), PICTURE_FORMAT_PNG);
    EXPECT_EQ(p.GetWidth(), 5u);
}

TEST(Dispatch, UnknownDataFailsWithTheDispatchText) {
    Bytes junk(64, 0x5A);
    CPicture p(junk.data(), static_cast<DWORD>(junk.size()), PICTURE_FORMAT_UNKNOWN);
    EXPECT_FALSE(p.IsValid());
    EXPECT_STREQ(p.GetLastError(), "Decode: Unknown or wrong format");
}

TEST(Dispatch, FailuresKeepThePreviousPicture) {
    const Bytes png = SomePng();
    CPicture p(const_cast<BYTE*>(png.data()), static_cast<DWORD>(png.size()), PICTURE_FORMAT_PNG);
    ASSERT_TRUE(p.IsValid());
    // Kept as a bare pointer: finding the same address after each failure shows that the old
    // bitmap was neither freed nor rebuilt.
    void* dib = p.GetDIB();
    struct {
        DWORD type;
        const char* error;
    } cases[] = {{PICTURE_FORMAT_MNG, "Decode: Unknown or wrong format"},
                 {PICTURE_FORMAT_PCX, "Decode: Unknown or wrong format"},
                 {PICTURE_FORMAT_WMF, "Decode: Unknown or wrong format"},
                 {99, "Decode: Unknown or wrong format"},
                 {PICTURE_FORMAT_BMP, "Not a BMP"}};
    // With no data at all, the BMP type still reaches its decoder and reports that decoder's own
    // text; the other ids end with the dispatcher's.
    for (auto& c : cases) {
        EXPECT_FALSE(p.Decode(nullptr, 0, c.type));
        EXPECT_STREQ(p.GetLastError(), c.error) << c.type;
        EXPECT_EQ(p.GetDIB(), dib);
        EXPECT_EQ(p.GetType(), PICTURE_FORMAT_PNG);
    }
    EXPECT_FALSE(p.Decode(static_cast<CPicFile*>(nullptr), PICTURE_FORMAT_PNG));
    EXPECT_STREQ(p.GetLastError(), "null file handler");
    EXPECT_EQ(p.GetDIB(), dib);
}

TEST(Dispatch, SuccessReplacesPictureAndAlpha) {
    PngOptions rgba;
    rgba.colorType = 6;
    const Bytes first = MakePng(ColourPattern(5, 4, true), rgba);
    CPicture p(const_cast<BYTE*>(first.data()), static_cast<DWORD>(first.size()), 4);
    ASSERT_TRUE(p.HasAlpha());
    const Bytes bmp = MakeBmp(ColourPattern(3, 3), BmpOptions{});
    ASSERT_TRUE(p.Decode(const_cast<BYTE*>(bmp.data()), static_cast<DWORD>(bmp.size()), 1));
    // The alpha of the 5 x 4 PNG must not survive beside a 3 x 3 bitmap it no longer fits.
    EXPECT_FALSE(p.HasAlpha());
    EXPECT_EQ(p.GetType(), PICTURE_FORMAT_BMP);
    EXPECT_EQ(p.GetWidth(), 3u);
}

}  // namespace
