// The server's notifications applied to the table: each operation reads its body (checked by
// the protocol's decoder; a malformed body changes nothing), changes the table model and has
// the engine show the change, with its sounds, voices and clock. The echoes of the own
// delivered requests are kept in the notification log.
#include <cstdio>
#include <string>

#include "mahjong/MJGameApp.h"
#include "mahjong/PlayTrace.h"
#include "mahjong/wire/MahjongWire.h"
#include "net/FileLog.h"
#include "rules/TileCodes.h"

namespace {

// A null body or a negative length is refused before the cast to std::size_t, which would turn a
// negative length into a huge one. On false the callers return before they touch the table model,
// so a handler works only on a fully decoded body.
template <typename Body>
bool Read(const void* body, int length, Body* out) {
    std::string error;
    if (body && length >= 0 &&
        mjwire::Decode(static_cast<const std::uint8_t*>(body), static_cast<std::size_t>(length),
                       out, &error))
        return true;
    FileLogPrintf("table: a notification body of %d bytes is not applied: %s", length,
                  body ? error.c_str() : "no body");
    return false;
}

// The 16 words of a meld body, as the meld placement takes them.
void MeldWords(const void* body, int* words) {
    // No length is taken here. The words end at byte 64, so a caller must first have had Read
    // accept the same body as a ClaimBody, as ApplyMeldDone and OnGangDone do.
    const auto* bytes = static_cast<const std::uint8_t*>(body);
    for (int i = 0; i < 16; ++i)
        words[i] = rules::GetInt32(bytes + 4 * i);
}

// Without game data the answer is 0, and the callers then set the clock to 0 seconds.
int TurnSeconds(CMJGame* game) {
    CMJGameData* data = game->GetGameData();
    return data ? data->GetTurnSeconds() : 0;
}

// The time used while other seats may still answer: after a throw, after a chi claim, after a gang
// claim with code 2, and after a flower that brought no replacement.
int ClaimSeconds(CMJGame* game) {
    CMJGameData* data = game->GetGameData();
    return data ? data->GetClaimSeconds() : 0;
}

// A looker has a chair number too, so OwnChair alone does not tell that the local user plays the
// hand. Handlers that skip an echo of the own move or offer buttons ask this as well.
bool Seated() {
    CGameApp* app = CGameApp::Get();
    return app && !app->IsLooker();
}

// The -1 given without an application is no valid index: check it with mjwire::IsChair before
// using it on a per-chair array, as OnGangClaimed does.
int OwnChair() {
    CGameApp* app = CGameApp::Get();
    return app ? app->GetChair() : -1;
}

// The screen position of a chair from a notification; a chair without one is logged.
int Position(CMJGame* game, int chair) {
    // The result is used directly as an index into m_hands and m_thrown, so everything outside 0
    // to MJ_POSITIONS - 1 becomes the single value -1, which callers test before indexing.
    const int p = game->PositionFromChair(chair);
    if (p < 0 || p >= MJ_POSITIONS)
        FileLogPrintf("table: chair %d has no place at this table; not applied", chair);
    return p >= 0 && p < MJ_POSITIONS ? p : -1;
}

// The number of entries of a 32-entry list other than -1.
int Count(const int* list) {
    // The whole list is scanned, so gaps do not matter: 5, -1, 9 followed by -1 entries counts 2.
    int n = 0;
    for (int i = 0; i < MJ_TILE_LIST; ++i)
        n += list[i] != -1 ? 1 : 0;
    return n;
}

// Handlers call this after their changes, so that the snapshot shows the table as the notification
// left it. The cast gives null for a table that is not a CMJGameEx.
void SnapshotTrace(CMJGame* game) {
    PlayTrace::Snapshot(dynamic_cast<CMJGameEx*>(game));
}

}  // namespace

// ---- The notification log ----

