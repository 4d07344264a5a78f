#include <gtest/gtest.h>

#include <cstdint>

#include "platform/ui/afxctl.h"
#include "tests/platform/ui/canvas.h"

namespace {

constexpr std::uint32_t kWhite = 0xFFFFFF, kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF;

// A strip of two 3 x 2 pictures: the first red with a white (transparent) corner, the second
// green with a white column.
struct Strip : Canvas {
    Strip() : Canvas(6, 2, kRed) {
        for (int y = 0; y < 2; ++y)
            for (int x = 3; x < 6; ++x)
                bits[y * 6 + x] = x == 4 ? kWhite : kGreen;
        bits[0] = kWhite;
    }
};

// Picture `index` drawn at (1, 1) on a blue 5 x 4 canvas.
std::vector<std::uint32_t> Drawn(HIMAGELIST list, int index) {
    Canvas c(5, 4, kBlue);
    EXPECT_TRUE(ImageList_Draw(list, index, c.dc, 1, 1, ILD_NORMAL));
    std::vector<std::uint32_t> px;
    for (int i = 0; i < 20; ++i)
        px.push_back(c.bits[i] & 0xFFFFFF);
    return px;
}

const std::uint32_t B = kBlue, R = kRed, G = kGreen;

TEST(ImageList, MaskColourPicturesDrawPixelExactly) {
    HIMAGELIST list = ImageList_Create(3, 2, ILC_COLOR24 | ILC_MASK, 4, 1);
    ASSERT_NE(list, nullptr);
    Strip strip;
    SelectObject(strip.dc, strip.old);  // a bitmap is added while no DC holds it
    EXPECT_EQ(ImageList_AddMasked(list, strip.bmp, RGB(255, 255, 255)), 0);
    EXPECT_EQ(ImageList_GetImageCount(list), 2);
    EXPECT_EQ(Drawn(list, 0), (std::vector<std::uint32_t>{B, B, B, B, B,  //
                                                          B, B, R, R, B,  //
                                                          B, R, R, R, B,  //
                                                          B, B, B, B, B}));
    EXPECT_EQ(Drawn(list, 1), (std::vector<std::uint32_t>{B, B, B, B, B,  //
                                                          B, G, B, G, B,  //
                                                          B, G, B, G, B,  //
                                                          B, B, B, B, B}));
    // The icon of a picture draws the same pixels.
    HICON icon = ImageList_GetIcon(list, 1, ILD_NORMAL);
    ASSERT_NE(icon, nullptr);
    Canvas c(5, 4, kBlue);
    DrawIcon(c.dc, 1, 1, icon);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(c.bits[i] & 0xFFFFFF, Drawn(list, 1)[i]) << i;
    // An icon added back is a third picture; removing the first moves the others up.
    EXPECT_EQ(ImageList_AddIcon(list, icon), 2);
    EXPECT_TRUE(ImageList_Remove(list, 0));
    EXPECT_EQ(ImageList_GetImageCount(list), 2);
    EXPECT_EQ(Drawn(list, 1), Drawn(list, 0));
    EXPECT_FALSE(ImageList_Draw(list, 2, c.dc, 0, 0, ILD_NORMAL));
    EXPECT_TRUE(ImageList_Remove(list, -1));
    EXPECT_EQ(ImageList_GetImageCount(list), 0);
    DestroyIcon(icon);
    EXPECT_TRUE(ImageList_Destroy(list));
    EXPECT_FALSE(ImageList_Destroy(list));
    EXPECT_EQ(ImageList_AddMasked(list, strip.bmp, 0), -1);
}

TEST(ImageList, ListsWithoutMaskDrawEveryPixel) {
    HIMAGELIST list = ImageList_Create(3, 2, ILC_COLOR8, 1, 1);
    Strip strip;
    SelectObject(strip.dc, strip.old);
    EXPECT_EQ(ImageList_AddMasked(list, strip.bmp, RGB(255, 255, 255)), 0);
    std::vector<std::uint32_t> px = Drawn(list, 0);
    EXPECT_EQ(px[6], kWhite);
    EXPECT_EQ(px[7], kRed);
    // A bitmap narrower than one picture adds nothing.
    Canvas narrow(2, 2, kRed);
    SelectObject(narrow.dc, narrow.old);
    EXPECT_EQ(ImageList_Add(list, narrow.bmp, nullptr), -1);
    EXPECT_EQ(ImageList_GetImageCount(list), 2);
    ImageList_Destroy(list);
    EXPECT_EQ(ImageList_Create(0, 5, ILC_COLOR24, 1, 1), nullptr);
}

// The class over the same list: a CBitmap in, drawing through a CDC, icons out.
TEST(ImageList, ClassDrawsThroughTheDeviceContextObject) {
    CImageList list;
    ASSERT_TRUE(list.Create(3, 2, ILC_COLOR24 | ILC_MASK, 2, 1));
    EXPECT_EQ(CImageList::FromHandle(list.m_hImageList), &list);
    Strip strip;
    SelectObject(strip.dc, strip.old);
    CBitmap bitmap;
    bitmap.Attach(strip.bmp);
    EXPECT_EQ(list.Add(&bitmap, RGB(255, 255, 255)), 0);
    bitmap.Detach();  // the strip owns it
    EXPECT_EQ(list.GetImageCount(), 2);
    Canvas c(5, 4, kBlue);
    EXPECT_TRUE(list.Draw(CDC::FromHandle(c.dc), 0, CPoint(1, 1), ILD_NORMAL));
    std::vector<std::uint32_t> px(c.bits, c.bits + 20);
    for (auto& p : px)
        p &= 0xFFFFFF;
    EXPECT_EQ(px, Drawn(list, 0));
    HICON icon = list.ExtractIcon(1);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(list.Add(icon), 2);
    DestroyIcon(icon);
    EXPECT_TRUE(list.Remove(0));
    EXPECT_EQ(list.GetImageCount(), 2);
    HIMAGELIST h = list.Detach();
    EXPECT_EQ(list.GetImageCount(), 0);
    EXPECT_TRUE(ImageList_Destroy(h));
}

}  // namespace
