// The table file that the local hall and the local server share: the demo file, texts turned
// into GBK, and a clear reason naming the line for each kind of mistake.
#include <gtest/gtest.h>

#include <string>

#include "tests/tools/ToolsTestSupport.h"
#include "tools/common/TableFile.h"

namespace {

// Parses table texts held in memory, and files given by path, and checks what the getters then
// return or which error text comes back. Each case works on a new TableFile, so nothing carries
// over from one to the next. The sound sample goes in as UTF-8 while the expected names are GBK
// literals, so an equal comparison also proves the conversion.
const std::string kGood = Utf8(
    u8"; comment\n"
    u8"[Room]\nGameId = 7\nRoomId = 9\nName = 测试房间\nChairs = 2\nLevels = 新手| 高手 \n"
    u8"OpenHours = 0800-1200,2200-0200\nMinScore = -50\n"
    u8"[Table 3]\nChair0 = 1\nChair1 = 2\nLookers = 3@1\n"
    u8"[User 1]\nName = 东风\nNickname = 小东\nScore = -20\n"
    u8"[User 2]\nName = 南风\n[User 3]\nName = 看客\n");

TEST(TableFile, ReadsRoomTablesAndUsersWithTextsInGbk) {
    TableFile f;
    std::string error;
    ASSERT_TRUE(f.Parse(kGood, &error)) << error;
    EXPECT_EQ(f.Room().gameId, 7);
    EXPECT_EQ(f.Room().roomId, 9);
    EXPECT_EQ(f.Room().name, "测试房间");  // this file is compiled with GBK literals
    ASSERT_EQ(f.Room().levels.size(), 2u);
    // The list is split at the bar and the blanks around a level are dropped: the sample has one
    // on each side of this name.
    EXPECT_EQ(f.Room().levels[1], "高手");
    ASSERT_EQ(f.Room().openHours.size(), 2u);
    // Times stay plain HHMM numbers, so 0200 reads as 200. An end below its start is accepted, as
    // in 2200-0200.
    EXPECT_EQ(f.Room().openHours[1].start, 2200);
    EXPECT_EQ(f.Room().openHours[1].end, 200);
    EXPECT_TRUE(f.Room().hasMinScore);
    EXPECT_EQ(f.Room().minScore, -50);
    ASSERT_NE(f.FindTable(3), nullptr);
    // The index is the chair and the value the user sitting there.
    EXPECT_EQ(f.FindTable(3)->chairs, (std::vector<int>{1, 2}));
    ASSERT_EQ(f.FindTable(3)->lookers.size(), 1u);
    // In 3@1 the user comes first, then the chair being watched.
    EXPECT_EQ(f.FindTable(3)->lookers[0].watchedChair, 1);
    EXPECT_EQ(f.FindUser(1)->nickname, "小东");
    EXPECT_EQ(f.FindUser(1)->score, -20);
    EXPECT_EQ(f.FindUser(4), nullptr);
}

TEST(TableFile, TheDemoFileIsSound) {
    TableFile f;
    std::string error;
    ASSERT_TRUE(f.Load(TAVO_SOURCE_DIR "/tools/common/demo-tables.ini", &error)) << error;
    EXPECT_EQ(f.Tables().size(), 1u);
}

TEST(TableFile, NamesTooLongForTheirFieldsAreCutAtAWholeCharacter) {
    TableFile f;
    std::string error;
    const std::string name(40, 'x');
    ASSERT_TRUE(f.Parse("[Room]\n[Table 0]\nChair0 = 1\n[User 1]\nName = " + name +
                            Utf8(u8"\nNickname = 一二三四五六七八\n"),
                        &error))
        << error;
    // The 40 letters are cut to 31. The nickname's eight characters take 16 bytes in GBK, one more
    // than fits, so the whole eighth goes.
    EXPECT_EQ(f.FindUser(1)->name.size(), 31u);
    EXPECT_EQ(f.FindUser(1)->nickname, "一二三四五六七");  // 14 of 15 bytes: no half character
}

TEST(TableFile, MistakesAreRefusedWithTheirLine) {
    // Errors are compared in full, so a changed wording breaks a row. Mistakes seen while reading
    // a line carry its number; those that need the whole file, such as an unlisted user or a chair
    // count out of range, carry none.
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"Chairs = 4\n", "line 1: a key before the first section"},
        {"[Room]\nChairs = four\n", "line 2: not a number: \"four\""},
        {"[Room]\nColour = red\n", "line 2: unknown key \"colour\" in [Room]"},
        {"[Room\n", "line 1: a section name without ']'"},
        {"[Kitchen]\n", "line 1: unknown section [Kitchen]"},
        {"[Room]\nChairs = 9\n[Table 0]\n", "Chairs must lie in 1..8"},
        {"[Room]\n", "no table"},
        {"[Room]\n[Table 0]\nChair0 = 5\n", "table 0: user 5 is not listed"},
        {"[Room]\nChairs = 2\n[Table 0]\nChair2 = 1\n[User 1]\n",
         "table 0: a chair beyond the room's chairs"},
        {"[Room]\n[Table 0]\nChair8 = 1\n", "line 3: a chair out of 0..7"},
        {"[Room]\n[Table 0]\nChair0 = 1\nChair1 = 1\n[User 1]\n", "table 0: user 1 sits twice"},
        {"[Room]\n[Table 0]\nLookers = 1@9\n[User 1]\n",
         "table 0: a looker watches a chair the room does not have"},
        {"[Room]\n[Table 0]\nLookers = 1\n", "line 3: a looker that is not USER@CHAIR: 1"},
        {"[Room]\nOpenHours = 0860-1200\n", "line 2: not a period HHMM-HHMM: 0860-1200"},
        {"[Room]\n[Table 0]\n[Table 0]\n", "line 3: table 0 twice"},
        {"[Room]\n[User 0]\n", "line 2: a user id that is not above 0"},
    };
    for (const auto& c : cases) {
        TableFile f;
        std::string error;
        EXPECT_FALSE(f.Parse(c.text, &error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
    // A file that cannot be read is reported by its path, with no line number.
    TableFile f;
    std::string error;
    EXPECT_FALSE(f.Load("/nonexistent/tables.ini", &error));
    EXPECT_EQ(error, "cannot read /nonexistent/tables.ini");
}

}  // namespace
