// What the table refuses: moves out of turn, tiles not held, claims not open to the chair,
// stale and repeated requests, and bodies that are short, out of range, for another table or
// seat, or whose throw count disagrees with their length. Each gets a refusal code and a log
// line, and leaves the table logic's snapshot as it was, byte for byte.
#include <gtest/gtest.h>

#include <functional>

#include "MahjongTestSupport.h"

using namespace mjtest;
using namespace mjwire;

namespace {

// One request the table must turn down. The call is kept as a function, so that it is built and
// sent only when its turn comes, against the table as it then stands; result is the exact refusal
// code expected, and what names the case in a failure message.
struct Refusal {
    const char* what;
    std::function<GameReply(CTableHarness&)> send;
    int result;
};

// Sends each request and checks that it is refused and changes nothing.
void ExpectRefused(CTableHarness& h, const std::vector<Refusal>& cases) {
    // The cases share one table and run in order. Since a refused request must leave no trace,
    // each case meets the same state as the first; a request wrongly accepted would also disturb
    // the cases after it.
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.what);
        const auto before = h.table->Snapshot();
        const std::size_t lines = h.out.log.size();
        // The snapshot covers the table logic only, so the pushes are counted apart: a refusal
        // must not be announced to any client either.
        const std::size_t pushes = h.out.pushes.size();
        EXPECT_EQ(c.send(h).result, c.result);
        EXPECT_EQ(h.table->Snapshot(), before);
        EXPECT_EQ(h.out.pushes.size(), pushes);
        // An assertion, because the next line reads the last log entry, which must exist and must
        // come from this request. A failure here leaves this function and skips its remaining
        // cases, but the calling test goes on.
        ASSERT_GT(h.out.log.size(), lines);
        EXPECT_NE(h.out.log.back().find("refused"), std::string::npos) << h.out.log.back();
    }
}

// A body with one int32 replaced.
Bytes With(Bytes body, std::size_t offset, std::int32_t value) {
    // Writes the value low byte first, without checking that offset + 4 lies inside the body. For
    // example 136 becomes 88 00 00 00 and -2 becomes FE FF FF FF in hex. The body is a copy, so
    // one good body can serve many cases.
    for (int i = 0; i < 4; ++i)
        body[offset + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
    return body;
}

// Keeps the first size bytes of a copy. The size must be below the body's own, since resize would
// otherwise pad with zeros instead of cutting.
Bytes Cut(Bytes body, std::size_t size) {
    body.resize(size);
    return body;
}

}  // namespace

