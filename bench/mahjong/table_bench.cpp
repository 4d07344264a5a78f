// The table scene's frame on the table view a 1024 x 768 screen gives (788 x 762), against a
// memcpy of that frame, in one run:
//  (a) the mid-hand table (every side with melds, discards, the walls, the clock, the bars)
//      composed in full (goal: 4 times the copy);
//  (b) a typical frame of play: the clock's seconds change and one thrown tile appears or goes,
//      with full redraw off (goal: 2.5 times the copy);
//  (c), (d) below: laying the table out again after a resize, and stretching every frame.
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

// The two ways of showing the table on a view of another size, against the same copy:
//  (c) the layout follows the view: the view resized (between the table views of 1024 x 768
//      and 1280 x 1024 screens), the table laid out again and composed in full; paid once per
//      resize;
//  (d) the frame composed at one logical size (788 x 762) and stretched to the 995 x 1018
//      view: the stretch alone, paid on every frame shown.
void BM_ResizeAndLayOutAgain(benchmark::State& state) {
    Table t;
    t.scene.SetFullRedraw(true);
    int round = 0;
    Run(state, 30.0, [&] {
        const bool large = round++ % 2 == 0;
        t.scene.ResizeScreen(&t.window.cdc, large ? 995 : kWidth, large ? 1018 : kHeight);
        t.scene.OnLayout();
        t.Render();
    });
}
BENCHMARK(BM_ResizeAndLayOutAgain)->Unit(benchmark::kMillisecond);

void BM_StretchedFrame(benchmark::State& state) {
    Table t;
    HDC device = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateBitmap(995, 1018, 1, 32, nullptr);
    HGDIOBJ old = SelectObject(device, bitmap);
    SetStretchBltMode(device, HALFTONE);
    Run(state, 4.0, [&] {
        StretchBlt(device, 0, 0, 995, 1018, t.scene.GetLogicalDC(), 0, 0, kWidth, kHeight, SRCCOPY);
    });
    SelectObject(device, old);
    DeleteObject(bitmap);
    DeleteDC(device);
}
BENCHMARK(BM_StretchedFrame)->Unit(benchmark::kMillisecond);

}  // namespace
