// Whole hands at a table of scripted clients, on laid-out decks: a win on the own catch, the
// claim races (peng beats chi, hu beats peng), a held peng completed by its repeat, a gang with
// the choice of a tail tile, the discard-pile win prompt and a drawn hand; with the replies'
// words and what each other client is pushed.
#include <gtest/gtest.h>

#include "MahjongTestSupport.h"

using namespace mjtest;
using namespace mjwire;

TEST(MahjongHands, TheFirstChairWinsOnItsOwnCatch) {
    Deal d;
    const auto& r = d.r;
    LayOutUnclaimedThrow(d);
    auto h = Play(d);
    // Each client's start data shows its own hand only.
    for (int c = 0; c < 4; ++c) {
        const auto start = h->out.Of(GN_GAME_START, h->User(c));
        ASSERT_EQ(start.size(), 1u);
        rules::StartData data;
        std::string error;
        ASSERT_TRUE(
            rules::DecodeStartData(start[0].body.data(), start[0].body.size(), data, &error));
        EXPECT_EQ(data.handIds[0], h->Hand(c)[0]);
        EXPECT_EQ(data.header.turnSeconds, 20);
        EXPECT_EQ(data.header.claimSeconds, 10);
        EXPECT_EQ(data.header.startCount, 4);  // the quick-claim flag
        EXPECT_EQ(data.header.chiAllowed, 1);
    }

    const int white = h->Find(r.b, 37);
    ASSERT_EQ(h->Client(r.b).Throw(white).result, GRC_OK);
    EXPECT_EQ(h->out.Count(GN_TILE_THROWN, h->User(r.b)), 0);  // the thrower applied it
    const auto thrown = Read<TileThrownNotice>(h->out.Of(GN_TILE_THROWN, h->User(r.n1))[0].body);
    EXPECT_EQ(thrown.chair, r.b);
    EXPECT_EQ(thrown.tile, white);
    for (int bits : thrown.claimBits)
        EXPECT_EQ(bits, 0);
    // Nobody may claim: the next chair catches at once.
    const GameReply caught = h->Client(r.n1).Catch();
    ASSERT_EQ(caught.result, GRC_OK);
    const auto reply = Read<CatchReply>(caught.body);
    EXPECT_EQ(ShapeOf(reply.tile), 21);
    EXPECT_EQ(reply.claimBits & rules::CLAIM_HU, rules::CLAIM_HU);
    EXPECT_EQ(h->out.Count(GN_TILE_CAUGHT, h->User(r.n1)), 0);
    for (int c : {r.b, r.n2, r.n3}) {
        const auto n = Read<TileCaughtNotice>(h->out.Of(GN_TILE_CAUGHT, h->User(c))[0].body);
        EXPECT_EQ(n.chair, r.n1);
        EXPECT_EQ(n.tile, -1);  // the face stays the catcher's
        EXPECT_EQ(n.wallIndex, reply.wallIndex);
    }
    ASSERT_EQ(h->Client(r.n1).Hu(r.n1, reply.tile, kHuSelfDrawn).result, GRC_OK);
    for (int c = 0; c < 4; ++c) {
        const auto end = Result(*h, h->User(c));
        EXPECT_EQ(end.winChair, r.n1);
        EXPECT_EQ(end.endFlags & rules::END_SELF_DRAWN, rules::END_SELF_DRAWN);
        EXPECT_GT(end.totalScoreChange[r.n1], 0);
    }
    EXPECT_FALSE(h->table->IsHandRunning());
}

