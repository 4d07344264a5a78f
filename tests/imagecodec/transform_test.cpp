// Flips, mirrors, quarter turns and negatives.
#include <gtest/gtest.h>

#include "imagecodec/Picture.h"
#include "support.h"

namespace {

// A picture whose pixel (x, y) holds index (or blue) 1 + x + 10 * y.
CPicture Numbered(DWORD w, DWORD h, DWORD bpp) {
    CPicture p(w, h, bpp, 0);
    p.Clear(0);
    p.SetGrayPalette();
    for (long y = 0; y < static_cast<long>(h); y++) {
        for (long x = 0; x < static_cast<long>(w); x++) {
            // The byte wraps in large pictures: pixel (69, 66) of a 70 by 67 picture has number
            // 730 and holds 218.
            const BYTE v = static_cast<BYTE>(1 + x + 10 * y);
            if (bpp == 24) {
                p.SetPixelColor(x, y, {v, static_cast<BYTE>(v + 1), static_cast<BYTE>(v + 2), 0});
            } else {
                // Shallow pictures keep just the low bits: with 4 bits, 17 is stored as 1, and
                // with 1 bit only odd or even remains.
                p.SetPixelIndex(x, y, static_cast<BYTE>(v & ((1 << bpp) - 1)));
            }
        }
    }
    return p;
}

// Reads back what Numbered stored, the blue channel or the index, so that one loop can cover all
// depths.
BYTE At(const CPicture& p, long x, long y) {
    return p.GetBpp() == 24 ? p.GetPixelColor(x, y).rgbBlue : p.GetPixelIndex(x, y);
}

TEST(Transform, FlipExchangesRowsAndKeepsTheMiddle) {
    CPicture p = Numbered(2, 3, 8);
    p.CreateAlpha();
    p.SetAlpha(1, 0, 5);
    // The first argument asks for the selection to be flipped too, the second for the alpha plane.
    // Row y goes to height - 1 - y, so the alpha at (1, 0) ends at (1, 2) and row 1 stays.
    ASSERT_TRUE(p.Flip(false, true));
    EXPECT_EQ(p.GetPixelIndex(0, 0), 21);
    EXPECT_EQ(p.GetPixelIndex(0, 1), 11);
    EXPECT_EQ(p.GetPixelIndex(1, 2), 2);
    EXPECT_EQ(p.GetAlpha(1, 2), 5);

    CPicture one = Numbered(3, 1, 8);
    EXPECT_TRUE(one.Flip(false, true));  // no alpha plane: pixels only, still true
    EXPECT_EQ(one.GetPixelIndex(2, 0), 3);
    EXPECT_FALSE(one.FlipAlpha());
    CPicture empty;
    EXPECT_FALSE(empty.Flip());
}

TEST(Transform, FlipSelectionMovesItsBox) {
    CPicture p(4, 10, 8, 0);
    ASSERT_TRUE(p.CreateSelection());
    // A reference, so the checks after the flip read the moved box and not the old values.
    PictureRect& box = Peek::Info(p).selectionBox;
    box = {0, 7, 4, 2};
    p.SetSelection(0, 2, 1);
    ASSERT_TRUE(p.Flip(true, false));
    // The upper edge lies one past the last row of the box. The edges trade places: top becomes 10
    // - 2 = 8 and bottom 10 - 7 = 3. The selected pixel goes from row 2, the lowest in the box, to
    // row 7, the highest.
    EXPECT_EQ(box.top, 8);
    EXPECT_EQ(box.bottom, 3);
    EXPECT_TRUE(p.IsInSelection(0, 7));
}

TEST(Transform, MirrorEveryDepth) {
    CPicture nibbles(4, 1, 4, 0);
    // The high nibble is the left pixel, so the row 1, 2, 3, 4 must become 4, 3, 2, 1. Swapping
    // whole bytes alone would give 0x34, 0x12.
    nibbles.GetBits()[0] = 0x12;
    nibbles.GetBits()[1] = 0x34;
    ASSERT_TRUE(nibbles.Mirror(false, true));
    EXPECT_EQ(nibbles.GetBits()[0], 0x43);
    EXPECT_EQ(nibbles.GetBits()[1], 0x21);

    for (DWORD bpp : {1u, 8u, 24u}) {
        // With an odd width the middle column stays in place, and at 1 bit the five pixels do not
        // fill their byte, so the three spare bits must not be mirrored into the row.
        CPicture p = Numbered(5, 2, bpp);
        CPicture before(p);
        p.CreateAlpha();
        p.SetAlpha(0, 1, 9);
        ASSERT_TRUE(p.Mirror(false, true));
        for (long y = 0; y < 2; y++) {
            for (long x = 0; x < 5; x++)
                ASSERT_EQ(At(p, x, y), At(before, 4 - x, y)) << bpp;
        }
        EXPECT_EQ(p.GetAlpha(4, 1), 9);
    }
}

TEST(Transform, QuarterTurnsOfTwoPixels) {
    for (DWORD bpp : {1u, 4u, 8u, 24u}) {
        CPicture a(2, 1, bpp, 0);
        a.Clear(0);
        a.SetGrayPalette();
        if (bpp == 24) {
            a.SetPixelColor(1, 0, {1, 1, 1, 0});
        } else {
            a.SetPixelIndex(1, 0, 1);  // A at x 0 holds 0, B at x 1 holds 1
        }
        // Copied before the first turn, because a turn without a target replaces the picture
        // itself.
        CPicture b(a);
        ASSERT_TRUE(a.RotateLeft());
        EXPECT_EQ(a.GetWidth(), 1u);
        EXPECT_EQ(a.GetHeight(), 2u);
        // Row 0 is the bottom row, so y 1 is the upper pixel.
        EXPECT_EQ(At(a, 0, 1), 1) << "B on top after a left turn, bpp " << bpp;
        EXPECT_EQ(At(a, 0, 0), 0);
        ASSERT_TRUE(b.RotateRight());
        EXPECT_EQ(At(b, 0, 0), 1) << "A on top after a right turn, bpp " << bpp;
        EXPECT_EQ(At(b, 0, 1), 0);
    }
}

TEST(Transform, QuarterTurnsMapEveryPixelAndPlane) {
    for (DWORD bpp : {4u, 8u, 24u}) {
        CPicture src = Numbered(70, 67, bpp);  // larger than one 64 x 64 block
        src.CreateAlpha();
        src.SetAlpha(3, 5, 42);
        src.CreateSelection();
        src.SetSelection(3, 5, 1);
        CPicture left;
        // With a target the source stays as it was, so both turns start from the same picture and
        // can be checked against it.
        ASSERT_TRUE(src.RotateLeft(&left));
        CPicture right;
        ASSERT_TRUE(src.RotateRight(&right));
        ASSERT_EQ(left.GetWidth(), 67u);
        ASSERT_EQ(left.GetHeight(), 70u);
        for (long y = 0; y < 70; y++) {
            for (long x = 0; x < 67; x++) {
                // These are the reverse mappings, from a target pixel to its source. Seen
                // forwards, (3, 5) goes to (61, 3) in a left turn and to (5, 66) in a right turn,
                // where the alpha is checked below.
                ASSERT_EQ(At(left, x, y), At(src, y, 66 - x)) << bpp;
                ASSERT_EQ(At(right, x, y), At(src, 69 - y, x)) << bpp;
            }
        }
        EXPECT_EQ(left.GetAlpha(66 - 5, 3), 42);
        EXPECT_EQ(right.GetAlpha(5, 69 - 3), 42);
        EXPECT_TRUE(right.IsInSelection(5, 69 - 3));
        EXPECT_EQ(Peek::Info(left).dpiX, 96);
    }
}

TEST(Transform, OneBitTurnsIgnoreRowPadding) {
    CPicture p(10, 3, 1, 0);
    p.Clear(0);
    p.SetGrayPalette();
    // Set every padding bit of every row, and one real pixel.
    for (DWORD r = 0; r < 3; r++) {
        BYTE* row = p.GetBits(r);
        // Ten pixels use the first byte and the top two bits of the second. The other six bits and
        // the two bytes that fill the row up to four are padding.
        row[1] |= 0x3F;
        row[2] = row[3] = 0xFF;
    }
    p.SetPixelIndex(9, 2, 1);
    CPicture left(p), right(p);
    ASSERT_TRUE(left.RotateLeft());
    ASSERT_TRUE(right.RotateRight());
    for (CPicture* t : {&left, &right}) {
        EXPECT_EQ(t->GetHeight(), 10u);
        // Counting the whole picture finds any padding bit that was turned into a pixel, wherever
        // it landed.
        int set = 0;
        for (long y = 0; y < 10; y++) {
            for (long x = 0; x < 3; x++)
                set += t->GetPixelIndex(x, y);
        }
        EXPECT_EQ(set, 1);
    }
    EXPECT_EQ(left.GetPixelIndex(0, 9), 1);   // (9, 2) -> (width' - 1 - 2, 9)
    EXPECT_EQ(right.GetPixelIndex(2, 0), 1);  // (9, 2) -> (2, height' - 1 - 9)
}

TEST(Transform, NegativeByKind) {
    CPicture rgb(2, 1, 24, 0);
    // Colours are given as blue, green, red. Each channel becomes 255 minus itself, and so does
    // the transparent colour, so it still matches the inverted pixels.
    rgb.SetPixelColor(0, 0, {0, 10, 255, 0});
    rgb.SetTransColor({10, 20, 30, 0});
    ASSERT_TRUE(rgb.Negative());
    const RGBQUAD c = rgb.GetPixelColor(0, 0);
    EXPECT_EQ(c.rgbBlue, 255);
    EXPECT_EQ(c.rgbGreen, 245);
    EXPECT_EQ(c.rgbRed, 0);
    const RGBQUAD t = Peek::Info(rgb).transColor;
    EXPECT_EQ(t.rgbBlue, 245);
    EXPECT_EQ(t.rgbGreen, 235);
    EXPECT_EQ(t.rgbRed, 225);

    // With 256 greys, entry i is grey i, so the negative can be made in the pixels: index 0
    // becomes 255.
    CPicture grey(2, 1, 8, 0);
    grey.SetGrayPalette();
    grey.SetPixelIndex(0, 0, 0);
    ASSERT_TRUE(grey.Negative());
    EXPECT_EQ(grey.GetPixelIndex(0, 0), 255);

    CPicture bw(2, 1, 1, 0);
    bw.SetGrayPalette();  // 0 and 255: not the identity ramp, so the palette is inverted
    bw.SetPixelIndex(0, 0, 0);
    ASSERT_TRUE(bw.Negative());
    EXPECT_EQ(bw.GetPaletteColor(0).rgbRed, 255);
    EXPECT_EQ(bw.GetPaletteColor(1).rgbRed, 0);
    // The index has to stay, because inverting both the pixels and the palette would give the old
    // picture back.
    EXPECT_EQ(bw.GetPixelIndex(0, 0), 0);
}

TEST(Transform, NegativeInsideASelection) {
    CPicture p(3, 1, 24, 0);
    p.Clear(0);
    ASSERT_TRUE(p.CreateSelection());
    // The box spans the whole picture while the mask holds one pixel, so the neighbour stays black
    // only if the mask is checked as well.
    Peek::Info(p).selectionBox = {0, 1, 3, 0};
    p.SetSelection(1, 0, 1);
    ASSERT_TRUE(p.Negative());
    EXPECT_EQ(p.GetPixelColor(0, 0).rgbRed, 0);
    EXPECT_EQ(p.GetPixelColor(1, 0).rgbRed, 255);
}

}  // namespace
