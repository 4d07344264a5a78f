/*
 * Gives the byte layout of the records, requests, replies and notifications. The four large
 * records each have one Fields function listing offsets and members; CRecordIo runs it to write or
 * to read, so the two directions cannot drift apart. The smaller messages have separate encoders
 * and decoders, whose offsets must be changed in pairs. Encoders set the size of the writer first
 * and then the known fields. Resize keeps bytes that are already there, so unset gaps are zero
 * only when the writer was empty before.
 */
#include "framework/wire/WireRecords.h"

#include <cstring>

namespace {

// Writes or reads one record field by field at fixed offsets; the same table of fields
// serves both directions.
class CRecordIo {
public:
    // Encoding into out.
    explicit CRecordIo(unsigned char* out) : m_out(out) {}
    // Decoding from in at base.
    CRecordIo(const CWireReader& in, std::int64_t base) : m_in(&in), m_base(base) {}

    // v is a reference because the same call either reads it or overwrites it, depending on the
    // direction.
    void Int(int offset, std::int32_t& v) {
        if (m_out) {
            PutLe32(m_out + offset, v);
        } else {
            v = m_in->IntAt(m_base + offset);
        }
    }
    void Uint(int offset, std::uint32_t& v) {
        auto s = static_cast<std::int32_t>(v);
        Int(offset, s);
        v = static_cast<std::uint32_t>(s);
    }
    void Ints(int offset, std::int32_t* v, int n) {
        // The elements are 4 bytes apart: with offset 284 and n = 2 they lie at 284 and 288.
        for (int i = 0; i < n; ++i)
            Int(offset + 4 * i, v[i]);
    }
    // A text field: zero-terminated within its width when decoded.
    void Text(int offset, char* field, int width) {
        if (m_out) {
            // Encoding copies the whole field as it stands, including bytes behind the zero;
            // neither cutting nor termination happens in this direction.
            std::memcpy(m_out + offset, field, width);
        } else {
            m_in->Text(m_base + offset, width, field);
        }
    }
    // Carried bytes, copied unchanged.
    void Raw(int offset, unsigned char* field, int width) {
        if (m_out) {
            std::memcpy(m_out + offset, field, width);
        } else {
            m_in->Bytes(m_base + offset, width, field);
        }
    }

private:
    // A non-null m_out means encoding. Each constructor sets either m_out or m_in, and the methods
    // choose their branch by m_out alone.
    unsigned char* m_out = nullptr;
    const CWireReader* m_in = nullptr;
    std::int64_t m_base = 0;
};

// The fields follow each other without a gap, from 0 to 224 + 96 = 320, which is
// PLAYER_RECORD_SIZE. A changed width therefore shifts all the offsets behind it, for the hall as
// well as for the client.
void PlayerRecordFields(CRecordIo& io, PlayerRecord& r) {
    io.Int(0, r.userId);
    io.Int(4, r.flags);
    io.Int(8, r.carried8);
    io.Raw(12, r.unfilled12, 8);
    io.Text(20, r.name, 32);
    io.Text(52, r.nickname, 16);
    io.Int(68, r.carried68);
    io.Int(72, r.portrait);
    io.Int(76, r.carried76);
    io.Int(80, r.silver);
    io.Int(84, r.level);
    io.Text(88, r.levelName, 16);
    io.Int(104, r.score);
    io.Int(108, r.expMinutes);
    io.Int(112, r.disconnects);
    io.Int(116, r.netSpeed);
    io.Int(120, r.won);
    io.Int(124, r.lost);
    io.Int(128, r.drawn);
    io.Int(132, r.carried132);
    io.Int(136, r.expSeconds);
    io.Int(140, r.tableNo);
    io.Int(144, r.chair);
    io.Int(148, r.isLooker);
    io.Raw(152, r.carried152, 8);
    io.Int(160, r.isFriend);
    io.Int(164, r.isUnwelcome);
    io.Int(168, r.isKnown);
    io.Raw(172, r.carried172, 20);
    io.Text(192, r.watchedName, 32);
    io.Raw(224, r.carried224, 96);
}

// The 30 words at 324 end at 444, the full ROOM_INFO_SIZE, so no byte of the record is left
// unwritten when encoding.
void RoomInfoFields(CRecordIo& io, RoomInfo& r) {
    io.Ints(0, r.carried0, 3);
    io.Int(12, r.noticeId);
    io.Int(16, r.roomOptions);
    io.Text(20, r.roomName, 64);
    io.Text(84, r.advertUrl, 64);
    io.Text(148, r.noticeHost, 64);
    io.Text(212, r.locationName, 68);
    io.Int(280, r.noticeSeconds);
    io.Ints(284, r.carried71, 2);
    io.Int(292, r.roomOptionsB);
    io.Ints(296, r.carried74, 2);
    io.Int(304, r.value76);
    io.Int(308, r.param77);
    io.Ints(312, r.carried78, 2);
    io.Int(320, r.hasLevelNames);
    io.Ints(324, r.carried81, 30);
}

void TableInfoFields(CRecordIo& io, TableInfo& r) {
    io.Int(0, r.tableNo);
    io.Int(4, r.carried1);
    // DecodeHallSnapshot relies on these two counts to tell seated players from lookers in the
    // records that follow.
    io.Int(8, r.seatedCount);
    io.Int(12, r.lookerCount);
    io.Ints(16, r.carried4, 40);
}

// The 136-byte form of a player has an order of its own and cannot be read with
// PlayerRecordFields: the name is at 36 here and at 20 there, the table number at 12 instead of
// 140.
void PlayerWireFields(CRecordIo& io, PlayerWireRecord& r) {
    io.Int(0, r.userId);
    io.Int(4, r.flags);
    io.Int(8, r.word2);
    io.Int(12, r.tableNo);
    io.Int(16, r.chair);
    io.Int(20, r.word5);
    io.Int(24, r.portrait);
    io.Int(28, r.netSpeed);
    io.Int(32, r.word8);
    io.Text(36, r.name, 32);
    io.Text(68, r.nickname, 16);
    io.Int(84, r.silver);
    io.Int(88, r.level);
    io.Int(92, r.score);
    io.Int(96, r.disconnects);
    io.Int(100, r.won);
    io.Int(104, r.lost);
    io.Int(108, r.drawn);
    io.Int(112, r.word28);
    io.Int(116, r.expSeconds);
    io.Ints(120, r.unused30, 4);
}

template <typename Record, void (*Fields)(CRecordIo&, Record&)>
void EncodeWith(const Record& r, unsigned char* out) {
    CRecordIo io(out);
    // The field functions take a record they may change, so encoding works on a copy and the
    // caller's record can stay const.
    Record copy = r;
    Fields(io, copy);
}

template <typename Record, void (*Fields)(CRecordIo&, Record&)>
bool DecodeWith(const CWireReader& in, std::int64_t offset, Record* out) {
    // One check covers the whole record, so the results of the single reads need no test. It uses
    // the size of the struct, which therefore has to equal the size on the wire. On failure *out
    // is left unchanged.
    if (!in.Has(offset, sizeof(Record))) return false;
    CRecordIo io(in, offset);
    Fields(io, *out);
    return true;
}

}  // namespace

