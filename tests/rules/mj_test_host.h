// A small host for the mahjong table logic in tests: it seats four players, deals a deck that the
// test lays out through the deck replay store, and drives requests the way a server would.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <vector>

#include "rules/MJTableLogicEx.h"
#include "rules_test_util.h"

namespace rules_test {

using Request = std::array<int, rules::kRequestWords>;

inline Request Claim(int chair, int source, int tile, int a = -1, int b = -1, int c = -1,
                     int gangKind = 0) {
    Request r{};
    r[0] = 1000 + chair;
    r[rules::req::kChair] = chair;
    r[rules::req::kSource] = source;
    r[rules::req::kTile] = tile;
    r[6] = a;
    r[7] = b;
    r[8] = c;
    r[rules::req::kGangKind] = gangKind;
    return r;
}

inline Request HuRequest(int chair, int source, int tile, int kind, int robKind = 0) {
    Request r{};
    r[0] = 1000 + chair;
    r[rules::req::kChair] = chair;
    r[rules::req::kSource] = source;
    r[rules::req::kTile] = tile;
    r[rules::req::kHuKind] = kind;
    r[rules::req::kRobKind] = robKind;
    return r;
}

inline Request ThrowRequest(int chair, int tile, int value = 1) {
    Request r{};
    r[0] = 1000 + chair;
    r[rules::req::kChair] = chair;
    r[rules::req::kThrowValue] = value;
    r[rules::req::kThrowCount] = 1;
    for (int i = 0; i < 64; ++i)
        r[rules::req::kThrowTiles + i] = -1;
    r[rules::req::kThrowTiles] = tile;
    return r;
}

// One table of this game with four players and a clock the test drives.
struct Host {
    FixedClock clock;
    std::unique_ptr<rules::CMJTableLogicEx> t;

    explicit Host(std::int64_t seconds = 1700000000) : clock(seconds, 1000) {
        t = rules::CMJTableLogicEx::CreateForThisGame(5, 1);
        for (int c = 0; c < 4; ++c) {
            auto p = std::make_unique<rules::TablePlayer>();
            p->m_dwUserId = 1000 + c;
            p->m_nScore = 1000;
            t->AddPlayer(std::move(p), c);
        }
    }

    // Starts a hand; with a deck order, that order is dealt (the deck replay store).
    int Start(const std::string& total = "") {
        if (!total.empty()) {
            auto store = std::make_shared<MemoryProfile>();
            store->values["Made"] = "1";
            store->values["Total"] = total;
            t->SetTestFile(store);
        }
        int chair = -1;
        return t->CheckStart(&chair, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, -1000000000, 1000000000,
                             1000000, 1000000);
    }

    int B() const { return t->m_nBanker; }
    int Next(int c) const { return (c + 3) % 4; }

    // The current chair catches from the head of the wall; answers the tile.
    int Catch(int chair) {
        const int index = t->CatchFromHead(chair);
        if (index < 0) return -1;
        t->OnCaught(chair);
        return t->GetCardIdAt(index);
    }

    int Throw(int chair, int tile) {
        const auto r = ThrowRequest(chair, tile);
        t->RecordThrow(chair, &r[rules::req::kThrowTiles], 1);
        t->CheckFollowBanker(chair, tile);
        return t->ThrowTile(chair, tile);
    }

    std::vector<int> HandIds(int chair) {
        std::vector<int> ids(32);
        const int n = t->GetHandIds(chair, ids.data(), 32);
        ids.resize(static_cast<std::size_t>(n));
        return ids;
    }

    // The first tile of a shape in the chair's hand.
    int Find(int chair, int shape, int skip = 0) {
        for (int id : HandIds(chair)) {
            if (rules::GetTileShape(id, rules::kGameFlags) == shape && skip-- == 0) return id;
        }
        return -1;
    }

    // Ends the hand (a win was found, or a draw when none) and fills the end record.
    std::vector<std::uint8_t> End(bool draw = false) {
        if (draw) {
            t->SetGroupMode2(-1);
        } else {
            t->SetWinFlags();
        }
        t->SetStatusBits(rules::ST_HAND_ENDED);
        std::vector<std::uint8_t> record(static_cast<std::size_t>(t->GetEndRecordSize()));
        EXPECT_EQ(t->CompleteHand(record.data(), static_cast<int>(record.size()), 0, 0, nullptr),
                  1);
        return record;
    }
};

// Where the deal of a fresh table with a given clock puts each wall position: the hands, the
// head of the wall in catching order and the tail in taking order. A second table with the same
// clock throws the same dice and chooses the same banker, so a deck laid out on these positions
// deals the hands the test asks for.
struct Layout {
    int banker = -1;
    std::vector<int> hand[4];
    std::vector<int> head;
    std::vector<int> tail;

    explicit Layout(std::int64_t seconds = 1700000000) {
        Host probe(seconds);
        EXPECT_EQ(probe.Start(), 1);
        auto& t = *probe.t;
        banker = t.m_nBanker;
        for (int i = 0; i < 136; ++i) {
            const auto& card = t.m_Cards[static_cast<std::size_t>(i)];
            if (card.status == rules::CARD_IN_HAND) hand[card.owner].push_back(i);
        }
        for (int k = 0; k < 40; ++k)
            head.push_back((t.m_nNextHead + k) % 136);
        int count = 0, skipped = 0;
        for (int k = 0; k < 20; ++k) {
            tail.push_back(rules::GetWallTailIndex(t.m_nDealStart, -1, 136, &count, &skipped));
        }
    }
};

// Lays out a deck: the given shapes at the given positions, every other id anywhere else.
class DeckBuilder {
public:
    explicit DeckBuilder(const Layout& layout) : layout_(layout) { order_.fill(-1); }

    void Hand(int chair, const std::vector<int>& shapes) {
        ASSERT_LE(shapes.size(), layout_.hand[chair].size());
        for (std::size_t i = 0; i < shapes.size(); ++i)
            Put(layout_.hand[chair][i], shapes[i]);
    }
    void Head(int k, int shape) { Put(layout_.head[static_cast<std::size_t>(k)], shape); }
    void Tail(int k, int shape) { Put(layout_.tail[static_cast<std::size_t>(k)], shape); }

    std::string Total() {
        std::vector<int> rest;
        for (int id = 0; id < 136; ++id) {
            if (!used_[id]) rest.push_back(id);
        }
        std::size_t next = 0;
        std::string total;
        for (int pos = 0; pos < 136; ++pos) {
            if (order_[pos] < 0) order_[pos] = rest[next++];
            total += std::to_string(order_[pos]) + "|";
        }
        return total;
    }

private:
    void Put(int pos, int shape) {
        for (int id = 0; id < 136; ++id) {
            if (!used_[id] && rules::GetTileShape(id, rules::kGameFlags) == shape) {
                used_[id] = true;
                order_[pos] = id;
                return;
            }
        }
        ADD_FAILURE() << "no tile of shape " << shape << " left";
    }
    const Layout& layout_;
    std::array<int, 136> order_;
    bool used_[136] = {};
};

// Chair roles relative to the banker: the banker throws first, then N1, N2, N3.
struct Roles {
    int b, n1, n2, n3;
    explicit Roles(int banker)
        : b(banker), n1((banker + 3) % 4), n2((banker + 2) % 4), n3((banker + 1) % 4) {}
};

}  // namespace rules_test
