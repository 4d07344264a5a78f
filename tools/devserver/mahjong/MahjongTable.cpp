/*
 * Runs one mahjong table on the server: it checks each request against the sender's seat and the
 * phase of the hand, applies it to the rules library's table logic, pushes notices to the other
 * clients and returns the reply. The phase is not stored but read from the logic's status bits,
 * and the clocks are measured from the times of the last turn, throw and announced gang. Robots
 * send their moves through the same OnRequest as clients. Tick drives what nobody asked for
 * (delayed pushes, expired votes, robots, overdue moves), and NextWake tells when it should run
 * next. Completed moves go through Moved, which counts them, wakes the robots and fires step
 * faults.
 */
#include "tools/devserver/mahjong/MahjongTable.h"

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "framework/wire/WireIds.h"
#include "platform/win/gbk.h"
#include "rules/GameRecords.h"
#include "rules/IniFile.h"
#include "tools/devserver/mahjong/MahjongRobot.h"

using namespace mjwire;

namespace {

// Robots' user ids lie above every id the platform gives to people.
constexpr std::uint32_t kRobotUserBase = 0x70000000;
// The start header's auto-move delay in seconds (the table logic writes 2): a client plays for
// the chair before it this long (+ 2 s) after its own clock ran out.
constexpr std::uint32_t kAutoMoveMs = (2 + 2) * 1000;
// The server's own move comes before any client's clock has stood at 0 for 30 seconds, which
// would make the clients report a stalled table.
constexpr std::uint32_t kStallLimitMs = 25000;
// A leave vote lasts as long as the other players' popups show it.
constexpr std::uint32_t kVoteMs = 30000;
// A client shows the start of a hand before anything else: the dice roll (about 1.6 s) and then
// the deal of the four hands 500 ms apart (2 s), about 3.6 s in all, during which it applies no
// move. When a client got the start data, robots make no move in a hand before this long after
// its start unless a person moved first, so every client has shown its deal when the first
// throw reaches it.
constexpr std::uint32_t kClientDealShowMs = 4500;

// Zero stays zero, so a chair with nothing to claim is not offered a pass either; a chair that may
// peng is offered peng and pass.
int WithPass(std::uint32_t bits) {
    return bits != 0 ? static_cast<int>(bits | rules::CLAIM_PASS) : 0;
}

// A refused throw has a code of its own. Other ids that the protocol names get the general
// failure, and an id without a name is answered as unsupported.
int RefusalCode(int id) {
    if (id == GR_THROW_TILE) return GRC_THROW_REFUSED;
    if (IdName(id)[0] != '\0' || id == GR_START_GAME || id == GR_RESYNC_TABLE) {
        return GRC_REQUEST_FAILED;
    }
    return GRC_UNSUPPORTED;
}

const char* Name(int id) {
    if (id == GR_START_GAME) return "GR_START_GAME";
    if (id == GR_RESYNC_TABLE) return "GR_RESYNC_TABLE";
    if (id == GN_SESSION_END) return "GN_SESSION_END";
    const char* name = IdName(id);
    return name[0] ? name : "an unknown request";
}

int ShapeOf(int tile) {
    return rules::GetTileShape(tile, rules::kGameFlags);
}

using Words = std::array<int, rules::kRequestWords>;

// A body as the table logic reads requests: 32-bit words, zero-filled.
Words WordsOf(const std::uint8_t* body, std::size_t size) {
    Words w{};
    rules::DecodeRequestWords(body, size, w.data(), rules::kRequestWords);
    return w;
}

// Goes through the wire form, so that a held claim or one built by the server reaches the table
// logic in the same word layout as a claim from a client.
Words WordsOf(const ClaimBody& b) {
    const Bytes bytes = Encode(b);
    return WordsOf(bytes.data(), bytes.size());
}

// Whether a peng, chi or gang on a discard (its do-request id) must wait for higher claims.
bool MustWait(rules::CMJTableLogicEx& t, int id, const Words& w) {
    return id == GR_DO_PENG  ? t.PengMustWait(w.data())
           : id == GR_DO_CHI ? t.ChiMustWait(w.data())
                             : t.GangMustWait(w.data());
}

// Decodes a body that begins with the request header; false with the reason when it does not
// decode or its header is not the sender's.
template <typename Body>
bool ReadOwn(const SeatRef& s, const std::uint8_t* body, std::size_t size, Body* out,
             std::string* why) {
    if (!Decode(body, size, out, why)) return false;
    // The body repeats who is sending. All four words must match the seat of the connection, so a
    // client cannot act under another chair's header.
    const RequestHeader& h = out->header;
    if (static_cast<std::uint32_t>(h.userId) == s.userId && h.roomId == s.roomId &&
        h.table == s.table && h.chair == s.chair) {
        return true;
    }
    *why = "the header is not the sender's";
    return false;
}

// Whether the seat words of a catch or throw are the sender's own.
bool OwnSeatWords(const ActorBlock& a, const SeatRef& s) {
    // Catches and throws carry two seats, the sender's own and the actor's. Only the sender's is
    // checked here, because the actor may be another chair; the callers check that one.
    return static_cast<std::uint32_t>(a.ownUserId) == s.userId && a.ownTable == s.table &&
           a.ownChair == s.chair && a.roomId == s.roomId && a.table == s.table;
}

}  // namespace

CMahjongTable::CMahjongTable(int table, int roomId, const MahjongOptions& options, CGameTime& time,
                             IGameOutput& output)
    : m_table(table), m_roomId(roomId), m_options(options), m_time(time), m_output(output) {
    m_robotStart = m_robotWake = m_robotMovesFrom = Now();
    // At least 3 seconds each: ClaimWindowOpen takes a second off the claim time, which would
    // leave no window with a claim time of 1 and would wrap with 0.
    m_options.turnSeconds = std::max(3, m_options.turnSeconds);
    m_options.claimSeconds = std::max(3, m_options.claimSeconds);
    const std::uint32_t flags = rules::kGameFlags | (m_options.chi ? 0 : rules::OPT_NO_CHI);
    // This game's table logic (the arguments of CreateForThisGame) with the server's turn and
    // claim times and chi rule.
    m_logic = std::make_unique<rules::CMJTableLogicEx>(
        table, m_options.baseStake, 1, kChairs, flags, 0, 3, kTileCount, 4, 32, 0, 49, 10, 49,
        nullptr, m_options.turnSeconds, 0x7FFFFFFF, 2, 400, 0, 100, m_options.claimSeconds, 100,
        rules::kGameHuRules, 0, rules::GetTileSuitEx, rules::GetTileValueEx,
        rules::DefaultIsFlowerShape, rules::DefaultIsHonourShape, rules::DefaultIsJokerShape,
        rules::DefaultJokerStandInShape);
    if (!m_options.deckFile.empty()) {
        SetDeckStore(std::make_shared<rules::IniFile>(m_options.deckFile));
    }
    for (int c = 0; c < kChairs; ++c) {
        // Seating needs the table logic, so the configured robots come after it has been built.
        if (m_options.robotChairs & (1u << c)) SeatRobot(c);
    }
}

CMahjongTable::~CMahjongTable() = default;

// The table and its logic share one store: StartHand reads from it whether a deck is replayed and
// with which seconds, and the logic gets it as its test file.
void CMahjongTable::SetDeckStore(std::shared_ptr<rules::ProfileFile> store) {
    m_deckStore = store;
    m_logic->SetTestFile(std::move(store));
}

// ---- Seating -----------------------------------------------------------------------------------

bool CMahjongTable::SeatPlayer(std::uint32_t userId, int chair) {
    // User id 0 marks an empty chair, so it cannot be seated. A user may be at the table once
    // only, be it on a chair or as a looker.
    if (!IsChair(chair) || m_chairs[chair].userId != 0 || userId == 0 || HasUser(userId)) {
        return false;
    }
    auto player = std::make_unique<rules::TablePlayer>();
    player->m_dwUserId = userId;
    // The chair is filled in only after the logic has taken the player, so a refusal leaves both
    // sides without it.
    if (!m_logic->AddPlayer(std::move(player), chair)) return false;
    m_chairs[chair] = {userId, false, true, false};
    return true;
}

std::uint32_t CMahjongTable::SeatRobot(int chair, std::uint32_t userId) {
    if (userId == 0) {
        // A default id is distinct for each table and chair: with four chairs, chair 3 of table 2
        // gets the base plus 2 * 4 + 3 = 11.
        userId = kRobotUserBase + static_cast<std::uint32_t>(m_table) * kChairs +
                 static_cast<std::uint32_t>(chair);
    }
    if (!SeatPlayer(userId, chair)) return 0;
    m_chairs[chair].robot = true;
    WakeRobots();
    return userId;
}

void CMahjongTable::TakeOverRobot(int chair) {
    if (!IsRobotChair(chair)) return;
    Log("table %d: a person takes over the robot's chair %d", m_table, chair);
    // The chair keeps its user id, its hand and its place in the logic; only the mark goes, so
    // RobotAct no longer plays it and PushTo starts to deliver to it.
    m_chairs[chair].robot = false;
    m_chairs[chair].connected = true;
}

bool CMahjongTable::AddLooker(std::uint32_t userId, int chair) {
    if (!IsChair(chair) || userId == 0 || HasUser(userId)) return false;
    m_lookers.push_back({userId, chair, false, false, true});
    return true;
}

bool CMahjongTable::HasUser(std::uint32_t userId) const {
    if (ChairOf(userId) >= 0) return true;
    return std::any_of(m_lookers.begin(), m_lookers.end(),
                       [&](const Looker& l) { return l.userId == userId; });
}

std::uint32_t CMahjongTable::ChairUser(int chair) const {
    return IsChair(chair) ? m_chairs[chair].userId : 0;
}

bool CMahjongTable::IsRobotChair(int chair) const {
    return IsChair(chair) && m_chairs[chair].robot;
}

int CMahjongTable::ChairOf(std::uint32_t userId) const {
    for (int c = 0; c < kChairs; ++c) {
        if (userId != 0 && m_chairs[c].userId == userId) return c;
    }
    return -1;
}

CMahjongTable::Looker* CMahjongTable::FindLooker(std::uint32_t userId) {
    for (Looker& l : m_lookers) {
        if (l.userId == userId) return &l;
    }
    return nullptr;
}

void CMahjongTable::RemoveUser(std::uint32_t userId) {
    const int chair = ChairOf(userId);
    if (chair < 0) {
        // A looker holds nothing in the table logic, so a running hand goes on without it.
        std::erase_if(m_lookers, [&](const Looker& l) { return l.userId == userId; });
        return;
    }
    // The hand is abandoned while the chair still has its user, because the notice takes the
    // leaver's id from the chair. The forced form makes the leaver forfeit.
    if (m_running) AbandonHand(chair, true);
    m_logic->RemovePlayer(userId, 1);
    m_chairs[chair] = {};
    if (m_vote.open) m_vote = {};
}

