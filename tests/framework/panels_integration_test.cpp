// The panels against the local tools: the hall hands out the command lines and writes the
// advert host list, the server seats and relays, the web server serves the advert page. The
// client of the test frame runs in the test's process; a second client (tavo-panelgame) runs as
// a program of its own for the chat between two clients. One test leaves a screenshot of the
// whole frame with every panel filled.
#include <gtest/gtest.h>
#include <png.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "framework/MachineId.h"
#include "tests/framework/ClientFixture.h"
#include "tests/framework/FrameworkTestSupport.h"
#include "tests/framework/panels/PanelTestSupport.h"
#include "tests/platform/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using panels_test::Settle;

// The made skins for a program folder, the made faces and portraits for the hall's folder
// (copied: the hall writes into its folder).
void ProvideArt(const std::string& programFolder, const std::string& hallFolder) {
    std::error_code ec;
    const fs::path skins = fs::path(programFolder) / "skins";
    if (!fs::exists(skins)) fs::create_directory_symlink(fs::path(TAVO_ART_DIR) / "skins", skins, ec);
    fs::create_directories(fs::path(hallFolder) / "Share", ec);
    fs::copy(fs::path(TAVO_ART_DIR) / "platform" / "Share" / "Image",
             fs::path(hallFolder) / "Share" / "Image", fs::copy_options::recursive, ec);
}

class PanelClientTest : public ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        ProvideArt(framework_test::ProgramFolder(), (files / "hall"));
    }
    void TearDown() override {
        EndPanel();
        second.Stop();
        ClientTest::TearDown();
    }
    // The test frame's client for the user, started in this process; waits for the table.
    bool EnterPanel(int userId) {
        panel = std::make_unique<CPanelTestApp>();
        panel->SetCommandLine(CommandLineOf(userId));
        if (!panel->InitInstance()) return false;
        return Until([this] { return Frame() && Frame()->entered > 0; });
    }
    void EndPanel() {
        if (!panel) return;
        if (Frame() && Frame()->GetSafeHwnd()) Frame()->DestroyWindow();
        Settle();
        panel->ExitInstance();
        panel.reset();
        Settle();
    }
    CPanelFrame* Frame() const { return panel ? panel->Frame() : nullptr; }
    CPanelPlayerView* Players() {
        return dynamic_cast<CPanelPlayerView*>(Frame()->GetPlayerView());
    }
    CPanelChatView* Chat() { return dynamic_cast<CPanelChatView*>(Frame()->GetChatView()); }
    std::vector<int> Rows() {
        std::vector<int> ids;
        CColumnListCtrl& list = Players()->GetList();
        for (int i = 0; i < list.GetItemCount(); ++i)
            ids.push_back(static_cast<int>(list.GetItemData(i)));
        return ids;
    }
    CString Cell(int userId, const char* column) {
        CColumnListCtrl& list = Players()->GetList();
        const int row = list.FindItemByData(static_cast<DWORD>(userId));
        return row < 0 ? CString("-") : list.GetItemText(row, list.FindColumn(column));
    }
    // A chat line of the second client's output that contains text ("" after the time-out).
    std::string SecondSays(const std::string& text, int timeoutMs = 20000) {
        const DWORD start = GetTickCount();
        for (;;) {
            const DWORD elapsed = GetTickCount() - start;
            if (elapsed >= static_cast<DWORD>(timeoutMs)) return "";
            const std::string line = second.ReadLine(timeoutMs - static_cast<int>(elapsed));
            if (line.empty()) return "";
            if (line.rfind("chat ", 0) == 0 && line.find(text) != std::string::npos) return line;
        }
    }

    std::unique_ptr<CPanelTestApp> panel;
    ChildProcess second;
    TempFolder secondFolder;
};

