#include "tests/mahjong/e2e/PlayDecks.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "rules/TableUtils.h"
#include "tests/rules/rules_test_util.h"
#include "tests/tools/mahjong/MahjongTestSupport.h"

namespace play_e2e {

namespace {

using mjtest::CTableHarness;
using rules_test::DeckBuilder;
using rules_test::Layout;
using rules_test::Roles;

// The deck replay store with the server's deal seconds.
std::shared_ptr<rules_test::MemoryProfile> Store(const SeededHand& hand) {
    auto store = std::make_shared<rules_test::MemoryProfile>();
    store->values["Made"] = "1";
    store->values["Total"] = hand.total;
    store->values["Seconds"] = std::to_string(hand.seconds);
    return store;
}

std::unique_ptr<CTableHarness> Harness(unsigned robots) {
    mjtest::TableSetup setup;
    setup.options.robotChairs = robots;
    setup.options.robotDelayMs = 100;
    return std::make_unique<CTableHarness>(setup);
}

// Starts a hand of the harness with a deck.
void Deal(CTableHarness& h, const SeededHand& hand) {
    h.table->SetDeckStore(Store(hand));
    h.StartAll();
    // Robots press start on the table's tick.
    h.Advance(100);
    ASSERT_TRUE(h.table->IsHandRunning());
    ASSERT_EQ(h.Logic().m_nBanker, hand.banker);
}

// The settlement the referee pushed for the last hand.
void Settle(CTableHarness& h, SeededHand* hand) {
    const rules::GameEndRecord end = mjtest::Result(h, h.User(0));
    for (int c = 0; c < 4; ++c) {
        hand->score[c] = end.totalScoreChange[c];
        hand->silver[c] = end.totalSilverChange[c];
    }
    hand->winner = end.winChair;
    h.out.Clear();
}

// The positions of a hand dealt from an identity deck: each card's id is its place.
Layout LayoutOfRunningHand(CTableHarness& h) {
    Layout layout(0);
    auto& t = h.Logic();
    layout.banker = t.m_nBanker;
    for (auto& hand : layout.hand)
        hand.clear();
    layout.head.clear();
    layout.tail.clear();
    for (int i = 0; i < 136; ++i) {
        const auto& card = t.m_Cards[static_cast<std::size_t>(i)];
        if (card.status == rules::CARD_IN_HAND) layout.hand[card.owner].push_back(card.id);
    }
    for (int k = 0; k < 40; ++k)
        layout.head.push_back((t.m_nNextHead + k) % 136);
    int count = 0, skipped = 0;
    for (int k = 0; k < 20; ++k)
        layout.tail.push_back(rules::GetWallTailIndex(t.m_nDealStart, -1, 136, &count, &skipped));
    return layout;
}

std::string Identity() {
    std::string total;
    for (int id = 0; id < 136; ++id)
        total += std::to_string(id) + "|";
    return total;
}

// The other three ids of a tile's shape in a hand.
std::array<int, 3> OthersOfShape(CTableHarness& h, int chair, int tile) {
    std::array<int, 3> ids{-1, -1, -1};
    int n = 0;
    for (int id : h.Hand(chair)) {
        if (id != tile && Shape(id) == Shape(tile) && n < 3)
            ids[static_cast<std::size_t>(n++)] = id;
    }
    return ids;
}

// The person (chair 0) wins on the tile (kind: of mjwire's hu kinds); the referee's settlement
// goes into the hand.
void PersonWins(CTableHarness& h, int source, int tile, int kind, SeededHand* hand,
                int robKind = 0) {
    EXPECT_EQ(h.Client(0).Hu(source, tile, kind, robKind).result, GRC_OK);
    Settle(h, hand);
    EXPECT_EQ(hand->winner, 0);
}

// Deal seconds whose first banker is the chair.
std::int64_t SecondsWithBanker(int chair) {
    std::int64_t seconds = 1700000000;
    while (Layout(seconds).banker != chair)
        ++seconds;
    return seconds;
}

// A deal whose first banker is the person (chair 0): the test lays the hands out on its deck.
struct PersonBankerDeal {
    std::int64_t seconds = SecondsWithBanker(0);
    Layout layout{seconds};
    DeckBuilder deck{layout};