void CMJGame::OnGameNotify(int id, const void* body, int length) {
    // Only the ids listed here are logged and numbered. Any other id goes to OnOtherNotify and
    // leaves the log and both counters unchanged.
    switch (id) {
        case mjwire::GN_TILE_THROWN:
        case mjwire::GR_HU:
        case mjwire::GN_PENG_DONE:
        case mjwire::GN_CHI_DONE:
        case mjwire::GN_GANG_DONE:
        case mjwire::GN_SELF_GANG_DONE:
        case mjwire::GN_ANNOUNCED_GANG_DONE:
            break;
        default:
            OnOtherNotify(id, body, length);
            return;
    }
    GameNotifyRecord record{};
    const auto* bytes = static_cast<const std::uint8_t*>(body);
    // The chair is word 11 of the body, bytes 44 to 47, hence the 48 bytes needed. In a shorter
    // body the chair keeps its initial value.
    if (bytes && length >= 48) record.chair = rules::GetInt32(bytes + 44);
    record.serial = ++m_nNotifySerial;
    record.id = id;
    // Only whole words inside the body are copied. A body of 50 bytes gives 12 words, since the
    // thirteenth would end at byte 52; the remaining words keep their initial value.
    for (int i = 0; i < 16 && bytes && 4 * i + 4 <= length; ++i)
        record.body[i] = rules::GetInt32(bytes + 4 * i);
    if (record.chair == OwnChair()) ++m_nNotifyOwnCount;
    m_notifyLog.push_back(record);
}

// The hand concerned is at position 3, the near seat, which for a looker shows the watched player.
// Every condition must hold before anything changes, so an answer meant for another looker has no
// effect here.
void CMJGame::OnKanpaiAnswer(const void* body, int length) {
    mjwire::AnswerKanpaiBody answer;
    if (!Read(body, length, &answer)) return;
    CGameApp* app = CGameApp::Get();
    // Only the looker who asked, and only a refusal: the watched hand's faces are hidden again.
    if (!app || !app->IsLooker() || answer.header.chair != app->GetChair() ||
        answer.askerUserId != app->GetUserId() || answer.allow != 0)
        return;
    if (IsHandKnown(3)) ConcealHand(3);
    BindHandTiles(3);
    PlaySound(29102, 5);
}

// ---- Start and result ----

void CMJGame2::OnGameStart() {
    if (m_pStartButton) BT_Show(m_pStartButton, 0);
    // No move made for a chair of the last hand is left pending into this one.
    KillAutoMoveTimers();
    // The log and its two counters are reset together, so the first record of each hand has serial
    // 1 and the own count matches the records held.
    m_notifyLog.clear();
    m_nNotifySerial = 0;
    m_nNotifyOwnCount = 0;
    // The table is emptied before the new hands are loaded; in the other order the clearing would
    // work on the freshly loaded hands.
    ClearTable();
    RestoreFlowers();
    LoadHandsFromGameData(1);
    if (m_pInfoPlane) ShowObject(m_pInfoPlane, 0);
    if (m_pClockFace) ShowObject(m_pClockFace, 0);
    RebindTiles(TILE_KIND_WALL);
    SetPlaying();
    RollDice();
}

