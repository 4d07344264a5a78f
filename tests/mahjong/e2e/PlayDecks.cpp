#include "tests/mahjong/e2e/PlayDecks.h"

#include <gtest/gtest.h>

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
    SeededHand hand;
    // A deal whose first banker is chair 0.
    hand.seconds = 1700000000;
    while (Layout(hand.seconds).banker != 0)
        ++hand.seconds;
    Layout layout(hand.seconds);
    hand.banker = 0;
    DeckBuilder deck(layout);
    deck.Hand(0, {kNorth, kWest, kEast, kEast, 11, 12, 13, 14, 15, 16, 22, 23, 24, kSouth});
    // The robot after the person waits on a single east wind; it catches an 8 of dots, throws
    // the east wind, then catches the south wind and throws it.
    deck.Hand(3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 25, 26, 27, kEast});
    deck.Hand(2, {35, 36, 37, 35, 36, 37, 17, 18, 19, 17, 18, 29, 29});
    deck.Hand(1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 21, 21, 37, 19});
    deck.Head(0, 28);
    deck.Head(1, kSouth);
    hand.total = deck.Total();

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
    EXPECT_EQ(h->Client(0).Hu(3, south, mjwire::kHuOnDiscard).result, GRC_OK);
    Settle(*h, &hand);
    EXPECT_EQ(hand.winner, 0);
    return hand;
}

}  // namespace play_e2e
