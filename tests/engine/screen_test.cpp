// Screen layers and the screen: drawing order, dirty areas, hit tests, the front stack, views,
// background, depth conversion and the geometry helpers.
#include "engine_scene.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using ScreenTest = EngineTest;

// A plane of a solid colour on a layer, shown.
PlaneEntity* Solid(TestScene& scene, int layer, int x, int y, int w, int h, COLORREF color,
                   int z = 1) {
    PlaneEntity* plane = scene.CreatePlane(layer, x, y, w, h, color, "");
    plane->SetZ(z);
    scene.ShowObject(plane, 1);
    return plane;
}

// How many pages of the block are resident.
std::size_t ResidentPages(const std::uint8_t* p, std::size_t size) {
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    auto start = reinterpret_cast<std::uintptr_t>(p) / page * page;
    std::size_t length = reinterpret_cast<std::uintptr_t>(p) + size - start;
    std::vector<unsigned char> in((length + page - 1) / page);
    if (mincore(reinterpret_cast<void*>(start), length, in.data()) != 0) return in.size();
    return static_cast<std::size_t>(
        std::count_if(in.begin(), in.end(), [](unsigned char c) { return (c & 1) != 0; }));
}

// A screen buffer of a new size starts zero, and a large one holds no memory until it is drawn
// into; the same size keeps what was drawn.
TEST(ScreenBuffers, ANewSizeIsZeroAndUntouchedTheSameSizeKeepsThePixels) {
    OwnedPixels p;
    p.Resize(64, 48, 4);
    std::memset(p.buffer.pixels, 0xAB, p.Size());
    p.Resize(64, 48, 4);
    EXPECT_EQ(p.buffer.pixels[p.Size() - 1], 0xAB);

    p.Resize(1024, 768, 4);
    ASSERT_EQ(p.Size(), 1024u * 768 * 4);
    const std::uint8_t* px = p.buffer.pixels;
    EXPECT_LE(ResidentPages(px, p.Size()), 2u);  // its ends may share pages with the heap
    EXPECT_TRUE(std::all_of(px, px + p.Size(), [](std::uint8_t b) { return b == 0; }));
    p.Resize(0, 0, 4);
    EXPECT_EQ(p.buffer.pixels, nullptr);
}

TEST(ScreenGeometry, RotationAndSegments) {
    POINT p = RotatePoint(10, 0, 0, 0, 90, 1);
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, -10);
    p = RotatePoint(10, 0, 0, 0, 90, 0);
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 10);
    double x = 0, y = 0;
    EXPECT_EQ(SegmentIntersect(0, 0, 2, 2, 0, 2, 2, 0, &x, &y), 1);
    EXPECT_DOUBLE_EQ(x, 1);
    EXPECT_DOUBLE_EQ(y, 1);
    EXPECT_EQ(SegmentIntersect(0, 0, 2, 0, 1, 0, 3, 0), 2);
    EXPECT_EQ(SegmentIntersect(0, 0, 1, 0, 0, 1, 1, 1), 0);
}

TEST(ScreenGeometry, DirtyRectanglesMergeWhenTheySharePairsOfEdges) {
    auto merged = [](RECT a, RECT b) {
        ScreenLayer layer;
        layer.SetView(ScreenView{50, 50, 100, 100, 50, 50, 100, 100});
        for (RECT r : {a, b}) {
            EntityGeometry g{};
            g.width = r.right - r.left;
            g.height = r.bottom - r.top;
            g.screenX = r.left + (g.width + 1) / 2;
            g.screenY = r.top + (g.height + 1) / 2;
            layer.Invalidate(g);
        }
        std::vector<RECT> list;
        layer.MergeDirtyRects(list);
        return list;
    };
    std::vector<RECT> one = merged(RECT{0, 0, 10, 10}, RECT{0, 50, 10, 60});
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].bottom, 60);
    EXPECT_EQ(merged(RECT{0, 0, 10, 10}, RECT{5, 50, 15, 60}).size(), 2u);
}

TEST(ScreenGeometry, SixteenBitConversion) {
    EXPECT_EQ(Screen::PixelTo16(0xFFFFFFFF), 0xFFFF);
    EXPECT_EQ(Screen::PixelTo16(0x00F8FCF8), 0xFFFF);
    EXPECT_EQ(Screen::PixelFrom16(0xFFFF), 0x00F8FCF8u);
}

