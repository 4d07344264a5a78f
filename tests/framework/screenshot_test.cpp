// The main frame after entering, as the screen shows it: saved for a look under
// build/.../screenshots/framework_main_frame.png (the table view, the player list and the chat).
#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>
#include <set>

#include "tests/framework/ClientFixture.h"

namespace {

using ScreenshotTest = ClientTest;

TEST_F(ScreenshotTest, TheMainFrameAfterEntering) {
    ASSERT_TRUE(StartTools());
    ASSERT_TRUE(Enter(1001));
    ASSERT_TRUE(Until([this] { return ChatView()->notices.size() == 1; }));
    Frame()->RedrawWindow();
    // The toolkit puts a newly shown window on the screen some time after it was drawn (much
    // later under ThreadSanitizer): wait until the screen shows the table's background.
    CRect table;
    TableView()->GetWindowRect(&table);
    ASSERT_TRUE(Until([&] {
        HDC screen = GetDC(GetDesktopWindow());
        const COLORREF c = GetPixel(screen, table.left + 4, table.top + 4);
        ReleaseDC(GetDesktopWindow(), screen);
        return c == RGB(0, 64, 0);
    }));
    CRect r;
    Frame()->GetWindowRect(&r);
    HDC screen = GetDC(GetDesktopWindow());
    std::vector<unsigned char> rgb;
    std::set<COLORREF> colours;
    for (int y = r.top; y < r.bottom; ++y) {
        for (int x = r.left; x < r.right; ++x) {
            const COLORREF c = GetPixel(screen, x, y);
            colours.insert(c);
            rgb.insert(rgb.end(), {GetRValue(c), GetGValue(c), GetBValue(c)});
        }
    }
    ReleaseDC(GetDesktopWindow(), screen);
    // The table's green, the lists' white and the texts: far more than a blank window.
    EXPECT_TRUE(colours.count(RGB(0, 64, 0)));
    EXPECT_GT(colours.size(), 20u);
    const std::string dir = std::string(TAVO_BINARY_DIR) + "/screenshots";
    std::filesystem::create_directories(dir);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(r.Width());
    image.height = static_cast<png_uint_32>(r.Height());
    image.format = PNG_FORMAT_RGB;
    EXPECT_TRUE(png_image_write_to_file(&image, (dir + "/framework_main_frame.png").c_str(), 0,
                                        rgb.data(), 0, nullptr));
}

}  // namespace