    SeededHand Hand() {
        SeededHand hand;
        hand.seconds = seconds;
        hand.banker = 0;
        hand.total = deck.Total();
        return hand;
    }
};

// Moves the harness's clock on until done() holds, for at most 20 s of its time.
bool AdvanceUntil(CTableHarness& h, const std::function<bool()>& done) {
    for (int ms = 0; ms < 20000 && !done(); ms += 100)
        h.Advance(100);
    return done();
}

// The tile a chair threw last, once it is the tile open to claims (-1 before).
int OpenTileOf(CTableHarness& h, int chair) {
    return h.Thrower() == chair ? h.ThrownTile() : -1;
}

}  // namespace

int Shape(int tile) {
    return mjtest::ShapeOf(tile);
}

std::string DeckFile(const SeededHand& hand) {
    return "[Card]\nMade=1\nTotal=" + hand.total +
           "\n[Server]\nSeconds=" + std::to_string(hand.seconds) + "\n";
}

FourClientHands MakeFourClientHands() {
    FourClientHands hands;
    SeededHand& first = hands.first;
    first.seconds = 1700000000;
    Layout layout(first.seconds);
    const Roles r(layout.banker);
    first.banker = r.b;
    hands.thrower = r.b;
    hands.penger = r.n1;
    hands.winner = r.n2;
    DeckBuilder deck(layout);
    deck.Hand(r.b, {1, 2, 3, 4, 5, 6, 7, 8, 9, 9, 21, 22, 23, kNorth});
    deck.Hand(r.n1, {kNorth, kNorth, kEast, kSouth, kWest, 35, 36, 37, 27, 28, 29, 22, 25});
    deck.Hand(r.n2, {11, 12, 13, 14, 15, 16, 17, 18, 19, 24, 25, 26, kNorth});
    deck.Hand(r.n3, {kEast, kEast, kSouth, kSouth, kWest, kWest, 35, 36, 37, 1, 2, 3, 4});
    first.total = deck.Total();

    // The first hand against the referee: the banker throws the north wind, the peng waits for
    // the higher claim, the win on the discard ends the hand.
    auto h = Harness(0);
    Deal(*h, first);
    const int north = h->Find(r.b, kNorth);
    EXPECT_EQ(h->Client(r.b).Throw(north).result, GRC_OK);
    const int n1 = h->Find(r.n1, kNorth), n2 = h->Find(r.n1, kNorth, 1);
    h->Client(r.n1).Claim(mjwire::GR_PENG, r.b, north, n1, n2);
    EXPECT_EQ(h->Client(r.n1).Claim(mjwire::GR_DO_PENG, r.b, north, n1, n2).result,
              mjwire::GRC_PENDING);
    EXPECT_EQ(h->Client(r.n2).Hu(r.b, north, mjwire::kHuOnDiscard).result, GRC_OK);
    Settle(*h, &first);
    EXPECT_EQ(first.winner, r.n2);

    // Where the second hand's deal puts each place: the same first hand, then a deal of an
    // ordered deck.
    SeededHand& second = hands.second;
    second.seconds = 1700000777;
    SeededHand probe;
    probe.seconds = second.seconds;
    probe.total = Identity();
    h->table->SetDeckStore(Store(probe));
    h->StartAll();
    if (!h->table->IsHandRunning()) {
        ADD_FAILURE() << "the second hand does not start";
        return hands;
    }
    Layout layout2 = LayoutOfRunningHand(*h);
    const Roles r2(layout2.banker);
    second.banker = r2.b;
    DeckBuilder deck2(layout2);
    deck2.Hand(r2.b, {kEast, kEast, kEast, kEast, 1, 2, 3, 4, 5, 6, 7, 8, 9, 21});
    // Whichever of the two offered tail tiles it takes pairs its 1 of dots.
    deck2.Tail(0, 21);
    deck2.Tail(1, 21);
    second.total = deck2.Total();

    // Both hands again: the banker of the second gangs, takes a tail tile and wins on it.
    auto g = Harness(0);
    Deal(*g, first);
    EXPECT_EQ(g->Client(r.b).Throw(north).result, GRC_OK);
    EXPECT_EQ(g->Client(r.n2).Hu(r.b, north, mjwire::kHuOnDiscard).result, GRC_OK);
    g->out.Clear();
    Deal(*g, second);
    const int east = g->Find(r2.b, kEast);
    const std::array<int, 3> others = OthersOfShape(*g, r2.b, east);
    const auto gang =
        g->Client(r2.b).Claim(mjwire::GR_DO_SELF_GANG, r2.b, east, others[0], others[1], others[2]);
    EXPECT_EQ(gang.result, GRC_OK);
    if (gang.result != GRC_OK) {
        std::string shapes;
        for (int id : g->Hand(r2.b))
            shapes += std::to_string(Shape(id)) + " ";
        ADD_FAILURE() << "banker " << r2.b << " holds " << shapes;
        for (const std::string& line : g->out.log)
            ADD_FAILURE() << line;
    }
    mjwire::DoGangReply offer;
    std::string error;
    EXPECT_TRUE(mjwire::Decode(gang.body, &offer, &error)) << error;
    EXPECT_EQ(Shape(offer.offered[0]), 21);
    EXPECT_EQ(Shape(offer.offered[1]), 21);
    const auto take = g->Client(r2.b).GangTake(offer.offered[1]);
    EXPECT_EQ(take.result, GRC_OK);
    EXPECT_EQ(g->Client(r2.b).Hu(r2.b, offer.offered[1], mjwire::kHuSelfDrawn).result, GRC_OK);
    Settle(*g, &second);
    EXPECT_EQ(second.winner, r2.b);
    return hands;
}

SeededHand MakePersonHand() {
    PersonBankerDeal d;
    DeckBuilder& deck = d.deck;
    deck.Hand(0, {kNorth, kWest, kEast, kEast, 11, 12, 13, 14, 15, 16, 22, 23, 24, kSouth});
    // The robot after the person waits on a single east wind; it catches an 8 of dots, throws
    // the east wind, then catches the south wind and throws it.
    deck.Hand(3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 25, 26, 27, kEast});
    deck.Hand(2, {35, 36, 37, 35, 36, 37, 17, 18, 19, 17, 18, 29, 29});
    deck.Hand(1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 21, 21, 37, 19});
    deck.Head(0, 28);
    deck.Head(1, kSouth);
    SeededHand hand = d.Hand();

    auto h = Harness(0xE);
    Deal(*h, hand);
    EXPECT_EQ(h->Client(0).Throw(h->Find(0, kNorth)).result, GRC_OK);
    h->Advance(3000);
    const int east = h->ThrownTile();
    EXPECT_EQ(h->Thrower(), 3);
    EXPECT_EQ(Shape(east), kEast);
    const int e1 = h->Find(0, kEast), e2 = h->Find(0, kEast, 1);
    h->Client(0).Claim(mjwire::GR_PENG, 3, east, e1, e2);
    EXPECT_EQ(h->Client(0).Claim(mjwire::GR_DO_PENG, 3, east, e1, e2).result, GRC_OK);
    EXPECT_EQ(h->Client(0).Throw(h->Find(0, kWest)).result, GRC_OK);
    h->Advance(3000);
    const int south = h->ThrownTile();
    EXPECT_EQ(h->Thrower(), 3);
    EXPECT_EQ(Shape(south), kSouth);
    PersonWins(*h, 3, south, mjwire::kHuOnDiscard, &hand);
    return hand;
}