// The array size in the signature is not enforced by the language: out is a plain pointer, and the
// caller must provide all 320 bytes.
void EncodePlayerRecord(const PlayerRecord& r, unsigned char out[PLAYER_RECORD_SIZE]) {
    EncodeWith<PlayerRecord, PlayerRecordFields>(r, out);
}
bool DecodePlayerRecord(const CWireReader& in, std::int64_t offset, PlayerRecord* out) {
    return DecodeWith<PlayerRecord, PlayerRecordFields>(in, offset, out);
}
void EncodeRoomInfo(const RoomInfo& r, unsigned char out[ROOM_INFO_SIZE]) {
    EncodeWith<RoomInfo, RoomInfoFields>(r, out);
}
bool DecodeRoomInfo(const CWireReader& in, std::int64_t offset, RoomInfo* out) {
    return DecodeWith<RoomInfo, RoomInfoFields>(in, offset, out);
}
void EncodeTableInfo(const TableInfo& r, unsigned char out[TABLE_INFO_SIZE]) {
    EncodeWith<TableInfo, TableInfoFields>(r, out);
}
bool DecodeTableInfo(const CWireReader& in, std::int64_t offset, TableInfo* out) {
    return DecodeWith<TableInfo, TableInfoFields>(in, offset, out);
}
void EncodePlayerWire(const PlayerWireRecord& r, unsigned char out[PLAYER_WIRE_RECORD_SIZE]) {
    EncodeWith<PlayerWireRecord, PlayerWireFields>(r, out);
}
bool DecodePlayerWire(const CWireReader& in, std::int64_t offset, PlayerWireRecord* out) {
    return DecodeWith<PlayerWireRecord, PlayerWireFields>(in, offset, out);
}

