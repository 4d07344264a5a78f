/*
 * Plays hands on a real mahjong table inside the test process, with a clock the test moves itself
 * and, when one is supplied, a fixed deck. Requests are encoded into wire bodies by the scripted
 * clients and handed straight to the table, which answers in the same call; what it pushes or logs
 * collects in the recording output. The usual path is to lay out a deck, let Play build the
 * harness and start the hand, make moves, then decode the result push. The passive player shares
 * one remembered tile between its moves, so a tile caught in one call is thrown in the next.
 */
#include "MahjongTestSupport.h"

#include <cstdio>
#include <cstdlib>

#include "rules/IniFile.h"

using namespace mjwire;

namespace mjtest {

namespace {

// The deck replay store in memory (the rules library reads "Made" and "Total").
class CDeckStore : public rules::ProfileFile {
public:
    explicit CDeckStore(std::string total) : m_total(std::move(total)) {}
    int GetInt(const std::string&, const std::string& key, int def) override {
        // The section name is ignored; a key other than "Made" gets the caller's default.
        return key == "Made" ? 1 : def;
    }
    std::string GetString(const std::string&, const std::string& key, const std::string& def,
                          std::size_t max) override {
        std::string v = key == "Total" ? m_total : def;
        // Cuts the deck text to the caller's limit, so a longer order loses its end.
        if (v.size() > max) v.resize(max);
        return v;
    }
    bool WriteString(const std::string&, const std::string&, const std::string&) override {
        // Reports success but drops the write, so the deck stays as the test gave it.
        return true;
    }

private:
    std::string m_total;
};

}  // namespace

// Returns copies in push order, so back() is the latest match and a later Clear leaves them
// intact.
std::vector<Pushed> CRecordingOutput::Of(int id, std::uint32_t userId) const {
    std::vector<Pushed> found;
    for (const Pushed& p : pushes) {
        if (p.id == id && (userId == 0 || p.userId == userId)) found.push_back(p);
    }
    return found;
}

void CRecordingOutput::Log(const std::string& line) {
    // MJ_VERBOSE=1 shows the table's lines while a test runs.
    if (std::getenv("MJ_VERBOSE")) std::fprintf(stderr, "%s\n", line.c_str());
    log.push_back(line);
}

bool CRecordingOutput::Logged(const std::string& text) const {
    for (const std::string& line : log) {
        if (line.find(text) != std::string::npos) return true;
    }
    return false;
}

RequestHeader CScriptedClient::Header() const {
    return {static_cast<std::int32_t>(m_seat.userId), m_seat.roomId, m_seat.table, m_seat.chair};
}

ActorBlock CScriptedClient::Actor() const {
    return ActorFor(m_seat.userId, m_seat.chair);
}

// The first four values name the player acted for, the last three the seat that sends. Actor()
// passes the own seat, so both halves agree there.
ActorBlock CScriptedClient::ActorFor(std::uint32_t userId, int chair) const {
    return {static_cast<std::int32_t>(userId),
            m_seat.roomId,
            m_seat.table,
            chair,
            0,
            m_seat.table,
            m_seat.chair,
            static_cast<std::int32_t>(m_seat.userId)};
}

GameReply CScriptedClient::Send(int id, const Bytes& body) {
    return m_table.OnRequest(m_seat, id, body);
}

GameReply CScriptedClient::Start() {
    return Send(GR_START_GAME, Encode(PlainBody{Header()}));
}

GameReply CScriptedClient::Catch() {
    return Send(GR_CATCH_TILE, Encode(CatchBody{Actor()}));
}

GameReply CScriptedClient::Throw(int tile, int value) {
    ThrowBody b;
    b.actor = Actor();
    std::snprintf(b.machineId, sizeof b.machineId, "%s", "0a1b2c3d4e5f");
    b.value = value;
    b.tiles = {tile};
    return Send(GR_THROW_TILE, Encode(b));
}

GameReply CScriptedClient::CatchFor(std::uint32_t userId) {
    // Turns run down the chairs, so the player before this seat sits one higher: a client on chair
    // 3 acts for chair 0.
    return Send(GR_CATCH_TILE, Encode(CatchBody{ActorFor(userId, (m_seat.chair + 1) % 4)}));
}

GameReply CScriptedClient::ThrowFor(std::uint32_t userId) {
    ThrowBody b;
    b.actor = ActorFor(userId, (m_seat.chair + 1) % 4);
    b.actor.flag = 1;
    b.value = 0;
    return Send(GR_THROW_TILE, Encode(b));
}

GameReply CScriptedClient::Pass(int thrower, int tile) {
    return Send(GR_PASS, Encode(PassBody{Header(), thrower, tile}));
}

// The source chair goes into the body's chair field, while the claimant is named by the header.
// Tile slots the claim doesn't use stay -1.
GameReply CScriptedClient::Claim(int id, int source, int tile, int a, int b, int c, int kind) {
    ClaimBody body;
    body.header = Header();
    body.chair = source;
    body.tile = tile;
    body.tiles[0] = a;
    body.tiles[1] = b;
    body.tiles[2] = c;
    body.kind = kind;
    return Send(id, Encode(body));
}

GameReply CScriptedClient::Hu(int source, int tile, int kind, int robKind) {
    return Send(GR_HU, Encode(HuBody{Header(), source, tile, kind, robKind}));
}

GameReply CScriptedClient::GangTake(int tile) {
    return Send(GR_GANG_TAKE_TILE, Encode(GangTakeBody{Header(), tile}));
}

// Order matters: the time wraps the clock, the table takes the time and the output by reference,
// and the deck store goes in before anyone is seated.
CTableHarness::CTableHarness(const TableSetup& setup) {
    time = std::make_unique<CGameTime>(clock);
    table = std::make_unique<CMahjongTable>(kTable, kRoom, setup.options, *time, out);
    if (!setup.deck.empty()) table->SetDeckStore(std::make_shared<CDeckStore>(setup.deck));
    for (int c = 0; c < 4; ++c) {
        if (!table->IsRobotChair(c)) {
            EXPECT_TRUE(table->SeatPlayer(User(c), c));
        }
        // Robot chairs get a client too, so the index in m_clients equals the chair. The seat is
        // read after seating, so it describes the seated player.
        m_clients.push_back(std::make_unique<CScriptedClient>(*table, table->SeatOf(c)));
    }
}

// The table goes first because it was given a reference to the time.
CTableHarness::~CTableHarness() {
    table.reset();
    time.reset();
}

// Advance(250) steps 100, 100 and 50 with a tick after each, so timers see intermediate moments.
// Advance(0) doesn't tick.
void CTableHarness::Advance(std::uint32_t ms) {
    while (ms > 0) {
        const std::uint32_t step = ms < 100 ? ms : 100;
        clock.Advance(step);
        ms -= step;
        table->Tick();
    }
}

void CTableHarness::StartAll() {
    for (int c = 0; c < 4; ++c) {
        if (!table->IsRobotChair(c)) {
            EXPECT_EQ(Client(c).Start().result, GRC_OK);
        }
    }
    table->Tick();
}

std::vector<int> CTableHarness::Hand(int chair) {
    // Room for 32 ids, then cut to the number the rules library reports.
    std::vector<int> ids(32);
    const int n = Logic().GetHandIds(chair, ids.data(), 32);
    ids.resize(static_cast<std::size_t>(n));
    return ids;
}

int CTableHarness::Find(int chair, int shape, int skip) {
    for (int id : Hand(chair)) {
        // skip counts down only on tiles of the right shape, so skip 1 returns the second match.
        if (ShapeOf(id) == shape && skip-- == 0) return id;
    }
    return -1;
}

// Holds once the turn has moved on to the next chair: with chair 3 current, the thrower is (3 + 1)
// % 4 = 0.
int CTableHarness::Thrower() {
    return (Logic().GetCurrentChair() + 1) % 4;
}

int CTableHarness::ThrownTile() {
    const auto& out = Logic().m_OutCards[Thrower()];
    return out.empty() ? -1 : out.back();
}

bool CTableHarness::PassiveMove() {
    if (!table->IsHandRunning()) return false;
    auto& t = Logic();
    const int current = t.GetCurrentChair();
    if (t.m_dwStatus & rules::ST_CLAIMS_OPEN) {
        // Read before any request is sent, since the passes and the catch can change the table's
        // state.
        const int thrower = Thrower(), tile = ThrownTile();
        for (int c = 0; c < 4; ++c) {
            // Skips chairs without a claim option and those that have already passed.
            if (t.m_dwPGCHFlags[c] != 0 && !t.m_Pass[c]) {
                EXPECT_EQ(Client(c).Pass(thrower, tile).result, GRC_OK);
            }
        }
        // The catch comes after the passes, so no claim is still waiting for an answer. Without a
        // tile the move still counts, and m_caught keeps its value.
        const GameReply r = Client(current).Catch();
        EXPECT_TRUE(r.result == GRC_OK || r.result == GRC_NO_TILE) << r.result;
        CatchReply caught;
        if (r.result == GRC_OK && Decode(r.body, &caught, nullptr)) m_caught = caught.tile;
        return true;
    }
    if (t.m_dwStatus & rules::ST_AFTER_GANG) {
        int offered[2];
        t.GetTailChoiceTiles(offered);
        const GameReply r = Client(current).GangTake(offered[0]);
        EXPECT_EQ(r.result, GRC_OK);
        m_caught = offered[0];
        return true;
    }
    int tile = m_caught;
    // Falls back to the first tile when nothing was caught, as on the banker's opening throw, or
    // when the remembered tile has left the hand.
    if (tile < 0 || !t.IsCardInHand(current, tile)) tile = Hand(current).front();
    const GameReply r = Client(current).Throw(tile, 2);  // never asks for the discard-pile win
    EXPECT_EQ(r.result, GRC_OK);
    m_caught = -1;
    return true;
}

int CTableHarness::PlayPassively(int moves) {
    int made = 0;
    while (made < moves && PassiveMove())
        ++made;
    return made;
}

// The banker gets 14 shapes, the others 13. No other hand here holds a 37, and 21 at the head of
// the wall pairs the single 21 of n1, completing 1 to 9 in three runs plus the triplet of 11.
void LayOutUnclaimedThrow(Deal& d) {
    const auto& r = d.r;
    d.deck.Hand(r.b, {31, 32, 33, 34, 35, 36, 37, 37, 37, 12, 14, 16, 18, 22});
    d.deck.Hand(r.n1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 11, 11, 21});  // waits on 21
    d.deck.Hand(r.n2, {13, 15, 17, 19, 23, 25, 27, 29, 31, 32, 33, 34, 35});
    d.deck.Hand(r.n3, {12, 14, 16, 18, 22, 24, 26, 28, 36, 36, 1, 9, 19});
    d.deck.Head(0, 21);
}