TEST(MahjongHands, PengBeatsChi) {
    Deal d;
    const auto& r = d.r;
    LayOutPengOverChi(d);
    auto h = Play(d);
    const int x = h->Find(r.b, 15);
    ASSERT_EQ(h->Client(r.b).Throw(x).result, GRC_OK);
    const int a = h->Find(r.n1, 13), b = h->Find(r.n1, 14);
    EXPECT_EQ(h->Client(r.n1).Claim(GR_CHI, r.b, x, a, b).result, GRC_OK);
    EXPECT_EQ(h->out.Count(GN_CHI_CLAIMED, h->User(r.n2)), 1);
    EXPECT_EQ(h->Client(r.n1).Claim(GR_DO_CHI, r.b, x, a, b).result, GRC_PENDING);
    const int p = h->Find(r.n2, 15), q = h->Find(r.n2, 15, 1);
    EXPECT_EQ(h->Client(r.n2).Claim(GR_PENG, r.b, x, p, q).result, GRC_OK);
    EXPECT_EQ(h->Client(r.n2).Claim(GR_DO_PENG, r.b, x, p, q).result, GRC_OK);
    EXPECT_EQ(h->out.Count(GN_PENG_DONE, h->User(r.n2)), 0);
    for (int c : {r.b, r.n1, r.n3}) {
        const auto done = Read<ClaimBody>(h->out.Of(GN_PENG_DONE, h->User(c))[0].body);
        EXPECT_EQ(done.header.chair, r.n2);
        EXPECT_EQ(done.chair, r.b);
        EXPECT_EQ(done.tile, x);
    }
    // The held chi is void; its repeat at the time-out is refused.
    EXPECT_EQ(h->Client(r.n1).Claim(GR_DO_CHI, r.b, x, a, b).result, GRC_REQUEST_FAILED);
    EXPECT_EQ(h->Logic().m_PengUnits[r.n2].size(), 1u);
    EXPECT_EQ(h->Logic().m_ChiUnits[r.n1].size(), 0u);
    EXPECT_EQ(h->Logic().GetCurrentChair(), r.n2);
    EXPECT_EQ(h->Client(r.n2).Throw(h->Find(r.n2, 11)).result, GRC_OK);
}

namespace {

// The banker throws a 1 of dots on which the second chair may peng and the third may win.
void LayOutHuOverPeng(Deal& d) {
    const auto& r = d.r;
    d.deck.Hand(r.b, {21, 31, 32, 33, 34, 35, 36, 37, 12, 13, 14, 22, 23, 24});
    d.deck.Hand(r.n1, {15, 16, 17, 25, 26, 27, 18, 19, 28, 29, 36, 36, 37});
    d.deck.Hand(r.n2, {21, 21, 2, 5, 8, 12, 15, 18, 24, 27, 31, 34, 35});
    d.deck.Hand(r.n3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 11, 11, 21});  // waits on 21
}

}  // namespace

TEST(MahjongHands, HuBeatsPeng) {
    Deal d;
    LayOutHuOverPeng(d);
    const auto& r = d.r;
    auto h = Play(d);
    const int x = h->Find(r.b, 21);
    ASSERT_EQ(h->Client(r.b).Throw(x).result, GRC_OK);
    const auto thrown = Read<TileThrownNotice>(h->out.Of(GN_TILE_THROWN, h->User(r.n3))[0].body);
    EXPECT_EQ(thrown.claimBits[r.n2] & (rules::CLAIM_PENG | rules::CLAIM_PASS),
              rules::CLAIM_PENG | rules::CLAIM_PASS);
    EXPECT_EQ(thrown.claimBits[r.n3] & rules::CLAIM_HU, rules::CLAIM_HU);
    const int p = h->Find(r.n2, 21), q = h->Find(r.n2, 21, 1);
    EXPECT_EQ(h->Client(r.n2).Claim(GR_DO_PENG, r.b, x, p, q).result, GRC_PENDING);
    EXPECT_EQ(h->Client(r.n3).Hu(r.b, x, kHuOnDiscard).result, GRC_OK);
    const auto end = Result(*h, h->User(r.n2));
    EXPECT_EQ(end.winChair, r.n3);
    EXPECT_EQ(end.huFromChair, r.b);
    EXPECT_EQ(end.endFlags & rules::END_DISCARD_WIN, rules::END_DISCARD_WIN);
    EXPECT_EQ(h->Client(r.n2).Claim(GR_DO_PENG, r.b, x, p, q).result, GRC_REQUEST_FAILED);
}

namespace {

// The second chair's peng of the banker's 1 of dots, held while the third chair may win on it.
struct HeldPeng {
    Deal d;
    std::unique_ptr<CTableHarness> h;
    int x = -1, p = -1, q = -1;
    HeldPeng() {
        LayOutHuOverPeng(d);
        h = Play(d);
        x = h->Find(d.r.b, 21);
        EXPECT_EQ(h->Client(d.r.b).Throw(x).result, GRC_OK);
        p = h->Find(d.r.n2, 21);
        q = h->Find(d.r.n2, 21, 1);
        EXPECT_EQ(Peng().result, GRC_PENDING);
    }
    GameReply Peng() { return h->Client(d.r.n2).Claim(GR_DO_PENG, d.r.b, x, p, q); }
};

}  // namespace

