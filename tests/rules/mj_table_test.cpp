// This game's table logic driven through whole hands: the deal, a claim race, a gang with the
// choice of a tail tile, wins and their settlement, a drawn hand, and the records.
#include <gtest/gtest.h>

#include "mj_test_host.h"
#include "rules/GameRecords.h"

using namespace rules;
using namespace rules_test;

namespace {

// The decoded end record and results of a hand.
struct End {
    GameEndRecord record;
    ChairResult results[4];
    explicit End(const std::vector<std::uint8_t>& bytes) {
        std::string error;
        EXPECT_TRUE(DecodeGameEnd(bytes.data(), bytes.size(), record, results, &error)) << error;
    }
    int Total(int chair) const { return record.totalScoreChange[chair]; }
};

}  // namespace

TEST(MJTable, ConstructionInstallsTheTileCallbacks) {
    InstallTileCallbacks(DefaultTileCallbacks());
    {
        auto t = CMJTableLogicEx::CreateForThisGame();
        EXPECT_EQ(GetTileCallbacks().getTileSuit, &GetTileSuitEx);
    }
    EXPECT_EQ(GetTileCallbacks().getTileValue, &GetTileValueEx);  // stays after destruction
    EXPECT_EQ(GetTileShape(135, kGameFlags), 37);
    // A fresh table's snapshot.
    auto t = CMJTableLogicEx::CreateForThisGame();
    std::vector<std::uint8_t> snap(static_cast<std::size_t>(t->GetTableInfoSize()));
    ASSERT_EQ(snap.size(), 10716u);
    ASSERT_EQ(t->FillTableInfo(snap.data(), static_cast<int>(snap.size()), 0, 0), 1);
    EXPECT_EQ(GetInt32(&snap[5764 + 8]), 0x30B7);
    EXPECT_EQ(GetInt32(&snap[5788 + 4]), 1);   // banker run
    EXPECT_EQ(GetInt32(&snap[5788 + 8]), -1);  // no second joker
    MeldBlock melds;
    std::string error;
    ASSERT_TRUE(DecodeMeldBlock(&snap[6076], kMeldBlockSize, melds, &error)) << error;
    EXPECT_EQ(melds.peng[3][5].ids[0], -1);
    EXPECT_EQ(melds.peng[3][5].source, -1);
    EXPECT_EQ(melds.thrownCount[2], 0);
    EXPECT_EQ(t->GetEndRecordSize(), 1652 + 184 * 4);
    EXPECT_EQ(t->GetStartDataSize(), 956);
    EXPECT_EQ(t->GetGameRecordSize(), 6860);
}

TEST(MJTable, DealAndStartRecords) {
    Host h;
    ASSERT_EQ(h.Start(), 1);
    auto& t = *h.t;
    EXPECT_EQ(t.IsDeckComplete(), 1);
    EXPECT_EQ(t.m_dwStatus & 0x101, 0x101u);
    EXPECT_EQ(t.GetCurrentChair(), t.m_nBanker);
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(t.HasCards(c), c == t.m_nBanker ? 14 : 13);
    EXPECT_EQ(t.m_nHeadTaken, 53);
    EXPECT_EQ(t.m_nNextHead, (t.m_nDealStart + 53) % 136);
    // The break position: twice all four dice after the side's start.
    const int s1 = t.m_nDice[0] + t.m_nDice[1];
    const int all = s1 + t.m_nDice[2] + t.m_nDice[3];
    const int side = (t.m_nBanker + (s1 % 4 == 0 ? 1 : s1 % 4 == 1 ? 0 : s1 % 4 == 2 ? 3 : 2)) % 4;
    const int sideStart[4] = {102, 0, 34, 68};
    EXPECT_EQ(t.m_nDealStart, (2 * all + sideStart[side]) % 136);
    EXPECT_GT(t.m_nDice[2], 0);  // this game throws the second pair too

    std::vector<std::uint8_t> bytes(kStartDataSize);
    for (int hide = 0; hide < 2; ++hide) {
        ASSERT_EQ(t.FillStartData(bytes.data(), static_cast<int>(bytes.size()), t.m_nBanker, hide),
                  1);
        StartData d;
        std::string error;
        ASSERT_TRUE(DecodeStartData(bytes.data(), bytes.size(), d, &error)) << error;
        EXPECT_EQ(d.header.banker, t.m_nBanker);
        EXPECT_EQ(d.header.handNumber, 1);
        EXPECT_EQ(d.header.status & 0x101, 0x101u);
        EXPECT_EQ(d.header.chiAllowed, 1);
        EXPECT_EQ(d.header.turnSeconds, 20);
        EXPECT_EQ(d.header.claimSeconds, 10);
        EXPECT_EQ(d.header.optionFlags[2], 1);  // 0x80000000 of this game's option word
        EXPECT_EQ(d.header.jokerIndex, -1);
        EXPECT_EQ(d.header.faceUpTile, -1);
        EXPECT_EQ(d.handCount[t.m_nBanker], 14);
        EXPECT_EQ(d.handIds[0] >= 0, hide == 0);  // a hidden hand carries 32 ids of -1
        EXPECT_GE(d.tailTiles[0], 0);
        EXPECT_GE(d.tailTiles[1], 0);
    }
    // The two offered tail tiles lie at the first two places of the tail.
    int count = 0, skipped = 0;
    const int first = GetWallTailIndex(t.m_nDealStart, -1, 136, &count, &skipped);
    EXPECT_EQ(t.m_nTailCardPos[0], first);
}

