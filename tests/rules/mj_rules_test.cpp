// This game's rules on a table set up directly: the wall break and reserve, the card set, fan
// items of special readings, the settlement's edge cases, the discard-pile hu, and the score
// history.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>

#include "mj_test_host.h"
#include "rules/GameRecords.h"

using namespace rules;
using namespace rules_test;

namespace {

// Puts tiles of the given shapes into a chair's hand, taking them from the wall.
void GiveHand(CMJTableLogicEx& t, int chair, const std::vector<int>& shapes) {
    // The old hand goes back to the wall first, so its tiles can be dealt again when the new hand
    // needs the same shapes.
    for (auto& card : t.m_Cards) {
        if (card.owner == chair && card.status == CARD_IN_HAND) {
            card.status = CARD_IN_DECK;
            card.owner = -1;
        }
    }
    std::memset(t.m_nHandCounts[chair], 0, sizeof t.m_nHandCounts[chair]);
    for (int shape : shapes) {
        for (auto& card : t.m_Cards) {
            // The first matching tile still in the wall is taken, one for each entry, and the
            // count is raised with it, as cards and counts must agree. If no copy is left, the
            // entry is skipped and the hand comes out short.
            if (card.status == CARD_IN_DECK && GetTileShape(card.id, kGameFlags) == shape) {
                card.status = CARD_IN_HAND;
                card.owner = chair;
                t.m_nHandCounts[chair][shape] += 1;
                break;
            }
        }
    }
}

// A peng passes -1 as its fourth tile. The source is the chair the claimed tile came from, or the
// chair itself for a concealed gang.
MeldUnit Unit(int a, int b, int c, int d, int source) {
    return {{a, b, c, d}, source, {0, 0}};
}

}  // namespace

TEST(MJRules, WallBreakAndReserve) {
    Host h;
    auto& t = *h.t;
    t.m_nDice[0] = 1;
    t.m_nDice[1] = 2;
    t.m_nDice[2] = 3;
    t.m_nDice[3] = 4;
    t.m_nBanker = 0;
    EXPECT_EQ(t.GetDealStartIndex(), 54);  // side chair 2 (3 mod 4), start 34, twice 10
    struct Case {
        int gangs, limit;
    } cases[] = {{0, 116}, {1, 122}, {2, 120}, {3, 116}};
    // Each limit is tested from both sides. Without gangs, 3 tail and 112 head tiles make 115 and
    // play goes on; one more makes 116 and the wall is exhausted, although 20 tiles still lie in
    // it.
    for (const Case& c : cases) {
        for (auto& list : t.m_MingGangUnits)
            list.clear();
        for (int g = 0; g < c.gangs; ++g)
            t.m_MingGangUnits[g % 4].push_back(Unit(0, 1, 2, 3, 1));
        t.m_nTailTaken = 3;
        t.m_nHeadTaken = c.limit - 4;
        EXPECT_FALSE(t.IsWallExhausted(0)) << c.gangs;
        t.m_nHeadTaken += 1;
        EXPECT_TRUE(t.IsWallExhausted(0)) << c.gangs;
        EXPECT_FALSE(t.IsWallEmpty(0));
        // With the 3 tail tiles this makes 136, the whole deck, which is what IsWallEmpty asks
        // for.
        t.m_nHeadTaken = 133;
        EXPECT_TRUE(t.IsWallEmpty(0));
    }
}