TEST_F(PanelClientTest, ThePlayerListFollowsPeopleSittingLeavingAndScores) {
    ASSERT_TRUE(StartTools());
    ASSERT_TRUE(EnterPanel(1001));
    EXPECT_EQ(Rows(), (std::vector<int>{1001, 1002, 1003, 1004, 1005}));
    EXPECT_EQ(Cell(1005, "旁观对象"), CString("东风客"));
    CAdvertBetView* advert = Frame()->GetAdvertView();
    ASSERT_TRUE(Until([&] { return advert->GetScoreList().GetItemCount() == 4; }));
    // 1002 sits down: the row comes again, at the end; the score board has it too.
    RawClient other;
    ASSERT_TRUE(other.Enter(serverPort, 1002, 1, false));
    ASSERT_TRUE(Until([&] { return Rows().back() == 1002; }));
    EXPECT_EQ(Rows(), (std::vector<int>{1001, 1003, 1004, 1005, 1002}));
    EXPECT_NE(Chat()->LogText().Find("南山松[老松]进入第1桌"), -1);
    // A hand ends: the server's scores reach the rows of their users, whatever their order.
    EXPECT_EQ(ServerCommand("hand 0 start").rfind("ok", 0), 0u);
    EXPECT_EQ(ServerCommand("hand 0 end 0:50 1:-50:-100").rfind("ok", 0), 0u);
    ASSERT_TRUE(Until([&] { return Cell(1001, "积分") == "170"; }));
    EXPECT_EQ(Cell(1002, "积分"), CString("-50"));
    EXPECT_EQ(Cell(1002, "银子"), CString("800"));
    // 1002 leaves: the row goes from the list and the score board.
    LeaveBody leave{};
    leave.userId = 1002;
    leave.chair = 1;
    leave.ownUserId = 1002;
    leave.ownChair = 1;
    CWireWriter body;
    EncodeLeaveBody(leave, body);
    ASSERT_TRUE(other.Send(GR_LEAVE_GAME, body));
    ASSERT_TRUE(Until([&] { return Players()->GetList().FindItemByData(1002) < 0; }));
    EXPECT_EQ(advert->GetScoreList().FindItemByData(1002), -1);
    EXPECT_NE(Chat()->LogText().Find("南山松[老松]离开第1桌"), -1);
}

TEST_F(PanelClientTest, ASilverRoomShowsSilverSecond) {
    ToolSetup setup;
    setup.tables = DefaultTables("Options = 4\n");
    ASSERT_TRUE(StartTools(setup));
    ASSERT_TRUE(EnterPanel(1003));
    CColumnListCtrl& list = Players()->GetList();
    EXPECT_EQ(list.GetColumnSpec(), CString(kSilverRoomColumns));
    EXPECT_EQ(list.FindColumn("银子"), 1);
    EXPECT_EQ(list.GetItemText(list.FindItemByData(1001), 1), CString("20000"));
}

TEST_F(PanelClientTest, AChatLineReachesTheOtherClientAtTheTable) {
    ASSERT_TRUE(StartTools());
    ASSERT_TRUE(EnterPanel(1001));
    // The second client: the same game layer as a program, with a program folder of its own.
    ProvideArt(secondFolder.path(), (files / "hall"));
    setenv("TAVO_PROGRAM_DIR", secondFolder.path().c_str(), 1);
    const bool started = second.Start({TAVO_PANELGAME_PATH, CommandLineOf(1002)});
    unsetenv("TAVO_PROGRAM_DIR");
    ASSERT_TRUE(started);
    ASSERT_FALSE(SecondSays("欢迎来到").empty());
    // Our line: the sender writes its own line; the other client shows it with our name.
    CComboBox& input = Chat()->GetInputBox();
    input.SetWindowText("你好，南山");
    Chat()->SendMessage(WM_COMMAND, IDOK);
    const std::string received = SecondSays("你好，南山");
    EXPECT_EQ(received, "chat  东风客说: <c=8421440>你好，南山  ");
    EXPECT_NE(Chat()->LogText().Find(" 我说: 你好，南山"), -1);
    // The other's line reaches us, with its display name.
    second.WriteLine("say 收到");
    ASSERT_TRUE(Until([&] { return Chat()->LogText().Find("收到") >= 0; }));
    EXPECT_NE(Chat()->LogText().Find(" 南山松[老松]说: 收到"), -1);
    // The server does not echo our own line back to us.
    EXPECT_EQ(Chat()->LogText().Find("东风客说"), -1);
}

