// The mahjong part of the game-server protocol: request and notification ids, result codes and
// the bodies of the requests, replies and notifications, each with an explicit little-endian
// encoder and a decoder that checks the length and the range of every chair, tile and count.
// The game server and the table client both use these, so a body is laid out in one place.
// The game records (start data, game record, end record) are the rules library's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace mjwire {

using Bytes = std::vector<std::uint8_t>;

// ---- Requests (client to server; several are also pushed to the other players) ----
constexpr int GR_CATCH_TILE = 229000;
constexpr int GR_THROW_TILE = 221080;
constexpr int GR_ASK_KANPAI = 221050;
constexpr int GR_ANSWER_KANPAI = 221052;
constexpr int GR_PASS = 229005;
constexpr int GR_PENG = 229010;
constexpr int GR_GANG = 229015;
constexpr int GR_CHI = 229020;
constexpr int GR_DO_PENG = 229025;
constexpr int GR_DO_CHI = 229030;
constexpr int GR_DO_GANG = 229045;
constexpr int GR_DO_SELF_GANG = 229047;
constexpr int GR_DO_ANNOUNCED_GANG = 229049;
constexpr int GR_REPLACE_FLOWER = 229060;
constexpr int GR_HU = 229080;
constexpr int GR_REPORT_STALL = 229405;
constexpr int GR_TABLE_EVENT = 229500;
constexpr int GR_229505 = 229505;  // sent by nothing in the client; the server ignores it
constexpr int GR_GANG_TAKE_TILE = 229515;
constexpr int GR_EXIT_REQUEST = 400006;
constexpr int GR_EXIT_REPLY = 400007;

// ---- Notifications (server to client) ----
constexpr int GN_GAME_START = 211040;
constexpr int GN_GAME_RESULT = 211080;
constexpr int GN_KANPAI_ANSWER = 221160;
constexpr int GN_TILE_THROWN = 221170;
constexpr int GN_HAND_SYNC = 221200;
constexpr int GN_TILE_CAUGHT = 229160;
constexpr int GN_CLOCK_EXPIRED = 229165;
constexpr int GN_PENG_CLAIMED = 229170;
constexpr int GN_CHI_CLAIMED = 229175;
constexpr int GN_GANG_CLAIMED = 229180;
constexpr int GN_PENG_DONE = 229185;
constexpr int GN_CHI_DONE = 229190;
constexpr int GN_GANG_DONE = 229195;
constexpr int GN_SELF_GANG_DONE = 229197;
constexpr int GN_ANNOUNCED_GANG_DONE = 229199;
constexpr int GN_FLOWER_REPLACED = 229210;

// ---- Result codes (word 1 of a reply's message header; GRC_OK is the platform's) ----
constexpr int GRC_PENDING = 210050;        // a claim that waits for the other players' claims
constexpr int GRC_NO_TILE = 229101;        // no tile left for a catch or a flower replacement
constexpr int GRC_THROW_REFUSED = 229450;  // the throw is not carried out
constexpr int GRC_THROW_SPECIAL = 229451;  // the throw may declare the discard-pile win
constexpr int GRC_SEND_FAILED = 10100;     // the client's own code for a request not delivered

// ---- Table events (GR_TABLE_EVENT) ----
constexpr int TABLE_EVENT_PLAYER_BACK = 1;
constexpr int TABLE_EVENT_PLAYER_LEFT = 2;
constexpr int TABLE_EVENT_FOLLOW_BANKER = 6;
constexpr int TABLE_EVENT_LANDLORD_CAUGHT = 7;
constexpr int TABLE_EVENT_STAKES_DOUBLED = 8;

// ---- Values ----
constexpr int kChairs = 4;       // chairs of this game's table
constexpr int kTileCount = 136;  // tile ids 0..135 (no flowers, no jokers)
constexpr int kMaxThrowTiles = 64;
constexpr int kMaxSyncTiles = 32;
constexpr int kGangKindDiscard = 1;  // GR_GANG kind 1 and GN_GANG_CLAIMED code 1
constexpr int kGangKindAdded = 2;    // kind 2: the fourth tile added to an own peng
constexpr int kHuOnDiscard = 1, kHuSelfDrawn = 2, kHuRobGang = 4;

inline bool IsChair(int chair) {
    return chair >= 0 && chair < kChairs;
}
inline bool IsTile(int tile) {
    return tile >= 0 && tile < kTileCount;
}
inline bool IsTileOrNone(int tile) {
    return tile == -1 || IsTile(tile);
}

