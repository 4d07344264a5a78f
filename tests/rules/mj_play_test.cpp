// Whole hands played through the table logic as a server would drive it: a win on the discard
// right after a gang, robbing an added gang, and seeded random play in which every tile stays
// accounted for and every settlement sums to zero.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <iterator>
#include <random>

#include "mj_test_host.h"
#include "rules/GameRecords.h"

using namespace rules;
using namespace rules_test;

namespace {

// The score is read straight from the record's bytes, four to a chair in chair order, so chair 2
// sits 8 bytes past the start of the field. The tests can check a settlement this way without
// relying on DecodeGameEnd.
int Total(const std::vector<std::uint8_t>& record, int chair) {
    return GetInt32(&record[end_offset::kTotalScoreChange + 4 * chair]);
}

}  // namespace

// The banker throws its 15, n2 gangs it with its three 15s, takes a tail tile and throws it, and
// n3 wins on that tile. Hands and tail are stacked, so no step depends on chance.
TEST(MJPlay, WinOnTheDiscardAfterAGang) {
    Layout layout;
    const Roles r(layout.banker);
    DeckBuilder deck(layout);
    deck.Hand(r.b, {15, 1, 4, 7, 22, 25, 28, 31, 32, 33, 34, 35, 36, 37});
    deck.Hand(r.n1, {2, 5, 8, 21, 24, 27, 31, 32, 33, 34, 35, 36, 11});
    deck.Hand(r.n2, {15, 15, 15, 3, 6, 9, 23, 26, 29, 31, 32, 33, 12});
    deck.Hand(r.n3, {1, 2, 3, 4, 5, 6, 21, 22, 23, 24, 25, 26, 17});  // waits on 17
    // The ganger is offered two tail tiles. Slot 1 holds the 17 that n3 waits on and slot 0 a 9,
    // so taking offered[1] below is what sets up the win.
    deck.Tail(0, 9);
    deck.Tail(1, 17);
    Host h;
    ASSERT_EQ(h.Start(deck.Total()), 1);
    auto& t = *h.t;
    const int x = h.Find(r.b, 15);
    h.Throw(r.b, x);
    // The three own tiles must be different ids, so Find is asked for the first, second and third
    // 15 of the hand in turn. The last argument is the gang kind: 1 here, for a gang on another
    // chair's throw, and 2 for the added gang in the next test.
    const auto gang =
        Claim(r.n2, r.b, x, h.Find(r.n2, 15), h.Find(r.n2, 15, 1), h.Find(r.n2, 15, 2), 1);
    ASSERT_TRUE(t.IsValidMingGang(gang.data()));
    t.DoMingGang(gang.data());
    int offered[2];
    t.GetTailChoiceTiles(offered);
    // The table answers the tile it handed over. The test stops here on a mismatch, because the
    // throw that follows needs this very tile in n2's hand.
    ASSERT_EQ(t.TakeTailCard(r.n2, offered[1]), offered[1]);
    ASSERT_EQ(h.Throw(r.n2, offered[1]), 1);
    EXPECT_EQ(t.m_bGangPao, 1);
    // The mask compares the win bit alone, so other options n3 may have on the tile do not matter.
    EXPECT_EQ(t.m_dwPGCHFlags[r.n3] & CLAIM_HU, static_cast<std::uint32_t>(CLAIM_HU));
    auto hu = HuRequest(r.n3, r.n2, offered[1], HU_ON_DISCARD);
    ASSERT_TRUE(t.IsValidHu(hu.data()));
    ASSERT_EQ(t.OnHu(hu.data()), 1);
    const auto record = h.End();
    GameEndRecord end;
    ChairResult results[4];
    std::string error;
    ASSERT_TRUE(DecodeGameEnd(record.data(), record.size(), end, results, &error)) << error;
    EXPECT_EQ(results[r.n3].items[13], 3);
    EXPECT_EQ(results[r.n3].fanTotal, 0);  // the item counts outside the exponent
    // The thrower pays 2^(0+3) x 2; the banker 2; the other 1; and the exposed gang brings its
    // maker 4 from the table, 1 from each chair.
    EXPECT_EQ(Total(record, r.n3), 16 + 2 + 1 - 1);
    // The ganger pays 16 as thrower and nets 3 from its gang, the 4 it receives less its own 1.
    // The four totals are 18, -13, -3 and -2, which sum to zero.
    EXPECT_EQ(Total(record, r.n2), -16 + 3);
    EXPECT_EQ(Total(record, r.b), -2 - 1);
    EXPECT_EQ(Total(record, r.n1), -1 - 1);
}

