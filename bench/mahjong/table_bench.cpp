// The table scene's frame on the table view a 1024 x 768 screen gives (788 x 762), against a
// memcpy of that frame, in one run:
//  (a) the mid-hand table (every side with melds, discards, the walls, the clock, the bars)
//      composed in full (goal: 4 times the copy);
//  (b) a typical frame of play: the clock's seconds change and one thrown tile appears or goes,
//      with full redraw off (goal: 2.5 times the copy).
// Counters: "x_memcpy" is the best time of an iteration divided by the frame copy's, "x_bound"
// by the goal's (above 1: the goal is missed).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "bench/mahjong/BenchTable.h"
#include "engine/core/Screen.h"

namespace {

using mj_bench::kHeight;
using mj_bench::kWidth;
using mj_bench::Now;
using mj_bench::Table;

// Seconds per call of f, the best of several rounds of n calls.
template <typename F>
double Measure(F f, int n = 30) {
    double best = 1e9;
    for (int round = 0; round < 7; ++round) {
        const double start = Now();
        for (int i = 0; i < n; ++i)
            f();
        best = std::min(best, (Now() - start) / n);
    }
    return best;
}

double MemcpyTime() {
    static const double time = [] {
        std::vector<std::uint32_t> from(kWidth * kHeight, 1), to(kWidth * kHeight);
        return Measure(
            [&] {
                std::memcpy(to.data(), from.data(), from.size() * 4);
                benchmark::DoNotOptimize(to.data());
                benchmark::ClobberMemory();
            },
            200);
    }();
    return time;
}

template <typename F>
void Run(benchmark::State& state, double goal, F iteration) {
    for (auto _ : state)
        iteration();
    const double best = Measure(iteration);
    state.counters["x_memcpy"] = best / MemcpyTime();
    state.counters["x_bound"] = best / (goal * MemcpyTime());
}

void BM_MidHandTableInFull(benchmark::State& state) {
    Table t;
    t.scene.SetFullRedraw(true);
    Screen* screen = t.scene.GetScreen();
    Run(state, 4.0, [&] {
        screen->InvalidateRect(0, 0, 1, 1);
        t.Render();
    });
}
BENCHMARK(BM_MidHandTableInFull)->Unit(benchmark::kMillisecond);

void BM_ClockAndOneThrownTile(benchmark::State& state) {
    Table t;
    t.scene.SetFullRedraw(false);
    int second = 0;
    Run(state, 2.5, [&] {
        t.scene.SetClockSeconds(15 - second % 15);
        t.scene.ShowClock();
        t.scene.m_thrown[1].bUsed = second % 2;
        t.scene.m_thrown[1].nTile = 40 + second % 20;
        t.scene.BindThrownTile(1);
        ++second;
        t.Render();
    });
}
BENCHMARK(BM_ClockAndOneThrownTile)->Unit(benchmark::kMillisecond);

}  // namespace
