// The records of the platform protocol as the client holds them in memory, with their byte
// forms: the hall's player, room and table records, the server's player record, the request
// bodies of the framework, the replies it reads and the notification bodies it handles.
//
// Records are plain structs of int32 and text fields; Encode... writes the little-endian byte
// form, Decode... reads it back and fails (false) when the bytes are too short or a count does
// not fit them. Decoded text fields are always zero-terminated within their field.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/wire/WireBytes.h"
#include "framework/wire/WireIds.h"

// --- The hall's records ---

// One user at the table in the hall's layout (320 bytes). Fields not named are carried.
struct PlayerRecord {
    std::int32_t userId;    // 0
    std::int32_t flags;     // 4; PLAYER_FLAG_HIGHLIGHTED
    std::int32_t carried8;  // 8 (wire word 2)
    unsigned char unfilled12[8];
    char name[32];             // 20
    char nickname[16];         // 52
    std::int32_t carried68;    // 68 (wire word 5)
    std::int32_t portrait;     // 72
    std::int32_t carried76;    // 76 (wire word 8)
    std::int32_t silver;       // 80
    std::int32_t level;        // 84
    char levelName[16];        // 88
    std::int32_t score;        // 104
    std::int32_t expMinutes;   // 108
    std::int32_t disconnects;  // 112
    std::int32_t netSpeed;     // 116
    std::int32_t won;          // 120
    std::int32_t lost;         // 124
    std::int32_t drawn;        // 128
    std::int32_t carried132;   // 132 (wire word 28)
    std::int32_t expSeconds;   // 136
    std::int32_t tableNo;      // 140, counted from 0
    std::int32_t chair;        // 144; for a looker the watched chair; -1 when not set
    std::int32_t isLooker;     // 148
    unsigned char carried152[8];
    std::int32_t isFriend;     // 160
    std::int32_t isUnwelcome;  // 164
    std::int32_t isKnown;      // 168
    unsigned char carried172[20];
    char watchedName[32];  // 192
    unsigned char carried224[96];
};
static_assert(sizeof(PlayerRecord) == PLAYER_RECORD_SIZE);
constexpr std::int32_t PLAYER_FLAG_HIGHLIGHTED = 0x1000;

// The room as the hall describes it (444 bytes, 111 words). Fields not named are carried.
struct RoomInfo {
    std::int32_t carried0[3];
    std::int32_t noticeId;       // word 3: names the downloaded notice file
    std::int32_t roomOptions;    // word 4
    char roomName[64];           // 20
    char advertUrl[64];          // 84: web address of the room's adverts, no trailing slash
    char noticeHost[64];         // 148: host (and port) of the notice download
    char locationName[68];       // 212
    std::int32_t noticeSeconds;  // 280: period of the notice download
    std::int32_t carried71[2];
    std::int32_t roomOptionsB;  // word 73
    std::int32_t carried74[2];
    std::int32_t value76;  // word 76: passed on in the enter head
    std::int32_t param77;  // word 77
    std::int32_t carried78[2];
    std::int32_t hasLevelNames;  // word 80: a level-name list follows the snapshot's players
    std::int32_t carried81[30];
};
static_assert(sizeof(RoomInfo) == ROOM_INFO_SIZE);

// Room option bits.
constexpr std::int32_t ROOM_OPTION_SILVER = 0x4;             // RoomOptions
constexpr std::int32_t ROOM_OPTION_QUIT_FORBIDDEN = 0x4000;  // RoomOptions
constexpr std::int32_t ROOM_OPTION_B_LEAVE_DISABLED = 0x2;   // RoomOptionsB
constexpr std::int32_t ROOM_OPTION_B_64 = 0x40;              // RoomOptionsB

// The table as the hall describes it (176 bytes, 44 words).
struct TableInfo {
    std::int32_t tableNo;  // word 0
    std::int32_t carried1;
    std::int32_t seatedCount;  // word 2: seated player records in the snapshot
    std::int32_t lookerCount;  // word 3: looker records in the snapshot
    std::int32_t carried4[40];
};
static_assert(sizeof(TableInfo) == TABLE_INFO_SIZE);

