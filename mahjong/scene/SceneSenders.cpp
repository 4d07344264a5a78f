// The scene's request senders: the only place where the scene builds a mahjong request. Each
// fills one body from the own identity, the claim options and its arguments (with the
// protocol's encoders, mahjong/wire), hands it to the mahjong connection and answers what the
// connection reports. The senders with an out body copy the 16 words sent there, so that the
// meld placed afterwards shows the tiles that were requested. A request of the hand goes out
// only while the table plays one (MayPlay).
#include <cstring>

#include "framework/MachineId.h"
#include "mahjong/MJGameApp.h"
#include "mahjong/wire/MahjongWire.h"
#include "net/FileLog.h"

namespace {

// Whether a request of the hand may go out: only while the table plays a hand. Once the
// hand's result is taken (or before the next hand's start), whatever of that hand still fires
// (a choice the time-out or auto-play posted, a click on a laid-open tile) sends nothing: the
// server has ended the hand and would refuse it.
bool MayPlay(CMJGame* game, int requestId) {
    // A game that is not a CMJGame2, or a null one, makes the cast yield null and passes, so the
    // gate holds back only a CMJGame2 whose table is not playing.
    const auto* table = dynamic_cast<const CMJGame2*>(game);
    if (!table || table->IsPlaying()) return true;
    FileLogPrintf("%s not sent: the table plays no hand", mjwire::IdName(requestId));
    return false;
}

// The connection for a request of the hand, or null when it may not go out.
CMJGameConnection* Connection(CMJGame* game, int requestId) {
    // The null answer covers several cases at once: no app, no hand in play, no connection, or a
    // connection of another type. One null check in the sender is therefore enough, and a non-null
    // answer also proves that the app existed.
    CGameApp* app = CGameApp::Get();
    if (!app || !MayPlay(game, requestId)) return nullptr;
    return dynamic_cast<CMJGameConnection*>(app->GetConnection());
}

// The same gate as Connection, but the cast is to CGameConnectionEx, which SendGangTakeTile needs.
// A connection that is not of that type counts as none.
CGameConnectionEx* ConnectionEx(CMJGame* game, int requestId) {
    CGameApp* app = CGameApp::Get();
    if (!app || !MayPlay(game, requestId)) return nullptr;
    return dynamic_cast<CGameConnectionEx*>(app->GetConnection());
}

// Without an app the header keeps its default values. Senders that come through Connection have
// already passed the app check by then.
mjwire::RequestHeader OwnHeader() {
    CGameApp* app = CGameApp::Get();
    if (!app) return {};
    return mjwire::RequestHeader{app->GetUserId(), app->GetRoomId(), app->GetTableNo(),
                                 app->GetChair()};
}

// The actor block of a catch or throw: the own player, or the chair after the own one when the
// request is made on its behalf.
mjwire::ActorBlock Actor(CMJGame* game, bool onBehalf, int flag) {
    CGameApp* app = CGameApp::Get();
    // Without an app the block goes back as default-constructed, with not even the flag set.
    mjwire::ActorBlock a;
    if (!app) return a;
    a.roomId = app->GetRoomId();
    a.table = app->GetTableNo();
    a.flag = flag;
    a.ownTable = app->GetTableNo();
    a.ownChair = app->GetChair();
    a.ownUserId = app->GetUserId();
    // Only the actor pair depends on onBehalf. The own table, chair and user id above keep naming
    // the sender, so the body carries both who asks and who is meant to act.
    if (onBehalf) {
        a.actorChair = game->NextChair(app->GetChair());
        a.actorUserId = app->GetChairUserId(a.actorChair);
    } else {
        a.actorChair = app->GetChair();
        a.actorUserId = app->GetUserId();
    }
    return a;
}

// A claim or meld body: the header, then chair, tile, three own tiles and the gang kind.
mjwire::ClaimBody Claim(int chair, int tile, int t0, int t1, int t2, int kind = 0) {
    // Places with no tile are passed as -1: peng and chi name two own tiles and put -1 in the
    // third, a gang names three. The kind stays 0 except for the GR_GANG requests, which pass a
    // gang kind.
    mjwire::ClaimBody body;
    body.header = OwnHeader();
    body.chair = chair;
    body.tile = tile;
    body.tiles[0] = t0;
    body.tiles[1] = t1;
    body.tiles[2] = t2;
    body.kind = kind;
    return body;
}

// The 16 words of an encoded claim body into out.
void CopyWords(const mjwire::Bytes& bytes, int* out) {
    // A null out means the caller wants no copy.
    if (!out) return;
    // Stops at 16 words or at the last whole word of the body. A 64-byte body fills all 16 (4 * 15
    // + 4 = 64), a 40-byte one ends after word 9 (4 * 9 + 4 = 40) and leaves the later entries of
    // out as they were. The out array needs room for 16 ints.
    for (std::size_t i = 0; i < 16 && 4 * i + 4 <= bytes.size(); ++i)
        out[i] = rules::GetInt32(bytes.data() + 4 * i);
}

// Fills all but the tiles, which the caller appends, the thrown tile first. The actor flag is 1
// for a throw on behalf of the next chair and 0 for an own throw.
mjwire::ThrowBody Throw(CMJGame* game, bool onBehalf, int value) {
    mjwire::ThrowBody body;
    body.actor = Actor(game, onBehalf, onBehalf ? 1 : 0);
    GetMachineId(body.machineId);
    body.value = value;
    return body;
}

}  // namespace