SeededHand MakeChiHand() {
    PersonBankerDeal d;
    DeckBuilder& deck = d.deck;
    // The person throws its red dragon first; it may chi the 5 one way only (4 and 6), then it
    // throws its green dragon and waits on a single north wind.
    deck.Hand(0, {4, 6, 14, 15, 16, 17, 18, 19, 24, 25, 26, kNorth, 36, 35});
    // The robots are ready and throw back what they catch: the one after the person waits on
    // the 1 and 4 of bamboo (a west wind, then the north wind), the next on a single 8 of dots
    // (a white dragon), the one before the person on the 7 of dots (the 5 of characters).
    deck.Hand(3, {1, 2, 3, 7, 8, 9, 21, 22, 23, 29, 29, 12, 13});
    deck.Hand(2, {1, 2, 3, 7, 8, 9, 11, 12, 13, 21, 22, 23, 28});
    deck.Hand(1, {11, 12, 13, 17, 18, 19, 21, 22, 23, 27, 27, 28, 29});
    deck.Head(0, kWest);
    deck.Head(1, 37);
    deck.Head(2, 5);
    deck.Head(3, kNorth);
    SeededHand hand = d.Hand();

    auto h = Harness(0xE);
    Deal(*h, hand);
    EXPECT_EQ(h->Client(0).Throw(h->Find(0, 35)).result, GRC_OK);
    EXPECT_TRUE(AdvanceUntil(*h, [&] { return OpenTileOf(*h, 1) >= 0; }));
    const int five = OpenTileOf(*h, 1);
    EXPECT_EQ(Shape(five), 5);
    const int four = h->Find(0, 4), six = h->Find(0, 6);
    h->Client(0).Claim(mjwire::GR_CHI, 1, five, four, six);
    EXPECT_EQ(h->Client(0).Claim(mjwire::GR_DO_CHI, 1, five, four, six).result, GRC_OK);
    EXPECT_EQ(h->Client(0).Throw(h->Find(0, 36)).result, GRC_OK);
    EXPECT_TRUE(AdvanceUntil(*h, [&] { return OpenTileOf(*h, 3) >= 0; }));
    const int north = OpenTileOf(*h, 3);
    EXPECT_EQ(Shape(north), kNorth);
    PersonWins(*h, 3, north, mjwire::kHuOnDiscard, &hand);
    return hand;
}

