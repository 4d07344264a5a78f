// Numbers that the client, the hall and the game server agree on: the platform's request and
// notification ids, result codes, time-outs of the requests, the client's own window messages
// and those it exchanges with the hall, the hall's copy-data types and the two AES-128 keys.
// Shared by the client's framework and by the local hall and server in tools/.
#pragma once

#include <cstdint>

#include "platform/win/window.h"

// --- Requests of the framework (request ids; 201210 and 201200 come back as notifications) ---
constexpr int GR_ENTER_GAME = 200110;
constexpr int GR_CHECK_VERSION = 201001;
constexpr int GR_KEEP_ALIVE = 201020;
constexpr int GR_LEAVE_GAME = 201120;
constexpr int GR_ASK_LEAVE = 201125;
constexpr int GR_QUERY_PLAYING = 201130;
constexpr int GR_RESYNC_TABLE = 201140;
constexpr int GR_START_GAME = 201160;
constexpr int GR_SET_VALUE = 201180;
constexpr int GR_CALL_PLAYER = 201200;
constexpr int GR_CHAT = 201210;

// Every framework request lies below this id; the game's own requests lie above it.
constexpr int GR_FRAMEWORK_LAST = 220000;

// --- Notifications of the framework ---
constexpr int GN_SESSION_END = 211000;
constexpr int GN_PLAYER_STAND_UP = 211010;
constexpr int GN_PLAYER_SIT_DOWN = 211011;
constexpr int GN_LOOKER_LEAVE = 211020;
constexpr int GN_PASS_USER_TO_HALL = 211025;
constexpr int GN_RANDOM_TABLE = 211028;
constexpr int GN_PLAYER_SCORE = 211030;
constexpr int GN_SILVER_NOT_ENOUGH = 211110;
constexpr int GN_SCORE_NOT_ENOUGH = 211130;
constexpr int GN_SCORE_OVER_LIMIT = 211132;
constexpr int GN_TOTAL_ROUNDS_OVER_LIMIT = 211134;
constexpr int GN_TABLE_ROUNDS_OVER_LIMIT = 211136;
constexpr int GN_OUTSIDE_OPEN_HOURS = 211137;
constexpr int GN_SERVER_MESSAGE = 211138;

// The name of a request or notification id of the two lists above ("GN_SESSION_END"), or ""
// for any other id.
const char* PlatformIdName(int id);

// --- Result codes (word 1 of a response's message header) ---
constexpr int GRC_OK = 10;
constexpr int GRC_OBJECT_NOT_EXIST = 1000;
constexpr int GRC_OBJECT_EXIST = 1001;
constexpr int GRC_REQUEST_FAILED = 1010;
constexpr int GRC_TIMEOUT = 1030;       // local: no response within the time-out
constexpr int GRC_DISCONNECTED = 1031;  // local: not connected
constexpr int GRC_UNSUPPORTED = 10000;
constexpr int GRC_ENTER_OK = 200500;
constexpr int GRC_AUTH_FAILED = 210008;
constexpr int GRC_GAME_NOT_READY = 210010;
constexpr int GRC_NO_LOOKER_SEAT = 210020;
constexpr int GRC_GAME_PLAYING = 210030;
constexpr int GRC_ENTER_FAILED = 210060;
constexpr int GRC_ENTER_FAILED_2 = 210070;
constexpr int GRC_ENTER_FAILED_3 = 210078;
constexpr int GRC_LEAVE_WAIT = 210085;
constexpr int GRC_LEAVE_REFUSED = 210086;

// Seconds a framework request waits for its response (the client's base table).
int FrameworkRequestTimeout(int requestId);

// --- The client's thread messages to its communication thread ---
constexpr UINT WM_GAME_COMM_SET_TARGET = WM_APP + 1357;  // wParam = window for server packets
constexpr UINT WM_GAME_COMM_QUIT = WM_APP + 1358;
constexpr UINT WM_GAME_COMM_STATUS = WM_APP + 1360;  // wParam = heap text or 0, lParam = seconds

