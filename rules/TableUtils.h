// Small functions shared by the table logic, the tile tests and the table scene: random numbers
// and dice, a shuffling permutation, elapsed time, the level table, integer arrays with -1 holes,
// and the wall position of the next tile taken from the tail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace rules {

// Random numbers. Each call seeds the generator from the calendar time in seconds
// (GetTimeSeconds, RulesEnv.h), as the table expects; a fixed clock gives fixed draws.
int RandomInt(int n);  // 0..n-1; 0 for n < 1
int RandomRange(int lo, int hi);
int ThrowDice(int* die1, int* die2, int k);
// Inserts the numbers 0..n-1 in random order in front of what the array holds.
int RandomPermutation(std::vector<std::uint32_t>& array, int n, int k);

// Seconds and minutes since startTick (0 = not started); seconds beyond maxSeconds read as 0.
int GetElapsedTime(std::uint32_t startTick, std::uint32_t* seconds, std::uint32_t* minutes,
                   std::uint32_t maxSeconds);

// The level table: 20 thresholds and level values.
constexpr int kLevelCount = 20;
extern const int kLevelThresholds[kLevelCount];
extern const int kLevelValues[kLevelCount];
int GetLevel(int score, int unit);
int GetLevelValueOfMinimum(const int* values, int ignored, int n, int unit);
int GetScoreFactor(const int* values, int k, int n);

int AllHaveBits(const std::uint32_t* array, int n, std::uint32_t mask);
int AnyHasBits(const std::uint32_t* array, int n, std::uint32_t mask);
inline int AllHaveBit2(const std::uint32_t* a, int n) {
    return AllHaveBits(a, n, 0x2);
}
inline int AllHaveBit4(const std::uint32_t* a, int n) {
    return AllHaveBits(a, n, 0x4);
}
inline int AllHaveBit4000(const std::uint32_t* a, int n) {
    return AllHaveBits(a, n, 0x4000);
}

void ResetIntArray(int* array, int n);
void ResetFourInts(int* array);
int CountValidInts(const int* array, int n);
int SumInts(const int* array, int n);
int AreIntsDistinct(const int* array, int n);
int ContainsInt(const int* array, int n, int x);
int ContainsAllInts(const int* array, int n, const int* other, int m);
int AreIntSetsEqual(const int* a, int n, const int* b, int m);

// A record of the level-name map: a word and a zero-terminated text.
struct LevelNameRecord {
    std::uint32_t word = 0;
    char text[32] = {};
};
using LevelNameMap = std::unordered_map<std::uint32_t, LevelNameRecord>;
// Copies the key's text (an empty text when the key is absent) into dest, cut to destSize - 1
// bytes and always terminated.
void LookupMapString(const LevelNameMap* map, std::uint32_t key, char* dest, std::size_t destSize);

// Wall position of the next tile taken from the tail: start-2, start-1, start-4, start-3, ...
// stepping over skip; advances tailCount.
int GetWallTailIndex(int start, int skip, int total, int* tailCount, int* skipped);

}  // namespace rules