// ---- CMJGame ----

void CMJGame::Send229505() {
    // Goes past MayPlay on purpose of its shape: it uses the connection directly, so it can go out
    // while no hand is played. A looker sends nothing.
    CGameApp* app = CGameApp::Get();
    if (!app || app->IsLooker()) return;
    if (auto* connection = dynamic_cast<CMJGameConnection*>(app->GetConnection()))
        connection->Send229505();
}

// Answers 0 when the gate refuses, and out8 then keeps whatever the caller put there.
int CMJGame::SendReplaceFlower(int tile, int* out8) {
    CMJGameConnection* connection = Connection(this, mjwire::GR_REPLACE_FLOWER);
    if (!connection) return 0;
    mjwire::FlowerBody body;
    body.header = OwnHeader();
    body.tile = tile;
    CString text;
    // The encoded bytes are a temporary that lives until the end of this statement, so the pointer
    // from data() is good for the call alone. Storing it first and sending afterwards would leave
    // it dangling.
    return connection->SendReplaceFlower(text, mjwire::Encode(body).data(), out8);
}

int CMJGame::SendThrowTile(int tile) {
    CMJGameConnection* connection = Connection(this, mjwire::GR_THROW_TILE);
    if (!connection) return 0;
    // An own throw with value 1 and the thrown tile as its single entry. SendThrowTileWait builds
    // the same body but may append the rest of the hand.
    mjwire::ThrowBody body = Throw(this, false, 1);
    body.tiles.push_back(tile);
    CString text;
    return connection->SendThrowTile(text, mjwire::Encode(body).data());
}

// The two own tiles come from the caller's pair and not from the option's candidates, while the
// thrower's chair and the claimed tile still come from the chi option. A null pair sends nothing.
int CMJGame::SendDoChi(const int* pair, int* outBody) {
    CMJGameConnection* connection = Connection(this, mjwire::GR_DO_CHI);
    if (!connection || !pair) return 0;
    const ClaimOption& chi = m_claims[CLAIM_OPTION_CHI];
    const mjwire::Bytes bytes = mjwire::Encode(Claim(chi.chair, chi.tile, pair[0], pair[1], -1));
    // Copied before sending, so outBody holds the requested tiles even when the request then
    // fails. When the gate refuses, it stays untouched.
    CopyWords(bytes, outBody);
    CString text;
    // The result code is dropped here and the call's own return value is answered. SendDoChi2
    // answers the code instead.
    int result = 0;
    return connection->SendDoChi(text, bytes.data(), &result);
}

// Claims with the first two candidates of the chi option; the pair to be laid is named later by
// SendDoChi, which sends a different request id.
int CMJGame::SendChi() {
    CMJGameConnection* connection = Connection(this, mjwire::GR_CHI);
    if (!connection) return 0;
    const ClaimOption& chi = m_claims[CLAIM_OPTION_CHI];
    CString text;
    return connection->SendChi(
        text, mjwire::Encode(Claim(chi.chair, chi.tile, chi.candidates[0], chi.candidates[1], -1))
                  .data());
}

// The three candidates and the claimed tile make up the four tiles of the gang. The option's first
// three candidates must therefore be filled before this is called.
int CMJGame::SendGang(int* out12) {
    CMJGameConnection* connection = Connection(this, mjwire::GR_GANG);
    if (!connection) return 0;
    const ClaimOption& gang = m_claims[CLAIM_OPTION_GANG];
    CString text;
    return connection->SendGang(
        text,
        mjwire::Encode(Claim(gang.chair, gang.tile, gang.candidates[0], gang.candidates[1],
                             gang.candidates[2], mjwire::kGangKindDiscard))
            .data(),
        out12);
}

