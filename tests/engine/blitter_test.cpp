/*
 * Draws small images held in memory into small destinations and compares the resulting pixels with
 * values worked out by hand. Image wraps a record around buffers it owns, At describes where the
 * item goes, and Draw hands both to BlitImage with a Dest, whose pixels are then read back or
 * counted. Scaling, point plotting and the copy between device contexts are called directly. The
 * last test compares the blitter's fast paths with its general loops; the choice of path is shared
 * state that outlives a draw, so that test puts it back when it ends.
 */
#include "engine/render/Blitter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// A destination of w x h pixels filled with one value.
struct Dest {
    std::vector<std::uint32_t> px;
    PixelBuffer buffer;
    // The buffer points into px. A copied Dest would still draw into the pixels of the first one,
    // and an assignment to px that reallocates needs buffer.pixels set again.
    Dest(int w, int h, std::uint32_t fill) : px(std::size_t(w) * h, fill) {
        buffer = {reinterpret_cast<std::uint8_t*>(px.data()), w, h, 4, 0xff00ff};
    }
    std::uint32_t at(int x, int y) const { return px[std::size_t(y) * buffer.width + x]; }
    // Counts by value, so a pixel drawn in the fill colour itself does not count. Tests choose a
    // fill that the expected output cannot equal.
    int Changed(std::uint32_t fill) const {
        int n = 0;
        for (std::uint32_t p : px)
            n += p != fill;
        return n;
    }
};

// An image owning its buffers: true colour (4 bytes) or palettised (1 or 2 bytes).
struct Image {
    // The record points into these vectors. Moving an Image keeps their storage and the pointers
    // stay good, but a copy would have a record that still points at the buffers of the source.
    std::vector<std::uint8_t> pixels;
    std::vector<std::uint8_t> palette;
    ImageRecord record{};

    // Pixels are given as 0xAARRGGBB and copied byte for byte, so in memory, on a little-endian
    // machine, each is blue, green, red, alpha.
    static Image Color(int w, int h, std::vector<std::uint32_t> px, std::uint32_t flags) {
        Image image;
        image.pixels.resize(px.size() * 4);
        std::memcpy(image.pixels.data(), px.data(), image.pixels.size());
        image.Fill(w, h, flags);
        return image;
    }
    // px holds one index byte per pixel, or with IMG_ALPHA an index byte followed by an alpha
    // byte, so a 2 x 2 image takes 4 or 8 bytes. Palette entries are three bytes: red, green,
    // blue.
    static Image Indexed(int w, int h, std::vector<std::uint8_t> px, std::uint32_t flags,
                         std::uint32_t key) {
        Image image;
        image.pixels = std::move(px);
        image.palette = {200, 100, 50, 0, 255, 0, 255, 255, 255};  // red-ish, green, white
        // Fill has to come first, since it sets the colour key to magenta; here the key is an
        // index and replaces it. A key of 256 matches no byte and so keys nothing.
        image.Fill(w, h, flags | IMG_LOCALPAL);
        image.record.palette = image.palette.data();
        image.record.paletteCount = 3;
        image.record.colorKey = key;
        return image;
    }
    // Takes the address and size of pixels as they are now, so the vector must already be filled
    // and must not be resized afterwards.
    void Fill(int w, int h, std::uint32_t flags) {
        record.width = static_cast<std::uint16_t>(w);
        record.frameHeight = static_cast<std::uint16_t>(h);
        record.frameCount = 1;
        record.pixels = pixels.data();
        record.dataSize = static_cast<std::uint32_t>(pixels.size());
        record.flags = flags;
        record.colorKey = IMG_MAGENTA;
    }
};

// Position is the centre of the item. An odd size puts the extra pixel on the left and top: a 1 x
// 1 item at (1, 1) covers pixel (0, 0), and a height of 3 at y 2 covers rows 0 to 2. The screen
// and entity positions are equal until a test separates them.
EntityGeometry At(int x, int y, int w, int h, double angle = 0, std::uint32_t flags = 0) {
    EntityGeometry g{};
    g.angle = angle;
    g.screenX = g.x = x;
    g.screenY = g.y = y;
    g.width = w;
    g.height = h;
    g.drawFlags = flags;
    return g;
}

// Draws the whole image. The geometry is taken by value because BlitImage writes the rotation
// radius into it, which would otherwise reach the caller.
void Draw(Dest& d, const Image& image, EntityGeometry g, double alpha,
          std::uint32_t back = IMG_MAGENTA) {
    BlitImage(&d.buffer, &g, image.record, 0, 0, image.record.width,
              image.record.frameHeight * image.record.frameCount, alpha, back);
}

constexpr std::uint32_t kWhite = 0xFFFFFFFF;
constexpr std::uint32_t kClear = 0x00000000;
constexpr std::uint32_t kHalf = 0x80C86432;  // alpha 128, red 200, green 100, blue 50
// The colour of kHalf made opaque, and also what palette entry 0 gives, so that true-colour and
// palettised images can share expected values.
constexpr std::uint32_t kSolid = 0xFFC86432;

}  // namespace