// n2 pengs the banker's 15, draws the fourth 15 a round later and adds it to the peng, and n3,
// waiting on 15, wins on the added tile. n3 must first pass on the banker's 15, or the hand would
// end before any gang.
TEST(MJPlay, RobbingAnAddedGang) {
    Layout layout;
    const Roles r(layout.banker);
    DeckBuilder deck(layout);
    deck.Hand(r.b, {15, 7, 8, 9, 17, 18, 19, 27, 28, 29, 32, 33, 34, 35});
    deck.Hand(r.n1, {2, 3, 7, 8, 9, 24, 25, 26, 32, 33, 34, 36, 37});
    deck.Hand(r.n2, {15, 15, 2, 5, 11, 11, 21, 24, 27, 31, 33, 35, 36});
    deck.Hand(r.n3, {13, 14, 1, 1, 1, 4, 5, 6, 21, 22, 23, 31, 31});  // waits on 12 or 15
    for (int k = 0; k < 3; ++k)
        deck.Head(k, 37);
    // The other chairs draw three 37s, which they throw back at once, before n2 draws the fourth
    // 15. The fourth 37 lies alone in n1's hand, so none of those throws can be claimed for a
    // peng.
    deck.Head(3, 15);
    Host h;
    ASSERT_EQ(h.Start(deck.Total()), 1);
    auto& t = *h.t;
    const int x = h.Find(r.b, 15);
    h.Throw(r.b, x);
    // Here the whole flag word is compared: winning is the one option n3 has on this tile.
    EXPECT_EQ(t.m_dwPGCHFlags[r.n3], static_cast<std::uint32_t>(CLAIM_HU));
    EXPECT_EQ(t.OnPass(r.n3), 0);  // it lets the win go; the peng then goes ahead
    const auto peng = Claim(r.n2, r.b, x, h.Find(r.n2, 15), h.Find(r.n2, 15, 1));
    ASSERT_TRUE(t.IsValidPeng(peng.data()));
    ASSERT_FALSE(t.PengMustWait(peng.data()));
    t.DoPeng(peng.data());
    h.Throw(r.n2, h.Find(r.n2, 2));
    for (int chair : {r.n3, r.b, r.n1}) {
        // A chair may draw only once the claims on the previous throw are settled, so this is
        // asked before each catch.
        ASSERT_TRUE(t.AreClaimsSettled(chair));
        const int tile = h.Catch(chair);
        ASSERT_EQ(GetTileShape(tile, kGameFlags), 37);
        ASSERT_EQ(h.Throw(chair, tile), 1);
    }
    const int fourth = h.Catch(r.n2);
    ASSERT_EQ(GetTileShape(fourth, kGameFlags), 15);
    // The added gang names the three tiles already lying in the peng, read from the meld itself,
    // and n2 stands as both claimant and source because it drew the fourth tile.
    const MeldUnit& unit = t.m_PengUnits[r.n2][0];
    const auto added = Claim(r.n2, r.n2, fourth, unit.ids[0], unit.ids[1], unit.ids[2], 2);
    ASSERT_TRUE(t.IsValidPengGang(added.data()));
    // Announcing opens the gang to robbery before it is carried out. DoPengGang is not reached in
    // this hand, as the robber's win comes first.
    t.AnnounceGang(added.data());
    int robbers[8];
    ASSERT_EQ(t.CollectHuClaims(added.data(), robbers), 1);
    // CollectHuClaims answers the number of robbers and fills eight ints; the claim flags of chair
    // c are at index 4 + c.
    EXPECT_EQ(robbers[4 + r.n3], CLAIM_HU);
    EXPECT_TRUE(t.PengGangMustWait(added.data()));
    // The last argument repeats the gang kind, 2, so the request names the added gang as the one
    // being robbed.
    auto rob = HuRequest(r.n3, r.n2, fourth, HU_ROB_GANG, 2);
    ASSERT_TRUE(t.IsValidHu(rob.data()));
    ASSERT_EQ(t.OnHu(rob.data()), 1);
    EXPECT_EQ(t.m_nHuFromChair, r.n2);
    const auto record = h.End();
    EXPECT_EQ(GetInt32(&record[0]), END_ROBBED_GANG);
    GameEndRecord end;
    ChairResult results[4];
    std::string error;
    ASSERT_TRUE(DecodeGameEnd(record.data(), record.size(), end, results, &error)) << error;
    EXPECT_EQ(results[r.n3].items[14], 3);
    // The ganger pays 2^(0+3) x 2; the banker 2; the other chair 1.
    EXPECT_EQ(Total(record, r.n3), 19);
    // The ganger loses exactly 16, so the robbed gang earns it nothing from the table. The totals
    // 19, -16, -2 and -1 again sum to zero.
    EXPECT_EQ(Total(record, r.n2), -16);
    EXPECT_EQ(Total(record, r.b), -2);
    EXPECT_EQ(Total(record, r.n1), -1);
}