TEST(MahjongHands, AHeldPengCompletesThroughItsRepeat) {
    HeldPeng held;
    auto& h = held.h;
    const auto& r = held.d.r;
    // Asked again before anyone answered: still held.
    h->Advance(2000);
    EXPECT_EQ(held.Peng().result, GRC_PENDING);
    EXPECT_EQ(h->out.Count(GN_CLOCK_EXPIRED), 0);
    // The chair that may win lets the tile go: the peng's client hears that its clock ran out,
    // and repeats the peng, which now goes ahead.
    EXPECT_EQ(h->Client(r.n3).Pass(r.b, held.x).result, GRC_OK);
    ASSERT_EQ(h->out.Count(GN_CLOCK_EXPIRED), 1);
    EXPECT_EQ(h->out.Of(GN_CLOCK_EXPIRED)[0].userId, h->User(r.n2));
    EXPECT_EQ(held.Peng().result, GRC_OK);
    EXPECT_EQ(h->out.Count(GN_PENG_DONE, h->User(r.n3)), 1);
    EXPECT_EQ(h->out.Count(GN_PENG_DONE, h->User(r.n2)), 0);
}

TEST(MahjongHands, AHeldPengCompletesThroughItsRepeatAtTheTimeOut) {
    HeldPeng held;
    auto& h = held.h;
    const auto& r = held.d.r;
    // The chair that may win says nothing; the next chair may not catch past the held peng.
    h->Advance(10000);
    EXPECT_EQ(h->Client(r.n1).Catch().result, GRC_REQUEST_FAILED);
    EXPECT_EQ(held.Peng().result, GRC_OK);
    EXPECT_EQ(h->Logic().m_PengUnits[r.n2].size(), 1u);
    EXPECT_EQ(h->out.Count(GN_CLOCK_EXPIRED), 0);
}

TEST(MahjongHands, TheServerCompletesAHeldPengWhoseClientIsSilent) {
    HeldPeng held;
    auto& h = held.h;
    const auto& r = held.d.r;
    h->Advance(11900);  // the claim time and less than the server's grace
    EXPECT_EQ(h->Logic().m_PengUnits[r.n2].size(), 0u);
    h->Advance(200);
    EXPECT_EQ(h->Logic().m_PengUnits[r.n2].size(), 1u);
    // Done by the server: the claimant's client hears of it too.
    EXPECT_EQ(h->out.Count(GN_PENG_DONE, h->User(r.n2)), 1);
    EXPECT_TRUE(h->out.Logged("the server completes the GR_DO_PENG of chair"));
}

TEST(MahjongHands, AGangTakesOneOfTheTwoTailTiles) {
    Deal d;
    const auto& r = d.r;
    d.deck.Hand(r.b, {16, 31, 32, 33, 34, 35, 36, 37, 1, 2, 3, 21, 22, 23});
    d.deck.Hand(r.n1, {4, 5, 6, 24, 25, 26, 7, 8, 9, 27, 28, 36, 36});
    d.deck.Hand(r.n2, {16, 16, 16, 11, 12, 13, 17, 18, 19, 29, 29, 31, 32});
    d.deck.Hand(r.n3, {1, 4, 7, 21, 24, 27, 2, 5, 8, 22, 25, 28, 37});
    d.deck.Tail(0, 14);
    d.deck.Tail(1, 15);
    auto h = Play(d);
    const int x = h->Find(r.b, 16);
    ASSERT_EQ(h->Client(r.b).Throw(x).result, GRC_OK);
    const int g1 = h->Find(r.n2, 16), g2 = h->Find(r.n2, 16, 1), g3 = h->Find(r.n2, 16, 2);
    const GameReply claim = h->Client(r.n2).Claim(GR_GANG, r.b, x, g1, g2, g3, kGangKindDiscard);
    ASSERT_EQ(claim.result, GRC_OK);
    const auto gangReply = Read<GangReply>(claim.body);
    EXPECT_EQ(gangReply.claim.tile, x);
    EXPECT_EQ(gangReply.robbers, 0);
    const auto claimed = Read<GangClaimedNotice>(h->out.Of(GN_GANG_CLAIMED, h->User(r.n1))[0].body);
    EXPECT_EQ(claimed.chair, r.n2);
    EXPECT_EQ(claimed.source, r.b);
    EXPECT_EQ(claimed.code, kGangKindDiscard);

    const GameReply done = h->Client(r.n2).Claim(GR_DO_GANG, r.b, x, g1, g2, g3);
    ASSERT_EQ(done.result, GRC_OK);
    const auto doneReply = Read<DoGangReply>(done.body);
    EXPECT_EQ(doneReply.tile, -1);  // no replacement tile: the ganger chooses from the tail
    EXPECT_EQ(ShapeOf(doneReply.offered[0]), 14);
    EXPECT_EQ(ShapeOf(doneReply.offered[1]), 15);
    for (int c : {r.b, r.n1, r.n3}) {
        const auto n = Read<ClaimBody>(h->out.Of(GN_GANG_DONE, h->User(c))[0].body);
        EXPECT_EQ(n.header.chair, r.n2);
        EXPECT_EQ(n.wallIndex, -1);
    }
    // The ganger may not throw before it has chosen; a tile that is not offered is refused.
    EXPECT_EQ(h->Client(r.n2).Throw(h->Find(r.n2, 11)).result, GRC_THROW_REFUSED);
    EXPECT_EQ(h->Client(r.n2).GangTake(h->Find(r.n2, 11)).result, GRC_REQUEST_FAILED);

    const GameReply taken = h->Client(r.n2).GangTake(doneReply.offered[1]);
    ASSERT_EQ(taken.result, GRC_OK);
    const auto takeReply = Read<GangTakeReply>(taken.body);
    EXPECT_EQ(takeReply.header.chair, r.n2);
    EXPECT_EQ(takeReply.tile, doneReply.offered[1]);
    EXPECT_EQ(takeReply.tailTaken, 1);
    EXPECT_EQ(takeReply.offered[0], doneReply.offered[0]);  // the other tile stays offered
    EXPECT_NE(takeReply.offered[1], -1);
    EXPECT_EQ(h->out.Count(GR_GANG_TAKE_TILE, h->User(r.n2)), 0);
    for (int c : {r.b, r.n1, r.n3}) {
        const auto pushed = Read<GangTakeReply>(h->out.Of(GR_GANG_TAKE_TILE, h->User(c))[0].body);
        EXPECT_EQ(pushed.tile, takeReply.tile);  // the tail tiles lie face up
        EXPECT_EQ(pushed.claimBits, 0);
        EXPECT_EQ(pushed.offered[1], takeReply.offered[1]);
    }
    EXPECT_EQ(h->Client(r.n2).Throw(takeReply.tile).result, GRC_OK);
}

