// The clients' clock as the server keeps it: a late chair's move is made once, by its own
// client, by the client before it or by the server after its grace; a tile nobody may claim
// closes its window at once; the clock-expired notification once every claimant has answered;
// a silent table still moves before any clock has stood at 0 for 30 seconds; short times.
#include <gtest/gtest.h>

#include "MahjongTestSupport.h"

using namespace mjtest;
using namespace mjwire;

namespace {

enum class Who { Own, Before, Server };

const char* Name(Who who) {
    return who == Who::Own ? "own client" : who == Who::Before ? "client before" : "server";
}

}  // namespace

TEST(MahjongTiming, ALateThrowIsMadeOnceByWhoeverComesFirst) {
    for (Who who : {Who::Own, Who::Before, Who::Server}) {
        SCOPED_TRACE(Name(who));
        TableSetup setup;
        setup.options.seed = 7;
        CTableHarness h(setup);
        h.StartAll();
        h.PassiveMove();  // the banker throws
        h.PassiveMove();  // the next chair catches
        auto& t = h.Logic();
        const int late = t.GetCurrentChair();
        const int before = (late + 3) % 4;  // the client that plays for the chair before it
        const int tile = h.Caught();
        ASSERT_GE(tile, 0);
        const std::size_t thrown = t.m_OutCards[late].size();
        const int pushes = h.out.Count(GN_TILE_THROWN);
        // The chair still has time: nobody may play for it.
        EXPECT_EQ(h.Client(before).ThrowFor(h.User(late)).result, GRC_THROW_REFUSED);
        EXPECT_TRUE(h.out.Logged("still has time"));
        h.Advance(20000);  // its turn time is over
        if (who == Who::Own) {
            EXPECT_EQ(h.Client(late).Throw(tile).result, GRC_OK);
        }
        h.Advance(4000);  // the auto-move delay + 2 s
        if (who != Who::Server) {
            EXPECT_EQ(h.Client(before).ThrowFor(h.User(late)).result,
                      who == Who::Before ? GRC_OK : GRC_THROW_REFUSED);
        }
        h.Advance(2100);  // the server's grace
        if (who != Who::Own) {
            EXPECT_EQ(h.Client(late).Throw(tile).result, GRC_THROW_REFUSED);
            EXPECT_EQ(h.Client(before).ThrowFor(h.User(late)).result, GRC_THROW_REFUSED);
        }
        EXPECT_EQ(t.m_OutCards[late].size(), thrown + 1);
        EXPECT_EQ(t.m_OutCards[late].back(), tile);  // the caught tile goes
        // A throw made for the chair reaches its own client too.
        EXPECT_EQ(h.out.Count(GN_TILE_THROWN) - pushes, who == Who::Own ? 3 : 4);
    }
}

TEST(MahjongTiming, ALateCatchIsMadeOnceByWhoeverComesFirst) {
    for (Who who : {Who::Own, Who::Before, Who::Server}) {
        SCOPED_TRACE(Name(who));
        Deal d;
        LayOutUnclaimedThrow(d);
        const auto& r = d.r;
        auto h = Play(d);
        auto& t = h->Logic();
        ASSERT_EQ(h->Client(r.b).Throw(h->Find(r.b, 37)).result, GRC_OK);
        const int late = r.n1, before = r.n2;
        ASSERT_EQ((before + 1) % 4, late);
        const int pushes = h->out.Count(GN_TILE_CAUGHT);
        EXPECT_EQ(h->Client(before).CatchFor(h->User(late)).result, GRC_REQUEST_FAILED);
        if (who == Who::Own) {
            h->Advance(1000);  // the quick-claim client catches after a second
            EXPECT_EQ(h->Client(late).Catch().result, GRC_OK);
            // Now its throw is due, and not yet late.
            EXPECT_EQ(h->Client(before).CatchFor(h->User(late)).result, GRC_REQUEST_FAILED);
        } else {
            // The client before arms its catch after its own claim time, the auto-move delay
            // + 2 s and, nobody having been able to claim, the claim time again.
            h->Advance(24000);
            if (who == Who::Before) {
                EXPECT_EQ(h->Client(before).CatchFor(h->User(late)).result, GRC_OK);
            }
        }
        h->Advance(2100);
        if (who != Who::Own) {
            EXPECT_EQ(h->Client(late).Catch().result, GRC_REQUEST_FAILED);
        }
        EXPECT_EQ(t.HasCards(late), 14);
        EXPECT_EQ(t.GetCurrentChair(), late);
        EXPECT_EQ(h->out.Count(GN_TILE_CAUGHT) - pushes, who == Who::Own ? 3 : 4);
        if (who != Who::Own) {
            // The catcher's own client learns the face of what was caught for it.
            const auto n = Read<TileCaughtNotice>(h->out.Of(GN_TILE_CAUGHT, h->User(late))[0].body);
            EXPECT_EQ(ShapeOf(n.tile), 21);
        }
    }
}

