/*
 * Converts the messages between hall and client from structs to bytes and back, with the binary
 * fields at fixed little-endian offsets. The hall's payloads pass two layers: an encoder fills a
 * CWireWriter, then EncipherHallData enciphers those bytes; on arrival DecipherHallPayload has to
 * run before a decoder reads the result through a CWireReader. The exit record skips the cipher
 * layer, and the command line is plain text. The decoders return false for a payload that is too
 * short.
 */
#include "framework/wire/HallWire.h"

#include <cstdio>
#include <cstring>

#include "net/PacketCodec.h"

const char PLATFORM_FILE_NAME[] = "nirk.ini";
const char PLATFORM_SECTION[] = "SYSTEM";
const char PLATFORM_KEY_EXE_PATH[] = "ExePath";
const char PLATFORM_KEY_UNIQUE_ID[] = "UniqueID";
const char HALL_SETTINGS_NAME[] = "RozeZuzu";
const char PROXY_SECTION[] = "PROXY";
const char HALL_WEB_SECTION[] = "WEB";
const char HALL_WEB_KEY_URL[] = "Url";

namespace {

// A text of a command-line field: cut to its field, without the characters that would break
// the line into other fields.
std::string FieldText(const char* text, int width) {
    // The length is bounded by the field's width, so a text that fills its field without a zero is
    // still not read past its end.
    std::string s(text, FitTextLength(text, width));
    for (char& c : s)
        if (c == '|' || c == '"') c = ' ';
    return s;
}

}  // namespace

std::string FormatHallCommandLine(const HallCommandLine& c) {
    const std::string host = FieldText(c.serverHost, sizeof(c.serverHost));
    const std::string title = FieldText(c.title, sizeof(c.title));
    char buffer[512];
    // The longest line fits the buffer: 31 + 127 bytes of text, 13 numbers of at most 11
    // characters (143), 14 separators and 2 quotes make 317 of 512.
    std::snprintf(buffer, sizeof(buffer), "\"%d|%s|%d|%u|%d|%d|%d|%d|%d|%d|%s|%d|%d|%d|%d\"",
                  c.gameId, host.c_str(), c.roomId, c.hallWnd, c.hallParam4, c.userId, c.tableNo,
                  c.chair, c.isLooker, c.isRelaunched, title.c_str(), c.serverPort, c.roomOptions,
                  c.roomOptionsB, c.roomParam77);
    return buffer;
}

void EncodePlayerExit(const HallPlayerExit& e, CWireWriter& out) {
    out.Resize(HALL_PLAYER_EXIT_SIZE);
    out.Int(0, static_cast<std::int32_t>(e.hallWnd));
    out.Int(4, e.userId);
    out.Int(8, e.tableNo);
    out.Int(12, e.chair);
}

bool DecodePlayerExit(const CWireReader& in, HallPlayerExit* out) {
    if (!in.Has(0, HALL_PLAYER_EXIT_SIZE)) return false;
    out->hallWnd = static_cast<std::uint32_t>(in.IntAt(0));
    out->userId = in.IntAt(4);
    out->tableNo = in.IntAt(8);
    out->chair = in.IntAt(12);
    return true;
}

bool DecodeHallSnapshot(const CWireReader& in, HallSnapshot* out) {
    if (!DecodeRoomInfo(in, 0, &out->room)) return false;
    if (!DecodeTableInfo(in, ROOM_INFO_SIZE, &out->table)) return false;
    // The counts come from the payload and are widened to 64 bits, so that the size arithmetic
    // below cannot overflow even for the largest ones.
    const std::int64_t seated = out->table.seatedCount;
    const std::int64_t lookers = out->table.lookerCount;
    if (seated < 0 || lookers < 0) return false;
    const std::int64_t first = ROOM_INFO_SIZE + TABLE_INFO_SIZE;
    // Records start at 444 + 176 = 620. With 2 seated players and 1 looker the level list starts
    // at 620 + 3 * 320 = 1580, and the payload needs 1940 bytes when it has level names.
    const std::int64_t levels = first + PLAYER_RECORD_SIZE * (seated + lookers);
    out->hasLevelNames = out->room.hasLevelNames != 0;
    // Both checks come before the lists are allocated, so a huge count fails here instead of
    // asking for memory the payload cannot fill. By then room and table are already overwritten,
    // so out is not usable after a failure.
    if (!in.Has(first, levels - first)) return false;
    if (out->hasLevelNames && !in.Has(levels, LEVEL_NAME_LIST_SIZE)) return false;
    out->seated.assign(seated, PlayerRecord{});
    for (std::int64_t i = 0; i < seated; ++i)
        DecodePlayerRecord(in, first + PLAYER_RECORD_SIZE * i, &out->seated[i]);
    out->lookers.assign(lookers, PlayerRecord{});
    for (std::int64_t i = 0; i < lookers; ++i)
        DecodePlayerRecord(in, first + PLAYER_RECORD_SIZE * (seated + i), &out->lookers[i]);
    // The array is one byte longer than the wire field; clearing all of it keeps a final zero even
    // when the 360 received bytes contain none.
    std::memset(out->levelNames, 0, sizeof(out->levelNames));
    if (out->hasLevelNames) in.Bytes(levels, LEVEL_NAME_LIST_SIZE, out->levelNames);
    return true;
}