// --- Requests ---

void EncodeRequestHeader(const GameRequestHeader& h, CWireWriter& out, int offset) {
    // Each write grows the array when needed, so the header can be placed at any offset that is
    // not negative. The body encoders here size the body first and put the header at 0.
    out.Int(offset, h.userId);
    out.Int(offset + 4, h.roomId);
    out.Int(offset + 8, h.tableNo);
    out.Int(offset + 12, h.chair);
}

bool DecodeRequestHeader(const CWireReader& in, std::int64_t offset, GameRequestHeader* out) {
    // The 16 bytes are checked together, so a header is taken over completely or not at all.
    if (!in.Has(offset, GAME_REQUEST_HEADER_SIZE)) return false;
    out->userId = in.IntAt(offset);
    out->roomId = in.IntAt(offset + 4);
    out->tableNo = in.IntAt(offset + 8);
    out->chair = in.IntAt(offset + 12);
    return true;
}

void EncodeEnterHead(const EnterGameHead& h, CWireWriter& out) {
    out.Resize(ENTER_HEAD_SIZE);
    out.Int(0, h.userId);
    out.Int(4, h.flags);
    out.Int(8, h.gameId);
    out.Int(12, h.roomId);
    out.Int(16, h.tableNo);
    out.Int(20, h.chair);
    // The identifier is cut to 31 bytes and a zero, and its field ends at 56, where isLooker
    // begins.
    out.Text(24, MACHINE_ID_SIZE, h.machineId);
    out.Int(56, h.isLooker);
    // The offsets jump here: bytes 60 to 71, 76 to 87 and 92 to 107 belong to the head but are not
    // set by this function.
    out.Int(72, h.quickDraw);
    out.Int(88, h.value76);
}

bool DecodeEnterHead(const CWireReader& in, EnterGameHead* out) {
    // 108 bytes are the minimum; a longer body is accepted and the rest ignored.
    if (!in.Has(0, ENTER_HEAD_SIZE)) return false;
    out->userId = in.IntAt(0);
    out->flags = in.IntAt(4);
    out->gameId = in.IntAt(8);
    out->roomId = in.IntAt(12);
    out->tableNo = in.IntAt(16);
    out->chair = in.IntAt(20);
    in.Text(24, MACHINE_ID_SIZE, out->machineId);
    out->isLooker = in.IntAt(56);
    out->quickDraw = in.IntAt(72);
    out->value76 = in.IntAt(88);
    return true;
}

void EncodeLeaveBody(const LeaveBody& b, CWireWriter& out) {
    out.Resize(LEAVE_BODY_SIZE);
    out.Int(0, b.userId);
    out.Int(4, b.roomId);
    out.Int(8, b.tableNo);
    out.Int(12, b.chair);
    out.Int(16, b.notSelf);
    out.Int(20, b.ownTable);
    out.Int(24, b.ownChair);
    out.Int(28, b.ownUserId);
    // The identifier ends at byte 64; the last 32 bytes of the body are not set.
    out.Text(32, MACHINE_ID_SIZE, b.machineId);
}