// The timers are stopped before the body is decoded, so even a result that is refused ends the
// pending automatic moves. All other changes wait for a successful decode.
void CMJGame2::OnGameResult(const void* body, int length) {
    // Nothing of the hand goes out any more: no move for the chair before the own one either.
    KillAutoMoveTimers();
    rules::GameEndRecord end{};
    rules::ChairResult results[rules::kRecordChairs];
    std::string error;
    if (!body || length < 0 ||
        !rules::DecodeGameEnd(static_cast<const std::uint8_t*>(body),
                              static_cast<std::size_t>(length), end, results, &error)) {
        FileLogPrintf("table: game result not applied: %s", body ? error.c_str() : "no body");
        return;
    }
    if (end.winCount == 0) PlaySound(29106, 0);
    ShowOperationButtons(0);
    ClearHandMarks();
    CMJGameData* data = GetGameData();
    const bool selfDrawn = data && data->IsSelfDrawnWin();
    // The decoded arrays hold kRecordChairs entries, so the loop is bounded by that as well as by
    // the player count. A chair without a position is passed over and the others are still shown.
    for (int chair = 0; chair < m_nPlayerCount && chair < rules::kRecordChairs; ++chair) {
        const int p = Position(this, chair);
        if (p < 0) continue;
        int list[MJ_TILE_LIST];
        ClearList(list);
        for (int i = 0; i < rules::kHandSlots && i < end.handCount[chair]; ++i)
            list[i] = end.handIds[chair][i];
        // A winner's hand is laid open with the winning tile set apart as the caught tile. On a
        // self-drawn win that tile is taken out of the list first, or it would be shown twice:
        // with huCard 40, a list of 12, 40, 51 becomes 12, -1, 51 and 40 stands beside it.
        if (end.won[chair] > 0) {
            ShowHuEffect(p);
            if (selfDrawn) {
                for (int& id : list)
                    if (id == end.huCard) id = -1;
            }
            ShowHandOpen(p, list);
            SetCaughtTile(p, end.huCard);
        } else if (HasCaughtTile(p)) {
            ShowHandOpenWithCaught(p, list);
        } else {
            ShowHandOpen(p, list);
        }
        BindHandTiles(p);
    }
    // The hand is over: the clock goes, and with it the frame of the last turn's seat text
    // (which stood over the laid-open hand beside it).
    m_clock.shown = 0;
    ShowClock();
    ClearPlaying();
}

// ---- Throws and catches ----

void CMJGame2::OnTileThrown(const void* body, int length) {
    mjwire::TileThrownNotice notice;
    if (!Read(body, length, &notice)) return;
    // Only a notice that decoded stops the timers. This comes before the early returns below, so
    // the echo of the own throw stops them too.
    KillAutoMoveTimers();
    const int p = Position(this, notice.chair);
    if (p < 0) return;
    // The own throw was applied when it was made; one the server made for the own seat (the
    // seat still holds its caught tile) is applied like another player's.
    if (Seated() && notice.chair == OwnChair() && !HasCaughtTile(p)) return;
    PlaySound(29103, 0);
    PlayVoiceNumber(p, notice.tile);
    // In a known hand the thrown tile is removed by its id and the caught tile then moves into the
    // hand. In a hidden hand the ids are not known, so emptying slot 0, the caught tile's place,
    // is all that is done.
    if (IsHandKnown(p)) {
        RemoveHandTile(p, notice.tile);
        InsertCaughtTile(p);
    }
    // Slot 0 is emptied after InsertCaughtTile, which still needs the caught tile there.
    m_hands[p][0].bUsed = 0;
    BindHandTiles(p);
    TileRecord& thrown = m_thrown[p];
    thrown.bUsed = 1;
    thrown.nTile = notice.tile;
    thrown.nFace = 1;
    BindThrownTile(p);
    SetInputState(INPUT_NONE);
    m_clock.soundOn = 0;
    // These clock changes come before OfferClaims because it may undo them: when nobody can claim,
    // it closes the claim window again and can cut the time to one second.
    SetClockSeconds(ClaimSeconds(this));
    m_clock.claimWindow = 1;
    // Clock hand directions are twice the screen position, and the turn passes to PrevPosition.
    // After a throw from position 0 the hand moves from 0 to 6, the own seat.
    QE_MoveClockHand(2 * p, 2 * PrevPosition(p));
    if (Seated() && p != 3) OfferClaims(notice.chair, notice.tile, notice.claimBits);
    SnapshotTrace(this);
}