// Walks one hand through three states and tries the wrong moves in each: the banker still has to
// throw, its 15 lies open to claims, and the peng of that tile is done. The accepted moves between
// the batches carry the table from one state to the next.
TEST(MahjongInput, MovesTheRulesDoNotAllowAreRefused) {
    Deal d;
    const auto& r = d.r;
    LayOutPengOverChi(d);
    auto h = Play(d);
    // The tile ids are looked up before any move, as the later batches still name these tiles
    // after they have left the hands.
    const int x = h->Find(r.b, 15);
    const int n1Tile = h->Find(r.n1, 4);
    const int p = h->Find(r.n2, 15), q = h->Find(r.n2, 15, 1);
    ExpectRefused(
        *h, {
                {"a throw out of turn",
                 [&](CTableHarness& t) { return t.Client(r.n1).Throw(n1Tile); }, GRC_THROW_REFUSED},
                {"a tile the chair does not hold",
                 [&](CTableHarness& t) { return t.Client(r.b).Throw(n1Tile); }, GRC_THROW_REFUSED},
                {"a catch while the banker must throw",
                 [&](CTableHarness& t) { return t.Client(r.n1).Catch(); }, GRC_REQUEST_FAILED},
                {"a peng with no tile thrown",
                 [&](CTableHarness& t) { return t.Client(r.n2).Claim(GR_DO_PENG, r.b, x, p, q); },
                 GRC_REQUEST_FAILED},
                {"a win the hand does not hold",
                 [&](CTableHarness& t) { return t.Client(r.b).Hu(r.b, x, kHuSelfDrawn); },
                 GRC_REQUEST_FAILED},
                {"a concealed gang of three tiles",
                 [&](CTableHarness& t) {
                     // The claimed tile is a 15 and the other three are of shapes 31, 32 and 33,
                     // so the four named tiles are all different.
                     return t.Client(r.b).Claim(GR_DO_SELF_GANG, r.b, x, t.Find(r.b, 31),
                                                t.Find(r.b, 32), t.Find(r.b, 33));
                 },
                 GRC_REQUEST_FAILED},
                {"a tail tile with no gang made",
                 [&](CTableHarness& t) { return t.Client(r.b).GangTake(x); }, GRC_REQUEST_FAILED},
                {"a throw by a looker",
                 [&](CTableHarness& t) {
                     // The looker is added inside the call, after the snapshot and the push count
                     // were taken, so the case also expects that adding one changes neither. It
                     // sits at the banker's chair and throws a tile the banker could throw now,
                     // which leaves its being a looker as the reason for the refusal.
                     t.table->AddLooker(2001, r.b);
                     CScriptedClient looker(*t.table, {2001, kRoom, kTable, r.b, true});
                     return looker.Throw(x);
                 },
                 GRC_THROW_REFUSED},
            });
    ASSERT_EQ(h->Client(r.b).Throw(x).result, GRC_OK);
    ExpectRefused(
        *h,
        {
            {"a second throw",
             [&](CTableHarness& t) { return t.Client(r.b).Throw(h->Find(r.b, 31)); },
             GRC_THROW_REFUSED},
            {"a peng by a chair without the pair",
             [&](CTableHarness& t) {
                 return t.Client(r.n3).Claim(GR_DO_PENG, r.b, x, t.Find(r.n3, 1), t.Find(r.n3, 4));
             },
             GRC_REQUEST_FAILED},
            {"a chi by a chair that is not next",
             [&](CTableHarness& t) {
                 return t.Client(r.n2).Claim(GR_DO_CHI, r.b, x, t.Find(r.n2, 17), t.Find(r.n2, 18));
             },
             GRC_REQUEST_FAILED},
            {"a peng of another tile",
             [&](CTableHarness& t) {
                 // The pair is the right one for the thrown 15, but the claim names a tile still
                 // in the banker's hand.
                 return t.Client(r.n2).Claim(GR_DO_PENG, r.b, t.Find(r.b, 31), p, q);
             },
             GRC_REQUEST_FAILED},
            {"a pass on another tile",
             [&](CTableHarness& t) { return t.Client(r.n2).Pass(r.b, t.Find(r.b, 31)); },
             GRC_REQUEST_FAILED},
            {"a win on a tile that does not complete the hand",
             [&](CTableHarness& t) { return t.Client(r.n2).Hu(r.b, x, kHuOnDiscard); },
             GRC_REQUEST_FAILED},
            {"a catch while a peng may still be claimed",
             [&](CTableHarness& t) { return t.Client(r.n1).Catch(); }, GRC_REQUEST_FAILED},
        });
    // The refused claims and the refused pass must not have used up this chair's right to the
    // tile. The peng goes through at once, although the next chair has not yet answered about its
    // chi.
    ASSERT_EQ(h->Client(r.n2).Claim(GR_DO_PENG, r.b, x, p, q).result, GRC_OK);
    ExpectRefused(
        *h, {
                {"the same peng again",
                 [&](CTableHarness& t) { return t.Client(r.n2).Claim(GR_DO_PENG, r.b, x, p, q); },
                 GRC_REQUEST_FAILED},
                {"a pass after the peng",
                 [&](CTableHarness& t) { return t.Client(r.n1).Pass(r.b, x); }, GRC_REQUEST_FAILED},
            });
}