// One source pixel drawn over one destination pixel, for every unrotated member.
TEST(Blitter, BlendsOnePixelByEachRule) {
    Image alpha = Image::Color(1, 1, {kHalf}, IMG_COLORKEY | IMG_ALPHA);
    Image keyedPixel = Image::Color(1, 1, {0x00C86432}, IMG_COLORKEY | IMG_ALPHA);
    Image keyed = Image::Color(1, 1, {kSolid}, IMG_COLORKEY);
    Image plain = Image::Color(1, 1, {0x00C86432}, 0);
    Image white = Image::Color(1, 1, {kWhite}, IMG_ALPHA);
    // Index 0 with key 1 is drawn; the next image has index 1, equal to its key, and is skipped.
    Image index8 = Image::Indexed(1, 1, {0}, 0, 1);
    Image index8Keyed = Image::Indexed(1, 1, {1}, 0, 1);
    Image index8NoKey = Image::Indexed(1, 1, {1}, 0, 256);
    // Index 0 with alpha 0x80 is the palettised twin of kHalf. The alpha 0x3F of the next one lies
    // just below the threshold 0x40 of black40.
    Image index16 = Image::Indexed(1, 1, {0, 0x80}, IMG_ALPHA, 1);
    Image index16Low = Image::Indexed(1, 1, {0, 0x3F}, IMG_ALPHA, 1);
    const std::uint32_t black40 = 0x40000000, black80 = 0x80000000;

    struct Case {
        const char* name;
        const Image& image;
        std::uint32_t dest;
        // The strength of the whole draw. Negative counts as full. Zero draws nothing, except for
        // an alpha image over a background colour, where it counts as full too.
        double alpha;
        // IMG_MAGENTA stands for no background, and the source blends with the destination.
        // Another value replaces the destination in the blend, and for images with alpha its top
        // byte is a threshold the source alpha must exceed: 0x80 passes 0x40 but not 0x80.
        std::uint32_t back;
        // With 8 an image with alpha is drawn only where the destination is fully opaque, so a
        // clear or half-transparent pixel keeps its value.
        std::uint32_t flags;
        // Weights add up to 255 but the sum is shifted by 8. Red 200 at weight 128 over white is
        // (200 * 128 + 255 * 127) >> 8 = 226, or E2. At strength 0.5 the weight becomes 128 * 127
        // >> 8 = 63 and red 240, or F0. A keyed colour at 0.5 has weight 127, which is why its
        // green and blue end one higher than those of the alpha image.
        std::uint32_t expect;
    } cases[] = {
        {"alpha onto transparent copies", alpha, kClear, 1.0, IMG_MAGENTA, 0, kHalf},
        {"alpha onto opaque blends", alpha, kWhite, 1.0, IMG_MAGENTA, 0, 0xFFE2B097},
        {"alpha faded by 0.5 (k 127)", alpha, kWhite, 0.5, IMG_MAGENTA, 0, 0xFFF0D7CB},
        {"alpha 0 draws nothing", alpha, kWhite, 0.0, IMG_MAGENTA, 0, kWhite},
        {"negative alpha is full", alpha, kWhite, -1.0, IMG_MAGENTA, 0, 0xFFE2B097},
        {"alpha over background", alpha, kWhite, 1.0, black40, 0, 0xFF643219},
        {"alpha at background threshold", alpha, kWhite, 1.0, black80, 0, kWhite},
        {"alpha 0 over background is full", alpha, kClear, 0.0, 0, 0, 0xFF643219},
        {"keyed pixel never drawn", keyedPixel, kWhite, 1.0, IMG_MAGENTA, 0, kWhite},
        {"weight 255 of 255 gives 254", white, 0xFF000000, 1.0, IMG_MAGENTA, 0, 0xFFFEFEFE},
        {"on opaque: blends", alpha, kWhite, 1.0, IMG_MAGENTA, 8, 0xFFE2B097},
        {"on opaque: skips transparent", alpha, kClear, 1.0, IMG_MAGENTA, 8, kClear},
        {"on opaque: skips half", alpha, 0x80FFFFFF, 1.0, IMG_MAGENTA, 8, 0x80FFFFFF},
        {"on opaque over background", alpha, kWhite, 1.0, black40, 8, 0xFF643219},
        {"keyed colour copied whole", keyed, kClear, 1.0, IMG_MAGENTA, 0, kSolid},
        {"keyed colour faded", keyed, kWhite, 0.5, IMG_MAGENTA, 0, 0xFFE2B198},
        {"keyed colour faded over background", keyed, kWhite, 0.5, 0, 0, 0xFF633118},
        {"keyed colour ignores background at full", keyed, kWhite, 1.0, 0, 0, kSolid},
        {"keyed colour alpha 0", keyed, kWhite, 0.0, IMG_MAGENTA, 0, kWhite},
        {"plain colour copied with its alpha", plain, kWhite, 1.0, IMG_MAGENTA, 0, 0x00C86432},
        {"index", index8, kClear, 1.0, IMG_MAGENTA, 0, kSolid},
        {"index faded", index8, kWhite, 0.5, IMG_MAGENTA, 0, 0xFFE2B198},
        {"index alpha 0", index8, kWhite, 0.0, IMG_MAGENTA, 0, kWhite},
        {"index equal to the key", index8Keyed, kWhite, 1.0, IMG_MAGENTA, 0, kWhite},
        {"key 256 keys nothing", index8NoKey, kWhite, 1.0, IMG_MAGENTA, 0, 0xFF00FF00},
        {"index with alpha onto transparent", index16, kClear, 1.0, IMG_MAGENTA, 0, kHalf},
        {"index with alpha onto opaque", index16, kWhite, 1.0, IMG_MAGENTA, 0, 0xFFE2B097},
        {"index with alpha below threshold", index16Low, kWhite, 1.0, black40, 0, kWhite},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dest d(1, 1, c.dest);
        Draw(d, c.image, At(1, 1, 1, 1, 0, c.flags), c.alpha, c.back);
        EXPECT_EQ(d.at(0, 0), c.expect) << std::hex << d.at(0, 0);
    }

    // Rotated, a background colour needs no threshold: the low alpha pixel is drawn.
    Image rotatedLow = Image::Indexed(2, 2, {0, 0x3F, 0, 0x3F, 0, 0x3F, 0, 0x3F}, IMG_ALPHA, 1);
    Dest d(4, 4, kWhite);
    Draw(d, rotatedLow, At(2, 2, 2, 2, 90), 1.0, black40);
    EXPECT_GT(d.Changed(kWhite), 0);
}