// The claim bits are indexed by chair while the table works with screen positions, so each lookup
// goes through ChairFromPosition. A position without a valid chair counts as having no claim.
// OnTileThrown calls this only for a seated player and another seat's throw.
void CMJGame2::OfferClaims(int throwerChair, int tile, const int* claimBits) {
    const int thrower = PositionFromChair(throwerChair);
    if (thrower < 0 || !claimBits) return;
    auto bitsOf = [&](int position) {
        const int chair = ChairFromPosition(position);
        return chair >= 0 && chair < mjwire::kChairs ? claimBits[chair] : 0;
    };
    const int own = bitsOf(3);
    int a = -1, b = -1;
    // With three players b is not consulted anywhere below; each test of it is guarded by the
    // player count.
    GetOtherPositions(thrower, a, b);
    const bool three = m_nPlayerCount == 3;
    CMJGameData* data = GetGameData();
    // Nobody may claim: no buttons, and the own client catches after a second when it is next.
    if (data && data->GetQuickClaim() && own == 0 && bitsOf(a) == 0 && (three || bitsOf(b) == 0)) {
        m_clock.claimWindow = 0;
        // Direction 6 is position 3, the own seat. This reads the direction that OnTileThrown has
        // just set, so the clock hand must be moved before the claims are offered.
        if (QE_GetPointTo() == 6) SetClockSeconds(1);
        return;
    }
    int hand[MJ_TILE_LIST];
    for (int& id : hand)
        id = -1;
    CollectHandTiles(3, hand);
    const bool otherHu = (bitsOf(a) & rules::CLAIM_HU) || (!three && (bitsOf(b) & rules::CLAIM_HU));
    // All options are reset first, so that candidates or a robbed gang kind from an earlier offer
    // do not carry over into this one.
    for (ClaimOption& option : m_claims)
        option = ClaimOption{};
    for (int i = CLAIM_OPTION_PENG; i <= CLAIM_OPTION_PASS; ++i) {
        ClaimOption& option = m_claims[i];
        option.chair = throwerChair;
        option.tile = tile;
        for (int& id : option.candidates)
            id = -1;
        option.otherSeat = otherHu ? 1 : 0;
    }
    // The candidates come from the own hand and tell which tiles could form the meld. They do not
    // switch a button on; that follows from the server's bits further down.
    ClaimOption& peng = m_claims[CLAIM_OPTION_PENG];
    CanPeng(hand, tile, peng.candidates);
    peng.count = Count(peng.candidates);
    ClaimOption& gang = m_claims[CLAIM_OPTION_GANG];
    CanMingGang(hand, tile, gang.candidates);
    gang.count = Count(gang.candidates);
    // Chi belongs only to the seat whose turn follows the thrower's.
    if (PrevPosition(thrower) == 3) {
        ClaimOption& chi = m_claims[CLAIM_OPTION_CHI];
        CanChi(hand, tile, chi.candidates);
        chi.count = Count(chi.candidates);
        // For chi this replaces the hu-only value set in the loop: any claim bit at another seat
        // marks it. If position 2 may only peng, otherSeat is 1 for chi but stays 0 for the own
        // peng.
        chi.otherSeat = three ? (bitsOf(2) != 0) : (bitsOf(1) != 0 || bitsOf(2) != 0);
    }
    // The server's bits decide which buttons appear.
    m_claims[CLAIM_OPTION_PENG].enabled = (own & rules::CLAIM_PENG) ? 1 : 0;
    m_claims[CLAIM_OPTION_GANG].enabled = (own & rules::CLAIM_GANG) ? 1 : 0;
    m_claims[CLAIM_OPTION_CHI].enabled = (own & rules::CLAIM_CHI) ? 1 : 0;
    m_claims[CLAIM_OPTION_HU].enabled = (own & rules::CLAIM_HU) ? 1 : 0;
    m_claims[CLAIM_OPTION_PASS].enabled = (own & rules::CLAIM_PASS) ? 1 : 0;
    // Buttons without a claim are set as well, with 0, so none stays up from an earlier offer.
    for (int i = CLAIM_OPTION_PENG; i <= CLAIM_OPTION_PASS; ++i)
        SetOperationButton(i, m_claims[i].enabled);
}