void CMahjongTable::SetConnected(std::uint32_t userId, bool connected) {
    if (Looker* l = FindLooker(userId)) {
        l->connected = connected;
        return;
    }
    const int chair = ChairOf(userId);
    // Robots have no connection to lose, and an unchanged state is ignored, so one loss is
    // announced to the table once.
    if (chair < 0 || m_chairs[chair].robot || m_chairs[chair].connected == connected) return;
    m_chairs[chair].connected = connected;
    // A returning client announces itself (GR_TABLE_EVENT) once it has rebuilt its table.
    if (!connected && m_running) PushTableEvent(chair, TABLE_EVENT_PLAYER_LEFT);
}

SeatRef CMahjongTable::SeatOf(int chair) const {
    return {ChairUser(chair), m_roomId, m_table, chair, false};
}

RequestHeader CMahjongTable::HeaderOf(int chair) const {
    return {static_cast<std::int32_t>(ChairUser(chair)), m_roomId, m_table, chair};
}

// ---- Records -----------------------------------------------------------------------------------

Bytes CMahjongTable::EnterRecord(std::uint32_t userId) {
    // Someone who enters between hands gets an empty record. A resync request has no such check
    // and asks the logic for a record at any time.
    if (!m_running) return {};
    return ResyncRecord(userId);
}

Bytes CMahjongTable::ResyncRecord(std::uint32_t userId) {
    // A looker gets the record from the watched chair's point of view, with the hide flag set
    // until that player has allowed it to look. A user who is neither seated nor watching gets an
    // empty record.
    int chair = ChairOf(userId);
    int hide = 0;
    if (chair < 0) {
        const Looker* l = FindLooker(userId);
        if (l == nullptr) return {};
        chair = l->chair;
        hide = l->allowed ? 0 : 1;
    }
    // The client's buffer holds exactly one game record.
    Bytes record(rules::kGameRecordSize, 0);
    if (!m_logic->FillGameRecord(record.data(), static_cast<int>(record.size()), chair, hide)) {
        return {};
    }
    return record;
}

std::vector<std::uint8_t> CMahjongTable::Snapshot() {
    std::vector<std::uint8_t> s(static_cast<std::size_t>(m_logic->GetTableInfoSize()));
    m_logic->FillTableInfo(s.data(), static_cast<int>(s.size()), 0, 0);
    return s;
}

// ---- Requests ----------------------------------------------------------------------------------

GameReply CMahjongTable::Refuse(const SeatRef& s, int id, const std::string& why) {
    Log("table %d: %s from user %u (chair %d) refused: %s", m_table, Name(id), s.userId, s.chair,
        why.c_str());
    return {RefusalCode(id), {}};
}

GameReply CMahjongTable::OnRequest(const SeatRef& s, int id, const std::uint8_t* body,
                                   std::size_t size) {
    const int chair = ChairOf(s.userId);
    const Looker* looker = FindLooker(s.userId);
    // The seat given with the request must agree with the table's own books, including the role: a
    // looker cannot pass for the player of the chair it watches, nor a player for a looker.
    const bool seated = chair >= 0 && !s.looker && chair == s.chair;
    const bool watching = looker != nullptr && s.looker && looker->chair == s.chair;
    if (s.table != m_table || s.roomId != m_roomId || (!seated && !watching)) {
        return Refuse(s, id, "the sender is not at this table");
    }
    // Without a body the size counts as 0, so the decoders below never read through the null
    // pointer.
    if (body == nullptr) size = 0;
    GameReply reply;
    switch (id) {
        case GR_START_GAME:
            reply = OnStart(s, body, size);
            break;
        case GR_CATCH_TILE:
            reply = OnCatch(s, body, size);
            break;
        case GR_THROW_TILE:
            reply = OnThrow(s, body, size);
            break;
        case GR_PENG:
        case GR_CHI:
        case GR_GANG:
        case GR_DO_PENG:
        case GR_DO_CHI:
        case GR_DO_GANG:
        case GR_DO_SELF_GANG:
        case GR_DO_ANNOUNCED_GANG:
            reply = OnClaim(s, id, body, size);
            break;
        case GR_HU:
            reply = OnHu(s, body, size);
            break;
        case GR_PASS:
            reply = OnPass(s, body, size);
            break;
        case GR_GANG_TAKE_TILE:
            reply = OnGangTake(s, body, size);
            break;
        default:
            reply = OnOther(s, id, body, size);
            break;
    }
    return reply;
}

GameReply CMahjongTable::OnStart(const SeatRef& s, const std::uint8_t* body, std::size_t size) {
    const int id = GR_START_GAME;
    PlainBody b;
    std::string error;
    if (!ReadOwn(s, body, size, &b, &error)) return Refuse(s, id, error);
    if (s.looker) return Refuse(s, id, "a looker does not start");
    if (m_platformStarts) return Refuse(s, id, "the platform starts the hands");
    if (m_running) return Refuse(s, id, "a hand is running");
    if (m_chairs[s.chair].started) return Refuse(s, id, "the chair has started already");
    // The mark stays until a hand has been tried or abandoned. The others are told of each start,
    // and the last of the four chairs to start sets off the deal from within its own request, so
    // its start data is pushed before this reply is returned.
    m_chairs[s.chair].started = true;
    PushAll(id, Encode(b), s.userId);
    bool all = true;
    for (const Chair& c : m_chairs)
        all = all && c.userId != 0 && c.started;
    if (all) StartHand();
    return {GRC_OK, {}};
}

GameReply CMahjongTable::OnCatch(const SeatRef& s, const std::uint8_t* body, std::size_t size) {
    CatchBody b;
    std::string error;
    if (!Decode(body, size, &b, &error)) return Refuse(s, GR_CATCH_TILE, error);
    const ActorBlock& a = b.actor;
    if (!OwnSeatWords(a, s)) return Refuse(s, GR_CATCH_TILE, "the seat words are not the sender's");
    if (s.looker) return Refuse(s, GR_CATCH_TILE, "a looker does not play");
    // A different actor means that the client plays for a chair whose time has run out, which has
    // its own conditions.
    if (a.actorChair != s.chair) return OnBehalf(s, GR_CATCH_TILE, a);
    if (static_cast<std::uint32_t>(a.actorUserId) != s.userId) {
        return Refuse(s, GR_CATCH_TILE, "the actor is not the sender");
    }
    if (CurrentPhase() != Phase::Claims || m_logic->GetCurrentChair() != s.chair) {
        return Refuse(s, GR_CATCH_TILE, "not the chair's turn to catch");
    }
    // The next chair must not draw while a claim is held back or while the logic still waits for
    // an answer; otherwise the tile would be gone from under a valid peng, gang or win.
    if (!m_held.empty() || !m_logic->AreClaimsSettled(s.chair)) {
        return Refuse(s, GR_CATCH_TILE, "claims on the tile are still open");
    }
    const int index = DoCatch(s.chair, s.userId);
    CatchReply r;
    r.chair = s.chair;
    // The wall was empty: DoCatch has already ended the hand as a draw and pushed the result, so
    // the reply holds no tile.
    if (index < 0) return {GRC_NO_TILE, Encode(r)};
    r.tile = m_lastCaught;
    r.wallIndex = index;
    // The options on the drawn tile go to the catcher alone; the notice to the others does not
    // carry them.
    r.claimBits = ClaimBitsOnOwnTile(s.chair, r.tile);
    return {GRC_OK, Encode(r)};
}

GameReply CMahjongTable::OnThrow(const SeatRef& s, const std::uint8_t* body, std::size_t size) {
    ThrowBody b;
    std::string error;
    if (!Decode(body, size, &b, &error)) return Refuse(s, GR_THROW_TILE, error);
    const ActorBlock& a = b.actor;
    if (!OwnSeatWords(a, s)) return Refuse(s, GR_THROW_TILE, "the seat words are not the sender's");
    if (s.looker) return Refuse(s, GR_THROW_TILE, "a looker does not play");
    if (a.actorChair != s.chair) {
        // The server picks the tile itself in DueMove, so a sender that names one is refused.
        if (!b.tiles.empty()) return Refuse(s, GR_THROW_TILE, "a throw on behalf names no tile");
        return OnBehalf(s, GR_THROW_TILE, a);
    }
    if (static_cast<std::uint32_t>(a.actorUserId) != s.userId) {
        return Refuse(s, GR_THROW_TILE, "the actor is not the sender");
    }
    if (b.tiles.empty() || b.value == 0) return Refuse(s, GR_THROW_TILE, "no tile to throw");
    const int tile = b.tiles[0];
    if (CurrentPhase() != Phase::Turn || m_logic->GetCurrentChair() != s.chair) {
        return Refuse(s, GR_THROW_TILE, "not the chair's turn to throw");
    }
    if (!m_logic->IsCardInHand(s.chair, tile)) {
        return Refuse(s, GR_THROW_TILE, "the chair does not hold tile " + std::to_string(tile));
    }
    const Words w = WordsOf(body, size);
    // With value 1 the logic is asked first whether this throw could be declared as a discard-pile
    // win. If so the throw is not made: the player sends it again, with 3 to declare the win or
    // with 2 to throw without this question.
    if (b.value == 1 && m_logic->CheckTangziHu(w.data())) {
        Log("table %d: chair %d may declare the discard-pile win", m_table, s.chair);
        return {GRC_THROW_SPECIAL, {}};
    }
    if (b.value == 3) {
        // The declared win ends the hand directly; the tile never lies open to claims, so DoThrow
        // is not used.
        if (!m_logic->RecordThrow(s.chair, &w[rules::req::kThrowTiles], 3)) {
            return Refuse(s, GR_THROW_TILE, "the discard-pile win does not hold");
        }
        Moved();
        EndHand(true);
        return {GRC_OK, {}};
    }
    DoThrow(s.chair, tile, b.value, s.userId);
    return {GRC_OK, {}};
}

GameReply CMahjongTable::OnBehalf(const SeatRef& s, int id, const ActorBlock& a) {
    // A client plays only for the chair that plays just before its own.
    const int before = (s.chair + 1) % kChairs;
    if (a.actorChair != before || static_cast<std::uint32_t>(a.actorUserId) != ChairUser(before)) {
        return Refuse(s, id, "the actor is not the chair before the sender's");
    }
    if (CurrentPhase() == Phase::Idle || m_logic->GetCurrentChair() != a.actorChair) {
        return Refuse(s, id, "chair " + std::to_string(a.actorChair) + " has no move due");
    }
    // The actor's full time must be over by the server's clock, so a client whose clock runs fast
    // cannot cut a player's turn short.
    if (!Reached(DueTime())) {
        return Refuse(s, id, "chair " + std::to_string(a.actorChair) + " still has time");
    }
    char who[48];
    std::snprintf(who, sizeof who, "client of chair %d", s.chair);
    // The move is the server's own choice and is pushed to everyone, the sender included; that is
    // how the sender learns what was played, for the reply is empty.
    DueMove(who);
    return {GRC_OK, {}};
}

