// Hand-shape analysis: whether a hand with one more tile wins, which special hand it is, how the
// tile completed it, and the decomposition found (a HuRecord).
//
// counts is a 64-entry shape-count array of the hand without the tile (every function works on
// its own copy); tile is the completing TileId (-1: test the counts as they are); mode carries the
// caller's situation (0x1, 0x2 = own drawn tile, 0x4) and, for a single special hand, one of the
// special-hand bits.
#pragma once

#include <cstdint>

#include "rules/TileCodes.h"

namespace rules {

// Special-hand bits (in the hu-rule word, in the mode and in HuRecord::kindBits).
constexpr std::uint32_t HU_SEVEN_PAIRS = 0x10;
constexpr std::uint32_t HU_KNITTED = 0x20;
constexpr std::uint32_t HU_SEVEN_HONOURS = 0x40;
constexpr std::uint32_t HU_ALL_HONOURS = 0x80;
constexpr std::uint32_t HU_ALL_258 = 0x1000000;
constexpr std::uint32_t kSpecialHandBits =
    HU_SEVEN_PAIRS | HU_KNITTED | HU_SEVEN_HONOURS | HU_ALL_HONOURS | HU_ALL_258;

// Unit kinds.
constexpr int UNIT_RUN = 1;
constexpr int UNIT_TRIPLET = 2;
constexpr int UNIT_PAIR = 4;
constexpr int UNIT_QUAD = 8;
constexpr int UNIT_KNITTED = 0x20;
constexpr int UNIT_SEVEN_HONOURS = 0x40;
constexpr int UNIT_ALL_HONOURS = 0x80;
constexpr int UNIT_ALL_258 = 0x100;

// Wait bits (HuRecord::waitBits).
constexpr std::uint32_t WAIT_JOKER_PAIR = 0x1;
constexpr std::uint32_t WAIT_SINGLE = 0x10;
constexpr std::uint32_t WAIT_TRIPLET = 0x20;
constexpr std::uint32_t WAIT_CLOSED = 0x40;
constexpr std::uint32_t WAIT_EDGE = 0x80;
constexpr std::uint32_t WAIT_OPEN = 0x100;

struct HuUnit {
    int kind;
    int entries[4];  // shapes; -s marks a place filled by a joker of shape s; 0 unused
    int extra[2];
};

constexpr int kMaxHuUnits = 8;

struct HuRecord {
    std::uint32_t kindBits;
    std::uint32_t waitBits;
    std::uint32_t flags2;
    std::uint32_t flags3;
    int fan[32];
    int fan2[32];
    int unitCount;
    HuUnit units[kMaxHuUnits];
    int reserved[4];
};
static_assert(sizeof(HuRecord) == 516, "HuRecord keeps its 516-byte layout");

void ClearHuRecord(HuRecord* record);

int CanHu(const int* counts, int tile, int jokerId, int jokerId2, std::uint32_t flags,
          std::uint32_t huRules, HuRecord* record, int mode, int extra);
int IsHuWithTile(const int* counts, int tile, int jokerId, int jokerId2, std::uint32_t flags,
                 std::uint32_t huRules, HuRecord* record, int mode);
// The two readings of the jokers of IsHuWithTile.
int IsHuJokersPlain(const int* counts, int tile, int jokerId, int jokerId2, std::uint32_t flags,
                    std::uint32_t huRules, HuRecord* record, int mode);
int IsHuJokersWild(const int* counts, int tile, int jokerId, int jokerId2, std::uint32_t flags,
                   std::uint32_t huRules, HuRecord* record, int mode);

// Wait checkers: each needs the hand to win and the tile to be readable that way.
int CheckJokerPairWait(const int* counts, int tile, int jokerId, int jokerId2, std::uint32_t flags,
                       std::uint32_t huRules, HuRecord* record, int mode);
int CheckSingleWait(const int* counts, int tile, int jokerId, int jokerId2, std::uint32_t flags,
                    std::uint32_t huRules, HuRecord* record, int mode);
int CheckTripletWait(const int* counts, int tile, int jokerId, int jokerId2, std::uint32_t flags,
                     std::uint32_t huRules, HuRecord* record, int mode);
int CheckClosedWait(const int* counts, int tile, int jokerId, int jokerId2, std::uint32_t flags,
                    std::uint32_t huRules, HuRecord* record, int mode);
int CheckEdgeWait(const int* counts, int tile, int jokerId, int jokerId2, std::uint32_t flags,
                  std::uint32_t huRules, HuRecord* record, int mode);
int CheckOpenWait(const int* counts, int tile, int jokerId, int jokerId2, std::uint32_t flags,
                  std::uint32_t huRules, HuRecord* record, int mode);

// Special-hand checkers (the all-honours and all-2-5-8 ones also take the chair's extra word).
int CheckSevenPairsHu(const int* counts, int tile, int jokerId, int jokerId2, std::uint32_t flags,
                      std::uint32_t huRules, HuRecord* record, int mode);
int CheckKnittedHu(const int* counts, int tile, int jokerId, int jokerId2, std::uint32_t flags,
                   std::uint32_t huRules, HuRecord* record, int mode);
int CheckSevenHonoursHu(const int* counts, int tile, int jokerId, int jokerId2, std::uint32_t flags,
                        std::uint32_t huRules, HuRecord* record, int mode);
int CheckAllHonoursHu(const int* counts, int tile, int jokerId, int jokerId2, std::uint32_t flags,
                      std::uint32_t huRules, HuRecord* record, int mode, int extra);
int CheckAll258Hu(const int* counts, int tile, int jokerId, int jokerId2, std::uint32_t flags,
                  std::uint32_t huRules, HuRecord* record, int mode, int extra);

int IsWinningShape(const int* counts, int jokerCount1, int jokerCount2, int jokerId, int jokerId2,
                   int tileShape, std::uint32_t flags, std::uint32_t huRules, HuRecord* record,
                   int mode);
// The backtracking search; counts is changed during the search and restored.
int DecomposeHand(int* counts, int jokerCount1, int jokerCount2, int jokerShape1, int jokerShape2,
                  int tileShape, std::uint32_t flags, std::uint32_t huRules, HuRecord* record,
                  int pairFound);

// Joker piles.
int SumJokers(int a, int b);
int TakeJokers(int* save1, int* save2, int* count1, int* count2, int n);
void RestoreJokers(int save1, int save2, int* count1, int* count2);
int TakeOneJoker(int* used1, int* used2, int jokerShape1, int jokerShape2);

// Record writers. jokerPlace is the place (0..2) of the joker in a run with one joker, pattern
// the run's pattern (0: s, s+1, s+2; 1: s, s+2, s+3; 2: s, s+1, s+3).
void RecordHuUnit(HuRecord* record, int kind, int shape, int used1, int used2, int jokerShape1,
                  int jokerShape2, int jokerPlace, int pattern);
void AddHuUnit(HuRecord* record, int kind, int entry1, int entry2, int entry3, int entry4);
void RecordJokerUnit(HuRecord* record, int kind, int used1, int used2, int jokerShape1,
                     int jokerShape2);

// Record readers.
int CountQuadUnits(const HuRecord* record);
int CountJokerSlots(const HuRecord* record);
int CheckJokerUnits(const HuRecord* record, int jokerId, int jokerId2, std::uint32_t flags);
void MergeHuRecord(HuRecord* dst, const HuRecord* src);
int CountFlowerShapes(const int* counts, int jokerId, int jokerId2, std::uint32_t flags);

// The shapes whose tile completes the hand (CanHu answers CLAIM_HU with a tile of that shape),
// as a bit set over shapes 1..63. Tries every shape that has a tile id.
std::uint64_t GetWaitingShapes(const int* counts, int jokerId, int jokerId2, std::uint32_t flags,
                               std::uint32_t huRules, int mode, int extra);

}  // namespace rules