// Starts from bodies of the banker's own and spoils a field or the length in most cases, so that a
// refusal can be traced to that change.
TEST(MahjongInput, BadBodiesAreRefusedAndChangeNothing) {
    TableSetup setup;
    // The seed fixes the deal. The cases below write the users 1002 and 1003 as literals, which
    // must differ from the banker's user, so a new seed needs a look at who banks.
    setup.options.seed = 31;
    CTableHarness h(setup);
    h.StartAll();
    const int b = h.Logic().m_nBanker;
    // The turn passes to the next lower chair: with the banker at 0, n1 is 3 and n3 is 1. The
    // chair before n3 is therefore 2, which is why a throw by n3 on behalf of n1 is refused.
    const int n1 = (b + 3) % 4, n3 = (b + 1) % 4;
    CScriptedClient& banker = h.Client(b);
    const int tile = h.Hand(b)[0];
    ThrowBody good;
    good.actor = banker.Actor();
    good.value = 1;
    good.tiles = {tile};
    const Bytes throwBody = Encode(good);
    const Bytes catchBody = Encode(CatchBody{h.Client(n1).Actor()});
    ClaimBody claim;
    claim.header = banker.Header();
    claim.chair = b;
    claim.tile = tile;
    claim.tiles[0] = h.Hand(b)[1];
    claim.tiles[1] = h.Hand(b)[2];
    claim.tiles[2] = h.Hand(b)[3];
    const Bytes gangBody = Encode(claim);
    const Bytes huBody = Encode(HuBody{banker.Header(), b, tile, kHuSelfDrawn, 0});
    // Returns a call that holds its own copies of the chair, id and bytes, because it runs after
    // this lambda's parameters are gone.
    auto send = [&](int chair, int id, Bytes body) {
        return [chair, id, body](CTableHarness& t) { return t.Client(chair).Send(id, body); };
    };
    // Two real tiles of the hand, so only the count can be at fault. Cut to the length of one, the
    // body still says two; with the count set to 1, it is a tile too long.
    ThrowBody twoTiles = good;
    twoTiles.tiles = {tile, h.Hand(b)[1]};
    Bytes unterminated = Encode(ExitRequestBody{banker.Header(), {}});
    // The first 16 bytes are the header and stay valid; the rest is the reason, filled to its last
    // byte so that no terminating zero remains.
    std::fill(unterminated.begin() + 16, unterminated.end(), 'x');
    // Offsets used below: user 0, table 8 and chair 12 in every body. A throw has its own seat at
    // 24, own user at 28, value at 80, tile count at 100 and first tile at 104, so cutting it to
    // 100 bytes drops the count. A gang has its source chair at 16, tile at 24 and kind at 36; a
    // win has its kind at 24 and the robbed gang's kind at 28.
    ExpectRefused(
        h,
        {
            {"a truncated throw", send(b, GR_THROW_TILE, Cut(throwBody, 100)), GRC_THROW_REFUSED},
            {"an empty catch", send(n1, GR_CATCH_TILE, {}), GRC_REQUEST_FAILED},
            {"a truncated gang", send(b, GR_DO_SELF_GANG, Cut(gangBody, 63)), GRC_REQUEST_FAILED},
            {"a truncated win", send(b, GR_HU, Cut(huBody, 47)), GRC_REQUEST_FAILED},
            {"a throw of tile 136", send(b, GR_THROW_TILE, With(throwBody, 104, 136)),
             GRC_THROW_REFUSED},
            {"a throw of tile -2", send(b, GR_THROW_TILE, With(throwBody, 104, -2)),
             GRC_THROW_REFUSED},
            {"a throw value of 7", send(b, GR_THROW_TILE, With(throwBody, 80, 7)),
             GRC_THROW_REFUSED},
            {"a throw of 65 tiles", send(b, GR_THROW_TILE, With(throwBody, 100, 65)),
             GRC_THROW_REFUSED},
            {"a throw of -1 tiles", send(b, GR_THROW_TILE, With(throwBody, 100, -1)),
             GRC_THROW_REFUSED},
            {"a throw of two tiles in the length of one",
             send(b, GR_THROW_TILE, Cut(Encode(twoTiles), ThrowSize(1))), GRC_THROW_REFUSED},
            {"a throw of one tile in the length of two",
             send(b, GR_THROW_TILE, With(Encode(twoTiles), 100, 1)), GRC_THROW_REFUSED},
            {"a gang from chair 4", send(b, GR_DO_SELF_GANG, With(gangBody, 16, 4)),
             GRC_REQUEST_FAILED},
            {"a gang of tile 200", send(b, GR_DO_SELF_GANG, With(gangBody, 24, 200)),
             GRC_REQUEST_FAILED},
            {"a gang of kind 3", send(b, GR_GANG, With(gangBody, 36, 3)), GRC_REQUEST_FAILED},
            {"a win of kind 3", send(b, GR_HU, With(huBody, 24, 3)), GRC_REQUEST_FAILED},
            {"a win robbing a gang of kind 7", send(b, GR_HU, With(With(huBody, 24, 4), 28, 7)),
             GRC_REQUEST_FAILED},
            {"a throw for another table", send(b, GR_THROW_TILE, With(throwBody, 8, kTable + 1)),
             GRC_THROW_REFUSED},
            {"a gang for another table", send(b, GR_DO_SELF_GANG, With(gangBody, 8, kTable + 1)),
             GRC_REQUEST_FAILED},
            {"a gang under another user", send(b, GR_DO_SELF_GANG, With(gangBody, 0, 1002)),
             GRC_REQUEST_FAILED},
            {"a gang under another chair", send(b, GR_DO_SELF_GANG, With(gangBody, 12, n1)),
             GRC_REQUEST_FAILED},
            {"a throw whose own seat is not the sender's",
             send(b, GR_THROW_TILE, With(throwBody, 24, n1)), GRC_THROW_REFUSED},
            {"a throw whose own user is not the sender",
             send(b, GR_THROW_TILE, With(throwBody, 28, 1003)), GRC_THROW_REFUSED},
            {"a throw for a chair that is not the one before",
             send(n3, GR_THROW_TILE,
                  Encode(ThrowBody{h.Client(n3).ActorFor(h.User(n1), n1), {}, 0, {}})),
             GRC_THROW_REFUSED},
            {"a catch for the next chair under the wrong user",
             send(n1, GR_CATCH_TILE, With(catchBody, 0, 1)), GRC_REQUEST_FAILED},
            {"a leave request whose reason is not terminated",
             send(b, GR_EXIT_REQUEST, unterminated), GRC_REQUEST_FAILED},
            {"an unknown request", send(b, 229999, throwBody), GRC_UNSUPPORTED},
            {"a flower of this game",
             send(b, GR_REPLACE_FLOWER, Encode(FlowerBody{banker.Header(), tile})),
             GRC_REQUEST_FAILED},
        });
    // Sent twice: the second of a valid throw is stale.
    EXPECT_EQ(banker.Send(GR_THROW_TILE, throwBody).result, GRC_OK);
    // These are the very bytes just accepted, so the body itself is good and only the changed
    // state of the table can refuse it.
    ExpectRefused(h,
                  {{"the same throw again", send(b, GR_THROW_TILE, throwBody), GRC_THROW_REFUSED}});
}

TEST(MahjongInput, RecordsFitTheClientsBuffers) {
    TableSetup setup;
    CTableHarness h(setup);
    // Must come before the start: once a hand runs, the same call returns a full record.
    EXPECT_TRUE(h.table->EnterRecord(h.User(0)).empty());  // no hand: nothing to resume
    h.StartAll();
    EXPECT_EQ(h.table->EnterRecord(h.User(0)).size(), rules::kGameRecordSize);
    EXPECT_EQ(h.out.Of(GN_GAME_START, h.User(0))[0].body.size(), rules::kStartDataSize);
    // Plays the hand to its end, since the result is pushed only then. Its size is one end record
    // followed by a result for each of the four chairs.
    h.PlayPassively();
    EXPECT_EQ(h.out.Of(GN_GAME_RESULT, h.User(0))[0].body.size(),
              rules::kGameEndRecordSize + 4 * rules::kChairResultSize);
}