// ---- Sizes ----
constexpr std::size_t kHeaderSize = 16;
constexpr std::size_t kPlainBodySize = 32;  // header and 16 zero bytes
constexpr std::size_t kAnswerKanpaiSize = 40;
constexpr std::size_t kPassSize = 40;
constexpr std::size_t kClaimSize = 64;
constexpr std::size_t kHuSize = 48;
constexpr std::size_t kFlowerSize = 44;
constexpr std::size_t kTableEventSize = 32;
constexpr std::size_t kGangTakeSize = 36;  // the request; its reply and push are 36 bytes too
constexpr std::size_t kExitReasonSize = 64;
constexpr std::size_t kExitRequestSize = 80;
constexpr std::size_t kExitReplySize = 40;
constexpr std::size_t kCatchSize = 96;
constexpr std::size_t kMachineIdSize = 32;
constexpr std::size_t kThrowHeadSize = 104;  // the throw body before its n tile ids
constexpr std::size_t ThrowSize(int tiles) {
    return kThrowHeadSize + 4 * static_cast<std::size_t>(tiles);
}
constexpr std::size_t kTileThrownSize = 88;
constexpr std::size_t kTileCaughtSize = 16;
constexpr std::size_t kClockExpiredSize = 16;
constexpr std::size_t kGangClaimedSize = 32;
constexpr std::size_t kFlowerReplacedSize = 28;
constexpr std::size_t HandSyncSize(int tiles) {
    return 12 + 4 * static_cast<std::size_t>(tiles);
}
constexpr std::size_t kSessionEndSize = 28;     // the last field, the silver change, ends at 28
constexpr std::size_t kCatchReplySize = 32;     // 8 words
constexpr std::size_t kFlowerReplySize = 32;    // 8 words
constexpr std::size_t kDoGangReplySize = 32;    // 8 words
constexpr std::size_t kGangReplySize = 48;      // 12 words
constexpr std::size_t kGangTakeReplySize = 36;  // 9 words

// ---- Bodies ----

// At the head of almost every body: the player who sends (or, pushed, who acted).
struct RequestHeader {
    std::int32_t userId = 0;
    std::int32_t roomId = 0;
    std::int32_t table = 0;
    std::int32_t chair = 0;
};

// The head of the catch and throw bodies. A time-out catch or throw made by a client on behalf
// of the chair that plays before it names that chair as the actor; the own words stay its own.
struct ActorBlock {
    std::int32_t actorUserId = 0;
    std::int32_t roomId = 0;
    std::int32_t table = 0;
    std::int32_t actorChair = 0;
    std::int32_t flag = 0;  // 0 for catches and own throws, 1 for a throw made on behalf
    std::int32_t ownTable = 0;
    std::int32_t ownChair = 0;
    std::int32_t ownUserId = 0;
};

// A body of the header alone (32 bytes): GR_ASK_KANPAI, GR_REPORT_STALL, request 229505; the
// platform's start and resynchronisation requests have the same layout.
struct PlainBody {
    RequestHeader header;
};

struct AnswerKanpaiBody {  // GR_ANSWER_KANPAI, pushed as GN_KANPAI_ANSWER
    RequestHeader header;
    std::int32_t askerUserId = 0;
    std::int32_t allow = 0;
};

struct PassBody {  // GR_PASS
    RequestHeader header;
    std::int32_t chair = 0;  // the thrower of the tile passed on
    std::int32_t tile = 0;
};

// The claim and meld bodies (64 bytes): GR_PENG, GR_CHI, GR_GANG, GR_DO_PENG, GR_DO_CHI,
// GR_DO_GANG, GR_DO_SELF_GANG, GR_DO_ANNOUNCED_GANG; pushed as GN_PENG_CLAIMED, GN_CHI_CLAIMED,
// GN_PENG_DONE, GN_CHI_DONE and the three gang-done notifications.
struct ClaimBody {
    RequestHeader header;
    std::int32_t chair = 0;  // the chair the tile came from (the own chair for own gangs)
    std::int32_t tile = 0;
    std::int32_t tiles[3] = {-1, -1, -1};  // own tiles of the meld (-1 where unused)
    std::int32_t kind = 0;                 // GR_GANG: 1 on a discard, 2 added to a peng
    std::int32_t extra = 0;                // word 10: the client keeps its reply's word 1 here
    std::int32_t wallIndex = 0;            // gang-done pushes: the replacement's wall index
};