// A uniform 2 x 2 image turned by 90 degrees fills its 2 x 2 square; alpha 0, 0.5 and 1 for
// each layout. Members with alpha draw at alpha 0 too (weight 0 darkens by the shift).
TEST(Blitter, RotatedMembersFadeByTheirRules) {
    Image alpha = Image::Color(2, 2, std::vector<std::uint32_t>(4, kHalf), IMG_ALPHA);
    Image keyed = Image::Color(2, 2, std::vector<std::uint32_t>(4, kSolid), IMG_COLORKEY);
    Image index8 = Image::Indexed(2, 2, std::vector<std::uint8_t>(4, 0), 0, 1);
    Image index16 = Image::Indexed(2, 2, {0, 0x80, 0, 0x80, 0, 0x80, 0, 0x80}, IMG_ALPHA, 1);
    // With alpha, strength 0 still writes: weight 0 over white gives 255 * 255 >> 8 = 254 in each
    // channel, hence FEFEFE. Images without alpha leave the destination alone at 0.
    struct Case {
        const char* name;
        const Image& image;
        double alpha;
        std::uint32_t expect;
    } cases[] = {
        {"colour with alpha, 1", alpha, 1.0, 0xFFE2B097},
        {"colour with alpha, 0.5", alpha, 0.5, 0xFFF0D7CB},
        {"colour with alpha, 0", alpha, 0.0, 0xFFFEFEFE},
        {"index with alpha, 1", index16, 1.0, 0xFFE2B097},
        {"index with alpha, 0.5", index16, 0.5, 0xFFF0D7CB},
        {"index with alpha, 0", index16, 0.0, 0xFFFEFEFE},
        {"keyed colour, 1", keyed, 1.0, kSolid},
        {"keyed colour, 0.5", keyed, 0.5, 0xFFE2B198},
        {"keyed colour, 0", keyed, 0.0, kWhite},
        {"index, 1", index8, 1.0, kSolid},
        {"index, 0.5", index8, 0.5, 0xFFE2B198},
        {"index, 0", index8, 0.0, kWhite},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dest d(4, 4, kWhite);
        Draw(d, c.image, At(2, 2, 2, 2, 90), c.alpha);
        for (int y = 1; y < 3; ++y) {
            for (int x = 1; x < 3; ++x)
                EXPECT_EQ(d.at(x, y), c.expect) << std::hex << d.at(x, y);
        }
        // Besides having the right colour inside, the square may not spill over: exactly its four
        // pixels change, or none when the expected result is the white already there.
        EXPECT_EQ(d.Changed(kWhite), c.expect == kWhite ? 0 : 4);
    }
}