GameReply CMahjongTable::OnClaim(const SeatRef& s, int id, const std::uint8_t* body,
                                 std::size_t size) {
    ClaimBody b;
    std::string error;
    if (!ReadOwn(s, body, size, &b, &error)) return Refuse(s, id, error);
    if (s.looker) return Refuse(s, id, "a looker does not play");
    const Words w = WordsOf(body, size);
    // Gangs are sorted out first, because an added or concealed gang belongs to the chair's own
    // turn and would fail the check for an open discard below.
    if (id == GR_GANG) return OnGang(s, b, w);
    if (id == GR_DO_SELF_GANG) return OnSelfGang(s, b, w);
    if (id == GR_DO_ANNOUNCED_GANG) return OnAnnouncedGang(s, b, w);
    if (CurrentPhase() != Phase::Claims) return Refuse(s, id, "no tile is open to claims");
    // The claim names its tile and thrower, so one that arrives late, after the next throw, is not
    // applied to the wrong tile.
    if (b.chair != m_thrower || b.tile != m_thrownTile) {
        return Refuse(s, id, "not the tile on the table");
    }
    const int chair = s.chair;
    const std::uint32_t bits = m_logic->m_dwPGCHFlags[chair];
    auto& t = *m_logic;
    switch (id) {
        case GR_PENG:
        case GR_CHI: {
            // These two only announce the intention, so that the others can show it. No tiles move
            // and nothing is held; the meld comes with the matching do-request, which is checked
            // anew.
            const bool peng = id == GR_PENG;
            const bool valid = peng ? (bits & rules::CLAIM_PENG) && t.IsValidPeng(w.data())
                                    : (bits & rules::CLAIM_CHI) && t.IsValidChi(w.data());
            if (!valid) return Refuse(s, id, "the chair may not make this claim");
            PushAll(peng ? GN_PENG_CLAIMED : GN_CHI_CLAIMED, Encode(b), s.userId);
            return {GRC_OK, {}};
        }
        default:
            break;
    }
    std::uint32_t kind = 0;
    bool valid = false;
    if (id == GR_DO_PENG) {
        kind = rules::CLAIM_PENG;
        valid = (bits & kind) && t.IsValidPeng(w.data());
    } else if (id == GR_DO_CHI) {
        kind = rules::CLAIM_CHI;
        valid = (bits & kind) && t.IsValidChi(w.data());
    } else {
        kind = rules::CLAIM_GANG;
        valid = (bits & kind) && t.IsValidMingGang(w.data());
    }
    if (!valid) return Refuse(s, id, "the chair may not make this claim");
    // A chair has one held claim at most: a repeated or changed claim replaces the earlier one.
    std::erase_if(m_held, [&](const Held& h) { return h.chair == chair; });
    // A valid claim may still have to give way, for instance a chi to another chair's peng. It is
    // then held with its priority and answered as pending; the claimant's repeat or DueMove
    // completes it later.
    if (MustWait(t, id, w)) {
        m_held.push_back({chair, id, b, t.GetClaimPriority(chair, m_thrower, kind)});
        Log("table %d: %s of chair %d waits for higher claims", m_table, Name(id), chair);
        return {GRC_PENDING, {}};
    }
    m_held.clear();
    AfterMeld(chair, id, b, s.userId);
    if (id != GR_DO_GANG) return {GRC_OK, {}};
    // After a gang the claimant chooses its replacement from the tail, so the reply already
    // carries the tiles on offer.
    DoGangReply r;
    r.chair = chair;
    r.tailTaken = t.m_nTailTaken;
    t.GetTailChoiceTiles(r.offered);
    return {GRC_OK, Encode(r)};
}

// Makes a claim that has passed its checks, for a direct request and for a held claim alike. It
// ends the claims phase: whatever other chairs still had on hold lapses.
void CMahjongTable::AfterMeld(int chair, int id, const ClaimBody& b, std::uint32_t except) {
    const Words w = WordsOf(b);
    ClaimBody notice = b;
    int done = GN_PENG_DONE;
    if (id == GR_DO_PENG) {
        m_logic->DoPeng(w.data());
    } else if (id == GR_DO_CHI) {
        m_logic->DoChi(w.data());
        done = GN_CHI_DONE;
    } else {
        m_logic->DoMingGang(w.data());
        done = GN_GANG_DONE;
        notice.extra = 0;
        notice.wallIndex = -1;  // no replacement tile comes from the wall in this game
    }
    m_held.clear();
    PushAll(done, Encode(notice), except);
    // Counted before the gang choice is entered, because that can end the hand at once, and a
    // fault set for this step fires only while the hand runs.
    Moved();
    if (id == GR_DO_GANG) {
        EnterGangChoice(chair);
    } else {
        m_turnStart = Now();
        // The claimer holds no freshly drawn tile, so if its time runs out the logic picks the
        // throw rather than an older drawn tile.
        m_lastCaught = -1;
    }
}

GameReply CMahjongTable::OnGang(const SeatRef& s, const ClaimBody& b, const Words& w) {
    auto& t = *m_logic;
    const int chair = s.chair;
    // For a discard this is again only the announcement: it collects who could win on the tile and
    // tells the table, while the gang itself comes with GR_DO_GANG. For an added gang it opens the
    // window in which others may rob it.
    if (b.kind == kGangKindDiscard) {
        if (CurrentPhase() != Phase::Claims) return Refuse(s, GR_GANG, "no tile is open to claims");
        if (b.chair != m_thrower || b.tile != m_thrownTile) {
            return Refuse(s, GR_GANG, "not the tile on the table");
        }
        if (!(t.m_dwPGCHFlags[chair] & rules::CLAIM_GANG) || !t.IsValidMingGang(w.data())) {
            return Refuse(s, GR_GANG, "the chair may not make this claim");
        }
        int out[8] = {};
        // The last four words of out are read as one set of claim bits per chair; the return value
        // goes into the reply.
        const int robbers = t.CollectHuClaims(w.data(), out);
        GangClaimedNotice n;
        n.chair = chair;
        n.source = b.chair;
        n.tile = b.tile;
        n.code = kGangKindDiscard;
        for (int c = 0; c < kChairs; ++c)
            n.claimBits[c] = WithPass(static_cast<std::uint32_t>(out[4 + c]));
        PushAll(GN_GANG_CLAIMED, Encode(n), s.userId);
        return {GRC_OK, Encode(GangReply{b, robbers})};
    }
    if (b.kind != kGangKindAdded) return Refuse(s, GR_GANG, "unknown gang kind");
    if (CurrentPhase() != Phase::Turn || t.GetCurrentChair() != chair || b.chair != chair) {
        return Refuse(s, GR_GANG, "not the chair's turn");
    }
    if (!t.IsValidPengGang(w.data())) return Refuse(s, GR_GANG, "no peng to add this tile to");
    // This fills m_robbers, from which the reply's count is taken right after.
    AnnounceAddedGang(chair, b, w, s.userId);
    int robbers = 0;
    for (int c = 0; c < kChairs; ++c)
        robbers += m_robbers[c] != 0;
    return {GRC_OK, Encode(GangReply{b, robbers})};
}

void CMahjongTable::AnnounceAddedGang(int chair, const ClaimBody& b, const Words& w,
                                      std::uint32_t except) {
    auto& t = *m_logic;
    t.AnnounceGang(w.data());
    int out[8] = {};
    t.CollectHuClaims(w.data(), out);
    m_gangTime = Now();
    // The announced claim is kept, because completing the gang, robbing it and the robots' repeats
    // all refer to it. The claim clock of the rob window starts with m_gangTime.
    m_announced = b;
    // A new window begins, so each chair may be told once more that its clock has run out.
    std::fill(std::begin(m_expired), std::end(m_expired), false);
    std::fill(std::begin(m_robotRepeat), std::end(m_robotRepeat), false);
    GangClaimedNotice n;
    n.chair = chair;
    n.source = chair;
    n.tile = b.tile;
    n.code = kGangKindAdded;
    for (int c = 0; c < kChairs; ++c) {
        m_robbers[c] = out[4 + c];
        n.claimBits[c] = WithPass(static_cast<std::uint32_t>(out[4 + c]));
    }
    PushAll(GN_GANG_CLAIMED, Encode(n), except);
    WakeRobots();
}

GameReply CMahjongTable::OnAnnouncedGang(const SeatRef& s, const ClaimBody& b, const Words& w) {
    const int id = GR_DO_ANNOUNCED_GANG;
    auto& t = *m_logic;
    const Phase phase = CurrentPhase();
    if ((phase != Phase::Turn && phase != Phase::RobWindow) || t.GetCurrentChair() != s.chair ||
        b.chair != s.chair) {
        return Refuse(s, id, "not the chair's turn");
    }
    if (phase == Phase::RobWindow) {
        if (b.tile != m_announced.tile) return Refuse(s, id, "not the gang announced");
    } else {
        // A client may skip the separate announcement: the gang is then announced here, and the
        // checks below decide in the same request whether it can be completed at once.
        if (!t.IsValidPengGang(w.data())) return Refuse(s, id, "no peng to add this tile to");
        AnnounceAddedGang(s.chair, b, w, s.userId);
    }
    // From here on the stored announcement counts, not this request's body, since a repeat was
    // compared with it by tile alone.
    const Words announced = WordsOf(m_announced);
    if (!t.IsValidPengGang(announced.data())) return Refuse(s, id, "the gang is no longer valid");
    // While a robber may still answer, nothing changes on the table. The ganger repeats the
    // request when its clock is reported as expired, or DueMove completes the gang.
    if (t.PengGangMustWait(announced.data())) {
        Log("table %d: the added gang of chair %d waits for robbers", m_table, s.chair);
        return {GRC_PENDING, {}};
    }
    return {GRC_OK, Encode(CompleteAddedGang(s.userId))};
}

DoGangReply CMahjongTable::CompleteAddedGang(std::uint32_t except) {
    auto& t = *m_logic;
    const int chair = m_announced.header.chair;
    Words w = WordsOf(m_announced);
    t.DoPengGang(w.data());
    t.RemovePengUnit(chair, &w[rules::req::kOwn], 3);  // the meld shows once
    ClaimBody notice = m_announced;
    notice.extra = 0;
    notice.wallIndex = -1;
    // The chance to rob is over once the gang is laid.
    std::fill(std::begin(m_robbers), std::end(m_robbers), 0);
    PushAll(GN_ANNOUNCED_GANG_DONE, Encode(notice), except);
    Moved();
    // The reply is filled in before EnterGangChoice, which can end the hand.
    DoGangReply r;
    r.chair = chair;
    r.tailTaken = t.m_nTailTaken;
    t.GetTailChoiceTiles(r.offered);
    EnterGangChoice(chair);
    return r;
}