SeededHand MakeRobbedGangHand() {
    PersonBankerDeal d;
    DeckBuilder& deck = d.deck;
    // Once its 5 of characters is thrown, the person waits on the 5 and 8 of characters.
    deck.Hand(0, {5, 6, 7, 11, 12, 13, 15, 16, 17, 21, 22, 23, 37, 37});
    // The peng of the 5 makes the robot after the person ready: it throws its east wind and
    // waits on a single 9 of dots.
    deck.Hand(3, {5, 5, 12, 13, 14, 17, 18, 19, 24, 25, 26, 29, kEast});
    // The other two robots wait on one tile each and throw back the honour they catch.
    deck.Hand(2, {1, 2, 3, 7, 8, 9, 14, 15, 16, 24, 25, 26, 18});
    deck.Hand(1, {1, 2, 3, 7, 8, 9, 14, 15, 16, 24, 25, 26, 28});
    deck.Head(0, kWest);
    deck.Head(1, kNorth);
    deck.Head(2, kSouth);
    deck.Head(3, 5);
    SeededHand hand = d.Hand();

    auto h = Harness(0xE);
    Deal(*h, hand);
    EXPECT_EQ(h->Client(0).Throw(h->Find(0, 5)).result, GRC_OK);
    EXPECT_TRUE(AdvanceUntil(*h, [&] { return OpenTileOf(*h, 1) >= 0; }));
    EXPECT_EQ(Shape(OpenTileOf(*h, 1)), kNorth);
    EXPECT_EQ(h->Logic().m_PengUnits[3].size(), 1u);
    EXPECT_EQ(h->Client(0).Catch().result, GRC_OK);
    EXPECT_EQ(h->Client(0).Throw(h->Find(0, kSouth)).result, GRC_OK);
    EXPECT_TRUE(
        AdvanceUntil(*h, [&] { return h->out.Count(mjwire::GN_GANG_CLAIMED, h->User(0)) > 0; }));
    const auto claimed = h->out.Of(mjwire::GN_GANG_CLAIMED, h->User(0));
    mjwire::GangClaimedNotice gang;
    std::string error;
    if (claimed.empty() || !mjwire::Decode(claimed.back().body, &gang, &error)) {
        ADD_FAILURE() << "no added gang to rob " << error;
        return hand;
    }
    EXPECT_EQ(gang.chair, 3);
    EXPECT_EQ(gang.code, mjwire::kGangKindAdded);
    EXPECT_EQ(gang.claimBits[0] & rules::CLAIM_HU, rules::CLAIM_HU);
    PersonWins(*h, 3, gang.tile, mjwire::kHuRobGang, &hand, mjwire::kGangKindAdded);
    return hand;
}