// A 4 x 4 image of distinct pixels placed partly outside each edge of an 8 x 8 destination.
TEST(Blitter, ClipsOnEveryEdge) {
    // Each pixel carries its own index in the low bits, so a wrong source offset after clipping
    // shows up as a wrong value. Full alpha keeps even pixel 0 different from the clear
    // destination.
    std::vector<std::uint32_t> px(16);
    for (std::uint32_t i = 0; i < 16; ++i)
        px[i] = 0xFF000000u | i;  // pixel (x, y) = y * 4 + x
    Image image = Image::Color(4, 4, px, IMG_COLORKEY | IMG_ALPHA);
    struct Case {
        const char* name;
        EntityGeometry g;
        // Width visible times height visible. A centre at x 0 puts the item on columns -2 to 1, so
        // two columns of four rows remain, 8 pixels, and destination column 0 shows source column
        // 2. A centre at y 1 loses only row -1 and leaves 12.
        int changed;
        int x, y;  // a destination pixel that shows source pixel (sx, sy)
        int sx, sy;
    } cases[] = {
        {"inside", At(4, 4, 4, 4), 16, 2, 2, 0, 0}, {"left", At(0, 4, 4, 4), 8, 0, 2, 2, 0},
        {"right", At(8, 4, 4, 4), 8, 7, 5, 1, 3},   {"top", At(4, 1, 4, 4), 12, 2, 0, 0, 1},
        {"bottom", At(4, 8, 4, 4), 8, 5, 7, 3, 1},  {"corner", At(0, 0, 4, 4), 4, 0, 0, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dest d(8, 8, kClear);
        Draw(d, image, c.g, 1.0);
        EXPECT_EQ(d.Changed(kClear), c.changed);
        EXPECT_EQ(d.at(c.x, c.y), px[c.sy * 4 + c.sx]);
    }
    // Wholly outside: the first covers columns -5 to -2 and the second 9 to 12. Clipping must end
    // with an empty area, not a negative width or a write beyond the buffer.
    for (EntityGeometry far : {At(-3, 4, 4, 4), At(11, 4, 4, 4), At(4, -100, 4, 4)}) {
        Dest d(8, 8, kClear);
        Draw(d, image, far, 1.0);
        EXPECT_EQ(d.Changed(kClear), 0);
    }
}

TEST(Blitter, UsesTheItemClipRectangle) {
    std::vector<std::uint32_t> px(100, kSolid);
    Image image = Image::Color(10, 10, px, IMG_COLORKEY | IMG_ALPHA);
    Dest d(100, 100, kClear);
    // The item covers 45 to 54 both ways. The right and bottom of the clip are exclusive, so a
    // right edge of 50 cuts it in half and leaves 5 columns of 10 rows.
    EntityGeometry g = At(50, 50, 10, 10, 0, GEO_CLIP);
    g.clipLeft = 45;
    g.clipTop = 45;
    g.clipRight = 50;
    g.clipBottom = 55;
    Draw(d, image, g, 1.0);
    EXPECT_EQ(d.Changed(kClear), 50);  // columns 45..49 of rows 45..54
    EXPECT_EQ(d.at(45, 45), kSolid);
    EXPECT_EQ(d.at(49, 54), kSolid);
    EXPECT_EQ(d.at(50, 50), kClear);

    // The rectangle is in the entity's frame: moving the view moves it with the item.
    g = At(30, 30, 10, 10, 0, GEO_CLIP);
    // The item sits at (50, 50) in its own frame but at (30, 30) on the screen. The shift of -20
    // applies to the clip as well, so 45 to 49 becomes 25 to 29, which is 5 x 5 pixels.
    g.x = g.y = 50;
    g.clipLeft = g.clipTop = 45;
    g.clipRight = g.clipBottom = 50;
    Dest moved(100, 100, kClear);
    Draw(moved, image, g, 1.0);
    EXPECT_EQ(moved.Changed(kClear), 25);
    EXPECT_EQ(moved.at(25, 25), kSolid);
}

TEST(Blitter, ScalesTheRegionToTheItem) {
    std::vector<std::uint32_t> px = {0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004};
    // The result is allocated with new[] and belongs to the caller. A target with no width gives
    // null instead of an empty buffer.
    std::unique_ptr<std::uint8_t[]> scaled(
        ScaleImage32(reinterpret_cast<std::uint8_t*>(px.data()), 2, 2, 0, 0, 2, 2, 4, 4));
    const auto* out = reinterpret_cast<const std::uint32_t*>(scaled.get());
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(out[y * 4 + x], px[(y / 2) * 2 + x / 2]);
    }
    EXPECT_EQ(ScaleImage32(reinterpret_cast<std::uint8_t*>(px.data()), 2, 2, 0, 0, 2, 2, 0, 4),
              nullptr);

    // Drawn 2 x 2 -> 4 x 3 at centre (2, 2): columns repeat twice, rows as 22.10 steps say.
    Image image = Image::Color(2, 2, px, IMG_COLORKEY | IMG_ALPHA);
    Dest d(4, 4, kClear);
    // The row step is 2 * 1024 / 3 = 682, so the three rows read source rows 0, 682 >> 10 = 0 and
    // 1364 >> 10 = 1. The upper source row therefore shows twice and the lower one once.
    Draw(d, image, At(2, 2, 4, 3), 1.0);
    EXPECT_EQ(d.at(1, 0), px[0]);
    EXPECT_EQ(d.at(2, 1), px[1]);
    EXPECT_EQ(d.at(3, 2), px[3]);
    EXPECT_EQ(d.Changed(kClear), 12);

    // Palettised images scale their indices (and alpha).
    Image indexed = Image::Indexed(2, 1, {0, 0xFF, 1, 0xFF}, IMG_ALPHA, 9);
    Dest e(4, 1, kClear);
    Draw(e, indexed, At(2, 1, 4, 1), 1.0);
    EXPECT_EQ(e.at(1, 0), kSolid);
    EXPECT_EQ(e.at(2, 0), 0xFF00FF00u);
}