bool DecodeLeaveBody(const CWireReader& in, LeaveBody* out) {
    if (!in.Has(0, LEAVE_BODY_SIZE)) return false;
    out->userId = in.IntAt(0);
    out->roomId = in.IntAt(4);
    out->tableNo = in.IntAt(8);
    out->chair = in.IntAt(12);
    out->notSelf = in.IntAt(16);
    out->ownTable = in.IntAt(20);
    out->ownChair = in.IntAt(24);
    out->ownUserId = in.IntAt(28);
    in.Text(32, MACHINE_ID_SIZE, out->machineId);
    return true;
}

void EncodeChatBody(const ChatBody& b, CWireWriter& out) {
    out.Resize(CHAT_BODY_SIZE);
    EncodeRequestHeader(b.header, out, 0);
    out.Text(16, MACHINE_ID_SIZE, b.machineId);
    // At most 61 characters and a zero; the rest of the field stays zero.
    out.Text(48, CHAT_TEXT_MAX + 1, b.text);
}

bool DecodeChatBody(const CWireReader& in, ChatBody* out) {
    if (!in.Has(0, CHAT_BODY_SIZE)) return false;
    // The result needs no test, because the check above already covers the 16 header bytes.
    DecodeRequestHeader(in, 0, &out->header);
    in.Text(16, MACHINE_ID_SIZE, out->machineId);
    // The width is that of the receiving array, so the copy cannot overrun it and the text ends
    // with a zero.
    in.Text(48, sizeof(out->text), out->text);
    return true;
}

void EncodeCallBody(const CallBody& b, CWireWriter& out) {
    out.Resize(CALL_BODY_SIZE);
    EncodeRequestHeader(b.header, out, 0);
    out.Int(16, b.targetUserId);
    // The used part ends at byte 24, but the body goes out with its full 40 bytes, the length
    // DecodeCallBody insists on.
    out.Int(20, b.targetChair);
}

bool DecodeCallBody(const CWireReader& in, CallBody* out) {
    if (!in.Has(0, CALL_BODY_SIZE)) return false;
    DecodeRequestHeader(in, 0, &out->header);
    out->targetUserId = in.IntAt(16);
    out->targetChair = in.IntAt(20);
    return true;
}

void EncodeTableRequest(const GameRequestHeader& h, CWireWriter& out) {
    // The header fills only the first half of the 32 bytes.
    out.Resize(TABLE_REQUEST_BODY_SIZE);
    EncodeRequestHeader(h, out, 0);
}

void EncodeSetValue(const GameRequestHeader& h, std::int32_t value, CWireWriter& out) {
    out.Resize(SET_VALUE_BODY_SIZE);
    EncodeRequestHeader(h, out, 0);
    // The value follows directly behind the 16-byte header; bytes 20 to 35 are not set.
    out.Int(16, value);
}

void EncodeKeepAlive(std::int32_t userId, CWireWriter& out) {
    out.Resize(KEEP_ALIVE_BODY_SIZE);
    out.Int(0, userId);
}

// --- Replies ---

void EncodeVersionReply(std::int32_t major, std::int32_t minor, CWireWriter& out) {
    out.Resize(VERSION_REPLY_SIZE);
    out.Int(0, major);
    out.Int(4, minor);
}

bool DecodeVersionReply(const CWireReader& in, std::int32_t* major, std::int32_t* minor) {
    // Only the two words that are read are required, so a reply shorter than the 28 bytes of the
    // encoder is accepted too. On failure major and minor keep their old values.
    if (!in.Has(0, 8)) return false;
    *major = in.IntAt(0);
    *minor = in.IntAt(4);
    return true;
}

bool DecodeFirstWord(const CWireReader& in, std::int32_t* out) {
    // Unlike the decoders that check with Has first, this one sets *out to 0 when there are fewer
    // than 4 bytes.
    return in.Int(0, out);
}

// --- Notifications ---

void EncodeStandUp(const StandUpNotice& n, CWireWriter& out) {
    out.Resize(32);
    out.Int(0, n.userId);
    out.Int(4, n.chair);
    // The table number is the last word of the 32 bytes; bytes 8 to 27 are not set.
    out.Int(28, n.tableNo);
}

