// The table model of the scene: one record type for every tile that can lie on the table (wall,
// hands, melds, discards, flowers, the tile each seat has just thrown), the entity pool that
// shows the records, the turn clock, the claim options and the scene's own numbers (event
// codes, timers, input states, record kinds).
//
// Every per-player array is indexed by screen position, never by chair: 0 left (the next chair),
// 1 top (the opposite chair), 2 right (the previous chair), 3 bottom (the own seat, or the seat a
// looker watches).
#pragma once

#include <cstdint>

class ImageEntity;
class PlaneEntity;

// --- Sizes of the model ---
constexpr int MJ_POSITIONS = 4;
constexpr int MJ_WALL_RECORDS = 168;
constexpr int MJ_HAND_RECORDS = 32;     // per position: caught tile, hand, meld groups
constexpr int MJ_DISCARD_RECORDS = 36;  // per position
constexpr int MJ_FLOWER_RECORDS = 36;   // per position (GetFlowerCount of them used)
constexpr int MJ_BINDINGS = 337;        // entries 1..336 used, 0 = none
constexpr int MJ_TILE_CONTROLS = 32;    // entries 1..31 used
constexpr int MJ_CLAIM_OPTIONS = 9;     // 1 peng, 2 gang, 3 chi, 4 hu, 5 pass
constexpr int MJ_SEAT_MARKS = 10;       // marks per seat
constexpr int MJ_MARK_TABLE = 50;       // seat-mark descriptions
constexpr int MJ_PICTURES = 51;         // the resource-id table
constexpr int MJ_TILE_LIST = 32;        // a list of tile ids, -1 = empty place

// A tile whose face this client does not know, and an empty hand record.
constexpr int TILE_UNKNOWN = 200;

// Record kinds (the binding's kind; a hand record is kind 2 while standing, 3 while lying).
constexpr int TILE_KIND_NONE = 0;
constexpr int TILE_KIND_WALL = 1;
constexpr int TILE_KIND_HAND = 2;
constexpr int TILE_KIND_LYING = 3;
constexpr int TILE_KIND_FLOWER = 4;
constexpr int TILE_KIND_DISCARD = 5;
constexpr int TILE_KIND_THROWN = 6;
constexpr int TILE_KIND_ALL = 100;  // RebindTiles: everything

// Meld kinds of a meld record.
constexpr int MELD_NONE = 0;
constexpr int MELD_PENG = 1;
constexpr int MELD_GANG = 2;
constexpr int MELD_CHI = 3;

// One tile on the table (all fields 32-bit, in this order).
struct TileRecord {
    std::int32_t nTile;  // tile id; TILE_UNKNOWN for an unknown face or an empty hand record
    std::int32_t nX;     // top-left corner of the picture cell, relative to the record's area
    std::int32_t nY;
    std::int32_t nFace;       // 0 face down, 1 face up, 2 standing tile seen edge-on
    std::int32_t nDirection;  // 0..3: the position a lying tile is turned towards
    std::int32_t bStanding;   // 1: part of a concealed hand
    std::int32_t bRaised;     // 1: an own tile lifted (chosen for a chi or gang)
    std::int32_t bDragged;    // view mode 1: being dragged
    std::int32_t bUsed;       // 1: on the table
    std::int32_t bDisabled;   // 1: an own tile that may not be chosen now
    std::int32_t nMeld;       // MELD_ kind of a meld record
    std::int32_t nPosition;   // the position that owns a hand or meld record
    std::int32_t bFlash;      // the own tile is highlighted
    std::int32_t bHuPicture;  // thrown-tile records: shows the hu picture
    std::int32_t nObject;     // 1-based index of the binding that shows it; 0 = not shown
    std::int32_t nZ;          // z order of its entity
};
static_assert(sizeof(TileRecord) == 64);

// A pooled engine entity showing one record.
struct TileBinding {
    ImageEntity* entity;    // created once by CreateTilePool and kept
    std::int32_t kind;      // TILE_KIND_ of the bound record; 0 = free
    std::int32_t position;  // the record's nPosition (the wall: its side)
    std::int32_t index;     // the record's index in its array
    std::int32_t face;      // copies of the record's fields when it was bound
    std::int32_t direction;
    std::int32_t tile;  // -1 after creation, TILE_UNKNOWN after release
    std::int32_t disabled;
    std::int32_t control;  // tile-control index 1..31 when clickable, else 0
    std::int32_t raised;
};

