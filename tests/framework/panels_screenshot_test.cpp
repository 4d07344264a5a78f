// The screenshot of the whole test frame with every panel filled: the client against the
// local tools, the room's notice, chat with a face, a hand's scores, the advert page. It reads
// the screen, so it runs alone.
#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/framework/panels/PanelClientFixture.h"

namespace {

namespace fs = std::filesystem;
using namespace panels_test;

// The screen, as 24-bit RGB rows, through the desktop window's DC.
std::vector<unsigned char> CaptureScreen(int w, int h) {
    std::vector<unsigned char> rgb;
    HDC screen = GetDC(GetDesktopWindow());
    HDC mem = CreateCompatibleDC(screen);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(mem, bmp);
    BitBlt(mem, 0, 0, w, h, screen, 0, 0, SRCCOPY);
    for (int i = 0; i < w * h; ++i) {
        const std::uint32_t p = static_cast<std::uint32_t*>(bits)[i];
        rgb.push_back(static_cast<unsigned char>(p >> 16));
        rgb.push_back(static_cast<unsigned char>(p >> 8));
        rgb.push_back(static_cast<unsigned char>(p));
    }
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
    ReleaseDC(GetDesktopWindow(), screen);
    return rgb;
}

bool WritePng(const std::string& path, int w, int h, const std::vector<unsigned char>& rgb) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(w);
    image.height = static_cast<png_uint_32>(h);
    image.format = PNG_FORMAT_RGB;
    return png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
}

TEST_F(PanelClientTest, ScreenshotOfTheWholeFrame) {
    ASSERT_TRUE(StartTools());
    ASSERT_TRUE(EnterPanel(1001));
    CPanelFrame* frame = Frame();
    CAdvertBetView* advert = frame->GetAdvertView();
    // The room's notice, a chat line with a face from another player, our own line.
    ASSERT_TRUE(Until([&] { return Chat()->LogText().Find("祝您游戏愉快") >= 0; }));
    auto other = std::make_unique<RawClient>();
    ASSERT_TRUE(other->Enter(serverPort, 1002, 1, false));
    ChatBody chat{};
    chat.header = other->Header();
    CopyTextField(chat.text, sizeof(chat.text), "大家好<><z=2>");
    CWireWriter chatBody;
    EncodeChatBody(chat, chatBody);
    ASSERT_TRUE(other->Send(GR_CHAT, chatBody));
    ASSERT_TRUE(Until([&] { return Chat()->LogText().Find("大家好") >= 0; }));
    Chat()->GetInputBox().SetWindowText("一起来打牌吧");
    Chat()->SendMessage(WM_COMMAND, IDOK);
    // A hand with scores (the game's result reaches the score board too); the list selects a
    // player.
    panel->handNumber = 1;
    std::vector<unsigned char> result(544, 0);
    PutLe32(&result[8], 4);
    for (int chair = 0; chair < 4; ++chair)
        PutLe32(&result[static_cast<std::size_t>(288 + 4 * chair)], chair == 0 ? 30 : -10);
    Players()->UpdateScoresFromResult(result.data(), static_cast<int>(result.size()));
    ServerCommand("hand 0 start");
    ServerCommand("hand 0 end 0:30 1:-10 2:-10 3:-10");
    ASSERT_TRUE(Until([&] { return Cell(1001, "积分") == "150"; }));
    CColumnListCtrl& list = Players()->GetList();
    list.SetItemState(list.FindItemByData(1003), LVIS_SELECTED, LVIS_SELECTED);
    // The advert page has loaded; the mouse over its tab shows it.
    ASSERT_TRUE(Until([&] { return advert->GetBrowser().IsLoaded() != 0; }));
    const int h = advert->GetTabHeight();
    advert->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(h / 2 + advert->GetTabWidth(0) / 2, h / 2));
    ASSERT_EQ(advert->GetCurrentTab(), ADVERT_TAB_PAGE);
    frame->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    ASSERT_TRUE(Until([&] { return advert->GetBrowser().IsWindowVisible() != 0; }));
    // The screen shows the frame once its panes have been drawn there: the table view's felt
    // at its middle, and the tab strip's colour.
    const int w = GetSystemMetrics(SM_CXSCREEN);
    const int hh = GetSystemMetrics(SM_CYSCREEN);
    CRect strip;
    advert->GetWindowRect(&strip);
    std::vector<unsigned char> shot;
    auto pixel = [&](int x, int y) {
        const unsigned char* p = &shot[(static_cast<std::size_t>(y) * w + x) * 3];
        return RGB(p[0], p[1], p[2]);
    };
    const bool shown = Until(
        [&] {
            shot = CaptureScreen(w, hh);
            // The advert page's own background (tools/web's page) below the strip.
            return pixel(w / 3, hh / 2) == RGB(20, 110, 60) &&
                   pixel(strip.right - 4, strip.top + 4) == ADVERT_STRIP_COLOR &&
                   pixel(strip.right - 10, strip.bottom - 10) == RGB(244, 239, 226);
        },
        60000);
    // Written either way: a picture that never came right is what tells why.
    const std::string folder = std::string(TAVO_BINARY_DIR) + "/screenshots";
    fs::create_directories(folder);
    EXPECT_TRUE(WritePng(folder + "/panels_frame.png", w, hh, shot));
    ASSERT_TRUE(shown) << std::hex << "felt " << pixel(w / 3, hh / 2) << ", strip "
                       << pixel(strip.right - 4, strip.top + 4) << ", page "
                       << pixel(strip.right - 10, strip.bottom - 10) << "; picture in " << folder;
    // The other player goes; the client has heard of it before it ends.
    other.reset();
    ASSERT_TRUE(Until([&] { return Players()->GetList().FindItemByData(1002) < 0; }));
}

}  // namespace