TEST(MJTable, ClaimRaceHuOutranksPengAndChi) {
    Layout layout;
    const Roles r(layout.banker);
    DeckBuilder deck(layout);
    deck.Hand(r.b, {15, 1, 4, 7, 22, 25, 28, 31, 32, 33, 34, 35, 36, 37});
    deck.Hand(r.n1, {13, 14, 2, 5, 8, 21, 24, 27, 31, 32, 33, 34, 35});  // chi on 15
    deck.Hand(r.n2, {15, 15, 3, 6, 9, 23, 26, 29, 31, 32, 33, 34, 36});  // peng on 15
    deck.Hand(r.n3, {1, 1, 1, 2, 2, 2, 3, 3, 3, 21, 22, 23, 15});        // waits on 15
    const std::string total = deck.Total();

    for (const char* how : {"hu", "pass", "window"}) {
        SCOPED_TRACE(how);
        Host h;
        ASSERT_EQ(h.Start(total), 1);
        auto& t = *h.t;
        ASSERT_EQ(t.m_nBanker, r.b);
        const int x = h.Find(r.b, 15);
        ASSERT_EQ(h.Throw(r.b, x), 1);
        EXPECT_EQ(t.m_dwPGCHFlags[r.n1], static_cast<std::uint32_t>(CLAIM_CHI));
        EXPECT_EQ(t.m_dwPGCHFlags[r.n2], static_cast<std::uint32_t>(CLAIM_PENG));
        EXPECT_EQ(t.m_dwPGCHFlags[r.n3], static_cast<std::uint32_t>(CLAIM_HU));
        EXPECT_EQ(t.GetClaimPriority(r.n1, r.b, CLAIM_CHI), 99u);
        EXPECT_EQ(t.GetClaimPriority(r.n2, r.b, CLAIM_PENG), 198u);
        EXPECT_EQ(t.GetClaimPriority(r.n3, r.b, CLAIM_HU), 397u);
        EXPECT_FALSE(t.AreClaimsSettled(r.n1));

        // The next chair asks for chi first: held while the others may still decide.
        const auto chi = Claim(r.n1, r.b, x, h.Find(r.n1, 13), h.Find(r.n1, 14));
        ASSERT_TRUE(t.IsValidChi(chi.data()));
        EXPECT_TRUE(t.ChiMustWait(chi.data()));
        EXPECT_EQ(t.m_WaitOPE[r.n1], 1);
        // A chi from a chair that is not the next one is refused.
        EXPECT_FALSE(t.IsValidChi(Claim(r.n2, r.b, x, h.Find(r.n1, 13), h.Find(r.n1, 14)).data()));
        // The peng is not held by the chi, only by the hu.
        const auto peng = Claim(r.n2, r.b, x, h.Find(r.n2, 15), h.Find(r.n2, 15, 1));
        ASSERT_TRUE(t.IsValidPeng(peng.data()));
        EXPECT_TRUE(t.PengMustWait(peng.data()));
        EXPECT_EQ(t.m_WaitOPE[r.n2], 198);

        if (std::string(how) == "hu") {
            auto hu = HuRequest(r.n3, r.b, x, HU_ON_DISCARD);
            ASSERT_TRUE(t.IsValidHu(hu.data()));
            EXPECT_FALSE(t.HuMustWait(hu.data()));
            ASSERT_EQ(t.OnHu(hu.data()), 1);
            EXPECT_EQ(t.m_nWinChair, r.n3);
            EXPECT_EQ(t.m_nHuFromChair, r.b);
            const End end(h.End());
            EXPECT_EQ(end.record.endFlags, END_DISCARD_WIN);
            EXPECT_EQ(end.record.won[r.n3], 1);
            EXPECT_EQ(end.record.huCard, x);
            EXPECT_EQ(end.results[r.n3].items[0], 1);
            EXPECT_EQ(end.results[r.n3].fanTotal, 0);
            // Exponent 0: the banker, who threw, pays 1 x 2 x 2; the others 1 each.
            EXPECT_EQ(end.Total(r.b), -4);
            EXPECT_EQ(end.Total(r.n1), -1);
            EXPECT_EQ(end.Total(r.n2), -1);
            EXPECT_EQ(end.Total(r.n3), 6);
            EXPECT_EQ(end.record.nextBanker, r.n1);  // the banker lost: the next chair
            EXPECT_EQ(end.record.bankerCompare, 0);
            continue;
        }
        if (std::string(how) == "pass") {
            // The waiting chairs count as decided: with this pass every chair has decided, and
            // the held claims are asked again.
            EXPECT_EQ(t.OnPass(r.n3), 1);
            EXPECT_EQ(t.OnPass(r.n3), 0);  // a second pass changes nothing
        } else {
            h.clock.Advance(9000);  // the claim window (10 s - 1 s) is over
        }
        // The held peng, asked again, now executes; the held chi is then void.
        EXPECT_FALSE(t.PengMustWait(peng.data()));
        t.DoPeng(peng.data());
        EXPECT_EQ(t.GetCurrentChair(), r.n2);
        EXPECT_EQ(t.m_dwStatus & 0x540, 0x140u);
        EXPECT_FALSE(t.IsValidChi(chi.data()));
        EXPECT_EQ(t.m_PengUnits[r.n2].size(), 1u);
        EXPECT_EQ(t.m_OutCards[r.b].size(), 0u);
        EXPECT_EQ(t.HasCards(r.n2), 11);
        EXPECT_EQ(t.m_nPengFrom[r.b][r.n2], 1);
        // No self-drawn hu right after a peng.
        EXPECT_FALSE(t.IsValidSelfDrawnHu(r.n2, r.n2, h.Find(r.n2, 3)));
        EXPECT_FALSE(t.m_bFirstTurns);
    }
}