namespace {

// Every tile of the deck lies in exactly one place, and every hand matches its counts.
void CheckTiles(CMJTableLogicEx& t) {
    int inHand[4] = {};
    int placed = 0;
    for (const auto& card : t.m_Cards) {
        switch (card.status) {
            case CARD_IN_DECK:
            case CARD_PLAYED:
            case MJ_PENG_OWN:
            case MJ_PENG_CLAIMED:
            case MJ_CHI_OWN:
            case MJ_CHI_CLAIMED:
            case MJ_GANG:
            case MJ_GANG_CLAIMED:
                ++placed;
                break;
            case CARD_IN_HAND:
                // The owner indexes inHand, so a card in a hand without an owner has to stop the
                // check here.
                ASSERT_GE(card.owner, 0);
                ++inHand[card.owner];
                ++placed;
                break;
            default:
                FAIL() << "card " << card.id << " has status " << card.status;
        }
    }
    // A failed ASSERT returns from this helper alone. The caller must look at HasFatalFailure
    // itself, or it would play on with a broken table.
    ASSERT_EQ(placed, 136);
    for (int c = 0; c < 4; ++c) {
        ASSERT_EQ(t.HasCards(c), inHand[c]) << "chair " << c;
        const int melds = static_cast<int>(t.m_PengUnits[c].size() + t.m_ChiUnits[c].size() +
                                           t.m_MingGangUnits[c].size() + t.m_AnGangUnits[c].size() +
                                           t.m_PengGangUnits[c].size());
        // A gang counts as three tiles although it holds four, since its fourth is made up by a
        // tail tile. With one gang a chair has 10 tiles in hand while waiting and 11 when it must
        // throw, giving 13 or 14.
        const int size = inHand[c] + 3 * melds;
        ASSERT_TRUE(size == 13 || size == 14) << "chair " << c << " holds " << size;
    }
}

// One hand played by random choices; answers the end record.
std::vector<std::uint8_t> PlayRandomHand(Host& h, std::mt19937& rng, int* winners) {
    auto& t = *h.t;
    auto chance = [&](int n) { return static_cast<int>(rng() % 100) < n; };
    int chair = t.GetCurrentChair();
    // A value of -1 means the chair has no freshly drawn tile, as at the start or after a peng or
    // chi. A self-drawn win is tried only when there is one.
    int caught = -1;
    *winners = 0;
    // After a gang the ganger takes one of the two offered tail tiles.
    auto takeTail = [&](int c) {
        int offered[2];
        t.GetTailChoiceTiles(offered);
        // The second offer can be missing, in which case the first is taken. If that is missing
        // too, the result is -1 and the callers end the hand as a draw.
        const int pick = offered[1] >= 0 && chance(50) ? offered[1] : offered[0];
        if (pick < 0) return -1;
        const int taken = t.TakeTailCard(c, pick);
        EXPECT_EQ(taken, pick);  // the chair gets the tile it chose, and must act
        EXPECT_EQ(t.m_dwStatus & ST_MUST_ACT, ST_MUST_ACT);
        return taken;
    };
    // Every pass that goes on to another has thrown a tile or laid down a gang, and there are 136
    // tiles, so 400 passes are more than a hand can use. Reaching the limit means play is stuck.
    for (int step = 0; step < 400; ++step) {
        CheckTiles(t);
        // The empty record tells the calling test that the hand was broken off.
        if (::testing::Test::HasFatalFailure()) return {};
        // The current chair must act: win, gang, or throw.
        if (caught >= 0 && t.IsValidSelfDrawnHu(chair, chair, caught) && chance(80)) {
            auto hu = HuRequest(chair, chair, caught, HU_SELF_DRAWN);
            EXPECT_TRUE(t.IsValidHu(hu.data()));
            *winners = t.OnHu(hu.data());
            EXPECT_EQ(*winners, 1);
            return h.End();
        }
        int quad = 0;
        FindQuadShape(t.m_nHandCounts[chair], -1, -1, kGameFlags, &quad);
        // A quad is sometimes kept in the hand, so play also covers hands that hold four of a
        // shape without a gang.
        if (quad > 0 && chance(70)) {
            std::vector<int> ids;
            for (int id : h.HandIds(chair)) {
                if (GetTileShape(id, kGameFlags) == quad) ids.push_back(id);
            }
            // quad was found in the counts, so the hand must yield four ids of that shape. One is
            // sent as the gang's tile and the other three as the chair's own.
            const auto gang = Claim(chair, chair, ids[3], ids[0], ids[1], ids[2]);
            if (t.IsValidAnGang(gang.data())) {
                t.DoAnGang(gang.data());
                caught = takeTail(chair);
                if (caught < 0) return h.End(true);
                // The same chair acts again, now with the tail tile as its drawn tile. It may win
                // on it, gang once more or throw.
                continue;
            }
        }
        // Throw the tile that fits least: few of its shape and few neighbours in its suit.
        const auto hand = h.HandIds(chair);
        EXPECT_FALSE(hand.empty());
        const int* counts = t.m_nHandCounts[chair];
        int tile = -1, fit = 1 << 20;
        for (int id : hand) {
            const int s = GetTileShape(id, kGameFlags);
            int score = 3 * counts[s];
            if (s < 30) {
                for (int d : {-2, -1, 1, 2}) {
                    const int n = s + d;
                    if (n / 10 == s / 10 && n % 10 != 0)
                        score += (d == 1 || d == -1 ? 2 : 1) * counts[n];
                }
            }
            // The random part only breaks ties. Scores 3 and 4 become 12 to 15 and 16 to 19, so a
            // lower score still wins over a higher one.
            score = score * 4 + static_cast<int>(rng() % 4);
            if (score < fit) {
                fit = score;
                tile = id;
            }
        }
        const auto throwReq = ThrowRequest(chair, tile);
        // The throw is recorded and checked against the banker's while the tile is still in the
        // hand. ThrowTile comes last, and the other chairs' options are read after it.
        t.RecordThrow(chair, &throwReq[req::kThrowTiles], 1);
        t.CheckFollowBanker(chair, tile);
        EXPECT_EQ(t.ThrowTile(chair, tile), 1);
        const int thrower = chair;
        // Claims: every chair with options decides in a random order.
        struct Held {
            // The request is kept whole, so that the very same claim can be asked again once the
            // other chairs have decided.
            Request claim;
            int kind;
            std::uint32_t priority;
        };
        // Players answer in no fixed order, so a weak claim may arrive before a stronger one. The
        // shuffle makes the table's waiting rules face both cases.
        std::vector<int> order = {0, 1, 2, 3};
        std::shuffle(order.begin(), order.end(), rng);
        std::vector<Held> held;
        int taker = -1;
        for (int c : order) {
            const std::uint32_t opts = t.m_dwPGCHFlags[c];
            if (c == thrower || opts == 0 || taker >= 0) continue;
            // A win ends the hand at once, and claims held so far are dropped.
            if ((opts & CLAIM_HU) && chance(70)) {
                auto hu = HuRequest(c, thrower, tile, HU_ON_DISCARD);
                EXPECT_TRUE(t.IsValidHu(hu.data()));
                *winners = t.OnHu(hu.data());
                EXPECT_GE(*winners, 1);
                return h.End();
            }
            std::vector<int> same;
            for (int id : h.HandIds(c)) {
                if (IsSameShape(id, tile, kGameFlags)) same.push_back(id);
            }
            Request claim{};
            bool valid = false;
            int kind = 0;
            // A chair that lets the gang go may still peng the same tile, and after that chi it.
            // The gang flag implies three matching tiles in hand and the peng flag two, which is
            // why same is indexed without a size check.
            if ((opts & CLAIM_GANG) && chance(60)) {
                claim = Claim(c, thrower, tile, same[0], same[1], same[2], 1);
                valid = t.IsValidMingGang(claim.data());
                kind = CLAIM_GANG;
            } else if ((opts & CLAIM_PENG) && chance(60)) {
                claim = Claim(c, thrower, tile, same[0], same[1]);
                valid = t.IsValidPeng(claim.data());
                kind = CLAIM_PENG;
            } else if ((opts & CLAIM_CHI) && chance(60)) {
                auto ids = h.HandIds(c);
                // CanChi is given 32 slots, so the hand is padded with -1 for empty ones. It
                // writes the pairs of own tiles that complete a run, and the first pair is used.
                ids.resize(32, -1);
                int pairs[32];
                CanChi(ids.data(), 32, tile, -1, -1, kGameFlags, pairs);
                claim = Claim(c, thrower, tile, pairs[0], pairs[1]);
                valid = t.IsValidChi(claim.data());
                kind = CLAIM_CHI;
            }
            if (!valid) {
                // A chair that declines must say so, or the table would go on counting its options
                // as open and hold back the other claims.
                t.OnPass(c);
                continue;
            }
            const bool wait = kind == CLAIM_GANG   ? t.GangMustWait(claim.data())
                              : kind == CLAIM_PENG ? t.PengMustWait(claim.data())
                                                   : t.ChiMustWait(claim.data());
            const Held entry{claim, kind, t.GetClaimPriority(c, thrower, kind)};
            if (wait) {
                held.push_back(entry);
                continue;
            }
            // A claim that need not wait is final. It replaces the held ones, so that held[0] is
            // the claim carried out below, and the chairs still to come are skipped.
            taker = c;
            held = {entry};
        }
        if (taker < 0 && !held.empty()) {
            // Everyone has decided: the held claims are asked again, highest priority first; the
            // first no longer held goes ahead and the others are void.
            std::sort(held.begin(), held.end(),
                      [](const Held& a, const Held& b) { return a.priority > b.priority; });
            taker = held[0].claim[req::kChair];
        }
        if (taker >= 0) {
            const Held& h0 = held[0];
            const int* claim = h0.claim.data();
            if (h0.kind == CLAIM_GANG) {
                EXPECT_FALSE(t.GangMustWait(claim));
                t.DoMingGang(claim);
                // A gang leaves the chair one tile short, so the tail tile is taken before it acts
                // again. Without one to take, the hand is a draw.
                caught = takeTail(taker);
                chair = taker;
                if (caught < 0) return h.End(true);
            } else if (h0.kind == CLAIM_PENG) {
                EXPECT_FALSE(t.PengMustWait(claim));
                t.DoPeng(claim);
                // The claimed tile lies in the meld and nothing was drawn, so the chair throws
                // next without a test for a self-drawn win.
                caught = -1;
                chair = taker;
            } else {
                EXPECT_FALSE(t.ChiMustWait(claim));
                t.DoChi(claim);
                caught = -1;
                chair = taker;
            }
            EXPECT_EQ(t.GetCurrentChair(), chair);
            continue;
        }
        // Nobody took the tile, so the turn has passed to the next chair, which draws from the
        // head. A negative catch means the wall is used up and the hand is drawn.
        chair = t.GetCurrentChair();
        EXPECT_EQ(chair, h.Next(thrower));
        caught = h.Catch(chair);
        if (caught < 0) return h.End(true);
    }
    ADD_FAILURE() << "the hand did not end";
    return {};
}

}  // namespace