// The banker's 15 completes 13, 14, 15 for n1 and a triplet with the two 15s of n2; n3 holds none.
void LayOutPengOverChi(Deal& d) {
    const auto& r = d.r;
    d.deck.Hand(r.b, {15, 31, 32, 33, 34, 35, 36, 37, 1, 2, 3, 21, 22, 23});
    d.deck.Hand(r.n1, {13, 14, 4, 5, 6, 24, 25, 26, 7, 8, 9, 27, 28});
    d.deck.Hand(r.n2, {15, 15, 11, 12, 17, 18, 19, 29, 29, 31, 32, 33, 34});
    d.deck.Hand(r.n3, {1, 4, 7, 21, 24, 27, 2, 5, 8, 22, 25, 28, 36});
}

std::unique_ptr<CTableHarness> Play(Deal& d, MahjongOptions options) {
    TableSetup setup;
    setup.options = options;
    // Overrides the caller's seed, because the layout was computed for kDealSeed; the banker check
    // below confirms that both deals agree.
    setup.options.seed = kDealSeed;
    setup.deck = d.deck.Total();
    auto h = std::make_unique<CTableHarness>(setup);
    h->StartAll();
    EXPECT_TRUE(h->table->IsHandRunning());
    EXPECT_EQ(h->Logic().m_nBanker, d.r.b);
    return h;
}

