// A table in the middle of a hand, laid directly with the scene's operations: melds of every
// kind on every side, discards, flowers, a thrown tile the own seat may claim, the clock on the
// own seat. The tests' reference picture and the table's benchmark show it.
#pragma once

#include "mahjong/scene/MJGameEx.h"
#include "rules/GameRecords.h"

namespace mj_test {

// The game record of that table: banker chair 1, the wall taken from head and tail, the own
// chair (0) on turn in a claim window, no melds kept.
rules::GameRecord MidHandRecord();
// Lays the table on a cleared scene whose store holds MidHandRecord (own chair 0).
void LayMidHandTable(CMJGameEx& scene);

}  // namespace mj_test
