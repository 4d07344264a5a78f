/*
 * Holds the two cipher keys and two lookups by platform id, one for time-outs and one for names.
 * Both lookups accept unknown ids and answer with a default, so callers need no check beforehand.
 */
#include "framework/wire/WireIds.h"

const unsigned char kGameServerKey[16] = {0x9e, 0x4c, 0x21, 0xb7, 0xd0, 0x5a, 0x3f, 0x86,
                                          0xc1, 0xe7, 0x04, 0x2b, 0x9d, 0x6a, 0x58, 0xf3};
const unsigned char kHallLinkKey[16] = {0x47, 0xb1, 0xe0, 0x9c, 0x3d, 0x6f, 0x25, 0xa8,
                                        0xe2, 0xc0, 0x59, 0x4b, 0xf7, 0xa1, 0xd3, 0x6e};

int FrameworkRequestTimeout(int requestId) {
    switch (requestId) {
        // Both ids share the shortest wait, 5 seconds.
        case GR_ASK_LEAVE:
        case GR_QUERY_PLAYING:
            return 5;
        case GR_ENTER_GAME:
            return 30;
        case GR_CHECK_VERSION:
            return 15;
        // Ids without a case of their own wait 10 seconds, for example GR_CHAT and GR_START_GAME.
        default:
            return 10;
    }
}

const char* PlatformIdName(int id) {
    struct Entry {
        int id;
        const char* name;
    };
    // The table is filled by hand: an id added to the header has no name until it gets a line
    // here.
    static const Entry kNames[] = {
        {GR_ENTER_GAME, "GR_ENTER_GAME"},
        {GR_CHECK_VERSION, "GR_CHECK_VERSION"},
        {GR_KEEP_ALIVE, "GR_KEEP_ALIVE"},
        {GR_LEAVE_GAME, "GR_LEAVE_GAME"},
        {GR_ASK_LEAVE, "GR_ASK_LEAVE"},
        {GR_QUERY_PLAYING, "GR_QUERY_PLAYING"},
        {GR_RESYNC_TABLE, "GR_RESYNC_TABLE"},
        {GR_START_GAME, "GR_START_GAME"},
        {GR_SET_VALUE, "GR_SET_VALUE"},
        {GR_CALL_PLAYER, "GR_CALL_PLAYER"},
        {GR_CHAT, "GR_CHAT"},
        {GN_SESSION_END, "GN_SESSION_END"},
        {GN_PLAYER_STAND_UP, "GN_PLAYER_STAND_UP"},
        {GN_PLAYER_SIT_DOWN, "GN_PLAYER_SIT_DOWN"},
        {GN_LOOKER_LEAVE, "GN_LOOKER_LEAVE"},
        {GN_PASS_USER_TO_HALL, "GN_PASS_USER_TO_HALL"},
        {GN_RANDOM_TABLE, "GN_RANDOM_TABLE"},
        {GN_PLAYER_SCORE, "GN_PLAYER_SCORE"},
        {GN_SILVER_NOT_ENOUGH, "GN_SILVER_NOT_ENOUGH"},
        {GN_SCORE_NOT_ENOUGH, "GN_SCORE_NOT_ENOUGH"},
        {GN_SCORE_OVER_LIMIT, "GN_SCORE_OVER_LIMIT"},
        {GN_TOTAL_ROUNDS_OVER_LIMIT, "GN_TOTAL_ROUNDS_OVER_LIMIT"},
        {GN_TABLE_ROUNDS_OVER_LIMIT, "GN_TABLE_ROUNDS_OVER_LIMIT"},
        {GN_OUTSIDE_OPEN_HOURS, "GN_OUTSIDE_OPEN_HOURS"},
        {GN_SERVER_MESSAGE, "GN_SERVER_MESSAGE"},
    };
    for (const Entry& e : kNames) {
        if (e.id == id) return e.name;
    }
    // Callers get a constant string in every case, never null, and must not free it.
    return "";
}