// Shares the request id GR_GANG with SendGang and differs in the kind and in the source of the
// three tiles, which the caller supplies. Chair and tile still come from the gang option.
int CMJGame::SendGang2(const int* tiles3, int* out12) {
    CMJGameConnection* connection = Connection(this, mjwire::GR_GANG);
    if (!connection || !tiles3) return 0;
    const ClaimOption& gang = m_claims[CLAIM_OPTION_GANG];
    CString text;
    return connection->SendGang(text,
                                mjwire::Encode(Claim(gang.chair, gang.tile, tiles3[0], tiles3[1],
                                                     tiles3[2], mjwire::kGangKindAdded))
                                    .data(),
                                out12);
}

int CMJGame::SendHu() {
    CMJGameConnection* connection = Connection(this, mjwire::GR_HU);
    if (!connection) return 0;
    mjwire::HuBody body;
    body.header = OwnHeader();
    // A self-drawn win names the own chair, taken from the header so that the two agree, and not
    // the chair stored in the hu option.
    body.chair = body.header.chair;
    body.tile = m_claims[CLAIM_OPTION_HU].tile;
    body.kind = mjwire::kHuSelfDrawn;
    CString text;
    return connection->SendHu(text, mjwire::Encode(body).data());
}

// The win on another player's tile: chair and tile both come from the hu option, where the chair
// is that of the thrower.
int CMJGame::SendHu2() {
    CMJGameConnection* connection = Connection(this, mjwire::GR_HU);
    if (!connection) return 0;
    const ClaimOption& hu = m_claims[CLAIM_OPTION_HU];
    mjwire::HuBody body;
    body.header = OwnHeader();
    body.chair = hu.chair;
    body.tile = hu.tile;
    // Robbing another player's added gang names the gang's kind.
    if (hu.robbedGangKind != 0) {
        body.kind = mjwire::kHuRobGang;
        body.robKind = hu.robbedGangKind;
    } else {
        body.kind = mjwire::kHuOnDiscard;
    }
    CString text;
    return connection->SendHu(text, mjwire::Encode(body).data());
}

int CMJGame::SendPass() {
    CMJGameConnection* connection = Connection(this, mjwire::GR_PASS);
    if (!connection) return 0;
    // Chair and tile are read from the pass record itself, not from the claim being declined, so
    // that record has to be filled along with the offered claims.
    const ClaimOption& pass = m_claims[CLAIM_OPTION_PASS];
    mjwire::PassBody body;
    body.header = OwnHeader();
    body.chair = pass.chair;
    body.tile = pass.tile;
    CString text;
    return connection->SendPass(text, mjwire::Encode(body).data());
}

int CMJGame::SendDoPeng(int* outBody) {
    CMJGameConnection* connection = Connection(this, mjwire::GR_DO_PENG);
    if (!connection) return 0;
    const ClaimOption& peng = m_claims[CLAIM_OPTION_PENG];
    const mjwire::Bytes bytes =
        mjwire::Encode(Claim(peng.chair, peng.tile, peng.candidates[0], peng.candidates[1], -1));
    CopyWords(bytes, outBody);
    CString text;
    int result = 0;
    // Here the result pointer comes before the body, the reverse of SendDoChi. The answer is the
    // result code and not the call's return value, and it stays 0 if the connection writes none.
    connection->SendDoPeng(text, &result, bytes.data());
    return result;
}

int CMJGame::SendDoGang(int* outBody, int* out8) {
    CMJGameConnection* connection = Connection(this, mjwire::GR_DO_GANG);
    if (!connection) return 0;
    const ClaimOption& gang = m_claims[CLAIM_OPTION_GANG];
    const mjwire::Bytes bytes = mjwire::Encode(
        Claim(gang.chair, gang.tile, gang.candidates[0], gang.candidates[1], gang.candidates[2]));
    CopyWords(bytes, outBody);
    CString text;
    int result = 0;
    // The connection's SendDoGang serves three request ids, so the id is passed along with the
    // body. The return value is answered and the result code dropped, unlike in SendDoGang2.
    return connection->SendDoGang(text, mjwire::GR_DO_GANG, bytes.data(), out8, &result);
}

int CMJGame::SendDoSelfGang(int tile, int* outBody, int* out8) {
    CMJGameConnection* connection = Connection(this, mjwire::GR_DO_SELF_GANG);
    if (!connection) return 0;
    // Filled with -1 first, so that a place GetOtherFaceTileIds does not write goes out as no
    // tile. The array has four places, but only the first three travel in the body.
    int others[4] = {-1, -1, -1, -1};
    GetOtherFaceTileIds(tile, others);
    CGameApp* app = CGameApp::Get();
    // A gang from the own hand has no thrower, so the own chair stands in the chair field.
    const mjwire::Bytes bytes =
        mjwire::Encode(Claim(app ? app->GetChair() : 0, tile, others[0], others[1], others[2]));
    CopyWords(bytes, outBody);
    CString text;
    int result = 0;
    return connection->SendDoGang(text, mjwire::GR_DO_SELF_GANG, bytes.data(), out8, &result);
}

