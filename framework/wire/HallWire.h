// What travels between the hall and the client: the command line the hall starts the client
// with, the copy-data payloads of the hall (enciphered with the hall-link key), the record of a
// player who left, the exit record the client sends back, and the names of the platform's
// files that both read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/wire/WireRecords.h"

// --- Command line ---
// One argument, in double quotes, of 15 fields joined by '|', in this order.
enum HallCommandField {
    HCL_GAME_ID = 0,
    HCL_SERVER_HOST = 1,  // text, at most 31 characters
    HCL_ROOM_ID = 2,
    HCL_HALL_WND = 3,  // the hall's window, target of everything the client sends
    HCL_HALL_PARAM4 = 4,
    HCL_USER_ID = 5,
    HCL_TABLE_NO = 6,
    HCL_CHAIR = 7,
    HCL_IS_LOOKER = 8,
    HCL_IS_RELAUNCHED = 9,
    HCL_TITLE = 10,  // text, at most 127 characters; optional from here on
    HCL_SERVER_PORT = 11,
    HCL_ROOM_OPTIONS = 12,
    HCL_ROOM_OPTIONS_B = 13,
    HCL_ROOM_PARAM77 = 14,
    HCL_FIELD_COUNT = 15,
};
// Fewer fields than this: the client was not started by the hall.
constexpr int HCL_MIN_FIELDS = 9;

struct HallCommandLine {
    std::int32_t gameId = 0;
    char serverHost[32] = {};
    std::int32_t roomId = 0;
    std::uint32_t hallWnd = 0;
    std::int32_t hallParam4 = 0;
    std::int32_t userId = 0;
    std::int32_t tableNo = 0;
    std::int32_t chair = 0;
    std::int32_t isLooker = 0;
    std::int32_t isRelaunched = 0;
    char title[128] = {};
    std::int32_t serverPort = 0;
    std::int32_t roomOptions = 0;
    std::int32_t roomOptionsB = 0;
    std::int32_t roomParam77 = 0;
};
// "%d|%s|%d|%d|%d|%d|%d|%d|%d|%d|%s|%d|%d|%d|%d" between two double quotes. Texts are cut to
// their fields; a '|' or '"' inside a text would break the fields and becomes a blank.
std::string FormatHallCommandLine(const HallCommandLine& c);

// --- Copy-data payloads of the hall ---

// HALL_DATA_PLAYER_EXIT (16 bytes).
struct HallPlayerExit {
    std::uint32_t hallWnd;  // must equal the hall window of the command line
    std::int32_t userId;    // the player who left
    std::int32_t tableNo;
    std::int32_t chair;
};
void EncodePlayerExit(const HallPlayerExit& e, CWireWriter& out);
bool DecodePlayerExit(const CWireReader& in, HallPlayerExit* out);

// HALL_DATA_TABLE_INFO: RoomInfo, TableInfo, TableInfo.seatedCount seated PlayerRecords,
// TableInfo.lookerCount looker PlayerRecords, then, when RoomInfo.hasLevelNames is set, a
// 360-byte text of level names joined by '|', level 0 first.
struct HallSnapshot {
    RoomInfo room;
    TableInfo table;
    std::vector<PlayerRecord> seated;
    std::vector<PlayerRecord> lookers;
    bool hasLevelNames = false;
    char levelNames[LEVEL_NAME_LIST_SIZE + 1] = {};  // zero-terminated
};
// Fails when a count is negative or the records (and the level list) do not fit the payload.
bool DecodeHallSnapshot(const CWireReader& in, HallSnapshot* out);
// The counts of table are replaced by the sizes of the two lists; the level list is written
// when room.hasLevelNames is set.
void EncodeHallSnapshot(const HallSnapshot& s, CWireWriter& out);

// AES-128 ECB under the hall-link key. Enciphering zero-fills the last block; deciphering
// takes whole blocks only (a trailing partial block is left out): out holds length rounded
// down to a multiple of 16 bytes.
bool EncipherHallData(const void* in, int length, std::vector<unsigned char>& out);
bool DecipherHallPayload(const void* in, int length, std::vector<unsigned char>& out);

// --- The exit record (client -> hall, copy-data HALL_EXIT_NORMAL or HALL_EXIT_DISCONNECTED,
// 188 bytes, 47 words, not enciphered) ---
struct HallExitRecord {
    std::uint32_t frameWnd = 0;  // 0 when no main frame exists yet
    std::int32_t userId = 0;
    std::int32_t tableNo = 0;
    std::int32_t chair = 0;
    std::int32_t requiredMajor = 0;  // the server's major version when the client is too old
    std::int32_t isLooker = 0;
    std::int32_t disconnectedPlaying = 0;
    std::int32_t gameId = 0;
    std::int32_t requiredMinor = 0;  // the server's minor version when an update is needed
};
void EncodeHallExitRecord(const HallExitRecord& r, unsigned char out[HALL_EXIT_RECORD_SIZE]);
bool DecodeHallExitRecord(const CWireReader& in, HallExitRecord* out);

// --- The platform's files ---
// The platform file, in the system directory: section "SYSTEM", keys "ExePath" (the hall
// program) and "UniqueID" (the stored machine identifier).
extern const char PLATFORM_FILE_NAME[];      // "nirk.ini"
extern const char PLATFORM_SECTION[];        // "SYSTEM"
extern const char PLATFORM_KEY_EXE_PATH[];   // "ExePath"
extern const char PLATFORM_KEY_UNIQUE_ID[];  // "UniqueID"
// The hall's settings file in the platform folder ("RozeZuzu" + ".ini"); its section "PROXY"
// holds "Need", "Port", "Sock", "Host", "User" and "pwd".
extern const char HALL_SETTINGS_NAME[];  // "RozeZuzu"
extern const char PROXY_SECTION[];       // "PROXY"
// The platform's web address of the rules and skin pages (ending in a slash), which the
// hall writes into its settings file: section "WEB", key "Url".
extern const char HALL_WEB_SECTION[];  // "WEB"
extern const char HALL_WEB_KEY_URL[];  // "Url"
