// The game-independent table logic: start checks, turns and teams, settlement of silver, fees,
// and the records it fills.
#include "rules/TableLogic.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "rules/GameRecords.h"
#include "rules_test_util.h"

using namespace rules;
using namespace rules::end_offset;

namespace {

std::unique_ptr<TablePlayer> Player(std::uint32_t id, int score, int silver) {
    auto p = std::make_unique<TablePlayer>();
    p->m_dwUserId = id;
    p->m_nScore = score;
    p->m_nSilver = silver;
    return p;
}

std::unique_ptr<CTableLogic> Table(std::uint32_t options = 0) {
    auto t = std::make_unique<CTableLogic>(7, 10, 1, 4, options, 0, 3);
    for (int c = 0; c < 4; ++c)
        EXPECT_TRUE(t->AddPlayer(Player(100 + c, 500, 1000), c));
    return t;
}

struct StartArgs {
    int minSilver = 0, minScore = -1000000, maxScore = 1000000;
    int maxPlayerGames = 1000, maxTableGames = 1000;
};

int Start(CTableLogic& t, int* chair, const StartArgs& a = {}) {
    return t.CheckStart(chair, 1, a.minSilver, 0, 0, 0, 0, 0, 0, 0, 0, 1, a.minScore, a.maxScore,
                        a.maxPlayerGames, a.maxTableGames);
}

}  // namespace

TEST(TableLogic, EveryStartCode) {
    rules_test::FixedClock clock;
    struct Case {
        const char* name;
        int code, chair, gameCount;
        std::function<void(CTableLogic&)> setup;
        StartArgs args;
    };
    const std::vector<Case> cases = {
        {"empty chair",
         START_EMPTY_CHAIR,
         2,
         0,
         [](CTableLogic& t) { t.RemovePlayer(102, 1); },
         {}},
        {"silver below the minimum",
         START_LOW_SILVER,
         1,
         1,
         [](CTableLogic& t) {
             for (auto& f : t.m_dwChairFlags)
                 f = 0x4;  // every chair plays for silver
             t.m_pPlayers[1]->m_nSilver = 5;
         },
         {10, -1000000, 1000000, 1000, 1000}},
        {"score below the minimum",
         START_LOW_SCORE,
         3,
         1,
         [](CTableLogic& t) { t.m_pPlayers[3]->m_nScore = -1; },
         {0, 0, 1000000, 1000, 1000}},
        {"score above the maximum",
         START_HIGH_SCORE,
         0,
         1,
         [](CTableLogic&) {},
         {0, 0, 499, 1000, 1000}},
        {"player games",
         START_PLAYER_GAMES,
         2,
         1,
         [](CTableLogic& t) { t.m_pPlayers[2]->m_nGames = 5; },
         {0, -1000, 1000, 5, 1000}},
        {"table games", START_TABLE_GAMES, -7, 1, [](CTableLogic&) {}, {0, -1000, 1000, 1000, 0}},
        {"start", START_OK, -7, 1, [](CTableLogic&) {}, {}},
    };
    for (const Case& c : cases) {
        auto t = Table();
        c.setup(*t);
        int chair = -7;
        EXPECT_EQ(Start(*t, &chair, c.args), c.code) << c.name;
        EXPECT_EQ(chair, c.chair) << c.name;
        EXPECT_EQ(t->m_nGameCount, c.gameCount) << c.name;
        EXPECT_EQ((t->m_dwStatus & 0x1) != 0, c.code == START_OK) << c.name;
        if (c.code == START_OK) {
            EXPECT_EQ(t->m_nCurrentChair, t->m_nBanker);
            EXPECT_EQ(std::strlen(t->m_szGameId), 30u);
        }
    }
    // The chairs before the one over its game limit keep their increment.
    auto t = Table();
    t->m_pPlayers[2]->m_nGames = 5;
    int chair = -1;
    Start(*t, &chair, {0, -1000, 1000, 5, 1000});
    EXPECT_EQ(t->m_pPlayers[0]->m_nGames, 1);
    EXPECT_EQ(t->m_pPlayers[3]->m_nGames, 0);
}