int CMJGame::SendDoAnnouncedGang(const int* tiles3, int* outBody, int* out8) {
    CMJGameConnection* connection = Connection(this, mjwire::GR_DO_ANNOUNCED_GANG);
    if (!connection || !tiles3) return 0;
    CGameApp* app = CGameApp::Get();
    // Mixed sources: the own chair, the tile of the gang option and the caller's three tiles. The
    // option must still hold the announced gang when this runs.
    const mjwire::Bytes bytes =
        mjwire::Encode(Claim(app ? app->GetChair() : 0, m_claims[CLAIM_OPTION_GANG].tile, tiles3[0],
                             tiles3[1], tiles3[2]));
    CopyWords(bytes, outBody);
    CString text;
    int result = 0;
    return connection->SendDoGang(text, mjwire::GR_DO_ANNOUNCED_GANG, bytes.data(), out8, &result);
}

// Claims with the first two candidates, the same body SendDoPeng encodes, but under its own
// request id and with no copy for the caller.
int CMJGame::SendPeng() {
    CMJGameConnection* connection = Connection(this, mjwire::GR_PENG);
    if (!connection) return 0;
    const ClaimOption& peng = m_claims[CLAIM_OPTION_PENG];
    CString text;
    return connection->SendPeng(
        text,
        mjwire::Encode(Claim(peng.chair, peng.tile, peng.candidates[0], peng.candidates[1], -1))
            .data());
}

int CMJGame::SendCatchTile(int* out8) {
    CMJGameConnection* connection = Connection(this, mjwire::GR_CATCH_TILE);
    if (!connection) return 0;
    mjwire::CatchBody body;
    body.actor = Actor(this, false, 0);
    CString text;
    return connection->SendCatchTile(text, mjwire::Encode(body).data(), out8);
}

int CMJGame::SendCatchTileNoWait() {
    CMJGameConnection* connection = Connection(this, mjwire::GR_CATCH_TILE);
    if (!connection) return 0;
    mjwire::CatchBody body;
    // The next chair is the actor here, yet the flag stays 0, whereas a throw on behalf carries 1.
    body.actor = Actor(this, true, 0);
    CString text;
    return connection->SendCatchTileNoWait(text, mjwire::Encode(body).data());
}

int CMJGame::SendThrowTileNoWait() {
    CMJGameConnection* connection = Connection(this, mjwire::GR_THROW_TILE);
    if (!connection) return 0;
    CString text;
    // A throw on behalf has value 0 and gets no tile appended, since the sender names none for the
    // other player.
    return connection->SendThrowTileNoWait(text, mjwire::Encode(Throw(this, true, 0)).data());
}

// ---- CMJGame2 ----

int CMJGame2::SendThrowTileWait(int tile) {
    CMJGameConnection* connection = Connection(this, mjwire::GR_THROW_TILE);
    // Answers GRC_SEND_FAILED where SendThrowTile answers 0, so callers cannot swap the two
    // without changing their test.
    if (!connection) return mjwire::GRC_SEND_FAILED;
    mjwire::ThrowBody body = Throw(this, false, 1);
    body.tiles.push_back(tile);
    // With m_nThrowValue at zero the body carries the thrown tile alone.
    if (m_nThrowValue) {
        // The rest of the own hand follows the thrown tile.
        int rest[mjwire::kMaxThrowTiles];
        for (int& id : rest)
            id = -1;
        // One place fewer than kMaxThrowTiles is offered because the thrown tile already takes the
        // first. The loop repeats that limit, so even a larger count from CollectHandTilesExcept
        // neither reads past rest nor overfills the body.
        const int n = CollectHandTilesExcept(rest, mjwire::kMaxThrowTiles - 1, tile);
        for (int i = 0; i < n && i < mjwire::kMaxThrowTiles - 1; ++i)
            body.tiles.push_back(rest[i]);
    }
    CString text;
    return connection->SendThrowTileWait(text, mjwire::Encode(body).data());
}