TEST(MJTable, ExposedGangAndTheChoiceOfATailTile) {
    Layout layout;
    const Roles r(layout.banker);
    DeckBuilder deck(layout);
    deck.Hand(r.b, {15, 1, 4, 7, 22, 25, 28, 31, 32, 33, 34, 35, 36, 37});
    deck.Hand(r.n1, {2, 5, 8, 21, 24, 27, 31, 32, 33, 34, 35, 36, 11});
    deck.Hand(r.n2, {15, 15, 15, 3, 6, 9, 23, 26, 29, 31, 32, 33, 12});
    deck.Hand(r.n3, {1, 2, 3, 4, 5, 6, 21, 22, 23, 24, 25, 26, 17});
    deck.Tail(0, 9);
    deck.Tail(1, 37);
    deck.Tail(2, 27);
    Host h;
    ASSERT_EQ(h.Start(deck.Total()), 1);
    auto& t = *h.t;
    const int x = h.Find(r.b, 15);
    h.Throw(r.b, x);
    EXPECT_EQ(t.m_dwPGCHFlags[r.n2], static_cast<std::uint32_t>(CLAIM_PENG | CLAIM_GANG));
    const auto gang =
        Claim(r.n2, r.b, x, h.Find(r.n2, 15), h.Find(r.n2, 15, 1), h.Find(r.n2, 15, 2), 1);
    ASSERT_TRUE(t.IsValidGangClaim(gang.data()));
    ASSERT_TRUE(t.IsValidMingGang(gang.data()));
    EXPECT_FALSE(t.GangMustWait(gang.data()));
    t.DoMingGang(gang.data());
    EXPECT_EQ(t.GetCurrentChair(), r.n2);
    EXPECT_EQ(t.m_dwStatus & 0x5C0, 0x180u);
    EXPECT_EQ(t.m_nGangFrom[r.b][r.n2], 1);

    int offered[2];
    t.GetTailChoiceTiles(offered);
    ASSERT_EQ(GetTileShape(offered[0], kGameFlags), 9);
    ASSERT_EQ(GetTileShape(offered[1], kGameFlags), 37);
    EXPECT_EQ(t.TakeTailCard(r.n1, offered[1]), -1);       // not the ganger
    EXPECT_EQ(t.TakeTailCard(r.n2, h.Find(r.n2, 3)), -1);  // not an offered tile
    // The ganger picks the second tile.
    const int start = t.m_nDealStart;
    EXPECT_EQ(t.TakeTailCard(r.n2, offered[1]), offered[1]);
    EXPECT_EQ(t.TakeTailCard(r.n2, offered[0]), -1);  // one tile per gang
    EXPECT_EQ(t.GetCardOwner(offered[1]), r.n2);
    EXPECT_EQ(t.m_nTailTaken, 1);
    EXPECT_EQ(t.HasCards(r.n2), 11);
    EXPECT_EQ(t.m_dwStatus & 0x180, 0x100u);
    // The first place of the tail is empty now; the other tile still lies on the next one.
    EXPECT_NE(t.m_Cards[static_cast<std::size_t>((start + 134) % 136)].status, CARD_IN_DECK);
    EXPECT_EQ(t.m_Cards[static_cast<std::size_t>((start + 135) % 136)].id, offered[0]);
    int now[2];
    t.GetTailChoiceTiles(now);
    EXPECT_EQ(now[0], offered[0]);
    EXPECT_EQ(GetTileShape(now[1], kGameFlags), 27);
    // The game record shows the meld and the new tail tiles.
    auto record = std::make_unique<GameRecord>();
    std::vector<std::uint8_t> bytes(kGameRecordSize);
    ASSERT_EQ(t.FillGameRecord(bytes.data(), static_cast<int>(bytes.size()), r.n2, 0), 1);
    std::string error;
    ASSERT_TRUE(DecodeGameRecord(bytes.data(), bytes.size(), *record, &error)) << error;
    EXPECT_EQ(record->melds.mingGangCount[r.n2], 1);
    EXPECT_EQ(record->melds.mingGang[r.n2][0].ids[3], x);
    EXPECT_EQ(record->melds.mingGang[r.n2][0].source, r.b);
    EXPECT_EQ(record->header.tailTaken, 1);
    EXPECT_EQ(record->tailTiles[0], offered[0]);
    EXPECT_EQ(record->handCount[r.n2], 11);
    // It throws, and the game goes on.
    EXPECT_EQ(h.Throw(r.n2, offered[1]), 1);
    EXPECT_EQ(t.GetCurrentChair(), r.n3);
}

