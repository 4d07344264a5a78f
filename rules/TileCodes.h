// Tile codes, shape arithmetic, the replaceable tile callbacks, jokers and the claim tests.
//
// A TileId is one physical tile: 0..35 characters, 36..71 bamboo, 72..107 dots (value id % 9 + 1),
// 108..135 honours (value (id - 108) % 7 + 1: east, south, west, north, red, green, white),
// 136..151 flowers (value id - 135); -1 is no tile. A TileShape is suit * 10 + value and indexes
// the 64-entry shape-count arrays (0 = no shape). Every test here answers 0 for a tile without a
// valid shape, and no count array is indexed outside 1..63.
#pragma once

#include <cstdint>

namespace rules {

using TileId = int;
using TileShape = int;

constexpr int kShapeSlots = 64;
constexpr int kNoTile = -1;

// Claim result bits; the first four are also the claim options of a chair.
constexpr int CLAIM_PENG = 0x1;
constexpr int CLAIM_GANG = 0x2;
constexpr int CLAIM_CHI = 0x4;
constexpr int CLAIM_HU = 0x8;
constexpr int CLAIM_FLOWER = 0x10;
constexpr int CLAIM_PASS = 0x20;

// Option-word bits read by the tile tests.
constexpr std::uint32_t OPT_JOKERS = 0x1;
constexpr std::uint32_t OPT_SUBSTITUTE = 0x4;
constexpr std::uint32_t OPT_JOKER_PLAIN = 0x8;
constexpr std::uint32_t OPT_HONOUR_RUNS = 0x20;
constexpr std::uint32_t OPT_NO_CHI = 0x100;

// This game's option word and hu-rule word.
constexpr std::uint32_t kGameFlags = 0x90002000;
constexpr std::uint32_t kGameHuRules = 0x30B7;

// The six process-wide callbacks through which every suit, value and shape-class question goes.
using GetTileSuitFn = int (*)(int tile, std::uint32_t flags);
using GetTileValueFn = int (*)(int tile, std::uint32_t flags);
using ShapeTestFn = int (*)(int shape, int jokerId, int jokerId2, std::uint32_t flags);
using StandInShapeFn = int (*)(int jokerShape1, int jokerShape2, std::uint32_t flags);

struct TileCallbacks {
    GetTileSuitFn getTileSuit;
    GetTileValueFn getTileValue;
    ShapeTestFn isFlowerShape;
    ShapeTestFn isHonourShape;
    ShapeTestFn isJokerShape;
    StandInShapeFn getJokerStandInShape;
};

// The defaults (also the answers of this game's own suit and value functions).
int DefaultTileSuit(int tile, std::uint32_t flags);
int DefaultTileValue(int tile, std::uint32_t flags);
int DefaultIsFlowerShape(int shape, int jokerId, int jokerId2, std::uint32_t flags);
int DefaultIsHonourShape(int shape, int jokerId, int jokerId2, std::uint32_t flags);
int DefaultIsJokerShape(int shape, int jokerId, int jokerId2, std::uint32_t flags);
int DefaultJokerStandInShape(int jokerShape1, int jokerShape2, std::uint32_t flags);
const TileCallbacks& DefaultTileCallbacks();

// Installs all six at once (the table logic's constructor does); later tests use them.
void InstallTileCallbacks(const TileCallbacks& callbacks);
const TileCallbacks& GetTileCallbacks();

// Calls through the installed callbacks.
int GetTileSuit(int tile, std::uint32_t flags);
int GetTileValue(int tile, std::uint32_t flags);
int IsFlowerShape(int shape, int jokerId, int jokerId2, std::uint32_t flags);
int IsHonourShape(int shape, int jokerId, int jokerId2, std::uint32_t flags);
int IsJokerShape(int shape, int jokerId, int jokerId2, std::uint32_t flags);
int GetJokerStandInShape(int jokerShape1, int jokerShape2, std::uint32_t flags);

// Fixed shape classes.
int IsWindShape(int shape);    // the shape when 31..34, else 0
int IsDragonShape(int shape);  // the shape when 35..37, else 0
int IsShape258(int shape);
inline bool IsValidShape(int shape) {
    return shape >= 1 && shape < kShapeSlots;
}

// Tile and fan names (GBK), empty where no tile or item exists.
extern const char kTileNames[49][16];
extern const char kFanNames[32][16];
extern const int kFanValues[32];
const char* GetTileName(int shape);  // "" outside 0..48

// Shape arithmetic.
int MakeShape(int suit, int value);
int GetTileShape(int tile, std::uint32_t flags);
int FirstTileOfShape(int shape, std::uint32_t flags);
int IsSameShape(int tileA, int tileB, std::uint32_t flags);
int CollectTilesOfShape(const int* hand, int n, int tile, int* out, int max, std::uint32_t flags);
int CollectTilesByShape(const int* hand, int n, int shape, int* out, int max, std::uint32_t flags);
int CountTileShapes(const int* hand, int n, int* counts, std::uint32_t flags);
int GetJokerShapes(int jokerId, int jokerId2, std::uint32_t flags, int* shape1, int* shape2);
int GetJokerCounts(const int* counts, int jokerId, int jokerId2, std::uint32_t flags, int* count2);
int GetStandInShape(int jokerId, int jokerId2, std::uint32_t flags);
int IsStandInShape(int shape, int jokerId, int jokerId2, std::uint32_t flags);

// Tile tests.
int IsJokerTile(int tile, int jokerId, int jokerId2, std::uint32_t flags);
int IsFlowerTile(int tile, int jokerId, int jokerId2, std::uint32_t flags);
int IsHonourTile(int tile, int jokerId, int jokerId2, std::uint32_t flags);
int IsJokerStandInTile(int tile, int jokerId, int jokerId2, std::uint32_t flags);

// Tests on a count array (the tile is the claimed tile, not yet counted).
int CanPengCounts(const int* counts, int tile, int jokerId, int jokerId2, std::uint32_t flags);
int CanGangCounts(const int* counts, int tile, int jokerId, int jokerId2, std::uint32_t flags);
int FindQuadShape(const int* counts, int jokerId, int jokerId2, std::uint32_t flags, int* shape);
int CanFlowerCounts(const int* counts, int tile, int jokerId, int jokerId2, std::uint32_t flags);
int CanChiCounts(const int* counts, int tile, int jokerId, int jokerId2, std::uint32_t flags);
int IsRunWithTile(const int* counts, int shape, int jokerId, int jokerId2, std::uint32_t flags);

// The shape PrepareHuCounts adds for the tile: 0 when the tile has none.
int HuTileShape(int tile, std::uint32_t flags);
// Adds the tile to counts and takes the jokers out (see the hand-shape analysis); answers the
// number of first jokers taken out, the second ones are added to *jokerCount2.
int PrepareHuCounts(int* counts, int tile, int jokerId, int jokerId2, int* tileShape,
                    std::uint32_t flags, int keepPlainJokers, int* jokerCount2);

// Claim tests on a hand array of n entries (holes -1); out gets n entries, reset to -1 first.
int CanPeng(const int* hand, int n, int tile, int jokerId, int jokerId2, std::uint32_t flags,
            int* out);
int CanMingGang(const int* hand, int n, int tile, int jokerId, int jokerId2, std::uint32_t flags,
                int* out);
int CanChi(const int* hand, int n, int tile, int jokerId, int jokerId2, std::uint32_t flags,
           int* out);
int FindGang(const int* hand, int n, int tile, int jokerId, int jokerId2, std::uint32_t flags,
             int* out);
int FindAnGang(const int* hand, int n, int jokerId, int jokerId2, std::uint32_t flags, int* out);

}  // namespace rules