// The turn clock (21 ints).
struct TurnClock {
    std::int32_t shown;    // 1 while the clock is shown
    std::int32_t soundOn;  // the last-seconds sounds play only while it is 1
    std::int32_t seconds;  // seconds left
    std::int32_t running;  // view mode 1's drawing
    std::int32_t target;   // 2 x the position the hand is to point at (6 = own seat)
    std::int32_t frame;    // the hand position shown, 0..7
    std::int32_t handX;    // view-mode-1 geometry (4, 4, 24, 25)
    std::int32_t handY;
    std::int32_t digitX;
    std::int32_t digitY;
    std::int32_t inputState;   // INPUT_
    std::int32_t claimWindow;  // 1 after a throw while others may claim it
    std::int32_t unused[9];
};
static_assert(sizeof(TurnClock) == 21 * 4);

// Input states (TurnClock::inputState).
constexpr int INPUT_NONE = 0;
constexpr int INPUT_PENG_WAIT = 1;
constexpr int INPUT_GANG = 2;
constexpr int INPUT_CHI = 3;
constexpr int INPUT_HU_WAIT = 4;
constexpr int INPUT_GANG_CHOICE = 9;

// What the own player may do with the tile concerned (49 ints).
struct ClaimOption {
    std::int32_t chair;  // the thrower (the own chair for a gang from the own hand)
    std::int32_t tile;
    std::int32_t count;           // used entries of candidates
    std::int32_t candidates[32];  // own tile ids that make the claim possible, -1 empty
    std::int32_t enabled;         // 1: the operation is offered
    std::int32_t unused36;
    std::int32_t otherSeat;  // dword 37: another seat may claim too (view mode 1)
    std::int32_t unused38;
    std::int32_t robbedGangKind;  // dword 39 (hu record): the gang kind that may be robbed
    std::int32_t unused[9];
};
static_assert(sizeof(ClaimOption) == 49 * 4);

// Claim-option records.
constexpr int CLAIM_OPTION_PENG = 1;
constexpr int CLAIM_OPTION_GANG = 2;
constexpr int CLAIM_OPTION_CHI = 3;
constexpr int CLAIM_OPTION_HU = 4;
constexpr int CLAIM_OPTION_PASS = 5;

// One echo of an own delivered request in the notification log (80 bytes).
struct GameNotifyRecord {
    std::int32_t chair;  // word 11 of the echoed body
    std::int32_t unused;
    std::int32_t serial;  // the running number
    std::int32_t id;
    std::int32_t body[16];  // the first 64 bytes of the echoed body
};
static_assert(sizeof(GameNotifyRecord) == 80);

// A right-button drag in the own hand (18 ints); view mode 1's mouse handlers use it too.
struct HandDrag {
    std::int32_t areaLeft;  // the own hand area's left edge
    std::int32_t tile;      // the dragged tile id
    std::int32_t binding;   // the dragged binding's index
    std::int32_t record;    // the record the drag started from, -1 when none
    std::int32_t startX;    // the record's nX and nY at the start
    std::int32_t startY;
    std::int32_t dragging;
    std::int32_t dropped;
    std::int32_t grabOffset;  // mouse x minus the record's nX minus the area's left edge
    std::int32_t savedZ;
    std::int32_t flash;  // the dragged tile's bFlash
    std::int32_t unused[7];
};
static_assert(sizeof(HandDrag) == 18 * 4);

// One seat-mark description (40 bytes); code 1 is the banker mark.
struct SeatMarkDesc {
    std::int32_t used;
    char caption[16];
    std::uint32_t imageId;
    std::int32_t srcX;
    std::int32_t srcY;
    std::int32_t width;
    std::int32_t height;
};
static_assert(sizeof(SeatMarkDesc) == 40);

// One screen position's seat: its name plane and marks.
struct SeatBlock {
    PlaneEntity* textPlane;
    std::int32_t markCodes[MJ_SEAT_MARKS];  // 0 = none
    ImageEntity* marks[MJ_SEAT_MARKS];      // 30 x 30 each
    std::int32_t banker;                    // the banker flag ShowScores sets
};