TEST(MJTable, ConcealedGangDoublesTheStakeAndWinsOnTheTailTile) {
    Layout layout;
    const Roles r(layout.banker);
    DeckBuilder deck(layout);
    deck.Hand(r.b, {29, 29, 29, 29, 1, 1, 1, 2, 3, 4, 5, 6, 7, 8});
    deck.Hand(r.n1, {11, 12, 13, 14, 15, 16, 17, 18, 19, 31, 32, 33, 34});
    deck.Hand(r.n2, {11, 12, 13, 14, 15, 16, 17, 18, 19, 35, 36, 37, 31});
    deck.Hand(r.n3, {21, 22, 23, 24, 25, 26, 27, 28, 32, 33, 34, 35, 36});
    deck.Tail(0, 8);
    Host h;
    ASSERT_EQ(h.Start(deck.Total()), 1);
    auto& t = *h.t;
    std::vector<std::uint8_t> bytes(kStartDataSize);
    t.FillStartData(bytes.data(), static_cast<int>(bytes.size()), r.b, 0);
    EXPECT_EQ(GetInt32(&bytes[60]), 0);  // the dealt hand does not win yet
    const auto gang = Claim(r.b, r.b, h.Find(r.b, 29, 3), h.Find(r.b, 29), h.Find(r.b, 29, 1),
                            h.Find(r.b, 29, 2));
    ASSERT_TRUE(t.IsValidAnGang(gang.data()));
    // The same tile named twice is no gang.
    EXPECT_FALSE(t.IsValidAnGang(
        Claim(r.b, r.b, h.Find(r.b, 29), h.Find(r.b, 29), h.Find(r.b, 29, 1), h.Find(r.b, 29, 2))
            .data()));
    t.DoAnGang(gang.data());
    EXPECT_EQ(t.m_nStakeFactor[r.b], 2);
    int offered[2];
    t.GetTailChoiceTiles(offered);
    ASSERT_EQ(t.TakeTailCard(r.b, offered[0]), offered[0]);
    auto hu = HuRequest(r.b, r.b, offered[0], HU_SELF_DRAWN);
    ASSERT_TRUE(t.IsValidHu(hu.data()));
    ASSERT_EQ(t.OnHu(hu.data()), 1);
    const End end(h.End());
    EXPECT_EQ(end.record.endFlags, END_SELF_DRAWN);
    EXPECT_EQ(end.record.huFromChair, -1);
    const ChairResult& w = end.results[r.b];
    EXPECT_EQ(w.items[0], 1);
    EXPECT_EQ(w.items[12], 3);  // won on the tile after the gang
    EXPECT_EQ(w.items[17], 1);  // the banker
    EXPECT_EQ(w.items[18], 0);
    EXPECT_EQ(w.fanTotal, 4);
    EXPECT_EQ(w.anGangsTwice, 2);
    EXPECT_EQ(w.stakeFactor, 2);
    // Each other chair pays 2 x 1 x 2^4 = 32 and 2 for the concealed gang; the banker gets 8 for
    // the gang less its own 2.
    EXPECT_EQ(end.Total(r.b), 3 * 32 + 6);
    for (int c : {r.n1, r.n2, r.n3})
        EXPECT_EQ(end.Total(c), -34);
    EXPECT_EQ(end.record.nextBanker, r.b);
    EXPECT_EQ(end.record.bankerCompare, 1);
    EXPECT_EQ(end.record.anGangCount[r.b], 1);
}