TEST(MahjongHands, TheDiscardPileWinIsOfferedAndDeclared) {
    Deal d;
    const auto& r = d.r;
    d.deck.Hand(r.b, {31, 31, 32, 32, 33, 33, 34, 34, 35, 35, 1, 2, 3, 4});
    d.deck.Hand(r.n1, {11, 12, 13, 14, 15, 16, 17, 18, 19, 21, 22, 23, 24});
    d.deck.Hand(r.n2, {11, 12, 13, 14, 15, 16, 17, 18, 19, 21, 22, 23, 24});
    d.deck.Hand(r.n3, {5, 6, 7, 8, 9, 25, 26, 27, 28, 29, 5, 6, 7});
    auto h = Play(d);
    auto& t = h->Logic();
    const int honours[10] = {31, 31, 32, 32, 33, 33, 34, 34, 35, 35};
    for (int k = 0; k < 10; ++k) {
        // The banker's turn to throw.
        for (int guard = 0;
             guard < 20 && !(t.GetCurrentChair() == r.b && (t.m_dwStatus & rules::ST_MUST_ACT));
             ++guard) {
            h->PassiveMove();
        }
        ASSERT_EQ(t.GetCurrentChair(), r.b);
        const int tile = h->Find(r.b, honours[k]);
        if (k < 9) {
            ASSERT_EQ(h->Client(r.b).Throw(tile).result, GRC_OK) << k;
            continue;
        }
        // Nine honours thrown before it: this throw may declare the discard-pile win.
        const auto before = h->table->Snapshot();
        EXPECT_EQ(h->Client(r.b).Throw(tile).result, GRC_THROW_SPECIAL);
        EXPECT_EQ(h->table->Snapshot(), before);
        ASSERT_EQ(h->Client(r.b).Throw(tile, 3).result, GRC_OK);
    }
    const auto end = Result(*h, h->User(r.n1));
    EXPECT_EQ(end.winChair, r.b);
    EXPECT_EQ(end.endFlags & rules::END_SELF_DRAWN, rules::END_SELF_DRAWN);
}

TEST(MahjongHands, AHandWithoutAWinnerIsDrawn) {
    TableSetup setup;
    setup.options.seed = 99;
    CTableHarness h(setup);
    h.StartAll();
    h.PlayPassively();
    ASSERT_FALSE(h.table->IsHandRunning());
    const auto end = Result(h, h.User(0));
    EXPECT_EQ(end.endFlags & rules::END_DRAW, rules::END_DRAW);
    EXPECT_EQ(end.winChair, -1);
    EXPECT_TRUE(h.out.Logged("the wall is exhausted"));
    // The last catch found no tile.
    EXPECT_EQ(h.table->HandsPlayed(), 1);
}