TEST(TableLogic, TurnsTeamsAndShares) {
    rules_test::FixedClock clock;
    auto t = Table();
    EXPECT_EQ(t->NextChair(0), 3);
    EXPECT_EQ(t->PrevChair(3), 0);
    t->SetCurrentChair(2);
    clock.Advance(1500);
    t->SetCurrentChair(1);  // chair 2 used 1.5 seconds
    EXPECT_EQ(t->m_dwChairTime[2], 1500u);
    t->ResetGroups();
    EXPECT_EQ(t->CountGroups(), 4);
    EXPECT_EQ(t->ShareOf(1, 0, 10), 3);
    EXPECT_EQ(t->ShareOf(3, 0, 10), 4);  // the first opponent after the payer gets the rest
    EXPECT_EQ(t->ShareOf(0, 0, 10), 0);
    t->m_nGroup[1] = 0;
    EXPECT_EQ(t->GetGroupSize(0), 2);
    EXPECT_EQ(t->NextChairOutsideGroup(0, 0), 3);
    EXPECT_EQ(t->NextChairInGroup(0, 0), 1);
    EXPECT_EQ(t->IncChairCounter(0) + t->IncChairCounter(0) + t->IncChairCounter(0), 3);
    EXPECT_EQ(t->IncChairCounter(0), 0);  // limited by the maximum of 3
    EXPECT_EQ(t->IncChairCounter(9), 0);
}

TEST(TableLogic, SettlementAgainstThePoorestPlayer) {
    auto t = Table();
    const int silver[4] = {1000, 50, 800, 600};
    int change[4] = {-300, 200, 100, 0};
    t->Settle(silver, change);
    EXPECT_EQ(change[0], -50);
    EXPECT_EQ(change[1], 33);  // 200 - ceil(250 / 300 * 200)
    EXPECT_EQ(change[2], 16);  // 100 - ceil(250 / 300 * 100)
    EXPECT_EQ(change[3], 0);

    auto own = Table(0x4000000);  // each loser pays at most its own silver
    const int rich[4] = {20, 5000, 5000, 5000};
    int change2[4] = {-120, 60, 60, 0};
    own->Settle(rich, change2);
    EXPECT_EQ(change2[0], -20);
    EXPECT_EQ(change2[1], 10);
    EXPECT_EQ(change2[2], 10);

    // A cut that is a whole number stays exact: in floating point 7 / 25 * 25 is a little above
    // 7, and its ceiling would take a point from the winner that the loser never paid.
    const int poor[4] = {1000, 18, 1000, 1000};
    int change4[4] = {-25, 25, 0, 0};
    EXPECT_EQ(t->Settle(poor, change4), 0);
    EXPECT_EQ(change4[0], -18);
    EXPECT_EQ(change4[1], 18);

    // Amounts near the 32-bit limit do not wrap.
    const int big[4] = {2000000000, 2000000000, 1, 2000000000};
    int change3[4] = {-2000000000, 1999999999, 1, 0};
    t->Settle(big, change3);
    EXPECT_EQ(change3[0], -1);
    EXPECT_GE(change3[1], 0);
}

TEST(TableLogic, Fees) {
    auto t = Table();
    t->m_nFeeMode = 6;
    t->m_nFeeUnit = 1;
    struct Case {
        int win, fee;
    } cases[] = {{100, 0}, {101, 1}, {10000, 100}, {50000, 1500}, {200000, 10000}, {-5, 0}};
    for (const Case& c : cases) {
        int change[4] = {c.win, 0, 0, 0};
        int fees[4] = {};
        EXPECT_EQ(t->ComputeFees(change, fees), c.fee) << c.win;
        EXPECT_EQ(fees[0], c.fee);
        EXPECT_EQ(change[0], c.win - c.fee);
    }
    // A table fee per chair: a chair that cannot pay it leaves a shortfall the winners cover.
    t->m_nFeeMode = 1;
    t->m_nTableFee = 30;
    t->m_pPlayers[3]->m_nSilver = 10;
    int change[4] = {100, -50, -50, 0};
    int fees[4] = {};
    EXPECT_EQ(t->ComputeFees(change, fees), 120);
    EXPECT_EQ(fees[3], 10);
    EXPECT_EQ(fees[0], 50);  // 30 of its own and the 20 the last chair lacked
    EXPECT_EQ(change[0], 50);
    // Changes that would create silver are all undone.
    int created[4] = {10, 0, 0, 0};
    int feesCreated[4] = {1, 0, 0, 0};
    EXPECT_EQ(t->CheckBalance(created, feesCreated, 1), 0);
    EXPECT_EQ(created[0], 0);
    EXPECT_EQ(feesCreated[0], 0);
}