TEST(MJTable, TheNextHandKeepsTheBankerAndTheHistory) {
    Layout layout;
    const Roles r(layout.banker);
    DeckBuilder deck(layout);
    deck.Hand(r.b, {29, 29, 29, 29, 1, 1, 1, 2, 3, 4, 5, 6, 7, 8});
    deck.Tail(0, 8);
    Host h;
    ASSERT_EQ(h.Start(deck.Total()), 1);
    auto& t = *h.t;
    const auto gang = Claim(r.b, r.b, h.Find(r.b, 29, 3), h.Find(r.b, 29), h.Find(r.b, 29, 1),
                            h.Find(r.b, 29, 2));
    t.DoAnGang(gang.data());
    int offered[2];
    t.GetTailChoiceTiles(offered);
    t.TakeTailCard(r.b, offered[0]);
    auto hu = HuRequest(r.b, r.b, offered[0], HU_SELF_DRAWN);
    ASSERT_EQ(t.OnHu(hu.data()), 1);
    auto record = h.End();
    const int won = GetInt32(&record[end_offset::kTotalScoreChange + 4 * r.b]);
    EXPECT_EQ(t.m_nScoreHistory[r.b][0], won);
    EXPECT_EQ(t.m_nScoreTotal[r.b], won);
    t.OnHandEnd(record.data(), static_cast<int>(record.size()));
    EXPECT_EQ(t.m_nBanker, r.b);
    EXPECT_EQ(t.m_nBankerRun, 2);
    EXPECT_EQ(t.m_dwStatus, 0u);
    EXPECT_EQ(t.m_pPlayers[r.b]->m_nScore, 1000 + won);
    ASSERT_EQ(h.Start(), 1);
    EXPECT_EQ(t.m_nGameCount, 2);
    EXPECT_EQ(t.m_nBanker, r.b);
    EXPECT_EQ(t.m_nStakeFactor[r.b], 1);
    std::vector<std::uint8_t> bytes(kGameRecordSize);
    ASSERT_EQ(t.FillGameRecord(bytes.data(), static_cast<int>(bytes.size()), r.n1, 1), 1);
    auto g = std::make_unique<GameRecord>();
    std::string error;
    ASSERT_TRUE(DecodeGameRecord(bytes.data(), bytes.size(), *g, &error)) << error;
    EXPECT_EQ(g->header.bankerRun, 2);
    EXPECT_EQ(g->header.handNumber, 2);
    EXPECT_EQ(g->scoreHistory[r.b][0], won);
    EXPECT_EQ(g->handIds[0], -1);  // hidden from the addressee
    EXPECT_EQ(g->handCount[r.n1], 13);
}