TEST(Blitter, RotatesByTheFixedPointRule) {
    // Turned by 90 degrees (cosine 0, sine 1023/1024) a 4 x 4 image walks a 6 x 6 square (R = 3)
    // from (centre - 3, centre - 3); its top-left pixel lands at the bottom-left.
    std::vector<std::uint32_t> px(16);
    for (std::uint32_t i = 0; i < 16; ++i)
        px[i] = 0xFF000000u | i;
    Image image = Image::Color(4, 4, px, IMG_COLORKEY | IMG_ALPHA);
    Dest d(10, 10, kClear);
    EntityGeometry g = At(5, 5, 4, 4, 90);
    Draw(d, image, g, 1.0);
    EXPECT_EQ(g.radius, 0);  // a copy was drawn; the radius is written into it
    // The corner of the walked square: centre 5 minus radius 3.
    const int l = 2, t = 2;
    EXPECT_EQ(d.at(l + 0, t + 5), px[0]);   // source (0, 0)
    EXPECT_EQ(d.at(l + 0, t + 1), px[3]);   // source (3, 0)
    EXPECT_EQ(d.at(l + 4, t + 1), px[15]);  // source (3, 3)
    EXPECT_EQ(d.at(l + 4, t + 5), px[12]);  // source (0, 3)
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(d.at(l + i, t), kClear);      // source column 4 does not exist
        EXPECT_EQ(d.at(l + 5, t + i), kClear);  // nor source row 4
    }
    // One row and one column of the 6 x 6 square fall outside the source, which leaves 5 x 5. The
    // 16 source pixels fill those 25, so some are shown more than once.
    EXPECT_EQ(d.Changed(kClear), 25);

    EntityGeometry big = At(50, 50, 20, 20, 90);
    std::vector<std::uint32_t> solid(400, kSolid);
    Image square = Image::Color(20, 20, solid, IMG_COLORKEY | IMG_ALPHA);
    Dest e(100, 100, kClear);
    // Called directly, not through Draw, because the radius written into the geometry is what the
    // next line reads. Half the diagonal of 20 x 20 is 14.14, so the radius is 14 and the square
    // runs from 36 to 63.
    BlitImage(&e.buffer, &big, square.record, 0, 0, 20, 20, 1.0, IMG_MAGENTA);
    EXPECT_EQ(big.radius, 14);  // a 28 x 28 square
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 100; ++x) {
            if (e.at(x, y) != kClear) {
                EXPECT_TRUE(x >= 36 && x < 64 && y >= 36 && y < 64) << x << "," << y;
            }
        }
    }
}

TEST(Blitter, SmoothRotationMixesAndFades) {
    std::vector<std::uint32_t> solid(64, kSolid);
    Image image = Image::Color(8, 8, solid, IMG_ALPHA);
    Dest d(20, 20, kClear);
    Draw(d, image, At(10, 10, 8, 8, 45, GEO_SMOOTH), 1.0);
    // Equal neighbours mix to themselves; weight 255 * 255 >> 8 = 254 onto transparent pixels.
    EXPECT_EQ(d.at(10, 10), 0xFEC86432);
    Dest w(20, 20, kWhite);
    Draw(w, image, At(10, 10, 8, 8, 45, GEO_SMOOTH), 1.0);
    // Red is (200 * 254 + 255) >> 8 = 199, or C7, while green and blue come out at their source
    // values. The destination's alpha drops from 255 to 254, unlike in the other blends onto
    // opaque pixels.
    EXPECT_EQ(w.at(10, 10), 0xFEC76432);  // blended with 254; alpha max(254, 1)

    // The smooth loops ignore the colour key of palettised images.
    Image keyed = Image::Indexed(3, 3, std::vector<std::uint8_t>(9, 1), 0, 1);
    Dest k(10, 10, kClear);
    Draw(k, keyed, At(5, 5, 3, 3, 30, GEO_SMOOTH), 1.0);
    EXPECT_GT(k.Changed(kClear), 0);
    Dest n(10, 10, kClear);
    Draw(n, keyed, At(5, 5, 3, 3, 30), 1.0);
    EXPECT_EQ(n.Changed(kClear), 0);
}