bool DecodeStandUp(const CWireReader& in, StandUpNotice* out) {
    if (!in.Has(0, 32)) return false;
    out->userId = in.IntAt(0);
    out->chair = in.IntAt(4);
    out->tableNo = in.IntAt(28);
    return true;
}

void EncodeUserNotice(std::int32_t userId, CWireWriter& out) {
    out.Resize(4);
    out.Int(0, userId);
}

bool DecodeUserNotice(const CWireReader& in, std::int32_t* userId) {
    return in.Int(0, userId);
}

void EncodeTotalRoundsNotice(std::int32_t userId, std::int32_t limit, CWireWriter& out) {
    out.Resize(16);
    out.Int(0, userId);
    // The limit sits in the fourth word; the two words between it and the user id are not set.
    out.Int(12, limit);
}

bool DecodeTotalRoundsNotice(const CWireReader& in, std::int32_t* userId, std::int32_t* limit) {
    if (!in.Has(0, 16)) return false;
    *userId = in.IntAt(0);
    *limit = in.IntAt(12);
    return true;
}

void EncodeTableRoundsNotice(std::int32_t limit, CWireWriter& out) {
    out.Resize(12);
    out.Int(8, limit);
}

bool DecodeTableRoundsNotice(const CWireReader& in, std::int32_t* limit) {
    // The limit at byte 8 needs a payload of at least 12 bytes; a shorter one gives false and a
    // limit of 0.
    return in.Int(8, limit);
}

void EncodeOpenHours(const OpenHoursNotice& n, CWireWriter& out) {
    out.Resize(92);
    out.Int(8, n.count);
    // All eight slots are written whatever count says, which keeps the length fixed. The starts
    // take bytes 28 to 59 and the ends 60 to 91, so the last period (i = 7) has its words at 56
    // and 88.
    for (int i = 0; i < MAX_OPEN_PERIODS; ++i) {
        out.Int(28 + 4 * i, n.starts[i]);
        out.Int(60 + 4 * i, n.ends[i]);
    }
}

bool DecodeOpenHours(const CWireReader& in, OpenHoursNotice* out) {
    if (!in.Has(0, 92)) return false;
    out->count = in.IntAt(8);
    // A count outside 0 to 8 is refused, because users of the notice would otherwise index past
    // the two arrays. The bad count is already stored in out at this point.
    if (out->count < 0 || out->count > MAX_OPEN_PERIODS) return false;
    for (int i = 0; i < MAX_OPEN_PERIODS; ++i) {
        out->starts[i] = in.IntAt(28 + 4 * i);
        out->ends[i] = in.IntAt(60 + 4 * i);
    }
    return true;
}

void EncodeServerMessage(const char* text, CWireWriter& out) {
    const int n = static_cast<int>(std::strlen(text));
    // The extra byte is the closing zero: "abc" gives 8 + 3 + 1 = 12 bytes. The text must not be
    // null, since strlen reads it.
    out.Resize(8 + n + 1);
    out.Bytes(8, text, n);
}

bool DecodeServerMessage(const CWireReader& in, std::string* text) {
    if (!in.Has(8, 1)) return false;
    const char* p = reinterpret_cast<const char*>(in.Data() + 8);
    // The scan stops at the first zero or at the end of the payload, so a message without a
    // closing zero is still read within bounds.
    text->assign(p, strnlen(p, in.Length() - 8));
    return true;
}

void EncodeScoreNotice(const std::vector<ScoreEntry>& entries, CWireWriter& out) {
    const int n = static_cast<int>(entries.size());
    out.Resize(SCORE_HEAD_SIZE + SCORE_ENTRY_SIZE * n);
    out.Int(0, n);
    for (int i = 0; i < n; ++i) {
        const int at = SCORE_HEAD_SIZE + SCORE_ENTRY_SIZE * i;
        const ScoreEntry& e = entries[i];
        out.Int(at, e.userId);
        out.Int(at + 4, e.carried4);
        out.Int(at + 8, e.score);
        out.Int(at + 12, e.silver);
        out.Int(at + 16, e.level);
        // The level name takes bytes 20 to 51 of an entry, so SCORE_ENTRY_SIZE cannot be less than
        // 52 without one entry overwriting the next.
        out.Text(at + 20, 32, e.levelName);
    }
}