GameReply CMahjongTable::OnSelfGang(const SeatRef& s, const ClaimBody& b, const Words& w) {
    const int id = GR_DO_SELF_GANG;
    auto& t = *m_logic;
    if (CurrentPhase() != Phase::Turn || t.GetCurrentChair() != s.chair || b.chair != s.chair) {
        return Refuse(s, id, "not the chair's turn");
    }
    if (!t.IsValidAnGang(w.data())) return Refuse(s, id, "not a concealed gang of the hand");
    // Kept to see whether this gang raised the chair's stake; the table hears of doubled stakes
    // only when the factor has really grown.
    const int factor = t.m_nStakeFactor[s.chair];
    t.DoAnGang(w.data());
    ClaimBody notice = b;
    notice.extra = 0;
    notice.wallIndex = -1;
    PushAll(GN_SELF_GANG_DONE, Encode(notice), s.userId);
    if (t.m_nStakeFactor[s.chair] > factor) PushTableEvent(s.chair, TABLE_EVENT_STAKES_DOUBLED);
    Moved();
    DoGangReply r;
    r.chair = s.chair;
    r.tailTaken = t.m_nTailTaken;
    t.GetTailChoiceTiles(r.offered);
    EnterGangChoice(s.chair);
    return {GRC_OK, Encode(r)};
}

// Starts the choice of a replacement tile after any kind of gang. With m_lastCaught cleared, no
// earlier tile can be taken for the replacement. When neither place at the tail offers a tile
// (both -1), the chair cannot go on and the hand is drawn.
void CMahjongTable::EnterGangChoice(int chair) {
    m_turnStart = Now();
    m_lastCaught = -1;
    int offered[2];
    m_logic->GetTailChoiceTiles(offered);
    if (offered[0] < 0 && offered[1] < 0) {
        Log("table %d: no tail tile left for chair %d after its gang", m_table, chair);
        EndHand(false);
    }
}

GameReply CMahjongTable::OnHu(const SeatRef& s, const std::uint8_t* body, std::size_t size) {
    HuBody b;
    std::string error;
    if (!ReadOwn(s, body, size, &b, &error)) return Refuse(s, GR_HU, error);
    if (s.looker) return Refuse(s, GR_HU, "a looker does not play");
    auto& t = *m_logic;
    const int chair = s.chair;
    const Phase phase = CurrentPhase();
    // The win must fit the phase: one's own turn, the rob window for a chair that may win and has
    // not passed, or a discard with the win flag set. Tile and chair must match what is on the
    // table, so a late declaration does not hit another tile.
    bool allowed = false;
    if (b.kind == kHuSelfDrawn) {
        allowed = phase == Phase::Turn && t.GetCurrentChair() == chair && b.chair == chair;
    } else if (b.kind == kHuRobGang && b.robKind == kGangKindAdded) {
        allowed = phase == Phase::RobWindow && (m_robbers[chair] & rules::CLAIM_HU) &&
                  !t.m_Pass[chair] && b.chair == m_announced.header.chair &&
                  b.tile == m_announced.tile;
    } else {
        // On a discard; a rob of a gang on a discard is taken as that (this game's rule).
        allowed = phase == Phase::Claims && (t.m_dwPGCHFlags[chair] & rules::CLAIM_HU) &&
                  b.chair == m_thrower && b.tile == m_thrownTile;
    }
    Words w = WordsOf(body, size);  // IsValidHu may rewrite the kind
    // The phase check comes first; the logic then judges the hand itself, and OnHu has the last
    // word, with zero or less meaning no win.
    if (!allowed || !t.IsValidHu(w.data())) return Refuse(s, GR_HU, "the chair cannot win now");
    if (t.OnHu(w.data()) <= 0) return Refuse(s, GR_HU, "the hand does not win");
    Moved();
    EndHand(true);
    return {GRC_OK, {}};
}

GameReply CMahjongTable::OnPass(const SeatRef& s, const std::uint8_t* body, std::size_t size) {
    PassBody b;
    std::string error;
    if (!ReadOwn(s, body, size, &b, &error)) return Refuse(s, GR_PASS, error);
    if (s.looker) return Refuse(s, GR_PASS, "a looker does not play");
    auto& t = *m_logic;
    const int chair = s.chair;
    const Phase phase = CurrentPhase();
    if (phase == Phase::Claims) {
        // The pass names the tile it lets go.
        if (b.chair != m_thrower || b.tile != m_thrownTile) {
            return Refuse(s, GR_PASS, "not the tile on the table");
        }
    } else if (phase != Phase::RobWindow || !m_robbers[chair]) {
        return Refuse(s, GR_PASS, "nothing to pass on");
    }
    // One answer per chair and tile: a second pass is refused, so it cannot set off another
    // review.
    if (t.m_Pass[chair]) return Refuse(s, GR_PASS, "the chair has answered already");
    t.OnPass(chair);
    // This pass may have been the last answer awaited, so the chair that can now move hears of it
    // without waiting for its full clock.
    ReviewClaims();
    return {GRC_OK, {}};
}

GameReply CMahjongTable::OnGangTake(const SeatRef& s, const std::uint8_t* body, std::size_t size) {
    GangTakeBody b;
    std::string error;
    if (!ReadOwn(s, body, size, &b, &error)) return Refuse(s, GR_GANG_TAKE_TILE, error);
    if (s.looker) return Refuse(s, GR_GANG_TAKE_TILE, "a looker does not play");
    if (CurrentPhase() != Phase::GangChoice || m_logic->GetCurrentChair() != s.chair) {
        return Refuse(s, GR_GANG_TAKE_TILE, "the chair has no gang choice");
    }
    int offered[2];
    m_logic->GetTailChoiceTiles(offered);
    // The replacement must be one of the two tiles on offer at this moment, not just any tile left
    // in the wall.
    if (b.tile != offered[0] && b.tile != offered[1]) {
        return Refuse(s, GR_GANG_TAKE_TILE, "tile " + std::to_string(b.tile) + " is not offered");
    }
    const GangTakeReply r = DoTakeTail(s.chair, b.tile, s.userId);
    if (r.tile < 0) return Refuse(s, GR_GANG_TAKE_TILE, "the tile cannot be taken");
    return {GRC_OK, Encode(r)};
}

GangTakeReply CMahjongTable::DoTakeTail(int chair, int tile, std::uint32_t except) {
    auto& t = *m_logic;
    GangTakeReply r;
    r.header = HeaderOf(chair);
    r.tile = t.TakeTailCard(chair, tile);
    if (r.tile < 0) return r;
    r.claimBits = ClaimBitsOnOwnTile(chair, r.tile);
    r.tailTaken = t.m_nTailTaken;
    t.GetTailChoiceTiles(r.offered);
    // The others see which tile was taken and what is left at the tail, but not what the taker can
    // do with it, so the claim bits are cleared in their copy.
    GangTakeReply push = r;
    push.claimBits = 0;
    PushAll(GR_GANG_TAKE_TILE, Encode(push), except);
    // The replacement counts as freshly drawn: it is what the server throws if the chair lets its
    // time run out, and the turn clock starts again from here.
    m_lastCaught = r.tile;
    m_turnStart = Now();
    Moved();
    return r;
}

GameReply CMahjongTable::OnOther(const SeatRef& s, int id, const std::uint8_t* body,
                                 std::size_t size) {
    std::string error;
    auto& t = *m_logic;
    switch (id) {
        case GR_RESYNC_TABLE: {
            PlainBody b;
            if (!ReadOwn(s, body, size, &b, &error)) return Refuse(s, id, error);
            return {GRC_OK, ResyncRecord(s.userId)};
        }
        case GR_ASK_KANPAI: {
            PlainBody b;
            if (!ReadOwn(s, body, size, &b, &error)) return Refuse(s, id, error);
            Looker* l = FindLooker(s.userId);
            if (l == nullptr) return Refuse(s, id, "only a looker asks to see tiles");
            // Remembered so that an answer is accepted only after a question. The request is
            // pushed to the watched player; a robot gets no pushes and instead finds the mark when
            // it wakes.
            l->asked = true;
            PushTo(ChairUser(l->chair), id, Encode(b));
            WakeRobots();
            return {GRC_OK, {}};
        }
        case GR_ANSWER_KANPAI: {
            AnswerKanpaiBody b;
            if (!ReadOwn(s, body, size, &b, &error)) return Refuse(s, id, error);
            Looker* l = FindLooker(static_cast<std::uint32_t>(b.askerUserId));
            if (s.looker || l == nullptr || l->chair != s.chair || !l->asked) {
                return Refuse(s, id, "no such request to see the tiles");
            }
            // One answer uses up the question; the looker has to ask again for another. The
            // permission itself stays and also governs later start data, resync records and drawn
            // tiles.
            l->asked = false;
            l->allowed = b.allow != 0;
            PushTo(l->userId, GN_KANPAI_ANSWER, Encode(b));
            // A permission given in the middle of a hand needs the current tiles at once, because
            // the looker's start data came with the hand hidden.
            if (l->allowed && m_running) {
                HandSyncNotice sync;
                sync.userId = static_cast<std::int32_t>(s.userId);
                sync.chair = s.chair;
                int ids[rules::kHandSlots];
                const int n = t.GetHandIds(s.chair, ids, rules::kHandSlots);
                sync.tiles.assign(ids, ids + std::clamp(n, 0, kMaxSyncTiles));
                PushTo(l->userId, GN_HAND_SYNC, Encode(sync));
            }
            return {GRC_OK, {}};
        }
        case GR_TABLE_EVENT: {
            TableEventBody b;
            if (!ReadOwn(s, body, size, &b, &error)) return Refuse(s, id, error);
            // The departure is announced by the server itself when the connection drops, so a
            // client may report only its return. From then on pushes reach the chair again.
            if (s.looker || b.code != TABLE_EVENT_PLAYER_BACK) {
                return Refuse(s, id, "a client announces only its return");
            }
            m_chairs[s.chair].connected = true;
            PushAll(id, Encode(b), s.userId);
            return {GRC_OK, {}};
        }
        case GR_REPORT_STALL: {
            PlainBody b;
            if (!Decode(body, size, &b, &error)) return Refuse(s, id, error);
            Log("table %d: chair %d reports a stalled table", m_table, s.chair);
            t.LogGameInfo();
            // The report alone forces nothing: the move is made only if the chair's time is over,
            // so an early report cannot take a player's turn.
            if (m_running && Reached(DueTime())) DueMove("server, on a stall report");
            return {GRC_OK, {}};
        }
        case GR_229505: {
            PlainBody b;
            if (!Decode(body, size, &b, &error)) return Refuse(s, id, error);
            Log("table %d: request 229505 of chair %d ignored", m_table, s.chair);
            return {GRC_OK, {}};
        }
        case GR_REPLACE_FLOWER: {
            FlowerBody b;
            if (!Decode(body, size, &b, &error)) return Refuse(s, id, error);
            return Refuse(s, id, "this game's tiles hold no flowers");
        }
        case GR_EXIT_REQUEST: {
            ExitRequestBody b;
            if (!ReadOwn(s, body, size, &b, &error)) return Refuse(s, id, error);
            if (s.looker || !m_running) return Refuse(s, id, "no running hand to leave");
            if (m_vote.open) return Refuse(s, id, "a leave vote is open");
            // Starts from an empty vote, so no consent from an earlier one counts. The deadline is
            // enforced by Tick, which drops an unanswered vote.
            m_vote = {};
            m_vote.open = true;
            m_vote.requester = s.chair;
            m_vote.deadline = Now() + kVoteMs;
            // The reason is the player's GBK text; the log is UTF-8.
            Log("table %d: chair %d asks leave: \"%s\"", m_table, s.chair,
                GbkToUtf8Marked(b.reason).c_str());
            PushPlayers(id, Encode(b), s.userId);
            WakeRobots();
            return {GRC_OK, {}};
        }
        case GR_EXIT_REPLY: {
            ExitReplyBody b;
            if (!ReadOwn(s, body, size, &b, &error)) return Refuse(s, id, error);
            // The answer must name the player who asked, so one meant for an earlier vote by
            // someone else does not count. The requester has no vote, and each chair answers once.
            if (s.looker || !m_vote.open || s.chair == m_vote.requester ||
                static_cast<std::uint32_t>(b.requesterUserId) != ChairUser(m_vote.requester) ||
                m_vote.agreed[s.chair]) {
                return Refuse(s, id, "no leave vote to answer");
            }
            PushPlayers(id, Encode(b), s.userId);
            // A single refusal closes the vote and the hand goes on.
            if (!b.agree) {
                Log("table %d: chair %d refuses chair %d leave", m_table, s.chair,
                    m_vote.requester);
                m_vote = {};
                return {GRC_OK, {}};
            }
            m_vote.agreed[s.chair] = true;
            bool all = true;
            // With four chairs the other three must agree; the last consent ends the hand without
            // a forfeit.
            for (int c = 0; c < kChairs; ++c)
                all = all && (c == m_vote.requester || m_vote.agreed[c]);
            if (all) {
                const int leaver = m_vote.requester;
                Log("table %d: the players let chair %d leave", m_table, leaver);
                AbandonHand(leaver, false);
            }
            return {GRC_OK, {}};
        }
        default:
            return Refuse(s, id, "unknown request");
    }
}