TEST_F(ScreenTest, EqualZIsDrawnInEntityOrderAndAlphaZeroNever) {
    Frames(1);
    PlaneEntity* first = Solid(scene, 2, 100, 100, 40, 40, RGB(255, 0, 0), 5);
    PlaneEntity* second = Solid(scene, 2, 110, 100, 40, 40, RGB(0, 0, 255), 5);
    // The later entity is drawn over the earlier, whatever order their items entered.
    first->SetZ(5);
    first->Refresh();
    Frames(1);
    EXPECT_TRUE(Near(Pixel(105, 100), 0x0000FF)) << std::hex << Pixel(105, 100);
    second->SetAlpha(0.0);
    second->Refresh();
    Frames(1);
    EXPECT_TRUE(Near(Pixel(105, 100), 0xFF0000)) << std::hex << Pixel(105, 100);
    EXPECT_EQ(Core()->GetScreen()->Layer(2).RenderCount(), 1u);
}

TEST_F(ScreenTest, RenderWithNothingDirtyLeavesTheTargetAlone) {
    Frames(1);
    Screen* screen = Core()->GetScreen();
    screen->SetRendered(0);
    EXPECT_EQ(screen->Render(GetTickCount(), scene.GetLogicalDC()), -1);
    EXPECT_EQ(screen->GetRendered(), 0u);
    // Background mode 4 with its untouched colour paints opaque black.
    EXPECT_EQ(Pixel(5, 5), 0u);
    scene.SetFullRedraw(true);
    Solid(scene, 1, 10, 10, 4, 4, RGB(0, 255, 0));
    EXPECT_EQ(screen->Render(GetTickCount(), scene.GetLogicalDC()), 0);
    ASSERT_EQ(screen->DirtyList().size(), 1u);
    EXPECT_EQ(screen->DirtyList()[0].right, kWidth);
}

TEST_F(ScreenTest, HitTestsFollowZThresholdEdgesAndLayers) {
    Frames(1);
    Screen* screen = Core()->GetScreen();
    PlaneEntity* low = Solid(scene, 2, 50, 50, 21, 21, RGB(9, 9, 9), 0);
    low->SetHitTest(1);
    EXPECT_EQ(screen->HitTest(50, 50), 0u);  // z 0 is not above the starting threshold
    low->SetZ(1);
    low->Refresh();
    EXPECT_EQ(screen->HitTest(50, 50), low->GetId());
    EXPECT_EQ(screen->HitTest(50 - 11, 50), 0u);  // the left edge itself is outside
    EXPECT_EQ(screen->HitTest(50 - 10, 50), low->GetId());
    PlaneEntity* front = Solid(scene, 4, 50, 50, 10, 10, RGB(1, 1, 1), 3);
    front->SetHitTest(1);
    EXPECT_EQ(screen->HitTest(50, 50), front->GetId());  // layer 4 before layer 2
    // The front stack: items of that layer below its z are not hit until it leaves.
    PlaneEntity* modal = Solid(scene, 4, 200, 200, 20, 20, RGB(1, 1, 1), 10000);
    modal->SetHitTest(1);
    screen->SetFrontItem(modal->GetItemId());
    EXPECT_EQ(screen->HitTest(50, 50), low->GetId());
    screen->RemoveFrontItem(modal->GetItemId());
    EXPECT_EQ(screen->HitTest(50, 50), front->GetId());
}

TEST_F(ScreenTest, PixelHitTestReadsOnlyInsideTheFrame) {
    Frames(1);
    std::uint32_t image =
        AddTestImage("hit", 8, 8, 1, [](int x, int, int) { return x < 4 ? 0xFF00FF00u : 0u; });
    ImageEntity* e = scene.CreateImage(2, 100, 100, image, 0, 0, 8, 8, "", 0xff00ff);
    e->SetSize(40, 40);  // larger than its frame: only the frame's pixels can be read
    e->SetDrawFlags(GEO_HITPIXEL);
    e->SetHitTest(1);
    scene.ShowObject(e, 1);
    Screen* screen = Core()->GetScreen();
    EXPECT_EQ(screen->HitTest(81, 81), e->GetId());  // column 0 of the frame: opaque
    EXPECT_EQ(screen->HitTest(86, 81), 0u);          // column 5: transparent
    EXPECT_EQ(screen->HitTest(110, 110), 0u);        // beyond the frame's 8 x 8
}