// The gang and chi do-requests that answer the result code (GRC_SEND_FAILED when the request
// was not delivered), so that the caller tells a wait from a refusal.
int CMJGame2::SendDoGang2(int* outBody, int* out8) {
    CMJGameConnection* connection = Connection(this, mjwire::GR_DO_GANG);
    if (!connection) return mjwire::GRC_SEND_FAILED;
    const ClaimOption& gang = m_claims[CLAIM_OPTION_GANG];
    const mjwire::Bytes bytes = mjwire::Encode(
        Claim(gang.chair, gang.tile, gang.candidates[0], gang.candidates[1], gang.candidates[2]));
    CopyWords(bytes, outBody);
    CString text;
    // Preset to the failure code, so that a call which writes no result is not taken for a
    // success. The return value of the call is ignored.
    int result = mjwire::GRC_SEND_FAILED;
    connection->SendDoGang(text, mjwire::GR_DO_GANG, bytes.data(), out8, &result);
    return result;
}

int CMJGame2::SendDoAnnouncedGang2(const int* tiles3, int* outBody, int* out8) {
    CMJGameConnection* connection = Connection(this, mjwire::GR_DO_ANNOUNCED_GANG);
    // A null tiles3 gives the same code as an undelivered request, and outBody is left alone.
    if (!connection || !tiles3) return mjwire::GRC_SEND_FAILED;
    CGameApp* app = CGameApp::Get();
    const mjwire::Bytes bytes =
        mjwire::Encode(Claim(app ? app->GetChair() : 0, m_claims[CLAIM_OPTION_GANG].tile, tiles3[0],
                             tiles3[1], tiles3[2]));
    CopyWords(bytes, outBody);
    CString text;
    int result = mjwire::GRC_SEND_FAILED;
    connection->SendDoGang(text, mjwire::GR_DO_ANNOUNCED_GANG, bytes.data(), out8, &result);
    return result;
}

int CMJGame2::SendDoChi2(const int* pair, int* outBody) {
    CMJGameConnection* connection = Connection(this, mjwire::GR_DO_CHI);
    if (!connection || !pair) return mjwire::GRC_SEND_FAILED;
    const ClaimOption& chi = m_claims[CLAIM_OPTION_CHI];
    const mjwire::Bytes bytes = mjwire::Encode(Claim(chi.chair, chi.tile, pair[0], pair[1], -1));
    CopyWords(bytes, outBody);
    CString text;
    // The preset again stands for a request that got no result; SendDoChi starts from 0 and drops
    // the code.
    int result = mjwire::GRC_SEND_FAILED;
    connection->SendDoChi(text, bytes.data(), &result);
    return result;
}

// ---- CMJGameEx ----

int CMJGameEx::SendThrowTileEx(int tile, int kind) {
    CMJGameConnection* connection = Connection(this, mjwire::GR_THROW_TILE);
    if (!connection) return mjwire::GRC_SEND_FAILED;
    // The caller's kind goes into the field where the other throws put 1 or 0. The rest of the
    // hand is not appended here, whatever m_nThrowValue holds.
    mjwire::ThrowBody body = Throw(this, false, kind);
    body.tiles.push_back(tile);
    CString text;
    return connection->SendThrowTileWait(text, mjwire::Encode(body).data());
}

int CMJGameEx::SendGangTakeTile(int tile, int* out9) {
    // This request needs the extended connection. On any other type it answers GRC_SEND_FAILED and
    // out9 keeps its contents.
    CGameConnectionEx* connection = ConnectionEx(this, mjwire::GR_GANG_TAKE_TILE);
    if (!connection) return mjwire::GRC_SEND_FAILED;
    mjwire::GangTakeBody body;
    body.header = OwnHeader();
    body.tile = tile;
    int result = mjwire::GRC_SEND_FAILED;
    connection->SendGangTakeTile(&result, mjwire::Encode(body).data(), out9);
    return result;
}

// Builds the same body as SendDoSelfGang, with -1 for any tile not found, but answers the result
// code instead of the call's return value.
int CMJGameEx::SendDoSelfGangCode(int tile, int* outBody, int* out8) {
    CMJGameConnection* connection = Connection(this, mjwire::GR_DO_SELF_GANG);
    if (!connection) return mjwire::GRC_SEND_FAILED;
    int others[4] = {-1, -1, -1, -1};
    GetOtherFaceTileIds(tile, others);
    CGameApp* app = CGameApp::Get();
    const mjwire::Bytes bytes =
        mjwire::Encode(Claim(app ? app->GetChair() : 0, tile, others[0], others[1], others[2]));
    CopyWords(bytes, outBody);
    CString text;
    int result = mjwire::GRC_SEND_FAILED;
    connection->SendDoGang(text, mjwire::GR_DO_SELF_GANG, bytes.data(), out8, &result);
    return result;
}
