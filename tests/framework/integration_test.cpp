// The framework's main road over loopback: the hall's command line, the connection (also
// through the proxy), the version check, entering after the hall's snapshot, the views told,
// keep-alive, chat, the notifications, and the close sequence with the exit record at the hall.
#include <gtest/gtest.h>

#include <algorithm>

#include "framework/ClientUtil.h"
#include "framework/GameCommThread.h"
#include "framework/GameMessageBox.h"
#include "tests/framework/ClientFixture.h"
#include "tests/framework/FrameworkTestSupport.h"

namespace {

using IntegrationTest = ClientTest;

TEST_F(IntegrationTest, EntersTheTableAndClosesInOrder) {
    ASSERT_TRUE(StartTools());
    ASSERT_TRUE(Enter(1001));
    CTestFrame* frame = Frame();
    // The hall's snapshot: the room, the players and the lookers.
    EXPECT_STREQ(app->GetRoomName(), "本机房间");
    EXPECT_STREQ(app->GetTitle(), "途窝麻将 - 本机房间 - 第1桌");
    EXPECT_EQ(app->GetChairUserId(3), 1004);
    EXPECT_EQ(app->GetLookerRecord(0)->userId, 1005);
    // Every view was told, the game layer's frame first.
    EXPECT_EQ(frame->entered, 1);
    EXPECT_EQ(TableView()->entered, 1);
    EXPECT_EQ(ChatView()->entered, 1);
    EXPECT_EQ(PlayerView()->entered, 1);
    EXPECT_EQ(PlayerView()->rows.size(), 5u);
    const std::string log = ClientLog();
    const auto framed = log.find("main frame created");
    const auto entered = log.find("table entered");
    ASSERT_NE(framed, std::string::npos);
    ASSERT_NE(entered, std::string::npos);
    EXPECT_LT(framed, entered);
    EXPECT_NE(HallEvent("game-window 1001").find("table=0"), std::string::npos);
    EXPECT_NE(HallEvent("snapshot 1001").find("sent=1"), std::string::npos);

    ASSERT_TRUE(CloseFrame());
    const std::string exit = HallEvent("exit 1001");
    EXPECT_NE(exit.find("type=2"), std::string::npos) << exit;
    EXPECT_NE(exit.find("user=1001 table=0 chair=0 major=0 looker=0 disconnected=0 game=1"),
              std::string::npos)
        << exit;
    // The communication thread was stopped before the frame went.
    EXPECT_EQ(CGameApp::GetCommThread(), nullptr);
}

TEST_F(IntegrationTest, TheHallStartsARealClientThatEntersAndEnds) {
    ToolSetup setup;
    setup.users = {"1001"};
    setup.clientPath = TAVO_TESTGAME_PATH;
    ASSERT_TRUE(StartTools(setup));
    EXPECT_NE(HallEvent("launched 1001").find("pid="), std::string::npos);
    EXPECT_NE(HallEvent("game-window 1001").find("table=0"), std::string::npos);
    EXPECT_NE(HallEvent("snapshot 1001").find("sent=1"), std::string::npos);
    // The client reads its Chinese title from the hall's argument and enters; another
    // player's exit then closes it after three seconds, and it tells the hall.
    ASSERT_EQ(HallCommand("player-exit 1001 1002"), "ok");
    const std::string exit = HallEvent("exit 1001", 20000);
    EXPECT_NE(exit.find("type=2"), std::string::npos) << exit;
    EXPECT_NE(exit.find("user=1001 table=0 chair=0"), std::string::npos) << exit;
    EXPECT_NE(HallEvent("client-ended 1001").find("status=0"), std::string::npos);
    const std::string logName = ClientLogPath().substr(ClientLogPath().rfind('/') + 1);
    const std::string log = framework_test::ReadLogFile(files / ("client/" + logName));
    EXPECT_NE(log.find("\"途窝麻将 - 本机房间 - 第1桌\""), std::string::npos) << log;
    EXPECT_NE(log.find("table entered"), std::string::npos) << log;
}

TEST_F(IntegrationTest, ConnectsThroughTheProxy) {
    ToolSetup setup;
    setup.proxy = true;
    ASSERT_TRUE(StartTools(setup));
    ASSERT_TRUE(Enter(1002));
    EXPECT_TRUE(app->m_connection.NeedsProxy());
    EXPECT_EQ(app->m_connection.GetProxyPort(), proxyPort);
}

TEST_F(IntegrationTest, KeepAliveGoesOutOnTheFramesTimer) {
    // Only the test's steps move the clock: the minute must not pass early in a slow run.
    FreezeClock();
    ASSERT_TRUE(StartTools());
    ASSERT_TRUE(Enter(1001));
    EXPECT_EQ(app->m_connection.keepAlives, 0);
    AdvanceClock(59000);
    Until([] { return false; }, 50);
    EXPECT_EQ(app->m_connection.keepAlives, 0);
    AdvanceClock(1000);
    ASSERT_TRUE(Until([this] { return app->m_connection.keepAlives == 1; }));
    EXPECT_TRUE(app->m_connection.lastKeepAlive);
    AdvanceClock(60000);
    ASSERT_TRUE(Until([this] { return app->m_connection.keepAlives == 2; }));
}

TEST_F(IntegrationTest, VersionCheckAnswersByTheServersVersion) {
    ASSERT_TRUE(StartTools());
    ASSERT_TRUE(Enter(1001));
    struct Case {
        const char* version;
        bool ok;
        const char* text;
        int major, minor;
    };
    const Case cases[] = {
        {"3.0", true, "", 0, 0},
        {"4.0", false, "您的游戏程序太旧了,必须下载新的程序才能玩游戏。", 4, 0},
        {"3.2", false, "您的游戏程序需要更新。", 0, 2},
        {"2.9", false, "服务正在更新中，请稍候再试。", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        ASSERT_EQ(ServerCommand(std::string("version ") + c.version).rfind("ok", 0), 0u);
        CString text;
        int major = 0, minor = 0;
        EXPECT_EQ(app->m_connection.CheckVersion(text, &major, &minor), c.ok);
        EXPECT_STREQ(text, c.text);
        EXPECT_EQ(major, c.major);
        EXPECT_EQ(minor, c.minor);
    }
}

TEST_F(IntegrationTest, AFailedVersionCheckEndsTheStartWithTheExitRecord) {
    ToolSetup setup;
    setup.version = "4.0";
    ASSERT_TRUE(StartTools(setup));
    EXPECT_FALSE(StartClient(1001));
    EXPECT_EQ(Frame(), nullptr);
    const std::string exit = HallEvent("exit 1001");
    EXPECT_NE(exit.find("type=2 frame=0 user=1001 table=0 chair=0 major=4"), std::string::npos)
        << exit;
    EXPECT_NE(ClientLog().find("version check failed"), std::string::npos);
}

TEST_F(IntegrationTest, ChatCallsAndPeopleComingAndGoing) {
    ASSERT_TRUE(StartTools());
    ASSERT_TRUE(Enter(1001));
    RawClient other;
    ASSERT_TRUE(other.Enter(serverPort, 1002, 1, false));
    ASSERT_TRUE(Until([this] { return !TableView()->satDown.empty(); }));
    EXPECT_EQ(TableView()->satDown[0], 1002);
    EXPECT_STREQ(app->GetChairName(1), "南山松");

    // Our chat reaches the other client with the sender, cut to 61 characters.
    ASSERT_TRUE(app->m_connection.SendChat(std::string(100, 'x').c_str()));
    ASSERT_TRUE(Until([&] { return other.Has(GR_CHAT); }));
    ChatBody relayed{};
    for (const auto& [id, body] : other.received)
        if (id == GR_CHAT) DecodeChatBody(CWireReader(body.data(), body.size()), &relayed);
    EXPECT_EQ(relayed.header.userId, 1001);
    EXPECT_EQ(std::string(relayed.text), std::string(61, 'x'));

    // The other's chat and call reach the chat view; being called plays the sound.
    ChatBody chat{};
    chat.header = other.Header();
    CopyTextField(chat.text, sizeof(chat.text), "你好");
    CWireWriter chatBody;
    EncodeChatBody(chat, chatBody);
    ASSERT_TRUE(other.Send(GR_CHAT, chatBody));
    CallBody call{};
    call.header = other.Header();
    call.targetUserId = 1001;
    CWireWriter callBody;
    EncodeCallBody(call, callBody);
    ASSERT_TRUE(other.Send(GR_CALL_PLAYER, callBody));
    ASSERT_TRUE(Until([this] { return app->sounds.size() == 1; }));
    EXPECT_EQ(app->sounds[0], 29012);
    const auto& lines = ChatView()->lines;
    EXPECT_NE(std::find(lines.begin(), lines.end(), "南山松[老松]说: 你好"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "南山松[老松]呼叫 东风客"), lines.end());

    // A looker comes (the hall tells) and goes (the server tells).
    ASSERT_EQ(HallCommand("looker-enter 1001 1006 0"), "ok");
    ASSERT_TRUE(Until([this] { return app->IsLookerId(1006); }));
    EXPECT_EQ(PlayerView()->rows.back(), 1006);
    {
        RawClient looker;
        ASSERT_TRUE(looker.Enter(serverPort, 1006, 0, true));
    }
    ASSERT_TRUE(Until([this] { return !app->IsLookerId(1006); }));
    EXPECT_NE(std::find(lines.begin(), lines.end(), "看客乙进入旁观"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "看客乙退出旁观"), lines.end());

    // The player leaves.
    LeaveBody leave{};
    leave.userId = 1002;
    leave.chair = 1;
    leave.ownUserId = 1002;
    leave.ownChair = 1;
    CWireWriter leaveBody;
    EncodeLeaveBody(leave, leaveBody);
    ASSERT_TRUE(other.Send(GR_LEAVE_GAME, leaveBody));
    ASSERT_TRUE(Until([this] { return !TableView()->stoodUp.empty(); }));
    EXPECT_EQ(TableView()->stoodUp[0], 1002);
    EXPECT_EQ(app->GetChairUserId(1), 0);
}

// Keys typed in a side pane (the chat's edit box) reach the table view's pre-translation
// first, once; a key of the view itself reaches it once too, on the usual walk.
TEST_F(IntegrationTest, KeysTypedAnywhereInTheFrameReachTheTableViewOnce) {
    ASSERT_TRUE(StartTools());
    ASSERT_TRUE(Enter(1001));
    CTestTableView* view = TableView();
    const struct {
        const char* where;
        HWND target;
        UINT key;
    } cases[] = {
        {"chat edit box", ChatView()->GetInputBox().GetSafeHwnd(), VK_F1},
        {"chat pane", ChatView()->GetSafeHwnd(), VK_PRIOR},
        {"table view", view->GetSafeHwnd(), VK_NEXT},
        {"frame", Frame()->GetSafeHwnd(), VK_HOME},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        ASSERT_NE(c.target, nullptr);
        view->keys.clear();
        ::PostMessage(c.target, WM_KEYDOWN, c.key, 1);
        ASSERT_TRUE(Until([view] { return !view->keys.empty(); }));
        Until([] { return false; }, 100);
        EXPECT_EQ(view->keys, std::vector<UINT>{c.key});
    }
}

// The client's box (its layout), as it opens, has a key typed into its OK button; a modal one
// then ends.
class CKeyedBox : public CDialog {
public:
    CKeyedBox(CWnd* parent, bool modal) : CDialog(IDD_GAME_MESSAGE_BOX, parent), modal_(modal) {}
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        GetDlgItem(IDOK)->PostMessage(WM_KEYDOWN, VK_F1, 1);
        if (modal_) PostMessage(WM_COMMAND, IDCANCEL);
        return TRUE;
    }

private:
    bool modal_;
};

// Keys typed into a window over the frame (owned by it, not a child of it) stay in that window:
// neither the application's pre-translation nor the walk up through the window's owner gives
// them to the table view (the engine's keys and button hot keys). A key of the view's own,
// handled after it, shows that the typed key was handled first.
TEST_F(IntegrationTest, KeysTypedIntoABoxOverTheFrameDoNotReachTheTableView) {
    ASSERT_TRUE(StartTools());
    ASSERT_TRUE(Enter(1001));
    CTestTableView* view = TableView();
    const struct {
        const char* what;
        CWnd* parent;
        bool modal;
    } cases[] = {
        {"a modal box over the frame", Frame(), true},
        {"a dialog of the table view", view, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        view->keys.clear();
        CKeyedBox box(c.parent, c.modal);
        if (c.modal) {
            EXPECT_EQ(box.DoModal(), IDCANCEL);
        } else {
            ASSERT_TRUE(box.Create(IDD_GAME_MESSAGE_BOX, c.parent));
        }
        view->PostMessage(WM_KEYDOWN, VK_NEXT, 1);
        EXPECT_TRUE(Until([view] { return !view->keys.empty(); }));
        EXPECT_EQ(view->keys, std::vector<UINT>{VK_NEXT});
        if (box.m_hWnd) box.DestroyWindow();
    }
}

}  // namespace