// ---- The hand
// ------------------------------------------------------------------------------------

bool CMahjongTable::StartHand() {
    // Deals the next hand and sends each client its start data. It gives false and leaves the
    // table idle if a hand is already running or the table logic declines to start.
    if (m_running) return false;
    auto& t = *m_logic;
    for (int c = 0; c < kChairs; ++c)
        t.m_nChairValue[c] = m_options.quickClaim ? 1 : 0;
    if (m_newTable) {
        // The table logic counts the hands of a new table from 1 and throws for its first banker.
        m_earlierHands += t.m_nGameCount;
        t.m_nGameCount = t.m_nHandNumber = t.m_nBanker = 0;
        t.m_nBankerRun = 1;
        m_newTable = false;
    }
    // The deal: the deck file's seconds when it replays a deck, else the seed's (by the hands
    // counted at the table, those before a random table too, so that its hands are new deals).
    std::int64_t seconds =
        CGameTime::DealSeconds(m_options.seed, m_table, m_earlierHands + t.m_nGameCount + 1);
    // A deck file with "Made" set is replayed with its stored seconds, so that what depends on
    // them repeats too. If none are stored, the seed's seconds remain.
    const bool replay = m_deckStore && m_deckStore->GetInt("Card", "Made", 0) != 0;
    if (replay) {
        const std::string stored = m_deckStore->GetString("Server", "Seconds", "", 32);
        if (!stored.empty()) seconds = std::atoll(stored.c_str());
    }
    // The fixed seconds apply to CheckStart alone. The same seed, table and hand number therefore
    // give the same deal, while later readings of the calendar use the real clock again.
    m_time.BeginDeal(seconds);
    int chair = -1;
    const int started = t.CheckStart(&chair, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, INT_MIN / 2,
                                     INT_MAX / 2, INT_MAX / 2, INT_MAX / 2);
    m_time.EndDeal();
    // Cleared even when the hand does not start, so each chair has to press start again.
    for (Chair& c : m_chairs)
        c.started = false;
    if (started != rules::START_OK) {
        Log("table %d: the hand does not start (%d, chair %d)", m_table, started, chair);
        return false;
    }
    // Only a recorded deal writes its seconds; a replay leaves the file's value as it was.
    if (m_deckStore && !replay) {
        m_deckStore->WriteString("Server", "Seconds", std::to_string(seconds));
    }
    m_running = true;
    // Lets DueTime add the allowance for the deal animation to the banker's first turn; Moved
    // clears it.
    m_firstTurn = true;
    m_steps = 0;
    m_turnStart = Now();
    m_lastCaught = -1;
    m_thrower = m_thrownTile = -1;
    m_held.clear();
    m_vote = {};
    std::fill(std::begin(m_expired), std::end(m_expired), false);
    std::fill(std::begin(m_robotRepeat), std::end(m_robotRepeat), false);
    std::fill(std::begin(m_robbers), std::end(m_robbers), 0);
    Log("table %d: hand %d dealt with the seconds %lld; banker chair %d", m_table, t.m_nGameCount,
        static_cast<long long>(seconds), t.m_nBanker);
    // The start data shows each client only its own hand (a looker's: the watched one's when
    // the player lets it see).
    Bytes start(rules::kStartDataSize, 0);
    bool watched = false;
    for (int c = 0; c < kChairs; ++c) {
        // A player who is away gets no start data and rebuilds the table from a resync record on
        // returning. Robots read the logic directly.
        if (m_chairs[c].robot || !m_chairs[c].connected) continue;
        t.FillStartData(start.data(), static_cast<int>(start.size()), c, 0);
        PushTo(m_chairs[c].userId, GN_GAME_START, start);
        watched = true;
    }
    for (const Looker& l : m_lookers) {
        if (!l.connected) continue;
        t.FillStartData(start.data(), static_cast<int>(start.size()), l.chair, l.allowed ? 0 : 1);
        PushTo(l.userId, GN_GAME_START, start);
        watched = true;
    }
    // With nobody watching, robots may move at once, which keeps tables of robots alone fast.
    m_robotMovesFrom = Now() + (watched ? kClientDealShowMs : 0);
    // No move has been made yet, so this is where a fault set for step 0 fires.
    ApplyFaultsAfterMove();
    WakeRobots();
    return true;
}

bool CMahjongTable::EndHandByServer(const std::vector<HandTotal>& totals) {
    if (!m_running) return false;
    Log("table %d: the server ends hand %d as a drawn hand", m_table, m_logic->m_nGameCount);
    // Without totals the record keeps the changes that the table logic worked out for the drawn
    // hand.
    EndHand(false, totals.empty() ? nullptr : &totals);
    return true;
}

// Settles the running hand and returns the table to idle. The order matters: the result flags must
// be set before CompleteHand builds the record, given totals are written into it before it is
// pushed or kept, and OnHandEnd gets the finished record. A second call for the same hand does
// nothing.
void CMahjongTable::EndHand(bool won, const std::vector<HandTotal>* totals) {
    if (!m_running) return;
    auto& t = *m_logic;
    if (won) {
        t.SetWinFlags();
    } else {
        t.SetGroupMode2(-1);
    }
    t.SetStatusBits(rules::ST_HAND_ENDED);
    // The end record and one result per chair: what the client's buffers hold.
    Bytes record(static_cast<std::size_t>(t.GetEndRecordSize()), 0);
    if (!t.CompleteHand(record.data(), static_cast<int>(record.size()), 0, 0, nullptr)) {
        Log("table %d: the hand's settlement failed", m_table);
    }
    // A record that is too short is left alone, since the offsets below would reach past its end.
    if (totals && record.size() >= rules::kGameEndRecordSize) {
        // The clients show, and the platform applies, the record's total changes.
        int score[kChairs] = {}, silver[kChairs] = {};
        for (const HandTotal& h : *totals) {
            if (!IsChair(h.chair)) continue;
            // Several entries for one chair add up: +3 and -1 for chair 2 give 2. A chair without
            // an entry gets 0, not the logic's own value.
            score[h.chair] += h.score;
            silver[h.chair] += h.silver;
        }
        for (int c = 0; c < kChairs; ++c) {
            rules::PutInt32(&record[rules::end_offset::kTotalScoreChange + 4 * c], score[c]);
            rules::PutInt32(&record[rules::end_offset::kTotalSilverChange + 4 * c], silver[c]);
        }
    }
    PushAll(GN_GAME_RESULT, record, 0);
    if (won) {
        Log("table %d: hand %d won by chair %d", m_table, t.m_nGameCount, t.m_nWinChair);
    } else {
        Log("table %d: hand %d drawn", m_table, t.m_nGameCount);
    }
    KeepSettlement(record);
    t.OnHandEnd(record.data(), static_cast<int>(record.size()));
    m_running = false;
    m_held.clear();
    m_vote = {};
    ++m_handsPlayed;
    NextHandLater();
    // Called last, when the table is already idle and ready for the next start, so the callback
    // does not find a half-ended hand.
    if (onHandEnd) onHandEnd(record);
}

// Decodes the very bytes that were sent, so the kept line shows what the clients received,
// replaced totals included. A record that cannot be decoded is logged and leaves no line.
void CMahjongTable::KeepSettlement(const mjwire::Bytes& record) {
    rules::GameEndRecord end{};
    rules::ChairResult results[rules::kRecordChairs];
    std::string error;
    if (!rules::DecodeGameEnd(record.data(), record.size(), end, results, &error)) {
        Log("table %d: the settlement cannot be read: %s", m_table, error.c_str());
        return;
    }
    char line[256];
    std::snprintf(line, sizeof line, "winner %d from %d score %d %d %d %d silver %d %d %d %d",
                  end.winChair, end.huFromChair, end.totalScoreChange[0], end.totalScoreChange[1],
                  end.totalScoreChange[2], end.totalScoreChange[3], end.totalSilverChange[0],
                  end.totalSilverChange[1], end.totalSilverChange[2], end.totalSilverChange[3]);
    settlements.emplace_back(line);
    Log("table %d: settlement %s", m_table, line);
}