TEST(MJPlay, SeededRandomHands) {
    // The fixed seed makes every run choose the same way, so a failure can be repeated.
    std::mt19937 rng(20240613);
    int wins = 0, draws = 0;
    for (int table = 0; table < 16; ++table) {
        Host h(1700000000 + 1000 * table);
        auto& t = *h.t;
        // The four hands share one table, so the banker and the scores carry over from each hand
        // to the next.
        for (int hand = 0; hand < 4; ++hand) {
            ASSERT_EQ(h.Start(), 1);
            int winners = 0;
            auto record = PlayRandomHand(h, rng, &winners);
            ASSERT_FALSE(record.empty());
            GameEndRecord end;
            ChairResult results[4];
            std::string error;
            ASSERT_TRUE(DecodeGameEnd(record.data(), record.size(), end, results, &error)) << error;
            int sum = 0;
            for (int c = 0; c < 4; ++c)
                sum += end.totalScoreChange[c];
            EXPECT_EQ(sum, 0);
            if (winners > 0) {
                ++wins;
                EXPECT_EQ(end.winCount, 1);
                EXPECT_EQ(end.won[end.winChair], 1);
                EXPECT_GT(end.huResult[end.winChair], 0);
                EXPECT_GT(end.totalScoreChange[end.winChair], 0);
            } else {
                ++draws;
                EXPECT_EQ(end.endFlags & END_DRAW, END_DRAW);
            }
            // OnHandEnd may move the banker, so the old one is noted first.
            const int banker = t.m_nBanker;
            t.OnHandEnd(record.data(), static_cast<int>(record.size()));
            EXPECT_EQ(t.m_nBanker, end.nextBanker);
            // If a chair other than the banker wins, the banker must change, except after a
            // discard-pile hu, which shows as item 16. The results are looked at only when there
            // is a winner, as winChair is used as an index.
            EXPECT_TRUE(winners == 0 || end.winChair == banker || t.m_nBanker != banker ||
                        results[end.winChair].items[16] > 0);
        }
    }
    // Play that never reached one of the two endings would leave its checks unused. The sum of 64
    // is 16 tables of 4 hands.
    EXPECT_GT(wins, 0);
    EXPECT_GT(draws, 0);
    EXPECT_EQ(draws + wins, 64);
}

