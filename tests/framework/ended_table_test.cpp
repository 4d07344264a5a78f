// A table that has ended for this client is left without a word to the server: during a hand
// the server's table-ending text or the hall's word that another player left ends the table;
// the close that follows (the text's box answered, the close timer) asks neither the player nor
// the server, sends no leave that would cost points, and says why in the log.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/ui/uithread.h"
#include "tests/framework/ClientFixture.h"

namespace {

enum class Way { kServerText, kOtherPlayerLeft };

struct Ended {
    const char* name;
    Way way;
    const char* how;  // the table's end, as the log says it
};

class EndedTableTest : public ClientTest, public ::testing::WithParamInterface<Ended> {};

TEST_P(EndedTableTest, TheCloseAsksNothingAndLeavesNothing) {
    const Ended c = GetParam();
    FreezeClock();
    ASSERT_TRUE(StartTools());
    ASSERT_TRUE(Enter(1001));
    ASSERT_EQ(ServerCommand("hand 0 start").rfind("ok", 0), 0u);
    const HWND frame = Frame()->GetSafeHwnd();
    // Every box is answered 确定 as it shows: the text's box closes the client, and a question
    // before leaving (which must not come) would let it leave.
    autoAnswer = IDOK;
    if (c.way == Way::kServerText) {
        // (A command's text is UTF-8: ASCII here.)
        ASSERT_EQ(ServerCommand("notify 0 message maintenance at 22:00").rfind("ok", 0), 0u);
    } else {
        ASSERT_EQ(HallCommand("player-exit 1001 1002"), "ok");
        // The client tells the server of the other player's leave, then closes 3 s later.
        ASSERT_TRUE(Until([this] { return TableView()->gameEnds > 0; }));
        AdvanceClock(3000);
    }
    ASSERT_TRUE(Until([frame] { return !IsWindow(frame); }));
    tavo::ui::ClearQuitForTesting();
    EXPECT_NE(HallEvent("exit 1001"), "");
    for (const std::string& text : boxTexts)
        EXPECT_EQ(text.find("确定退出吗"), std::string::npos) << text;
    const std::vector<int>& sent = app->m_connection.requests;
    EXPECT_EQ(std::count(sent.begin(), sent.end(), GR_QUERY_PLAYING), 0);
    // (The other player's leave, told for it, is the only one.)
    EXPECT_EQ(std::count(sent.begin(), sent.end(), GR_LEAVE_GAME),
              c.way == Way::kOtherPlayerLeft ? 1 : 0);
    const std::string log = ClientLog();
    const std::string how = c.how;
    for (const std::string& line :
         {"the table has ended for this client: " + how, "closing without asking: " + how,
          "the server is not told: the table has ended for this client (" + how + ")"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}

INSTANTIATE_TEST_SUITE_P(
    Ways, EndedTableTest,
    ::testing::Values(Ended{"ServerText", Way::kServerText,
                            "a message of the server ended the table"},
                      Ended{"OtherPlayerLeft", Way::kOtherPlayerLeft,
                            "another player left the table and its game is over"}),
    [](const ::testing::TestParamInfo<Ended>& info) { return std::string(info.param.name); });

}  // namespace