// Ends the hand without an end record. Only a forced quit costs the leaver something; a leave the
// others agreed to carries no change.
void CMahjongTable::AbandonHand(int leaver, bool forced) {
    auto& t = *m_logic;
    SessionEndNotice n;
    n.userId = static_cast<std::int32_t>(ChairUser(leaver));
    n.chair = leaver;
    n.forced = forced ? 1 : 0;
    if (forced) {
        // The score unit counts as at least 1, so points are always at stake: 16 forfeit units
        // with unit 0 or 1 cost 16 points. Silver has no such floor, and a silver unit of 0 costs
        // none.
        n.pointsChange = -m_options.forfeitUnits * std::max(1, t.m_nScoreUnit);
        n.silverChange = -m_options.forfeitUnits * t.m_nSilverUnit;
    }
    Log("table %d: chair %d %s; the hand ends without a settlement", m_table, leaver,
        forced ? "left the running hand" : "leaves with the others' consent");
    // A forced quit tells everyone else; a granted leave everyone, the leaver too.
    PushAll(GN_SESSION_END, Encode(n), forced ? ChairUser(leaver) : 0);
    // The logic is reset only after the notice has been built, because the forfeit was worked out
    // from this hand's units.
    t.Reset(0);
    m_running = false;
    m_held.clear();
    m_vote = {};
    for (Chair& c : m_chairs)
        c.started = false;
    NextHandLater();
    if (onHandAbandoned) onHandAbandoned();
}

// Draws the next tile for the chair and gives its wall index. A result of -1 means that the wall
// was empty and the hand has already been ended, so callers must not go on with it.
int CMahjongTable::DoCatch(int chair, std::uint32_t except) {
    auto& t = *m_logic;
    const int index = t.CatchFromHead(chair);
    if (index < 0) {
        Log("table %d: the wall is exhausted", m_table);
        EndHand(false);
        return -1;
    }
    t.OnCaught(chair);
    // Remembered as the tile to throw if the chair lets its time run out.
    m_lastCaught = t.GetCardIdAt(index);
    m_turnStart = Now();
    // A draw ends the claims on the last discard, so whatever was still held lapses.
    m_held.clear();
    // Only the catcher (when another client caught for it) and the lookers who may see its
    // hand learn the tile's face.
    TileCaughtNotice n;
    n.chair = chair;
    n.wallIndex = index;
    n.userId = static_cast<std::int32_t>(ChairUser(chair));
    for (int c = 0; c < kChairs; ++c) {
        const Chair& p = m_chairs[c];
        if (p.robot || !p.connected || p.userId == except || p.userId == 0) continue;
        n.tile = c == chair ? m_lastCaught : -1;
        PushTo(p.userId, GN_TILE_CAUGHT, Encode(n));
    }
    for (const Looker& l : m_lookers) {
        if (!l.connected) continue;
        // A looker learns the face only when it watches this chair and may see its tiles; the
        // others get -1 like the opponents.
        n.tile = SeesChair(l, chair) ? m_lastCaught : -1;
        PushTo(l.userId, GN_TILE_CAUGHT, Encode(n));
    }
    Moved();
    return index;
}

void CMahjongTable::DoThrow(int chair, int tile, int value, std::uint32_t except) {
    auto& t = *m_logic;
    int tiles[rules::kRequestWords - rules::req::kThrowTiles];
    // The logic reads a whole request's worth of tile words, so the unused ones are marked -1 and
    // cannot pass for tile 0.
    std::fill(std::begin(tiles), std::end(tiles), -1);
    tiles[0] = tile;
    t.RecordThrow(chair, tiles, value == 2 ? 2 : 1);
    const int follow = t.CheckFollowBanker(chair, tile);
    // A throw that the logic rejects is neither pushed nor counted, and the clocks stay as they
    // were.
    if (!t.ThrowTile(chair, tile)) {
        Log("table %d: the throw of tile %d by chair %d failed", m_table, tile, chair);
        return;
    }
    // The claim clock starts here, and the thrower and tile become what later claims and passes
    // have to name.
    m_throwTime = Now();
    m_thrower = chair;
    m_thrownTile = tile;
    m_lastCaught = -1;
    m_held.clear();
    // The marks belong to one open tile; a new throw lets each chair be told again that its clock
    // has run out.
    std::fill(std::begin(m_expired), std::end(m_expired), false);
    std::fill(std::begin(m_robotRepeat), std::end(m_robotRepeat), false);
    TileThrownNotice n;
    n.userId = static_cast<std::int32_t>(ChairUser(chair));
    n.chair = chair;
    n.tile = tile;
    // The table logic also works out the thrower's own options on its tile; it may not claim
    // them, so they count for nobody.
    bool none = true;
    for (int c = 0; c < kChairs; ++c) {
        if (c == chair) continue;
        n.claimBits[c] = WithPass(t.m_dwPGCHFlags[c]);
        none = none && t.m_dwPGCHFlags[c] == 0;
    }
    PushAll(GN_TILE_THROWN, Encode(n), except);
    // The result of CheckFollowBanker is announced after the throw, so the clients have the tile
    // before the event that refers to it.
    if (follow >= 0) {
        // All four first throws alike: the banker was followed; three alike: the odd one out
        // is caught.
        bool four = true;
        for (int c = 1; c < kChairs; ++c)
            four = four && ShapeOf(t.m_nFirstOut[c]) == ShapeOf(t.m_nFirstOut[0]);
        PushTableEvent(four ? t.m_nBanker : follow,
                       four ? TABLE_EVENT_FOLLOW_BANKER : TABLE_EVENT_LANDLORD_CAUGHT);
    }
    // Nobody may claim: the window closes at once. A quick-claim client catches after a second
    // by itself; otherwise the next chair hears that its clock has run out.
    m_quickClosed = none && t.m_nStartCount != 0;
    Moved();
    if (none && !m_quickClosed) Expire(t.GetCurrentChair());
}

bool CMahjongTable::CompleteHeldClaim(const Held& held, std::uint32_t except) {
    auto& t = *m_logic;
    const Words w = WordsOf(held.body);
    const bool valid = held.id == GR_DO_PENG  ? t.IsValidPeng(w.data())
                       : held.id == GR_DO_CHI ? t.IsValidChi(w.data())
                                              : t.IsValidMingGang(w.data());
    if (!valid) return false;
    // Both checks are made again, as the table may have changed since the claim was put on hold.
    // False means that nothing was touched and the caller may try the next claim.
    if (MustWait(t, held.id, w)) return false;
    AfterMeld(held.chair, held.id, held.body, except);
    return true;
}

// Makes the move that is due for the current chair, whoever triggered it: another client, a stall
// report or the server's own clock. It does not test the time itself; callers check DueTime or
// BackstopTime first. The notices go to everyone, because nobody gets the move as a reply.
void CMahjongTable::DueMove(const char* who) {
    auto& t = *m_logic;
    const int chair = t.GetCurrentChair();
    switch (CurrentPhase()) {
        case Phase::Turn: {
            int tile = m_lastCaught;
            // The tile just drawn is thrown again, which leaves the hand as it was. After a peng
            // or chi there is none, so the logic chooses.
            if (tile < 0 || !t.IsCardInHand(chair, tile)) {
                Words w{};
                w[rules::req::kChair] = chair;
                t.MakeAutoThrow(w.data());
                tile = w[rules::req::kThrowTiles];
            }
            Log("table %d: the %s throws tile %d for chair %d", m_table, who, tile, chair);
            DoThrow(chair, tile, 1, 0);
            break;
        }
        case Phase::GangChoice: {
            int offered[2];
            t.GetTailChoiceTiles(offered);
            const int tile = offered[0] >= 0 ? offered[0] : offered[1];
            Log("table %d: the %s takes tail tile %d for chair %d", m_table, who, tile, chair);
            // With no tile left at the tail, or one that cannot be taken, the hand ends as a draw
            // instead of standing still.
            if (tile < 0 || DoTakeTail(chair, tile, 0).tile < 0) EndHand(false);
            break;
        }
        case Phase::RobWindow:
            Log("table %d: the %s completes the added gang of chair %d", m_table, who, chair);
            CompleteAddedGang(0);
            break;
        case Phase::Claims: {
            // The highest priority comes first, and the stable sort keeps equal claims in order of
            // arrival.
            std::stable_sort(m_held.begin(), m_held.end(),
                             [](const Held& a, const Held& b) { return a.priority > b.priority; });
            // Works on a copy, since completing a claim clears m_held in the middle of the loop.
            const std::vector<Held> held = m_held;
            for (const Held& h : held) {
                if (CompleteHeldClaim(h, 0)) {
                    Log("table %d: the %s completes the %s of chair %d", m_table, who, Name(h.id),
                        h.chair);
                    return;
                }
            }
            // No held claim could be completed, so they lapse and the next chair draws.
            m_held.clear();
            Log("table %d: the %s catches for chair %d", m_table, who, chair);
            DoCatch(chair, 0);
            break;
        }
        case Phase::Idle:
            break;
    }
}

// Called after a pass to see whether the wait can be cut short. It makes no move itself: it tells
// the chair whose move is now free that its clock has expired, and that chair then sends or
// repeats its request.
void CMahjongTable::ReviewClaims() {
    auto& t = *m_logic;
    const Phase phase = CurrentPhase();
    if (phase == Phase::RobWindow) {
        for (int c = 0; c < kChairs; ++c) {
            // Someone who may still rob the gang has not answered, so the ganger goes on waiting.
            // A rob would have ended the hand.
            if (m_robbers[c] && !t.m_Pass[c]) return;
        }
        // Once the window has closed the clocks run out by themselves, and no early notice is
        // needed.
        if (ClaimWindowOpen()) Expire(t.GetCurrentChair());
        return;
    }
    if (phase != Phase::Claims) return;
    if (!m_held.empty()) {
        // The highest held claim is asked again; when nothing holds it any longer, its claimant
        // hears that its clock has run out, and repeats it.
        std::stable_sort(m_held.begin(), m_held.end(),
                         [](const Held& a, const Held& b) { return a.priority > b.priority; });
        const Held& top = m_held.front();
        const bool wait = MustWait(t, top.id, WordsOf(top.body));
        if (!wait && ClaimWindowOpen()) Expire(top.chair);
        return;
    }
    for (int c = 0; c < kChairs; ++c) {
        // With nothing on hold the next chair is freed only when the logic has a pass noted for
        // every chair.
        if (!t.m_Pass[c]) return;
    }
    if (ClaimWindowOpen()) Expire(t.GetCurrentChair());
}

void CMahjongTable::Expire(int chair) {
    if (!IsChair(chair)) return;
    // A robot gets no pushes; the mark lets it repeat its held claim or gang on its next wake,
    // before the window closes.
    if (m_chairs[chair].robot) {
        m_robotRepeat[chair] = true;
        return;
    }
    // Each chair is told once per open tile or announced gang, however many passes follow.
    if (m_expired[chair]) return;
    m_expired[chair] = true;
    ClockExpiredNotice n;
    n.chair = chair;
    PushTo(m_chairs[chair].userId, GN_CLOCK_EXPIRED, Encode(n));
}