void CMJGame2::OnTileCaught(const void* body, int length) {
    mjwire::TileCaughtNotice notice;
    if (!Read(body, length, &notice)) return;
    KillAutoMoveTimers();
    const int p = Position(this, notice.chair);
    if (p < 0) return;
    // The turn runs towards PrevPosition, so the seat that threw before p caught is
    // NextPosition(p). For the own seat, position 3, that is position 0.
    const int q = NextPosition(p);
    // The own catch was applied from its reply; one the server made for the own seat must
    // name a tile the hand can take.
    const bool own = Seated() && notice.chair == OwnChair();
    if (own) {
        // A tile already in the caught place means that the reply to the own request has done this
        // work. The discard, clock and wall steps below are then skipped as a whole.
        if (HasCaughtTile(p)) return;
        if (!AcceptOwnTile(notice.tile, "a catch made for the own seat")) return;
    }
    // A catch shows that nobody claimed the last throw, so the tile leaves the centre and joins
    // its thrower's discards. Clearing bUsed keeps nTile, which AddDiscard still reads.
    TileRecord& previous = m_thrown[q];
    if (previous.bUsed) {
        previous.bUsed = 0;
        BindThrownTile(q);
        PlaySound(29104, 0x11);
        AddDiscard(q, previous.nTile);
        BindDiscards(q);
    }
    TileRecord& caught = m_hands[p][0];
    caught.bUsed = 1;
    caught.bStanding = 1;
    // For a hidden hand only the presence of a tile is recorded; its face and id are left as they
    // were.
    if ((IsHandKnown(p) || own) && notice.tile >= 0) {
        caught.nFace = 1;
        caught.nTile = notice.tile;
    }
    BindHandTiles(p);
    m_clock.soundOn = 1;
    SetClockSeconds(TurnSeconds(this));
    QE_MoveClockHand(QE_GetPointTo(), 2 * p);
    const int total = GetTotalTiles() < MJ_WALL_RECORDS ? GetTotalTiles() : MJ_WALL_RECORDS;
    if (notice.wallIndex >= 0 && notice.wallIndex < total) {
        m_wall[notice.wallIndex].bUsed = 0;
        BindWall();
    } else {
        FileLogPrintf("table: a catch from wall place %d of %d; the wall is left as it was",
                      notice.wallIndex, total);
    }
    HideOperationButtons();
    SnapshotTrace(this);
}

// A negative replacement means that no tile came for the flower. The turn then passes on as after
// a throw.
void CMJGame2::OnFlowerReplaced(const void* body, int length) {
    mjwire::FlowerReplacedNotice notice;
    if (!Read(body, length, &notice)) return;
    KillAutoMoveTimers();
    const int p = Position(this, notice.header.chair);
    if (p < 0) return;
    PlayVoice(p, GetActionVoice(13));
    const bool replaced = notice.replacement >= 0;
    if (IsHandKnown(p)) {
        // The order matters: the flower leaves, the caught tile moves into the hand, and only then
        // does the replacement take slot 0. Filling the slot earlier would overwrite a caught tile
        // not yet moved.
        RemoveHandTile(p, notice.flower);
        InsertCaughtTile(p);
        if (replaced) {
            TileRecord& caught = m_hands[p][0];
            caught.nTile = notice.replacement;
            caught.bStanding = 1;
            caught.bUsed = 1;
        }
        BindHandTiles(p);
    }
    AddFlower(p, notice.flower);
    BindFlowers(p);
    m_clock.soundOn = 0;
    SetClockSeconds(TurnSeconds(this));
    QE_MoveClockHand(QE_GetPointTo(), 2 * p);
    // The claim time and a hand pointing to the next seat replace the values set just above. The
    // wall and the buttons stay untouched on this path.
    if (!replaced) {
        SetClockSeconds(ClaimSeconds(this));
        QE_MoveClockHand(2 * p, 2 * PrevPosition(p));
        return;
    }
    const int total = GetTotalTiles() < MJ_WALL_RECORDS ? GetTotalTiles() : MJ_WALL_RECORDS;
    if (notice.wallIndex >= 0 && notice.wallIndex < total) {
        m_wall[notice.wallIndex].bUsed = 0;
        BindWall();
    }
    HideOperationButtons();
}

// The body is not read, so no content can make this notice be refused. The clock is put to 0
// before the timeout handling runs.
void CMJGame2::OnClockExpired(const void* /*body*/, int /*length*/) {
    SetClockSeconds(0);
    OnClockTimeout();
    SnapshotTrace(this);
}