std::vector<int> DiscardPileThrows() {
    return {kEast, kEast, kEast, kSouth, kSouth, kSouth, kWest, kWest, kWest, kNorth};
}

SeededHand MakeDiscardPileHand() {
    PersonBankerDeal d;
    DeckBuilder& deck = d.deck;
    deck.Hand(0, {kEast, kEast, kEast, kSouth, kSouth, kSouth, kWest, kWest, kWest, kNorth, kNorth,
                  kNorth, 35, 36});
    // The fourth winds lie in the tail, out of reach.
    for (int k = 0; k < 4; ++k)
        deck.Tail(k, kEast + k);
    // Each robot holds four runs and one tile beside them, which it waits on; every tile it
    // catches lies apart from its hand, so it throws that tile back. The person catches lone
    // tiles that leave it nothing to claim.
    deck.Hand(3, {2, 3, 4, 6, 7, 8, 12, 13, 14, 22, 23, 24, 26});
    deck.Hand(2, {2, 3, 4, 6, 7, 8, 16, 17, 18, 22, 23, 24, 14});
    deck.Hand(1, {2, 3, 4, 12, 13, 14, 16, 17, 18, 26, 27, 28, 24});
    const int catches[4][9] = {
        {17, 18, 19, 29, 35, 36, 37, 17, 18},  // chair 3
        {11, 27, 28, 11, 27, 28, 11, 27, 28},  // chair 2
        {7, 8, 9, 21, 7, 8, 9, 21, 37},        // chair 1
        {1, 5, 9, 11, 15, 19, 21, 25, 29},     // the person
    };
    for (int k = 0; k < 36; ++k)
        deck.Head(k, catches[k % 4][k / 4]);
    SeededHand hand = d.Hand();

    auto h = Harness(0xE);
    Deal(*h, hand);
    const std::vector<int> throws = DiscardPileThrows();
    for (std::size_t k = 0; k + 1 < throws.size(); ++k) {
        EXPECT_EQ(h->Client(0).Throw(h->Find(0, throws[k])).result, GRC_OK) << k;
        EXPECT_TRUE(AdvanceUntil(*h, [&] {
            return OpenTileOf(*h, 1) >= 0 && h->Logic().m_OutCards[1].size() == k + 1;
        })) << k;
        EXPECT_EQ(h->Client(0).Catch().result, GRC_OK) << k;
    }
    const int last = h->Find(0, throws.back());
    EXPECT_EQ(h->Client(0).Throw(last).result, mjwire::GRC_THROW_SPECIAL);
    EXPECT_EQ(h->Client(0).Throw(last, 3).result, GRC_OK);
    Settle(*h, &hand);
    EXPECT_EQ(hand.winner, 0);
    return hand;
}

}  // namespace play_e2e