void CMahjongTable::Moved() {
    // The step count is also what tells Tick that something happened, what faults are matched
    // against and what ends the pause before the robots' first move, so each completed move must
    // come through here.
    ++m_steps;
    m_firstTurn = false;
    WakeRobots();
    ApplyFaultsAfterMove();
}

// ---- Time --------------------------------------------------------------------------------------

CMahjongTable::Phase CMahjongTable::CurrentPhase() const {
    // Derives the phase from the logic's status bits. Open claims come first; within a chair's
    // turn an announced gang outranks the choice after a gang, and a plain turn is what is left.
    if (!m_running) return Phase::Idle;
    const std::uint32_t s = m_logic->m_dwStatus;
    if (s & rules::ST_CLAIMS_OPEN) return Phase::Claims;
    if (s & rules::ST_MUST_ACT) {
        if (s & rules::ST_PENG_GANG_ANNOUNCED) return Phase::RobWindow;
        if (s & rules::ST_AFTER_GANG) return Phase::GangChoice;
        return Phase::Turn;
    }
    return Phase::Idle;
}

std::uint32_t CMahjongTable::DueTime() const {
    // The moment from which others may act for the chair. With the default times a turn ends after
    // 20 s (28 s for the first), and a tile thrown at 100000 is due at 110000, or at 101000 when
    // nobody could claim it and quick claims are on.
    const std::uint32_t turn = static_cast<std::uint32_t>(m_options.turnSeconds) * 1000;
    const std::uint32_t claim = static_cast<std::uint32_t>(m_options.claimSeconds) * 1000;
    switch (CurrentPhase()) {
        case Phase::Turn:
            return m_turnStart + turn +
                   (m_firstTurn ? static_cast<std::uint32_t>(m_options.dealMs) : 0);
        case Phase::GangChoice:
            return m_turnStart + claim;  // the ganger's clock shows the claim time
        case Phase::RobWindow:
            return m_gangTime + claim;
        case Phase::Claims:
            return m_throwTime + (m_quickClosed && m_held.empty() ? 1000 : claim);
        case Phase::Idle:
            break;
    }
    return 0;
}

// When the server moves by itself, after each client that could do it has had its chance. With the
// defaults a turn is played at due + 4000 + 2000 = 6 s after its end, and a gang choice at due +
// 4000 + 10000 + 2000 = 16 s. The result never lies more than kStallLimitMs after the due time.
std::uint32_t CMahjongTable::BackstopTime() const {
    const std::uint32_t claim = static_cast<std::uint32_t>(m_options.claimSeconds) * 1000;
    const std::uint32_t due = DueTime();
    // When the last client that may still make the move would have made it.
    std::uint32_t clients = due;
    switch (CurrentPhase()) {
        case Phase::Turn:
            clients = due + kAutoMoveMs;
            break;
        case Phase::GangChoice:
            // The client before arms its catch timer with the claim time added when its claim
            // window flag is clear.
            clients = due + kAutoMoveMs + claim;
            break;
        case Phase::Claims:
            if (m_held.empty()) {
                // With a quick close the due time is only a second after the throw, so the wait is
                // counted from the throw instead: 10 + 4 + 10 = 24 s with a claim time of 10 s.
                clients = m_throwTime + claim + kAutoMoveMs + (m_quickClosed ? claim : 0);
            }
            break;
        default:
            break;
    }
    const std::uint32_t server = clients + static_cast<std::uint32_t>(m_options.graceMs);
    // The signed difference compares the two times correctly even when the 32-bit millisecond
    // count wraps between them.
    return static_cast<std::int32_t>(server - (due + kStallLimitMs)) < 0 ? server
                                                                         : due + kStallLimitMs;
}

bool CMahjongTable::ClaimWindowOpen() {
    // The library's window, which closes a second before the clients' clocks run out.
    const std::uint32_t window = static_cast<std::uint32_t>(m_options.claimSeconds) * 1000 - 1000;
    const Phase phase = CurrentPhase();
    // The unsigned difference gives the time passed even across a wrap of the clock. With a claim
    // time of 10 s the window is open for the first 9000 ms.
    if (phase == Phase::Claims) return Now() - m_throwTime < window;
    if (phase == Phase::RobWindow) return Now() - m_gangTime < window;
    return false;
}

void CMahjongTable::Tick() {
    for (std::size_t i = 0; i < m_delayed.size();) {
        if (Reached(m_delayed[i].due)) {
            // Copied and removed before it is sent; the next entry moves into this place, so the
            // index stays. It goes straight to the output, so no fault can catch the same push
            // twice.
            const DelayedPush push = m_delayed[i];
            m_delayed.erase(m_delayed.begin() + static_cast<std::ptrdiff_t>(i));
            m_output.Push(push.userId, push.id, push.body);
        } else {
            ++i;
        }
    }
    if (m_vote.open && Reached(m_vote.deadline)) {
        Log("table %d: the leave vote of chair %d ran out", m_table, m_vote.requester);
        m_vote = {};
    }
    // One move can make the next one due, so this goes on until a round changes nothing. The step
    // count starts again at 0 with each hand, hence the comparison of hands and running state as
    // well. The bound keeps one call from running for ever.
    for (int guard = 0; guard < 10000; ++guard) {
        const int steps = m_steps, hands = m_handsPlayed;
        const bool running = m_running;
        RunRobots();
        if (m_running && Reached(BackstopTime())) DueMove("server");
        if (steps == m_steps && hands == m_handsPlayed && running == m_running) break;
    }
}

std::uint32_t CMahjongTable::NextWake() {
    const std::uint32_t now = Now();
    // Never sleeps longer than a second, whatever the deadlines.
    std::uint32_t next = now + 1000;
    auto consider = [&](std::uint32_t t) {
        if (static_cast<std::int32_t>(t - next) < 0) next = t;
    };
    if (AnyRobot()) {
        consider(m_robotWake);
        // Before the first move the robots may wake and find that they must still wait; this
        // brings them back as soon as the clients have shown the deal.
        if (m_running && m_steps == 0 && !Reached(m_robotMovesFrom)) consider(m_robotMovesFrom);
    }
    if (m_running) {
        consider(BackstopTime());
        if (CurrentPhase() == Phase::Claims) {
            consider(m_throwTime + static_cast<std::uint32_t>(m_options.claimSeconds) * 1000);
        }
    }
    if (m_vote.open) consider(m_vote.deadline);
    for (const DelayedPush& d : m_delayed)
        consider(d.due);
    // A deadline that has already passed gives the present time, so the caller never gets a time
    // behind the clock.
    return static_cast<std::int32_t>(next - now) < 0 ? now : next;
}

// ---- Robots ------------------------------------------------------------------------------------

bool CMahjongTable::AnyRobot() const {
    return std::any_of(std::begin(m_chairs), std::end(m_chairs),
                       [](const Chair& c) { return c.robot; });
}

void CMahjongTable::NextHandLater() {
    // Robots look at the result a moment before they start again (at least a millisecond, so
    // that one tick of the clock never plays more than one hand).
    m_robotStart = Now() + static_cast<std::uint32_t>(std::max(m_options.robotDelayMs, 1));
    WakeRobots();
}

void CMahjongTable::WakeRobots() {
    // Each call sets the wake time anew, so a robot thinks for its full delay after the latest
    // event, not after the first one.
    m_robotWake = Now() + static_cast<std::uint32_t>(m_options.robotDelayMs);
}

void CMahjongTable::RunRobots() {
    // The flag stops a nested run, for instance when a callback set off by a robot's move calls
    // Tick again.
    if (!AnyRobot() || m_inRobots) return;
    m_inRobots = true;
    for (int guard = 0; guard < 4000 && Reached(m_robotWake); ++guard) {
        // Every robot looks at the table once per wake, each at the table as the robots before
        // it left it.
        bool acted = false;
        for (int c = 0; c < kChairs; ++c) {
            if (m_chairs[c].robot && RobotAct(c)) acted = true;
        }
        if (!acted) break;
        // The next round waits out the delay again. With a delay of 0 it follows at once, and the
        // bound on the rounds limits how much one call plays.
        WakeRobots();
    }
    m_inRobots = false;
}

// Robots pass through the same checks as clients, so a bad choice is refused and logged rather
// than applied. A pending claim counts as accepted, because it stays on hold.
bool CMahjongTable::RobotSend(int chair, int id, const Bytes& body, int* result) {
    const GameReply r = OnRequest(SeatOf(chair), id, body);
    if (result) *result = r.result;
    // A catch answered GRC_NO_TILE has drawn the hand.
    const bool accepted = r.result == GRC_OK || r.result == GRC_PENDING ||
                          r.result == GRC_THROW_SPECIAL || r.result == GRC_NO_TILE;
    if (!accepted) Log("table %d: the robot at chair %d was refused", m_table, chair);
    return accepted;
}

