// The panels against the local tools: the hall hands out the command lines and writes the
// advert host list, the server seats and relays, the web server serves the advert page. The
// client of the test frame runs in the test's process; a second client (tavo-panelgame) runs as
// a program of its own for the chat between two clients.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "framework/MachineId.h"
#include "tests/framework/panels/PanelClientFixture.h"

namespace {

using namespace panels_test;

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
    ProvideSkins(secondFolder.path());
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
    void OnBeforeNavigate2(LPCSTR url, DWORD flags, LPCSTR frame, CByteArray& post, LPCSTR headers,
                           BOOL* cancel) override {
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
    ASSERT_TRUE(
        ctrl.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 300, 200), &host, 1));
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

}  // namespace