rules::GameEndRecord Result(const CTableHarness& h, std::uint32_t user) {
    rules::GameEndRecord end{};
    rules::ChairResult results[4];
    const auto pushed = h.out.Of(GN_GAME_RESULT, user);
    EXPECT_EQ(pushed.size(), 1u);
    // EXPECT_EQ lets the function go on, so an empty list must leave here, with a zeroed record,
    // before back() is called.
    if (pushed.empty()) return end;
    // The client's buffers hold the end record and four chair results.
    EXPECT_EQ(pushed.back().body.size(), rules::kGameEndRecordSize + 4 * rules::kChairResultSize);
    std::string error;
    EXPECT_TRUE(rules::DecodeGameEnd(pushed.back().body.data(), pushed.back().body.size(), end,
                                     results, &error))
        << error;
    // What one chair wins the others pay, for example 6 - 2 - 2 - 2 = 0.
    int sum = 0;
    for (int c = 0; c < 4; ++c)
        sum += end.totalScoreChange[c];
    EXPECT_EQ(sum, 0);
    return end;
}

std::int64_t FirstDealSeconds(std::uint32_t seed) {
    return CGameTime::DealSeconds(seed, kTable, 1);
}

int ShapeOf(int tile) {
    return rules::GetTileShape(tile, rules::kGameFlags);
}

}  // namespace mjtest