// The scene's game event codes (the engine delivers them to OnGameEvent).
enum MJEvent : std::uint32_t {
    MJEV_FIRST = 210001,
    // The steps of the deal carry CMJGame2::NewDealStep (the position, the hand dealt).
    MJEV_DICE_DONE = 210002,      // end of the dice roll: RunHandOperation
    MJEV_HAND_BOUND = 210003,     // a position's hand dealt
    MJEV_DEAL_DONE = 210004,      // ScheduleFlowerReplays
    MJEV_FLOWERS_BOUND = 210005,  // a position's flowers
    MJEV_FINISH_DEAL = 210006,    // FinishDeal
    MJEV_GANG_TILE = 210007,      // replacement tile after an own gang (32-byte block)
    MJEV_FLOWER_TILE = 210008,    // replacement tile after an own flower (32-byte block)
    MJEV_TILE_CONTROL_FIRST = 210010,
    MJEV_LOOKER_ENTER = 210011,
    MJEV_LOOKER_LEAVE = 210012,
    MJEV_TILE_ENTER = 210013,
    MJEV_TILE_LEAVE = 210014,
    MJEV_CLICK_STATE1 = 210015,
    MJEV_CLICK_GANG = 210016,
    MJEV_CLICK_CHI = 210017,
    MJEV_CLICK_TILE = 210018,
    MJEV_RIGHT_DOWN = 210019,
    MJEV_RIGHT_DRAG = 210020,
    MJEV_RIGHT_UP = 210021,
    MJEV_TILE_CONTROL_LAST = 210022,
    MJEV_BAR_FIRST = 210023,
    MJEV_START = 210023,
    MJEV_ASK_KANPAI = 210024,
    MJEV_CHI = 210025,
    MJEV_PENG = 210026,
    MJEV_GANG = 210027,
    MJEV_HU = 210028,
    MJEV_PASS = 210029,
    MJEV_MUSIC = 210030,
    MJEV_SKIN = 210031,
    MJEV_SORT = 210032,
    MJEV_AUTOPLAY = 210033,
    MJEV_AUTOPLAY_CLICK = 210034,
    MJEV_AUTOPLAY_RIGHT = 210035,
    MJEV_BUTTON_ENTER = 210036,
    MJEV_SCREENSHOT = 210037,
    MJEV_BAR_LAST = 210038,
    MJEV_OTHER_FIRST = 210039,
    MJEV_CLOCK_STEP = 210040,  // a clock-hand step (the step list, kept by the apply)
    MJEV_SYSBAR_IN = 210041,   // the system bar finished sliding in
    MJEV_SYSBAR_ENTER = 210050,
    MJEV_SYSBAR_MOVE = 210051,
    MJEV_MOUSE_LEAVE = 210052,
    MJEV_BUTTON_HOVER = 210053,  // a system-bar button hovered (its caption)
    MJEV_BUTTON_HOVER_MOVE = 210054,
    MJEV_CATCH_DONE = 210056,  // end of the catch animation
    MJEV_THROW_DONE = 210057,  // end of the own throw animation
    MJEV_SORT_DONE = 210058,   // end of the sort hint
    MJEV_REBIND_OWN = 210059,
    MJEV_JOKER_FLASH_DONE = 210060,
    MJEV_LAST = 210061,
    // This game's own codes.
    MJEV_GANG_CHOICE_LEFT = 210063,
    MJEV_GANG_CHOICE_RIGHT = 210064,
    MJEV_DISCARDS_ENTER = 210065,
    MJEV_DISCARDS_LEAVE = 210066,
    MJEV_DISCARDS_DOWN = 210067,
    MJEV_DISCARDS_UP = 210068,
    MJEV_TANGHU_YES = 210069,
    MJEV_TANGHU_NO = 210070,
};

// Timers of the table view that reach the scene.
constexpr unsigned IDT_KANPAI_BUTTON = 7;
constexpr unsigned IDT_AUTO_CATCH = 10;
constexpr unsigned IDT_AUTO_THROW = 11;
constexpr unsigned IDT_BUBBLE_FIRST = 31;  // 31..34: a position's speech bubble
constexpr unsigned IDT_TABLE_CLOCK = 10000;
constexpr unsigned KANPAI_BUTTON_MS = 15000;

// The tiles of this game and its options.
constexpr int MJ_TOTAL_TILES = 136;
constexpr std::uint32_t MJ_GAME_FLAGS = 0x90002000;