bool DecodeScoreNotice(const CWireReader& in, std::vector<ScoreEntry>* out) {
    std::int32_t n = 0;
    if (!in.Int(0, &n) || n < 0) return false;
    // The product is formed in 64 bits, and the check comes before the list is allocated, so a
    // count larger than the payload can hold fails here. A count of 0 passes and gives an empty
    // list.
    if (!in.Has(SCORE_HEAD_SIZE, static_cast<std::int64_t>(SCORE_ENTRY_SIZE) * n)) return false;
    out->assign(n, ScoreEntry{});
    for (int i = 0; i < n; ++i) {
        const std::int64_t at = SCORE_HEAD_SIZE + static_cast<std::int64_t>(SCORE_ENTRY_SIZE) * i;
        ScoreEntry& e = (*out)[i];
        e.userId = in.IntAt(at);
        e.carried4 = in.IntAt(at + 4);
        e.score = in.IntAt(at + 8);
        e.silver = in.IntAt(at + 12);
        e.level = in.IntAt(at + 16);
        in.Text(at + 20, 32, e.levelName);
    }
    return true;
}

void EncodeTablePlayers(std::int32_t tableNo, const std::vector<PlayerWireRecord>& players,
                        const void* startData, int startLength, CWireWriter& out) {
    const int n = static_cast<int>(players.size());
    out.Resize(TABLE_PLAYERS_HEAD_SIZE);
    out.Int(4, tableNo);
    out.Int(8, n);
    // The ids stop where the head ends, while the loop below appends a record for every player; a
    // long list thus has more records than ids.
    for (int i = 0; i < n && 12 + 4 * i + 4 <= TABLE_PLAYERS_HEAD_SIZE; ++i)
        out.Int(12 + 4 * i, players[i].userId);
    unsigned char record[PLAYER_WIRE_RECORD_SIZE];
    for (const PlayerWireRecord& p : players) {
        EncodePlayerWire(p, record);
        out.Append(record, PLAYER_WIRE_RECORD_SIZE);
    }
    // The start data has no length field: it is whatever follows the last record, so nothing else
    // may be appended after it.
    if (startData && startLength > 0) out.Append(startData, startLength);
}

bool DecodeTablePlayers(const CWireReader& in, TablePlayersBlock* out) {
    if (!in.Has(0, TABLE_PLAYERS_HEAD_SIZE)) return false;
    out->tableNo = in.IntAt(4);
    out->count = in.IntAt(8);
    if (out->count < 0) return false;
    const std::int64_t recordsEnd =
        TABLE_PLAYERS_HEAD_SIZE + static_cast<std::int64_t>(PLAYER_WIRE_RECORD_SIZE) * out->count;
    // All announced records must be present, including those that are not kept below.
    if (!in.Has(0, recordsEnd)) return false;
    // At most 8 players are kept, but the start data is still found behind all records: with a
    // count of 10 it begins 10 * 136 = 1360 bytes after the head.
    const int kept = out->count < MAX_CHAIRS ? out->count : MAX_CHAIRS;
    out->chairIds.assign(kept, 0);
    out->players.assign(kept, PlayerWireRecord{});
    for (int i = 0; i < kept; ++i) {
        out->chairIds[i] = in.IntAt(12 + 4 * i);
        DecodePlayerWire(in, TABLE_PLAYERS_HEAD_SIZE + PLAYER_WIRE_RECORD_SIZE * i,
                         &out->players[i]);
    }
    out->startDataOffset = recordsEnd;
    // This is 0 when the payload ends with the last record, and never negative thanks to the check
    // above.
    out->startDataLength = static_cast<int>(in.Length() - recordsEnd);
    return true;
}
