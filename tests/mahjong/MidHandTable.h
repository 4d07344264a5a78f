// A table in the middle of a hand, laid directly with the scene's operations: melds of every
// kind on every side, discards, flowers, a thrown tile the own seat may claim, the clock on the
// own seat. The tests' reference picture and the table's benchmark show it.
#pragma once

#include <vector>

#include "mahjong/scene/MJGameEx.h"
#include "rules/GameRecords.h"

namespace mj_test {

// A meld body (16 words): melding chair, giver chair, the taken or added tile X and the hand
// tiles H1, H2, H3.
std::vector<int> MeldBody(int chair, int giver, int x, int h1, int h2, int h3 = -1);
// The game record of that table: banker chair 1, the wall taken from head and tail, the own
// chair (0) on turn in a claim window, no melds kept.
rules::GameRecord MidHandRecord();
// Lays the table on a cleared scene whose store holds MidHandRecord (own chair 0).
void LayMidHandTable(CMJGameEx& scene);

}  // namespace mj_test