// --- The server's player record (136 bytes, 34 words) ---
struct PlayerWireRecord {
    std::int32_t userId;  // 0
    std::int32_t flags;   // 1
    std::int32_t word2;
    std::int32_t tableNo;  // 3
    std::int32_t chair;    // 4
    std::int32_t word5;
    std::int32_t portrait;  // 6
    std::int32_t netSpeed;  // 7
    std::int32_t word8;
    char name[32];             // words 9-16
    char nickname[16];         // words 17-20
    std::int32_t silver;       // 21
    std::int32_t level;        // 22
    std::int32_t score;        // 23
    std::int32_t disconnects;  // 24
    std::int32_t won;          // 25
    std::int32_t lost;         // 26
    std::int32_t drawn;        // 27
    std::int32_t word28;
    std::int32_t expSeconds;  // 29
    std::int32_t unused30[4];
};
static_assert(sizeof(PlayerWireRecord) == PLAYER_WIRE_RECORD_SIZE);

void EncodePlayerRecord(const PlayerRecord& r, unsigned char out[PLAYER_RECORD_SIZE]);
bool DecodePlayerRecord(const CWireReader& in, std::int64_t offset, PlayerRecord* out);
void EncodeRoomInfo(const RoomInfo& r, unsigned char out[ROOM_INFO_SIZE]);
bool DecodeRoomInfo(const CWireReader& in, std::int64_t offset, RoomInfo* out);
void EncodeTableInfo(const TableInfo& r, unsigned char out[TABLE_INFO_SIZE]);
bool DecodeTableInfo(const CWireReader& in, std::int64_t offset, TableInfo* out);
void EncodePlayerWire(const PlayerWireRecord& r, unsigned char out[PLAYER_WIRE_RECORD_SIZE]);
bool DecodePlayerWire(const CWireReader& in, std::int64_t offset, PlayerWireRecord* out);

// --- Request bodies ---

// At the front of almost every request body (16 bytes).
struct GameRequestHeader {
    std::int32_t userId;
    std::int32_t roomId;
    std::int32_t tableNo;
    std::int32_t chair;
};

// GR_ENTER_GAME: the 108-byte head, followed by the own PlayerWireRecord in rooms with
// ROOM_OPTION_B_64 (244 bytes).
struct EnterGameHead {
    std::int32_t userId;  // word 0
    std::int32_t flags;   // word 1
    std::int32_t gameId;
    std::int32_t roomId;
    std::int32_t tableNo;
    std::int32_t chair;
    char machineId[MACHINE_ID_SIZE];  // words 6-13
    std::int32_t isLooker;            // word 14
    std::int32_t quickDraw;           // word 18
    std::int32_t value76;             // word 22
};
// GR_LEAVE_GAME and GR_ASK_LEAVE (96 bytes).
struct LeaveBody {
    std::int32_t userId;  // the leaving user
    std::int32_t roomId;
    std::int32_t tableNo;
    std::int32_t chair;     // the leaving user's chair
    std::int32_t notSelf;   // 1 when the leaving user is not the sender
    std::int32_t ownTable;  // word 5
    std::int32_t ownChair;  // word 6
    std::int32_t ownUserId;
    char machineId[MACHINE_ID_SIZE];  // words 8-15
};
// GR_CHAT (128 bytes), also the body of the chat notification.
struct ChatBody {
    GameRequestHeader header;
    char machineId[MACHINE_ID_SIZE];  // 16
    char text[80];                    // 48: at most CHAT_TEXT_MAX characters and a zero
};
// GR_CALL_PLAYER (40 bytes), also the body of the call notification.
struct CallBody {
    GameRequestHeader header;
    std::int32_t targetUserId;  // 16
    std::int32_t targetChair;   // 20
};

void EncodeRequestHeader(const GameRequestHeader& h, CWireWriter& out, int offset);
bool DecodeRequestHeader(const CWireReader& in, std::int64_t offset, GameRequestHeader* out);
void EncodeEnterHead(const EnterGameHead& h, CWireWriter& out);  // 108 bytes at 0
bool DecodeEnterHead(const CWireReader& in, EnterGameHead* out);
void EncodeLeaveBody(const LeaveBody& b, CWireWriter& out);  // 96 bytes
bool DecodeLeaveBody(const CWireReader& in, LeaveBody* out);
void EncodeChatBody(const ChatBody& b, CWireWriter& out);  // 128 bytes
bool DecodeChatBody(const CWireReader& in, ChatBody* out);
void EncodeCallBody(const CallBody& b, CWireWriter& out);  // 40 bytes
bool DecodeCallBody(const CWireReader& in, CallBody* out);
// GR_QUERY_PLAYING, GR_RESYNC_TABLE, GR_START_GAME: the header and 16 zero bytes.
void EncodeTableRequest(const GameRequestHeader& h, CWireWriter& out);
// GR_SET_VALUE: the header, the value and 16 zero bytes.
void EncodeSetValue(const GameRequestHeader& h, std::int32_t value, CWireWriter& out);
// GR_KEEP_ALIVE: own user id, 0, 0, 0.
void EncodeKeepAlive(std::int32_t userId, CWireWriter& out);