// ---- Melds ----

// A peng or chi of another player: the meld placed, the discarder's tile gone from the centre,
// the turn to the claimer.
static void ApplyMeldDone(CMJGame2* game, const void* body, int length, bool chi) {
    // Two chairs are involved: claim.header.chair is the claimer and claim.chair the discarder. If
    // the discarder has no position, only the removal of the centre tile is skipped; the meld and
    // the turn change still apply.
    mjwire::ClaimBody claim;
    if (!Read(body, length, &claim)) return;
    game->KillAutoMoveTimers();
    const int p = Position(game, claim.header.chair);
    if (p < 0) return;
    int words[16];
    MeldWords(body, words);
    if (chi) {
        game->PlaceChi(p, words);
    } else {
        game->PlacePeng(p, words);
    }
    game->BindHandTiles(p);
    const int from = Position(game, claim.chair);
    if (from >= 0) {
        game->m_thrown[from].bUsed = 0;
        game->BindThrownTile(from);
    }
    game->m_clock.soundOn = 0;
    game->SetClockSeconds(TurnSeconds(game));
    game->QE_MoveClockHand(game->QE_GetPointTo(), 2 * p);
    game->HideOperationButtons();
    SnapshotTrace(game);
}

void CMJGame2::OnPengDone(const void* body, int length) {
    ApplyMeldDone(this, body, length, false);
}

void CMJGame2::OnChiDone(const void* body, int length) {
    ApplyMeldDone(this, body, length, true);
}

// Only the call is voiced here; the meld is placed when OnPengDone arrives. Unlike a chi claim, it
// leaves the clock running as it was.
void CMJGame2::OnPengClaimed(const void* body, int length) {
    mjwire::ClaimBody claim;
    if (!Read(body, length, &claim)) return;
    KillAutoMoveTimers();
    const int p = Position(this, claim.header.chair);
    if (p >= 0) PlayVoice(p, GetActionVoice(1));
}

// A chi claim also restarts the claim time. The tiles do not move until OnChiDone.
void CMJGame2::OnChiClaimed(const void* body, int length) {
    mjwire::ClaimBody claim;
    if (!Read(body, length, &claim)) return;
    KillAutoMoveTimers();
    const int p = Position(this, claim.header.chair);
    if (p >= 0) PlayVoice(p, GetActionVoice(9));
    SetClockSeconds(ClaimSeconds(this));
}

// The gang is not placed here, only voiced, and the own player is offered hu when the server's
// bits allow it. Code 2 restarts the claim time.
void CMJGame2::OnGangClaimed(const void* body, int length) {
    mjwire::GangClaimedNotice notice;
    if (!Read(body, length, &notice)) return;
    const int p = Position(this, notice.chair);
    if (p >= 0) PlayVoice(p, GetActionVoice(notice.code == 1 ? 5 : 7));
    if (notice.code == 2) SetClockSeconds(ClaimSeconds(this));
    const int own = OwnChair();
    if (!Seated() || !mjwire::IsChair(own) || !(notice.claimBits[own] & rules::CLAIM_HU)) return;
    // The own player may rob the gang: hu or pass on the gang's tile.
    ClaimOption& hu = m_claims[CLAIM_OPTION_HU];
    // Only hu and pass are filled in; the other options keep their contents. robbedGangKind marks
    // this hu as one on a gang's tile, and OfferClaims clears it with its reset.
    hu.chair = notice.source;
    hu.tile = notice.tile;
    hu.robbedGangKind = notice.code;
    hu.enabled = 1;
    ClaimOption& pass = m_claims[CLAIM_OPTION_PASS];
    pass.chair = notice.source;
    pass.tile = notice.tile;
    pass.enabled = 1;
    SetOperationButton(CLAIM_OPTION_HU, 1);
    SetOperationButton(CLAIM_OPTION_PASS, 1);
    SnapshotTrace(this);
}