// A control like the advert panel's that records what it saw.
class CRecordingAdvertCtrl : public CAdvertHtmlCtrl {
public:
    std::vector<std::pair<std::string, BOOL>> navigations;
    std::vector<std::string> completed;
    void OnBeforeNavigate2(LPCSTR url, DWORD flags, LPCSTR frame, CByteArray& post,
                           LPCSTR headers, BOOL* cancel) override {
        CAdvertHtmlCtrl::OnBeforeNavigate2(url, flags, frame, post, headers, cancel);
        navigations.emplace_back(url, *cancel);
    }
    void OnDocumentComplete(LPCSTR url) override {
        CAdvertHtmlCtrl::OnDocumentComplete(url);
        completed.emplace_back(url);
    }
    // Whether a navigation to url (its scheme in any case) was seen with that outcome.
    bool Saw(const std::string& url, BOOL cancelled) const {
        for (const auto& [u, c] : navigations)
            if (GbkCompareNoCase(u, url) == 0 && c == cancelled) return true;
        return false;
    }
};

TEST_F(PanelClientTest, TheBrowserShowsListedHostsOnly) {
    TempFolder web;
    fs::create_directories(web / "advert/window/1");
    web.Write("advert/window/1/zr.htm", "<html><body><p>advert</p></body></html>");
    web.Write("link.htm",
              "<html><body><script>window.onload = function() { location.href = "
              "'QEMNEW://play/1'; };</script><p>link</p></body></html>");
    ToolSetup setup;
    setup.webRoot = web.path();
    ASSERT_TRUE(StartTools(setup));
    ASSERT_TRUE(EnterPanel(1001));
    // The advert page (its host is on the hall's list) loads: the panel's loaded flag.
    CAdvertBetView* advert = Frame()->GetAdvertView();
    ASSERT_TRUE(Until([&] { return advert->GetBrowser().IsLoaded() != 0; }));
    // The same checks in a control of the test.
    panels_test::HostWnd host;
    ASSERT_TRUE(host.Open());
    CRecordingAdvertCtrl ctrl;
    ASSERT_TRUE(ctrl.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 300, 200), &host,
                            1));
    ctrl.EnableUrlCheck(TRUE);
    ctrl.SetUrlListFile(GetAdvertDomainFile());
    const std::string base = "http://127.0.0.1:" + std::to_string(webPort);
    const std::string allowed = base + "/advert/window/1/zr.htm";
    ctrl.Navigate(allowed.c_str(), 0, nullptr, nullptr, nullptr, 0);
    ASSERT_TRUE(Until([&] { return ctrl.IsLoaded() != 0; }));
    // The same server under a name that is not on the list: refused.
    const std::string refused = "http://localhost:" + std::to_string(webPort) + "/link.htm";
    ctrl.Navigate(refused.c_str(), 0, nullptr, nullptr, nullptr, 0);
    ASSERT_TRUE(Until([&] { return ctrl.Saw(refused, TRUE); }));
    // A page that goes to a platform link: taken, carried back through the queue.
    const std::string page = base + "/link.htm";
    ctrl.Navigate(page.c_str(), 0, nullptr, nullptr, nullptr, 0);
    ASSERT_TRUE(Until([&] { return ctrl.Saw("QEMNEW://play/1", TRUE); }));
    Settle();
    EXPECT_EQ(ctrl.GetPendingCount(), 0);
    EXPECT_EQ(std::string(ctrl.GetLocationURL()), page);
    ctrl.DestroyWindow();
    host.DestroyWindow();
}

// --- The screenshot ---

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
    ASSERT_TRUE(Until(
        [&] {
            shot = CaptureScreen(w, hh);
            // The advert page's own background (tools/web's page) below the strip.
            return pixel(w / 3, hh / 2) == RGB(20, 110, 60) &&
                   pixel(strip.right - 4, strip.top + 4) == ADVERT_STRIP_COLOR &&
                   pixel(strip.right - 10, strip.bottom - 10) == RGB(244, 239, 226);
        },
        20000));
    const std::string folder = std::string(TAVO_BINARY_DIR) + "/screenshots";
    fs::create_directories(folder);
    EXPECT_TRUE(WritePng(folder + "/panels_frame.png", w, hh, shot));
    // The other player goes; the client has heard of it before it ends.
    other.reset();
    ASSERT_TRUE(Until([&] { return Players()->GetList().FindItemByData(1002) < 0; }));
}

}  // namespace