TEST_F(ScreenTest, ViewStaysInsideTheWorld) {
    Screen* screen = Core()->GetScreen();
    screen->SetWorldSize(400, 100);
    screen->SetViewCenter(1000, 1000, 0);
    EXPECT_EQ(screen->View().centerX, 400 - kWidth / 2);
    EXPECT_EQ(screen->View().centerY, kHeight / 2);  // a world lower than the view
    screen->MoveView(-1000, 0);
    EXPECT_EQ(screen->View().centerX, kWidth / 2);
}

TEST_F(ScreenTest, BackgroundImageIsCutToTheImageAndStretched) {
    std::uint32_t image = AddTestImage(
        "back", 4, 4, 1, [](int x, int, int) { return x < 2 ? 0xFFFF0000u : 0xFF0000FFu; });
    Screen* screen = Core()->GetScreen();
    EXPECT_EQ(screen->SetBackImage(image, 5, 0, 10, 10, 1), 0u);  // origin outside the image
    EXPECT_EQ(screen->SetBackImage(image, 0, 0, 100, 100, 1), 999999u);
    Frames(1);
    EXPECT_TRUE(Near(Pixel(10, 100), 0xFF0000)) << std::hex << Pixel(10, 100);
    EXPECT_TRUE(Near(Pixel(kWidth - 10, 100), 0x0000FF)) << std::hex << Pixel(kWidth - 10, 100);
}

TEST_F(ScreenTest, OnlyDirtyRectanglesReachTheTarget) {
    Frames(1);
    PlaneEntity* plane = Solid(scene, 3, 30, 30, 10, 10, RGB(255, 255, 255));
    Frames(1);
    EXPECT_TRUE(Near(Pixel(30, 30), 0xFFFFFF));
    // Paint the target by hand outside the plane: a frame of the moved plane leaves it.
    SetPixel(scene.GetLogicalDC(), 200, 200, RGB(1, 2, 3));
    plane->MoveBy(8, 0);
    plane->Refresh();
    Frames(1);
    EXPECT_EQ(Pixel(200, 200), 0x010203u);
    EXPECT_EQ(Pixel(26, 30), 0u);
    EXPECT_TRUE(Near(Pixel(40, 30), 0xFFFFFF));
    EXPECT_TRUE(Near(Shown(40, 30), 0xFFFFFF));
}

// A frame whose whole view changed is composed straight in the logical buffer (a DIB section),
// skipping the back buffer; the partial frames after it still show the right picture and leave
// what lies outside their dirty rectangles alone.
TEST_F(ScreenTest, PartialFramesAfterAWholeViewFrameStayRight) {
    Frames(1);
    PlaneEntity* whole = Solid(scene, 1, kWidth / 2, kHeight / 2, kWidth, kHeight, RGB(0, 0, 128));
    PlaneEntity* small = Solid(scene, 3, 40, 40, 10, 10, RGB(255, 255, 255));
    Frames(1);
    EXPECT_TRUE(Near(Pixel(40, 40), 0xFFFFFF));
    whole->SetBackground(RGB(0, 128, 0));
    whole->Refresh();
    Frames(1);
    EXPECT_TRUE(Near(Pixel(200, 200), 0x008000)) << std::hex << Pixel(200, 200);
    EXPECT_TRUE(Near(Pixel(40, 40), 0xFFFFFF));
    SetPixel(scene.GetLogicalDC(), 200, 200, RGB(1, 2, 3));
    small->MoveBy(8, 0);
    small->Refresh();
    Frames(1);
    EXPECT_EQ(Pixel(200, 200), 0x010203u);  // outside the dirty rectangles
    EXPECT_TRUE(Near(Pixel(36, 40), 0x008000)) << std::hex << Pixel(36, 40);
    EXPECT_TRUE(Near(Pixel(48, 40), 0xFFFFFF));
    EXPECT_TRUE(Near(Shown(48, 40), 0xFFFFFF));
}

}  // namespace