TEST(Blitter, DrawsTheInverseSilhouette) {
    // The second pixel is the colour key, magenta. The other three only mark where to draw: the
    // result is the destination's colour inverted, 102030 to EFDFCF, and their own colour does not
    // appear.
    Image image = Image::Color(2, 2, {kSolid, 0x00FF00FF, kSolid, kSolid}, IMG_COLORKEY);
    Dest d(4, 4, 0xFF102030);
    Draw(d, image, At(2, 2, 2, 2, 0, GEO_SILHOUETTE), 1.0);
    EXPECT_EQ(d.Changed(0xFF102030), 3);
    EXPECT_EQ(d.at(1, 1), 0xFFEFDFCF);
    EXPECT_EQ(d.at(2, 1), 0xFF102030);  // the keyed pixel
    Dest none(4, 4, 0xFF102030);
    Draw(none, image, At(2, 2, 2, 2, 0, GEO_SILHOUETTE), 0.0);
    EXPECT_EQ(none.Changed(0xFF102030), 0);
}

TEST(Blitter, DrawsNothingForEmptyOrInconsistentSources) {
    Image one = Image::Color(1, 1, {kSolid}, IMG_COLORKEY);
    Image noPalette = Image::Indexed(1, 1, {0}, 0, 1);
    noPalette.record.palette = nullptr;
    // The data size stays at the 4 bytes of one pixel while the width now asks for 16, so the
    // blitter has to compare the two before it reads.
    Image shortBuffer = Image::Color(1, 1, {kSolid}, IMG_COLORKEY);
    shortBuffer.record.width = 4;  // says 4 pixels, holds 1
    struct Case {
        const char* name;
        const Image& image;
        int sx, sy, sw, sh;
        EntityGeometry g;
    } cases[] = {
        {"empty region", one, 0, 0, 0, 1, At(1, 1, 1, 1)},
        {"region right of the image", one, 1, 0, 1, 1, At(1, 1, 1, 1)},
        {"region below the image", one, 0, 1, 1, 1, At(1, 1, 1, 1)},
        {"negative source", one, -1, 0, 1, 1, At(1, 1, 1, 1)},
        {"empty item", one, 0, 0, 1, 1, At(1, 1, 0, 1)},
        {"palettised without palette", noPalette, 0, 0, 1, 1, At(1, 1, 1, 1)},
        {"buffer smaller than the sizes", shortBuffer, 0, 0, 4, 1, At(2, 1, 4, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dest d(4, 4, kClear);
        // BlitImage needs a geometry it can write to, and the case is const.
        EntityGeometry g = c.g;
        BlitImage(&d.buffer, &g, c.image.record, c.sx, c.sy, c.sw, c.sh, 1.0, IMG_MAGENTA);
        EXPECT_EQ(d.Changed(kClear), 0);
    }
    // The same image with a proper region does draw, which shows that the zero counts above come
    // from the bad input and not from an image that can never be seen.
    Dest d(4, 4, kClear);
    Draw(d, one, At(1, 1, 1, 1), 1.0);
    EXPECT_EQ(d.at(0, 0), kSolid);
}

TEST(Blitter, PlotsPointsInsideTheClip) {
    // The points form a linked list, so they are declared from last to first. The fields after the
    // position are blue, green, red and alpha: 10, 20, 30 comes out as 1E140A.
    BlitPoint far{200, 200, 1, 2, 3, 255, nullptr};
    BlitPoint half{5, 6, 0, 0, 200, 128, &far};
    BlitPoint full{4, 4, 10, 20, 30, 255, &half};
    Dest d(4, 4, kWhite);
    // Origin (3, 3); the clip covers the far point although it lies outside the destination.
    BlitPoints(&d.buffer, 3, 3, 0, 0, 1000, 1000, &full, 1.0);
    EXPECT_EQ(d.at(1, 1), 0xFF1E140Au);
    EXPECT_EQ(d.at(2, 3), 0xFFE27E7Eu);  // red 200 blended with weight 128 over white
    EXPECT_EQ(d.Changed(kWhite), 2);
    Dest faded(4, 4, kWhite);
    // The clip applies to positions before the origin is subtracted. (5, 6) is outside 0 to 4,
    // even though its destination pixel (2, 3) would have been inside.
    BlitPoints(&faded.buffer, 3, 3, 0, 0, 5, 5, &full, 0.5);  // only the first point is in
    EXPECT_EQ(faded.Changed(kWhite), 1);
}

TEST(Blitter, CopiesDirtyRectanglesToTheWindow) {
    HDC memory = CreateCompatibleDC(nullptr), window = CreateCompatibleDC(nullptr);
    HBITMAP from = CreateBitmap(8, 8, 1, 32, nullptr), to = CreateBitmap(8, 8, 1, 32, nullptr);
    // The former objects are kept because a bitmap must not be deleted while it is selected into a
    // device context; they go back in before the bitmaps are freed.
    HGDIOBJ oldFrom = SelectObject(memory, from), oldTo = SelectObject(window, to);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            // The blue of 7 makes even the source pixel at (0, 0) differ from the black window, so
            // a stray copy is noticed anywhere.
            SetPixel(memory, x, y, RGB(x * 30, y * 30, 7));
            SetPixel(window, x, y, RGB(0, 0, 0));
        }
    }
    RECT rects[] = {{1, 1, 3, 2}, {5, 4, 8, 8}};
    BlitDirtyRects(window, memory, rects, 2);
    int copied = 0;
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            bool inside = (x >= 1 && x < 3 && y == 1) || (x >= 5 && y >= 4);
            EXPECT_EQ(GetPixel(window, x, y), inside ? RGB(x * 30, y * 30, 7) : RGB(0, 0, 0))
                << x << "," << y;
            copied += inside;
        }
    }
    // The right and bottom edges are exclusive: 2 x 1 pixels plus 3 x 4.
    EXPECT_EQ(copied, 14);
    SelectObject(memory, oldFrom);
    SelectObject(window, oldTo);
    DeleteObject(from);
    DeleteObject(to);
    DeleteDC(memory);
    DeleteDC(window);
}

