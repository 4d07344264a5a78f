/*
 * Gives the table rules their helpers for random draws, elapsed time, level lookup, integer arrays
 * and wall positions. The random functions share one generator and reseed it from the clock before
 * drawing, so equal calls within the same second repeat their result. GetLevelValueOfMinimum runs
 * the smallest entry through GetLevel and uses the answer as an index into a parallel table. In
 * the membership and distinctness tests -1 marks a hole, the value ResetIntArray writes.
 */
#include "rules/TableUtils.h"

#include <cstring>

#include "rules/RulesEnv.h"

namespace rules {

namespace {

// The offset separates callers within one second: ThrowDice with k = 1 and k = 2 uses seeds 1000
// apart, while the same k repeats the same dice.
void SeedFromTime(std::int64_t offset) {
    SeedRandom(static_cast<std::uint32_t>(GetTimeSeconds() + offset));
}

}  // namespace

int RandomInt(int n) {
    if (n < 1) return 0;
    SeedFromTime(0);
    return NextRandom() % n;
}

int RandomRange(int lo, int hi) {
    if (lo == hi) return lo;
    SeedFromTime(0);
    // Computed in 64 bits because hi - lo can overflow an int. With hi = lo - 1 the span is 0, and
    // the test below keeps it from becoming a zero divisor.
    const long long span = static_cast<long long>(hi) - lo + 1;
    if (span <= 0) return lo;
    return static_cast<int>(lo + NextRandom() % span);
}

int ThrowDice(int* die1, int* die2, int k) {
    SeedFromTime(static_cast<std::int64_t>(k) * 1000);
    *die1 = NextRandom() % 6 + 1;
    *die2 = NextRandom() % 6 + 1;
    return 1;
}

int RandomPermutation(std::vector<std::uint32_t>& array, int n, int k) {
    if (n <= 0) return 1;
    SeedFromTime(static_cast<std::int64_t>(k) * 1000);
    std::vector<char> drawn(static_cast<std::size_t>(n), 0);
    std::vector<std::uint32_t> order;
    order.reserve(static_cast<std::size_t>(n));
    // Draws of 0..32767 reach every number below n only while n <= 32768.
    while (static_cast<int>(order.size()) < n) {
        // Above 32768 two 15-bit draws are joined into one 30-bit number before the remainder is
        // taken.
        const int x = n > 32768 ? static_cast<int>((static_cast<unsigned>(NextRandom()) << 15 |
                                                    static_cast<unsigned>(NextRandom())) %
                                                   static_cast<unsigned>(n))
                                : NextRandom() % n;
        // A number drawn before is thrown away, so the loop runs until each of 0..n-1 has come up
        // once.
        if (drawn[static_cast<std::size_t>(x)]) continue;
        drawn[static_cast<std::size_t>(x)] = 1;
        order.push_back(static_cast<std::uint32_t>(x));
    }
    array.insert(array.begin(), order.begin(), order.end());
    return 1;
}

int GetElapsedTime(std::uint32_t startTick, std::uint32_t* seconds, std::uint32_t* minutes,
                   std::uint32_t maxSeconds) {
    if (startTick == 0) {
        *seconds = 0;
        *minutes = 0;
        return 0;
    }
    // Unsigned subtraction survives a wrap of the tick counter: start 0xFFFFFF00 and now 0x2E8
    // give 1000 ticks, one second.
    std::uint32_t s = (GetTickCount() - startTick) / 1000;
    if (s > maxSeconds) s = 0;
    *seconds = s;
    *minutes = s / 60;
    return 1;
}

// Must stay ascending, since GetLevel takes the first fit from the top; the same index then
// selects the entry in kLevelValues.
const int kLevelThresholds[kLevelCount] = {0,     10,    30,    60,    100,   200,  400,
                                           640,   920,   1240,  2140,  4640,  7390, 10390,
                                           13640, 20640, 35640, 51640, 68640, 86640};
const int kLevelValues[kLevelCount] = {1,  2,  3,  4,  5,  10,  12,  14,  16,  18,
                                       50, 55, 60, 65, 70, 150, 160, 170, 180, 190};

// Score 250 with unit 1 stops at threshold 200, level 5; with unit 10 it stops at 10 * 10, level
// 1.
int GetLevel(int score, int unit) {
    if (score <= 0) return 0;
    for (int i = kLevelCount - 1; i >= 0; --i) {
        // 64-bit: a large unit must not wrap the scaled threshold.
        if (static_cast<long long>(kLevelThresholds[i]) * unit <= score) return i;
    }
    return 0;
}

// Reads values[0] before looking at n, so the array needs at least one entry.
int GetLevelValueOfMinimum(const int* values, int /*ignored*/, int n, int unit) {
    int m = values[0];
    for (int i = 1; i < n; ++i) {
        if (values[i] < m) m = values[i];
    }
    return kLevelValues[GetLevel(m, unit)];
}

int GetScoreFactor(const int* values, int k, int n) {
    int m = values[0];
    for (int i = 1; i < n; ++i) {
        if (values[i] < m) m = values[i];
    }
    // Keeps the argument of FloorLog2 at 1 or more, as 0 has no logarithm.
    if (m <= 100) m = 100;
    const long long factor =
        static_cast<long long>(PowerOfTwo(static_cast<int>(FloorLog2(m / 100)))) * (k / 10 + 1);
    if (factor > 0x7FFFFFFF) return 0x7FFFFFFF;
    if (factor < -0x7FFFFFFF) return -0x7FFFFFFF;
    return static_cast<int>(factor);
}

// An empty array answers 1 here but 0 in AnyHasBits; in both, an entry counts only when it carries
// all bits of the mask.
int AllHaveBits(const std::uint32_t* array, int n, std::uint32_t mask) {
    for (int i = 0; i < n; ++i) {
        if ((array[i] & mask) != mask) return 0;
    }
    return 1;
}

int AnyHasBits(const std::uint32_t* array, int n, std::uint32_t mask) {
    for (int i = 0; i < n; ++i) {
        if ((array[i] & mask) == mask) return 1;
    }
    return 0;
}

void ResetIntArray(int* array, int n) {
    for (int i = 0; i < n; ++i)
        array[i] = -1;
}

void ResetFourInts(int* array) {
    ResetIntArray(array, 4);
}

int CountValidInts(const int* array, int n) {
    int count = 0;
    for (int i = 0; i < n; ++i)
        count += array[i] >= 0;
    return count;
}

int SumInts(const int* array, int n) {
    int sum = 0;
    for (int i = 0; i < n; ++i)
        sum += array[i];
    return sum;
}

int AreIntsDistinct(const int* array, int n) {
    for (int i = 0; i < n; ++i) {
        if (array[i] == -1) continue;
        for (int j = i + 1; j < n; ++j) {
            if (array[j] == array[i]) return 0;
        }
    }
    return 1;
}

int ContainsInt(const int* array, int n, int x) {
    if (x < 0) return 0;
    for (int i = 0; i < n; ++i) {
        if (array[i] != -1 && array[i] == x) return 1;
    }
    return 0;
}

// Holes in other are passed over and repeats are not counted: {5, 5} is contained in {5}.
int ContainsAllInts(const int* array, int n, const int* other, int m) {
    for (int i = 0; i < m; ++i) {
        if (other[i] == -1) continue;
        if (!ContainsInt(array, n, other[i])) return 0;
    }
    return 1;
}

// The lengths compared include holes, so the same numbers in arrays of different size are not
// equal.
int AreIntSetsEqual(const int* a, int n, const int* b, int m) {
    return n == m && ContainsAllInts(a, n, b, m) && ContainsAllInts(b, m, a, n);
}

void LookupMapString(const LevelNameMap* map, std::uint32_t key, char* dest, std::size_t destSize) {
    if (destSize == 0) return;
    dest[0] = '\0';
    if (map == nullptr) return;
    const auto it = map->find(key);
    if (it == map->end()) return;
    const char* text = it->second.text;
    // Bounded by the array size, so a text that fills all 32 bytes without a terminator is not
    // read past its end.
    std::size_t len = strnlen(text, sizeof it->second.text);
    if (len > destSize - 1) len = destSize - 1;
    std::memcpy(dest, text, len);
    dest[len] = '\0';
}

int GetWallTailIndex(int start, int skip, int total, int* tailCount, int* skipped) {
    const int taken = *tailCount;
    int position = start - 2 - 2 * (taken / 2) + taken % 2;
    if (total > 0) {
        // The remainder of a negative number stays negative: start 1 of 136 gives -1, which
        // becomes 135.
        position %= total;
        if (position < 0) position += total;
    }
    *skipped = 0;
    // The skipped place uses up a count of its own: start 10, skip 8 and tailCount 0 give 9 and
    // leave tailCount 2, so the next call begins at 6.
    if (position == skip) {
        *skipped = 1;
        position += 1;
        if (total > 0) position %= total;
        *tailCount += 1;
    }
    *tailCount += 1;
    return position;
}

}  // namespace rules