// --- Replies ---

// GR_CHECK_VERSION: seven int32, the first two the server's major and minor version.
void EncodeVersionReply(std::int32_t major, std::int32_t minor, CWireWriter& out);
bool DecodeVersionReply(const CWireReader& in, std::int32_t* major, std::int32_t* minor);
// GR_ASK_LEAVE with GRC_LEAVE_WAIT, GR_QUERY_PLAYING: the reply's first int32.
bool DecodeFirstWord(const CWireReader& in, std::int32_t* out);

// --- Notification bodies ---

// GN_PLAYER_STAND_UP: 0 user id, 4 chair, 28 table number (32 bytes).
struct StandUpNotice {
    std::int32_t userId;
    std::int32_t chair;
    std::int32_t tableNo;
};
void EncodeStandUp(const StandUpNotice& n, CWireWriter& out);
bool DecodeStandUp(const CWireReader& in, StandUpNotice* out);

// The bodies that carry one user id at byte 0 (looker leaving, pass to hall, silver and
// score limits); GN_TOTAL_ROUNDS_OVER_LIMIT adds the limit at byte 12 (16 bytes).
void EncodeUserNotice(std::int32_t userId, CWireWriter& out);
bool DecodeUserNotice(const CWireReader& in, std::int32_t* userId);
void EncodeTotalRoundsNotice(std::int32_t userId, std::int32_t limit, CWireWriter& out);
bool DecodeTotalRoundsNotice(const CWireReader& in, std::int32_t* userId, std::int32_t* limit);
// GN_TABLE_ROUNDS_OVER_LIMIT: the limit at byte 8 (12 bytes).
void EncodeTableRoundsNotice(std::int32_t limit, CWireWriter& out);
bool DecodeTableRoundsNotice(const CWireReader& in, std::int32_t* limit);

// GN_OUTSIDE_OPEN_HOURS: 8 count (at most 8), 28 eight start times, 60 eight end times, each
// hour * 100 + minute (92 bytes).
struct OpenHoursNotice {
    std::int32_t count;
    std::int32_t starts[MAX_OPEN_PERIODS];
    std::int32_t ends[MAX_OPEN_PERIODS];
};
void EncodeOpenHours(const OpenHoursNotice& n, CWireWriter& out);
// Fails for a count outside 0..8.
bool DecodeOpenHours(const CWireReader& in, OpenHoursNotice* out);

// GN_SERVER_MESSAGE: the text at byte 8, zero-terminated.
void EncodeServerMessage(const char* text, CWireWriter& out);
// The text up to its zero or the end of the body.
bool DecodeServerMessage(const CWireReader& in, std::string* text);

// GN_PLAYER_SCORE: 0 count n; from byte 20 n entries of 52 bytes.
struct ScoreEntry {
    std::int32_t userId;  // 0
    std::int32_t carried4;
    std::int32_t score;   // 8
    std::int32_t silver;  // 12
    std::int32_t level;   // 16
    char levelName[32];   // 20
};
constexpr int SCORE_HEAD_SIZE = 20;
constexpr int SCORE_ENTRY_SIZE = 52;
void EncodeScoreNotice(const std::vector<ScoreEntry>& entries, CWireWriter& out);
// Fails when the count is negative or its entries do not fit the body.
bool DecodeScoreNotice(const CWireReader& in, std::vector<ScoreEntry>* out);

// GN_RANDOM_TABLE: a 64-byte head (word 1 table number, word 2 player count n, words 3.. the
// user id of each chair), n PlayerWireRecords from byte 64, then the game's start data.
constexpr int TABLE_PLAYERS_HEAD_SIZE = 64;
struct TablePlayersBlock {
    std::int32_t tableNo;
    std::int32_t count;                     // as sent
    std::vector<std::int32_t> chairIds;     // the user ids of the first min(count, 8) chairs
    std::vector<PlayerWireRecord> players;  // the first min(count, 8) records
    std::int64_t startDataOffset;           // 64 + 136 * count
    int startDataLength;                    // bytes after the records
};
void EncodeTablePlayers(std::int32_t tableNo, const std::vector<PlayerWireRecord>& players,
                        const void* startData, int startLength, CWireWriter& out);
// Fails when the count is negative or its records do not fit the body.
bool DecodeTablePlayers(const CWireReader& in, TablePlayersBlock* out);
