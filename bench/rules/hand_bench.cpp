// Win test and waiting tiles over a fixed set of one million random hands from the 136 tiles.
// The win test and the waits run once over the whole set (a fixed number of iterations, not
// the library's own choice): every run tests the same hands, so its "wins" and "waiting"
// counts are the same in each run and its times compare. BM_CountOnly is the bound: building
// the hand's count array alone, which every call includes.
// Goals (rates over processor time): 20 M win tests and 1 M hands' waits a second.
// (The counters are used after the loop instead of benchmark::DoNotOptimize: with this library
// and GCC at -O3, DoNotOptimize on a local that is read afterwards lets its slot be reused.)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "rules/HandShape.h"

namespace {

constexpr int kHands = 1000000;

// Hands of 14 tiles: 13 held ids and the completing id (the 13-tile benchmark uses the first 13).
struct HandSet {
    std::vector<std::uint8_t> ids;  // 14 per hand
    HandSet() : ids(static_cast<std::size_t>(kHands) * 14) {
        std::mt19937 random(1234567);
        std::vector<std::uint8_t> deck(136);
        for (int i = 0; i < 136; ++i)
            deck[i] = static_cast<std::uint8_t>(i);
        for (int h = 0; h < kHands; ++h) {
            // A partial shuffle: the first 14 places of the deck.
            for (int i = 0; i < 14; ++i) {
                const int j = i + static_cast<int>(random() % (136 - i));
                std::swap(deck[i], deck[j]);
            }
            std::memcpy(&ids[static_cast<std::size_t>(h) * 14], deck.data(), 14);
        }
    }
};

const HandSet& Hands() {
    static const HandSet hands;
    return hands;
}

// Shapes of the 136 ids, looked up once.
struct ShapeTable {
    std::uint8_t shape[136];
    ShapeTable() {
        for (int id = 0; id < 136; ++id) {
            shape[id] = static_cast<std::uint8_t>(rules::GetTileShape(id, rules::kGameFlags));
        }
    }
};

inline void BuildCounts(const std::uint8_t* ids, int* counts) {
    static const ShapeTable table;
    std::memset(counts, 0, sizeof(int) * rules::kShapeSlots);
    for (int i = 0; i < 13; ++i)
        counts[table.shape[ids[i]]] += 1;
}

void BM_CountOnly(benchmark::State& state) {
    const auto& hands = Hands();
    int counts[rules::kShapeSlots];
    std::size_t h = 0;
    for (auto _ : state) {
        BuildCounts(&hands.ids[h * 14], counts);
        benchmark::DoNotOptimize(counts);
        if (++h == kHands) h = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CountOnly);

void BM_WinTest14(benchmark::State& state) {
    const auto& hands = Hands();
    int counts[rules::kShapeSlots];
    rules::HuRecord record;
    std::size_t h = 0;
    long wins = 0;
    for (auto _ : state) {
        const std::uint8_t* ids = &hands.ids[h * 14];
        BuildCounts(ids, counts);
        wins += rules::CanHu(counts, ids[13], -1, -1, rules::kGameFlags, rules::kGameHuRules,
                             &record, 0, 0) != 0;
        if (++h == kHands) h = 0;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["wins"] = static_cast<double>(wins);
    state.counters["goal_per_second"] = 20e6;  // at least
}
BENCHMARK(BM_WinTest14)->Iterations(kHands);

void BM_Waits13(benchmark::State& state) {
    const auto& hands = Hands();
    int counts[rules::kShapeSlots];
    std::size_t h = 0;
    long waiting = 0;
    for (auto _ : state) {
        BuildCounts(&hands.ids[h * 14], counts);
        waiting += rules::GetWaitingShapes(counts, -1, -1, rules::kGameFlags, rules::kGameHuRules,
                                           0, 0) != 0;
        if (++h == kHands) h = 0;
    }
    // One win test per playable shape: items are win tests, and the hands are counted apart.
    state.SetItemsProcessed(state.iterations() * 34);
    state.counters["hands_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["waiting"] = static_cast<double>(waiting);
    state.counters["goal_hands_per_second"] = 1e6;  // at least
}
BENCHMARK(BM_Waits13)->Iterations(kHands);

}  // namespace
