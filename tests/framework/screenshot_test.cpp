// The main frame after entering, as the screen shows it: saved for a look under
// build/.../screenshots/framework_main_frame.png (the table view, the player list and the chat).
#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>
#include <set>

#include "framework/GameMessageBox.h"
#include "framework/widgets/ChatRichEdit.h"
#include "platform/win/gbk.h"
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

// The rows of the screen in a rectangle that hold dark ink (the boxes' black text), as runs
// of consecutive rows: each run's first and last row.
std::vector<std::pair<int, int>> InkRuns(const CRect& r) {
    std::vector<std::pair<int, int>> runs;
    HDC screen = GetDC(GetDesktopWindow());
    for (int y = r.top; y < r.bottom; ++y) {
        bool ink = false;
        for (int x = r.left; x < r.right && !ink; ++x) {
            const COLORREF c = GetPixel(screen, x, y);
            ink = GetRValue(c) < 100 && GetGValue(c) < 100 && GetBValue(c) < 100;
        }
        if (!ink) continue;
        if (!runs.empty() && runs.back().second == y - 1) {
            runs.back().second = y;
        } else {
            runs.emplace_back(y, y);
        }
    }
    ReleaseDC(GetDesktopWindow(), screen);
    return runs;
}

// The lines of a box's text are spaced as the chat log's lines, with room between them (they
// were drawn touching, a line every character height).
TEST_F(ScreenshotTest, TheLinesOfABoxAreSpacedAsTheChatLogs) {
    ASSERT_TRUE(StartTools());
    ASSERT_TRUE(Enter(1001));
    // A chat log as the chat view makes it (the test game's chat has none), and its first two
    // lines as the chat writes them: where each starts.
    CChatRichEdit log;
    ASSERT_TRUE(
        log.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL, CRect(0, 0, 300, 100), Frame(), 0x7F00));
    log.SetReadOnly(TRUE);
    log.SetDefaultFont();
    log.AppendText("第一行\r\n");
    log.AppendText("第二行\r\n");
    log.SetSel(0, -1);
    const CString all = log.GetSelText();
    long second = 0;  // in characters: a line break is one
    const std::string_view text(all.GetString(), static_cast<std::size_t>(all.GetLength()));
    for (std::size_t i = 0, n; (n = GbkCharLengthAt(text, i)) != 0 && text[i] != '\r'; i += n)
        ++second;
    ++second;
    ASSERT_LT(static_cast<int>(second), all.GetLength());
    POINTL first{}, next{};
    log.SendMessage(EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&first), 0);
    log.SendMessage(EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&next), second);
    const int pitch = next.y - first.y;
    ASSERT_GT(pitch, 0);
    auto* box = new CGameModelessBox;
    box->SetText("第一行\r\n第二行\r\n第三行");
    box->SetEndsClient(FALSE);
    box->SetSeconds(1000);
    ASSERT_TRUE(box->Create(IDD_GAME_MESSAGE_BOX, Frame()));
    box->ShowWindow(SW_SHOW);
    CRect r;
    box->GetDlgItem(IDC_BOX_TEXT)->GetWindowRect(&r);
    std::vector<std::pair<int, int>> runs;
    ASSERT_TRUE(Until([&] {
        runs = InkRuns(r);
        return runs.size() == 3;
    })) << runs.size()
        << " lines seen";
    for (std::size_t i = 1; i < runs.size(); ++i) {
        EXPECT_NEAR(runs[i].first - runs[i - 1].first, pitch, 1);
        EXPECT_GE(runs[i].first - runs[i - 1].second - 1, 2);  // blank rows between
    }
    box->DestroyWindow();
    log.DestroyWindow();
}

}  // namespace
