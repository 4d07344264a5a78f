// The card-dealing layer: the deal, the deck replay file, bidding, playing and moving cards, and
// the snapshot addressed to one chair.
#include "rules/CardTableLogic.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "rules/GameRecords.h"
#include "rules_test_util.h"

using namespace rules;
using rules_test::MemoryProfile;

namespace {

// 52 cards in four suits of 13 values; shape index suit * 14 + value.
class Cards52 : public CCardTableLogic {
public:
    explicit Cards52(std::uint32_t options = 0, int leftover = 0)
        : CCardTableLogic(1, 10, 1, 4, options, 0, 3, 52, 1, 0, leftover, 56, 14, 56, nullptr, 20,
                          0, 0, 400, 0, 100) {
        for (int c = 0; c < 4; ++c) {
            auto p = std::make_unique<TablePlayer>();
            p->m_dwUserId = 10 + c;
            AddPlayer(std::move(p), c);
        }
    }
    int GetCardSuit(int id) override { return id / 13; }
    int GetCardValue(int id) override { return id % 13 + 1; }
};

std::vector<std::uint32_t> Ids(int n) {
    std::vector<std::uint32_t> v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        v[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(i);
    return v;
}

}  // namespace

TEST(CardTableLogic, DealFromTheFirstDealChair) {
    Cards52 t;
    t.BuildDeck(Ids(52));
    t.m_nFirstDealChair = 2;
    t.m_nDealStart = 0;
    ASSERT_EQ(t.Deal(), 1);
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(t.HasCards(c), 13);
    // Cards 0, 1, 2, 3 go to chair 2, then its next chair 1, 0, 3.
    EXPECT_EQ(t.GetCardOwner(0), 2);
    EXPECT_EQ(t.GetCardOwner(1), 1);
    EXPECT_EQ(t.GetCardOwner(2), 0);
    EXPECT_EQ(t.GetCardOwner(3), 3);
    EXPECT_EQ(t.GetJokerIndicatorIndex(), 26);
    EXPECT_EQ(t.IsDeckComplete(), 1);
    // Cards set aside stay in the deck and are listed.
    Cards52 aside(0, 4);
    aside.BuildDeck(Ids(52));
    aside.m_nFirstDealChair = 0;
    aside.Deal();
    EXPECT_EQ(aside.HasCards(0), 12);
    EXPECT_EQ(aside.m_nLeftoverIds[3], 51);
    EXPECT_EQ(aside.GetCardStatus(51), CARD_IN_DECK);
}

TEST(CardTableLogic, PlayingAndMovingCards) {
    Cards52 t;
    t.BuildDeck(Ids(52));
    t.m_nFirstDealChair = 0;
    t.Deal();
    // Chair 0 holds 0, 4, 8, ...; chair 3 holds 1, 5, ...
    int ids[64];
    ResetIntArray(ids, 64);
    ids[0] = 4;
    ids[1] = 5;    // not chair 0's: refused, counts untouched
    ids[2] = 999;  // no such card
    EXPECT_EQ(t.PlayCards(0, ids), 1);
    EXPECT_EQ(t.HasCards(0), 12);
    EXPECT_EQ(t.HasCards(3), 13);
    EXPECT_EQ(t.GetCardStatus(4), CARD_PLAYED);
    EXPECT_EQ(t.GetCardStatus(999), -999999);
    EXPECT_EQ(t.MoveCard(8, 0), 0);  // already the chair's
    EXPECT_EQ(t.MoveCard(8, 2), 1);
    EXPECT_EQ(t.HasCards(0), 11);
    EXPECT_EQ(t.HasCards(2), 14);
    EXPECT_EQ(t.MoveCard(4, 2), 0);  // played cards do not move
    const int own[3] = {0, 12, -1};
    const int twice[2] = {0, 0};
    EXPECT_EQ(t.AreCardsInHand(0, own, 3), 1);
    EXPECT_EQ(t.AreCardsInHand(0, twice, 2), 0);
    int counts[64] = {};
    counts[t.GetShapeOfCard(0)] = 1;
    int out[64];
    EXPECT_EQ(t.TakeCardsByShapeCounts(counts, 0, out), 1);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(t.GetCardStatus(0), CARD_IN_HAND);  // the real deck is unchanged
    // Points by value: 4 -> 5, 9 -> 10, 12 -> 10, others 0.
    EXPECT_EQ(t.GetCardPoints(3) + t.GetCardPoints(8) + t.GetCardPoints(11) + t.GetCardPoints(4),
              25);
}

TEST(CardTableLogic, Bidding) {
    rules_test::FixedClock clock;
    int bid[6] = {0, 0, 0, 1, 0, 400};
    int decided = 0;
    Cards52 high;
    high.SetCurrentChair(1);
    high.OnBid(bid, &decided);
    EXPECT_EQ(decided, 1);
    EXPECT_EQ(high.m_nBanker, 1);
    EXPECT_EQ(high.m_nCurrentBid, 400);

    Cards52 passes(0x100000);
    passes.SetCurrentChair(0);
    for (int k = 0; k < 4; ++k) {
        decided = 0;
        int pass[6] = {0, 0, 0, passes.GetCurrentChair(), 1, 0};
        passes.OnBid(pass, &decided);
        EXPECT_EQ(decided, k == 3 ? 1 : 0);
    }
    EXPECT_EQ(passes.m_nCurrentBid, 100);
    passes.OnBankerDecided();
    EXPECT_EQ(passes.GetCurrentChair(), passes.m_nBanker);

    Cards52 low(0x200000);
    int lowBid[6] = {0, 0, 0, 2, 0, 0};
    decided = 0;
    low.OnBid(lowBid, &decided);
    EXPECT_EQ(decided, 1);
    EXPECT_EQ(low.m_nBanker, 2);
    int badChair[6] = {0, 0, 0, 9, 0, 500};
    EXPECT_EQ(low.OnBid(badChair, &decided), 0);
}

TEST(CardTableLogic, SnapshotShowsOnlyTheAddressedHand) {
    Cards52 t(0, 4);
    t.BuildDeck(Ids(52));
    t.m_nFirstDealChair = 0;
    t.m_nBanker = 1;
    t.Deal();
    std::vector<std::uint8_t> info(kCardTableInfoSize);
    ASSERT_EQ(t.FillTableInfo(info.data(), kCardTableInfoSize, 3, 0), 1);
    EXPECT_EQ(GetInt32(&info[444]), 52);
    EXPECT_EQ(GetInt32(&info[568]), -1);           // not the banker: no set-aside cards
    EXPECT_EQ(GetInt32(&info[696 + 256 * 3]), 1);  // chair 3's first card
    EXPECT_EQ(GetInt32(&info[696]), -1);           // chair 0's hand is not shown
    ASSERT_EQ(t.FillTableInfo(info.data(), kCardTableInfoSize, 1, 1), 1);
    EXPECT_EQ(GetInt32(&info[568]), 48);        // the banker sees them
    EXPECT_EQ(GetInt32(&info[696 + 256]), -1);  // hidden
}

TEST(CardTableLogic, DeckReplayFromTheTestFile) {
    rules_test::FixedClock clock;
    const std::filesystem::path dir =
        std::filesystem::path(TAVO_BINARY_DIR) / "testhome" / "rules_deck_replay";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    // Without "Made" the shuffled order is written back.
    Cards52 first;
    first.SetTestFileFolder(dir.string());
    first.Shuffle();
    std::string written;
    {
        IniFile ini((dir / "test.ini").string());
        written = ini.GetString("card", "TOTAL", "", 4095);  // keys match in any case
    }
    ASSERT_FALSE(written.empty());
    std::string expected;
    for (const CardRecord& card : first.m_Cards)
        expected += std::to_string(card.id) + "|";
    EXPECT_EQ(written, expected);
    // With "Made" the stored order is dealt again, whatever the clock says.
    {
        std::ofstream out(dir / "test.ini", std::ios::app);
        out << "Made=1\r\n";
    }
    clock.SetSeconds(1800000000);
    Cards52 replay;
    replay.SetTestFileFolder(dir.string());
    replay.Shuffle();
    ASSERT_EQ(replay.m_Cards.size(), 52u);
    for (std::size_t i = 0; i < 52; ++i)
        EXPECT_EQ(replay.m_Cards[i].id, first.m_Cards[i].id);
    int value = 7;
    EXPECT_EQ(replay.TestValue("Made", &value), 1);

    // A stored order that is not a deck (a card twice, or an id outside it) is not dealt.
    for (const char* bad : {"0|0|", "0|1|2|99|"}) {
        auto store = std::make_shared<MemoryProfile>();
        store->values["Made"] = "1";
        store->values["Total"] = bad;
        Cards52 t;
        t.SetTestFile(store);
        t.Shuffle();
        EXPECT_EQ(t.IsDeckComplete(), 1) << bad;
    }
    // A prefix that keeps the deck whole is dealt.
    auto store = std::make_shared<MemoryProfile>();
    store->values["Made"] = "0";
    Cards52 t;
    t.SetTestFile(store);
    t.Shuffle();
    std::string swapped = std::to_string(t.m_Cards[1].id) + "|" + std::to_string(t.m_Cards[0].id);
    store->values["Made"] = "1";
    store->values["Total"] = swapped + "|" + store->values["Total"].substr(swapped.size() + 1);
    Cards52 again;
    again.SetTestFile(store);
    again.Shuffle();
    EXPECT_EQ(again.m_Cards[0].id, t.m_Cards[1].id);
    EXPECT_EQ(again.IsDeckComplete(), 1);
}