// --- The client's own window messages ---
constexpr UINT WM_GAME_TABLE_ENTERED = WM_APP + 1457;
constexpr UINT WM_GAME_CHAT_CLEAR = WM_APP + 1459;
constexpr UINT WM_GAME_STATUS_RESKIN = WM_APP + 1460;  // to the status window: heap path
constexpr UINT WM_GAME_SKIN_COMMAND = WM_APP + 1460;   // to the main frame: command id
constexpr UINT WM_GAME_CHAT_APPEND = WM_APP + 1461;
constexpr UINT WM_GAME_CHAT_SET_INPUT = WM_APP + 1462;
constexpr UINT WM_GAME_FACE_CHOSEN = WM_APP + 1463;
constexpr UINT WM_GAME_CHAT_LINK = WM_APP + 1464;
constexpr UINT WM_GAME_RUN_LINK = WM_APP + 1465;
constexpr UINT WM_GAME_TABLE_INFO_READY = WM_APP + 1557;
constexpr UINT WM_GAME_ENTER_TABLE = WM_APP + 1558;
constexpr UINT WM_GAME_NOTICE_DOWNLOADED = WM_APP + 1559;
constexpr UINT WM_GAME_URL_OPENED = WM_APP + 1560;
constexpr UINT WM_GAME_PLAYER_DETAILS = WM_APP + 1657;
constexpr UINT WM_GAME_KANPAI_ANSWER = WM_APP + 1658;
constexpr UINT WM_GAME_EXIT_VOTE_ANSWER = WM_APP + 3360;
constexpr UINT WM_GAME_SHOW_SKIN_MENU = WM_USER + 804;

// --- Window messages between the client and the hall ---
// Client -> hall: wParam = the client's main frame, lParam = its table number. The hall
// answers by sending the table snapshot (copy-data type 1) to that frame.
constexpr UINT WM_HALL_GAME_WINDOW = WM_USER + 4358;
// Client -> hall: wParam = the client's main frame, lParam = a user id.
constexpr UINT WM_HALL_PASS_USER = WM_APP + 4359;
// Client -> hall: wParam = the client's main frame, lParam = a user id; answered with type 7.
constexpr UINT WM_HALL_SHOW_PLAYER_DETAILS = WM_APP + 4360;

// --- Copy-data types (COPYDATASTRUCT dwData) ---
// Hall -> client, enciphered with the hall-link key.
constexpr int HALL_DATA_TABLE_INFO = 1;
constexpr int HALL_DATA_LOOKER_ENTER = 4;
constexpr int HALL_DATA_PLAYER_EXIT = 6;
constexpr int HALL_DATA_PLAYER_DETAILS = 7;
constexpr int HALL_DATA_EXTENSION = 13;
// Client -> hall, not enciphered: the exit record.
constexpr int HALL_EXIT_NORMAL = 2;
constexpr int HALL_EXIT_DISCONNECTED = 5;

// --- Keys ---
// The game server's cipher layer (AES-128).
extern const unsigned char kGameServerKey[16];
// The hall's copy-data payloads (AES-128, ECB).
extern const unsigned char kHallLinkKey[16];

// --- Sizes ---
constexpr int GAME_REQUEST_HEADER_SIZE = 16;
constexpr int PLAYER_RECORD_SIZE = 320;
constexpr int PLAYER_WIRE_RECORD_SIZE = 136;
constexpr int ROOM_INFO_SIZE = 444;
constexpr int TABLE_INFO_SIZE = 176;
constexpr int HALL_EXIT_RECORD_SIZE = 188;
constexpr int HALL_PLAYER_EXIT_SIZE = 16;
constexpr int LEVEL_NAME_LIST_SIZE = 360;
constexpr int ENTER_HEAD_SIZE = 108;
constexpr int LEAVE_BODY_SIZE = 96;
constexpr int CHAT_BODY_SIZE = 128;
constexpr int CALL_BODY_SIZE = 40;
constexpr int KEEP_ALIVE_BODY_SIZE = 16;
constexpr int TABLE_REQUEST_BODY_SIZE = 32;  // query playing, resync, start
constexpr int SET_VALUE_BODY_SIZE = 36;
constexpr int VERSION_REPLY_SIZE = 28;
constexpr int MACHINE_ID_SIZE = 32;
constexpr int CHAT_TEXT_MAX = 61;  // characters of a chat line; 62 bytes with its zero
// The game's table record, into which enter-game and resync replies are copied: the largest
// reply either request may carry.
constexpr int GAME_REPLY_BUFFER_SIZE = 6860;

constexpr int MAX_CHAIRS = 8;
constexpr int MAX_LOOKERS = 64;
constexpr int MAX_LEVEL_NAMES = 60;
constexpr int MAX_OPEN_PERIODS = 8;