TEST(TableLogic, RecordsAndPendingHand) {
    rules_test::FixedClock clock;
    auto t = Table();
    int chair;
    ASSERT_EQ(Start(*t, &chair), START_OK);
    t->m_nResultUnits[0] = 3;
    t->m_nResultUnits[1] = -3;
    std::vector<std::uint8_t> small(kBaseEndRecordSize - 1, 0xAB);
    EXPECT_EQ(t->FillEndRecord(small.data(), static_cast<int>(small.size()), 0), 0);
    EXPECT_EQ(small[0], 0xAB);  // nothing written into a buffer that is too small
    std::vector<std::uint8_t> record(kBaseEndRecordSize);
    ASSERT_EQ(t->CompleteHand(record.data(), static_cast<int>(record.size()), 5, 0, nullptr), 1);
    EXPECT_EQ(GetInt32(&record[kChairCount]), 4);
    EXPECT_EQ(GetInt32(&record[kTotalScoreChange]), 3);
    EXPECT_EQ(GetInt32(&record[kTotalScoreChange + 4]), -3);
    EXPECT_EQ(t->m_pPlayers[0]->m_nScore, 503);
    EXPECT_EQ(t->m_pPlayers[1]->m_nScore, 497);

    std::vector<std::uint8_t> block(kResultsBlockSize);
    ASSERT_EQ(t->FillResults(record.data(), static_cast<int>(record.size()), 0, 5, block.data(),
                             static_cast<int>(block.size())),
              1);
    EXPECT_EQ(GetInt32(&block[0]), 4);
    EXPECT_EQ(GetInt32(&block[4]), 7);
    EXPECT_EQ(GetInt32(&block[kResultsOffset]), 100);
    EXPECT_EQ(GetInt32(&block[kResultsOffset + 52]), 1);                      // chair 0 won
    EXPECT_EQ(GetInt32(&block[kResultsOffset + kPlayerResultSize + 56]), 1);  // chair 1 lost

    // A pending hand takes its results from a result block.
    t->SetPendingRecord(record.data(), static_cast<int>(record.size()), 5);
    PutInt32(&block[kResultsOffset + 64], 40);  // chair 0 now +40
    EXPECT_EQ(t->CompletePendingHand(block.data(), static_cast<int>(block.size()), nullptr), 1);
    EXPECT_EQ(t->m_pPlayers[0]->m_nScore, 540);
    PutInt32(&block[0], 3);  // a wrong chair count changes nothing
    EXPECT_EQ(t->CompletePendingHand(block.data(), static_cast<int>(block.size()), nullptr), 1);
    EXPECT_EQ(t->m_pPlayers[0]->m_nScore, 540);

    std::vector<std::uint8_t> info(kTableInfoSize);
    ASSERT_EQ(t->FillTableInfo(info.data(), kTableInfoSize, 0, 0), 1);
    EXPECT_EQ(GetInt32(&info[0]), 10);
    EXPECT_EQ(GetInt32(&info[8]), 4);
    EXPECT_EQ(GetInt32(&info[124]), 1);
    EXPECT_EQ(GetInt32(&info[132]), 0);  // teams reset: chair 0 in team 0
    EXPECT_EQ(GetInt32(&info[180]) & 1, 1);

    t->OnHandEnd(record.data(), static_cast<int>(record.size()));
    EXPECT_EQ(t->m_dwStatus, 0u);
    EXPECT_EQ(t->m_nGameCount, 1);
    EXPECT_NE(t->m_pPlayers[0], nullptr);  // the players stay for the next hand
}
