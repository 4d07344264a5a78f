// Helpers of the local server's mahjong tests: an output that records the table's pushes and log
// lines, a scripted client that sends a seat's requests (bodies built with the wire library), and
// a table on a driven clock with four seats.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/wire/WireIds.h"
#include "mahjong/wire/MahjongWire.h"
#include "rules/GameRecords.h"
#include "tests/rules/mj_test_host.h"
#include "tools/devserver/mahjong/MahjongTable.h"

namespace mjtest {

struct Pushed {
    std::uint32_t userId;
    int id;
    mjwire::Bytes body;
};

class CRecordingOutput : public IGameOutput {
public:
    void Push(std::uint32_t userId, int id, const mjwire::Bytes& body) override {
        pushes.push_back({userId, id, body});
    }
    void Disconnect(std::uint32_t userId) override { dropped.push_back(userId); }
    void Log(const std::string& line) override;

    // Pushes of one id (to one user, or to anyone with 0).
    std::vector<Pushed> Of(int id, std::uint32_t userId = 0) const;
    int Count(int id, std::uint32_t userId = 0) const {
        return static_cast<int>(Of(id, userId).size());
    }
    bool Logged(const std::string& text) const;
    void Clear() {
        pushes.clear();
        log.clear();
    }

    std::vector<Pushed> pushes;
    std::vector<std::uint32_t> dropped;
    std::vector<std::string> log;
};

// One seat's requests, as the client's senders build them.
class CScriptedClient {
public:
    CScriptedClient(CMahjongTable& table, const SeatRef& seat) : m_table(table), m_seat(seat) {}

    const SeatRef& Seat() const { return m_seat; }
    int Chair() const { return m_seat.chair; }
    mjwire::RequestHeader Header() const;
    mjwire::ActorBlock Actor() const;                                    // the own player acting
    mjwire::ActorBlock ActorFor(std::uint32_t userId, int chair) const;  // on behalf

    GameReply Send(int id, const mjwire::Bytes& body);
    GameReply Start();
    GameReply Catch();
    GameReply Throw(int tile, int value = 1);
    GameReply CatchFor(std::uint32_t userId);  // the chair before this one, without waiting
    GameReply ThrowFor(std::uint32_t userId);
    GameReply Pass(int thrower, int tile);
    // A claim body: id one of GR_PENG .. GR_DO_ANNOUNCED_GANG.
    GameReply Claim(int id, int source, int tile, int a, int b = -1, int c = -1, int kind = 0);
    GameReply Hu(int source, int tile, int kind, int robKind = 0);
    GameReply GangTake(int tile);

private:
    CMahjongTable& m_table;
    SeatRef m_seat;
};

struct TableSetup {
    MahjongOptions options;
    std::string deck;  // a complete deck order ("id|id|...") for the deck replay store
};

// A table on a driven clock with four human seats (user ids 1001..1004 on chairs 0..3) unless
// the options seat robots; room 7, table 1.
class CTableHarness {
public:
    explicit CTableHarness(const TableSetup& setup);
    ~CTableHarness();

    // Moves the clock on in steps of at most 100 ms, ticking the table after each.
    void Advance(std::uint32_t ms);
    // Each human seat presses start (robots start by themselves).
    void StartAll();
    CScriptedClient& Client(int chair) { return *m_clients[static_cast<std::size_t>(chair)]; }
    std::uint32_t User(int chair) const { return 1001 + static_cast<std::uint32_t>(chair); }
    rules::CMJTableLogicEx& Logic() { return table->Logic(); }
    std::vector<int> Hand(int chair);
    // One move of players who never claim: every chair with claim options passes and the
    // next chair catches; the chair on turn throws the tile it caught (or its first one), or
    // after a gang takes the first tail tile. False when no hand runs.
    bool PassiveMove();
    // Passive moves until the hand ends (at most `moves`); the moves made.
    int PlayPassively(int moves = 400);
    int Caught() const { return m_caught; }        // the tile of the last passive catch
    int Thrower();                                 // the chair whose tile is open to claims
    int ThrownTile();                              // that tile
    int Find(int chair, int shape, int skip = 0);  // a tile of that shape in the hand, or -1

    CManualClock clock;
    std::unique_ptr<CGameTime> time;
    CRecordingOutput out;
    std::unique_ptr<CMahjongTable> table;

private:
    std::vector<std::unique_ptr<CScriptedClient>> m_clients;
    int m_caught = -1;
};

constexpr int kRoom = 7;
constexpr int kTable = 1;

// The deal seconds of the first hand of the harness's table with a seed.
std::int64_t FirstDealSeconds(std::uint32_t seed);

int ShapeOf(int tile);

constexpr std::uint32_t kDealSeed = 4242;

// The first hand's deal at the harness's table (seed kDealSeed): the test lays shapes out on
// the chairs' hands and the wall before the table exists (the layout's probe replaces the
// rules library's clock while it deals).
struct Deal {
    rules_test::Layout layout{FirstDealSeconds(kDealSeed)};
    rules_test::Roles r{layout.banker};
    rules_test::DeckBuilder deck{layout};
};

// Decks of several tests. The banker throws one of its three white dragons, which nobody else
// may claim, and the next chair catches a 1 of dots:
void LayOutUnclaimedThrow(Deal& d);
// The banker throws a 5 of bamboo: the next chair may chi it (13 and 14), the second may peng.
void LayOutPengOverChi(Deal& d);

// A table dealt that deck, the hand started by every chair.
std::unique_ptr<CTableHarness> Play(Deal& d, MahjongOptions options = {});

// The single GN_GAME_RESULT pushed to the user, decoded; its scores are checked to sum to zero.
rules::GameEndRecord Result(const CTableHarness& h, std::uint32_t user);

template <typename Body>
Body Read(const mjwire::Bytes& bytes) {
    Body body;
    std::string error;
    EXPECT_TRUE(mjwire::Decode(bytes, &body, &error)) << error;
    return body;
}

}  // namespace mjtest