TEST(MJTable, SelfDrawnAndDiscardWinsOfAPlainHand) {
    Layout layout;
    const Roles r(layout.banker);
    for (const bool selfDrawn : {true, false}) {
        SCOPED_TRACE(selfDrawn ? "self-drawn" : "discard");
        DeckBuilder deck(layout);
        // The banker throws the tile the next chair waits for, or a tile nobody wants.
        deck.Hand(r.b, {selfDrawn ? 37 : 13, 7, 8, 9, 17, 18, 19, 27, 28, 29, 32, 33, 34, 35});
        deck.Hand(r.n1, {1, 2, 3, 4, 5, 6, 21, 22, 23, 31, 31, 11, 12});  // waits on 13
        deck.Hand(r.n2, {7, 8, 9, 17, 18, 19, 27, 28, 29, 32, 33, 34, 36});
        deck.Hand(r.n3, {7, 8, 9, 14, 15, 16, 24, 25, 26, 32, 33, 34, 35});
        deck.Head(0, 13);
        Host h;
        ASSERT_EQ(h.Start(deck.Total()), 1);
        auto& t = *h.t;
        const int thrown = t.m_Cards[static_cast<std::size_t>(layout.hand[r.b][0])].id;
        ASSERT_EQ(h.Throw(r.b, thrown), 1);
        if (selfDrawn) {
            EXPECT_EQ(t.m_dwPGCHFlags[r.n1], 0u);
            EXPECT_TRUE(t.AreClaimsSettled(r.n1));
            const int tile = h.Catch(r.n1);
            ASSERT_EQ(GetTileShape(tile, kGameFlags), 13);
            auto hu = HuRequest(r.n1, r.n1, tile, HU_SELF_DRAWN);
            ASSERT_TRUE(t.IsValidHu(hu.data()));
            ASSERT_EQ(t.OnHu(hu.data()), 1);
        } else {
            EXPECT_EQ(t.m_dwPGCHFlags[r.n1] & CLAIM_HU, static_cast<std::uint32_t>(CLAIM_HU));
            auto hu = HuRequest(r.n1, r.b, thrown, HU_ON_DISCARD);
            ASSERT_TRUE(t.IsValidHu(hu.data()));
            ASSERT_EQ(t.OnHu(hu.data()), 1);
        }
        const End end(h.End());
        const ChairResult& w = end.results[r.n1];
        EXPECT_EQ(w.items[0], 1);
        EXPECT_EQ(w.items[18], selfDrawn ? 1 : 0);
        EXPECT_EQ(w.fanTotal, selfDrawn ? 1 : 0);
        if (selfDrawn) {
            // 2^1 from everyone, the banker twice that.
            EXPECT_EQ(end.Total(r.b), -4);
            EXPECT_EQ(end.Total(r.n2), -2);
            EXPECT_EQ(end.Total(r.n3), -2);
            EXPECT_EQ(end.Total(r.n1), 8);
        } else {
            // 2^0; the banker threw: 2 as the banker and 2 as the thrower.
            EXPECT_EQ(end.Total(r.b), -4);
            EXPECT_EQ(end.Total(r.n2), -1);
            EXPECT_EQ(end.Total(r.n1), 6);
        }
        // Fan names joined by '|' in item order.
        std::string names;
        for (int i = 0; i < 31; ++i)
            names += std::string(kFanNames[i]) + "|";
        EXPECT_EQ(FanNamesText(end.record), names);
        EXPECT_EQ(FanNamesText(end.record).substr(0, 5), "平胡|");
    }
}