struct HuBody {  // GR_HU
    RequestHeader header;
    std::int32_t chair = 0;  // the thrower (the own chair when self-drawn)
    std::int32_t tile = 0;
    std::int32_t kind = 0;     // 1 on a discard, 2 self-drawn, 4 robbing a gang
    std::int32_t robKind = 0;  // kind 4: the robbed gang's kind
};

struct FlowerBody {  // GR_REPLACE_FLOWER
    RequestHeader header;
    std::int32_t tile = 0;
};

struct TableEventBody {  // GR_TABLE_EVENT, both directions
    RequestHeader header;
    std::int32_t code = 0;
};

struct GangTakeBody {  // GR_GANG_TAKE_TILE
    RequestHeader header;
    std::int32_t tile = 0;
};

struct ExitRequestBody {  // GR_EXIT_REQUEST, both directions
    RequestHeader header;
    char reason[kExitReasonSize] = {};  // zero-terminated within its 64 bytes
};

struct ExitReplyBody {  // GR_EXIT_REPLY, both directions
    RequestHeader header;
    std::int32_t requesterUserId = 0;
    std::int32_t agree = 0;
};

struct CatchBody {  // GR_CATCH_TILE
    ActorBlock actor;
};

struct ThrowBody {  // GR_THROW_TILE
    ActorBlock actor;
    char machineId[kMachineIdSize] = {};
    std::int32_t value = 0;           // 1 plain, 0 on behalf, 2 and 3 the discard-pile answer
    std::vector<std::int32_t> tiles;  // n tile ids, at most 64
};

struct TileThrownNotice {     // GN_TILE_THROWN
    std::int32_t userId = 0;  // the thrower
    std::int32_t chair = 0;
    std::int32_t claimBits[kChairs] = {};  // each chair's claim options on the tile
    std::int32_t tile = 0;
};

struct HandSyncNotice {  // GN_HAND_SYNC
    std::int32_t userId = 0;
    std::int32_t chair = 0;
    std::vector<std::int32_t> tiles;  // at most 32
};

struct TileCaughtNotice {  // GN_TILE_CAUGHT
    std::int32_t chair = 0;
    std::int32_t tile = -1;  // -1 where the addressee may not see it
    std::int32_t wallIndex = 0;
    std::int32_t userId = 0;
};

struct ClockExpiredNotice {  // GN_CLOCK_EXPIRED (the client reads nothing of it)
    std::int32_t chair = 0;  // the chair whose move is now due
};

struct GangClaimedNotice {    // GN_GANG_CLAIMED
    std::int32_t chair = 0;   // the chair announcing the gang
    std::int32_t source = 0;  // the chair the gang tile came from
    std::int32_t tile = 0;
    std::int32_t code = 0;                 // the gang kind: 1 on a discard, 2 added
    std::int32_t claimBits[kChairs] = {};  // CLAIM_HU for a chair that may rob the gang
};

struct FlowerReplacedNotice {  // GN_FLOWER_REPLACED
    RequestHeader header;
    std::int32_t flower = 0;
    std::int32_t replacement = -1;
    std::int32_t wallIndex = -1;
};

// GN_SESSION_END as this game extends the platform's notification.
struct SessionEndNotice {
    std::int32_t userId = 0;
    std::int32_t chair = 0;  // the player who left
    std::int32_t forced = 0;
    std::int32_t pointsChange = 0;  // a loss is negative
    std::int32_t silverChange = 0;
};

// Reply of GR_CATCH_TILE (and of GR_REPLACE_FLOWER, whose tile is the replacement).
struct CatchReply {
    std::int32_t chair = 0;
    std::int32_t tile = -1;  // -1: no tile
    std::int32_t wallIndex = -1;
    std::int32_t claimBits = 0;  // the catcher's options on the caught tile (hu, gang)
};

// Reply of GR_DO_GANG, GR_DO_SELF_GANG and GR_DO_ANNOUNCED_GANG. This game takes no replacement
// tile: the ganger chooses one of the two tail tiles next (GR_GANG_TAKE_TILE).
struct DoGangReply {
    std::int32_t chair = 0;
    std::int32_t tile = -1;  // the replacement tile: always -1 in this game
    std::int32_t tailTaken = 0;
    std::int32_t offered[2] = {-1, -1};
};

// Reply of GR_GANG: the claim's words 0-9 and the number of chairs that may rob the gang.
struct GangReply {
    ClaimBody claim;
    std::int32_t robbers = 0;
};