TEST(MahjongTiming, AThrowNobodyMayClaimClosesItsWindowAtOnce) {
    for (bool quick : {true, false}) {
        SCOPED_TRACE(quick ? "quick claims" : "no quick claims");
        Deal d;
        LayOutUnclaimedThrow(d);
        MahjongOptions options;
        options.quickClaim = quick;
        auto h = Play(d, options);
        ASSERT_EQ(h->Client(d.r.b).Throw(h->Find(d.r.b, 37)).result, GRC_OK);
        // The thrower's own pair counts for nobody.
        const auto n = Read<TileThrownNotice>(h->out.Of(GN_TILE_THROWN, h->User(d.r.n1))[0].body);
        EXPECT_EQ(n.claimBits[d.r.b], 0);
        // A quick-claim client catches after a second by itself; otherwise the next chair
        // hears at once that its clock has run out.
        const auto expired = h->out.Of(GN_CLOCK_EXPIRED);
        ASSERT_EQ(expired.size(), quick ? 0u : 1u);
        if (!quick) {
            EXPECT_EQ(expired[0].userId, h->User(d.r.n1));
        }
        EXPECT_EQ(h->Client(d.r.n1).Catch().result, GRC_OK);
    }
}

TEST(MahjongTiming, TheClockExpiresOnceEveryClaimantHasAnswered) {
    Deal d;
    const auto& r = d.r;
    LayOutPengOverChi(d);
    auto h = Play(d);
    const int x = h->Find(r.b, 15);
    ASSERT_EQ(h->Client(r.b).Throw(x).result, GRC_OK);
    EXPECT_EQ(h->Client(r.n1).Catch().result, GRC_REQUEST_FAILED);  // the peng is open
    EXPECT_EQ(h->Client(r.n2).Pass(r.b, x).result, GRC_OK);
    EXPECT_EQ(h->out.Count(GN_CLOCK_EXPIRED), 0);  // the next chair's own chi is unanswered
    EXPECT_EQ(h->Client(r.n2).Pass(r.b, x).result, GRC_REQUEST_FAILED);  // answered already
    EXPECT_EQ(h->Client(r.n1).Pass(r.b, x).result, GRC_OK);
    ASSERT_EQ(h->out.Count(GN_CLOCK_EXPIRED), 1);
    EXPECT_EQ(h->out.Of(GN_CLOCK_EXPIRED)[0].userId, h->User(r.n1));
    EXPECT_EQ(h->Client(r.n1).Catch().result, GRC_OK);
}

TEST(MahjongTiming, ASilentTableMovesBeforeAnyClockStoodAtZeroForThirtySeconds) {
    TableSetup setup;
    setup.options.seed = 11;
    CTableHarness h(setup);
    h.StartAll();
    std::uint32_t last = h.clock.Now();
    int steps = 0;
    bool first = true;
    // The longest clock is a turn (20 s; the first one after the deal's 8 s): the server moves
    // within 25 s of its end.
    while (h.table->IsHandRunning() && h.clock.Now() - last < 120000) {
        h.Advance(1000);
        if (h.table->MovesThisHand() != steps) {
            const std::uint32_t gap = h.clock.Now() - last;
            EXPECT_LE(gap, (first ? 28000u : 20000u) + 25000u) << "move " << steps;
            first = false;
            steps = h.table->MovesThisHand();
            last = h.clock.Now();
        }
    }
    EXPECT_FALSE(h.table->IsHandRunning());  // the server played the hand to its end
    EXPECT_EQ(h.out.Count(GN_GAME_RESULT), 4);
}

TEST(MahjongTiming, TurnAndClaimTimesGoDownToThreeSeconds) {
    TableSetup setup;
    setup.options.turnSeconds = 1;
    setup.options.claimSeconds = 3;
    setup.options.dealMs = 0;
    CTableHarness h(setup);
    h.StartAll();
    rules::StartData data;
    std::string error;
    const auto start = h.out.Of(GN_GAME_START, h.User(0));
    ASSERT_TRUE(rules::DecodeStartData(start[0].body.data(), start[0].body.size(), data, &error));
    EXPECT_EQ(data.header.turnSeconds, 3);
    EXPECT_EQ(data.header.claimSeconds, 3);
    EXPECT_EQ(data.header.autoMoveDelay, 2);
    // The banker's turn ends after 3 s; the server throws for it after the auto-move delay
    // + 2 s and its grace.
    const int banker = h.Logic().m_nBanker;
    h.Advance(3000 + 4000 + 1900);
    EXPECT_TRUE(h.Logic().m_OutCards[banker].empty());
    h.Advance(200);
    EXPECT_EQ(h.Logic().m_OutCards[banker].size(), 1u);
}