TEST(MJRules, TheCardSet) {
    Host h;
    auto& t = *h.t;
    // Ids 0 to 135 in order give each tile exactly once, the complete set that the two changes
    // below then break.
    std::vector<std::uint32_t> ids(136);
    for (int i = 0; i < 136; ++i)
        ids[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(i);
    t.BuildDeck(ids);
    EXPECT_EQ(t.IsDeckComplete(), 1);
    t.m_Cards[5].id = 6;  // a missing 6 of characters and an extra 7
    EXPECT_EQ(t.IsDeckComplete(), 0);
    t.m_Cards[5].id = 140;  // a flower in place of a tile: one copy short
    EXPECT_EQ(t.IsDeckComplete(), 0);
}

TEST(MJRules, SpecialReadingsAndTheirFan) {
    Host h;
    auto& t = *h.t;
    std::vector<std::uint32_t> all(136);
    for (int i = 0; i < 136; ++i)
        all[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(i);
    t.BuildDeck(all);  // every tile in the wall, to be handed out
    // The tested chair is not the banker, so no banker item can enter the fan.
    t.m_nBanker = 0;
    const int c = 1;
    struct Case {
        const char* name;
        std::vector<int> hand;
        int tileShape;
        std::vector<std::pair<int, int>> items;  // item, value
        int total;
    } cases[] = {
        {"seven pairs with a four",
         {1, 1, 1, 1, 13, 13, 25, 25, 31, 31, 35, 35, 37},
         37,
         {{0, 1}, {10, 3}},
         4},
        {"plain seven pairs",
         {1, 1, 4, 4, 13, 13, 25, 25, 31, 31, 35, 35, 37},
         37,
         {{0, 1}, {9, 2}},
         3},
        {"all triplets, pure suit",
         {11, 11, 11, 13, 13, 13, 15, 15, 15, 17, 17, 17, 19},
         19,
         {{0, 1}, {1, 1}, {2, 2}},
         4},
        {"mixed suit, dragon run of one to nine",
         {21, 22, 23, 24, 25, 26, 27, 28, 29, 35, 35, 31, 31},
         35,
         {{0, 1}, {3, 1}, {4, 1}},
         3},
        {"all honours",
         {31, 31, 31, 32, 32, 32, 33, 33, 33, 34, 34, 34, 35},
         36,
         {{0, 1}, {11, 3}},
         4},
        {"knitted with seven honours",
         {1, 4, 7, 12, 15, 18, 23, 31, 32, 33, 34, 35, 36},
         37,
         {{0, 1}, {7, 2}},
         3},
    };
    // Each hand has thirteen tiles and gets its fourteenth as the winning tile. The all-honours
    // hand ends with a single 35 and a single 36, so it wins as fourteen honours without a pair.
    for (const Case& k : cases) {
        GiveHand(t, c, k.hand);
        const int tile = FirstTileOfShape(k.tileShape, kGameFlags);
        HuRecord rec;
        ClearHuRecord(&rec);
        const int fan = t.CheckHu(c, tile, &rec, HU_ON_DISCARD);
        EXPECT_EQ(fan, k.total) << k.name;
        // Besides the listed items, the sum over the whole fan array is compared, so an item
        // booked by mistake fails the case even if the listed ones are right. The seven pairs with
        // a four must come to 1 + 3 and no more.
        int booked = 0;
        for (const auto& [item, value] : k.items) {
            EXPECT_EQ(rec.fan[item], value) << k.name << " item " << item;
            booked += value;
        }
        int all = 0;
        for (int v : rec.fan)
            all += v;
        EXPECT_EQ(all, booked) << k.name;
    }
    // A knitted hand whose suits break the 1-4-7 / 2-5-8 / 3-6-9 spacing does not win.
    GiveHand(t, c, {1, 4, 8, 12, 15, 18, 23, 31, 32, 33, 34, 35, 36});
    HuRecord rec;
    ClearHuRecord(&rec);
    EXPECT_EQ(t.CanHuFull(c, FirstTileOfShape(37, kGameFlags), &rec, HU_ON_DISCARD), 0);
}

TEST(MJRules, SettlementEdgeCases) {
    std::vector<std::string> log;
    // The sink writes into the local vector by reference, so it has to be removed before the test
    // ends.
    SetLogSink([&](const char* line) { log.emplace_back(line); });
    struct Case {
        const char* name;
        std::function<void(CMJTableLogicEx&)> setup;
        std::array<int, 4> totals;
    };
    const std::vector<Case> cases = {
        {"two concealed gangs",
         [](CMJTableLogicEx& t) {
             // Ids nine apart are copies of one tile, so 0, 9, 18 and 27 form a gang. A concealed
             // gang brings 2 from each other chair, so two of them make 12 for chair 1 and -4 for
             // the rest.
             t.m_AnGangUnits[1].push_back(Unit(0, 9, 18, 27, 1));
             t.m_AnGangUnits[1].push_back(Unit(1, 10, 19, 28, 1));
         },
         {-4, 12, -4, -4}},
        {"an exposed gang and four tiles thrown",
         [](CMJTableLogicEx& t) {
             // The gang gives chair 2 a net 3 and costs the others 1 each. Chair 3's four equal
             // throws do the same for chair 3, which leaves 3 - 1 = 2 for both and -2 for chairs 0
             // and 1.
             t.m_MingGangUnits[2].push_back(Unit(0, 9, 18, 27, 0));
             for (int id : {40, 49, 58, 67})
                 t.m_OutCards[3].push_back(id);  // four 5 of bamboo
         },
         {-2, -2, 2, 2}},
        {"scores that do not sum to zero are annulled",
         [](CMJTableLogicEx& t) { t.m_nPreScore[0] = 5; },
         {0, 0, 0, 0}},
        // 32-bit arithmetic would wrap chair 0 to a large loss and still sum to zero.
        {"scores beyond 32 bits are annulled, never wrapped",
         [](CMJTableLogicEx& t) {
             // The gang adds 6 to INT_MAX - 2 and so passes the 32-bit limit by 4. The two earlier
             // scores cancel out, so the sum alone could not reveal it.
             t.m_nPreScore[0] = INT_MAX - 2;
             t.m_nPreScore[1] = -(INT_MAX - 2);
             t.m_AnGangUnits[0].push_back(Unit(0, 9, 18, 27, 0));
         },
         {0, 0, 0, 0}},
    };
    for (const Case& k : cases) {
        Host h;
        ASSERT_EQ(h.Start(), 1);
        // Lines logged while the hand was dealt are dropped, so that the count below covers the
        // settlement alone.
        log.clear();
        k.setup(*h.t);
        const auto record = h.End(true);
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(GetInt32(&record[end_offset::kTotalScoreChange + 4 * c]), k.totals[c])
                << k.name << " chair " << c;
        }
        // Chair 0 loses points in both ordinary cases, so a total of 0 there marks the annulled
        // ones. Those must log exactly one line and the others none.
        const bool annulled = k.totals[0] == 0;
        ASSERT_EQ(log.size(), annulled ? 1u : 0u) << k.name;
        if (annulled) {
            EXPECT_EQ(log[0], "错误的记分错误，记分总和不为0!");
        }
    }
    SetLogSink(nullptr);
}

TEST(MJRules, ScoreHistoryWrapsAtAHundredHands) {
    Host h;
    ASSERT_EQ(h.Start(), 1);
    auto& t = *h.t;
    // Hands 150 and 250 are a hundred apart and share slot 49, as 149 and 249 both leave 49 when
    // divided by 100. The second score replaces the first.
    for (int hand : {150, 250}) {
        t.m_nGameCount = hand;
        // The two scores cancel out, since a settlement that did not sum to zero would be
        // annulled.
        t.m_nPreScore[0] = -hand;
        t.m_nPreScore[1] = hand;
        std::vector<std::uint8_t> record(static_cast<std::size_t>(t.GetEndRecordSize()));
        t.SetGroupMode2(0);
        ASSERT_EQ(t.FillEndRecord(record.data(), static_cast<int>(record.size()), 0), 1);
        EXPECT_EQ(t.m_nScoreHistory[1][49], hand);
    }
    // The running total keeps what the overwritten slot has lost: 150 + 250 = 400.
    EXPECT_EQ(t.m_nScoreTotal[1], 400);
    EXPECT_EQ(t.m_nScoreTotal[0], -400);
}

TEST(MJRules, DiscardPileHu) {
    Host h;
    ASSERT_EQ(h.Start(), 1);
    auto& t = *h.t;
    // This chair is neither the banker nor on turn, which the refusals further down depend on.
    const int c = (t.m_nBanker + 2) % 4;
    // A shape listed twice becomes the same id twice, which the record of throws accepts, so pairs
    // can be set up without looking for second copies.
    auto ids = [](std::vector<int> shapes) {
        for (int& s : shapes)
            s = FirstTileOfShape(s, kGameFlags);
        return shapes;
    };
    struct Case {
        const char* name;
        std::vector<int> recent;  // shapes of the recorded throws, oldest first
        int tile;
        int value;
        int expected;
    } cases[] = {
        {"nine honours then an honour", {1, 2, 31, 32, 33, 34, 35, 36, 37, 31, 32}, 33, 1, 1},
        {"eight honours are too few", {1, 2, 3, 32, 33, 34, 35, 36, 37, 31, 32}, 33, 1, 0},
        {"thirteen spaced singles", {1, 4, 7, 12, 15, 18, 23, 26, 29, 31, 32, 33}, 34, 1, 1},
        {"thirteen terminals and honours", {1, 1, 9, 11, 19, 21, 29, 31, 32, 33, 34, 35}, 36, 1, 1},
        {"six pairs", {2, 2, 3, 3, 5, 5, 16, 16, 24, 24, 27, 27}, 28, 1, 1},
        {"twelve plain throws", {2, 3, 4, 5, 6, 7, 12, 13, 14, 15, 16, 17}, 28, 1, 0},
        {"an automatic throw", {1, 4, 7, 12, 15, 18, 23, 26, 29, 31, 32, 33}, 34, 0, 0},
    };
    // The tile under test is not recorded; it counts as the throw that follows the list. Nine
    // honours plus one make ten in a row, and twelve spaced singles plus one make thirteen.
    for (const Case& k : cases) {
        // The ring is emptied and its position reset, so that throws of the previous case cannot
        // count towards this one.
        for (int& id : t.m_nRecentOut[c])
            id = -1;
        t.m_nRecentOutPos[c] = 0;
        for (int id : ids(k.recent))
            t.RecordThrow(c, &id, 1);
        const auto r = ThrowRequest(c, FirstTileOfShape(k.tile, kGameFlags), k.value);
        EXPECT_EQ(t.CheckTangziHu(r.data()), k.expected) << k.name;
    }
    // Twelve recorded throws fill the ring; the next one goes to slot 0 again.
    EXPECT_EQ(t.m_nRecentOutPos[c], 0);
    // With a peng the chair can no longer declare it.
    t.m_PengUnits[c].push_back(Unit(0, 9, 18, -1, 0));
    // The last case left twelve spaced singles in the ring, and 34 would complete them, so the
    // peng is the one thing that can turn the answer to 0.
    EXPECT_EQ(t.CheckTangziHu(ThrowRequest(c, FirstTileOfShape(34, kGameFlags)).data()), 0);
    t.m_PengUnits[c].clear();

    // Declaring it wins the hand as self-drawn with items 0 and 16 (and 17 for the banker); it
    // is taken only from the chair on turn, with a tile of its hand.
    const int b = t.m_nBanker;
    for (int& id : t.m_nRecentOut[b])
        id = -1;
    t.m_nRecentOutPos[b] = 0;
    for (int id : ids({2, 2, 3, 3, 5, 5, 16, 16, 24, 24, 27, 27}))
        t.RecordThrow(b, &id, 1);
    const int own = h.HandIds(b)[0];  // six pairs before it: any tile completes the hu
    EXPECT_EQ(t.CheckTangziHu(ThrowRequest(b, own).data()), 1);
    const int notHeld = h.HandIds(c)[0];
    // Kind 3 declares the hu along with the throw. Both refusals must leave the win count at 0.
    EXPECT_EQ(t.RecordThrow(b, &notHeld, 3), 0);
    EXPECT_EQ(t.RecordThrow(c, &own, 3), 0);  // not the chair on turn
    EXPECT_EQ(t.m_nWinCount, 0);
    EXPECT_EQ(t.RecordThrow(b, &own, 3), END_SELF_DRAWN);
    EXPECT_EQ(t.m_nWinChair, b);
    EXPECT_EQ(t.m_nHuResult[b], 2);
    // The declaration books the winner and its fan but does not settle. The hand is marked as
    // ended here before CompleteHand writes the record.
    t.SetStatusBits(ST_HAND_ENDED);
    std::vector<std::uint8_t> record(static_cast<std::size_t>(t.GetEndRecordSize()));
    ASSERT_EQ(t.CompleteHand(record.data(), static_cast<int>(record.size()), 0, 0, nullptr), 1);
    GameEndRecord end;
    ChairResult results[4];
    std::string error;
    ASSERT_TRUE(DecodeGameEnd(record.data(), record.size(), end, results, &error)) << error;
    EXPECT_EQ(results[b].items[16], 1);
    EXPECT_EQ(results[b].items[17], 1);
    // A banker that wins keeps the bank.
    EXPECT_EQ(end.nextBanker, b);
    EXPECT_EQ(end.totalScoreChange[b], 12);  // 2^2 from each chair
    EXPECT_EQ(end.totalScoreChange[c], -4);
    // A tile id outside the deck is never recorded.
    const int bogus = 500;
    // The ring is searched afterwards as well, since a refusal that still stored the id would
    // spoil later tests of the throws.
    EXPECT_EQ(t.RecordThrow(c, &bogus, 1), 0);
    for (int id : t.m_nRecentOut[c])
        EXPECT_NE(id, bogus);
}

TEST(MJRules, StartDataTellsTheBankerItsDealtHandWins) {
    Layout layout;
    DeckBuilder deck(layout);
    // The fourteen tiles are already a win: runs 1 to 3, 4 to 6, 7 to 9 and 11 to 13 with a pair
    // of 31.
    deck.Hand(layout.banker, {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 31, 31});
    Host h;
    ASSERT_EQ(h.Start(deck.Total()), 1);
    std::vector<std::uint8_t> bytes(kStartDataSize);
    h.t->FillStartData(bytes.data(), static_cast<int>(bytes.size()), layout.banker, 0);
    StartData d;
    std::string error;
    ASSERT_TRUE(DecodeStartData(bytes.data(), bytes.size(), d, &error)) << error;
    EXPECT_EQ(d.header.startHuCode, CLAIM_HU);
    // The layout holds deck positions, while a request needs a tile id, so the banker's fourteenth
    // position is looked up in the deck.
    const int last = h.t->m_Cards[static_cast<std::size_t>(layout.hand[layout.banker][13])].id;
    auto hu = HuRequest(layout.banker, layout.banker, last, HU_SELF_DRAWN);
    EXPECT_TRUE(h.t->IsValidHu(hu.data()));
}

TEST(MJRules, StateDumpToTheLog) {
    std::vector<std::string> log;
    SetLogSink([&](const char* line) { log.emplace_back(line); });
    Host h;
    ASSERT_EQ(h.Start(), 1);
    h.t->m_PengUnits[3].push_back(Unit(0, 9, 18, -1, 1));
    h.t->LogGameInfo();
    SetLogSink(nullptr);
    // The size is asserted first because fixed positions are read below.
    ASSERT_GE(log.size(), 10u);
    EXPECT_EQ(log.front(), "LogGameInfo......start!");
    EXPECT_EQ(log[1], "Player0:1000,Player1:1001,Player2:1002,player3:1003");
    EXPECT_EQ(log[4], "m_nJokerID:-1,m_nJokerID2-1");
    EXPECT_EQ(log.back(), "LogGameInfo......end!");
    // rfind with position 0 can match only at the start of the line, so this tests the prefix and
    // leaves the rest of the line open.
    EXPECT_EQ(log[log.size() - 2].rfind("LayDownUnit碰18,", 0), 0u);
}

TEST(MJRules, DealtFlowersAreReplacedFromTheTail) {
    FixedClock clock;
    // This game's table with the eight flowers added to the deck.
    CMJTableLogicEx t(1, 1, 1, 4, kGameFlags, 0, 3, 144, 4, 32, 0, 49, 10, 49, nullptr, 20,
                      0x7FFFFFFF, 2, 400, 0, 100, 10, 100, kGameHuRules, 0, GetTileSuitEx,
                      GetTileValueEx, DefaultIsFlowerShape, DefaultIsHonourShape,
                      DefaultIsJokerShape, DefaultJokerStandInShape);
    for (int c = 0; c < 4; ++c) {
        auto p = std::make_unique<TablePlayer>();
        p->m_dwUserId = 50 + c;
        t.AddPlayer(std::move(p), c);
    }
    int chair;
    ASSERT_EQ(t.CheckStart(&chair, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, -100000, 100000, 1000, 1000),
              1);
    int laidOut = 0;
    for (int c = 0; c < 4; ++c) {
        // A replacement drawn from the tail can itself be a flower, so replacing must go on until
        // no hand holds one and each is back to its full size.
        EXPECT_EQ(t.FindHandFlower(c), -1);
        EXPECT_EQ(t.HasCards(c), c == t.m_nBanker ? 14 : 13);
        laidOut += static_cast<int>(t.m_FlowerCards[c].size());
        for (int id : t.m_FlowerCards[c])
            EXPECT_EQ(t.GetCardStatus(id), MJ_FLOWER);
    }
    int flowersOut = 0;
    for (const auto& card : t.m_Cards)
        flowersOut += card.status == MJ_FLOWER;
    // Every flower lying out must be in exactly one chair's list.
    EXPECT_EQ(flowersOut, laidOut);
    // Each flower laid out costs one tail tile, including flowers that came as replacements.
    EXPECT_EQ(t.m_nTailTaken, laidOut);
    EXPECT_GT(laidOut, 0);  // with 53 of 144 tiles dealt, this clock deals some flowers
    int offered[2];
    // Replacing may have taken an odd number of tail tiles, and both tiles offered to a later
    // ganger must still lie in the wall.
    t.GetTailChoiceTiles(offered);
    for (int tile : offered)
        EXPECT_EQ(t.GetCardStatus(tile), CARD_IN_DECK);
}
