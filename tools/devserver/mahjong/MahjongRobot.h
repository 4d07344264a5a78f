// The robots' judgement: a simple strategy of the server's own, which reads only the robot's own
// hand and melds from the table logic. It wins whenever the rules let it (the table decides
// that), claims a meld when the meld brings the hand closer to winning, and throws the tile that
// keeps the hand closest to winning, by the number of tiles still missing (the shanten count of
// the standard shape of four sets and a pair, or of seven pairs).
#pragma once

#include "rules/MJTableLogicEx.h"

namespace robot {

// Tiles the hand still lacks to be ready (0: ready, -1: complete), for 64 shape counts and the
// number of melds already laid out.
int Shanten(const int* counts, int melds);

// The chair's melds laid out (pengs, chis and gangs of every kind).
int MeldCount(rules::CMJTableLogicEx& t, int chair);

// The tile to throw from the chair's hand: the one whose removal leaves the lowest shanten;
// between equals the one with the fewest neighbours. -1 when the hand is empty.
int ChooseDiscard(rules::CMJTableLogicEx& t, int chair);

// The shanten the hand reaches after taking `tile` and throwing its best tile.
int ShantenAfterTaking(rules::CMJTableLogicEx& t, int chair, int tile);

// Whether laying a meld of `shape` (three own tiles of it removed: the peng of a discard with
// two, or an exposed gang with three) brings the hand closer; `own` tiles of the shape go.
bool MeldHelps(rules::CMJTableLogicEx& t, int chair, const int* removeShapes, int n);

// The two own tiles for a chi on `tile` that help most; false when no chi helps.
bool ChooseChi(rules::CMJTableLogicEx& t, int chair, int tile, int* pair);

// Tile ids of the chair's hand with the tile's shape (at most `max`).
int TilesOfShape(rules::CMJTableLogicEx& t, int chair, int shape, int* out, int max);

}  // namespace robot