// The id selects among three kinds. GN_GANG_DONE also takes the discarder's tile from the centre,
// the announced kind only places the meld and restarts the turn time, and any other id is handled
// as a self gang.
void CMJGame2::OnGangDone(int id, const void* body, int length) {
    mjwire::ClaimBody claim;
    if (!Read(body, length, &claim)) return;
    const int p = Position(this, claim.header.chair);
    if (p < 0) return;
    int words[16];
    MeldWords(body, words);
    if (id == mjwire::GN_GANG_DONE) {
        PlaceGang(p, words);
        BindHandTiles(p);
        const int from = Position(this, claim.chair);
        if (from >= 0) {
            m_thrown[from].bUsed = 0;
            BindThrownTile(from);
        }
        m_clock.soundOn = 0;
        SetClockSeconds(TurnSeconds(this));
    } else if (id == mjwire::GN_ANNOUNCED_GANG_DONE) {
        PlaceAnnouncedGang(p, words);
        BindHandTiles(p);
        SetClockSeconds(TurnSeconds(this));
    } else {
        PlayVoice(p, GetActionVoice(3));
        PlaceSelfGang(p, words);
        BindHandTiles(p);
        // A self gang extends the time left instead of restarting it: with 7 seconds on the clock
        // the player gets 10.
        SetClockSeconds(GetClockSeconds() + 3);
    }
    QE_MoveClockHand(m_clock.target, 2 * p);
    const int total = GetTotalTiles() < MJ_WALL_RECORDS ? GetTotalTiles() : MJ_WALL_RECORDS;
    if (claim.wallIndex >= 0 && claim.wallIndex < total) {
        m_wall[claim.wallIndex].bUsed = 0;
        BindWall();
    }
    HideOperationButtons();
}

// ---- Hand sync and table events ----

void CMJGame2::OnHandSync(const void* body, int length) {
    // A count above 32 does not fit the hand: the decoder refuses it.
    mjwire::HandSyncNotice notice;
    if (!Read(body, length, &notice)) return;
    // Only the own hand is synchronised, at position 3. A sync for another chair is dropped
    // without a log line.
    if (notice.chair != OwnChair()) return;
    int list[MJ_TILE_LIST];
    // Tile ids index this array, so decoded ids must stay below mjwire::kTileCount. Entries of -1
    // are skipped and may repeat. The whole list is checked before SetHandTiles, so a duplicate
    // leaves the old hand complete.
    bool held[mjwire::kTileCount] = {};
    for (int i = 0; i < MJ_TILE_LIST; ++i) {
        list[i] = i < static_cast<int>(notice.tiles.size()) ? notice.tiles[i] : -1;
        if (list[i] < 0) continue;
        if (held[list[i]]) {
            FileLogPrintf("table: a hand sync holding tile %d twice is not applied", list[i]);
            return;
        }
        held[list[i]] = true;
    }
    SetHandTiles(3, list);
    SortHandCommand();
    BindHandTiles(3);
    PlaySound(29102, 0);
}

// Only the two codes tested below produce a chat line; any other code leaves format null and is
// ignored without a log entry.
void CMJGame2::OnTableEvent(const void* body, int length) {
    mjwire::TableEventBody event;
    if (!Read(body, length, &event)) return;
    const char* format = nullptr;
    if (event.code == mjwire::TABLE_EVENT_PLAYER_BACK)
        format = "<c=%d>[系统]<c=%d>%s重新回到了游戏!\r\n";
    if (event.code == mjwire::TABLE_EVENT_PLAYER_LEFT)
        format = "<c=%d>[系统]<c=%d>%s离开了游戏!\r\n";
    CMJGameApp* app = CMJGameApp::Get();
    if (!format || !app) return;
    const CString name = app->GetHandChairName(event.header.chair);
    char line[192];
    // Both formats take two numbers for the <c=> marks and then the name, so a new format must
    // keep that order. A long name is cut to fit the 192 bytes, terminator included.
    std::snprintf(line, sizeof line, format, 255, 0x4B967D, static_cast<const char*>(name));
    CGameApp::AddChatText(line);
}
