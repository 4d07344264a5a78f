// The framework's main road over loopback: the hall's command line, the connection (also
// through the proxy), the version check, entering after the hall's snapshot, the views told,
// keep-alive, chat, the notifications, and the close sequence with the exit record at the hall.
#include <gtest/gtest.h>

#include "framework/GameCommThread.h"
#include "tests/framework/ClientFixture.h"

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

TEST_F(IntegrationTest, ConnectsThroughTheProxy) {
    ToolSetup setup;
    setup.proxy = true;
    ASSERT_TRUE(StartTools(setup));
    ASSERT_TRUE(Enter(1002));
    EXPECT_TRUE(app->m_connection.NeedsProxy());
    EXPECT_EQ(app->m_connection.GetProxyPort(), proxyPort);
}

}  // namespace