TEST(MJTable, FollowTheBankerAndADrawnHand) {
    Layout layout;
    const Roles r(layout.banker);
    DeckBuilder deck(layout);
    deck.Hand(r.b, {37, 1, 4, 7, 12, 15, 18, 23, 26, 29, 31, 32, 33, 34});
    deck.Hand(r.n1, {37, 1, 4, 7, 12, 15, 18, 23, 26, 29, 31, 32, 33});
    deck.Hand(r.n2, {37, 1, 4, 7, 12, 15, 18, 23, 26, 29, 31, 32, 33});
    deck.Hand(r.n3, {37, 2, 5, 8, 13, 16, 19, 24, 27, 21, 34, 34, 35});
    Host h;
    ASSERT_EQ(h.Start(deck.Total()), 1);
    auto& t = *h.t;
    // Every chair's first throw is the white dragon.
    int chair = r.b;
    for (int k = 0; k < 4; ++k) {
        if (k > 0) {
            ASSERT_GE(h.Catch(chair), 0);
        }
        const auto req = ThrowRequest(chair, h.Find(chair, 37));
        EXPECT_EQ(t.CheckTangziHu(req.data()), 0);
        ASSERT_EQ(h.Throw(chair, h.Find(chair, 37)), 1) << k;
        chair = t.GetCurrentChair();
    }
    EXPECT_EQ(t.m_nPreScore[r.b], -6);
    EXPECT_EQ(t.m_nPreScore[r.n2], 2);
    EXPECT_TRUE(t.m_bFirstTurns);
    // Play on, each chair throwing what it catches (nobody claims), until the wall is
    // exhausted.
    int throws = 4;
    while (true) {
        const int tile = h.Catch(chair);
        if (tile < 0) break;
        ASSERT_EQ(t.ThrowTile(chair, tile), 1);
        chair = t.GetCurrentChair();
        ++throws;
    }
    EXPECT_EQ(t.m_nHeadTaken + t.m_nTailTaken, 116);  // no gang: 20 tiles stay in the wall
    EXPECT_EQ(throws, 1 + 116 - 53);
    EXPECT_GE(t.CatchFromTail(chair), 0);  // tiles for gangs are still there
    const End end(h.End(true));
    EXPECT_EQ(end.record.endFlags, END_DRAW);
    EXPECT_EQ(end.record.winChair, -1);
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(end.record.won[c], 0);
    EXPECT_EQ(end.record.nextBanker, r.b);  // after a draw the banker stays
    EXPECT_EQ(end.record.bankerCompare, 1);
    EXPECT_EQ(end.results[r.b].preScore, -6);
    // The follow-the-banker payments are settled, with 4 for every shape a chair threw all four
    // tiles of.
    int fours = 0;
    for (int c = 0; c < 4; ++c)
        fours += end.results[c].fourOutCount;
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(end.Total(c), t.m_nPreScore[c] + 4 * end.results[c].fourOutCount - fours) << c;
    }
}