// Long rows take a vector path; every pixel must come out as when drawn on its own.
TEST(Blitter, WideRowsMatchPixelByPixelDrawing) {
    std::vector<std::uint32_t> src, dst;
    const std::uint32_t colours[] = {0xFF00FF80, 0xFFC86432, 0x80C86432, 0x00C86432,
                                     0x01FFFFFF, 0xFE000000, 0xFF010101};
    const std::uint32_t under[] = {kClear, kWhite, 0x80FFFFFF, 0xFF102030, 0x00FFFFFF};
    for (int i = 0; i < 8; ++i)
        src.push_back(0xFF000000u | (i * 0x10305));  // all opaque
    for (int i = 0; i < 8; ++i)
        src.push_back(0x00123456);  // all keyed
    // 35 is 7 times 5: the colours repeat every 7 pixels and the destination values every 5, so
    // each colour meets each destination value once.
    for (int i = 0; i < 35; ++i)
        src.push_back(colours[i % 7]);
    for (std::size_t i = 0; i < src.size(); ++i)
        dst.push_back(under[(i * 3) % 5]);
    const int n = static_cast<int>(src.size());
    Image row = Image::Color(n, 1, src, IMG_COLORKEY | IMG_ALPHA);
    for (double alpha : {1.0, 0.5}) {
        Dest wide(n, 1, 0);
        wide.px = dst;
        // The assignment may have moved the pixels, so the buffer is pointed at them again.
        wide.buffer.pixels = reinterpret_cast<std::uint8_t*>(wide.px.data());
        // An item n wide centred at (n + 1) / 2 starts at column 0. With 51 pixels the row also
        // leaves a remainder after whole vectors of 8.
        Draw(wide, row, At((n + 1) / 2, 1, n, 1), alpha);
        for (int i = 0; i < n; ++i) {
            Image one = Image::Color(1, 1, {src[i]}, IMG_COLORKEY | IMG_ALPHA);
            Dest single(1, 1, dst[i]);
            Draw(single, one, At(1, 1, 1, 1), alpha);
            EXPECT_EQ(wide.at(i, 0), single.at(0, 0)) << "pixel " << i << " alpha " << alpha;
        }
        // Guards against both ways of drawing agreeing because neither drew anything.
        EXPECT_NE(wide.px, dst);
    }
}