// Reply of GR_GANG_TAKE_TILE, and its push to the other players (claim bits 0 there).
struct GangTakeReply {
    RequestHeader header;
    std::int32_t tile = 0;
    std::int32_t claimBits = 0;
    std::int32_t tailTaken = 0;
    std::int32_t offered[2] = {-1, -1};
};

// ---- Encoders: each writes exactly its body's size ----
Bytes Encode(const PlainBody& body);
Bytes Encode(const AnswerKanpaiBody& body);
Bytes Encode(const PassBody& body);
Bytes Encode(const ClaimBody& body);
Bytes Encode(const HuBody& body);
Bytes Encode(const FlowerBody& body);
Bytes Encode(const TableEventBody& body);
Bytes Encode(const GangTakeBody& body);
Bytes Encode(const ExitRequestBody& body);
Bytes Encode(const ExitReplyBody& body);
Bytes Encode(const CatchBody& body);
Bytes Encode(const ThrowBody& body);  // only the n tiles of the list go out
Bytes Encode(const TileThrownNotice& body);
Bytes Encode(const HandSyncNotice& body);
Bytes Encode(const TileCaughtNotice& body);
Bytes Encode(const ClockExpiredNotice& body);
Bytes Encode(const GangClaimedNotice& body);
Bytes Encode(const FlowerReplacedNotice& body);
Bytes Encode(const SessionEndNotice& body);
Bytes Encode(const CatchReply& body);
Bytes Encode(const DoGangReply& body);
Bytes Encode(const GangReply& body);
Bytes Encode(const GangTakeReply& body);

// ---- Decoders: false with an error text when the length is not the body's, or a chair, tile,
// kind or count lies outside its range. ----
bool Decode(const std::uint8_t* data, std::size_t size, PlainBody* out, std::string* error);
bool Decode(const std::uint8_t* data, std::size_t size, AnswerKanpaiBody* out, std::string* error);
bool Decode(const std::uint8_t* data, std::size_t size, PassBody* out, std::string* error);
bool Decode(const std::uint8_t* data, std::size_t size, ClaimBody* out, std::string* error);
bool Decode(const std::uint8_t* data, std::size_t size, HuBody* out, std::string* error);
bool Decode(const std::uint8_t* data, std::size_t size, FlowerBody* out, std::string* error);
bool Decode(const std::uint8_t* data, std::size_t size, TableEventBody* out, std::string* error);
bool Decode(const std::uint8_t* data, std::size_t size, GangTakeBody* out, std::string* error);
// The reason must end with a zero within its 64 bytes.
bool Decode(const std::uint8_t* data, std::size_t size, ExitRequestBody* out, std::string* error);
bool Decode(const std::uint8_t* data, std::size_t size, ExitReplyBody* out, std::string* error);
bool Decode(const std::uint8_t* data, std::size_t size, CatchBody* out, std::string* error);
// The length must be 104 + 4 x n, with n in 0..64.
bool Decode(const std::uint8_t* data, std::size_t size, ThrowBody* out, std::string* error);
bool Decode(const std::uint8_t* data, std::size_t size, TileThrownNotice* out, std::string* error);
bool Decode(const std::uint8_t* data, std::size_t size, HandSyncNotice* out, std::string* error);
bool Decode(const std::uint8_t* data, std::size_t size, TileCaughtNotice* out, std::string* error);
bool Decode(const std::uint8_t* data, std::size_t size, ClockExpiredNotice* out,
            std::string* error);
bool Decode(const std::uint8_t* data, std::size_t size, GangClaimedNotice* out, std::string* error);
bool Decode(const std::uint8_t* data, std::size_t size, FlowerReplacedNotice* out,
            std::string* error);
bool Decode(const std::uint8_t* data, std::size_t size, SessionEndNotice* out, std::string* error);
bool Decode(const std::uint8_t* data, std::size_t size, CatchReply* out, std::string* error);
bool Decode(const std::uint8_t* data, std::size_t size, DoGangReply* out, std::string* error);
bool Decode(const std::uint8_t* data, std::size_t size, GangReply* out, std::string* error);
bool Decode(const std::uint8_t* data, std::size_t size, GangTakeReply* out, std::string* error);

template <typename Body>
bool Decode(const Bytes& data, Body* out, std::string* error) {
    return Decode(data.data(), data.size(), out, error);
}

// The name of a request or notification id ("GR_PENG"), or "" for an id of none of the lists.
const char* IdName(int id);

}  // namespace mjwire