void EncodeHallSnapshot(const HallSnapshot& s, CWireWriter& out) {
    RoomInfo room = s.room;
    TableInfo table = s.table;
    // The counts are corrected in a copy, because the decoder finds the lookers and the level list
    // only through them.
    table.seatedCount = static_cast<std::int32_t>(s.seated.size());
    table.lookerCount = static_cast<std::int32_t>(s.lookers.size());
    out.Resize(ROOM_INFO_SIZE + TABLE_INFO_SIZE);
    EncodeRoomInfo(room, out.Vector().data());
    EncodeTableInfo(table, out.Vector().data() + ROOM_INFO_SIZE);
    unsigned char record[PLAYER_RECORD_SIZE];
    for (const PlayerRecord& p : s.seated) {
        EncodePlayerRecord(p, record);
        out.Append(record, PLAYER_RECORD_SIZE);
    }
    for (const PlayerRecord& p : s.lookers) {
        EncodePlayerRecord(p, record);
        out.Append(record, PLAYER_RECORD_SIZE);
    }
    // The flag inside the room record decides, since that is the one the decoder reads;
    // s.hasLevelNames has no effect here.
    if (room.hasLevelNames) {
        const int at = out.Length();
        out.Text(at, LEVEL_NAME_LIST_SIZE, s.levelNames);
    }
}

bool EncipherHallData(const void* in, int length, std::vector<unsigned char>& out) {
    out.clear();
    if (length < 0) return false;
    if (length == 0) return true;
    int size = 0;
    // Asks for the enciphered size first, because the filled last block can make it larger than
    // length.
    if (!CCipher::Crypt(kHallLinkKey, 128, in, length, nullptr, &size, CODEC_AES | CODEC_ENCODE))
        return false;
    out.resize(size);
    return CCipher::Crypt(kHallLinkKey, 128, in, length, out.data(), &size,
                          CODEC_AES | CODEC_ENCODE) != FALSE;
}

bool DecipherHallPayload(const void* in, int length, std::vector<unsigned char>& out) {
    out.clear();
    if (!in || length < 0) return false;
    // 40 bytes give 32 deciphered ones, and 15 bytes give an empty result that still counts as
    // success. The fill of the last block is not removed, so decoders must accept extra bytes at
    // the end.
    const int whole = length / 16 * 16;
    if (whole == 0) return true;
    out.resize(whole);
    int size = 0;
    return CCipher::Crypt(kHallLinkKey, 128, in, whole, out.data(), &size,
                          CODEC_AES | CODEC_DECODE) != FALSE;
}

void EncodeHallExitRecord(const HallExitRecord& r, unsigned char out[HALL_EXIT_RECORD_SIZE]) {
    // The nine fields take the first 36 bytes; the other 152 are sent as zeros.
    std::memset(out, 0, HALL_EXIT_RECORD_SIZE);
    PutLe32(out, static_cast<std::int32_t>(r.frameWnd));
    PutLe32(out + 4, r.userId);
    PutLe32(out + 8, r.tableNo);
    PutLe32(out + 12, r.chair);
    PutLe32(out + 16, r.requiredMajor);
    PutLe32(out + 20, r.isLooker);
    PutLe32(out + 24, r.disconnectedPlaying);
    PutLe32(out + 28, r.gameId);
    PutLe32(out + 32, r.requiredMinor);
}

bool DecodeHallExitRecord(const CWireReader& in, HallExitRecord* out) {
    // The full 188 bytes are required although the last field read ends at byte 36.
    if (!in.Has(0, HALL_EXIT_RECORD_SIZE)) return false;
    out->frameWnd = static_cast<std::uint32_t>(in.IntAt(0));
    out->userId = in.IntAt(4);
    out->tableNo = in.IntAt(8);
    out->chair = in.IntAt(12);
    out->requiredMajor = in.IntAt(16);
    out->isLooker = in.IntAt(20);
    out->disconnectedPlaying = in.IntAt(24);
    out->gameId = in.IntAt(28);
    out->requiredMinor = in.IntAt(32);
    return true;
}