// Takes one step for the robot, if it has one to take: it starts a hand, answers a looker or a
// vote, or plays. True means that the table took the request, which makes RunRobots go for another
// round; false means that there was nothing to do or the request was refused.
bool CMahjongTable::RobotAct(int chair) {
    auto& t = *m_logic;
    const RequestHeader header = HeaderOf(chair);
    if (!m_running) {
        if (m_platformStarts || m_chairs[chair].started || !Reached(m_robotStart)) return false;
        return RobotSend(chair, GR_START_GAME, Encode(PlainBody{header}));
    }
    // Robots let lookers see their tiles and let players leave.
    for (const Looker& l : m_lookers) {
        if (l.chair == chair && l.asked) {
            const AnswerKanpaiBody answer{header, static_cast<std::int32_t>(l.userId), 1};
            return RobotSend(chair, GR_ANSWER_KANPAI, Encode(answer));
        }
    }
    if (m_vote.open && chair != m_vote.requester && !m_vote.agreed[chair]) {
        const ExitReplyBody answer{header, static_cast<std::int32_t>(ChairUser(m_vote.requester)),
                                   1};
        return RobotSend(chair, GR_EXIT_REPLY, Encode(answer));
    }
    // The hand's first move waits until the clients have shown its deal (a person who moved
    // first has seen it).
    if (m_steps == 0 && !Reached(m_robotMovesFrom)) return false;
    const int current = t.GetCurrentChair();
    switch (CurrentPhase()) {
        case Phase::Turn: {
            if (chair != current) return false;
            int hand[rules::kHandSlots];
            const int n = t.GetHandIds(chair, hand, rules::kHandSlots);
            if (n <= 0) return false;
            const int own =
                m_lastCaught >= 0 && t.IsCardInHand(chair, m_lastCaught) ? m_lastCaught : hand[0];
            if (t.IsValidSelfDrawnHu(chair, chair, own)) {
                return RobotSend(chair, GR_HU, Encode(HuBody{header, chair, own, kHuSelfDrawn, 0}));
            }
            int shape = 0;
            // Four alike in the hand are always declared, without asking whether that helps; the
            // win was tried before.
            if (rules::FindQuadShape(t.m_nHandCounts[chair], t.m_nJokerID, t.m_nJokerID2,
                                     t.m_dwOptions, &shape) &&
                shape > 0) {
                int four[4];
                if (robot::TilesOfShape(t, chair, shape, four, 4) == 4) {
                    ClaimBody gang;
                    gang.header = header;
                    gang.chair = chair;
                    // The body wants the fourth tile by itself and the other three in the list.
                    gang.tile = four[3];
                    std::copy(four, four + 3, gang.tiles);
                    return RobotSend(chair, GR_DO_SELF_GANG, Encode(gang));
                }
            }
            for (const rules::MeldUnit& u : t.m_PengUnits[chair]) {
                int added = -1;
                if (robot::TilesOfShape(t, chair, ShapeOf(u.ids[0]), &added, 1) != 1) continue;
                ClaimBody gang;
                gang.header = header;
                gang.chair = chair;
                gang.tile = added;
                std::copy(u.ids, u.ids + 3, gang.tiles);
                gang.kind = kGangKindAdded;
                // First the announcement, then at once the request to complete it. If robbers have
                // to answer first, that is pending, and the robot repeats it from the rob window
                // below.
                if (!RobotSend(chair, GR_GANG, Encode(gang))) return false;
                gang.kind = 0;
                return RobotSend(chair, GR_DO_ANNOUNCED_GANG, Encode(gang));
            }
            ThrowBody thrown;
            thrown.actor = {header.userId, header.roomId, header.table, chair, 0,
                            header.table,  chair,         header.userId};
            thrown.value = 1;
            thrown.tiles = {robot::ChooseDiscard(t, chair)};
            int result = 0;
            if (!RobotSend(chair, GR_THROW_TILE, Encode(thrown), &result)) return false;
            // The table did not make the throw but offered the discard-pile win, so the same tile
            // has to be sent again with another value.
            if (result != GRC_THROW_SPECIAL) return true;
            thrown.value = 3;  // the discard-pile win: always declared
            return RobotSend(chair, GR_THROW_TILE, Encode(thrown));
        }
        case Phase::GangChoice: {
            if (chair != current) return false;
            int offered[2];
            t.GetTailChoiceTiles(offered);
            int pick = offered[0] >= 0 ? offered[0] : offered[1];
            // The second tile is taken only when it leaves a strictly lower shanten; at a tie the
            // first one is.
            if (offered[0] >= 0 && offered[1] >= 0 &&
                robot::ShantenAfterTaking(t, chair, offered[1]) <
                    robot::ShantenAfterTaking(t, chair, offered[0])) {
                pick = offered[1];
            }
            return RobotSend(chair, GR_GANG_TAKE_TILE, Encode(GangTakeBody{header, pick}));
        }
        case Phase::RobWindow: {
            if (chair == current) {
                // Waits until Expire has marked the chair or the window has closed; asking sooner
                // would only bring another pending answer.
                if (!m_robotRepeat[chair] && ClaimWindowOpen()) return false;
                m_robotRepeat[chair] = false;
                ClaimBody gang = m_announced;
                gang.kind = 0;
                return RobotSend(chair, GR_DO_ANNOUNCED_GANG, Encode(gang));
            }
            if (!(m_robbers[chair] & rules::CLAIM_HU) || t.m_Pass[chair]) return false;
            const HuBody rob{header, m_announced.header.chair, m_announced.tile, kHuRobGang,
                             kGangKindAdded};
            // A robot that may rob the gang always does.
            return RobotSend(chair, GR_HU, Encode(rob));
        }
        case Phase::Claims: {
            // A robot with a claim on hold does nothing else: it repeats that claim when it is
            // called or when the window closes.
            for (const Held& h : m_held) {
                if (h.chair != chair) continue;
                if (!m_robotRepeat[chair] && ClaimWindowOpen()) return false;
                m_robotRepeat[chair] = false;
                return RobotSend(chair, h.id, Encode(h.body));
            }
            const std::uint32_t bits = t.m_dwPGCHFlags[chair];
            // The choices are tried by rank: a win always, then gang, peng and chi if they help
            // the hand, and otherwise a pass. The pass has to be sent, as the other chairs' claims
            // may be waiting for it.
            if (bits != 0 && !t.m_Pass[chair]) {
                const int tile = m_thrownTile;
                const int shape = ShapeOf(tile);
                ClaimBody claim;
                claim.header = header;
                claim.chair = m_thrower;
                claim.tile = tile;
                if (bits & rules::CLAIM_HU) {
                    return RobotSend(chair, GR_HU,
                                     Encode(HuBody{header, m_thrower, tile, kHuOnDiscard, 0}));
                }
                const int three[3] = {shape, shape, shape};
                if ((bits & rules::CLAIM_GANG) && robot::MeldHelps(t, chair, three, 3) &&
                    robot::TilesOfShape(t, chair, shape, claim.tiles, 3) == 3) {
                    claim.kind = kGangKindDiscard;
                    // The announcement must be accepted before the gang follows; the second
                    // request names no gang kind.
                    if (!RobotSend(chair, GR_GANG, Encode(claim))) return false;
                    claim.kind = 0;
                    return RobotSend(chair, GR_DO_GANG, Encode(claim));
                }
                if ((bits & rules::CLAIM_PENG) && robot::MeldHelps(t, chair, three, 2) &&
                    robot::TilesOfShape(t, chair, shape, claim.tiles, 2) == 2) {
                    // The answer to the announcement is not looked at, since the request after it
                    // is checked on its own.
                    RobotSend(chair, GR_PENG, Encode(claim));
                    return RobotSend(chair, GR_DO_PENG, Encode(claim));
                }
                int pair[2];
                if ((bits & rules::CLAIM_CHI) && robot::ChooseChi(t, chair, tile, pair)) {
                    claim.tiles[0] = pair[0];
                    claim.tiles[1] = pair[1];
                    RobotSend(chair, GR_CHI, Encode(claim));
                    return RobotSend(chair, GR_DO_CHI, Encode(claim));
                }
                return RobotSend(chair, GR_PASS, Encode(PassBody{header, m_thrower, tile}));
            }
            // The next chair draws only when it has no claim of its own left to answer, nobody's
            // claim is on hold and the logic has settled the tile.
            if (chair != current || !m_held.empty() || !t.AreClaimsSettled(chair)) return false;
            CatchBody catchBody;
            catchBody.actor = {header.userId, header.roomId, header.table, chair, 0,
                               header.table,  chair,         header.userId};
            return RobotSend(chair, GR_CATCH_TILE, Encode(catchBody));
        }
        case Phase::Idle:
            break;
    }
    return false;
}

// ---- Pushes and faults -------------------------------------------------------------------------

void CMahjongTable::PushTo(std::uint32_t userId, int id, const Bytes& body) {
    // The one way out for notices to a single user. Empty chairs, robots and players who are away
    // are skipped before the faults are looked at, so such a push does not use up a fault. A
    // looker has chair -1 here and is met only by faults without a chair.
    if (userId == 0) return;
    const int chair = ChairOf(userId);
    if (chair >= 0 && (m_chairs[chair].robot || !m_chairs[chair].connected)) return;
    GameFault fault;
    // A fault is spent on one recipient: when a notice goes to several users, a drop without a
    // chair loses just the first copy.
    if (TakeFault(GameFault::DropPush, id, chair, &fault)) {
        Log("table %d: %s to user %u dropped by a fault", m_table, Name(id), userId);
        return;
    }
    if (TakeFault(GameFault::DelayPush, id, chair, &fault)) {
        Log("table %d: %s to user %u delayed %d ms by a fault", m_table, Name(id), userId,
            fault.ms);
        m_delayed.push_back({Now() + static_cast<std::uint32_t>(fault.ms), userId, id, body});
        return;
    }
    m_output.Push(userId, id, body);
}

void CMahjongTable::PushAll(int id, const Bytes& body, std::uint32_t except, bool lookers) {
    for (const Chair& c : m_chairs) {
        // Passing 0 as the exception leaves nobody out, since an empty chair has id 0 and PushTo
        // skips it anyway.
        if (c.userId != except) PushTo(c.userId, id, body);
    }
    if (!lookers) return;
    for (const Looker& l : m_lookers) {
        if (l.connected && l.userId != except) PushTo(l.userId, id, body);
    }
}

void CMahjongTable::PushPlayers(int id, const Bytes& body, std::uint32_t except) {
    PushAll(id, body, except, false);
}

void CMahjongTable::PushTableEvent(int chair, int code) {
    // The header names the chair that the event is about, not a sender, and nobody is left out.
    PushAll(GR_TABLE_EVENT, Encode(TableEventBody{HeaderOf(chair), code}), 0);
}

// What the chair may do with the tile it has just taken: win with it, declare four alike or add it
// to a peng. No pass bit is added, for in its own turn the chair simply throws instead.
int CMahjongTable::ClaimBitsOnOwnTile(int chair, int tile) {
    auto& t = *m_logic;
    int bits = 0;
    if (t.CanHuWithLast(chair, tile)) bits |= rules::CLAIM_HU;
    if (t.CanGangOn(chair, -1, 4) || t.CanAddToPeng(chair, tile)) bits |= rules::CLAIM_GANG;
    return bits;
}

void CMahjongTable::AddFault(const GameFault& fault) {
    if (fault.kind != GameFault::None) m_faults.push_back(fault);
}

bool CMahjongTable::TakeFault(GameFault::Kind kind, int id, int chair, GameFault* out) {
    for (auto it = m_faults.begin(); it != m_faults.end(); ++it) {
        // The first matching fault in the order of adding is taken and removed, so two equal
        // faults hit two pushes.
        if (it->kind == kind && it->id == id && (it->chair < 0 || it->chair == chair)) {
            *out = *it;
            m_faults.erase(it);
            return true;
        }
    }
    return false;
}

void CMahjongTable::ApplyFaultsAfterMove() {
    for (auto it = m_faults.begin(); it != m_faults.end();) {
        // The step must match exactly. A fault whose step has gone by stays in the list and can
        // fire in a later hand.
        if (it->kind == GameFault::DropConnection && it->step == m_steps && m_running) {
            const std::uint32_t user = ChairUser(it->chair);
            Log("table %d: a fault drops the connection of chair %d at move %d", m_table, it->chair,
                m_steps);
            it = m_faults.erase(it);
            // On a robot's or an empty chair the fault is used up without any effect.
            if (user != 0 && !m_chairs[ChairOf(user)].robot) m_output.Disconnect(user);
        } else {
            ++it;
        }
    }
}

void CMahjongTable::Log(const char* format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    // A message longer than the buffer is cut off at 511 characters, and the line still ends
    // properly.
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    m_output.Log(line);
}