// Requests whose chair, source, tile, own tiles or kinds lie outside their ranges, sent in each
// state of a turn: every test and every operation refuses them, nothing indexes out of bounds
// (the sanitizers would stop the test), and the table's state stays exactly as it was.
TEST(MJPlay, RequestsOutOfRangeAreRefusedAndChangeNothing) {
    Host h;
    ASSERT_EQ(h.Start(), 1);
    auto& t = *h.t;
    std::mt19937 rng(77);
    const int wildChair[] = {INT_MIN, -1000000, -2, 4, 5, 8, 255, 100000, INT_MAX};
    // Own tiles below -1 count as holes like -1, so only ids above the deck are wild there.
    const int wildOwn[] = {136, 144, 151, 152, 167, 168, 200, 255, 256, 1000, 100000, INT_MAX};
    const int wildTile[] = {INT_MIN, -1000000, -200, -2,  -1,  136,  144,    151,
                            152,     167,      168,  200, 256, 1000, INT_MAX};
    auto pick = [&](const auto& values) { return values[rng() % std::size(values)]; };
    auto snapshot = [&] {
        // The table's own dump serves as the picture of its state, so two byte-equal dumps stand
        // for an unchanged table.
        std::vector<std::uint8_t> s(static_cast<std::size_t>(t.GetTableInfoSize()));
        t.FillTableInfo(s.data(), static_cast<int>(s.size()), 0, 0);
        return s;
    };
    // A request from a real chair on a real tile, with one field (or more) made wild.
    auto hostile = [&](int chair, int tile) {
        Request r = Claim(chair, (chair + 1) % 4, tile, h.Find(chair, 1), h.Find(chair, 2),
                          h.Find(chair, 3), 1 + static_cast<int>(rng() % 2));
        // At least one field is made wild, and one time in three another follows, so single and
        // combined errors both occur. The gang kind is spoiled separately and never counts as the
        // only error.
        do {
            switch (rng() % 4) {
                case 0:
                    r[req::kChair] = pick(wildChair);
                    break;
                case 1:
                    r[req::kSource] = pick(wildChair);
                    break;
                case 2:
                    r[req::kTile] = pick(wildTile);
                    break;
                default:
                    r[static_cast<std::size_t>(req::kOwn + rng() % 3)] = pick(wildOwn);
            }
        } while (rng() % 3 == 0);
        if (rng() % 4 == 0) r[req::kGangKind] = pick(wildChair);
        return r;
    };
    auto refuseAll = [&](const char* state, int chair, int tile) {
        SCOPED_TRACE(state);
        const auto before = snapshot();
        for (int i = 0; i < 400; ++i) {
            Request r = hostile(chair, tile);
            const int* w = r.data();
            EXPECT_EQ(t.IsValidPeng(w), 0);
            EXPECT_EQ(t.IsValidChi(w), 0);
            EXPECT_EQ(t.IsValidMingGang(w), 0);
            EXPECT_EQ(t.IsValidAnGang(w), 0);
            EXPECT_EQ(t.IsValidPengGang(w), 0);
            EXPECT_EQ(t.IsValidGangClaim(w), 0);
            // Each bad request is tried as all three kinds of win, so that none of them skips the
            // range checks.
            for (int kind : {HU_ON_DISCARD, HU_SELF_DRAWN, HU_ROB_GANG}) {
                Request hu = r;
                hu[req::kHuKind] = kind;
                hu[req::kRobKind] = 1 + static_cast<int>(rng() % 2);
                EXPECT_EQ(t.IsValidHu(hu.data()), 0);
            }
            const int badChair = pick(wildChair);
            const int badTile = pick(wildTile);
            Request flower = r;
            // A flower request carries its tile in the source field, so the bad tile goes there.
            flower[req::kSource] = badTile;
            EXPECT_EQ(t.IsValidFlower(flower.data()), 0);
            Request thrown = ThrowRequest(chair, tile);
            thrown[req::kChair] = badChair;
            EXPECT_EQ(t.CheckTangziHu(thrown.data()), 0);
            // Kind 3 declares a discard-pile hu, which would end the hand if it were accepted.
            EXPECT_EQ(t.RecordThrow(badChair, &thrown[req::kThrowTiles], 3), 0);
            const Request badThrow = ThrowRequest(chair, badTile);
            EXPECT_EQ(t.RecordThrow(chair, &badThrow[req::kThrowTiles], 1), 0);
            EXPECT_EQ(t.ThrowTile(chair, badTile), 0);
            EXPECT_EQ(t.ThrowTile(badChair, tile), 0);
            // Refusal has no single value: calls that answer a tile say -1 or another negative
            // number, where the yes-or-no tests say 0.
            EXPECT_EQ(t.TakeTailCard(chair, badTile), -1);
            EXPECT_EQ(t.TakeTailCard(badChair, tile), -1);
            EXPECT_EQ(t.CanHuWithLast(badChair, tile), 0);
            EXPECT_EQ(t.CanHuWithLast(chair, badTile), 0);
            EXPECT_EQ(t.CanGangOn(badChair, tile, 1 << (rng() % 3)), 0);
            EXPECT_EQ(t.OnPass(badChair), 0);
            EXPECT_EQ(t.CheckFollowBanker(badChair, tile), -1);
            EXPECT_LT(t.CatchFromHead(badChair), 0);
            int out[8] = {};
            EXPECT_EQ(t.CollectHuClaims(w, out), 0);
            // Records addressed to no chair (as for a looker) show no hand.
            std::vector<std::uint8_t> body(kGameRecordSize);
            ASSERT_EQ(t.FillStartData(body.data(), static_cast<int>(kStartDataSize), badChair, 0),
                      1);
            StartData start;
            std::string error;
            ASSERT_TRUE(DecodeStartData(body.data(), kStartDataSize, start, &error)) << error;
            EXPECT_EQ(std::count(start.handIds, start.handIds + kHandSlots, -1), kHandSlots);
            ASSERT_EQ(t.FillGameRecord(body.data(), static_cast<int>(body.size()), badChair, 0), 1);
            EXPECT_EQ(GetInt32(&body[4868]), -1);
            // One bad round is enough to show the fault; stopping keeps the log from filling with
            // up to 400 repeats.
            if (HasFailure()) break;
        }
        EXPECT_EQ(snapshot(), before);
    };

    // The banker must act on its fourteen tiles.
    const int banker = t.GetCurrentChair();
    const int own = h.HandIds(banker)[0];
    refuseAll("the banker on turn", banker, own);
    // A thrown tile open to claims.
    ASSERT_EQ(h.Throw(banker, own), 1);
    // Here the base request comes from the next chair on a tile that really was just thrown, so
    // the wild field alone has to cause the refusal.
    refuseAll("claims on a thrown tile", h.Next(banker), own);

    // A buffer shorter than the record is not written.
    std::vector<std::uint8_t> small(kStartDataSize - 1, 0xAB);
    const int n = static_cast<int>(small.size());
    EXPECT_EQ(t.FillStartData(small.data(), n, 0, 0), 0);
    EXPECT_EQ(t.FillGameRecord(small.data(), n, 0, 0), 0);
    EXPECT_EQ(t.FillEndRecord(small.data(), n, 0), 0);
    EXPECT_EQ(t.FillTableInfo(small.data(), n, 0, 0), 0);
    EXPECT_EQ(std::count(small.begin(), small.end(), 0xAB), n);
}