// The fast paths (keyed and copied rows, vector rows, quarter and half turns) against the
// general per-pixel loops: every layout that has one, turned by every angle whose fixed-point
// cosine or sine is 0 (and 45 degrees, which has none), at full strength, fading and at 0, over
// and against a background colour, placed inside and across every edge of the destination and
// of an item clip rectangle. The two draws must give the same pixels.
TEST(Blitter, FastPathsDrawWhatTheGeneralLoopsDraw) {
    // Sources mix keyed pixels, runs of eight all keyed and all opaque (the vector shortcuts)
    // and every kind of alpha; the fourth row of the 24-pixel-wide source starts with sixteen
    // pixels that are keyed or opaque (one whole AVX-512 vector).
    const std::uint32_t alphas[] = {0, 1, 0x7F, 0x80, 0xFE, 0xFF};
    auto colours = [&](int w, int h) {
        std::vector<std::uint32_t> px(std::size_t(w) * h);
        for (std::size_t i = 0; i < px.size(); ++i) {
            // Pixels go in runs of eight: mixed, keyed, opaque, mixed. Row 3 of the 24-wide source
            // starts at pixel 72, run 9, which is keyed, and run 10 after it is opaque, which
            // gives the sixteen pixels described above.
            std::uint32_t run = (i / 8) % 4;
            std::uint32_t a = run == 1 ? 0 : run == 2 ? 0xFF : alphas[(i * 7 + i / 5) % 6];
            px[i] = (a << 24) | std::uint32_t(i * 0x9E3779B1u >> 8 & 0xFFFFFF);
        }
        return px;
    };
    // Every third index equals the key 1 passed below, so keyed and drawn pixels alternate within
    // a vector. The alpha wraps around as a byte and takes many values.
    auto indices = [](int w, int h, bool withAlpha) {
        std::vector<std::uint8_t> px;
        for (int i = 0; i < w * h; ++i) {
            px.push_back(static_cast<std::uint8_t>(i % 3));
            if (withAlpha) px.push_back(static_cast<std::uint8_t>(i * 37));
        }
        return px;
    };
    // The destination: colours with transparent, half and opaque alpha.
    const int dw = 48, dh = 40;
    std::vector<std::uint32_t> under(dw * dh);
    for (std::size_t i = 0; i < under.size(); ++i)
        under[i] = (alphas[(i * 5) % 6] << 24) | std::uint32_t(i * 0x2545F491u & 0xFFFFFF);

    struct Size {
        int w, h;
    };
    // Width 1 has no room for a vector, 13 and 37 leave a remainder after whole ones, 4 x 30
    // becomes a wide item once turned, and 24 holds the full run described above.
    const Size sizes[] = {{1, 1}, {13, 9}, {37, 5}, {4, 30}, {24, 6}};
    // At 0.01 degrees the sine times 1024 is about 0.18 and truncates to 0, so an angle that is
    // not a multiple of 90 can also meet a fast path.
    const double angles[] = {0, 90, 180, 270, -90, 360, 0.01, 45};
    const double strengths[] = {1.0, 0.5, 0.0};
    struct Place {
        int x, y;
        bool clip;
    };
    // The centre, all four edges, two corners, the centre under the item clip, and a place so far
    // left that even the widest source stays outside.
    const Place places[] = {{24, 20, false}, {1, 20, false},  {46, 20, false},
                            {24, 0, false},  {24, 39, false}, {0, 0, false},
                            {47, 39, false}, {24, 20, true},  {-40, 20, false}};
    // A failed ASSERT_EQ returns from the test at once. The destructor still runs then, so later
    // tests do not inherit a forced path.
    struct Restore {
        ~Restore() { SetBlitPaths(BlitPaths::Best); }
    } restore;
    int drawn = 0;
    for (Size size : sizes) {
        std::vector<std::uint32_t> px = colours(size.w, size.h);
        const Image images[] = {
            Image::Color(size.w, size.h, px, IMG_COLORKEY),
            Image::Color(size.w, size.h, px, 0),
            Image::Color(size.w, size.h, px, IMG_COLORKEY | IMG_ALPHA),
            Image::Indexed(size.w, size.h, indices(size.w, size.h, false), 0, 1),
            Image::Indexed(size.w, size.h, indices(size.w, size.h, true), IMG_ALPHA, 1),
        };
        for (const Image& image : images) {
            for (double angle : angles) {
                for (double alpha : strengths) {
                    for (std::uint32_t back : {IMG_MAGENTA, 0x80102030u}) {
                        for (std::uint32_t flags : {0u, GEO_SILHOUETTE}) {
                            for (Place place : places) {
                                EntityGeometry g = At(place.x, place.y, size.w, size.h, angle,
                                                      flags | (place.clip ? GEO_CLIP : 0));
                                // Set for every place but in force only with GEO_CLIP. The 7 x 5
                                // rectangle around the centre cuts the larger sources on several
                                // sides.
                                g.clipLeft = 20;
                                g.clipTop = 18;
                                g.clipRight = 27;
                                g.clipBottom = 23;
                                Dest general(dw, dh, 0);
                                general.px = under;
                                SetBlitPaths(BlitPaths::General);
                                Draw(general, image, g, alpha, back);
                                // Counts the reference draws that changed something. Equality
                                // alone would also hold if nothing were ever drawn, which the
                                // final check on this count rules out.
                                drawn += general.px != under;
                                // The middle setting is tested by itself because on a processor
                                // with wider vectors Best may choose another path. Both start from
                                // the same pixels as the reference.
                                for (BlitPaths paths : {BlitPaths::UpToAvx2, BlitPaths::Best}) {
                                    Dest fast(dw, dh, 0);
                                    fast.px = under;
                                    SetBlitPaths(paths);
                                    Draw(fast, image, g, alpha, back);
                                    ASSERT_EQ(fast.px, general.px)
                                        << "paths " << int(paths) << " size " << size.w << "x"
                                        << size.h << " flags " << image.record.flags << " angle "
                                        << angle << " alpha " << alpha << " back " << back
                                        << " draw flags " << flags << " at " << place.x << ","
                                        << place.y;
                                }
                            }
                        }
                    }
                }
            }
        }
    }
    EXPECT_GT(drawn, 2000);
}
